/*
 * Builds the vehicles pane's actions, toolbar groups and menus inside the main window and handles
 * the events of its lists, one per vehicle type. The pane adds its parts by object name, so the
 * actions must exist before toolbar and menus are built. Clicks on a row lead to the browser and
 * its history, row buttons act after a delay or through a selection, and the actions work on
 * CurrentList. Parking moves from a list to the parking list of the same type. updateActions
 * brings the enabled states in line with selection, rows and browser.
 */
#include "KTV.OSX.GUI.Panes.Vehicles.h"

#include "KTV.App.Browser.h"
#include "KTV.App.BrowserClick.h"
#include "KTV.App.Clock.h"
#include "KTV.App.Messages.h"
#include "KTV.App.RowActions.h"
#include "KTV.Browser.History.h"
#include "KTV.Data.Properties.h"
#include "KTV.DataList.Items.h"
#include "KTV.VehicleTypes.h"
#include "ktvexpender.h"
#include "uDMMain.h"
#include "uMain.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// Object name and caption of an action. BuildActions goes through these entries first and creates
// the actions that the handler table then refers to.
struct TActionText {
  const char* Name;
  const char* Text;
};

// alVehicles and alCarsBrowser.
constexpr TActionText ActionTexts[] = {
    {"acVehiclesOpenHP", "Öffnen"},
    {"acVehiclesMakeCall", "Anrufen"},
    {"acVehiclesPark", "Parken"},
    {"acVehiclesDelete", "Löschen"},
    {"acVehiclesParkAll", "Alle parken"},
    {"acVehiclesDeleteAll", "Alle löschen"},
    {"acVehiclesShowPosition", "Standort anzeigen"},
    {"acVehiclesRoute", "Route planen"},
    {"acVehiclesRailInfo", "Bahnverbindung anzeigen"},
    {"acVehiclesSendConfirmation", "Kaufbestätigung senden"},
    {"acVehiclesDAT", "DAT Gebrauchtfahrzeugwert"},
    {"acVehiclesPrint", "Drucken"},
    {"acVehiclesExtras", "Extras"},
    {"acCarsBrowserBack", "Zurück"},
    {"acCarsBrowserForward", "Vorwärts"},
    {"acCarsBrowserRefresh", "Neu laden"},
};

using THandler = void (TVehiclesPane::*)();

// Connects an action, by the same object name, with the member function it runs.
struct TActionHandler {
  const char* Name;
  THandler Handler;
};

// Each name here must also stand in ActionTexts or already exist in the window, because
// BuildActions looks it up to connect it and creates nothing at that point.
const TActionHandler ActionHandlers[] = {
    {"acVehiclesOpenHP", &TVehiclesPane::acVehiclesOpenHPExecute},
    {"acVehiclesMakeCall", &TVehiclesPane::acVehiclesMakeCallExecute},
    {"acVehiclesPark", &TVehiclesPane::acVehiclesParkExecute},
    {"acVehiclesDelete", &TVehiclesPane::acVehiclesDeleteExecute},
    {"acVehiclesParkAll", &TVehiclesPane::acVehiclesParkAllExecute},
    {"acVehiclesDeleteAll", &TVehiclesPane::acVehiclesDeleteAllExecute},
    {"acVehiclesShowPosition", &TVehiclesPane::acVehiclesShowPositionExecute},
    {"acVehiclesRoute", &TVehiclesPane::acVehiclesRouteExecute},
    {"acVehiclesRailInfo", &TVehiclesPane::acVehiclesRailInfoExecute},
    {"acVehiclesSendConfirmation", &TVehiclesPane::acVehiclesSendConfirmationExecute},
    {"acVehiclesDAT", &TVehiclesPane::acVehiclesDATExecute},
    {"acVehiclesPrint", &TVehiclesPane::acVehiclesPrintExecute},
    {"acVehiclesExtras", &TVehiclesPane::acVehiclesExtrasExecute},
    {"acCarsBrowserBack", &TVehiclesPane::acCarsBrowserBackExecute},
    {"acCarsBrowserForward", &TVehiclesPane::acCarsBrowserForwardExecute},
    {"acCarsBrowserRefresh", &TVehiclesPane::acCarsBrowserRefreshExecute},
};

