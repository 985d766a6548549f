#include "components/base/KTV.DataList.Model.h"

#include "components/base/KTV.DataList.Language.h"
#include "components/base/KTV.GUI.Fonts.h"
#include "core/KTV.Threads.Inbox.h"
#include "core/KTV.VehicleTypes.h"
#include "components/base/datapainter_fmx.h"

#include <QColor>
#include <QImage>

using namespace Qt::StringLiterals;

namespace {
// The card views' picture cache size: one value for the whole process.
int GCacheSize = 30;

// The order key of ReAddData: the ad's ID (a search row's search ID).
qint64 RowSortKey(const TKTVDataListItem* AItem) {
  const TKTVDataEntry* Row = AItem->TagObject();
  if (Row == nullptr) return 0;
  if (const TDataEntry* Ad = Row->CarsData()) return Ad->ID;
  if (const TSearchEntry* Search = Row->SearchesData()) return Search->ID;
  return 0;
}
}  // namespace

TKTVDataListModel::TKTVDataListModel(QObject* AParent)
    : QAbstractTableModel(AParent), FItems(this), FTranslation(std::make_unique<TKTVDataListLanguage>()) {}

TKTVDataListModel::~TKTVDataListModel() {
  // The detail row shows an ad of a row: it goes first; the rows before the
  // caption set and painter they refer to.
  FDetailEntry.reset();
  FItems.FList.Clear();
}

// ---------------------------------------------------------------------------
// Rows

std::unique_ptr<TKTVDataEntry> TKTVDataListModel::NewRow() {
  auto Row = std::make_unique<TKTVDataEntry>(FTickSource ? FTickSource() : KTVSteadyTickMs());
  Row->SetTranslation(FTranslation.get());
  Row->DataType = FDataType;
  return Row;
}

void TKTVDataListModel::PaintCard(TKTVDataEntry& ARow) {
  ARow.Card.Clear();
  if (const TDataEntry* Ad = ARow.CarsData()) {
    ARow.Card.Height = 100;
    ARow.Card.ID = Ad->IntID;
  } else if (const TSearchEntry* Search = ARow.SearchesData()) {
    ARow.Card.Height = 40;
    ARow.Card.ID = QString::number(Search->ID);
  }
  if (FPainter) FPainter->DoPaint(ARow.Card, FDataMode, ViewMode(), *this, ARow, ARow.EntryDeleted);
  ARow.Redraw();
}

void TKTVDataListModel::InsertRow(int AIndex, std::unique_ptr<TKTVDataEntry> ARow) {
  auto Item = std::make_unique<TKTVDataListItem>(std::move(ARow));
  beginInsertRows(QModelIndex(), AIndex, AIndex);
  FItems.FList.Insert(AIndex, Item.get());
  Item.release();
  endInsertRows();
  if (FItemIndex >= AIndex) SetItemIndexSilently(FItemIndex + 1);
}

void TKTVDataListModel::HashCar(const TDataEntry* AAd, bool AAdd) {
  if (dynamic_cast<const TKFZDataEntry*>(AAd) == nullptr) return;
  if (AAdd) FVehicleHash.insert(AAd->RankedID, AAd->IntID);
  else FVehicleHash.remove(AAd->RankedID);
}

int TKTVDataListModel::AddDataEntry(std::unique_ptr<TDataEntry> AEntry, TDataMode ADataMode, bool AInsertAtTop) {
  // The table answers 0 whatever happens (listed or not, wherever the row
  // went): its callers take that for "added".
  const bool Table = FViewMode == vmKTVTable && AEntry;
  const int Index = AddDataRow(std::move(AEntry), ADataMode, AInsertAtTop);
  return Table ? 0 : Index;
}

