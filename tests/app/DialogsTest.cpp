// The dialog seam as the data module's tests use it: TFakeDialogs answers
// from a queue, on the next turn of the event loop, and fails the test when
// it is used wrongly; the conventions of IDialogs (only Yes goes on).

#include "FakeDialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// Show only notes the dialog and schedules the answer, so code after the call runs before the
// callback does. One processEvents is enough to deliver it. The record keeps Modal as false, which
// separates Show from ShowModal.
TEST(Dialogs, AQueuedYesReachesTheCallbackOnTheNextTurnNotInsideShow) {
  TFakeDialogs Dialogs;
  Dialogs.QueueAnswer(TDialogButton::Yes);
  std::optional<TDialogButton> Answer;
  Dialogs.Show(TDialogKind::Confirmation, QStringLiteral("Alle Fahrzeuge löschen?"),
               TDialogButton::Yes | TDialogButton::No, [&](TDialogButton A) { Answer = A; });
  EXPECT_FALSE(Answer.has_value()) << "the callback ran inside Show";
  QCoreApplication::processEvents();
  ASSERT_TRUE(Answer.has_value());
  EXPECT_EQ(*Answer, TDialogButton::Yes);
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown()[0].Kind, TDialogKind::Confirmation);
  EXPECT_EQ(Dialogs.Shown()[0].Text, QStringLiteral("Alle Fahrzeuge löschen?"));
  EXPECT_EQ(Dialogs.Shown()[0].Buttons, TDialogButton::Yes | TDialogButton::No);
  EXPECT_FALSE(Dialogs.Shown()[0].Modal);
}

