#pragma once

// The data module's tests: fakes of its seams (IPv6 test, postal-code
// dialog, URL launcher, position sensors) and a fixture that gives every
// test its own home, a resources folder with a small language file, styles
// and a geodata file ("10115" -> 52.53, 13.38), and a data module made on
// the fake clock, dialogs and shell.

#include "FakeClock.h"
#include "FakeDialogs.h"
#include "FakeShell.h"
#include "TestSupport.h"
#include "app/uDMMain.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// The IPv6 test of the data module: counts its runs, may block, answers a
// settable result. Any thread.
class TFakeIPv6Probe {
public:
  std::function<bool()> Function() {
    return [this] { return Run(); };
  }
  void SetResult(bool AValue) { FResult = AValue; }
  void SetBlockMs(int AValue) { FBlockMs = AValue; }
  // The run throws std::runtime_error("no route") instead of answering.
  void SetThrows(bool AValue) { FThrows = AValue; }
  int Started() const { return FStarted; }
  int Finished() const { return FFinished; }
  // The thread of the last run.
  QThread* LastThread() const { return FLastThread; }

private:
  bool Run();

  std::atomic<bool> FResult{false};
  std::atomic<int> FBlockMs{0};
  std::atomic<bool> FThrows{false};
  std::atomic<int> FStarted{0};
  std::atomic<int> FFinished{0};
  std::atomic<QThread*> FLastThread{nullptr};
};

// Answers every question with the next queued result (cancelled when none is
// queued), at once, before DoSelect returns.
class TFakePostalCodeDialog final : public IPostalCodeDialog {
public:
  void Queue(const TSelectPLZResult& AResult) { FAnswers.push_back(AResult); }
  int Asked() const { return FAsked; }
  void DoSelect(TSelectPLZCallback ACallback) override;

private:
  std::deque<TSelectPLZResult> FAnswers;
  int FAsked = 0;
};

// Records what it is asked to open or start. Any thread.
class TFakeLauncher final : public IProcessLauncher {
public:
  struct TStart {
    QString Program;
    QStringList Arguments;
    QMap<QString, QString> Environment;
  };

  bool OpenURL(const QString& AURL) override;
  // Recorded; answers StartAnswer (false: the start failed).
  bool StartDetached(const QString& AProgram, const QStringList& AArguments,
                     const QMap<QString, QString>& AExtraEnvironment) override;
  QStringList URLs() const;
  std::vector<TStart> Starts() const;
  std::atomic<bool> StartAnswer{false};

private:
  mutable std::mutex FLock;
  QStringList FURLs;
  std::vector<TStart> FStarts;
};

class TFakeLocationSensor final : public ILocationSensor {
public:
  void Start() override { ++Starts; }
  void Stop() override { ++Stops; }
  double Latitude() override { return Lat; }
  double Longitude() override { return Lon; }

  double Lat = 0;
  double Lon = 0;
  int Starts = 0;
  int Stops = 0;
};

class TFakeLocationSensors final : public ILocationSensors {
public:
  bool IsActive() override { return FActive; }
  void Activate() override {
    FActive = true;
    ++Activations;
  }
  void Deactivate() override {
    FActive = false;
    ++Deactivations;
  }
  std::vector<std::shared_ptr<ILocationSensor>> Sensors() override;

  std::vector<std::shared_ptr<TFakeLocationSensor>> Items;
  int Activations = 0;
  int Deactivations = 0;

private:
  bool FActive = false;
};

// The platform's system events as the test fires them: each callback is the
// one the listener set (empty once it has cleared them).
class TFakeSystemEvents final : public ISystemEvents {
public:
  void SetOnSleep(std::function<void()> ACallback) override { Sleep = std::move(ACallback); }
  void SetOnWakeUp(std::function<void()> ACallback) override { WakeUp = std::move(ACallback); }
  void SetOnTimeChanged(std::function<void()> ACallback) override { TimeChanged = std::move(ACallback); }
  std::function<void()> Sleep, WakeUp, TimeChanged;
};

