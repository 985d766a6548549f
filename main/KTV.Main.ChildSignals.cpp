#include "main/KTV.Main.ChildSignals.h"

#include "core/CodeSiteLogging.h"
#include "main/KTV.Main.EndSignals.h"
#include "main/KTV.Main.PipeSignal.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include <alloca.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

// The executable's definitions that stand before the C library's for every
// library in the process (exported by main/CMakeLists.txt).
#define VARNOK_EXPORTED extern "C" __attribute__((visibility("default")))

namespace {

constexpr int SignalCount = int(std::size(TEndSignals::Signals));

sigset_t EndSignalSet() {
  sigset_t Set;
  sigemptyset(&Set);
  for (const int S : TEndSignals::Signals) sigaddset(&Set, S);
  return Set;
}

// The program's own process; 0 until Install.
std::atomic<pid_t> GOwnPid{0};

// A function of the C library that a definition below stands before. Found
// by Install, before any thread, so that a child never has to look it up
// (dlsym is no call for a child); a call that comes before (a library's
// initialiser) looks it up itself.
template <typename TFunction>
class TRealFunction {
public:
  explicit constexpr TRealFunction(const char* AName) : FName(AName) {}
  void Find() {
    if (!FAddress.load(std::memory_order_acquire)) FAddress.store(::dlsym(RTLD_NEXT, FName), std::memory_order_release);
  }
  TFunction Get() {
    Find();
    return reinterpret_cast<TFunction>(FAddress.load(std::memory_order_acquire));
  }

private:
  const char* FName;
  std::atomic<void*> FAddress{nullptr};
};

using TExecve = int (*)(const char*, char* const[], char* const[]);
using TExecv = int (*)(const char*, char* const[]);
using TFexecve = int (*)(int, char* const[], char* const[]);
using TExecveat = int (*)(int, const char*, char* const[], char* const[], int);
using TSpawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const[],
                       char* const[]);
using TSystem = int (*)(const char*);
using TPopen = FILE* (*)(const char*, const char*);

TRealFunction<TExecve> RealExecve{"execve"};
TRealFunction<TExecv> RealExecv{"execv"};
TRealFunction<TExecv> RealExecvp{"execvp"};
TRealFunction<TExecve> RealExecvpe{"execvpe"};
TRealFunction<TFexecve> RealFexecve{"fexecve"};
TRealFunction<TExecveat> RealExecveat{"execveat"};
TRealFunction<TSpawn> RealPosixSpawn{"posix_spawn"};
TRealFunction<TSpawn> RealPosixSpawnp{"posix_spawnp"};
TRealFunction<TSystem> RealSystem{"system"};
TRealFunction<TPopen> RealPopen{"popen"};

// In a child: the three back to their default handling. The program's
// handler would take a signal meant for the child as a request to close the
// program (a child of vfork even shares its memory). One that is ignored
// stays ignored, as the program's starter wanted. ABefore/AReset say what
// was changed. Async-signal-safe.
void DefaultHandling(struct sigaction* ABefore, bool* AReset) {
  for (int I = 0; I < SignalCount; ++I) {
    AReset[I] = false;
    struct sigaction Current {};
    if (::sigaction(TEndSignals::Signals[I], nullptr, &Current) != 0) continue;
    if (!(Current.sa_flags & SA_SIGINFO) && (Current.sa_handler == SIG_IGN || Current.sa_handler == SIG_DFL)) continue;
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    if (::sigaction(TEndSignals::Signals[I], &Default, nullptr) != 0) continue;
    if (ABefore) ABefore[I] = Current;
    AReset[I] = true;
  }
}

// The fork handler: in every child of fork(). Async-signal-safe.
void AfterForkInChild() {
  // SIGPIPE caught again where a library has set it to be ignored since: the
  // exec gives the child its default.
  TPipeSignal::Restore();
  const int SavedErrno = errno;
  bool Reset[SignalCount];
  DefaultHandling(nullptr, Reset);
  const sigset_t End = EndSignalSet();
  ::pthread_sigmask(SIG_UNBLOCK, &End, nullptr);
  errno = SavedErrno;
}

// Runs AExec (a real exec) with the three unblocked and, in a child, in
// their default handling; a failed exec puts both back. In the program's own
// process a signal that comes meanwhile is taken by its handler.
// Async-signal-safe.
template <typename TExec>
int ExecWithoutEndSignals(TExec AExec) {
  TPipeSignal::Restore();
  const int SavedErrno = errno;
  struct sigaction Before[SignalCount];
  bool Reset[SignalCount] = {};
  if (::getpid() != GOwnPid.load(std::memory_order_relaxed)) DefaultHandling(Before, Reset);
  const sigset_t End = EndSignalSet();
  sigset_t MaskBefore;
  ::pthread_sigmask(SIG_UNBLOCK, &End, &MaskBefore);
  errno = SavedErrno;
  const int Result = AExec();
  const int ExecErrno = errno;
  ::pthread_sigmask(SIG_SETMASK, &MaskBefore, nullptr);
  for (int I = 0; I < SignalCount; ++I)
    if (Reset[I]) ::sigaction(TEndSignals::Signals[I], &Before[I], nullptr);
  errno = ExecErrno;
  return Result;
}

