// TQtDialogs: Qt message boxes opened without a nested event loop, titled
// "Varnok Zuro", with German button texts; Escape answers only through
// Cancel or No.

#include "gui/KTV.GUI.Dialogs.h"
#include "core/KTV.Threads.Inbox.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

// Each test gets a fresh fixture: a shown window and a TQtDialogs that has it as parent. The
// helpers look for boxes among the window's children, so a box opened with another parent would
// not be found.
class DialogsQt : public ::testing::Test {
protected:
  void SetUp() override {
    FWindow.resize(640, 480);
    FWindow.setWindowTitle(QStringLiteral("Hauptfenster"));
    FWindow.show();
  }
  // Runs before the members are destroyed, so boxes still waiting for their deferred delete go
  // while FWindow exists.
  void TearDown() override {
    // Boxes closed during the test go with the loop's deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The one visible message box over the window.
  QMessageBox* OpenBox() {
    // Null when no box is visible. Answered boxes that are hidden but not yet deleted are passed
    // over. A second visible box fails the test without stopping it, and the last one found is
    // returned.
    QMessageBox* Found = nullptr;
    for (QMessageBox* B : FWindow.findChildren<QMessageBox*>())
      if (B->isVisible()) {
        EXPECT_EQ(Found, nullptr) << "more than one message box is open";
        Found = B;
      }
    return Found;
  }

  // Compares the whole text, so a button whose text carried an accelerator mark ("&Ja") would not
  // match "Ja". Null when no button fits.
  static QAbstractButton* ButtonWithText(QMessageBox& ABox, const QString& AText) {
    for (QAbstractButton* B : ABox.buttons())
      if (B->text() == AText) return B;
    return nullptr;
  }

  QWidget FWindow;
  // Declared after FWindow because it takes its address: members are built in this order and
  // destroyed in reverse, so the dialogs go before their window.
  TQtDialogs FDialogs{&FWindow};
};

// The suite of the dialog seam (tests/app has the fake's half).
using Dialogs = DialogsQt;

TEST_F(Dialogs, QtShowReturnsAtOnceWithAVisibleBoxAndNeinGivesNo) {
  // Empty until the callback runs, which keeps "not answered yet" apart from every button value,
  // None included.
  std::optional<TDialogButton> Answer;
  FDialogs.Show(TDialogKind::Confirmation, QStringLiteral("Alle geparkten Fahrzeuge löschen?"),
                TDialogButton::Yes | TDialogButton::No, [&](TDialogButton A) { Answer = A; });
  // No events have been served since Show, so an answer here would mean that Show had waited for
  // one.
  EXPECT_FALSE(Answer.has_value());
  QMessageBox* Box = OpenBox();
  ASSERT_NE(Box, nullptr);
  EXPECT_EQ(Box->windowTitle(), QStringLiteral("Varnok Zuro"));
  EXPECT_EQ(Box->text(), QStringLiteral("Alle geparkten Fahrzeuge löschen?"));
  EXPECT_EQ(Box->icon(), QMessageBox::Question);
  EXPECT_EQ(Box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(Box->parentWidget(), &FWindow);
  TScreenshot::Save(*Box);

  QAbstractButton* Nein = ButtonWithText(*Box, QStringLiteral("Nein"));
  ASSERT_NE(Nein, nullptr);
  QTest::mouseClick(Nein, Qt::LeftButton);
  // The answer may come within the click or in the event turn after it; the test accepts both.
  QCoreApplication::processEvents();
  ASSERT_TRUE(Answer.has_value());
  EXPECT_EQ(*Answer, TDialogButton::No);
  // processEvents outside a running loop may leave deferred deletes waiting, so they are sent
  // explicitly before the box is looked for.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(FWindow.findChildren<QMessageBox*>().isEmpty()) << "the box is deleted after its answer";
}

// Every round opens a box with all seven buttons and presses a different one, so an answer mapped
// to the wrong button shows up.
TEST_F(Dialogs, QtEveryButtonHasItsGermanTextAndGivesItsAnswer) {
  struct TCase {
    TDialogButton Button;
    const char* Text;
  };
  const TCase Cases[] = {{TDialogButton::Ok, "OK"},         {TDialogButton::Cancel, "Abbrechen"},
                         {TDialogButton::Yes, "Ja"},        {TDialogButton::No, "Nein"},
                         {TDialogButton::Abort, "Beenden"}, {TDialogButton::Ignore, "Ignorieren"},
                         {TDialogButton::Help, "Hilfe"}};
  TDialogButtons All;
  for (const TCase& C : Cases) All |= C.Button;
  for (const TCase& C : Cases) {
    const QString Text = QString::fromUtf8(C.Text);
    std::optional<TDialogButton> Answer;
    FDialogs.Show(TDialogKind::Information, QStringLiteral("Alle Knöpfe"), All, [&](TDialogButton A) { Answer = A; });
    // The box may be freed by the event turn after the answer.
    const QPointer<QMessageBox> Box = OpenBox();
    ASSERT_NE(Box, nullptr);
    // One button for each flag in All, and none added by the box itself.
    ASSERT_EQ(Box->buttons().size(), 7);
    QAbstractButton* B = ButtonWithText(*Box, Text);
    ASSERT_NE(B, nullptr) << C.Text;
    QTest::mouseClick(B, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Answer.has_value()) << C.Text;
    EXPECT_EQ(*Answer, C.Button) << C.Text;
    EXPECT_TRUE(Box.isNull() || !Box->isVisible()) << C.Text;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Seven button sets, each dismissed in two ways. Cancel goes before No: Yes, No and Cancel
// together give Cancel, while Yes and No alone give No. Without either of them the answer is None,
// and the box must close all the same.
TEST_F(Dialogs, QtEscapeAndClosingAnswerOnlyThroughCancelOrNo) {
  struct TCase {
    TDialogButtons Buttons;
    TDialogButton Expected;
  };
  // A lone Ok is the case to watch: a plain QMessageBox takes its only button as the escape button
  // and would report Ok, but None is expected here.
  const TCase Cases[] = {
      {TDialogButton::Ok, TDialogButton::None},
      {TDialogButton::Abort | TDialogButton::Ignore, TDialogButton::None},
      {TDialogButton::Ok | TDialogButton::Help, TDialogButton::None},
      {TDialogButton::Yes | TDialogButton::No, TDialogButton::No},
      {TDialogButton::Ok | TDialogButton::Cancel, TDialogButton::Cancel},
      {TDialogButton::Yes | TDialogButton::No | TDialogButton::Cancel, TDialogButton::Cancel},
      {TDialogButton::Abort | TDialogButton::Cancel, TDialogButton::Cancel},
  };
  for (bool ByEscape : {true, false}) {
    for (const TCase& C : Cases) {
      // Names the way and the buttons in each failure, since the same checks run for all the
      // combinations.
      const std::string What = (ByEscape ? "Escape on " : "close of ") + DialogButtonsText(C.Buttons).toStdString();
      std::optional<TDialogButton> Answer;
      FDialogs.Show(TDialogKind::Warning, QStringLiteral("Hinweis"), C.Buttons, [&](TDialogButton A) { Answer = A; });
      // The box may be freed by the event turn after the answer.
      const QPointer<QMessageBox> Box = OpenBox();
      ASSERT_NE(Box, nullptr) << What;
      if (ByEscape) QTest::keyClick(Box, Qt::Key_Escape);
      else Box->close();
      QCoreApplication::processEvents();
      ASSERT_TRUE(Answer.has_value()) << What;
      EXPECT_EQ(*Answer, C.Expected) << What;
      EXPECT_TRUE(Box.isNull() || !Box->isVisible()) << What;
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

TEST_F(Dialogs, QtKindsShowTheirIcons) {
  struct TCase {
    TDialogKind Kind;
    QMessageBox::Icon Icon;
  };
  for (const TCase& C : {TCase{TDialogKind::Information, QMessageBox::Information},
                         TCase{TDialogKind::Warning, QMessageBox::Warning},
                         TCase{TDialogKind::Error, QMessageBox::Critical},
                         TCase{TDialogKind::Confirmation, QMessageBox::Question}}) {
    // The markup shows that the text is taken literally, and the empty callback that a box may be
    // opened with nobody waiting for its answer.
    FDialogs.Show(C.Kind, QStringLiteral("<b>kein HTML</b>"), TDialogButton::Ok, {});
    QMessageBox* Box = OpenBox();
    ASSERT_NE(Box, nullptr);
    EXPECT_EQ(Box->icon(), C.Icon) << DialogKindName(C.Kind).toStdString();
    EXPECT_EQ(Box->textFormat(), Qt::PlainText);
    // Closed before the next kind is shown, as OpenBox accepts only one visible box.
    Box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(Dialogs, QtShowModalBeforeTheLoopReturnsThePressedButton) {
  bool Clicked = false;
  // The box's own loop runs this.
  QTimer::singleShot(0, [&] {
    QMessageBox* Box = OpenBox();
    ASSERT_NE(Box, nullptr);
    EXPECT_EQ(Box->text(), QStringLiteral("Die Datenbank ist beschädigt. Sicherung einspielen?"));
    QAbstractButton* Ja = ButtonWithText(*Box, QStringLiteral("Ja"));
    ASSERT_NE(Ja, nullptr);
    QTest::mouseClick(Ja, Qt::LeftButton);
    Clicked = true;
  });
  const TDialogButton Answer =
      FDialogs.ShowModal(TDialogKind::Confirmation, QStringLiteral("Die Datenbank ist beschädigt. Sicherung einspielen?"),
                         TDialogButton::Yes | TDialogButton::No);
  EXPECT_TRUE(Clicked);
  EXPECT_EQ(Answer, TDialogButton::Yes);
  // No deferred deletes are sent here, so the box must already be gone when ShowModal returns.
  EXPECT_TRUE(FWindow.findChildren<QMessageBox*>().isEmpty());
}

// The question before something leaves the program: a window-modal box of
// the program's look with the button that lets it go and "Abbrechen";
// Return, Escape and closing answer "Abbrechen", and the button that lets
// it go takes no click before its delay ran out.
TEST_F(Dialogs, AHandOverQuestionLetsGoOnlyByItsButtonAfterItsDelay) {
  enum TWay { Return, Escape, Close, CloseAll, EarlyThenGo };
  for (const TWay Way : {Return, Escape, Close, CloseAll, EarlyThenGo}) {
    SCOPED_TRACE(int(Way));
    std::optional<bool> Answer;
    // Counted besides Answer because a second call with the same value would otherwise go
    // unnoticed.
    int Answers = 0;
    QElapsedTimer Since;
    // Started before the box opens, so the time measured when the button comes on cannot fall
    // short of the box's own 300 ms.
    Since.start();
    const QPointer<QMessageBox> Box =
        OpenHandOverQuestion(&FWindow, QStringLiteral("+49 30 666 anrufen?"), QStringLiteral("Anrufen"), 300, [&](bool AGo) {
          Answer = AGo;
          ++Answers;
        });
    ASSERT_NE(Box, nullptr);
    EXPECT_EQ(OpenBox(), Box.data());
    EXPECT_FALSE(Answer.has_value());
    EXPECT_EQ(Box->windowTitle(), QStringLiteral("Varnok Zuro"));
    EXPECT_EQ(Box->text(), QStringLiteral("+49 30 666 anrufen?"));
    EXPECT_EQ(Box->textFormat(), Qt::PlainText);
    EXPECT_EQ(Box->icon(), QMessageBox::Question);
    EXPECT_EQ(Box->windowModality(), Qt::WindowModal);
    ASSERT_EQ(Box->buttons().size(), 2);
    QAbstractButton* Go = ButtonWithText(*Box, QStringLiteral("Anrufen"));
    QAbstractButton* Cancel = ButtonWithText(*Box, QStringLiteral("Abbrechen"));
    ASSERT_NE(Go, nullptr);
    ASSERT_NE(Cancel, nullptr);
    // "Abbrechen" as the default button is what makes Return decline.
    EXPECT_EQ(static_cast<QAbstractButton*>(Box->defaultButton()), Cancel);
    switch (Way) {
      case Return: QTest::keyClick(Box, Qt::Key_Return); break;
      case Escape: QTest::keyClick(Box, Qt::Key_Escape); break;
      case Close: Box->close(); break;
      case CloseAll: CloseOpenDialogs(); break;
      case EarlyThenGo:
        // A click that comes with the box is lost; one after the delay goes.
        QTest::mouseClick(Go, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_FALSE(Answer.has_value());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Go->isEnabled(); }, 5000)) << "the button never came on";
        EXPECT_GE(Since.elapsed(), 300);
        QTest::mouseClick(Go, Qt::LeftButton);
        break;
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(Answer.has_value());
    // True only for EarlyThenGo; the other four ways must answer false.
    EXPECT_EQ(*Answer, Way == EarlyThenGo);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Box.isNull()) << "the box is deleted after its answer";
    // Checked after the box is deleted, so an extra answer given during its destruction counts
    // too.
    EXPECT_EQ(Answers, 1);
  }
}

#ifdef KTV_THREAD_CHECKS
TEST_F(Dialogs, QtShowModalWhileTheLoopRunsStopsTheProgram) {
  // The threadsafe style runs the test program anew for the dying child instead of going on in a
  // bare fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        QTimer::singleShot(0, [&] {
          FDialogs.ShowModal(TDialogKind::Confirmation, QStringLiteral("Jetzt?"), TDialogButton::Yes | TDialogButton::No);
        });
        QEventLoop Loop;
        Loop.exec();
      },
      "ShowModal waits for the dealer while the event loop runs");
}
#endif

}  // namespace