// The desktop's appearance as the test switches it; OnChanged is the
// callback the data module set (empty once it has gone).
class TSwitchableAppearance final : public IAppearance {
public:
  bool CanUseDarkMode() override { return CanDark; }
  bool IsDarkMode() override { return Dark; }
  void SetOnChanged(std::function<void()> ACallback) override { OnChanged = std::move(ACallback); }
  bool CanDark = true;
  bool Dark = false;
  std::function<void()> OnChanged;
};

// Records every picture-cache clear of the lists in ACleared: list name ->
// one letter per clear, 'A' (all pictures) or 'N' (rows out of view).
void RecordCacheClears(TListModels& ALists, QMap<QString, QString>& ACleared);

// A result stream that never runs: starting and stopping it do nothing (a
// start-up that ends by starting the stream starts nothing).
class TIdleStreamControl final : public IStreamControl {
public:
  bool IsRunning() override { return false; }
  void Start(TStopMode) override {}
  void Stop(TStopMode) override {}
};

class TDataModuleTest : public TTempHomeTest {
protected:
  // Runs what was queued on the main thread (zero-delay timers and posted
  // events, also those that queue more).
  static void RunQueued();
  void SetUp() override;
  void TearDown() override;

  // Makes the data module on the fakes (DMMain() answers it).
  TDMMain& Create();
  // Frees it; afterwards DMMain() is null.
  void Destroy();
  TDMMain& DM() { return *FDM; }

  // Serves the data module's inbox until APredicate holds or AMs passed.
  bool Serve(const std::function<bool()>& APredicate, int AMs = 5000);

  QString ResourcesDir() const { return HomePath(QStringLiteral("resources")); }
  QString ConfigFile() const;
  QString DatabaseFile() const;
  // Writes config.ini before the data module reads it.
  void WriteConfig(const QByteArray& AText);
  // A fresh settings snapshot from config.ini as it is on disk (geodata looked up).
  std::unique_ptr<TProperties> ReadConfig() const;
  // The texts of KTVMsg::DatabaseFatal and KTVMsg::DatabaseOpenFailed in the
  // fixture's language file.
  static QString FatalText();
  static QString OpenFailedText();

  TFakeClock Clock;
  TFakeDialogs Dialogs;
  TFakeShell Shell;
  // The shell Create hands the data module instead of Shell (the window's
  // tests give it a forwarding shell the window attaches to).
  IShell* ShellOverride = nullptr;
  // The dialogs Create hands the data module instead of Dialogs (not owned).
  IDialogs* DialogsOverride = nullptr;
  TFakePostalCodeDialog PostalCodeDialog;
  // The position question Create hands the data module instead of
  // PostalCodeDialog (not owned).
  IPostalCodeDialog* PostalCodeDialogOverride = nullptr;
  TNullOnlineServices OnlineServices;
  // Set before Create to give the data module other online services or
  // alerts (not owned); null: OnlineServices, respectively none.
  IOnlineServices* ServicesSeam = nullptr;
  IAlerts* AlertsSeam = nullptr;
  // Set before Create to watch the sleep and wake-up's stream calls (not
  // owned); null: the data module's own stream control.
  IStreamControl* StreamSeam = nullptr;
  // The control server's port for Create: the system picks one.
  quint16 ControlServerPort = 0;
  // The running version for Create; empty: the program's own.
  std::function<QString()> LocalVersion;
  TFakeIPv6Probe Probe;
  QList<int> ExitCodes;
  std::unique_ptr<TDMMain> FDM;

private:
  QByteArray FSavedResources;
  bool FHadResources = false;
};

// Everything written to standard output between construction and Text().
class TStdoutCapture {
public:
  TStdoutCapture();
  ~TStdoutCapture();
  QString Text();

private:
  int FSaved = -1;
  QString FFile;
  bool FDone = false;
};
