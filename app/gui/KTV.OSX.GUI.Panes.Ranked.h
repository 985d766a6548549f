#pragma once

// The table of a ranked pane (price ranking, top offers): a QTableView on a
// TRankedVehiclesModel with the panes' layout (row height 17, alternating
// row colours, no sorting, columns neither movable nor editable, the
// columns' initial widths, their maximum widths held while the header is
// dragged) and the panes' selection rule for new rows.
//
// Main thread only.

#include "KTV.App.RankedVehiclesModel.h"

#include <QTableView>

#include <functional>
#include <memory>

class TRankedTableView final : public QTableView {
  Q_OBJECT
public:
  static constexpr int RowHeight = 17;

  // With a model of its own.
  explicit TRankedTableView(const TRankedTableDesc& ADesc, QWidget* AParent = nullptr);
  // Showing AModel (the data module's), which outlives the view.
  explicit TRankedTableView(TRankedVehiclesModel& AModel, QWidget* AParent = nullptr);

  TRankedVehiclesModel& Model() { return *FModel; }
  // The selected row; -1 without one.
  int SelectedRow() const;
  void SelectRow(int ARow);

  // Called when the dealer's selection changes (not while a new row puts
  // the selection back).
  void SetOnSelectionDidChange(std::function<void()> AHandler) { FOnSelectionDidChange = std::move(AHandler); }

  // Inserts AAd as the first row (as the model's InsertAtTop, from whoever,
  // does). A selected row 1 or below stays on its vehicle; a selected first
  // row loses its selection, so a new top row never takes over the card by
  // itself. Putting the selection back does not run the selection handler:
  // it would rebuild the card at every poll.
  void InsertAtTop(std::unique_ptr<TKFZDataEntry> AAd);

private:
  void Setup();
  void SectionResized(int ASection, int AOldSize, int ANewSize);

  TRankedVehiclesModel* FModel;
  std::function<void()> FOnSelectionDidChange;
  bool FRestoring = false;
  int FKeepRow = -1;
  bool FClamping = false;
};
