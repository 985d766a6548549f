// The advanced condition editor on real widgets (offscreen): opening on any
// text, the rows, saving and aborting with the callback's answer, the info
// text, the key filter of a term, the look of both appearances, and that each
// editor lives exactly until its own end.

#include "FakeDialogs.h"
#include "app/KTV.App.Dialogs.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "gui/KTV.GUI.ToolButtonStyles.h"
#include "masks/KTV.Masks.Condition.h"
#include "masks/KTV.OSX.GUI.DM.Masks.h"
#include "gui/masks/KTV.OSX.GUI.Forms.AdvancedFreeText.h"
#include "MaskTyping.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Saved texts are compared with this one as plain strings, so its key order and the missing blanks
// matter. The numbers are combo box indexes: field 0 is "Bezeichnung" and 2 is "Egal", test 0 is
// "enthält" and 2 is "exakt", and the outer type 0 joins the rows with "UND".
const QString LederXenon =
    uR"({"count":2,"type":0,"cases":[{"field":0,"type":0,"value":"Leder"},{"field":2,"type":2,"value":"Xenon"}]})"_s;

// Editors are children of Owner, and their callback writes to Answers through the captured
// fixture. Members are destroyed in reverse order, Answers and Dialogs before Owner, so an editor
// left to Owner's destructor would outlive what its callback uses. TearDown therefore deletes the
// remaining editors itself.
class AdvancedFreeText : public ::testing::Test {
protected:
  void SetUp() override {
    Owner.resize(800, 600);
    Owner.show();
  }
  void TearDown() override {
    // Several tests end with their editor still open. findChildren returns a list of its own, so
    // deleting the forms does not disturb the loop.
    for (auto& Form : Owner.findChildren<TAdvancedFreeTextForm*>()) delete Form;
    // Editors that ended through deleteLater may still be pending here; this destroys them while
    // the fixture's members exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Opens an editor on AText over Owner and returns it; every answer is
  // recorded in Answers.
  TAdvancedFreeTextForm* Open(const QString& AText, const TMaskAppearance& AAppearance = {}) {
    // An editor may already be open, as when the third one joins the second in
    // EachEditorLivesUntilItsOwnEnd. The new form is recognised by not being in this earlier list.
    const auto Before = Owner.findChildren<TAdvancedFreeTextForm*>();
    // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns a pointer. Callers stop on the null result with their own ASSERT_NE.
    EXPECT_TRUE(TDMMasks::EditAdvancedFreeText(
        AText, [this](bool AAccepted, const QString& AResult) { Answers.emplace_back(AAccepted, AResult); }, &Owner,
        AAppearance, Dialogs));
    for (auto* Form : Owner.findChildren<TAdvancedFreeTextForm*>())
      if (!Before.contains(Form)) return Form;
    ADD_FAILURE() << "no editor opened";
    return nullptr;
  }

  // Lets queued answers and deferred deletions run.
  static void Settle() {
    // The first turn runs queued calls, which may themselves request a deletion. Outside a running
    // event loop processEvents leaves deferred deletions alone, so they are sent explicitly, and
    // the last turn handles whatever the deletions posted.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // Each pair is (property, test), the order of "field" and "type" in the text. On screen the
  // focus runs the other way, from the test box to the property box.
  static std::vector<std::pair<int, int>> Selections(const TAdvancedFreeTextForm& AForm) {
    std::vector<std::pair<int, int>> Result;
    for (const auto* Item : AForm.Items())
      Result.emplace_back(Item->cboProperty->currentIndex(), Item->cboSearchValueType->currentIndex());
    return Result;
  }

  static QStringList Names(const TAdvancedFreeTextForm& AForm) {
    QStringList Result;
    for (const auto* Item : AForm.Items()) Result << Item->objectName();
    return Result;
  }

  QWidget Owner;
  TFakeDialogs Dialogs;
  // One entry per ended editor, in the order they ended: whether it was saved, and the condition
  // text. An aborted editor adds false with an empty text.
  std::vector<std::pair<bool, QString>> Answers;
};

}  // namespace

TEST_F(AdvancedFreeText, OpensWindowModalWithItsControls) {
  TAdvancedFreeTextForm* Form = Open({});
  ASSERT_NE(Form, nullptr);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->windowModality(), Qt::WindowModal);
  EXPECT_EQ(Form->windowTitle(), u"Erweiterte Freitextsuche"_s);
  EXPECT_EQ(Form->size(), QSize(484, 361));
  EXPECT_EQ(Form->tbbAddCondition->text(), u"Bedingung Hinzufügen"_s);
  EXPECT_EQ(Form->tbbRemoveCondition->text(), u"Bedingung Entfernen"_s);
  EXPECT_EQ(Form->cboSearchType->currentIndex(), 0);
  EXPECT_EQ(Form->cboSearchType->itemText(0), u"UND"_s);
  EXPECT_EQ(Form->cboSearchType->itemText(1), u"ODER"_s);
  EXPECT_FALSE(Form->htlblShowHelp->isVisible());
  EXPECT_TRUE(Form->cmdSave->isDefault());
  // The other tests call UpdateInfo directly, so none of them has to wait for these two seconds.
  EXPECT_EQ(Form->tmrUpdateInfo->interval(), 2000);
  EXPECT_TRUE(Form->tmrUpdateInfo->isActive());
  EXPECT_TRUE(Form->Items().isEmpty());

