// Key filters, paste clean-up and the focus bindings of the mask fields, on
// real widgets (offscreen).

#include "gui/masks/KTV.Masks.Input.h"
#include "MaskCases.h"
#include "MaskTyping.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives real line edits and combo boxes with key events, pastes and drops, then reads back text,
// selection and cursor. Most tests install a TMaskKeyFilter in one mode and look at what got
// through, while one asks its static predicates Accepts and AcceptsChar directly, without a
// widget. The focus bindings SelectOnEnter and PowerOnExit are tested in a shown, active window,
// because they answer focus changes and finished edits. The clipboard is shared by the whole
// process, so a test sets it right before each paste.
class MaskKeyFilter : public TTempHomeTest {};

// AParent owns the combo box. Adding entries to an empty box makes entry 0 the current one, so a
// box made with items starts with the first item in its line edit.
QComboBox* EditableCombo(QWidget* AParent, const QStringList& AItems = {}) {
  auto* Combo = new QComboBox(AParent);
  Combo->setEditable(true);
  Combo->addItems(AItems);
  return Combo;
}

// A shown, active window with a field to move the focus to.
struct TWindow {
  // Must stay the first member: Other and Layout are built with its address, and as the widgets'
  // parent it deletes them.
  QWidget Widget;
  QLineEdit* Other;
  QVBoxLayout* Layout;
  TWindow() : Other(new QLineEdit(&Widget)), Layout(new QVBoxLayout(&Widget)) { Layout->addWidget(Other); }
  // An ASSERT returns only from this function. If the window does not become active, the failure
  // is recorded and the calling test runs on.
  void Show() {
    Widget.show();
    Widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Widget));
  }
};

TEST_F(MaskKeyFilter, NumberModeKeepsOnlyDigits) {
  QLineEdit Edit;
  TMaskKeyFilter::Install(&Edit, kfNumberOnly);
  QTest::keyClicks(&Edit, u"12a.5-,x"_s);
  EXPECT_EQ(Edit.text(), u"125"_s);
  // Of these only the "7" is one of "0" to "9". The Arabic-Indic three and the superscript two
  // count as digits in Unicode but must not get in.
  TypeChars(&Edit, u"ä€\u0663\u00B2 7"_s);
  EXPECT_EQ(Edit.text(), u"1257"_s);

  // In an editable combo box, typed into its line edit and into the box
  // itself (which has the focus and hands the keys on).
  QWidget Parent;
  QComboBox* Combo = EditableCombo(&Parent, {u"beliebig"_s});
  // Entry 0 put "beliebig" into the line edit; it is emptied so that the text holds only what is
  // typed next.
  Combo->setEditText(QString());
  TMaskKeyFilter::Install(Combo, kfNumberOnly);
  QTest::keyClicks(Combo->lineEdit(), u"12a.5-,x"_s);
  EXPECT_EQ(Combo->currentText(), u"125"_s);
  // Only the "9" may arrive, and only once, although the key passes through the box and its line
  // edit: "125" becomes "1259".
  QTest::keyClicks(Combo, u"x9y"_s);
  EXPECT_EQ(Combo->currentText(), u"1259"_s);
}

TEST_F(MaskKeyFilter, NumberModeLetsEditingKeysAndReturnThrough) {
  QLineEdit Edit;
  TMaskKeyFilter::Install(&Edit, kfNumberOnly);
  // The spy has to exist before Return is pressed, since it counts only the signals sent after it
  // was made.
  QSignalSpy Return(&Edit, &QLineEdit::returnPressed);
  QTest::keyClicks(&Edit, u"125"_s);
  QTest::keyClick(&Edit, Qt::Key_Backspace);
  EXPECT_EQ(Edit.text(), u"12"_s);
  QTest::keyClick(&Edit, Qt::Key_Left);
  EXPECT_EQ(Edit.cursorPosition(), 1);
  // The cursor stands between "1" and "2", so Delete takes the "2" behind it and leaves "1".
  QTest::keyClick(&Edit, Qt::Key_Delete);
  EXPECT_EQ(Edit.text(), u"1"_s);
  QTest::keyClick(&Edit, Qt::Key_Home);
  EXPECT_EQ(Edit.cursorPosition(), 0);
  // Typed at position 0, the "9" goes before the "1" and gives "91". End, Left and Right then move
  // the cursor to 2, 1 and 2 again.
  QTest::keyClicks(&Edit, u"9"_s);
  QTest::keyClick(&Edit, Qt::Key_End);
  QTest::keyClick(&Edit, Qt::Key_Left);
  QTest::keyClick(&Edit, Qt::Key_Right);
  EXPECT_EQ(Edit.cursorPosition(), 2);
  EXPECT_EQ(Edit.text(), u"91"_s);
  QTest::keyClick(&Edit, Qt::Key_A, Qt::ControlModifier);  // select all
  EXPECT_EQ(Edit.selectedText(), u"91"_s);
  QTest::keyClick(&Edit, Qt::Key_Return);
  EXPECT_EQ(Return.count(), 1);
}

