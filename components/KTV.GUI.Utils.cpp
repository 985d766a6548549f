/*
 * Keeps an integer tag on widgets as a dynamic property, locks or unlocks a form's controls by it,
 * and turns labels into glowing links. LockCtrls walks the widget tree and reads each tag as it
 * goes, so tags must be set before it runs. A link's effect and event filter belong to its label
 * and go with it.
 */
#include "components/KTV.GUI.Utils.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QVariant>
#include <QWidget>

namespace {

const char* const TagProperty = "Tag";

// Watches one link label: glow on while the mouse is over it, the click
// handed on.
class TGlowLinkFilter final : public QObject {
public:
  TGlowLinkFilter(QLabel* ALabel, std::function<void()> AOnClick) : QObject(ALabel), FOnClick(std::move(AOnClick)) {}

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    auto* Label = static_cast<QLabel*>(AWatched);
    const QEvent::Type Type = AEvent->type();
    // Asked for anew on each event, because setting another effect on the label deletes this one.
    if ((Type == QEvent::Enter || Type == QEvent::Leave) && Label->graphicsEffect())
      Label->graphicsEffect()->setEnabled(Type == QEvent::Enter);
    if (Type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
      if (FOnClick) FOnClick();
      return true;
    }
    return false;
  }

private:
  std::function<void()> FOnClick;
};

}  // namespace

int TGUIUtils::Tag(const QWidget* AWidget) {
  if (!AWidget) return 0;
  const QVariant Value = AWidget->property(TagProperty);
  return Value.isValid() ? Value.toInt() : 0;
}

void TGUIUtils::SetTag(QWidget* AWidget, int ATag) {
  if (AWidget) AWidget->setProperty(TagProperty, ATag);
}

// Compares the exact class: a QLabel inherits QFrame but still counts as a control.
bool TGUIUtils::IsContainer(const QWidget* AWidget) {
  const QMetaObject* Class = AWidget->metaObject();
  return AWidget->isWindow() || Class == &QWidget::staticMetaObject || Class == &QFrame::staticMetaObject;
}

void TGUIUtils::LockCtrls(QWidget* ABase, bool ALock, int AIgnoreTag) {
  // -1 skips nothing and switches nothing: the masks call it that way.
  if (!ABase || AIgnoreTag == -1) return;
  for (QObject* Child : ABase->children()) {
    auto* Control = qobject_cast<QWidget*>(Child);
    if (!Control) continue;
    // Containers stay enabled, since disabling a parent would also disable the spared controls
    // inside it. Untagged controls read as 0, so AIgnoreTag 0 spares them all.
    if (Tag(Control) != AIgnoreTag && !IsContainer(Control)) Control->setEnabled(!ALock);
    if (!Control->children().isEmpty()) LockCtrls(Control, ALock, AIgnoreTag);
  }
}

void TGUIUtils::MakeGlowLink(QLabel* ALabel, quint32 AGlowColor, std::function<void()> AOnClick) {
  if (!ALabel) return;
  ALabel->setCursor(Qt::PointingHandCursor);
  auto* Glow = new QGraphicsDropShadowEffect(ALabel);
  Glow->setColor(QColor::fromRgba(AGlowColor));
  Glow->setOffset(0, 0);
  Glow->setBlurRadius(12);
  // Off until the filter sees the mouse enter.
  Glow->setEnabled(false);
  ALabel->setGraphicsEffect(Glow);
  ALabel->installEventFilter(new TGlowLinkFilter(ALabel, std::move(AOnClick)));
}
