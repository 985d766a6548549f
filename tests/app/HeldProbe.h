#pragma once

// The data module with an IPv6 test that holds on the pool until the test
// lets it go, for tests about what happens while that test still runs: no
// time on the clock decides whether it has finished.

#include "DataModuleFixture.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// Holds whoever calls Pass() until Open(), or for HoldAtMost at most, so
// that a failing test does not hang. Once open, Pass() returns at once.
// Shared with the pool's task, which may outlive the test's frame.
class TProbeGate {
public:
  static constexpr std::chrono::seconds HoldAtMost{30};

  void Pass() {
    std::unique_lock<std::mutex> Guard(FLock);
    ++FEntered;
    FChanged.notify_all();
    FChanged.wait_for(Guard, HoldAtMost, [this] { return FOpen; });
  }
  // Waits until a task is held (or has passed), at most 10 s.
  bool WaitEntered() {
    std::unique_lock<std::mutex> Guard(FLock);
    return FChanged.wait_for(Guard, std::chrono::seconds(10), [this] { return FEntered > 0; });
  }
  void Open() {
    std::lock_guard<std::mutex> Guard(FLock);
    FOpen = true;
    FChanged.notify_all();
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FEntered = 0;
  bool FOpen = false;
};

class THeldProbeTest : public TDataModuleTest {
protected:
  void TearDown() override {
    // A task still held would keep the pool's shut-down waiting.
    Gate->Open();
    TDataModuleTest::TearDown();
  }

  // Create with the fixture's Probe behind Gate: every run of the IPv6 test
  // starts (Probe.Started counts it) only once the gate is open.
  TDMMain& CreateWithHeldProbe() {
    TDMMainDeps Deps;
    Deps.Shell = ShellOverride ? ShellOverride : &Shell;
    Deps.Dialogs = DialogsOverride ? DialogsOverride : &Dialogs;
    Deps.Clock = &Clock;
    Deps.OnlineServices = ServicesSeam ? ServicesSeam : &OnlineServices;
    Deps.Alerts = AlertsSeam;
    Deps.PostalCodeDialog = &PostalCodeDialog;
    Deps.Exit = [this](int ACode) { ExitCodes << ACode; };
    Deps.IPv6Probe = [Held = Gate, Run = Probe.Function()] {
      Held->Pass();
      return Run();
    };
    Deps.Stream = StreamSeam;
    Deps.ControlServerPort = ControlServerPort;
    Deps.LocalVersion = LocalVersion;
    FDM = std::make_unique<TDMMain>(Deps);
    return *FDM;
  }

  std::shared_ptr<TProbeGate> Gate = std::make_shared<TProbeGate>();
};
