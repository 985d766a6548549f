// The system watch on its own, without the data module and without a
// database: the idle work's rules at the whole-minute bounds, the machine's
// sleep and wake-up driving the stream, the desktop's appearance taken over
// once, the global Escape, and that every listener body runs a turn later
// and never once the watch has gone or the shut-down has begun.

#include "DataModuleFixture.h"
#include "FakeClock.h"
#include "FakeShell.h"
#include "app/KTV.App.SystemWatch.h"
#include "core/KTV.PlatformServices.h"
#include "engine/KTV.Data.Handling.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

using S = QString;

constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;

// Writes its calls into the rig's log; Stop and Start set IsRunning.
class TLoggingStream final : public IStreamControl {
public:
  explicit TLoggingStream(QStringList& ALog) : FLog(ALog) {}
  bool IsRunning() override { return Running; }
  void Start(TStopMode AMode) override {
    FLog << S("Start(%1)").arg(int(AMode));
    Running = true;
  }
  void Stop(TStopMode AMode) override {
    FLog << S("Stop(%1)").arg(int(AMode));
    if (StopThrows) throw std::runtime_error("thread did not end");
    Running = false;
  }
  bool Running = false;
  bool StopThrows = false;

private:
  QStringList& FLog;
};

// The watch on fakes. Everything it does through its callbacks and the
// stream goes into Log in the order it happens; the shell keeps its own log.
struct TWatchRig {
  TWatchRig() {
    TPlatformServices::Reset();
    TPlatformServices::SetSystemEvents(Events);
    TPlatformServices::SetAppearance(Appearance);
    TSystemWatchDeps Deps;
    Deps.LastUserActivity = [this] { return Clock.Now() - double(MouseAgoMs) / 86400000.0; };
    Deps.ClearCaches = [this](bool AOnlyCurType, bool AOnlyVisible, bool AIgnoreCur) {
      Log << S("ClearCaches(%1,%2,%3)").arg(int(AOnlyCurType)).arg(int(AOnlyVisible)).arg(int(AIgnoreCur));
    };
    Deps.PauseBrowser = [this] { Log << S("PauseBrowser"); };
    Deps.IsDarkMode = [this] { return Dark; };
    Deps.SwitchStyle = [this](bool ADark) {
      Dark = ADark;
      Log << S("SwitchStyle(%1) after %2 shell calls").arg(int(ADark)).arg(Shell.Calls().size());
    };
    Deps.ShuttingDown = [this] { return ShuttingDown; };
    Deps.Guard = [this](const std::function<void()>& ABody) {
      ++Guarded;
      try {
        ABody();
      } catch (const std::exception& E) {
        Log << S("Guard caught: %1").arg(QString::fromUtf8(E.what()));
      }
    };
    Watch = std::make_unique<TSystemWatch>(Stream, Shell, Clock, std::move(Deps));
  }
  ~TWatchRig() {
    Watch.reset();
    TPlatformServices::Reset();
  }
  // Serves the zero-delay timers (and what they queue).
  static void RunQueued() {
    for (int I = 0; I < 3; ++I) QCoreApplication::processEvents();
  }
  // The idle work at the clock's time with the last mouse press AMouseAgoMs back.
  QStringList IdleAfter(qint64 AMouseAgoMs) {
    MouseAgoMs = AMouseAgoMs;
    Log.clear();
    Watch->AppIdle();
    return Log;
  }

  QStringList Log;
  TFakeClock Clock;
  TFakeShell Shell;
  TLoggingStream Stream{Log};
  std::shared_ptr<TFakeSystemEvents> Events = std::make_shared<TFakeSystemEvents>();
  std::shared_ptr<TSwitchableAppearance> Appearance = std::make_shared<TSwitchableAppearance>();
  qint64 MouseAgoMs = 0;
  bool Dark = false;
  bool ShuttingDown = false;
  int Guarded = 0;
  std::unique_ptr<TSystemWatch> Watch;
};

const S TrimAll = S("ClearCaches(0,0,0)");
const S TrimOutOfView = S("ClearCaches(0,1,1)");
const S Pause = S("PauseBrowser");

