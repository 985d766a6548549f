#include "gui/uMain.h"

#include "core/CodeSiteLogging.h"
#include "app/KTV.App.Browser.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.NotifyQueues.h"
#include "app/KTV.Browser.History.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Helper.h"
#include "components/base/KTV.DataList.Columns.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Marketplaces.h"
#include "gui/KTV.GUI.BrowserPlacement.h"
#include "gui/KTV.GUI.DialogFactory.h"
#include "gui/KTV.GUI.FormStand.h"
#include "app/KTV.App.CloseSequence.h"
#include "gui/KTV.App.RowActions.h"
#include "gui/KTV.OSX.GUI.Panes.Parking.h"
#include "gui/KTV.OSX.GUI.Panes.PriceRanking.h"
#include "gui/KTV.OSX.GUI.Panes.TopOffers.h"
#include "gui/KTV.OSX.GUI.Panes.Vehicles.h"
#include "gui/KTV.OSX.GUI.Panes.ParallelSearch.h"
#include "gui/KTV.App.ParallelSearchFormAccess.h"
#include "app/KTV.App.Startup.h"
#include "gui/KTV.GUI.BrowserColumnHandle.h"
#include "gui/KTV.GUI.FormStates.h"
#include "gui/KTV.GUI.MainPanes.h"
#include "gui/KTV.GUI.MainToolbar.h"
#include "gui/KTV.GUI.MainWidgets.h"
#include "gui/KTV.GUI.PlaceholderBrowser.h"
#include "gui/KTV.GUI.SideMenu.h"
#include "gui/KTV.GUI.StyleFiles.h"
#include "components/KTV.GUI.DropDownWidth.h"
#include "gui/KTV.GUI.StandGeometry.h"
#include "app/KTV.OSX.Data.VehicleCounterMenu.h"
#include "gui/KTV.OSX.GUI.Forms.WaitStatus.h"
#include "gui/KTV.OSX.GUI.Forms.InitStatus.h"
#include "gui/KTV.OSX.GUI.Frames.InternNotification.h"
#include "gui/KTV.OSX.GUI.Panes.SearchMasks.h"
#include "core/KTV.ServiceConfig.h"
#include "app/KTV.App.OverviewPage.h"
#include "engine/KTV.Threads.BackgroundWorker.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "core/KTV.Utils.Misc.h"
#include "core/KTV.Version.h"
#include "components/base/datapainter_fmx.h"
#include "components/ktvdatalist_fmx.h"
#include "components/ktvexpender.h"
#include "app/uDMMain.h"

#include <QCloseEvent>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

using MainWidgets::NamedWidget;
using MainWidgets::ResourceFile;

namespace {

TMain* GMain = nullptr;

constexpr int MenuWidth = TMainNavigation::MenuWidth;
// The wait between showing the window and showing the sign-in form.
constexpr int SignInDelayMs = 250;

// The group layout each list group lives in.
const char* GroupLayoutName(TListGroup AGroup) {
  switch (AGroup) {
    case lgVehicles: return "pgrpCars";
    case lgParking: return "pgrpParkingPlace";
    case lgMasks: return "pgrpSearchMasks";
    case lgFlinkmarkt: return "pgrpAuctions";
    case lgParallSearch: return "pgrpParallelSearch";
    case lgRankedCars: return "pPRgrpData";
    case lgTopOffers: return "pTPgrpData";
  }
  return "";
}

QImage LoadPicture(const QString& AName) {
  QImage Picture(ResourceFile(AName));
  if (Picture.isNull()) CodeSite.SendError(QStringLiteral("Main: picture missing: %1").arg(AName));
  return Picture;
}

}  // namespace

TMain* Main() {
  return GMain;
}

// ---------------------------------------------------------------------------
// Creation

QString TMain::DamagedDatabaseText() {
  return QStringLiteral(
      "Ihre Datenbank ist beschädigt.\n"
      "Bitte kontaktieren Sie den Telefonischen Support.\n"
      "\n"
      "Wenn Sie diesen Fehler ignorieren könnte es sein,\n"
      "dass einzelne Programmfunktionen nicht mehr korrekt funktionieren.");
}

TMain::TMain(const TMainDeps& ADeps, QWidget* AParent) : QMainWindow(AParent), FDeps(ADeps) {
  setObjectName(QStringLiteral("Main"));
  GMain = this;
  // The drop-downs of the window and of every dialog open lists as wide as
  // their widest entry.
  TDropDownWidth::Install();
  if (!FDeps.StartRemoteTool) FDeps.StartRemoteTool = [] { return KTV::Process::StartRemoteTool(); };
  if (FDeps.BrowserWidget && FDeps.Browser) {
    FBrowserWidget = FDeps.BrowserWidget;
    FBrowser = FDeps.Browser;
  } else {
    auto* Placeholder = new TPlaceholderBrowser;
    FBrowserWidget = Placeholder;
    FBrowser = Placeholder;
  }
  FBrowserWidget->setParent(this);
  FBrowserWidget->setObjectName(QStringLiteral("MainBrowser"));
  FOverviewPage = std::make_unique<TOverviewPage>(
      *FBrowser, [] { return DMMain() && DMMain()->IsDarkMode(); }, [this] { return FMainPanes && FMainPanes->Tabs() && CurrentTab() == tiOverview; });
  if (auto* Forwarding = dynamic_cast<TForwardingShell*>(&DMMain()->Shell())) Forwarding->SetTarget(this);
  FStartup = std::make_unique<TStartupRoutine>(*DMMain());
  FProgramDialogs = std::make_unique<TProgramDialogFactory>();
  FDialogFactory = FDeps.DialogFactory ? FDeps.DialogFactory : FProgramDialogs.get();
  FormCreate();
  FRowActions = std::make_unique<TVehicleRowActions>(*this);
  FMasksPane = std::make_unique<TSearchMasksPane>(*this);
  FVehiclesPane = new TVehiclesPane(*this);
  FParallelPane = new TParallelSearchPane(*this);
  FParkingPane = new TParkingPane(*this);
  DMMain()->LayoutRules().SetMainLayout(this);
  ConnectColumnHandles();
  // On the vehicles pane's row handlers and browser moves.
  FPriceRankingPane = std::make_unique<TPriceRankingPane>(*this);
  FTopOffersPane = std::make_unique<TTopOffersPane>(*this);
}

TMain::~TMain() {
  FResizeTimer.stop();
  delete FParallelPane;
  FParallelPane = nullptr;
  // Before the vehicles pane, whose handlers they use.
  FTopOffersPane.reset();
  FPriceRankingPane.reset();
  // The pane goes first: its handlers use the row actions and the lists.
  OnCarsListChange = {};
  delete FVehiclesPane;
  FVehiclesPane = nullptr;
  delete FParkingPane;
  FParkingPane = nullptr;
  if (DMMain() && DMMain()->LayoutRules().MainLayout() == this) DMMain()->LayoutRules().SetMainLayout(nullptr);
  FPlacement.reset();
  if (DMMain())
    if (auto* Forwarding = dynamic_cast<TForwardingShell*>(&DMMain()->Shell()); Forwarding && Forwarding->Target() == this)
      Forwarding->SetTarget(nullptr);
  if (GMain == this) GMain = nullptr;
}