  TAdvancedTextSearchItem* Row = Form->AddCondition();
  EXPECT_EQ(Row->txtValue->placeholderText(), u"Suchbegriff (Min. 3 Zeichen)"_s);
  EXPECT_EQ(Row->cboSearchValueType->currentText(), u"enthält"_s);
  EXPECT_EQ(Row->cboProperty->currentText(), u"Bezeichnung"_s);
  EXPECT_EQ(Row->cboSearchValueType->nextInFocusChain(), Row->cboProperty);
  EXPECT_TRUE(Answers.empty());
}

TEST_F(AdvancedFreeText, SaveAsksUntilEveryRowHasATermThenAnswersTheCondition) {
  TAdvancedFreeTextForm* Form = Open({});
  ASSERT_NE(Form, nullptr);
  const QPointer<TAdvancedFreeTextForm> Alive(Form);

  // The answer is queued before the click because the save itself raises the message. Shown()
  // keeps growing through the test, so the message counts below are totals: 1, then 2, and still 2
  // after the good save.
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Form->cmdSave->click();
  Settle();
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown()[0].Kind, TDialogKind::Information);
  EXPECT_EQ(Dialogs.Shown()[0].Text, u"Bitte legen Sie mindestens ein Filterkriterium fest."_s);
  EXPECT_EQ(Dialogs.Shown()[0].Buttons, TDialogButtons(TDialogButton::Ok));
  ASSERT_TRUE(Alive);
  EXPECT_TRUE(Form->isVisible());

  Form->tbbAddCondition->click();
  Form->tbbAddCondition->click();
  ASSERT_EQ(Form->Items().size(), 2);
  // Just the first of the two rows gets a term, so this save passes the check for at least one row
  // and stops at the empty second one.
  TypeChars(Form->Items()[0]->txtValue, u"Leder"_s);
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Form->cmdSave->click();
  Settle();
  ASSERT_EQ(Dialogs.Shown().size(), 2);
  EXPECT_EQ(Dialogs.Shown()[1].Text, u"Bitte füllen Sie alle Felder aus."_s);
  ASSERT_TRUE(Alive);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Answers.empty());

  TAdvancedTextSearchItem* Second = Form->Items()[1];
  TypeChars(Second->txtValue, u"Xenon"_s);
  // Choosing by the visible words also checks their positions: "Egal" and "exakt" must both be
  // entry 2 to give the field 2 and type 2 of the expected text. A missing word would make
  // findText return -1.
  Second->cboProperty->setCurrentIndex(Second->cboProperty->findText(u"Egal"_s));
  Second->cboSearchValueType->setCurrentIndex(Second->cboSearchValueType->findText(u"exakt"_s));
  Form->cmdSave->click();
  Settle();
  // The two refused saves must not have reached the callback, so the good one gives the first and
  // single answer.
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_TRUE(Answers[0].first);
  EXPECT_EQ(Answers[0].second, LederXenon);
  EXPECT_EQ(Dialogs.Shown().size(), 2) << "no message on a good save";
  EXPECT_TRUE(Alive.isNull()) << "the editor goes after it finished";
}