template <typename TFunction>
TFunction Found(TRealFunction<TFunction>& AReal) {
  TFunction F = AReal.Get();
  if (!F) errno = ENOSYS;
  return F;
}

// The child starts with the mask the caller's attributes ask for, else the
// calling thread's, less the three; the caller's attributes stay as they
// were (glibc's are a plain structure: a copy is a valid one). glibc's child
// gives every handled signal its default handling itself.
int SpawnWithoutEndSignals(TSpawn AReal, pid_t* APid, const char* APath, const posix_spawn_file_actions_t* AActions,
                           const posix_spawnattr_t* AAttr, char* const AArgv[], char* const AEnvp[]) {
  if (!AReal) return ENOSYS;
  // glibc's child gives a caught SIGPIPE its default, not an ignored one.
  TPipeSignal::Restore();
  posix_spawnattr_t Attr;
  if (AAttr) Attr = *AAttr;
  else posix_spawnattr_init(&Attr);
  short Flags = 0;
  posix_spawnattr_getflags(&Attr, &Flags);
  sigset_t Mask;
  if (Flags & POSIX_SPAWN_SETSIGMASK) posix_spawnattr_getsigmask(&Attr, &Mask);
  else ::pthread_sigmask(SIG_SETMASK, nullptr, &Mask);
  for (const int S : TEndSignals::Signals) sigdelset(&Mask, S);
  posix_spawnattr_setsigmask(&Attr, &Mask);
  posix_spawnattr_setflags(&Attr, short(Flags | POSIX_SPAWN_SETSIGMASK));
  const int Result = AReal(APid, APath, AActions, &Attr, AArgv, AEnvp);
  posix_spawnattr_destroy(&Attr);
  return Result;
}

// The real exec AReal with AArgs, through ExecWithoutEndSignals.
template <typename TFunction, typename... TArgs>
int RealExec(TRealFunction<TFunction>& AReal, TArgs... AArgs) {
  const TFunction Real = Found(AReal);
  return Real ? ExecWithoutEndSignals([&] { return Real(AArgs...); }) : -1;
}

// The argument vector of execl, execle and execlp: AFirst and the arguments
// in AList after it, up to the null pointer that ends them, which ends the
// vector as well. AExec gets the vector; AList stands just after that null
// pointer then (where execle's environment follows). The vector lives on
// this function's stack (alloca) until AExec returns: a child of vfork may
// call these, where nothing may be allocated. Async-signal-safe.
template <typename TExec>
int WithArgumentVector(const char* AFirst, va_list* AList, TExec AExec) {
  va_list Counting;
  va_copy(Counting, *AList);
  long Count = 1;
  while (va_arg(Counting, const char*)) {
    if (Count == INT_MAX) {
      va_end(Counting);
      errno = E2BIG;
      return -1;
    }
    ++Count;
  }
  va_end(Counting);
  char** Argv = static_cast<char**>(alloca(sizeof(char*) * size_t(Count + 1)));
  Argv[0] = const_cast<char*>(AFirst);
  for (long I = 1; I <= Count; ++I) Argv[I] = va_arg(*AList, char*);
  return AExec(Argv);
}

// The calling thread has the three unblocked while one lives; its mask
// before comes back when it goes (also when the thread is cancelled in the
// call it wraps). errno stays as the call left it. Only once the program's
// handler of them is installed (TEndSignals): before, a signal taken in
// that moment would end the program by its default action instead of in
// order, so they stay blocked (and the shell inherits them so).
class TEndSignalsUnblocked final {
public:
  TEndSignalsUnblocked() : FUnblocked(TEndSignals::HandlingInstalled()) {
    if (!FUnblocked) return;
    const sigset_t End = EndSignalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &End, &FBefore);
  }
  ~TEndSignalsUnblocked() {
    if (!FUnblocked) return;
    const int SavedErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &FBefore, nullptr);
    errno = SavedErrno;
  }
  TEndSignalsUnblocked(const TEndSignalsUnblocked&) = delete;
  TEndSignalsUnblocked& operator=(const TEndSignalsUnblocked&) = delete;

private:
  const bool FUnblocked;
  sigset_t FBefore;
};

}  // namespace

// ---- the definitions the libraries' calls reach --------------------------------

VARNOK_EXPORTED int execve(const char* APath, char* const AArgv[], char* const AEnvp[]) noexcept {
  return RealExec(RealExecve, APath, AArgv, AEnvp);
}

