// The programs the program starts get nothing of it: standard input, output
// and error only (or the channels their caller sets up), every signal in its
// default handling and none blocked, and nothing of the program outlives it
// because of a program it started.
//
// In process, for every place that starts a program: this test process first
// looks like the program (a file, a pipe and a socket pair open without
// close-on-exec, SIGXFSZ and SIGPIPE ignored, SIGTERM, SIGHUP and SIGINT
// blocked in the calling thread, and SIGUSR1 besides), then starts a
// stand-in through that place.
// The stand-in writes its process id and turns into `sleep`, and
// /proc/<pid> says what it got: its descriptors, its signals, its
// environment (what the program set for itself is not in it); once it has
// been killed, the start's own thread collects it. The same test runs again
// in processes of its own with close_range refused (ENOSYS, EPERM: an old
// kernel, a sandbox) and with descriptors 1 and 2 closed or files of the
// process (a detached start then gives /dev/null there).
//
// The program itself, with its built-in browser, on an X server of the
// test's own: the dealer clicks "Hilfe" in the toolbar (a click through the
// server where the server shows the button's picture), which starts the
// desktop's opener, here a stand-in first on PATH. The stand-in holds only
// 0, 1 and 2 and has every signal in its default handling; when the program
// then ends on SIGTERM, the browser engine's helper processes end with it
// while the stand-in still runs (they wait for their sockets, which a
// stand-in holding the program's descriptors would keep open). Started with
// its output, its error output or both closed, the program shows its window
// and ends on one SIGTERM; the same with its output or its error output a
// pipe whose reader has gone, before the start or after the first line.

#include "app/KTV.OSX.Utils.POpen.h"
#include "core/KTV.App.Clock.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.Threads.Inbox.h"
#include "core/KTV.Utils.Misc.ChildStart.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "platform/KTV.Platform.Launcher.h"
#include "services/app/KTV.App.RemoteToolInstall.h"
#include "services/telecom/KTV.API.Telecommunication.Base.h"
#include "storage/KTV.Data.Properties.h"
#include "ProgramHome.h"
#include "TestSupport.h"
#include "XTestInput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The build's resources folder, as the test run names it (read before a
// fixture changes anything).
const QString BuiltResources = qEnvironmentVariable("VARNOK_RESOURCES");

// The stand-in: its process id and a line break into $VARNOK_STANDIN_PID
// (one write; the id counts once the line break is there), then `sleep`,
// which keeps what it was given. Built-in commands only: a shell that forks
// (dash for an outside command) empties its own signal mask, and `sleep`
// would then show an empty mask whatever the start gave the stand-in.
const char* const StandIn =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$$\" > \"$VARNOK_STANDIN_PID\"\n"
    "exec sleep 300\n";

// The process id the stand-in wrote, once the whole line is there; 0 before.
qint64 StandInPid(const QString& APidFile) {
  const QByteArray Text = ReadTestFile(APidFile);
  return Text.endsWith('\n') ? Text.trimmed().toLongLong() : 0;
}

// ---- what /proc says of a process ------------------------------------------------

