/*
 * Connects the parking tab's lists, toolbar, menus and browser column to handlers that mostly hand
 * the current list to the window's row actions. CurrentList picks the vehicle type's list that
 * toolbar, menus and search box work on. Changes of rows, selection or browser history end in
 * updateActions, which holds the enabling rules. A refresh is checked against the time kept in the
 * session, then starts the parking check, whose callbacks write a label beside the count.
 * FCheckedList and FCheckedRows tie that outcome to one list and its row count, so it can be taken
 * away once it no longer fits.
 */
#include "gui/KTV.OSX.GUI.Panes.Parking.h"
#include "app/KTV.App.SessionState.h"
#include "app/KTV.App.ListModels.h"
#include "app/KTV.App.Dialogs.h"

#include "app/KTV.App.Browser.h"
#include "core/KTV.App.Clock.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.ParkingCheck.h"
#include "gui/KTV.App.PaneParts.h"
#include "gui/KTV.App.RowActions.h"
#include "app/KTV.App.WindowContext.h"
#include "storage/KTV.Database.Base.h"
#include "components/base/KTV.DataList.Items.h"
#include "storage/KTV.System.FileCache.h"
#include "core/KTV.VehicleTypes.h"
#include "components/ktvexpender.h"
#include "gui/uMain.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace {

// alParkingPlace and alPPBrowser.
const TPaneAction<TParkingPane> ParkingActions[] = {
    {"acParkingPlaceOpenHP", "Öffnen", &TParkingPane::acParkingPlaceOpenHPExecute},
    {"acParkingPlaceMakeCall", "Anrufen", &TParkingPane::acParkingPlaceMakeCallExecute},
    {"acParkingPlaceShowPosition", "Standort anzeigen", &TParkingPane::acParkingPlaceShowPositionExecute},
    {"acParkingPlaceRoute", "Route planen", &TParkingPane::acParkingPlaceRouteExecute},
    {"acParkingPlaceRailInfo", "Bahnverbindung anzeigen", &TParkingPane::acParkingPlaceRailInfoExecute},
    {"acParkingPlaceDeleteAll", "Alle löschen", &TParkingPane::acParkingPlaceDeleteAllExecute},
    {"acParkingPlaceDelete", "Löschen", &TParkingPane::acParkingPlaceDeleteExecute},
    {"acParkingPlaceDAT", "DAT Gebrauchtfahrzeugwert", &TParkingPane::acParkingPlaceDATExecute},
    {"acParkingPlaceSendConfirmation", "Kaufbestätigung senden", &TParkingPane::acParkingPlaceSendConfirmationExecute},
    {"acParkingPlacePrint", "Drucken", &TParkingPane::acParkingPlacePrintExecute},
    {"acParkingPlaceRefresh", "Aktualisieren", &TParkingPane::acParkingPlaceRefreshExecute},
    {"acParkingPlaceDeleteOld", "Nicht mehr verfügbare Löschen", &TParkingPane::acParkingPlaceDeleteOldExecute},
    {"acParkingPlaceExtras", "Extras", &TParkingPane::acParkingPlaceExtrasExecute},
    {"acPPBrowserBack", "Zurück", &TParkingPane::acPPBrowserBackExecute},
    {"acPPBrowserForward", "Vorwärts", &TParkingPane::acPPBrowserForwardExecute},
    {"acPPBrowserRefresh", "Neu laden", &TParkingPane::acPPBrowserRefreshExecute},
};

}  // namespace