int TKTVDataListModel::AddDataRow(std::unique_ptr<TDataEntry> AEntry, TDataMode ADataMode, bool AInsertAtTop) {
  AssertMainThread();
  // Without a view there is nothing to show the ad in; it goes.
  if (!AEntry || !FViewMode) return -1;
  TDataEntry* Ad = AEntry.get();
  std::unique_ptr<TKTVDataEntry> Row = NewRow();
  Row->SetCarsData(std::move(AEntry));
  Row->InitCheckEntries(ADataMode);
  Row->DataList = this;
  if (VehicleTypeOf(*Ad).has_value() && Ad->IsDeleted) Row->EntryDeleted = true;

  if (*FViewMode == vmKTVTable) {
    // The table tells no one: the view shows the new rows when the update
    // ends. An ad with a negative ID is not listed.
    if (Ad->ID < 0) return -1;
    const int Index = GetSortedInsertIndex(Ad);
    Row->bAfterInit = true;
    InsertRow(Index, std::move(Row));
    ++fAddCount;
    HashCar(Ad, true);
    if (fNewIndex != -1 && Index < fNewIndex) ++fNewIndex;
    return Index;
  }

  // An ad with a negative ID is never listed; the row and the ad go here.
  if (Ad->ID < 0) {
    Row.reset();
    emit OnListChanged(this);
    return -1;
  }
  PaintCard(*Row);
  const int Index = (AInsertAtTop && FItems.Count() > 0) ? 0 : FItems.Count();
  TKTVDataEntry* Added = Row.get();
  InsertRow(Index, std::move(Row));
  HashCar(Ad, true);
  if (Added->EntryDeleted) Added->UpdateEntry();
  Added->bAfterInit = true;
  emit RowAdded(Index);
  emit OnListChanged(this);
  return Index;
}

int TKTVDataListModel::AddShownEntry(TDataEntry* AEntry) {
  AssertMainThread();
  if (AEntry == nullptr || !FViewMode || !IsCardViewMode(*FViewMode)) return -1;
  std::unique_ptr<TKTVDataEntry> Row = NewRow();
  Row->ShowCarsData(AEntry);
  Row->InitCheckEntries(dmCars);
  Row->DataList = this;
  if (VehicleTypeOf(*AEntry).has_value() && AEntry->IsDeleted) Row->EntryDeleted = true;
  PaintCard(*Row);
  TKTVDataEntry* Added = Row.get();
  InsertRow(0, std::move(Row));
  if (Added->EntryDeleted) Added->UpdateEntry();
  Added->bAfterInit = true;
  emit OnListChanged(this);
  return 0;
}

void TKTVDataListModel::AddSearchEntry(std::unique_ptr<TSearchEntry> AEntry) {
  AssertMainThread();
  // Only the card views list searches; the table does not take it.
  if (!AEntry || !FViewMode || !IsCardViewMode(*FViewMode)) return;
  std::unique_ptr<TKTVDataEntry> Row = NewRow();
  Row->SetSearchesData(std::move(AEntry));
  Row->InitCheckEntries(FDataMode);
  Row->DataList = this;
  PaintCard(*Row);
  TKTVDataEntry* Added = Row.get();
  InsertRow(FItems.Count(), std::move(Row));
  Added->bAfterInit = true;
  emit OnListChanged(this);
}

void TKTVDataListModel::DoDeleteRow(int AIndex) {
  AssertMainThread();
  if (AIndex < 0 || AIndex >= FItems.Count()) return;
  const TDataEntry* Ad = FItems[AIndex]->TagObject()->CarsData();
  HashCar(Ad, false);
  EmptyDetailIfShowing(Ad);
  beginRemoveRows(QModelIndex(), AIndex, AIndex);
  FItems.FList.Delete(AIndex);
  endRemoveRows();
  if (FItemIndex == AIndex) SetItemIndexSilently(-1);
  else if (FItemIndex > AIndex) SetItemIndexSilently(FItemIndex - 1);
  emit OnListChanged(this);
}