// The open descriptors, by number.
QList<int> Descriptors(qint64 APid) {
  QList<int> Numbers;
  const QDir Folder(u"/proc/%1/fd"_s.arg(APid));
  for (const QString& Entry : Folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
    Numbers << Entry.toInt();
  std::sort(Numbers.begin(), Numbers.end());
  return Numbers;
}

// What a descriptor is open on ("/dev/null", "pipe:[123]"), as the link says.
QString Target(qint64 APid, int ADescriptor) {
  char Buffer[4096];
  const ssize_t Length =
      ::readlink(QFile::encodeName(u"/proc/%1/fd/%2"_s.arg(APid).arg(ADescriptor)).constData(), Buffer, sizeof Buffer);
  return Length > 0 ? QString::fromLocal8Bit(Buffer, Length) : QString();
}

// What each descriptor is, for a failure's message.
std::string DescribeDescriptors(qint64 APid) {
  QString Text;
  for (const int Number : Descriptors(APid)) Text += u"  %1 -> %2\n"_s.arg(Number).arg(Target(APid, Number));
  return Text.toStdString();
}

// The stand-in's process id from its file, once it runs as `sleep` and has
// settled; 0 after the deadline. Right after its exec `sleep` opens files of
// its own for a moment (the locale's), which are not what it was given: it has
// settled when it sleeps and its descriptors stay the same over 100 ms. What a
// start handed it stays, so a leak is still seen.
qint64 WaitForStandIn(const QString& APidFile, const std::function<void()>& AServe = {}) {
  QElapsedTimer T;
  T.start();
  qint64 Pid = 0;
  while (T.elapsed() < 20000) {
    if (AServe) AServe();
    Pid = StandInPid(APidFile);
    if (Pid > 0 && StatusField(Pid, u"Name"_s) == u"sleep"_s) break;
    Pid = 0;
    std::this_thread::sleep_for(10ms);
  }
  if (!Pid) return 0;
  QList<int> Before = Descriptors(Pid);
  while (T.elapsed() < 30000) {
    if (AServe) AServe();
    std::this_thread::sleep_for(100ms);
    const QList<int> Now = Descriptors(Pid);
    const bool Sleeping = StatusField(Pid, u"State"_s).value_or(QString()).startsWith(u'S');
    if (Sleeping && Now == Before) return Pid;
    Before = Now;
  }
  return Pid;
}

// What a started program must have got. AStandardChannels: 0 on /dev/null,
// 1 and 2 those of AParent (a detached start), or /dev/null where
// ANullOutput says that AParent has no channels of its own there; else the
// caller's channels on 0 to 2 and nothing beyond.
testing::AssertionResult StartedClean(qint64 APid, bool AStandardChannels, qint64 AParent, bool ANullOutput = false) {
  QStringList Faults;
  const QList<int> Open = Descriptors(APid);
  if (AStandardChannels) {
    if (Open != QList<int>{0, 1, 2}) Faults << u"descriptors other than 0, 1, 2"_s;
    if (Target(APid, 0) != u"/dev/null"_s) Faults << u"standard input is "_s + Target(APid, 0);
    for (const int Channel : {1, 2}) {
      const QString Wanted = ANullOutput ? u"/dev/null"_s : Target(AParent, Channel);
      if (Target(APid, Channel) != Wanted)
        Faults << u"descriptor %1 is %2, not %3"_s.arg(Channel).arg(Target(APid, Channel), Wanted);
    }
  } else if (Open.isEmpty() || Open.last() > 2) {
    Faults << u"descriptors beyond 2"_s;
  }
  for (const QString& Field : {u"SigBlk"_s, u"SigIgn"_s}) {
    const QString Mask = StatusField(APid, Field).value_or(u"(gone)"_s);
    if (Mask.toULongLong(nullptr, 16) != 0 || Mask.size() != 16) Faults << Field + u" "_s + Mask;
  }
  if (Faults.isEmpty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << Faults.join(u"; "_s).toStdString() << "\n" << DescribeDescriptors(APid);
}

void KillAndWait(qint64 APid) {
  if (APid <= 0 || Ended(APid)) return;
  ::kill(pid_t(APid), SIGKILL);
  QElapsedTimer T;
  T.start();
  while (!Ended(APid) && T.elapsed() < 10000) std::this_thread::sleep_for(10ms);
}

// Every descendant of APid named AName.
QList<qint64> DescendantsNamed(qint64 APid, const QString& AName) {
  QMap<qint64, qint64> Parent;
  for (const QString& Entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool IsNumber = false;
    const qint64 Pid = Entry.toLongLong(&IsNumber);
    if (IsNumber) Parent.insert(Pid, StatusField(Pid, u"PPid"_s).value_or(u"0"_s).toLongLong());
  }
  QList<qint64> Found;
  for (auto It = Parent.constBegin(); It != Parent.constEnd(); ++It) {
    bool Below = false;
    for (qint64 Up = It.value(), Steps = 0; Up > 1 && Steps < 64 && !Below; Up = Parent.value(Up), ++Steps)
      Below = Up == APid;
    if (Below && !Ended(It.key()) && StatusField(It.key(), u"Name"_s) == AName) Found << It.key();
  }
  return Found;
}

// ---- the remote-support tool counts as verified ---------------------------------

class TVerified final : public ICodeSignatureCheck {
public:
  bool Verify(const QString&) override { return true; }
};

// A variable of this process's environment as it was when the object was
// made: set again to that value, or unset when it was not set, when the
// object goes (also when an assertion ends the test early), so that a test
// leaves the environment as it found it for the tests after it in the same
// process.
class TRestoredVariable {
public:
  explicit TRestoredVariable(const char* AName)
      : FName(AName), FWasSet(qEnvironmentVariableIsSet(AName)), FValue(qgetenv(AName)) {}
  ~TRestoredVariable() {
    if (FWasSet) qputenv(FName, FValue);
    else qunsetenv(FName);
  }
  TRestoredVariable(const TRestoredVariable&) = delete;
  TRestoredVariable& operator=(const TRestoredVariable&) = delete;

private:
  const char* FName;
  bool FWasSet;
  QByteArray FValue;
};

class LaunchedPrograms : public TTempHomeTest {
protected:
  void TearDown() override {
    for (const qint64 Pid : FLeft) KillAndWait(Pid);
    TTempHomeTest::TearDown();
  }

  // Writes the stand-in to APath, executable by its owner only.
  static void PutStandIn(const QString& APath) {
    WriteTestFile(APath, StandIn);
    QFile::setPermissions(APath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  QList<qint64> FLeft;  // killed at the end, whatever happened
};

// ---- in process: every place that starts a program ------------------------------

// This process as the program is: descriptors without close-on-exec, two
// signals ignored, the close signals blocked in the calling thread. All of
// it goes back when the object goes.
class TLikeTheProgram {
public:
  TLikeTheProgram(const QString& AFile) {
    FFile = Above2(::open(QFile::encodeName(AFile).constData(), O_RDWR | O_CREAT, 0600));
    EXPECT_GE(FFile, 0);
    EXPECT_EQ(::pipe(FPipe), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, FPair), 0);
    for (int* Descriptor : {&FPipe[0], &FPipe[1], &FPair[0], &FPair[1]}) *Descriptor = Above2(*Descriptor);
    for (const int Descriptor : {FFile, FPipe[0], FPipe[1], FPair[0], FPair[1]})
      EXPECT_EQ(::fcntl(Descriptor, F_GETFD) & FD_CLOEXEC, 0) << Descriptor;
    ::sigaction(SIGXFSZ, nullptr, &FXfsz);
    ::sigaction(SIGPIPE, nullptr, &FPipeSignal);
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    // The close signals, and one more, as a library may block in a thread
    // of its own that starts a program.
    sigset_t Blocked;
    sigemptyset(&Blocked);
    for (const int S : {SIGTERM, SIGHUP, SIGINT, SIGUSR1}) sigaddset(&Blocked, S);
    ::pthread_sigmask(SIG_BLOCK, &Blocked, &FMask);
  }
  ~TLikeTheProgram() {
    ::pthread_sigmask(SIG_SETMASK, &FMask, nullptr);
    ::sigaction(SIGXFSZ, &FXfsz, nullptr);
    ::sigaction(SIGPIPE, &FPipeSignal, nullptr);
    for (const int Descriptor : {FFile, FPipe[0], FPipe[1], FPair[0], FPair[1]})
      if (Descriptor >= 0) ::close(Descriptor);
  }

private:
  // ADescriptor moved above the standard numbers (a run with 1 and 2 closed
  // keeps them closed), still without close-on-exec.
  static int Above2(int ADescriptor) {
    if (ADescriptor < 0 || ADescriptor > 2) return ADescriptor;
    const int Moved = ::fcntl(ADescriptor, F_DUPFD, 10);
    ::close(ADescriptor);
    return Moved;
  }

  int FFile = -1;
  int FPipe[2] = {-1, -1};
  int FPair[2] = {-1, -1};
  struct sigaction FXfsz {};
  struct sigaction FPipeSignal {};
  sigset_t FMask;
};

// ---- this test once more, in a process of its own --------------------------------
//
// The rows below run the test above again as a child of the test, with
// close_range refused (VARNOK_TEST_CLOSE_RANGE: "ENOSYS" as a kernel before
// 5.9 or a sandbox answers, "EPERM" as a sandbox may) or with descriptors 1
// and 2 no longer the process's own channels (VARNOK_TEST_CHANNELS: "closed",
// or "ours": a file of the process on both). Neither can be undone within a
// process.

#if defined(__x86_64__)
constexpr quint32 FilterArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr quint32 FilterArch = AUDIT_ARCH_AARCH64;
#else
constexpr quint32 FilterArch = 0;
#endif

// close_range answers AErrno from here on, in this process and in every
// process it starts: a seccomp filter, as a sandbox sets one.
testing::AssertionResult RefuseCloseRange(int AErrno) {
  if (!FilterArch) return testing::AssertionFailure() << "no seccomp filter for this architecture";
  sock_filter Filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FilterArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (quint32(AErrno) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog Program{static_cast<unsigned short>(std::size(Filter)), Filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Program) != 0)
    return testing::AssertionFailure() << "the seccomp filter was refused: " << std::strerror(errno);
  // Closes nothing, and would succeed without the filter.
  errno = 0;
  if (::syscall(__NR_close_range, ~0U, ~0U, 0) != -1 || errno != AErrno)
    return testing::AssertionFailure() << "close_range is not refused: errno " << errno;
  return testing::AssertionSuccess();
}

// What the process's standard output and error are in a run of its own:
// true when they no longer are its channels (then a detached start must
// give /dev/null there).
bool SetUpChannels(const QByteArray& AChannels, const QString& AOwnFile) {
  if (AChannels == "closed") {
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    return true;
  }
  if (AChannels == "ours") {
    const int File = ::open(QFile::encodeName(AOwnFile).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    EXPECT_GE(File, 0);
    ::dup2(File, STDOUT_FILENO);
    ::dup2(File, STDERR_FILENO);
    ::close(File);
    return true;
  }
  return false;
}

// The environment a process was started with, "name=value" each.
QList<QByteArray> EnvironmentOf(qint64 APid) {
  QFile File(u"/proc/%1/environ"_s.arg(APid));
  if (!File.open(QIODevice::ReadOnly)) return {};
  return File.readAll().split('\0');
}

// The process is gone, not a zombie: its parent has collected it.
bool Collected(qint64 APid, int ATimeoutMs) {
  QElapsedTimer T;
  T.start();
  while (QFileInfo::exists(u"/proc/%1"_s.arg(APid)) && T.elapsed() < ATimeoutMs) std::this_thread::sleep_for(10ms);
  return !QFileInfo::exists(u"/proc/%1"_s.arg(APid));
}

TEST_F(LaunchedPrograms, EveryPlaceThatStartsAProgramHandsItOnlyItsChannelsAndDefaultSignals) {
  // In a run of its own (the test below): close_range refused, the channels
  // closed or the process's own files.
  const QByteArray Refuse = qgetenv("VARNOK_TEST_CLOSE_RANGE");
  if (!Refuse.isEmpty()) {
    ASSERT_TRUE(RefuseCloseRange(Refuse == "EPERM" ? EPERM : ENOSYS));
  }
  const bool NullOutput = SetUpChannels(qgetenv("VARNOK_TEST_CHANNELS"), HomePath(u"own-output"_s));
  // What the test sets in the process's environment goes back to what it was
  // however the test ends: the tests after it in this process (the one below
  // starts processes with this environment) find it as it was.
  const TRestoredVariable OwnSetting("VARNOK_OWN_SETTING");
  const TRestoredVariable PathVariable("PATH");
  const TRestoredVariable StandInPidVariable("VARNOK_STANDIN_PID");
  // What the program sets in its own environment for itself reaches no
  // program it starts.
  KTV::Process::SetOwnEnvironmentVariable("VARNOK_OWN_SETTING", "the program's own");

  // The stand-ins where each place looks for its program.
  const QString Bin = HomePath(u"bin"_s);
  const QString ExeDir = HomePath(u"exe"_s);
  const QString Tool = KTV::Files::GetKTVFilesDir() + u"/TeamViewerQS.app"_s;
  for (const QString& Path : {Bin + u"/xdg-open"_s, Bin + u"/unzip"_s, Bin + u"/standin"_s, Bin + u"/dialer"_s,
                              ExeDir + u"/AutoUpdate.app"_s, Tool + u"/AppRun"_s})
    PutStandIn(Path);
  qputenv("PATH", QFile::encodeName(Bin) + ':' + qgetenv("PATH"));
  TPlatformServices::SetProcessLauncher(std::make_shared<TXdgLauncher>());
  TPlatformServices::SetCodeSignatureCheck(std::make_shared<TVerified>());
  const auto Restore = qScopeGuard([] { TPlatformServices::Reset(); });

  TMainThreadInbox Inbox;
  TSystemClock Clock;
  std::unique_ptr<QThread> Command;             // RunCommand blocks until its program ends
  std::unique_ptr<TRemoteToolInstall> Install;  // so does the unpacking's unzip

  TUpdateInfo Update;
  Update.LocalVersion = u"3.6.0"_s;
  Update.NewVersion = u"99.0"_s;
  Update.MinOSVer = u"10.13"_s;
  Update.MinVer = u"3.5.0"_s;
  Update.AuthKey = u"k3y"_s;
  Update.Port = 40123;

  const struct {
    const char* Place;
    bool Detached;                   // a start of its own: 0 on /dev/null, 1 and 2 as ours
    std::function<qint64()> Start;   // the process id the place answers, 0 when it answers none
    std::function<bool()> Returned;  // the place's call has come back (after the program's end)
  } Places[] = {
      {"the opener (OpenURL)", true,
       [] {
         KTV::Process::OpenURL(u"mailto:support@varnok.invalid"_s);
         return qint64(0);
       },
       {}},
      {"the updater (StartUpdater)", true, [&] { return KTV::Process::StartUpdater(Update, ExeDir); }, {}},
      {"the remote-support tool (StartRemoteTool)", true,
       [] {
         EXPECT_TRUE(KTV::Process::StartRemoteTool());
         return qint64(0);
       },
       {}},
      {"the dial program (the telephone's own program)", true,
       [&] {
         TProperties Settings;
         Settings.IndividualCallAppPath = Bin + u"/dialer"_s;
         EXPECT_TRUE(TTelecomHandling(Settings).MakeCall(u"49 (0)171 1234567"_s, nullptr, -1));
         return qint64(0);
       },
       {}},
      {"a program with its words (Exec)", true,
       [&] {
         KTV::Process::Exec(Bin + u"/standin"_s, u"-a b"_s, u"c"_s);
         return qint64(0);
       },
       {}},
      {"RunCommand", false,
       [&] {
         Command.reset(QThread::create([&] { RunCommand(Bin + u"/standin"_s, {u"x"_s}, nullptr); }));
         Command->start();
         return qint64(0);
       },
       [&] { return Command->wait(QDeadlineTimer(0)); }},
      {"RunTool (the unpacking's unzip)", false,
       [&] {
         Install = std::make_unique<TRemoteToolInstall>(Inbox, Clock);
         EXPECT_TRUE(Install->IsValid());
         WriteTestFile(Install->ArchivePath(), QByteArray("PK\x03\x04", 4) + QByteArray(60, '\0'));
         Install->Install();
         return qint64(0);
       },
       [&] { return !Install->IsBusy(); }},
  };

  int Row = 0;
  for (const auto& P : Places) {
    SCOPED_TRACE(P.Place);
    const QString PidFile = HomePath(u"pid-%1"_s.arg(++Row));
    qputenv("VARNOK_STANDIN_PID", QFile::encodeName(PidFile));
    qint64 Answered = 0;
    qint64 Pid = 0;
    {
      // Until the program runs: some places start it on a thread of theirs.
      const TLikeTheProgram Like(HomePath(u"held-%1"_s.arg(Row)));
      Answered = P.Start();
      Pid = WaitForStandIn(PidFile, [] { QCoreApplication::processEvents(); });
    }
    if (!Pid) {
      ADD_FAILURE() << "the stand-in did not start";
      continue;
    }
    FLeft << Pid;
    if (Answered) {
      EXPECT_EQ(Answered, Pid) << "the process id the place answers";
    }
    EXPECT_TRUE(StartedClean(Pid, P.Detached, ::getpid(), NullOutput));
    if (P.Detached) {
      EXPECT_NE(::getsid(pid_t(Pid)), ::getsid(0)) << "in the starter's session";
    }
    const QList<QByteArray> Environment = EnvironmentOf(Pid);
    EXPECT_TRUE(std::any_of(Environment.begin(), Environment.end(),
                            [](const QByteArray& AVariable) { return AVariable.startsWith("VARNOK_STANDIN_PID="); }))
        << "the environment as it stands is not handed on";
    EXPECT_FALSE(std::any_of(Environment.begin(), Environment.end(),
                             [](const QByteArray& AVariable) { return AVariable.startsWith("VARNOK_OWN_SETTING="); }))
        << "the program's own setting is handed on";
    KillAndWait(Pid);
    if (P.Detached) {
      // Nobody else waits for it: the start's own thread collects it.
      EXPECT_TRUE(Collected(Pid, 10000)) << "the ended program stays a zombie";
    }
    if (P.Returned) {
      EXPECT_TRUE(ServeEventsUntil(P.Returned, 20000)) << "the call did not come back";
    }
  }

}

TEST_F(LaunchedPrograms, EveryPlaceStartsCleanWhereCloseRangeIsRefusedOrTheChannelsAreNotTheProgramsOwn) {
  if (!FilterArch) GTEST_SKIP() << "no seccomp filter for this architecture";
  const struct {
    const char* Refuse;    // VARNOK_TEST_CLOSE_RANGE
    const char* Channels;  // VARNOK_TEST_CHANNELS
  } Rows[] = {{"ENOSYS", ""},     {"EPERM", ""},  {"", "closed"},
              {"", "ours"},       {"ENOSYS", "closed"}, {"EPERM", "ours"}};
  // The runs side by side, each in a home of its own (the test's fixture).
  std::vector<std::unique_ptr<QProcess>> Runs;
  int Row = 0;
  for (const auto& R : Rows) {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(u"VARNOK_TEST_CLOSE_RANGE"_s, QString::fromLatin1(R.Refuse));
    Env.insert(u"VARNOK_TEST_CHANNELS"_s, QString::fromLatin1(R.Channels));
    auto Run = std::make_unique<QProcess>();
    Run->setProcessEnvironment(Env);
    Run->setProcessChannelMode(QProcess::MergedChannels);
    Run->setStandardOutputFile(HomePath(u"run-%1.out"_s.arg(Row)));
    Run->start(QCoreApplication::applicationFilePath(),
               {u"--gtest_filter=LaunchedPrograms.EveryPlaceThatStartsAProgramHandsItOnlyItsChannelsAndDefaultSignals"_s,
                u"--gtest_output=xml:"_s + HomePath(u"run-%1.xml"_s.arg(Row))});
    Runs.push_back(std::move(Run));
    ++Row;
  }
  Row = 0;
  for (const auto& R : Rows) {
    SCOPED_TRACE(u"close_range refused: %1, channels: %2"_s.arg(QLatin1String(*R.Refuse ? R.Refuse : "no"),
                                                                QLatin1String(*R.Channels ? R.Channels : "given"))
                     .toStdString());
    QProcess& Run = *Runs[size_t(Row)];
    const bool Finished = Run.waitForFinished(300000);
    if (!Finished) Run.kill();
    Run.waitForFinished(10000);
    const QByteArray Report = ReadTestFile(HomePath(u"run-%1.xml"_s.arg(Row)));
    const std::string Output = ReadTestFile(HomePath(u"run-%1.out"_s.arg(Row))).right(6000).toStdString();
    ++Row;
    ASSERT_TRUE(Finished) << "the run did not end\n" << Output;
    EXPECT_EQ(Run.exitStatus(), QProcess::NormalExit) << "the run died (signal " << Run.exitCode() << ")\n" << Output;
    EXPECT_EQ(Run.exitCode(), 0) << Report.toStdString() << "\n" << Output;
    EXPECT_TRUE(Report.contains("result=\"completed\"") && !Report.contains("<failure"))
        << "the test did not run through\n" << Report.toStdString();
  }
}

// ---- the program itself: "Hilfe" starts the opener -------------------------------

// Where AScreen shows APicture: the centre of the place whose pixels match
// the picture's opaque ones (the others are mixed with what lies behind).
std::optional<QPoint> FindPicture(const QImage& AScreen, const QImage& APicture) {
  const QImage Picture = APicture.convertToFormat(QImage::Format_ARGB32);
  QList<QPoint> Opaque;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X)
      if (qAlpha(Picture.pixel(X, Y)) == 255) Opaque << QPoint(X, Y);
  if (Opaque.size() < 16) return std::nullopt;
  const auto Near = [](QRgb A, QRgb B) {
    return std::abs(qRed(A) - qRed(B)) <= 8 && std::abs(qGreen(A) - qGreen(B)) <= 8 &&
           std::abs(qBlue(A) - qBlue(B)) <= 8;
  };
  for (int Y = 0; Y + Picture.height() <= AScreen.height(); ++Y)
    for (int X = 0; X + Picture.width() <= AScreen.width(); ++X) {
      bool Match = true;
      for (const QPoint& P : Opaque)
        if (!Near(AScreen.pixel(X + P.x(), Y + P.y()), Picture.pixel(P))) {
          Match = false;
          break;
        }
      if (Match) return QPoint(X + Picture.width() / 2, Y + Picture.height() / 2);
    }
  return std::nullopt;
}

// ---- the program itself ------------------------------------------------------

// The program's environment in AEnv: a home of its own below AHome, with a
// stored position (no question over the window), the opener's stand-in
// first on its PATH (writing its id to APidFile), the screen's display, its
// browser, no session or system bus.
void PrepareProgram(QProcessEnvironment& AEnv, const QString& AHome, const TOwnXServer& AScreen,
                    const QString& APidFile) {
  AEnv = QProcessEnvironment::systemEnvironment();
  ASSERT_TRUE(PutProgramHome(AEnv, AHome));
  WriteTestFile(AHome + u"/.local/share/varnok-zuro/zozodadivi/config.ini"_s,
                "[location]\nuserisinde=1\nuserzip=10115\n[misc]\nplzselected=1\n");
  const QString Bin = AHome + u"/bin"_s;
  WriteTestFile(Bin + u"/xdg-open"_s, StandIn);
  QFile::setPermissions(Bin + u"/xdg-open"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  AEnv.insert(u"PATH"_s, Bin + u":"_s + AEnv.value(u"PATH"_s));
  AEnv.insert(u"VARNOK_STANDIN_PID"_s, APidFile);
  AEnv.insert(u"DISPLAY"_s, AScreen.Display);
  AEnv.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
  AEnv.remove(u"VARNOK_NO_WEBENGINE"_s);
  AEnv.remove(u"QT_MEDIA_BACKEND"_s);
  AEnv.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s, u"--no-sandbox --disable-gpu"_s);
  AEnv.insert(u"VARNOK_RESOURCES"_s, BuiltResources);
  AEnv.insert(u"VARNOK_TEST_MARKERS"_s, u"1"_s);
  // No bus of the caller's, and none launched on the display.
  AEnv.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/varnok-session-bus"_s);
  AEnv.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path=/nonexistent/varnok-bus"_s);
}

// As a desktop session may start the program: the close signals and
// SIGPIPE in their default state and unblocked, SIGXFSZ ignored (a child
// process modifier).
void AsADesktopStartsIt() {
  for (const int S : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) ::signal(S, SIG_DFL);
  ::signal(SIGXFSZ, SIG_IGN);
  sigset_t None;
  sigemptyset(&None);
  ::sigprocmask(SIG_SETMASK, &None, nullptr);
}

TEST_F(LaunchedPrograms, TheOpenerThatHilfeStartsHoldsNothingOfTheProgramAndItsEngineHelpersEndWithIt) {
#if defined(__SANITIZE_ADDRESS__)
  // As for the browser's own tests (tests/CMakeLists.txt): the web engine is
  // not built for sanitizers.
  GTEST_SKIP() << "the program runs with its browser in the normal build only";
#endif
  ASSERT_FALSE(BuiltResources.isEmpty()) << "VARNOK_RESOURCES is not set";
  const QImage HelpPicture(BuiltResources + u"/toolbar_help.png"_s);
  ASSERT_FALSE(HelpPicture.isNull()) << "no toolbar_help.png in " << BuiltResources.toStdString();
  TOwnXServer Screen;
  ASSERT_FALSE(Screen.Display.isEmpty()) << "Xvfb (package xvfb) did not start";
  // The dealer's click goes to that server (for this test only).
  const TRestoredVariable DisplayVariable("DISPLAY");
  qputenv("DISPLAY", Screen.Display.toLatin1());
  ASSERT_TRUE(XTestInput::Available());

  const QString PidFile = HomePath(u"opener.pid"_s);
  QProcessEnvironment Env;
  ASSERT_NO_FATAL_FAILURE(PrepareProgram(Env, HomePath(u"run"_s), Screen, PidFile));

  QProcess Program;
  Program.setProcessEnvironment(Env);
  Program.setProcessChannelMode(QProcess::SeparateChannels);
  Program.setChildProcessModifier(AsADesktopStartsIt);
  QString Output, Errors;
  const auto Read = [&] {
    Output += QString::fromUtf8(Program.readAllStandardOutput());
    Errors += QString::fromUtf8(Program.readAllStandardError());
  };
  const auto Report = [&] {
    Read();
    return (u"--- program's output:\n"_s + Output + u"--- its error output:\n"_s + Errors.right(4000)).toStdString();
  };
  QList<qint64> Helpers;
  const auto Cleanup = qScopeGuard([&] {
    if (Program.state() != QProcess::NotRunning) {
      Program.kill();
      Program.waitForFinished(30000);
    }
    // What an earlier fault would have left running.
    for (const qint64 Pid : Helpers) KillAndWait(Pid);
  });
  Program.start(QStringLiteral(VARNOK_PROGRAM), {});
  ASSERT_TRUE(Program.waitForStarted(30000));
  const qint64 ProgramPid = Program.processId();

  // The window is up with its browser: the engine's helpers run, the
  // toolbar shows "Hilfe".
  std::optional<QPoint> Help;
  QElapsedTimer T;
  T.start();
  while (T.elapsed() < 90000 && Program.state() == QProcess::Running) {
    Program.waitForReadyRead(100);
    Read();
    if (!Output.contains(u"WINDOW READY"_s)) continue;
    Helpers = DescendantsNamed(ProgramPid, u"QtWebEngineProc"_s);
    if (Helpers.isEmpty()) continue;
    Help = FindPicture(Screen.Grab(), HelpPicture);
    if (Help) break;
  }
  ASSERT_FALSE(Helpers.isEmpty()) << "no web engine helper runs\n" << Report();
  ASSERT_TRUE(Help.has_value()) << "\"Hilfe\" is not on the screen\n" << Report();

  ASSERT_TRUE(XTestInput::ClickAt(*Help));
  const qint64 Opener = WaitForStandIn(PidFile, [&] { Read(); });
  ASSERT_GT(Opener, 0) << "\"Hilfe\" started no opener\n" << Report();
  FLeft << Opener;
  QStringList Open;
  for (const int Number : Descriptors(Opener)) Open << QString::number(Number);
  std::printf("the opener (pid %lld): descriptors %s, SigBlk %s, SigIgn %s\n", static_cast<long long>(Opener),
              qPrintable(Open.join(u' ')), qPrintable(StatusField(Opener, u"SigBlk"_s).value_or(u"?"_s)),
              qPrintable(StatusField(Opener, u"SigIgn"_s).value_or(u"?"_s)));
  EXPECT_TRUE(StartedClean(Opener, true, ProgramPid));
  // The environment the program was given, not what it set for itself (its
  // sound back end).
  const QList<QByteArray> OpenerEnvironment = EnvironmentOf(Opener);
  EXPECT_FALSE(std::any_of(OpenerEnvironment.begin(), OpenerEnvironment.end(),
                           [](const QByteArray& AVariable) { return AVariable.startsWith("QT_MEDIA_BACKEND="); }))
      << "the program's own choice of its sound back end is handed on";

  // The helpers as the end comes (the engine may have started more).
  Helpers = DescendantsNamed(ProgramPid, u"QtWebEngineProc"_s);
  ASSERT_FALSE(Helpers.isEmpty()) << Report();
  ASSERT_EQ(::kill(pid_t(ProgramPid), SIGTERM), 0);
  T.restart();
  while (Program.state() != QProcess::NotRunning && T.elapsed() < 60000) {
    Program.waitForFinished(100);
    Read();
  }
  ASSERT_EQ(Program.state(), QProcess::NotRunning) << "the program did not end on SIGTERM\n" << Report();
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit) << Report();

  // From the program's end: its helpers end within 2 s (they go as soon as
  // their sockets close), while the opener's stand-in still runs.
  T.restart();
  QList<qint64> Left = Helpers;
  while (!Left.isEmpty() && T.elapsed() < 2000) {
    std::this_thread::sleep_for(10ms);
    Left.removeIf([](qint64 APid) { return Ended(APid); });
  }
  std::printf("engine helpers %s; %d of %d still running %lld ms after the program's end\n",
              Left.isEmpty() ? "ended" : "live on", int(Left.size()), int(Helpers.size()),
              static_cast<long long>(T.elapsed()));
  QStringList Names;
  for (const qint64 Pid : Left) Names << u"%1"_s.arg(Pid);
  EXPECT_TRUE(Left.isEmpty()) << "engine helpers still running 2 s after the program's end: "
                              << Names.join(u", "_s).toStdString();
  EXPECT_FALSE(Ended(Opener)) << "the opener's stand-in has ended";
}

// Started with its standard output, its error output or both closed (as
// some launchers and scripts start programs), the program shows its window
// with its browser and ends in order on one SIGTERM. A closed channel would
// otherwise be the next file the program opens: the X connection, into which
// its start lines and the engine's messages would then be written.
TEST_F(LaunchedPrograms, WithItsOutputOrErrorClosedTheProgramShowsItsWindowAndEndsOnOneSIGTERM) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the program runs with its browser in the normal build only";
#endif
  ASSERT_FALSE(BuiltResources.isEmpty()) << "VARNOK_RESOURCES is not set";
  const QImage HelpPicture(BuiltResources + u"/toolbar_help.png"_s);
  ASSERT_FALSE(HelpPicture.isNull()) << "no toolbar_help.png in " << BuiltResources.toStdString();
  TOwnXServer Screen;
  ASSERT_FALSE(Screen.Display.isEmpty()) << "Xvfb (package xvfb) did not start";

  int Row = 0;
  for (const char* Closed : {">&- 2>&-", ">&-", "2>&-"}) {
    SCOPED_TRACE(Closed);
    ++Row;
    QProcessEnvironment Env;
    ASSERT_NO_FATAL_FAILURE(
        PrepareProgram(Env, HomePath(u"closed-%1"_s.arg(Row)), Screen, HomePath(u"closed-%1.pid"_s.arg(Row))));
    QProcess Program;
    Program.setProcessEnvironment(Env);
    Program.setProcessChannelMode(QProcess::SeparateChannels);
    Program.setChildProcessModifier(AsADesktopStartsIt);
    const auto Cleanup = qScopeGuard([&] {
      if (Program.state() != QProcess::NotRunning) {
        Program.kill();
        Program.waitForFinished(30000);
      }
    });
    // The shell closes them and becomes the program.
    Program.start(u"/bin/sh"_s, {u"-c"_s, u"exec \"$0\" "_s + QLatin1String(Closed), QStringLiteral(VARNOK_PROGRAM)});
    ASSERT_TRUE(Program.waitForStarted(30000));
    const qint64 ProgramPid = Program.processId();

    // Its window, with the toolbar's "Hilfe", on the screen.
    std::optional<QPoint> Help;
    QElapsedTimer T;
    T.start();
    while (!Help && T.elapsed() < 90000 && Program.state() == QProcess::Running) {
      Program.waitForFinished(250);
      Program.readAll();
      Help = FindPicture(Screen.Grab(), HelpPicture);
    }
    ASSERT_EQ(Program.state(), QProcess::Running) << "the program ended: " << Program.exitCode();
    ASSERT_TRUE(Help.has_value()) << "no window with \"Hilfe\" after " << T.elapsed() << " ms";

    ASSERT_EQ(::kill(pid_t(ProgramPid), SIGTERM), 0);
    T.restart();
    while (Program.state() != QProcess::NotRunning && T.elapsed() < 60000) {
      Program.waitForFinished(100);
      Program.readAll();
    }
    ASSERT_EQ(Program.state(), QProcess::NotRunning) << "the program did not end on one SIGTERM";
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);
  }
}