// Key under which a list's pages are kept in the browser history: a list named "lstCars" gives
// "V:lstCars". Item clicks add under this key and "Alle löschen" clears by it, so both must build
// it here, and a list's object name must not change in between.
QString HistoryKey(const TKTVDataList* AList) {
  return QStringLiteral("V:") + AList->objectName();
}

}  // namespace

// The order matters: toolbar and menus take the actions by name, and the final updateActions needs
// them as well. Expander, list area and browser are optional; where one is missing, its connection
// is left out.
TVehiclesPane::TVehiclesPane(TMain& AMain) : QObject(&AMain), FMain(AMain), FClickWork(this) {
  setObjectName(QStringLiteral("VehiclesPane"));
  BuildActions();
  BuildToolbar();
  BuildMenus();
  ForEachVehicleType([this](auto AType) { BindList(FMain.DataList(lgVehicles, int(decltype(AType)::Type))); });
  // The main window reports list changes through this single callback, and assigning it replaces
  // an earlier one. The lists' own OnListChanged signal ends in the same method, see BindList.
  FMain.OnCarsListChange = [this](TKTVDataList* AList) { CarsListChange(AList); };
  if (TKTVExpander* Group = FMain.Expander(1))
    connect(Group, &TKTVExpander::OnExpandChange, this, [this] { VehiclesOnExpand(); });
  if (auto* Area = FMain.findChild<QWidget*>(QStringLiteral("pgrpCars"))) Area->installEventFilter(this);
  if (IBrowserView* Browser = FMain.Browser())
    connect(Browser->Events(), &TBrowserEvents::HistoryChanged, this, [this] { updateActions(); });
  // Numbers refetched after a click arrive later than the click itself, so the actions are brought
  // up to date again then.
  connect(&FClickWork, &TItemClickWork::NumbersApplied, this, [this] { updateActions(); });
  updateActions();
}

// Only direct children of the window are searched, which is why BuildActions gives new actions the
// window as parent. A name that does not exist gives null.
QAction* TVehiclesPane::Action(const char* AName) const {
  return FMain.findChild<QAction*>(QLatin1String(AName), Qt::FindDirectChildrenOnly);
}

// Two passes: the first makes sure that every action exists and has its caption, the second
// connects the handlers. An action found in the window is kept, so buttons already showing it stay
// valid.
void TVehiclesPane::BuildActions() {
  for (const TActionText& T : ActionTexts) {
    QAction* A = Action(T.Name);
    // The two entries of the extras popup exist with the window already.
    if (!A) {
      A = new QAction(&FMain);
      A->setObjectName(QLatin1String(T.Name));
    }
    // The literals hold umlauts in UTF-8; read as Latin-1 they would show wrong characters.
    A->setText(QString::fromUtf8(T.Text));
  }
  for (const TActionHandler& H : ActionHandlers)
    connect(Action(H.Name), &QAction::triggered, this, [this, Handler = H.Handler] { (this->*Handler)(); });
}

