// The program's end: a log-out or shut-down (SIGTERM, SIGHUP, SIGINT)
// closes the running program as "Beenden" does, without the question, with
// the daily backup and the window's frame; a second signal ends it at once;
// the end keeps its bound with standard error unread; a print still being
// sent at the end is waited for within that bound or reported as cut off.
// A second signal ends the program at once even while the window thread
// sits in an uninterruptible wait (as in the fdatasync of the close's
// backup), and a signal after the main routine has returned still ends the
// process at once with its last log lines.
//
// The program runs in a child process: this test's own executable started
// again on the same test, with VARNOK_ORDERLY_END_ROLE naming what it is to
// do there. The child is the program as its main routine runs it (RunMain,
// then EndProgramProcess, with the program's log writer), on a home of its
// own, its result stream polling the stand-in data server
// (tools/fake-dataserver) that this side runs. This side sends the signals
// as a desktop does, reads what the child prints and looks at its files.

#include "app/KTV.App.CloseSequence.h"
#include "app/KTV.App.ReportData.h"
#include "app/uDMMain.h"
#include "core/CodeSiteLogging.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "core/KTV.Log.Writer.h"
#include "core/KTV.Paths.h"
#include "engine/KTV.Data.Handling.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Forms.Report.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Base.h"
#include "../app/ReportTestSupport.h"
#include "ProgramRunTestSupport.h"
#include "WarningCapture.h"
#include "main/main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const char* const RoleVariable = "VARNOK_ORDERLY_END_ROLE";
const char* const DataServerVariable = "VARNOK_ORDERLY_END_DATASERVER";
const char* const AccountVariable = "VARNOK_ORDERLY_END_ACCOUNT";
const char* const AskVariable = "VARNOK_ORDERLY_END_ASK";
// "signal": once the close runs the window thread stalls in an
// uninterruptible wait; "own": the program starts the close itself once it
// streams (no signal), and then stalls the same way.
const char* const StallVariable = "VARNOK_ORDERLY_END_STALL";
// How long the window thread stalls.
constexpr int StallMs = 8000;

// The end's bound (ProcessEndBoundMs), written out: the end is measured
// against the bound the program was given, not against whatever it now says.
constexpr qint64 EndBoundMs = 2000;
// What a loaded two-core machine adds to the end beyond its waits: the
// window and the data module freed, the process's own exit.
constexpr qint64 EndMarginMs = 1000;
// From the signal to the end of the process: the close's own waits (the
// account server's answer at most 2 s, 500 ms after it), its backup and the
// end's bound. A close that waits for the dealer never ends.
constexpr qint64 CloseBoundMs = 6000;

qint64 MonotonicMs() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return qint64(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

void PrintLine(const QString& ALine) {
  std::printf("%s\n", ALine.toUtf8().constData());
  std::fflush(stdout);
}

// Should anything in the child hang for good, it ends with code 4.
void StartWatchdog() {
  std::thread([] {
    std::this_thread::sleep_for(120s);
    std::_Exit(4);
  }).detach();
}

// A data server address that takes connections and never answers: the
// kernel completes them, nobody accepts them.
class TSilentServer {
public:
  TSilentServer() {
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t L = sizeof A;
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&A), L) == 0 && ::listen(FSocket, 64) == 0 &&
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&A), &L) == 0)
      Port = ntohs(A.sin_port);
  }
  ~TSilentServer() { ::close(FSocket); }
  int Port = 0;

private:
  int FSocket = -1;
};

// The stand-in data server, a program of the build tree beside the
// program's own; every request line goes to a log file.
class TStandInDataServer {
public:
  explicit TStandInDataServer(const QString& ALogFile) : FLogFile(ALogFile) {
    const QString Exe = QFileInfo(QStringLiteral(VARNOK_PROGRAM)).dir().absoluteFilePath(
        QStringLiteral("../tools/fake-dataserver/fake-dataserver"));
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
    FProcess.start(Exe, {u"--port"_s, u"0"_s, u"--log"_s, ALogFile});
    QString Out;
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < 30000 && FProcess.state() != QProcess::NotRunning) {
      FProcess.waitForReadyRead(100);
      Out += QString::fromUtf8(FProcess.readAllStandardOutput());
      if (const qsizetype At = Out.indexOf(u"LISTENING "_s); At >= 0 && Out.indexOf(QLatin1Char('\n'), At) > 0) {
        Port = Out.mid(At + 10, Out.indexOf(QLatin1Char('\n'), At) - At - 10).trimmed().toInt();
        break;
      }
    }
  }
  ~TStandInDataServer() {
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) FProcess.kill();
    FProcess.waitForFinished(10000);
  }
  // The GETDATA requests it has had so far.
  int Requests() const { return int(ReadTestFile(FLogFile).count("cmd=GETDATA")); }
  int Port = 0;

