// The position question as a dealer meets it: answered from the keyboard
// in its postal-code field (Return or Enter take the default "Ok", Escape
// cancels, Tab moves on, Delete and Backspace edit, typed letters stay out),
// and shown centred on the window that owns it. Offscreen, real key events
// into the field, the dialog opened through DoSelect over an owner window.

#include "gui/KTV.OSX.GUI.Forms.SelectPLZ.h"
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <optional>

namespace {

const QString BadZipText = QStringLiteral("Die eingegebene Postleitzahl hat kein gültiges Format.");

// An owner window and the dialog DoSelect opens over it; the answer the
// callback got, when it came.
class TPositionQuestionTest : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    TSelectPLZ::SetAnimationLength(0);
    Create();
  }
  void TearDown() override {
    if (TSelectPLZ* Open = TSelectPLZ::Current()) delete Open;
    Owner.reset();
    TSelectPLZ::SetAnimationLength(200);
    TMainWindowTest::TearDown();
  }
  // Shows the owner at AGeometry and opens the question over it, active,
  // with the focus where the dialog put it.
  TSelectPLZ& Ask(const QRect& AGeometry = QRect(60, 40, 640, 480), bool AFrameless = false) {
    Owner = std::make_unique<QWidget>();
    // A window without decorations, as every window is on an X server
    // without a window manager.
    if (AFrameless) Owner->setWindowFlag(Qt::FramelessWindowHint);
    Owner->setGeometry(AGeometry);
    Owner->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Owner.get()));
    Answer.reset();
    TSelectPLZ::DoSelect([this](const TSelectPLZResult& R) { Answer = R; }, Owner.get());
    TSelectPLZ* Dialog = TSelectPLZ::Current();
    EXPECT_NE(Dialog, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Dialog));
    Dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Dialog));
    return *Dialog;
  }
  // Waits until the callback has had its answer.
  bool Answered() {
    return QTest::qWaitFor([this] { return Answer.has_value(); }, 5000);
  }

  std::unique_ptr<QWidget> Owner;
  std::optional<TSelectPLZResult> Answer;
};

class PositionKeys : public TPositionQuestionTest {};
class PositionCentred : public TPositionQuestionTest {};