int TKTVDataListModel::GetNodeByIntID(const QString& AIntID) const {
  AssertMainThread();
  if (!FViewMode) return -1;
  if (*FViewMode == vmKTVTable && AIntID.isEmpty()) return -1;
  for (int I = FItems.Count() - 1; I >= 0; --I) {
    const TDataEntry* Ad = FItems[I]->TagObject()->CarsData();
    if (Ad != nullptr && Ad->IntID == AIntID) return I;
  }
  return -1;
}

void TKTVDataListModel::ClearAll() {
  AssertMainThread();
  if (FDetailEntry) {
    FDetailEntry.reset();
    emit DetailEntryChanged();
  }
  beginResetModel();
  FVehicleHash.clear();
  FItems.FList.Clear();
  endResetModel();
  FLastIndex = -1;
  SetItemIndexSilently(-1);
  emit OnListChanged(this);
}

void TKTVDataListModel::ReAddData() {
  AssertMainThread();
  // One shared model: a rebuild is a sort and a reset, done in one go.
  beginResetModel();
  FItems.FList.Sort([](const TKTVDataListItem* A, const TKTVDataListItem* B) {
    const qint64 KA = RowSortKey(A), KB = RowSortKey(B);
    return KA > KB ? -1 : (KA < KB ? 1 : 0);
  });
  FVehicleHash.clear();
  const bool Cards = FViewMode && IsCardViewMode(*FViewMode);
  // From the last row to the first: of two cars with the same ranked id the
  // one nearer the top keeps the entry.
  for (int I = FItems.Count() - 1; I >= 0; --I) {
    TKTVDataEntry* Row = FItems[I]->TagObject();
    if (Cards) PaintCard(*Row);
    HashCar(Row->CarsData(), true);
  }
  endResetModel();
  // The painter builds a card in its normal look; the grey of an ad deleted
  // at its marketplace comes from the row update, as when the row was added.
  if (Cards)
    for (const auto& Item : FItems)
      if (Item->TagObject()->EntryDeleted) Item->TagObject()->UpdateEntry();
  emit OnListChanged(this);
}

void TKTVDataListModel::BeginUpdate() {
  AssertMainThread();
  if (FUpdateCount++ == 0 && IsTable()) {
    fCurSelection = ItemIndex();
    fNewIndex = fCurSelection;
    fAddCount = 0;
  }
}

void TKTVDataListModel::EndUpdate() {
  AssertMainThread();
  if (FUpdateCount == 0) return;
  if (--FUpdateCount != 0) return;
  if (IsTable()) {
    // The selection goes back to its row, also when the view's own
    // selection moved with an inserted row: the view follows the signal.
    FItemIndex = fNewIndex < FItems.Count() ? fNewIndex : -1;
    emit ItemIndexChanged(FItemIndex);
  }
  emit UpdateEnded();
}

// ---------------------------------------------------------------------------
// Table mode

void TKTVDataListModel::ResetTable() {
  AssertMainThread();
  beginResetModel();
  fSortCol = 1;
  fSortDir = sdDescending;
  FHeaders.clear();
  FColumnKinds.clear();
  for (const TKTVColumn& Column : TableColumns(FDataType)) {
    FHeaders.append(Column.Name);
    FColumnKinds.push_back(TableColumnKind(Column.Name));
  }
  // Only the car table shows its initial sort on the date header.
  if (FDataType == sePKW && FHeaders.size() > 1) FHeaders[1] = SortHeader(1);
  endResetModel();
}

QString TKTVDataListModel::GetColumnName(int AColumn) const {
  const QList<TKTVColumn>& Columns = TableColumns(FDataType);
  return AColumn >= 0 && AColumn < Columns.size() ? Columns[AColumn].Name : QString();
}

QString TKTVDataListModel::SortHeaderText(const QString& AName, TKTVSortDirection ADirection) {
  return AName + (ADirection == sdAscending ? u"  ▲"_s : u"  ▼"_s);
}

QString TKTVDataListModel::SortHeader(int AColumn) const {
  return SortHeaderText(GetColumnName(AColumn), fSortDir);
}

