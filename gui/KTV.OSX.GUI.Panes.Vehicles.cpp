/*
 * Connects the vehicle lists, toolbar, menus, search box and browser column of the vehicles tab to
 * the work behind them. Actions are built once from a table and afterwards found by name, so
 * toolbar, menus and enabling share the same names. List events either carry their own list and
 * row into the work or go through the current list and its selection, which CurrentList works out
 * afresh on each call. A row click also passes through the click work to the browser column and
 * leaves its address in the session and its page in the browser history. Whatever may change
 * selection, rows or history ends in updateActions.
 */
#include "gui/KTV.OSX.GUI.Panes.Vehicles.h"
#include "app/KTV.App.SessionState.h"
#include "app/KTV.App.ListModels.h"

#include "app/KTV.App.Browser.h"
#include "masks/KTV.App.Messages.h"
#include "gui/KTV.App.PaneParts.h"
#include "gui/KTV.App.RowActions.h"
#include "app/KTV.Browser.History.h"
#include "components/base/KTV.DataList.Items.h"
#include "core/KTV.VehicleTypes.h"
#include "components/ktvexpender.h"
#include "app/KTV.App.WindowContext.h"
#include "gui/uMain.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>

namespace {

// alVehicles and alCarsBrowser.
const TPaneAction<TVehiclesPane> VehicleActions[] = {
    {"acVehiclesOpenHP", "Öffnen", &TVehiclesPane::acVehiclesOpenHPExecute},
    {"acVehiclesMakeCall", "Anrufen", &TVehiclesPane::acVehiclesMakeCallExecute},
    {"acVehiclesPark", "Parken", &TVehiclesPane::acVehiclesParkExecute},
    {"acVehiclesDelete", "Löschen", &TVehiclesPane::acVehiclesDeleteExecute},
    {"acVehiclesParkAll", "Alle parken", &TVehiclesPane::acVehiclesParkAllExecute},
    {"acVehiclesDeleteAll", "Alle löschen", &TVehiclesPane::acVehiclesDeleteAllExecute},
    {"acVehiclesShowPosition", "Standort anzeigen", &TVehiclesPane::acVehiclesShowPositionExecute},
    {"acVehiclesRoute", "Route planen", &TVehiclesPane::acVehiclesRouteExecute},
    {"acVehiclesRailInfo", "Bahnverbindung anzeigen", &TVehiclesPane::acVehiclesRailInfoExecute},
    {"acVehiclesSendConfirmation", "Kaufbestätigung senden", &TVehiclesPane::acVehiclesSendConfirmationExecute},
    {"acVehiclesDAT", "DAT Gebrauchtfahrzeugwert", &TVehiclesPane::acVehiclesDATExecute},
    {"acVehiclesPrint", "Drucken", &TVehiclesPane::acVehiclesPrintExecute},
    {"acVehiclesExtras", "Extras", &TVehiclesPane::acVehiclesExtrasExecute},
    {"acCarsBrowserBack", "Zurück", &TVehiclesPane::acCarsBrowserBackExecute},
    {"acCarsBrowserForward", "Vorwärts", &TVehiclesPane::acCarsBrowserForwardExecute},
    {"acCarsBrowserRefresh", "Neu laden", &TVehiclesPane::acCarsBrowserRefreshExecute},
};

// The prefix and the list's object name form the key, so each differently named list has its own
// history: a list named X gives "V:X". Recording a page and clearing the history must both build
// the key here, or the clearing would miss the recorded entries.
QString HistoryKey(const TKTVDataList* AList) {
  return QStringLiteral("V:") + AList->objectName();
}

}  // namespace