private:
  QString FLogFile;
  QProcess FProcess;
};

// Holds the calling thread in an uninterruptible wait for AMs, as the
// fdatasync of a large backup does: the parent of a vfork waits for its
// child without taking signals other than SIGKILL until the child is gone.
void StallUninterruptibly(int AMs) {
  const pid_t Child = ::vfork();
  if (Child == 0) {
    timespec T{AMs / 1000, (AMs % 1000) * 1000000L};
    ::syscall(SYS_nanosleep, &T, nullptr);
    ::_exit(0);
  }
  if (Child > 0) ::waitpid(Child, nullptr, 0);
}

// Whether ASignal is pending for the process APid as a whole (sent, not yet
// taken by any of its threads).
bool SignalPending(qint64 APid, int ASignal) {
  const QString Status = QString::fromUtf8(ReadTestFile(u"/proc/%1/status"_s.arg(APid)));
  for (const QString& L : Status.split(QLatin1Char('\n')))
    if (L.startsWith(u"ShdPnd:"_s)) return (L.mid(7).trimmed().toULongLong(nullptr, 16) >> (ASignal - 1)) & 1;
  return false;
}

QMessageBox* OpenMessageBox() {
  for (QWidget* Top : QApplication::topLevelWidgets())
    if (auto* Box = qobject_cast<QMessageBox*>(Top); Box && Box->isVisible()) return Box;
  return nullptr;
}

// Signs in as soon as the window asks for the sign-in form (no form is
// shown), with one active car search, so that the start-up starts the
// result stream and the stream polls the data server. With AAsk the dealer
// then closes the window and leaves its question open ("QUESTION OPEN").
class TAutoSignIn final : public ISignInSheet {
public:
  explicit TAutoSignIn(bool AAsk) : FAsk(AAsk) {}
  QWidget* CreateSignInForm() override {
    QTimer::singleShot(0, [this] {
      TDMMain* DM = DMMain();
      if (!DM) return;
      TKFZSearchEntry Search;
      Search.IsActive = true;
      Search.CarLabel = u"Alle"_s;
      Search.Model = u"Alle"_s;
      int ID = 0;
      if (!DM->DBHandling()->AddSearchEntry(Search, ID)) PrintLine(u"NO SEARCH"_s);
      DM->LoginOk(u"dealer"_s, u"pw"_s);
      if (!FAsk) return;
      QObject::connect(&FLook, &QTimer::timeout, [this] {
        TDMMain* M = DMMain();
        if (!M || !Main() || !Main()->Startup().Finished() || !M->DataHandling()->IsRunning()) return;
        if (!FAsked) {
          FAsked = true;
          Main()->close();
        }
        if (OpenMessageBox()) {
          FLook.stop();
          PrintLine(u"QUESTION OPEN"_s);
        }
      });
      FLook.start(20);
    });
    return nullptr;
  }
  void DoInit(QWidget*, TStandEntry*) override {}

private:
  bool FAsk;
  bool FAsked = false;
  QTimer FLook;
};

// A named pipe as the print's output file: the print hangs in opening it
// until a reader comes (a print service that does not take the job).
// ReadFrom reads it on a thread of its own, from AStartMs (steady clock) on,
// until the print has closed it; WriterClosed tells, without reading,
// whether the print has closed it by now.
class TPrintFifo {
public:
  explicit TPrintFifo(const QString& APath) : FPath(APath) {
    ::unlink(QFile::encodeName(APath).constData());
    Ok = ::mkfifo(QFile::encodeName(APath).constData(), 0600) == 0;
  }
  ~TPrintFifo() {
    if (FReader.joinable()) FReader.join();
    if (const int Fd = FFd.load(); Fd >= 0) ::close(Fd);
  }
  void ReadFrom(qint64 AStartMs) {
    FReader = std::thread([this, AStartMs] {
      while (MonotonicMs() < AStartMs) std::this_thread::sleep_for(5ms);
      // Without blocking: the print may not have come to opening it yet.
      const int Fd = ::open(QFile::encodeName(FPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      FFd = Fd;
      const qint64 Until = MonotonicMs() + 30000;
      char Buffer[65536];
      while (Fd >= 0 && MonotonicMs() < Until) {
        pollfd P{Fd, POLLIN, 0};
        if (::poll(&P, 1, 100) <= 0) continue;
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N > 0) {
          Bytes += QByteArray(Buffer, N);
          continue;
        }
        // The read end sees a hang-up only once a writer has come and gone.
        if (N == 0 && (P.revents & POLLHUP)) break;
      }
    });
  }
  bool WriterClosed() const {
    const int Fd = FFd.load();
    if (Fd < 0) return false;
    pollfd P{Fd, 0, 0};
    return ::poll(&P, 1, 0) == 1 && (P.revents & POLLHUP);
  }
  void Join() {
    if (FReader.joinable()) FReader.join();
  }
  bool Ok = false;
  QByteArray Bytes;

private:
  QString FPath;
  std::atomic<int> FFd{-1};
  std::thread FReader;
};

class OrderlyEnd : public TProgramRunTest {
protected:
  void TearDown() override {
    if (Child.state() != QProcess::NotRunning) {
      Child.kill();
      Child.waitForFinished(30000);
    }
    TProgramRunTest::TearDown();
  }

