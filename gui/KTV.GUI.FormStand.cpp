#include "gui/KTV.GUI.FormStand.h"

#include "core/KTV.Threads.Inbox.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------
// TStandEntry

TStandEntry::TStandEntry(TFormStand* AStand, QWidget* ABackground, QWidget* AContent, QWidget* AWidget)
    : QObject(ABackground), FStand(AStand), FBackground(ABackground), FContent(AContent), FWidget(AWidget) {}

void TStandEntry::Hide() {
  FStand->Hide(this);
}

void TStandEntry::Close() {
  FStand->Close(this);
}

void TStandEntry::SetMargins(const QMargins& AValue) {
  FHasMargins = true;
  FMargins = AValue;
  FContent->setGeometry(FBackground->rect().marginsRemoved(AValue));
}

// ---------------------------------------------------------------------------
// TFormStand

namespace {

// Input that must not reach the host while an entry shows.
bool IsInputEvent(QEvent::Type AType) {
  switch (AType) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
      return true;
    default:
      return false;
  }
}

// Whether AWidget is a stop of the Tab chain inside AWithin, as Qt's own
// walk takes it: it takes the focus by Tab, is shown and enabled, and is
// not one that hands its focus on to another (an editable box to its field:
// the field is the stop).
bool IsTabStop(const QWidget* AWidget, const QWidget* AWithin) {
  return (AWidget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !AWidget->focusProxy() &&
         AWidget->isVisible() && AWidget->isEnabled() && AWithin->isAncestorOf(AWidget);
}

// The panel under an entry's widget. Tab and Shift+Tab go round the stops
// inside it: past the last stop to the first, before the first to the last.
// Without it Qt's walk would leave the sheet for the window below, whose
// widgets take no input while the sheet shows, and the focus would be sent
// back to the sheet's first stop whichever way the dealer went.
class TStandBackground final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  bool focusNextPrevChild(bool ANext) override {
    QList<QWidget*> Stops;
    for (QWidget* W = nextInFocusChain(); W && W != this; W = W->nextInFocusChain())
      if (IsTabStop(W, this)) Stops << W;
    if (Stops.isEmpty()) return false;
    QWidget* Focused = QApplication::focusWidget();
    qsizetype At = Stops.indexOf(Focused);
    // A focused part of a stop (a box's list) counts as that stop.
    for (qsizetype I = 0; At < 0 && I < Stops.size(); ++I)
      if (Focused && Stops.at(I)->isAncestorOf(Focused)) At = I;
    const qsizetype N = Stops.size();
    const qsizetype To = At < 0 ? (ANext ? 0 : N - 1) : (At + (ANext ? 1 : N - 1)) % N;
    QWidget* Stop = Stops.at(To);
    Stop->setFocus(ANext ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A stop on a scrolled page comes into view, as Qt's walk brings it.
    for (QWidget* P = Stop->parentWidget(); P && P != this; P = P->parentWidget())
      if (auto* Scroll = qobject_cast<QScrollArea*>(P)) Scroll->ensureWidgetVisible(Stop);
    return true;
  }
};

// AWidget, or the first widget inside it that takes the focus by Tab.
QWidget* FocusTarget(QWidget* AWidget) {
  if (AWidget->focusPolicy() & Qt::TabFocus) return AWidget;
  const QList<QWidget*> Children = AWidget->findChildren<QWidget*>();
  for (QWidget* C : Children)
    if ((C->focusPolicy() & Qt::TabFocus) && C->isEnabled() && C->isVisibleTo(AWidget)) return C;
  return AWidget;
}

}  // namespace

TFormStand::TFormStand(QWidget* AHost) : QWidget(AHost), FHost(AHost) {
  AssertMainThread();
  setObjectName(QStringLiteral("form_stand"));
  hide();
  if (FHost) {
    setGeometry(FHost->rect());
    FHost->installEventFilter(this);
  }
  connect(qApp, &QApplication::focusChanged, this, &TFormStand::FocusChanged);
}

TFormStand::~TFormStand() {
  // No focus change reaches the stand while it is taken apart.
  disconnect(qApp, nullptr, this, nullptr);
  if (FBlocking) qApp->removeEventFilter(this);
  for (TStandEntry* E : FEntries)
    if (E->FWidget) disconnect(E->FWidget, nullptr, this, nullptr);
}

TStandEntry* TFormStand::EntryOf(const QWidget* AWidget) const {
  for (TStandEntry* E : FEntries)
    if (E->FWidget == AWidget) return E;
  return nullptr;
}

TStandEntry* TFormStand::TopShown() const {
  for (auto It = FEntries.crbegin(); It != FEntries.crend(); ++It)
    if ((*It)->FShown) return *It;
  return nullptr;
}

bool TFormStand::ShowsAny() const {
  return TopShown() != nullptr;
}

TStandEntry* TFormStand::Find(const QMetaObject& AClass) const {
  return Find(AClass.className());
}

TStandEntry* TFormStand::Find(const char* AClassName) const {
  for (TStandEntry* E : FEntries)
    if (E->FWidget && E->FWidget->inherits(AClassName)) return E;
  return nullptr;
}

