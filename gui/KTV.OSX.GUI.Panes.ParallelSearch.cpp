/*
 * Runs the tab for a one-shot car search on widgets the window already holds. The constructor
 * creates the actions, puts caption and toolbar into the pane and ties the list's signals to the
 * row handlers; the position, route and rail buttons of a row select it first and then run the
 * pane's own actions. Cleared hits can stay in the list, so FClearedRows tells them from shown
 * ones, and HoldsHits decides whether a new search asks first and whether the menu click opens the
 * form. updateActions works out the enabling anew from the current state.
 */
#include "gui/KTV.OSX.GUI.Panes.ParallelSearch.h"
#include "app/KTV.App.ListModels.h"
#include "app/KTV.App.Dialogs.h"

#include "app/KTV.App.Browser.h"
#include "app/KTV.App.BrowserClick.h"
#include "gui/KTV.App.PaneParts.h"
#include "gui/KTV.App.RowActions.h"
#include "gui/KTV.GUI.ToolbarRows.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Items.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "gui/KTV.OSX.GUI.Panes.Vehicles.h"
#include "components/ktvdatalist_fmx.h"
#include "components/ktvexpender.h"
#include "app/KTV.App.WindowContext.h"
#include "gui/uMain.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The menu group of the pane.
constexpr int GroupTag = 5;

// alParallSearch and alPSBrowser; acPSSendConfirmation and acPSDAT exist
// with the window already (its extras popup's labels run them).
const TPaneAction<TParallelSearchPane> ParallelActions[] = {
    {"acPSOpenHP", "Öffnen", &TParallelSearchPane::acPSOpenHPExecute},
    {"acPSMakeCall", "Anrufen", &TParallelSearchPane::acPSMakeCallExecute},
    {"acPSPark", "Parken", &TParallelSearchPane::acPSParkExecute},
    {"acPSShowPosition", "Standort anzeigen", &TParallelSearchPane::acPSShowPositionExecute},
    {"acPSRoute", "Route planen", &TParallelSearchPane::acPSRouteExecute},
    {"acPSRailInfo", "Bahnverbindung anzeigen", &TParallelSearchPane::acPSRailInfoExecute},
    {"acPSSendConfirmation", "Kaufbestätigung senden", &TParallelSearchPane::acPSSendConfirmationExecute},
    {"acPSDAT", "DAT Gebrauchtfahrzeugwert", &TParallelSearchPane::acPSDATExecute},
    {"acPSPrint", "Drucken", &TParallelSearchPane::acPSPrintExecute},
    {"acPSExtras", "Extras", &TParallelSearchPane::acPSExtrasExecute},
    {"acPSNewSearch", "Neu", &TParallelSearchPane::acPSNewSearchExecute},
    {"acPSEditSearch", "Bearbeiten", &TParallelSearchPane::acPSEditSearchExecute},
    {"acPSBrowserBack", "Zurück", &TParallelSearchPane::acPSBrowserBackExecute},
    {"acPSBrowserForward", "Vorwärts", &TParallelSearchPane::acPSBrowserForwardExecute},
    {"acPSBrowserRefresh", "Neu laden", &TParallelSearchPane::acPSBrowserRefreshExecute},
};

// The browser buttons, back before forward, as every browser shows them.
const struct {
  // Has to match a name in ParallelActions, since BuildWidgets looks the action up by it and uses
  // the result unchecked.
  const char* Name;
  QStyle::StandardPixmap Icon;
} BrowserButtonIcons[] = {
    {"acPSBrowserBack", QStyle::SP_ArrowBack},
    {"acPSBrowserForward", QStyle::SP_ArrowForward},
    {"acPSBrowserRefresh", QStyle::SP_BrowserReload},
};

}  // namespace