TEST_F(AdvancedFreeText, SavesEveryTermAsItStands) {
  // Blanks count as filled, "Min. 3 Zeichen" is only a prompt, and a pasted
  // term (the key filter does not see it) is escaped by the writer.
  const QStringList Terms{u"  "_s, u"a"_s, u"Öl \"x\"}{ \\ y"_s};
  TAdvancedFreeTextForm* Form = Open({});
  ASSERT_NE(Form, nullptr);
  for (const QString& Term : Terms) Form->AddCondition()->txtValue->setText(Term);
  Form->cboSearchType->setCurrentIndex(1);
  Form->cmdSave->click();
  Settle();
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_TRUE(Answers[0].first);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  // The answer is read back instead of being compared with a literal, so the test fixes the terms
  // and their order but not how the writer escapes quotes and backslashes.
  const TMaskTextCondition Read = TMaskTextCondition::FromText(Answers[0].second);
  EXPECT_EQ(Read.Combine, 1);
  QStringList ReadTerms;
  for (const TMaskTextRule& Rule : Read.Rules) ReadTerms << Rule.Value;
  EXPECT_EQ(ReadTerms, Terms) << Answers[0].second.toStdString();
}

TEST_F(AdvancedFreeText, ReadsTheConditionIntoRows) {
  struct TCase {
    QString Text;
    std::vector<std::pair<int, int>> Selections;  // (property, test) per row
    QStringList Terms;
    int Combine;
  };
  // A "count" of 3 over two cases gives two rows, and field 7 with type 9 falls back to entry 0 in
  // both boxes. Without a list of cases the combination is expected at 0 even though the text says
  // type 1. Text that is no condition opens an empty editor instead of failing.
  const std::vector<TCase> Cases = {
      {LederXenon, {{0, 0}, {2, 2}}, {u"Leder"_s, u"Xenon"_s}, 0},
      {uR"({"type":1,"count":1,"cases":[{"value":"a","type":3,"field":1}]})"_s, {{1, 3}}, {u"a"_s}, 1},
      {uR"({"count":3,"type":0,"cases":[{"field":1,"type":1,"value":"a"},{"field":0,"type":0,"value":"b"}]})"_s,
       {{1, 1}, {0, 0}},
       {u"a"_s, u"b"_s},
       0},
      {uR"({"count":1,"type":0,"cases":[{"field":7,"type":9,"value":"z"}]})"_s, {{0, 0}}, {u"z"_s}, 0},
      {uR"({"count":2,"type":1})"_s, {}, {}, 0},
      {uR"({"count":2,"cases":{"a":1}})"_s, {}, {}, 0},
      {u"[1,2]"_s, {}, {}, 0},
      {u"{"_s, {}, {}, 0},
      {u"Golf GTI"_s, {}, {}, 0},
      {u""_s, {}, {}, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text.toStdString());
    TAdvancedFreeTextForm* Form = Open(C.Text);
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(Selections(*Form), C.Selections);
    QStringList Terms;
    for (const auto* Item : Form->Items()) Terms << Item->txtValue->text();
    EXPECT_EQ(Terms, C.Terms);
    EXPECT_EQ(Form->cboSearchType->currentIndex(), C.Combine);
    // Each editor ends before the next opens, so the final count proves exactly one answer per
    // text, unreadable ones included.
    Form->cmdAbort->click();
    Settle();
  }
  EXPECT_EQ(Answers.size(), Cases.size());
}

TEST_F(AdvancedFreeText, OpensOnTheTextOfASearch) {
  TKFZSearchEntry Entry;
  Entry.TextSearch = LederXenon;
  // This overload takes the search entry and finds the text in its TextSearch, so the Open helper,
  // which passes a bare text, does not fit here.
  ASSERT_TRUE(TDMMasks::EditAdvancedFreeText(
      Entry, [this](bool AAccepted, const QString& AText) { Answers.emplace_back(AAccepted, AText); }, &Owner, {},
      Dialogs));
  auto* Form = Owner.findChild<TAdvancedFreeTextForm*>();
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Selections(*Form), (std::vector<std::pair<int, int>>{{0, 0}, {2, 2}}));
  Form->cmdSave->click();
  Settle();
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_EQ(Answers[0], std::make_pair(true, LederXenon)) << "read back and written unchanged";
}

