#include "main/KTV.Main.PipeSignal.h"

#include <atomic>
#include <cerrno>

#include <signal.h>

namespace {

// Install put the handler in. Read in children of fork and vfork.
std::atomic<bool> GInstalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a child of fork");

// Nothing: the write that raised the signal fails with EPIPE, and its caller
// lets the text go. errno is not touched.
void OnPipeSignal(int) {}

void PutHandler() {
  struct sigaction Action {};
  Action.sa_handler = OnPipeSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &Action, nullptr);
}

}  // namespace

void TPipeSignal::Install() {
  struct sigaction Current {};
  if (::sigaction(SIGPIPE, nullptr, &Current) != 0) return;
  if ((Current.sa_flags & SA_SIGINFO) || Current.sa_handler != SIG_DFL) return;
  PutHandler();
  GInstalled = true;
}

void TPipeSignal::Restore() {
  if (!GInstalled.load(std::memory_order_relaxed)) return;
  const int SavedErrno = errno;
  struct sigaction Current {};
  if (::sigaction(SIGPIPE, nullptr, &Current) == 0 && !(Current.sa_flags & SA_SIGINFO) &&
      Current.sa_handler == SIG_IGN)
    PutHandler();
  errno = SavedErrno;
}
