#include "uDMMain.h"

#include "CodeSiteLogging.h"
#include "KTV.API.Net.Geolocation.h"
#include "KTV.App.Browser.h"
#include "KTV.App.Messages.h"
#include "KTV.App.RankedVehiclesModel.h"
#include "KTV.App.NotifyQueues.h"
#include "KTV.App.ParkingCheck.h"
#include "KTV.Data.Parser.Pages.h"
#include "KTV.App.ResultIntake.h"
#include "KTV.Browser.History.h"
#include "KTV.Data.Handling.h"
#include "KTV.Data.Properties.h"
#include "KTV.Database.Geo.h"
#include "KTV.DataList.Model.h"
#include "KTV.Defines.Data.Base.h"
#include "KTV.App.DetailPage.h"
#include "KTV.Defines.Data.Helper.Detail.h"
#include "KTV.Defines.Data.KFZ.h"
#include "KTV.Defines.Searches.KFZ.h"
#include "KTV.GUI.Translation.h"
#include "KTV.OSX.Data.VehicleCounterMenu.h"
#include "KTV.Paths.h"
#include "KTV.ServiceConfig.h"
#include "KTV.Services.Jobs.h"
#include "KTV.Statistics.Platforms.h"
#include "KTV.System.FileCache.h"
#include "KTV.Threads.Data.h"
#include "KTV.Threads.BackgroundWorker.h"
#include "KTV.Database.WalCheckpoint.h"
#include "KTV.Utils.Misc.h"
#include "KTV.Utils.Update.h"
#include "KTV.VehicleTypes.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

TDMMain* GDMMain = nullptr;
std::atomic<int> GLateResultsDropped{0};

// What the own-position steps and the idle work count in minutes.
constexpr double MinutesPerDay = 1440.0;
// The IPv6 answer is kept this long before it is tested again.
constexpr qint64 IPv6CheckMinutes = 10;
// A tick count this far back lets the first server message through at once.
constexpr qint64 MSGNotifyLeadMs = 600000;
// The main connection waits this long for another connection's lock.
constexpr int MainBusyTimeoutMs = 50000;
// The own-position wait.
constexpr int WaitForLocationMs = 5000;
// A sensor reading this far (km) from the stored position replaces it.
constexpr int LocationMoveKm = 2;
// The main window gets its own browser from these widths on.
constexpr int OwnBrowserMinScreen = 1200;
constexpr int OwnBrowserMinWindow = 1050;
// The idle work trims the caches at most this often, and pauses the browser
// after this long without a mouse press (whole minutes).
constexpr qint64 CacheTrimMinutes = 3;
constexpr qint64 BrowserPauseMinutes = 5;

void Step(const char* AName) {
  ServiceLog() << QString::fromLatin1(AName);
}

}  // namespace

TDMMain* DMMain() {
  return GDMMain;
}

QStringList& ServiceLog() {
  static QStringList Log;
  return Log;
}

// The receiver the stream owner is given: the data module's entry points,
// and the end reports, which the owner finds by the second interface.
class TDMMain::TStreamEnds final : public IStreamReceiver, public IStreamEndReceiver {
public:
  explicit TStreamEnds(TDMMain& ADM) : FDM(ADM) {}
  void UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify> CountNotify) override {
    FDM.UMCOUNT_NOTIFY(std::move(CountNotify));
  }
  void UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList) override { FDM.UMNEW_DATA_ENTRY(ADataList); }
  void UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry> DataEntry) override {
    FDM.UMNEW_DATA_ENTRY_FLINKMARKT(std::move(DataEntry));
  }
  void UMTHREAD_ENDED(TSearchEntryType AVehicleType, TThreadEndReason /*AReason*/) override {
    FDM.StreamThreadEnded(AVehicleType);
  }

private:
  TDMMain& FDM;
};

// ---------------------------------------------------------------------------
// Creation

TDMMain::TDMMain(const TDMMainDeps& ADeps)
    : FRankedCars(std::make_unique<TRankedVehiclesModel>(TRankedTableDesc::PriceRanking())),
      FTopOffersCars(std::make_unique<TRankedVehiclesModel>(TRankedTableDesc::TopOffers())) {
  AssertMainThread();
  if (GDMMain) qFatal("TDMMain: a second data module was made while the first exists");
  // The inbox first: every service made below may hand work to it.
  FInbox = std::make_unique<TMainThreadInbox>();

  if (ADeps.Shell) {
    FShell = ADeps.Shell;
  } else {
    FOwnShell = std::make_unique<TForwardingShell>();
    FShell = FOwnShell.get();
  }
  if (ADeps.Clock) {
    FClock = ADeps.Clock;
  } else {
    FOwnClock = std::make_unique<TSystemClock>();
    FClock = FOwnClock.get();
  }
  if (ADeps.OnlineServices) {
    FOnlineServices = ADeps.OnlineServices;
  } else {
    FOwnOnlineServices = std::make_unique<TNullOnlineServices>();
    FOnlineServices = FOwnOnlineServices.get();
  }
  if (ADeps.PostalCodeDialog) {
    FPostalCodeDialog = ADeps.PostalCodeDialog;
  } else {
    FOwnPostalCodeDialog = std::make_unique<TNullPostalCodeDialog>();
    FPostalCodeDialog = FOwnPostalCodeDialog.get();
  }
  FOwnAlerts = std::make_unique<TAlerts>(*this);
  FAlerts = ADeps.Alerts ? ADeps.Alerts : FOwnAlerts.get();
  FDialogs = ADeps.Dialogs;
  FExit = ADeps.Exit ? ADeps.Exit : [](int ACode) { std::exit(ACode); };
  FIPv6Probe = ADeps.IPv6Probe ? ADeps.IPv6Probe : [] { return TMiscUtils::HasIPv6(); };
  FStream = ADeps.Stream;
  FLocalVersion = ADeps.LocalVersion ? ADeps.LocalVersion : [] { return TMiscUtils::GetLocalVersion(true); };
  // The updater's server, inactive until an update is found; the key of
  // this run is made once, here.
  FAuthKey = TControlServer::NewAuthKey();
  FControlServer = std::make_unique<TControlServer>(FAuthKey, ADeps.ControlServerPort);
  FControlServer->SetOnCommand([this](const nlohmann::json& AObject) {
    if (FShuttingDown) return;
    RunGuarded([&] { DoControlCommand(AObject); });
  });
  FStartupHandler = [this](const QString& AUser, const QString& APassword) { FShell->DoInitCreate(AUser, APassword); };

  tmrWaitForLocation.setSingleShot(true);
  tmrWaitForLocation.setInterval(WaitForLocationMs);
  connect(&tmrWaitForLocation, &QTimer::timeout, this, [this] { RunGuarded([this] { tmrWaitForLocationTimer(); }); });
  // The queues' timers get their intervals from the queues' sender.
  FNotifyQueues = std::make_unique<TNotifyQueues>(*this);
  connect(&tmrMailNotify, &QTimer::timeout, this, [this] { RunGuarded([this] { tmrMailNotifyTimer(); }); });
  connect(&tmrAppNotify, &QTimer::timeout, this, [this] { RunGuarded([this] { tmrAppNotifyTimer(); }); });

  GDMMain = this;
  // Detail pages take the dark templates while the program is dark.
  SetDetailPageDarkModeSource([this] { return IsDarkMode(); });
  DataModuleCreate();
}

