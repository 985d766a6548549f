// varnok-child-starts <list file>
//
// Starts `sleep` once in each way a process is made in the program or by a
// library in it, on the program's own handling of the close signals (the
// same units, linked as the program links them), for ChildSignalMaskTest.
//
// As main does, it blocks SIGTERM, SIGHUP and SIGINT in its main thread
// before it makes any thread, installs TChildSignals, catches SIGPIPE
// (TPipeSignal), which it then ignores as a library may, and takes the three
// on a thread of their own (TEndSignals). Then it starts the children from its
// main thread, which keeps the three blocked (system from a thread of its
// own, which inherits that mask, since it waits), and writes one line
// "<way> <pid>" per child into the list file, which appears whole once every
// child has been started (pid -1: that way failed), and a line "mask
// popen-before-handling <SigBlk>": the mask of a shell that popen started
// before the handling was installed. It ends when its
// standard input closes or on a close signal, and kills and reaps whatever
// of its children is left first, so that no `sleep` outlives the test.

#include "main/KTV.Main.ChildSignals.h"
#include "main/KTV.Main.EndSignals.h"
#include "main/KTV.Main.PipeSignal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QSocketNotifier>

#include <glib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

char GSleepPath[] = "/bin/sleep";
char GSleepName[] = "sleep";
char GSleepTime[] = "3600";
char* GSleepArgv[] = {GSleepPath, GSleepTime, nullptr};
char* GSleepArgvByName[] = {GSleepName, GSleepTime, nullptr};

// The shells of system and popen exec these; each has a time of its own, so
// that its command line tells which way started it.
const char GSystemCommand[] = "exec /bin/sleep 3601";
const QByteArray GSystemCommandLine("/bin/sleep\0" "3601\0", 16);
const char GPopenCommand[] = "exec /bin/sleep 3602";
const QByteArray GPopenCommandLine("/bin/sleep\0" "3602\0", 16);

// A child of fork that is to exec straight away: AExec in the child, which
// ends there if the exec fails.
template <typename TExec>
pid_t Fork(TExec AExec) {
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    AExec();
    ::_exit(127);
  }
  return Pid;
}

// As Fork, but the child first puts back the mask its thread had before the
// fork (the three blocked), as libdbus does: the fork handler has unblocked
// them, so only the exec function can.
template <typename TExec>
pid_t ForkWithSavedMask(TExec AExec) {
  sigset_t Saved;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &Saved);
  return Fork([&] {
    ::pthread_sigmask(SIG_SETMASK, &Saved, nullptr);
    AExec();
  });
}

// Straight to the kernel: only the fork handler has been at the mask.
pid_t StartByForkAndSystemCall() {
  return Fork([] { ::syscall(SYS_execve, GSleepPath, GSleepArgv, environ); });
}

// No fork handler runs in a child of vfork; it execs from here (a function
// that vfork returns to twice must not return in the child).
pid_t StartByVforkAndExecv() {
  const pid_t Pid = ::vfork();
  if (Pid == 0) {
    ::execv(GSleepPath, GSleepArgv);
    ::_exit(127);
  }
  return Pid;
}

pid_t StartByVforkAndExecle() {
  const pid_t Pid = ::vfork();
  if (Pid == 0) {
    ::execle(GSleepPath, GSleepPath, GSleepTime, static_cast<char*>(nullptr), environ);
    ::_exit(127);
  }
  return Pid;
}

pid_t StartByExecl() {
  return ForkWithSavedMask([] { ::execl(GSleepPath, GSleepPath, GSleepTime, static_cast<char*>(nullptr)); });
}

pid_t StartByExeclp() {
  return ForkWithSavedMask([] { ::execlp(GSleepName, GSleepName, GSleepTime, static_cast<char*>(nullptr)); });
}

// The program file opened before the fork, as a caller of fexecve holds it.
pid_t StartByFexecve() {
  const int Fd = ::open(GSleepPath, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return -1;
  const pid_t Pid = ForkWithSavedMask([Fd] { ::fexecve(Fd, GSleepArgv, environ); });
  ::close(Fd);
  return Pid;
}

pid_t StartByExecveat() {
  return ForkWithSavedMask([] { ::execveat(AT_FDCWD, GSleepPath, GSleepArgv, environ, 0); });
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
    std::fprintf(stderr, "g_spawn_async: %s\n", Error->message);
    g_clear_error(&Error);
    return -1;
  }
  return Pid;
}