// One start of the program with its descriptor AChannel the writing end of a
// pipe whose reader has gone before the start (AGoneAtStart) or after the
// first line, on AScreen; its window shows, and it ends in order on one
// SIGTERM.
void RunWithAGoneReader(int AChannel, bool AGoneAtStart, const TOwnXServer& AScreen, const QImage& AHelpPicture,
                        const QString& AHome, const QString& APidFile) {
  const QString Case = u"%1 a pipe whose reader has gone %2"_s.arg(
      AChannel == STDOUT_FILENO ? u"output"_s : u"error output"_s,
      AGoneAtStart ? u"before the start"_s : u"after the first line"_s);
  QProcessEnvironment Env;
  ASSERT_NO_FATAL_FAILURE(PrepareProgram(Env, AHome, AScreen, APidFile));
  // The pipe: the test holds its reading end (closed on the program's exec),
  // the program gets its writing end on the channel.
  int Pipe[2] = {-1, -1};
  ASSERT_EQ(::pipe2(Pipe, O_CLOEXEC), 0) << std::strerror(errno);
  const auto ClosePipe = qScopeGuard([&Pipe] {
    for (int& End : Pipe)
      if (End >= 0) ::close(std::exchange(End, -1));
  });
  QProcess Program;
  Program.setProcessEnvironment(Env);
  Program.setProcessChannelMode(QProcess::SeparateChannels);
  const int Writer = Pipe[1];
  Program.setChildProcessModifier([Writer, AChannel] {
    AsADesktopStartsIt();
    // dup2 leaves the copy open across the exec.
    if (::dup2(Writer, AChannel) < 0) ::_exit(126);
  });
  // What the other channel says, for the report.
  QString Other;
  const auto Read = [&] {
    Other += QString::fromUtf8(AChannel == STDOUT_FILENO ? Program.readAllStandardError()
                                                         : Program.readAllStandardOutput());
  };
  const auto Report = [&] {
    Read();
    return (u"--- the program's other channel:\n"_s + Other.right(4000)).toStdString();
  };
  const auto Cleanup = qScopeGuard([&] {
    if (Program.state() != QProcess::NotRunning) {
      Program.kill();
      Program.waitForFinished(30000);
    }
  });
  if (AGoneAtStart) ::close(std::exchange(Pipe[0], -1));
  Program.start(QStringLiteral(VARNOK_PROGRAM), {});
  ASSERT_TRUE(Program.waitForStarted(30000));
  ::close(std::exchange(Pipe[1], -1));
  const qint64 ProgramPid = Program.processId();

  QElapsedTimer T;
  T.start();
  if (!AGoneAtStart) {
    // The first line, then the reader goes.
    QByteArray First;
    while (!First.contains('\n') && T.elapsed() < 60000 && Program.state() == QProcess::Running) {
      pollfd P{Pipe[0], POLLIN, 0};
      if (::poll(&P, 1, 100) <= 0) {
        Program.waitForFinished(0);
        Read();
        continue;
      }
      char Buffer[4096];
      const ssize_t N = ::read(Pipe[0], Buffer, sizeof Buffer);
      if (N <= 0) break;
      First.append(Buffer, N);
    }
    ASSERT_TRUE(First.contains('\n')) << "no first line on the pipe\n" << Report();
    std::printf("%s: the first line \"%s\", then the reader goes\n", qPrintable(Case),
                First.left(First.indexOf('\n')).constData());
    if (AChannel == STDOUT_FILENO) {
      EXPECT_TRUE(First.startsWith("Varnok Zuro ")) << First.toStdString();
    }
    ::close(std::exchange(Pipe[0], -1));
  }

  // Its window, with the toolbar's "Hilfe", on the screen.
  std::optional<QPoint> Help;
  while (!Help && T.elapsed() < 90000 && Program.state() == QProcess::Running) {
    Program.waitForFinished(250);
    Read();
    Help = FindPicture(AScreen.Grab(), AHelpPicture);
  }
  ASSERT_EQ(Program.state(), QProcess::Running)
      << "the program ended: " << (Program.exitStatus() == QProcess::CrashExit ? "signal " : "exit code ")
      << Program.exitCode() << "\n"
      << Report();
  ASSERT_TRUE(Help.has_value()) << "no window with \"Hilfe\" after " << T.elapsed() << " ms\n" << Report();

  ASSERT_EQ(::kill(pid_t(ProgramPid), SIGTERM), 0);
  T.restart();
  while (Program.state() != QProcess::NotRunning && T.elapsed() < 60000) {
    Program.waitForFinished(100);
    Read();
  }
  ASSERT_EQ(Program.state(), QProcess::NotRunning) << "the program did not end on one SIGTERM\n" << Report();
  std::printf("%s: %s %d\n", qPrintable(Case), Program.exitStatus() == QProcess::CrashExit ? "signal" : "exit code",
              Program.exitCode());
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit)
      << "the program was ended by signal " << Program.exitCode() << "\n"
      << Report();
  EXPECT_EQ(Program.exitCode(), 0) << Report();
  if (AChannel == STDERR_FILENO) {
    // Its start lines and markers on the output it was given.
    EXPECT_TRUE(Other.contains(u"WINDOW READY"_s)) << Report();
    EXPECT_TRUE(Other.contains(u"SIGNAL CLOSE"_s)) << Report();
  }
}

