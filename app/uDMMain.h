#pragma once

// TDMMain: the data module. main makes the one instance before the main
// window and frees it after the window has gone; everything else reaches it
// through DMMain() (null before and after).
//
// It owns every long-lived service of the program, built in a fixed order
// (Init) and freed in a fixed order (the destructor): the main thread's inbox
// (first and last of all), the background pool, the settings store and
// snapshot, the main database, the message texts, the result-stream owner,
// the geodata, the caches and the online-service objects of IOnlineServices.
// It answers the result stream's questions (IStreamContext) and takes its
// hand-overs (IStreamReceiver); it answers the storage's questions for texts
// and for a database that cannot be opened.
//
// Main thread only, except DataHash (any thread) and the inbox's Post and
// SendAndWait. Exceptions of its timers, inbox calls and tasks end in
// AppException: one line on standard output, and the program goes on.

#include "KTV.App.Alerts.h"
#include "KTV.App.Clock.h"
#include "KTV.App.ControlServer.h"
#include "KTV.App.Dialogs.h"
#include "KTV.App.LoginTarget.h"
#include "KTV.App.MainLayout.h"
#include "KTV.App.OnlineServices.h"
#include "KTV.App.PostalCodeDialog.h"
#include "KTV.App.ListModels.h"
#include "KTV.App.Shell.h"
#include "KTV.Data.ListStreamContext.h"
#include "KTV.Data.StreamReceiver.h"
#include "KTV.Database.Base.h"
#include "KTV.Defines.Notify.App.h"
#include "KTV.Defines.Notify.EMail.h"
#include "KTV.ObjectList.h"
#include "KTV.PlatformServices.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class TDataEntry;
class TDataHandlingAll;
class ISearchEntriesUpdater;
enum TStopMode : uint8_t;
class TGeoHandling;
class TKFZDataEntry;
class TKFZSearchEntry;
class TKTVBGWorker;
class TWalCheckpointer;
class TKTVBrowserHistory;
class TKTVDataListModel;
class TKTVFileCache;
class TParkingCheck;
class IRecheckServices;
class IPageParsers;
class TNotifyQueues;
class TPlatformStatHandling;
class TProperties;
class TPropertiesHandling;
class TRankedVehiclesModel;
class TResultIntake;
class TServiceJobs;
class TTranslationHandling;
class TVehicleCounterMenu;

// The signed-in dealer as the data module needs him: the account name (push
// body) and, for the day's request token, the server's date and the secret
// handed over at sign-in.
struct TDMUserData {
  QString Name;
  TDateTime ServerDate = 0;  // 0: nobody signed in yet
  QString Secret;
};

using TAppNotifyList = _TObjectlist<TKTVAppNotifyDataset>;

// Menu mode of the main window: the full panel or the narrow icon pane.
using TKTVMenuType = int;
inline constexpr TKTVMenuType KTVBigMenu = 0;
inline constexpr TKTVMenuType KTVSmallMenu = 1;

// The result stream as the machine's sleep and wake-up drive it. The data
// module's own (the default) is its StartStream, StopStream and the stream
// owner's IsRunning.
class IStreamControl {
public:
  virtual ~IStreamControl() = default;
  virtual bool IsRunning() = 0;
  virtual void Start(TStopMode AMode) = 0;
  virtual void Stop(TStopMode AMode) = 0;
};

// What the data module needs from outside, all optional: a null pointer gets
// the data module's own default (a forwarding shell, the system clock, null
// online services, a cancelled postal-code question). Dialogs has no default:
// without it a question answers No. Nothing here is owned by the data module.
struct TDMMainDeps {
  IShell* Shell = nullptr;  // the forwarding shell the main window attaches to
  IDialogs* Dialogs = nullptr;
  IClock* Clock = nullptr;
  IOnlineServices* OnlineServices = nullptr;
  IPostalCodeDialog* PostalCodeDialog = nullptr;
  IAlerts* Alerts = nullptr;  // default: the data module's own TAlerts
  // Ends the program with the code; default: std::exit.
  std::function<void(int)> Exit;
  // The IPv6 test; it blocks and runs on the background pool. Default:
  // TMiscUtils::HasIPv6.
  std::function<bool()> IPv6Probe;
  // Default: the data module's own stream control.
  IStreamControl* Stream = nullptr;
  // The control server's port; 0 lets the system pick one when it starts.
  quint16 ControlServerPort = TControlServer::DefaultPort;
  // The running program's version as the published one is compared with;
  // default: TMiscUtils::GetLocalVersion(true).
  std::function<QString()> LocalVersion;
};