  static QString Role() { return qEnvironmentVariable(RoleVariable); }

  // ---- this side

  // Starts this test again in a child process, in ARole.
  void StartChild(const QString& ARole, const QMap<QString, QString>& AExtra = {}) {
    QProcessEnvironment Env = ProgramEnvironment();
    Env.insert(QString::fromLatin1(RoleVariable), ARole);
    Env.insert(u"VARNOK_TEST_MARKERS"_s, u"1"_s);
    for (auto It = AExtra.begin(); It != AExtra.end(); ++It) Env.insert(It.key(), It.value());
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::SeparateChannels);
    const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=%1.%2"_s.arg(QString::fromLatin1(Info->test_suite_name()),
                                                QString::fromLatin1(Info->name()))});
    ChildOut.clear();
    ChildErr.clear();
  }
  // Reads the child's output until APredicate holds (true) or it has ended
  // or AMs have passed (false).
  bool ReadChildUntil(const std::function<bool()>& APredicate, int AMs = 60000) {
    QElapsedTimer T;
    T.start();
    for (;;) {
      ChildOut += QString::fromUtf8(Child.readAllStandardOutput());
      ChildErr += QString::fromUtf8(Child.readAllStandardError());
      if (APredicate()) return true;
      if (Child.state() == QProcess::NotRunning || T.elapsed() >= AMs) return false;
      Child.waitForReadyRead(50);
    }
  }
  bool ChildSaid(const QString& ALine) const { return ChildOut.split(QLatin1Char('\n')).contains(ALine); }
  // The value of the child's line "AKey <value>".
  QString ChildValue(const QString& AKey) const {
    for (const QString& L : ChildOut.split(QLatin1Char('\n')))
      if (L.startsWith(AKey + QLatin1Char(' '))) return L.mid(AKey.size() + 1).trimmed();
    return QString();
  }
  // Waits until the child has ended; then its output is all read.
  bool WaitForChildEnd(int AMs = 60000) {
    const bool Ended = Child.waitForFinished(AMs);
    ChildOut += QString::fromUtf8(Child.readAllStandardOutput());
    ChildErr += QString::fromUtf8(Child.readAllStandardError());
    return Ended;
  }
  QString ChildReport() const {
    return u"--- child's output:\n%1\n--- child's error output:\n%2"_s.arg(ChildOut, ChildErr.right(6000));
  }
  // The program folder's files of the child's home.
  QString ChildFile(const QString& ARelative) const {
    return ChildValue(u"HOME"_s) + u"/.local/share/varnok-zuro/zozodadivi/"_s + ARelative;
  }

  // Starts the signed-in program in a child and waits until its stream has
  // polled the data server. AAccountPort: the account server's port (0: the
  // default, which does not resolve).
  // With AAsk the dealer has closed the window and its question is open.
  void StartSignedInProgram(const TStandInDataServer& AServer, int AAccountPort = 0, bool AAsk = false) {
    const int RequestsBefore = AServer.Requests();
    QMap<QString, QString> Extra{{QString::fromLatin1(DataServerVariable), u"127.0.0.1:%1"_s.arg(AServer.Port)}};
    if (AAccountPort > 0) Extra.insert(QString::fromLatin1(AccountVariable), QString::number(AAccountPort));
    if (AAsk) Extra.insert(QString::fromLatin1(AskVariable), u"1"_s);
    StartChild(u"program"_s, Extra);
    ASSERT_TRUE(ReadChildUntil([this] { return ChildSaid(u"WINDOW READY"_s); })) << ChildReport().toStdString();
    ASSERT_FALSE(ChildValue(u"HOME"_s).isEmpty()) << ChildReport().toStdString();
    // Signed in and streaming: the data server hears from it.
    ASSERT_TRUE(ReadChildUntil([&] { return AServer.Requests() > RequestsBefore; }))
        << "the stream did not poll the data server\n" << ChildReport().toStdString();
    if (AAsk) { ASSERT_TRUE(ReadChildUntil([this] { return ChildSaid(u"QUESTION OPEN"_s); })) << ChildReport().toStdString(); }
  }

  // ---- the child's side

  // The program's files for a start with a position (no position question)
  // and the data server (and account server) of the environment.
  void WriteProgramFiles() {
    QByteArray Server = "[serverdata]\nserver=" + qgetenv(DataServerVariable) + "\n";
    if (qEnvironmentVariableIsSet(AccountVariable))
      Server += "[services]\naccount=http://127.0.0.1:" + qgetenv(AccountVariable) + "\n";
    WriteTestFile(TServerDataHandling::ServerIniFileName(), Server);
    WriteConfig("[location]\nuserisinde=1\nuserzip=10115\n[misc]\nplzselected=1\n");
  }
  // The main routine as the program runs it, with the program's dialogs and
  // event loop; AExec wraps the loop.
  TRunMainDeps ProgramDeps(ISignInSheet* ASignIn) {
    TRunMainDeps D;
    D.Startup = [] {};
    D.IsKTVRunning = [] { return false; };
    D.LoadServiceConfig = [] { TServerDataHandling::LoadServiceConfig(); };
    D.IsStartFromDMG = [] { return false; };
    D.WebEngineCanStart = [] { return false; };
    D.AdjustDataModule = [this](TDMMainDeps& ADM) {
      ADM.IPv6Probe = Probe.Function();
      ADM.ControlServerPort = 0;
    };
    D.AdjustWindow = [ASignIn](TMainDeps& AWindow) {
      if (ASignIn) AWindow.SignIn = ASignIn;
      AWindow.CheckIntegrity = [] { return true; };
      AWindow.StartRemoteTool = [] { return false; };
    };
    return D;
  }

  // The signed-in program with its stream until it ends.
  [[noreturn]] void RunTheProgram() {
    StartWatchdog();
    // As a desktop session starts it: the three signals in their default
    // state, whatever the test run's shell left them in.
    for (const int S : {SIGTERM, SIGHUP, SIGINT}) std::signal(S, SIG_DFL);
    InstallLogWriter();
    WriteProgramFiles();
    PrintLine(u"HOME "_s + HomeDir());
    // One warning, word for word, many times: written once, counted at the end.
    for (int I = 0; I < 1000; ++I) CodeSite.SendError(u"OrderlyEnd: the same warning"_s);
    TAutoSignIn SignIn(qEnvironmentVariableIsSet(AskVariable));
    TRunMainDeps D = ProgramDeps(&SignIn);
    const QByteArray Stall = qgetenv(StallVariable);
    QTimer Look;
    if (!Stall.isEmpty()) {
      bool Closed = false;
      bool Stalled = false;
      QObject::connect(&Look, &QTimer::timeout, [&Stall, &Closed, &Stalled] {
        TDMMain* DM = DMMain();
        if (Stalled || !DM || !Main()) return;
        if (Stall == "own" && !Closed && Main()->Startup().Finished() && DM->DataHandling()->IsRunning()) {
          Closed = true;
          DM->CloseWithoutQuestion();
        }
        if (Main()->CloseSequence() && Main()->CloseSequence()->Running()) {
          Stalled = true;
          PrintLine(u"STALLED"_s);
          StallUninterruptibly(StallMs);
        }
      });
      Look.start(20);
    }
    EndProgramProcess(RunMain({u"varnok"_s}, D));
  }

  // The program closed by the dealer's "Beenden" as soon as its window is
  // up; once its main routine has returned it logs a line, prints "ROUTINE
  // RETURNED" and stands for the end's waits ten seconds before it ends.
  [[noreturn]] void RunToTheEndAndWait() {
    StartWatchdog();
    for (const int S : {SIGTERM, SIGHUP, SIGINT}) std::signal(S, SIG_DFL);
    InstallLogWriter();
    qputenv(DataServerVariable, "127.0.0.1:1");
    WriteProgramFiles();
    TRunMainDeps D = ProgramDeps(nullptr);
    D.Exec = [] {
      if (!ServeEventsUntil([] { return Main() && Main()->isVisible(); }, 30000)) std::_Exit(7);
      QTimer::singleShot(0, [] { DMMain()->DoHalt(); });
      return QCoreApplication::exec();
    };
    const int Code = RunMain({u"varnok"_s}, D);
    CodeSite.SendError(u"OrderlyEnd: the last words"_s);
    PrintLine(u"ROUTINE RETURNED"_s);
    std::this_thread::sleep_for(10s);
    EndProgramProcess(Code);
  }

  // The program with standard error on a pipe nobody reads, full before the
  // end; with APrint a print is still being sent (into a named pipe nobody
  // reads) when the window closes. Prints "LOOP ENDED <ms>" as the event
  // loop returns: the end begins there.
  [[noreturn]] void RunWithStandardErrorUnread(bool APrint) {
    StartWatchdog();
    int Fds[2] = {-1, -1};
    if (::pipe2(Fds, O_CLOEXEC) != 0 || ::dup2(Fds[1], 2) != 2) std::_Exit(5);
    ::close(Fds[1]);  // Fds[0] stays open and is never read
    InstallLogWriter();
    const QString Filler(100, QLatin1Char('x'));
    for (int I = 0; I < 3000; ++I) CodeSite.SendError(u"OrderlyEnd: line %1 %2"_s.arg(I).arg(Filler));
    qputenv(DataServerVariable, "127.0.0.1:1");
    WriteProgramFiles();
    // No print service: the print dialog's question is answered at once.
    qputenv("CUPS_SERVER", QFile::encodeName(HomePath(u"no-print-service.sock"_s)));
    TPrintFifo Fifo(HomePath(u"print.pdf"_s));
    if (!Fifo.Ok) std::_Exit(6);
    auto Ad = ReportAdFromJson(sePKW, {{"carlabel", "BMW 320d Touring"}, {"costs", 12500}});
    TRunMainDeps D = ProgramDeps(nullptr);
    D.Exec = [&] {
      if (!ServeEventsUntil([] { return Main() && Main()->isVisible(); }, 30000)) std::_Exit(7);
      if (APrint && !StartPrint(*Ad, HomePath(u"print.pdf"_s))) std::_Exit(8);
      QTimer::singleShot(0, [] { DMMain()->DoHalt(); });
      const int Code = QCoreApplication::exec();
      PrintLine(u"LOOP ENDED %1"_s.arg(MonotonicMs()));
      return Code;
    };
    EndProgramProcess(RunMain({u"varnok"_s}, D));
  }

  // Opens the purchase confirmation of AAd over the window and prints it
  // into AFile: true once the print runs on its thread.
  static bool StartPrint(TDataEntry& AAd, const QString& AFile) {
    TReport* Form = TReport::Open(*Main()->DefaultStand(), AAd);
    if (!Form) return false;
    bool Asked = false;
    Form->SetPrintDialog([&Asked, AFile](QPrinter& APrinter, QWidget*, std::function<void(bool)> ADone) {
      Asked = true;
      APrinter.setOutputFormat(QPrinter::PdfFormat);
      APrinter.setOutputFileName(AFile);
      ADone(true);
    });
    Form->acMainPrintExecute();
    return ServeEventsUntil([&Asked] { return Asked; }, 30000);
  }

  QProcess Child;
  QString ChildOut;
  QString ChildErr;
};

