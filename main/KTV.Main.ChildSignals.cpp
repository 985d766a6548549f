#include "main/KTV.Main.ChildSignals.h"

#include "core/CodeSiteLogging.h"
#include "main/KTV.Main.EndSignals.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

#include <glib.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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
using TSpawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const[],
                       char* const[]);

TRealFunction<TExecve> RealExecve{"execve"};
TRealFunction<TExecv> RealExecv{"execv"};
TRealFunction<TExecv> RealExecvp{"execvp"};
TRealFunction<TExecve> RealExecvpe{"execvpe"};
TRealFunction<TSpawn> RealPosixSpawn{"posix_spawn"};
TRealFunction<TSpawn> RealPosixSpawnp{"posix_spawnp"};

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
  const int SavedErrno = errno;
  bool Reset[SignalCount];
  DefaultHandling(nullptr, Reset);
  const sigset_t End = EndSignalSet();
  ::pthread_sigmask(SIG_UNBLOCK, &End, nullptr);
  errno = SavedErrno;
}

// Runs AExec (a real exec) with the three unblocked and, in a child, in
// their default handling; a failed exec puts both back. In the program's own
// process a signal that comes meanwhile is taken by its handler, as under a
// TChildSignalMask. Async-signal-safe.
template <typename TExec>
int ExecWithoutEndSignals(TExec AExec) {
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

// ---- for the tests: one child in each way (VARNOK_TEST_CHILD_STARTS) --------

char GSleepPath[] = "/bin/sleep";
char GSleepName[] = "sleep";
char GSleepTime[] = "3600";
char* GSleepArgv[] = {GSleepPath, GSleepTime, nullptr};
char* GSleepArgvByName[] = {GSleepName, GSleepTime, nullptr};

struct TTestChild {
  const char* Way;
  pid_t Pid;
  bool Reap;  // this unit waits for it (QProcess waits for its own)
};

pid_t StartByFork() {
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    // Straight to the kernel: only the fork handler has been at the mask.
    ::syscall(SYS_execve, GSleepPath, GSleepArgv, environ);
    ::_exit(127);
  }
  return Pid;
}

pid_t StartByVfork() {
  const pid_t Pid = ::vfork();
  if (Pid == 0) {
    ::execv(GSleepPath, GSleepArgv);
    ::_exit(127);
  }
  return Pid;
}

pid_t StartBySpawn() {
  pid_t Pid = -1;
  return ::posix_spawn(&Pid, GSleepPath, nullptr, nullptr, GSleepArgv, environ) == 0 ? Pid : -1;
}

// With a mask of the caller's own: the calling thread's, the three blocked.
pid_t StartBySpawnpWithMask() {
  posix_spawnattr_t Attr;
  posix_spawnattr_init(&Attr);
  sigset_t Mask;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &Mask);
  posix_spawnattr_setsigmask(&Attr, &Mask);
  posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGMASK);
  pid_t Pid = -1;
  const int Result = ::posix_spawnp(&Pid, GSleepName, nullptr, &Attr, GSleepArgvByName, environ);
  posix_spawnattr_destroy(&Attr);
  return Result == 0 ? Pid : -1;
}

// GLib forks, unless it leaves the descriptors open: then it calls posix_spawn.
pid_t StartByGSpawn(GSpawnFlags AFlags) {
  GPid Pid = 0;
  GError* Error = nullptr;
  if (!g_spawn_async(nullptr, GSleepArgv, nullptr, GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | AFlags), nullptr, nullptr,
                     &Pid, &Error)) {
    CodeSite.SendError(QStringLiteral("ChildSignals: g_spawn_async: %1").arg(QString::fromUtf8(Error->message)));
    g_clear_error(&Error);
    return -1;
  }
  return Pid;
}

// Its child shares the memory (clone with CLONE_VM | CLONE_VFORK) and calls
// exec from the Qt library.
pid_t StartByQProcess() {
  auto* Process = new QProcess(QCoreApplication::instance());
  Process->setProcessChannelMode(QProcess::ForwardedChannels);
  Process->start(QString::fromLatin1(GSleepPath), {QString::fromLatin1(GSleepTime)});
  return Process->state() == QProcess::NotRunning ? -1 : pid_t(Process->processId());
}

