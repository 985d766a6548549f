#include "core/KTV.Utils.Misc.ChildStart.h"

#include "core/CodeSiteLogging.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// ---- the standard channels ------------------------------------------------------

// What descriptors 1 and 2 were when the process started (after a closed one
// got /dev/null): a detached start hands them on only while they still are
// that. Written once, before main; read only afterwards.
struct TGivenChannel {
  bool Known = false;
  dev_t Device = 0;
  ino_t Inode = 0;
};
bool GChannelsRecorded = false;
TGivenChannel GGivenChannels[3];

// /dev/null on each of 0, 1 and 2 that is closed, then what 1 and 2 are.
// Runs before any library is initialised (below): nothing has opened a file
// on a free standard number yet. Only system calls.
void KeepStandardChannels(int, char**, char**) {
  const int SavedErrno = errno;
  for (int Channel = 0; Channel <= 2; ++Channel) {
    if (::fcntl(Channel, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is this one: the ones below are open by now.
    const int Null = ::open("/dev/null", Channel == 0 ? O_RDONLY : O_WRONLY);
    if (Null >= 0 && Null != Channel) {
      ::dup2(Null, Channel);
      ::close(Null);
    }
  }
  for (int Channel = 1; Channel <= 2; ++Channel) {
    struct stat Info {};
    if (::fstat(Channel, &Info) == 0) GGivenChannels[Channel] = {true, Info.st_dev, Info.st_ino};
  }
  GChannelsRecorded = true;
  errno = SavedErrno;
}

// The executable's pre-initialisation runs before the initialisers of every
// library it loads (this unit is linked into the executable, never into a
// shared library).
[[gnu::section(".preinit_array"), gnu::used]] void (*KeepStandardChannelsAtStart)(int, char**, char**) =
    KeepStandardChannels;

// Whether AChannel (1 or 2) is still the channel the process was started
// with. A process whose start was not recorded keeps what it has open.
bool IsGivenChannel(int AChannel) {
  struct stat Info {};
  if (::fstat(AChannel, &Info) != 0) return false;
  if (!GChannelsRecorded) return true;
  const TGivenChannel& Given = GGivenChannels[AChannel];
  return Given.Known && Given.Device == Info.st_dev && Given.Inode == Info.st_ino;
}

// ---- the environment ------------------------------------------------------------

// What the program set in its own environment, with what it was given.
struct TOwnVariable {
  QByteArray Name;
  std::optional<QByteArray> Given;
  QByteArray Own;
};
std::mutex GOwnLock;
std::vector<TOwnVariable>& OwnVariables() {
  static std::vector<TOwnVariable> Variables;
  return Variables;
}

// The process's environment as started programs get it, as "name=value"
// bytes (names and values need not be UTF-8): environ as it stands, the own
// variables back to what the program was given, AExtra on top. environ is
// read without Qt's lock (qputenv's): the program changes its environment
// only while it starts, before it starts any program.
std::vector<QByteArray> ChildEnvironmentBytes(const QMap<QString, QString>& AExtra) {
  std::vector<QByteArray> Variables;
  for (char** Entry = environ; Entry && *Entry; ++Entry) Variables.emplace_back(*Entry);
  const auto Set = [&Variables](const QByteArray& AName, const std::optional<QByteArray>& AValue) {
    const QByteArray Prefix = AName + '=';
    std::erase_if(Variables, [&](const QByteArray& AVariable) { return AVariable.startsWith(Prefix); });
    if (AValue) Variables.push_back(Prefix + *AValue);
  };
  {
    std::lock_guard<std::mutex> Guard(GOwnLock);
    for (const TOwnVariable& V : OwnVariables()) {
      const QByteArray Prefix = V.Name + '=';
      const auto It = std::find_if(Variables.begin(), Variables.end(),
                                   [&](const QByteArray& AVariable) { return AVariable.startsWith(Prefix); });
      if (It != Variables.end() && It->mid(Prefix.size()) == V.Own) Set(V.Name, V.Given);
    }
  }
  for (auto It = AExtra.constBegin(); It != AExtra.constEnd(); ++It) Set(It.key().toLocal8Bit(), It.value().toLocal8Bit());
  return Variables;
}

// ---- in the child of QProcess::start, before its exec (async-signal-safe) ----
//
// Qt makes that child with clone sharing this process's memory, on a stack
// of a few KiB inside the starting thread's frame: what the child needs room
// for is made by the parent (TChildScratch) and the child's own frames stay
// small. A child running past that stack would write into the live frame of
// the parent.

// Room for the child's work, made by the parent before the start. One
// QProcess starts one child at a time, and the starting thread waits while
// the child runs until its exec, so nobody else touches it meanwhile.
struct TChildScratch {
  alignas(8) char Entries[4096];
};

// Marks every descriptor from AFrom up close-on-exec. Closing them here
// would take Qt's own pipe, which tells the parent when the exec fails.
void MarkCloseOnExecFrom(int AFrom, TChildScratch& AScratch) {
  if (::close_range(unsigned(AFrom), ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Refused: a kernel before 5.11, which knows no CLOSE_RANGE_CLOEXEC, or a
  // sandbox whose filter answers ENOSYS or EPERM. The descriptors as /proc
  // lists them, read with the bare system call into the parent's room.
  const int Dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Dir >= 0) {
    char* const Buffer = AScratch.Entries;
    long Length;
    while ((Length = ::syscall(SYS_getdents64, Dir, Buffer, sizeof AScratch.Entries)) > 0) {
      // struct linux_dirent64: inode (8 bytes), offset (8), record length
      // (2), type (1), the name.
      for (long At = 0; At + 19 < Length;) {
        unsigned short RecordLength = 0;
        std::memcpy(&RecordLength, Buffer + At + 16, sizeof RecordLength);
        if (RecordLength == 0) break;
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
    if (Length == 0) return;
  }
  // Without /proc (or it failed half-way): every number below the limit of
  // open descriptors.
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

// The calling thread's mask, in the kernel's size (glibc's sigset_t is
// sixteen times larger than the kernel's).
void SetKernelMask(bool AEverySignal) {
  unsigned long Mask[KernelSigsetBytes / sizeof(unsigned long)];
  for (unsigned long& Word : Mask) Word = AEverySignal ? ~0UL : 0UL;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, Mask, nullptr, KernelSigsetBytes);
}

void CleanChildBeforeExec(TChildScratch& AScratch) {
  const int SavedErrno = errno;
  // Nothing is taken by a handler of the parent's while the handling changes.
  SetKernelMask(true);
  MarkCloseOnExecFrom(3, AScratch);
  for (int Signal = 1; Signal < _NSIG; ++Signal)
    if (Signal != SIGKILL && Signal != SIGSTOP) DefaultHandling(Signal);
  SetKernelMask(false);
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

  std::vector<QByteArray> Variables = ChildEnvironmentBytes(AExtraEnvironment);
  std::vector<char*> Envp;
  Envp.reserve(Variables.size() + 1);
  for (QByteArray& Variable : Variables) Envp.push_back(Variable.data());
  Envp.push_back(nullptr);

  // Every step is checked: a start whose descriptors could not be set up
  // does not happen (a failed close-from would hand every descriptor on).
  int SetUp = 0;
  const auto Check = [&SetUp](int AResult) {
    if (AResult != 0 && SetUp == 0) SetUp = AResult;
  };
  posix_spawn_file_actions_t Actions;
  Check(::posix_spawn_file_actions_init(&Actions));
  const auto FreeActions = qScopeGuard([&] { ::posix_spawn_file_actions_destroy(&Actions); });
  Check(::posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
  // Output and error as the program was started with them; where it has
  // none, or its 1 or 2 is something else by now (a file of its own), the
  // program gets /dev/null.
  for (const int Channel : {STDOUT_FILENO, STDERR_FILENO})
    if (!IsGivenChannel(Channel))
      Check(::posix_spawn_file_actions_addopen(&Actions, Channel, "/dev/null", O_WRONLY, 0));
  Check(::posix_spawn_file_actions_addclosefrom_np(&Actions, 3));

  posix_spawnattr_t Attributes;
  Check(::posix_spawnattr_init(&Attributes));
  const auto FreeAttributes = qScopeGuard([&] { ::posix_spawnattr_destroy(&Attributes); });
  const sigset_t Default = EverySignal();
  Check(::posix_spawnattr_setsigdefault(&Attributes, &Default));
  sigset_t None;
  sigemptyset(&None);
  Check(::posix_spawnattr_setsigmask(&Attributes, &None));
  // A session of its own: a hang-up of the program's terminal is not its.
  Check(::posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID));
  if (SetUp != 0) return Fail(QStringLiteral("its start could not be set up: ") + qt_error_string(SetUp));

  pid_t Pid = 0;
  const int Error = ::posix_spawnp(&Pid, Argv.front(), &Actions, &Attributes, Argv.data(), Envp.data());
  if (Error != 0) return Fail(qt_error_string(Error));
  CollectWhenItEnds(Pid);
  return Pid;
}

void SetCleanChildStart(QProcess& AProcess) {
  const QProcessEnvironment Given = AProcess.processEnvironment();
  AProcess.setProcessEnvironment(Given.inheritsFromParent() ? ChildEnvironment() : WithoutOwnVariables(Given));
  auto Scratch = std::make_shared<TChildScratch>();
  AProcess.setChildProcessModifier([Scratch] { CleanChildBeforeExec(*Scratch); });
}

void SetOwnEnvironmentVariable(const char* AName, const QByteArray& AValue) {
  std::lock_guard<std::mutex> Guard(GOwnLock);
  std::vector<TOwnVariable>& Variables = OwnVariables();
  const auto It = std::find_if(Variables.begin(), Variables.end(),
                               [&](const TOwnVariable& AVariable) { return AVariable.Name == AName; });
  if (It != Variables.end()) {
    It->Own = AValue;
  } else {
    std::optional<QByteArray> Given;
    if (qEnvironmentVariableIsSet(AName)) Given = qgetenv(AName);
    Variables.push_back({QByteArray(AName), Given, AValue});
  }
  qputenv(AName, AValue);
}

QProcessEnvironment WithoutOwnVariables(QProcessEnvironment AEnvironment) {
  std::lock_guard<std::mutex> Guard(GOwnLock);
  for (const TOwnVariable& V : OwnVariables()) {
    const QString Name = QString::fromLocal8Bit(V.Name);
    if (!AEnvironment.contains(Name) || AEnvironment.value(Name).toLocal8Bit() != V.Own) continue;
    if (V.Given) AEnvironment.insert(Name, QString::fromLocal8Bit(*V.Given));
    else AEnvironment.remove(Name);
  }
  return AEnvironment;
}

QProcessEnvironment ChildEnvironment() {
  return WithoutOwnVariables(QProcessEnvironment::systemEnvironment());
}

}  // namespace KTV::Process
