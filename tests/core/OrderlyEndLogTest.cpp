// The log's last lines at the end of the process: a warning logged just
// before a crash reaches standard error, however the process dies, and the
// counts of repeats held back are written when the process ends. A crash
// that is being handled while the program ends still ends the process with
// its signal, and a crash on the log writer's own thread does not wait for
// the write it interrupted.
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

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>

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

// Standard error on a pipe nobody reads; the read end stays open. Its
// descriptor.
int StandardErrorUnread() {
  int Fds[2] = {-1, -1};
  if (::pipe(Fds) != 0 || ::dup2(Fds[1], 2) != 2) std::_Exit(5);
  ::close(Fds[1]);
  return Fds[0];
}

// The first field of /proc/self/task/<thread>/syscall: the number of the
// system call the thread is blocked in, "running" while it runs.
std::string ThreadSyscall(pid_t AThread) {
  std::ifstream In("/proc/self/task/" + std::to_string(AThread) + "/syscall");
  std::string Line;
  std::getline(In, Line);
  return Line;
}

// Waits (at most ten seconds) until a thread of this process is blocked in
// write(2) on descriptor 2; its id, or 0.
pid_t ThreadWritingStandardError() {
  for (int Tries = 0; Tries < 10000; ++Tries) {
    if (DIR* Tasks = ::opendir("/proc/self/task")) {
      while (const dirent* E = ::readdir(Tasks)) {
        const pid_t Thread = pid_t(std::atoi(E->d_name));
        if (Thread > 0 && ThreadSyscall(Thread).rfind(std::to_string(SYS_write) + " 0x2 ", 0) == 0) {
          ::closedir(Tasks);
          return Thread;
        }
      }
      ::closedir(Tasks);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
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

// The child of the case below: standard error full and unread, a worker
// thread faults, and once its handler is under way (it sleeps in its wait
// for the output) the program's end runs (EndProgramProcess: the last lines,
// then exit).
void CrashWhileTheProgramEnds() {
  NoCoreDump();
  StandardErrorUnread();
  InstallLogWriter();
  const std::string Filler(100, 'x');
  for (int I = 0; I < 3000; ++I) CodeSite.SendError(QString::fromStdString("line " + std::to_string(I) + Filler));
  std::atomic<pid_t> Worker{0};
  std::thread([&Worker] {
    Worker = pid_t(::gettid());
    WriteToNull();
  }).detach();
  while (Worker.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string Nanosleep = std::to_string(SYS_nanosleep) + " ";
  const std::string ClockNanosleep = std::to_string(SYS_clock_nanosleep) + " ";
  for (int Tries = 0; Tries < 10000; ++Tries) {
    const std::string Call = ThreadSyscall(Worker);
    if (Call.rfind(Nanosleep, 0) == 0 || Call.rfind(ClockNanosleep, 0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FinishLogWriter();
  std::exit(0);
}

// A worker thread faults while the program ends, with standard error full
// and unread: the crash handler waits for the output within the end's bound,
// and the end (the last lines, then exit) must not end the process meanwhile
// with the code of a clean end. It dies of the crash's signal.
TEST(OrderlyEnd, ACrashBeingHandledWhileTheProgramEndsEndsTheProcessWithItsSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int Run = 0; Run < 5; ++Run) EXPECT_EXIT(CrashWhileTheProgramEnds(), DiedOf(SIGSEGV, true), "") << "run " << Run;
}

// The child of the case below: the log writer's thread blocked in a write to
// a full standard error gets SIGABRT; standard error is read (into the
// original one) from the moment that write was interrupted; 1.5 s after the
// signal the child ends itself with code 9.
void CrashOnTheWritersThread(const std::string& ALast) {
  NoCoreDump();
  const int Original = ::dup(2);
  const int Unread = StandardErrorUnread();
  InstallLogWriter();
  const std::string Filler(100, 'x');
  for (int I = 0; I < 1500; ++I) CodeSite.SendError(QString::fromStdString("line " + std::to_string(I) + Filler));
  CodeSite.SendError(QString::fromStdString(ALast));
  const pid_t Writer = ThreadWritingStandardError();
  if (Writer == 0) std::_Exit(7);
  const auto Sent = std::chrono::steady_clock::now();
  if (::syscall(SYS_tgkill, ::getpid(), Writer, SIGABRT) != 0) std::_Exit(8);
  std::thread([Writer, Unread, Original] {
    const std::string Writing = std::to_string(SYS_write) + " 0x2 ";
    while (ThreadSyscall(Writer).rfind(Writing, 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    char Buffer[65536];
    for (;;) {
      const ssize_t N = ::read(Unread, Buffer, sizeof Buffer);
      if (N <= 0) break;
      [[maybe_unused]] const ssize_t W = ::write(Original, Buffer, std::size_t(N));
    }
  }).detach();
  std::this_thread::sleep_until(Sent + std::chrono::milliseconds(1500));
  std::_Exit(9);
}

// A crash signal that reaches the log writer's own thread while it is
// blocked in a write to a full standard error: the handler runs on that
// thread, and the write it interrupted never comes back while it waits. So
// it does not wait for it; it writes the queued lines as soon as the output
// takes them and the process dies of its signal at once. A process still
// alive 1.5 s after the signal ends itself with code 9 (a wait for itself
// takes the end's whole bound, 2 s; see the latency list). (What the
// handler wrote last may still sit in the pipe as the process dies, with
// the thread that would read it: the lines themselves are the other cases'.)
TEST(OrderlyEnd, ACrashOnTheLogWritersOwnThreadDoesNotWaitForItself) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string Last = "the last line queued before the signal";
  for (int Run = 0; Run < 5; ++Run)
    EXPECT_EXIT(CrashOnTheWritersThread(Last), DiedOf(SIGABRT, false), "") << "run " << Run;
}

}  // namespace