// The child of this process whose command line (its arguments, each ended
// by a null byte) is ACommandLine, looked for until ADeadline: the shell that
// system and popen start takes its place by exec. -1: none came.
pid_t OwnChildWithCommandLine(const QByteArray& ACommandLine, std::chrono::steady_clock::time_point ADeadline) {
  const QByteArray Own = QByteArray::number(::getpid());
  for (;;) {
    for (const QString& Entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      bool IsNumber = false;
      const pid_t Pid = pid_t(Entry.toLong(&IsNumber));
      if (!IsNumber) continue;
      QFile Stat(QStringLiteral("/proc/%1/stat").arg(Entry));
      if (!Stat.open(QIODevice::ReadOnly)) continue;
      // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
      const QByteArray Line = Stat.readAll();
      const QList<QByteArray> Fields = Line.mid(Line.lastIndexOf(')') + 2).split(' ');
      if (Fields.size() < 2 || Fields[1] != Own) continue;
      QFile CommandLine(QStringLiteral("/proc/%1/cmdline").arg(Entry));
      if (CommandLine.open(QIODevice::ReadOnly) && CommandLine.readAll() == ACommandLine) return Pid;
    }
    if (std::chrono::steady_clock::now() >= ADeadline) return -1;
    std::this_thread::sleep_for(10ms);
  }
}

// The children, and how each is ended and reaped at the end.
class TChildren {
public:
  void AddWaited(const char* AWay, pid_t APid) {
    FList.push_back({AWay, APid});
    if (APid > 0) FWaited.push_back(APid);
  }

  // Its child shares the memory (clone with CLONE_VM | CLONE_VFORK) and
  // calls exec from the Qt library.
  void StartByQProcess() {
    auto* Process = new QProcess(QCoreApplication::instance());
    Process->setProcessChannelMode(QProcess::ForwardedChannels);
    Process->start(QString::fromLatin1(GSleepPath), {QString::fromLatin1(GSleepTime)});
    FQProcesses.push_back(Process);
    FList.push_back({"QProcess", Process->state() == QProcess::NotRunning ? -1 : pid_t(Process->processId())});
  }

  // system waits for its child: on a thread of its own.
  void StartBySystem() {
    FSystemThread = std::thread([this] {
      std::system(GSystemCommand);
      FSystemReturned = true;
    });
    FSystemPid = OwnChildWithCommandLine(GSystemCommandLine, std::chrono::steady_clock::now() + 20s);
    FList.push_back({"system", FSystemPid});
  }

  void StartByPopen() {
    FPopen = ::popen(GPopenCommand, "r");
    FPopenPid = FPopen ? OwnChildWithCommandLine(GPopenCommandLine, std::chrono::steady_clock::now() + 20s) : -1;
    FList.push_back({"popen", FPopenPid});
  }

  bool WriteList(const QString& AFile, const QByteArray& AMaskBeforeHandling) const {
    QSaveFile Out(AFile);
    if (!Out.open(QIODevice::WriteOnly)) return false;
    for (const TChild& C : FList) Out.write(QByteArray(C.Way) + ' ' + QByteArray::number(C.Pid) + '\n');
    Out.write("mask popen-before-handling " + AMaskBeforeHandling + '\n');
    return Out.commit();
  }

