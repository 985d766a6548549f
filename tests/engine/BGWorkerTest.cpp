#include "FakeCredentialStore.h"
#include "core/KTV.Paths.h"
#include "engine/KTV.Threads.BackgroundWorker.h"
#include "core/KTV.Threads.Inbox.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRunnable>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <sched.h>

namespace {

class BGWorker : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    FCredentials = std::make_unique<TFakeCredentialStoreScope>();
  }
  void TearDown() override {
    FCredentials.reset();
    TTempHomeTest::TearDown();
  }
  static void WriteConfig(const QByteArray& AText) {
    WriteTestFile(GetKTVDirPath() + QStringLiteral("config.ini"), AText);
  }

private:
  std::unique_ptr<TFakeCredentialStoreScope> FCredentials;
};

}  // namespace

TEST_F(BGWorker, UpperBoundFromTheSetting) {
  struct TCase {
    std::optional<QByteArray> Value;  // nullopt: no key at all
    int Bound;
  } Cases[] = {
      {std::nullopt, 8}, {"2", 10}, {"1", 10}, {"3", 3}, {"10", 10}, {"0", 5}, {"11", 5}, {"-4", 5}, {"abc", 8},
  };
  for (const TCase& C : Cases) {
    const QByteArray Label = C.Value ? *C.Value : QByteArray("<absent>");
    WriteConfig(C.Value ? "[advanced]\nmaxthreadsbg=" + *C.Value + "\n" : QByteArray("[advanced]\nmaxcars=500\n"));
    TKTVBGWorker Worker;
    EXPECT_EQ(Worker.RequestedMaxThreads(), C.Bound) << Label.constData();
    EXPECT_EQ(Worker.WorkerThread()->maxThreadCount(), C.Bound) << Label.constData();
    EXPECT_EQ(Worker.WorkerThread()->expiryTimeout(), -1) << Label.constData();
  }
}

namespace {

// The threads of this process that Qt's pools run ("Thread (pooled)", the
// name Qt gives them, as the system shows it).
int PooledThreads() {
  int Count = 0;
  const QDir Tasks(QStringLiteral("/proc/self/task"));
  for (const QString& Task : Tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile Comm(Tasks.filePath(Task) + QStringLiteral("/comm"));
    if (Comm.open(QIODevice::ReadOnly) && Comm.readAll().trimmed() == "Thread (pooled)") ++Count;
  }
  return Count;
}

// The pooled threads once those of an earlier pool have gone: a pool's
// threads can still be listed for a moment after the pool waited for them
// (longer on a loaded machine). With AAtMost, first waits up to 10 s until no
// more than that many are listed.
int SettledPooledThreads(int AAtMost = -1) {
  for (int Round = 0; AAtMost >= 0 && PooledThreads() > AAtMost && Round < 1000; ++Round)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int Count = PooledThreads();
  for (int Quiet = 0, Round = 0; Quiet < 5 && Round < 500; ++Round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int Now = PooledThreads();
    Quiet = Now == Count ? Quiet + 1 : 0;
    Count = Now;
  }
  return Count;
}

// Runs on one core only while it lives (the threads made meanwhile inherit
// it): the machine as a one-core machine would show it to the program.
class TOneCore {
public:
  TOneCore() {
    FHave = sched_getaffinity(0, sizeof(FOld), &FOld) == 0;
    if (!FHave) return;
    cpu_set_t One;
    CPU_ZERO(&One);
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
      if (CPU_ISSET(Cpu, &FOld)) {
        CPU_SET(Cpu, &One);
        break;
      }
    FHave = sched_setaffinity(0, sizeof(One), &One) == 0;
  }
  ~TOneCore() {
    if (FHave) sched_setaffinity(0, sizeof(FOld), &FOld);
  }
  bool Active() const { return FHave; }

private:
  cpu_set_t FOld;
  bool FHave = false;
};

}  // namespace