TEST_F(MaskKeyFilter, KeysWithoutPrintableTextPassInEveryMode) {
  struct TKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    QString Text;
  };
  // Three kinds of keys that are no typed character: those with no text, those whose text is a
  // control character, and Ctrl or Meta shortcuts. Ctrl+A and Meta+Z carry a plain letter here, so
  // only their modifier can let them through in number mode.
  const TKey Keys[] = {
      {Qt::Key_Left, Qt::NoModifier, QString()},        {Qt::Key_Right, Qt::NoModifier, QString()},
      {Qt::Key_Delete, Qt::NoModifier, QString()},      {Qt::Key_Home, Qt::NoModifier, QString()},
      {Qt::Key_End, Qt::NoModifier, QString()},         {Qt::Key_Return, Qt::NoModifier, u"\r"_s},
      {Qt::Key_Enter, Qt::KeypadModifier, u"\r"_s},     {Qt::Key_Tab, Qt::NoModifier, u"\t"_s},
      {Qt::Key_Escape, Qt::NoModifier, u"\x1b"_s},      {Qt::Key_Backspace, Qt::NoModifier, u"\b"_s},
      {Qt::Key_C, Qt::ControlModifier, u"\x03"_s},      {Qt::Key_V, Qt::ControlModifier, u"\x16"_s},
      {Qt::Key_A, Qt::ControlModifier, u"a"_s},         {Qt::Key_Z, Qt::MetaModifier, u"z"_s},
  };
  for (const TMaskKeyMode Mode : {kfNumberOnly, kfCheckKeys, kfFreeText, kfConditionTerm}) {
    for (const TKey& K : Keys) {
      SCOPED_TRACE(testing::Message() << "mode " << Mode << " key " << K.Key);
      // The event is only judged, never sent, so no widget is needed.
      const QKeyEvent Event(QEvent::KeyPress, K.Key, K.Modifiers, K.Text);
      EXPECT_TRUE(TMaskKeyFilter::Accepts(Mode, Event));
    }
  }
  // A printable character is judged by the mode, whatever the key.
  EXPECT_FALSE(TMaskKeyFilter::Accepts(kfNumberOnly, QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s)));
  // With an unknown key code the text alone decides. It is the Arabic-Indic three, which is no
  // digit for this mode.
  EXPECT_FALSE(
      TMaskKeyFilter::Accepts(kfNumberOnly, QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"\u0663"_s)));
  // The same event gets two answers: free text refuses the brace, and the check mode below takes
  // it.
  EXPECT_FALSE(TMaskKeyFilter::Accepts(kfFreeText, QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"{"_s)));
  EXPECT_TRUE(TMaskKeyFilter::Accepts(kfCheckKeys, QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u"{"_s)));
  // The characters of each mode as the rules' table says.
  for (const TKeyCharCase& C : KeyCharCases()) {
    // The character is printed as its code, so that a row with a control character can still be
    // told from the others when it fails.
    EXPECT_EQ(TMaskKeyFilter::AcceptsChar(kfNumberOnly, C.Char), C.Number) << int(C.Char.unicode());
    EXPECT_EQ(TMaskKeyFilter::AcceptsChar(kfCheckKeys, C.Char), C.Check) << int(C.Char.unicode());
    EXPECT_EQ(TMaskKeyFilter::AcceptsChar(kfFreeText, C.Char), C.FreeText) << int(C.Char.unicode());
    EXPECT_EQ(TMaskKeyFilter::AcceptsChar(kfConditionTerm, C.Char), C.Condition) << int(C.Char.unicode());
  }
}

TEST_F(MaskKeyFilter, CheckModeDropsItsFiveCharacters) {
  QLineEdit Edit;
  TMaskKeyFilter::Install(&Edit, kfCheckKeys);
  // The five that go are the apostrophe, "<", ">", the backtick and the acute accent. Braces, the
  // umlaut and the euro sign stay.
  TypeChars(&Edit, u"a'b<c>d`e\u00B4fä€{}"_s);
  EXPECT_EQ(Edit.text(), u"abcdefä€{}"_s);
  // Pasted text is not filtered there (only the free-text field cleans it).
  QApplication::clipboard()->setText(u"{x}"_s);
  Edit.paste();
  EXPECT_EQ(Edit.text(), u"abcdefä€{}{x}"_s);

  QWidget Parent;
  QComboBox* Combo = EditableCombo(&Parent);
  TMaskKeyFilter::Install(Combo, kfCheckKeys);
  // The two angle brackets and two apostrophes are dropped, but the space between the words is
  // kept.
  TypeChars(Combo->lineEdit(), u"<Golf> 'GTI'"_s);
  EXPECT_EQ(Combo->currentText(), u"Golf GTI"_s);
}