// The order matters: BuildWidgets puts the actions on its buttons, so they have to exist by then,
// and the closing updateActions needs the actions and sets the state the pane starts with.
TParallelSearchPane::TParallelSearchPane(TMain& AMain) : TVehicleListPane(AMain, "ParallelSearchPane") {
  BuildActions();
  BuildWidgets();
  BindList();
  if (TKTVExpander* Group = FMain.Expander(GroupTag))
    connect(Group, &TKTVExpander::HeaderClicked, this, &TParallelSearchPane::exParallelSearchClick);
  // Going to another page changes what back and forward can do, without any change in the list.
  if (IBrowserView* Browser = FMain.Browser())
    connect(Browser->Events(), &TBrowserEvents::HistoryChanged, this, [this] { updateActions(); });
  connect(&FClickWork, &TItemClickWork::NumbersApplied, this, [this] { updateActions(); });
  updateActions();
}

TKTVDataList* TParallelSearchPane::List() const {
  // Looked up on each call instead of being kept; the result can be null, so the callers test it.
  return FMain.DataList(lgParallSearch, 0);
}

// ---------------------------------------------------------------------------
// Building

void TParallelSearchPane::BuildActions() {
  BuildPaneActions(FMain, this, ParallelActions);
}

void TParallelSearchPane::BuildWidgets() {
  QWidget* Pane = FMain.findChild<QWidget*>(QStringLiteral("tParallelSearch"));
  auto* Column = Pane ? qobject_cast<QVBoxLayout*>(Pane->layout()) : nullptr;
  FArea = FMain.findChild<QWidget*>(QStringLiteral("pgrpParallelSearch"));
  FPopExtras = FMain.findChild<QFrame*>(QStringLiteral("popPSExtras"));
  // Without the pane's column no toolbar is built and FCount stays null, which is why
  // ShowHitsCount tests it. FArea and FPopExtras are looked up before this point and can be set
  // all the same.
  if (!Column) return;

  QFrame* Top = PaneCaptionPanel(Pane, "pParallelSearchTop", "lblParallelSearchCaption", QStringLiteral("Bestandsuche"));
  // Toolbar: search box, count, the single-hit buttons, the search's
  // buttons, then the browser's (shown with the browser column).
  QHBoxLayout* Row = nullptr;
  QFrame* Bar = PaneToolbar(Pane, "tbParallelSearch", Row);
  // As wide with text as without: the buttons after it keep their place
  // while the dealer types or clears the text.
  auto* Search = new TToolbarSearchBox(Bar);
  Search->setObjectName(QStringLiteral("sePSSearch"));
  Search->setPlaceholderText(QStringLiteral("Marke, Model etc."));
  Search->setClearButtonEnabled(true);
  Search->setMaximumWidth(220);
  // The box takes the keyboard only when it is clicked, not by tabbing or when the pane is shown.
  Search->setFocusPolicy(Qt::ClickFocus);
  connect(Search, &QLineEdit::textChanged, this, &TParallelSearchPane::PSSearchOnChange);
  Row->addWidget(Search);
  auto* Info = new QFrame(Bar);
  Info->setObjectName(QStringLiteral("pParallelSearchInfo"));
  auto* InfoRow = new QHBoxLayout(Info);
  InfoRow->setContentsMargins(8, 0, 8, 0);
  FCount = new QLabel(Info);
  FCount->setObjectName(QStringLiteral("lblParallelSearchCount"));
  InfoRow->addWidget(FCount);
  Row->addWidget(Info);
  // The order of the entries is the order on the toolbar.
  const struct {
    const char* Text;
    const char* Action;
  } Buttons[] = {{"Anrufen  ", "acPSMakeCall"}, {"Parken  ", "acPSPark"},      {"Öffnen  ", "acPSOpenHP"},
                 {"Extras  ", "acPSExtras"},    {"Neu  ", "acPSNewSearch"}, {"Bearbeiten  ", "acPSEditSearch"}};
  for (const auto& B : Buttons) {
    // Only this button gets an object name: acPSExtrasExecute passes the same name to
    // OpenExtrasPopup, so the two have to stay alike.
    const bool Extras = qstrcmp(B.Action, "acPSExtras") == 0;
    QToolButton* Button =
        ActionTextButton(Bar, Extras ? "tbPSExtras" : nullptr, QString::fromUtf8(B.Text), Action(B.Action));
    // A click on the button leaves the keyboard focus where it was, for example in the search box.
    Button->setFocusPolicy(Qt::NoFocus);
    // The search's own buttons stand apart from the hit's.
    if (qstrcmp(B.Action, "acPSNewSearch") == 0) Row->addSpacing(16);
    Row->addWidget(Button);
  }
  Row->addStretch(1);
  // The container exists in the pane already; it is filled here and then moved into the toolbar's
  // row.
  if (auto* BrowserButtons = Pane->findChild<QWidget*>(QStringLiteral("lPSButtons3"))) {
    auto* Line = new QHBoxLayout(BrowserButtons);
    Line->setContentsMargins(6, 0, 6, 0);
    Line->setSpacing(2);
    for (const auto& D : BrowserButtonIcons) {
      QAction* A = Action(D.Name);
      A->setIcon(Bar->style()->standardIcon(D.Icon));
      auto* Button = new QToolButton(BrowserButtons);
      Button->setDefaultAction(A);
      Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
      Button->setFocusPolicy(Qt::NoFocus);
      Line->addWidget(Button);
    }
    // Hidden until the browser column shows (the window's layout rules).
    const bool Hidden = BrowserButtons->isHidden();
    Row->addWidget(BrowserButtons);
    // Moving a widget to another parent can change whether it is shown, so the state is read
    // before the move and put back after it.
    BrowserButtons->setHidden(Hidden);
  }
  // Positions 0 and 1 put caption and toolbar above whatever the column holds already.
  Column->insertWidget(0, Top);
  Column->insertWidget(1, Bar);

  // The list area keeps the vehicles' list area at its least width, as
  // that pane's own area does.
  if (FArea) FArea->installEventFilter(&FMain.VehiclesPane());
}

