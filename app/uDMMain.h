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

#include "app/KTV.App.Alerts.h"
#include "core/KTV.App.Clock.h"
#include "services/app/KTV.App.ControlServer.h"
#include "app/KTV.App.Dialogs.h"
#include "app/KTV.App.LoginTarget.h"
#include "app/KTV.App.MainLayout.h"
#include "app/KTV.App.OnlineServices.h"
#include "app/KTV.App.OwnPosition.h"
#include "app/KTV.App.PostalCodeDialog.h"
#include "app/KTV.App.SessionState.h"
#include "app/KTV.App.ListModels.h"
#include "app/KTV.App.Shell.h"
#include "app/KTV.App.SystemWatch.h"
#include "app/KTV.App.UpdateFlow.h"
#include "app/KTV.App.WindowContext.h"
#include "app/KTV.App.StreamStatistics.h"
#include "engine/KTV.Data.ListStreamContext.h"
#include "engine/KTV.Data.StreamReceiver.h"
#include "storage/KTV.Database.Base.h"
#include "services/notify/KTV.Defines.Notify.App.h"
#include "services/notify/KTV.Defines.Notify.EMail.h"
#include "core/KTV.ObjectList.h"
#include "core/KTV.PlatformServices.h"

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

using TAppNotifyList = _TObjectlist<TKTVAppNotifyDataset>;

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
  // Ends the program with the code; default: EndProgram (the orderly end,
  // the main routine returns the code).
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
                      public ILoginTarget,
                      public IWindowContext,
                      public IOfferTables {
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
  // start that waits. Neither waits for a thread: a stop asks the threads to
  // end and returns, a start after it begins each type once its previous
  // thread has ended.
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
  TParkingCheck* ParkingCheck() override;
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
  void ShowAssetSearch(const _TObjectlist<TKFZDataEntry>& AHits) override;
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

  // ---- the dealer's own position: the position question, the stream
  // starts that wait for it, the location sensor. Made by the creation once
  // the settings are read; the top offers and the result stream take the
  // answer.
  TOwnPosition& OwnPosition() const override { return *FOwnPosition; }

  // ---- operations
  // After the sign-in form: the settings are read again from disk, user
  // name and password kept in memory (Session()), the start-up handler
  // called with both.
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
  // The session ends (a log-out or shut-down: SIGTERM, SIGHUP; Ctrl-C:
  // SIGINT): the close that "Beenden" starts, without its question - the
  // counts reported, the stream stopped, the daily backup when it is due,
  // the window's frame kept. Whatever the program shows is closed first, as
  // for a forced close (dialogs and popups as cancelled, the sheets). A
  // close sequence already past its question goes on as it is.
  void CloseWithoutQuestion();

  // ---- the update flow and the updater's control server (the update
  // handler's and the account server's reports go there)
  TUpdateFlow& UpdateFlow() const override { return *FUpdateFlow; }
  // Settings again (geodata included), the sensor switch, the geolocation.
  void ReloadProperties() override;
  // config.ini read again from disk, then the settings snapshot.
  void ReInitProperties();
  // Opens the ad's page with the desktop's browser and counts the visit for
  // its marketplace.
  void ShowCarDetails(TDataEntry& AEntry) override;
  // The address under which an ad is opened: every ad address passes here
  // before it is shown. Answers AURL unchanged.
  QString GetURL(const TDataEntry& AEntry, const QString& AURL) const override;
  // A number text grouped by "." in threes (the alerts, the vehicle
  // counter): TMiscUtils::ThouSep, which groups the integer digits only and
  // leaves a sign, the decimals, "", "0" and "-" alone.
  static QString ThouSep(const QString& AText);

  // Takes the main browser off its page, to spare the machine while the
  // dealer is away (APause, the pause page) or when a pane wants it empty.
  // Nothing happens on the overview tab, without a browser, or while the
  // browser shows one of the program's own pages (its own record,
  // IBrowserView::ShowsOwnPage) or no web page at all (no page, the blank
  // page, a local file): our own pages are never remembered as the page to
  // go back to, so a second pause keeps the first LastUrl. Otherwise
  // LastUrl := the page's address,
  // then the pause page ("pause_dark.html" in dark appearance, else
  // "pause.html", from the resources folder "templates", base "file:///")
  // or, without APause or when that file cannot be read, the blank page.
  void BrowserToBlank(bool APause) override;
  // The pause page's way back ("doapp:DoRestore"): the browser goes to
  // LastUrl; without one it is blanked (BrowserToBlank without pause).
  void DoRestore() override;
  // The web page a parking (BrowserToBlank without pause) took off the
  // browser comes back once what parked it has gone (a popup closed, a
  // sheet closed and the browser shown again): while the browser is shown,
  // still shows the program's own page the parking left there, and the tab
  // and its list's selected row are the ones the page was shown for, the
  // browser goes to that page again. A parking whose tab or row has changed
  // since is forgotten; one that finds the browser hidden (a sheet opened
  // from the popup) waits for the next call. Nothing without a parked page.
  // True when the page was asked for again.
  bool RestoreParkedPage();

  // The start-up routine after sign-in: called by LoginOk with user name and
  // password. The default hands both to the main window (IShell::DoInitCreate).
  using TStartupHandler = std::function<void(const QString& AUser, const QString& APassword)>;
  void SetStartupHandler(TStartupHandler AHandler) { FStartupHandler = std::move(AHandler); }

  // Writes "Exception: <message> ()" to standard output; nothing is shown.
  void AppException(const std::exception& E) override;
  // Runs AFn; whatever it throws ends in AppException.
  void RunGuarded(const std::function<void()>& AFn) override;
  // Queues AFn on the main thread through the inbox, guarded by AppException;
  // dropped once shut-down has begun. False when it could not be queued.
  bool PostToMain(std::function<void()> AFn);

  // ---- the main window's lists: their models and the current list of each
  // pane of eight (KTV.App.ListModels); made at the start, freed at the end.
  TListModels& ListModels() const override { return *FListModels; }

  // ---- picture caches of the window's lists
  // Drops cached row pictures (all of them, or with AOnlyVisible only those
  // of rows not in view) of the eight vehicle lists, the eight parking
  // lists, the eight mask lists and the parallel-search list; with
  // AOnlyCurType only of the group whose tab is shown. AIgnoreCur spares
  // the current vehicle and parking lists (the mask lists are never spared).
  // Nothing once the program is ending.
  void ClearCaches(bool AOnlyCurType, bool AOnlyVisible, bool AIgnoreCur) override;
  // The setting MaxCachedVehicles as the cache size of the vehicle and
  // parking lists and the parallel-search list (the mask lists keep
  // theirs). Nothing once the program is ending.
  void SetCachesRange() override;
  // The program is ending (the close sequence has run to its end and the
  // window goes, or the data module is being freed): list work that would
  // only be thrown away is skipped.
  bool Terminating() const override { return FTerminating || FShuttingDown; }
  // Called by the close sequence as the window goes for real: from here on
  // results still queued to the main thread are dropped, cache work is
  // skipped and the process-wide waits (DelayMS) end early.
  void SetTerminating();
  // The global Escape: SystemWatch().GlobalEsc().
  void GlobalEsc() override;
  // Ends the program with ACode (the exit function of the deps; by default
  // EndProgram).
  void ExitProgram(int ACode) { FExit(ACode); }
  // The program ends in order with ACode, as the dealer's answer to a
  // question of the start decided (the database cannot be used): a forced
  // close (ForceClose: no question, no backup), and the program's main
  // routine returns ACode once the window has gone (when it comes before
  // the window exists, at once, without one). Never an exit from
  // inside a dialog's callback or a box's own loop: that would leave the
  // settings, the window's frame and the database's log files as they lay.
  void EndProgram(int ACode);
  // The code EndProgram was given; 0 without one.
  int EndCode() const { return FEndCode; }
  // The message dialogs; null when the program has none (tests).
  IDialogs* Dialogs() const override { return FDialogs; }

  // ---- computed properties
  bool IsDarkMode() const override { return FIsDarkMode; }

  // ---- window layout: the rules of the re-layout after a resize, the menu
  // mode, the own browser and the centring (the main window registers its
  // layout there)
  TMainLayoutRules& LayoutRules() const override { return *FLayoutRules; }

  // ---- services and state
  TMainThreadInbox* Inbox() const override { return FInbox.get(); }
  TKTVBGWorker* BackgroundWorker() const override { return FBGWorker.get(); }
  // The online services' jobs (their jpBackground pool is BackgroundWorker's);
  // cancelled and waited for first at shut-down.
  TServiceJobs* ServiceJobs() const override { return FServiceJobs.get(); }
  TDBHandling* DBHandling() const override { return FDBHandling.get(); }
  // Passive checkpoints of the main database on the background pool, on a
  // connection of their own (null without a database).
  TWalCheckpointer* WalCheckpointer() const { return FWalCheckpointer.get(); }
  // After a write on the main connection: a checkpoint soon (never waits).
  void RequestWalCheckpoint();
  TProperties& CurrentPropertiesRef() override { return *FCurProperties; }
  TPropertiesHandling* PropertiesHandling() const override { return FPropertiesHandling.get(); }
  TTranslationHandling* TranslationHandling() const override { return FTranslationHandling.get(); }
  TDataHandlingAll* DataHandling() const { return FDataHandling.get(); }
  // Where a change of the saved searches is signalled: the one set with
  // SetSearchEntriesUpdater (not owned; tests), else the stream owner; null
  // when neither exists.
  ISearchEntriesUpdater* SearchEntriesUpdater() const override;
  void SetSearchEntriesUpdater(ISearchEntriesUpdater* AValue) { FSearchEntriesUpdater = AValue; }
  IAccountServer* ServerHandling() const { return FServerHandling.get(); }
  IPluginLoader* PlgHandling() const override { return FPlgHandling.get(); }
  TPlatformStatHandling* PlatformStatCounter() const { return FPlatformStatCounter.get(); }
  TEMailNotifyList* MailNotifyList() const { return FMailNotifyList.get(); }
  TAppNotifyList* AppNotifyList() const { return FAppNotifyList.get(); }
  QHash<QString, QString>* FlinkmarktList() const { return FFlinkmarktList.get(); }
  IUpdateHandler* UpdateHandler() const { return FUpdateHandler.get(); }
  TGeoHandling* GeoHandling() const { return FGeoHandling.get(); }
  IPriceRankingPoller* PriceRanking() const override { return FPriceRanking.get(); }
  // The price-ranking table's rows (its pane shows them); never null.
  TRankedVehiclesModel& RankedCars() const override { return *FRankedCars; }
  // The poller's hand-over: a car ad becomes the table's first row (the table
  // takes it over); any other ad is freed.
  void AddRankingEntry(std::unique_ptr<TDataEntry> AEntry) override;
  // The poller's auto delete: rows older than the table's age leave.
  void PriceRankingAutoDelete(bool& AFinished);
  ITopOffersPoller* TOPOffers() const override { return FTOPOffers.get(); }
  // The top-offers table's rows (its pane shows them), keyed by listing id;
  // never null.
  TRankedVehiclesModel& TopOffersCars() const override { return *FTopOffersCars; }
  // The top-offers poller's hand-over: a car ad becomes the table's first
  // row (the table takes it over); any other ad is freed.
  void AddTopOffersEntry(std::unique_ptr<TDataEntry> AEntry) override;
  // The poller's duplicate test: a row of the table has the listing id
  // AIntID (one lookup, not a walk over the rows).
  bool TopOffersContains(const QString& AIntID) const override;
  // The top-offers poller's auto delete: offers more than 9 whole minutes
  // old leave.
  void TOPOffersAutoDelete(bool& AFinished);
  IPushClient* AppNotifyClient() const { return FAppNotifyClient.get(); }
  TKTVFileCache* FileCache() const override { return FFileCache.get(); }
  TKTVBrowserHistory* BrowserHistory() const override { return FBrowserHistory.get(); }
  // Car ads waiting for the price ranking, by the data server's id (the
  // intake adds them, the price ranking takes them; the rest go at shut-down).
  std::unordered_map<int, std::unique_ptr<TDataEntry>>* TempVehicles() const override { return FTempVehicles.get(); }
  TVehicleCounterMenu* VehicleCounterMenu() const override { return FVehicleCounterMenu.get(); }
  TKFZSearchEntry* LastParallelSearch() const override { return FLastParallelSearch.get(); }
  INotifier* NotificationCenter() const override { return FNotificationCenter.get(); }
  IShell& Shell() const { return *FShell; }
  // The result stream as the close sequence and the start-up drive it (the
  // deps' stream control, else the data module's own).
  IStreamControl& Stream() const { return *FStream; }
  IClock& Clock() const override { return *FClock; }
  IOnlineServices& OnlineServices() const override { return *FOnlineServices; }
  IAlerts& Alerts() const { return *FAlerts; }
  // The data module's own alerts: the notification click, the telephone
  // entry points and the dial app's reports (always this one, also when
  // the deps hand the intake other IAlerts).
  TAlerts& AlertsHandling() const override { return *FOwnAlerts; }
  TResultIntake* Intake() const override { return FIntake.get(); }
  // Null when none was made (no download).
  IPictureFetcher* PictureFetcher() const { return FPictureFetcher.get(); }
  // The proxy record of the current settings.
  TKTVProxySetting ProxySettings() const override;

  // The signed-in dealer, the switches, the last addresses and the ticks of
  // the last events.
  TSessionState& Session() override { return FSession; }
  const TSessionState& Session() const override { return FSession; }
  // What the count replies added up to.
  TStreamStatistics& Statistics() { return FStatistics; }
  const TStreamStatistics& Statistics() const override { return FStatistics; }
  bool ForcedClose() const { return bForcedClose; }
  void SetForcedClose(bool AValue) { bForcedClose = AValue; }
  // A close that waits for nobody has been asked for (forced, or the
  // session's end): a question of the start closed by it counts as
  // cancelled, and nothing more is asked.
  bool CloseAsked() const { return bForcedClose || bCloseWithoutQuestion; }
  // The close runs without its question (CloseWithoutQuestion).
  bool ClosingWithoutQuestion() const { return bCloseWithoutQuestion; }
  TDateTime LastIPv6Check() const { return FLastIPv6Check; }
  // Results of tasks and posted calls that arrived after shut-down had begun
  // and were dropped, over the whole process (diagnostics and tests).
  static int LateResultsDropped();


  // ---- system events and idle work: the listeners on the platform's
  // appearance and system-event slots, the global Escape and the idle work
  // (KTV.App.SystemWatch); made first at creation, stopped first at
  // shut-down.
  TSystemWatch& SystemWatch() const { return *FSystemWatch; }

  // ---- the e-mail and push queues (KTV.App.NotifyQueues): their timers
  // and switches
  TNotifyQueues* NotifyQueues() const override { return FNotifyQueues.get(); }

protected:
  bool GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries, bool OnlyActive) override;