// A log-out, a shut-down, a closed terminal, Ctrl-C: the close runs as the
// dealer's "Beenden" would run it, without the question (one the dealer had
// left open goes): the stream stops, the daily backup is made, the
// window's frame kept, and the process ends by itself, within the close's
// bound, with the counts held back in its last lines.
TEST_F(OrderlyEnd, ASignalClosesTheProgramAsBeendenDoesWithoutTheQuestion) {
  if (Role() == u"program"_s) RunTheProgram();
  TStandInDataServer Server(HomePath(u"requests.log"_s));
  ASSERT_GT(Server.Port, 0) << "the stand-in data server did not start (tools/fake-dataserver built?)";
  const struct {
    const char* Name;
    int Signal;
    bool QuestionOpen;
  } Cases[] = {{"SIGTERM", SIGTERM, false},
               {"SIGHUP", SIGHUP, false},
               {"SIGINT", SIGINT, false},
               {"SIGTERM while the close question is open", SIGTERM, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    StartSignedInProgram(Server, 0, C.QuestionOpen);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(QFileInfo::exists(ChildFile(u"backup/backup.pdb"_s))) << "a backup before the close";
    const qint64 Sent = MonotonicMs();
    ASSERT_EQ(::kill(pid_t(Child.processId()), C.Signal), 0);
    ASSERT_TRUE(WaitForChildEnd()) << "the program did not end\n" << ChildReport().toStdString();
    const qint64 Took = MonotonicMs() - Sent;
    std::printf("%s: the process ended %lld ms after the signal\n", C.Name, static_cast<long long>(Took));
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit) << ChildReport().toStdString();
    EXPECT_EQ(Child.exitCode(), 0) << ChildReport().toStdString();
    EXPECT_TRUE(ChildSaid(u"SIGNAL CLOSE"_s)) << ChildReport().toStdString();
    // The close's backup and the settings that say so.
    EXPECT_TRUE(QFileInfo(ChildFile(u"backup/backup.pdb"_s)).size() > 0) << ChildReport().toStdString();
    const QString Config = QString::fromUtf8(ReadTestFile(ChildFile(u"config.ini"_s)));
    EXPECT_TRUE(Config.contains(QRegularExpression(u"\\blastbackup=[1-9]"_s))) << Config.toStdString();
    // The window's frame.
    const QString Frames = QString::fromUtf8(ReadTestFile(ChildFile(u"formstates.ini"_s)));
    EXPECT_TRUE(Frames.contains(QRegularExpression(u"\\[TMain\\]\\s*\\ngeometry=\\S+"_s))) << Frames.toStdString();
    // The repeats held back are counted in the last lines.
    EXPECT_EQ(ChildErr.count(u"OrderlyEnd: the same warning"_s), 2) << ChildReport().toStdString();
    EXPECT_TRUE(ChildErr.contains(u"[repeated 999 times in 60 s]"_s)) << ChildReport().toStdString();
    // The bound is part of what is tested; see CloseBoundMs.
    EXPECT_LT(Took, CloseBoundMs);
  }
}

