#include "gui/masks/KTV.Masks.Widgets.h"

#include "components/KTV.GUI.Fade.h"
#include "components/KTV.GUI.Popups.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QProgressBar>
#include <QTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <cmath>

QString MaskExtraEntryToolTip() { return QStringLiteral("Nicht mehr in der Auswahlliste"); }

QProgressBar* NewMaskBusyIndicator(const QString& AName, QWidget* AParent) {
  auto* Bar = new QProgressBar(AParent);
  Bar->setObjectName(AName);
  Bar->setRange(0, 0);
  Bar->setTextVisible(false);
  Bar->setFixedSize(160, 12);
  Bar->hide();
  return Bar;
}

void FadeInMaskContent(QWidget* AForm, QWidget* AContent, QProgressBar* AIndicator) {
  AContent->show();
  FadeIn(*AContent, 0.2, TMaskTimings::FadeMs, AForm);
  QTimer::singleShot(TMaskTimings::HoldMs, AForm, [AIndicator] { AIndicator->hide(); });
}

void CloseMaskPopups(QWidget& AForm) {
  for (TMultiChoiceField* Field : AForm.findChildren<TMultiChoiceField*>())
    if (Field->Popup()->isVisible()) Field->Popup()->hide();
}

bool KeyForOpenList(const QObject* AWatched) {
  // While a popup is open (a drop-down's list, a check list's popup, a
  // completion list) the application hands it every key: whatever key the
  // form's filter sees then was pressed in that list.
  if (QApplication::activePopupWidget()) return true;
  // A drop-down takes Return before the key itself arrives (on the shortcut
  // check that precedes it): its list is closed with the entry chosen, and
  // the key then comes to the list's view inside the closed popup. It is
  // still that list's key.
  if (AWatched && AWatched->isWidgetType()) {
    const QWidget* Window = static_cast<const QWidget*>(AWatched)->window();
    if (Window && Window->windowType() == Qt::Popup) return true;
  }
  // A drop-down shown without a popup grab still counts: its list is a
  // child of the combo box (asked without making one where there is none).
  const auto* Combo = qobject_cast<const QComboBox*>(AWatched);
  const auto* List = Combo ? Combo->findChild<const QAbstractItemView*>() : nullptr;
  return List && List->isVisible();
}

void CloseMaskSheet(QWidget& AForm, TStandEntry*& AEntry, const std::function<void(TStandEntry*)>& AClose) {
  if (AEntry && AClose) {
    TStandEntry* Entry = AEntry;
    AEntry = nullptr;
    AClose(Entry);
    return;
  }
  AForm.hide();
  AForm.deleteLater();
}

// ---------------------------------------------------------------------------

namespace {
// A key's modifiers without the keypad's: Enter, and on some keyboards the
// arrows, come with it.
Qt::KeyboardModifiers Modifiers(const QKeyEvent& AKey) { return AKey.modifiers() & ~Qt::KeypadModifier; }

bool IsReturn(const QKeyEvent& AKey) { return AKey.key() == Qt::Key_Return || AKey.key() == Qt::Key_Enter; }

// Space, Alt+Down and F4 open a closed list.
bool OpensPopup(const QKeyEvent& AKey) {
  const Qt::KeyboardModifiers M = Modifiers(AKey);
  return ((AKey.key() == Qt::Key_Space || AKey.key() == Qt::Key_F4) && M == Qt::NoModifier) ||
         (AKey.key() == Qt::Key_Down && M == Qt::AltModifier);
}

// Return, Enter, Escape, F4, Alt+Up and Alt+Down close an open list.
bool ClosesPopup(const QKeyEvent& AKey) {
  const Qt::KeyboardModifiers M = Modifiers(AKey);
  if (IsReturn(AKey)) return M == Qt::NoModifier;
  return ((AKey.key() == Qt::Key_Escape || AKey.key() == Qt::Key_F4) && M == Qt::NoModifier) ||
         ((AKey.key() == Qt::Key_Up || AKey.key() == Qt::Key_Down) && M == Qt::AltModifier);
}

TMultiChoiceBinding EngineBinding(TMaskEngine& AEngine, TMaskFieldId AId) {
  TMaskEngine* E = &AEngine;
  return {[E, AId]() -> const TMaskChoiceList& { return E->Multi(AId); },
          [E, AId](int AIndex, bool AOn) { E->SetChecked(AId, AIndex, AOn); }, [E, AId] { E->ClosePopup(AId); },
          [E, AId] { return E->Text(AId); }};
}
}  // namespace

