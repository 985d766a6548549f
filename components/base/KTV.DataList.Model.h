#pragma once

// TKTVDataListModel: the list control without its widget. It owns the rows
// (TKTVDataListItems: index i of Items is row i of the card view, the table
// view and the detail card's source, always), the list's settings and
// caption set, the card painter and the map of ranked vehicle ids; it adds,
// finds, deletes and clears rows and is the Qt item model every view of the
// list works on.
//
// No proxy model may sit between Items and a view: the search text hides
// rows in the view, and sorting the table reorders Items itself.
//
// Main thread only.

#include "components/base/KTV.DataList.Columns.h"
#include "components/base/KTV.DataList.Defs.h"
#include "components/base/KTV.DataList.Items.h"
#include "core/KTV.Defines.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TBaseDataPainter;
class TBitmapContainer;
class TKTVDataListLanguage;

class TKTVDataListModel : public QAbstractTableModel {
  Q_OBJECT

public:
  enum TRole {
    // TKTVDataEntry* of the row.
    RowModelRole = Qt::UserRole + 1,
    // The row's TKTVDataEntry::Generation (qulonglong).
    GenerationRole,
  };

  explicit TKTVDataListModel(QObject* AParent = nullptr);
  ~TKTVDataListModel() override;

  // --- The rows

  const TKTVDataListItems& Items() const { return FItems; }
  TKTVDataListItems& Items() { return FItems; }

  // Adds a row for the ad, which the list takes over (also when it does not
  // list it). The row model gets the list's caption set and data type, the
  // check entries of ADataMode, and EntryDeleted when the ad of a vehicle
  // class is marked deleted. Card modes: an ad with a negative ID is not
  // listed (freed; answer -1, OnListChanged still comes); otherwise the
  // painter builds the card, the row goes first when AInsertAtTop and rows
  // exist, else last, and the answer is its index. Table mode: the row goes
  // to its sorted place (GetSortedInsertIndex, AInsertAtTop unused), no
  // OnListChanged, and the answer is 0 (a negative ID adds nothing).
  // Without a view mode nothing is listed and the answer is -1.
  int AddDataEntry(std::unique_ptr<TDataEntry> AEntry, TDataMode ADataMode, bool AInsertAtTop);
  // Adds the ad as AddDataEntry does and answers where its row is now, in
  // every view mode: the index of the new row (in table mode its sorted
  // place), or -1 when the ad was not listed. For callers that go on with
  // the row they added, so that they need not look for it.
  int AddDataRow(std::unique_ptr<TDataEntry> AEntry, TDataMode ADataMode, bool AInsertAtTop);
  // Adds, at the top, a row that shows AEntry without owning it (the
  // detail card under the table): check entries of dmCars, the card built
  // as for an ad row. The caller keeps the ad alive until the row goes
  // (ClearAll). Answers the row's index, -1 without a card view mode.
  int AddShownEntry(TDataEntry* AEntry);
  // Card modes: appends a row for the search, which the list takes over.
  // Otherwise the search is freed.
  void AddSearchEntry(std::unique_ptr<TSearchEntry> AEntry);
  // Deletes the row at AIndex with its row model, ad or search; the car's
  // VehicleHash entry goes; OnListChanged. An index outside the rows does nothing.
  void DoDeleteRow(int AIndex);
  // The index of the row whose ad has the listing id AIntID, searched from
  // the last row to the first; search rows never match. -1 when none, and
  // while no view mode was ever set.
  int GetNodeByIntID(const QString& AIntID) const;
  // Deletes every row; VehicleHash empty, FLastIndex and ItemIndex -1; one
  // OnListChanged.
  void ClearAll();
  // Sorts the rows by their ads' ID, largest first (searches by their ID),
  // builds the cards anew (card modes), rebuilds VehicleHash and resets the
  // model; rows of ads deleted at their marketplace get their grey look
  // again (UpdateEntry); OnListChanged.
  void ReAddData();

  // Nested update brackets of the views. In table mode the outermost
  // BeginUpdate remembers the selected row, and the outermost EndUpdate
  // selects it again (shifted by the rows inserted before it meanwhile).
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // The number of rows; 0 while no view mode was ever set.
  int RowCount() const;
  // The row model of the selected row; null when none is selected or the
  // index is no row.
  TKTVDataEntry* SelectedItem() const;

  // Ranked vehicle id -> listing id of every car row.
  const QHash<int, QString>& VehicleHash() const { return FVehicleHash; }
  // Forgets a ranked vehicle id: the price ranking marks a row once.
  void RemoveFromVehicleHash(int ARankedID) { FVehicleHash.remove(ARankedID); }