void TMain::FormCreate() {
  resize(1000, 650);
  LoadPictures();
  FToolbar = std::make_unique<TMainToolbar>(*this, FMainVnk);
  FToolbar->BuildActions();
  FToolbar->BuildToolbar();
  FToolbar->BuildMenuBar();

  // The frame, the side menu in its row and the pages beside it.
  FMainPanes = std::make_unique<TMainPanes>(*this);
  FMainPanes->BuildFrame();
  FNavigation = std::make_unique<TMainNavigation>();
  FNavigation->Build(FMainPanes->MainPanel());
  ConnectNavigation();
  FMainPanes->BuildPageStack(FNavigation->MenuSlot());
  FMainPanes->BuildExtrasPopups();
  FMainPanes->BuildPanes();
  connect(FMainPanes->VehiclesKTV(), &QToolButton::clicked, this, &TMain::acVehiclesListTypeKTVExecute);
  connect(FMainPanes->VehiclesTable(), &QToolButton::clicked, this, &TMain::acVehiclesListTypeTableExecute);
  connect(FMainPanes->ParkingKTV(), &QToolButton::clicked, this, &TMain::tbParkingListTypeKTVClick);
  connect(FMainPanes->ParkingTable(), &QToolButton::clicked, this, &TMain::tbParkingListTypeTableClick);
  BuildLists();
  FMainPanes->BuildStatusBar();
  QWidget* const Central = FMainPanes->Root();

  // The stands lie over the base layout, on its parent: a child of the
  // disabled base would show the sign-in form disabled too.
  FSheetStand = new TFormStand(Central);
  FSheetStand->setObjectName(QStringLiteral("SheetStand"));
  FPopupStand = new TFormStand(Central);
  FPopupStand->setObjectName(QStringLiteral("PopupStand"));
  FNotificationStand = new TFormStand(Central);
  FNotificationStand->setObjectName(QStringLiteral("NotificationStand"));

  // Theme, caption, group icons, toolbar icons.
  UpdateTheme(false);
  setWindowTitle(QStringLiteral("Varnok Zuro - Autosuchmaschine"));
  FToolbar->UpdateSwitchIcons();
  ConnectSwitches();
  Expander(6)->SetExpandedHeight(30);
  Expander(7)->SetExpandedHeight(30);

  // The window cannot be made smaller than the frame needs, and comes back
  // at its last frame.
  TFormStates::SetMinSize(*this, 850, 600);
  TFormStates::SaveFormStates(*this);
  BuildLayout();
  ConnectLaunchers();

  // The browser starts in the overview pane.
  FPlacement = std::make_unique<TBrowserPlacement>(*this, *FBrowser);
  FPlacement->SetPane(0, Named<QWidget>("pBrowserStart"));
  FPlacement->SetPane(1, Named<QWidget>("pCarsRight"));
  FPlacement->SetPane(2, Named<QWidget>("pParkingRight"));
  FPlacement->SetPane(3, Named<QWidget>("pParallelSearchRight"));
  FPlacement->SetPane(4, Named<QWidget>("pPRVehiclesRight"));
  FPlacement->SetPane(5, Named<QWidget>("pTPVehiclesRight"));
  connect(FMainPanes->Tabs(), &QStackedWidget::currentChanged, this, [this] { tcMainChange(); });
  FMainPanes->Tabs()->setCurrentIndex(tiOverview);
  tcMainChange();

  // The database's integrity check runs once the window has shown (FormShow).
  fCarsIsDeleting.fill(false);
  fParkingIsDeleting.fill(false);
  DMMain()->SetCachesRange();
  for (const TListInstance& I : MainWindowListInstances())
    if (I.Group != lgMasks && I.Group != lgFlinkmarkt) DataList(I.Group, I.Index)->SetOwnerForm(this);
}


void TMain::ConnectNavigation() {
  TKTVExpander* Overview = FNavigation->Expander(0);
  TKTVExpander* Vehicles = FNavigation->Expander(1);
  TKTVExpander* Parking = FNavigation->Expander(3);
  TKTVExpander* Masks = FNavigation->Expander(4);
  TKTVExpander* Auctions = FNavigation->Expander(2);
  connect(OverviewButton(), &TKTVMenuButton::Clicked, this, &TMain::OverviewButtonClick);
  for (int T = 0; T < 8; ++T) {
    connect(VehicleButton(T), &TKTVMenuButton::Clicked, this, &TMain::CarsOnButtonClick);
    connect(ParkingButton(T), &TKTVMenuButton::Clicked, this, &TMain::ParkingPlaceOnButtonClick);
    connect(MaskButton(T), &TKTVMenuButton::Clicked, this, &TMain::SearchMasksOnButtonClick);
  }

  connect(Overview, &TKTVExpander::HeaderClicked, this, [this] { OverviewClick(); });
  connect(Vehicles, &TKTVExpander::HeaderClicked, this, [this] { VehiclesClick(); });
  connect(Parking, &TKTVExpander::HeaderClicked, this, [this] { ParkingPlaceClick(); });
  connect(Masks, &TKTVExpander::HeaderClicked, this, [this] { MasksClick(); });
  connect(Auctions, &TKTVExpander::HeaderClicked, this, [this] { exAuctionsClick(); });
  connect(Auctions, &TKTVExpander::OnExpandChange, this, &TMain::MenuOnResize);
  connect(Overview, &TKTVExpander::OnExpandChange, this, &TMain::MenuOnResize);
}

void TMain::LoadPictures() {
  const struct {
    const char* Name;
    const char* File;
  } MainVnk[] = {
      {"settings", "toolbar_settings.png"}, {"system", "toolbar_system.png"}, {"help", "toolbar_help.png"},
      {"about", "toolbar_about.png"},       {"0", "switch_mail_on.png"},      {"1", "switch_mail_off.png"},
      {"2", "switch_call_on.png"},          {"3", "switch_call_off.png"},     {"4", "switch_sounds_on.png"},
      {"5", "switch_sounds_off.png"},       {"6", "switch_push_on.png"},      {"7", "switch_push_off.png"},
  };
  for (const auto& P : MainVnk) FMainVnk.Add(QLatin1String(P.Name), LoadPicture(QLatin1String(P.File)));
  FLists.Add(QStringLiteral("checked"), LoadPicture(QStringLiteral("checkbox_checked.png")));
  FLists.Add(QStringLiteral("grayed"), LoadPicture(QStringLiteral("checkbox_disabled.png")));
  // The table view's marketplace logos by its names, from the cards' logo files.
  for (int Code = 0; Code <= 255; ++Code) {
    const QString Name = MarketplaceLogoName(TMarketPlaces(Code));
    bool Scaled = false;
    const QString File = TDataPainter::MarketplaceLogo(Code, Scaled);
    if (Name.isEmpty() || File.isEmpty()) continue;
    FPlatforms.Add(Name, LoadPicture(Scaled ? File + QStringLiteral("_x1.png") : File));
  }
  FPlatforms.Add(QStringLiteral("list_private"), LoadPicture(QStringLiteral("privat_de_x1.png")));
  FPlatforms.Add(QStringLiteral("list_dealer"), LoadPicture(QStringLiteral("haendler_de_x1.png")));
}

void TMain::BuildLists() {
  for (const TListInstance& I : MainWindowListInstances()) {
    QWidget* Group = Named<QWidget>(GroupLayoutName(I.Group));
    // The rows are the data module's; the widget shows them.
    auto* List = new TKTVDataList(*DMMain()->ListModels().List(I.Group, I.Index), Group);
    ConfigureListModel(List->Model(), I, &FLists, &FPlatforms);
    List->setObjectName(QLatin1String(I.Name));
    // The widget keeps its own copy of the logo container for the table.
    List->SetBitmapContainer(List->Model().BitmapContainer);
    List->SetBitmapContainerList(List->Model().BitmapContainerList);
    List->SetShowDate(I.ShowDate);
    List->SetViewMode(I.ViewMode);
    // The lists of the panes of eight show only once a type is chosen.
    if (ListGroupSize(I.Group) > 1) List->hide();
    Group->layout()->addWidget(List);
  }
}

// ---------------------------------------------------------------------------
// Showing, sign-in, input

void TMain::showEvent(QShowEvent* AEvent) {
  QMainWindow::showEvent(AEvent);
  // Mouse presses and keys come to the native window first, once each,
  // before any widget (or a stand that blocks the panes) sees them.
  if (QWindow* Native = windowHandle(); Native && Native != FNativeWindow) {
    Native->installEventFilter(this);
    FNativeWindow = Native;
  }
  if (FShownOnce) return;
  FShownOnce = true;
  FormShow();
}

void TMain::FormShow() {
  FBrowser->SetShown(false);
  FMainPanes->Login()->show();
  FMainPanes->Login()->raise();
  // Nothing here waits: the integrity check runs on the background pool,
  // the position question (at a start without a stored position) comes
  // window-modal over the painted window, and the sign-in form follows
  // both, so that the result stream never starts without the position.
  StartIntegrityCheck();
  // The question waits one turn of the event loop, in which the window
  // paints (and a forced close that was due at start comes first).
  QTimer::singleShot(0, this, [this] {
    QTimer::singleShot(0, this, [this] {
      TDMMain* DM = DMMain();
      if (!DM || StartGivenUp()) return;
      const QPointer<TMain> Self(this);
      DM->OwnPosition().AskUserPosition([Self] {
        if (!Self) return;
        Self->FPositionSettled = true;
        Self->ShowSignInWhenReady();
      });
    });
  });
  QTimer::singleShot(SignInDelayMs, this, [this] {
    FSignInDelayPassed = true;
    ShowSignInWhenReady();
  });
}

void TMain::ShowSignInWhenReady() {
  if (FSignInShown || !FSignInDelayPassed || !FPositionSettled || !FIntegrityReported) return;
  TDMMain* DM = DMMain();
  if (!DM || StartGivenUp() || !isVisible()) return;
  FSignInShown = true;
  ShowSignIn();
}

