#pragma once

// TServicePoller: the shape both offer pollers share. A timer of the main
// thread starts one poll at a time as a job of the platform's default pool
// (TServiceJobs, jpDefault); the timer is off while the poll runs and the
// poll switches it on again at its end, so the next poll starts one
// interval after the previous one has ended, never while one runs.
//
// Every way out of a poll (a failed request, a reply that cannot be read, an
// exception of a sink while the results are handed over) switches the timer
// on again unless the poller was switched off meanwhile; what went wrong is
// logged. A poller that fell silent after one bad reply would stay silent
// until the program restarts.
//
// At each poll the owner's clean-up event fires when at least
// AutoDeleteMinutes whole minutes have passed since the last one, AutoDelete
// is on and a handler is set.
//
// Main thread only: the object, its timer, its switches and every delivery
// of a poll. A poll reads nothing of the object on its pool thread: Run hands
// it what it needs.

#include "services/KTV.Services.Jobs.h"
#include "core/KTV.SysUtils.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class TServicePoller : public QObject {
public:
  // Sender: the poller; AFinished is False on entry, the handler sets it
  // when it is done.
  using TAutoDeleteEvent = std::function<void(TServicePoller* Sender, bool& AFinished)>;
  // The wall clock (local time); the system's unless set.
  using TClock = std::function<TDateTime()>;

  // AJobs: the registry the polls run in (outlives the poller, or the
  // poller is switched off before it goes). AAutoDeleteMinutes: the whole
  // minutes between two clean-up events. The timer is off.
  TServicePoller(TServiceJobs& AJobs, int AAutoDeleteMinutes, TClock AClock = {});
  ~TServicePoller() override;

  // The timer's state: False while a poll runs. Writing True switches the
  // timer on and clears the stop mark; writing False switches it off and
  // sets the mark, so a running poll leaves it off.
  bool Enabled() const { return FTimer.isActive(); }
  void SetEnabled(bool AValue);
  // The poll interval in ms (each poller sets its own; tests shorten it).
  int Interval() const { return FTimer.interval(); }
  void SetInterval(int AMilliseconds) { FTimer.setInterval(AMilliseconds); }

  bool AutoDelete() const { return FAutoDelete; }
  void SetAutoDelete(bool AValue) { FAutoDelete = AValue; }
  bool NoMobile() const { return FNoMobile; }
  void SetNoMobile(bool AValue) { FNoMobile = AValue; }
  bool FullMode() const { return FFullMode; }
  virtual void SetFullMode(bool AValue) { FFullMode = AValue; }
  void SetOnDoAutoDelete(TAutoDeleteEvent AHandler) { FAutoDeleteEvent = std::move(AHandler); }

  // One poll: the timer goes off, the clean-up event when it is due, then
  // the poll as a job. Called by the timer while Enabled and not stopped.
  void Run();

  // The time of the last clean-up event (creation at first).
  TDateTime LastAutoDelete() const { return FLastAutoDelete; }
  // Polls started (tests and diagnostics).
  int PollCount() const { return FPollCount; }

protected:
  // One poll, made on the main thread by Run; it runs on the pool and may
  // throw (the caller logs it and switches the timer on again).
  using TPoll = std::function<void(const TJobToken& AToken)>;
  virtual TPoll MakePoll() = 0;
  // The poller's name in log lines.
  virtual QString PollerName() const = 0;

  // A poll reaches the main thread through Jobs().RunOnMain with a
  // QPointer to the poller made in MakePoll: nothing runs once the poller
  // has gone, and the poll never touches the object from its own thread.
  TDateTime CurrentTime() const { return FClock(); }
  TServiceJobs& Jobs() const { return FJobs; }

private:
  void TimerTick();
  // The end of every poll, on the main thread.
  void Rearm();

  TServiceJobs& FJobs;
  const int FAutoDeleteMinutes;
  TClock FClock;
  QTimer FTimer;
  bool FStopped = false;
  bool FAutoDelete = true;
  bool FNoMobile = false;
  bool FFullMode = false;
  TDateTime FLastAutoDelete = 0;
  TAutoDeleteEvent FAutoDeleteEvent;
  int FPollCount = 0;
};
