#include "main/KTV.Main.EndSignals.h"

#include "core/CodeSiteLogging.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int SignalCount = int(sizeof(TEndSignals::Signals) / sizeof(TEndSignals::Signals[0]));

// What the handler reaches: plain values and lock-free atomics only.
std::atomic<int> GPipeWrite{-1};
std::atomic<int> GSignalsSeen{0};
std::atomic<bool> GTaken{false};
struct sigaction GPrevious[SignalCount];
bool GHandled[SignalCount] = {};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads these atomics");

// Only async-signal-safe calls.
void OnEndSignal(int ASignal) {
  if (GSignalsSeen.fetch_add(1) > 0) ::_exit(128 + ASignal);
  const int SavedErrno = errno;
  const unsigned char Byte = static_cast<unsigned char>(ASignal);
  // A full pipe (it cannot be: one byte ever) or a closed one loses nothing
  // that matters; the handler never blocks.
  [[maybe_unused]] const ssize_t Written = ::write(GPipeWrite.load(), &Byte, 1);
  errno = SavedErrno;
}

}  // namespace

TEndSignals::TEndSignals(std::function<void(int)> AOnRequest, QObject* AParent)
    : QObject(AParent), FOnRequest(std::move(AOnRequest)) {
  if (GTaken.exchange(true)) {
    CodeSite.SendError(QStringLiteral("EndSignals: the end signals are taken already"));
    return;
  }
  int Fds[2] = {-1, -1};
  if (::pipe2(Fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    CodeSite.SendError(QStringLiteral("EndSignals: no pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    GTaken = false;
    return;
  }
  GPipeWrite = Fds[1];
  GSignalsSeen = 0;
  FNotifier = new QSocketNotifier(Fds[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TEndSignals::ReadPipe);
  struct sigaction Action {};
  Action.sa_handler = OnEndSignal;
  // The three are one request: none of them interrupts the handler of another.
  sigemptyset(&Action.sa_mask);
  for (const int S : Signals) sigaddset(&Action.sa_mask, S);
  Action.sa_flags = SA_RESTART;
  for (int I = 0; I < SignalCount; ++I) {
    // A hang-up or an interrupt that the starter had ignored (nohup, a job
    // started in the background) stays ignored: the program is meant to
    // outlive its terminal.
    struct sigaction Current {};
    ::sigaction(Signals[I], nullptr, &Current);
    GHandled[I] = Signals[I] == SIGTERM || Current.sa_handler != SIG_IGN;
    if (GHandled[I]) ::sigaction(Signals[I], &Action, &GPrevious[I]);
  }
  FInstalled = true;
}

TEndSignals::~TEndSignals() {
  if (!FInstalled) return;
  for (int I = 0; I < SignalCount; ++I)
    if (GHandled[I]) ::sigaction(Signals[I], &GPrevious[I], nullptr);
  const int Read = int(FNotifier->socket());
  delete FNotifier;
  ::close(GPipeWrite.exchange(-1));
  ::close(Read);
  GSignalsSeen = 0;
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