void TDMMain::DataModuleCreate() {
  ServiceLog().clear();
  SubscribeListeners();
  // Style.
  ApplyStyle();

  // Bookkeeping.
  const TDateTime Current = FClock->Now();
  FLastUserActivity = Current;
  FLastWokeUpCheck = Current;
  FLastCacheClear = Current;
  FLastMailNotify = Current;
  FLastAppNotify = Current;
  FLastCheck = 0;
  // An hour back: the first read of HasIPv6 tests (Init starts it).
  FLastIPv6Check = Current - 60.0 / MinutesPerDay;
  FLastBadgeVal = 0;
  bForcedClose = false;
  FLastTooManyVisible = false;
  FMenuMode = 0;
  FTUsername.clear();
  FTPassword.clear();

  FLastParallelSearch = std::make_unique<TKFZSearchEntry>();
  // The lists' rows exist before any window shows them and outlive it.
  FListModels = std::make_unique<TListModels>();
  // The exception handler is AppException: the program's event dispatch and
  // every callback of this object end there.
  tmrIdle.start();
  Init();
}

void TDMMain::ApplyStyle() {
  const std::shared_ptr<IAppearance> Appearance = TPlatformServices::Appearance();
  FIsDarkMode = Appearance && Appearance->CanUseDarkMode() && Appearance->IsDarkMode();
  ApplyStyleFile();
}

void TDMMain::ApplyStyleFile() {
  const QString File = GetResourcesDirPath(QStringLiteral("styles")) +
                       (FIsDarkMode ? QStringLiteral("app_dark.qss") : QStringLiteral("app_light.qss"));
  // Without the file the toolkit's own style stays.
  if (QFileInfo(File).isFile()) FShell->ApplyAppStyle(File);
  else CodeSite.SendError(QStringLiteral("DMMain: style file missing: %1").arg(File));
}

QString TDMMain::LanguageFile() const {
  return GetResourcesDirPath(QStringLiteral("lang")) + FCurProperties->SelectedLanguage + QStringLiteral(".lng");
}

void TDMMain::Init() {
  FVehicleCounterMenu = std::make_unique<TVehicleCounterMenu>();
  Step("VehicleCounterMenu");

  // May be missing: the program then shows no desktop notifications.
  try {
    FNotificationCenter = TPlatformServices::DesktopNotifier();
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("DMMain: no notification centre: %1").arg(QString::fromUtf8(E.what())));
  }
  if (FNotificationCenter) {
    TAlerts* Alerts = FOwnAlerts.get();
    FNotificationCenter->SetOnClicked([Alerts](const QString& AIdentifier) {
      if (DMMain()) DMMain()->RunGuarded([&] { Alerts->NotificationCenterReceiveLocalNotification(AIdentifier); });
    });
  }
  Step("NotificationCenter");

  const qint64 Tick = FClock->TickMs();
  FLastSound = Tick;
  FLastParkingNotify = Tick;
  // 0: never checked, so the first refresh of the parking place is allowed.
  FLastParkingCheck = 0;
  FLastNewCar = Tick;
  FLastCountUpdate = Tick;
  FLastParkingNotifyID = -1;
  FLastMSGNotify = Tick - MSGNotifyLeadMs;
  Step("TickCounts");

  FBGWorker = std::make_unique<TKTVBGWorker>(FInbox.get());
  Step("BGWorker");
  // Part of the pool's step: the jobs' registry on top of it.
  FServiceJobs = std::make_unique<TServiceJobs>(*FInbox);
  FServiceJobs->SetBackgroundPool(FBGWorker->WorkerThread());
  TKTVGoogleMapsGeolocation::SetJobs(FServiceJobs.get());

  FCurProperties = std::make_unique<TProperties>();
  FFlinkmarktList = std::make_unique<QHash<QString, QString>>();
  FTempVehicles = std::make_unique<std::unordered_map<int, std::unique_ptr<TDataEntry>>>();
  FPropertiesHandling = std::make_unique<TPropertiesHandling>();
  FPropertiesHandling->GetProperties(*FCurProperties, false);
  Step("PropertiesHandling");

  InitLocationSensor();
  Step("LocationSensor");

  FPriceRanking = FOnlineServices->CreatePriceRanking();
  FPriceRanking->SetOnDoAutoDelete([this](bool& AFinished) { PriceRankingAutoDelete(AFinished); });
  Step("PriceRanking");

  FTOPOffers = FOnlineServices->CreateTopOffers();
  FTOPOffers->SetUserLat(FCurProperties->UserLat);
  FTOPOffers->SetUserLon(FCurProperties->UserLon);
  FTOPOffers->SetOnDoAutoDelete([this](bool& AFinished) { TOPOffersAutoDelete(AFinished); });
  Step("TOPOffers");

  FAppNotifyClient = FOnlineServices->CreatePushClient();
  FAppNotifyList = std::make_unique<TAppNotifyList>();
  Step("AppNotifyClient");

  // Only which question is due: it is asked once the main window has shown
  // (AskUserPosition), never in here.
  InitUserPosition();
  Step("UserPosition");

  // The open-failure question needs its texts before the translation exists:
  // a temporary one on the same file answers GetMSG until the next step.
  FEarlyTranslation = std::make_unique<TTranslationHandling>(LanguageFile());
  {
    TDBContext Context;
    Context.Texts = this;
    IClock* DBClock = FClock;
    Context.Clock = [DBClock] { return DBClock->Now(); };
    FDBHandling = OpenMainDatabase(true, *this, std::move(Context));
  }
  if (FDBHandling && FDBHandling->Connected())
    FWalCheckpointer = std::make_unique<TWalCheckpointer>(FDBHandling->DBPath(), FBGWorker->WorkerThread());
  Step("DBHandling");

  // With a brand's file beside the program the translation brings the brand.
  FTranslationHandling = std::make_unique<TTranslationHandling>(LanguageFile());
  FEarlyTranslation.reset();
  Step("TranslationHandling");

  FServerHandling = FOnlineServices->CreateAccountServer();
  connect(FServerHandling.get(), &IAccountServer::UpdateInfo, this,
          [this](const QString& AVersion) { RunGuarded([&] { ServerGetUpdateInfo(AVersion); }); });
  Step("ServerHandling");

  FPlgHandling = FOnlineServices->CreatePluginLoader();
  FPlgHandling->LoadPluginsFromDirectoy(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/"), true);
  Step("PlgHandling");

  FPlatformStatCounter = std::make_unique<TPlatformStatHandling>();
  Step("PlatformStatCounter");

  FMailNotifyList = std::make_unique<TEMailNotifyList>();
  Step("MailNotifyList");

  try {
    FGeoHandling = std::make_unique<TGeoHandling>(QStringLiteral("ReadOnly"));
  } catch (const std::exception& E) {
    // Without geodata every postal code is unknown: no radius matches.
    CodeSite.SendError(QStringLiteral("DMMain: geodata not available: %1").arg(QString::fromUtf8(E.what())));
  }
  Step("GeoHandling");

  // The stream's receiving end: the intake (with its picture download) and
  // the receiver the owner hands over to.
  FPictureFetcher = FOnlineServices->CreatePictureFetcher();
  FIntake = std::make_unique<TResultIntake>(*this);
  FStreamEnds = std::make_unique<TStreamEnds>(*this);
  try {
    FDataHandling = std::make_unique<TDataHandlingAll>(*this, THandOver{FInbox.get(), FStreamEnds.get()}, *FCurProperties,
                                                       FCurProperties->UserLat, FCurProperties->UserLon);
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("DMMain: result stream not available: %1").arg(QString::fromUtf8(E.what())));
  }
  Step("DataHandling");

  // Writers of other connections (the workers' handlers) may hold the lock
  // for a while; the main thread waits for them rather than fail. No busy
  // handler of our own: the time-out's own handler stays in place.
  if (FDBHandling && FDBHandling->Connected())
    FDBHandling->DB->Exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(MainBusyTimeoutMs));
  Step("BusyTimeout");

  try {
    FFileCache = std::make_unique<TKTVFileCache>(TMiscUtils::GetKTVCacheDir());
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("DMMain: picture cache not available: %1").arg(QString::fromUtf8(E.what())));
  }
  Step("FileCache");

  FBrowserHistory = std::make_unique<TKTVBrowserHistory>(*FClock);
  Step("BrowserHistory");

  // Until the start-up restores the dealer's switches.
  bCanDirectCall = false;
  bEnableMails = false;
  bEnableAppNotify = false;
  bEnableSounds = true;
  Step("Switches");

  FUpdateHandler = FOnlineServices->CreateUpdateHandler();
  connect(FUpdateHandler.get(), &IUpdateHandler::UpdateFound, this,
          [this](const TUpdateInfo& AInfo) { RunGuarded([&] { UpdateFound(AInfo); }); });
  Step("UpdateHandler");

  FOwnBrowser = FShell->ScreenWidth() > OwnBrowserMinScreen - 1;
  Step("OwnBrowser");

  FPKWCounter = FTumbrilCounter = FTruckSmallCounter = FTruckBigCounter = 0;
  FTrailerCounter = FTractorCounter = FCamperCounter = FBikeCounter = 0;
  FPKWCounterFiltered = FTumbrilCounterFiltered = FTruckSmallCounterFiltered = FTruckBigCounterFiltered = 0;
  FTrailerCounterFiltered = FTractorCounterFiltered = FCamperCounterFiltered = FBikeCounterFiltered = 0;
  FVehicleCounter = FVehicleCounterFiltered = 0;
  Step("Counters");

  // The stream asks after sign-in; the answer is ready long before.
  StartIPv6Probe();
}