void TParallelSearchPane::BindList() {
  TKTVDataList* L = List();
  if (!L) return;
  connect(L, &TKTVDataList::OnClick, this, &TParallelSearchPane::PSOnItemClick);
  connect(L, &TKTVDataList::OnTelephoneClick, this, &TParallelSearchPane::PSOnTelephoneClick);
  connect(L, &TKTVDataList::OnParkClick, this, &TParallelSearchPane::PSOnParkClick);
  connect(L, &TKTVDataList::OnMapsClick, this, &TParallelSearchPane::PSOnMapsClick);
  connect(L, &TKTVDataList::OnRouteClick, this, &TParallelSearchPane::PSOnRouteClick);
  connect(L, &TKTVDataList::OnTrailClick, this, &TParallelSearchPane::PSOnTrailClick);
  // Marketplace, provider and picture events are handled by the vehicles pane and the window, so a
  // change to those handlers acts on this list too.
  TVehiclesPane* Vehicles = &FMain.VehiclesPane();
  connect(L, &TKTVDataList::OnShowMarketplaceClick, Vehicles, &TVehiclesPane::VehiclesOnShowMarketplace);
  connect(L, &TKTVDataList::OnProviderClick, Vehicles, &TVehiclesPane::VehiclesOnProviderClick);
  connect(L, &TKTVDataList::OnDownloadPicture, &FMain, &TMain::VehiclesOnDownloadPicture);
  connect(&L->Model(), &TKTVDataListModel::OnListChanged, this, [this, L] {
    // Keeps the number of cleared rows within the rows there are. After 40 hits were cleared it is
    // 40; when the list reports that it is empty it drops to 0, and 12 new rows then count as
    // hits. This depends on the list reporting the empty state before it is filled again.
    FClearedRows = qMin(FClearedRows, L->RowCount());
    updateActions();
  });
  // The selection can change without a change of the rows, and most actions depend on it.
  connect(&L->Model(), &TKTVDataListModel::ItemIndexChanged, this, [this] { updateActions(); });
}

// ---------------------------------------------------------------------------
// The hits

