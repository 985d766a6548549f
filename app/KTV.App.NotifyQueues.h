#pragma once

// TNotifyQueues: sends the data module's e-mail and push queues, which the
// result intake fills, and BuildPushBody, the program's one builder of the
// push text. ToggleNotifySwitch is the body of the toolbar's four switch
// commands.
//
// Each channel has a timer of its own (tmrMailNotify, tmrAppNotify) whose
// tick takes at most one request's worth of items from the head of its
// queue (the oldest), stops the timer and sends them in a task of the
// background pool; the main thread never waits for the network. The task's
// answer comes back through the inbox: on success the items are freed, on
// failure they go back to the head of the queue in their order, before
// everything that arrived meanwhile, and the channel waits for a retry pause
// that doubles with every further failure up to a cap. Then the timer starts
// again (while its channel is on). A backlog leaves oldest first over
// several ticks.
//
// The retries go on for as long as the service refuses, but a queue keeps
// only its newest items (at most MailQueueMax or PushQueueMax of them,
// holding at most MailQueueMaxBytes or PushQueueMaxBytes of text): each tick and each failed send's return drop what
// is older, with a log line that counts them. Between two ticks a queue may
// hold one interval's new items beyond its bound. While a channel's sends
// fail, its toolbar switch's tip says that nothing goes out; the next send
// that goes through takes the tip back.
//
// A request the service took but whose answer was lost counts as failed: its
// items are sent once more.
//
// Main thread only, except the sends themselves.

#include "services/notify/KTV.Defines.Notify.App.h"
#include "services/notify/KTV.Defines.Notify.EMail.h"
#include "core/KTV.ObjectList.h"
#include "core/KTV.SysUtils.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class IClock;
class IDialogs;
class IMailRelay;
class IOnlineServices;
class IPushClient;
class IShell;
class TProperties;
class TPropertiesHandling;
class TServiceJobs;
class TSessionState;

// What the queues need of the data module that owns them. The queues
// themselves, the push client and the jobs are null before they are made
// and after they are freed.
class INotifyQueuesHost {
public:
  virtual ~INotifyQueuesHost() = default;
  virtual TEMailNotifyList* MailNotifyList() const = 0;
  virtual _TObjectlist<TKTVAppNotifyDataset>* AppNotifyList() const = 0;
  virtual IPushClient* AppNotifyClient() const = 0;
  virtual TServiceJobs* ServiceJobs() const = 0;
  // The current settings, and where a switch's new state is written.
  virtual TProperties& CurrentPropertiesRef() = 0;
  virtual TPropertiesHandling* PropertiesHandling() const = 0;
  // The message dialogs (null: none) and their texts.
  virtual IDialogs* Dialogs() const = 0;
  virtual QString GetMSG(int ANumber) const = 0;
  // The program is ending: answers that come back now are dropped.
  virtual bool Terminating() const = 0;
  // Runs AFn; whatever it throws ends in the program's exception handler.
  virtual void RunGuarded(const std::function<void()>& AFn) = 0;
};

// The timers, retry pauses and request sizes of both queues, in one place.
struct TNotifyQueueTimes {
  int MailIntervalMs = 30000;
  int PushIntervalMs = 5000;
  // After a failure the next send waits this long, doubled after every
  // further failure up to the cap.
  qint64 MailFirstPauseMs = 60000;
  qint64 MailMaxPauseMs = 15 * 60000;
  qint64 PushFirstPauseMs = 10000;
  qint64 PushMaxPauseMs = 5 * 60000;
  // The most items one request carries.
  int MailBatchMax = 200;
  int PushBatchMax = 100;
  // The most items a queue keeps, and the most bytes their texts take
  // together (two a character); beyond either the oldest go.
  int MailQueueMax = 1000;
  qint64 MailQueueMaxBytes = 10 * 1024 * 1024;
  int PushQueueMax = 1000;
  qint64 PushQueueMaxBytes = 10 * 1024 * 1024;
};

// The push text of AItems (queue order, oldest first):
//   {"userid":"<AUserName as JSON string content>","data": [<newest>,…,<oldest>]}
// The items' FData texts go in verbatim, joined by "," without blanks; the
// only blank is the one after "data":. Empty for no items.
QString BuildPushBody(const QString& AUserName, const _TObjectlist<TKTVAppNotifyDataset>& AItems);

// The toolbar's four notification switches.
enum TNotifySwitch { nsDirectCall, nsSounds, nsAppNotify, nsEMail };

