/*
 * Holds the table view and the pane logic shared by the ranked tabs, driven by a TRankedPaneDesc.
 * Rows enter the model at the top, and the view keeps the selection on the same ad without
 * reporting that as a new choice. A real selection change copies the ad into a
 * hidden-from-the-model card list and lets the browser column follow. Parking and deleting work on
 * the model, whose row signals bring the enabling up to date. Construction has a fixed order:
 * model, view, actions, toolbar, footer.
 */
#include "gui/KTV.OSX.GUI.Panes.Ranked.h"
#include "app/KTV.App.ListModels.h"

#include "app/KTV.App.Browser.h"
#include "core/KTV.App.Clock.h"
#include "app/KTV.App.Dialogs.h"
#include "gui/KTV.App.RowActions.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/KTV.DataList.TableView.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "gui/KTV.OSX.GUI.Panes.Vehicles.h"
#include "components/ktvdatalist_fmx.h"
#include "components/ktvexpender.h"
#include "app/KTV.App.WindowContext.h"
#include "gui/uMain.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// This view creates its own model and is its parent, so the two are destroyed together.
TRankedTableView::TRankedTableView(const TRankedTableDesc& ADesc, QWidget* AParent)
    : QTableView(AParent), FModel(new TRankedVehiclesModel(ADesc, this)) {
  Setup();
}

// Shows a model owned elsewhere: it is not reparented and must outlive its use by the view.
TRankedTableView::TRankedTableView(TRankedVehiclesModel& AModel, QWidget* AParent)
    : QTableView(AParent), FModel(&AModel) {
  Setup();
}

// The order of the connections around setModel is essential, since Qt calls slots in the order
// they were connected. The first handler must see the selection before the selection model reacts
// to an insertion, the last one must correct it after that reaction.
void TRankedTableView::Setup() {
  // Before the selection model exists: this must run before its own answer
  // to an insertion, which reports a selected first row as a selection
  // change.
  connect(FModel, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
    // Computed for one row inserted at the top: selected row 3 becomes 4. With row 0 or nothing
    // selected, -1 is kept and the selection is cleared after the insertion.
    const int Selected = SelectedRow();
    FKeepRow = Selected >= 1 ? Selected + 1 : -1;
    FRestoring = true;
  });
  // Creates the selection model the connections below rely on. Calling setModel again would create
  // another one, and those connections would stay with the old.
  setModel(FModel);
  // The marketplace badges are wider and higher than the cells: drawn
  // scaled down into them, never cut.
  setItemDelegate(new TFitPictureDelegate(this, 2, 1));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(true);
  // Rows stay in the model's order; sorting by a header click would break the rule that new ads
  // stand on top.
  setSortingEnabled(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(RowHeight);
  verticalHeader()->setDefaultSectionSize(RowHeight);
  verticalHeader()->hide();
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setSortIndicatorShown(false);
  for (int C = 0; C < TRankedVehiclesModel::ColumnCount; ++C)
    horizontalHeader()->resizeSection(C, TRankedVehiclesModel::Column(C).Width);
  // Connected after the starting widths are set, so those are applied as given and later changes
  // are held to the maximum.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TRankedTableView::SectionResized);
  // Moves caused by an insertion are kept from the owner: otherwise each new ad would reload the
  // card and the browser page for a vehicle already chosen.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!FRestoring && FOnSelectionDidChange) FOnSelectionDidChange();
  });
  // The selection model has followed the insertion; this puts the selection
  // where the panes want it.
  connect(FModel, &QAbstractItemModel::rowsInserted, this, [this] {
    // The guard is still set here, so putting the selection back is not reported either; it falls
    // afterwards.
    if (FKeepRow >= 0) SelectRow(FKeepRow);
    else selectionModel()->clear();
    FRestoring = false;
  });
}

// The selection is dealt with before the base class runs. In single selection mode Qt moves the
// current row to a neighbour of a removed one and selects it, which here would load another ad's
// page without a click.
void TRankedTableView::rowsAboutToBeRemoved(const QModelIndex& AParent, int AStart, int AEnd) {
  ClearSelectionOfRemovedRows(*this, AStart, AEnd);
  QTableView::rowsAboutToBeRemoved(AParent, AStart, AEnd);
}

