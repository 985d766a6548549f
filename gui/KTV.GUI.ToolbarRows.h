#pragma once

// TToolbarRows: the layout of a list pane's toolbar. Its controls stand in
// one row, left to right, each at the width its text asks; where the bar
// is too narrow for all of them, the row goes on below, as a line of text
// does. A control is never squeezed below its text's width and never cut
// off at the bar's end, however narrow the window.
//
// A control's place depends only on the widths of the controls before it,
// never on those after it: a control whose text changes moves nothing that
// comes before it. A hidden control that keeps its room
// (QSizePolicy::retainSizeWhenHidden) keeps the others where they were.
// Items with a stretch share their row's room that is left, so the last
// ones of a row stand at its right end.
//
// TToolbarSearchBox: the bar's search box, as wide as some sixteen average
// characters of its font plus its clear button, whether that button shows
// or not: typing into it does not change its width.
//
// Main thread only.

#include <QLayout>
#include <QLineEdit>
#include <QList>

class TToolbarRows final : public QLayout {
public:
  explicit TToolbarRows(QWidget* AParent = nullptr);
  ~TToolbarRows() override;

  // AWidget at AIndex (-1: at the end); items with AStretch > 0 share
  // their row's room that is left.
  void insertWidget(int AIndex, QWidget* AWidget, int AStretch = 0);
  void addWidget(QWidget* AWidget, int AStretch = 0) { insertWidget(-1, AWidget, AStretch); }
  // An empty gap of AWidth pixels at the end.
  void addSpacing(int AWidth);

  void addItem(QLayoutItem* AItem) override;
  QLayoutItem* itemAt(int AIndex) const override;
  QLayoutItem* takeAt(int AIndex) override;
  int count() const override;
  int indexOf(const QWidget* AWidget) const override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int AWidth) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& ARect) override;

private:
  struct TEntry {
    QLayoutItem* Item;
    int Stretch;
  };
  int HorizontalGap() const;
  int VerticalGap() const;
  // Lays the items out in ARect (or only measures when AApply is false);
  // the height the rows take.
  int Arrange(const QRect& ARect, bool AApply) const;

  QList<TEntry> FEntries;
};

class TToolbarSearchBox final : public QLineEdit {
public:
  // Room for this many average characters of the box's font.
  static constexpr int Characters = 16;

  explicit TToolbarSearchBox(QWidget* AParent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
};
