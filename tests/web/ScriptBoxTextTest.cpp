// The message of a web page's box (TScriptBoxText): laid out once per width
// (what fills its field at once, the rest from the event loop), each
// paragraph drawn once into a picture that later paints copy; the dealer
// selects and copies with the mouse and the keys (through the X server), as
// in a label; a right-to-left paragraph stands at the right.

#include "ColourEmoji.h"
#include "TestSupport.h"
#include "XTestInput.h"
#include "web/KTV.GUI.ScriptBox.h"
#include "web/KTV.GUI.ScriptBoxText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// 32 rows of 66 cars: the most a box takes of a page's emoji.
QString BoxOfCars() {
  QStringList Rows;
  for (int Row = 0; Row < TScriptBox::MessageRows; ++Row) Rows += ColourEmoji::Car().repeated(66);
  return Rows.join(QLatin1Char('\n'));
}

TEST(ScriptBoxTextLayout, EachParagraphIsLaidOutOncePerWidthAndDrawnOnce) {
  const QString Missing = ColourEmoji::Missing(QApplication::font());
  ASSERT_TRUE(Missing.isEmpty()) << Missing.toStdString();
  QScrollArea Field;
  Field.setWidgetResizable(false);
  Field.resize(440, 300);
  auto* Message = new TScriptBoxText(BoxOfCars());
  Field.setWidget(Message);
  Field.show();
  ASSERT_TRUE(ServeEventsUntil([&] { return Field.isVisible(); }));
  const int Shown = Field.viewport()->height();

  // At once no more than fills the field, and the field is full; the rest
  // is still to come.
  const int Height = Message->SetTextWidth(400, Shown);
  EXPECT_GT(Height, Shown);
  EXPECT_FALSE(Message->LaidOut());
  const int AtOnce = Message->Layouts();
  EXPECT_GE(AtOnce, 1);
  EXPECT_LE(AtOnce, 16) << "more than fills the field was laid out at once";
  // The rest from the event loop, each paragraph once.
  ASSERT_TRUE(ServeEventsUntil([&] { return Message->LaidOut(); }, 10000));
  EXPECT_EQ(Message->Layouts(), TScriptBox::MessageRows);
  EXPECT_GT(Message->height(), Height);
  EXPECT_EQ(Message->width(), 400);
  // Asked again at the same width: nothing is laid out again.
  EXPECT_EQ(Message->SetTextWidth(400, Shown), Message->height());
  EXPECT_EQ(Message->Layouts(), TScriptBox::MessageRows);

  // The first paint draws the paragraphs shown, later paints none.
  (void)Field.grab();
  const int Drawn = Message->Drawings();
  EXPECT_GE(Drawn, 2);
  EXPECT_LE(Drawn, 16) << "paragraphs out of sight were drawn";
  (void)Field.grab();
  (void)Field.grab();
  EXPECT_EQ(Message->Drawings(), Drawn);
  // Scrolled to the end: the paragraphs that came into sight, once.
  Field.verticalScrollBar()->setValue(Field.verticalScrollBar()->maximum());
  (void)Field.grab();
  const int Scrolled = Message->Drawings();
  EXPECT_GT(Scrolled, Drawn);
  (void)Field.grab();
  EXPECT_EQ(Message->Drawings(), Scrolled);

  // Another width lays every paragraph out again, once.
  Message->SetTextWidth(300, Shown);
  ASSERT_TRUE(ServeEventsUntil([&] { return Message->LaidOut(); }, 10000));
  EXPECT_EQ(Message->Layouts(), 2 * TScriptBox::MessageRows);
  EXPECT_EQ(Message->width(), 300);
}

// A message that is cheap to lay out and fits its field is laid out whole
// at once, and its height is exact: three lines' worth for three lines.
TEST(ScriptBoxTextLayout, AShortMessageIsLaidOutAtOnceAndItsHeightIsExact) {
  const QString Text = u"Wirklich kaufen?\nDas Angebot endet heute.\n\u05E9\u05DC\u05D5\u05DD"_s;
  // The fonts found once (a first search for a font is no layout's cost).
  (void)QFontMetrics(QApplication::font()).horizontalAdvance(Text);
  TScriptBoxText Message(Text);
  const int Height = Message.SetTextWidth(400, 300);
  EXPECT_TRUE(Message.LaidOut());
  EXPECT_EQ(Message.Layouts(), 3);
  EXPECT_EQ(Height, Message.height());
  const int Line = QFontMetrics(Message.font()).lineSpacing();
  EXPECT_GE(Height, 3 * Line);
  EXPECT_LE(Height, 3 * Line + 6);
}

class ScriptBoxText : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(XTestInput::Available());
    // As in a box: the text sets its own size for the width it is given.
    Message = new TScriptBoxText(Text, &Window);
    Message->move(10, 10);
    Message->SetTextWidth(480, 120);
    ASSERT_TRUE(Message->LaidOut());
    Other = new QLineEdit(&Window);
    Other->setGeometry(10, 150, 200, 30);
    Window.resize(500, 200);
    Window.move(40, 40);
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(ServeEventsUntil([&] { return Window.isActiveWindow(); }, 10000));
    QPoint At;
    ASSERT_TRUE(ServeEventsUntil([&] { return bool(XTestInput::PointOn(Message, At)); }, 10000));
  }
  // The x where AText's characters before APosition end on the first line.
  int XAfter(int APosition) const { return QFontMetrics(Message->font()).horizontalAdvance(Text.left(APosition)); }
  int FirstLine() const { return QFontMetrics(Message->font()).height() / 2; }

  const QString Text = u"Achtung: das Angebot endet heute\n"_s + u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"_s;
  QWidget Window;
  TScriptBoxText* Message = nullptr;
  QLineEdit* Other = nullptr;
};