int TKTVDataListModel::CompareForSort(const TDataEntry& ALeft, const TDataEntry& ARight) const {
  if (fSortCol < 0 || fSortCol >= int(FColumnKinds.size())) return 0;
  const int Result = TableCompare(ALeft, ARight, FDataType, FColumnKinds[fSortCol]);
  Q_ASSERT_X(Result >= -1 && Result <= 1, "CompareForSort", "Sort Result Wrong");
  return Result;
}

int TKTVDataListModel::GetSortedInsertIndex(const TDataEntry* AAd) const {
  if (fSortCol == -1 || AAd == nullptr || FItems.Count() == 0) return 0;
  // The plain comparison, new ad on the left: under descending the scan
  // stops at the first row the new ad is greater than.
  const int Stop = fSortDir == sdAscending ? -1 : 1;
  for (int I = 0; I < FItems.Count(); ++I) {
    const TDataEntry* Other = FItems[I]->TagObject()->CarsData();
    if (Other == nullptr) continue;
    const int Result = CompareForSort(*AAd, *Other);
    if (Result == 0 || Result == Stop) return I;
  }
  return FItems.Count();
}

void TKTVDataListModel::DoColumnClick(int AColumn) {
  AssertMainThread();
  if (AColumn < 0 || AColumn >= FHeaders.size()) return;
  if (AColumn == fSortCol) {
    fSortDir = fSortDir == sdAscending ? sdDescending : sdAscending;
  } else {
    if (fSortCol >= 0 && fSortCol < FHeaders.size()) FHeaders[fSortCol] = GetColumnName(fSortCol);
    fSortCol = AColumn;
  }
  FHeaders[fSortCol] = SortHeader(fSortCol);
  emit headerDataChanged(Qt::Horizontal, 0, FHeaders.size() - 1);
  DoSort();
}

void TKTVDataListModel::DoSort() {
  AssertMainThread();
  BeginUpdate();
  // A layout change without moving persistent indexes: the selection stays
  // at its row index, now showing another ad.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const bool Descending = fSortDir == sdDescending;
  FItems.FList.Sort([&](const TKTVDataListItem* A, const TKTVDataListItem* B) {
    const TDataEntry* L = A->TagObject()->CarsData();
    const TDataEntry* R = B->TagObject()->CarsData();
    if (L == nullptr || R == nullptr) return 0;
    const int Result = CompareForSort(*L, *R);
    return Descending ? -Result : Result;
  });
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  EndUpdate();
  emit Sorted();
}

void TKTVDataListModel::SetDataType(TSearchEntryType AValue) {
  FDataType = AValue;
  if (IsTable()) ResetTable();
}

int TKTVDataListModel::RowCount() const {
  return FViewMode ? FItems.Count() : 0;
}

TKTVDataEntry* TKTVDataListModel::SelectedItem() const {
  const int Index = ItemIndex();
  if (Index < 0 || Index >= FItems.Count()) return nullptr;
  return FItems[Index]->TagObject();
}

// ---------------------------------------------------------------------------
// Detail card

void TKTVDataListModel::SetDetailIndex(int AIndex) {
  AssertMainThread();
  const bool Had = FDetailEntry != nullptr;
  FDetailEntry.reset();
  TDataEntry* Ad = (AIndex >= 0 && AIndex < FItems.Count()) ? FItems[AIndex]->TagObject()->CarsData() : nullptr;
  if (Ad != nullptr) {
    std::unique_ptr<TKTVDataEntry> Row = NewRow();
    Row->ShowCarsData(Ad);
    Row->InitCheckEntries(dmCars);
    Row->DataList = this;
    if (VehicleTypeOf(*Ad).has_value() && Ad->IsDeleted) Row->EntryDeleted = true;
    Row->Card.Height = 100;
    Row->Card.ID = Ad->IntID;
    Row->bAfterInit = true;
    FDetailEntry = std::move(Row);
  }
  if (Had || FDetailEntry) emit DetailEntryChanged();
}