// On the window thread, once its loop runs: the children, then a thread of
// their own writes the file and waits for them.
void StartTestChildren() {
  std::vector<TTestChild> Children{
      {"fork", StartByFork(), true},
      {"vfork", StartByVfork(), true},
      {"posix_spawn", StartBySpawn(), true},
      {"posix_spawnp-with-mask", StartBySpawnpWithMask(), true},
      {"g_spawn-fork", StartByGSpawn(G_SPAWN_DEFAULT), true},
      {"g_spawn-posix_spawn", StartByGSpawn(G_SPAWN_LEAVE_DESCRIPTORS_OPEN), true},
      {"QProcess", StartByQProcess(), false},
  };
  const QString File = qEnvironmentVariable("VARNOK_TEST_CHILD_STARTS");
  std::thread([Children = std::move(Children), File] {
    QSaveFile Out(File);
    if (Out.open(QIODevice::WriteOnly)) {
      for (const TTestChild& C : Children) Out.write(QByteArray(C.Way) + ' ' + QByteArray::number(C.Pid) + '\n');
      Out.commit();
    }
    for (const TTestChild& C : Children)
      if (C.Reap && C.Pid > 0)
        while (::waitpid(C.Pid, nullptr, 0) < 0 && errno == EINTR) {
        }
  }).detach();
}

void QueueTestChildren() {
  QTimer::singleShot(0, QCoreApplication::instance(), StartTestChildren);
}

}  // namespace

// ---- the definitions the libraries' calls reach --------------------------------

VARNOK_EXPORTED int execve(const char* APath, char* const AArgv[], char* const AEnvp[]) noexcept {
  const TExecve Real = Found(RealExecve);
  return Real ? ExecWithoutEndSignals([&] { return Real(APath, AArgv, AEnvp); }) : -1;
}

VARNOK_EXPORTED int execv(const char* APath, char* const AArgv[]) noexcept {
  const TExecv Real = Found(RealExecv);
  return Real ? ExecWithoutEndSignals([&] { return Real(APath, AArgv); }) : -1;
}

VARNOK_EXPORTED int execvp(const char* AFile, char* const AArgv[]) noexcept {
  const TExecv Real = Found(RealExecvp);
  return Real ? ExecWithoutEndSignals([&] { return Real(AFile, AArgv); }) : -1;
}

VARNOK_EXPORTED int execvpe(const char* AFile, char* const AArgv[], char* const AEnvp[]) noexcept {
  const TExecve Real = Found(RealExecvpe);
  return Real ? ExecWithoutEndSignals([&] { return Real(AFile, AArgv, AEnvp); }) : -1;
}

VARNOK_EXPORTED int posix_spawn(pid_t* APid, const char* APath, const posix_spawn_file_actions_t* AActions,
                                const posix_spawnattr_t* AAttr, char* const AArgv[], char* const AEnvp[]) {
  return SpawnWithoutEndSignals(RealPosixSpawn.Get(), APid, APath, AActions, AAttr, AArgv, AEnvp);
}

VARNOK_EXPORTED int posix_spawnp(pid_t* APid, const char* AFile, const posix_spawn_file_actions_t* AActions,
                                 const posix_spawnattr_t* AAttr, char* const AArgv[], char* const AEnvp[]) {
  return SpawnWithoutEndSignals(RealPosixSpawnp.Get(), APid, AFile, AActions, AAttr, AArgv, AEnvp);
}

void TChildSignals::Install() {
  static std::atomic<bool> Installed{false};
  if (Installed.exchange(true)) return;
  GOwnPid = ::getpid();
  RealExecve.Find();
  RealExecv.Find();
  RealExecvp.Find();
  RealExecvpe.Find();
  RealPosixSpawn.Find();
  RealPosixSpawnp.Find();
  if (const int Error = ::pthread_atfork(nullptr, nullptr, AfterForkInChild); Error != 0)
    CodeSite.SendError(QStringLiteral("ChildSignals: no fork handler (error %1): a forked child keeps the close "
                                      "signals blocked")
                           .arg(Error));
  if (qEnvironmentVariableIsSet("VARNOK_TEST_CHILD_STARTS")) qAddPreRoutine(QueueTestChildren);
}
