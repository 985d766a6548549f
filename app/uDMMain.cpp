#include "app/uDMMain.h"

#include "core/CodeSiteLogging.h"
#include "services/geo/KTV.API.Net.Geolocation.h"
#include "app/KTV.App.Browser.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.RankedVehiclesModel.h"
#include "app/KTV.App.NotifyQueues.h"
#include "app/KTV.App.ParkingCheck.h"
#include "services/marketplaces/KTV.Data.Parser.Pages.h"
#include "app/KTV.App.ResultIntake.h"
#include "app/KTV.Browser.History.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Geo.h"
#include "components/base/KTV.DataList.Model.h"
#include "components/base/KTV.DataList.Items.h"
#include "core/KTV.Defines.Data.Base.h"
#include "app/KTV.App.DetailPage.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "app/KTV.GUI.Translation.h"
#include "app/KTV.App.QtTranslations.h"
#include "app/KTV.OSX.Data.VehicleCounterMenu.h"
#include "core/KTV.Paths.h"
#include "services/KTV.Services.Jobs.h"
#include "engine/KTV.Statistics.Platforms.h"
#include "storage/KTV.System.FileCache.h"
#include "engine/KTV.Threads.Data.h"
#include "engine/KTV.Threads.BackgroundWorker.h"
#include "storage/KTV.Database.WalCheckpoint.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Net.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "services/account/KTV.Utils.Update.h"
#include "core/KTV.VehicleTypes.h"

#include <QCoreApplication>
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
// The main connection waits this long for another connection's lock.
constexpr int MainBusyTimeoutMs = 50000;

void Step(const char* AName) {
  ServiceLog() << QString::fromLatin1(AName);
}

}  // namespace

TDMMain* DMMain() {
  return GDMMain;
}

