/*
 * Builds the input widgets of a mask and the helpers that open and close its form. The widgets
 * show state that lives behind a binding or in the engine: a user action is written there first,
 * and a Mirror method then reads the result back into the widget. Signals are blocked while a
 * widget is being filled, so that a refresh does not return as user input. Code that changes the
 * engine by another way has to call Mirror for the change to appear.
 */
#include "KTV.Masks.Widgets.h"

#include "KTV.GUI.Fade.h"
#include "KTV.GUI.Popups.h"
#include "KTV.OSX.GUI.Forms.Masks.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QProgressBar>
#include <QTimer>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolButton>

QString MaskExtraEntryToolTip() { return QStringLiteral("Nicht mehr in der Auswahlliste"); }

QProgressBar* NewMaskBusyIndicator(const QString& AName, QWidget* AParent) {
  auto* Bar = new QProgressBar(AParent);
  Bar->setObjectName(AName);
  // An equal minimum and maximum of 0 puts a Qt progress bar into its busy state, without a
  // percentage.
  Bar->setRange(0, 0);
  Bar->setTextVisible(false);
  Bar->setFixedSize(160, 12);
  Bar->hide();
  return Bar;
}

void FadeInMaskContent(QWidget* AForm, QWidget* AContent, QProgressBar* AIndicator) {
  AContent->show();
  FadeIn(*AContent, 0.2, TMaskTimings::FadeMs, AForm);
  // AForm is the timer's context object, so the callback is dropped if the form is destroyed
  // first. AIndicator is held as a plain pointer and must live as long as the form.
  QTimer::singleShot(TMaskTimings::HoldMs, AForm, [AIndicator] { AIndicator->hide(); });
}

// Hiding a popup runs the field's event filter, so an open choice is closed through its binding
// just as if the user had left it.
void CloseMaskPopups(QWidget& AForm) {
  for (TMultiChoiceField* Field : AForm.findChildren<TMultiChoiceField*>())
    if (Field->Popup()->isVisible()) Field->Popup()->hide();
}

void CloseMaskSheet(QWidget& AForm, TStandEntry*& AEntry, const std::function<void(TStandEntry*)>& AClose) {
  if (AEntry && AClose) {
    TStandEntry* Entry = AEntry;
    // Cleared before the callback runs, so that code called from AClose no longer finds the entry
    // and cannot close it a second time.
    AEntry = nullptr;
    AClose(Entry);
    return;
  }
  AForm.hide();
  // Deletion waits for the event loop, which lets a slot of the form itself call this function.
  AForm.deleteLater();
}

// ---------------------------------------------------------------------------

namespace {
// The lambdas keep a pointer to the engine, so the engine must outlive the field. The first one
// spells out its reference return type, since a deduced type would copy the list.
TMultiChoiceBinding EngineBinding(TMaskEngine& AEngine, TMaskFieldId AId) {
  TMaskEngine* E = &AEngine;
  return {[E, AId]() -> const TMaskChoiceList& { return E->Multi(AId); },
          [E, AId](int AIndex, bool AOn) { E->SetChecked(AId, AIndex, AOn); }, [E, AId] { E->ClosePopup(AId); },
          [E, AId] { return E->Text(AId); }};
}
}  // namespace

TMultiChoiceField::TMultiChoiceField(TMaskEngine& AEngine, TMaskFieldId AId, QWidget* AParent)
    : TMultiChoiceField(EngineBinding(AEngine, AId), AParent) {
  // A delegating constructor cannot have member initialisers of its own, so the id is set after
  // the other constructor has finished.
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
  // The popup can close by a click outside, by a key or by hide(); watching its Hide event covers
  // them all in one place.
  FPopup->installEventFilter(this);
  // The whole list is read again after a change, because the binding decides the final state and
  // may alter other entries too.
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
  // Refreshes the rows before they are seen, as the choice may have changed since the popup was
  // last open.
  MirrorList();
  ShowPopupAt(*FPopup, *this);
}

void TMultiChoiceField::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() == Qt::LeftButton) TogglePopup();
  // The base class is not called, so other buttons do nothing and a press does not move the cursor
  // or start a selection.
  AEvent->accept();
}

bool TMultiChoiceField::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FPopup && AEvent->type() == QEvent::Hide) {
    // The order matters: Close may still change the choice, such as by checking a fallback entry,
    // Mirror then shows the final text, and listeners of PopupClosed find both up to date.
    FBinding.Close();
    Mirror();
    emit PopupClosed();
  }
  return QLineEdit::eventFilter(AWatched, AEvent);
}