// The order matters: toolbar and menus refer to actions by name, so BuildActions comes first, and
// BindList hands over FPopVehicles, which is null until BuildMenus has run. The closing
// updateActions sets the first enabling, before any event has arrived.
TVehiclesPane::TVehiclesPane(TMain& AMain) : TVehicleListPane(AMain, "VehiclesPane") {
  BuildActions();
  BuildToolbar();
  BuildMenus();
  ForEachVehicleType([this](auto AType) { BindList(FMain.DataList(lgVehicles, int(decltype(AType)::Type))); });
  FMain.OnCarsListChange = [this](TKTVDataList* AList) { CarsListChange(AList); };
  if (TKTVExpander* Group = FMain.Expander(1))
    connect(Group, &TKTVExpander::OnExpandChange, this, [this] { VehiclesOnExpand(); });
  // The filter sits on the list area alone. The widget has to exist by now, since it is looked up
  // just this once for the filter.
  if (auto* Area = FMain.findChild<QWidget*>(QStringLiteral("pgrpCars"))) Area->installEventFilter(this);
  if (IBrowserView* Browser = FMain.Browser())
    connect(Browser->Events(), &TBrowserEvents::HistoryChanged, this, [this] { updateActions(); });
  connect(&FClickWork, &TItemClickWork::NumbersApplied, this, [this] { updateActions(); });
  updateActions();
}

// The names in the table are the keys that the toolbar, the menus and updateActions pass on as
// strings. Renaming one means changing it in those places too.
void TVehiclesPane::BuildActions() {
  BuildPaneActions(FMain, this, VehicleActions);
}

void TVehiclesPane::BuildToolbar() {
  const TPaneToolbar Toolbar{
      "tbVehicles",
      "seVehiclesSearch",
      {{"lCarsButtons1", {"acVehiclesMakeCall", "acVehiclesPark", "acVehiclesDelete", "acVehiclesOpenHP"}},
       {"lCarsButtons2", {"acVehiclesParkAll", "acVehiclesDeleteAll"}}},
      {"lCarsButtons3b", {"acCarsBrowserBack", "acCarsBrowserForward", "acCarsBrowserRefresh"}},
      "tbVehiclesExtras",
      "acVehiclesExtras"};
  // textChanged fires on each edit, also when the text is set by code, so the list is filtered
  // while the dealer types and without Enter.
  if (QLineEdit* Search = BuildPaneToolbar(FMain, Toolbar))
    connect(Search, &QLineEdit::textChanged, this, &TVehiclesPane::seVehiclesSearchChange);
}

void TVehiclesPane::BuildMenus() {
  const TPaneMenuActions Actions{"acVehiclesOpenHP",  "acVehiclesShowPosition",     "acVehiclesRoute",
                                 "acVehiclesRailInfo", "acVehiclesMakeCall",        "acVehiclesSendConfirmation",
                                 "acVehiclesDAT",      "acVehiclesPrint"};
  // "Ansicht" flips the current list between card and table view.
  const TPaneMenus Menus = BuildPaneMenus(FMain, "popVehicles", "popCarsDistance", Actions, this, [this] {
    if (CurrentList()->ViewMode() == vmKTV) FMain.acVehiclesListTypeTableExecute();
    else FMain.acVehiclesListTypeKTVExecute();
  });
  FPopVehicles = Menus.Context;
  FPopCarsDistance = Menus.Distance;
  // The shared builder has already filled the menu with the entries for one ad. Parking and
  // deleting are appended here, with the two commands for the whole list behind a separator of
  // their own.
  FPopVehicles->addSeparator();
  FPopVehicles->addAction(Action("acVehiclesPark"));
  FPopVehicles->addAction(Action("acVehiclesDelete"));
  FPopVehicles->addSeparator();
  FPopVehicles->addAction(Action("acVehiclesParkAll"));
  FPopVehicles->addAction(Action("acVehiclesDeleteAll"));
}

// Adds to the row events what belongs to this pane's own lists: enabling on a selection change,
// the reaction to a vanished clicked row, and the context menu. It is kept apart from
// BindRowEvents because lists of other panes take the row events without these.
void TVehiclesPane::BindList(TKTVDataList* AList) {
  BindRowEvents(AList);
  connect(&AList->Model(), &TKTVDataListModel::ItemIndexChanged, this, [this] { updateActions(); });
  connect(AList, &TKTVDataList::OnClickedRowGone, this, [this, AList] { VehiclesOnClickedRowGone(AList); });
  BindPaneMenu(AList, FPopVehicles, this);
}

