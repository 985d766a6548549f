/*
 * Builds the parking place's share of the main window and answers its events. The constructor
 * creates the actions, then the toolbar and menus that look them up by object name, then connects
 * one list per vehicle type. A row event is either handled directly or turned into a selection
 * followed by an action; the actions work on CurrentList, which follows the data module's active
 * parking list. updateActions derives the enabled states from selection, row count, browser
 * history and the time of the last refresh, so handlers that change one of these call it at the
 * end.
 */
#include "KTV.OSX.GUI.Panes.Parking.h"

#include "KTV.App.Browser.h"
#include "KTV.App.BrowserClick.h"
#include "KTV.App.Clock.h"
#include "KTV.App.Messages.h"
#include "KTV.App.RowActions.h"
#include "KTV.Data.Properties.h"
#include "KTV.Database.Base.h"
#include "KTV.DataList.Items.h"
#include "KTV.System.FileCache.h"
#include "KTV.VehicleTypes.h"
#include "ktvexpender.h"
#include "uDMMain.h"
#include "uMain.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

using THandler = void (TParkingPane::*)();

// One line of the table below: the object name under which Action finds the QAction, its caption
// and the member function run when it is triggered. The name is the only link between table,
// toolbar and menus, so a rename has to be made in each of them.
struct TParkingAction {
  const char* Name;
  const char* Text;
  THandler Handler;
};

// alParkingPlace and alPPBrowser.
const TParkingAction ParkingActions[] = {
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

// The row a row event names: its row model, or the row at its index now.
TKTVDataEntry* SenderRow(const TRowSender& ASender) {
  // A row carried by the event wins over its index, which may be out of date by now. Without a row
  // the index is checked against the present count: index 5 in a list of 5 gives null. An event
  // with neither row nor list gives null too, so callers test the result.
  if (ASender.Row || !ASender.List) return ASender.Row;
  const bool InList = ASender.Index >= 0 && ASender.Index < ASender.List->Items().Count();
  return InList ? ASender.List->Items()[ASender.Index]->TagObject() : nullptr;
}

}  // namespace

// BuildActions has to come first, since toolbar and menus fetch finished actions by name.
// updateActions comes last, when the actions it enables or disables exist. Expander, list area,
// browser and data module are each tested, so a window without one of them merely lacks that
// connection.
TParkingPane::TParkingPane(TMain& AMain) : QObject(&AMain), FMain(AMain), FClickWork(this) {
  setObjectName(QStringLiteral("ParkingPane"));
  FRefreshTimer = new QTimer(this);
  // Single shot, because updateActions starts the timer again itself for as long as a refresh is
  // still refused.
  FRefreshTimer->setSingleShot(true);
  connect(FRefreshTimer, &QTimer::timeout, this, &TParkingPane::updateActions);
  BuildActions();
  BuildToolbar();
  BuildMenus();
  // The numeric value of a vehicle type is also the index of its list within the parking group;
  // CurrentList and the picture lookup below count the same way.
  ForEachVehicleType([this](auto AType) { BindList(FMain.DataList(lgParking, int(decltype(AType)::Type))); });
  if (TKTVExpander* Group = FMain.Expander(3))
    connect(Group, &TKTVExpander::OnExpandChange, this, [this] { ParkingPlaceOnExpand(); });
  // The area's resize events arrive in eventFilter, which keeps it from becoming too narrow.
  if (auto* Area = FMain.findChild<QWidget*>(QStringLiteral("pgrpParkingPlace"))) Area->installEventFilter(this);
  if (IBrowserView* Browser = FMain.Browser())
    connect(Browser->Events(), &TBrowserEvents::HistoryChanged, this, [this] { updateActions(); });
  // The data module knows only the model that wants a picture, while the download signal belongs
  // to the list widget. The lists are searched for the one showing that model, compared by
  // address, and the signal is sent in its name with the row's present index.
  if (TDMMain* DM = DMMain())
    DM->OnPictureWanted = [this](TKTVDataListModel& AList, TKTVDataEntry& ARow, const QString& AURL) {
      ForEachVehicleType([&](auto AType) {
        TKTVDataList* List = FMain.DataList(lgParking, int(decltype(AType)::Type));
        if (List && &List->Model() == &AList)
          emit List->OnDownloadPicture(TRowSender{List, &ARow, List->Items().IndexOfRow(&ARow), rskRowModel}, AURL);
      });
    };
  updateActions();
}

