#include "DataModuleFixture.h"

#include "app/KTV.App.ListInstances.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Model.h"
#include "storage/KTV.Database.Helper.h"
#include "core/KTV.Paths.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>

#include <chrono>
#include <stdexcept>
#include <cstdio>
#include <thread>
#include <unistd.h>

bool TFakeIPv6Probe::Run() {
  // Counted before the sleep, and FFinished before the throw: a first run that blocks shows 1
  // started and 0 finished, and a throwing run still counts as finished.
  ++FStarted;
  FLastThread = QThread::currentThread();
  if (const int Ms = FBlockMs) std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
  // Read after the sleep, so a result set while the run blocks is the one it answers.
  const bool Result = FResult;
  ++FFinished;
  if (FThrows) throw std::runtime_error("no route");
  return Result;
}

void TFakePostalCodeDialog::DoSelect(TSelectPLZCallback ACallback) {
  ++FAsked;
  TSelectPLZResult Result;
  if (!FAnswers.empty()) {
    Result = FAnswers.front();
    // Taken off the queue before the callback runs, so a callback that asks again gets the next
    // answer.
    FAnswers.pop_front();
  }
  if (ACallback) ACallback(Result);
}

bool TFakeLauncher::OpenURL(const QString& AURL) {
  std::lock_guard<std::mutex> Guard(FLock);
  FURLs << AURL;
  return true;
}

bool TFakeLauncher::StartDetached(const QString& AProgram, const QStringList& AArguments,
                                  const QMap<QString, QString>& AExtraEnvironment) {
  std::lock_guard<std::mutex> Guard(FLock);
  FStarts.push_back({AProgram, AArguments, AExtraEnvironment});
  return StartAnswer;
}

std::vector<TFakeLauncher::TStart> TFakeLauncher::Starts() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FStarts;
}

QStringList TFakeLauncher::URLs() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FURLs;
}

std::vector<std::shared_ptr<ILocationSensor>> TFakeLocationSensors::Sensors() {
  std::vector<std::shared_ptr<ILocationSensor>> Result;
  if (FActive)
    for (const auto& S : Items) Result.push_back(S);
  return Result;
}

// ---------------------------------------------------------------------------

QString TDataModuleTest::FatalText() {
  return QStringLiteral("Test 190: ohne Datenbank endet das Programm.");
}

QString TDataModuleTest::OpenFailedText() {
  return QStringLiteral("Test 191: Datenbank nicht lesbar – weiter ohne?");
}

void TDataModuleTest::SetUp() {
  TTempHomeTest::SetUp();
  TPlatformServices::Reset();
  TServiceConfig::ResetToDefaults();
  // qgetenv answers an empty value both for an unset variable and for an empty one; the flag lets
  // TearDown tell them apart.
  FHadResources = qEnvironmentVariableIsSet("VARNOK_RESOURCES");
  FSavedResources = qgetenv("VARNOK_RESOURCES");
  qputenv("VARNOK_RESOURCES", QFile::encodeName(ResourcesDir()));

  WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"),
                (QStringLiteral("[msg]\n190=") + FatalText() + QStringLiteral("\n191=") + OpenFailedText() +
                 QStringLiteral("\n1=Angemeldet.\n"))
                    .toUtf8());
  WriteTestFile(ResourcesDir() + QStringLiteral("/styles/app_light.qss"), "QWidget { color: #000000; }\n");
  WriteTestFile(ResourcesDir() + QStringLiteral("/styles/app_dark.qss"), "QWidget { color: #ffffff; }\n");
  {
    TLiteDB Geo(ResourcesDir() + QStringLiteral("/geo.db"), QStringLiteral("CreateUTF16"));
    Geo.Exec(QStringLiteral("CREATE TABLE geodata (postalcode TEXT PRIMARY KEY, lat FLOAT, lon FLOAT)"));
    Geo.Exec(QStringLiteral("INSERT INTO geodata VALUES (?, ?, ?)"), {QStringLiteral("10115"), 52.53, 13.38});
  }
}

void TDataModuleTest::TearDown() {
  FDM.reset();
  TPlatformServices::Reset();
  TServiceConfig::ResetToDefaults();
  if (FHadResources) qputenv("VARNOK_RESOURCES", FSavedResources);
  else qunsetenv("VARNOK_RESOURCES");
  TTempHomeTest::TearDown();
}