// A second signal while the close runs (the account server does not
// answer: the close waits its 2 s for the report) ends the process at once,
// as the signal's number says, without the rest of the close.
TEST_F(OrderlyEnd, ASecondSignalEndsTheProcessAtOnce) {
  if (Role() == u"program"_s) RunTheProgram();
  TStandInDataServer Server(HomePath(u"requests.log"_s));
  ASSERT_GT(Server.Port, 0) << "the stand-in data server did not start (tools/fake-dataserver built?)";
  TSilentServer Account;
  ASSERT_GT(Account.Port, 0);
  const struct {
    const char* Name;
    int First, Second;
  } Cases[] = {{"SIGTERM twice", SIGTERM, SIGTERM}, {"SIGHUP, then SIGINT", SIGHUP, SIGINT}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    StartSignedInProgram(Server, Account.Port);
    if (HasFatalFailure()) return;
    ASSERT_EQ(::kill(pid_t(Child.processId()), C.First), 0);
    ASSERT_TRUE(ReadChildUntil([this] { return ChildSaid(u"SIGNAL CLOSE"_s); })) << ChildReport().toStdString();
    const qint64 Sent = MonotonicMs();
    ASSERT_EQ(::kill(pid_t(Child.processId()), C.Second), 0);
    ASSERT_TRUE(WaitForChildEnd()) << ChildReport().toStdString();
    const qint64 Took = MonotonicMs() - Sent;
    std::printf("%s: the process ended %lld ms after the second signal\n", C.Name, static_cast<long long>(Took));
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit) << ChildReport().toStdString();
    EXPECT_EQ(Child.exitCode(), 128 + C.Second) << ChildReport().toStdString();
    EXPECT_FALSE(QFileInfo::exists(ChildFile(u"backup/backup.pdb"_s))) << "the close went on to its backup";
    // At once: no wait of the close or the end (see EndMarginMs).
    EXPECT_LT(Took, EndMarginMs);
  }
}

