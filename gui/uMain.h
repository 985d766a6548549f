#pragma once

// TMain: the program's one main window. It builds the frame every pane and
// dialog lives in: the toolbar with the commands and the four notification
// switches, the menu bar, the side menu of groups (TKTVExpander) with one
// button per vehicle type, the eight panes (tcMain) with their list
// controls, the status bar, the sign-in area and the three stands over the
// base layout. It is the data module's IShell: it attaches itself to the
// data module's forwarding shell while it exists.
//
// Every widget a pane, the browser history or a style sheet looks for has
// its name as objectName ("pDataList", "tbVehiclesListTypeKTV", …); the
// list controls come from the one table of lists (KTV.App.ListInstances).
//
// The window is built by its parts, in this order: the commands (toolbar,
// actions and menu bar: TMainToolbar), the frame and the panes
// (TMainPanes) with the side menu in it (TMainNavigation), then the window
// adds the lists, the stands and the layout and wires what the widgets do.
//
// Navigation keeps the data module's current lists (CarsActiveList, …) and
// the menu's badges; the panes' own work attaches to the widgets later.
//
// Main thread only. Made after the data module (DMMain() must exist).

#include "app/KTV.App.MainLayout.h"
#include "app/KTV.App.Shell.h"
#include "gui/KTV.App.SheetForms.h"
#include "components/base/KTV.GUI.BitmapContainer.h"
#include "gui/KTV.GUI.MainNavigation.h"
#include "core/KTV.Defines.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class IBrowserView;
class TOverviewPage;
class IDialogFactory;
class IDialogs;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWindow;
class TBrowserPlacement;
class TDataEntry;
class TCloseSequence;
class TFormStand;
class TInitStatus;
class TKFZDataEntry;
class TKFZSearchEntry;
class TKTVDataList;
class TKTVExpander;
class TMainPanes;
class TMainToolbar;
class TSideMenu;
class TParallelSearchPane;
class TSearchMasksPane;
class TStandEntry;
class TVehicleRowActions;
class TVehiclesPane;
class TParkingPane;
class TPriceRankingPane;
class TTopOffersPane;
struct TRowSender;
class TStartupRoutine;

// The sign-in form (its own unit sets it): made on demand, shown in the
// default stand over the sign-in area, then initialised.
class ISignInSheet {
public:
  virtual ~ISignInSheet() = default;
  // A new form; the stand takes it over.
  virtual QWidget* CreateSignInForm() = 0;
  // After the stand has shown AForm in AEntry.
  virtual void DoInit(QWidget* AForm, TStandEntry* AEntry) = 0;
};

// What the window needs from outside; a null or empty member gets the
// program's own default.
struct TMainDeps {
  // The built-in browser (the web view): both the widget and its interface;
  // without one a placeholder browser is made.
  QWidget* BrowserWidget = nullptr;
  IBrowserView* Browser = nullptr;
  // The sign-in form; without one the window shows none.
  ISignInSheet* SignIn = nullptr;
  // The integrity check of the main database, run on the data module's
  // background pool once the window has shown (so any thread); default:
  // CheckIntegrety on a connection of its own to the main database's file
  // (true without an open database).
  std::function<bool()> CheckIntegrity;
  // Starts the remote-support application; default: TMiscUtils::StartRemoteTool.
  std::function<bool()> StartRemoteTool;
  // The program's dialogs (not owned); default: TProgramDialogFactory.
  IDialogFactory* DialogFactory = nullptr;
  // The screen's width; default: that of the screen the window is on.
  std::function<int()> ScreenWidth;
  // The Metal switch the program read at start; default: off.
  std::function<bool()> Metal2AtStart;
};

class TMain final : public QMainWindow, public IShell, public IMainLayout {
  Q_OBJECT

public:
  // The warning a damaged main database raises (five lines).
  static QString DamagedDatabaseText();
  // The colour of the pressed menu button (ARGB).
  static constexpr quint32 PressedButtonFill = 0xFFB1B1B1;