  // Kills what is left and reaps it. A child that the test has ended is
  // still there to be reaped (a zombie), so that its number was never
  // given to another process; system reaps its own, then returns.
  void EndAll() {
    for (const pid_t Pid : FWaited) {
      ::kill(Pid, SIGKILL);
      while (::waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    for (QProcess* Process : FQProcesses) {
      Process->kill();
      Process->waitForFinished(10000);
    }
    if (FPopen) {
      const pid_t Pid =
          FPopenPid > 0 ? FPopenPid : OwnChildWithCommandLine(GPopenCommandLine, std::chrono::steady_clock::now() + 2s);
      // pclose waits for the child: without its number, the pipe is left.
      if (Pid > 0) {
        ::kill(Pid, SIGKILL);
        ::pclose(FPopen);
      }
    }
    if (FSystemThread.joinable()) {
      if (!FSystemReturned) {
        const pid_t Pid = FSystemPid > 0 ? FSystemPid
                                         : OwnChildWithCommandLine(GSystemCommandLine,
                                                                   std::chrono::steady_clock::now() + 2s);
        if (Pid > 0) ::kill(Pid, SIGKILL);
        else FSystemThread.detach();
      }
      if (FSystemThread.joinable()) FSystemThread.join();
    }
  }

private:
  struct TChild {
    const char* Way;
    pid_t Pid;
  };
  std::vector<TChild> FList;
  std::vector<pid_t> FWaited;
  std::vector<QProcess*> FQProcesses;
  FILE* FPopen = nullptr;
  pid_t FPopenPid = -1;
  std::thread FSystemThread;
  std::atomic<bool> FSystemReturned{false};
  pid_t FSystemPid = -1;
};

// The blocked mask ("SigBlk" of /proc) of a shell that popen starts, as
// the shell reports it with its built-in commands only (a shell that forks
// may empty its mask); empty when it could not run.
QByteArray ShellMaskByPopen() {
  FILE* Shell = ::popen(
      "while read -r K V; do if [ \"$K\" = SigBlk: ]; then echo \"$V\"; fi; done < /proc/self/status", "r");
  if (!Shell) return QByteArray();
  QByteArray Mask;
  char Buffer[64];
  while (std::fgets(Buffer, sizeof Buffer, Shell)) Mask += Buffer;
  ::pclose(Shell);
  return Mask.trimmed();
}

}  // namespace

int main(int argc, char* argv[]) {
  // As the program does: before any thread is made.
  TEndSignals::BlockInThisThread();
  TChildSignals::Install();
  TPipeSignal::Install();
  // As GLib's GIO does process-wide when its socket class is first used
  // (libsecret's bus in the program): the children must still get SIGPIPE's
  // default.
  ::signal(SIGPIPE, SIG_IGN);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <list file>\n", argv[0]);
    return 2;
  }
  QCoreApplication App(argc, argv);
  // Before the handling is installed, popen leaves the three blocked in the
  // calling thread (its shell inherits that): its shell reports its own mask.
  const QByteArray MaskBeforeHandling = ShellMaskByPopen();
  const TEndSignals EndSignals([](int) { QCoreApplication::quit(); });
  QSocketNotifier Input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&Input, &QSocketNotifier::activated, [&Input] {
    char Buffer[256];
    const ssize_t N = ::read(STDIN_FILENO, Buffer, sizeof Buffer);
    if (N == 0 || (N < 0 && errno != EINTR && errno != EAGAIN)) {
      Input.setEnabled(false);
      QCoreApplication::quit();
    }
  });

  TChildren Children;
  Children.AddWaited("fork", StartByForkAndSystemCall());
  Children.AddWaited("vfork", StartByVforkAndExecv());
  Children.AddWaited("posix_spawn", StartBySpawn());
  Children.AddWaited("posix_spawnp-with-mask", StartBySpawnpWithMask());
  Children.AddWaited("g_spawn-fork", StartByGSpawn(G_SPAWN_DEFAULT));
  Children.AddWaited("g_spawn-posix_spawn", StartByGSpawn(G_SPAWN_LEAVE_DESCRIPTORS_OPEN));
  Children.StartByQProcess();
  Children.AddWaited("fork-saved-mask-execl", StartByExecl());
  Children.AddWaited("vfork-execle", StartByVforkAndExecle());
  Children.AddWaited("fork-saved-mask-execlp", StartByExeclp());
  Children.AddWaited("fork-saved-mask-fexecve", StartByFexecve());
  Children.AddWaited("fork-saved-mask-execveat", StartByExecveat());
  Children.StartBySystem();
  Children.StartByPopen();
  const bool Written = Children.WriteList(QString::fromLocal8Bit(argv[1]), MaskBeforeHandling);
  if (!Written) std::fprintf(stderr, "the list %s could not be written\n", argv[1]);
  const int Result = Written ? App.exec() : 1;
  Children.EndAll();
  return Result;
}