TEST_F(ScriptBoxText, TheDealerSelectsAWordAllOrADragAndCopiesIt) {
  QClipboard* Clipboard = QGuiApplication::clipboard();
  // A double click on "Angebot": the word, also in the X selection.
  const int Word = int(Text.indexOf(u"Angebot"_s));
  const QPoint OnWord((XAfter(Word) + XAfter(Word + 7)) / 2, FirstLine());
  ASSERT_TRUE(XTestInput::Click(Message, Qt::LeftButton, OnWord, 2));
  ASSERT_TRUE(ServeEventsUntil([&] { return Message->hasSelectedText(); }, 5000));
  EXPECT_EQ(Message->selectedText(), u"Angebot"_s);
  if (Clipboard->supportsSelection()) {
    EXPECT_EQ(Clipboard->text(QClipboard::Selection), u"Angebot"_s);
  }
  ASSERT_EQ(QApplication::focusWidget(), Message) << "a click gives the text the keyboard";
  // Ctrl+C copies it.
  Clipboard->clear();
  ASSERT_TRUE(XTestInput::KeyTo(Message, 'c', Qt::ControlModifier));
  ASSERT_TRUE(ServeEventsUntil([&] { return Clipboard->text() == u"Angebot"_s; }, 5000))
      << Clipboard->text().toStdString();
  // Ctrl+A: everything, both paragraphs.
  ASSERT_TRUE(XTestInput::KeyTo(Message, 'a', Qt::ControlModifier));
  ASSERT_TRUE(ServeEventsUntil([&] { return Message->selectedText() == Text; }, 5000));
  // A drag from the first character to the end of "Achtung:".
  ASSERT_TRUE(XTestInput::MoveTo(Message->mapToGlobal(QPoint(XAfter(0) + 1, FirstLine()))));
  ASSERT_TRUE(XTestInput::Press());
  ASSERT_TRUE(XTestInput::MoveTo(Message->mapToGlobal(QPoint(XAfter(4), FirstLine()))));
  ASSERT_TRUE(XTestInput::MoveTo(Message->mapToGlobal(QPoint(XAfter(8), FirstLine()))));
  ASSERT_TRUE(XTestInput::Release());
  ASSERT_TRUE(ServeEventsUntil([&] { return Message->selectedText() == u"Achtung:"_s; }, 5000))
      << Message->selectedText().toStdString();
  // The context menu offers to copy it.
  ASSERT_TRUE(XTestInput::Click(Message, Qt::RightButton, QPoint(XAfter(4), FirstLine())));
  QMenu* Menu = nullptr;
  ASSERT_TRUE(ServeEventsUntil([&] { return (Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000));
  ASSERT_GE(Menu->actions().size(), 1);
  EXPECT_EQ(Menu->actions().first()->text(), u"&Kopieren"_s);
  EXPECT_TRUE(Menu->actions().first()->isEnabled());
  Menu->close();
  ASSERT_TRUE(ServeEventsUntil([&] { return !QApplication::activePopupWidget(); }, 5000));
  // The keyboard elsewhere: the selection goes.
  ASSERT_TRUE(XTestInput::Click(Other));
  ASSERT_TRUE(ServeEventsUntil([&] { return QApplication::focusWidget() == Other; }, 5000));
  EXPECT_FALSE(Message->hasSelectedText());
}

TEST_F(ScriptBoxText, AParagraphStandsAtTheSideItsDirectionStartsFrom) {
  const QImage Seen = Message->grab().toImage();
  const int Line = QFontMetrics(Message->font()).lineSpacing();
  // The leftmost and the rightmost dark column of a line.
  const auto Ink = [&](int ALine) {
    int Left = Seen.width(), Right = -1;
    for (int Y = ALine * Line; Y < std::min(Seen.height(), (ALine + 1) * Line); ++Y)
      for (int X = 0; X < Seen.width(); ++X)
        if (Seen.pixelColor(X, Y).value() < 110) {
          Left = std::min(Left, X);
          Right = std::max(Right, X);
        }
    return std::pair{Left, Right};
  };
  const auto [GermanLeft, GermanRight] = Ink(0);
  const auto [HebrewLeft, HebrewRight] = Ink(1);
  ASSERT_GE(GermanRight, 0) << "the first line shows nothing";
  ASSERT_GE(HebrewRight, 0) << "the second line shows nothing";
  EXPECT_LT(GermanLeft, 5) << "the German paragraph starts at the left";
  EXPECT_GT(HebrewLeft, Seen.width() / 2) << "the Hebrew paragraph starts at the right";
  EXPECT_GT(HebrewRight, Seen.width() - 8);
}

}  // namespace