// ---------------------------------------------------------------------------
// Shut-down

TDMMain::~TDMMain() {
  SetDetailPageDarkModeSource({});
  DataModuleDestroy();
  GDMMain = nullptr;
}

void TDMMain::FreeStep(const char* AName, const std::function<void()>& AFree) {
  try {
    AFree();
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("DMMain: freeing %1: %2").arg(QLatin1String(AName), QString::fromUtf8(E.what())));
  } catch (...) {
    CodeSite.SendError(QStringLiteral("DMMain: freeing %1 failed").arg(QLatin1String(AName)));
  }
  ServiceLog() << QLatin1Char('~') + QString::fromLatin1(AName);
}

void TDMMain::DataModuleDestroy() {
  AssertMainThread();
  // The idle work first, then the listeners.
  UnsubscribeListeners();
  // From here on, results of tasks and posted calls are dropped.
  FShuttingDown = true;
  tmrMailNotify.stop();
  tmrAppNotify.stop();
  tmrWaitForLocation.stop();
  try {
    if (FLocationSensor) FLocationSensor->Stop();
    const std::shared_ptr<ILocationSensors> Sensors = TPlatformServices::LocationSensors();
    if (Sensors && Sensors->IsActive()) Sensors->Deactivate();
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("DMMain: stopping the sensor: %1").arg(QString::fromUtf8(E.what())));
  }
  FLocationSensor.reset();
  FLocationSensorArray.clear();
  // A command still queued goes with the server.
  if (FControlServer) FControlServer->SetActive(false);
  FControlServer.reset();

  // Queued batches go; picture tasks give up before their download.
  if (FIntake) {
    FIntake->DropPendingJobs();
    FIntake->CancelPictureTasks();
  }
  // The parking check gives up and waits for its re-checks (serving the
  // inbox) before the pool, the database and the lists go.
  FParkingCheck.reset();
  FParkingCheckServices.reset();
  FParkingCheckParsers.reset();
  // The online services' jobs first: cancelled, then waited for (serving the
  // inbox, so a job blocked in a main-thread call finishes); one that is
  // still running after 5 s is logged and waited for all the same.
  // The pollers first: no timer of theirs starts a job while the jobs go.
  if (FPriceRanking) FPriceRanking->SetEnabled(false);
  if (FTOPOffers) FTOPOffers->SetEnabled(false);
  if (FServiceJobs) {
    TKTVGoogleMapsGeolocation::SetJobs(nullptr);
    FServiceJobs->Close();
    FServiceJobs->CancelAll();
    if (!FServiceJobs->WaitAll(5000))
      CodeSite.SendError(QStringLiteral("DMMain: %1 service jobs still running after 5 s; waiting for them")
                             .arg(FServiceJobs->RunningCount()));
    FServiceJobs.reset();
  }
  // Then the pool: its destructor waits for the running tasks (serving the
  // inbox meanwhile), so no task outlives the objects it reports to.
  // The picture download goes with the pool that ran it.
  FreeStep("BGWorker", [this] {
    // Waits for a checkpoint that runs; one still queued then does nothing.
    FWalCheckpointer.reset();
    FBGWorker.reset();
    FPictureFetcher.reset();
  });
  FreeStep("MailNotifyList", [this] { FMailNotifyList.reset(); });
  FreeStep("FlinkmarktList", [this] { FFlinkmarktList.reset(); });
  FreeStep("AppNotifyList", [this] { FAppNotifyList.reset(); });
  FreeStep("PriceRanking", [this] {
    if (FPriceRanking) FPriceRanking->SetEnabled(false);
    FPriceRanking.reset();
  });
  FreeStep("TOPOffers", [this] {
    if (FTOPOffers) FTOPOffers->SetEnabled(false);
    FTOPOffers.reset();
  });
  // The waiting ads go with the dictionary.
  FreeStep("TempVehicles", [this] { FTempVehicles.reset(); });
  FreeStep("FileCache", [this] { FFileCache.reset(); });
  FreeStep("BrowserHistory", [this] { FBrowserHistory.reset(); });
  FreeStep("DBHandling", [this] { FDBHandling.reset(); });
  FreeStep("PropertiesHandling", [this] { FPropertiesHandling.reset(); });
  FreeStep("TranslationHandling", [this] {
    FTranslationHandling.reset();
    FEarlyTranslation.reset();
  });
  FreeStep("ServerHandling", [this] { FServerHandling.reset(); });
  FreeStep("PlgHandling", [this] { FPlgHandling.reset(); });
  FreeStep("PlatformStatCounter", [this] { FPlatformStatCounter.reset(); });
  FreeStep("AppNotifyClient", [this] { FAppNotifyClient.reset(); });
  FreeStep("LastParallelSearch", [this] { FLastParallelSearch.reset(); });
  // Stops the result threads (they ended earlier in the window's close
  // sequence) and serves what they queued.
  // The intake after the stream: what the stream hands over last is dropped.
  FreeStep("DataHandling", [this] {
    FDataHandling.reset();
    FIntake.reset();
  });
  FreeStep("GeoHandling", [this] { FGeoHandling.reset(); });
  FreeStep("UpdateHandler", [this] { FUpdateHandler.reset(); });
  FreeStep("VehicleCounterMenu", [this] { FVehicleCounterMenu.reset(); });
  FreeStep("CurProperties", [this] { FCurProperties.reset(); });

  if (FNotificationCenter) FNotificationCenter->SetOnClicked({});
  FNotificationCenter.reset();
  // The inbox last: what is still queued runs (and is dropped), then it
  // refuses new work.
  FInbox->Close();
  FInbox.reset();
}

