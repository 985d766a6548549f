#pragma once

// TBrowserColumnHandle: the grip along the left edge of a browser column,
// by which the dealer drags the column (and with it the other four, which
// share one width) wider or narrower, as a splitter between the list and
// the browser. A double click gives the width back to the window's size.
//
// The handle is a child of the column, laid over its left edge; the column
// keeps that strip free (its layout's left margin is Width), so the
// browser beside it is not covered. It knows nothing of the layout rules:
// the owner answers what a drag asks for.
//
// Main thread only.

#include <QWidget>

#include <functional>

class TBrowserColumnHandle final : public QWidget {
  Q_OBJECT

public:
  // The strip's width at the column's left edge.
  static constexpr int Width = 6;

  // Lays itself over AColumn's left edge and follows its size.
  explicit TBrowserColumnHandle(QWidget* AColumn);

  // While a drag runs: the column's width the pointer asks for (its width
  // at the press plus how far the pointer went left since). A press that
  // does not move sets nothing.
  std::function<void(int AWidth)> OnDrag;
  // The drag ended with the column AWidth wide.
  std::function<void(int AWidth)> OnDragEnd;
  // A double click on the handle.
  std::function<void()> OnReset;

  bool Dragging() const { return FDragging; }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;

private:
  void FollowColumn();

  bool FDragging = false;
  bool FMoved = false;
  bool FHovered = false;
  int FStartX = 0;
  int FStartWidth = 0;
};