bool TParallelSearchPane::HoldsHits() const {
  const TKTVDataList* L = List();
  // With 40 rows of which 40 were cleared the list counts as empty, though RowCount is still 40.
  return L && L->RowCount() > FClearedRows;
}

void TParallelSearchPane::ClearHits() {
  TKTVDataList* L = List();
  if (!L) return;
  L->ClearItems();
  // Read after ClearItems, so that exactly the rows still in the list count as cleared.
  FClearedRows = L->RowCount();
  // A hidden hit cannot be the one the toolbar acts on.
  L->SetItemIndex(-1);
  // Called directly because FClearedRows has changed even if no row was selected before, and the
  // edit action depends on it.
  updateActions();
}

void TParallelSearchPane::SetAreaEnabled(bool AValue) {
  if (FArea) FArea->setEnabled(AValue);
}

void TParallelSearchPane::ShowHitsCount(const QString& AText) {
  // Undoes the disabling done before the form was opened, so the area can be used again once a
  // result has come in.
  SetAreaEnabled(true);
  if (FCount) FCount->setText(AText);
  updateActions();
}

void TParallelSearchPane::MaybeClearCaches() {
  IWindowContext* Context = WindowContext();
  // At 30 the caches are cleared, at 31 they are kept. The context is used unchecked, so this may
  // run only while there is one.
  if (Context->CurrentProperties().MaxCachedVehicles <= 30) Context->ClearCaches(false, true, false);
}

QString TParallelSearchPane::DiscardSearchText() {
  return QStringLiteral("Aktuelle Suche verwerfen?");
}

QString TParallelSearchPane::DiscardHitsText() {
  return QStringLiteral("Suchergebnisse verwerfen?");
}

// ---------------------------------------------------------------------------
// The menu, new and edited searches

void TParallelSearchPane::exParallelSearchClick(TKTVExpander* ASender) {
  FMain.SetCurrentTab(tParallelSearch);
  // Called without a sender, the pane's own group number stands in for the tag.
  FMain.CloseExpanders(ASender ? ASender->Tag() : GroupTag);
  MaybeClearCaches();
  if (HoldsHits()) {
    SetAreaEnabled(true);
    return;
  }
  // There is nothing to work on until a result arrives; ShowHitsCount enables the area again.
  SetAreaEnabled(false);
  FMain.ShowParallelSearchSheet(nullptr);
}

void TParallelSearchPane::acPSNewSearchExecute() {
  // The lambda is handed to the dialog and may run after this method has returned, when the pane
  // could be gone; the QPointer is null then and nothing happens.
  QPointer<TParallelSearchPane> Self(this);
  const auto NewSearch = [Self] {
    if (!Self) return;
    Self->ClearHits();
    Self->SetAreaEnabled(false);
    Self->FMain.ShowParallelSearchSheet(nullptr);
  };
  // With nothing to lose the form opens at once, without a question.
  if (!HoldsHits()) {
    NewSearch();
    return;
  }
  // Without dialogs the question cannot be put, and the hits stay as they are.
  if (IDialogs* Dialogs = WindowContext()->Dialogs()) Dialogs->Confirm(DiscardHitsText(), NewSearch);
}

void TParallelSearchPane::acPSEditSearchExecute() {
  // With hits the form opens with the search last kept; without them it opens without a search.
  FMain.ShowParallelSearchSheet(HoldsHits() ? WindowContext()->LastParallelSearch() : nullptr);
}

