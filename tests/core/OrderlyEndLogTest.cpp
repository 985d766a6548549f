// The log's last lines at the end of the process: a warning logged just
// before a crash reaches standard error, however the process dies, and the
// counts of repeats held back are written when the process ends.
//
// Each case runs in a child process (a death test) with the program's log
// writer on standard error, which the parent reads once the child has died.
// The writer's own thread would write the line a moment later; the child
// dies at once, so only what the process does as it dies can bring the line
// out. One run proves little, so every case runs twenty times.

#include "core/CodeSiteLogging.h"
#include "core/KTV.Log.Writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/wait.h>

namespace {

// Whether this build runs under AddressSanitizer, which reports a fault
// itself and ends the process with its own exit code.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// The child dies of ASignal, as it would without the writer. A fault under
// AddressSanitizer goes on to the sanitizer's report, which ends the process
// its own way (an exit code; SIGPIPE when standard error has gone).
std::function<bool(int)> DiedOf(int ASignal, bool AFault) {
  return [ASignal, AFault](int AStatus) {
    if (Sanitized && AFault) return !(WIFEXITED(AStatus) && WEXITSTATUS(AStatus) == 0);
    return WIFSIGNALED(AStatus) && WTERMSIG(AStatus) == ASignal;
  };
}

// No core files from the children.
void NoCoreDump() {
  rlimit None{0, 0};
  setrlimit(RLIMIT_CORE, &None);
}

// Standard error on a stream socket (as a journal's is) whose other end is
// closed.
void StandardErrorWithoutReader() {
  int Fds[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, Fds) != 0 || ::dup2(Fds[1], 2) != 2) std::_Exit(5);
  ::close(Fds[0]);
  ::close(Fds[1]);
}

void WriteToNull() {
  volatile int* volatile Nowhere = nullptr;
  *Nowhere = 1;
}

void DivideByZero() {
  volatile int Zero = 0;
  volatile int Result = 7 / Zero;
  (void)Result;
}

struct TCrash {
  const char* Name;
  int Signal;
  bool Fault;  // raised by an instruction (not sent)
  void (*Die)();
};

const TCrash Crashes[] = {
    {"a write through a null pointer", SIGSEGV, true, [] { WriteToNull(); }},
    {"abort()", SIGABRT, false, [] { std::abort(); }},
    {"a division by zero", SIGFPE, true, [] { DivideByZero(); }},
    {"an illegal instruction", SIGILL, true, [] { __builtin_trap(); }},
};

constexpr int Runs = 20;

TEST(OrderlyEnd, AWarningLoggedRightBeforeACrashReachesStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const TCrash& C : Crashes) {
    SCOPED_TRACE(C.Name);
    for (int Run = 0; Run < Runs; ++Run) {
      const std::string Line = "the last words before " + std::string(C.Name) + ", run " + std::to_string(Run);
      EXPECT_EXIT(
          {
            NoCoreDump();
            InstallLogWriter();
            CodeSite.SendError(QString::fromStdString(Line));
            C.Die();
          },
          DiedOf(C.Signal, C.Fault), ::testing::HasSubstr(Line))
          << "run " << Run;
    }
  }
}

// Standard error's reader has gone: writing the last lines fails, and the
// process still dies of its own signal, not of SIGPIPE.
TEST(OrderlyEnd, ACrashWithStandardErrorGoneEndsWithItsOwnSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int Run = 0; Run < Runs; ++Run) {
    EXPECT_EXIT(
        {
          NoCoreDump();
          StandardErrorWithoutReader();
          InstallLogWriter();
          CodeSite.SendError(QStringLiteral("nobody reads this"));
          WriteToNull();
        },
        DiedOf(SIGSEGV, true), "")
        << "run " << Run;
  }
}

// 1,000 warnings word for word, then the end: the first is written, the
// other 999 are counted in one line at the end.
TEST(OrderlyEnd, RepeatCountsHeldBackAreWrittenAtTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string Repeated = "OrderlyEnd: the service did not answer";
  const auto Log = [&Repeated] {
    InstallLogWriter();
    for (int I = 0; I < 1000; ++I) CodeSite.SendError(QString::fromStdString(Repeated));
  };
  // One line written, one line with the count, nothing else of it.
  const auto WrittenOnceAndCounted = [&Repeated](const std::string& AErr) {
    int Lines = 0;
    bool Counted = false;
    for (std::size_t From = 0; From < AErr.size();) {
      std::size_t End = AErr.find('\n', From);
      if (End == std::string::npos) End = AErr.size();
      const std::string L = AErr.substr(From, End - From);
      if (L.find(Repeated) != std::string::npos) {
        ++Lines;
        if (L.find("[repeated 999 times in 60 s]") != std::string::npos) Counted = true;
      }
      From = End + 1;
    }
    return Lines == 2 && Counted;
  };
  // The end through exit() (the data module's hard end, the program's end).
  EXPECT_EXIT(
      {
        Log();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), ::testing::Truly(WrittenOnceAndCounted));
  // A fatal message: Qt aborts once the handler has returned.
  EXPECT_EXIT(
      {
        NoCoreDump();
        Log();
        qFatal("OrderlyEnd: fatal");
      },
      DiedOf(SIGABRT, false), ::testing::Truly(WrittenOnceAndCounted));
}

}  // namespace
