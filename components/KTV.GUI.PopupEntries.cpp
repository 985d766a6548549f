#include "components/KTV.GUI.PopupEntries.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QWidget>

const char* const TPopupEntries::CurrentProperty = "current";

TPopupEntries::TPopupEntries(QWidget& APopup, std::function<void(QLabel*)> AOnChoose)
    : QObject(&APopup), FPopup(APopup), FOnChoose(std::move(AOnChoose)) {
  setObjectName(QStringLiteral("PopupEntries"));
  APopup.installEventFilter(this);
  for (QObject* Child : APopup.children()) Watch(Child);
}

void TPopupEntries::Watch(QObject* AChild) {
  // Every child is watched: a label added to the popup is only a QObject
  // while its parent hears of it, what it is shows when its events come.
  if (AChild != this) AChild->installEventFilter(this);
}

bool TPopupEntries::IsEntry(const QObject* AObject) const {
  const auto* Label = qobject_cast<const QLabel*>(AObject);
  return Label && Label->parentWidget() == &FPopup;
}

QList<QLabel*> TPopupEntries::Entries() const {
  QList<QLabel*> Labels;
  const auto Add = [&](QWidget* AWidget) {
    auto* Label = qobject_cast<QLabel*>(AWidget);
    if (Label && IsEntry(Label) && !Label->isHidden() && Label->isEnabled()) Labels << Label;
  };
  if (const QLayout* Layout = FPopup.layout()) {
    for (int I = 0; I < Layout->count(); ++I) Add(Layout->itemAt(I)->widget());
  } else {
    for (QObject* Child : FPopup.children()) Add(qobject_cast<QWidget*>(Child));
  }
  return Labels;
}

void TPopupEntries::SetCurrent(QLabel* ALabel) {
  if (ALabel == FCurrent) return;
  // The style sheets pick the band by the property: each label is polished
  // again to take its new rule.
  const auto Mark = [](QLabel* ALabelToMark, bool ACurrent) {
    ALabelToMark->setProperty(CurrentProperty, ACurrent);
    ALabelToMark->style()->unpolish(ALabelToMark);
    ALabelToMark->style()->polish(ALabelToMark);
    ALabelToMark->update();
  };
  if (FCurrent) Mark(FCurrent, false);
  FCurrent = ALabel;
  if (FCurrent) Mark(FCurrent, true);
}

bool TPopupEntries::Key(int AKey) {
  const QList<QLabel*> Labels = Entries();
  const int Count = int(Labels.size());
  const int At = FCurrent ? int(Labels.indexOf(FCurrent)) : -1;
  switch (AKey) {
    case Qt::Key_Down:
      if (Count > 0) SetCurrent(Labels.at(At < 0 ? 0 : (At + 1) % Count));
      return true;
    case Qt::Key_Up:
      if (Count > 0) SetCurrent(Labels.at(At < 0 ? Count - 1 : (At + Count - 1) % Count));
      return true;
    case Qt::Key_Home:
      if (Count > 0) SetCurrent(Labels.first());
      return true;
    case Qt::Key_End:
      if (Count > 0) SetCurrent(Labels.last());
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Without a current entry the key chooses nothing, as in a menu.
      if (At >= 0 && FOnChoose) FOnChoose(Labels.at(At));
      return true;
    default:
      return false;
  }
}

bool TPopupEntries::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == &FPopup) {
    switch (AEvent->type()) {
      case QEvent::ChildAdded:
        Watch(static_cast<QChildEvent*>(AEvent)->child());
        break;
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Leave:
        // A popup opens with no current entry and keeps none when the
        // pointer has left it or it has closed.
        SetCurrent(nullptr);
        break;
      case QEvent::KeyPress:
        if (Key(static_cast<QKeyEvent*>(AEvent)->key())) return true;
        break;
      default:
        break;
    }
    return false;
  }
  if (!IsEntry(AWatched)) return false;
  auto* Label = static_cast<QLabel*>(AWatched);
  switch (AEvent->type()) {
    case QEvent::Enter:
      if (Label->isEnabled()) SetCurrent(Label);
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton && Label->isEnabled()) {
        if (FOnChoose) FOnChoose(Label);
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}
