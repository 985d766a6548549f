/*
 * Keeps a menu widget at the left edge of its parent and animates its width. SetMode sets the
 * widths and the slot's room at once, while ShowMenu and HideMenu go through AnimateTo, whose
 * steps reach Place. FShown guards against repeated calls and changes before the signals go out.
 */
#include "gui/KTV.GUI.SideMenu.h"

#include "core/KTV.Threads.Inbox.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QVariantAnimation>

TSideMenu::TSideMenu(QWidget* AParent, QWidget* ASlot) : QWidget(AParent), FSlot(ASlot) {
  AssertMainThread();
  setObjectName(QStringLiteral("mvMain"));
  FAnimation = new QVariantAnimation(this);
  FAnimation->setDuration(AnimationMs);
  FAnimation->setEasingCurve(QEasingCurve::OutCubic);
  connect(FAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& AValue) { Place(AValue.toInt()); });
  if (FSlot) FSlot->setFixedWidth(FWidth);
  // The menu is in no layout, so it must follow the parent's height itself; eventFilter does that
  // and returns false to let the event go on.
  AParent->installEventFilter(this);
  Place(FWidth);
}

void TSideMenu::Place(int AWidth) {
  const QWidget* Host = parentWidget();
  setGeometry(0, 0, AWidth, Host ? Host->height() : height());
  raise();
}

bool TSideMenu::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == parentWidget() && AEvent->type() == QEvent::Resize) Place(width());
  return false;
}

bool TSideMenu::Animating() const {
  return FAnimation->state() == QAbstractAnimation::Running;
}

void TSideMenu::SetMode(TMode AMode, int AWidth, int ACollapsedWidth) {
  // Stopped first, or a running animation would overwrite the new width. A hide cut short here
  // never emits Hidden.
  FAnimation->stop();
  FMode = AMode;
  FWidth = AWidth;
  FCollapsedWidth = ACollapsedWidth;
  FShown = false;
  const int Width = FMode == Panel ? FWidth : FCollapsedWidth;
  if (FSlot) {
    FSlot->setFixedWidth(Width);
    // The panes move at once: whatever is placed next reads their new size.
    if (QWidget* Row = FSlot->parentWidget(); Row && Row->layout()) Row->layout()->activate();
  }
  Place(Width);
}

void TSideMenu::AnimateTo(int AWidth, bool AHiding) {
  FAnimation->stop();
  // Drops the connection of an earlier hide; otherwise a later widening would also end in Hidden,
  // and repeated hides would emit it several times.
  disconnect(FAnimation, &QVariantAnimation::finished, this, nullptr);
  if (AHiding) connect(FAnimation, &QVariantAnimation::finished, this, [this] { emit Hidden(); });
  // Starts from the present width, so reversing halfway does not jump.
  FAnimation->setStartValue(width());
  FAnimation->setEndValue(AWidth);
  FAnimation->start();
}

void TSideMenu::ShowMenu() {
  if (FShown) return;
  FShown = true;
  if (FMode != NavigationPane) return;
  emit StartShowing();
  AnimateTo(FWidth, false);
}

void TSideMenu::HideMenu() {
  if (!FShown) return;
  FShown = false;
  if (FMode != NavigationPane) return;
  emit StartHiding();
  AnimateTo(FCollapsedWidth, true);
}

void TSideMenu::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), palette().color(QPalette::Window));
  // A style sheet's fill for the menu comes on top.
  QStyleOption Option;
  Option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &Option, &P, this);
}