void TVehiclesPane::BuildToolbar() {
  auto* Bar = FMain.findChild<QWidget*>(QStringLiteral("tbVehicles"));
  auto* Row = Bar ? qobject_cast<QHBoxLayout*>(Bar->layout()) : nullptr;
  // The groups are inserted by position, which needs the horizontal box layout; any other layout,
  // or no bar, ends the set-up here.
  if (!Row) return;
  if (auto* Search = Bar->findChild<QLineEdit*>(QStringLiteral("seVehiclesSearch"))) {
    Search->setPlaceholderText(QStringLiteral("Marke, Model etc."));
    // The search field is reached by mouse click and left out of the Tab order.
    Search->setFocusPolicy(Qt::ClickFocus);
    connect(Search, &QLineEdit::textChanged, this, &TVehiclesPane::seVehiclesSearchChange);
  }
  // Button groups after the view switch, before the count.
  int At = 3;
  // Makes a box with one button per action and puts it at the next free position. The first call
  // inserts at 3 and leaves 4 for the second, so the order of the calls is the order on screen.
  const auto Group = [&](const char* AName, std::initializer_list<const char*> AActions) {
    auto* Box = new QWidget(Bar);
    Box->setObjectName(QLatin1String(AName));
    auto* Line = new QHBoxLayout(Box);
    Line->setContentsMargins(6, 0, 6, 0);
    Line->setSpacing(2);
    for (const char* Name : AActions) {
      auto* Button = new QToolButton(Box);
      // The button follows the action from now on in text, icon and enabled state; a press
      // triggers the action.
      Button->setDefaultAction(Action(Name));
      Button->setFocusPolicy(Qt::NoFocus);
      Line->addWidget(Button);
    }
    Row->insertWidget(At++, Box);
    return Box;
  };
  Group("lCarsButtons1", {"acVehiclesMakeCall", "acVehiclesPark", "acVehiclesDelete", "acVehiclesOpenHP"});
  Group("lCarsButtons2", {"acVehiclesParkAll", "acVehiclesDeleteAll"});
  // Back before forward, as every browser shows them.
  QWidget* Browser = Group("lCarsButtons3b", {"acCarsBrowserBack", "acCarsBrowserForward", "acCarsBrowserRefresh"});
  const struct {
    const char* Name;
    QStyle::StandardPixmap Icon;
  } Icons[] = {{"acCarsBrowserBack", QStyle::SP_ArrowBack},
               {"acCarsBrowserForward", QStyle::SP_ArrowForward},
               {"acCarsBrowserRefresh", QStyle::SP_BrowserReload}};
  for (const auto& I : Icons) Action(I.Name)->setIcon(Browser->style()->standardIcon(I.Icon));
  // Limited to the browser group's box, so the buttons of the other groups keep their text.
  for (auto* Button : Browser->findChildren<QToolButton*>()) Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // "Extras" runs its action, which blanks the browser before the popup opens.
  if (auto* Extras = Bar->findChild<QToolButton*>(QStringLiteral("tbVehiclesExtras"))) {
    // Without this, receivers connected to the button earlier would still run beside the action.
    disconnect(Extras, &QToolButton::clicked, nullptr, nullptr);
    Extras->setDefaultAction(Action("acVehiclesExtras"));
  }
}

// The menus hold the same QAction objects as the toolbar, so one call of setEnabled covers both.
// The three distance actions appear twice, in a menu of their own and in the "Extras" submenu.
void TVehiclesPane::BuildMenus() {
  FPopCarsDistance = new QMenu(&FMain);
  FPopCarsDistance->setObjectName(QStringLiteral("popCarsDistance"));
  for (const char* Name : {"acVehiclesShowPosition", "acVehiclesRoute", "acVehiclesRailInfo"})
    FPopCarsDistance->addAction(Action(Name));

  FPopVehicles = new QMenu(&FMain);
  FPopVehicles->setObjectName(QStringLiteral("popVehicles"));
  FPopVehicles->addAction(Action("acVehiclesOpenHP"));
  FPopVehicles->addSeparator();
  QMenu* Extras = FPopVehicles->addMenu(QStringLiteral("Extras"));
  for (const char* Name : {"acVehiclesShowPosition", "acVehiclesRoute", "acVehiclesRailInfo"})
    Extras->addAction(Action(Name));
  FPopVehicles->addSeparator();
  // "Ansicht" flips the current list between card and table view.
  FPopVehicles->addAction(QStringLiteral("Ansicht"), this, [this] {
    // Evaluated on each use, so the entry always refers to the list shown at that time. Any mode
    // other than vmKTV switches to the card view.
    if (CurrentList()->ViewMode() == vmKTV) FMain.acVehiclesListTypeTableExecute();
    else FMain.acVehiclesListTypeKTVExecute();
  });
  FPopVehicles->addSeparator();
  for (const char* Name : {"acVehiclesMakeCall", "acVehiclesSendConfirmation", "acVehiclesDAT"})
    FPopVehicles->addAction(Action(Name));
  FPopVehicles->addSeparator();
  FPopVehicles->addAction(Action("acVehiclesPrint"));
  FPopVehicles->addSeparator();
  FPopVehicles->addAction(Action("acVehiclesPark"));
  FPopVehicles->addAction(Action("acVehiclesDelete"));
  FPopVehicles->addSeparator();
  FPopVehicles->addAction(Action("acVehiclesParkAll"));
  FPopVehicles->addAction(Action("acVehiclesDeleteAll"));
}

