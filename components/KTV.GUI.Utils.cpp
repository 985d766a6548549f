#include "KTV.GUI.Utils.h"

#include <QFrame>
#include <QVariant>
#include <QWidget>

namespace {

const char* const TagProperty = "Tag";

}  // namespace

int TGUIUtils::Tag(const QWidget* AWidget) {
  if (!AWidget) return 0;
  const QVariant Value = AWidget->property(TagProperty);
  return Value.isValid() ? Value.toInt() : 0;
}

void TGUIUtils::SetTag(QWidget* AWidget, int ATag) {
  if (AWidget) AWidget->setProperty(TagProperty, ATag);
}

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
    if (Tag(Control) != AIgnoreTag && !IsContainer(Control)) Control->setEnabled(!ALock);
    if (!Control->children().isEmpty()) LockCtrls(Control, ALock, AIgnoreTag);
  }
}
