/*
 * Sets up the table and corrects two things Qt does by itself: where the selection goes when a row
 * is inserted, and how wide a column can be dragged. Both constructors end in Setup, which makes
 * the connections. FKeepRow carries the row from before an insertion to after it, while FRestoring
 * silences the selection handler.
 */
#include "KTV.OSX.GUI.Panes.Ranked.h"

#include <QHeaderView>
#include <QItemSelectionModel>

TRankedTableView::TRankedTableView(const TRankedTableDesc& ADesc, QWidget* AParent)
    : QTableView(AParent), FModel(new TRankedVehiclesModel(ADesc, this)) {
  Setup();
}

TRankedTableView::TRankedTableView(TRankedVehiclesModel& AModel, QWidget* AParent)
    : QTableView(AParent), FModel(&AModel) {
  Setup();
}

void TRankedTableView::Setup() {
  // Has to come first: it creates the selection model connected below.
  setModel(FModel);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(true);
  setSortingEnabled(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(RowHeight);
  verticalHeader()->setDefaultSectionSize(RowHeight);
  verticalHeader()->hide();
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setSortIndicatorShown(false);
  for (int C = 0; C < TRankedVehiclesModel::ColumnCount; ++C)
    horizontalHeader()->resizeSection(C, TRankedVehiclesModel::Column(C).Width);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TRankedTableView::SectionResized);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!FRestoring && FOnSelectionDidChange) FOnSelectionDidChange();
  });
  // The selection model follows the insertion first (it was connected by
  // setModel); these put the selection where the panes want it.
  connect(FModel, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
    // Read before the rows move. A selected row 3 will be row 4 after the insertion; row 0 or no
    // selection gives -1, which clears the selection afterwards.
    const int Selected = SelectedRow();
    FKeepRow = Selected >= 1 ? Selected + 1 : -1;
    FRestoring = true;
  });
  connect(FModel, &QAbstractItemModel::rowsInserted, this, [this] {
    if (FKeepRow >= 0) SelectRow(FKeepRow);
    else selectionModel()->clear();
    FRestoring = false;
  });
}

void TRankedTableView::SectionResized(int ASection, int, int ANewSize) {
  if (FClamping || ASection < 0 || ASection >= TRankedVehiclesModel::ColumnCount) return;
  const int Max = TRankedVehiclesModel::Column(ASection).MaxWidth;
  if (ANewSize <= Max) return;
  // resizeSection emits sectionResized again, and the flag ends that nested call at once. With a
  // maximum of 120, dragging to 150 gives 120.
  FClamping = true;
  horizontalHeader()->resizeSection(ASection, Max);
  FClamping = false;
}

int TRankedTableView::SelectedRow() const {
  const QModelIndexList Rows = selectionModel()->selectedRows();
  return Rows.isEmpty() ? -1 : Rows.first().row();
}

// A row outside the model, such as -1, clears the selection.
void TRankedTableView::SelectRow(int ARow) {
  if (ARow < 0 || ARow >= FModel->rowCount()) {
    selectionModel()->clearSelection();
    return;
  }
  const QModelIndex Index = FModel->index(ARow, 0);
  selectionModel()->setCurrentIndex(Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TRankedTableView::InsertAtTop(std::unique_ptr<TKFZDataEntry> AAd) {
  // The selection model reports the insertion itself outside the model's
  // insert signals; the guard covers the whole call.
  FRestoring = true;
  FModel->InsertAtTop(std::move(AAd));
  FRestoring = false;
}