// Searches only the window's direct children, so an action must have the window itself as its
// parent to be found. An unknown name gives null; names passed in this file must therefore match
// ParkingActions exactly.
QAction* TParkingPane::Action(const char* AName) const {
  return FMain.findChild<QAction*>(QLatin1String(AName), Qt::FindDirectChildrenOnly);
}

// An action already present under the name is reused and gets caption and handler here; the others
// are created as children of the window, where Action finds them.
void TParkingPane::BuildActions() {
  for (const TParkingAction& P : ParkingActions) {
    QAction* A = Action(P.Name);
    // The two entries of the extras popup exist with the window already.
    if (!A) {
      A = new QAction(&FMain);
      A->setObjectName(QLatin1String(P.Name));
    }
    // The captions are UTF-8 literals with umlauts, hence fromUtf8 and not a Latin-1 conversion.
    A->setText(QString::fromUtf8(P.Text));
    // The member pointer is copied into the lambda and called on this pane. With the pane as
    // context object the connection ends when the pane is destroyed.
    connect(A, &QAction::triggered, this, [this, Handler = P.Handler] { (this->*Handler)(); });
  }
}

// Adds to a toolbar the window already has. Without the bar, or with a layout other than a
// horizontal box, nothing is added.
void TParkingPane::BuildToolbar() {
  auto* Bar = FMain.findChild<QWidget*>(QStringLiteral("tbParkingPlace"));
  auto* Row = Bar ? qobject_cast<QHBoxLayout*>(Bar->layout()) : nullptr;
  if (!Row) return;
  if (auto* Search = Bar->findChild<QLineEdit*>(QStringLiteral("sePPSearch"))) {
    Search->setPlaceholderText(QStringLiteral("Marke, Model etc."));
    // The field takes the focus by mouse click only, not by the Tab key.
    Search->setFocusPolicy(Qt::ClickFocus);
    connect(Search, &QLineEdit::textChanged, this, &TParkingPane::sePPSearchChange);
  }
  // Position in the bar's layout for the next button group. Each group raises it by one, so the
  // three groups land at 3, 4 and 5 in the order of the calls, and what stood at 3 before moves
  // behind them.
  int At = 3;
  const auto Group = [&](const char* AName, std::initializer_list<const char*> AActions) {
    auto* Box = new QWidget(Bar);
    Box->setObjectName(QLatin1String(AName));
    auto* Line = new QHBoxLayout(Box);
    Line->setContentsMargins(6, 0, 6, 0);
    Line->setSpacing(2);
    for (const char* Name : AActions) {
      auto* Button = new QToolButton(Box);
      // As default action it lends the button its text, icon and enabled state, so updateActions
      // needs to touch the action only, never the button.
      Button->setDefaultAction(Action(Name));
      // A press leaves the keyboard focus where it was, for instance in the list.
      Button->setFocusPolicy(Qt::NoFocus);
      Line->addWidget(Button);
    }
    Row->insertWidget(At++, Box);
    return Box;
  };
  Group("lParkingButtons1", {"acParkingPlaceOpenHP", "acParkingPlaceMakeCall", "acParkingPlaceDelete"});
  Group("lParkingButtons2", {"acParkingPlaceDeleteAll", "acParkingPlaceRefresh"});
  QWidget* Browser = Group("lParkingPlaceButtons2b", {"acPPBrowserBack", "acPPBrowserForward", "acPPBrowserRefresh"});
  const struct {
    const char* Name;
    QStyle::StandardPixmap Icon;
  } Icons[] = {{"acPPBrowserBack", QStyle::SP_ArrowBack},
               {"acPPBrowserForward", QStyle::SP_ArrowForward},
               {"acPPBrowserRefresh", QStyle::SP_BrowserReload}};
  for (const auto& I : Icons) Action(I.Name)->setIcon(Browser->style()->standardIcon(I.Icon));
  // Only the buttons inside the browser group lose their text; the search goes through that
  // group's box and not the whole bar.
  for (auto* Button : Browser->findChildren<QToolButton*>()) Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  if (auto* Extras = Bar->findChild<QToolButton*>(QStringLiteral("tbPPExtras"))) {
    // Receivers connected to the button earlier are dropped, so that a press runs the extras
    // action alone.
    disconnect(Extras, &QToolButton::clicked, nullptr, nullptr);
    Extras->setDefaultAction(Action("acParkingPlaceExtras"));
  }
}