// Standard error full and unread: from the end of the event loop to the end
// of the process no more than the end's bound, whether a print is still
// being sent or not; the process ends normally (a print cut off still
// paints: the application object and the statics stay to the end).
TEST_F(OrderlyEnd, WithStandardErrorUnreadTheEndKeepsItsBound) {
  if (Role() == u"unread"_s) RunWithStandardErrorUnread(false);
  if (Role() == u"unread+print"_s) RunWithStandardErrorUnread(true);
  for (const QString& R : {u"unread"_s, u"unread+print"_s}) {
    SCOPED_TRACE(R.toStdString());
    // A sanitizer's leak check as the process exits is the sanitizer's work,
    // not the program's end (and takes a second of its own): off here.
    StartChild(R, {{u"ASAN_OPTIONS"_s, qEnvironmentVariable("ASAN_OPTIONS") + u":detect_leaks=0"_s}});
    ASSERT_TRUE(WaitForChildEnd()) << ChildReport().toStdString();
    const qint64 Ended = MonotonicMs();
    ASSERT_FALSE(ChildValue(u"LOOP ENDED"_s).isEmpty()) << ChildReport().toStdString();
    const qint64 Took = Ended - ChildValue(u"LOOP ENDED"_s).toLongLong();
    std::printf("%s: the process ended %lld ms after its event loop\n", qPrintable(R), static_cast<long long>(Took));
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit) << ChildReport().toStdString();
    EXPECT_EQ(Child.exitCode(), 0) << ChildReport().toStdString();
    // The bound is what is tested; see EndMarginMs.
    EXPECT_LT(Took, EndBoundMs + EndMarginMs);
  }
}