int TDMMain::LateResultsDropped() {
  return GLateResultsDropped.load();
}

// ---------------------------------------------------------------------------
// Exceptions and posted work

void TDMMain::AppException(const std::exception& E) {
  // Any thread (a task's error ends here too); touches no member. No
  // stack-trace provider: the parentheses stay empty.
  const QByteArray Line = "Exception: " + QByteArray(E.what()) + " ()\n";
  std::fwrite(Line.constData(), 1, size_t(Line.size()), stdout);
  std::fflush(stdout);
}

void TDMMain::RunGuarded(const std::function<void()>& AFn) {
  try {
    AFn();
  } catch (const std::exception& E) {
    AppException(E);
  } catch (...) {
    AppException(std::runtime_error("unknown exception"));
  }
}

bool TDMMain::PostToMain(std::function<void()> AFn) {
  if (!FInbox) return false;
  return FInbox->Post([this, Fn = std::move(AFn)] {
    if (FShuttingDown) {
      ++GLateResultsDropped;
      return;
    }
    RunGuarded(Fn);
  });
}

// ---------------------------------------------------------------------------
// Stream context

QString TDMMain::MakeDataHash(int AYear, int ADayOfYear, const QString& ASecret) {
  // The one place where the token's parts are joined.
  const QString Joined = QString::number(AYear) + QString::number(ADayOfYear) +
                         TServiceConfig::Key(QStringLiteral("datahash")) + ASecret;
  return TMiscUtils::GetMD5(Joined).left(8);
}

QString TDMMain::DataHash() const {
  std::lock_guard<std::mutex> Guard(FHashLock);
  TDateTime ServerDate = FUserData.ServerDate;
  QString Secret = FUserData.Secret;
  if (ServerDate == 0) {
    // Nobody signed in yet: today, no secret.
    ServerDate = FClock->Now();
    Secret.clear();
  }
  int Year = 0, Month = 0, Day = 0;
  DecodeDate(ServerDate, Year, Month, Day);
  const int DayOfYear = QDate(Year, Month, Day).dayOfYear();
  if (FCurHash.isEmpty() || DayOfYear != FLastDayOfYear) {
    FCurHash = MakeDataHash(Year, DayOfYear, Secret);
    FLastDayOfYear = quint16(DayOfYear);
    ++FHashComputations;
  }
  // A copy of its own: the caller's thread shares no text data with ours.
  return QString(FCurHash.constData(), FCurHash.size());
}

int TDMMain::DataHashComputations() const {
  std::lock_guard<std::mutex> Guard(FHashLock);
  return FHashComputations;
}

void TDMMain::SetUserData(const QString& AName, TDateTime AServerDate, const QString& ASecret) {
  AssertMainThread();
  std::lock_guard<std::mutex> Guard(FHashLock);
  FUserData.Name = AName;
  FUserData.ServerDate = AServerDate;
  FUserData.Secret = ASecret;
  // Another secret makes another token, also on the same day.
  FCurHash.clear();
}

bool TDMMain::HasIPv6() const {
  AssertMainThread();
  if (MinutesBetween(FClock->Now(), FLastIPv6Check) >= IPv6CheckMinutes) StartIPv6Probe();
  return FHasIPv6;
}

void TDMMain::StartIPv6Probe() const {
  if (FIPv6ProbeRunning || FShuttingDown || !FBGWorker) return;
  FIPv6ProbeRunning = true;
  TDMMain* Self = const_cast<TDMMain*>(this);
  TMainThreadInbox* Inbox = FInbox.get();
  std::function<bool()> Probe = FIPv6Probe;
  // The pool is freed first at shut-down and waits for this task, so the
  // inbox still exists when the result is posted.
  FBGWorker->WorkerThread()->start([Self, Inbox, Probe] {
    bool Result = false;
    // A failed test counts as no IPv6; its error ends in AppException.
    Self->RunGuarded([&] { Result = Probe(); });
    Inbox->Post([Self, Result] {
      if (Self->FShuttingDown) {
        ++GLateResultsDropped;
        return;
      }
      Self->RunGuarded([Self, Result] {
        Self->FHasIPv6 = Result;
        Self->FLastIPv6Check = Self->FClock->Now();
        Self->FIPv6ProbeRunning = false;
      });
    });
  });
}

void TDMMain::GetServerData(TServerData& AData) const {
  AssertMainThread();
  TServerDataHandling().GetServerData(AData);
}

bool TDMMain::GetLatLonFromPLZ(const QString& APostalcode, double& Lat, double& Lon) {
  AssertMainThread();
  return FGeoHandling && FGeoHandling->GetLatLonFromPLZ(APostalcode, Lat, Lon);
}

bool TDMMain::GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries, bool OnlyActive) {
  // The saved searches live in the main database; without a connection (the
  // dealer chose to go on without it) the lists of the context serve.
  if (FDBHandling && FDBHandling->Connected()) return FDBHandling->GetSearchEntriesOf(AType, Entries, OnlyActive);
  return TListStreamContext::GetSearchEntriesOf(AType, Entries, OnlyActive);
}

// ---------------------------------------------------------------------------
// Stream receiver

void TDMMain::UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify> CountNotify) {
  if (FIntake) FIntake->UMCOUNT_NOTIFY(std::move(CountNotify));
}

void TDMMain::UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList) {
  if (FIntake) FIntake->UMNEW_DATA_ENTRY(ADataList);
}

void TDMMain::UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry> DataEntry) {
  if (FIntake) FIntake->UMNEW_DATA_ENTRY_FLINKMARKT(std::move(DataEntry));
}

namespace {

// The connection label while no thread has ended by itself.
const QString ConnectedText = QStringLiteral("Verbunden");

bool TypeInGroup(TStopMode AMode, TSearchEntryType AType) {
  switch (AMode) {
    case smAll: return true;
    case smPKW: return AType == sePKW;
    case smOther: return AType != sePKW;
  }
  return false;
}

}  // namespace

