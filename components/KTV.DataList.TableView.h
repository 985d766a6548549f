#pragma once

// TKTVDataListTable: the table page's table. A plain view over the list's
// model in table mode: the model computes every cell, sorts and keeps the
// arrow in the header text, so Qt's own sort indicator and sorting stay off.
// Header clicks go to the model's DoColumnClick; the list control handles
// selection changes and double clicks through the signals below.
//
// Main thread only.

#include "components/base/KTV.DataList.Defs.h"

#include <QStyledItemDelegate>
#include <QTableView>

class QHeaderView;
class TKTVDataListModel;

// The tables' cells. Draws a cell's picture (marketplace logo, offeror
// badge) shrunk to fit its cell, keeping its proportions; a picture that
// fits stays as it is. Pictures are made for wider cells than the column
// widths give, and cut they lose the part that tells them apart ("mobile" /
// "AutoScout24").
//
// A cell's text is drawn and measured from its shapes kept by TCellTexts:
// shaped once, not on every repaint, sort, scroll or change of a column's
// width (what the style does), which a colour emoji font makes dear. It
// looks as the style draws it.
class TFitPictureDelegate : public QStyledItemDelegate {
public:
  // AMarginX, AMarginY: the room kept free on each side of the picture.
  // A view as AParent tells the delegate when its style or palette change.
  explicit TFitPictureDelegate(QObject* AParent = nullptr, int AMarginX = 2, int AMarginY = 2);

  // The size a picture of ASize is drawn at in a cell of ACell.
  static QSize FitSize(const QSize& ASize, const QRect& ACell, int AMarginX = 2, int AMarginY = 2);

  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
  QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

protected:
  void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override;
  // A new style or palette of the view: the text colours are learnt anew.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  int FMarginX;
  int FMarginY;
};

// For a single-selection table whose rows AStart..AEnd go: when the selected
// or current row is among them, nothing is selected afterwards (the view would
// otherwise select the next row by itself).
void ClearSelectionOfRemovedRows(QTableView& AView, int AStart, int AEnd);

class TKTVDataListTable : public QTableView {
  Q_OBJECT

public:
  // The room the cells keep free left and right of a picture.
  static constexpr int PictureMarginX = 2;

  TKTVDataListTable(TKTVDataListModel* AModel, TKTVDataListTheme ATheme, QWidget* AParent = nullptr);

  TKTVDataListModel* ListModel() const { return FModel; }
  // The selected row; -1 for none.
  int SelectedRow() const;
  // Selects row AIndex (-1 or a row outside the table: nothing selected).
  void SelectRow(int AIndex);
  // The column widths of the list's type, each widened where it would cut
  // what the column shows (ColumnWidthNeeded).
  void ApplyColumnWidths();
  // The rows, grid, text and selection colours of that theme; the table
  // follows its model's theme.
  void ApplyTheme(TKTVDataListTheme ATheme);
  // The width column AColumn needs, in the fonts the header and the cells
  // are drawn with: its header with the sort arrow of either direction (any
  // header can become the sort column); in "Anb." the offeror texts and
  // badges, in "Börse" the logos (each at the size a row shows it) whole.
  int ColumnWidthNeeded(int AColumn) const;

  // The width AHeader's style asks for a section showing AText (its margins
  // included), measured in the bold face a highlighted section takes.
  static int HeaderSectionWidth(const QHeaderView& AHeader, const QString& AText);
  // The width a cell of AView needs to show AText in AFont whole: the text
  // and the style's margins on either side.
  static int CellTextWidth(const QTableView& AView, const QFont& AFont, const QString& AText);

signals:
  void SelectionChanged();
  void CellDoubleClicked(int ARow);

protected:
  // A new font or style measures the columns again.
  void changeEvent(QEvent* AEvent) override;
  // The selected row goes: nothing is selected afterwards (a single
  // selection view would otherwise select the next row by itself).
  void rowsAboutToBeRemoved(const QModelIndex& AParent, int AStart, int AEnd) override;

private:
  TKTVDataListModel* FModel;
};