// The order matters: updateActions may start the timer and uses the actions without a null test,
// so both must exist before it first runs. BuildMenus comes after BuildActions because it looks
// actions up by name, and before BindList, which hands the finished context menu to the lists.
TParkingPane::TParkingPane(TMain& AMain) : TVehicleListPane(AMain, "ParkingPane") {
  FRefreshTimer = new QTimer(this);
  FRefreshTimer->setObjectName(QStringLiteral("ParkingRefreshTimer"));
  FRefreshTimer->setSingleShot(true);
  connect(FRefreshTimer, &QTimer::timeout, this, &TParkingPane::updateActions);
  BuildActions();
  BuildToolbar();
  BuildMenus();
  // The check's progress, beside the count.
  if (auto* Count = FMain.findChild<QLabel*>(QStringLiteral("lblParkingCount"))) {
    // Without a box layout around the count, the label is still created as a child of the same
    // parent but is not placed in a row.
    auto* Row = Count->parentWidget() ? qobject_cast<QBoxLayout*>(Count->parentWidget()->layout()) : nullptr;
    FCheckLabel = new QLabel(Count->parentWidget());
    FCheckLabel->setObjectName(QStringLiteral("lblParkingCheck"));
    FCheckLabel->hide();
    // Directly behind the count: with the count at index 2 the label goes in at 3.
    if (Row) Row->insertWidget(Row->indexOf(Count) + 1, FCheckLabel);
  }
  // Every vehicle type's list is bound once, here, so switching the type later needs no new
  // connections.
  ForEachVehicleType([this](auto AType) { BindList(FMain.DataList(lgParking, int(decltype(AType)::Type))); });
  if (TKTVExpander* Group = FMain.Expander(3))
    connect(Group, &TKTVExpander::OnExpandChange, this, [this] { ParkingPlaceOnExpand(); });
  // The pane hears of the area's resizing through eventFilter, which passes them on to
  // ParkingPlaceOnResize.
  if (auto* Area = FMain.findChild<QWidget*>(QStringLiteral("pgrpParkingPlace"))) Area->installEventFilter(this);
  if (IBrowserView* Browser = FMain.Browser())
    connect(Browser->Events(), &TBrowserEvents::HistoryChanged, this, [this] { updateActions(); });
  // Sets the first enabling; until a signal arrives nothing else would.
  updateActions();
}

void TParkingPane::BuildActions() {
  BuildPaneActions(FMain, this, ParkingActions);
}

void TParkingPane::BuildToolbar() {
  const TPaneToolbar Toolbar{
      "tbParkingPlace",
      "sePPSearch",
      {{"lParkingButtons1", {"acParkingPlaceOpenHP", "acParkingPlaceMakeCall", "acParkingPlaceDelete"}},
       {"lParkingButtons2", {"acParkingPlaceDeleteAll", "acParkingPlaceRefresh"}}},
      {"lParkingPlaceButtons2b", {"acPPBrowserBack", "acPPBrowserForward", "acPPBrowserRefresh"}},
      "tbPPExtras",
      "acParkingPlaceExtras"};
  if (QLineEdit* Search = BuildPaneToolbar(FMain, Toolbar))
    connect(Search, &QLineEdit::textChanged, this, &TParkingPane::sePPSearchChange);
}

void TParkingPane::BuildMenus() {
  const TPaneMenuActions Actions{"acParkingPlaceOpenHP",   "acParkingPlaceShowPosition",
                                 "acParkingPlaceRoute",    "acParkingPlaceRailInfo",
                                 "acParkingPlaceMakeCall", "acParkingPlaceSendConfirmation",
                                 "acParkingPlaceDAT",      "acParkingPlacePrint"};
  // "Ansicht" flips the current list between card and table view.
  const TPaneMenus Menus =
      BuildPaneMenus(FMain, "popParkingPlace", "popParkingPlaceDistance", Actions, this, [this] {
        if (CurrentList()->ViewMode() == vmKTV) FMain.tbParkingListTypeTableClick();
        else FMain.tbParkingListTypeKTVClick();
      });
  // Kept in members because BindList attaches the context menu to the lists after this method has
  // run.
  FPopParkingPlace = Menus.Context;
  FPopParkingPlaceDistance = Menus.Distance;
  FPopParkingPlace->addSeparator();
  FPopParkingPlace->addAction(Action("acParkingPlaceDeleteOld"));
  FPopParkingPlace->addAction(Action("acParkingPlaceDeleteAll"));
}