void TDMMain::ShowConnectionText() {
  if (FEndedTypes.empty()) {
    FShell->SetConnectionText(ConnectedText);
    return;
  }
  QStringList Names;
  for (TSearchEntryType Type : FEndedTypes) Names << SearchEntryTypeToStr(Type);
  FShell->SetConnectionText(QStringLiteral("Unterbrochen: ") + Names.join(QStringLiteral(", ")));
}

void TDMMain::StreamThreadEnded(TSearchEntryType AVehicleType) {
  AssertMainThread();
  FEndedTypes.insert(AVehicleType);
  ShowConnectionText();
}

void TDMMain::StartStream(TStopMode AMode) {
  AssertMainThread();
  if (FPositionAsked && UserPositionPending()) {
    FStreamAfterPosition = FStreamAfterPosition && *FStreamAfterPosition != AMode ? smAll : AMode;
    return;
  }
  if (FDataHandling) FDataHandling->Start(AMode);
  std::erase_if(FEndedTypes, [AMode](TSearchEntryType AType) { return TypeInGroup(AMode, AType); });
  ShowConnectionText();
}

void TDMMain::StopStream(TStopMode AMode) {
  AssertMainThread();
  if (FStreamAfterPosition && (AMode == smAll || AMode == *FStreamAfterPosition)) FStreamAfterPosition.reset();
  if (FDataHandling) FDataHandling->Stop(AMode);
  std::erase_if(FEndedTypes, [AMode](TSearchEntryType AType) { return TypeInGroup(AMode, AType); });
  ShowConnectionText();
}

void TDMMain::UMEMAIL_NOTIFY_ADD(std::unique_ptr<TEMailNotifyDataset> Data) {
  AssertMainThread();
  if (bEnableMails && FMailNotifyList && Data) FMailNotifyList->Add(std::move(Data));
}

void TDMMain::UMAPP_NOTIFY_ADD(std::unique_ptr<TKTVAppNotifyDataset> Data) {
  AssertMainThread();
  if (bEnableAppNotify && FAppNotifyList && Data) FAppNotifyList->Add(std::move(Data));
}

void TDMMain::SetMailStatus(bool AEnable) {
  AssertMainThread();
  if (!AEnable) {
    bEnableMails = false;
    tmrMailNotify.stop();
    return;
  }
  if (FCurProperties->MailNotifyReciever.isEmpty()) {
    if (FDialogs) FDialogs->Warn(GetMSG(KTVMsg::MailWithoutRecipient));
    return;
  }
  bEnableMails = true;
  tmrMailNotify.start();
}

void TDMMain::SetAppNotifyStatus(bool AEnable) {
  AssertMainThread();
  bEnableAppNotify = AEnable;
  if (AEnable) tmrAppNotify.start();
  else tmrAppNotify.stop();
}

void TDMMain::tmrMailNotifyTimer() {
  if (FNotifyQueues) FNotifyQueues->tmrMailNotifyTimer();
}

void TDMMain::tmrAppNotifyTimer() {
  if (FNotifyQueues) FNotifyQueues->tmrAppNotifyTimer();
}

void TDMMain::UpdateCarsCountLabel() {
  AssertMainThread();
  const TKTVDataListModel* List = FListModels->GetCurrentCarsDataList();
  if (!List) return;
  QString Text = GetMSG(KTVMsg::ListCount);
  Text.replace(QLatin1String("%s"), QString::number(ListRowCount(List)));
  FShell->SetCarsCountLabel(Text);
}

void TDMMain::RequestWalCheckpoint() {
  if (FWalCheckpointer) FWalCheckpointer->Request();
}

void TDMMain::UpdateVehicleCounter() {
  AssertMainThread();
  if (FCurProperties->ShowVehicleCounter)
    FShell->SetStatusBar(true, TMiscUtils::ThouSep(FVehicleCounter), TMiscUtils::ThouSep(FVehicleCounterFiltered));
  else FShell->SetStatusBar(false, QString(), QString());
}

void TDMMain::CancelPictureDownloads() {
  if (FIntake) FIntake->CancelPictureTasks();
}

TParkingCheck* TDMMain::ParkingCheck() {
  AssertMainThread();
  if (FParkingCheck) return FParkingCheck.get();
  if (FShuttingDown || !FInbox || !FBGWorker) return nullptr;
  FParkingCheckServices = std::make_unique<TLookupRecheckServices>(
      [this]() -> const TProperties& { return *FCurProperties; }, [this] { return FDBHandling.get(); });
  FParkingCheckParsers = std::make_unique<TPageParsers>();
  FParkingCheck = std::make_unique<TParkingCheck>(*FInbox, *FBGWorker->WorkerThread(), *FParkingCheckServices,
                                                  *FParkingCheckParsers);
  return FParkingCheck.get();
}

void TDMMain::CancelParkingCheck() {
  if (FParkingCheck) FParkingCheck->Cancel();
}

void TDMMain::ReloadParkingImages(TKTVDataListModel* AList) {
  AssertMainThread();
  ListReloadCachedPictures(AList, FFileCache.get(), FCurProperties->AutoloadPictures,
                           [this](TKTVDataListModel& AOf, TKTVDataEntry& ARow, const QString& AURL) {
                             FShell->RaiseDownloadPicture(&AOf, AOf.Items().IndexOfRow(&ARow), AURL);
                           });
}

void TDMMain::ReloadDataImages(TKTVDataListModel* AList) {
  if (FCurProperties->AutoloadPictures) ReloadParkingImages(AList);
}

TKTVProxySetting TDMMain::ProxySettings() const {
  return GetProxySettings(*this);
}

double* TDMMain::TypeCounter(TSearchEntryType AType) {
  double* const Counters[] = {&FPKWCounter,     &FTumbrilCounter, &FTruckSmallCounter, &FTruckBigCounter,
                              &FTrailerCounter, &FTractorCounter, &FCamperCounter,     &FBikeCounter};
  return IsVehicleType(AType) ? Counters[AType] : nullptr;
}

double* TDMMain::TypeCounterFiltered(TSearchEntryType AType) {
  double* const Counters[] = {&FPKWCounterFiltered,     &FTumbrilCounterFiltered, &FTruckSmallCounterFiltered,
                              &FTruckBigCounterFiltered, &FTrailerCounterFiltered, &FTractorCounterFiltered,
                              &FCamperCounterFiltered,   &FBikeCounterFiltered};
  return IsVehicleType(AType) ? Counters[AType] : nullptr;
}

// ---------------------------------------------------------------------------
// Texts and the open-failure question

QString TDMMain::GetMSG(int ANumber) const {
  if (FTranslationHandling) return FTranslationHandling->GetMSG(ANumber);
  if (FEarlyTranslation) return FEarlyTranslation->GetMSG(ANumber);
  return QString();
}

bool TDMMain::AskContinue(const QString& AText) {
  if (!FDialogs) return false;
  return FDialogs->ShowModal(TDialogKind::Confirmation, AText, TDialogButton::Yes | TDialogButton::No) ==
         TDialogButton::Yes;
}

void TDMMain::ShowFatalAndQuit(const QString& AText) {
  if (FDialogs) FDialogs->ShowModal(TDialogKind::Error, AText, TDialogButton::Ok);
  FExit(1);
}

// ---------------------------------------------------------------------------
// Operations