void TParallelSearchPane::SearchInAssetSearch(const TKFZSearchEntry& ASearch) {
  IWindowContext* Context = WindowContext();
  Context->BrowserToBlank(false);
  // The answer comes later: the search asked about goes with it.
  auto Search = std::make_shared<TKFZSearchEntry>();
  // The copy keeps the search valid after the caller's object has gone or changed. The shared
  // pointer lets every copy of the lambda refer to this one search.
  Search->Assign(const_cast<TKFZSearchEntry*>(&ASearch));
  QPointer<TParallelSearchPane> Self(this);
  const auto Run = [Self, Search] {
    // Both are tested again here, since the pane or the window context may have gone while the
    // question was open.
    if (!Self || !WindowContext()) return;
    TMain& Main = Self->FMain;
    Main.SetCurrentTab(tParallelSearch);
    Main.CloseExpanders(GroupTag);
    Self->ClearHits();
    Self->SetAreaEnabled(false);
    Self->MaybeClearCaches();
    TKFZSearchEntry* Last = WindowContext()->LastParallelSearch();
    // Stored before the form opens, because the form is given this stored entry and
    // acPSEditSearchExecute later offers it again.
    Last->Assign(Search.get());
    Main.ShowParallelSearchSheet(Last);
  };
  // The same lambda serves both ways, so a run after the question does just what an immediate one
  // does.
  if (!HoldsHits()) {
    Run();
    return;
  }
  if (IDialogs* Dialogs = Context->Dialogs())
    Dialogs->Show(TDialogKind::Information, DiscardSearchText(), TDialogButton::Yes | TDialogButton::No,
                  [Run](TDialogButton AAnswer) {
                    // Any answer other than Yes leaves the hits and the last search untouched.
                    if (AAnswer == TDialogButton::Yes) Run();
                  });
}

// ---------------------------------------------------------------------------
// The list's events

void TParallelSearchPane::PSOnItemClick(const TRowSender& ASender) {
  // No last address and no history: every click loads its page.
  const TRowClick Click = StartRowClick(FClickWork, FMain, ASender, TBrowserClickPane::ParallelSearch,
                                        FMain.CurrentTab() == tParallelSearch, QString());
  // A click that yields no ad loads nothing.
  if (Click.Ad) FClickWork.ServeBrowserClick(Click.Decision, *Click.Ad, FMain.Browser());
}

void TParallelSearchPane::PSOnTelephoneClick(const TRowSender& ASender) {
  // The phone button goes through the window's handler and, unlike the map, route and rail
  // buttons, does not select the row here.
  FMain.VehiclesOnTelephoneClick(ASender);
}

void TParallelSearchPane::PSOnParkClick(const TRowSender& ASender) {
  // The pressed hit is named by its listing id now: by the time the delay
  // is over the dealer may have selected another one.
  AfterRowButtonDelay(this, ASender, ParkButtonDelayMs, [this](TKTVDataList& AList, int AIndex) {
    // The index is the one passed in after the wait, so the ad is read here and not at the press.
    // A row without car data is not parked.
    if (const TDataEntry* Ad = AList.Items()[AIndex]->TagObject()->CarsData()) ParkHit(*Ad);
  });
}

void TParallelSearchPane::SelectAndRun(const TRowSender& ASender, void (TParallelSearchPane::*AAction)()) {
  // The actions work on the list's selected row, so the pressed row has to be selected first; if
  // that fails the action is not run, as it would hit another row.
  if (SelectSenderRow(List(), ASender)) (this->*AAction)();
}

void TParallelSearchPane::PSOnMapsClick(const TRowSender& ASender) {
  SelectAndRun(ASender, &TParallelSearchPane::acPSShowPositionExecute);
}

void TParallelSearchPane::PSOnRouteClick(const TRowSender& ASender) {
  SelectAndRun(ASender, &TParallelSearchPane::acPSRouteExecute);
}

void TParallelSearchPane::PSOnTrailClick(const TRowSender& ASender) {
  SelectAndRun(ASender, &TParallelSearchPane::acPSRailInfoExecute);
}

void TParallelSearchPane::PSSearchOnChange(const QString& AText) {
  // Only the list is told of the text; the count label keeps what ShowHitsCount last set.
  if (TKTVDataList* L = List()) L->SetSearchText(AText);
}

// ---------------------------------------------------------------------------
// Actions