TEST_F(PositionKeys, ReturnOrEnterInTheFieldAnswersOkWithAValidCode) {
  for (const Qt::Key Key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(Key == Qt::Key_Return ? "Return" : "Enter");
    TSelectPLZ& Dialog = Ask();
    QLineEdit* Zip = Dialog.txtLocationPLZ();
    ASSERT_EQ(Dialog.focusWidget(), Zip);
    QTest::keyClicks(Zip, QStringLiteral("10115"));
    QTest::keyClick(Zip, Key);
    ASSERT_TRUE(Answered());
    EXPECT_TRUE(Answer->Ok);
    EXPECT_TRUE(Answer->UserIsInDE);
    EXPECT_EQ(Answer->UserZIP, u"10115");
    EXPECT_TRUE(Dialogs.Shown().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(PositionKeys, ReturnWithAShortCodeWarnsAndKeepsTheQuestion) {
  TSelectPLZ& Dialog = Ask();
  Dialogs.QueueAnswer(TDialogButton::Ok);
  QTest::keyClicks(Dialog.txtLocationPLZ(), QStringLiteral("1234"));
  QTest::keyClick(Dialog.txtLocationPLZ(), Qt::Key_Return);
  QCoreApplication::processEvents();
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown()[0].Text, BadZipText);
  EXPECT_TRUE(Dialog.isVisible());
  EXPECT_FALSE(Answer.has_value());
}

TEST_F(PositionKeys, EscapeInTheFieldCancels) {
  TSelectPLZ& Dialog = Ask();
  QTest::keyClicks(Dialog.txtLocationPLZ(), QStringLiteral("10115"));
  QTest::keyClick(Dialog.txtLocationPLZ(), Qt::Key_Escape);
  ASSERT_TRUE(Answered());
  EXPECT_FALSE(Answer->Ok);
  EXPECT_EQ(Answer->UserZIP, QString());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(TSelectPLZ::Current(), nullptr);
}

TEST_F(PositionKeys, TabMovesTheFocusOnAndBack) {
  TSelectPLZ& Dialog = Ask();
  QLineEdit* Zip = Dialog.txtLocationPLZ();
  QTest::keyClick(Zip, Qt::Key_Tab);
  QWidget* Next = Dialog.focusWidget();
  ASSERT_NE(Next, nullptr);
  EXPECT_NE(Next, Zip);
  EXPECT_TRUE(Dialog.isAncestorOf(Next));
  EXPECT_EQ(Zip->text(), QString()) << "Tab types nothing";
  QTest::keyClick(Next, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Dialog.focusWidget(), Zip);
}

TEST_F(PositionKeys, EditingKeysWorkAndTypedCharactersAreFiltered) {
  const struct {
    const char* Name;
    std::function<void(QLineEdit*)> Keys;
    const char* Text;
  } Cases[] = {
      {"Delete at the start", [](QLineEdit* F) {
         QTest::keyClicks(F, QStringLiteral("12345"));
         QTest::keyClick(F, Qt::Key_Home);
         QTest::keyClick(F, Qt::Key_Delete);
       }, "2345"},
      // An X server's Delete key carries the DEL character as its text.
      {"Delete as the X server sends it", [](QLineEdit* F) {
         QTest::keyClicks(F, QStringLiteral("12345"));
         QTest::keyClick(F, Qt::Key_Home);
         QTest::sendKeyEvent(QTest::Click, F, Qt::Key_Delete, QString(QChar(0x7F)), Qt::NoModifier);
       }, "2345"},
      {"Delete of a selection", [](QLineEdit* F) {
         QTest::keyClicks(F, QStringLiteral("12345"));
         QTest::keyClick(F, Qt::Key_Left, Qt::ShiftModifier);
         QTest::keyClick(F, Qt::Key_Left, Qt::ShiftModifier);
         QTest::keyClick(F, Qt::Key_Delete);
       }, "123"},
      {"Backspace", [](QLineEdit* F) {
         QTest::keyClicks(F, QStringLiteral("12345"));
         QTest::keyClick(F, Qt::Key_Backspace);
       }, "1234"},
      {"arrows move the cursor", [](QLineEdit* F) {
         QTest::keyClicks(F, QStringLiteral("1245"));
         QTest::keyClick(F, Qt::Key_Left);
         QTest::keyClick(F, Qt::Key_Left);
         QTest::keyClicks(F, QStringLiteral("3"));
       }, "12345"},
      {"letters and signs stay out", [](QLineEdit* F) {
         QTest::keyClicks(F, QStringLiteral("1a2B.3 -x,"));
         QTest::sendKeyEvent(QTest::Click, F, Qt::Key_Udiaeresis, QStringLiteral("\u00FC"), Qt::NoModifier);
         QTest::keyClicks(F, QStringLiteral("4"));
       }, "12.34"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TSelectPLZ& Dialog = Ask();
    Case.Keys(Dialog.txtLocationPLZ());
    EXPECT_EQ(Dialog.txtLocationPLZ()->text(), QString::fromUtf8(Case.Text));
    EXPECT_TRUE(Dialog.isVisible());
    delete &Dialog;
  }
}

// Centred: the dialog's middle is the owner's middle, within the few pixels
// by which the dialog's own decorations (unknown before it shows) may
// differ from the owner's.
void ExpectCentredOn(const QRect& ADialog, const QRect& AOwner) {
  EXPECT_LE(std::abs(ADialog.center().x() - AOwner.center().x()), 3) << ADialog.x() << " " << AOwner.x();
  EXPECT_LE(std::abs(ADialog.center().y() - AOwner.center().y()), 3) << ADialog.y() << " " << AOwner.y();
}

TEST_F(PositionCentred, TheQuestionStandsInTheMiddleOfItsOwner) {
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Owners that lie on the screen, at its corner, in its middle, near its
  // far edges.
  const QRect Owners[] = {
      QRect(Screen.topLeft(), QSize(420, 360)),
      QRect(Screen.x() + 60, Screen.y() + 40, 640, 480),
      QRect(Screen.x() + Screen.width() - 500, Screen.y() + Screen.height() - 400, 500, 400),
      QRect(Screen.x() + 150, Screen.y() + 130, 351, 331),
  };
  for (const bool Frameless : {false, true})
  for (const QRect& Geometry : Owners) {
    SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4%5").arg(Geometry.x()).arg(Geometry.y()).arg(Geometry.width()).arg(Geometry.height())
                     .arg(Frameless ? " frameless" : "").toStdString());
    ASSERT_TRUE(Screen.contains(Geometry)) << "the owners must fit the test screen";
    TSelectPLZ& Dialog = Ask(Geometry, Frameless);
    EXPECT_EQ(Dialog.size(), QSize(TSelectPLZ::DesignWidth, TSelectPLZ::DesignHeight));
    ExpectCentredOn(Dialog.frameGeometry(), Owner->frameGeometry());
    // Never over the owner's title bar: it lies inside the owner.
    EXPECT_TRUE(Owner->frameGeometry().contains(Dialog.frameGeometry()));
    delete &Dialog;
  }
}

TEST_F(PositionCentred, DecorationsCountAndTheScreenKeepsTheQuestion) {
  const QRect Screen(0, 0, 1600, 1000);
  const struct {
    const char* Name;
    QRect OwnerFrame;
    QMargins Frame;
    QPoint ClientTopLeft;
  } Cases[] = {
      // No window manager: no decorations; a window 1000 x 650 at 300,182.
      {"no decorations", QRect(300, 182, 1000, 650), QMargins(), QPoint(648, 352)},
      // A title bar of 28 and borders of 1 around the same client area: the
      // dialog's frame (decorated alike) is centred on the owner's.
      {"title bar", QRect(299, 154, 1002, 679), QMargins(1, 28, 1, 1), QPoint(299 + 348, 154 + 170)},
      // An owner half off the screen's right edge: the question stays on it.
      {"owner off the right edge", QRect(1300, 100, 1000, 650), QMargins(), QPoint(1600 - 304, 270)},
      // An owner above and left of the screen.
      {"owner off the top-left", QRect(-900, -600, 1000, 650), QMargins(2, 30, 2, 2), QPoint(0, 0)},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(TSelectPLZ::CentredOn(Case.OwnerFrame, Case.Frame, QSize(304, 310), Screen), Case.ClientTopLeft);
  }
  // No screen known: centred, nothing moved.
  EXPECT_EQ(TSelectPLZ::CentredOn(QRect(1300, 100, 1000, 650), QMargins(), QSize(304, 310), QRect()), QPoint(1648, 270));
}

// The decorations are read off a frame only when it encloses the client
// area. A frame the window manager is still building can be a few pixels
// large for a moment: read as decorations it gave margins below zero, and
// the question stood with its corner in the owner's middle for good.
TEST_F(PositionCentred, AFrameStillBeingBuiltCountsAsNoDecorations) {
  const QRect Client(648, 352, 304, 310);
  const struct {
    const char* Name;
    QRect Frame;
    QMargins Decorations;
  } Cases[] = {
      {"title bar and borders", QRect(647, 332, 306, 331), QMargins(1, 20, 1, 1)},
      {"no frame", Client, QMargins()},
      {"frame still being built", QRect(647, 332, 3, 1), QMargins()},
      {"frame of the size but not yet moved", QRect(0, 0, 306, 331), QMargins()},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(TSelectPLZ::Decorations(Case.Frame, Client), Case.Decorations);
  }
}

}  // namespace