void TDMMain::LoginOk(const QString& AUsername, const QString& APassword) {
  AssertMainThread();
  ReInitProperties();
  FTUsername = AUsername;
  FTPassword = APassword;
  if (FStartupHandler) FStartupHandler(AUsername, APassword);
  // The price ranking fills its table while the dealer is signed in, every 10 s.
  if (FPriceRanking) {
    FPriceRanking->SetFullMode(true);
    FPriceRanking->SetEnabled(true);
  }
  // The top offers only when the dealer wants them; a change of the setting
  // counts from the next sign-in.
  if (FTOPOffers && FCurProperties->EnableTOPOffers) FTOPOffers->SetEnabled(true);
  DoGeolocation();
}

void TDMMain::DoHalt() {
  ForceClose();
}

void TDMMain::acGeneralShutdownAppExecute() {
  ForceClose();
}

void TDMMain::ForceClose() {
  AssertMainThread();
  bForcedClose = true;
  // Nothing may wait for the dealer any more: dialogs and popups close as
  // cancelled (a question of a close sequence already running aborts that
  // sequence, so the forced one below can start), then the sheets.
  if (FDialogs) FDialogs->CloseAll();
  FShell->CloseAllSheets();
  FShell->CloseMainWindow();
}

void TDMMain::acGeneralRemindMeLaterExecute() {
  if (FUpdateHandler) FUpdateHandler->SetRemindMeLater(true);
}

// ---------------------------------------------------------------------------
// Update flow and control server

bool TDMMain::ControlServerActive() const {
  return FControlServer && FControlServer->Active();
}

void TDMMain::SetControlServerActive(bool AValue) {
  AssertMainThread();
  if (FControlServer) FControlServer->SetActive(AValue);
}

int TDMMain::ControlServerPort() const {
  return FControlServer ? FControlServer->Port() : 0;
}

void TDMMain::UpdateFound(TUpdateInfo AUpdateInfo) {
  AssertMainThread();
  // The updater started for an earlier report is still at work: one is enough.
  if (ControlServerActive()) return;
  StartControlServer();
  if (!ControlServerActive()) return;
  AUpdateInfo.AuthKey = FAuthKey;
  AUpdateInfo.Port = ControlServerPort();
  TMiscUtils::StartUpdater(AUpdateInfo);
}

void TDMMain::DoControlCommand(const nlohmann::json& AObject) {
  AssertMainThread();
  QString Command;
  // Only a text is a command; the server answered anything else already.
  if (!TControlServer::CommandOf(AObject, Command)) return;
  if (Command == u"shutdown") {
    acGeneralShutdownAppExecute();
  } else if (Command == u"remindmelater") {
    acGeneralRemindMeLaterExecute();
  } else if (Command != u"quit" && !Command.isEmpty()) {
    // Unknown: the updater may still send one we know.
    return;
  }
  StopControlServer();
}

void TDMMain::ServerGetUpdateInfo(const QString& AVersion) {
  AssertMainThread();
  if (AVersion == u"2211") {
    CodeSite.SendError(QStringLiteral("Server encryption Error"));
    return;
  }
  if (bUpdateShowed) return;
  const QString Local = FLocalVersion();
  // A major 0 on either side is no version to compare (unreadable, or from
  // before the first release).
  if (TMiscUtils::ParseVersion(AVersion).Major == 0 || TMiscUtils::ParseVersion(Local).Major == 0) return;
  if (!IsNewerVersion(AVersion, Local)) return;
  bUpdateShowed = true;
  if (!FDialogs) return;
  std::weak_ptr<int> Alive = FAlive;
  FDialogs->Confirm(GetMSG(KTVMsg::NewerVersion), [this, Alive] {
    if (!Alive.expired()) bWinEnd = true;
  });
}

void TDMMain::ReloadProperties() {
  AssertMainThread();
  FPropertiesHandling->GetProperties(*FCurProperties, false);
  InitLocationSensor();
  DoGeolocation();
}

void TDMMain::ReInitProperties() {
  AssertMainThread();
  FPropertiesHandling->ReCreateIni();
  FPropertiesHandling->GetProperties(*FCurProperties, false);
}

QString TDMMain::GetURL(const TDataEntry& /*AEntry*/, const QString& AURL) const {
  return AURL;
}

QString TDMMain::ThouSep(const QString& AText) {
  return TMiscUtils::ThouSep(AText);
}

void TDMMain::BrowserToBlank(bool APause) {
  AssertMainThread();
  if (FShell->CurrentTab() == tiOverview) return;
  IBrowserView* Browser = FShell->Browser();
  if (!Browser) return;
  const QString Url = Browser->Url();
  // No page yet counts as the blank page.
  if (Url.isEmpty() || Url == u"about:blank" || Url.contains(u"file:")) return;
  FLastUrl = Url;
  if (APause) {
    QString Page;
    if (ReadTemplatePage(FIsDarkMode ? QStringLiteral("pause_dark.html") : QStringLiteral("pause.html"), Page)) {
      Browser->SetHtml(Page, OwnPagesBaseUrl());
      return;
    }
    // Without its page the pause still frees the browser; DoRestore leads
    // back all the same.
  }
  Browser->ShowAboutBlank(FIsDarkMode);
}

void TDMMain::DoRestore() {
  AssertMainThread();
  if (FLastUrl.isEmpty()) {
    BrowserToBlank(false);
    return;
  }
  if (IBrowserView* Browser = FShell->Browser()) Browser->Navigate(FLastUrl);
}

void TDMMain::ShowCarDetails(TDataEntry& AEntry) {
  AssertMainThread();
  TMiscUtils::OpenURL(GetURL(AEntry, AEntry.URL()));
  if (FPlatformStatCounter) FPlatformStatCounter->UpdateStats(AEntry.Marketplace, 1);
}

bool TDMMain::OwnBrowser() {
  AssertMainThread();
  FOwnBrowser = FShell->ScreenWidth() >= OwnBrowserMinScreen && FShell->WindowWidth() >= OwnBrowserMinWindow;
  return FOwnBrowser;
}

void TDMMain::DoGeolocation() {
  // The sensor reads once; tmrWaitForLocation takes its position. The
  // top-offers poller keeps the one it was made with.
  if (!FCurProperties->EnableAutomaticGeolocation || FLocationSensorArray.empty()) return;
  FLocationSensor = FLocationSensorArray.front();
  if (!FLocationSensor) return;
  FLocationSensor->Start();
  tmrWaitForLocation.start();
}

// ---------------------------------------------------------------------------
// Window layout

namespace {

// Below this window width the side menu becomes the narrow pane.
constexpr int BigMenuMinWindow = 1300;
// The browser columns get what the window has beyond this width.
constexpr int BrowserColumnsOffset = 1000;

}  // namespace

void TDMMain::UMAFTER_RESIZE() {
  AssertMainThread();
  ++FRelayouts;
  // The size of this moment, not that of the resize that started the wait.
  FLastRelayoutWidth = FShell->WindowWidth();
  if (FLastRelayoutWidth < BigMenuMinWindow) SetSmallMenu();
  else SetBigMenu();
  if (!FMainLayout) return;
  CenterSheet();
  CenterNotification();
  FMainLayout->PlaceNativeTables();
  if (OwnBrowser()) {
    // The columns get their width once, when they appear.
    if (!FMainLayout->BrowserColumnsShown()) FMainLayout->ShowBrowserColumns(FLastRelayoutWidth - BrowserColumnsOffset);
  } else {
    FMainLayout->HideBrowserColumns();
  }
  FMainLayout->RepaintPanes();
}