void TVehiclesPane::BindRowEvents(TKTVDataList* AList) {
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
  connect(AList, &TKTVDataList::OnPrintClick, this, &TVehiclesPane::VehiclesOnPrintClick);
  connect(AList, &TKTVDataList::OnDownloadPicture, &FMain, &TMain::VehiclesOnDownloadPicture);
  // The list is captured because the signal's handler must know which list changed. CarsListChange
  // drops a list that is not current; updateActions reads the current list anyway, so a change in
  // a background list merely sets the same state again.
  connect(AList, &TKTVDataList::OnListChanged, this, [this, AList] {
    CarsListChange(AList);
    updateActions();
  });
}

// Without a window context, or when the active list has no index, Index is -1 and list 0 is
// returned. An index of 3 gives list 3 of the vehicles group.
TKTVDataList* TVehiclesPane::CurrentList() const {
  IWindowContext* Context = WindowContext();
  const int Index = Context ? Context->ListModels().CarsActiveListToIndex(Context->ListModels().CarsActiveList()) : -1;
  return FMain.DataList(lgVehicles, Index < 0 ? 0 : Index);
}

// The list's data type serves as the index within the parking group, so a vehicle list and its
// parking list must keep the same type number. Null comes back without a list or a context.
TKTVDataListModel* TVehiclesPane::ParkingListOf(const TKTVDataList* AList) const {
  IWindowContext* Context = WindowContext();
  return AList && Context ? Context->ListModels().List(lgParking, int(AList->DataType())) : nullptr;
}

// ---------------------------------------------------------------------------
// The lists' events

void TVehiclesPane::VehiclesOnItemClick(const TRowSender& ASender) {
  IWindowContext* Context = WindowContext();
  if (!Context) return;
  // The decision depends on whether this tab is showing and on the last address stored, so that
  // address must be read before it is overwritten below. StartRowClick comes before the browser
  // check: a click without a browser still goes through it and only the page part is skipped.
  const TRowClick Click = StartRowClick(FClickWork, FMain, ASender, TBrowserClickPane::Vehicles,
                                        FMain.CurrentTab() == tiVehicles, Context->Session().LastCarsUrl());
  IBrowserView* Browser = FMain.Browser();
  if (!Click.Ad || !Browser) return;
  const TBrowserClickDecision& D = Click.Decision;
  // The pane's last address is only ever the marketplace page's.
  if (D.Load && D.UpdateLastUrl && D.Page == TBrowserClickPage::Marketplace) Context->Session().SetLastCarsUrl(Click.Ad->URL());
  // The order of the conditions counts: ServeBrowserClick runs first and does the work, and a
  // history entry is added only when it returns true and the decision asks for one. The address
  // recorded is the browser's own at that moment, not the ad's.
  if (FClickWork.ServeBrowserClick(D, *Click.Ad, Browser) && D.RecordHistory && Context->BrowserHistory())
    Context->BrowserHistory()->AddHistoryItem(phtPrevious, HistoryKey(CurrentList()), Browser->Url());
}

void TVehiclesPane::VehiclesOnDblClick(const TRowSender&) {
  acVehiclesOpenHPExecute();
}

// The work gets the list and row index from the delay helper when it runs, so nothing from the
// press itself is captured here. It deletes that row directly, whereas the delete action works on
// the selection.
void TVehiclesPane::VehiclesOnRemoveClick(const TRowSender& ASender) {
  AfterRowButtonDelay(this, ASender, RowButtonDelayMs, [](TKTVDataList& AList, int AIndex) { AList.DoDeleteRow(AIndex); });
}