bool TMain::StartGivenUp() const {
  // A close that waits for nobody (a forced one, the session's end) gives
  // up the start as soon as it is asked for, before the window has gone:
  // closing the open dialogs first may answer the position question, and
  // what follows that answer must not open anything.
  const TDMMain* DM = DMMain();
  return FClosedBeforeSignIn || (DM && (DM->ForcedClose() || DM->ClosingWithoutQuestion()));
}

void TMain::StartIntegrityCheck() {
  TDMMain* DM = DMMain();
  std::function<bool()> Check = FDeps.CheckIntegrity;
  if (!Check) {
    // The full check reads the whole file: on a connection of its own, so
    // the main thread's connection stays free meanwhile.
    TDBHandling* Handling = DM->DBHandling();
    const QString File = Handling && Handling->Connected() ? Handling->DBPath() : QString();
    Check = [File] {
      if (File.isEmpty()) return true;
      TDBHandling Own(File, false, TDBHandling::MainDBOptions());
      return !Own.Connected() || Own.DB->CheckIntegrety();
    };
  }
  TKTVBGWorker* Worker = DM->BackgroundWorker();
  if (!Worker) {
    IntegrityChecked(Check());
    return;
  }
  const QPointer<TMain> Self(this);
  Worker->WorkerThread()->start([DM, Check = std::move(Check), Self] {
    // A check that fails to run (the file cannot even be opened a second
    // time) counts as damaged; what it threw is logged.
    bool Intact = false;
    DM->RunGuarded([&] { Intact = Check(); });
    // The pool is freed first at shut-down and waits for this task, so the
    // inbox is still there.
    if (!DM->PostToMain([Self, Intact] {
          if (Self) Self->IntegrityChecked(Intact);
        }))
      CodeSite.SendError(QStringLiteral("Main: the integrity check's result could not be reported"));
  });
}

void TMain::IntegrityChecked(bool AIntact) {
  TDMMain* DM = DMMain();
  if (AIntact || !DM || StartGivenUp()) {
    FIntegrityReported = true;
    ShowSignInWhenReady();
    return;
  }
  CodeSite.SendError(QStringLiteral("Main: the integrity check reports a damaged database"));
  // A damaged database: the dealer decides. Only an explicit Help opens the
  // machine to remote support; a dialog closed without a choice ends the
  // program like Abort, in order (the window closes without question and
  // backup, the database is closed, the program's exit code is 1). The
  // sign-in waits for the answer. A close that closed the box (a signal, a
  // forced close) is its cancel: that close ends the program as it is.
  const QPointer<TMain> Self(this);
  const auto Decided = [Self](TDialogButton AAnswer) {
    TDMMain* Module = DMMain();
    if (!Self || !Module) return;
    if (Self->StartGivenUp()) {
      Self->FIntegrityReported = true;
      return;
    }
    if (AAnswer != TDialogButton::Ignore) {
      if (AAnswer == TDialogButton::Help) Self->FDeps.StartRemoteTool();
      Module->ExitProgram(1);
      return;
    }
    Self->FIntegrityReported = true;
    Self->ShowSignInWhenReady();
  };
  IDialogs* Dialogs = DM->Dialogs();
  if (!Dialogs) {
    Decided(TDialogButton::None);
    return;
  }
  Dialogs->Show(TDialogKind::Warning, DamagedDatabaseText(),
                TDialogButton::Abort | TDialogButton::Ignore | TDialogButton::Help, Decided);
}

void TMain::ShowSignIn() {
  if (!FDeps.SignIn) return;
  QWidget* Form = FDeps.SignIn->CreateSignInForm();
  if (!Form) return;
  TStandEntry* Entry = DefaultStand()->Show(Form);
  FDeps.SignIn->DoInit(Form, Entry);
}

bool TMain::eventFilter(QObject* AWatched, QEvent* AEvent) {
  const QEvent::Type Type = AEvent->type();
  if (Type == QEvent::Resize && FNavigation && FNavigation->SideMenu() && (AWatched == Named<QObject>("pPRgrpData") || AWatched == Named<QObject>("pTPgrpData"))) {
    FollowDataArea();
    return false;
  }
  if (AWatched == FNativeWindow && FNativeWindow) {
    TDMMain* DM = DMMain();
    if (DM && Type == QEvent::MouseButtonPress) DM->Session().SetLastUserActivity(DM->Clock().Now());
    if (DM && Type == QEvent::KeyPress && static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Escape) DM->GlobalEsc();
    return false;
  }
  if (Type == QEvent::Enter || Type == QEvent::Leave) {
    if (auto* Label = qobject_cast<QLabel*>(AWatched); Label && Label->property("Action").isValid() && Label->graphicsEffect())
      Label->graphicsEffect()->setEnabled(Type == QEvent::Enter);
  }
  if (Type == QEvent::MouseButtonRelease) {
    if (auto* Label = qobject_cast<QLabel*>(AWatched); Label && Label->property("Action").isValid()) {
      // The popup is gone before the action runs: nothing of it stays on
      // the screen over the sheet or dialog the action opens.
      if (QWidget* Popup = Label->window(); Popup != this) Popup->hide();
      if (auto* Action = qobject_cast<QAction*>(Label->property("Action").value<QObject*>())) Action->trigger();
      return true;
    }
  }
  return QMainWindow::eventFilter(AWatched, AEvent);
}

void TMain::DoOnGlobalEsc() {
  if (FNotificationStand->ShowsAny()) FNotificationStand->CloseAll(QWidget::staticMetaObject);
}

void TMain::SetToolbarIcon(int AItem, int AIndex) {
  FToolbar->SetToolbarIcon(AItem, AIndex);
}

void TMain::SetToolbarTip(int AItem, const QString& ATip) {
  FToolbar->SetToolbarTip(AItem, ATip);
}

// ---------------------------------------------------------------------------
// The notification switches

void TMain::ConnectSwitches() {
  const struct {
    const char* Action;
    void (TMain::*Execute)();
  } Switches[] = {{"acDirectCall", &TMain::acDirectCallExecute},
                  {"acSounds", &TMain::acSoundsExecute},
                  {"acKTVNotify", &TMain::acKTVNotifyExecute},
                  {"acEMailNotify", &TMain::acEMailNotifyExecute}};
  for (const auto& S : Switches)
    connect(Named<QAction>(S.Action), &QAction::triggered, this, [this, Execute = S.Execute] { (this->*Execute)(); });
}

void TMain::acDirectCallExecute() {
  DMMain()->NotifyQueues()->ToggleNotifySwitch(nsDirectCall);
}

void TMain::acSoundsExecute() {
  DMMain()->NotifyQueues()->ToggleNotifySwitch(nsSounds);
}

void TMain::acKTVNotifyExecute() {
  DMMain()->NotifyQueues()->ToggleNotifySwitch(nsAppNotify);
}

void TMain::acEMailNotifyExecute() {
  DMMain()->NotifyQueues()->ToggleNotifySwitch(nsEMail);
}

// ---------------------------------------------------------------------------
// IShell

void TMain::ApplyAppStyle(const QString& APath) {
  const QString Sheet = ReadStyleSheet(APath);
  if (!Sheet.isEmpty()) qApp->setStyleSheet(Sheet);
}

int TMain::ScreenWidth() {
  if (FDeps.ScreenWidth) return FDeps.ScreenWidth();
  const QScreen* S = screen();
  return S ? S->geometry().width() : 0;
}

int TMain::WindowWidth() {
  return frameGeometry().width();
}

bool TMain::IsMinimized() {
  return isMinimized();
}

TMainTab TMain::CurrentTab() {
  return TMainTab(FMainPanes->Tabs()->currentIndex());
}

void TMain::CloseMainWindow() {
  close();
}

bool TMain::FormCloseQuery() {
  TDMMain* const DM = DMMain();
  if (!DM || !AlreadyShowed()) {
    // Before the sign-in nothing runs that the close would have to stop:
    // the window closes at once, and the start it had begun (the position
    // question, the sign-in form still to come) is given up with it, so
    // that nothing opens over the closed window and the program ends.
    FClosedBeforeSignIn = true;
    return true;
  }
  if (!FCloseSequence) {
    FCloseSequence = std::make_unique<TCloseSequence>(*DM, [this] { close(); });
    FCloseSequence->OnLeaving = [this] { FStartup->Abort(); };
  }
  return FCloseSequence->CloseQuery();
}

void TMain::closeEvent(QCloseEvent* AEvent) {
  if (FormCloseQuery()) AEvent->accept();
  else AEvent->ignore();
}

