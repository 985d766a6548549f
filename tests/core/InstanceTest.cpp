#include "KTV.Utils.Misc.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

using S = QString;

// The second process of these tests is this test program again, running only
// the disabled test below with VARNOK_INSTANCE_CHILD set:
//   "hold"  - takes the instance, prints "STATE:false", waits for a restore
//             request and exits 0 when it arrived (3 after 20 s without);
//   "probe" - prints "STATE:<answer>" and exits 0.
TEST(InstanceChild, DISABLED_Run) {
  const QByteArray Mode = qgetenv("VARNOK_INSTANCE_CHILD");
  if (Mode.isEmpty()) GTEST_SKIP();
  const bool Running = TMiscUtils::IsKTVRunning();
  std::printf("STATE:%s\n", Running ? "true" : "false");
  std::fflush(stdout);
  if (Mode != "hold" || Running) _exit(0);
  QEventLoop Loop;
  bool Restored = false;
  TMiscUtils::SetOnRestoreRequested([&] {
    Restored = true;
    Loop.quit();
  });
  QTimer::singleShot(20000, &Loop, &QEventLoop::quit);
  Loop.exec();
  std::printf(Restored ? "RESTORED\n" : "TIMEOUT\n");
  std::fflush(stdout);
  _exit(Restored ? 0 : 3);
}

class Instance : public TTempHomeTest {
protected:
  void TearDown() override {
    TMiscUtils::SetOnRestoreRequested(nullptr);
    TMiscUtils::ReleaseInstance();
    TTempHomeTest::TearDown();
  }

  // Starts the child in AMode and waits for its "STATE:" line.
  std::unique_ptr<QProcess> StartChild(const char* AMode, S& AState) {
    auto P = std::make_unique<QProcess>();
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(S("VARNOK_INSTANCE_CHILD"), S::fromLatin1(AMode));
    P->setProcessEnvironment(Env);
    P->setProgram(QCoreApplication::applicationFilePath());
    P->setArguments({S("--gtest_filter=InstanceChild.DISABLED_Run"), S("--gtest_also_run_disabled_tests")});
    P->start();
    EXPECT_TRUE(P->waitForStarted(5000));
    QElapsedTimer Timer;
    Timer.start();
    while (Timer.elapsed() < 10000) {
      if (P->canReadLine() || P->waitForReadyRead(100)) {
        const S Line = S::fromUtf8(P->readLine()).trimmed();
        if (Line.startsWith(S("STATE:"))) {
          AState = Line.mid(6);
          return P;
        }
      } else if (P->state() == QProcess::NotRunning) {
        break;
      }
    }
    ADD_FAILURE() << "child gave no state";
    return P;
  }
};

TEST_F(Instance, SecondStartIsRecognisedAndRestoresTheFirst) {
  S State;
  auto First = StartChild("hold", State);
  ASSERT_EQ(State, S("false"));

  EXPECT_TRUE(TMiscUtils::IsKTVRunning());
  EXPECT_TRUE(TMiscUtils::IsKTVRunning());  // still held by the other process

  EXPECT_TRUE(TMiscUtils::RestoreKTV());
  // The child gives up by itself after 20 s (exit code 3): ending before that
  // with code 0 and "RESTORED" shows that the request arrived.
  ASSERT_TRUE(First->waitForFinished(15000));
  EXPECT_EQ(First->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(First->exitCode(), 0);
  EXPECT_TRUE(First->readAll().contains("RESTORED"));
}

TEST_F(Instance, ALockOfAKilledProcessIsTakenOver) {
  S State;
  auto First = StartChild("hold", State);
  ASSERT_EQ(State, S("false"));
  auto Probe = StartChild("probe", State);
  EXPECT_EQ(State, S("true"));
  Probe->waitForFinished(5000);

  First->kill();
  ASSERT_TRUE(First->waitForFinished(5000));

  auto Next = StartChild("probe", State);
  EXPECT_EQ(State, S("false"));
  Next->waitForFinished(5000);
  EXPECT_FALSE(TMiscUtils::RestoreKTV());  // nobody listens any more
}

TEST_F(Instance, FirstInstanceInThisProcessServesRestoreOnItsThread) {
  EXPECT_FALSE(TMiscUtils::RestoreKTV());
  ASSERT_FALSE(TMiscUtils::IsKTVRunning());
  EXPECT_FALSE(TMiscUtils::IsKTVRunning());  // the holder itself is no second start

  int Calls = 0;
  Qt::HANDLE CallThread = nullptr;
  TMiscUtils::SetOnRestoreRequested([&] {
    ++Calls;
    CallThread = QThread::currentThreadId();
  });
  // The request is sent from another thread; the callback runs here.
  std::unique_ptr<QThread> Sender(QThread::create([] { TMiscUtils::RestoreKTV(); }));
  Sender->start();
  QElapsedTimer Timer;
  Timer.start();
  while (Calls == 0 && Timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  Sender->wait();
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(CallThread, QThread::currentThreadId());

  // Released: another process may take it.
  TMiscUtils::ReleaseInstance();
  S State;
  auto Probe = StartChild("probe", State);
  EXPECT_EQ(State, S("false"));
  Probe->waitForFinished(5000);
}

}  // namespace