namespace {

// The side menu in AMode (nothing when it is in it): its widths and kind,
// the stored mode, the lists' margins, the badges (which follow the mode).
void ChangeMenuMode(TDMMain& ADM, TKTVMenuType AMode) {
  AssertMainThread();
  if (ADM.MenuMode() == AMode) return;
  IMainLayout* Layout = ADM.MainLayout();
  if (Layout) Layout->SetSideMenuMode(AMode == KTVBigMenu);
  ADM.SetMenuMode(AMode);
  if (Layout) Layout->SetMenuListMargins(0);
  ADM.Shell().UpdateBadges();
}

}  // namespace

void TDMMain::SetBigMenu() {
  ChangeMenuMode(*this, KTVBigMenu);
}

void TDMMain::SetSmallMenu() {
  ChangeMenuMode(*this, KTVSmallMenu);
}

void TDMMain::CenterSheet() {
  if (FMainLayout) FMainLayout->CenterSheet();
}

void TDMMain::CenterNotification() {
  if (FMainLayout) FMainLayout->CenterNotification();
}

ISearchEntriesUpdater* TDMMain::SearchEntriesUpdater() const {
  if (FSearchEntriesUpdater) return FSearchEntriesUpdater;
  return FDataHandling.get();
}

void TDMMain::GlobalEsc() {
  AssertMainThread();
  QueueListenerBody(&TDMMain::GlobalEscBody);
}

// ---------------------------------------------------------------------------
// Picture caches of the lists

void TDMMain::ClearCaches(bool AOnlyCurType, bool AOnlyVisible, bool AIgnoreCur) {
  AssertMainThread();
  if (Terminating()) return;
  const TMainTab Tab = FShell->CurrentTab();
  auto ClearGroup = [&](TListGroup AGroup, TMainTab AGroupTab, const TKTVDataListModel* ASpare) {
    if (AOnlyCurType && Tab != AGroupTab) return;
    for (int I = 0; I < ListGroupSize(AGroup); ++I) {
      TKTVDataListModel* List = FListModels->List(AGroup, I);
      if (AIgnoreCur && ASpare && List == ASpare) continue;
      ListClearCache(List, AOnlyVisible);
    }
  };
  ClearGroup(lgVehicles, tiVehicles, FListModels->CarsActiveList());
  ClearGroup(lgParking, tParkingPlace, FListModels->ParkingActiveList());
  ClearGroup(lgMasks, tSearchMasks, nullptr);
  ClearGroup(lgParallSearch, tParallelSearch, nullptr);
}

void TDMMain::SetCachesRange() {
  AssertMainThread();
  if (Terminating()) return;
  for (const TListGroup Group : {lgVehicles, lgParking, lgParallSearch})
    for (int I = 0; I < ListGroupSize(Group); ++I)
      ListSetCacheSize(FListModels->List(Group, I), FCurProperties->MaxCachedVehicles);
}

// ---------------------------------------------------------------------------
// The parallel search's hits

void TDMMain::ShowAssetSearch(const _TObjectlist<TKFZDataEntry>& AHits) {
  AssertMainThread();
  TKTVDataListModel* List = FListModels->List(lgParallSearch, 0);
  if (!List || AHits.Count() == 0) return;
  std::vector<std::unique_ptr<TDataEntry>> Copies;
  Copies.reserve(size_t(AHits.Count()));
  for (int I = 0; I < AHits.Count(); ++I) Copies.push_back(CopyDataEntry(*AHits.Items(I)));
  List->ClearAll();
  List->BeginUpdate();
  // Each at the top: the list shows the hits in the reverse of their order.
  for (std::unique_ptr<TDataEntry>& Copy : Copies) List->AddDataEntry(std::move(Copy), dmCars, true);
  List->EndUpdate();
  ReloadParallelImages(List);
  FShell->ShowParallelSearchCount(QStringLiteral("Fahrzeuge: %1").arg(AHits.Count()));
}

void TDMMain::ReloadParallelImages(TKTVDataListModel* AList) {
  ReloadDataImages(AList);
}

// ---------------------------------------------------------------------------
// Own position

void TDMMain::TakeOverPostalCodeAnswer(const TSelectPLZResult& AResult) {
  TProperties& P = *FCurProperties;
  P.UserIsInDE = AResult.UserIsInDE;
  P.UserZIP = AResult.UserZIP;
  P.UserSLat = AResult.UserLat;
  P.UserSLon = AResult.UserLon;
  P.PLZSelected = true;
}

void TDMMain::ContinueUserPositionInDE() {
  TProperties& P = *FCurProperties;
  if (P.UserSLat.isEmpty() || P.UserSLat == QLatin1String("0")) {
    double Lat = 0, Lon = 0;
    try {
      TGeoHandling Geo(QStringLiteral("ReadOnly"));
      if (!Geo.GetLatLonFromPLZ(P.UserZIP, Lat, Lon)) Lat = Lon = 0;
    } catch (const std::exception& E) {
      CodeSite.SendError(QStringLiteral("DMMain: own position: %1").arg(QString::fromUtf8(E.what())));
      Lat = Lon = 0;
    }
    P.UserLat = Lat;
    P.UserLon = Lon;
  } else {
    // Stored as entered, in the German form: "52,52"; anything else is 0.
    P.UserLat = StrToFloatDef(P.UserSLat, 0, GermanFormatSettings);
    P.UserLon = StrToFloatDef(P.UserSLon, 0, GermanFormatSettings);
  }
  FPropertiesHandling->SetProperties(P);
}

void TDMMain::InitUserPosition() {
  const TProperties& P = *FCurProperties;
  if (P.UserIsInDE && P.UserZIP.isEmpty() && !P.PLZSelected)
    FPositionQuestion = pqInDE;
  else if (!P.UserIsInDE && P.UserSLat == QLatin1String("0") && P.UserSLon == QLatin1String("0") && !P.PLZSelected)
    FPositionQuestion = pqAbroad;
  else
    FPositionQuestion = pqNone;
}

void TDMMain::AskUserPosition(std::function<void()> ADone) {
  AssertMainThread();
  if (FPositionQuestion == pqNone) {
    if (ADone) ADone();
    return;
  }
  if (ADone) FPositionWaiters.push_back(std::move(ADone));
  if (FPositionAsked) return;
  FPositionAsked = true;
  // The dialog answers from the event loop, or at once (a cancelled
  // question without a dialog).
  std::weak_ptr<int> Alive = FAlive;
  FPostalCodeDialog->DoSelect([this, Alive](const TSelectPLZResult& AResult) {
    if (Alive.expired()) return;
    RunGuarded([&] { PositionAnswered(AResult); });
  });
}