void TMain::DoInitCreate(const QString& AUser, const QString& APassword) {
  FStartup->DoInitCreate(AUser, APassword);
  // The top offers' menu entry only while the dealer wants them (the
  // setting counts from a sign-in on, as for their poller).
  if (TKTVExpander* Entry = Expander(7)) Entry->setVisible(DMMain()->CurrentProperties().EnableTOPOffers);
}

bool TMain::AlreadyShowed() const {
  return FStartup->AlreadyShowed();
}

void TMain::UnlockWindow() {
  FMainPanes->Login()->hide();
  FMainPanes->Base()->setEnabled(true);
  FBrowser->SetShown(true);
}

void TMain::UpdateListTranslation(TListGroup AGroup, int AIndex) {
  if (TKTVDataList* List = DataList(AGroup, AIndex)) List->UpdateTranslation();
}

void TMain::SetVersionLabel(const QString& AText) {
  Named<QLabel>("lblVersion")->setText(AText);
}

void TMain::HideCardViewParts(TListGroup AGroup) {
  if (AGroup != lgVehicles && AGroup != lgParking) return;
  (AGroup == lgVehicles ? FMainPanes->VehiclesSearch() : FMainPanes->ParkingSearch())->hide();
  DataList(AGroup, 0)->hide();
}

void TMain::SetTopOffersFilters(int ADistanceIndex, int AOfferorIndex, int APriceIndex) {
  Named<QComboBox>("cboTPDistance")->setCurrentIndex(ADistanceIndex);
  Named<QComboBox>("cboTPOfferType")->setCurrentIndex(AOfferorIndex);
  Named<QComboBox>("cboTPPrice")->setCurrentIndex(APriceIndex);
}

void TMain::WelcomeClick() {
  OverviewButtonClick(OverviewButton());
}

// ---------------------------------------------------------------------------
// Lists and labels

void TMain::SetBrowserActivity(TMainTab ATab, bool AOn) {
  const QString Name = BrowserActivityIndicator(ATab);
  if (Name.isEmpty()) return;
  if (auto* Indicator = findChild<QWidget*>(Name)) Indicator->setVisible(AOn);
}

TKTVDataList* TMain::DataList(TListGroup AGroup, int AIndex) const {
  const TListInstance* I = FindListInstance(AGroup, AIndex);
  return I ? DataList(QLatin1String(I->Name)) : nullptr;
}

TKTVDataList* TMain::DataList(const QString& AName) const {
  return findChild<TKTVDataList*>(AName);
}

void TMain::SetCarsCountLabel(const QString& AText) {
  FMainPanes->CarsCount()->setText(AText);
}

void TMain::SetStatusBar(bool AVisible, const QString& ACount, const QString& AFiltered) {
  statusBar()->setVisible(AVisible);
  if (!AVisible) return;
  FMainPanes->StatusCount()->setText(ACount);
  FMainPanes->StatusFiltered()->setText(AFiltered);
}

void TMain::SetConnectionText(const QString& AText) {
  FMainPanes->Connection()->setText(AText);
}

void TMain::OpenVehicleList(TSearchEntryType AType) {
  const int Tag = int(AType);
  if (Tag < 0 || Tag > 7) return;
  VehiclesClick();
  CarsOnButtonClick(VehicleButton(Tag));
}

void TMain::OpenVehiclesGroup() {
  VehiclesClick();
}

bool TMain::NotificationShowing() {
  return FNotificationStand->ShowsAny();
}

void TMain::ShowInternNotification(const QString& AText, quint32 AColor, int AAutoCloseMs) {
  auto* Frame = new TInternNotificationFrame;
  Frame->SetText(AText);
  Frame->SetFontColor(AColor);
  Frame->SetAutoCloseTime(AAutoCloseMs);
  TStandEntry* Entry = FNotificationStand->Show(Frame);
  QPointer<TStandEntry> Guard(Entry);
  Frame->OnCancel = [Guard] {
    if (!Guard) return;
    Guard->Hide();
    Guard->Close();
  };
  Frame->SetAutoClose(true);
}

void TMain::ShowProgress(int APercent, const QString& AText) {
  if (!FInitStatus) {
    FInitStatus = new TInitStatus;
    FInitStatus->FI = FSheetStand->Show(FInitStatus);
  }
  FInitStatus->UpdateProgress(APercent, AText);
}

TInitStatus* TMain::ProgressSheet() const {
  return FInitStatus;
}

void TMain::CloseProgress() {
  if (!FInitStatus) return;
  TInitStatus* Sheet = FInitStatus;
  FInitStatus = nullptr;
  if (TStandEntry* Entry = Sheet->FI) {
    Sheet->FI = nullptr;
    Entry->Hide();
    Entry->Close();
  } else {
    Sheet->deleteLater();
  }
}

void TMain::RestoreWindow() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

// ---------------------------------------------------------------------------
// Navigation

TKTVExpander* TMain::Expander(int ATag) const {
  return FNavigation->Expander(ATag);
}

void TMain::SetCurrentTab(TMainTab ATab) {
  FMainPanes->Tabs()->setCurrentIndex(ATab);
}

void TMain::ShowMenu() {
  FMenuShown = true;
  FNavigation->SideMenu()->ShowMenu();
}

void TMain::HideMenu() {
  if (FMenuShown) FMenuShown = false;
  FNavigation->SideMenu()->HideMenu();
}

void TMain::CloseExpanders(int ATag) {
  FNavigation->CloseExpanders(ATag);
}

void TMain::MenuOnResize(TKTVExpander* ASender) {
  TMainNavigation::MenuOnResize(ASender);
}

void TMain::MaybeClearCaches(bool AOnlyVisible) {
  TDMMain* DM = DMMain();
  if (DM->CurrentProperties().MaxCachedVehicles <= 30) DM->ClearCaches(false, AOnlyVisible, false);
}

void TMain::OverviewClick() {
  DMMain()->BrowserToBlank(false);
  SetCurrentTab(tiOverview);
  CloseExpanders(0);
  MaybeClearCaches(false);
  if (!FBrowser->IsShown() && !FMenuShown) FBrowser->SetShown(true);
  FOverviewPage->Show();
  HideMenu();
}

void TMain::OverviewButtonClick(TKTVMenuButton* ASender) {
  OverviewClick();
  if (ASender) ASender->SetFill(PressedButtonFill);
  HideMenu();
}

void TMain::VehiclesClick() {
  SetCurrentTab(tiVehicles);
  CloseExpanders(1);
  MaybeClearCaches(true);
}

void TMain::ParkingPlaceClick() {
  SetCurrentTab(tParkingPlace);
  CloseExpanders(3);
  MaybeClearCaches(false);
}

void TMain::exAuctionsClick() {
  SetCurrentTab(tAuctions);
  CloseExpanders(2);
  MaybeClearCaches(false);
}

void TMain::MasksClick() {
  SetCurrentTab(tSearchMasks);
  CloseExpanders(4);
}

void TMain::HideLists(TListGroup AGroup) {
  for (TKTVDataList* L : Named<QWidget>(GroupLayoutName(AGroup))->findChildren<TKTVDataList*>(Qt::FindDirectChildrenOnly))
    L->hide();
}

void TMain::ClearVehicleSearch() {
  for (int I = 0; I < 8; ++I) DataList(lgVehicles, I)->SetSearchText(QString());
  FMainPanes->VehiclesSearch()->clear();
}

QString TMain::CountLabel(const TKTVDataList* AList) const {
  QString Text = DMMain()->GetMSG(KTVMsg::ListCount);
  return Text.replace(QStringLiteral("%s"), QString::number(AList ? AList->RowCount() : 0));
}

void TMain::ShowViewOf(TKTVDataList* AList, QLineEdit* ASearch, QToolButton* ACards, QToolButton* ATable) {
  ASearch->setVisible(AList->ViewMode() == vmKTV);
  (AList->ViewMode() == vmKTV ? ACards : ATable)->setChecked(true);
}

void TMain::ApplyBrowserHistory(TKTVDataList* AList) {
  TKTVBrowserHistory* History = DMMain()->BrowserHistory();
  const QString Key = QStringLiteral("V:") + AList->objectName();
  if (History && History->CanGoPrev(Key)) FBrowser->Navigate(History->GetGoPrev(Key));
  else FBrowser->ShowAboutBlank(DMMain()->IsDarkMode());
}