// Meant to run once per list, as the constructor does; connecting a list twice would run its
// handlers twice per event. Telephone and picture requests are left to the main window.
void TVehiclesPane::BindList(TKTVDataList* AList) {
  connect(AList, &TKTVDataList::OnClick, this, &TVehiclesPane::VehiclesOnItemClick);
  connect(AList, &TKTVDataList::OnDblClick, this, &TVehiclesPane::VehiclesOnDblClick);
  connect(AList, &TKTVDataList::OnRemoveClick, this, &TVehiclesPane::VehiclesOnRemoveClick);
  connect(AList, &TKTVDataList::OnParkClick, this, &TVehiclesPane::VehiclesOnParkClick);
  connect(AList, &TKTVDataList::OnTelephoneClick, &FMain, &TMain::VehiclesOnTelephoneClick);
  connect(AList, &TKTVDataList::OnShowMarketplaceClick, this, &TVehiclesPane::VehiclesOnShowMarketplace);
  connect(AList, &TKTVDataList::OnProviderClick, this, &TVehiclesPane::VehiclesOnProviderClick);
  connect(AList, &TKTVDataList::OnMapsClick, this, &TVehiclesPane::VehiclesOnMapsClick);
  connect(AList, &TKTVDataList::OnRouteClick, this, &TVehiclesPane::VehiclesOnRouteClick);
  connect(AList, &TKTVDataList::OnTrailClick, this, &TVehiclesPane::VehiclesOnTrailClick);
  connect(AList, &TKTVDataList::OnDownloadPicture, &FMain, &TMain::VehiclesOnDownloadPicture);
  // The changed list is passed on, so that CarsListChange can tell whether it is the one on show.
  connect(AList, &TKTVDataList::OnListChanged, this, [this, AList] {
    CarsListChange(AList);
    updateActions();
  });
  // Selecting a row, by hand or from code, thereby updates the actions that need a selection.
  connect(&AList->Model(), &TKTVDataListModel::ItemIndexChanged, this, [this] { updateActions(); });
  AList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(AList, &QWidget::customContextMenuRequested, this,
          [this, AList](const QPoint& APos) { FPopVehicles->popup(AList->mapToGlobal(APos)); });
}

// Goes from the data module's active model to its index and from there to the list widget. A
// missing data module or a model without an index gives -1, which is replaced by 0, the first
// list.
TKTVDataList* TVehiclesPane::CurrentList() const {
  TDMMain* DM = DMMain();
  const int Index = DM ? DM->CarsActiveListToIndex(DM->CarsActiveList()) : -1;
  return FMain.DataList(lgVehicles, Index < 0 ? 0 : Index);
}

// Parking keeps the vehicle type: the number of the list's data type is the index of its
// counterpart in the parking group, so type 1 parks into parking list 1. No list gives null.
TKTVDataList* TVehiclesPane::ParkingListOf(const TKTVDataList* AList) const {
  return AList ? FMain.DataList(lgParking, int(AList->DataType())) : nullptr;
}

// ---------------------------------------------------------------------------
// The lists' events

void TVehiclesPane::VehiclesOnItemClick(const TRowSender& ASender) {
  // A click needs a list, a row with an ad and the data module; otherwise nothing happens, not
  // even the refetch.
  TKTVDataEntry* Row = TVehicleRowActions::RowOf(ASender);
  TDataEntry* Ad = Row ? Row->CarsData() : nullptr;
  TDMMain* DM = DMMain();
  if (!ASender.List || !Ad || !DM) return;
  // Done before the browser is looked at, so the row's numbers are refetched even when there is no
  // browser to show a page.
  FClickWork.NewClick();
  FClickWork.StartNumberRefetch(ASender.List, Row);

  IBrowserView* Browser = FMain.Browser();
  // The decision receives the last address as it was before this click. SetLastCarsUrl must stay
  // behind this call, or the ad's own address would be taken for the previous one.
  const TBrowserClickDecision D = DecideBrowserClick(
      BrowserClickRule(TBrowserClickPane::Vehicles), Ad, DM->Clock().Now(), FMain.WindowWidth(), DM->OwnBrowser(),
      DM->CurrentProperties().UseCachedBrowserView(), FMain.CurrentTab() == tiVehicles, DM->LastCarsUrl());
  if (!Browser) return;
  // The pane's last address is only ever the marketplace page's.
  if (D.Load && D.UpdateLastUrl && D.Page == TBrowserClickPage::Marketplace) DM->SetLastCarsUrl(Ad->URL());
  // The page is served first, since && works from left to right. An entry is added only if that
  // succeeded and the decision asks for it, with the address the browser then reports.
  if (FClickWork.ServeBrowserClick(D, *Ad, Browser) && D.RecordHistory && DM->BrowserHistory())
    DM->BrowserHistory()->AddHistoryItem(phtPrevious, HistoryKey(CurrentList()), Browser->Url());
}