TMultiChoiceField::TMultiChoiceField(TMaskEngine& AEngine, TMaskFieldId AId, QWidget* AParent)
    : TMultiChoiceField(EngineBinding(AEngine, AId), AParent) {
  FId = AId;
}

TMultiChoiceField::TMultiChoiceField(TMultiChoiceBinding ABinding, QWidget* AParent)
    : QLineEdit(AParent), FBinding(std::move(ABinding)) {
  setReadOnly(true);
  setCursor(Qt::ArrowCursor);
  FPopup = new QFrame(this, Qt::Popup);
  // A click on the field while the popup is open closes the popup only; a
  // replayed click would open it again at once.
  FPopup->setAttribute(Qt::WA_NoMouseReplay);
  FPopup->setFrameShape(QFrame::StyledPanel);
  FPopup->resize(296, 170);
  auto* Layout = new QVBoxLayout(FPopup);
  Layout->setContentsMargins(2, 2, 2, 2);
  FList = new QListWidget(FPopup);
  FList->setFlow(QListView::TopToBottom);
  FList->setWrapping(true);
  FList->setResizeMode(QListView::Adjust);
  FList->setGridSize(QSize(140, 20));
  Layout->addWidget(FList);
  FPopup->installEventFilter(this);
  FList->installEventFilter(this);
  connect(FList, &QListWidget::itemChanged, this, [this](QListWidgetItem* AItem) {
    FBinding.SetChecked(FList->row(AItem), AItem->checkState() == Qt::Checked);
    MirrorList();
  });
}

void TMultiChoiceField::TogglePopup() {
  if (FPopup->isVisible()) {
    FPopup->hide();
    return;
  }
  OpenPopup();
}

void TMultiChoiceField::OpenPopup() {
  MirrorList();
  // The keys go to the list, starting on the first checked entry.
  int Row = 0;
  for (int I = 0; I < FList->count(); ++I)
    if (FList->item(I)->checkState() == Qt::Checked) {
      Row = I;
      break;
    }
  if (FList->count() > 0) FList->setCurrentRow(Row);
  ShowPopupAt(*FPopup, *this);
  if (QListWidgetItem* Current = FList->currentItem()) FList->scrollToItem(Current);
  FList->setFocus(Qt::PopupFocusReason);
}

void TMultiChoiceField::ClosePopupToField() {
  FPopup->hide();
  // Where showing the popup made it the active window, the form's window
  // becomes active again (the field gets the focus when it is).
  if (!isActiveWindow()) activateWindow();
  setFocus(Qt::PopupFocusReason);
}

bool TMultiChoiceField::TakesKey(const QObject* AWatched, const QKeyEvent& AKey) {
  if (qobject_cast<const TMultiChoiceField*>(AWatched)) return OpensPopup(AKey) || IsReturn(AKey);
  // The popup and its list are the field's children.
  for (const QObject* O = AWatched ? AWatched->parent() : nullptr; O; O = O->parent())
    if (qobject_cast<const TMultiChoiceField*>(O)) return true;
  return false;
}

bool TMultiChoiceField::PopupKey(const QKeyEvent& AKey) {
  const int Key = AKey.key();
  const Qt::KeyboardModifiers M = Modifiers(AKey);
  if (ClosesPopup(AKey)) {
    ClosePopupToField();
    return true;
  }
  if ((Key == Qt::Key_Up || Key == Qt::Key_Down) && M == Qt::NoModifier) {
    // Entry by entry in list order, from one column into the next.
    if (FList->count() == 0) return true;
    const int Row = FList->currentRow() < 0 ? 0 : FList->currentRow() + (Key == Qt::Key_Down ? 1 : -1);
    FList->setCurrentRow(std::clamp(Row, 0, FList->count() - 1));
    FList->scrollToItem(FList->currentItem());
    return true;
  }
  if (Key == Qt::Key_Space && M == Qt::NoModifier) {
    // As a click on the check mark: the engine applies its rule and the
    // list is redrawn from it.
    if (QListWidgetItem* Item = FList->currentItem())
      Item->setCheckState(Item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    return true;
  }
  if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab) {
    const bool Next = Key == Qt::Key_Tab && !(M & Qt::ShiftModifier);
    ClosePopupToField();
    focusNextPrevChild(Next);
    return true;
  }
  return false;
}

void TMultiChoiceField::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() == Qt::LeftButton) TogglePopup();
  AEvent->accept();
}

