#include "components/ktvdatalist_fmx.h"

#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Language.h"
#include "components/KTV.DataList.RowPixmapCache.h"
#include "components/base/datapainter_fmx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// A rebuild takes about 7 ms per 1000 rows here (CardList benchmark: 20 ms
// for 3000); from this many rows on it may take longer than a frame on a
// slower machine, and the cursor says so while it runs.
constexpr int BusyCursorRows = 1000;

}  // namespace

TKTVDataList::TKTVDataList(QWidget* AParent) : TKTVDataList(*new TKTVDataListModel, AParent) {
  FOwnModel.reset(FModel);
  FModel->SetDataType(sePKW);
  FModel->SetMasksFilterActive(false);
  FModel->FLastIndex = -1;
  FModel->EnableHotKeys = false;
}

TKTVDataList::TKTVDataList(TKTVDataListModel& AModel, QWidget* AParent) : QFrame(AParent), FModel(&AModel) {
  if (!FModel->Painter()) FModel->SetPainter(std::make_unique<TDataPainter>());
  setFocusPolicy(Qt::StrongFocus);  // TabStop
  FStack = new QStackedLayout(this);
  FStack->setContentsMargins(1, 1, 1, 1);
  connect(FModel, &TKTVDataListModel::OnListChanged, this, [this] {
    emit OnListChanged(TRowSender{this});
    FollowSelectionAfterRemoval();
  });
  // Rows that left (or may have left: a reset) are looked at when the model
  // reports the change as a whole.
  connect(FModel, &QAbstractItemModel::rowsRemoved, this, [this] { FRowsLeft = true; });
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] { FRowsLeft = true; });
  connect(FModel, &TKTVDataListModel::ViewModeChanged, this, &TKTVDataList::ModelViewModeChanged);
  // The data module clears caches through the model (it knows no widgets).
  connect(FModel, &TKTVDataListModel::CacheClearRequested, this, [this](TKTVClearCacheType AClearType) {
    if (FKTVView != nullptr) FKTVView->ClearCache(AClearType == ksClearCacheNonVisible);
  });
  connect(FModel, &TKTVDataListModel::DetailEntryChanged, this, [this] {
    if (FTableSubView == nullptr) return;
    TKTVDataEntry* Detail = FModel->DetailEntry();
    FTableSubView->ShowDetailEntry(Detail ? Detail->CarsData() : nullptr);
  });
}

TKTVDataList::~TKTVDataList() {
  FreeViews();
  // A model that outlives the list keeps no container of the list's window.
  if (FGivenIcons && FModel->BitmapContainer == FGivenIcons) FModel->BitmapContainer = nullptr;
  if (FBitmapContainerList && FModel->BitmapContainerList == FBitmapContainerList) FModel->BitmapContainerList = nullptr;
}

// --- View switching

void TKTVDataList::SetViewMode(TViewMode AValue) {
  // The selection survives the rebuild by index; without a view at all the
  // second row is selected (when there is one).
  const int Index = ViewIndexToKeep();
  FreeViews();
  FSettingViewMode = true;
  FModel->SetViewMode(AValue);
  FSettingViewMode = false;
  BuildViews(AValue, Index);
}

int TKTVDataList::ViewIndexToKeep() const {
  return FKTVView != nullptr || FTablePage != nullptr ? FModel->ItemIndex() : 1;
}

void TKTVDataList::BuildViews(TViewMode AMode, int AIndex) {
  if (AMode == vmKTVTable) CreateTableView(AIndex);
  else CreateCardView(AIndex);
}

void TKTVDataList::ModelViewModeChanged(TViewMode AMode) {
  // A mode set on the model itself (the app layer knows no widgets): the
  // views follow as if it had been set on the list.
  if (FSettingViewMode) return;
  const int Index = ViewIndexToKeep();
  FreeViews();
  BuildViews(AMode, Index);
}

void TKTVDataList::FreeViews() {
  if (FKTVView != nullptr) {
    FScrollFixed = FKTVView->ScrollFixed;
    FStack->removeWidget(FKTVView);
    delete FKTVView;
    FKTVView = nullptr;
  }
  if (FTablePage != nullptr) {
    FStack->removeWidget(FTablePage);
    delete FTablePage;  // with the detail card
    FTablePage = nullptr;
    FTableSubView = nullptr;
    FTableView = nullptr;
  }
}