  // Builds the window (FormCreate) and attaches it to the data module's
  // forwarding shell.
  explicit TMain(const TMainDeps& ADeps = {}, QWidget* AParent = nullptr);
  ~TMain() override;

  // ---- IShell
  void ApplyAppStyle(const QString& APath) override;
  int ScreenWidth() override;
  int WindowWidth() override;
  bool IsMinimized() override;
  TMainTab CurrentTab() override;
  void CloseMainWindow() override;
  void DoInitCreate(const QString& AUser, const QString& APassword) override;
  IBrowserView* Browser() override { return FBrowser; }
  void SetBrowserActivity(TMainTab ATab, bool AOn) override;
  void SetCarsCountLabel(const QString& AText) override;
  void UpdateBadges() override;
  void SetStatusBar(bool AVisible, const QString& ACount, const QString& AFiltered) override;
  void SetConnectionText(const QString& AText) override;
  void OpenVehicleList(TSearchEntryType AType) override;
  void OverviewClick() override;
  void RestoreWindow() override;
  void UpdateTheme(bool AClearCaches) override;
  void DoOnGlobalEsc() override;
  void OpenVehiclesGroup() override;
  // The notice (TInternNotificationFrame) in the notification stand; it
  // shows until it closes itself or "Ok" is pressed.
  bool NotificationShowing() override;
  void ShowInternNotification(const QString& AText, quint32 AColor, int AAutoCloseMs) override;
  // The start-up's progress sheet (TInitStatus) in the sheet stand, made at
  // the first call; CloseProgress removes it.
  void ShowProgress(int APercent, const QString& AText) override;
  void CloseProgress() override;
  TInitStatus* ProgressSheet() const;
  void SetToolbarIcon(int AItem, int AIndex) override;
  void SetToolbarTip(int AItem, const QString& ATip) override;
  void UnlockWindow() override;
  void UpdateListTranslation(TListGroup AGroup, int AIndex) override;
  void SetVersionLabel(const QString& AText) override;
  void HideCardViewParts(TListGroup AGroup) override;
  void SetTopOffersFilters(int ADistanceIndex, int AOfferorIndex, int APriceIndex) override;
  void WelcomeClick() override;
  // The parallel-search pane's list area enabled and its count label AText.
  void ShowParallelSearchCount(const QString& AText) override;
  // Emits AList's widget's OnDownloadPicture for row AIndex (a row model
  // sender); nothing for a list of no widget or an index of no row.
  void RaiseDownloadPicture(TKTVDataListModel* AList, int AIndex, const QString& AURL) override;
  // The start-up after sign-in (DoInitCreate hands over to it).
  TStartupRoutine& Startup() const { return *FStartup; }

  // ---- navigation
  void OverviewButtonClick(TKTVMenuButton* ASender);
  void VehiclesClick();
  void ParkingPlaceClick();
  void exAuctionsClick();
  void MasksClick();
  void CarsOnButtonClick(TKTVMenuButton* ASender);
  void ParkingPlaceOnButtonClick(TKTVMenuButton* ASender);
  void SearchMasksOnButtonClick(TKTVMenuButton* ASender);
  // Opens the group with ATag (none for -1) and closes the others; the
  // opened group's badge hides, the others' show again.
  void CloseExpanders(int ATag);
  // The group's height when it opens, by its tag.
  void MenuOnResize(TKTVExpander* ASender);
  // The view buttons of the vehicles and parking panes.
  void acVehiclesListTypeKTVExecute();
  void acVehiclesListTypeTableExecute();
  void tbParkingListTypeKTVClick();
  void tbParkingListTypeTableClick();
  void SetCurrentTab(TMainTab ATab);
  // The caches are cleared (all types) when the setting MaxCachedVehicles
  // is 30 or less.
  void MaybeClearCaches(bool AOnlyVisible);
  // The browser goes back to the last page of AList's history ("V:" and
  // its name), else to the blank page.
  void ApplyBrowserHistory(TKTVDataList* AList);

