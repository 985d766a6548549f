/*
 * Show and ShowModal both build a TShownDialog and hand it to TakeAnswer, which takes the front of
 * the answer queue, writes it into the record and appends that to FShown. ShowModal returns the
 * answer, while Show posts it to the event loop. Misuse is reported with ADD_FAILURE, which does
 * not stop the function, so the code under test still gets an answer.
 */
#include "FakeDialogs.h"

#include <gtest/gtest.h>

#include <QMetaObject>

QString TShownDialog::Line() const {
  return DialogKindName(Kind) + QStringLiteral(" [") + DialogButtonsText(Buttons) + QLatin1Char(']') +
         (Modal ? QStringLiteral(" modal ") : QStringLiteral(" ")) + Text + QStringLiteral(" -> ") +
         DialogButtonName(Answer);
}

TFakeDialogs::~TFakeDialogs() {
  if (!FAnswers.empty())
    ADD_FAILURE() << FAnswers.size() << " queued dialog answer(s) not used; the first is "
                  << DialogButtonName(FAnswers.front()).toStdString();
}

void TFakeDialogs::QueueAnswer(TDialogButton AAnswer) {
  FAnswers.push_back(AAnswer);
}

QStringList TFakeDialogs::ShownLines() const {
  QStringList Lines;
  for (const TShownDialog& D : FShown) Lines << D.Line();
  return Lines;
}

TDialogButton TFakeDialogs::TakeAnswer(TShownDialog& ADialog) {
  if (FAnswers.empty()) {
    ADD_FAILURE() << "no answer queued for the dialog: " << DialogKindName(ADialog.Kind).toStdString() << " ["
                  << DialogButtonsText(ADialog.Buttons).toStdString() << "] " << ADialog.Text.toStdString();
    ADialog.Answer = TDialogButton::None;
  } else {
    ADialog.Answer = FAnswers.front();
    FAnswers.pop_front();
    // None passes unchecked because it stands for closing the dialog, which needs no button.
    if (ADialog.Answer != TDialogButton::None && !ADialog.Buttons.testFlag(ADialog.Answer))
      ADD_FAILURE() << "queued answer " << DialogButtonName(ADialog.Answer).toStdString()
                    << " is not a button of the dialog [" << DialogButtonsText(ADialog.Buttons).toStdString()
                    << "] " << ADialog.Text.toStdString();
  }
  FShown.append(ADialog);
  return ADialog.Answer;
}

void TFakeDialogs::Show(TDialogKind AKind, const QString& AText, TDialogButtons AButtons, TDialogCallback ACallback) {
  TShownDialog D{AKind, AText, AButtons, false, TDialogButton::None};
  const TDialogButton Answer = TakeAnswer(D);
  // By now the answer is used up and recorded, so a dialog without a callback needs a queued
  // answer too.
  if (!ACallback) return;
  // The answer is captured by value, as D is gone when the callback runs. Queuing on FContext
  // drops the call if the fake is destroyed first.
  QMetaObject::invokeMethod(
      &FContext, [Callback = std::move(ACallback), Answer] { Callback(Answer); }, Qt::QueuedConnection);
}

TDialogButton TFakeDialogs::ShowModal(TDialogKind AKind, const QString& AText, TDialogButtons AButtons) {
  if (EventLoopRuns())
    ADD_FAILURE() << "ShowModal while the event loop runs: " << AText.toStdString()
                  << " (a running operation must not wait for the dealer; use Show with a callback)";
  TShownDialog D{AKind, AText, AButtons, true, TDialogButton::None};
  return TakeAnswer(D);
}