TEST(DataModuleParts, SystemWatchIdleWorkTrimsAndPausesAtTheWholeMinuteBounds) {
  struct {
    const char* Name;
    qint64 SinceTrimMs;  // clock moved since the last trim
    qint64 MouseAgoMs;
    QStringList Done;
  } const Cases[] = {
      {"trim not due by 1 ms", 3 * Minute - 1, 10 * Minute, {Pause}},
      {"trim due, dealer away 3 min", 3 * Minute, 3 * Minute, {TrimAll}},
      {"trim due, dealer active 1 ms less", 3 * Minute, 3 * Minute - 1, {TrimOutOfView}},
      {"trim due, dealer just now", 4 * Minute, 0, {TrimOutOfView}},
      {"no pause 1 ms before 5 min", 1 * Minute, 5 * Minute - 1, {}},
      {"pause at 5 min", 1 * Minute, 5 * Minute, {Pause}},
      {"trim and pause", 3 * Minute, 5 * Minute, {TrimAll, Pause}},
  };
  TWatchRig Rig;
  Rig.Watch->StartIdle(Rig.Clock.Now());
  for (const auto& C : Cases) {
    // Each case starts right after a trim.
    Rig.Clock.Advance(3 * Minute);
    ASSERT_TRUE(Rig.IdleAfter(0).contains(TrimOutOfView)) << C.Name;
    Rig.Clock.Advance(C.SinceTrimMs);
    EXPECT_EQ(Rig.IdleAfter(C.MouseAgoMs), C.Done) << C.Name;
  }
  // A trim counts from its own time: 20 s after one nothing is due.
  Rig.Clock.Advance(3 * Minute);
  ASSERT_EQ(Rig.IdleAfter(0), QStringList{TrimOutOfView});
  Rig.Clock.Advance(20 * Second);
  EXPECT_EQ(Rig.IdleAfter(0), QStringList());
}

TEST(DataModuleParts, SystemWatchIdleTimerCountsFromItsStartAndRunsTheWorkGuarded) {
  TWatchRig Rig;
  EXPECT_FALSE(Rig.Watch->tmrIdle().isActive()) << "not before StartIdle";
  // The start counts as the last trim, however long the clock ran before.
  Rig.Clock.Advance(60 * Minute);
  Rig.Watch->StartIdle(Rig.Clock.Now());
  EXPECT_TRUE(Rig.Watch->tmrIdle().isActive());
  EXPECT_FALSE(Rig.Watch->tmrIdle().isSingleShot());
  EXPECT_EQ(Rig.Watch->tmrIdle().interval(), 20000);
  Rig.Clock.Advance(3 * Minute - 1);
  EXPECT_EQ(Rig.IdleAfter(0), QStringList());
  Rig.Clock.Advance(1);
  EXPECT_EQ(Rig.IdleAfter(0), QStringList{TrimOutOfView});
  // The timer's turn goes through the guard (driven faster here).
  Rig.Clock.Advance(3 * Minute);
  Rig.MouseAgoMs = 6 * Minute;
  Rig.Log.clear();
  Rig.Watch->tmrIdle().setInterval(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Rig.Log.size() >= 2; }, 5000));
  EXPECT_EQ(Rig.Log.mid(0, 2), (QStringList{TrimAll, Pause}));
  EXPECT_GE(Rig.Guarded, 1);
  // Stopped, the timer runs nothing more.
  Rig.Watch->Stop();
  EXPECT_FALSE(Rig.Watch->tmrIdle().isActive());
}

TEST(DataModuleParts, SystemWatchSleepStopsAndWakeUpRestartsTheStreamOneTurnLater) {
  struct {
    const char* Name;
    std::function<void()> TFakeSystemEvents::*Event;
    bool Running;
    bool StopThrows;
    QStringList Calls;
    bool RunningAfter;
  } const Cases[] = {
      {"sleep while running", &TFakeSystemEvents::Sleep, true, false, {S("Stop(%1)").arg(int(smAll))}, false},
      {"sleep while stopped", &TFakeSystemEvents::Sleep, false, false, {S("Stop(%1)").arg(int(smAll))}, false},
      // The failure is logged by the sleep itself, not left to the guard.
      {"sleep, stop fails", &TFakeSystemEvents::Sleep, true, true, {S("Stop(%1)").arg(int(smAll))}, true},
      {"wake-up while running", &TFakeSystemEvents::WakeUp, true, false,
       {S("Stop(%1)").arg(int(smAll)), S("Start(%1)").arg(int(smAll))}, true},
      {"wake-up while stopped", &TFakeSystemEvents::WakeUp, false, false, {S("Start(%1)").arg(int(smAll))}, true},
      {"clock changed", &TFakeSystemEvents::TimeChanged, true, false, {}, true},
  };
  TWatchRig Rig;
  for (const auto& C : Cases) {
    Rig.Log.clear();
    Rig.Stream.Running = C.Running;
    Rig.Stream.StopThrows = C.StopThrows;
    ASSERT_TRUE((*Rig.Events).*(C.Event)) << C.Name << ": listener set at creation";
    ((*Rig.Events).*(C.Event))();
    EXPECT_TRUE(Rig.Log.isEmpty()) << C.Name << ": the body runs later, not inside the callback";
    TWatchRig::RunQueued();
    EXPECT_EQ(Rig.Log, C.Calls) << C.Name;
    EXPECT_EQ(Rig.Stream.Running, C.RunningAfter) << C.Name;
    EXPECT_TRUE(Rig.Shell.Calls().isEmpty()) << C.Name;
  }
}