  // --- The detail card of the table mode

  // Shows the ad of row AIndex in the detail card: a row model that does
  // not own the ad (check entries of dmCars, the list's caption set). Any
  // other index empties the detail card. The detail row is emptied by the
  // list when the row it shows goes.
  void SetDetailIndex(int AIndex);
  TKTVDataEntry* DetailEntry() const { return FDetailEntry.get(); }

  // --- The table mode

  // The sort column (-1 for none) and its direction. A new table sorts by
  // the date, newest first.
  int SortColumn() const { return fSortCol; }
  // Rows added since the last outermost BeginUpdate of the table.
  int AddCount() const { return fAddCount; }
  TKTVSortDirection SortDirection() const { return fSortDir; }
  // Builds the table's columns for DataType anew and starts again at the
  // date column, descending (a rebuilt table). Only the car table shows
  // the arrow on its date header at once.
  void ResetTable();
  // The plain header of column AColumn (the name of the type's column set).
  QString GetColumnName(int AColumn) const;
  // The header of the sort column named AName: the name and the arrow of
  // ADirection.
  static QString SortHeaderText(const QString& AName, TKTVSortDirection ADirection);
  // Where a new ad goes in the sorted table: 0 without a sort column, ad
  // or rows; else before the first row it compares equal with, or (with
  // the ad on the left) less than under ascending, greater than under
  // descending; else after the last row.
  int GetSortedInsertIndex(const TDataEntry* AAd) const;
  // A header click: the sort column again reverses the direction; another
  // column becomes the sort column keeping the direction. The headers show
  // the arrow on the new sort column, then the rows are sorted (DoSort).
  void DoColumnClick(int AColumn);
  // Sorts the rows by the sort column and direction, in one update; the
  // selection stays at its row index, not with its ad.
  void DoSort();
  // Compares the two ads for the sort column: -1, 0 or 1, ascending order.
  int CompareForSort(const TDataEntry& ALeft, const TDataEntry& ARight) const;

  // Marketplace logos and offeror icons of the table; not owned, null for
  // none (the cells then show texts).
  const TBitmapContainer* BitmapContainerList = nullptr;
  // The wall clock the date column is formatted against; Now() until set.
  void SetNowSource(std::function<TDateTime()> ASource) { FNowSource = std::move(ASource); }

  // --- Settings (stored; the views read them)

  TSearchEntryType DataType() const { return FDataType; }
  // In table mode a new type builds the columns anew (ResetTable).
  void SetDataType(TSearchEntryType AValue);
  TDataMode DataMode() const { return FDataMode; }
  void SetDataMode(TDataMode AValue) { FDataMode = AValue; }
  // vmKTV until a view mode is set; HasViewMode tells whether one was.
  TViewMode ViewMode() const { return FViewMode.value_or(vmKTV); }
  bool HasViewMode() const { return FViewMode.has_value(); }
  // Stores the mode (the widget then builds its views anew) and raises
  // ViewModeChanged, also for the mode in place.
  void SetViewMode(TViewMode AValue);

  bool ShowParking = false;
  bool ShowDelete = false;
  bool ShowTelephone = false;
  bool ShowComment = false;
  bool ShowPrint = false;
  bool ShowCheck = false;
  bool EnableHotKeys = false;
  QString SearchText;
  QString FilterText;

  bool MasksFilterActive() const { return FMasksFilterActive; }
  // Switching it off empties MasksFilterList.
  void SetMasksFilterActive(bool AValue);
  QList<int> MasksFilterList;

  TKTVDataListTheme Theme() const { return FTheme; }
  // A new theme: every card is drawn again. The theme in place changes nothing.
  void SetTheme(TKTVDataListTheme AValue);

  // The list's own caption set; rows refer to it.
  const TKTVDataListLanguage& Translation() const { return *FTranslation; }
  // Copies ASource into the list's caption set.
  void SetTranslation(const TKTVDataListLanguage& ASource);

  // The selected row, mirrored by the widget's selection; -1 for none. Not
  // kept while no view mode was ever set (reads -1 then). Follows its row
  // when rows are added or deleted before it; -1 when its row goes.
  // The row actions act on it, so it is always a row the dealer can see:
  // in the card modes a row the search text hides is never selected (asked
  // for, the selection goes instead), and the card view lets the selection
  // go when the search text comes to hide its row.
  int ItemIndex() const;
  void SetItemIndex(int AValue);
  // Whether the search text leaves row AIndex in the card view: always in
  // table mode (the table shows every row), else when the row's card texts
  // contain the text. False for an index that is no row.
  bool SearchShowsRow(int AIndex) const;
  // Width of a card in pixels, set by the card view; the painter places
  // cards for it.
  int CardWidth = 0;
  // Last selected table row; -1 for none.
  int FLastIndex = -1;