class TDMMain final : public QObject,
                      public TListStreamContext,
                      public IStreamReceiver,
                      public IMessageTexts,
                      public IDBOpenFailurePrompt,
                      public ILoginTarget {
public:
  // Runs the whole creation (DataModuleCreate); DMMain() answers this object
  // from the start of it. Only one may exist at a time.
  explicit TDMMain(const TDMMainDeps& ADeps = {});
  // The shut-down sequence; DMMain() answers null again.
  ~TDMMain() override;
  TDMMain(const TDMMain&) = delete;
  TDMMain& operator=(const TDMMain&) = delete;

  // ---- IStreamContext
  const TProperties& CurrentProperties() const override { return *FCurProperties; }
  // Any thread.
  QString DataHash() const override;
  // Never blocks: the cached answer. When it is 10 whole minutes old or more
  // a new test starts on the background pool (unless one runs); its result
  // arrives through the inbox.
  bool HasIPv6() const override;
  void GetServerData(TServerData& AData) const override;
  bool GetLatLonFromPLZ(const QString& APostalcode, double& Lat, double& Lon) override;

  // ---- IStreamReceiver: all three go to the result intake (Intake()).
  void UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify> CountNotify) override;
  void UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList) override;
  void UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry> DataEntry) override;
  // The result thread of AVehicleType ended by itself (the stream owner's
  // end report; its reason is logged there): the status bar's connection
  // label names it until the next Start or Stop of its group.
  void StreamThreadEnded(TSearchEntryType AVehicleType);
  // Start and stop the result threads of a group (TDataHandlingAll::Start,
  // Stop); both forget the ended threads of that group. While the position
  // question is open (asked, not yet answered) a start waits for its answer:
  // the threads compute every distance from the position. A stop forgets a
  // start that waits.
  void StartStream(TStopMode AMode);
  void StopStream(TStopMode AMode);
  // The types whose thread ended by itself, in TSearchEntryType order.
  const std::set<TSearchEntryType>& EndedStreamTypes() const { return FEndedTypes; }

  // ---- the queues and the labels the intake fills
  // Appends to the e-mail queue while e-mails are on; else the item goes.
  void UMEMAIL_NOTIFY_ADD(std::unique_ptr<TEMailNotifyDataset> Data);
  // Appends to the push queue while pushes are on; else the item goes.
  void UMAPP_NOTIFY_ADD(std::unique_ptr<TKTVAppNotifyDataset> Data);
  // The vehicles-count label: KTVMsg::ListCount with the row count of the
  // current vehicle list, when it is one of the eight; otherwise nothing.
  void UpdateCarsCountLabel();
  // The status bar: shown with both totals (grouped with ".") while the
  // setting ShowVehicleCounter is on, else hidden.
  void UpdateVehicleCounter();
  // The picture downloads give up (the close sequence; the destructor too).
  void CancelPictureDownloads();
  // The parking place's check of its parked ads on their marketplaces, made
  // at its first use (null while the pool or the inbox is missing).
  TParkingCheck* ParkingCheck();
  // Gives a running parking check up (its requests in flight are aborted).
  void CancelParkingCheck();
  // The cached pictures put back into the rows of a parking list (the
  // start-up calls it for each parking list once the list is filled): from
  // the last row to the first, each row whose ad has a picture URL but no
  // picture gets its file IntID + ".dat" from the file cache and is redrawn;
  // without a cached file, and with the setting AutoloadPictures on, the
  // list's OnDownloadPicture is raised for the row
  // (IShell::RaiseDownloadPicture). Main thread only.
  void ReloadParkingImages(TKTVDataListModel* AList);
  // The hits of a finished parallel search as the rows of the window's
  // parallel-search list, the first hit at the bottom, with the pane's count
  // label "Fahrzeuge: <hits>" and its list area enabled (IShell). The hits
  // stay the caller's: copies are made of all of them before the list is
  // touched, and nothing keeps a pointer to one. An empty list changes
  // nothing. Handles no events and never waits, so no click can free the
  // hits or clear the pane while it runs.
  void ShowAssetSearch(const _TObjectlist<TKFZDataEntry>& AHits);
  // ReloadParkingImages, but nothing at all (not even a cached picture)
  // while AutoloadPictures is off.
  void ReloadDataImages(TKTVDataListModel* AList);
  // The parallel-search list's pictures: ReloadDataImages.
  void ReloadParallelImages(TKTVDataListModel* AList);

  // ---- IMessageTexts: from the translation; before it exists, from a
  // temporary one on the same language file.
  QString GetMSG(int ANumber) const override;

  // ---- IDBOpenFailurePrompt (before the event loop runs)
  bool AskContinue(const QString& AText) override;
  void ShowFatalAndQuit(const QString& AText) override;

  // ---- the dealer's own position
  // True from creation until the position question that a start without a
  // stored position needs has been answered or cancelled; false when none
  // is needed.
  bool UserPositionPending() const { return FPositionQuestion != pqNone; }
  // Asks the position question when one is due (once, however often this is
  // called) and returns at once; ADone runs on the main thread when the
  // position is settled: the answer taken over, the coordinates computed,
  // the settings saved, the top offers and the result stream told. Without
  // a due question ADone runs before AskUserPosition returns. The main
  // window calls it once it has shown.
  void AskUserPosition(std::function<void()> ADone = {});

  // ---- operations
  // After the sign-in form: the settings are read again from disk, user
  // name and password kept in memory, the start-up handler called with both.
  void LoginOk(const QString& AUsername, const QString& APassword);
  // Close the main window without confirmation and without backup
  // (ForceClose); the second is the updater's "shutdown".
  void DoHalt();
  void acGeneralShutdownAppExecute();
  // A forced close, whatever the program shows: every dialog and popup
  // (those in a loop of their own too) and every sheet closed, then the main
  // window's close sequence, without question and backup. Before the window
  // exists (the open-failure question of the data module's creation)
  // ForcedClose() stays set, and the program's main routine closes the
  // window once it is shown.
  void ForceClose();
  // "Remind me later": update checks stay 4 h 30 min apart until the program ends.
  void acGeneralRemindMeLaterExecute();

  // ---- the update flow and the updater's control server
  // The update check found a newer version (IUpdateHandler::UpdateFound):
  // the control server starts and the updater gets the record with this
  // run's key and the server's port. While the server is active an updater
  // started earlier has not sent its command yet: nothing happens then.
  // Without a listening server no updater starts (it could not reach us).
  void UpdateFound(TUpdateInfo AUpdateInfo);
  // The version the account server publishes (IAccountServer::UpdateInfo):
  // "2211" (an unreadable answer) is logged; a version newer than ours,
  // both with a major above 0, is asked about once per run
  // (KTVMsg::NewerVersion, Yes and No; Yes sets WinEnd).
  void ServerGetUpdateInfo(const QString& AVersion);
  // A command the updater sent with the right key (the control server calls
  // it on a later turn of the event loop): "shutdown", "remindmelater",
  // "quit", empty or missing stop the server, the first two after their
  // action; any other command is ignored and the server keeps listening.
  void DoControlCommand(const nlohmann::json& AObject);
  void StartControlServer() { SetControlServerActive(true); }
  void StopControlServer() { SetControlServerActive(false); }
  bool ControlServerActive() const;
  void SetControlServerActive(bool AValue);
  // The listening port; 0 while the server is inactive.
  int ControlServerPort() const;
  // This run's key (made at creation, never logged).
  const QString& ControlServerAuthKey() const { return FAuthKey; }
  TControlServer* ControlServer() const { return FControlServer.get(); }
  // Settings again (geodata included), the sensor switch, the geolocation.
  void ReloadProperties();
  // config.ini read again from disk, then the settings snapshot.
  void ReInitProperties();
  // Opens the ad's page with the desktop's browser and counts the visit for
  // its marketplace.
  void ShowCarDetails(TDataEntry& AEntry);
  // The address under which an ad is opened: every ad address passes here
  // before it is shown. Answers AURL unchanged.
  QString GetURL(const TDataEntry& AEntry, const QString& AURL) const;
  // A number text grouped by "." in threes (the alerts, the vehicle
  // counter): TMiscUtils::ThouSep, which groups the integer digits only and
  // leaves a sign, the decimals, "", "0" and "-" alone.
  static QString ThouSep(const QString& AText);
  void SetSoundsStatus(bool AEnable) { bEnableSounds = AEnable; }
  void SetHintsStatus(bool AActive) { bShowHints = AActive; }
  void SetDirectCallStatus(bool AValue) { FDirectCallStatus = AValue; }
  void SetMailsStatus(bool AValue) { bEnableMails = AValue; }
  // Push on or off: tmrAppNotify runs exactly while it is on. Items queued
  // already stay; new ones are dropped while it is off.
  void SetAppNotifyStatus(bool AEnable);
  // The signed-in dealer (sign-in path): name, the server's date, the secret.
  void SetUserData(const QString& AName, TDateTime AServerDate, const QString& ASecret);
  // Starts the own-position sensor; the top-offers feature fills it in.
  void DoGeolocation();
  // The sensor manager on or off after the setting EnableAutomaticGeolocation.
  void InitLocationSensor();
  // The body of tmrWaitForLocation.
  void tmrWaitForLocationTimer();

  // Takes the main browser off its page, to spare the machine while the
  // dealer is away (APause, the pause page) or when a pane wants it empty.
  // Nothing happens on the overview tab, without a browser, or while the
  // browser shows no page, the blank page or a local page ("file:"): our
  // own pages are never remembered as the page to go back to, so a second
  // pause keeps the first LastUrl. Otherwise LastUrl := the page's address,
  // then the pause page ("pause_dark.html" in dark appearance, else
  // "pause.html", from the resources folder "templates", base "file:///")
  // or, without APause or when that file cannot be read, the blank page.
  void BrowserToBlank(bool APause);
  // The pause page's way back ("doapp:DoRestore"): the browser goes to
  // LastUrl; without one it is blanked (BrowserToBlank without pause).
  void DoRestore();

  // The start-up routine after sign-in: called by LoginOk with user name and
  // password. The default hands both to the main window (IShell::DoInitCreate).
  using TStartupHandler = std::function<void(const QString& AUser, const QString& APassword)>;
  void SetStartupHandler(TStartupHandler AHandler) { FStartupHandler = std::move(AHandler); }

  // Writes "Exception: <message> ()" to standard output; nothing is shown.
  void AppException(const std::exception& E);
  // Runs AFn; whatever it throws ends in AppException.
  void RunGuarded(const std::function<void()>& AFn);
  // Queues AFn on the main thread through the inbox, guarded by AppException;
  // dropped once shut-down has begun. False when it could not be queued.
  bool PostToMain(std::function<void()> AFn);

  // ---- the main window's lists: their models and the current list of each
  // pane of eight (KTV.App.ListModels); made at the start, freed at the end.
  TListModels& ListModels() const { return *FListModels; }

  // ---- picture caches of the window's lists
  // Drops cached row pictures (all of them, or with AOnlyVisible only those
  // of rows not in view) of the eight vehicle lists, the eight parking
  // lists, the eight mask lists and the parallel-search list; with
  // AOnlyCurType only of the group whose tab is shown. AIgnoreCur spares
  // the current vehicle and parking lists (the mask lists are never spared).
  // Nothing once the program is ending.
  void ClearCaches(bool AOnlyCurType, bool AOnlyVisible, bool AIgnoreCur);
  // The setting MaxCachedVehicles as the cache size of the vehicle and
  // parking lists and the parallel-search list (the mask lists keep
  // theirs). Nothing once the program is ending.
  void SetCachesRange();
  // The program is ending (the close sequence or a halt has begun, or the
  // data module is being freed): list work that would only be thrown away
  // is skipped.
  bool Terminating() const { return FTerminating || FShuttingDown; }
  void SetTerminating() { FTerminating = true; }
  // The global Escape, sent by the main window's key handling: queued to
  // the main thread, then the window's DoOnGlobalEsc.
  void GlobalEsc();
  // Ends the program at once with ACode (the exit function of the deps).
  void ExitProgram(int ACode) { FExit(ACode); }
  // The message dialogs; null when the program has none (tests).
  IDialogs* Dialogs() const { return FDialogs; }
  // Set by the window's layout when it switches the side menu's mode.
  void SetMenuMode(TKTVMenuType AValue) { FMenuMode = AValue; }

  // ---- computed properties
  bool IsDarkMode() const { return FIsDarkMode; }
  // False on a screen narrower than 1200; otherwise a window at least 1050
  // wide. Computed at every read and kept in FOwnBrowser.
  bool OwnBrowser();
  bool OwnBrowserStored() const { return FOwnBrowser; }

  // ---- window layout
  // The main window's layout (it registers itself; null detaches).
  void SetMainLayout(IMainLayout* ALayout) { FMainLayout = ALayout; }
  IMainLayout* MainLayout() const { return FMainLayout; }
  // The re-layout after the window's size changed (the window calls it 200
  // ms after the first of a burst of resizes): the menu mode for the
  // window's width at this moment (below 1300 the narrow pane), the shown
  // sheet and notification frame centred again, the native tables placed,
  // the browser columns shown (window width - 1000 wide, once, when the own
  // browser starts to hold) or hidden, the panes repainted.
  void UMAFTER_RESIZE();
  // The side menu as the full panel, respectively the narrow navigation
  // pane; nothing when it is in that mode already. Both clear the lists'
  // left margins and redraw the badges (the narrow pane has no type badges).
  void SetBigMenu();
  void SetSmallMenu();
  // Passed on to the layout (nothing without one).
  void CenterSheet();
  void CenterNotification();
  // How many re-layouts ran and the window width the last one read
  // (diagnostics and tests).
  int Relayouts() const { return FRelayouts; }
  int LastRelayoutWidth() const { return FLastRelayoutWidth; }

  // ---- services and state
  TMainThreadInbox* Inbox() const { return FInbox.get(); }
  TKTVBGWorker* BackgroundWorker() const { return FBGWorker.get(); }
  // The online services' jobs (their jpBackground pool is BackgroundWorker's);
  // cancelled and waited for first at shut-down.
  TServiceJobs* ServiceJobs() const { return FServiceJobs.get(); }
  TDBHandling* DBHandling() const { return FDBHandling.get(); }
  // Passive checkpoints of the main database on the background pool, on a
  // connection of their own (null without a database).
  TWalCheckpointer* WalCheckpointer() const { return FWalCheckpointer.get(); }
  // After a write on the main connection: a checkpoint soon (never waits).
  void RequestWalCheckpoint();
  TProperties& CurrentPropertiesRef() { return *FCurProperties; }
  TPropertiesHandling* PropertiesHandling() const { return FPropertiesHandling.get(); }
  TTranslationHandling* TranslationHandling() const { return FTranslationHandling.get(); }
  TDataHandlingAll* DataHandling() const { return FDataHandling.get(); }
  // Where a change of the saved searches is signalled: the one set with
  // SetSearchEntriesUpdater (not owned; tests), else the stream owner; null
  // when neither exists.
  ISearchEntriesUpdater* SearchEntriesUpdater() const;
  void SetSearchEntriesUpdater(ISearchEntriesUpdater* AValue) { FSearchEntriesUpdater = AValue; }
  IAccountServer* ServerHandling() const { return FServerHandling.get(); }
  IPluginLoader* PlgHandling() const { return FPlgHandling.get(); }
  TPlatformStatHandling* PlatformStatCounter() const { return FPlatformStatCounter.get(); }
  TEMailNotifyList* MailNotifyList() const { return FMailNotifyList.get(); }
  TAppNotifyList* AppNotifyList() const { return FAppNotifyList.get(); }
  QHash<QString, QString>* FlinkmarktList() const { return FFlinkmarktList.get(); }
  IUpdateHandler* UpdateHandler() const { return FUpdateHandler.get(); }
  TGeoHandling* GeoHandling() const { return FGeoHandling.get(); }
  IPriceRankingPoller* PriceRanking() const { return FPriceRanking.get(); }
  // The price-ranking table's rows (its pane shows them); never null.
  TRankedVehiclesModel& RankedCars() const { return *FRankedCars; }
  // The poller's hand-over: a car ad becomes the table's first row (the table
  // takes it over); any other ad is freed.
  void AddRankingEntry(std::unique_ptr<TDataEntry> AEntry);
  // The poller's auto delete: rows older than the table's age leave.
  void PriceRankingAutoDelete(bool& AFinished);
  ITopOffersPoller* TOPOffers() const { return FTOPOffers.get(); }
  // The top-offers table's rows (its pane shows them), keyed by listing id;
  // never null.
  TRankedVehiclesModel& TopOffersCars() const { return *FTopOffersCars; }
  // The top-offers poller's hand-over: a car ad becomes the table's first
  // row (the table takes it over); any other ad is freed.
  void AddTopOffersEntry(std::unique_ptr<TDataEntry> AEntry);
  // The poller's duplicate test: a row of the table has the listing id
  // AIntID (one lookup, not a walk over the rows).
  bool TopOffersContains(const QString& AIntID) const;
  // The top-offers poller's auto delete: offers more than 9 whole minutes
  // old leave.
  void TOPOffersAutoDelete(bool& AFinished);
  IPushClient* AppNotifyClient() const { return FAppNotifyClient.get(); }
  TKTVFileCache* FileCache() const { return FFileCache.get(); }
  TKTVBrowserHistory* BrowserHistory() const { return FBrowserHistory.get(); }
  // Car ads waiting for the price ranking, by the data server's id (the
  // intake adds them, the price ranking takes them; the rest go at shut-down).
  std::unordered_map<int, std::unique_ptr<TDataEntry>>* TempVehicles() const { return FTempVehicles.get(); }
  TVehicleCounterMenu* VehicleCounterMenu() const { return FVehicleCounterMenu.get(); }
  TKFZSearchEntry* LastParallelSearch() const { return FLastParallelSearch.get(); }
  INotifier* NotificationCenter() const { return FNotificationCenter.get(); }
  IShell& Shell() const { return *FShell; }
  // The result stream as the close sequence and the start-up drive it (the
  // deps' stream control, else the data module's own).
  IStreamControl& Stream() const { return *FStream; }
  IClock& Clock() const { return *FClock; }
  IOnlineServices& OnlineServices() const { return *FOnlineServices; }
  IAlerts& Alerts() const { return *FAlerts; }
  // The data module's own alerts: the notification click, the telephone
  // entry points and the dial app's reports (always this one, also when
  // the deps hand the intake other IAlerts).
  TAlerts& AlertsHandling() const { return *FOwnAlerts; }
  TResultIntake* Intake() const { return FIntake.get(); }
  // Null when none was made (no download).
  IPictureFetcher* PictureFetcher() const { return FPictureFetcher.get(); }
  // The proxy record of the current settings.
  TKTVProxySetting ProxySettings() const;

  const TDMUserData& UserData() const { return FUserData; }
  const QString& TUsername() const { return FTUsername; }
  bool ShowHints() const { return bShowHints; }
  bool EnableSounds() const { return bEnableSounds; }
  bool EnableMails() const { return bEnableMails; }
  bool EnableAppNotify() const { return bEnableAppNotify; }
  bool DirectCallStatus() const { return FDirectCallStatus; }
  bool CanDirectCall() const { return bCanDirectCall; }
  bool ForcedClose() const { return bForcedClose; }
  void SetForcedClose(bool AValue) { bForcedClose = AValue; }
  TKTVMenuType MenuMode() const { return FMenuMode; }
  int LastBadgeValue() const { return FLastBadgeVal; }
  void SetLastBadgeValue(int AValue) { FLastBadgeVal = AValue; }
  qint64 LastMSGNotify() const { return FLastMSGNotify; }
  qint64 LastParkingNotify() const { return FLastParkingNotify; }
  int LastParkingNotifyID() const { return FLastParkingNotifyID; }
  // The clock's TickMs of the last parking check; 0 = never checked.
  qint64 LastParkingCheck() const { return FLastParkingCheck; }
  void SetLastParkingCheck(qint64 ATick) { FLastParkingCheck = ATick; }
  qint64 LastNewCar() const { return FLastNewCar; }
  qint64 LastTooMany() const { return FLastTooMany; }
  qint64 LastSound() const { return FLastSound; }
  qint64 LastCountUpdate() const { return FLastCountUpdate; }
  TDateTime LastUserActivity() const { return FLastUserActivity; }
  void SetLastUserActivity(TDateTime AValue) { FLastUserActivity = AValue; }
  TDateTime LastIPv6Check() const { return FLastIPv6Check; }
  const QString& KTVServer() const { return FKTVServer; }
  void SetKTVServer(const QString& AValue) { FKTVServer = AValue; }
  bool WinEnd() const { return bWinEnd; }
  bool UpdateShowed() const { return bUpdateShowed; }
  QString LastCarsUrl() const { return FCarsLastUrl; }
  void SetLastCarsUrl(const QString& AValue) { FCarsLastUrl = AValue; }
  QString LastParkingUrl() const { return FParkingLastUrl; }
  QString LastRankedCarsUrl() const { return FRankedCarsLastUrl; }
  void SetLastRankedCarsUrl(const QString& AValue) { FRankedCarsLastUrl = AValue; }
  QString LastTopOffersUrl() const { return FTopOffersLastUrl; }
  void SetLastTopOffersUrl(const QString& AValue) { FTopOffersLastUrl = AValue; }
  QString LastUrl() const { return FLastUrl; }
  // How often DataHash computed a new token (diagnostics and tests).
  int DataHashComputations() const;
  // Results of tasks and posted calls that arrived after shut-down had begun
  // and were dropped, over the whole process (diagnostics and tests).
  static int LateResultsDropped();

  // The counters of a vehicle type: items received and items that matched;
  // null for any other type.
  double* TypeCounter(TSearchEntryType AType);
  double* TypeCounterFiltered(TSearchEntryType AType);

  // The 18 counters of the server replies.
  double FPKWCounter = 0, FTumbrilCounter = 0, FTruckSmallCounter = 0, FTruckBigCounter = 0;
  double FTrailerCounter = 0, FTractorCounter = 0, FCamperCounter = 0, FBikeCounter = 0;
  double FPKWCounterFiltered = 0, FTumbrilCounterFiltered = 0, FTruckSmallCounterFiltered = 0;
  double FTruckBigCounterFiltered = 0, FTrailerCounterFiltered = 0, FTractorCounterFiltered = 0;
  double FCamperCounterFiltered = 0, FBikeCounterFiltered = 0;
  double FVehicleCounter = 0, FVehicleCounterFiltered = 0;

  // The own-position sensor and its wait (the top-offers feature starts them).
  std::shared_ptr<ILocationSensor> FLocationSensor;
  std::vector<std::shared_ptr<ILocationSensor>> FLocationSensorArray;
  QTimer tmrWaitForLocation;
  // The queues' timers (their features start them).
  QTimer tmrMailNotify;
  QTimer tmrAppNotify;

  // The request token of a server date and secret: MD5 of the date's year
  // and day of the year (decimal), the fixed text ([keys] "datahash") and
  // the secret, joined in that order; its first 8 characters (upper-case
  // hex). The data server computes the same.
  static QString MakeDataHash(int AYear, int ADayOfYear, const QString& ASecret);

  // ---- system events and idle work
  // The listeners on the platform's appearance and system-event slots are
  // set at creation and cleared at shut-down; each queues its body on the
  // main thread (a zero-delay timer of this object), so nothing runs inside
  // the caller and nothing runs once this object has gone.
  // Appearance changed: a dark setting other than IsDarkMode is taken over,
  // the matching style applied and the window's theme updated (caches
  // cleared); the same setting changes nothing.
  void CheckAppearanceChange();
  // The machine goes to sleep: the whole stream stops (an error is logged
  // and otherwise ignored).
  void SystemSleep();
  // The machine woke up: a running stream is stopped, and then the stream
  // starts in every case, also when it did not run before (before sign-in).
  void SystemWakeUp();
  // The idle work, every IdleIntervalMs on tmrIdle: when 3 whole minutes or
  // more passed since the last trim, the lists' picture caches are trimmed
  // (all of them when the last mouse press is 3 whole minutes old or more,
  // else only rows out of view and never the current lists); when the last
  // mouse press is 5 whole minutes old or more the browser is paused.
  void AppIdle();
  static constexpr int IdleIntervalMs = 20000;
  // Repeating, started at creation, stopped first at shut-down.
  QTimer tmrIdle;

  // ---- the e-mail and push queues (KTV.App.NotifyQueues)
  // E-mail on only with a receiver address (MailNotifyReciever): then
  // EnableMails and tmrMailNotify run; without one KTVMsg::MailWithoutRecipient
  // is shown as a warning and nothing changes. Off: both stop.
  void SetMailStatus(bool AEnable);
  // The ticks of tmrMailNotify and tmrAppNotify.
  void tmrMailNotifyTimer();
  void tmrAppNotifyTimer();
  TNotifyQueues* NotifyQueues() const { return FNotifyQueues.get(); }