// Started with its standard output or its error output a pipe whose reader
// has gone (`varnok | less`, the pager quit before the program's first line
// or after it), the program shows its window with its browser and ends in
// order on one SIGTERM: a line it writes there is lost, and it goes on. The
// window is looked for on the screen, the other channel is read for the
// report. With the reader gone after the first line, the program still
// writes there (its start lines, its test markers "WINDOW READY" and, on
// the SIGTERM, "SIGNAL CLOSE").
TEST_F(LaunchedPrograms, WithItsOutputOrErrorAPipeWhoseReaderHasGoneTheProgramShowsItsWindowAndEndsOnOneSIGTERM) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the program runs with its browser in the normal build only";
#endif
  ASSERT_FALSE(BuiltResources.isEmpty()) << "VARNOK_RESOURCES is not set";
  const QImage HelpPicture(BuiltResources + u"/toolbar_help.png"_s);
  ASSERT_FALSE(HelpPicture.isNull()) << "no toolbar_help.png in " << BuiltResources.toStdString();
  TOwnXServer Screen;
  ASSERT_FALSE(Screen.Display.isEmpty()) << "Xvfb (package xvfb) did not start";

  const struct {
    int Channel;       // the program's descriptor that is the pipe
    bool GoneAtStart;  // the reader has gone before the start; else after the first line
  } Rows[] = {{STDOUT_FILENO, true}, {STDOUT_FILENO, false}, {STDERR_FILENO, true}, {STDERR_FILENO, false}};
  int Row = 0;
  for (const auto& R : Rows) {
    SCOPED_TRACE(u"%1 a pipe whose reader has gone %2"_s
                     .arg(R.Channel == STDOUT_FILENO ? u"output"_s : u"error output"_s,
                          R.GoneAtStart ? u"before the start"_s : u"after the first line"_s)
                     .toStdString());
    ++Row;
    RunWithAGoneReader(R.Channel, R.GoneAtStart, Screen, HelpPicture, HomePath(u"pipe-%1"_s.arg(Row)),
                       HomePath(u"pipe-%1.pid"_s.arg(Row)));
  }
}

}  // namespace
