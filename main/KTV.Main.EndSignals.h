#pragma once

// TEndSignals: SIGTERM, SIGHUP and SIGINT (the session's log-out or the
// machine's shut-down, a closed terminal, Ctrl-C) as a request to close.
//
// The signals are taken by a thread of their own that waits for them
// (sigwaitinfo); every other thread has them blocked. The program blocks
// them first thing in main (BlockInThisThread), before any thread is made,
// so that every thread inherits the mask. A signal is thus taken the moment
// it comes, whatever the window thread is doing: a signal meant for a thread
// in an uninterruptible wait (the fdatasync of the close's backup) would stay
// pending there until the wait ends, and a second one of its kind would merge
// with it. A thread that does not block them (one made before; in tests) has
// a handler that does what the thread does.
//
// The first signal while an object exists is a request: its number goes
// through a pipe (write(2) is async-signal-safe and the pipe never blocks)
// to the thread that made the object, where a QSocketNotifier calls
// AOnRequest from the event loop. There the program starts its own close, as
// the dealer's "Beenden" does (without the question). A second signal ends
// the process at once: what the log writer has queued goes out as far as the
// output takes it at once, then _exit(128 + signal), as a shell reports a
// process ended by it.
//
// The handling, once installed, stays until the process ends: after the
// object has gone (the end of the program: the last log lines, the flush),
// every signal ends the process at once in the same way, instead of by its
// default action, which would lose the last lines. While a crash is being
// handled the signals change nothing: the process dies of the crash.
//
// A hang-up or an interrupt that is ignored when the handling is installed
// (nohup, a job started in the background) stays ignored and is not
// blocked. One object at a time.
//
// Child processes must not inherit the blocked signals: the program's own
// code starts programs clean (core/KTV.Utils.Misc.ChildStart.h: every signal
// in its default handling, none blocked), and what the libraries start is
// seen to by TChildSignals (main/KTV.Main.ChildSignals.h).

#include <QObject>

#include <csignal>
#include <functional>

class QSocketNotifier;

class TEndSignals final : public QObject {
public:
  // The signals it takes.
  static constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT};

  // Blocks the signals that are to be taken (not those ignored now) in the
  // calling thread; threads made by it later inherit the mask. The program
  // calls it before it makes any thread.
  static void BlockInThisThread();

  // Whether the handling is installed in this process (the first object
  // installs it; it stays). Until then a signal that a thread does not block
  // ends the process by its default action.
  static bool HandlingInstalled();

  explicit TEndSignals(std::function<void(int ASignal)> AOnRequest, QObject* AParent = nullptr);
  // The request goes; the handling stays (see above).
  ~TEndSignals() override;
  TEndSignals(const TEndSignals&) = delete;
  TEndSignals& operator=(const TEndSignals&) = delete;

  // Whether the handling is in place (no pipe or thread could be made, or
  // another object exists: false).
  bool Installed() const { return FInstalled; }

private:
  void ReadPipe();

  std::function<void(int)> FOnRequest;
  QSocketNotifier* FNotifier = nullptr;
  bool FInstalled = false;
};