private:
  class TStreamEnds;
  // What the intake and the queues are given of this object.
  class TIntakeHost;
  class TQueuesHost;
  class TAlertsHost;

  void DataModuleCreate();
  void Init();
  void DataModuleDestroy();
  void ApplyStyle();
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
  std::unique_ptr<TAlertsHost> FAlertsHost;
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
  std::unique_ptr<TUpdateFlow> FUpdateFlow;
  std::unique_ptr<TOwnPosition> FOwnPosition;
  std::unique_ptr<TMainLayoutRules> FLayoutRules;

  // Fields, in the order of the data module's table.
  std::unique_ptr<TVehicleCounterMenu> FVehicleCounterMenu;
  TDateTime FLastWokeUpCheck = 0;
  bool FIsDarkMode = false;
  std::unique_ptr<TListModels> FListModels;
  std::unique_ptr<TKFZSearchEntry> FLastParallelSearch;
  mutable bool FHasIPv6 = false;
  mutable TDateTime FLastIPv6Check = 0;
  mutable bool FIPv6ProbeRunning = false;
  std::unique_ptr<TKTVBGWorker> FBGWorker;
  std::unique_ptr<IRecheckServices> FParkingCheckServices;
  std::unique_ptr<IPageParsers> FParkingCheckParsers;
  std::unique_ptr<TParkingCheck> FParkingCheck;
  std::unique_ptr<TServiceJobs> FServiceJobs;
  std::unique_ptr<TDBHandling> FDBHandling;
  std::unique_ptr<TWalCheckpointer> FWalCheckpointer;
  std::unique_ptr<TProperties> FCurProperties;
  // The signed-in dealer, the switches, the last addresses and ticks.
  TSessionState FSession;
  // The page the last parking took off the browser, and for which tab,
  // list and selected row (by its listing id) it was shown: until it comes
  // back (RestoreParkedPage) or does not belong there any more.
  struct TParkedPage {
    QString Url;
    int Tab = -1;
    const TKTVDataListModel* List = nullptr;
    QString Row;
    bool SamePlace(const TParkedPage& AOther) const {
      return Tab == AOther.Tab && List == AOther.List && Row == AOther.Row;
    }
  };
  std::optional<TParkedPage> FParkedPage;
  // The shown tab, its current list (the one whose rows the browser column
  // serves) and that list's selected row.
  TParkedPage BrowserPlace() const;
  // The 18 counters of the server replies.
  TStreamStatistics FStatistics;
  std::unique_ptr<TEMailNotifyList> FMailNotifyList;
  std::unique_ptr<TAppNotifyList> FAppNotifyList;
  std::unique_ptr<QHash<QString, QString>> FFlinkmarktList;
  std::unique_ptr<IPushClient> FAppNotifyClient;
  std::unique_ptr<IUpdateHandler> FUpdateHandler;
  std::unique_ptr<TGeoHandling> FGeoHandling;
  bool bForcedClose = false;
  bool bCloseWithoutQuestion = false;
  int FEndCode = 0;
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
  std::unique_ptr<TIntakeHost> FIntakeHost;
  std::unique_ptr<TResultIntake> FIntake;
  // The stream owner's receiver: this object's entry points and its end reports.
  std::unique_ptr<TStreamEnds> FStreamEnds;
  std::set<TSearchEntryType> FEndedTypes;

  // The system events, the appearance and the idle work (the watch), and
  // the stream control they drive.
  class TOwnStream;
  // The stream's default (when the deps bring none), then the watch made and
  // wired: its listeners are set from here on.
  void MakeSystemWatch();
  // The style file of FIsDarkMode applied.
  void ApplyStyleFile();
  std::unique_ptr<TOwnStream> FOwnStream;
  IStreamControl* FStream = nullptr;
  std::unique_ptr<TSystemWatch> FSystemWatch;

  // Sends the two queues; made before the services, freed after them.
  std::unique_ptr<TQueuesHost> FQueuesHost;
  std::unique_ptr<TNotifyQueues> FNotifyQueues;
};

// The one data module; null before it is made and after it is freed.
TDMMain* DMMain();

// The names of the services as Init builds them and the destructor frees
// them ("VehicleCounterMenu", …, "~BGWorker", …), for tests. The creation
// starts it anew.
QStringList& ServiceLog();
