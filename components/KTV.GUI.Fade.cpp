#include "components/KTV.GUI.Fade.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVariant>

#include <algorithm>

namespace {
const char* const CoverName = "fade_cover";

// The colour AWidget lies on: the fill a widget from AWidget up names in its
// property "Fill" (ARGB; a sheet's panel does), else AWidget's window colour.
QColor BackgroundOf(const QWidget& AWidget) {
  for (const QWidget* W = &AWidget; W; W = W->isWindow() ? nullptr : W->parentWidget()) {
    const QVariant Fill = W->property("Fill");
    if (Fill.isValid()) return QColor::fromRgba(Fill.toUInt());
  }
  return AWidget.palette().color(QPalette::Window);
}

}  // namespace

TFadeCover::TFadeCover(QWidget* AContent, double AVisible) : QWidget(AContent) {
  setObjectName(QLatin1String(CoverName));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Painted by its own paintEvent only, never filled by the system.
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  FVisible = std::clamp(AVisible, 0.0, 1.0);
  setGeometry(AContent->rect());
  AContent->installEventFilter(this);
  raise();
  show();
}

void TFadeCover::SetVisible(double AValue) {
  const double V = std::clamp(AValue, 0.0, 1.0);
  if (V == FVisible) return;
  FVisible = V;
  update();
}

TFadeCover* TFadeCover::Of(const QWidget& AContent) {
  return AContent.findChild<TFadeCover*>(QLatin1String(CoverName), Qt::FindDirectChildrenOnly);
}

void TFadeCover::paintEvent(QPaintEvent* /*AEvent*/) {
  if (FVisible >= 1.0) return;
  QColor Color = BackgroundOf(*parentWidget());
  Color.setAlphaF(float(1.0 - FVisible));
  QPainter P(this);
  P.fillRect(rect(), Color);
}

bool TFadeCover::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == parent()) {
    if (AEvent->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // A child added later would lie above the cover.
    if (AEvent->type() == QEvent::ChildAdded) raise();
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

QPropertyAnimation* FadeIn(QWidget& AContent, double AFrom, int AMs, QObject* AOwner) {
  delete TFadeCover::Of(AContent);
  if (AMs <= 0 || AFrom >= 1.0) {
    EndFade(AContent);
    return nullptr;
  }
  auto* Cover = new TFadeCover(&AContent, AFrom);
  auto* Fade = new QPropertyAnimation(Cover, "visible", AOwner);
  Fade->setStartValue(AFrom);
  Fade->setEndValue(1.0);
  Fade->setDuration(AMs);
  QWidget* Content = &AContent;
  // The cover is the context: content closed during the fade ends nothing.
  QObject::connect(Fade, &QAbstractAnimation::finished, Cover, [Content] { EndFade(*Content); });
  Fade->start(QAbstractAnimation::DeleteWhenStopped);
  return Fade;
}

void EndFade(QWidget& AWidget) {
  if (TFadeCover* Cover = TFadeCover::Of(AWidget)) {
    Cover->hide();
    // Gone for Of at once; deleted once the animation that drove it is done.
    Cover->setObjectName(QString());
    Cover->deleteLater();
  }
  if (qobject_cast<QGraphicsOpacityEffect*>(AWidget.graphicsEffect())) AWidget.setGraphicsEffect(nullptr);
  AWidget.update();
}
