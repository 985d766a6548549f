#pragma once

// IDialogs: the one way the program shows a message dialog.
//
// Show() returns at once; the answer comes later, through the callback, on
// the main thread. Nothing waits for the dealer inside a running operation:
// a nested wait (a modal loop, processEvents, a sleep) would let a second
// batch, a timer or the window's close run in the middle of the first. Code
// that needs the answer goes on in the callback.
//
// ShowModal() waits for the answer and is only for the checks that run
// before the event loop starts (disk image, a database that cannot be
// opened). Called while the event loop runs, it stops the program in builds
// with thread checks.
//
// Conventions: questions are confirmations with Yes and No, and only Yes goes
// on (Confirm); information and warnings have one OK button (Inform, Warn).
// Every other button set is the caller's own.

#include <QFlags>
#include <QString>

#include <functional>

enum class TDialogKind { Information, Warning, Error, Confirmation };

// The buttons of a dialog; None is the answer of a dialog closed without a
// choice (Escape or the window's close button when it has neither Cancel nor
// No).
enum class TDialogButton : unsigned {
  None = 0,
  Ok = 0x01,
  Cancel = 0x02,
  Yes = 0x04,
  No = 0x08,
  Abort = 0x10,
  Ignore = 0x20,
  Help = 0x40,
};
Q_DECLARE_FLAGS(TDialogButtons, TDialogButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDialogButtons)

using TDialogCallback = std::function<void(TDialogButton)>;

class IDialogs {
public:
  virtual ~IDialogs() = default;

  // Main thread. Shows the dialog and returns at once; ACallback (may be
  // empty) runs later on the main thread with the pressed button, never
  // inside Show.
  virtual void Show(TDialogKind AKind, const QString& AText, TDialogButtons AButtons, TDialogCallback ACallback) = 0;

  // Main thread, before the event loop runs: shows the dialog and returns
  // the pressed button.
  virtual TDialogButton ShowModal(TDialogKind AKind, const QString& AText, TDialogButtons AButtons) = 0;

  // Main thread. A forced close is under way: every dialog and popup the
  // program shows is closed as if cancelled, those with a loop of their
  // own included (the loop returns once the caller's turn is over); the
  // callbacks of Show run with TDialogButton::None. Default: nothing to close.
  virtual void CloseAll() {}

  // A question with Yes and No; AOnYes runs only when the answer is Yes.
  void Confirm(const QString& AText, std::function<void()> AOnYes);
  // Information or a warning with one OK button; AOnClosed (may be empty)
  // runs when the dialog is gone, whatever closed it.
  void Inform(const QString& AText, std::function<void()> AOnClosed = {});
  void Warn(const QString& AText, std::function<void()> AOnClosed = {});
};

// "Information", "Yes", "Yes|No": for logs and test messages.
QString DialogKindName(TDialogKind AKind);
QString DialogButtonName(TDialogButton AButton);
QString DialogButtonsText(TDialogButtons AButtons);

// The buttons in the order dialogs and texts list them.
inline constexpr TDialogButton DialogButtonOrder[] = {TDialogButton::Ok,    TDialogButton::Cancel, TDialogButton::Yes,
                                                      TDialogButton::No,    TDialogButton::Abort,  TDialogButton::Ignore,
                                                      TDialogButton::Help};

// True while an event loop runs on the calling thread (the application's
// loop or a nested one).
bool EventLoopRuns();

// Stops the program in builds with thread checks when the event loop runs
// already (AWhere names the caller); elsewhere logs the misuse.
void AssertBeforeEventLoop(const char* AWhere = __builtin_FUNCTION());