// The main routine in this process: a print still being sent when the
// window closes is waited for, within the end's bound; one that does not end
// in time is cut off with a line in the log, and the end keeps its bound.
TEST_F(OrderlyEnd, APrintStillBeingSentAtTheEndIsWaitedForOrReported) {
  qputenv("CUPS_SERVER", QFile::encodeName(HomePath(u"no-print-service.sock"_s)));
  WriteTestFile(TServerDataHandling::ServerIniFileName(), "[serverdata]\nserver=127.0.0.1:1\n");
  WriteConfig("[location]\nuserisinde=1\nuserzip=10115\n[misc]\nplzselected=1\n");
  const struct {
    const char* Name;
    // When the print service takes the page, after the loop's end; -1: not
    // before the main routine has returned.
    int TakenAfterMs;
  } Cases[] = {{"taken 300 ms after the close", 300}, {"not taken", -1}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPrintFifo Fifo(HomePath(u"print.pdf"_s));
    ASSERT_TRUE(Fifo.Ok);
    auto Ad = ReportAdFromJson(sePKW, {{"carlabel", "BMW 320d Touring"}, {"costs", 12500}});
    TWarningCapture Log;
    qint64 LoopEnded = 0;
    bool Printing = false;
    TRunMainDeps D = ProgramDeps(nullptr);
    D.Dialogs = &Dialogs;
    D.AdjustDataModule = [this](TDMMainDeps& ADM) {
      ADM.Clock = &Clock;
      ADM.Exit = [this](int ACode) { ExitCodes << ACode; };
      ADM.IPv6Probe = Probe.Function();
      ADM.ControlServerPort = 0;
    };
    D.Exec = [&] {
      EXPECT_TRUE(ServeEventsUntil([] { return Main() && Main()->isVisible(); }, 30000));
      Printing = Main() && StartPrint(*Ad, HomePath(u"print.pdf"_s));
      QTimer::singleShot(0, [] { DMMain()->DoHalt(); });
      const int Code = QCoreApplication::exec();
      LoopEnded = MonotonicMs();
      if (C.TakenAfterMs >= 0) Fifo.ReadFrom(LoopEnded + C.TakenAfterMs);
      return Code;
    };
    EXPECT_EQ(RunMain({u"varnok"_s}, D), 0);
    const qint64 Took = MonotonicMs() - LoopEnded;
    const bool PrintEnded = Fifo.WriterClosed();
    ASSERT_TRUE(Printing) << "the print did not start";
    std::printf("%s: the main routine returned %lld ms after its event loop\n", C.Name, static_cast<long long>(Took));
    const bool Reported = Log.Taken().join(u"\n"_s).contains(u"cut off"_s);
    if (C.TakenAfterMs >= 0) {
      EXPECT_TRUE(PrintEnded) << "the end did not wait for the print";
      EXPECT_FALSE(Reported) << Log.Taken().join(u"\n"_s).toStdString();
    } else {
      EXPECT_FALSE(PrintEnded);
      EXPECT_TRUE(Reported) << "the print cut off was not reported: " << Log.Taken().join(u"\n"_s).toStdString();
      // The bound is what is tested; see EndMarginMs.
      EXPECT_LT(Took, EndBoundMs + EndMarginMs);
      // The print goes on once its page is taken, and ends.
      Fifo.ReadFrom(0);
    }
    Fifo.Join();
    EXPECT_TRUE(Fifo.Bytes.startsWith("%PDF")) << "the page did not come through";
  }
  qunsetenv("CUPS_SERVER");
}