  // ---- parts
  TKTVDataList* DataList(TListGroup AGroup, int AIndex) const;
  TKTVDataList* DataList(const QString& AName) const;
  TKTVExpander* Expander(int ATag) const;
  TKTVMenuButton* VehicleButton(int ATag) const { return FNavigation->VehicleButton(ATag); }
  TKTVMenuButton* ParkingButton(int ATag) const { return FNavigation->ParkingButton(ATag); }
  TKTVMenuButton* MaskButton(int ATag) const { return FNavigation->MaskButton(ATag); }
  TKTVMenuButton* OverviewButton() const { return FNavigation->OverviewButton(); }
  TFormStand* SheetStand() const { return FSheetStand; }
  TFormStand* PopupStand() const { return FPopupStand; }
  TFormStand* NotificationStand() const { return FNotificationStand; }
  // The stand sheets are shown in.
  TFormStand* DefaultStand() const { return FSheetStand; }
  const TBitmapContainer& bcntMainVnk() const { return FMainVnk; }
  const TBitmapContainer& bcntLists() const { return FLists; }
  const TBitmapContainer& bcntRankedCarsPlatforms() const { return FPlatforms; }
  // The window's fill for the theme (ARGB).
  quint32 FillColor() const { return FFillColor; }
  // The side menu slid out over the panes (the narrow menu); hiding it
  // lets it slide back.
  bool MenuShown() const { return FMenuShown; }
  void ShowMenu();
  void HideMenu();
  bool AlreadyShowed() const;
  // The integrity check that starts when the window first shows has
  // reported (intact, or damaged and the dealer chose Ignore).
  bool IntegrityReported() const { return FIntegrityReported; }

  // ---- layout (the re-layout itself is the layout rules' UMAFTER_RESIZE)
  void SetSideMenuMode(bool APanel) override;
  void SetMenuListMargins(int ALeft) override;
  void CenterSheet() override;
  void CenterNotification() override;
  void PlaceNativeTables() override;
  int PanesWidth() override;
  bool BrowserColumnsShown() override;
  void ShowBrowserColumns(int AWidth) override;
  void HideBrowserColumns() override;
  void RepaintPanes() override;
  TSideMenu* SideMenu() const { return FNavigation ? FNavigation->SideMenu() : nullptr; }
  // Every list control directly inside AGroup gets the left margin ALeft.
  void SetListMargins(QWidget* AGroup, int ALeft);
  // A re-layout waits for its timer.
  bool RelayoutPending() const { return FResizePending; }
  // Milliseconds until the pending re-layout runs; -1 when none waits.
  int RelayoutRemainingMs() const { return FResizeTimer.isActive() ? FResizeTimer.remainingTime() : -1; }
  // Side-menu events.
  void mvMainStartShowing();
  void mvMainStartHiding();
  void mvMainHidden();
  // Colours, geometry and browser around the stands.
  void SheetStandBeforeShow(TStandEntry* AEntry);
  void PopupStandBeforeShow(TStandEntry* AEntry);
  void NotificationStandBeforeShow(TStandEntry* AEntry);
  void SheetStandAfterHide(TStandEntry* AEntry);
  void NotificationStandAfterHide(TStandEntry* AEntry);
  // What parked the browser (a pane's "Extras" popup, a sheet) has gone:
  // once the events of that moment are served (an entry of the popup may
  // open a sheet, which keeps the browser hidden), the page the parking
  // took comes back while the browser shows and no sheet lies over it
  // (TDMMain::RestoreParkedPage).
  void RestoreParkedPageLater();
  // The parallel-search form (objectName "KFZParallelSearch"), around which
  // the stands hide and show the browser.
  static bool IsParallelSearchForm(const QWidget* AForm);

