/*
 * Sends queued e-mails and push messages in batches and switches the notification channels. A
 * timer tick trims its queue, moves a batch off the head, stops the timer and hands the send to a
 * background job. The job posts its result to the main thread, where MailDone or PushDone puts a
 * failed batch back, sets the retry pause and restarts the timer if the channel is still on. One
 * sending flag per channel keeps a second batch from leaving meanwhile. Queues, flags and timers
 * are handled on the main thread, and the job gets copies.
 */
#include "app/KTV.App.NotifyQueues.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.App.Clock.h"
#include "app/KTV.App.Dialogs.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.OnlineServices.h"
#include "app/KTV.App.SessionState.h"
#include "app/KTV.App.Shell.h"
#include "storage/KTV.Data.Properties.h"
#include "services/KTV.Services.Jobs.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace {

// AText as the content of a JSON string: quotes, backslashes and control
// characters escaped, every other character as it is.
void AppendJsonStringContent(QString& AOut, const QString& AText) {
  for (const QChar C : AText) {
    switch (C.unicode()) {
      case '"': AOut += QLatin1String("\\\""); break;
      case '\\': AOut += QLatin1String("\\\\"); break;
      case '\b': AOut += QLatin1String("\\b"); break;
      case '\f': AOut += QLatin1String("\\f"); break;
      case '\n': AOut += QLatin1String("\\n"); break;
      case '\r': AOut += QLatin1String("\\r"); break;
      case '\t': AOut += QLatin1String("\\t"); break;
      default:
        if (C.unicode() < 0x20) AOut += QStringLiteral("\\u%1").arg(C.unicode(), 4, 16, QLatin1Char('0'));
        else AOut += C;
    }
  }
}

// Moves at most AMax items from the head of AFrom to the end of ATo.
template <class T>
void TakeFromHead(_TObjectlist<T>& AFrom, _TObjectlist<T>& ATo, int AMax) {
  // The oldest items leave first: with 5 queued and AMax 3, three move and two stay.
  const int N = std::min(AFrom.Count(), AMax);
  ATo.Reserve(N);
  for (int I = 0; I < N; ++I) ATo.Add(AFrom.Extract(0));
}

// Every failure leaves a line: the channel, how often in a row, what waits
// and for how long.
void LogFailure(const char* AChannel, const TNotifyRetry& ARetry, int AQueued) {
  CodeSite.SendError(QStringLiteral("%1 queue: sending failed (%2 in a row); %3 items queued, next try in %4 s")
                         .arg(QLatin1String(AChannel))
                         .arg(ARetry.Failures())
                         .arg(AQueued)
                         .arg(ARetry.PauseMs() / 1000));
}

// Puts every item of ABatch back at the head of AQueue, in its order.
template <class T>
void PutBackAtHead(_TObjectlist<T>& ABatch, _TObjectlist<T>& AQueue) {
  // The insert position grows with each item. A batch A, B before a queued C gives A, B, C;
  // inserting at 0 each time would give B, A, C.
  for (int I = 0; ABatch.Count() > 0; ++I) AQueue.Insert(I, ABatch.Extract(0));
}

qint64 TextBytes(const TEMailNotifyDataset& AItem) {
  // QString holds UTF-16, so 100 code units count as 200 bytes. The item's other fields are not
  // counted.
  return qint64(AItem.Text().size()) * qint64(sizeof(QChar));
}
qint64 TextBytes(const TKTVAppNotifyDataset& AItem) {
  return qint64(AItem.Data().size()) * qint64(sizeof(QChar));
}