void TMultiChoiceField::MirrorList() {
  const TMaskChoiceList& L = FBinding.List();
  // Check marks set here must not come back as the user's changes.
  const QSignalBlocker Block(FList);
  // Rows are rebuilt only when their number differs. Otherwise they are reused, which also keeps
  // alive the item whose itemChanged signal may be running at this moment.
  if (FList->count() != L.Count()) {
    FList->clear();
    for (int I = 0; I < L.Count(); ++I) FList->addItem(new QListWidgetItem());
  }
  for (int I = 0; I < L.Count(); ++I) {
    QListWidgetItem* Item = FList->item(I);
    Item->setText(L.Text(I));
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    Item->setCheckState(L.IsChecked(I) ? Qt::Checked : Qt::Unchecked);
    // Starts from the list's font for each row, so a reused row that is no longer an extra entry
    // loses its italics.
    QFont Font = FList->font();
    Font.setItalic(L.IsExtra(I));
    Item->setFont(Font);
    Item->setToolTip(L.IsExtra(I) ? MaskExtraEntryToolTip() : QString());
  }
}

void TMultiChoiceField::Mirror() {
  setText(FBinding.Text());
  // Shows the start of a long text instead of its end.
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
  // Set before the signals are connected, so building the widget stores nothing.
  FEdit->setDate(QDate::currentDate());
  Layout->addWidget(FCheck);
  Layout->addWidget(FEdit, 1);
  connect(FCheck, &QCheckBox::toggled, this, &TMonthEdit::Store);
  connect(FEdit, &QDateEdit::dateChanged, this, &TMonthEdit::Store);
}

// Both values are written on either change, so the date is passed on even while the box is
// unchecked.
void TMonthEdit::Store() { FBinding.Set({FEdit->date(), FCheck->isChecked()}); }

void TMonthEdit::Mirror() {
  const TMaskMonth M = FBinding.Get();
  // Without the blockers, setting the check box would call Store while the editor still holds the
  // old date, and overwrite the value being loaded.
  const QSignalBlocker B1(FCheck), B2(FEdit);
  FCheck->setChecked(M.Checked);
  // An invalid date is only displayed as today; it is not written back until the user changes
  // something.
  FEdit->setDate(M.Date.isValid() ? M.Date : QDate::currentDate());
}

// ---------------------------------------------------------------------------

namespace {
void PaintSwatch(QToolButton* AButton, quint32 AColor) {
  AButton->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:1px solid #808080;border-radius:3px}"
                                        "QToolButton:checked{border:2px solid palette(highlight)}")
                             .arg(QColor::fromRgba(AColor).name(QColor::HexArgb)));
  // The colour travels with the button, where both the click handler and Mirror look it up.
  AButton->setProperty("SwatchColor", AColor);
}
}  // namespace

TColorSwatchPicker::TColorSwatchPicker(TMaskEngine& AEngine, QWidget* AParent) : QWidget(AParent), FEngine(AEngine) {
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(3);
  const auto& Palette = TMaskEngine::HighlightPalette();
  // Runs one step past the palette: with 8 colours it creates swatch0 to swatch8, and the last,
  // hidden one is kept for a colour outside the palette.
  for (int I = 0; I <= int(Palette.size()); ++I) {
    auto* B = new QToolButton(this);
    B->setCheckable(true);
    B->setFixedSize(18, 18);
    B->setObjectName(QStringLiteral("swatch%1").arg(I));
    if (I < int(Palette.size())) PaintSwatch(B, Palette[size_t(I)]);
    else B->hide();
    // The colour is read at click time, not captured, because the extra swatch gets its colour
    // later. Mirror then replaces the button's own toggling with the engine's state.
    connect(B, &QToolButton::clicked, this, [this, B] {
      FEngine.SetColor(B->property("SwatchColor").toUInt());
      Mirror();
    });
    Layout->addWidget(B);
    FSwatches << B;
  }
  Layout->addStretch(1);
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
    // isVisibleTo ignores whether the form is on screen yet, but rules out the hidden extra
    // swatch, which may still carry an earlier colour. Colour 0 leaves all swatches unchecked.
    B->setChecked(Color != 0 && B->isVisibleTo(this) && B->property("SwatchColor").toUInt() == Color);
  }
}
