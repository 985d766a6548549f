#include "gui/KTV.GUI.BrowserColumnHandle.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The grip: a few dots in the middle of the strip, 3:1 and more against
// the window's white and black alike; the line between list and browser is
// quieter. Hovered or dragged, the grip takes the selection's colour.
constexpr QRgb GripColour = 0xFF808080;
constexpr QRgb LineLight = 0xFFD0D0D0;
constexpr QRgb LineDark = 0xFF3A3A3A;
constexpr int GripDots = 5;
constexpr int GripDotSize = 2;
constexpr int GripDotStep = 5;

}  // namespace

TBrowserColumnHandle::TBrowserColumnHandle(QWidget* AColumn) : QWidget(AColumn) {
  setObjectName(QStringLiteral("BrowserColumnHandle"));
  setCursor(Qt::SplitHCursor);
  setToolTip(QStringLiteral("Breite ziehen, Doppelklick: Breite nach Fenstergröße"));
  setAttribute(Qt::WA_Hover);
  AColumn->installEventFilter(this);
  FollowColumn();
}

void TBrowserColumnHandle::FollowColumn() {
  QWidget* Column = parentWidget();
  setGeometry(0, 0, Width, Column->height());
  raise();
}

bool TBrowserColumnHandle::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // The browser placed into the column later comes above the handle; the
  // handle goes back on top whenever the column changes.
  if (AWatched == parentWidget() &&
      (AEvent->type() == QEvent::Resize || AEvent->type() == QEvent::ChildAdded || AEvent->type() == QEvent::Show))
    FollowColumn();
  return QWidget::eventFilter(AWatched, AEvent);
}

void TBrowserColumnHandle::paintEvent(QPaintEvent*) {
  QPainter P(this);
  const QColor Back = palette().color(QPalette::Window);
  const bool Dark = Back.lightness() < 128;
  P.fillRect(rect(), Back);
  P.fillRect(QRect(Width / 2, 0, 1, height()), QColor::fromRgba(Dark ? LineDark : LineLight));
  const QColor Grip = FDragging || FHovered ? palette().color(QPalette::Highlight) : QColor::fromRgba(GripColour);
  const int Top = height() / 2 - (GripDots * GripDotStep) / 2;
  for (int I = 0; I < GripDots; ++I)
    P.fillRect(QRect((Width - GripDotSize) / 2, Top + I * GripDotStep, GripDotSize, GripDotSize), Grip);
}

void TBrowserColumnHandle::mousePressEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (AEvent->button() != Qt::LeftButton) return;
  FDragging = true;
  FMoved = false;
  FStartX = qRound(AEvent->globalPosition().x());
  FStartWidth = parentWidget()->width();
  update();
}

void TBrowserColumnHandle::mouseMoveEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (!FDragging) return;
  const int X = qRound(AEvent->globalPosition().x());
  if (X == FStartX && !FMoved) return;
  // A press alone (a click, the first half of a double click) sets no
  // width: only a pointer that moves does.
  FMoved = true;
  // The column stands at the pane's right edge: the pointer going left
  // makes it wider.
  if (OnDrag) OnDrag(FStartWidth + FStartX - X);
}

void TBrowserColumnHandle::mouseReleaseEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (AEvent->button() != Qt::LeftButton || !FDragging) return;
  FDragging = false;
  update();
  if (FMoved && OnDragEnd) OnDragEnd(parentWidget()->width());
}

void TBrowserColumnHandle::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (AEvent->button() != Qt::LeftButton) return;
  FDragging = false;
  update();
  if (OnReset) OnReset();
}

void TBrowserColumnHandle::enterEvent(QEnterEvent* AEvent) {
  FHovered = true;
  update();
  QWidget::enterEvent(AEvent);
}

void TBrowserColumnHandle::leaveEvent(QEvent* AEvent) {
  FHovered = false;
  update();
  QWidget::leaveEvent(AEvent);
}