// Menus and toolbar share the same QAction objects: disabling one greys it out in every place it
// appears. The menus belong to the window, which deletes them.
void TParkingPane::BuildMenus() {
  const char* const Distance[] = {"acParkingPlaceShowPosition", "acParkingPlaceRoute", "acParkingPlaceRailInfo"};
  FPopParkingPlaceDistance = new QMenu(&FMain);
  FPopParkingPlaceDistance->setObjectName(QStringLiteral("popParkingPlaceDistance"));
  for (const char* Name : Distance) FPopParkingPlaceDistance->addAction(Action(Name));

  QMenu* Pop = FPopParkingPlace = new QMenu(&FMain);
  Pop->setObjectName(QStringLiteral("popParkingPlace"));
  Pop->addAction(Action("acParkingPlaceOpenHP"));
  Pop->addSeparator();
  QMenu* Extras = Pop->addMenu(QStringLiteral("Extras"));
  for (const char* Name : Distance) Extras->addAction(Action(Name));
  Pop->addSeparator();
  // "Ansicht" flips the current list between card and table view.
  Pop->addAction(QStringLiteral("Ansicht"), this, [this] {
    // List and view mode are read when the entry is chosen, so it acts on the vehicle type shown
    // then, not on the one shown when the menu was built.
    if (CurrentList()->ViewMode() == vmKTV) FMain.tbParkingListTypeTableClick();
    else FMain.tbParkingListTypeKTVClick();
  });
  Pop->addSeparator();
  for (const char* Name : {"acParkingPlaceMakeCall", "acParkingPlaceSendConfirmation", "acParkingPlaceDAT"})
    Pop->addAction(Action(Name));
  Pop->addSeparator();
  Pop->addAction(Action("acParkingPlacePrint"));
  Pop->addSeparator();
  Pop->addAction(Action("acParkingPlaceDeleteOld"));
  Pop->addAction(Action("acParkingPlaceDeleteAll"));
}

// To be called once per list, since a second call would connect everything again and run each
// handler twice. Telephone and picture events go straight to the main window, the others to this
// pane.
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
  connect(AList, &TKTVDataList::OnDownloadPicture, &FMain, &TMain::ParkingPlaceOnDownloadPicture);
  connect(AList, &TKTVDataList::OnListChanged, this, [this] {
    ParkingListChanged();
    updateActions();
  });
  // A changed selection reaches the actions through the model, whether it came from a click or
  // from SetItemIndex in SelectAndRun.
  connect(&AList->Model(), &TKTVDataListModel::ItemIndexChanged, this, [this] { updateActions(); });
  // With this policy Qt reports the request as a signal instead of opening a menu. The position is
  // converted because popup expects screen coordinates.
  AList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(AList, &QWidget::customContextMenuRequested, this,
          [this, AList](const QPoint& APos) { FPopParkingPlace->popup(AList->mapToGlobal(APos)); });
}

// The data module holds the active list as a model, which is turned into an index and then into
// the widget. Without a data module, or with a model it cannot place (index -1), the first list,
// index 0, stands in.
TKTVDataList* TParkingPane::CurrentList() const {
  TDMMain* DM = DMMain();
  const int Index = DM ? DM->ParkingActiveListToIndex(DM->ParkingActiveList()) : -1;
  return FMain.DataList(lgParking, Index < 0 ? 0 : Index);
}