// The event's row plays no part: the action opens from the current list.
void TVehiclesPane::VehiclesOnDblClick(const TRowSender&) {
  acVehiclesOpenHPExecute();
}

// Takes the row out of the list after the button delay. Unlike its counterpart in the parking pane
// it makes no call of its own to the database or file cache.
void TVehiclesPane::VehiclesOnRemoveClick(const TRowSender& ASender) {
  // The pressed row is named by its list and listing id now: by the time
  // the delay is over, rows may have come in above it or the type changed.
  TKTVDataEntry* Row = TVehicleRowActions::RowOf(ASender);
  if (!ASender.List || !Row || !Row->CarsData()) return;
  // Becomes null if the list is destroyed before the timer fires, which the lambda tests first.
  QPointer<TKTVDataList> List(ASender.List);
  const QString IntID = Row->CarsData()->IntID;
  // The pane is given as context although the lambda does not use it: if the pane goes first, the
  // call is dropped.
  QTimer::singleShot(RowButtonDelayMs, this, [List, IntID] {
    if (!List) return;
    // Looked up anew, since the row may have moved: pressed at index 2, it stands at 4 after two
    // insertions above it. A negative result means that it is gone, and nothing is deleted.
    const int Index = List->GetNodeByIntID(IntID);
    if (Index >= 0) List->DoDeleteRow(Index);
  });
}

// Parks the row whose button was pressed, not the selected one. As with removal, list and listing
// id are noted now and resolved after the delay.
void TVehiclesPane::VehiclesOnParkClick(const TRowSender& ASender) {
  TKTVDataEntry* Row = TVehicleRowActions::RowOf(ASender);
  if (!ASender.List || !Row || !Row->CarsData()) return;
  QPointer<TKTVDataList> List(ASender.List);
  const QString IntID = Row->CarsData()->IntID;
  QTimer::singleShot(RowButtonDelayMs, this, [this, List, IntID] {
    if (!List) return;
    const int Index = List->GetNodeByIntID(IntID);
    if (Index < 0) return;
    // ParkEntry parks the selected row: the pressed one is selected for it,
    // and the selection the dealer had comes back afterwards.
    TKTVDataEntry* Selected = List->SelectedItem();
    // Remembered by listing id, because parking can change the rows and an index would then point
    // to another vehicle.
    const QString SelectedID = Selected && Selected->CarsData() ? Selected->CarsData()->IntID : QString();
    List->SetItemIndex(Index);
    FMain.RowActions().ParkEntry(List, ParkingListOf(List));
    // Tested a second time, because the list may have been destroyed during ParkEntry.
    if (!List) return;
    // Example: B is selected and the button on A pressed. A is selected and parked, then B is
    // selected again. If A itself was selected, or nothing was, there is no earlier selection to
    // bring back.
    if (!SelectedID.isEmpty() && SelectedID != IntID) List->SetItemIndex(List->GetNodeByIntID(SelectedID));
    updateActions();
  });
}

// Shows the details only for events that come from a row model; a row without an ad is passed
// over.
void TVehiclesPane::VehiclesOnShowMarketplace(const TRowSender& ASender) {
  if (ASender.Kind != rskRowModel) return;
  TKTVDataEntry* Row = TVehicleRowActions::RowOf(ASender);
  if (Row && Row->CarsData() && DMMain()) DMMain()->ShowCarDetails(*Row->CarsData());
}

void TVehiclesPane::VehiclesOnProviderClick(const TRowSender& ASender, int) {
  VehiclesOnShowMarketplace(ASender);
}

