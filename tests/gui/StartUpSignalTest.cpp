// A close signal in the first seconds of a start: the program itself on a
// fresh home (no stored position, so the position question comes during
// the start), one SIGTERM, SIGHUP or SIGINT at a delay from 0.1 s to 2 s
// after the start, in steps of 50 ms. Whatever the start was doing then
// (the application being made, the data module, the window showing, the
// position question opening or open), the close is carried out: the process
// ends by itself within 5 s of the signal, normally, and nothing asks the
// dealer anything after the signal was taken.
//
// One case per signal (ctest runs them side by side), each with every delay.

#include "ProgramRunTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <cstdio>

#include <signal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the program may take from the signal to its end: the close of a
// window that is not signed in, the data module freed, the end's own bound
// for the log. A close that waits for the dealer never ends.
constexpr int EndBoundMs = 5000;

class StartUpSignal : public TProgramRunTest {
protected:
  // One start on a fresh home of its own, one signal ADelayMs after it.
  void StartAndSignal(int ARun, int ADelayMs, int ASignal, const char* ASignalName) {
    SCOPED_TRACE(u"%1 after %2 ms"_s.arg(QLatin1String(ASignalName)).arg(ADelayMs).toStdString());
    const QString Home = HomePath(u"run-%1"_s.arg(ARun));
    QProcessEnvironment Env = ProgramEnvironment();
    Env.insert(u"VARNOK_TEST_MARKERS"_s, u"1"_s);
    const struct {
      const char* Name;
      QString Path;
    } Folders[] = {{"HOME", Home},
                   {"XDG_DATA_HOME", Home + u"/.local/share"_s},
                   {"XDG_CONFIG_HOME", Home + u"/.config"_s},
                   {"XDG_CACHE_HOME", Home + u"/.cache"_s},
                   {"XDG_RUNTIME_DIR", Home + u"/runtime"_s}};
    for (const auto& F : Folders) {
      ASSERT_TRUE(QDir().mkpath(F.Path));
      QFile::setPermissions(F.Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      Env.insert(QString::fromLatin1(F.Name), F.Path);
    }
    QProcess P;
    P.setProcessEnvironment(Env);
    P.setProcessChannelMode(QProcess::SeparateChannels);
    // As a desktop session starts it: the three signals in their default
    // state, whatever the test run's shell left them in.
    P.setChildProcessModifier([] {
      for (const int S : {SIGTERM, SIGHUP, SIGINT}) ::signal(S, SIG_DFL);
      sigset_t None;
      sigemptyset(&None);
      ::sigprocmask(SIG_SETMASK, &None, nullptr);
    });
    P.start(QStringLiteral(VARNOK_PROGRAM), {});
    ASSERT_TRUE(P.waitForStarted(30000));
    QElapsedTimer Since;
    Since.start();
    while (Since.elapsed() < ADelayMs && P.state() != QProcess::NotRunning) P.waitForFinished(int(ADelayMs - Since.elapsed()));
    ASSERT_EQ(P.state(), QProcess::Running) << "the program ended before the signal\n"
                                             << P.readAllStandardOutput().toStdString()
                                             << P.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(P.processId()), ASignal), 0);
    QElapsedTimer Sent;
    Sent.start();
    const bool Ended = P.waitForFinished(2 * EndBoundMs);
    const qint64 Took = Sent.elapsed();
    const QString Out = QString::fromUtf8(P.readAllStandardOutput());
    const QString Err = QString::fromUtf8(P.readAllStandardError());
    const std::string Report = (u"--- output:\n"_s + Out + u"--- error output:\n"_s + Err.right(4000)).toStdString();
    if (!Ended) {
      P.kill();
      P.waitForFinished(10000);
    }
    std::printf("%s after %d ms: %s %lld ms after the signal\n", ASignalName, ADelayMs,
                Ended ? "ended" : "still running", static_cast<long long>(Took));
    if (!Ended) {
      ADD_FAILURE() << "the program did not end\n" << Report;
      return;
    }
    // The bound is what is tested; see EndBoundMs.
    EXPECT_LT(Took, EndBoundMs) << Report;
    if (P.exitStatus() == QProcess::CrashExit) {
      // Only a signal that came before the program's own code ran (the
      // loader) may end it by its default action: it printed nothing.
      EXPECT_EQ(P.exitCode(), ASignal) << Report;
      EXPECT_TRUE(Out.isEmpty()) << "ended by the signal's default action\n" << Report;
      return;
    }
    EXPECT_EQ(P.exitCode(), 0) << Report;
    // Taken as a close, and nothing asked after it.
    const QStringList Lines = Out.split(QLatin1Char('\n'));
    const qsizetype Taken = Lines.indexOf(u"SIGNAL CLOSE"_s);
    EXPECT_GE(Taken, 0) << Report;
    if (Taken >= 0) { EXPECT_LT(Lines.lastIndexOf(u"POSITION QUESTION"_s), Taken) << "a question after the close\n" << Report; }
  }

  // One start per delay, 100 ms to 2 s in steps of 50 ms, each with ASignal.
  void RunDelays(int ASignal, const char* AName) {
    int Run = 0;
    for (int Delay = 100; Delay <= 2000; Delay += 50, ++Run) {
      StartAndSignal(Run, Delay, ASignal, AName);
      if (HasFatalFailure()) return;
    }
  }
};

TEST_F(StartUpSignal, Terminate) {
  RunDelays(SIGTERM, "SIGTERM");
}

TEST_F(StartUpSignal, HangUp) {
  RunDelays(SIGHUP, "SIGHUP");
}

TEST_F(StartUpSignal, Interrupt) {
  RunDelays(SIGINT, "SIGINT");
}

}  // namespace