// The retry state of one channel, on IClock::TickMs.
class TNotifyRetry {
public:
  TNotifyRetry(qint64 AFirstPauseMs, qint64 AMaxPauseMs) : FFirst(AFirstPauseMs), FMax(AMaxPauseMs) {}
  void SetPauses(qint64 AFirstPauseMs, qint64 AMaxPauseMs) {
    FFirst = AFirstPauseMs;
    FMax = AMaxPauseMs;
  }
  // A send failed at ATick: the pause starts (or doubles, up to the cap).
  void Failed(qint64 ATick);
  void Succeeded();
  // True while the pause after the last failure runs at ATick.
  bool Waiting(qint64 ATick) const { return FFailures > 0 && ATick - FFailedAt < FPauseMs; }
  int Failures() const { return FFailures; }
  // The pause that runs after the last failure; 0 after a success.
  qint64 PauseMs() const { return FPauseMs; }

private:
  qint64 FFirst;
  qint64 FMax;
  int FFailures = 0;
  qint64 FPauseMs = 0;
  qint64 FFailedAt = 0;
};

class TNotifyQueues final : public QObject {
public:
  // Creates the mail relay of AServices; sets the intervals of the two
  // timers (both stopped). The last e-mail and push go back to AClock's now.
  TNotifyQueues(INotifyQueuesHost& AHost, TSessionState& ASession, IClock& AClock, IShell& AShell,
                IOnlineServices& AServices);
  ~TNotifyQueues() override;
  TNotifyQueues(const TNotifyQueues&) = delete;
  TNotifyQueues& operator=(const TNotifyQueues&) = delete;

  // New timer intervals take effect at once; new pauses with the next failure.
  void SetTimes(const TNotifyQueueTimes& ATimes);
  const TNotifyQueueTimes& Times() const { return FTimes; }

  // The ticks (the timers call them; tests may too).
  void tmrMailNotifyTimer();
  void tmrAppNotifyTimer();
  // The channels' timers (their switches start them).
  QTimer& tmrMailNotify() { return FMailTimer; }
  QTimer& tmrAppNotify() { return FAppTimer; }
  // Both timers stopped (shut-down).
  void StopTimers();

  // E-mail on only with a receiver address (MailNotifyReciever): then
  // EnableMails and tmrMailNotify run; without one KTVMsg::MailWithoutRecipient
  // is shown as a warning and nothing changes. Off: both stop.
  void SetMailStatus(bool AEnable);
  // Push on or off: tmrAppNotify runs exactly while it is on. Items queued
  // already stay; new ones are dropped while it is off.
  void SetAppNotifyStatus(bool AEnable);

  // Flips the switch (direct call and sounds directly, push through
  // SetAppNotifyStatus, e-mail through SetMailStatus); when its flag
  // changed, shows the new state's icon on its toolbar item and writes the
  // new state into the settings file at once. False when the flag stayed
  // (e-mail without a receiver): nothing is shown and nothing is written.
  bool ToggleNotifySwitch(TNotifySwitch ASwitch);

  // A send of the channel is under way (its task has not reported back).
  bool MailSending() const { return FMailSending; }
  bool PushSending() const { return FPushSending; }
  // Items taken out of the push queue for the send under way.
  int PushInFlight() const { return FPushInFlight ? FPushInFlight->Count() : 0; }
  const TNotifyRetry& MailRetry() const { return FMailRetry; }
  const TNotifyRetry& PushRetry() const { return FPushRetry; }

  // True while the channel's sends fail (its switch's tip says so).
  bool MailFailing() const { return FMailFailing; }
  bool PushFailing() const { return FPushFailing; }

private:
  void MailDone(std::shared_ptr<TEMailNotifyList> ABatch, bool AOk);
  void PushDone(bool AOk);
  // Drops the oldest items beyond the channel's bound (logged with their count).
  void BoundMailQueue();
  void BoundPushQueue();
  // The account name of the push body.
  QString PushUserName() const;

  bool SwitchFlag(TNotifySwitch ASwitch) const;

  INotifyQueuesHost& FHost;
  TSessionState& FSession;
  IClock& FClock;
  IShell& FShell;
  QTimer FMailTimer;
  QTimer FAppTimer;
  TDateTime FLastMailNotify = 0;
  TDateTime FLastAppNotify = 0;
  TNotifyQueueTimes FTimes;
  std::unique_ptr<IMailRelay> FMailRelay;
  TNotifyRetry FMailRetry;
  TNotifyRetry FPushRetry;
  bool FMailSending = false;
  bool FPushSending = false;
  bool FMailFailing = false;
  bool FPushFailing = false;
  std::unique_ptr<_TObjectlist<TKTVAppNotifyDataset>> FPushInFlight;
};

// Where a switch shows its state: the toolbar item and the icons of
// bcntMainVnk for on and off.
struct TNotifySwitchLook {
  int ToolbarItem;
  int IconOn;
  int IconOff;
};
TNotifySwitchLook NotifySwitchLook(TNotifySwitch ASwitch);

// The tip of the push (nsAppNotify) or e-mail switch (nsEMail) while that
// channel's sends fail; empty for the other switches.
QString NotifyFailingTip(TNotifySwitch ASwitch);