// Lets a button in a row use an action that works on the selection: select first, then run. The
// other order would treat the vehicle selected before.
void TVehiclesPane::SelectAndRun(const TRowSender& ASender, void (TVehiclesPane::*AAction)()) {
  TKTVDataList* List = CurrentList();
  // The button's row is selected in the current list; a row of another list
  // has no place there.
  if (ASender.List != List || ASender.Index < 0) return;
  List->SetItemIndex(ASender.Index);
  (this->*AAction)();
}

void TVehiclesPane::VehiclesOnMapsClick(const TRowSender& ASender) {
  SelectAndRun(ASender, &TVehiclesPane::acVehiclesShowPositionExecute);
}

void TVehiclesPane::VehiclesOnRouteClick(const TRowSender& ASender) {
  SelectAndRun(ASender, &TVehiclesPane::acVehiclesRouteExecute);
}

void TVehiclesPane::VehiclesOnTrailClick(const TRowSender& ASender) {
  SelectAndRun(ASender, &TVehiclesPane::acVehiclesRailInfoExecute);
}

// The count label describes the list on show, so a change in a list of another type must not
// overwrite it. Null is accepted and ignored.
void TVehiclesPane::CarsListChange(TKTVDataList* AList) {
  if (!AList || AList != CurrentList()) return;
  FMain.SetCarsCountLabel(FMain.CountLabel(AList));
}

// ---------------------------------------------------------------------------
// The pane

bool TVehiclesPane::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // Watches without intercepting: the result of the base class, false, lets the area handle the
  // event itself.
  if (AEvent->type() == QEvent::Resize) VehiclesOnResize(qobject_cast<QWidget*>(AWatched));
  return QObject::eventFilter(AWatched, AEvent);
}

// Looks the area up by name and ignores the argument. A width at or below the minimum is set to
// the minimum; the event this raises finds the size unchanged and causes no further one.
void TVehiclesPane::VehiclesOnResize(QWidget*) {
  auto* Area = FMain.findChild<QWidget*>(QStringLiteral("pgrpCars"));
  if (Area && Area->width() <= MinListAreaWidth) Area->resize(MinListAreaWidth, Area->height());
}

// Makes sure that some list is active, the first one if need be, and then goes through the type
// button's handler, so opening the group and pressing the button have the same effect. The menu is
// laid out afterwards.
void TVehiclesPane::VehiclesOnExpand() {
  TDMMain* DM = DMMain();
  if (!DM) return;
  if (!DM->CarsActiveList()) DM->SetCarsActiveList(&FMain.DataList(lgVehicles, 0)->Model());
  const int Index = DM->CarsActiveListToIndex(DM->CarsActiveList());
  if (Index >= 0) FMain.CarsOnButtonClick(FMain.VehicleButton(Index));
  FMain.MenuOnResize(FMain.Expander(1));
  updateActions();
}

// Called at each change of the text, also when it is set from code; only the current list is
// filtered.
void TVehiclesPane::seVehiclesSearchChange(const QString& AText) {
  CurrentList()->SetSearchText(AText);
}

// ---------------------------------------------------------------------------
// Actions

void TVehiclesPane::acVehiclesOpenHPExecute() {
  // Open tells the list to ignore its next click.
  FMain.RowActions().Open(CurrentList());
}

void TVehiclesPane::acVehiclesMakeCallExecute() {
  TVehicleRowActions::CallSeller(CurrentList()->SelectedItem());
}

// Source and target come from the same list pointer, so both are of the same vehicle type.
void TVehiclesPane::acVehiclesParkExecute() {
  TKTVDataList* List = CurrentList();
  FMain.RowActions().ParkEntry(List, ParkingListOf(List));
}

void TVehiclesPane::acVehiclesDeleteExecute() {
  FMain.RowActions().DeleteEntry(CurrentList(), false);
}

void TVehiclesPane::acVehiclesParkAllExecute() {
  TDMMain* DM = DMMain();
  TKTVDataList* List = CurrentList();
  // Two texts go along, the question for parking all and the message for too many vehicles; the
  // counting itself is left to ParkAllEntries.
  FMain.RowActions().ParkAllEntries(DM->GetMSG(KTVMsg::ParkAllVehicles), DM->GetMSG(KTVMsg::ParkingTooMany), List,
                                    ParkingListOf(List));
}