// ---------------------------------------------------------------------------
// The lists' events

void TParkingPane::ParkingPlaceOnItemClick(const TRowSender& ASender) {
  // List, ad and data module are all needed; if one is missing, the click has no effect at all.
  TKTVDataEntry* Row = SenderRow(ASender);
  TDataEntry* Ad = Row ? Row->CarsData() : nullptr;
  TDMMain* DM = DMMain();
  if (!ASender.List || !Ad || !DM) return;
  // Both calls come before the browser is considered, so a click that shows no page still starts
  // the refetch for its row.
  FClickWork.NewClick();
  FClickWork.StartNumberRefetch(ASender.List, Row);

  IBrowserView* Browser = FMain.Browser();
  // The choice of page is made from the values passed in, among them time, window width and
  // whether the parking tab is showing. The lines below only carry it out.
  const TBrowserClickDecision D = DecideBrowserClick(
      BrowserClickRule(TBrowserClickPane::Parking), Ad, DM->Clock().Now(), FMain.WindowWidth(), DM->OwnBrowser(),
      DM->CurrentProperties().UseCachedBrowserView(), FMain.CurrentTab() == tParkingPlace, DM->LastParkingUrl());
  if (D.Page == TBrowserClickPage::None || !Browser) return;
  // A running load is stopped and the script setting applied before the new page is requested. The
  // decision says "off" while the browser asks for "enabled", hence the negation: JavaScriptOff
  // true becomes SetJavaScriptEnabled(false).
  if (D.StopLoadFirst) Browser->Stop();
  if (D.SetJavaScript) Browser->SetJavaScriptEnabled(!D.JavaScriptOff);
  // The parking place always shows the detail page: no history, no last address.
  if (D.Load && D.Page == TBrowserClickPage::Detail) FClickWork.ShowDetailPage(*Ad, D.ParkingVariant, Browser);
}

// The sender is not used: the action opens from the current list, not from the row named by the
// event.
void TParkingPane::ParkingOnDblClick(const TRowSender&) {
  acParkingPlaceOpenHPExecute();
}

// Removes a parked vehicle after a short delay: first its database record, then its cached file,
// then the row, and last the count label and the actions, which need the new row count.
void TParkingPane::ParkingPlaceRemoveClick(const TRowSender& ASender) {
  // Rows may come in above the pressed one (parking from the vehicles pane)
  // or another type may be shown before the delay is over: the pressed row
  // is named by its list and listing id, never by its index.
  TKTVDataEntry* Row = SenderRow(ASender);
  if (!ASender.List || !Row || !Row->CarsData()) return;
  // The guarded pointer turns null if the list is destroyed during the delay; a plain pointer
  // would dangle.
  QPointer<TKTVDataList> List(ASender.List);
  const QString IntID = Row->CarsData()->IntID;
  QTimer::singleShot(RowButtonDelayMs, this, [this, List, IntID] {
    TDMMain* DM = DMMain();
    // A negative index stands for three cases: the list is gone, the data module is gone, or the
    // listing is no longer in the list, as after a second press on the same button.
    const int Index = List && DM ? List->GetNodeByIntID(IntID) : -1;
    if (Index < 0) return;
    const TDataEntry* Ad = List->Items()[Index]->TagObject()->CarsData();
    // Must run before DoDeleteRow, because Ad belongs to the row about to go. An ad whose ID is 0
    // or less causes no database call.
    if (Ad->ID > 0 && DM->DBHandling()) DM->DBHandling()->RemoveDataEntry(Ad->ID, List->DataType());
    // The cache name is the listing id plus the extension: id "4711" gives "4711.dat".
    if (DM->FileCache()) DM->FileCache()->RemoveFromCache(IntID + QStringLiteral(".dat"));
    List->DoDeleteRow(Index);
    if (auto* Count = FMain.findChild<QLabel*>(QStringLiteral("lblParkingCount")))
      Count->setText(FMain.CountLabel(List));
    updateActions();
  });
}