// Both dialogs are shown before any event is handled. The answers are taken first in, first out,
// and a single processEvents delivers both callbacks in the order of the dialogs.
TEST(Dialogs, TwoQueuedAnswersAreUsedInOrder) {
  TFakeDialogs Dialogs;
  Dialogs.QueueAnswer(TDialogButton::No);
  Dialogs.QueueAnswer(TDialogButton::Ok);
  QList<TDialogButton> Answers;
  Dialogs.Show(TDialogKind::Confirmation, QStringLiteral("Erste Frage?"), TDialogButton::Yes | TDialogButton::No,
               [&](TDialogButton A) { Answers << A; });
  Dialogs.Show(TDialogKind::Warning, QStringLiteral("Zweiter Hinweis"), TDialogButton::Ok,
               [&](TDialogButton A) { Answers << A; });
  EXPECT_TRUE(Answers.isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(Answers, (QList<TDialogButton>{TDialogButton::No, TDialogButton::Ok}));
  EXPECT_EQ(Dialogs.PendingAnswers(), 0);
  // A line is built from kind, buttons in brackets, text and the answer given.
  EXPECT_EQ(Dialogs.ShownLines(), (QStringList{QStringLiteral("Confirmation [Yes|No] Erste Frage? -> No"),
                                               QStringLiteral("Warning [Ok] Zweiter Hinweis -> Ok")}));
}

TEST(Dialogs, ADialogWithoutAnAnswerFailsTheTestAndAnswersNone) {
  TFakeDialogs Dialogs;
  std::optional<TDialogButton> Answer;
  // The macro passes only if the statement raises exactly one non-fatal failure containing this
  // text. The dialog still answers None afterwards, so a caller waiting for its callback is not
  // left hanging.
  EXPECT_NONFATAL_FAILURE(Dialogs.Show(TDialogKind::Error, QStringLiteral("Datenbank beschädigt"),
                                       TDialogButton::Ok, [&](TDialogButton A) { Answer = A; }),
                          "no answer queued for the dialog: Error [Ok] Datenbank beschädigt");
  QCoreApplication::processEvents();
  ASSERT_TRUE(Answer.has_value());
  EXPECT_EQ(*Answer, TDialogButton::None);

  // The inner comparison has to hold: if ShowModal returned something other than None, there would
  // be a second failure and the outer macro would no longer be satisfied.
  EXPECT_NONFATAL_FAILURE(
      EXPECT_EQ(Dialogs.ShowModal(TDialogKind::Warning, QStringLiteral("Kein Platz"), TDialogButton::Ok),
                TDialogButton::None),
      "no answer queued");
}

TEST(Dialogs, AnAnswerThatIsNotAButtonOfTheDialogFailsTheTest) {
  TFakeDialogs Dialogs;
  Dialogs.QueueAnswer(TDialogButton::Yes);
  std::optional<TDialogButton> Answer;
  // The unsuitable answer is reported but used up and delivered all the same, as the Yes checked
  // at the end shows.
  EXPECT_NONFATAL_FAILURE(Dialogs.Show(TDialogKind::Information, QStringLiteral("Gespeichert"), TDialogButton::Ok,
                                       [&](TDialogButton A) { Answer = A; }),
                          "queued answer Yes is not a button of the dialog [Ok]");
  // None (closed without a choice) fits every dialog.
  Dialogs.QueueAnswer(TDialogButton::None);
  // This dialog has no callback, which is allowed. Answer therefore still holds the value from the
  // first dialog.
  Dialogs.Show(TDialogKind::Information, QStringLiteral("Gespeichert"), TDialogButton::Ok, {});
  QCoreApplication::processEvents();
  EXPECT_EQ(Answer, TDialogButton::Yes);
}

TEST(Dialogs, ShowModalAnswersAtOnceBeforeTheLoopAndFailsTheTestInsideIt) {
  TFakeDialogs Dialogs;
  // No event is processed before the comparison, so the answer must come back as the return value
  // of ShowModal.
  Dialogs.QueueAnswer(TDialogButton::Ignore);
  EXPECT_EQ(Dialogs.ShowModal(TDialogKind::Warning, QStringLiteral("Disk-Image"),
                              TDialogButton::Abort | TDialogButton::Ignore),
            TDialogButton::Ignore);
  EXPECT_TRUE(Dialogs.Shown().last().Modal);

  // Inside the running event loop (here: a timer's call) it must not be used.
  Dialogs.QueueAnswer(TDialogButton::Yes);
  // Shows that the timer's lambda was reached at all; without it, a skipped check inside the
  // lambda would go unnoticed.
  bool Ran = false;
  QTimer::singleShot(0, [&] {
    EXPECT_NONFATAL_FAILURE(Dialogs.ShowModal(TDialogKind::Confirmation, QStringLiteral("Später?"),
                                              TDialogButton::Yes | TDialogButton::No),
                            "ShowModal while the event loop runs");
    Ran = true;
  });
  QEventLoop Loop;
  // Ends the loop again. It is set up after the timer with the check, so that the check gets its
  // turn first.
  QTimer::singleShot(0, &Loop, &QEventLoop::quit);
  Loop.exec();
  EXPECT_TRUE(Ran);
}

TEST(Dialogs, ConfirmGoesOnOnlyOnYesAndNoticesHaveOneOkButton) {
  struct TCase {
    TDialogButton Answer;
    bool GoesOn;
  };
  // Closing the dialog without a choice counts like No. Each case has a fake of its own, so the
  // line at index 0 belongs to that case.
  for (const TCase& C : {TCase{TDialogButton::Yes, true}, TCase{TDialogButton::No, false},
                         TCase{TDialogButton::None, false}}) {
    TFakeDialogs Dialogs;
    Dialogs.QueueAnswer(C.Answer);
    bool WentOn = false;
    Dialogs.Confirm(QStringLiteral("Fortfahren?"), [&] { WentOn = true; });
    QCoreApplication::processEvents();
    EXPECT_EQ(WentOn, C.GoesOn) << DialogButtonName(C.Answer).toStdString();
    EXPECT_EQ(Dialogs.ShownLines().value(0),
              QStringLiteral("Confirmation [Yes|No] Fortfahren? -> ") + DialogButtonName(C.Answer));
  }

  TFakeDialogs Dialogs;
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Dialogs.QueueAnswer(TDialogButton::None);
  int Closed = 0;
  // Unlike Confirm, the notices call back whatever the answer is: Ok for the first and None for
  // the second bring Closed to 2.
  Dialogs.Inform(QStringLiteral("Info"), [&] { ++Closed; });
  Dialogs.Warn(QStringLiteral("Achtung"), [&] { ++Closed; });
  QCoreApplication::processEvents();
  EXPECT_EQ(Closed, 2);
  EXPECT_EQ(Dialogs.ShownLines(), (QStringList{QStringLiteral("Information [Ok] Info -> Ok"),
                                               QStringLiteral("Warning [Ok] Achtung -> None")}));
}

TEST(Dialogs, AnswersLeftUnusedFailTheTest) {
  // The inner block makes the fake's destructor run inside the macro, because that is where
  // leftover answers are reported. Of the two queued, Show takes Yes, which leaves one, the No.
  EXPECT_NONFATAL_FAILURE(
      {
        TFakeDialogs Dialogs;
        Dialogs.QueueAnswer(TDialogButton::Yes);
        Dialogs.QueueAnswer(TDialogButton::No);
        Dialogs.Show(TDialogKind::Confirmation, QStringLiteral("Eine Frage?"), TDialogButton::Yes | TDialogButton::No,
                     {});
      },
      "1 queued dialog answer(s) not used; the first is No");
  // The fake went away before the answer to its dialog was delivered, so the loop is turned once
  // more here to show that nothing follows.
  QCoreApplication::processEvents();
}

TEST(Dialogs, AnAnswerStillPendingDiesWithTheFake) {
  auto Dialogs = std::make_unique<TFakeDialogs>();
  Dialogs->QueueAnswer(TDialogButton::Yes);
  bool Called = false;
  Dialogs->Show(TDialogKind::Confirmation, QStringLiteral("Frage?"), TDialogButton::Yes | TDialogButton::No,
                [&](TDialogButton) { Called = true; });
  // Destroying the fake must cancel the scheduled callback. Otherwise it could run later and touch
  // variables of a test that has already ended.
  Dialogs.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Called);
}

TEST(Dialogs, ButtonTextsForLogs) {
  // The names come in a fixed order that does not depend on how the flags were combined: in the
  // last case Help is written first but comes out at the end. An empty set reads "None".
  EXPECT_EQ(DialogButtonsText(TDialogButton::Ok | TDialogButton::Cancel | TDialogButton::Help),
            QStringLiteral("Ok|Cancel|Help"));
  EXPECT_EQ(DialogButtonsText(TDialogButtons()), QStringLiteral("None"));
  EXPECT_EQ(DialogButtonsText(TDialogButton::Help | TDialogButton::Abort | TDialogButton::Ignore | TDialogButton::Yes |
                              TDialogButton::No),
            QStringLiteral("Yes|No|Abort|Ignore|Help"));
}

}  // namespace