void RecordCacheClears(TListModels& ALists, QMap<QString, QString>& ACleared) {
  for (const TListInstance& I : MainWindowListInstances()) {
    TKTVDataListModel* List = ALists.List(I.Group, I.Index);
    // The lambda keeps a reference to ACleared, so the map must outlive the connection, which ends
    // with List. A full clear followed by a partial one leaves "AN".
    QObject::connect(List, &TKTVDataListModel::CacheClearRequested, List,
                     [&ACleared, Name = QString::fromLatin1(I.Name)](TKTVClearCacheType AType) {
                       ACleared[Name] += QLatin1Char(AType == ksClearCacheAll ? 'A' : 'N');
                     });
  }
}

void TDataModuleTest::RunQueued() {
  // Work that queues more work may need another pass; three cover short chains, and a longer one
  // can be left over.
  for (int I = 0; I < 3; ++I) QCoreApplication::processEvents();
}

TDMMain& TDataModuleTest::Create() {
  TDMMainDeps Deps;
  Deps.Shell = ShellOverride ? ShellOverride : &Shell;
  Deps.Dialogs = DialogsOverride ? DialogsOverride : &Dialogs;
  Deps.Clock = &Clock;
  Deps.OnlineServices = ServicesSeam ? ServicesSeam : &OnlineServices;
  Deps.Alerts = AlertsSeam;
  Deps.PostalCodeDialog = PostalCodeDialogOverride ? PostalCodeDialogOverride : &PostalCodeDialog;
  // Only recorded: the process goes on, and so does the code after the call.
  Deps.Exit = [this](int ACode) { ExitCodes << ACode; };
  Deps.IPv6Probe = Probe.Function();
  Deps.Stream = StreamSeam;
  Deps.ControlServerPort = ControlServerPort;
  Deps.LocalVersion = LocalVersion;
  // A new data module is a new run of the program (a test may make several).
  KTV::Process::ApplicationTerminated = false;
  // The new module is built before the assignment frees one still held; call Destroy first when
  // the two must not overlap.
  FDM = std::make_unique<TDMMain>(Deps);
  return *FDM;
}

void TDataModuleTest::Destroy() {
  FDM.reset();
}

bool TDataModuleTest::Serve(const std::function<bool()>& APredicate, int AMs) {
  return FDM->Inbox()->WaitUntil(APredicate, AMs);
}

QString TDataModuleTest::ConfigFile() const {
  return GetKTVDirPath() + QStringLiteral("config.ini");
}

QString TDataModuleTest::DatabaseFile() const {
  return GetKTVDBFilePath();
}

void TDataModuleTest::WriteConfig(const QByteArray& AText) {
  WriteTestFile(ConfigFile(), AText);
}

std::unique_ptr<TProperties> TDataModuleTest::ReadConfig() const {
  auto P = std::make_unique<TProperties>();
  TPropertiesHandling Store;
  Store.GetProperties(*P, false);
  return P;
}

// ---------------------------------------------------------------------------

TStdoutCapture::TStdoutCapture() {
  // Text still buffered from before would otherwise land in the capture file.
  std::fflush(stdout);
  QTemporaryFile Temp;
  // Only the name is wanted here; the file must outlast Temp, and the destructor removes it.
  Temp.setAutoRemove(false);
  if (Temp.open()) FFile = Temp.fileName();
  Temp.close();
  FSaved = dup(STDOUT_FILENO);
  std::FILE* Target = std::fopen(QFile::encodeName(FFile).constData(), "w");
  if (Target) {
    // Standard output now refers to the file through its own descriptor, so closing Target does
    // not end the capture.
    dup2(fileno(Target), STDOUT_FILENO);
    std::fclose(Target);
  }
}

TStdoutCapture::~TStdoutCapture() {
  // Puts standard output back if the test never asked for the text.
  Text();
  QFile::remove(FFile);
}

QString TStdoutCapture::Text() {
  // Only the first call flushes and restores the output; FSaved is closed by then, so later calls
  // just read the file again.
  if (!FDone) {
    std::fflush(stdout);
    dup2(FSaved, STDOUT_FILENO);
    close(FSaved);
    FDone = true;
  }
  QFile F(FFile);
  if (!F.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(F.readAll());
}