TKTVDataList* TMain::ChooseTypeList(TListGroup AGroup, TKTVMenuButton* ASender) {
  TDMMain* DM = DMMain();
  const auto SetActive = [DM, AGroup](TKTVDataListModel* AList) {
    if (AGroup == lgVehicles) DM->ListModels().SetCarsActiveList(AList);
    else if (AGroup == lgParking) DM->ListModels().SetParkingActiveList(AList);
    else DM->ListModels().SetMasksActiveList(AList);
  };
  const int GroupTag = AGroup == lgVehicles ? 1 : AGroup == lgParking ? 3 : 4;
  const TMainTab Tab = AGroup == lgVehicles ? tiVehicles : AGroup == lgParking ? tParkingPlace : tSearchMasks;
  const int Tag = ASender ? ASender->Tag() : -1;
  HideLists(AGroup);
  TMainNavigation::ResetMenuButtons(Expander(GroupTag));
  if (AGroup != lgMasks) ClearVehicleSearch();
  // None while the pane changes: the tab change shows no list of it.
  SetActive(nullptr);
  if (CurrentTab() != Tab) SetCurrentTab(Tab);
  TKTVDataList* List = Tag >= 0 && Tag < 8 ? DataList(AGroup, Tag) : nullptr;
  SetActive(List ? &List->Model() : nullptr);
  if (ASender) ASender->SetFill(PressedButtonFill);
  if (List) List->show();
  return List;
}

void TMain::CarsOnButtonClick(TKTVMenuButton* ASender) {
  if (TKTVDataList* List = ChooseTypeList(lgVehicles, ASender)) {
    ShowViewOf(List, FMainPanes->VehiclesSearch(), FMainPanes->VehiclesKTV(), FMainPanes->VehiclesTable());
    ApplyBrowserHistory(List);
    TVehicleCounterMenu* Counter = DMMain()->VehicleCounterMenu();
    const TSearchEntryType Type = TSearchEntryType(ASender->Tag());
    Counter->DecV(Type, Counter->VehiclesCount().value(Type));
    FNavigation->UpdateTypeBadge(ASender->Tag());
    ASender->Label()->raise();
    FMainPanes->CarsCount()->setText(CountLabel(List));
    UpdateBadges();
  }
  if (TDMMain* DM = DMMain()) DM->UpdateVehicleCounter();
  if (FVehiclesPane) FVehiclesPane->updateActions();
  HideMenu();
}

void TMain::ParkingPlaceOnButtonClick(TKTVMenuButton* ASender) {
  if (TKTVDataList* List = ChooseTypeList(lgParking, ASender)) {
    ShowViewOf(List, FMainPanes->ParkingSearch(), FMainPanes->ParkingKTV(), FMainPanes->ParkingTable());
    ApplyBrowserHistory(List);
    FMainPanes->ParkingCount()->setText(CountLabel(List));
    UpdateBadges();
  }
  if (TDMMain* DM = DMMain()) DM->UpdateVehicleCounter();
  if (FParkingPane) FParkingPane->updateActions();
  HideMenu();
}

void TMain::SearchMasksOnButtonClick(TKTVMenuButton* ASender) {
  if (ChooseTypeList(lgMasks, ASender)) UpdateBadges();
  if (TDMMain* DM = DMMain()) DM->UpdateVehicleCounter();
  if (FMasksPane) FMasksPane->updateActions();
  HideMenu();
}

void TMain::DoReloadMasks(int AReloadType) {
  FMasksPane->DoReloadMasks(AReloadType);
}

void TMain::tcMainChange() {
  TDMMain* DM = DMMain();
  const TMainTab Tab = CurrentTab();
  if (Tab == tiOverview) FPlacement->PlaceBrowser(0);
  FMainPanes->PriceRankingTable()->setVisible(Tab == tPriceRanking);
  if (Tab == tPriceRanking) FPlacement->PlaceBrowser(4);
  FMainPanes->TopOffersTable()->setVisible(Tab == tiTopOffers);
  if (Tab == tiTopOffers) FPlacement->PlaceBrowser(5);
  HideLists(lgVehicles);
  if (Tab == tiVehicles) {
    FPlacement->PlaceBrowser(1);
    const int Index = DM->ListModels().CarsActiveListToIndex(DM->ListModels().CarsActiveList());
    if (TKTVDataList* List = Index < 0 ? nullptr : DataList(lgVehicles, Index)) {
      List->show();
      ApplyBrowserHistory(List);
    }
  }
  HideLists(lgParking);
  if (Tab == tParkingPlace) {
    FPlacement->PlaceBrowser(2);
    const int Index = DM->ListModels().ParkingActiveListToIndex(DM->ListModels().ParkingActiveList());
    if (TKTVDataList* List = Index < 0 ? nullptr : DataList(lgParking, Index)) List->show();
  }
  HideLists(lgParallSearch);
  if (Tab == tParallelSearch) {
    FPlacement->PlaceBrowser(3);
    DataList(lgParallSearch, 0)->show();
  }
}

// ---------------------------------------------------------------------------
// Badges

void TMain::UpdateBadges() {
  FNavigation->UpdateBadges();
}

// ---------------------------------------------------------------------------
// Views and theme

void TMain::SwitchView(TListGroup AGroup, TViewMode AMode, QLineEdit* ASearch, QToolButton* ACards,
                       QToolButton* ATable) {
  TDMMain* DM = DMMain();
  TKTVDataListModel* Active = AGroup == lgVehicles ? DM->ListModels().GetCurrentCarsDataList() : DM->ListModels().GetCurrentParkingPlaceDataList();
  const int Index = AGroup == lgVehicles ? DM->ListModels().CarsActiveListToIndex(Active) : DM->ListModels().ParkingActiveListToIndex(Active);
  TKTVDataList* List = Index < 0 ? nullptr : DataList(AGroup, Index);
  if (!List) return;
  if (List->ViewMode() != AMode) List->SetViewMode(AMode);
  ShowViewOf(List, ASearch, ACards, ATable);
}

void TMain::acVehiclesListTypeKTVExecute() {
  SwitchView(lgVehicles, vmKTV, FMainPanes->VehiclesSearch(), FMainPanes->VehiclesKTV(), FMainPanes->VehiclesTable());
}

void TMain::acVehiclesListTypeTableExecute() {
  SwitchView(lgVehicles, vmKTVTable, FMainPanes->VehiclesSearch(), FMainPanes->VehiclesKTV(), FMainPanes->VehiclesTable());
}

void TMain::tbParkingListTypeKTVClick() {
  SwitchView(lgParking, vmKTV, FMainPanes->ParkingSearch(), FMainPanes->ParkingKTV(), FMainPanes->ParkingTable());
}

void TMain::tbParkingListTypeTableClick() {
  SwitchView(lgParking, vmKTVTable, FMainPanes->ParkingSearch(), FMainPanes->ParkingKTV(), FMainPanes->ParkingTable());
}

void TMain::UpdateTheme(bool AClearCaches) {
  TDMMain* DM = DMMain();
  const bool Dark = DM->IsDarkMode();
  FFillColor = Dark ? 0xFF000000 : 0xFFFFFFFF;
  QPalette P = palette();
  P.setColor(QPalette::Window, QColor::fromRgba(FFillColor));
  setPalette(P);
  setAutoFillBackground(true);
  const QString StyleFile = KTV::Files::GetResourcesDir(QStringLiteral("styles")) +
                            (Dark ? QStringLiteral("base_dark.qss") : QStringLiteral("base_light.qss"));
  const QString Sheet = ReadStyleSheet(StyleFile);
  if (!Sheet.isEmpty()) setStyleSheet(Sheet);
  else CodeSite.SendError(QStringLiteral("Main: style missing: %1").arg(StyleFile));
  // Every list but the sale service's follows the appearance.
  for (const TListInstance& I : MainWindowListInstances())
    if (I.Group != lgFlinkmarkt) DataList(I.Group, I.Index)->SetTheme(Dark ? pdtDark : pdtLight);
  if (FOverviewPage) FOverviewPage->AppearanceChanged();
  if (AClearCaches) DM->ClearCaches(false, false, false);
}

// ---------------------------------------------------------------------------
// Layout