void TVehiclesPane::VehiclesOnParkClick(const TRowSender& ASender) {
  // The pressed row itself is parked; the dealer's selection stays where it is.
  AfterRowButtonDelay(this, ASender, RowButtonDelayMs, [this](TKTVDataList& AList, int AIndex) {
    // The parking list is derived from the list handed in, not from CurrentList, because the
    // dealer may switch to another vehicle type during the 200 ms.
    FMain.RowActions().ParkRow(AList, AIndex, ParkingListOf(&AList));
    updateActions();
  });
}

void TVehiclesPane::VehiclesOnShowMarketplace(const TRowSender& ASender) {
  OpenSenderAd(ASender);
}

void TVehiclesPane::VehiclesOnProviderClick(const TRowSender& ASender, int) {
  VehiclesOnShowMarketplace(ASender);
}

// The actions read the current list's selection and know nothing of the sender, so the row has to
// be selected first. If that fails, the action is not run, as it would otherwise act on a
// different ad.
void TVehiclesPane::SelectAndRun(const TRowSender& ASender, void (TVehiclesPane::*AAction)()) {
  if (SelectSenderRow(CurrentList(), ASender)) (this->*AAction)();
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

// Prints straight from the sender's row, so unlike the map, route and rail buttons it leaves the
// selection alone.
void TVehiclesPane::VehiclesOnPrintClick(const TRowSender& ASender) {
  TVehicleRowActions::PrintRow(TVehicleRowActions::RowOf(ASender));
}

// The browser column is shared with other tabs and lists. The checks keep a row that vanishes from
// a background list, or while another tab shows, from blanking a page that belongs to something
// else.
void TVehiclesPane::VehiclesOnClickedRowGone(TKTVDataList* AList) {
  IWindowContext* Context = WindowContext();
  if (!Context || AList != CurrentList() || FMain.CurrentTab() != tiVehicles) return;
  // A page still being rendered for the gone ad is dropped when it comes,
  // and the next click loads its marketplace page even at the same address.
  FClickWork.NewClick();
  Context->Session().SetLastCarsUrl(QString());
  if (IBrowserView* Browser = FMain.Browser()) Browser->ShowAboutBlank(Context->IsDarkMode());
}

void TVehiclesPane::CarsListChange(TKTVDataList* AList) {
  if (!AList || AList != CurrentList()) return;
  FMain.SetCarsCountLabel(FMain.CountLabel(AList));
}

// ---------------------------------------------------------------------------
// The pane

bool TVehiclesPane::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The event is only observed: the base class's answer is passed on, so the area still handles
  // its own resize.
  if (AEvent->type() == QEvent::Resize) VehiclesOnResize(qobject_cast<QWidget*>(AWatched));
  return QObject::eventFilter(AWatched, AEvent);
}

void TVehiclesPane::VehiclesOnResize(QWidget*) {
  auto* Area = FMain.findChild<QWidget*>(QStringLiteral("pgrpCars"));
  // Resizing here raises another resize event and so comes back through the filter. A width of 640
  // becomes 800; on the second pass 800 still meets the condition, but Qt sends no event for an
  // unchanged size, so it ends there.
  if (Area && Area->width() <= MinListAreaWidth) Area->resize(MinListAreaWidth, Area->height());
}

void TVehiclesPane::VehiclesOnExpand() {
  IWindowContext* Context = WindowContext();
  if (!Context) return;
  // The first list becomes active before the index is looked up, so opening the group for the
  // first time has a list to show. The button click is then replayed for that type, and skipped if
  // the index is negative.
  if (!Context->ListModels().CarsActiveList()) Context->ListModels().SetCarsActiveList(&FMain.DataList(lgVehicles, 0)->Model());
  const int Index = Context->ListModels().CarsActiveListToIndex(Context->ListModels().CarsActiveList());
  if (Index >= 0) FMain.CarsOnButtonClick(FMain.VehicleButton(Index));
  FMain.MenuOnResize(FMain.Expander(1));
  updateActions();
}

// The text goes to the list that is current while typing; the other lists are not touched here.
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