// Keeps the newest items of AQueue, at most AMax of them and at most
// AMaxBytes of text, and frees the older ones. Logs how many went.
template <class T>
void DropOldest(const char* AChannel, _TObjectlist<T>& AQueue, int AMax, qint64 AMaxBytes) {
  int Keep = 0;
  qint64 Bytes = 0;
  // Counts from the newest item back and stops at the first one that exceeds the limit, so the
  // kept items are an unbroken run. With a limit of 100 bytes and texts of 60, 50 and 40 (oldest
  // first), the sum goes 40, 90, 150: two stay and one goes. A newest item that is over the limit
  // by itself empties the queue.
  for (int I = AQueue.Count() - 1; I >= 0 && Keep < AMax; --I) {
    Bytes += TextBytes(*AQueue.Items(I));
    if (Bytes > AMaxBytes) break;
    ++Keep;
  }
  const int Drop = AQueue.Count() - Keep;
  if (Drop <= 0) return;
  // The kept items come out newest first and go back in their order; the
  // clear frees the older ones. One pass, however many go.
  std::vector<std::unique_ptr<T>> Kept;
  Kept.reserve(size_t(Keep));
  while (int(Kept.size()) < Keep) Kept.emplace_back(AQueue.Extract(AQueue.Count() - 1));
  AQueue.Clear();
  for (auto It = Kept.rbegin(); It != Kept.rend(); ++It) AQueue.Add(std::move(*It));
  CodeSite.SendError(QStringLiteral("%1 queue: dropped the %2 oldest items (it keeps at most %3 items and %4 bytes); "
                                    "%5 items queued")
                         .arg(QLatin1String(AChannel))
                         .arg(Drop)
                         .arg(AMax)
                         .arg(AMaxBytes)
                         .arg(AQueue.Count()));
}

// The switch of a channel tells whether its sends fail: its tip says so from
// the first failure on and goes back to the switch's own text with the next
// send that goes through.
void ShowFailing(IShell& AShell, bool& AShown, TNotifySwitch ASwitch, bool AFailing) {
  // AShown is the channel's own flag, so the shell is called when the state flips and not at every
  // repeated failure.
  if (AShown == AFailing) return;
  AShown = AFailing;
  AShell.SetToolbarTip(NotifySwitchLook(ASwitch).ToolbarItem, AFailing ? NotifyFailingTip(ASwitch) : QString());
}

}  // namespace

QString BuildPushBody(const QString& AUserName, const _TObjectlist<TKTVAppNotifyDataset>& AItems) {
  if (AItems.Count() == 0) return QString();
  QString Body = QStringLiteral("{\"userid\":\"");
  AppendJsonStringContent(Body, AUserName);
  Body += QLatin1String("\",\"data\": [");
  // Runs from the last item to the first, so the newest leads: items 0, 1, 2 are written as 2, 1,
  // 0, with no comma after item 0. Data() goes in unescaped and therefore has to be a complete
  // JSON value already.
  for (int I = AItems.Count() - 1; I >= 0; --I) {
    Body += AItems.Items(I)->Data();
    if (I > 0) Body += QLatin1Char(',');
  }
  Body += QLatin1String("]}");
  return Body;
}

// ---------------------------------------------------------------------------

void TNotifyRetry::Failed(qint64 ATick) {
  ++FFailures;
  // The pause doubles with each failure in a row up to FMax: a first pause of 30 s and a maximum
  // of 100 s give 30, 60, 100, 100. The counter has to be raised before this test.
  FPauseMs = FFailures == 1 ? FFirst : std::min(FPauseMs * 2, FMax);
  FFailedAt = ATick;
}

void TNotifyRetry::Succeeded() {
  // With the count at 0, the next failure is the first in a row again and starts from FFirst.
  FFailures = 0;
  FPauseMs = 0;
  FFailedAt = 0;
}

// ---------------------------------------------------------------------------

TNotifyQueues::TNotifyQueues(INotifyQueuesHost& AHost, TSessionState& ASession, IClock& AClock, IShell& AShell,
                             IOnlineServices& AServices)
    : FHost(AHost),
      FSession(ASession),
      FClock(AClock),
      FShell(AShell),
      FMailRetry(FTimes.MailFirstPauseMs, FTimes.MailMaxPauseMs),
      FPushRetry(FTimes.PushFirstPauseMs, FTimes.PushMaxPauseMs) {
  FMailRelay = AServices.CreateMailRelay();
  const TDateTime Now = FClock.Now();
  // Counts from creation, so with interval choice 6 the first e-mail also has to wait more than 30
  // seconds.
  FLastMailNotify = Now;
  FLastAppNotify = Now;
  connect(&FMailTimer, &QTimer::timeout, this, [this] { FHost.RunGuarded([this] { tmrMailNotifyTimer(); }); });
  connect(&FAppTimer, &QTimer::timeout, this, [this] { FHost.RunGuarded([this] { tmrAppNotifyTimer(); }); });
  // Gives the timers their intervals but does not start them; SetMailStatus and SetAppNotifyStatus
  // do that.
  SetTimes(FTimes);
}