  // ---- commands that open dialogs
  void acShowPropertiesExecute();
  void acShowAboutExecute();
  void acShowHelpExecute();
  void acShowSystemStatusExecute();
  void ShowSystemStatus();
  void acShowRemoteToolExecute();
  void ShowRemoteToolDownload();
  // Closes every sheet the window shows through its default stand, by the
  // classes of SheetClassNames (those no library has registered yet have
  // no forms to close).
  void CloseAllSheets() override;
  // The classes CloseAllSheets closes, in its order: the eight New and the
  // eight Edit masks, the parallel search, the report, the system
  // information and the four web tools.
  static const QList<const char*>& SheetClassNames();

  // ---- sheets over the base layout (the row actions and the panes)
  // Shows the form of AClassName (registered in TSheetForms) as a sheet of
  // AStand (null: the default stand): a sheet of the class that is shown
  // already stays as it is and nothing else happens; otherwise the window
  // leaves the price-ranking and top-offers tabs for the overview, blanks
  // and hides the main browser, closes every sheet (CloseAllSheets), takes
  // the stand's form of the class or makes one inside lBase, hands AData
  // over, shows it, runs AAfterShow (may be empty) and lets it start. The
  // stand entry; null when nothing was shown. Runs no events of its own.
  TStandEntry* ShowSheet(const char* AClassName, const TSheetData& AData, TFormStand* AStand = nullptr,
                         const std::function<void(QWidget* AForm)>& AAfterShow = {});
  // The wait sheet of a long list operation (TWaitStatus) in SheetStand,
  // after the same steps; the caller closes the entry it answers (null when
  // a wait sheet is shown already).
  TStandEntry* ShowWaitStatusSheet();
  void ShowLocationSheet(const TLocationEntry& ALocation);
  void ShowRouteSheet(const TRouteEntry& ARoute);
  void ShowRailInfoSheet(const QString& ACityFrom, const QString& ACityTo);
  // The valuation; the sheet takes a copy of the car (without one it opens
  // without a car) and its toolbar gets the focus.
  void ShowDATSheet(const TKFZDataEntry* AEntry);
  // The purchase confirmation with a copy of the ad in its own class.
  // Refused while the Metal canvas is in use (the setting EnableMetal2API or
  // the switch read at start): an information message and no sheet.
  void ShowReportSheet(const TDataEntry* AEntry);
  // The refusal's text.
  static QString ReportNeedsMetalOffText();
  // The single-ad actions of the lists' panes.
  TVehicleRowActions& RowActions() const { return *FRowActions; }
  // A vehicle list lost or gained rows through a row action: its count
  // label follows, through OnCarsListChange (nothing while it is empty).
  void CarsListChange(TKTVDataList* AList);
  std::function<void(TKTVDataList* AList)> OnCarsListChange;
  // The price-ranking tab's work (its table, card, actions and menu entry).
  TPriceRankingPane& PriceRankingPane() const { return *FPriceRankingPane; }
  // The top-offers tab's work (as the price ranking's, and the filter boxes).
  TTopOffersPane& TopOffersPane() const { return *FTopOffersPane; }
  // The search-filter pane (its lists, toolbar and the mask forms' road).
  TSearchMasksPane& MasksPane() const { return *FMasksPane; }
  // Refills the search list of type index AReloadType (-1: the current
  // one's) from the database and signals the result stream; the mask forms
  // call it after saving.
  void DoReloadMasks(int AReloadType);
  // KTVMsg::ListCount with AList's row count.
  QString CountLabel(const TKTVDataList* AList) const;
  // The vehicles tab's work (its lists' events, actions and browser column).
  TVehiclesPane& VehiclesPane() const { return *FVehiclesPane; }
  // The parallel-search tab's work (its hits, actions and browser column).
  TParallelSearchPane& ParallelSearchPane() const { return *FParallelPane; }
  // The parallel-search form ("TKFZParallelSearch") as a sheet, through
  // ShowSheet's steps: loaded with ASearch (TParallelSearchFormAccess::
  // LoadSearch, before it is shown) when one is given, else as it is; then
  // shown and started (TParallelSearchFormAccess::DoInit). A form shown
  // already stays as it is. The stand entry; null when nothing was shown.
  TStandEntry* ShowParallelSearchSheet(const TKFZSearchEntry* ASearch);
  // The parking tab's work.
  TParkingPane& ParkingPane() const { return *FParkingPane; }
  // The parking check of the refresh: re-checks the parked ads of the
  // current parking list on their marketplaces (TParkingPane::
  // CheckParkedAds); a running check goes on and nothing new starts.
  void CheckParkingEntries();