void TKTVDataListModel::EmptyDetailIfShowing(const TDataEntry* AAd) {
  if (AAd == nullptr || !FDetailEntry || FDetailEntry->CarsData() != AAd) return;
  FDetailEntry.reset();
  emit DetailEntryChanged();
}

// ---------------------------------------------------------------------------
// Settings

void TKTVDataListModel::SetViewMode(TViewMode AValue) {
  AssertMainThread();
  FViewMode = AValue;
  if (AValue == vmKTVTable) ResetTable();
  emit ViewModeChanged(AValue);
}

void TKTVDataListModel::SetMasksFilterActive(bool AValue) {
  FMasksFilterActive = AValue;
  if (!AValue) MasksFilterList.clear();
}

void TKTVDataListModel::RowValuesChanged(TKTVDataEntry* ARow) {
  AssertMainThread();
  if (!ARow || FItems.IndexOfRow(ARow) < 0) return;
  if (!(FViewMode && IsCardViewMode(*FViewMode))) {
    ARow->Redraw();
    RowChanged(ARow);
    return;
  }
  // The painter lays the card out in its normal look (the price red when it
  // changed); the grey of a gone ad comes from the row update, as after a sort.
  PaintCard(*ARow);
  if (ARow->EntryDeleted) ARow->UpdateEntry();
  else RowChanged(ARow);
}

void TKTVDataListModel::SetTheme(TKTVDataListTheme AValue) {
  AssertMainThread();
  if (AValue == FTheme) return;
  FTheme = AValue;
  // A card carries the colours it was laid out with: the cards are laid out
  // again in the new theme (the grey of an ad deleted at its marketplace
  // comes back from the row update, as after a sort).
  const bool Cards = FViewMode && IsCardViewMode(*FViewMode);
  for (const auto& Item : FItems) {
    TKTVDataEntry* Row = Item->TagObject();
    if (!Cards) {
      Row->Redraw();
      continue;
    }
    PaintCard(*Row);
    if (Row->EntryDeleted) Row->UpdateEntry();
  }
  if (FItems.Count() > 0) emit dataChanged(index(0, 0), index(FItems.Count() - 1, columnCount() - 1));
  emit ThemeChanged(AValue);
}

void TKTVDataListModel::SetTranslation(const TKTVDataListLanguage& ASource) {
  *FTranslation = ASource;
}

int TKTVDataListModel::ItemIndex() const {
  return FViewMode ? FItemIndex : -1;
}

void TKTVDataListModel::SetItemIndex(int AValue) {
  AssertMainThread();
  if (!FViewMode) return;
  if (AValue >= 0 && AValue < FItems.Count() && !SearchShowsRow(AValue)) AValue = -1;
  SetItemIndexSilently(AValue < -1 ? -1 : AValue);
}

bool TKTVDataListModel::SearchShowsRow(int AIndex) const {
  if (AIndex < 0 || AIndex >= FItems.Count()) return false;
  if (IsTable() || SearchText.isEmpty()) return true;
  const TKTVDataEntry* Row = FItems[AIndex]->TagObject();
  return Row != nullptr && Row->MatchesSearchText(SearchText);
}

void TKTVDataListModel::SetItemIndexSilently(int AValue) {
  if (AValue == FItemIndex) return;
  FItemIndex = AValue;
  emit ItemIndexChanged(AValue);
}

void TKTVDataListModel::SetPainter(std::unique_ptr<TBaseDataPainter> APainter) {
  FPainter = std::move(APainter);
}

void TKTVDataListModel::SetTickSource(TKTVTickSource ASource) {
  FTickSource = std::move(ASource);
}

int TKTVDataListModel::CacheSize() const {
  AssertMainThread();
  return FViewMode && IsCardViewMode(*FViewMode) ? GCacheSize : 0;
}

int TKTVDataListModel::SharedCacheSize() {
  return GCacheSize;
}

void TKTVDataListModel::ClearCache(TKTVClearCacheType AClearType) {
  AssertMainThread();
  emit CacheClearRequested(AClearType);
}