void TMultiChoiceField::keyPressEvent(QKeyEvent* AEvent) {
  if (FPopup->isVisible()) {
    if (PopupKey(*AEvent)) {
      AEvent->accept();
      return;
    }
  } else if (OpensPopup(*AEvent)) {
    OpenPopup();
    AEvent->accept();
    return;
  }
  // Return on the closed list ends here: passed on, it would reach the
  // form, which saves.
  if (IsReturn(*AEvent)) {
    AEvent->accept();
    return;
  }
  QLineEdit::keyPressEvent(AEvent);
}

bool TMultiChoiceField::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FPopup && AEvent->type() == QEvent::Hide) {
    FBinding.Close();
    Mirror();
    emit PopupClosed();
  }
  if ((AWatched == FPopup || AWatched == FList) && AEvent->type() == QEvent::KeyPress && FPopup->isVisible() &&
      PopupKey(*static_cast<QKeyEvent*>(AEvent)))
    return true;
  return QLineEdit::eventFilter(AWatched, AEvent);
}

void TMultiChoiceField::MirrorList() {
  const TMaskChoiceList& L = FBinding.List();
  // Check marks set here must not come back as the user's changes.
  const QSignalBlocker Block(FList);
  if (FList->count() != L.Count()) {
    FList->clear();
    for (int I = 0; I < L.Count(); ++I) FList->addItem(new QListWidgetItem());
  }
  for (int I = 0; I < L.Count(); ++I) {
    QListWidgetItem* Item = FList->item(I);
    Item->setText(L.Text(I));
    // Selectable: the entry the keys are on shows as selected.
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    Item->setCheckState(L.IsChecked(I) ? Qt::Checked : Qt::Unchecked);
    QFont Font = FList->font();
    Font.setItalic(L.IsExtra(I));
    Item->setFont(Font);
    Item->setToolTip(L.IsExtra(I) ? MaskExtraEntryToolTip() : QString());
  }
}

void TMultiChoiceField::Mirror() {
  setText(FBinding.Text());
  setCursorPosition(0);
  // A long choice is cut in the field; its tip shows it whole.
  setToolTip(text());
  MirrorList();
}

// ---------------------------------------------------------------------------

TMonthEdit::TMonthEdit(TMaskEngine& AEngine, TMaskFieldId AId, const QString& ACaption, QWidget* AParent)
    : TMonthEdit(TMonthBinding{[E = &AEngine, AId] { return E->Month(AId); },
                               [E = &AEngine, AId](const TMaskMonth& M) { E->SetMonth(AId, M.Date, M.Checked); }},
                 ACaption, AParent) {}

TMonthEdit::TMonthEdit(TMonthBinding ABinding, const QString& ACaption, QWidget* AParent)
    : QWidget(AParent), FBinding(std::move(ABinding)) {
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  FCheck = new QCheckBox(ACaption, this);
  FEdit = new QDateEdit(this);
  FEdit->setDisplayFormat(QStringLiteral("MM/yyyy"));
  FEdit->setDate(QDate::currentDate());
  Layout->addWidget(FCheck);
  Layout->addWidget(FEdit, 1);
  connect(FCheck, &QCheckBox::toggled, this, &TMonthEdit::Store);
  connect(FEdit, &QDateEdit::dateChanged, this, &TMonthEdit::Store);
}

void TMonthEdit::Store() { FBinding.Set({FEdit->date(), FCheck->isChecked()}); }

void TMonthEdit::Mirror() {
  const TMaskMonth M = FBinding.Get();
  const QSignalBlocker B1(FCheck), B2(FEdit);
  FCheck->setChecked(M.Checked);
  FEdit->setDate(M.Date.isValid() ? M.Date : QDate::currentDate());
}

// ---------------------------------------------------------------------------

namespace {
// The gap round a swatch that its focus ring is drawn in.
constexpr int FocusRingRoom = 3;

double Luminance(const QColor& AColor) {
  auto Channel = [](double C) { return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4); };
  return 0.2126 * Channel(AColor.redF()) + 0.7152 * Channel(AColor.greenF()) + 0.0722 * Channel(AColor.blueF());
}

// Black or white, whichever stands out more from ABackground (at least
// 4.5 : 1 on any background).
QColor FocusRingColor(const QColor& ABackground) {
  const double L = Luminance(ABackground);
  return (L + 0.05) / 0.05 > 1.05 / (L + 0.05) ? QColor(Qt::black) : QColor(Qt::white);
}

void PaintSwatch(QToolButton* AButton, quint32 AColor) {
  AButton->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:1px solid #808080;border-radius:3px}"
                                        "QToolButton:checked{border:2px solid palette(highlight)}")
                             .arg(QColor::fromRgba(AColor).name(QColor::HexArgb)));
  AButton->setProperty("SwatchColor", AColor);
}
}  // namespace

