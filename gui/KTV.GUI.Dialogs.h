#pragma once

// TQtDialogs: the message dialogs of the program (IDialogs) as Qt message
// boxes: titled "Varnok Zuro", German button texts, window-modal over the
// main window and opened without a nested event loop (QDialog::open), so
// Show returns at once and the answer comes through the callback when the
// dealer presses a button.
//
// Escape (and the window's close button) answer Cancel when the dialog has
// Cancel, else No when it has No, else None: a dialog with OK alone, or with
// Abort and Ignore, is not answered by closing it.
//
// Main thread only.

#include "app/KTV.App.Dialogs.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QMessageBox;

// Closes every popup (menus, choice lists) and every visible dialog of the
// program, whoever opened it: a dialog is finished with done(Rejected), so
// a dialog's own loop returns and a dialog that refuses Escape at times
// (the position question while it locates) closes all the same. For a
// forced close of the program. Main thread.
void CloseOpenDialogs();

// A question whose yes hands something to another program (a telephone
// number to the dialler, an address to the mail program or the desktop's
// browser): a message box of the look of TQtDialogs' questions with the
// buttons AGo and "Abbrechen", window-modal over AParent's window and
// opened without a nested event loop. "Abbrechen" is the default: Return,
// Escape and the window's close button answer it. AGo is disabled for the
// first AGoDelayMs after the box opened, so that a click or a key meant for
// what lay there before cannot answer a question that came up under it.
// AAnswered runs once, when the box has closed, whatever closed it: true
// for AGo. Returns the box, which deletes itself after it closed.
QMessageBox* OpenHandOverQuestion(QWidget* AParent, const QString& AText, const QString& AGo, int AGoDelayMs,
                                  std::function<void(bool AGo)> AAnswered);

class TQtDialogs final : public IDialogs {
public:
  // AParent: the window the dialogs are modal to (the main window); without
  // one they are modal to the whole program.
  explicit TQtDialogs(QWidget* AParent = nullptr);

  void SetParentWindow(QWidget* AParent);
  QWidget* ParentWindow() const { return FParent; }

  void Show(TDialogKind AKind, const QString& AText, TDialogButtons AButtons, TDialogCallback ACallback) override;
  TDialogButton ShowModal(TDialogKind AKind, const QString& AText, TDialogButtons AButtons) override;
  // Every popup, then every dialog of the program (CloseOpenDialogs).
  void CloseAll() override;

private:
  // A message box (not shown) with the kind's icon, the text and the buttons.
  QMessageBox* CreateBox(TDialogKind AKind, const QString& AText, TDialogButtons AButtons) const;
  // The button that closed ABox; None when none did.
  static TDialogButton AnswerOf(const QMessageBox& ABox);

  QPointer<QWidget> FParent;
};
