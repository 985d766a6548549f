/*
 * Drives the cycle of timer, clean-up and job. Run stops the timer, fires the clean-up when it is
 * due and passes the poll to the job registry; Rearm starts the timer again on the main thread.
 * FStopped tells a deliberate switch-off from a timer that merely rests during a poll.
 */
#include "services/offers/KTV.Services.Poller.h"

#include "core/CodeSiteLogging.h"

#include <exception>

TServicePoller::TServicePoller(TServiceJobs& AJobs, int AAutoDeleteMinutes, TClock AClock)
    : FJobs(AJobs), FAutoDeleteMinutes(AAutoDeleteMinutes), FClock(std::move(AClock)) {
  if (!FClock) FClock = [] { return Now(); };
  FLastAutoDelete = FClock();
  FTimer.setSingleShot(false);
  connect(&FTimer, &QTimer::timeout, this, [this] { TimerTick(); });
}

TServicePoller::~TServicePoller() {
  FTimer.stop();
}

void TServicePoller::SetEnabled(bool AValue) {
  if (AValue) {
    FStopped = false;
    FTimer.start();
  } else {
    FTimer.stop();
    FStopped = true;
  }
}

void TServicePoller::TimerTick() {
  if (Enabled() && !FStopped) Run();
}

void TServicePoller::Run() {
  FTimer.stop();
  const TDateTime Current = FClock();
  if (MinutesBetween(Current, FLastAutoDelete) >= FAutoDeleteMinutes && FAutoDelete && FAutoDeleteEvent) {
    bool Finished = false;
    try {
      FAutoDeleteEvent(this, Finished);
    } catch (const std::exception& E) {
      CodeSite.SendError(QStringLiteral("%1: clean-up failed: %2").arg(PollerName(), QString::fromUtf8(E.what())));
    }
    // Also reached when the handler threw, so a failed clean-up is tried again only after the full
    // span.
    FLastAutoDelete = Current;
  }

  TPoll Poll;
  try {
    // A throw here leaves Poll empty, so Started becomes false and the timer is rearmed at the
    // end.
    Poll = MakePoll();
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("%1: poll not started: %2").arg(PollerName(), QString::fromUtf8(E.what())));
  }
  ++FPollCount;
  const QPointer<QObject> Self(this);
  TServiceJobs* const JobsPtr = &FJobs;
  const QString Name = PollerName();
  const bool Started = Poll && FJobs.Run(jpDefault, [Self, JobsPtr, Name, Poll = std::move(Poll)](const TJobToken& AToken) {
    try {
      if (!AToken.IsCancelled()) Poll(AToken);
    } catch (const std::exception& E) {
      CodeSite.SendError(QStringLiteral("%1: poll ended early: %2").arg(Name, QString::fromUtf8(E.what())));
    } catch (...) {
      CodeSite.SendError(QStringLiteral("%1: poll ended early").arg(Name));
    }
    // Placed after the catches, so a failed or cancelled poll rearms the timer as well.
    JobsPtr->RunOnMain(Self, [Self] {
      if (Self) static_cast<TServicePoller*>(Self.data())->Rearm();
    });
  });
  if (!Started) Rearm();
}

void TServicePoller::Rearm() {
  if (!FStopped) FTimer.start();
}