void TDMMain::PositionAnswered(const TSelectPLZResult& AResult) {
  const TPositionQuestion Question = FPositionQuestion;
  if (Question == pqNone) return;
  // Settled even when saving fails (logged): the start goes on.
  RunGuarded([&] {
    if (AResult.Ok) TakeOverPostalCodeAnswer(AResult);
    if (Question == pqInDE) ContinueUserPositionInDE();
    else FPropertiesHandling->SetProperties(*FCurProperties);
  });
  FPositionQuestion = pqNone;
  // What was made with the stored position before the answer takes the new one.
  if (FTOPOffers) {
    FTOPOffers->SetUserLat(FCurProperties->UserLat);
    FTOPOffers->SetUserLon(FCurProperties->UserLon);
  }
  if (FDataHandling) FDataHandling->DoUserGeoUpdate();
  if (FShuttingDown) return;
  if (const std::optional<TStopMode> Waiting = std::exchange(FStreamAfterPosition, std::nullopt))
    StartStream(*Waiting);
  std::vector<std::function<void()>> Waiters;
  Waiters.swap(FPositionWaiters);
  for (const std::function<void()>& Done : Waiters) RunGuarded([&] { Done(); });
}

// ---------------------------------------------------------------------------
// Location sensor

void TDMMain::InitLocationSensor() {
  const std::shared_ptr<ILocationSensors> Manager = TPlatformServices::LocationSensors();
  if (!Manager) return;
  const bool Wanted = FCurProperties->EnableAutomaticGeolocation;
  if (Wanted && !Manager->IsActive()) {
    Manager->Activate();
    FLocationSensorArray = Manager->Sensors();
  } else if (!Wanted && Manager->IsActive()) {
    Manager->Deactivate();
    FLocationSensor.reset();
  }
}

void TDMMain::tmrWaitForLocationTimer() {
  tmrWaitForLocation.stop();
  if (!FLocationSensor) return;
  TProperties& P = *FCurProperties;
  const double Lat = FLocationSensor->Latitude();
  const double Lon = FLocationSensor->Longitude();
  if (Lat != 0 && Lon != 0 && TGeoHandling::GetDistance(P.UserLat, Lat, P.UserLon, Lon) > LocationMoveKm) {
    P.UserLat = Lat;
    P.UserLon = Lon;
    FPropertiesHandling->SetProperties(P);
    if (FDataHandling && FDataHandling->IsRunning()) FDataHandling->DoUserGeoUpdate();
  }
  FLocationSensor->Stop();
}

// ---------------------------------------------------------------------------
// System events, appearance and idle work

class TDMMain::TOwnStream final : public IStreamControl {
public:
  explicit TOwnStream(TDMMain& ADM) : FDM(ADM) {}
  bool IsRunning() override { return FDM.FDataHandling && FDM.FDataHandling->IsRunning(); }
  void Start(TStopMode AMode) override { FDM.StartStream(AMode); }
  void Stop(TStopMode AMode) override { FDM.StopStream(AMode); }

private:
  TDMMain& FDM;
};

void TDMMain::SubscribeListeners() {
  if (!FStream) {
    FOwnStream = std::make_unique<TOwnStream>(*this);
    FStream = FOwnStream.get();
  }
  FAppearance = TPlatformServices::Appearance();
  if (FAppearance) FAppearance->SetOnChanged([this] { QueueListenerBody(&TDMMain::CheckAppearanceChange); });
  FSystemEvents = TPlatformServices::SystemEvents();
  if (FSystemEvents) {
    FSystemEvents->SetOnSleep([this] { QueueListenerBody(&TDMMain::SystemSleep); });
    FSystemEvents->SetOnWakeUp([this] { QueueListenerBody(&TDMMain::SystemWakeUp); });
    // A clock change asks for nothing.
    FSystemEvents->SetOnTimeChanged([] {});
  }
  tmrIdle.setInterval(IdleIntervalMs);
  tmrIdle.setSingleShot(false);
  connect(&tmrIdle, &QTimer::timeout, this, [this] { RunGuarded([this] { AppIdle(); }); });
}

void TDMMain::UnsubscribeListeners() {
  tmrIdle.stop();
  if (FAppearance) FAppearance->SetOnChanged({});
  if (FSystemEvents) {
    FSystemEvents->SetOnSleep({});
    FSystemEvents->SetOnWakeUp({});
    FSystemEvents->SetOnTimeChanged({});
  }
  FAppearance.reset();
  FSystemEvents.reset();
}

void TDMMain::QueueListenerBody(void (TDMMain::*ABody)()) {
  QTimer::singleShot(0, this, [this, ABody] {
    if (FShuttingDown) return;
    RunGuarded([this, ABody] { (this->*ABody)(); });
  });
}

void TDMMain::GlobalEscBody() {
  FShell->DoOnGlobalEsc();
}

void TDMMain::CheckAppearanceChange() {
  AssertMainThread();
  const std::shared_ptr<IAppearance> Appearance = TPlatformServices::Appearance();
  const bool Dark = Appearance && Appearance->CanUseDarkMode() && Appearance->IsDarkMode();
  if (Dark == FIsDarkMode) return;
  FIsDarkMode = Dark;
  ApplyStyleFile();
  FShell->UpdateTheme(true);
}

void TDMMain::SystemSleep() {
  AssertMainThread();
  try {
    FStream->Stop(smAll);
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("DMMain: stopping the stream for the sleep: %1").arg(QString::fromUtf8(E.what())));
  }
}

void TDMMain::SystemWakeUp() {
  AssertMainThread();
  if (FStream->IsRunning()) FStream->Stop(smAll);
  FStream->Start(smAll);
}

void TDMMain::AppIdle() {
  AssertMainThread();
  const TDateTime Current = FClock->Now();
  if (MinutesBetween(Current, FLastCacheClear) >= CacheTrimMinutes) {
    FLastCacheClear = Current;
    // While the dealer works, only rows out of view and never his current lists.
    if (MinutesBetween(Current, FLastUserActivity) >= CacheTrimMinutes) ClearCaches(false, false, false);
    else ClearCaches(false, true, true);
  }
  if (MinutesBetween(Current, FLastUserActivity) >= BrowserPauseMinutes) BrowserToBlank(true);
}

void TDMMain::AddRankingEntry(std::unique_ptr<TDataEntry> AEntry) {
  if (dynamic_cast<TKFZDataEntry*>(AEntry.get()) == nullptr) return;
  FRankedCars->InsertAtTop(std::unique_ptr<TKFZDataEntry>(static_cast<TKFZDataEntry*>(AEntry.release())));
}

void TDMMain::PriceRankingAutoDelete(bool& AFinished) {
  FRankedCars->RemoveOlderThan(FClock->Now());
  AFinished = true;
}

void TDMMain::AddTopOffersEntry(std::unique_ptr<TDataEntry> AEntry) {
  if (dynamic_cast<TKFZDataEntry*>(AEntry.get()) == nullptr) return;
  FTopOffersCars->InsertAtTop(std::unique_ptr<TKFZDataEntry>(static_cast<TKFZDataEntry*>(AEntry.release())));
}

bool TDMMain::TopOffersContains(const QString& AIntID) const {
  return FTopOffersCars->ContainsDataString(AIntID);
}

void TDMMain::TOPOffersAutoDelete(bool& AFinished) {
  FTopOffersCars->RemoveOlderThan(FClock->Now());
  AFinished = true;
}