  // The tick icons the painter draws before check entries ("checked",
  // "grayed"); not owned, null for none (the entries then show no icon).
  const TBitmapContainer* BitmapContainer = nullptr;

  // The card painter; null until one is set (cards then stay empty).
  TBaseDataPainter* Painter() const { return FPainter.get(); }
  void SetPainter(std::unique_ptr<TBaseDataPainter> APainter);

  // The tick rows are stamped with; the machine's monotonic clock until set.
  void SetTickSource(TKTVTickSource ASource);

  // Size of the card views' picture cache: one value for the whole process,
  // initially 30. A list that shows no cards reads 0 and does not take a
  // new value.
  int CacheSize() const;
  void SetCacheSize(int AValue);
  // The process-wide value itself, whatever a list shows.
  static int SharedCacheSize();
  // Asks the views of the list to drop cached row pictures
  // (CacheClearRequested); a list without views has none to drop.
  void ClearCache(TKTVClearCacheType AClearType);

  // --- Qt model

  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

  // A row model of this list changed: its row's dataChanged (nothing for a
  // row that is not listed). Called by the row models' updates.
  void RowChanged(TKTVDataEntry* ARow);
  // The ad of ARow changed its values (a new price, a removal found at its
  // marketplace): a card is laid out anew from them, greyed when the row's
  // EntryDeleted is set, and the row's dataChanged follows (nothing for a
  // row that is not listed).
  void RowValuesChanged(TKTVDataEntry* ARow);

signals:
  // Rows were added or deleted, or the list was cleared or rebuilt; ASender
  // is the list.
  void OnListChanged(QObject* ASender);
  // A row was added at AIndex (the card view keeps the selection in view).
  void RowAdded(int AIndex);
  void ItemIndexChanged(int AIndex);
  void ViewModeChanged(TViewMode AMode);
  void ThemeChanged(TKTVDataListTheme ATheme);
  void DetailEntryChanged();
  // A sort finished: the selected row index is unchanged, but the row may
  // now hold another ad.
  void Sorted();
  // The outermost EndUpdate.
  void UpdateEnded();
  // ClearCache was called.
  void CacheClearRequested(TKTVClearCacheType AClearType);

private:
  // A new row model with the list's caption set, data type and tick.
  std::unique_ptr<TKTVDataEntry> NewRow();
  // Builds the card of ARow anew (empty card, height, id, then the painter).
  void PaintCard(TKTVDataEntry& ARow);
  // Inserts an item for ARow at AIndex between beginInsertRows and
  // endInsertRows; keeps ItemIndex on its row.
  void InsertRow(int AIndex, std::unique_ptr<TKTVDataEntry> ARow);
  // The car's VehicleHash entry (AAdd: recorded, else removed).
  void HashCar(const TDataEntry* AAd, bool AAdd);
  void EmptyDetailIfShowing(const TDataEntry* AAd);
  void SetItemIndexSilently(int AValue);
  bool IsTable() const { return FViewMode == vmKTVTable; }
  // The header text of the sort column: name, two blanks, the arrow.
  QString SortHeader(int AColumn) const;
  QVariant TableData(const TDataEntry& AAd, int AColumn, int ARole) const;

  TKTVDataListItems FItems;
  QHash<int, QString> FVehicleHash;
  std::unique_ptr<TKTVDataListLanguage> FTranslation;
  std::unique_ptr<TBaseDataPainter> FPainter;
  std::unique_ptr<TKTVDataEntry> FDetailEntry;
  TKTVTickSource FTickSource;
  TSearchEntryType FDataType = sePKW;
  TDataMode FDataMode = dmCars;
  std::optional<TViewMode> FViewMode;
  bool FMasksFilterActive = false;
  TKTVDataListTheme FTheme = pdtLight;
  int FItemIndex = -1;
  int FUpdateCount = 0;
  // The table's columns: header texts and the kind behind each.
  QStringList FHeaders;
  std::vector<TKTVColumnKind> FColumnKinds;
  int fSortCol = 1;
  TKTVSortDirection fSortDir = sdDescending;
  int fCurSelection = -1;
  int fNewIndex = -1;
  int fAddCount = 0;
  std::function<TDateTime()> FNowSource;
  mutable std::optional<QFont> FPriceFont;
};

Q_DECLARE_METATYPE(TKTVDataEntry*)