// Row events go to the pane, apart from the telephone and picture signals, which the window
// handles itself. The two lambdas that capture AList do so because their work depends on which
// list spoke: a signal may come from a type that is not shown at the moment.
void TParkingPane::BindList(TKTVDataList* AList) {
  connect(AList, &TKTVDataList::OnClick, this, &TParkingPane::ParkingPlaceOnItemClick);
  connect(AList, &TKTVDataList::OnDblClick, this, &TParkingPane::ParkingOnDblClick);
  connect(AList, &TKTVDataList::OnRemoveClick, this, &TParkingPane::ParkingPlaceRemoveClick);
  connect(AList, &TKTVDataList::OnTelephoneClick, &FMain, &TMain::ParkingTelephoneClick);
  connect(AList, &TKTVDataList::OnShowMarketplaceClick, this, &TParkingPane::ParkingPlaceOnShowMarketplaceClick);
  connect(AList, &TKTVDataList::OnProviderClick, this, &TParkingPane::ParkingPlaceOnProviderClick);
  connect(AList, &TKTVDataList::OnMapsClick, this, &TParkingPane::ParkingPlaceOnMapsClick);
  connect(AList, &TKTVDataList::OnRouteClick, this, &TParkingPane::ParkingPlaceOnRouteClick);
  connect(AList, &TKTVDataList::OnTrailClick, this, &TParkingPane::ParkingPlaceOnTrailClick);
  connect(AList, &TKTVDataList::OnPrintClick, this, &TParkingPane::ParkingPlaceOnPrintClick);
  connect(AList, &TKTVDataList::OnClickedRowGone, this, [this, AList] { ParkingOnClickedRowGone(AList); });
  connect(AList, &TKTVDataList::OnDownloadPicture, &FMain, &TMain::ParkingPlaceOnDownloadPicture);
  // The label is written first, then an outdated check result is dropped, then the enabling
  // follows. Example: a check ended with 12 rows and one is deleted, so 11 differs from 12 and the
  // result goes. While a check still runs, a differing count has no effect, because
  // ForgetCheckResult returns early then.
  connect(AList, &TKTVDataList::OnListChanged, this, [this, AList] {
    ParkingListChanged();
    // The check's outcome counted the rows the list had then (a switch
    // between cards and table rebuilds the list with the same rows).
    if (AList == FCheckedList && AList->Items().Count() != FCheckedRows) ForgetCheckResult();
    updateActions();
  });
  // Selecting a row adds or removes nothing, so the enabling needs this signal besides
  // OnListChanged.
  connect(&AList->Model(), &TKTVDataListModel::ItemIndexChanged, this, [this] { updateActions(); });
  BindPaneMenu(AList, FPopParkingPlace, this);
}

// Asks the data module anew on each call, so the answer can change between two calls; code that
// acts later must hold on to its own list. Without a context, or when the active list yields a
// negative index, list 0 is returned.
TKTVDataList* TParkingPane::CurrentList() const {
  IWindowContext* Context = WindowContext();
  const int Index = Context ? Context->ListModels().ParkingActiveListToIndex(Context->ListModels().ParkingActiveList()) : -1;
  return FMain.DataList(lgParking, Index < 0 ? 0 : Index);
}

// ---------------------------------------------------------------------------
// The lists' events

void TParkingPane::ParkingPlaceOnItemClick(const TRowSender& ASender) {
  // The parking place always shows the detail page: no marketplace page, no
  // history, no last address.
  const TRowClick Click = StartRowClick(FClickWork, FMain, ASender, TBrowserClickPane::Parking,
                                        FMain.CurrentTab() == tParkingPlace, QString());
  // Without an ad behind the clicked row there is nothing to show, and the browser column stays as
  // it is.
  if (Click.Ad) FClickWork.ServeBrowserClick(Click.Decision, *Click.Ad, FMain.Browser());
}

// The sender is ignored: what opens is determined by the current list, just as with the toolbar's
// action.
void TParkingPane::ParkingOnDblClick(const TRowSender&) {
  acParkingPlaceOpenHPExecute();
}

void TParkingPane::ParkingPlaceRemoveClick(const TRowSender& ASender) {
  // Rows may come in above the pressed one (parking from the vehicles pane)
  // or another type may be shown before the delay is over: the pressed row
  // is named by its list and listing id, never by its index.
  AfterRowButtonDelay(this, ASender, RowButtonDelayMs, [this](TKTVDataList& AList, int AIndex) {
    // Marked in the database with its cached picture gone; a refused write
    // keeps the vehicle (and says so).
    if (!FMain.RowActions().RemoveRow(AList, AIndex, true)) return;
    // The label counts the current list; another type's list may be shown by now.
    auto* Count = FMain.findChild<QLabel*>(QStringLiteral("lblParkingCount"));
    // By address, since a list of another type may have become current during the delay; its count
    // must not be replaced by this one's.
    if (Count && &AList == CurrentList()) Count->setText(FMain.CountLabel(&AList));
    updateActions();
  });
}

// Counts the current list, not the one that changed. A change in another type's list therefore
// writes the current list's text again instead of a foreign number.
void TParkingPane::ParkingListChanged() {
  if (!WindowContext()) return;
  // Looked up once: this runs for every row of a bulk change.
  if (!FCountLabel) FCountLabel = FMain.findChild<QLabel*>(QStringLiteral("lblParkingCount"));
  // FCountLabel is a QPointer: if the label is destroyed it turns null, and the next call looks it
  // up again instead of using a dead pointer.
  if (FCountLabel) FCountLabel->setText(FMain.CountLabel(CurrentList()));
}