void TKTVDataList::CreateCardView(int AIndex) {
  auto* View = new TKTVDataListView(FModel, this);
  View->TextSize = 13;
  View->DetailTextColor = 0xFF1E90FF;
  View->IndicatorWidth = 5;
  View->SetUseScrollBar(false);
  View->ScrollFixed = FScrollFixed;
  View->ShowDate = FShowDate;
  View->SetViewMode(FModel->ViewMode());
  View->SetTheme(FModel->Theme());
  View->EventBound = [this](TRowEvent AEvent) { return IsEventBound(AEvent); };
  connect(View, &TKTVDataListView::RowEvent, this, &TKTVDataList::DoRowEvent);
  FKTVView = View;
  FStack->addWidget(View);
  FStack->setCurrentWidget(View);
  setFocusProxy(View);
  UpdateTranslation();
  RebuildCardView();
  View->ApplySearchText();
  if (AIndex != -1 && AIndex < FModel->RowCount()) FModel->SetItemIndex(AIndex);
}

void TKTVDataList::CreateTableView(int AIndex) {
  // The table page: the table (built by the table view) above the detail card.
  FTablePage = new QWidget(this);
  auto* Layout = new QVBoxLayout(FTablePage);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  FModel->BitmapContainerList = FBitmapContainerList;
  FTableView = new TKTVDataListTable(FModel, FModel->Theme(), FTablePage);
  Layout->addWidget(FTableView, 1);
  connect(FTableView, &TKTVDataListTable::SelectionChanged, this, &TKTVDataList::DoTableSelectionChange);
  connect(FTableView, &TKTVDataListTable::CellDoubleClicked, this, [this](int ARow) {
    emit OnDblClick(SenderOf(ARow, rskList));
  });
  // The model's selection (EndUpdate, ItemIndex) shows in the table.
  connect(FModel, &TKTVDataListModel::ItemIndexChanged, FTableView, &TKTVDataListTable::SelectRow);
  // After a sort the selected row keeps its index but shows another ad: the
  // card and whoever follows the clicks show that ad, as the actions act on it.
  connect(FModel, &TKTVDataListModel::Sorted, FTableView, [this] {
    if (FTableView == nullptr) return;
    FModel->FLastIndex = -1;
    DoTableSelectionChange();
  });
  FTableSubView = TKTVDataListView::CreateDetailCard(FTablePage);
  FTableSubView->setFixedHeight(100);
  FTableSubView->SetTheme(FModel->Theme());
  // The card has a model of its own: it draws the ticks of the check rows
  // with the list's icons, as the card view does.
  FTableSubView->ListModel().BitmapContainer = FModel->BitmapContainer;
  Layout->addWidget(FTableSubView);
  FStack->addWidget(FTablePage);
  FStack->setCurrentWidget(FTablePage);
  setFocusProxy(FTableView);
  UpdateTranslation();
  FModel->FLastIndex = -1;
  if (AIndex != -1 && AIndex < FModel->RowCount()) {
    FModel->SetItemIndex(AIndex);
    FTableView->SelectRow(AIndex);
  }
}

QRect TKTVDataList::GetTableBounds() const {
  QRect Bounds = rect();
  Bounds.setBottom(Bounds.bottom() - 100);
  return Bounds;
}

void TKTVDataList::DoTableSelectionChange() {
  if (FTableView == nullptr) return;
  const int R = FTableView->SelectedRow();
  if (FModel->FLastIndex != -1 && FModel->FLastIndex == R) return;
  FModel->FLastIndex = R;
  const bool IsRow = R >= 0 && R < FModel->Items().Count();
  FModel->SetItemIndex(IsRow ? R : -1);
  FModel->SetDetailIndex(IsRow ? R : -1);
  if (IsRow && IsEventBound(reClick)) RaiseClick(SenderOf(R, rskRowModel));
}

void TKTVDataList::SetBitmapContainerList(const TBitmapContainer* AValue) {
  FBitmapContainerList = AValue;
  if (FTableView != nullptr) {
    FModel->BitmapContainerList = AValue;
    // The logo columns are as wide as their pictures need.
    FTableView->ApplyColumnWidths();
  }
}

void TKTVDataList::RebuildCardView() {
  // Built in one go, without letting other events run in the middle (a
  // batch of new rows or a close would find half a list). A long list
  // shows a busy cursor instead.
  if (FModel->Items().Count() == 0) return;
  QElapsedTimer Timer;
  Timer.start();
  const bool Busy = FModel->Items().Count() > BusyCursorRows && qobject_cast<QApplication*>(qApp) != nullptr;
  if (Busy) QApplication::setOverrideCursor(Qt::BusyCursor);
  FModel->ReAddData();
  if (Busy) QApplication::restoreOverrideCursor();
  FLastRebuildMs = double(Timer.nsecsElapsed()) / 1e6;
}

// --- Theme

