// The programs that the program starts, by its own code or by a library it
// uses, start with SIGTERM, SIGHUP and SIGINT unblocked, although the
// program keeps them blocked in every thread but the one that takes them.
// A child that inherited the block would never end on the SIGTERM of a
// log-out and would outlive the program.
//
//  - varnok-child-starts (tests/gui/child-starts), built on the program's own
//    units for the close signals and linked as the program is, blocks the
//    three as the program does and starts `sleep` in each way a process is
//    made here: fork with an exec by system call, vfork with execv,
//    posix_spawn, posix_spawnp with a mask of the caller's own, GLib's spawn
//    by fork and by posix_spawn, QProcess; fork with the blocked mask saved
//    before it put back and then execl, execlp, fexecve or execveat; vfork
//    with execle; system (on a thread of its own) and popen. Each child has
//    the three unblocked in /proc/<pid>/status and ends on SIGTERM, and has
//    SIGPIPE in its default handling (neither blocked, ignored nor caught),
//    which the starter catches as the program does, also after it has set
//    it to be ignored as a library may (GLib's GIO); once its
//    standard input closes, the starter ends and leaves no child behind. A
//    popen before the handling of the three is installed leaves them blocked
//    (its shell shows them so): a signal then waits for the handler instead
//    of ending the process by its default action.
//  - The program itself runs on a fresh home of the test's own, on an X
//    display of the test's own and without a session bus, as a desktop
//    session starts it (the three in their default state, none blocked):
//    libdbus launches a bus for it (dbus-launch, dbus-daemon); each process
//    it starts has the three unblocked and ends on SIGTERM.

#include "ProgramRunTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <chrono>
#include <csignal>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include <signal.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// SIGTERM, SIGHUP and SIGINT as bits of the masks in /proc/<pid>/status.
constexpr quint64 CloseSignalBits = (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1)) | (1ull << (SIGINT - 1));
// SIGPIPE as a bit of those masks.
constexpr quint64 PipeSignalBit = 1ull << (SIGPIPE - 1);
// How long a child may take to end after its SIGTERM.
constexpr int EndBoundMs = 5000;

// A mask of /proc/<pid>/status ("SigBlk", "SigIgn", "SigCgt"); none once
// the process has gone.
std::optional<quint64> SignalMask(qint64 APid, const QString& AField) {
  const std::optional<QString> Field = StatusField(APid, AField);
  if (!Field) return std::nullopt;
  return Field->toULongLong(nullptr, 16);
}

std::optional<quint64> BlockedMask(qint64 APid) {
  return SignalMask(APid, u"SigBlk"_s);
}