IWindowContext* WindowContext() {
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

// The data module as the result intake sees it.
class TDMMain::TIntakeHost final : public IIntakeHost {
public:
  explicit TIntakeHost(TDMMain& ADM) : FDM(ADM) {}
  IShell& Shell() const override { return FDM.Shell(); }
  IClock& Clock() const override { return FDM.Clock(); }
  IAlerts& Alerts() const override { return FDM.Alerts(); }
  IOnlineServices& OnlineServices() const override { return FDM.OnlineServices(); }
  const TProperties& CurrentProperties() const override { return FDM.CurrentProperties(); }
  QString GetMSG(int ANumber) const override { return FDM.GetMSG(ANumber); }
  bool IsDarkMode() const override { return FDM.IsDarkMode(); }
  void RunGuarded(const std::function<void()>& AFn) override { FDM.RunGuarded(AFn); }
  void AppException(const std::exception& E) override { FDM.AppException(E); }
  bool PostToMain(std::function<void()> AFn) override { return FDM.PostToMain(std::move(AFn)); }
  TDBHandling* DBHandling() const override { return FDM.DBHandling(); }
  void RequestWalCheckpoint() override { FDM.RequestWalCheckpoint(); }
  IPriceRankingPoller* PriceRanking() const override { return FDM.PriceRanking(); }
  std::unordered_map<int, std::unique_ptr<TDataEntry>>* TempVehicles() const override { return FDM.TempVehicles(); }
  void UMAPP_NOTIFY_ADD(std::unique_ptr<TKTVAppNotifyDataset> Data) override { FDM.UMAPP_NOTIFY_ADD(std::move(Data)); }
  void UMEMAIL_NOTIFY_ADD(std::unique_ptr<TEMailNotifyDataset> Data) override {
    FDM.UMEMAIL_NOTIFY_ADD(std::move(Data));
  }
  IPictureFetcher* PictureFetcher() const override { return FDM.PictureFetcher(); }
  TKTVBGWorker* BackgroundWorker() const override { return FDM.BackgroundWorker(); }
  TKTVProxySetting ProxySettings() const override { return FDM.ProxySettings(); }
  TKTVFileCache* FileCache() const override { return FDM.FileCache(); }
  TListModels& ListModels() const override { return FDM.ListModels(); }
  TVehicleCounterMenu* VehicleCounterMenu() const override { return FDM.VehicleCounterMenu(); }
  QHash<QString, QString>* FlinkmarktList() const override { return FDM.FlinkmarktList(); }
  void UpdateCarsCountLabel() override { FDM.UpdateCarsCountLabel(); }
  void UpdateVehicleCounter() override { FDM.UpdateVehicleCounter(); }

private:
  TDMMain& FDM;
};

// The data module as the e-mail and push queues see it.
class TDMMain::TQueuesHost final : public INotifyQueuesHost {
public:
  explicit TQueuesHost(TDMMain& ADM) : FDM(ADM) {}
  TEMailNotifyList* MailNotifyList() const override { return FDM.MailNotifyList(); }
  _TObjectlist<TKTVAppNotifyDataset>* AppNotifyList() const override { return FDM.AppNotifyList(); }
  IPushClient* AppNotifyClient() const override { return FDM.AppNotifyClient(); }
  TServiceJobs* ServiceJobs() const override { return FDM.ServiceJobs(); }
  TProperties& CurrentPropertiesRef() override { return FDM.CurrentPropertiesRef(); }
  TPropertiesHandling* PropertiesHandling() const override { return FDM.PropertiesHandling(); }
  IDialogs* Dialogs() const override { return FDM.Dialogs(); }
  QString GetMSG(int ANumber) const override { return FDM.GetMSG(ANumber); }
  bool Terminating() const override { return FDM.Terminating(); }
  void RunGuarded(const std::function<void()>& AFn) override { FDM.RunGuarded(AFn); }

private:
  TDMMain& FDM;
};

// The data module as its own alerts see it.
class TDMMain::TAlertsHost final : public IAlertsHost {
public:
  explicit TAlertsHost(TDMMain& ADM) : FDM(ADM) {}
  IShell& Shell() const override { return FDM.Shell(); }
  IOnlineServices& OnlineServices() const override { return FDM.OnlineServices(); }
  INotifier* NotificationCenter() const override { return FDM.NotificationCenter(); }
  IDialogs* Dialogs() const override { return FDM.Dialogs(); }
  QString GetMSG(int ANumber) const override { return FDM.GetMSG(ANumber); }
  QString GetURL(const TDataEntry& AEntry, const QString& AURL) const override { return FDM.GetURL(AEntry, AURL); }
  TProperties& CurrentPropertiesRef() override { return FDM.CurrentPropertiesRef(); }
  TPropertiesHandling* PropertiesHandling() const override { return FDM.PropertiesHandling(); }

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
  FAlertsHost = std::make_unique<TAlertsHost>(*this);
  FOwnAlerts = std::make_unique<TAlerts>(*FAlertsHost, FSession);
  FAlerts = ADeps.Alerts ? ADeps.Alerts : FOwnAlerts.get();
  FDialogs = ADeps.Dialogs;
  FExit = ADeps.Exit ? ADeps.Exit : [this](int ACode) { EndProgram(ACode); };
  FIPv6Probe = ADeps.IPv6Probe ? ADeps.IPv6Probe : [] { return KTV::Net::HasIPv6(); };
  FStream = ADeps.Stream;
  {
    TUpdateFlowDeps Flow;
    Flow.Dialogs = FDialogs;
    Flow.Texts = [this](int ANumber) { return GetMSG(ANumber); };
    Flow.Shutdown = [this] { acGeneralShutdownAppExecute(); };
    Flow.UpdateHandler = [this] { return FUpdateHandler.get(); };
    Flow.LocalVersion = ADeps.LocalVersion;
    Flow.Guard = [this](const std::function<void()>& ABody) { RunGuarded(ABody); };
    Flow.ShuttingDown = [this] { return FShuttingDown; };
    Flow.ControlServerPort = ADeps.ControlServerPort;
    FUpdateFlow = std::make_unique<TUpdateFlow>(std::move(Flow));
  }
  {
    TMainLayoutRulesDeps Rules;
    Rules.ScreenWidth = [this] { return FShell->ScreenWidth(); };
    Rules.WindowWidth = [this] { return FShell->WindowWidth(); };
    Rules.UpdateBadges = [this] { FShell->UpdateBadges(); };
    FLayoutRules = std::make_unique<TMainLayoutRules>(std::move(Rules));
  }
  FStartupHandler = [this](const QString& AUser, const QString& APassword) { FShell->DoInitCreate(AUser, APassword); };

  // The queues with their timers.
  FQueuesHost = std::make_unique<TQueuesHost>(*this);
  FNotifyQueues = std::make_unique<TNotifyQueues>(*FQueuesHost, FSession, *FClock, *FShell, *FOnlineServices);

  GDMMain = this;
  // Detail pages take the dark templates while the program is dark.
  SetDetailPageDarkModeSource([this] { return IsDarkMode(); });
  DataModuleCreate();
}

void TDMMain::DataModuleCreate() {
  ServiceLog().clear();
  MakeSystemWatch();
  // Style.
  ApplyStyle();

  // Bookkeeping.
  const TDateTime Current = FClock->Now();
  FSession.SetLastUserActivity(Current);
  FLastWokeUpCheck = Current;
  // An hour back: the first read of HasIPv6 tests (Init starts it).
  FLastIPv6Check = Current - 60.0 / MinutesPerDay;
  FSession.SetLastBadgeValue(0);
  bForcedClose = false;
  bCloseWithoutQuestion = false;
  FSession.SetCredentials(QString(), QString());

  FLastParallelSearch = std::make_unique<TKFZSearchEntry>();
  // The lists' rows exist before any window shows them and outlive it.
  FListModels = std::make_unique<TListModels>();
  // The exception handler is AppException: the program's event dispatch and
  // every callback of this object end there.
  FSystemWatch->StartIdle(Current);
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

  FSession.ResetTicks(FClock->TickMs());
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

  {
    TOwnPositionDeps Position;
    Position.Save = [this] { FPropertiesHandling->SetProperties(*FCurProperties); };
    Position.Settled = [this] {
      if (FTOPOffers) {
        FTOPOffers->SetUserLat(FCurProperties->UserLat);
        FTOPOffers->SetUserLon(FCurProperties->UserLon);
      }
      if (FDataHandling) FDataHandling->DoUserGeoUpdate();
    };
    Position.SensorMoved = [this] {
      if (FDataHandling && FDataHandling->IsRunning()) FDataHandling->DoUserGeoUpdate();
    };
    Position.StartStream = [this](TStopMode AMode) { StartStream(AMode); };
    Position.Guard = [this](const std::function<void()>& ABody) { RunGuarded(ABody); };
    Position.ShuttingDown = [this] { return FShuttingDown; };
    FOwnPosition = std::make_unique<TOwnPosition>(*FCurProperties, *FPostalCodeDialog, std::move(Position));
  }
  FOwnPosition->InitLocationSensor();
  Step("LocationSensor");

  FPriceRanking = FOnlineServices->CreatePriceRanking(*this);
  FPriceRanking->SetOnDoAutoDelete([this](bool& AFinished) { PriceRankingAutoDelete(AFinished); });
  Step("PriceRanking");

  FTOPOffers = FOnlineServices->CreateTopOffers(*this);
  FTOPOffers->SetUserLat(FCurProperties->UserLat);
  FTOPOffers->SetUserLon(FCurProperties->UserLon);
  FTOPOffers->SetOnDoAutoDelete([this](bool& AFinished) { TOPOffersAutoDelete(AFinished); });
  Step("TOPOffers");

  FAppNotifyClient = FOnlineServices->CreatePushClient();
  FAppNotifyList = std::make_unique<TAppNotifyList>();
  Step("AppNotifyClient");

  // Only which question is due: it is asked once the main window has shown
  // (AskUserPosition), never in here.
  FOwnPosition->InitUserPosition();
  Step("UserPosition");

  // The open-failure question needs its texts before the translation exists:
  // a temporary one on the same file answers GetMSG until the next step.
  FEarlyTranslation = std::make_unique<TTranslationHandling>(LanguageFile());
  // Qt's dialogs and standard buttons speak the program's language from the
  // first question on, while the data module lives.
  (new TQtTranslations(this))->Install(FCurProperties->SelectedLanguage);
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

  FServerHandling = FOnlineServices->CreateAccountServer(*FServiceJobs);
  connect(FServerHandling.get(), &IAccountServer::UpdateInfo, this,
          [this](const QString& AVersion) { RunGuarded([&] { FUpdateFlow->ServerGetUpdateInfo(AVersion); }); });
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
  FIntakeHost = std::make_unique<TIntakeHost>(*this);
  FIntake = std::make_unique<TResultIntake>(*FIntakeHost, FStatistics, FSession);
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
    FFileCache = std::make_unique<TKTVFileCache>(KTV::Files::GetKTVCacheDir());
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("DMMain: picture cache not available: %1").arg(QString::fromUtf8(E.what())));
  }
  Step("FileCache");

  FBrowserHistory = std::make_unique<TKTVBrowserHistory>(*FClock);
  Step("BrowserHistory");

  // Until the start-up restores the dealer's switches.
  FSession.SetCanDirectCall(false);
  FSession.SetMailsStatus(false);
  FSession.SetEnableAppNotify(false);
  FSession.SetSoundsStatus(true);
  Step("Switches");

  FUpdateHandler = FOnlineServices->CreateUpdateHandler(*FServiceJobs);
  connect(FUpdateHandler.get(), &IUpdateHandler::UpdateFound, this,
          [this](const TUpdateInfo& AInfo) { RunGuarded([&] { FUpdateFlow->UpdateFound(AInfo); }); });
  Step("UpdateHandler");

  FLayoutRules->OwnBrowserFromScreen();
  Step("OwnBrowser");

  FStatistics.Clear();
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
  FSystemWatch->Stop();
  // From here on, results of tasks and posted calls are dropped.
  FShuttingDown = true;
  if (FOwnPosition) FOwnPosition->StopSensors();
  if (FNotifyQueues) FNotifyQueues->StopTimers();
  // A command still queued goes with the server.
  FUpdateFlow->CloseControlServer();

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
  // Collects the result threads (the window's close sequence asked them to
  // stop; they are normally gone by now), waiting for them at most the
  // owner's bound while serving what they queued.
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
  // refuses new work. A result thread the stream owner had to leave behind
  // may still hand something over: it finds the inbox closed, never freed.
  FInbox->Close();
  if (TDataHandlingAll::ThreadsLeftBehind() > 0) (void)FInbox.release();
  else FInbox.reset();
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

