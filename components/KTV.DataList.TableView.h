#pragma once

// TKTVDataListTable: the table page's table. A plain view over the list's
// model in table mode: the model computes every cell, sorts and keeps the
// arrow in the header text, so Qt's own sort indicator and sorting stay off.
// Header clicks go to the model's DoColumnClick; the list control handles
// selection changes and double clicks through the signals below.
//
// Main thread only.

#include "KTV.DataList.Defs.h"

#include <QTableView>

class TKTVDataListModel;

class TKTVDataListTable : public QTableView {
  Q_OBJECT

public:
  TKTVDataListTable(TKTVDataListModel* AModel, TKTVDataListTheme ATheme, QWidget* AParent = nullptr);

  TKTVDataListModel* ListModel() const { return FModel; }
  // The selected row; -1 for none.
  int SelectedRow() const;
  // Selects row AIndex (-1 or a row outside the table: nothing selected).
  void SelectRow(int AIndex);
  // The column widths of the list's type.
  void ApplyColumnWidths();

signals:
  void SelectionChanged();
  void CellDoubleClicked(int ARow);

protected:
  // The selected row goes: nothing is selected afterwards (a single
  // selection view would otherwise select the next row by itself).
  void rowsAboutToBeRemoved(const QModelIndex& AParent, int AStart, int AEnd) override;

private:
  TKTVDataListModel* FModel;
};