// A second signal while the window thread cannot take one (an uninterruptible
// wait, as in the fdatasync of the close's backup) still ends the process at
// once: after a first signal that started the close, and when the close was
// the program's own and both signals come during the wait (a signal meant
// for the stalled thread would stay pending there, and the second would
// merge with it). The second is sent once the first is no longer pending
// (at most 3 s later).
TEST_F(OrderlyEnd, ASecondSignalEndsTheProcessAtOnceWhileTheWindowThreadCannotTakeIt) {
  if (Role() == u"program"_s) RunTheProgram();
  TStandInDataServer Server(HomePath(u"requests.log"_s));
  ASSERT_GT(Server.Port, 0) << "the stand-in data server did not start (tools/fake-dataserver built?)";
  const struct {
    const char* Name;
    const char* Stall;
  } Cases[] = {{"a signal's close, then a signal during the stall", "signal"},
               {"the program's own close, two signals during the stall", "own"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const int RequestsBefore = Server.Requests();
    StartChild(u"program"_s, {{QString::fromLatin1(DataServerVariable), u"127.0.0.1:%1"_s.arg(Server.Port)},
                              {QString::fromLatin1(StallVariable), QString::fromLatin1(C.Stall)}});
    ASSERT_TRUE(ReadChildUntil([this] { return ChildSaid(u"WINDOW READY"_s); })) << ChildReport().toStdString();
    ASSERT_TRUE(ReadChildUntil([&] { return Server.Requests() > RequestsBefore; }))
        << "the stream did not poll the data server\n" << ChildReport().toStdString();
    const pid_t Pid = pid_t(Child.processId());
    if (QByteArray(C.Stall) == "signal") ASSERT_EQ(::kill(Pid, SIGTERM), 0);
    ASSERT_TRUE(ReadChildUntil([this] { return ChildSaid(u"STALLED"_s); })) << ChildReport().toStdString();
    if (QByteArray(C.Stall) == "own") {
      ASSERT_EQ(::kill(Pid, SIGTERM), 0);
      QElapsedTimer Pending;
      Pending.start();
      while (SignalPending(Pid, SIGTERM) && Pending.elapsed() < 3000) std::this_thread::sleep_for(5ms);
      std::printf("%s: the first signal was pending %lld ms\n", C.Name, static_cast<long long>(Pending.elapsed()));
    }
    const qint64 Sent = MonotonicMs();
    ASSERT_EQ(::kill(Pid, SIGTERM), 0);
    ASSERT_TRUE(WaitForChildEnd()) << ChildReport().toStdString();
    const qint64 Took = MonotonicMs() - Sent;
    std::printf("%s: the process ended %lld ms after the second signal\n", C.Name, static_cast<long long>(Took));
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit) << ChildReport().toStdString();
    EXPECT_EQ(Child.exitCode(), 128 + SIGTERM) << ChildReport().toStdString();
    // At once, not after the stall (see EndMarginMs).
    EXPECT_LT(Took, EndMarginMs);
  }
}

// Once the main routine has returned (the window and the data module gone,
// the end under way), a signal no longer finds the program's close: it ends
// the process at once, as a second signal does, and the lines the log has
// queued go out first; the signal's default action would lose them.
TEST_F(OrderlyEnd, ASignalAfterTheMainRoutineEndsTheProcessAtOnceWithItsLastLines) {
  if (Role() == u"late"_s) RunToTheEndAndWait();
  const struct {
    const char* Name;
    int Signal;
  } Cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    StartChild(u"late"_s);
    ASSERT_TRUE(ReadChildUntil([this] { return ChildSaid(u"ROUTINE RETURNED"_s); })) << ChildReport().toStdString();
    const qint64 Sent = MonotonicMs();
    ASSERT_EQ(::kill(pid_t(Child.processId()), C.Signal), 0);
    ASSERT_TRUE(WaitForChildEnd()) << ChildReport().toStdString();
    const qint64 Took = MonotonicMs() - Sent;
    std::printf("%s: the process ended %lld ms after the signal\n", C.Name, static_cast<long long>(Took));
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit) << ChildReport().toStdString();
    EXPECT_EQ(Child.exitCode(), 128 + C.Signal) << ChildReport().toStdString();
    EXPECT_TRUE(ChildErr.contains(u"OrderlyEnd: the last words"_s)) << ChildReport().toStdString();
    // At once, not after the end's waits (see EndMarginMs).
    EXPECT_LT(Took, EndMarginMs);
  }
}

}  // namespace