// Events of any other kind than a row model are ignored, and so are rows without an ad.
void TParkingPane::ParkingPlaceOnShowMarketplaceClick(const TRowSender& ASender) {
  if (ASender.Kind != rskRowModel) return;
  TKTVDataEntry* Row = SenderRow(ASender);
  if (Row && Row->CarsData() && DMMain()) DMMain()->ShowCarDetails(*Row->CarsData());
}

void TParkingPane::ParkingPlaceOnProviderClick(const TRowSender& ASender, int) {
  ParkingPlaceOnShowMarketplaceClick(ASender);
}

// The row actions work on the selected row, so the row whose button was pressed is selected before
// the action runs. An event from a list other than the current one, or without an index, is
// dropped, as the index would select an unrelated vehicle.
void TParkingPane::SelectAndRun(const TRowSender& ASender, void (TParkingPane::*AAction)()) {
  TKTVDataList* List = CurrentList();
  if (ASender.List != List || ASender.Index < 0) return;
  List->SetItemIndex(ASender.Index);
  (this->*AAction)();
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

// ---------------------------------------------------------------------------
// The pane

bool TParkingPane::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The event is only watched: the base class returns false, so the area still receives it.
  if (AEvent->type() == QEvent::Resize) ParkingPlaceOnResize(qobject_cast<QWidget*>(AWatched));
  return QObject::eventFilter(AWatched, AEvent);
}

// Holds the area at its minimum width. The resize raises a second resize event, in which the width
// equals the minimum; resizing to the size it already has changes nothing, so the chain ends
// there.
void TParkingPane::ParkingPlaceOnResize(QWidget* AArea) {
  if (AArea && AArea->width() <= MinListAreaWidth) AArea->resize(MinListAreaWidth, AArea->height());
}

// Opening the group shows the active list the same way as a press on its type button does. If no
// list is active yet, the first one becomes so beforehand; otherwise there would be no button to
// press.
void TParkingPane::ParkingPlaceOnExpand() {
  TDMMain* DM = DMMain();
  if (!DM) return;
  if (!DM->ParkingActiveList()) DM->SetParkingActiveList(&FMain.DataList(lgParking, 0)->Model());
  const int Index = DM->ParkingActiveListToIndex(DM->ParkingActiveList());
  if (Index >= 0) FMain.ParkingPlaceOnButtonClick(FMain.ParkingButton(Index));
  FMain.MenuOnResize(FMain.Expander(3));
  updateActions();
}

// Runs at every change of the text and hands it to the list current at that moment; the lists of
// the other types are not touched.
void TParkingPane::sePPSearchChange(const QString& AText) {
  CurrentList()->SetSearchText(AText);
}

// ---------------------------------------------------------------------------
// Actions

void TParkingPane::acParkingPlaceOpenHPExecute() {
  FMain.RowActions().Open(CurrentList());
}

// Takes the selected row itself and not the list; updateActions keeps the action disabled while no
// row is selected.
void TParkingPane::acParkingPlaceMakeCallExecute() {
  TVehicleRowActions::CallSeller(CurrentList()->SelectedItem());
}

void TParkingPane::acParkingPlaceDeleteExecute() {
  // The cached picture stays.
  FMain.RowActions().DeleteEntry(CurrentList(), false);
  // The deletion can change both selection and row count, on which the enabled states depend.
  updateActions();
}

void TParkingPane::acParkingPlaceDeleteAllExecute() {
  FMain.RowActions().DeleteAllEntries(DMMain()->GetMSG(KTVMsg::DeleteAllVehicles), CurrentList(), true);
}

void TParkingPane::acParkingPlaceDeleteOldExecute() {
  FMain.RowActions().DeleteGoneEntries(DMMain()->GetMSG(KTVMsg::ParkingDeleteOld), CurrentList());
}