  // ---- telephone and pictures of a list's row (the lists' events)
  // The telephone choice for the ad of the event's row model
  // (TVehicleRowActions::CallSeller); any other sender does nothing. The
  // parking variant makes the same choice.
  void VehiclesOnTelephoneClick(const TRowSender& ASender);
  void ParkingTelephoneClick(const TRowSender& ASender);
  // The picture at AURL for the event's row (TVehicleRowActions::
  // DownloadPicture), kept in the file cache when the ad is parked; the
  // vehicle lists ask for the dark appearance's picture while it is on,
  // the parking lists never.
  void VehiclesOnDownloadPicture(const TRowSender& ASender, const QString& AURL);
  void ParkingPlaceOnDownloadPicture(const TRowSender& ASender, const QString& AURL);
  // The settings dialog is open.
  bool SettingsOpen() const { return FSettingsOpen; }

  // ---- the toolbar's notification switches (items 4, 5, 7, 8): each flips
  // its flag, shows the new state's icon and writes it into the settings.
  void acDirectCallExecute();
  void acSoundsExecute();
  void acKTVNotifyExecute();
  void acEMailNotifyExecute();

  // The delete-in-progress flags, vehicles and parking place per type.
  std::array<bool, 8> fCarsIsDeleting{};
  std::array<bool, 8> fParkingIsDeleting{};

  // The close request: true when the window may close now. After the
  // start-up the first request is refused and starts the close sequence
  // (TCloseSequence), whose end closes the window; requests while it runs
  // are refused. Before the start-up nothing runs yet and the window closes
  // at once.
  bool FormCloseQuery();
  TCloseSequence* CloseSequence() const { return FCloseSequence.get(); }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  // Starts the re-layout's wait (FormResize).
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  void FormCreate();
  void FormShow();
  void ShowSignIn();
  // The sign-in form once the start's wait has passed, the position is
  // settled and the integrity check has reported (or was ignored).
  void ShowSignInWhenReady();
  // The window's start is given up: the window is closing (or closed)
  // before the sign-in, or the program closes without waiting for the
  // dealer (a forced close, a signal's close). Nothing of the start asks
  // the dealer anything from then on: no position question, no question
  // about a damaged database, no sign-in form.
  bool StartGivenUp() const;
  void StartIntegrityCheck();
  void IntegrityChecked(bool AIntact);
  void BuildLists();
  void LoadPictures();
  // The parts' widgets the window works with, once the panes are built
  // (the status bar's labels follow it).
  // What the side menu's buttons and group headers do.
  void ConnectNavigation();
  void tcMainChange();
  // What the three panes of eight do alike when a type button is pressed:
  // their lists hidden, the group's buttons reset, the vehicle search
  // cleared (vehicles and parking place), the pane shown, the list of the
  // button's tag current and shown, the button filled. The list; null for a
  // tag outside 0 to 7 (then only the button is filled).
  TKTVDataList* ChooseTypeList(TListGroup AGroup, TKTVMenuButton* ASender);
  void HideLists(TListGroup AGroup);
  void ClearVehicleSearch();
  // The pane's search box and view buttons as AList's view has them: the
  // search box shows with the card view only. Each list keeps its own
  // view, so the pane's bar follows whichever list is chosen.
  void ShowViewOf(TKTVDataList* AList, QLineEdit* ASearch, QToolButton* ACards, QToolButton* ATable);
  // The current list of the pane gets AMode; the search box and the view
  // buttons follow the list's mode.
  void SwitchView(TListGroup AGroup, TViewMode AMode, QLineEdit* ASearch, QToolButton* ACards, QToolButton* ATable);
  // A widget of the window by its object name (null when there is none).
  template <class T>
  T* Named(const char* AName) const {
    return findChild<T*>(QLatin1String(AName));
  }