TNotifyQueues::~TNotifyQueues() = default;

void TNotifyQueues::StopTimers() {
  // Only the ticks stop. A send under way goes on, and its MailDone or PushDone starts the timer
  // again if the channel is on and the host is not terminating.
  FMailTimer.stop();
  FAppTimer.stop();
}

void TNotifyQueues::SetMailStatus(bool AEnable) {
  AssertMainThread();
  if (!AEnable) {
    // The queue keeps its items, and a batch already out still comes back through MailDone, which
    // finds the flag off and leaves the timer stopped.
    FSession.SetMailsStatus(false);
    FMailTimer.stop();
    return;
  }
  // The session flag stays as it was, which is how ToggleNotifySwitch notices that the switch did
  // not move.
  if (FHost.CurrentPropertiesRef().MailNotifyReciever.isEmpty()) {
    if (IDialogs* Dialogs = FHost.Dialogs()) Dialogs->Warn(FHost.GetMSG(KTVMsg::MailWithoutRecipient));
    return;
  }
  FSession.SetMailsStatus(true);
  // A batch may still be out from before the channel was switched off; the tick then returns at
  // FMailSending.
  FMailTimer.start();
}

void TNotifyQueues::SetAppNotifyStatus(bool AEnable) {
  AssertMainThread();
  FSession.SetEnableAppNotify(AEnable);
  if (AEnable) FAppTimer.start();
  else FAppTimer.stop();
}

void TNotifyQueues::SetTimes(const TNotifyQueueTimes& ATimes) {
  FTimes = ATimes;
  FMailTimer.setInterval(FTimes.MailIntervalMs);
  FAppTimer.setInterval(FTimes.PushIntervalMs);
  FMailRetry.SetPauses(FTimes.MailFirstPauseMs, FTimes.MailMaxPauseMs);
  FPushRetry.SetPauses(FTimes.PushFirstPauseMs, FTimes.PushMaxPauseMs);
}

QString TNotifyQueues::PushUserName() const {
  // The account name the sign-in hands over; until the account client fills
  // it in, the user name typed at sign-in is that name.
  const QString Name = FSession.UserData().Name;
  return Name.isEmpty() ? FSession.TUsername() : Name;
}

void TNotifyQueues::tmrMailNotifyTimer() {
  AssertMainThread();
  TEMailNotifyList* Queue = FHost.MailNotifyList();
  if (!Queue) return;
  // Trimmed ahead of the early returns, so the queue stays bounded while a retry pause holds the
  // sending back.
  BoundMailQueue();
  if (Queue->Count() == 0 || FMailSending) return;
  // The timer keeps running during the pause, so the retry leaves with the first tick after it.
  if (FMailRetry.Waiting(FClock.TickMs())) return;
  const TDateTime Now = FClock.Now();
  const TProperties& P = FHost.CurrentPropertiesRef();
  // Interval choice 6: at most one e-mail a minute on the 30-second timer.
  if (P.MailNotifyInterval == 6 && SecondsBetween(Now, FLastMailNotify) <= 30) return;
  // Set when a batch leaves, whatever comes of it, so a failed try counts towards the one-minute
  // limit too.
  FLastMailNotify = Now;
  FMailTimer.stop();

  auto Batch = std::make_shared<TEMailNotifyList>();
  TakeFromHead(*Queue, *Batch, FTimes.MailBatchMax);
  // Has to be set before the job is queued: if it cannot be queued, MailDone runs within this call
  // and clears the flag.
  FMailSending = true;
  // The job uses the relay and the job runner through plain pointers, so both have to outlive it.
  IMailRelay* Relay = FMailRelay.get();
  TServiceJobs* Jobs = FHost.ServiceJobs();
  // Recipient, user and password are copied here because the job runs on another thread and must
  // not read settings or session.
  const QString Reciever = P.MailNotifyReciever;
  const QString User = FSession.TUsername();
  const QString Password = FSession.TPassword();
  const QPointer<QObject> Context(this);
  TNotifyQueues* const Self = this;
  const bool Queued = Jobs && Relay && Jobs->Run(jpBackground, [Relay, Jobs, Batch, Reciever, User, Password, Context,
                                                               Self](const TJobToken&) {
    // Stays false when Send throws. No exception leaves the job, so the result is still posted;
    // otherwise FMailSending would stay set and no further batch would leave.
    bool Ok = false;
    try {
      Ok = Relay->Send(*Batch, Reciever, User, Password);
    } catch (const std::exception& E) {
      CodeSite.SendError(QStringLiteral("E-mail queue: the relay failed: %1").arg(QString::fromUtf8(E.what())));
    } catch (...) {
      CodeSite.SendError(QStringLiteral("E-mail queue: the relay failed"));
    }
    // Runs only while this object lives (Context); the batch comes back with it.
    Jobs->PostToMain(Context, [Self, Batch, Ok] { Self->MailDone(Batch, Ok); });
  });
  // A job that could not be queued counts as a failed send: the batch returns to the queue and the
  // retry pause begins.
  if (!Queued) MailDone(Batch, false);
}

