#include "gui/masks/KTV.Masks.FocusRing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace {

// Room between the control and the ring, and the ring's width.
constexpr int Gap = 1;
constexpr int Width = 2;

double Luminance(const QColor& AColor) {
  auto Channel = [](double C) { return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4); };
  return 0.2126 * Channel(AColor.redF()) + 0.7152 * Channel(AColor.greenF()) + 0.0722 * Channel(AColor.blueF());
}

double Contrast(const QColor& A, const QColor& B) {
  const double La = Luminance(A), Lb = Luminance(B);
  return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

// The control a focused widget belongs to.
QWidget* ControlOf(QWidget* AFocused) {
  QWidget* Parent = AFocused ? AFocused->parentWidget() : nullptr;
  if (Parent && (qobject_cast<QComboBox*>(Parent) || qobject_cast<QAbstractSpinBox*>(Parent))) return Parent;
  return AFocused;
}

// The colour behind the form: that of the nearest widget that fills its
// background (a sheet's panel, the window), else the form's window colour.
QColor PanelColor(const QWidget* AForm) {
  for (const QWidget* W = AForm; W; W = W->parentWidget())
    if (W->autoFillBackground()) return W->palette().color(W->backgroundRole());
  return AForm->palette().color(QPalette::Window);
}

}  // namespace

TMaskFocusRing::TMaskFocusRing(QWidget* AForm) : QWidget(AForm), FForm(AForm) {
  setObjectName(QStringLiteral("FocusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, &TMaskFocusRing::FocusChanged);
}

QColor TMaskFocusRing::RingColor(const QColor& AWindow, const QColor& AHighlight) {
  // The highlight's hue, darker on a light panel and lighter on a dark one
  // until it stands out by 4.5 : 1: the panel a sheet draws may be a shade
  // off the palette's window colour, and the ring still reads.
  const bool DarkPanel = Luminance(AWindow) < 0.18;
  QColor Ring = AHighlight;
  for (int I = 0; I < 24 && Contrast(Ring, AWindow) < 4.5; ++I) Ring = DarkPanel ? Ring.lighter(112) : Ring.darker(112);
  if (Contrast(Ring, AWindow) >= 4.5) return Ring;
  return DarkPanel ? QColor(Qt::white) : QColor(Qt::black);
}

void TMaskFocusRing::FocusChanged(QWidget* /*AOld*/, QWidget* /*ANew*/) {
  // The widget that has the focus now, not the one this change named: a
  // receiver served before the ring (the sheet's stand sending a focus that
  // left the sheet back into it) may already have moved it on, and the
  // ring must not follow the older change last.
  QWidget* Now = QApplication::focusWidget();
  Follow(Now && FForm->isAncestorOf(Now) ? ControlOf(Now) : nullptr);
}

void TMaskFocusRing::Follow(QWidget* ATarget) {
  Unwatch();
  FTarget = ATarget;
  if (!ATarget) {
    hide();
    return;
  }
  // The control moves with every widget between it and the form (a scroll
  // area's page, a relayout).
  for (QWidget* W = ATarget; W && W != FForm; W = W->parentWidget()) {
    W->installEventFilter(this);
    FWatched << W;
  }
  Place();
}

void TMaskFocusRing::Unwatch() {
  for (const QPointer<QWidget>& W : FWatched)
    if (W) W->removeEventFilter(this);
  FWatched.clear();
}

void TMaskFocusRing::Place() {
  QWidget* T = FTarget;
  if (!T || !T->isVisible() || T->visibleRegion().isEmpty()) {
    hide();
    return;
  }
  const int Out = Gap + Width;
  setGeometry(QRect(T->mapTo(FForm, QPoint(0, 0)), T->size()).adjusted(-Out, -Out, Out, Out));
  show();
  raise();
  update();
}

bool TMaskFocusRing::eventFilter(QObject* AWatched, QEvent* AEvent) {
  switch (AEvent->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      if (FTarget) Place();
      break;
    default: break;
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

void TMaskFocusRing::paintEvent(QPaintEvent* /*AEvent*/) {
  if (!FTarget) return;
  QPainter Painter(this);
  const QColor Panel = PanelColor(FForm);
  QPen Pen(RingColor(Panel, FForm->palette().color(QPalette::Highlight)), Width);
  Pen.setJoinStyle(Qt::MiterJoin);
  Painter.setPen(Pen);
  Painter.setBrush(Qt::NoBrush);
  Painter.drawRect(QRectF(rect()).adjusted(Width / 2.0, Width / 2.0, -Width / 2.0, -Width / 2.0));
}