protected:
  bool GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries, bool OnlyActive) override;

private:
  friend class TResultIntake;
  friend class TNotifyQueues;
  class TStreamEnds;

  void DataModuleCreate();
  void Init();
  void DataModuleDestroy();
  void ApplyStyle();
  void InitUserPosition();
  void ContinueUserPositionInDE();
  void TakeOverPostalCodeAnswer(const TSelectPLZResult& AResult);
  void PositionAnswered(const TSelectPLZResult& AResult);
  void StartIPv6Probe() const;
  // "Verbunden", or "Unterbrochen: " and the ended types' names.
  void ShowConnectionText();
  QString LanguageFile() const;
  // Runs AFree (the object's release) and logs AName; an error is logged and ignored.
  void FreeStep(const char* AName, const std::function<void()>& AFree);

  // The defaults of TDMMainDeps this object owns.
  std::unique_ptr<TForwardingShell> FOwnShell;
  std::unique_ptr<TSystemClock> FOwnClock;
  std::unique_ptr<TNullOnlineServices> FOwnOnlineServices;
  std::unique_ptr<TNullPostalCodeDialog> FOwnPostalCodeDialog;
  std::unique_ptr<TAlerts> FOwnAlerts;
  IAlerts* FAlerts = nullptr;
  IShell* FShell = nullptr;
  IDialogs* FDialogs = nullptr;
  IClock* FClock = nullptr;
  IOnlineServices* FOnlineServices = nullptr;
  IPostalCodeDialog* FPostalCodeDialog = nullptr;
  std::function<void(int)> FExit;
  std::function<bool()> FIPv6Probe;
  TStartupHandler FStartupHandler;

  // Created first, freed last.
  std::unique_ptr<TMainThreadInbox> FInbox;
  // Set when shut-down begins: results that arrive later are dropped.
  bool FShuttingDown = false;
  bool FTerminating = false;
  // Alive while this object is; callbacks that may outlive it check it.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  // The position question a start without a stored position needs: none,
  // in Germany (the coordinates follow from the postal code), or abroad.
  enum TPositionQuestion { pqNone, pqInDE, pqAbroad };
  TPositionQuestion FPositionQuestion = pqNone;
  bool FPositionAsked = false;
  std::vector<std::function<void()>> FPositionWaiters;
  // A stream start that came while the question was open (the group; smAll
  // when several came).
  std::optional<TStopMode> FStreamAfterPosition;

  // Fields, in the order of the data module's table.
  std::unique_ptr<TVehicleCounterMenu> FVehicleCounterMenu;
  TDateTime FLastWokeUpCheck = 0;
  bool FIsDarkMode = false;
  TKTVMenuType FMenuMode = 0;
  QString FTUsername;
  QString FTPassword;  // in memory only; never logged
  std::unique_ptr<TListModels> FListModels;
  QString FCarsLastUrl, FParkingLastUrl, FRankedCarsLastUrl, FTopOffersLastUrl;
  QString FLastUrl;
  std::unique_ptr<TKFZSearchEntry> FLastParallelSearch;
  mutable std::mutex FHashLock;  // guards FLastDayOfYear, FCurHash, FUserData's date and secret
  mutable quint16 FLastDayOfYear = 0;
  mutable QString FCurHash;
  mutable int FHashComputations = 0;
  QString FAuthKey;
  std::unique_ptr<TControlServer> FControlServer;
  std::function<QString()> FLocalVersion;
  mutable bool FHasIPv6 = false;
  mutable TDateTime FLastIPv6Check = 0;
  mutable bool FIPv6ProbeRunning = false;
  qint64 FLastSound = 0, FLastTooMany = 0, FLastCountUpdate = 0;
  qint64 FLastParkingNotify = 0, FLastParkingCheck = 0, FLastNewCar = 0;
  int FLastParkingNotifyID = -1;
  qint64 FLastMSGNotify = 0;
  TDateTime FLastUserActivity = 0;
  bool FLastTooManyVisible = false;
  bool FOwnBrowser = false;
  bool bWinEnd = false, bUpdateShowed = false;
  QString FKTVServer;
  std::unique_ptr<TKTVBGWorker> FBGWorker;
  std::unique_ptr<IRecheckServices> FParkingCheckServices;
  std::unique_ptr<IPageParsers> FParkingCheckParsers;
  std::unique_ptr<TParkingCheck> FParkingCheck;
  std::unique_ptr<TServiceJobs> FServiceJobs;
  std::unique_ptr<TDBHandling> FDBHandling;
  std::unique_ptr<TWalCheckpointer> FWalCheckpointer;
  std::unique_ptr<TProperties> FCurProperties;
  TDMUserData FUserData;
  bool bShowHints = false, bEnableSounds = false, bEnableMails = false, bEnableAppNotify = false;
  bool FDirectCallStatus = false, bCanDirectCall = false;
  std::unique_ptr<TEMailNotifyList> FMailNotifyList;
  std::unique_ptr<TAppNotifyList> FAppNotifyList;
  std::unique_ptr<QHash<QString, QString>> FFlinkmarktList;
  std::unique_ptr<IPushClient> FAppNotifyClient;
  std::unique_ptr<IUpdateHandler> FUpdateHandler;
  std::unique_ptr<TGeoHandling> FGeoHandling;
  bool bForcedClose = false;
  TDateTime FLastCacheClear = 0;
  qint64 FLastCheck = 0;
  int FLastBadgeVal = 0;
  TDateTime FLastMailNotify = 0, FLastAppNotify = 0;
  std::unique_ptr<IPriceRankingPoller> FPriceRanking;
  std::unique_ptr<TRankedVehiclesModel> FRankedCars;
  std::unique_ptr<ITopOffersPoller> FTOPOffers;
  std::unique_ptr<TRankedVehiclesModel> FTopOffersCars;
  std::unique_ptr<TDataHandlingAll> FDataHandling;
  ISearchEntriesUpdater* FSearchEntriesUpdater = nullptr;
  std::unique_ptr<TTranslationHandling> FTranslationHandling;
  // The texts of the open-failure question, before FTranslationHandling exists.
  std::unique_ptr<TTranslationHandling> FEarlyTranslation;
  std::unique_ptr<TPropertiesHandling> FPropertiesHandling;
  std::unique_ptr<IAccountServer> FServerHandling;
  std::unique_ptr<IPluginLoader> FPlgHandling;
  std::unique_ptr<TPlatformStatHandling> FPlatformStatCounter;
  std::unique_ptr<std::unordered_map<int, std::unique_ptr<TDataEntry>>> FTempVehicles;
  std::unique_ptr<TKTVFileCache> FFileCache;
  std::unique_ptr<TKTVBrowserHistory> FBrowserHistory;
  std::shared_ptr<INotifier> FNotificationCenter;
  std::unique_ptr<IPictureFetcher> FPictureFetcher;
  std::unique_ptr<TResultIntake> FIntake;
  // The stream owner's receiver: this object's entry points and its end reports.
  std::unique_ptr<TStreamEnds> FStreamEnds;
  std::set<TSearchEntryType> FEndedTypes;
  IMainLayout* FMainLayout = nullptr;
  int FRelayouts = 0;
  int FLastRelayoutWidth = 0;

  // The listeners of the system events and the appearance, and the idle work.
  class TOwnStream;
  void SubscribeListeners();
  void UnsubscribeListeners();
  // Runs ABody later on the main thread, guarded, unless shut-down began.
  void QueueListenerBody(void (TDMMain::*ABody)());
  void GlobalEscBody();
  // The style file of FIsDarkMode applied.
  void ApplyStyleFile();
  std::unique_ptr<TOwnStream> FOwnStream;
  IStreamControl* FStream = nullptr;
  // The slots subscribed to (cleared on these, whatever is registered then).
  std::shared_ptr<ISystemEvents> FSystemEvents;
  std::shared_ptr<IAppearance> FAppearance;

  // Sends the two queues; made before the services, freed after them.
  std::unique_ptr<TNotifyQueues> FNotifyQueues;
};

// The one data module; null before it is made and after it is freed.
TDMMain* DMMain();

// The names of the services as Init builds them and the destructor frees
// them ("VehicleCounterMenu", …, "~BGWorker", …), for tests. The creation
// starts it anew.
QStringList& ServiceLog();
