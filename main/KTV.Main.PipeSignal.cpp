#include "main/KTV.Main.PipeSignal.h"

#include <signal.h>

namespace {

// Nothing: the write that raised the signal fails with EPIPE, and its caller
// lets the text go. errno is not touched.
void OnPipeSignal(int) {}

}  // namespace

void TPipeSignal::Install() {
  struct sigaction Current {};
  if (::sigaction(SIGPIPE, nullptr, &Current) != 0) return;
  if ((Current.sa_flags & SA_SIGINFO) || Current.sa_handler != SIG_DFL) return;
  struct sigaction Action {};
  Action.sa_handler = OnPipeSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &Action, nullptr);
}