void TVehiclesPane::acVehiclesParkExecute() {
  // Fetched once, so that the list and its parking list are sure to belong together.
  TKTVDataList* List = CurrentList();
  FMain.RowActions().ParkEntry(List, ParkingListOf(List));
}

void TVehiclesPane::acVehiclesDeleteExecute() {
  FMain.RowActions().DeleteEntry(CurrentList(), false);
}

void TVehiclesPane::acVehiclesParkAllExecute() {
  IWindowContext* Context = WindowContext();
  TKTVDataList* List = CurrentList();
  FMain.RowActions().ParkAllEntries(Context->GetMSG(KTVMsg::ParkAllVehicles), Context->GetMSG(KTVMsg::ParkingTooMany), List,
                                    ParkingListOf(List));
}

void TVehiclesPane::acVehiclesDeleteAllExecute() {
  IWindowContext* Context = WindowContext();
  TKTVDataList* List = CurrentList();
  FMain.RowActions().DeleteAllEntries(Context->GetMSG(KTVMsg::DeleteAllVehicles), List, false);
  // Clicks record under phtPrevious with this same key; phtNext is emptied as well, so neither
  // direction keeps an entry for this list. The other lists' histories have other keys and stay.
  if (TKTVBrowserHistory* History = Context->BrowserHistory()) {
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
  CloseExtrasPopup(FMain, "popVehiclesExtras");
  // The valuation is given the group rather than a list, which is why its enabling in
  // updateActions looks at list 0 and not at the current one.
  FMain.RowActions().ShowValuation(lgVehicles);
}

void TVehiclesPane::acVehiclesPrintExecute() {
  FMain.RowActions().Print(CurrentList());
}

void TVehiclesPane::acVehiclesExtrasExecute() {
  OpenExtrasPopup(FMain, "popVehiclesExtras", "tbVehiclesExtras");
}

void TVehiclesPane::acCarsBrowserBackExecute() {
  RunBrowserStep(FMain.Browser(), TBrowserStep::Back);
}

void TVehiclesPane::acCarsBrowserForwardExecute() {
  RunBrowserStep(FMain.Browser(), TBrowserStep::Forward);
}

void TVehiclesPane::acCarsBrowserRefreshExecute() {
  RunBrowserStep(FMain.Browser(), TBrowserStep::Reload);
}

// Sets every state anew from the current list and the browser instead of tracking changes, so it
// can be called at any time and as often as needed.
void TVehiclesPane::updateActions() {
  TKTVDataList* List = CurrentList();
  if (!List) return;
  // Every action on one ad needs a selected row, which is always one the
  // dealer sees (the search box lets the selection go when it hides the
  // row). The valuation takes the car list's selection, whatever the type.
  const bool Selection = List->ItemIndex() != -1;
  for (const char* Name : {"acVehiclesOpenHP", "acVehiclesMakeCall", "acVehiclesPark", "acVehiclesDelete",
                           "acVehiclesExtras", "acVehiclesShowPosition", "acVehiclesRoute", "acVehiclesRailInfo",
                           "acVehiclesSendConfirmation", "acVehiclesPrint"})
    Action(Name)->setEnabled(Selection);
  const TKTVDataList* CarList = FMain.DataList(lgVehicles, 0);
  // With another type's list current and nothing selected in it, this action is still enabled as
  // long as the car list has a selected row, while the actions above are disabled.
  Action("acVehiclesDAT")->setEnabled(CarList && CarList->ItemIndex() != -1);
  // The two commands for the whole list need rows but no selection: with five rows and none
  // selected they are enabled, with an empty list they are not.
  const bool Rows = List->RowCount() > 0;
  Action("acVehiclesParkAll")->setEnabled(Rows);
  Action("acVehiclesDeleteAll")->setEnabled(Rows);
  EnableBrowserSteps(Action("acCarsBrowserBack"), Action("acCarsBrowserForward"), FMain.Browser());
}
