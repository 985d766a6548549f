#pragma once

// Message dialogs answered from a queue the test fills.
//
// Every dialog takes the next queued answer and is recorded (kind, text,
// buttons). Show delivers the answer on the next turn of the event loop,
// never inside Show, as the real dialogs do; ShowModal answers at once. A
// dialog without a queued answer fails the test and answers None; so does an
// answer that is not one of the dialog's buttons (it is delivered all the
// same), ShowModal while the event loop runs, and answers left unused when
// the fake goes.

#include "app/KTV.App.Dialogs.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <deque>

struct TShownDialog {
  TDialogKind Kind;
  QString Text;
  TDialogButtons Buttons;
  bool Modal = false;
  TDialogButton Answer = TDialogButton::None;

  // "Confirmation [Yes|No] Wirklich löschen? -> Yes" (with "modal" after the
  // buttons for ShowModal).
  QString Line() const;
};

class TFakeDialogs final : public IDialogs {
public:
  TFakeDialogs() = default;
  ~TFakeDialogs() override;

  // The answer of the next dialog; None stands for closing it without a choice.
  void QueueAnswer(TDialogButton AAnswer);
  int PendingAnswers() const { return int(FAnswers.size()); }
  // Forgets the answers not used (a test that queued more on purpose).
  void ClearAnswers() { FAnswers.clear(); }

  const QList<TShownDialog>& Shown() const { return FShown; }
  QStringList ShownLines() const;

  void Show(TDialogKind AKind, const QString& AText, TDialogButtons AButtons, TDialogCallback ACallback) override;
  TDialogButton ShowModal(TDialogKind AKind, const QString& AText, TDialogButtons AButtons) override;

private:
  TDialogButton TakeAnswer(TShownDialog& ADialog);

  QObject FContext;  // pending answers die with the fake
  std::deque<TDialogButton> FAnswers;
  QList<TShownDialog> FShown;
};