TEST_F(MaskKeyFilter, FreeTextDropsBracesTypedPastedAndDropped) {
  QLineEdit Edit;
  TMaskKeyFilter::Install(&Edit, kfFreeText);
  // Typing in this mode loses the apostrophe and "<" as well as the braces.
  TypeChars(&Edit, u"a{b}c'<"_s);
  EXPECT_EQ(Edit.text(), u"abc"_s);

  Edit.clear();
  QApplication::clipboard()->setText(u"a{b}c"_s);
  Edit.paste();
  EXPECT_EQ(Edit.text(), u"abc"_s);

  // The cursor stays after the pasted text.
  Edit.setText(u"xz"_s);
  // The cursor is put between "x" and "z". The paste "{y}" shrinks to "y", so the cursor must end
  // at 1 + 1 = 2; counting the three characters of the raw text would put it elsewhere.
  Edit.setCursorPosition(1);
  QApplication::clipboard()->setText(u"{y}"_s);
  Edit.paste();
  EXPECT_EQ(Edit.text(), u"xyz"_s);
  EXPECT_EQ(Edit.cursorPosition(), 2);

  // A drop inserts at the drop position.
  Edit.setText(u"golf"_s);
  QMimeData Mime;
  Mime.setText(u"{gti}"_s);
  // A point near the right edge, well past the short text, so that the drop does not land inside
  // "golf" and split it.
  const QPoint At(Edit.width() - 2, Edit.height() / 2);
  // Enter, move and drop follow each other as in a real drag. The events only point to Mime, which
  // therefore has to outlive them.
  QDragEnterEvent Enter(At, Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Edit, &Enter);
  QDragMoveEvent Move(At, Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Edit, &Move);
  QDropEvent Drop(QPointF(At), Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Edit, &Drop);
  EXPECT_FALSE(Edit.text().contains(QLatin1Char('{')));
  EXPECT_FALSE(Edit.text().contains(QLatin1Char('}')));
  // Both words must be there in one piece; which of them comes first is left open.
  EXPECT_TRUE(Edit.text().contains(u"gti"_s)) << Edit.text().toStdString();
  EXPECT_TRUE(Edit.text().contains(u"golf"_s)) << Edit.text().toStdString();

  // insert() is the path of every other text that reaches the field.
  Edit.clear();
  // Nothing is left once the braces are gone, so the field must stay empty.
  Edit.insert(u"}{"_s);
  EXPECT_EQ(Edit.text(), QString());
}

TEST_F(MaskKeyFilter, ConditionTermModeDropsItsElevenCharacters) {
  QLineEdit Edit;
  TMaskKeyFilter::Install(&Edit, kfConditionTerm);
  // Everything between "a" and "b" goes. "<" and the acute accent stay here, though the check mode
  // refuses both.
  TypeChars(&Edit, u"a\"'(),.:[]{}b<\u00B4€"_s);
  EXPECT_EQ(Edit.text(), u"ab<\u00B4€"_s);
}

TEST_F(MaskKeyFilter, ComboTextIsTheSelectedEntry) {
  QWidget Parent;
  QComboBox* Empty = EditableCombo(&Parent);
  // The box has no entries, so the typed "75" belongs to none and the result is empty.
  Empty->setEditText(u"75"_s);
  EXPECT_EQ(ComboText(Empty), QString());
  EXPECT_EQ(ComboText(nullptr), QString());

  QComboBox* Gear = EditableCombo(&Parent, {u"beliebig"_s, u"Automatik"_s});
  Gear->setCurrentIndex(1);
  EXPECT_EQ(ComboText(Gear), u"Automatik"_s);
  Gear->setEditText(u"Halb"_s);  // the edit text is not the entry
  EXPECT_EQ(ComboText(Gear), u"Automatik"_s);
  // Index -1 means that no entry is selected, which gives an empty text although the list has two.
  Gear->setCurrentIndex(-1);
  EXPECT_EQ(ComboText(Gear), QString());
}