void TParkingPane::ParkingPlaceOnShowMarketplaceClick(const TRowSender& ASender) {
  OpenSenderAd(ASender);
}

// The provider number is not used; a click on any provider leads to the same ad as the marketplace
// click.
void TParkingPane::ParkingPlaceOnProviderClick(const TRowSender& ASender, int) {
  ParkingPlaceOnShowMarketplaceClick(ASender);
}

// The actions work on the current list's selection, while a card's button may be pressed on a row
// that is not selected. So the sender's row is selected first, and the action runs on it as if
// started from the toolbar. If the row cannot be selected, the action is skipped; otherwise it
// would run for whichever vehicle was selected before.
void TParkingPane::SelectAndRun(const TRowSender& ASender, void (TParkingPane::*AAction)()) {
  if (SelectSenderRow(CurrentList(), ASender)) (this->*AAction)();
}

void TParkingPane::ParkingPlaceOnMapsClick(const TRowSender& ASender) {
  SelectAndRun(ASender, &TParkingPane::acParkingPlaceShowPositionExecute);
}

void TParkingPane::ParkingPlaceOnRouteClick(const TRowSender& ASender) {
  SelectAndRun(ASender, &TParkingPane::acParkingPlaceRouteExecute);
}

void TParkingPane::ParkingPlaceOnTrailClick(const TRowSender& ASender) {
  SelectAndRun(ASender, &TParkingPane::acParkingPlaceRailInfoExecute);
}

// Unlike the handlers built on SelectAndRun, this takes the row straight from the sender, so
// printing a card does not depend on the selection.
void TParkingPane::ParkingPlaceOnPrintClick(const TRowSender& ASender) {
  TVehicleRowActions::PrintRow(TVehicleRowActions::RowOf(ASender));
}

// Leaves the browser alone unless the list is the current one and the parking tab is shown: the
// browser belongs to the window, and another tab's page may be standing in it.
void TParkingPane::ParkingOnClickedRowGone(TKTVDataList* AList) {
  IWindowContext* Context = WindowContext();
  if (!Context || AList != CurrentList() || FMain.CurrentTab() != tParkingPlace) return;
  // A page still being rendered for the gone vehicle is dropped when it comes.
  FClickWork.NewClick();
  // Comes after NewClick, so a late detail page for the vanished vehicle cannot replace the blank
  // page.
  if (IBrowserView* Browser = FMain.Browser()) Browser->ShowAboutBlank(Context->IsDarkMode());
}

// ---------------------------------------------------------------------------
// The pane

bool TParkingPane::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The cast gives null for an object that is no widget, which ParkingPlaceOnResize tolerates. The
  // event is then passed on to the base class and is not consumed, so the area still handles its
  // own resize.
  if (AEvent->type() == QEvent::Resize) ParkingPlaceOnResize(qobject_cast<QWidget*>(AWatched));
  return QObject::eventFilter(AWatched, AEvent);
}

void TParkingPane::ParkingPlaceOnResize(QWidget* AArea) {
  // An area of 650 is set to 800 with its height kept. That raises a second resize event, which
  // comes back here with 800 and asks for the size the area already has, so the chain ends.
  if (AArea && AArea->width() <= MinListAreaWidth) AArea->resize(MinListAreaWidth, AArea->height());
}

// Opening the menu entry replays a click on the active type's button. With no active list yet, the
// first one is made active beforehand, so that there is an index to find a button for.
void TParkingPane::ParkingPlaceOnExpand() {
  IWindowContext* Context = WindowContext();
  if (!Context) return;
  if (!Context->ListModels().ParkingActiveList()) Context->ListModels().SetParkingActiveList(&FMain.DataList(lgParking, 0)->Model());
  const int Index = Context->ListModels().ParkingActiveListToIndex(Context->ListModels().ParkingActiveList());
  if (Index >= 0) FMain.ParkingPlaceOnButtonClick(FMain.ParkingButton(Index));
  // Done after the button click, so the menu is laid out with the type's choice already made.
  FMain.MenuOnResize(FMain.Expander(3));
  updateActions();
}