// Qt's header has no maximum per column, so a column that grew too wide is set back. With a
// maximum of 120, dragging to 200 ends at 120. Setting it back raises this signal again, and
// FClamping makes that nested call return at once.
void TRankedTableView::SectionResized(int ASection, int, int ANewSize) {
  if (FClamping || ASection < 0 || ASection >= TRankedVehiclesModel::ColumnCount) return;
  const int Max = TRankedVehiclesModel::Column(ASection).MaxWidth;
  if (ANewSize <= Max) return;
  FClamping = true;
  horizontalHeader()->resizeSection(ASection, Max);
  FClamping = false;
}

// Gives -1 when nothing is selected; with single selection the first entry is the sole one.
int TRankedTableView::SelectedRow() const {
  const QModelIndexList Rows = selectionModel()->selectedRows();
  return Rows.isEmpty() ? -1 : Rows.first().row();
}

// A row outside the model, such as -1, clears the selection. Otherwise current index and selection
// move together, so keyboard steps continue from the selected row.
void TRankedTableView::SelectRow(int ARow) {
  if (ARow < 0 || ARow >= FModel->rowCount()) {
    selectionModel()->clearSelection();
    return;
  }
  const QModelIndex Index = FModel->index(ARow, 0);
  selectionModel()->setCurrentIndex(Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Ownership of the ad passes to the model.
void TRankedTableView::InsertAtTop(std::unique_ptr<TKFZDataEntry> AAd) {
  // The model's insert signals set the guard as well (the data module
  // inserts into the model directly); here it covers the whole call.
  FRestoring = true;
  FModel->InsertAtTop(std::move(AAd));
  FRestoring = false;
}

// ---------------------------------------------------------------------------
// The ranked panes

TRankedPaneBase::TRankedPaneBase(TMain& AMain, const TRankedPaneDesc& ADesc)
    : QObject(nullptr), FMain(AMain), FDesc(ADesc), FClickWork(this) {
  // Needs the window context to exist already: it is used without a test, and the description's
  // member pointer picks the model of this tab.
  FModel = &(WindowContext()->*FDesc.Model)();
  FModel->SetLogos(&FMain.bcntRankedCarsPlatforms());
  auto* Place = FMain.findChild<QWidget*>(QLatin1String(FDesc.TablePlace));
  FView = new TRankedTableView(*FModel, Place);
  auto* Fill = new QVBoxLayout(Place);
  Fill->setContentsMargins(0, 0, 0, 0);
  Fill->addWidget(FView);
  FView->SetOnSelectionDidChange([this] { SelectionDidChange(); });
  // The enabling follows every selection change, also one a new row made.
  connect(FView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateActions(); });
  for (auto Signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(FModel, Signal, this, [this] { updateActions(); });

  // BuildToolbar looks up the actions made here by name, and BuildFooter finds its place through
  // the toolbar that BuildToolbar stores. Another order would leave out buttons or the footer.
  BuildActions();
  BuildToolbar();
  BuildFooter();
  // The card's own buttons are served by the vehicles pane, so a ranked ad's card behaves as one
  // in the vehicle lists.
  if (TKTVDataList* Card = CardList()) FMain.VehiclesPane().BindRowEvents(Card);
  if (TKTVExpander* Entry = FMain.Expander(FDesc.MenuTag)) {
    // The entry serves as a plain button: a header click opens the tab, and each change of its
    // expansion is answered by setting the header height again.
    connect(Entry, &TKTVExpander::HeaderClicked, this, [this] { MenuClick(); });
    connect(Entry, &TKTVExpander::OnExpandChange, this, [this] { MenuExpandedChanged(); });
  }
  if (IBrowserView* Browser = FMain.Browser())
    connect(Browser->Events(), &TBrowserEvents::HistoryChanged, this, [this] { updateActions(); });
  updateActions();
}

// Qt drops the signal connections made with the pane as receiver by itself; the callback and the
// picture pointer are plain links and have to be cut by hand.
TRankedPaneBase::~TRankedPaneBase() {
  // The view and the model outlive the pane (the window's and the data
  // module's); neither may call back into it, nor the model into the
  // window's pictures.
  FView->SetOnSelectionDidChange({});
  FModel->SetLogos(nullptr);
}

QString TRankedPaneBase::ParkingTooManyText() {
  return QStringLiteral("Sie haben zuviele geparkte Fahrzeuge.");
}

TKTVDataList* TRankedPaneBase::CardList() const {
  return FMain.DataList(FDesc.CardGroup, 0);
}

// Searches the window's direct children, where BuildActions creates the actions. A null name gives
// null, so a role that the description leaves out simply has no action.
QAction* TRankedPaneBase::Action(const char* AName) const {
  return AName ? FMain.findChild<QAction*>(QLatin1String(AName), Qt::FindDirectChildrenOnly) : nullptr;
}

QAction* TRankedPaneBase::Action(TRankedPaneDesc::TRole ARole) const {
  return Action(FDesc.Actions[ARole].Name);
}

void TRankedPaneBase::BuildActions() {
  using THandler = void (TRankedPaneBase::*)();
  // Must stand in the order of the TRole values: one index picks both the description's entry and
  // its handler.
  static constexpr THandler Handlers[TRankedPaneDesc::RoleCount] = {
      &TRankedPaneBase::MakeCallExecute, &TRankedPaneBase::ParkExecute,    &TRankedPaneBase::DeleteExecute,
      &TRankedPaneBase::OpenHPExecute,   &TRankedPaneBase::ParkAllExecute, &TRankedPaneBase::DeleteAllExecute};
  const auto Make = [this](const char* AName, const QString& AText, std::function<void()> AHandler) {
    // An action that already exists under this name is reused; a second object of the same name
    // would make the lookup by name ambiguous.
    QAction* A = Action(AName);
    if (!A) {
      A = new QAction(&FMain);
      A->setObjectName(QLatin1String(AName));
    }
    A->setText(AText);
    connect(A, &QAction::triggered, this, std::move(AHandler));
  };
  for (int R = 0; R < TRankedPaneDesc::RoleCount; ++R)
    if (const TRankedPaneDesc::TAction& A = FDesc.Actions[R]; A.Name)
      Make(A.Name, QString::fromUtf8(A.Text), [this, Handler = Handlers[R]] { (this->*Handler)(); });
  // The browser actions have fixed names shared in the window, so one pane makes them. A pane
  // without the flag looks them up for its buttons, which requires that the owning pane was built
  // before.
  if (!FDesc.OwnsBrowserActions) return;
  // The main browser's own moves, as the vehicles pane makes them.
  TVehiclesPane& Vehicles = FMain.VehiclesPane();
  Make(BrowserBack, QStringLiteral("Zurück"), [&Vehicles] { Vehicles.acCarsBrowserBackExecute(); });
  Make(BrowserForward, QStringLiteral("Vorwärts"), [&Vehicles] { Vehicles.acCarsBrowserForwardExecute(); });
  Make(BrowserRefresh, QStringLiteral("Neu laden"), [&Vehicles] { Vehicles.acCarsBrowserRefreshExecute(); });
  const QStyle* Style = FMain.style();
  Action(BrowserBack)->setIcon(Style->standardIcon(QStyle::SP_ArrowBack));
  Action(BrowserForward)->setIcon(Style->standardIcon(QStyle::SP_ArrowForward));
  Action(BrowserRefresh)->setIcon(Style->standardIcon(QStyle::SP_BrowserReload));
}

void TRankedPaneBase::BuildToolbar() {
  // Without the header widget or its horizontal layout no toolbar is built; the actions exist all
  // the same.
  FToolbar = FMain.findChild<QWidget*>(QLatin1String(FDesc.Header));
  auto* Row = FToolbar ? qobject_cast<QHBoxLayout*>(FToolbar->layout()) : nullptr;
  if (!Row) return;
  Row->setContentsMargins(8, 0, 8, 0);
  auto* Caption = new QLabel(QString::fromUtf8(FDesc.Caption), FToolbar);
  Caption->setObjectName(QLatin1String(FDesc.CaptionName));
  QFont Bold = Caption->font();
  Bold.setBold(true);
  Bold.setPointSize(Bold.pointSize() + 2);
  Caption->setFont(Bold);
  // Caption and buttons first: the window may have put a pane's own
  // controls into the row already (the top offers' filter boxes).
  int At = 0;
  // At counts the places from the left: caption 0, first button group 1, second 2. Controls
  // already in the row move behind them.
  Row->insertWidget(At++, Caption);
  // The buttons carry their own texts (the toolbar's spacing is in them);
  // they run and follow their actions.
  const auto Group = [&](std::initializer_list<TRankedPaneDesc::TRole> ARoles) {
    auto* Box = new QWidget(FToolbar);
    auto* Line = new QHBoxLayout(Box);
    Line->setContentsMargins(6, 0, 6, 0);
    Line->setSpacing(2);
    for (const TRankedPaneDesc::TRole R : ARoles) {
      // A role without an action gets no button, and the rest close up.
      QAction* A = Action(R);
      if (!A) continue;
      auto* Button = new QToolButton(Box);
      Button->setText(QString::fromUtf8(FDesc.Actions[R].Button));
      Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      Button->setFocusPolicy(Qt::NoFocus);
      // Copied once by hand, because enabledChanged reports later changes and not the present
      // state.
      Button->setEnabled(A->isEnabled());
      connect(Button, &QToolButton::clicked, A, &QAction::trigger);
      connect(A, &QAction::enabledChanged, Button, &QWidget::setEnabled);
      Line->addWidget(Button);
    }
    Row->insertWidget(At++, Box);
  };
  using R = TRankedPaneDesc;
  Group({R::raCall, R::raPark, R::raDelete, R::raOpen});
  Group({R::raParkAll, R::raDeleteAll});
  // Pushes the browser buttons to the right edge; AddToolbarWidget also uses this spacer to find
  // its insertion point.
  Row->addStretch(1);
  // The browser buttons show with the browser column (the window's layout).
  if (auto* Buttons = FMain.findChild<QWidget*>(QLatin1String(FDesc.BrowserButtons))) {
    auto* Line = new QHBoxLayout(Buttons);
    Line->setContentsMargins(0, 0, 0, 0);
    Line->setSpacing(2);
    for (const char* Name : {BrowserBack, BrowserForward, BrowserRefresh}) {
      auto* Button = new QToolButton(Buttons);
      // Here the action supplies icon, enabling and click handling, unlike the text buttons above,
      // which are connected by hand to keep their own texts.
      Button->setDefaultAction(Action(Name));
      Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
      Button->setFocusPolicy(Qt::NoFocus);
      Line->addWidget(Button);
    }
    Row->addWidget(Buttons);
  }
}

void TRankedPaneBase::AddToolbarWidget(QWidget* AWidget) {
  auto* Row = FToolbar ? qobject_cast<QHBoxLayout*>(FToolbar->layout()) : nullptr;
  if (!Row) return;
  // Before the stretch that keeps the browser buttons at the right.
  for (int I = 0; I < Row->count(); ++I)
    if (Row->itemAt(I)->spacerItem()) {
      // The spacer moves one place right each time, so widgets keep the order in which they were
      // added: with the spacer at 3, the first goes to 3 and the next to 4.
      Row->insertWidget(I, AWidget);
      return;
    }
  Row->addWidget(AWidget);
}

// The footer goes below the toolbar's pane content, so it depends on FToolbar and on a vertical
// layout in its parent; without either it is left out.
void TRankedPaneBase::BuildFooter() {
  QWidget* Pane = FToolbar ? FToolbar->parentWidget() : nullptr;
  auto* Column = Pane ? qobject_cast<QVBoxLayout*>(Pane->layout()) : nullptr;
  if (!Column) return;
  auto* Footer = new QLabel(QString::fromUtf8(FDesc.Footer), Pane);
  Footer->setObjectName(QLatin1String(FDesc.FooterName));
  // Set explicitly, since QLabel would otherwise guess from the text whether it is markup.
  Footer->setTextFormat(FDesc.FooterRich ? Qt::RichText : Qt::PlainText);
  Footer->setContentsMargins(8, 4, 8, 4);
  Column->addWidget(Footer);
}

// The ad stays the model's property and must not be used after its row is removed. Callers test
// for null, which covers an empty selection.
TKFZDataEntry* TRankedPaneBase::SelectedAd() const {
  return FModel->Ad(FView->SelectedRow());
}

// Runs for a user's choice, not for the shifts an insertion causes. It fills the card first, then
// asks for a browser decision, so the card is right even if no page is to be shown. With no ad
// selected it returns and the card keeps the former one.
void TRankedPaneBase::SelectionDidChange() {
  TKFZDataEntry* Ad = SelectedAd();
  IWindowContext* Context = WindowContext();
  TKTVDataList* Card = CardList();
  if (!Ad || !Context || !Card) return;
  // The card shows a copy: the re-read and the detail page fill it in place.
  Card->ClearAll();
  Card->AddDataEntry(CopyDataEntry(*Ad), dmCars, true);
  TKTVDataEntry* CardRow = Card->Items().Count() > 0 ? Card->Items()[0]->TagObject() : nullptr;
  TDataEntry* Copy = CardRow ? CardRow->CarsData() : nullptr;
  if (!Copy) return;
  // Before anything new is started, so that work still pending for the previous ad cannot land in
  // this one's page.
  FClickWork.NewClick();

  IBrowserView* Browser = FMain.Browser();
  const TBrowserClickDecision D =
      DecideBrowserClick(BrowserClickRule(FDesc.ClickPane), Copy, Context->Clock().Now(), FMain.WindowWidth(),
                         Context->LayoutRules().OwnBrowser(), Context->CurrentProperties().UseCachedBrowserView(),
                         FMain.CurrentTab() == FDesc.Tab, (Context->Session().*FDesc.LastUrl)());
  // Without a page to show or a browser to show it in, the work ends with the card.
  if (D.Page == TBrowserClickPage::None || !Browser) return;
  // Only AutoScout24 numbers are read again here, and only while the
  // browser column is served.
  if (Copy->Marketplace == mpAutoScout24) FClickWork.StartNumberRefetch(Card, CardRow);
  // The page in the browser may stay; the number refetch above has been started regardless.
  if (!D.Load) return;
  const QString Url = Copy->URL();
  if (D.UpdateLastUrl) (Context->Session().*FDesc.SetLastUrl)(Url);
  Browser->Stop();
  if (D.Page == TBrowserClickPage::Detail) {
    FClickWork.ShowDetailPage(*Copy, false, Browser);
    return;
  }
  // The former ad's page is blanked first, so it does not stand beside the new card while the
  // address loads.
  Browser->ShowAboutBlank(Context->IsDarkMode());
  Browser->Navigate(Context->GetURL(*Copy, Url));
}

void TRankedPaneBase::MenuClick() {
  IWindowContext* Context = WindowContext();
  TKTVExpander* Entry = FMain.Expander(FDesc.MenuTag);
  if (!Context || !Entry) return;
  // The entry has no content: its height stays that of its header.
  Entry->SetExpandedHeight(TKTVExpander::HeaderHeight);
  FMain.SetCurrentTab(FDesc.Tab);
  FMain.CloseExpanders(Entry->Tag());
  FMain.MaybeClearCaches(true);
  if (TKTVDataList* Card = CardList()) FMain.ApplyBrowserHistory(Card);
  if (FMain.MenuShown()) FMain.HideMenu();
  // Repeated because the calls above work on the expanders and the menu and may have changed the
  // height.
  Entry->SetExpandedHeight(TKTVExpander::HeaderHeight);
}

void TRankedPaneBase::MenuExpandedChanged() {
  if (TKTVExpander* Entry = FMain.Expander(FDesc.MenuTag)) Entry->SetExpandedHeight(TKTVExpander::HeaderHeight);
}

void TRankedPaneBase::OpenHPExecute() {
  TKFZDataEntry* Ad = SelectedAd();
  if (Ad && WindowContext()) WindowContext()->ShowCarDetails(*Ad);
}

void TRankedPaneBase::MakeCallExecute() {
  // The card's copy is the selected ad's: a number read again for it is
  // shown there and kept for the next call.
  const TKFZDataEntry* Ad = SelectedAd();
  TKTVDataList* Card = CardList();
  if (!Ad || !Card || Card->Items().Count() == 0) return;
  TKTVDataEntry* Row = Card->Items()[0]->TagObject();
  // The card can still hold an earlier ad, since losing the selection does not empty it. Comparing
  // the ids prevents a call to another vehicle's seller.
  if (Row && Row->CarsData() && Row->CarsData()->IntID == Ad->IntID) TVehicleRowActions::CallSeller(Row);
}

// The target is the first parking list, the one for cars. The row leaves the table after the ad
// has been stored.
void TRankedPaneBase::ParkExecute() {
  const int Row = FView->SelectedRow();
  const TKFZDataEntry* Ad = FModel->Ad(Row);
  IWindowContext* Context = WindowContext();
  TKTVDataListModel* Parking = Context ? Context->ListModels().List(lgParking, 0) : nullptr;
  if (!Ad || !Parking || !Context) return;
  // A refused write parks nothing: the row stays for another try. A vehicle
  // parked already (from its card) is not parked again; the row stays.
  switch (FMain.RowActions().ParkAd(*Ad, *Parking)) {
    case TVehicleRowActions::TParkResult::Failed:
      if (Context->Dialogs()) Context->Dialogs()->Warn(TVehicleRowActions::ParkFailedText());
      return;
    case TVehicleRowActions::TParkResult::AlreadyParked: return;
    case TVehicleRowActions::TParkResult::Parked: break;
  }
  // Last, as removing the row ends the life of the ad that Ad points to.
  FModel->RemoveRow(Row);
}

void TRankedPaneBase::DeleteExecute() {
  const int Row = FView->SelectedRow();
  if (Row >= 0) FModel->RemoveRow(Row);
}

void TRankedPaneBase::ParkAllExecute() {
  TKTVDataListModel* Parking = WindowContext() ? WindowContext()->ListModels().List(lgParking, 0) : nullptr;
  if (!Parking || FModel->rowCount() == 0) return;
  QList<const TDataEntry*> Ads;
  for (int I = 0; I < FModel->rowCount(); ++I) Ads << FModel->Ad(I);
  // The list holds pointers into the model, so the rows must stay until parking is done; they are
  // removed in the callback, not here.
  FMain.RowActions().ParkAds(Ads, *Parking, ParkingTooManyText(), nullptr, [this] { FModel->RemoveAll(); });
}

void TRankedPaneBase::DeleteAllExecute() {
  FModel->RemoveAll();
}

// A role's action may be missing and is skipped then. Deleting and parking one ad need a selected
// row, the two actions for all ads need at least one row.
void TRankedPaneBase::updateActions() {
  using R = TRankedPaneDesc;
  const bool Selection = FView->SelectedRow() >= 0;
  for (const R::TRole Role : {R::raOpen, R::raCall, R::raPark, R::raDelete})
    if (QAction* A = Action(Role)) A->setEnabled(Selection);
  const bool Rows = FModel->rowCount() > 0;
  for (const R::TRole Role : {R::raParkAll, R::raDeleteAll})
    if (QAction* A = Action(Role)) A->setEnabled(Rows);
  // A pane that did not make the shared browser actions leaves their state to the pane that did.
  if (!FDesc.OwnsBrowserActions) return;
  IBrowserView* Browser = FMain.Browser();
  // Without a browser both steps are disabled. The reload action's state is not touched here.
  Action(BrowserBack)->setEnabled(Browser && Browser->CanGoBack());
  Action(BrowserForward)->setEnabled(Browser && Browser->CanGoForward());
}