void TKTVDataList::SetTheme(TKTVDataListTheme AValue) {
  if (AValue == FModel->Theme()) return;
  FModel->SetTheme(AValue);
  ApplyListTheme();
  if (FKTVView != nullptr) FKTVView->SetTheme(AValue);
  if (FTableSubView != nullptr) FTableSubView->SetTheme(AValue);
}

void TKTVDataList::ApplyListTheme() {
  const bool Dark = FModel->Theme() == pdtDark;
  FFillColor = Dark ? 0xFF000000 : 0xFFFFFFFF;
  FStrokeColor = Dark ? 0xFF000000 : 0xFF808080;
  update();
}

void TKTVDataList::paintEvent(QPaintEvent* /*AEvent*/) {
  QPainter P(this);
  P.fillRect(rect(), QColor::fromRgba(FFillColor));
  P.setPen(QColor::fromRgba(FStrokeColor));
  P.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- Properties

void TKTVDataList::SetSearchText(const QString& AValue) {
  FModel->SearchText = AValue;
  if (FKTVView != nullptr) FKTVView->ApplySearchText();
}

void TKTVDataList::SetBitmapContainer(const TBitmapContainer* AValue) {
  FModel->BitmapContainer = AValue;
  FGivenIcons = AValue;
  if (FKTVView != nullptr) FKTVView->ClearCache(false);
  if (FTableSubView != nullptr) {
    FTableSubView->ListModel().BitmapContainer = AValue;
    FTableSubView->ClearCache(false);
    FTableSubView->viewport()->update();
  }
}

void TKTVDataList::SetShowDate(bool AValue) {
  FShowDate = AValue;
  if (FKTVView != nullptr) FKTVView->ShowDate = AValue;
}

bool TKTVDataList::ScrollFixed() const {
  return FKTVView != nullptr ? FKTVView->ScrollFixed : FScrollFixed;
}

void TKTVDataList::SetScrollFixed(bool AValue) {
  FScrollFixed = AValue;
  if (FKTVView != nullptr) FKTVView->ScrollFixed = AValue;
}

bool TKTVDataList::UseScrollBar() const {
  return FKTVView != nullptr && FKTVView->UseScrollBar();
}

void TKTVDataList::SetUseScrollBar(bool AValue) {
  if (FKTVView != nullptr) FKTVView->SetUseScrollBar(AValue);
}

void TKTVDataList::SetCacheSize(int AValue) {
  FModel->SetCacheSize(AValue);
  TRowPixmapCache::Instance().Trim();
}

// --- Operations

void TKTVDataList::ClearItems() {
  if (FKTVView != nullptr) FKTVView->ClearItems();
}

void TKTVDataList::ClearCache(TKTVClearCacheType AClearType) {
  FModel->ClearCache(AClearType);
}

void TKTVDataList::BeginUpdate() {
  FModel->BeginUpdate();
}

void TKTVDataList::EndUpdate() {
  FModel->EndUpdate();
}

void TKTVDataList::Repaint() {
  if (FKTVView != nullptr) FKTVView->viewport()->update();
  if (FTableSubView != nullptr) FTableSubView->viewport()->update();
}

int TKTVDataList::GetItemFromPos(double AXPos, double AYPos) const {
  if (FKTVView == nullptr) return -1;
  const QPoint Pos = FKTVView->viewport()->mapFrom(this, QPointF(AXPos, AYPos).toPoint());
  return FKTVView->RowAt(Pos);
}

void TKTVDataList::UpdateTranslation() {
  if (FKTVView != nullptr) FKTVView->SetTranslation(FModel->Translation());
  if (FTableSubView != nullptr) {
    FTableSubView->SetTranslation(FModel->Translation());
    FTableSubView->ListModel().SetTranslation(FModel->Translation());
  }
}

void TKTVDataList::IgnoreClick() {
  if (FKTVView != nullptr && FModel->ViewMode() == vmKTV) FKTVView->IgnoreNextClick();
}

// --- Events

bool TKTVDataList::IsEventBound(TRowEvent AEvent) const {
  auto Connected = [this](auto ASignal) { return isSignalConnected(QMetaMethod::fromSignal(ASignal)); };
  switch (AEvent) {
    case reClick: return Connected(&TKTVDataList::OnClick);
    case reDblClick: return Connected(&TKTVDataList::OnDblClick);
    case reRemove: return Connected(&TKTVDataList::OnRemoveClick);
    case rePark: return Connected(&TKTVDataList::OnParkClick);
    case reTelephone: return Connected(&TKTVDataList::OnTelephoneClick);
    case reShowMarketplace: return Connected(&TKTVDataList::OnShowMarketplaceClick);
    case reProvider: return Connected(&TKTVDataList::OnProviderClick);
    case reMaps: return Connected(&TKTVDataList::OnMapsClick);
    case reRoute: return Connected(&TKTVDataList::OnRouteClick);
    case reTrail: return Connected(&TKTVDataList::OnTrailClick);
    case reActive: return Connected(&TKTVDataList::OnActiveClick);
    case reEMailNotify: return Connected(&TKTVDataList::OnEMailNotifyClick);
    case reAppNotify: return Connected(&TKTVDataList::OnAppNotifyClick);
    case reDirectCall: return Connected(&TKTVDataList::OnDirectCallClick);
    case rePrint: return Connected(&TKTVDataList::OnPrintClick);
  }
  return false;
}

int TKTVDataList::IndexOfSender(const TRowSender& ASender) const {
  if (ASender.List != this) return -1;
  // A sender made without a row model names its row by its index alone.
  if (ASender.Row == nullptr) return ASender.Index >= 0 && ASender.Index < FModel->Items().Count() ? ASender.Index : -1;
  const int At = FModel->Items().IndexOfRow(ASender.Row);
  if (At < 0) return -1;
  // Listed, so the row model is alive; the same address may hold a new row.
  const TDataEntry* Ad = ASender.Row->CarsData();
  if (!ASender.IntID.isEmpty() && (Ad ? Ad->IntID : QString()) != ASender.IntID) return -1;
  return At;
}

TRowSender TKTVDataList::SenderOf(int AIndex, TRowSenderKind AKind) {
  TKTVDataEntry* Row = AIndex >= 0 && AIndex < FModel->Items().Count() ? FModel->Items()[AIndex]->TagObject() : nullptr;
  const TDataEntry* Ad = Row ? Row->CarsData() : nullptr;
  return TRowSender{this, Row, Row ? AIndex : -1, AKind, Ad ? Ad->IntID : QString()};
}

void TKTVDataList::DoRowEvent(TRowEvent AEvent, TKTVDataEntry* ARow, int AIndex, int AProvider) {
  // The view names the row it took the event on, by model and index.
  const TDataEntry* Ad = ARow ? ARow->CarsData() : nullptr;
  const QString IntID = Ad ? Ad->IntID : QString();
  const TRowSender Model{this, ARow, AIndex, rskRowModel, IntID};
  const TRowSender Card{this, ARow, AIndex, rskCard, IntID};
  switch (AEvent) {
    case reClick: RaiseClick(Model); break;
    case reDblClick: emit OnDblClick(TRowSender{this, ARow, AIndex, rskList, IntID}); break;
    case reRemove: emit OnRemoveClick(Card); break;
    case rePark: emit OnParkClick(Model); break;
    case reTelephone: emit OnTelephoneClick(Model); break;
    case reShowMarketplace: emit OnShowMarketplaceClick(Model); break;
    case reProvider: emit OnProviderClick(Model, AProvider); break;
    case reMaps: emit OnMapsClick(Card); break;
    case reRoute: emit OnRouteClick(Card); break;
    case reTrail: emit OnTrailClick(Card); break;
    case rePrint: emit OnPrintClick(Card); break;
    case reActive: emit OnActiveClick(Model); break;
    case reEMailNotify: emit OnEMailNotifyClick(Model); break;
    case reAppNotify: emit OnAppNotifyClick(Model); break;
    case reDirectCall: emit OnDirectCallClick(Model); break;
  }
}

void TKTVDataList::RaiseClick(const TRowSender& ASender) {
  FClickedRow = ASender.Row;
  FClickedID = ASender.Row && ASender.Row->CarsData() ? ASender.Row->CarsData()->IntID : QString();
  emit OnClick(ASender);
}

void TKTVDataList::FollowSelectionAfterRemoval() {
  // Only a removal can have taken the row; rows coming cost no search.
  const bool RowsLeft = FRowsLeft;
  FRowsLeft = false;
  if (FClickedRow == nullptr || !RowsLeft) return;
  // The same address may come back for a new row: the listing id must agree.
  const int At = FModel->Items().IndexOfRow(FClickedRow);
  const TDataEntry* Ad = At >= 0 ? FModel->Items()[At]->TagObject()->CarsData() : nullptr;
  if (At >= 0 && (Ad ? Ad->IntID : QString()) == FClickedID) return;
  FClickedRow = nullptr;
  FClickedID.clear();
  if (FModel->SelectedItem() != nullptr) {
    RaiseClick(SenderOf(FModel->ItemIndex(), rskRowModel));
    return;
  }
  emit OnClickedRowGone(TRowSender{this});
}