// The list is fetched once and used for the rows as well as for the history key, so both steps
// concern the same vehicle type.
void TVehiclesPane::acVehiclesDeleteAllExecute() {
  TDMMain* DM = DMMain();
  TKTVDataList* List = CurrentList();
  FMain.RowActions().DeleteAllEntries(DM->GetMSG(KTVMsg::DeleteAllVehicles), List, false);
  if (TKTVBrowserHistory* History = DM->BrowserHistory()) {
    // Back and forward entries are kept apart and have to be cleared one by one; otherwise one
    // direction could still lead to pages of this list.
    History->ClearHistoryItems(phtPrevious, HistoryKey(List));
    History->ClearHistoryItems(phtNext, HistoryKey(List));
  }
  updateActions();
}

void TVehiclesPane::acVehiclesShowPositionExecute() {
  FMain.RowActions().ShowPosition(CurrentList());
}

void TVehiclesPane::acVehiclesRouteExecute() {
  FMain.RowActions().ShowRoute(CurrentList());
}

void TVehiclesPane::acVehiclesRailInfoExecute() {
  FMain.RowActions().ShowRailInfo(CurrentList());
}

void TVehiclesPane::acVehiclesSendConfirmationExecute() {
  FMain.RowActions().ShowConfirmation(CurrentList());
}

void TVehiclesPane::acVehiclesDATExecute() {
  // Closes the extras popup, from which the entry can be chosen, before the valuation appears. The
  // popup is found by name and may be absent.
  if (auto* Popup = FMain.findChild<QFrame*>(QStringLiteral("popVehiclesExtras"))) Popup->hide();
  FMain.RowActions().ShowValuation(lgVehicles);
}

void TVehiclesPane::acVehiclesPrintExecute() {
  FMain.RowActions().Print(CurrentList());
}

// Blanks the browser first, then opens the popup under its button. Without the popup only the
// blanking remains; without the button the popup opens where it last stood.
void TVehiclesPane::acVehiclesExtrasExecute() {
  if (TDMMain* DM = DMMain()) DM->BrowserToBlank(false);
  auto* Popup = FMain.findChild<QFrame*>(QStringLiteral("popVehiclesExtras"));
  auto* Button = FMain.findChild<QToolButton*>(QStringLiteral("tbVehiclesExtras"));
  if (!Popup) return;
  if (Button) Popup->move(Button->mapToGlobal(QPoint(0, Button->height())));
  Popup->show();
}

void TVehiclesPane::acCarsBrowserBackExecute() {
  IBrowserView* Browser = FMain.Browser();
  // Tested here as well as in updateActions, as the history can change between the two.
  if (Browser && Browser->CanGoBack()) Browser->GoBack();
}

void TVehiclesPane::acCarsBrowserForwardExecute() {
  IBrowserView* Browser = FMain.Browser();
  if (Browser && Browser->CanGoForward()) Browser->GoForward();
}

void TVehiclesPane::acCarsBrowserRefreshExecute() {
  if (IBrowserView* Browser = FMain.Browser()) Browser->Reload();
}

// Can be called at any time, since it reads the current state and changes nothing but the enabled
// flags. The refetch, list, selection and browser signals connected above all end here.
void TVehiclesPane::updateActions() {
  TKTVDataList* List = CurrentList();
  if (!List) return;
  // Without a selected row, index -1, the actions for a single vehicle are disabled.
  const bool Selection = List->ItemIndex() != -1;
  for (const char* Name : {"acVehiclesOpenHP", "acVehiclesMakeCall", "acVehiclesPark", "acVehiclesDelete",
                           "acVehiclesExtras"})
    Action(Name)->setEnabled(Selection);
  // The two actions for the whole list need rows but no selection.
  const bool Rows = List->RowCount() > 0;
  Action("acVehiclesParkAll")->setEnabled(Rows);
  Action("acVehiclesDeleteAll")->setEnabled(Rows);
  IBrowserView* Browser = FMain.Browser();
  Action("acCarsBrowserBack")->setEnabled(Browser && Browser->CanGoBack());
  Action("acCarsBrowserForward")->setEnabled(Browser && Browser->CanGoForward());
}