void TKTVDataListModel::SetCacheSize(int AValue) {
  AssertMainThread();
  if (FViewMode && IsCardViewMode(*FViewMode)) GCacheSize = AValue;
}

// ---------------------------------------------------------------------------
// Qt model

int TKTVDataListModel::rowCount(const QModelIndex& AParent) const {
  return AParent.isValid() ? 0 : FItems.Count();
}

int TKTVDataListModel::columnCount(const QModelIndex& AParent) const {
  if (AParent.isValid()) return 0;
  return IsTable() ? int(FHeaders.size()) : 1;
}

QVariant TKTVDataListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
  if (IsTable() && AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole && ASection >= 0 &&
      ASection < FHeaders.size())
    return FHeaders[ASection];
  return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
}

QVariant TKTVDataListModel::TableData(const TDataEntry& AAd, int AColumn, int ARole) const {
  if (AColumn < 0 || AColumn >= int(FColumnKinds.size())) return {};
  const TKTVColumnKind Kind = FColumnKinds[AColumn];
  const bool HasPicture = Kind == ckMarketplace || Kind == ckOfferor;
  switch (ARole) {
    case Qt::DisplayRole:
      if (Kind == ckCrash) return {};
      if (HasPicture && TableCellPicture(AAd, Kind, BitmapContainerList) != nullptr) return {};
      return TableCellText(AAd, Kind, FNowSource ? FNowSource() : Now());
    case Qt::DecorationRole:
      if (HasPicture)
        if (const QImage* Picture = TableCellPicture(AAd, Kind, BitmapContainerList)) return *Picture;
      return {};
    case Qt::CheckStateRole:
      if (Kind == ckCrash) return TableCellCrash(AAd) ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::ForegroundRole:
      // Dimmer than the other values, yet readable on the table's rows of
      // the theme (light grey and dark grey, plain and alternate).
      if (Kind == ckPrice) return QColor::fromRgba(FTheme == pdtDark ? 0xFFA9A9A9 : 0xFF505050);
      if (TableColumns(FDataType).value(AColumn).Grayed)
        return QColor::fromRgba(FTheme == pdtDark ? 0xFF8F8F8F : 0xFF595959);
      return {};
    case Qt::FontRole:
      if (Kind != ckPrice) return {};
      if (!FPriceFont) FPriceFont = TKTVFonts::Font(13, /*ABold=*/true);
      return *FPriceFont;
    case Qt::TextAlignmentRole:
      if (Kind == ckPrice) return int(Qt::AlignCenter);
      return {};
    default: return {};
  }
}

QVariant TKTVDataListModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!checkIndex(AIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  TKTVDataEntry* Row = FItems[AIndex.row()]->TagObject();
  if (IsTable() && ARole != RowModelRole && ARole != GenerationRole) {
    const TDataEntry* Ad = Row->CarsData();
    return Ad ? TableData(*Ad, AIndex.column(), ARole) : QVariant();
  }
  switch (ARole) {
    case Qt::DisplayRole:
      if (AIndex.column() != 0) return {};
      if (const TDataEntry* Ad = Row->CarsData()) return Ad->CarLabel;
      if (const TSearchEntry* Search = Row->SearchesData()) return Search->Name();
      return QString();
    case RowModelRole: return QVariant::fromValue(Row);
    case GenerationRole: return QVariant::fromValue(qulonglong(Row->Generation()));
    default: return {};
  }
}

QHash<int, QByteArray> TKTVDataListModel::roleNames() const {
  QHash<int, QByteArray> Names = QAbstractTableModel::roleNames();
  Names.insert(RowModelRole, "rowModel");
  Names.insert(GenerationRole, "generation");
  return Names;
}

void TKTVDataListModel::RowChanged(TKTVDataEntry* ARow) {
  const int Row = FItems.IndexOfRow(ARow);
  if (Row < 0) return;
  emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
}