// The text goes to the list that is current at this moment; the lists of the other types are not
// told.
void TParkingPane::sePPSearchChange(const QString& AText) {
  CurrentList()->SetSearchText(AText);
}

// ---------------------------------------------------------------------------
// Actions

void TParkingPane::acParkingPlaceOpenHPExecute() {
  FMain.RowActions().Open(CurrentList());
}

void TParkingPane::acParkingPlaceMakeCallExecute() {
  TVehicleRowActions::CallSeller(CurrentList()->SelectedItem());
}

void TParkingPane::acParkingPlaceDeleteExecute() {
  // The cached picture stays.
  FMain.RowActions().DeleteEntry(CurrentList(), false);
  updateActions();
}

void TParkingPane::acParkingPlaceDeleteAllExecute() {
  FMain.RowActions().DeleteAllEntries(WindowContext()->GetMSG(KTVMsg::DeleteAllVehicles), CurrentList(), true);
}

void TParkingPane::acParkingPlaceDeleteOldExecute() {
  FMain.RowActions().DeleteGoneEntries(WindowContext()->GetMSG(KTVMsg::ParkingDeleteOld), CurrentList());
}

// The interval is tested here as well as in updateActions, so a call that does not come through
// the enabled action still gets a message instead of a second run. Example: last check at tick
// 10000; at 25000 only 15000 ms have passed and the call is refused, at 40000 it is accepted.
void TParkingPane::acParkingPlaceRefreshExecute() {
  IWindowContext* Context = WindowContext();
  if (!Context) return;
  const qint64 Now = Context->Clock().TickMs();
  if (!RefreshAllowed(Context->Session().LastParkingCheck(), Now)) {
    if (Context->Dialogs()) Context->Dialogs()->Inform(Context->GetMSG(KTVMsg::ParkingRefreshTooSoon));
    return;
  }
  // Stored before the check starts, so the interval counts from the start of a refresh and not
  // from its end.
  Context->Session().SetLastParkingCheck(Now);
  FMain.CheckParkingEntries();
  // With the new time stored, this disables the refresh action and starts the timer that brings it
  // back.
  updateActions();
}

// The window's entry point for the check; it is defined here because the pane does the work.
void TMain::CheckParkingEntries() {
  ParkingPane().CheckParkedAds();
}

// A check that is already running is left alone, together with its callbacks and FCheckedList. The
// list is the one current at the start; switching the type during the run does not move the check
// to another list.
void TParkingPane::CheckParkedAds() {
  IWindowContext* Context = WindowContext();
  TKTVDataList* List = CurrentList();
  TParkingCheck* Check = Context ? Context->ParkingCheck() : nullptr;
  if (!Check || !List || Check->Running()) return;
  // Set before Start, because ShowCheckFinished counts this list's rows and updateActions compares
  // it with the shown list.
  FCheckedList = List;
  // The callbacks are stored in the check, which the pane does not own and which may outlast it.
  // The guarded pointer turns them into no-ops once the pane is gone.
  QPointer<TParkingPane> Self(this);
  Check->OnProgress = [Self](int ADone, int ATotal) {
    if (Self) Self->ShowCheckProgress(ADone, ATotal);
  };
  // Capturing Check itself is fine here: the callback is stored in that object and is called from
  // there.
  Check->OnFinished = [Self, Check] {
    if (Self) Self->ShowCheckFinished(Check->GoneCount(), Check->Total());
  };
  // Last, so that a report made during Start already finds its callbacks.
  Check->Start(List->Model());
}

void TParkingPane::ShowCheckProgress(int ADone, int ATotal) {
  if (!FCheckLabel) return;
  FCheckLabel->setText(TParkingCheck::ProgressText(ADone, ATotal));
  FCheckLabel->show();
}

// Remembers how many rows the list has when the result appears; BindList's OnListChanged handler
// compares later counts with it. If the checked list has been destroyed meanwhile, -1 is stored,
// which no row count equals.
void TParkingPane::ShowCheckFinished(int AGone, int ATotal) {
  if (!FCheckLabel) return;
  FCheckedRows = FCheckedList ? FCheckedList->Items().Count() : -1;
  FCheckLabel->setText(AGone == 0 ? QStringLiteral("%1 geprüft").arg(ATotal)
                                  : QStringLiteral("%1 geprüft, %2 nicht mehr verfügbar").arg(ATotal).arg(AGone));
  FCheckLabel->show();
}