void TNotifyQueues::MailDone(std::shared_ptr<TEMailNotifyList> ABatch, bool AOk) {
  FMailSending = false;
  // Shut-down has begun: the queue goes with the data module.
  if (FHost.Terminating()) return;
  if (AOk) {
    FMailRetry.Succeeded();
  } else {
    TEMailNotifyList* Queue = FHost.MailNotifyList();
    if (Queue) PutBackAtHead(*ABatch, *Queue);
    // The returned items are the oldest, so they go first if the queue has filled up meanwhile.
    BoundMailQueue();
    // Comes before the log line, which reports the new count and pause.
    FMailRetry.Failed(FClock.TickMs());
    LogFailure("E-mail", FMailRetry, Queue ? Queue->Count() : 0);
  }
  ShowFailing(FShell, FMailFailing, nsEMail, !AOk);
  // Reads the flag afresh, since the dealer may have switched the channel off during the send.
  if (FSession.EnableMails()) FMailTimer.start();
}

void TNotifyQueues::BoundMailQueue() {
  if (TEMailNotifyList* Queue = FHost.MailNotifyList())
    DropOldest("E-mail", *Queue, FTimes.MailQueueMax, FTimes.MailQueueMaxBytes);
}

void TNotifyQueues::BoundPushQueue() {
  if (auto* Queue = FHost.AppNotifyList()) DropOldest("Push", *Queue, FTimes.PushQueueMax, FTimes.PushQueueMaxBytes);
}

void TNotifyQueues::tmrAppNotifyTimer() {
  AssertMainThread();
  auto* Queue = FHost.AppNotifyList();
  if (!Queue) return;
  BoundPushQueue();
  if (Queue->Count() == 0 || FPushSending) return;
  if (FPushRetry.Waiting(FClock.TickMs())) return;
  FLastAppNotify = FClock.Now();
  FAppTimer.stop();

  // The batch stays in a member on the main thread, because the job needs only the finished body
  // text.
  FPushInFlight = std::make_unique<_TObjectlist<TKTVAppNotifyDataset>>();
  TakeFromHead(*Queue, *FPushInFlight, FTimes.PushBatchMax);
  const QString Body = BuildPushBody(PushUserName(), *FPushInFlight);
  FPushSending = true;
  IPushClient* Client = FHost.AppNotifyClient();
  TServiceJobs* Jobs = FHost.ServiceJobs();
  const QPointer<QObject> Context(this);
  TNotifyQueues* const Self = this;
  const bool Queued = Jobs && Client && Jobs->Run(jpBackground, [Client, Jobs, Body, Context, Self](const TJobToken&) {
    bool Ok = false;
    try {
      Ok = Client->SendData(Body);
    } catch (const std::exception& E) {
      CodeSite.SendError(QStringLiteral("Push queue: the client failed: %1").arg(QString::fromUtf8(E.what())));
    } catch (...) {
      CodeSite.SendError(QStringLiteral("Push queue: the client failed"));
    }
    Jobs->PostToMain(Context, [Self, Ok] { Self->PushDone(Ok); });
  });
  if (!Queued) PushDone(false);
}