namespace {

// The five browser columns: column, activity indicator, button group, and
// where the pane's toolbar holds the browser's buttons ("Zurück",
// "Vorwärts", "Neu laden") in a group of their own, that group: without a
// column they would move a browser nobody sees, so they go with it. (The
// other panes' toolbars hold the column's button group itself.)
const struct {
  const char* Column;
  const char* Indicator;
  const char* Buttons;
  const char* ToolbarButtons;
} BrowserColumns[] = {
    {"pCarsRight", "aniCarsBrowser", "lCarsButtons3", "lCarsButtons3b"},
    {"pParkingRight", "aniParkingBrowser", "lParkingPlaceButtons2", "lParkingPlaceButtons2b"},
    {"pParallelSearchRight", "aniParallelSearch", "lPSButtons3", nullptr},
    {"pPRVehiclesRight", "aniPriceRanking", "lPRButtons3", nullptr},
    {"pTPVehiclesRight", "aniTopOffers", "Layout14", nullptr},
};
// A hidden column keeps this width.
constexpr int HiddenColumnWidth = 12;
// The key of the dealer's width of the browser columns beside the window's
// frame.
const QString BrowserColumnsKey = QStringLiteral("browsercolumns");
// The indicator's distance from the column's right edge.
constexpr int IndicatorInset = 28;
// The wait between a resize and the re-layout.
constexpr int RelayoutDelayMs = 200;
// How far the lists and tables move right while the narrow menu is shown
// over them: the shown menu's width less the collapsed one.
constexpr int ShownMenuInset = 157;
// The tables' top in the row of menu and panes (below the panes' header).
constexpr int NativeTableTop = 57;
// The height of the one-card lists under the native tables.
constexpr int OneCardListHeight = 140;
// The sheets' slide from the top edge.
constexpr int SheetSlideMs = 200;

// The size a stand's form has of its own: the size a layout would give it.
QSize FormSize(const QWidget* AForm) {
  if (!AForm) return {};
  const QSize Hint = AForm->sizeHint();
  return Hint.isValid() ? Hint.expandedTo(AForm->minimumSize()).boundedTo(AForm->maximumSize()) : AForm->size();
}

// The fill of a stand's layer: background dims what lies below, the panel is
// solid.
void SetStandFill(QWidget* AWidget, quint32 AFill, int AAlpha) {
  AWidget->setProperty("Fill", AFill);
  QColor Color = QColor::fromRgba(AFill);
  Color.setAlpha(AAlpha);
  QPalette P = AWidget->palette();
  P.setColor(QPalette::Window, Color);
  AWidget->setPalette(P);
  AWidget->setAutoFillBackground(true);
}

void ApplyStandColours(TStandEntry* AEntry) {
  const bool Dark = DMMain()->IsDarkMode();
  const quint32 Fill = StandFill(Dark);
  SetStandFill(AEntry->Background(), Fill, 128);
  SetStandFill(AEntry->ContentBackground(), Fill, 255);
  // The window's style sheet paints the panel's fill over the palette, and
  // labels, check boxes and group captions of the form that take no colour
  // of their own stay readable on it; the page of a scroll area in the form
  // shows the panel instead of the system's window colour.
  QWidget* Content = AEntry->ContentBackground();
  Content->setAttribute(Qt::WA_StyledBackground);
  // A thin edge sets the panel off from what lies below, also from another
  // panel of the same fill (a frame over a sheet).
  Content->setStyleSheet(QStringLiteral("QWidget#content_background { background-color: %1; border: 1px solid %3; }\n"
                                        "QWidget#content_background QLabel, QWidget#content_background QCheckBox,\n"
                                        "QWidget#content_background QRadioButton,\n"
                                        "QWidget#content_background QGroupBox { color: %2; }\n"
                                        "QWidget#content_background QScrollArea,\n"
                                        "QWidget#content_background QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }")
                             .arg(QColor::fromRgba(Fill).name(), Dark ? QStringLiteral("#F0F0F0") : QStringLiteral("#101010"),
                                  Dark ? QStringLiteral("#4A4A4A") : QStringLiteral("#B8B8B8")));
  // The form keeps its own size inside the panel.
  if (QWidget* Form = AEntry->Widget()) AEntry->ContentBackground()->layout()->setAlignment(Form, Qt::AlignCenter);
}

}  // namespace

void TMain::BuildLayout() {
  // The lists under the native tables show one card.
  DataList(lgRankedCars, 0)->setFixedHeight(OneCardListHeight);
  DataList(lgTopOffers, 0)->setFixedHeight(OneCardListHeight);
  // The overview's stand-in for the area the shown narrow menu covers.
  FOverviewTmp = NamedWidget(FMainPanes->Pane(tiOverview), "reOverviewTmp");
  FOverviewTmp->setAutoFillBackground(true);
  FOverviewTmp->hide();
  connect(FNavigation->SideMenu(), &TSideMenu::StartShowing, this, &TMain::mvMainStartShowing);
  connect(FNavigation->SideMenu(), &TSideMenu::StartHiding, this, &TMain::mvMainStartHiding);
  connect(FNavigation->SideMenu(), &TSideMenu::Hidden, this, &TMain::mvMainHidden);
  connect(FSheetStand, &TFormStand::BeforeShow, this, &TMain::SheetStandBeforeShow);
  connect(FPopupStand, &TFormStand::BeforeShow, this, &TMain::PopupStandBeforeShow);
  connect(FNotificationStand, &TFormStand::BeforeShow, this, &TMain::NotificationStandBeforeShow);
  connect(FSheetStand, &TFormStand::AfterHide, this, &TMain::SheetStandAfterHide);
  connect(FPopupStand, &TFormStand::AfterHide, this, &TMain::SheetStandAfterHide);
  connect(FNotificationStand, &TFormStand::AfterHide, this, &TMain::NotificationStandAfterHide);
  // A pane that is not shown gets its size only when it is: its table
  // follows the data area's size whenever that changes.
  for (const char* Area : {"pPRgrpData", "pTPgrpData"}) Named<QWidget>(Area)->installEventFilter(this);
  // One re-layout for a burst of resizes, on the main thread.
  FResizeTimer.setSingleShot(true);
  FResizeTimer.setTimerType(Qt::PreciseTimer);
  FResizeTimer.setInterval(RelayoutDelayMs);
  connect(&FResizeTimer, &QTimer::timeout, this, [this] {
    if (TDMMain* DM = DMMain()) DM->RunGuarded([DM] { DM->LayoutRules().UMAFTER_RESIZE(); });
    // Resizes during the re-layout start nothing.
    FResizePending = false;
  });
  // The menu lies over the panes and the tables. Its groups keep the
  // panel's width: the collapsed pane cuts them off after their icons
  // instead of squeezing captions and badges into 36 pixels.
  FNavigation->MenuLayout()->setFixedWidth(MenuWidth);
  FNavigation->SideMenu()->raise();
}

void TMain::UpdateMenuCaptions() {
  // The collapsed pane shows the group icons alone: a caption's first
  // letters beside them would read as garbage.
  const bool Collapsed = FNavigation->SideMenu()->Mode() == TSideMenu::NavigationPane && !FNavigation->SideMenu()->IsShown();
  FNavigation->MenuLayout()->setStyleSheet(Collapsed ? QStringLiteral("QLabel#text { color: transparent; }") : QString());
}

void TMain::resizeEvent(QResizeEvent* AEvent) {
  QMainWindow::resizeEvent(AEvent);
  // The menu slides back first: its own width changes never come here.
  if (FNavigation->SideMenu()->IsShown()) HideMenu();
  if (FResizePending) return;
  FResizePending = true;
  FResizeTimer.start();
}

void TMain::SetSideMenuMode(bool APanel) {
  FMenuShown = false;
  FNavigation->SideMenu()->SetMode(APanel ? TSideMenu::Panel : TSideMenu::NavigationPane, MenuWidth,
                     TSideMenu::DefaultCollapsedWidth);
  UpdateMenuCaptions();
}

void TMain::SetListMargins(QWidget* AGroup, int ALeft) {
  if (!AGroup || !AGroup->layout()) return;
  // The lists fill their group one above the other: the group's left margin
  // is every list's.
  QMargins M = AGroup->layout()->contentsMargins();
  M.setLeft(ALeft);
  AGroup->layout()->setContentsMargins(M);
  AGroup->layout()->activate();
  for (TKTVDataList* L : AGroup->findChildren<TKTVDataList*>(Qt::FindDirectChildrenOnly)) L->UpdateIntBounds();
}

void TMain::SetMenuListMargins(int ALeft) {
  for (const char* Group : {"pgrpCars", "pgrpAuctions", "pgrpParkingPlace", "pgrpParallelSearch"})
    SetListMargins(Named<QWidget>(Group), ALeft);
}

void TMain::PlaceTables(int AX, int AWidthLess) {
  for (const auto& [Table, Group, List] : {std::tuple{FMainPanes->PriceRankingTable(), "pPRgrpData", DataList(lgRankedCars, 0)},
                                            std::tuple{FMainPanes->TopOffersTable(), "pTPgrpData", DataList(lgTopOffers, 0)}}) {
    const QWidget* Area = Named<QWidget>(Group);
    Table->setGeometry(AX, NativeTableTop, Area->width() - AWidthLess, Area->height() - List->height());
  }
}

void TMain::PlaceNativeTables() {
  PlaceTables(FNavigation->SideMenu()->CurrentWidth() + 1, 0);
}