VARNOK_EXPORTED int execv(const char* APath, char* const AArgv[]) noexcept {
  return RealExec(RealExecv, APath, AArgv);
}

VARNOK_EXPORTED int execvp(const char* AFile, char* const AArgv[]) noexcept {
  return RealExec(RealExecvp, AFile, AArgv);
}

VARNOK_EXPORTED int execvpe(const char* AFile, char* const AArgv[], char* const AEnvp[]) noexcept {
  return RealExec(RealExecvpe, AFile, AArgv, AEnvp);
}

// The C library's execl, execle and execlp go to its internal exec, which
// the definitions here do not stand before: these build the argument vector
// themselves and call the real execve or execvp.
VARNOK_EXPORTED int execl(const char* APath, const char* AArg, ...) noexcept {
  va_list Args;
  va_start(Args, AArg);
  const int Result =
      WithArgumentVector(AArg, &Args, [&](char* const* AArgv) { return RealExec(RealExecve, APath, AArgv, environ); });
  va_end(Args);
  return Result;
}

VARNOK_EXPORTED int execle(const char* APath, const char* AArg, ...) noexcept {
  va_list Args;
  va_start(Args, AArg);
  const int Result = WithArgumentVector(AArg, &Args, [&](char* const* AArgv) {
    char* const* Envp = va_arg(Args, char* const*);
    return RealExec(RealExecve, APath, AArgv, Envp);
  });
  va_end(Args);
  return Result;
}

VARNOK_EXPORTED int execlp(const char* AFile, const char* AArg, ...) noexcept {
  va_list Args;
  va_start(Args, AArg);
  const int Result =
      WithArgumentVector(AArg, &Args, [&](char* const* AArgv) { return RealExec(RealExecvp, AFile, AArgv); });
  va_end(Args);
  return Result;
}

// fexecve and execveat reach the C library's internal exec as well.
VARNOK_EXPORTED int fexecve(int AFd, char* const AArgv[], char* const AEnvp[]) noexcept {
  return RealExec(RealFexecve, AFd, AArgv, AEnvp);
}

VARNOK_EXPORTED int execveat(int ADirFd, const char* APath, char* const AArgv[], char* const AEnvp[],
                             int AFlags) noexcept {
  return RealExec(RealExecveat, ADirFd, APath, AArgv, AEnvp, AFlags);
}

VARNOK_EXPORTED int posix_spawn(pid_t* APid, const char* APath, const posix_spawn_file_actions_t* AActions,
                                const posix_spawnattr_t* AAttr, char* const AArgv[], char* const AEnvp[]) {
  return SpawnWithoutEndSignals(RealPosixSpawn.Get(), APid, APath, AActions, AAttr, AArgv, AEnvp);
}

VARNOK_EXPORTED int posix_spawnp(pid_t* APid, const char* AFile, const posix_spawn_file_actions_t* AActions,
                                 const posix_spawnattr_t* AAttr, char* const AArgv[], char* const AEnvp[]) {
  return SpawnWithoutEndSignals(RealPosixSpawnp.Get(), APid, AFile, AActions, AAttr, AArgv, AEnvp);
}

// system and popen start their shell with the C library's internal spawn,
// which the definitions above do not stand before, with the calling
// thread's mask (system: as it was before it blocked SIGCHLD for its wait):
// the three are unblocked in the calling thread for the time of the call. A
// signal that comes meanwhile is taken there by the program's handler.
VARNOK_EXPORTED int system(const char* ACommand) {
  const TSystem Real = Found(RealSystem);
  if (!Real) return -1;
  TPipeSignal::Restore();
  const TEndSignalsUnblocked Unblocked;
  return Real(ACommand);
}

VARNOK_EXPORTED FILE* popen(const char* ACommand, const char* AMode) {
  const TPopen Real = Found(RealPopen);
  if (!Real) return nullptr;
  TPipeSignal::Restore();
  const TEndSignalsUnblocked Unblocked;
  return Real(ACommand, AMode);
}

void TChildSignals::Install() {
  static std::atomic<bool> Installed{false};
  if (Installed.exchange(true)) return;
  GOwnPid = ::getpid();
  RealExecve.Find();
  RealExecv.Find();
  RealExecvp.Find();
  RealExecvpe.Find();
  RealFexecve.Find();
  RealExecveat.Find();
  RealPosixSpawn.Find();
  RealPosixSpawnp.Find();
  RealSystem.Find();
  RealPopen.Find();
  if (const int Error = ::pthread_atfork(nullptr, nullptr, AfterForkInChild); Error != 0)
    CodeSite.SendError(QStringLiteral("ChildSignals: no fork handler (error %1): a forked child keeps the close "
                                      "signals blocked")
                           .arg(Error));
}