TEST_F(AdvancedFreeText, RemoveKeepsTheOnlyRowAndNamesGoOn) {
  TAdvancedFreeTextForm* Form = Open({});
  ASSERT_NE(Form, nullptr);
  Form->tbbAddCondition->click();
  // With a single row left, removing does nothing: Item_1 stays.
  Form->tbbRemoveCondition->click();
  EXPECT_EQ(Names(*Form), QStringList{u"Item_1"_s});
  Form->tbbAddCondition->click();
  Form->tbbAddCondition->click();
  TAdvancedTextSearchItem* Third = Form->Items().last();
  const QPointer<TAdvancedTextSearchItem> ThirdAlive(Third);
  Form->tbbRemoveCondition->click();
  EXPECT_EQ(Names(*Form), (QStringList{u"Item_1"_s, u"Item_2"_s}));
  // No event loop turn has run since the click, so the row is destroyed at once and not by a
  // deferred deletion. Pointers to a removed row are invalid as soon as the button's click
  // returns.
  EXPECT_TRUE(ThirdAlive.isNull());
  Form->tbbAddCondition->click();
  // The number comes from a counter that removal does not turn back: Item_3 was added and removed,
  // so the next row is Item_4 and no name is used twice.
  EXPECT_EQ(Names(*Form), (QStringList{u"Item_1"_s, u"Item_2"_s, u"Item_4"_s}));
  EXPECT_EQ(Form->CaseCounter(), 4);
  // Rows stand top to bottom in the order added, once the box has laid the
  // new ones out: shown (a widget added to a shown box shows a turn of the
  // event loop later), each as high as it asks to be (a new widget's own
  // size is 100 x 30 until then).
  const auto LaidOut = [&] {
    for (const TAdvancedTextSearchItem* Item : Form->Items())
      if (!Item->isVisible() || Item->height() != Item->sizeHint().height()) return false;
    return true;
  };
  // The wait ends as soon as the rows are laid out; the ten seconds are just the upper limit.
  // Comparing positions earlier could read the default geometry of rows not yet placed.
  ASSERT_TRUE(QTest::qWaitFor(LaidOut, 10000)) << "the rows were not laid out";
  EXPECT_LT(Form->Items()[0]->y(), Form->Items()[1]->y());
  EXPECT_LT(Form->Items()[1]->y(), Form->Items()[2]->y());
  EXPECT_LE(Form->Items()[0]->y(), 4) << "rows sit at the top of the box";
}

TEST_F(AdvancedFreeText, TermDropsTheConditionsNotation) {
  TAdvancedFreeTextForm* Form = Open({});
  ASSERT_NE(Form, nullptr);
  QLineEdit* Term = Form->AddCondition()->txtValue;
  // The term is typed key by key because setText would bypass the key filter. Commas, dots,
  // colons, all three kinds of brackets and both quote marks disappear, leaving the nine letters.
  TypeChars(Term, u"a,b.c:d(e)[f]{g}\"h'i"_s);
  EXPECT_EQ(Term->text(), u"abcdefghi"_s);
  Term->clear();
  // Backslash, blank, hyphen, umlaut and euro sign pass the filter, so the writer still has to
  // escape a typed backslash.
  TypeChars(Term, u"Öl\\ x-€"_s);
  EXPECT_EQ(Term->text(), u"Öl\\ x-€"_s);
}