// Asks for the parked vehicles to be checked unless the last check is too recent, in which case
// the dealer gets a message. The time is tested here too, since the action's enabled state dates
// from the last updateActions.
void TParkingPane::acParkingPlaceRefreshExecute() {
  TDMMain* DM = DMMain();
  if (!DM) return;
  const qint64 Now = DM->Clock().TickMs();
  if (!RefreshAllowed(DM->LastParkingCheck(), Now)) {
    if (DM->Dialogs()) DM->Dialogs()->Inform(DM->GetMSG(KTVMsg::ParkingRefreshTooSoon));
    return;
  }
  // The time is stored before the check starts, so a further request during the check is already
  // refused. updateActions then disables the action and starts the timer that brings it back.
  DM->SetLastParkingCheck(Now);
  FMain.CheckParkingEntries();
  updateActions();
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

void TParkingPane::acParkingPlaceDATExecute() {
  // The entry can be chosen from the extras popup, which is closed before the valuation opens.
  if (auto* Popup = FMain.findChild<QFrame*>(QStringLiteral("popPPExtras"))) Popup->hide();
  FMain.RowActions().ShowValuation(lgParking);
}

void TParkingPane::acParkingPlaceSendConfirmationExecute() {
  FMain.RowActions().ShowConfirmation(CurrentList());
}

void TParkingPane::acParkingPlacePrintExecute() {
  FMain.RowActions().Print(CurrentList());
}

void TParkingPane::acParkingPlaceExtrasExecute() {
  if (TDMMain* DM = DMMain()) DM->BrowserToBlank(false);
  auto* Popup = FMain.findChild<QFrame*>(QStringLiteral("popPPExtras"));
  auto* Button = FMain.findChild<QToolButton*>(QStringLiteral("tbPPExtras"));
  if (!Popup) return;
  // The point is the button's lower left corner on the screen: for a button 24 pixels high, (0,
  // 24) in its own coordinates. The popup thus hangs directly below it.
  if (Button) Popup->move(Button->mapToGlobal(QPoint(0, Button->height())));
  Popup->show();
}

void TParkingPane::acPPBrowserBackExecute() {
  IBrowserView* Browser = FMain.Browser();
  // Asked again at the moment of the press, because the history may have moved on since the action
  // was enabled.
  if (Browser && Browser->CanGoBack()) Browser->GoBack();
}

void TParkingPane::acPPBrowserForwardExecute() {
  IBrowserView* Browser = FMain.Browser();
  if (Browser && Browser->CanGoForward()) Browser->GoForward();
}

void TParkingPane::acPPBrowserRefreshExecute() {
  if (IBrowserView* Browser = FMain.Browser()) Browser->Reload();
}

// Works out every state afresh from its sources and remembers nothing, so it may be called at any
// time and in any order. Without a list the states stay as they are.
void TParkingPane::updateActions() {
  TKTVDataList* List = CurrentList();
  if (!List) return;
  // An item index of -1 means that no row is selected.
  const bool Selection = List->ItemIndex() != -1;
  for (const char* Name : {"acParkingPlaceOpenHP", "acParkingPlaceMakeCall", "acParkingPlaceDelete",
                           "acParkingPlaceExtras"})
    Action(Name)->setEnabled(Selection);
  Action("acParkingPlaceDeleteAll")->setEnabled(List->RowCount() > 0);
  IBrowserView* Browser = FMain.Browser();
  Action("acPPBrowserBack")->setEnabled(Browser && Browser->CanGoBack());
  Action("acPPBrowserForward")->setEnabled(Browser && Browser->CanGoForward());
  TDMMain* DM = DMMain();
  if (!DM) return;
  const qint64 Last = DM->LastParkingCheck();
  const qint64 Now = DM->Clock().TickMs();
  const bool Refresh = RefreshAllowed(Last, Now);
  Action("acParkingPlaceRefresh")->setEnabled(Refresh);
  // Waits exactly the rest of the interval. With an interval of 60000 ms, a last check at 100000
  // and now 130000, that is 30000 ms. Starting a running timer restarts it, so repeated calls
  // leave one pending timeout, which calls this method again.
  if (!Refresh) FRefreshTimer->start(int(Last + RefreshIntervalMs - Now));
}