TEST(DataModuleParts, SystemWatchTakesAnotherAppearanceOverOnceThenUpdatesTheTheme) {
  struct {
    const char* Name;
    bool CanDark, Dark;
    QStringList Log;
    QStringList Shell;
  } const Cases[] = {
      {"light to dark", true, true, {S("SwitchStyle(1) after 0 shell calls")}, {S("UpdateTheme(true)")}},
      {"dark again", true, true, {}, {}},
      {"dark to light", true, false, {S("SwitchStyle(0) after 0 shell calls")}, {S("UpdateTheme(true)")}},
      {"light again", true, false, {}, {}},
      {"dark, but not offered", false, true, {}, {}},
  };
  TWatchRig Rig;
  ASSERT_TRUE(Rig.Appearance->OnChanged);
  for (const auto& C : Cases) {
    Rig.Appearance->CanDark = C.CanDark;
    Rig.Appearance->Dark = C.Dark;
    Rig.Log.clear();
    Rig.Shell.ClearCalls();
    Rig.Appearance->OnChanged();
    EXPECT_TRUE(Rig.Log.isEmpty() && Rig.Shell.Calls().isEmpty()) << C.Name << ": not inside the callback";
    TWatchRig::RunQueued();
    EXPECT_EQ(Rig.Log, C.Log) << C.Name;
    EXPECT_EQ(Rig.Shell.Calls(), C.Shell) << C.Name;
    EXPECT_EQ(Rig.Dark, C.Dark && C.CanDark) << C.Name;
  }
}

TEST(DataModuleParts, SystemWatchRunsNothingOnceStoppedShuttingDownOrGone) {
  // Everything the watch queues: sleep, wake-up, appearance, Escape.
  auto FireAll = [](TWatchRig& ARig) {
    ARig.Stream.Running = true;
    ARig.Appearance->Dark = true;
    ARig.Events->Sleep();
    ARig.Events->WakeUp();
    ARig.Appearance->OnChanged();
    ARig.Watch->GlobalEsc();
  };
  {
    // Served while the watch lives: each body once, through the guard.
    TWatchRig Rig;
    FireAll(Rig);
    EXPECT_TRUE(Rig.Shell.Calls().isEmpty()) << "Escape goes a turn later";
    TWatchRig::RunQueued();
    EXPECT_EQ(Rig.Guarded, 4);
    EXPECT_EQ(Rig.Shell.Calls(), (QStringList{S("UpdateTheme(true)"), S("DoOnGlobalEsc()")}));
    EXPECT_EQ(Rig.Log, (QStringList{S("Stop(%1)").arg(int(smAll)), S("Start(%1)").arg(int(smAll)),
                                    S("SwitchStyle(1) after 0 shell calls")}));
  }
  {
    // The shut-down began after the events came: their bodies are dropped.
    TWatchRig Rig;
    FireAll(Rig);
    Rig.ShuttingDown = true;
    TWatchRig::RunQueued();
    EXPECT_EQ(Rig.Guarded, 0);
    EXPECT_TRUE(Rig.Log.isEmpty()) << Rig.Log.join(u',').toStdString();
    EXPECT_TRUE(Rig.Shell.Calls().isEmpty());
  }
  {
    // Stopped: the listeners are gone from the slots.
    TWatchRig Rig;
    Rig.Watch->StartIdle(Rig.Clock.Now());
    Rig.Watch->Stop();
    EXPECT_FALSE(Rig.Watch->tmrIdle().isActive());
    EXPECT_FALSE(Rig.Events->Sleep || Rig.Events->WakeUp || Rig.Events->TimeChanged);
    EXPECT_FALSE(Rig.Appearance->OnChanged);
  }
  {
    // Gone before its queued bodies ran: nothing reaches the stream or the shell.
    TWatchRig Rig;
    FireAll(Rig);
    Rig.Watch.reset();
    EXPECT_FALSE(Rig.Events->Sleep || Rig.Events->WakeUp || Rig.Events->TimeChanged) << "cleared when it goes";
    EXPECT_FALSE(Rig.Appearance->OnChanged);
    TWatchRig::RunQueued();
    EXPECT_EQ(Rig.Guarded, 0);
    EXPECT_TRUE(Rig.Log.isEmpty()) << Rig.Log.join(u',').toStdString();
    EXPECT_TRUE(Rig.Shell.Calls().isEmpty());
  }
}

}  // namespace