void TMain::FollowDataArea() {
  // Where the side menu's last event left the tables.
  if (FNavigation->SideMenu()->Mode() == TSideMenu::NavigationPane && FNavigation->SideMenu()->IsShown()) PlaceTables(MenuWidth + 1, ShownMenuInset);
  else if (FNavigation->SideMenu()->Mode() == TSideMenu::NavigationPane) PlaceTables(TSideMenu::DefaultCollapsedWidth + 1, 0);
  else PlaceTables(MenuWidth + 1, 0);
}

void TMain::mvMainStartShowing() {
  FOverviewTmp->setGeometry(0, 0, ShownMenuInset, FMainPanes->Pane(tiOverview)->height());
  FOverviewTmp->show();
  FOverviewTmp->raise();
  SetMenuListMargins(ShownMenuInset);
  PlaceTables(MenuWidth + 1, ShownMenuInset);
  UpdateMenuCaptions();
}

void TMain::mvMainStartHiding() {
  FOverviewTmp->hide();
  PlaceTables(TSideMenu::DefaultCollapsedWidth + 1, 0);
}

void TMain::mvMainHidden() {
  SetMenuListMargins(0);
  UpdateMenuCaptions();
}

int TMain::PanesWidth() {
  // The row less the menu's place: the panes' share even while a page's
  // minimum would make the stack wider than the window.
  return FMainPanes->MainPanel()->width() - FNavigation->MenuSlot()->width();
}

void TMain::ConnectColumnHandles() {
  // The dealer's width of the browser columns, from an earlier run.
  TMainLayoutRules& Rules = DMMain()->LayoutRules();
  if (const int Kept = TFormStates::ReadNumber(*this, BrowserColumnsKey, 0); Kept > 0) Rules.SetDealerColumnsWidth(Kept);
  const auto Keep = [this] { TFormStates::WriteNumber(*this, BrowserColumnsKey, DMMain()->LayoutRules().DealerColumnsWidth()); };
  for (const auto& C : BrowserColumns) {
    auto* Handle = Named<QWidget>(C.Column)->findChild<TBrowserColumnHandle*>(QString(), Qt::FindDirectChildrenOnly);
    if (!Handle) continue;
    Handle->OnDrag = [](int AWidth) {
      if (TDMMain* DM = DMMain()) DM->LayoutRules().SetDealerColumnsWidth(AWidth);
    };
    Handle->OnDragEnd = [Keep](int) { Keep(); };
    // The width goes back to the window's size.
    Handle->OnReset = [Keep] {
      if (TDMMain* DM = DMMain()) DM->LayoutRules().SetDealerColumnsWidth(0);
      Keep();
    };
  }
}

bool TMain::BrowserColumnsShown() {
  return !Named<QWidget>("pCarsRight")->isHidden();
}

void TMain::ShowBrowserColumns(int AWidth) {
  for (const auto& C : BrowserColumns) {
    auto* Column = Named<QWidget>(C.Column);
    Column->setFixedWidth(AWidth);
    Column->show();
    // The indicator is the column's child: its X in the column is the
    // column's X + width - 28 in the pane.
    auto* Indicator = Named<QWidget>(C.Indicator);
    Indicator->move(AWidth - IndicatorInset, Indicator->y());
    Named<QWidget>(C.Buttons)->show();
    if (C.ToolbarButtons)
      if (auto* Group = Named<QWidget>(C.ToolbarButtons)) Group->show();
  }
}

void TMain::HideBrowserColumns() {
  for (const auto& C : BrowserColumns) {
    auto* Column = Named<QWidget>(C.Column);
    Column->hide();
    Column->setFixedWidth(HiddenColumnWidth);
    Named<QWidget>(C.Buttons)->hide();
    if (C.ToolbarButtons)
      if (auto* Group = Named<QWidget>(C.ToolbarButtons)) Group->hide();
  }
}

void TMain::RepaintPanes() {
  FMainPanes->Tabs()->update();
}

// ---------------------------------------------------------------------------
// Stands

bool TMain::IsParallelSearchForm(const QWidget* AForm) {
  return AForm && AForm->objectName() == QLatin1String("KFZParallelSearch");
}

TStandEntry* TMain::ShownEntry(TFormStand* AStand) const {
  const QList<TStandEntry*> Entries = AStand->Entries();
  for (auto It = Entries.crbegin(); It != Entries.crend(); ++It)
    if ((*It)->IsShown()) return *It;
  return nullptr;
}