// While a check runs this does nothing, so progress stays visible when rows change or another type
// is shown. Afterwards the label is emptied and FCheckedList reset, which also switches off the
// tests in BindList and updateActions until the next check.
void TParkingPane::ForgetCheckResult() {
  IWindowContext* Context = WindowContext();
  const TParkingCheck* Check = Context ? Context->ParkingCheck() : nullptr;
  if (!FCheckLabel || (Check && Check->Running())) return;
  FCheckLabel->hide();
  FCheckLabel->clear();
  FCheckedList = nullptr;
}

void TParkingPane::acParkingPlaceShowPositionExecute() {
  FMain.RowActions().ShowPosition(CurrentList());
}

void TParkingPane::acParkingPlaceRouteExecute() {
  FMain.RowActions().ShowRoute(CurrentList());
}

void TParkingPane::acParkingPlaceRailInfoExecute() {
  FMain.RowActions().ShowRailInfo(CurrentList());
}

// Takes the whole parking group instead of the current list, which is why updateActions enables it
// by the car list's selection. The extras popup is closed before the valuation opens.
void TParkingPane::acParkingPlaceDATExecute() {
  CloseExtrasPopup(FMain, "popPPExtras");
  FMain.RowActions().ShowValuation(lgParking);
}

void TParkingPane::acParkingPlaceSendConfirmationExecute() {
  FMain.RowActions().ShowConfirmation(CurrentList());
}

void TParkingPane::acParkingPlacePrintExecute() {
  FMain.RowActions().Print(CurrentList());
}

void TParkingPane::acParkingPlaceExtrasExecute() {
  OpenExtrasPopup(FMain, "popPPExtras", "tbPPExtras");
}

void TParkingPane::acPPBrowserBackExecute() {
  RunBrowserStep(FMain.Browser(), TBrowserStep::Back);
}

void TParkingPane::acPPBrowserForwardExecute() {
  RunBrowserStep(FMain.Browser(), TBrowserStep::Forward);
}

void TParkingPane::acPPBrowserRefreshExecute() {
  RunBrowserStep(FMain.Browser(), TBrowserStep::Reload);
}

// Works everything out from the present state and keeps nothing from earlier calls, so it may be
// called at any time and as often as needed once the actions exist.
void TParkingPane::updateActions() {
  TKTVDataList* List = CurrentList();
  if (!List) return;
  // The check's outcome belongs to the list it checked, not to another type's.
  if (FCheckedList && FCheckedList != List) ForgetCheckResult();
  // Every action on one ad needs a selected row, which is always one the
  // dealer sees (the search box lets the selection go when it hides the
  // row). The valuation takes the car list's selection, whatever the type.
  const bool Selection = List->ItemIndex() != -1;
  for (const char* Name : {"acParkingPlaceOpenHP", "acParkingPlaceMakeCall", "acParkingPlaceDelete",
                           "acParkingPlaceExtras", "acParkingPlaceShowPosition", "acParkingPlaceRoute",
                           "acParkingPlaceRailInfo", "acParkingPlaceSendConfirmation", "acParkingPlacePrint"})
    Action(Name)->setEnabled(Selection);
  const TKTVDataList* CarList = FMain.DataList(lgParking, 0);
  Action("acParkingPlaceDAT")->setEnabled(CarList && CarList->ItemIndex() != -1);
  // Depends on rows, not on a selection: the list can be emptied with nothing selected.
  Action("acParkingPlaceDeleteAll")->setEnabled(List->RowCount() > 0);
  EnableBrowserSteps(Action("acPPBrowserBack"), Action("acPPBrowserForward"), FMain.Browser());
  IWindowContext* Context = WindowContext();
  if (!Context) return;
  // Without a context there is no session time or clock to judge by, so the refresh action and the
  // timer then stay as they were.
  const qint64 Last = Context->Session().LastParkingCheck();
  const qint64 Now = Context->Clock().TickMs();
  const bool Refresh = RefreshAllowed(Last, Now);
  Action("acParkingPlaceRefresh")->setEnabled(Refresh);
  // Waits for the rest of the interval: last check at 10000 and now 25000 gives 10000 + 30000 -
  // 25000 = 15000 ms. The value is positive, since this runs when less than the interval has
  // passed. Starting a running timer again replaces its wait, so repeated calls do not pile up.
  // Should it fire a little early, as Qt's coarse timers may, this method starts it again for the
  // remainder.
  if (!Refresh) FRefreshTimer->start(int(Last + RefreshIntervalMs - Now));
}
