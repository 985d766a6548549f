#include "gui/KTV.GUI.FormStand.h"

#include "core/KTV.Threads.Inbox.h"
#include "gui/masks/KTV.Masks.FocusRing.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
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

bool TStandEntry::Escape() {
  if (FEscape) {
    // A copy: the call may free the entry with its function.
    const std::function<void()> Run = FEscape;
    Run();
    return true;
  }
  const std::function<void()> Close = FWidget ? TFormStand::CloseOf(FWidget) : nullptr;
  if (!Close) return false;
  Close();
  return true;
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

// A lone Escape (the keypad's counts as well).
bool IsEscape(const QKeyEvent* AEvent) {
  return AEvent->key() == Qt::Key_Escape && (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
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

  // The entry this panel belongs to.
  QPointer<TStandEntry> Entry;

protected:
  // Escape that no control of the form took: the entry's close. Without
  // one the key goes on up, where the stand keeps it from the host.
  void keyPressEvent(QKeyEvent* AEvent) override {
    if (IsEscape(AEvent) && Entry && Entry->IsShown()) {
      AEvent->accept();
      if (Entry->Escape()) return;
    }
    AEvent->ignore();
  }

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

// Whether AWidget is, or lies inside, a web page's view: the page takes
// every key it is given, Escape included, and hands back only some of
// them, later. The view is known by its class name: the browser library
// builds on this one. A control laid over the view that answers its keys
// itself (a box of the page's scripts) says so with the property
// TFormStand::TakesOwnKeysProperty: its Escape is its own.
bool InWebView(const QWidget* AWidget, const QWidget* AWithin) {
  for (const QWidget* W = AWidget; W && W != AWithin; W = W->parentWidget()) {
    if (W->property(TFormStand::TakesOwnKeysProperty).toBool()) return false;
    if (W->inherits("QWebEngineView")) return true;
  }
  return false;
}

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
    Background->Entry = Entry;
    FEntries.append(Entry);
    // A ring round the focused control, unless the form brings its own.
    if (!AWidget->findChild<TMaskFocusRing*>(QString(), Qt::FindDirectChildrenOnly)) new TMaskFocusRing(AWidget);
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

std::function<void()> TFormStand::CloseOf(QWidget* AForm) {
  if (!AForm) return nullptr;
  if (auto* Action = AForm->findChild<QAction*>(QStringLiteral("acMainClose")); Action && Action->isEnabled()) {
    QPointer<QAction> Guard(Action);
    return [Guard] {
      if (Guard && Guard->isEnabled()) Guard->trigger();
    };
  }
  for (const char* Name : {"cmdClose", "tbbClose", "pcmdCancel", "pcmdWaitCancel", "cmdCancel"})
    for (QAbstractButton* Button : AForm->findChildren<QAbstractButton*>(QLatin1String(Name)))
      if (Button->isVisible() && Button->isEnabled()) {
        QPointer<QAbstractButton> Guard(Button);
        return [Guard] {
          if (Guard && Guard->isEnabled()) Guard->click();
        };
      }
  return nullptr;
}

bool TFormStand::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FHost && AEvent->type() == QEvent::Resize) {
    setGeometry(FHost->rect());
    for (TStandEntry* E : FEntries) Place(E);
    return false;
  }
  // Escape for a web page inside the top entry closes the entry first.
  if (FBlocking && AEvent->type() == QEvent::KeyPress && AWatched->isWidgetType() &&
      IsEscape(static_cast<QKeyEvent*>(AEvent))) {
    auto* Target = static_cast<QWidget*>(AWatched);
    TStandEntry* Top = TopShown();
    if (Top && Top->FBackground->isAncestorOf(Target) && InWebView(Target, Top->FBackground)) {
      if (Top->Escape()) {
        AEvent->accept();
        return true;
      }
    }
  }
  if (FBlocking && AWatched->isWidgetType() && IsInputEvent(AEvent->type()) &&
      IsBlocked(static_cast<QWidget*>(AWatched))) {
    AEvent->accept();  // taken, so it does not travel on to a parent
    return true;
  }
  return false;
}
