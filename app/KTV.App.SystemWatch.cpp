/*
 * Turns platform callbacks and a repeating timer into calls on the stream, the shell and the
 * functions in FDeps. Sleep, wake-up, appearance changes and Escape pass through QueueBody, which
 * runs the body a turn later inside Guard; the idle timer already fires from the event loop and
 * calls AppIdle in Guard directly. FLastCacheClear carries over from tick to tick and spaces the
 * trims.
 */
#include "app/KTV.App.SystemWatch.h"

#include "app/KTV.App.Shell.h"
#include "core/CodeSiteLogging.h"
#include "core/KTV.App.Clock.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.Threads.Inbox.h"
#include "engine/KTV.Data.Handling.h"

#include <exception>
#include <utility>

TSystemWatch::TSystemWatch(IStreamControl& AStream, IShell& AShell, IClock& AClock, TSystemWatchDeps ADeps)
    : FStream(AStream), FShell(AShell), FClock(AClock), FDeps(std::move(ADeps)) {
  FAppearance = TPlatformServices::Appearance();
  if (FAppearance) FAppearance->SetOnChanged([this] { QueueBody(&TSystemWatch::CheckAppearanceChange); });
  FSystemEvents = TPlatformServices::SystemEvents();
  if (FSystemEvents) {
    FSystemEvents->SetOnSleep([this] { QueueBody(&TSystemWatch::SystemSleep); });
    FSystemEvents->SetOnWakeUp([this] { QueueBody(&TSystemWatch::SystemWakeUp); });
    // A clock change asks for nothing.
    FSystemEvents->SetOnTimeChanged([] {});
  }
  FIdleTimer.setInterval(IdleIntervalMs);
  FIdleTimer.setSingleShot(false);
  connect(&FIdleTimer, &QTimer::timeout, this, [this] { FDeps.Guard([this] { AppIdle(); }); });
}

TSystemWatch::~TSystemWatch() {
  Stop();
}

void TSystemWatch::StartIdle(TDateTime ANow) {
  // Left at its initial 0, this would make the first tick find a trim overdue.
  FLastCacheClear = ANow;
  FIdleTimer.start();
}

void TSystemWatch::Stop() {
  FIdleTimer.stop();
  // The listeners capture this, and the shared slots may outlive this object, so they are emptied
  // before the pointers are let go.
  if (FAppearance) FAppearance->SetOnChanged({});
  if (FSystemEvents) {
    FSystemEvents->SetOnSleep({});
    FSystemEvents->SetOnWakeUp({});
    FSystemEvents->SetOnTimeChanged({});
  }
  FAppearance.reset();
  FSystemEvents.reset();
}

void TSystemWatch::QueueBody(void (TSystemWatch::*ABody)()) {
  QTimer::singleShot(0, this, [this, ABody] {
    // Asked when the timer fires, not when the event came, so a body queued just before the
    // shut-down is dropped too.
    if (FDeps.ShuttingDown()) return;
    FDeps.Guard([this, ABody] { (this->*ABody)(); });
  });
}

void TSystemWatch::GlobalEsc() {
  AssertMainThread();
  QueueBody(&TSystemWatch::GlobalEscBody);
}

void TSystemWatch::GlobalEscBody() {
  FShell.DoOnGlobalEsc();
}

void TSystemWatch::CheckAppearanceChange() {
  AssertMainThread();
  const std::shared_ptr<IAppearance> Appearance = TPlatformServices::Appearance();
  // No appearance service, or one that can't use dark mode, counts as light, so a program showing
  // dark then switches to light.
  const bool Dark = Appearance && Appearance->CanUseDarkMode() && Appearance->IsDarkMode();
  if (Dark == FDeps.IsDarkMode()) return;
  FDeps.SwitchStyle(Dark);
  FShell.UpdateTheme(true);
}

void TSystemWatch::SystemSleep() {
  AssertMainThread();
  try {
    FStream.Stop(smAll);
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("DMMain: stopping the stream for the sleep: %1").arg(QString::fromUtf8(E.what())));
  }
}

void TSystemWatch::SystemWakeUp() {
  AssertMainThread();
  if (FStream.IsRunning()) FStream.Stop(smAll);
  FStream.Start(smAll);
}

void TSystemWatch::AppIdle() {
  AssertMainThread();
  const TDateTime Current = FClock.Now();
  if (MinutesBetween(Current, FLastCacheClear) >= CacheTrimMinutes) {
    // Set before the trim, so a ClearCaches that throws is tried again after three minutes, not on
    // the next tick.
    FLastCacheClear = Current;
    // While the dealer works, only rows out of view and never his current lists.
    if (MinutesBetween(Current, FDeps.LastUserActivity()) >= CacheTrimMinutes) FDeps.ClearCaches(false, false, false);
    else FDeps.ClearCaches(false, true, true);
  }
  // No flag remembers the pause: the call repeats on each tick while the last press stays this
  // old. A press 4 minutes ago allows the full trim above but not yet this.
  if (MinutesBetween(Current, FDeps.LastUserActivity()) >= BrowserPauseMinutes) FDeps.PauseBrowser();
}