bool EndsWithin(qint64 APid, int AMs) {
  QElapsedTimer T;
  T.start();
  while (!Ended(APid)) {
    if (T.elapsed() >= AMs) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The processes whose environment holds AMarker ("NAME=value"), but for
// AExcept.
QList<qint64> ProcessesWithMarker(const QByteArray& AMarker, qint64 AExcept) {
  QList<qint64> Found;
  for (const QString& Entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool IsNumber = false;
    const qint64 Pid = Entry.toLongLong(&IsNumber);
    if (!IsNumber || Pid == AExcept) continue;
    if (ReadTestFile(u"/proc/%1/environ"_s.arg(Pid)).split('\0').contains(AMarker) && !Ended(Pid)) Found << Pid;
  }
  return Found;
}

QString Hex(quint64 AValue) {
  return QString::number(AValue, 16).rightJustified(16, QLatin1Char('0'));
}

class ChildSignalMask : public TProgramRunTest {
protected:
  void TearDown() override {
    // What the checks left running (a child that did not end on its SIGTERM).
    for (const qint64 Pid : FLeft)
      if (!Ended(Pid)) ::kill(pid_t(Pid), SIGKILL);
    if (Program.state() != QProcess::NotRunning) {
      Program.closeWriteChannel();
      ::kill(pid_t(Program.processId()), SIGTERM);
      if (!Program.waitForFinished(30000)) Program.kill();
      Program.waitForFinished(10000);
    }
    FScreen.reset();
    TProgramRunTest::TearDown();
  }

  // The program's environment on a fresh home of its own.
  QProcessEnvironment FreshHomeEnvironment() {
    QProcessEnvironment Env = ProgramEnvironment();
    EXPECT_TRUE(PutProgramHome(Env, HomePath(u"run"_s)));
    return Env;
  }

  // Starts the program as a desktop session does: the three signals and
  // SIGPIPE in their default state and unblocked, whatever the test run left
  // them in.
  void StartProgram(const QString& AProgram, const QStringList& AArguments, const QProcessEnvironment& AEnv) {
    Program.setProcessEnvironment(AEnv);
    Program.setProcessChannelMode(QProcess::SeparateChannels);
    Program.setChildProcessModifier([] {
      for (const int S : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) ::signal(S, SIG_DFL);
      sigset_t None;
      sigemptyset(&None);
      ::sigprocmask(SIG_SETMASK, &None, nullptr);
    });
    Program.start(AProgram, AArguments);
    ASSERT_TRUE(Program.waitForStarted(30000));
  }

  std::string ProgramReport() {
    return (u"--- program's output:\n"_s + QString::fromUtf8(Program.readAllStandardOutput()) +
            u"--- program's error output:\n"_s + QString::fromUtf8(Program.readAllStandardError()).right(4000))
        .toStdString();
  }

  // The program's main thread keeps the three blocked: what a child would
  // inherit without the program's care.
  void ExpectProgramBlocksThem() {
    const std::optional<quint64> Mask = BlockedMask(Program.processId());
    ASSERT_TRUE(Mask.has_value()) << ProgramReport();
    EXPECT_EQ(*Mask & CloseSignalBits, CloseSignalBits) << "the program's main thread: SigBlk " << Hex(*Mask).toStdString();
  }

  // The program catches SIGPIPE (a write whose reader has gone fails
  // instead of ending it): what a child would inherit, were it ignored.
  void ExpectProgramCatchesPipeSignal() {
    const std::optional<quint64> Caught = SignalMask(Program.processId(), u"SigCgt"_s);
    const std::optional<quint64> Ignored = SignalMask(Program.processId(), u"SigIgn"_s);
    ASSERT_TRUE(Caught && Ignored) << ProgramReport();
    EXPECT_NE(*Caught & PipeSignalBit, 0u) << "SIGPIPE not caught: SigCgt " << Hex(*Caught).toStdString();
    EXPECT_EQ(*Ignored & PipeSignalBit, 0u) << "SIGPIPE ignored: SigIgn " << Hex(*Ignored).toStdString();
  }

  // A child of the program has SIGPIPE in its default handling: neither
  // blocked, ignored nor caught (its program, `sleep`, catches none).
  void ExpectPipeSignalDefault(qint64 APid, const QString& AWhat) {
    SCOPED_TRACE((AWhat + u" (pid %1)"_s.arg(APid)).toStdString());
    for (const QString& Field : {u"SigBlk"_s, u"SigIgn"_s, u"SigCgt"_s}) {
      const std::optional<quint64> Mask = SignalMask(APid, Field);
      ASSERT_TRUE(Mask.has_value()) << "the child has gone";
      EXPECT_EQ(*Mask & PipeSignalBit, 0u) << "SIGPIPE in " << Field.toStdString() << " " << Hex(*Mask).toStdString();
    }
  }

  // A child of the program: its mask has none of the three.
  void ExpectUnblocked(qint64 APid, const QString& AWhat) {
    SCOPED_TRACE((AWhat + u" (pid %1)"_s.arg(APid)).toStdString());
    FLeft << APid;
    const std::optional<quint64> Mask = BlockedMask(APid);
    ASSERT_TRUE(Mask.has_value()) << "the child has gone";
    std::printf("%s: SigBlk %s\n", qPrintable(AWhat), qPrintable(Hex(*Mask)));
    EXPECT_EQ(*Mask & CloseSignalBits, 0u) << "SigBlk " << Hex(*Mask).toStdString();
  }
  // It ends within the bound after a SIGTERM.
  void ExpectEndsOnTerm(qint64 APid, const QString& AWhat) {
    SCOPED_TRACE((AWhat + u" (pid %1)"_s.arg(APid)).toStdString());
    FLeft << APid;
    ASSERT_EQ(::kill(pid_t(APid), SIGTERM), 0);
    EXPECT_TRUE(EndsWithin(APid, EndBoundMs)) << "still running " << EndBoundMs << " ms after SIGTERM";
  }

  QList<qint64> FLeft;
  std::unique_ptr<TOwnXServer> FScreen;
};

TEST_F(ChildSignalMask, EveryWayOfStartingAProgramLeavesTheCloseSignalsUnblocked) {
  const QString List = HomePath(u"children.txt"_s);
  ASSERT_NO_FATAL_FAILURE(
      StartProgram(QStringLiteral(VARNOK_CHILD_STARTS_PROGRAM), {List}, QProcessEnvironment::systemEnvironment()));

  // The list appears once every child has been started.
  QElapsedTimer T;
  T.start();
  while (!QFile::exists(List) && Program.state() == QProcess::Running && T.elapsed() < 60000)
    Program.waitForFinished(50);
  ASSERT_TRUE(QFile::exists(List)) << ProgramReport();
  QMap<QString, qint64> Children;
  QByteArray MaskBeforeHandling;
  for (const QByteArray& Line : ReadTestFile(List).split('\n')) {
    const QList<QByteArray> Fields = Line.split(' ');
    if (Fields.size() == 2) Children.insert(QString::fromLatin1(Fields[0]), Fields[1].toLongLong());
    if (Fields.size() == 3 && Fields[0] == "mask" && Fields[1] == "popen-before-handling") MaskBeforeHandling = Fields[2];
  }
  // Before the program's handler of the three exists, popen leaves them
  // blocked: a signal in that moment waits for the handler instead of ending
  // the program by its default action.
  {
    bool Ok = false;
    const qulonglong Mask = MaskBeforeHandling.toULongLong(&Ok, 16);
    ASSERT_TRUE(Ok) << "no mask of the shell started before the handling: " << ReadTestFile(List).toStdString();
    for (const int S : {SIGTERM, SIGHUP, SIGINT})
      EXPECT_NE(Mask & (1ULL << (S - 1)), 0ULL) << "signal " << S << " unblocked before the handling: "
                                                << MaskBeforeHandling.constData();
  }
  for (const qint64 Pid : Children)
    if (Pid > 0) FLeft << Pid;
  ASSERT_NO_FATAL_FAILURE(ExpectProgramBlocksThem());
  ASSERT_NO_FATAL_FAILURE(ExpectProgramCatchesPipeSignal());

  // A child runs `sleep` once its exec is done (a child of fork may still be
  // on its way there).
  const QString Sleep = QFileInfo(u"/bin/sleep"_s).canonicalFilePath();
  const auto RunsSleep = [&Sleep](qint64 APid) {
    return QFileInfo(u"/proc/%1/exe"_s.arg(APid)).canonicalFilePath() == Sleep;
  };
  const auto CheckChild = [&](const QString& AWay) {
    const qint64 Pid = Children.value(AWay, -1);
    ASSERT_GT(Pid, 0) << "not started\n" << ReadTestFile(List).toStdString();
    QElapsedTimer Exec;
    Exec.start();
    while (!RunsSleep(Pid) && !Ended(Pid) && Exec.elapsed() < 10000) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(RunsSleep(Pid)) << "pid " << Pid << " does not run " << Sleep.toStdString();
    ExpectUnblocked(Pid, AWay);
    ExpectPipeSignalDefault(Pid, AWay);
    ExpectEndsOnTerm(Pid, AWay);
  };
  const char* const Ways[] = {
      // the fork handler, the exec and spawn functions' own definitions
      "fork", "vfork", "posix_spawn", "posix_spawnp-with-mask", "g_spawn-fork", "g_spawn-posix_spawn", "QProcess",
      // exec functions whose C library versions call its internal exec
      "fork-saved-mask-execl", "vfork-execle", "fork-saved-mask-execlp", "fork-saved-mask-fexecve",
      "fork-saved-mask-execveat",
      // the C library's internal spawn
      "system", "popen"};
  for (const char* Way : Ways) {
    SCOPED_TRACE(Way);
    CheckChild(QString::fromLatin1(Way));
  }
  EXPECT_EQ(Children.size(), qsizetype(std::size(Ways))) << ReadTestFile(List).toStdString();
  ASSERT_EQ(Program.state(), QProcess::Running) << ProgramReport();

  // Its standard input closed, the starter ends, and no child of it is left
  // (one that outlived its SIGTERM above is killed there).
  Program.closeWriteChannel();
  ASSERT_TRUE(Program.waitForFinished(30000)) << ProgramReport();
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit) << ProgramReport();
  EXPECT_EQ(Program.exitCode(), 0) << ProgramReport();
  FLeft.clear();
  for (const auto& [Way, Pid] : Children.asKeyValueRange())
    if (Pid > 0 && RunsSleep(Pid)) {
      ADD_FAILURE() << Way.toStdString() << ": pid " << Pid << " still runs after the starter's end";
      FLeft << Pid;
    }
}

TEST_F(ChildSignalMask, TheSessionBusThatLibdbusLaunchesOnTheDisplayEndsOnSIGTERM) {
  // An X display of the test's own: dbus-launch finds no bus on it.
  FScreen = std::make_unique<TOwnXServer>();
  ASSERT_FALSE(FScreen->Display.isEmpty()) << "Xvfb (package xvfb) did not start";

  // Every process of this run carries the marker in its environment, also
  // one that a daemon's double fork gave away to another parent.
  const QByteArray Marker = "VARNOK_CHILD_MASK_RUN=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
  QProcessEnvironment Env = FreshHomeEnvironment();
  Env.insert(u"DISPLAY"_s, FScreen->Display);
  Env.insert(QString::fromLatin1(Marker.left(Marker.indexOf('='))), QString::fromLatin1(Marker.mid(Marker.indexOf('=') + 1)));
  Env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
  ASSERT_NO_FATAL_FAILURE(StartProgram(QStringLiteral(VARNOK_PROGRAM), {}, Env));

  // libdbus launches the bus as the program asks for its session bus at the
  // start (the desktop's notifications and appearance).
  const auto Named = [](const QList<qint64>& APids, const QString& AName) {
    QList<qint64> Out;
    for (const qint64 Pid : APids)
      if (StatusField(Pid, u"Name"_s) == AName) Out << Pid;
    return Out;
  };
  QList<qint64> Started;
  QElapsedTimer T;
  T.start();
  while (Program.state() == QProcess::Running && T.elapsed() < 60000) {
    Started = ProcessesWithMarker(Marker, Program.processId());
    if (!Named(Started, u"dbus-daemon"_s).isEmpty()) break;
    Program.waitForFinished(100);
  }
  FLeft << Started;
  ASSERT_FALSE(Named(Started, u"dbus-daemon"_s).isEmpty()) << "no session bus was launched\n" << ProgramReport();
  ASSERT_NO_FATAL_FAILURE(ExpectProgramBlocksThem());
  // dbus-launch stays beside the bus it started (it watches the display).
  EXPECT_FALSE(Named(Started, u"dbus-launch"_s).isEmpty());
  for (const qint64 Pid : Started) {
    const QString Name = StatusField(Pid, u"Name"_s).value_or(u"?"_s);
    // The bus and its launcher stay; a short-lived step of the launch (a
    // fork on its way to its exec) may have ended since it was seen.
    if (Name != u"dbus-daemon"_s && Name != u"dbus-launch"_s && !BlockedMask(Pid)) continue;
    ExpectUnblocked(Pid, Name);
  }
  // The bus first, then what launched it (which may end with its bus), then
  // whatever else the start started.
  for (const qint64 Pid : Named(Started, u"dbus-daemon"_s)) ExpectEndsOnTerm(Pid, u"dbus-daemon"_s);
  for (const qint64 Pid : Named(Started, u"dbus-launch"_s))
    if (!Ended(Pid)) ExpectEndsOnTerm(Pid, u"dbus-launch"_s);
  for (const qint64 Pid : ProcessesWithMarker(Marker, Program.processId()))
    if (!Ended(Pid)) ExpectEndsOnTerm(Pid, StatusField(Pid, u"Name"_s).value_or(u"?"_s));
}

}  // namespace