TColorSwatchPicker::TColorSwatchPicker(TMaskEngine& AEngine, QWidget* AParent) : QWidget(AParent), FEngine(AEngine) {
  // One stop for the whole row; the swatches take clicks, never the focus.
  setFocusPolicy(Qt::StrongFocus);
  auto* Layout = new QHBoxLayout(this);
  // Room for the focus ring round every swatch.
  Layout->setContentsMargins(FocusRingRoom, FocusRingRoom, FocusRingRoom, FocusRingRoom);
  Layout->setSpacing(FocusRingRoom);
  const auto& Palette = TMaskEngine::HighlightPalette();
  for (int I = 0; I <= int(Palette.size()); ++I) {
    auto* B = new QToolButton(this);
    B->setCheckable(true);
    B->setFocusPolicy(Qt::NoFocus);
    B->setFixedSize(18, 18);
    B->setObjectName(QStringLiteral("swatch%1").arg(I));
    if (I < int(Palette.size())) PaintSwatch(B, Palette[size_t(I)]);
    else B->hide();
    connect(B, &QToolButton::clicked, this, [this, I] { Choose(I); });
    Layout->addWidget(B);
    FSwatches << B;
  }
  Layout->addStretch(1);
}

QList<int> TColorSwatchPicker::Shown() const {
  QList<int> Result;
  for (int I = 0; I < FSwatches.size(); ++I)
    if (!FSwatches.at(I)->isHidden()) Result << I;
  return Result;
}

void TColorSwatchPicker::Choose(int AIndex) {
  if (AIndex < 0 || AIndex >= FSwatches.size()) return;
  FCurrent = AIndex;
  FEngine.SetColor(FSwatches.at(AIndex)->property("SwatchColor").toUInt());
  Mirror();
  update();
}

void TColorSwatchPicker::focusInEvent(QFocusEvent* AEvent) {
  // The keys start on the chosen colour.
  for (int I : Shown())
    if (FSwatches.at(I)->isChecked()) FCurrent = I;
  if (FSwatches.at(FCurrent)->isHidden() && !Shown().isEmpty()) FCurrent = Shown().constFirst();
  update();
  QWidget::focusInEvent(AEvent);
}

void TColorSwatchPicker::focusOutEvent(QFocusEvent* AEvent) {
  update();
  QWidget::focusOutEvent(AEvent);
}

void TColorSwatchPicker::keyPressEvent(QKeyEvent* AEvent) {
  const QList<int> Visible = Shown();
  const qsizetype At = Visible.indexOf(FCurrent);
  if (Visible.isEmpty() || (AEvent->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    QWidget::keyPressEvent(AEvent);
    return;
  }
  qsizetype Next = -1;
  switch (AEvent->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: Next = std::max<qsizetype>(0, At - 1); break;
    case Qt::Key_Right:
    case Qt::Key_Down: Next = std::min<qsizetype>(Visible.size() - 1, At + 1); break;
    case Qt::Key_Home: Next = 0; break;
    case Qt::Key_End: Next = Visible.size() - 1; break;
    case Qt::Key_Space: Next = std::max<qsizetype>(0, At); break;
    default: QWidget::keyPressEvent(AEvent); return;
  }
  AEvent->accept();
  Choose(Visible.at(Next));
}

void TColorSwatchPicker::paintEvent(QPaintEvent* AEvent) {
  QWidget::paintEvent(AEvent);
  if (!hasFocus() || FCurrent < 0 || FCurrent >= FSwatches.size() || FSwatches.at(FCurrent)->isHidden()) return;
  // Drawn in the gap round the swatch, where the row's own background lies.
  QPainter Painter(this);
  QPen Pen(FocusRingColor(palette().color(backgroundRole())), 2);
  Pen.setJoinStyle(Qt::MiterJoin);
  Painter.setPen(Pen);
  Painter.setBrush(Qt::NoBrush);
  Painter.drawRect(QRectF(FSwatches.at(FCurrent)->geometry()).adjusted(-1.5, -1.5, 1.5, 1.5));
}

void TColorSwatchPicker::Mirror() {
  const quint32 Color = FEngine.Color();
  QToolButton* Extra = FSwatches.last();
  Extra->setVisible(FEngine.ColorIsExtra());
  if (FEngine.ColorIsExtra()) {
    PaintSwatch(Extra, Color);
    Extra->setToolTip(MaskExtraEntryToolTip());
  }
  for (QToolButton* B : FSwatches) {
    const QSignalBlocker Block(B);
    B->setChecked(Color != 0 && B->isVisibleTo(this) && B->property("SwatchColor").toUInt() == Color);
  }
  update();
}
