// Preloaded (LD_PRELOAD) into a child process by the tests whose subject is a
// name lookup that does not come back, as with an office router that is up
// while the internet is down: getaddrinfo for the name in VARNOK_STALLED_NAME
// waits VARNOK_STALLED_MS milliseconds (10000 unless set) and then fails as an
// unreachable name server does (EAI_AGAIN). Every other name goes to the C
// library. libcurl's resolver (threaded or not) calls getaddrinfo, so the
// program's own HTTP path meets the stall exactly where a real one bites.
// When VARNOK_STALLED_LOG names a file, each stalled lookup appends one line
// "lookup <name>" to it as it begins, so the test knows it is under way.

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using TGetAddrInfo = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

void Note(const char* AName) {
  const char* Log = std::getenv("VARNOK_STALLED_LOG");
  if (Log == nullptr || *Log == '\0') return;
  const int Fd = open(Log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (Fd < 0) return;
  char Line[512];
  const int Length = std::snprintf(Line, sizeof Line, "lookup %s\n", AName);
  if (Length > 0) (void)!write(Fd, Line, size_t(Length) < sizeof Line ? size_t(Length) : sizeof Line - 1);
  close(Fd);
}

void Stall() {
  long Ms = 10000;
  if (const char* Text = std::getenv("VARNOK_STALLED_MS"); Text != nullptr && *Text != '\0') Ms = std::atol(Text);
  timespec Left{Ms / 1000, (Ms % 1000) * 1000000L};
  while (nanosleep(&Left, &Left) != 0 && errno == EINTR) {
  }
}

}  // namespace

extern "C" int getaddrinfo(const char* ANode, const char* AService, const struct addrinfo* AHints,
                           struct addrinfo** AResult) {
  const char* Stalled = std::getenv("VARNOK_STALLED_NAME");
  if (ANode != nullptr && Stalled != nullptr && *Stalled != '\0' && std::strcmp(ANode, Stalled) == 0) {
    Note(ANode);
    Stall();
    return EAI_AGAIN;
  }
  static const auto Next = reinterpret_cast<TGetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (Next == nullptr) return EAI_SYSTEM;
  return Next(ANode, AService, AHints, AResult);
}