TEST_F(BGWorker, ThreeThreadsReadyOnAOneCoreMachine) {
  // With the bound from the setting (3) and with the default one (8): three
  // threads are running before any task is submitted, also on one core.
  // The threads of the first turn's pool must be gone before the second turn
  // counts.
  const int Initial = SettledPooledThreads();
  for (const QByteArray& Config : {QByteArray("[advanced]\nmaxthreadsbg=3\n"), QByteArray("[advanced]\n")}) {
    SCOPED_TRACE(Config.constData());
    WriteConfig(Config);
    TOneCore OneCore;
    ASSERT_TRUE(OneCore.Active());
    RecordProperty("ideal_thread_count_on_one_core", QThread::idealThreadCount());
    const int Before = SettledPooledThreads(Initial);
    TKTVBGWorker Worker;
    EXPECT_EQ(Worker.StartedThreads(), 3);
    // The threads named themselves when they began; they run by now.
    EXPECT_EQ(PooledThreads() - Before, 3);
    // They stay ready: once their start tasks have returned (which can take a
    // while on one loaded core), with nothing to do, and still there a moment
    // later.
    for (int Round = 0; Round < 1000 && Worker.WorkerThread()->activeThreadCount() > 0; ++Round)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Worker.WorkerThread()->activeThreadCount(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(PooledThreads() - Before, 3);
    // Three tasks that wait for each other run at once.
    std::mutex Lock;
    std::condition_variable Changed;
    int Arrived = 0;
    std::atomic<int> Passed{0};
    for (int I = 0; I < 3; ++I)
      Worker.WorkerThread()->start([&] {
        std::unique_lock<std::mutex> Guard(Lock);
        ++Arrived;
        Changed.notify_all();
        if (Changed.wait_for(Guard, std::chrono::seconds(10), [&] { return Arrived == 3; })) ++Passed;
      });
    ASSERT_TRUE(Worker.WorkerThread()->waitForDone(15000));
    EXPECT_EQ(Passed.load(), 3);
  }
}

TEST_F(BGWorker, NoConfigFileGivesEight) {
  TKTVBGWorker Worker;
  EXPECT_EQ(Worker.RequestedMaxThreads(), 8);
}

TEST_F(BGWorker, ThreeTasksThatWaitForEachOtherFinishWithBoundThree) {
  WriteConfig("[advanced]\nmaxthreadsbg=3\n");
  TKTVBGWorker Worker;
  ASSERT_EQ(Worker.WorkerThread()->maxThreadCount(), 3);

  std::mutex Lock;
  std::condition_variable Changed;
  int Arrived = 0;
  std::atomic<int> Passed{0};
  for (int I = 0; I < 3; ++I) {
    Worker.WorkerThread()->start([&] {
      std::unique_lock<std::mutex> Guard(Lock);
      ++Arrived;
      Changed.notify_all();
      // Each task goes on only when all three run at the same time.
      if (Changed.wait_for(Guard, std::chrono::seconds(10), [&] { return Arrived == 3; })) ++Passed;
    });
  }
  ASSERT_TRUE(Worker.WorkerThread()->waitForDone(15000));
  EXPECT_EQ(Passed.load(), 3);
}

TEST_F(BGWorker, TasksBeyondTheBoundWait) {
  // With bound 3 a fourth blocked task cannot start while three are blocked.
  WriteConfig("[advanced]\nmaxthreadsbg=3\n");
  TKTVBGWorker Worker;
  std::mutex Lock;
  std::condition_variable Changed;
  int Running = 0;
  int MaxRunning = 0;
  bool Release = false;
  for (int I = 0; I < 5; ++I) {
    Worker.WorkerThread()->start([&] {
      std::unique_lock<std::mutex> Guard(Lock);
      ++Running;
      MaxRunning = std::max(MaxRunning, Running);
      Changed.notify_all();
      Changed.wait_for(Guard, std::chrono::seconds(10), [&] { return Release; });
      --Running;
    });
  }
  {
    std::unique_lock<std::mutex> Guard(Lock);
    ASSERT_TRUE(Changed.wait_for(Guard, std::chrono::seconds(10), [&] { return Running == 3; }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard<std::mutex> Guard(Lock);
    EXPECT_EQ(Running, 3);
    Release = true;
  }
  Changed.notify_all();
  ASSERT_TRUE(Worker.WorkerThread()->waitForDone(15000));
  EXPECT_EQ(MaxRunning, 3);
}

TEST_F(BGWorker, DestructorServesTheInboxWhileATaskWaitsInSendAndWait) {
  TMainThreadInbox Inbox;
  std::atomic<bool> RanOnMain{false};
  std::atomic<bool> TaskDone{false};
  QThread* const MainThread = QThread::currentThread();
  {
    TKTVBGWorker Worker(&Inbox);
    Worker.WorkerThread()->start([&] {
      Inbox.SendAndWait([&] { RanOnMain = QThread::currentThread() == MainThread; });
      TaskDone = true;
    });
    // The task is blocked in its hand-over before the worker is freed; the
    // inbox has not been served.
    QElapsedTimer Timer;
    Timer.start();
    while (Inbox.Pending() == 0 && Timer.elapsed() < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Inbox.Pending(), 1);
    EXPECT_FALSE(TaskDone.load());
  }
  // A bare wait for the pool would never come back: the call needs the main thread.
  EXPECT_TRUE(RanOnMain.load());
  EXPECT_TRUE(TaskDone.load());
  EXPECT_EQ(Inbox.Pending(), 0);
}

TEST_F(BGWorker, DestructorWaitsForQueuedTasks) {
  WriteConfig("[advanced]\nmaxthreadsbg=3\n");
  TMainThreadInbox Inbox;
  std::atomic<int> Done{0};
  {
    TKTVBGWorker Worker(&Inbox);
    for (int I = 0; I < 9; ++I)
      Worker.WorkerThread()->start([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Inbox.SendAndWait([] {});
        ++Done;
      });
  }
  EXPECT_EQ(Done.load(), 9);
}