void TParallelSearchPane::ParkHit(const TDataEntry& AAd) {
  // Without a window context or a parking list nothing is parked and no message appears.
  TKTVDataListModel* Parking = WindowContext() ? WindowContext()->ListModels().List(lgParking, int(sePKW)) : nullptr;
  if (!Parking) return;
  // A hit stays among the hits: parked again it is not parked twice.
  if (FMain.RowActions().ParkAd(AAd, *Parking) == TVehicleRowActions::TParkResult::Failed)
    if (IDialogs* Dialogs = WindowContext()->Dialogs()) Dialogs->Warn(TVehicleRowActions::ParkFailedText());
}

void TParallelSearchPane::acPSOpenHPExecute() {
  // The row actions are given the whole list and not one row, so what is selected at this moment
  // counts.
  FMain.RowActions().Open(List());
}

void TParallelSearchPane::acPSMakeCallExecute() {
  if (TKTVDataList* L = List()) TVehicleRowActions::CallSeller(L->SelectedItem());
}

void TParallelSearchPane::acPSParkExecute() {
  const TKTVDataList* L = List();
  const TKTVDataEntry* Row = L ? L->SelectedItem() : nullptr;
  // Parks at once, unlike the button in the row, which waits ParkButtonDelayMs.
  if (Row && Row->CarsData()) ParkHit(*Row->CarsData());
}

void TParallelSearchPane::acPSShowPositionExecute() {
  FMain.RowActions().ShowPosition(List());
}

void TParallelSearchPane::acPSRouteExecute() {
  FMain.RowActions().ShowRoute(List());
}

void TParallelSearchPane::acPSRailInfoExecute() {
  FMain.RowActions().ShowRailInfo(List());
}

void TParallelSearchPane::HideExtras() {
  CloseExtrasPopup(FMain, "popPSExtras");
}

void TParallelSearchPane::acPSSendConfirmationExecute() {
  // This action can be started from the extras popup, which is closed before the confirmation is
  // shown.
  HideExtras();
  FMain.RowActions().ShowConfirmation(List());
}

void TParallelSearchPane::acPSDATExecute() {
  HideExtras();
  FMain.RowActions().ShowValuation(lgParallSearch);
}

void TParallelSearchPane::acPSPrintExecute() {
  FMain.RowActions().Print(List());
}

void TParallelSearchPane::acPSExtrasExecute() {
  // Its two entries set its size.
  if (FPopExtras) FPopExtras->adjustSize();
  OpenExtrasPopup(FMain, "popPSExtras", "tbPSExtras");
}

void TParallelSearchPane::acPSBrowserBackExecute() {
  // The step's effect on the history comes back through HistoryChanged, which updates the two
  // arrow buttons.
  RunBrowserStep(FMain.Browser(), TBrowserStep::Back);
}

void TParallelSearchPane::acPSBrowserForwardExecute() {
  RunBrowserStep(FMain.Browser(), TBrowserStep::Forward);
}

void TParallelSearchPane::acPSBrowserRefreshExecute() {
  RunBrowserStep(FMain.Browser(), TBrowserStep::Reload);
}

void TParallelSearchPane::updateActions() {
  const TKTVDataList* L = List();
  // Without the list nothing is changed, not even the browser buttons.
  if (!L) return;
  // Every action on one hit needs a selected row, which is always one the
  // dealer sees (the search box lets the selection go when it hides the row).
  const bool Selection = L->ItemIndex() != -1;
  // Each name has to be a registered action, because the result of the lookup is used unchecked.
  for (const char* Name : {"acPSOpenHP", "acPSMakeCall", "acPSPark", "acPSExtras", "acPSShowPosition", "acPSRoute",
                           "acPSRailInfo", "acPSSendConfirmation", "acPSDAT", "acPSPrint"})
    Action(Name)->setEnabled(Selection);
  Action("acPSNewSearch")->setEnabled(true);
  // Asks HoldsHits and not the selection: editing needs a result on show, but no chosen row, and
  // after ClearHits it is off even though rows remain.
  Action("acPSEditSearch")->setEnabled(HoldsHits());
  EnableBrowserSteps(Action("acPSBrowserBack"), Action("acPSBrowserForward"), FMain.Browser());
  Action("acPSBrowserRefresh")->setEnabled(true);
}
