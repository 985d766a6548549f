#include "gui/masks/KTV.Masks.Input.h"

#include "masks/KTV.OSX.GUI.DM.Masks.h"

#include <QComboBox>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QValidator>

#include <algorithm>

namespace {

bool IsControl(QChar AChar) { return AChar.category() == QChar::Other_Control; }

// Removes the braces from whatever reaches the free-text line edit: pasted,
// dropped or set text. The field never holds list entries, so a validator
// that only cleans (and never refuses) is safe there. The cursor keeps its
// place relative to the text around it.
class TFreeTextValidator : public QValidator {
public:
  using QValidator::QValidator;

  State validate(QString& AInput, int& APos) const override {
    int Before = 0;
    for (int I = 0; I < AInput.size() && I < APos; ++I)
      if (!TMaskKeyFilter::AcceptsChar(kfFreeText, AInput.at(I))) ++Before;
    const QString Clean = CleanText(AInput);
    if (Clean.size() != AInput.size()) {
      AInput = Clean;
      APos = std::max(0, APos - Before);
    }
    return Acceptable;
  }

  void fixup(QString& AInput) const override { AInput = CleanText(AInput); }

private:
  static QString CleanText(const QString& AText) {
    QString Result;
    Result.reserve(AText.size());
    for (const QChar C : AText)
      if (TMaskKeyFilter::AcceptsChar(kfFreeText, C)) Result.append(C);
    return Result;
  }
};

// Selects the whole edit text of a combo box on focus-in and on a click.
class TSelectOnEnterFilter : public QObject {
public:
  TSelectOnEnterFilter(QComboBox* AComboBox) : QObject(AComboBox), FCombo(AComboBox) {}

  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    // Only these two events need the combo box: a box being destroyed sends
    // others on its way out and must not be asked for its edit then.
    if (AEvent->type() != QEvent::FocusIn && AEvent->type() != QEvent::MouseButtonRelease) return false;
    QLineEdit* Edit = FCombo ? FCombo->lineEdit() : nullptr;
    if (!Edit) return false;
    if (AEvent->type() == QEvent::FocusIn) {
      // After the event (and a mouse press that gave the focus) has placed
      // the cursor.
      QPointer<QLineEdit> Guard(Edit);
      QTimer::singleShot(0, Edit, [Guard] {
        if (Guard) Guard->selectAll();
      });
    } else if (AEvent->type() == QEvent::MouseButtonRelease && AWatched == Edit) {
      Edit->selectAll();
    }
    return false;
  }

private:
  QPointer<QComboBox> FCombo;
};

}  // namespace

// ---------------------------------------------------------------------------
// TMaskKeyFilter

TMaskKeyFilter::TMaskKeyFilter(TMaskKeyMode AMode, QObject* AParent) : QObject(AParent), FMode(AMode) {}

bool TMaskKeyFilter::AcceptsChar(TMaskKeyMode AMode, QChar AChar) {
  if (IsControl(AChar)) return true;
  switch (AMode) {
    case kfNumberOnly:
      return TDMMasks::IsNumberKeyChar(AChar);
    case kfCheckKeys:
      return TDMMasks::IsCheckKeyChar(AChar);
    case kfFreeText:
      return TDMMasks::IsFreeTextKeyChar(AChar);
    case kfConditionTerm:
      return TDMMasks::IsConditionTermKeyChar(AChar);
  }
  return true;
}

bool TMaskKeyFilter::Accepts(TMaskKeyMode AMode, const QKeyEvent& AEvent) {
  // Shortcuts (Ctrl+A, Ctrl+V): some platforms give them the letter as
  // text; a line edit never types it.
  if (AEvent.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return true;
  const QString Text = AEvent.text();
  for (const QChar C : Text)
    if (!AcceptsChar(AMode, C)) return false;
  return true;
}

bool TMaskKeyFilter::eventFilter(QObject* AWatched, QEvent* AEvent) {
  switch (AEvent->type()) {
    case QEvent::KeyPress:
      return !Accepts(FMode, *static_cast<QKeyEvent*>(AEvent));
    case QEvent::InputMethod: {
      // Composed characters (dead keys, input methods) arrive here.
      auto* Event = static_cast<QInputMethodEvent*>(AEvent);
      const QString Commit = Event->commitString();
      QString Kept;
      for (const QChar C : Commit)
        if (AcceptsChar(FMode, C)) Kept.append(C);
      if (Kept.size() != Commit.size())
        Event->setCommitString(Kept, Event->replacementStart(), Event->replacementLength());
      return false;
    }
    default:
      return QObject::eventFilter(AWatched, AEvent);
  }
}

TMaskKeyFilter* TMaskKeyFilter::Install(QWidget* AWidget, TMaskKeyMode AMode) {
  if (!AWidget) return nullptr;
  auto* Filter = new TMaskKeyFilter(AMode, AWidget);
  AWidget->installEventFilter(Filter);
  QLineEdit* Edit = qobject_cast<QLineEdit*>(AWidget);
  if (auto* Combo = qobject_cast<QComboBox*>(AWidget)) {
    Edit = Combo->lineEdit();
    if (Edit) Edit->installEventFilter(Filter);
  }
  if (AMode == kfFreeText && Edit) Edit->setValidator(new TFreeTextValidator(Edit));
  return Filter;
}

// ---------------------------------------------------------------------------
// Combo box helpers

QString ComboText(const QComboBox* AComboBox) {
  if (!AComboBox || AComboBox->count() == 0) return {};
  const int Index = AComboBox->currentIndex();
  return Index >= 0 && Index < AComboBox->count() ? AComboBox->itemText(Index) : QString();
}

void SelectOnEnter(QComboBox* AComboBox) {
  if (!AComboBox || !AComboBox->lineEdit()) return;
  auto* Filter = new TSelectOnEnterFilter(AComboBox);
  AComboBox->installEventFilter(Filter);
  AComboBox->lineEdit()->installEventFilter(Filter);
}

void NormalisePowerCombo(QComboBox* AComboBox) {
  if (!AComboBox || !AComboBox->lineEdit()) return;
  const QString Text = AComboBox->currentText();
  if (const auto Power = TDMMasks::NormalisePower(Text)) {
    if (*Power != Text) AComboBox->setEditText(*Power);
    return;
  }
  if (AComboBox->count() > 0) {
    AComboBox->setCurrentIndex(0);
    AComboBox->setEditText(AComboBox->itemText(0));
  } else {
    AComboBox->setEditText(QString());
  }
}

void PowerOnExit(QComboBox* AComboBox) {
  if (!AComboBox || !AComboBox->lineEdit()) return;
  // Return in the field must not add the typed text to the list.
  AComboBox->setInsertPolicy(QComboBox::NoInsert);
  QPointer<QComboBox> Guard(AComboBox);
  QObject::connect(AComboBox->lineEdit(), &QLineEdit::editingFinished, AComboBox, [Guard] {
    if (Guard) NormalisePowerCombo(Guard);
  });
}