QString TDMMain::DataHash() const {
  // The session guards the user's date and secret and the token.
  return FSession.DataHash(*FClock);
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
  if (FOwnPosition && FOwnPosition->HoldStreamStart(AMode)) return;
  if (FDataHandling) FDataHandling->Start(AMode);
  std::erase_if(FEndedTypes, [AMode](TSearchEntryType AType) { return TypeInGroup(AMode, AType); });
  ShowConnectionText();
}

void TDMMain::StopStream(TStopMode AMode) {
  AssertMainThread();
  if (FOwnPosition) FOwnPosition->ForgetStreamStart(AMode);
  if (FDataHandling) FDataHandling->Stop(AMode);
  std::erase_if(FEndedTypes, [AMode](TSearchEntryType AType) { return TypeInGroup(AMode, AType); });
  ShowConnectionText();
}

void TDMMain::UMEMAIL_NOTIFY_ADD(std::unique_ptr<TEMailNotifyDataset> Data) {
  AssertMainThread();
  if (FSession.EnableMails() && FMailNotifyList && Data) FMailNotifyList->Add(std::move(Data));
}

void TDMMain::UMAPP_NOTIFY_ADD(std::unique_ptr<TKTVAppNotifyDataset> Data) {
  AssertMainThread();
  if (FSession.EnableAppNotify() && FAppNotifyList && Data) FAppNotifyList->Add(std::move(Data));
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
    FShell->SetStatusBar(true, FStatistics.ReceivedTotalText(), FStatistics.MatchedTotalText());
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

// ---------------------------------------------------------------------------
// Texts and the open-failure question

QString TDMMain::GetMSG(int ANumber) const {
  if (FTranslationHandling) return FTranslationHandling->GetMSG(ANumber);
  if (FEarlyTranslation) return FEarlyTranslation->GetMSG(ANumber);
  return QString();
}

bool TDMMain::AskContinue(const QString& AText) {
  // A close asked for before (a signal, a forced close) asks nothing more.
  if (!FDialogs || CloseAsked()) return false;
  return FDialogs->ShowModal(TDialogKind::Confirmation, AText, TDialogButton::Yes | TDialogButton::No) ==
         TDialogButton::Yes;
}

void TDMMain::ShowFatalAndQuit(const QString& AText) {
  // A close asked for while the question was open (a signal, a forced
  // close) closed it as its cancel: that close ends the program, once the
  // main routine has the window, without another box. The same for one
  // asked for while this box is open.
  if (CloseAsked()) return;
  if (FDialogs) FDialogs->ShowModal(TDialogKind::Error, AText, TDialogButton::Ok);
  if (CloseAsked()) return;
  FExit(1);
}

// ---------------------------------------------------------------------------
// Operations

void TDMMain::LoginOk(const QString& AUsername, const QString& APassword) {
  AssertMainThread();
  ReInitProperties();
  FSession.SetCredentials(AUsername, APassword);
  if (FStartupHandler) FStartupHandler(AUsername, APassword);
  // The price ranking fills its table while the dealer is signed in, every 10 s.
  if (FPriceRanking) {
    FPriceRanking->SetFullMode(true);
    FPriceRanking->SetEnabled(true);
  }
  // The top offers only when the dealer wants them; a change of the setting
  // counts from the next sign-in.
  if (FTOPOffers && FCurProperties->EnableTOPOffers) FTOPOffers->SetEnabled(true);
  FOwnPosition->DoGeolocation();
}

void TDMMain::SetTerminating() {
  FTerminating = true;
  KTV::Process::ApplicationTerminated = true;
}

void TDMMain::DoHalt() {
  ForceClose();
}

void TDMMain::acGeneralShutdownAppExecute() {
  ForceClose();
}

void TDMMain::EndProgram(int ACode) {
  AssertMainThread();
  if (FEndCode == 0) FEndCode = ACode;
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

void TDMMain::CloseWithoutQuestion() {
  AssertMainThread();
  bCloseWithoutQuestion = true;
  // As for a forced close: nothing may wait for the dealer (a close question
  // already open is cancelled, which aborts its sequence, so that the one
  // below can start without it).
  if (FDialogs) FDialogs->CloseAll();
  FShell->CloseAllSheets();
  FShell->CloseMainWindow();
}

void TDMMain::ReloadProperties() {
  AssertMainThread();
  FPropertiesHandling->GetProperties(*FCurProperties, false);
  FOwnPosition->InitLocationSensor();
  FOwnPosition->DoGeolocation();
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
  return KTV::Text::ThouSep(AText);
}

void TDMMain::BrowserToBlank(bool APause) {
  AssertMainThread();
  if (FShell->CurrentTab() == tiOverview) return;
  IBrowserView* Browser = FShell->Browser();
  if (!Browser) return;
  // The program's own pages (pause, blank, overview, detail page) are never
  // the page to go back to; nor is anything but a web page (no page yet, a
  // blank page, a local file): the restore could not load it again.
  if (Browser->ShowsOwnPage()) return;
  const QString Url = Browser->Url();
  const QString Scheme = QUrl(Url).scheme();
  if (Scheme != u"http" && Scheme != u"https") return;
  FSession.SetLastUrl(Url);
  // A parking lasts as long as what asked for it (RestoreParkedPage brings
  // the page back afterwards); the pause waits for the dealer's way back.
  if (APause) {
    FParkedPage.reset();
  } else {
    FParkedPage = BrowserPlace();
    FParkedPage->Url = Url;
  }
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

TDMMain::TParkedPage TDMMain::BrowserPlace() const {
  TParkedPage Place;
  const TMainTab Tab = FShell->CurrentTab();
  Place.Tab = Tab;
  switch (Tab) {
    case tiVehicles:
      Place.List = FListModels->CarsActiveList() ? FListModels->CarsActiveList() : FListModels->List(lgVehicles, 0);
      break;
    case tParkingPlace: Place.List = FListModels->ParkingActiveList(); break;
    case tParallelSearch: Place.List = FListModels->List(lgParallSearch, 0); break;
    case tPriceRanking: Place.List = FListModels->List(lgRankedCars, 0); break;
    case tiTopOffers: Place.List = FListModels->List(lgTopOffers, 0); break;
    default: break;
  }
  if (Place.List)
    if (const TKTVDataEntry* Row = Place.List->SelectedItem(); Row && Row->CarsData()) Place.Row = Row->CarsData()->IntID;
  return Place;
}

bool TDMMain::RestoreParkedPage() {
  AssertMainThread();
  if (!FParkedPage) return false;
  IBrowserView* Browser = FShell->Browser();
  if (!Browser || !FParkedPage->SamePlace(BrowserPlace())) {
    FParkedPage.reset();
    return false;
  }
  // Hidden under a sheet: the sheet's close brings the page back.
  if (!Browser->IsShown()) return false;
  const QString Url = std::exchange(FParkedPage, std::nullopt)->Url;
  // A web page came meanwhile (the dealer's Back, a link): it stays.
  if (!Browser->ShowsOwnPage()) return false;
  Browser->Navigate(Url);
  return true;
}

void TDMMain::DoRestore() {
  AssertMainThread();
  if (FSession.LastUrl().isEmpty()) {
    BrowserToBlank(false);
    return;
  }
  if (IBrowserView* Browser = FShell->Browser()) Browser->Navigate(FSession.LastUrl());
}

void TDMMain::ShowCarDetails(TDataEntry& AEntry) {
  AssertMainThread();
  KTV::Process::OpenURL(GetURL(AEntry, AEntry.URL()));
  if (FPlatformStatCounter) FPlatformStatCounter->UpdateStats(AEntry.Marketplace, 1);
}

ISearchEntriesUpdater* TDMMain::SearchEntriesUpdater() const {
  if (FSearchEntriesUpdater) return FSearchEntriesUpdater;
  return FDataHandling.get();
}

void TDMMain::GlobalEsc() {
  FSystemWatch->GlobalEsc();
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

void TDMMain::MakeSystemWatch() {
  if (!FStream) {
    FOwnStream = std::make_unique<TOwnStream>(*this);
    FStream = FOwnStream.get();
  }
  TSystemWatchDeps Watch;
  Watch.LastUserActivity = [this] { return FSession.LastUserActivity(); };
  Watch.ClearCaches = [this](bool AOnlyCurType, bool AOnlyVisible, bool AIgnoreCur) {
    ClearCaches(AOnlyCurType, AOnlyVisible, AIgnoreCur);
  };
  Watch.PauseBrowser = [this] { BrowserToBlank(true); };
  Watch.IsDarkMode = [this] { return FIsDarkMode; };
  Watch.SwitchStyle = [this](bool ADark) {
    FIsDarkMode = ADark;
    ApplyStyleFile();
  };
  Watch.ShuttingDown = [this] { return FShuttingDown; };
  Watch.Guard = [this](const std::function<void()>& ABody) { RunGuarded(ABody); };
  FSystemWatch = std::make_unique<TSystemWatch>(*FStream, *FShell, *FClock, std::move(Watch));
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
