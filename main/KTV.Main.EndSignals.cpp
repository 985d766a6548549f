#include "main/KTV.Main.EndSignals.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Log.Writer.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int SignalCount = int(sizeof(TEndSignals::Signals) / sizeof(TEndSignals::Signals[0]));

// What the signal's thread and the handler reach: plain values and
// lock-free atomics only. The pipe lives as long as the process: a signal
// may come at any time, and its descriptor must never be one reused.
std::atomic<int> GPipeRead{-1};
std::atomic<int> GPipeWrite{-1};
// The signals taken while an object exists; -1 while none exists (the
// handling is installed and stays).
std::atomic<int> GSignalsSeen{-1};
// An object exists.
std::atomic<bool> GTaken{false};
// The handling is installed (once per process); with the set it takes.
std::once_flag GInstallOnce;
std::atomic<bool> GHandlingInstalled{false};
sigset_t GHandledSet;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads these atomics");

// Whether the signal is to be taken: SIGTERM always (the session's end must
// reach the program), the others unless the starter had ignored them.
bool ToBeTaken(int ASignal) {
  if (ASignal == SIGTERM) return true;
  struct sigaction Current {};
  ::sigaction(ASignal, nullptr, &Current);
  return Current.sa_handler != SIG_IGN;
}

sigset_t SetToBeTaken() {
  sigset_t Set;
  sigemptyset(&Set);
  for (const int S : TEndSignals::Signals)
    if (ToBeTaken(S)) sigaddset(&Set, S);
  return Set;
}

// Ends the process at once: the queued log lines as far as the output takes
// them now (a write of the writer's thread under way gets a moment to
// finish), then _exit as a shell reports a process ended by the signal.
// Only async-signal-safe calls.
[[noreturn]] void EndAtOnce(int ASignal) {
  WriteQueuedLogNow(SteadyClockMs() + 50);
  StayWhileCrashHandled();
  ::_exit(128 + ASignal);
}

// One signal, on the signal's thread or in the handler of a thread that does
// not block it. Only async-signal-safe calls.
void TakeSignal(int ASignal) {
  // A crash is being handled: the process dies of it, not of this.
  if (CrashBeingHandled()) {
    StayWhileCrashHandled();
    return;
  }
  int Seen = GSignalsSeen.load();
  for (;;) {
    // No object (the end of the program) or a second signal: at once.
    if (Seen != 0) EndAtOnce(ASignal);
    if (GSignalsSeen.compare_exchange_weak(Seen, 1)) break;
  }
  const int SavedErrno = errno;
  const unsigned char Byte = static_cast<unsigned char>(ASignal);
  // A full pipe (it cannot be: one byte per object) loses nothing that
  // matters; the write never blocks.
  [[maybe_unused]] const ssize_t Written = ::write(GPipeWrite.load(), &Byte, 1);
  errno = SavedErrno;
}

void OnEndSignal(int ASignal) {
  TakeSignal(ASignal);
}

// The signal's thread: waits for the signals (blocked here as everywhere)
// and takes each as it comes.
void WaitForSignals(sigset_t ASet) {
  pthread_sigmask(SIG_BLOCK, &ASet, nullptr);
  pthread_setname_np(pthread_self(), "varnok-signals");
  for (;;) {
    siginfo_t Info{};
    const int Signal = ::sigwaitinfo(&ASet, &Info);
    if (Signal > 0) TakeSignal(Signal);
  }
}

// Once per process: the pipe, the handler and the signal's thread. A signal
// pending by now (blocked since the start of main) is taken as soon as the
// thread runs.
bool InstallHandling() {
  std::call_once(GInstallOnce, [] {
    int Fds[2] = {-1, -1};
    if (::pipe2(Fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      CodeSite.SendError(QStringLiteral("EndSignals: no pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
      return;
    }
    GPipeRead = Fds[0];
    GPipeWrite = Fds[1];
    GHandledSet = SetToBeTaken();
    // The calling thread, and with it the signal's thread made below, block
    // them before anything can take them.
    pthread_sigmask(SIG_BLOCK, &GHandledSet, nullptr);
    struct sigaction Action {};
    Action.sa_handler = OnEndSignal;
    // The three are one request: none of them interrupts the handler of another.
    sigemptyset(&Action.sa_mask);
    for (const int S : TEndSignals::Signals) sigaddset(&Action.sa_mask, S);
    Action.sa_flags = SA_RESTART;
    for (const int S : TEndSignals::Signals)
      if (sigismember(&GHandledSet, S) == 1) ::sigaction(S, &Action, nullptr);
    GHandlingInstalled = true;
    try {
      std::thread(WaitForSignals, GHandledSet).detach();
    } catch (const std::system_error& E) {
      // The handler still takes them, in whichever thread does not block
      // them; the window thread does not, so that one is taken at all.
      CodeSite.SendError(QStringLiteral("EndSignals: no thread to take the signals: %1")
                             .arg(QString::fromLocal8Bit(E.what())));
      pthread_sigmask(SIG_UNBLOCK, &GHandledSet, nullptr);
    }
  });
  return GHandlingInstalled.load();
}

}  // namespace

void TEndSignals::BlockInThisThread() {
  const sigset_t Set = SetToBeTaken();
  pthread_sigmask(SIG_BLOCK, &Set, nullptr);
}

bool TEndSignals::HandlingInstalled() {
  return GHandlingInstalled.load();
}

TEndSignals::TEndSignals(std::function<void(int)> AOnRequest, QObject* AParent)
    : QObject(AParent), FOnRequest(std::move(AOnRequest)) {
  if (GTaken.exchange(true)) {
    CodeSite.SendError(QStringLiteral("EndSignals: the end signals are taken already"));
    return;
  }
  // A byte an earlier object left unread is no request to this one (no
  // signal writes one meanwhile: without an object it ends the process).
  if (GHandlingInstalled.load()) {
    unsigned char Stale[16];
    while (::read(GPipeRead.load(), Stale, sizeof Stale) > 0) {
    }
  }
  GSignalsSeen = 0;
  if (!InstallHandling()) {
    GSignalsSeen = -1;
    GTaken = false;
    return;
  }
  // This thread reads the requests; it never takes the signals itself.
  pthread_sigmask(SIG_BLOCK, &GHandledSet, nullptr);
  FNotifier = new QSocketNotifier(GPipeRead.load(), QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TEndSignals::ReadPipe);
  FInstalled = true;
}

TEndSignals::~TEndSignals() {
  if (!FInstalled) return;
  // From here on a signal ends the process at once (a request it would have
  // made had nobody to read it).
  GSignalsSeen = -1;
  delete FNotifier;
  GTaken = false;
}

void TEndSignals::ReadPipe() {
  unsigned char Byte = 0;
  ssize_t N;
  while ((N = ::read(int(FNotifier->socket()), &Byte, 1)) < 0 && errno == EINTR) {
  }
  if (N != 1) return;
  CodeSite.SendMsg(QStringLiteral("EndSignals: signal %1: the program closes").arg(int(Byte)));
  if (FOnRequest) FOnRequest(int(Byte));
}
