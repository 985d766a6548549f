#pragma once

// TEndSignals: SIGTERM, SIGHUP and SIGINT (the session's log-out or the
// machine's shut-down, a closed terminal, Ctrl-C) as a request to close.
//
// The handler itself only writes the signal's number into a pipe of its own
// (a self-pipe; write(2) is async-signal-safe, and the pipe never blocks it);
// the read end is watched by a QSocketNotifier on the thread that made the
// object, which calls AOnRequest from its event loop. There the program
// starts its own close, as the dealer's "Beenden" does (without the
// question). A second signal, while the close runs, ends the process at
// once: _exit(128 + signal), as a shell reports a process ended by it.
//
// A hang-up or an interrupt that is ignored when the object is made (nohup,
// a job started in the background) stays ignored. One object at a time; the
// destructor puts back what the signals did before and closes the pipe.

#include <QObject>

#include <csignal>
#include <functional>

class QSocketNotifier;

class TEndSignals final : public QObject {
public:
  // The signals it takes.
  static constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT};

  explicit TEndSignals(std::function<void(int ASignal)> AOnRequest, QObject* AParent = nullptr);
  ~TEndSignals() override;
  TEndSignals(const TEndSignals&) = delete;
  TEndSignals& operator=(const TEndSignals&) = delete;

  // Whether the handlers are in place (no pipe could be made, or another
  // object holds them: false).
  bool Installed() const { return FInstalled; }

private:
  void ReadPipe();

  std::function<void(int)> FOnRequest;
  QSocketNotifier* FNotifier = nullptr;
  bool FInstalled = false;
};
