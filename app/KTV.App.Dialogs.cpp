/*
 * Builds the common question and message forms on top of Show, turns kinds and buttons into text
 * for logs, and guards the waiting dialogs. Confirm, Inform and Warn only wrap the caller's
 * function into a Show callback, so they return at once and keep no state. AssertBeforeEventLoop
 * relies on EventLoopRuns to tell whether a blocking wait is still allowed.
 */
#include "app/KTV.App.Dialogs.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Threads.Inbox.h"

#include <QStringList>
#include <QThread>

// No and None (closed without a choice) both end without any call. A caller that must react to a
// refusal has to use Show itself.
void IDialogs::Confirm(const QString& AText, std::function<void()> AOnYes) {
  Show(TDialogKind::Confirmation, AText, TDialogButton::Yes | TDialogButton::No,
       [OnYes = std::move(AOnYes)](TDialogButton AAnswer) {
         if (AAnswer == TDialogButton::Yes && OnYes) OnYes();
       });
}

void IDialogs::Inform(const QString& AText, std::function<void()> AOnClosed) {
  Show(TDialogKind::Information, AText, TDialogButton::Ok, [OnClosed = std::move(AOnClosed)](TDialogButton) {
    if (OnClosed) OnClosed();
  });
}

void IDialogs::Warn(const QString& AText, std::function<void()> AOnClosed) {
  Show(TDialogKind::Warning, AText, TDialogButton::Ok, [OnClosed = std::move(AOnClosed)](TDialogButton) {
    if (OnClosed) OnClosed();
  });
}

QString DialogKindName(TDialogKind AKind) {
  switch (AKind) {
    case TDialogKind::Information: return QStringLiteral("Information");
    case TDialogKind::Warning: return QStringLiteral("Warning");
    case TDialogKind::Error: return QStringLiteral("Error");
    case TDialogKind::Confirmation: return QStringLiteral("Confirmation");
  }
  return QStringLiteral("?");
}

QString DialogButtonName(TDialogButton AButton) {
  switch (AButton) {
    case TDialogButton::None: return QStringLiteral("None");
    case TDialogButton::Ok: return QStringLiteral("Ok");
    case TDialogButton::Cancel: return QStringLiteral("Cancel");
    case TDialogButton::Yes: return QStringLiteral("Yes");
    case TDialogButton::No: return QStringLiteral("No");
    case TDialogButton::Abort: return QStringLiteral("Abort");
    case TDialogButton::Ignore: return QStringLiteral("Ignore");
    case TDialogButton::Help: return QStringLiteral("Help");
  }
  return QStringLiteral("?");
}

// The names follow DialogButtonOrder, not the order in which the flags were combined: No | Yes
// gives "Yes|No". A button absent from that array would not appear in the text, and an empty set
// gives "None".
QString DialogButtonsText(TDialogButtons AButtons) {
  QStringList Names;
  for (TDialogButton B : DialogButtonOrder)
    if (AButtons.testFlag(B)) Names << DialogButtonName(B);
  return Names.isEmpty() ? DialogButtonName(TDialogButton::None) : Names.join(QLatin1Char('|'));
}

// The level is 0 before exec() and grows with each nested loop. It concerns the calling thread, so
// on a worker it tells nothing about the main loop.
bool EventLoopRuns() {
  return QThread::currentThread()->loopLevel() > 0;
}

void AssertBeforeEventLoop(const char* AWhere) {
  if (!EventLoopRuns()) return;
#ifdef KTV_THREAD_CHECKS
  qFatal("%s waits for the dealer while the event loop runs; show the dialog with a callback instead", AWhere);
#else
  // Without thread checks the misuse is only logged and the caller goes on.
  CodeSite.SendError(QStringLiteral("%1 waits for the dealer while the event loop runs").arg(QString::fromUtf8(AWhere)));
#endif
}
