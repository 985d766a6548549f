// The data module's listeners on the system events: the machine's sleep
// stops the result stream, its wake-up restarts a running stream and starts
// a stopped one (also before sign-in), a clock change does nothing, the
// window's Escape reaches the window's DoOnGlobalEsc. Each body runs later
// on the main thread, never inside the callback, and nothing reaches a data
// module that has been freed.

#include "DataModuleFixture.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Data.Properties.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <stdexcept>

namespace {

// Records the stream calls; Stop and Start set IsRunning as the owner does.
class TRecordingStream final : public IStreamControl {
public:
  bool IsRunning() override { return Running; }
  void Start(TStopMode AMode) override {
    Calls << QStringLiteral("Start(%1)").arg(Name(AMode));
    Running = true;
  }
  void Stop(TStopMode AMode) override {
    Calls << QStringLiteral("Stop(%1)").arg(Name(AMode));
    if (StopThrows) throw std::runtime_error("thread did not end");
    Running = false;
  }
  static QString Name(TStopMode AMode) {
    return AMode == smAll ? QStringLiteral("smAll") : AMode == smPKW ? QStringLiteral("smPKW") : QStringLiteral("smOther");
  }
  QStringList Calls;
  bool Running = false;
  bool StopThrows = false;
};

class SystemEvents : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    Events = std::make_shared<TFakeSystemEvents>();
    TPlatformServices::SetSystemEvents(Events);
  }
  std::shared_ptr<TFakeSystemEvents> Events;
  TRecordingStream Stream;
};

TEST_F(SystemEvents, SleepWakeUpAndClockChangeDriveTheStream) {
  StreamSeam = &Stream;
  Create();
  ASSERT_TRUE(Events->Sleep && Events->WakeUp && Events->TimeChanged);
  struct {
    const char* Name;
    std::function<void()> TFakeSystemEvents::*Event;
    bool Running;
    QStringList Calls;
    bool RunningAfter;
  } const Cases[] = {
      {"sleep while running", &TFakeSystemEvents::Sleep, true, {QStringLiteral("Stop(smAll)")}, false},
      {"sleep while stopped", &TFakeSystemEvents::Sleep, false, {QStringLiteral("Stop(smAll)")}, false},
      {"wake-up while running", &TFakeSystemEvents::WakeUp, true,
       {QStringLiteral("Stop(smAll)"), QStringLiteral("Start(smAll)")}, true},
      {"wake-up before sign-in", &TFakeSystemEvents::WakeUp, false, {QStringLiteral("Start(smAll)")}, true},
      {"clock changed while running", &TFakeSystemEvents::TimeChanged, true, {}, true},
      {"clock changed while stopped", &TFakeSystemEvents::TimeChanged, false, {}, false},
  };
  for (const auto& C : Cases) {
    Stream.Calls.clear();
    Stream.Running = C.Running;
    Shell.ClearCalls();
    ((*Events).*(C.Event))();
    EXPECT_TRUE(Stream.Calls.isEmpty()) << C.Name << ": the body runs later, not inside the callback";
    RunQueued();
    EXPECT_EQ(Stream.Calls, C.Calls) << C.Name;
    EXPECT_EQ(Stream.Running, C.RunningAfter) << C.Name;
    EXPECT_TRUE(Shell.Calls().isEmpty()) << C.Name << ": " << Shell.Calls().join(u',').toStdString();
  }
}

TEST_F(SystemEvents, EscapeOfTheWindowReachesItsGlobalEscLater) {
  Create();
  Shell.ClearCalls();
  DM().GlobalEsc();
  EXPECT_TRUE(Shell.Calls().isEmpty());
  RunQueued();
  EXPECT_EQ(Shell.Calls(), QStringList{QStringLiteral("DoOnGlobalEsc()")});
}

TEST_F(SystemEvents, AFailedStopForTheSleepIsLoggedAndOtherwiseIgnored) {
  StreamSeam = &Stream;
  Create();
  Stream.Running = true;
  Stream.StopThrows = true;
  TStdoutCapture Out;
  Events->Sleep();
  RunQueued();
  EXPECT_EQ(Stream.Calls, QStringList{QStringLiteral("Stop(smAll)")});
  // Not the exception handler's line: the failure stays in the log.
  EXPECT_FALSE(Out.Text().contains(QLatin1String("Exception:"))) << Out.Text().toStdString();
  // The program goes on: the next wake-up is served.
  Stream.StopThrows = false;
  Stream.Calls.clear();
  Events->WakeUp();
  RunQueued();
  EXPECT_EQ(Stream.Calls, (QStringList{QStringLiteral("Stop(smAll)"), QStringLiteral("Start(smAll)")}));
}

TEST_F(SystemEvents, AfterTheDataModuleIsFreedNothingIsReached) {
  StreamSeam = &Stream;
  Create();
  Stream.Running = true;
  // Fired, but the data module goes before its body runs.
  std::function<void()> Sleep = Events->Sleep, WakeUp = Events->WakeUp;
  Events->WakeUp();
  Destroy();
  EXPECT_FALSE(Events->Sleep) << "the listeners are removed";
  EXPECT_FALSE(Events->WakeUp);
  EXPECT_FALSE(Events->TimeChanged);
  RunQueued();
  EXPECT_TRUE(Stream.Calls.isEmpty()) << Stream.Calls.join(u',').toStdString();
}

TEST_F(SystemEvents, AtShutDownTheIdleTimerStopsFirstThenTheListenersGo) {
  // What the shut-down has done when it removes the sleep listener.
  struct TProbe final : ISystemEvents {
    void SetOnSleep(std::function<void()> ACallback) override {
      if (!ACallback && DMMain()) {
        IdleActive = DMMain()->SystemWatch().tmrIdle().isActive();
        Freed = ServiceLog().filter(QStringLiteral("~")).size();
        Seen = true;
      }
    }
    void SetOnWakeUp(std::function<void()>) override {}
    void SetOnTimeChanged(std::function<void()>) override {}
    bool Seen = false, IdleActive = true;
    qsizetype Freed = -1;
  };
  auto Probe = std::make_shared<TProbe>();
  TPlatformServices::SetSystemEvents(Probe);
  Create();
  ASSERT_TRUE(DM().SystemWatch().tmrIdle().isActive());
  Destroy();
  ASSERT_TRUE(Probe->Seen);
  EXPECT_FALSE(Probe->IdleActive);
  EXPECT_EQ(Probe->Freed, 0) << "before any service is freed";
}

TEST_F(SystemEvents, WithTheStreamOwnerAWakeUpBeforeSignInStartsItAndTheSleepStopsIt) {
  // A data-server address the result threads refuse: no network, and a
  // thread that ended by itself still counts as running until the stop.
  WriteTestFile(TServerDataHandling::ServerIniFileName(), "[serverdata]\nserver=http://192.0.2.1\n");
  Create();
  ASSERT_NE(DM().DataHandling(), nullptr);
  ASSERT_FALSE(DM().DataHandling()->IsRunning());
  Events->WakeUp();
  RunQueued();
  EXPECT_TRUE(DM().DataHandling()->IsRunning());
  EXPECT_NE(DM().DataHandling()->Thread(sePKW), nullptr);
  EXPECT_NE(DM().DataHandling()->Thread(seBike), nullptr);
  Events->Sleep();
  RunQueued();
  EXPECT_FALSE(DM().DataHandling()->IsRunning());
  EXPECT_EQ(DM().DataHandling()->Thread(sePKW), nullptr);
  EXPECT_EQ(DM().DataHandling()->Thread(seBike), nullptr);
}

}  // namespace