TEST_F(MaskKeyFilter, SelectOnEnterSelectsTheWholeText) {
  TWindow Window;
  QComboBox* Power = EditableCombo(&Window.Widget, {u"beliebig"_s, u"75 kW (102 PS)"_s});
  Window.Layout->addWidget(Power);
  SelectOnEnter(Power);
  Power->setCurrentIndex(1);
  Window.Show();
  // The focus goes elsewhere first, so that giving it to Power later is a real change.
  Window.Other->setFocus(Qt::OtherFocusReason);
  QTRY_VERIFY(Window.Other->hasFocus());
  // Any selection left from before is removed; what is found later can only come from the focus
  // change.
  Power->lineEdit()->deselect();

  Power->setFocus(Qt::OtherFocusReason);  // not Tab, which a line edit answers by itself
  // Polls while events are served, so a selection made shortly after the focus event is found too.
  QTRY_COMPARE(Power->lineEdit()->selectedText(), u"75 kW (102 PS)"_s);

  // A click that places the cursor still selects everything.
  Power->lineEdit()->deselect();
  Power->lineEdit()->setCursorPosition(0);
  // Power still has the focus, so this click brings no new focus change and the selection has to
  // follow from the click itself.
  QTest::mouseClick(Power->lineEdit(), Qt::LeftButton, {}, QPoint(4, Power->lineEdit()->height() / 2));
  QTRY_COMPARE(Power->lineEdit()->selectedText(), u"75 kW (102 PS)"_s);

  // Without the binding, the same focus change selects nothing.
  QComboBox* Plain = EditableCombo(&Window.Widget, {u"beliebig"_s});
  Window.Layout->addWidget(Plain);
  Plain->show();
  Plain->lineEdit()->deselect();
  Plain->setFocus(Qt::OtherFocusReason);
  QTRY_VERIFY(Plain->hasFocus());
  // Serves waiting events first, so that a late selection would show before the test states that
  // there is none.
  QApplication::processEvents();
  EXPECT_EQ(Plain->lineEdit()->selectedText(), QString());
}

TEST_F(MaskKeyFilter, PowerOnExitNormalisesWhenTheFocusLeaves) {
  TWindow Window;
  QComboBox* Power = EditableCombo(&Window.Widget, {u"beliebig"_s, u"50 kW (68 PS)"_s, u"75 kW (102 PS)"_s});
  Window.Layout->addWidget(Power);
  TMaskKeyFilter::Install(Power, kfNumberOnly);
  SelectOnEnter(Power);
  PowerOnExit(Power);
  Window.Show();

  Power->setFocus(Qt::OtherFocusReason);
  // The selection matters for the next step: the typed "100" replaces "beliebig" instead of being
  // added to it.
  QTRY_COMPARE(Power->lineEdit()->selectedText(), u"beliebig"_s);
  QTest::keyClicks(Power->lineEdit(), u"100"_s);
  EXPECT_EQ(Power->currentText(), u"100"_s);
  Window.Other->setFocus(Qt::OtherFocusReason);
  QTRY_COMPARE(Power->currentText(), u"100 kW (136 PS)"_s);

  // No kW number: entry 0, also when entry 0 is already the selected one.
  Power->setFocus(Qt::OtherFocusReason);
  QTRY_VERIFY(Power->hasFocus());
  Power->lineEdit()->clear();
  // "0" is a digit and passes the key filter, yet it is no power, so leaving the field must bring
  // back entry 0.
  QTest::keyClicks(Power->lineEdit(), u"0"_s);
  Window.Other->setFocus(Qt::OtherFocusReason);
  QTRY_COMPARE(Power->currentText(), u"beliebig"_s);
  EXPECT_EQ(Power->currentIndex(), 0);

  // Return finishes the edit too, and adds nothing to the list.
  Power->setCurrentIndex(2);
  Power->setFocus(Qt::OtherFocusReason);
  QTRY_VERIFY(Power->hasFocus());
  Power->lineEdit()->clear();
  QTest::keyClicks(Power->lineEdit(), u"90"_s);
  // The focus stays in the field, and the text is compared without waiting, so it must be
  // rewritten while the key is handled.
  QTest::keyClick(Power->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(Power->currentText(), u"90 kW (122 PS)"_s);
  // By default an editable combo box appends the typed text to its list on Return; the count shows
  // that this does not happen here.
  EXPECT_EQ(Power->count(), 3);
}

TEST_F(MaskKeyFilter, PowerNormalisationOfEveryRow) {
  QWidget Parent;
  QComboBox* Power = EditableCombo(&Parent, {u"beliebig"_s, u"50 kW (68 PS)"_s});
  for (const TPowerCase& C : PowerCases()) {
    SCOPED_TRACE(C.Text.toStdString());
    // Starting from entry 1, a row that expects entry 0 passes only if the index really moves.
    Power->setCurrentIndex(1);
    Power->setEditText(C.Text);
    NormalisePowerCombo(Power);
    // A row without an expected text stands for entry 0, whose text is "beliebig".
    EXPECT_EQ(Power->currentText(), C.Expected.value_or(u"beliebig"_s));
    if (!C.Expected) {
      EXPECT_EQ(Power->currentIndex(), 0);
    }
  }
  // "abc" with entry 0 already selected still shows entry 0.
  Power->setCurrentIndex(0);
  Power->setEditText(u"abc"_s);
  NormalisePowerCombo(Power);
  EXPECT_EQ(Power->currentText(), u"beliebig"_s);
}

}  // namespace