TEST_F(AdvancedFreeText, AbortAndCloseAnswerNothing) {
  const std::vector<std::pair<const char*, std::function<void(TAdvancedFreeTextForm&)>>> Ends = {
      {"Abbrechen", [](TAdvancedFreeTextForm& AForm) { AForm.cmdAbort->click(); }},
      {"close", [](TAdvancedFreeTextForm& AForm) { AForm.close(); }},
      {"Escape", [](TAdvancedFreeTextForm& AForm) { QTest::keyClick(&AForm, Qt::Key_Escape); }},
  };
  for (const auto& [Name, End] : Ends) {
    SCOPED_TRACE(Name);
    Answers.clear();
    TAdvancedFreeTextForm* Form = Open(LederXenon);
    ASSERT_NE(Form, nullptr);
    const QPointer<TAdvancedFreeTextForm> Alive(Form);
    // The row is changed first, to show that neither the edited nor the original term comes back
    // on an abort. A caller has to go by the flag, since the text is empty.
    Form->Items()[0]->txtValue->setText(u"Stoff"_s);
    End(*Form);
    Settle();
    ASSERT_EQ(Answers.size(), 1u);
    EXPECT_EQ(Answers[0], std::make_pair(false, QString()));
    EXPECT_TRUE(Alive.isNull());
  }
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(AdvancedFreeText, InfoRefreshDescribesTheRows) {
  TAdvancedFreeTextForm* Form = Open({});
  ASSERT_NE(Form, nullptr);
  // A marker text that UpdateInfo would not produce, so an unwanted overwrite shows.
  Form->lblSearchInfo->setText(u"vorher"_s);
  Form->UpdateInfo();
  EXPECT_EQ(Form->lblSearchInfo->text(), u"vorher"_s) << "with no row the label keeps its text";
  Form->close();
  Settle();

  Form = Open(LederXenon);
  ASSERT_NE(Form, nullptr);
  Form->UpdateInfo();
  EXPECT_EQ(Form->lblSearchInfo->text(), u"Bezeichnung enthält Leder UND Egal exakt Xenon"_s);
  // The boxes are changed without saving: UpdateInfo describes the current state of the rows, not
  // the text the editor was opened on.
  Form->cboSearchType->setCurrentIndex(1);
  Form->Items()[1]->cboSearchValueType->setCurrentIndex(1);
  Form->UpdateInfo();
  EXPECT_EQ(Form->lblSearchInfo->text(), u"Bezeichnung enthält Leder ODER Egal enthält nicht Xenon"_s);
}

TEST_F(AdvancedFreeText, EachEditorLivesUntilItsOwnEnd) {
  // One after the other: the second outlives the first one's end well past
  // any clean-up of the first.
  TAdvancedFreeTextForm* First = Open(LederXenon);
  ASSERT_NE(First, nullptr);
  First->cmdAbort->click();
  // Opened without settling first, so the clean-up of the first editor may still be pending while
  // the second already exists.
  TAdvancedFreeTextForm* Second = Open(LederXenon);
  ASSERT_NE(Second, nullptr);
  const QPointer<TAdvancedFreeTextForm> SecondAlive(Second);
  QElapsedTimer Clock;
  Clock.start();
  // Each pass also sends deferred deletions, so a late clean-up that hit the wrong editor would
  // destroy the second one within these 400 ms.
  while (Clock.elapsed() < 400) {
    Settle();
    QTest::qWait(20);
  }
  ASSERT_FALSE(SecondAlive.isNull());
  EXPECT_TRUE(Second->isVisible());
  ASSERT_EQ(Answers.size(), 1u);

  // Two at once: the end of one leaves the other.
  TAdvancedFreeTextForm* Third = Open({});
  ASSERT_NE(Third, nullptr);
  const QPointer<TAdvancedFreeTextForm> ThirdAlive(Third);
  Second->cmdSave->click();
  Settle();
  EXPECT_TRUE(SecondAlive.isNull());
  ASSERT_FALSE(ThirdAlive.isNull());
  EXPECT_TRUE(Third->isVisible());
  ASSERT_EQ(Answers.size(), 2u);
  EXPECT_EQ(Answers[1], std::make_pair(true, LederXenon));
  Third->close();
  Settle();
  EXPECT_TRUE(ThirdAlive.isNull());
  EXPECT_EQ(Answers.size(), 3u);
}

TEST_F(AdvancedFreeText, ToolBarFollowsTheAppearance) {
  struct TCase {
    bool Dark;
    QColor Fill;
  };
  for (const TCase& C : {TCase{false, QColor(0xc4, 0xc2, 0xc2)}, TCase{true, QColor(0x49, 0x47, 0x47)}}) {
    SCOPED_TRACE(C.Dark ? "dark" : "light");
    QStringList Styled;
    TMaskAppearance Look;
    Look.Dark = C.Dark;
    // The lambdas record each call in Styled by reference and then apply the real style. Styled
    // belongs to this pass of the loop, so the editor is closed and settled before the pass ends.
    Look.DarkButtonStyle = [&Styled](QToolButton& AButton) {
      Styled << u"dark "_s + AButton.objectName();
      SetToolButtonDarkStyle(AButton);
    };
    Look.LightButtonStyle = [&Styled](QToolButton& AButton) {
      Styled << u"light "_s + AButton.objectName();
      SetToolButtonLightStyle(AButton);
    };
    TAdvancedFreeTextForm* Form = Open({}, Look);
    ASSERT_NE(Form, nullptr);
    const QString Kind = C.Dark ? u"dark "_s : u"light "_s;
    // Comparing the whole list proves that the style of the other appearance was not called and
    // that each button was styled once, the add button first.
    EXPECT_EQ(Styled, (QStringList{Kind + u"tbbAddCondition"_s, Kind + u"tbbRemoveCondition"_s}));
    QApplication::processEvents();
    const QImage Bar = Form->tbTop->grab().toImage();
    // A point of the bar right of its buttons.
    EXPECT_EQ(Bar.pixelColor(Bar.width() - 4, Bar.height() / 2).rgb(), C.Fill.rgb());
    Form->close();
    Settle();
  }
}

TEST_F(AdvancedFreeText, Screenshot) {
  for (const bool Dark : {false, true}) {
    TMaskAppearance Look;
    Look.Dark = Dark;
    Look.DarkButtonStyle = [](QToolButton& AButton) { SetToolButtonDarkStyle(AButton); };
    Look.LightButtonStyle = [](QToolButton& AButton) { SetToolButtonLightStyle(AButton); };
    TAdvancedFreeTextForm* Form = Open(LederXenon, Look);
    ASSERT_NE(Form, nullptr);
    Form->UpdateInfo();
    for (int I = 0; I < 5; ++I) QApplication::processEvents();  // the nested layouts settle
    // Checks just that Save returned a non-empty result; the look of the picture is not compared.
    EXPECT_FALSE(TScreenshot::Save(*Form, Dark ? u"dark"_s : u"light"_s).isEmpty());
    Form->close();
    Settle();
  }
  // More rows than the box shows, and an info text of several lines.
  TMaskAppearance Light;
  Light.LightButtonStyle = [](QToolButton& AButton) { SetToolButtonLightStyle(AButton); };
  TAdvancedFreeTextForm* Form = Open(LederXenon, Light);
  ASSERT_NE(Form, nullptr);
  // Six more rows on top of the two from the text make eight. The editor stays open at the end and
  // is deleted by TearDown.
  for (const QString& Term :
       {u"Standheizung"_s, u"Anhängerkupplung"_s, u"Panoramadach"_s, u"Sitzheizung"_s, u"Tempomat"_s, u"Allrad"_s}) {
    TAdvancedTextSearchItem* Row = Form->AddCondition();
    Row->cboSearchValueType->setCurrentIndex(1);
    Row->cboProperty->setCurrentIndex(1);
    Row->txtValue->setText(Term);
  }
  Form->cboSearchType->setCurrentIndex(1);
  Form->UpdateInfo();
  for (int I = 0; I < 5; ++I) QApplication::processEvents();  // the nested layouts settle
  EXPECT_FALSE(TScreenshot::Save(*Form, u"many"_s).isEmpty());
}

TEST_F(AdvancedFreeText, ManyRowsScrollAndKeepTheirHeight) {
  TAdvancedFreeTextForm* Form = Open({});
  ASSERT_NE(Form, nullptr);
  for (int I = 0; I < 20; ++I) Form->AddCondition()->txtValue->setText(u"Standheizung Anhängerkupplung"_s);
  Form->UpdateInfo();
  for (int I = 0; I < 5; ++I) QApplication::processEvents();  // the nested layouts settle
  // A layout short of space could squeeze twenty rows into the box. Each must keep the height it
  // asks for, so that the surplus goes to the scroll bar.
  for (const auto* Item : Form->Items())
    EXPECT_EQ(Item->height(), Item->sizeHint().height()) << Item->objectName().toStdString();
  EXPECT_TRUE(Form->pTop->verticalScrollBar()->isVisible());
  // A long info text keeps to its lines and leaves the box room for rows.
  EXPECT_LE(Form->lblSearchInfo->height(), 4 * Form->lblSearchInfo->fontMetrics().lineSpacing());
  EXPECT_GE(Form->pTop->viewport()->height(), 4 * Form->Items()[0]->height());
  // The label is held to four lines, so the tool tip carries the complete description.
  EXPECT_EQ(Form->lblSearchInfo->toolTip(), Form->Condition().Describe());
}