void TNotifyQueues::PushDone(bool AOk) {
  FPushSending = false;
  // Taken out of the member at once: a sent batch is freed when this method ends, as is one that
  // returns during shut-down.
  std::unique_ptr<_TObjectlist<TKTVAppNotifyDataset>> Batch = std::move(FPushInFlight);
  if (FHost.Terminating()) return;
  if (AOk) {
    FPushRetry.Succeeded();
  } else {
    auto* Queue = FHost.AppNotifyList();
    if (Queue && Batch) PutBackAtHead(*Batch, *Queue);
    BoundPushQueue();
    FPushRetry.Failed(FClock.TickMs());
    LogFailure("Push", FPushRetry, Queue ? Queue->Count() : 0);
  }
  ShowFailing(FShell, FPushFailing, nsAppNotify, !AOk);
  if (FSession.EnableAppNotify()) FAppTimer.start();
}

// ---------------------------------------------------------------------------
// The switches

TNotifySwitchLook NotifySwitchLook(TNotifySwitch ASwitch) {
  switch (ASwitch) {
    case nsDirectCall: return {4, 2, 3};
    case nsSounds: return {5, 4, 5};
    case nsAppNotify: return {7, 6, 7};
    case nsEMail: return {8, 0, 1};
  }
  return {-1, -1, -1};
}

QString NotifyFailingTip(TNotifySwitch ASwitch) {
  switch (ASwitch) {
    case nsEMail:
      return QStringLiteral("E-Mails werden zurzeit nicht verschickt: der Versand schlägt fehl und wird wiederholt.");
    case nsAppNotify:
      return QStringLiteral(
          "Push-Nachrichten werden zurzeit nicht verschickt: der Versand schlägt fehl und wird wiederholt.");
    case nsDirectCall:
    case nsSounds: break;
  }
  return QString();
}

namespace {

bool& SwitchSetting(TProperties& P, TNotifySwitch ASwitch) {
  switch (ASwitch) {
    // Returns a reference so that the caller can write the setting through it.
    case nsDirectCall: return P.DirectCallActive;
    case nsSounds: return P.SoundsActive;
    case nsAppNotify: return P.AppNotifyActive;
    // Shares the return after the switch, which a function returning a reference needs for other
    // values too.
    case nsEMail: break;
  }
  return P.MailNotifyActive;
}

}  // namespace

bool TNotifyQueues::SwitchFlag(TNotifySwitch ASwitch) const {
  switch (ASwitch) {
    case nsDirectCall: return FSession.DirectCallStatus();
    case nsSounds: return FSession.EnableSounds();
    case nsAppNotify: return FSession.EnableAppNotify();
    case nsEMail: return FSession.EnableMails();
  }
  return false;
}

bool TNotifyQueues::ToggleNotifySwitch(TNotifySwitch ASwitch) {
  AssertMainThread();
  const bool Was = SwitchFlag(ASwitch);
  switch (ASwitch) {
    case nsDirectCall: FSession.SetDirectCallStatus(!Was); break;
    case nsSounds: FSession.SetSoundsStatus(!Was); break;
    case nsAppNotify: SetAppNotifyStatus(!Was); break;
    case nsEMail: SetMailStatus(!Was); break;
  }
  // Read again instead of assuming !Was, because SetMailStatus may refuse. Icon and settings then
  // stay untouched and the answer is false.
  const bool Now = SwitchFlag(ASwitch);
  if (Now == Was) return false;
  const TNotifySwitchLook Look = NotifySwitchLook(ASwitch);
  FShell.SetToolbarIcon(Look.ToolbarItem, Now ? Look.IconOn : Look.IconOff);
  // Written at once: a crash right after the click keeps the new state.
  TProperties& P = FHost.CurrentPropertiesRef();
  SwitchSetting(P, ASwitch) = Now;
  // A failed write is only logged: the switch keeps its new state for this session and the answer
  // is still true.
  if (TPropertiesHandling* Store = FHost.PropertiesHandling(); Store && !Store->SetProperties(P))
    CodeSite.SendError(QStringLiteral("Switches: the settings could not be written: %1").arg(Store->LastError()));
  return true;
}
