#include "core/KTV.Utils.Misc.ChildStart.h"

#include "core/CodeSiteLogging.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KTV::Process {

namespace {

// The size of the kernel's signal set: glibc's _NSIG counts one past the
// highest signal.
constexpr size_t KernelSigsetBytes = (_NSIG - 1) / 8;

// Every signal there is. sigfillset leaves out the two below SIGRTMIN that
// the C library keeps for its threads (and sigaddset refuses them), and for
// a signal left out glibc's spawn starts the program with it ignored: they
// are set in the set's bits (the kernel's layout, bit N-1 for signal N).
sigset_t EverySignal() {
  sigset_t Set;
  sigfillset(&Set);
  constexpr int WordBits = 8 * sizeof(unsigned long);
  static_assert(sizeof(sigset_t) >= KernelSigsetBytes && KernelSigsetBytes % sizeof(unsigned long) == 0);
  auto* Words = reinterpret_cast<unsigned long*>(&Set);
  for (int Signal = 1; Signal < SIGRTMIN; ++Signal)
    Words[(Signal - 1) / WordBits] |= 1UL << ((Signal - 1) % WordBits);
  return Set;
}

// ---- in the child of QProcess::start, before its exec (async-signal-safe) ----

// Marks every descriptor from AFrom up close-on-exec. Closing them here
// would take Qt's own pipe, which tells the parent when the exec fails.
void MarkCloseOnExecFrom(int AFrom) {
  if (::close_range(unsigned(AFrom), ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11 know no CLOSE_RANGE_CLOEXEC: the descriptors as
  // /proc lists them, read with the bare system call (no allocation).
  const int Dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Dir >= 0) {
    alignas(8) char Buffer[4096];
    long Length;
    while ((Length = ::syscall(SYS_getdents64, Dir, Buffer, sizeof Buffer)) > 0) {
      // struct linux_dirent64: inode (8 bytes), offset (8), record length
      // (2), type (1), the name.
      for (long At = 0; At < Length;) {
        unsigned short RecordLength = 0;
        std::memcpy(&RecordLength, Buffer + At + 16, sizeof RecordLength);
        const char* Name = Buffer + At + 19;
        int Descriptor = 0;
        bool IsNumber = *Name != '\0';
        for (; *Name; ++Name) {
          if (*Name < '0' || *Name > '9') IsNumber = false;
          else Descriptor = Descriptor * 10 + (*Name - '0');
        }
        if (IsNumber && Descriptor >= AFrom && Descriptor != Dir) ::fcntl(Descriptor, F_SETFD, FD_CLOEXEC);
        At += RecordLength;
      }
    }
    ::close(Dir);
    return;
  }
  // Without /proc: every number below the limit of open descriptors.
  rlimit Limit{};
  int End = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY)
    End = int(std::min<rlim_t>(Limit.rlim_cur, rlim_t(1) << 20));
  for (int Descriptor = AFrom; Descriptor < End; ++Descriptor) ::fcntl(Descriptor, F_SETFD, FD_CLOEXEC);
}

// ASignal back to its default handling, with the bare system call: glibc's
// sigaction refuses the two signals it keeps for itself, which a process
// may nevertheless have inherited ignored. A zeroed kernel structure is the
// default handler, no flags and an empty mask, whatever the order of its
// fields on the machine.
void DefaultHandling(int ASignal) {
  unsigned long Zeroed[16] = {};
  ::syscall(SYS_rt_sigaction, ASignal, Zeroed, nullptr, KernelSigsetBytes);
}

void CleanChildBeforeExec() {
  const int SavedErrno = errno;
  // Nothing is taken by a handler of the parent's while the handling changes.
  sigset_t All;
  sigfillset(&All);
  ::sigprocmask(SIG_SETMASK, &All, nullptr);
  MarkCloseOnExecFrom(3);
  for (int Signal = 1; Signal < _NSIG; ++Signal)
    if (Signal != SIGKILL && Signal != SIGSTOP) DefaultHandling(Signal);
  sigset_t None;
  sigemptyset(&None);
  ::sigprocmask(SIG_SETMASK, &None, nullptr);
  errno = SavedErrno;
}

// ---- collecting a detached child -----------------------------------------------

void* WaitForChild(void* APid) {
  ::pthread_setname_np(::pthread_self(), "varnok-child");
  const pid_t Pid = pid_t(reinterpret_cast<intptr_t>(APid));
  while (::waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

// A small thread that waits for APid alone (never for any child: QProcess
// and GLib wait for their own) and ends with it. It takes no signal.
void CollectWhenItEnds(pid_t APid) {
  pthread_attr_t Attr;
  ::pthread_attr_init(&Attr);
  ::pthread_attr_setdetachstate(&Attr, PTHREAD_CREATE_DETACHED);
  ::pthread_attr_setstacksize(&Attr, std::max<size_t>(PTHREAD_STACK_MIN, 64 * 1024));
  sigset_t All, Before;
  sigfillset(&All);
  ::pthread_sigmask(SIG_SETMASK, &All, &Before);
  pthread_t Thread;
  const int Error = ::pthread_create(&Thread, &Attr, WaitForChild, reinterpret_cast<void*>(intptr_t(APid)));
  ::pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  ::pthread_attr_destroy(&Attr);
  if (Error != 0)
    CodeSite.SendError(
        QStringLiteral("Start: no thread waits for process %1 (%2); it is collected when the program ends")
            .arg(APid)
            .arg(qt_error_string(Error)));
}

}  // namespace

qint64 StartDetachedChild(const QString& AProgram, const QStringList& AArguments,
                          const QMap<QString, QString>& AExtraEnvironment, QString* AError) {
  const auto Fail = [&](const QString& AWhy) -> qint64 {
    CodeSite.SendError(QStringLiteral("Start: %1 was not started: %2").arg(AProgram, AWhy));
    if (AError) *AError = AWhy;
    return 0;
  };
  if (AProgram.isEmpty()) return Fail(QStringLiteral("no program"));

  // The argument vector, each word as the file system spells names.
  std::vector<QByteArray> Words;
  Words.reserve(size_t(AArguments.size()) + 1);
  Words.push_back(QFile::encodeName(AProgram));
  for (const QString& Argument : AArguments) Words.push_back(QFile::encodeName(Argument));
  std::vector<char*> Argv;
  for (QByteArray& Word : Words) Argv.push_back(Word.data());
  Argv.push_back(nullptr);

  // The environment: this process's, read under Qt's lock, with the extras.
  std::vector<QByteArray> Variables;
  std::vector<char*> Envp;
  char** Environment = environ;
  if (!AExtraEnvironment.isEmpty()) {
    QProcessEnvironment Copy = QProcessEnvironment::systemEnvironment();
    for (auto It = AExtraEnvironment.constBegin(); It != AExtraEnvironment.constEnd(); ++It)
      Copy.insert(It.key(), It.value());
    const QStringList List = Copy.toStringList();
    Variables.reserve(size_t(List.size()));
    for (const QString& Variable : List) Variables.push_back(Variable.toLocal8Bit());
    for (QByteArray& Variable : Variables) Envp.push_back(Variable.data());
    Envp.push_back(nullptr);
    Environment = Envp.data();
  }

  posix_spawn_file_actions_t Actions;
  ::posix_spawn_file_actions_init(&Actions);
  ::posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Output and error as this process has them; where it has none, the
  // program gets /dev/null rather than a free number it would open a file on.
  for (const int Channel : {STDOUT_FILENO, STDERR_FILENO})
    if (::fcntl(Channel, F_GETFD) < 0) ::posix_spawn_file_actions_addopen(&Actions, Channel, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addclosefrom_np(&Actions, 3);

  posix_spawnattr_t Attributes;
  ::posix_spawnattr_init(&Attributes);
  const sigset_t Default = EverySignal();
  ::posix_spawnattr_setsigdefault(&Attributes, &Default);
  sigset_t None;
  sigemptyset(&None);
  ::posix_spawnattr_setsigmask(&Attributes, &None);
  // A session of its own: a hang-up of the program's terminal is not its.
  ::posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

  pid_t Pid = 0;
  const int Error = ::posix_spawnp(&Pid, Argv.front(), &Actions, &Attributes, Argv.data(), Environment);
  ::posix_spawnattr_destroy(&Attributes);
  ::posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0) return Fail(qt_error_string(Error));
  CollectWhenItEnds(Pid);
  return Pid;
}

void SetCleanChildStart(QProcess& AProcess) {
  AProcess.setChildProcessModifier(CleanChildBeforeExec);
}

}  // namespace KTV::Process