TStandEntry* TFormStand::Show(QWidget* AWidget) {
  AssertMainThread();
  if (!AWidget) return nullptr;
  TStandEntry* Entry = EntryOf(AWidget);
  if (Entry) {
    FEntries.removeOne(Entry);
    FEntries.append(Entry);
  } else {
    auto* Background = new TStandBackground(this);
    Background->setObjectName(QStringLiteral("background"));
    Background->hide();
    auto* Content = new QWidget(Background);
    Content->setObjectName(QStringLiteral("content_background"));
    auto* Layout = new QVBoxLayout(Content);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    AWidget->setParent(Content);
    Layout->addWidget(AWidget);
    Entry = new TStandEntry(this, Background, Content, AWidget);
    FEntries.append(Entry);
    connect(AWidget, &QObject::destroyed, this, [this, Entry] { WidgetDestroyed(Entry); });
  }
  Place(Entry);
  emit BeforeShow(Entry);
  Entry->FShown = true;
  Entry->FBackground->show();
  Entry->FBackground->raise();
  AWidget->show();
  Update();
  emit AfterShow(Entry);
  return Entry;
}

void TFormStand::Hide(TStandEntry* AEntry) {
  AssertMainThread();
  if (!AEntry || !FEntries.contains(AEntry) || !AEntry->FShown) return;
  AEntry->FShown = false;
  AEntry->FBackground->hide();
  Update();
  emit AfterHide(AEntry);
}

void TFormStand::Close(TStandEntry* AEntry) {
  AssertMainThread();
  if (!AEntry || !FEntries.contains(AEntry)) return;
  Hide(AEntry);
  FEntries.removeOne(AEntry);
  if (AEntry->FWidget) disconnect(AEntry->FWidget, nullptr, this, nullptr);
  // The entry, its panel and the widget go together, once the event loop
  // is back: the widget may be what called Close.
  AEntry->FBackground->deleteLater();
}

void TFormStand::CloseAll(const QMetaObject& AClass) {
  CloseAll(AClass.className());
}

void TFormStand::CloseAll(const char* AClassName) {
  AssertMainThread();
  const QList<TStandEntry*> All = FEntries;
  for (TStandEntry* E : All)
    if (E->FWidget && E->FWidget->inherits(AClassName)) Close(E);
}

void TFormStand::WidgetDestroyed(TStandEntry* AEntry) {
  if (!FEntries.contains(AEntry)) return;
  const bool WasShown = AEntry->FShown;
  AEntry->FShown = false;
  AEntry->FBackground->hide();
  FEntries.removeOne(AEntry);
  Update();
  if (WasShown) emit AfterHide(AEntry);
  AEntry->FBackground->deleteLater();
}

void TFormStand::Place(TStandEntry* AEntry) {
  const QRect Area = FHost ? FHost->rect() : rect();
  AEntry->FBackground->setGeometry(QRect(QPoint(0, 0), Area.size()));
  if (AEntry->FHasMargins) {
    AEntry->FContent->setGeometry(QRect(QPoint(0, 0), Area.size()).marginsRemoved(AEntry->FMargins));
    return;
  }
  QSize Size;
  if (const QWidget* W = AEntry->FWidget) {
    // The size a layout would give it: the hint within its own limits.
    Size = W->sizeHint().isValid() ? W->sizeHint().expandedTo(W->minimumSize()).boundedTo(W->maximumSize()) : W->size();
  } else {
    Size = AEntry->FContent->size();
  }
  Size = Size.boundedTo(Area.size());
  AEntry->FContent->setGeometry(QRect(QPoint((Area.width() - Size.width()) / 2, (Area.height() - Size.height()) / 2), Size));
}

void TFormStand::Update() {
  TStandEntry* Top = TopShown();
  if (Top) {
    if (FHost) setGeometry(FHost->rect());
    if (!FBlocking) {
      FFocusBefore = QApplication::focusWidget();
      if (FFocusBefore && FFocusBefore->window() != window()) FFocusBefore = nullptr;
      qApp->installEventFilter(this);
      FBlocking = true;
    }
    show();
    raise();
    if (Top->FWidget) FocusTarget(Top->FWidget)->setFocus(Qt::OtherFocusReason);
  } else {
    hide();
    if (FBlocking) {
      qApp->removeEventFilter(this);
      FBlocking = false;
      if (FFocusBefore) FFocusBefore->setFocus(Qt::OtherFocusReason);
      FFocusBefore = nullptr;
    }
  }
}

bool TFormStand::IsBlocked(const QWidget* AWidget) const {
  if (!FHost || !AWidget) return false;
  if (AWidget != FHost && !FHost->isAncestorOf(AWidget)) return false;  // another window
  // The entries of another stand over the same host (a notification frame
  // over a sheet) are that stand's to guard: fighting it for the focus
  // would hand the focus back and forth for ever.
  for (const QWidget* W = AWidget; W && W != FHost; W = W->parentWidget())
    if (W != this && qobject_cast<const TFormStand*>(W)) return false;
  const TStandEntry* Top = TopShown();
  if (!Top) return false;
  return AWidget != Top->FBackground && !Top->FBackground->isAncestorOf(AWidget);
}

void TFormStand::FocusChanged(QWidget*, QWidget* ANow) {
  if (!FBlocking || !ANow || !IsBlocked(ANow)) return;
  // Tab or a click moved the focus below the top entry: it goes back.
  if (TStandEntry* Top = TopShown(); Top && Top->FWidget) FocusTarget(Top->FWidget)->setFocus(Qt::OtherFocusReason);
}

bool TFormStand::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FHost && AEvent->type() == QEvent::Resize) {
    setGeometry(FHost->rect());
    for (TStandEntry* E : FEntries) Place(E);
    return false;
  }
  if (FBlocking && AWatched->isWidgetType() && IsInputEvent(AEvent->type()) &&
      IsBlocked(static_cast<QWidget*>(AWatched))) {
    AEvent->accept();  // taken, so it does not travel on to a parent
    return true;
  }
  return false;
}