void TMain::ApplySheetGeometry(TStandEntry* AEntry, bool AAnimate) {
  const TSheetGeometry G = SheetGeometry(FMainPanes->Base()->size(), FormSize(AEntry->Widget()));
  QWidget* Content = AEntry->ContentBackground();
  if (auto* Old = Content->findChild<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
    Old->stop();
    delete Old;
  }
  AEntry->SetMargins(G.Margins);
  if (!AAnimate || G.Height <= 0) return;
  // The sheet slides down from the top edge to its height.
  const QRect Final = Content->geometry();
  auto* Slide = new QPropertyAnimation(Content, "geometry", Content);
  Slide->setDuration(SheetSlideMs);
  Slide->setEasingCurve(QEasingCurve::OutCubic);
  Slide->setStartValue(Final.translated(0, -G.Height));
  Slide->setEndValue(Final);
  Content->setGeometry(Final.translated(0, -G.Height));
  Slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void TMain::SheetStandBeforeShow(TStandEntry* AEntry) {
  ApplyStandColours(AEntry);
  ApplySheetGeometry(AEntry, true);
  if (IsParallelSearchForm(AEntry->Widget())) FBrowser->SetShown(false);
}

void TMain::PopupStandBeforeShow(TStandEntry* AEntry) {
  ApplyStandColours(AEntry);
  const TPopupGeometry G = PopupGeometry(FMainPanes->Base()->size(), FormSize(AEntry->Widget()));
  AEntry->SetMargins(G.Margins);
  if (IsParallelSearchForm(AEntry->Widget())) FBrowser->SetShown(false);
}

void TMain::NotificationStandBeforeShow(TStandEntry* AEntry) {
  ApplyStandColours(AEntry);
  ApplySheetGeometry(AEntry, true);
  if (CurrentTab() == tiOverview) FBrowser->SetShown(false);
}

void TMain::SheetStandAfterHide(TStandEntry* AEntry) {
  if (IsParallelSearchForm(AEntry->Widget()) || DMMain()->LayoutRules().OwnBrowser()) FBrowser->SetShown(true);
  RestoreParkedPageLater();
}

void TMain::RestoreParkedPageLater() {
  QTimer::singleShot(0, this, [this] {
    TDMMain* DM = DMMain();
    if (!DM || !FBrowser->IsShown() || ShownEntry(FSheetStand) || ShownEntry(FPopupStand)) return;
    DM->RestoreParkedPage();
  });
}

void TMain::NotificationStandAfterHide(TStandEntry* /*AEntry*/) {
  if (CurrentTab() == tiOverview) FBrowser->SetShown(true);
}

void TMain::CenterSheet() {
  if (TStandEntry* Entry = ShownEntry(DefaultStand())) ApplySheetGeometry(Entry, false);
}

void TMain::CenterNotification() {
  if (TStandEntry* Entry = ShownEntry(FNotificationStand)) ApplySheetGeometry(Entry, false);
}

// ---------------------------------------------------------------------------
// Commands that open dialogs

void TMain::ConnectLaunchers() {
  connect(Named<QAction>("acShowProperties"), &QAction::triggered, this, [this] { acShowPropertiesExecute(); });
  connect(Named<QAction>("acShowAbout"), &QAction::triggered, this, [this] { acShowAboutExecute(); });
  connect(Named<QAction>("acShowHelp"), &QAction::triggered, this, [this] { acShowHelpExecute(); });
  connect(Named<QAction>("acShowSystemStatus"), &QAction::triggered, this, [this] { acShowSystemStatusExecute(); });
  connect(Named<QAction>("acShowRemoteTool"), &QAction::triggered, this, [this] { acShowRemoteToolExecute(); });
}

void TMain::acShowPropertiesExecute() {
  if (isFullScreen()) {
    showNormal();
    raise();
    activateWindow();
  }
  if (FSettingsOpen) return;
  DMMain()->BrowserToBlank(false);
  FSettingsOpen = true;
  const bool Opened = FDialogFactory->ShowSettings(this, [this] {
    FSettingsOpen = false;
    if (TDMMain* DM = DMMain()) {
      DM->ReloadProperties();
      // The setting may have shown or hidden the counters.
      DM->UpdateVehicleCounter();
    }
  });
  if (!Opened) FSettingsOpen = false;
}

void TMain::acShowAboutExecute() {
  DMMain()->BrowserToBlank(false);
  FDialogFactory->ShowAbout(this);
}

void TMain::acShowHelpExecute() {
  KTV::Process::OpenURL(TServiceConfig::Service(QStringLiteral("help")));
}

void TMain::acShowSystemStatusExecute() {
  DMMain()->BrowserToBlank(false);
  ShowSystemStatus();
}

void TMain::ShowSystemStatus() {
  // Shown already: it stays as it is (CloseAllSheets would close it too).
  if (FSystemInfo)
    for (TStandEntry* E : DefaultStand()->Entries())
      if (E->Widget() == FSystemInfo && E->IsShown()) return;
  if (CurrentTab() == tPriceRanking || CurrentTab() == tiTopOffers) OverviewClick();
  FBrowser->SetShown(false);
  CloseAllSheets();
  FSystemInfo = FDialogFactory->ShowSystemInfo(*DefaultStand());
}

void TMain::acShowRemoteToolExecute() {
  if (!FDeps.StartRemoteTool()) ShowRemoteToolDownload();
}

void TMain::ShowRemoteToolDownload() {
  FDialogFactory->ShowRemoteSupportDownload(this);
}

// ---------------------------------------------------------------------------
// Sheets and the lists' row events

const QList<const char*>& TMain::SheetClassNames() {
  static const QList<const char*> GNames{
      "TKFZNewMask",        "TTumbrilNewMask",     "TTruckSmallNewMask", "TTruckBigNewMask",  "TTrailerNewMask",
      "TTractorNewMask",    "TCamperNewMask",      "TBikeNewMask",       "TKFZEditMask",      "TTumbrilEditMask",
      "TTruckSmallEditMask", "TTruckBigEditMask",  "TTrailerEditMask",   "TTractorEditMask",  "TCamperEditMask",
      "TBikeEditMask",      "TKFZParallelSearch",  "TReport",            "TSystemInfo",       "TRouteFinder",
      "TViewLocation",      "TRailInfo",           "TDAT"};
  return GNames;
}

void TMain::CloseAllSheets() {
  for (const char* Name : SheetClassNames()) DefaultStand()->CloseAll(Name);
}

TStandEntry* TMain::ShowSheet(const char* AClassName, const TSheetData& AData, TFormStand* AStand,
                              const std::function<void(QWidget* AForm)>& AAfterShow) {
  const TSheetFormClass* Registered = TSheetForms::Find(QLatin1String(AClassName));
  if (!Registered || !Registered->Create) {
    CodeSite.SendError(QStringLiteral("Main: no sheet form registered for %1").arg(QLatin1String(AClassName)));
    return nullptr;
  }
  // A copy: a form's start may register classes.
  return ShowSheetOf(AClassName, TSheetFormClass(*Registered), AData, AStand ? AStand : DefaultStand(), AAfterShow);
}

TStandEntry* TMain::ShowSheetOf(const char* AClassName, const TSheetFormClass& AClass, const TSheetData& AData,
                                TFormStand* AStand, const std::function<void(QWidget* AForm)>& AAfterShow) {
  // A sheet is never shown twice; the one shown keeps what the dealer did
  // in it (closing it with the others would throw that away).
  if (TStandEntry* Shown = AStand->Find(AClassName); Shown && Shown->IsShown()) return nullptr;
  if (CurrentTab() == tPriceRanking || CurrentTab() == tiTopOffers) OverviewClick();
  DMMain()->BrowserToBlank(false);
  if (FBrowser->IsShown()) FBrowser->SetShown(false);
  CloseAllSheets();
  TStandEntry* Entry = AStand->Find(AClassName);
  QWidget* Form = Entry ? Entry->Widget() : AClass.Create(FMainPanes->Base());
  if (!Form) return nullptr;
  if (AClass.HandOver) AClass.HandOver(Form, AData);
  Entry = AStand->Show(Form);
  if (AAfterShow) AAfterShow(Form);
  if (AClass.Init) AClass.Init(Form, Entry);
  return Entry;
}

TStandEntry* TMain::ShowWaitStatusSheet() {
  TSheetFormClass WaitStatus;
  WaitStatus.Create = [](QWidget* AParent) -> QWidget* { return new TWaitStatus(AParent); };
  WaitStatus.Init = [](QWidget* AForm, TStandEntry* AEntry) { static_cast<TWaitStatus*>(AForm)->FI = AEntry; };
  return ShowSheetOf("TWaitStatus", WaitStatus, std::monostate(), SheetStand());
}

void TMain::ShowLocationSheet(const TLocationEntry& ALocation) {
  ShowSheet("TViewLocation", ALocation);
}

void TMain::ShowRouteSheet(const TRouteEntry& ARoute) {
  ShowSheet("TRouteFinder", ARoute);
}

void TMain::ShowRailInfoSheet(const QString& ACityFrom, const QString& ACityTo) {
  ShowSheet("TRailInfo", TRailCities{ACityFrom, ACityTo});
}

void TMain::ShowDATSheet(const TKFZDataEntry* AEntry) {
  // The sheet opens with the keyboard on its close button (the stand's
  // first stop), away from the car's card.
  ShowSheet("TDAT", static_cast<const TDataEntry*>(AEntry));
}

QString TMain::ReportNeedsMetalOffText() {
  return QStringLiteral("Um die Kaufbestätigung nutzen zu können, deaktivieren Sie bitte die Option "
                        "\"Metal2 API verwenden\" in den Einstellungen (Erweitert).\n\n"
                        "Bitte starten Sie danach Varnok Zuro erneut.");
}

void TMain::ShowReportSheet(const TDataEntry* AEntry) {
  TDMMain* DM = DMMain();
  if (DM->CurrentProperties().EnableMetal2API || (FDeps.Metal2AtStart && FDeps.Metal2AtStart())) {
    if (IDialogs* Dialogs = DM->Dialogs())
      Dialogs->Show(TDialogKind::Information, ReportNeedsMetalOffText(), TDialogButton::Ok, {});
    return;
  }
  ShowSheet("TReport", AEntry);
}

TStandEntry* TMain::ShowParallelSearchSheet(const TKFZSearchEntry* ASearch) {
  const char* Name = TParallelSearchFormAccess::FormClass;
  const TSheetFormClass* Registered = TSheetForms::Find(QLatin1String(Name));
  if (!Registered || !Registered->Create) {
    CodeSite.SendError(QStringLiteral("Main: no sheet form registered for %1").arg(QLatin1String(Name)));
    return nullptr;
  }
  TSheetFormClass Class(*Registered);
  // The form takes the search before it is shown; the caller's stays his.
  Class.HandOver = [ASearch](QWidget* AForm, const TSheetData&) {
    if (ASearch) TParallelSearchFormAccess::LoadSearch(AForm, *ASearch);
  };
  return ShowSheetOf(Name, Class, std::monostate(), DefaultStand(),
                     [](QWidget* AForm) { TParallelSearchFormAccess::DoInit(AForm); });
}

void TMain::ShowParallelSearchCount(const QString& AText) {
  if (FParallelPane) FParallelPane->ShowHitsCount(AText);
}

void TMain::RaiseDownloadPicture(TKTVDataListModel* AList, int AIndex, const QString& AURL) {
  for (const TListInstance& I : MainWindowListInstances()) {
    TKTVDataList* List = DataList(I.Group, I.Index);
    if (!List || &List->Model() != AList) continue;
    if (AIndex < 0 || AIndex >= List->Items().Count()) return;
    emit List->OnDownloadPicture(List->SenderOf(AIndex, rskRowModel), AURL);
    return;
  }
}

void TMain::VehiclesOnTelephoneClick(const TRowSender& ASender) {
  if (ASender.Kind == rskRowModel) TVehicleRowActions::CallSeller(TVehicleRowActions::RowOf(ASender));
}

void TMain::ParkingTelephoneClick(const TRowSender& ASender) {
  VehiclesOnTelephoneClick(ASender);
}

void TMain::CarsListChange(TKTVDataList* AList) {
  if (OnCarsListChange) OnCarsListChange(AList);
}

void TMain::VehiclesOnDownloadPicture(const TRowSender& ASender, const QString& AURL) {
  TVehicleRowActions::DownloadPicture(TVehicleRowActions::RowOf(ASender), AURL, DMMain()->IsDarkMode());
}

void TMain::ParkingPlaceOnDownloadPicture(const TRowSender& ASender, const QString& AURL) {
  TVehicleRowActions::DownloadPicture(TVehicleRowActions::RowOf(ASender), AURL, false);
}