  TMainDeps FDeps;
  IBrowserView* FBrowser = nullptr;
  QWidget* FBrowserWidget = nullptr;
  // The overview pane's page in the browser (news or the program's own).
  std::unique_ptr<TOverviewPage> FOverviewPage;
  std::unique_ptr<TBrowserPlacement> FPlacement;
  std::unique_ptr<TCloseSequence> FCloseSequence;
  std::unique_ptr<TStartupRoutine> FStartup;
  TBitmapContainer FMainVnk, FLists, FPlatforms;
  quint32 FFillColor = 0xFFFFFFFF;
  bool FShownOnce = false;
  // What the sign-in form waits for after the first show.
  bool FSignInDelayPassed = false;
  bool FPositionSettled = false;
  bool FIntegrityReported = false;
  bool FSignInShown = false;
  // The window closed before the sign-in (StartGivenUp).
  bool FClosedBeforeSignIn = false;
  bool FMenuShown = false;
  QPointer<QWindow> FNativeWindow;

  // The parts that build the window.
  std::unique_ptr<TMainToolbar> FToolbar;
  std::unique_ptr<TMainPanes> FMainPanes;
  std::unique_ptr<TMainNavigation> FNavigation;

  // The window's own widgets (not owned); those the parts build are reached
  // through the parts.
  TFormStand* FSheetStand = nullptr;
  TFormStand* FPopupStand = nullptr;
  TFormStand* FNotificationStand = nullptr;

  // Layout.
  void BuildLayout();
  // The handles of the browser columns drag the columns' shared width (the
  // layout rules keep it; the window's frame file keeps it for the next run).
  void ConnectColumnHandles();
  void ConnectLaunchers();
  // The sheet's geometry and slide for AEntry's form (sheets and frames).
  void ApplySheetGeometry(TStandEntry* AEntry, bool AAnimate);
  TStandEntry* ShownEntry(TFormStand* AStand) const;
  // Both native tables at AX, 57, as wide as their data area less AWidthLess.
  void PlaceTables(int AX, int AWidthLess);
  void UpdateMenuCaptions();
  // The native tables again after their data area's size changed.
  void FollowDataArea();
  QWidget* FOverviewTmp = nullptr;
  QTimer FResizeTimer;
  bool FResizePending = false;
  std::unique_ptr<IDialogFactory> FProgramDialogs;
  IDialogFactory* FDialogFactory = nullptr;
  bool FSettingsOpen = false;
  QPointer<QWidget> FSystemInfo;
  QPointer<TInitStatus> FInitStatus;
  std::unique_ptr<TVehicleRowActions> FRowActions;
  std::unique_ptr<TSearchMasksPane> FMasksPane;
  TParallelSearchPane* FParallelPane = nullptr;  // a child object
  TParkingPane* FParkingPane = nullptr;          // a child object
  std::unique_ptr<TPriceRankingPane> FPriceRankingPane;
  // After the price ranking's: it shows that pane's browser actions.
  std::unique_ptr<TTopOffersPane> FTopOffersPane;
  TVehiclesPane* FVehiclesPane = nullptr;  // a child object
  // ShowSheet with AClass for AClassName in AStand.
  TStandEntry* ShowSheetOf(const char* AClassName, const TSheetFormClass& AClass, const TSheetData& AData,
                           TFormStand* AStand, const std::function<void(QWidget* AForm)>& AAfterShow = {});

  void ConnectSwitches();
};

// The one main window while it exists; null before and after.
TMain* Main();
