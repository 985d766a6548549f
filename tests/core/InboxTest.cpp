// Hand-over of work from worker threads to the main thread through the inbox.

#include "core/KTV.Classes.h"
#include "core/KTV.Threads.Inbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calls recorded on whichever thread ran them; read after the workers ended.
struct TLog {
  std::mutex Lock;
  std::vector<std::string> Names;
  std::vector<QThread*> Threads;

  void Add(const std::string& AName) {
    std::lock_guard<std::mutex> Guard(Lock);
    Names.push_back(AName);
    Threads.push_back(QThread::currentThread());
  }
};

QThread* MainThread() {
  return QCoreApplication::instance()->thread();
}

}  // namespace

TEST(HandOver, PostThenSendFromWorkerRunInThatOrderOnTheMainThread) {
  TMainThreadInbox Inbox;
  TLog Log;
  std::atomic<bool> Done{false};
  std::atomic<bool> SendReturnedAfterRun{false};
  std::jthread Worker([&] {
    EXPECT_TRUE(Inbox.Post([&] { Log.Add("count"); }));
    EXPECT_TRUE(Inbox.Post([&] { Log.Add("second post"); }));
    Inbox.SendAndWait([&] { Log.Add("batch"); });
    // SendAndWait returns only after its call has run.
    {
      std::lock_guard<std::mutex> Guard(Log.Lock);
      SendReturnedAfterRun = Log.Names.size() == 3 && Log.Names.back() == "batch";
    }
    Done = true;
  });
  ASSERT_TRUE(Inbox.WaitUntil([&] { return Done.load(); }, 10000));
  Worker.join();
  EXPECT_EQ(Log.Names, (std::vector<std::string>{"count", "second post", "batch"}));
  for (QThread* T : Log.Threads) EXPECT_EQ(T, MainThread());
  EXPECT_TRUE(SendReturnedAfterRun);
}

TEST(HandOver, SendAndWaitOnTheMainThreadRunsAtOnce) {
  TMainThreadInbox Inbox;
  ASSERT_TRUE(Inbox.IsMainThread());
  bool Ran = false;
  // A call posted earlier is still waiting: the synchronous call does not
  // block on it (no self-send), it runs immediately.
  ASSERT_TRUE(Inbox.Post([] {}));
  Inbox.SendAndWait([&] { Ran = true; });
  EXPECT_TRUE(Ran);
  EXPECT_EQ(Inbox.Pending(), 1);
  // An error raised there reaches the caller directly.
  EXPECT_THROW(Inbox.SendAndWait([] { throw EConvertError(QStringLiteral("x")); }), EConvertError);
  EXPECT_EQ(Inbox.Drain(), 1);
}

TEST(HandOver, ExceptionOnTheMainThreadArrivesInTheWorker) {
  TMainThreadInbox Inbox;
  std::atomic<bool> Done{false};
  std::string Caught;
  bool CaughtConvertError = false;
  bool RanAfterThrow = false;
  std::jthread Worker([&] {
    try {
      Inbox.SendAndWait([] { throw EConvertError(QStringLiteral("kaputt")); });
    } catch (const EConvertError& E) {
      CaughtConvertError = true;
      Caught = E.what();
    }
    try {
      Inbox.SendAndWait([] { throw std::runtime_error("second"); });
    } catch (const std::runtime_error& E) {
      Caught += std::string("|") + E.what();
    }
    // The inbox still works afterwards.
    Inbox.SendAndWait([&] { RanAfterThrow = true; });
    Done = true;
  });
  ASSERT_TRUE(Inbox.WaitUntil([&] { return Done.load(); }, 10000));
  Worker.join();
  EXPECT_TRUE(CaughtConvertError);
  EXPECT_EQ(Caught, "kaputt|second");
  EXPECT_TRUE(RanAfterThrow);
}

TEST(HandOver, ClosedInboxRefusesWorkAfterRunningWhatWasQueued) {
  TMainThreadInbox Inbox;
  std::vector<int> Ran;
  ASSERT_TRUE(Inbox.Post([&] { Ran.push_back(1); }));
  ASSERT_TRUE(Inbox.Post([&] { Ran.push_back(2); }));
  Inbox.Close();
  EXPECT_EQ(Ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(Inbox.IsClosed());
  EXPECT_FALSE(Inbox.Post([&] { Ran.push_back(3); }));
  EXPECT_EQ(Inbox.Pending(), 0);

  // A worker's synchronous call on a closed inbox returns without running
  // and without blocking.
  std::atomic<bool> Done{false};
  std::atomic<bool> WorkerCallRan{false};
  std::jthread Worker([&] {
    Inbox.SendAndWait([&] { WorkerCallRan = true; });
    Done = true;
  });
  Worker.join();
  EXPECT_TRUE(Done);
  EXPECT_FALSE(WorkerCallRan);
  // On the main thread too.
  bool MainRan = false;
  Inbox.SendAndWait([&] { MainRan = true; });
  EXPECT_FALSE(MainRan);
  EXPECT_EQ(Inbox.Drain(), 0);
  EXPECT_EQ(Ran, (std::vector<int>{1, 2}));
}

TEST(HandOver, PostedCallStillRunsAfterItsWorkerHasEnded) {
  TMainThreadInbox Inbox;
  struct TCounts {
    int Count = 0;
    int Filtered = 0;
  };
  std::vector<TCounts> Received;
  {
    std::jthread Worker([&] {
      // The call carries its values; nothing of the worker's stack.
      const int Count = 120;
      const int Filtered = 3;
      EXPECT_TRUE(Inbox.Post([&Received, Count, Filtered] { Received.push_back({Count, Filtered}); }));
    });
  }  // the worker has ended here
  ASSERT_TRUE(Received.empty());
  // Served by the event loop: the queued wake-up reaches the inbox.
  QCoreApplication::processEvents();
  ASSERT_EQ(Received.size(), 1u);
  EXPECT_EQ(Received[0].Count, 120);
  EXPECT_EQ(Received[0].Filtered, 3);
  EXPECT_EQ(Inbox.Pending(), 0);
}

TEST(HandOver, WaitUntilServesAWorkerBlockedInSendAndWait) {
  TMainThreadInbox Inbox;
  std::atomic<int> Stage{0};
  std::jthread Worker([&] {
    Stage = 1;
    // Blocks until the main thread serves the inbox.
    Inbox.SendAndWait([&] { Stage = 2; });
    Stage = 3;
  });
  EXPECT_TRUE(Inbox.WaitUntil([&] { return Stage.load() == 3; }, 10000));
  Worker.join();
  EXPECT_EQ(Stage.load(), 3);
}

TEST(HandOver, WaitUntilReturnsFalseAfterItsTimeout) {
  TMainThreadInbox Inbox;
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Inbox.WaitUntil([] { return false; }, 60));
  const auto Elapsed = std::chrono::steady_clock::now() - Start;
  EXPECT_GE(Elapsed, std::chrono::milliseconds(60));
  // The time-out is the subject: back after it, not long after (the margin
  // is for a loaded machine).
  EXPECT_LT(Elapsed, std::chrono::milliseconds(5000));
  // A predicate that already holds returns at once, after serving the queue.
  bool Served = false;
  ASSERT_TRUE(Inbox.Post([&] { Served = true; }));
  EXPECT_TRUE(Inbox.WaitUntil([&] { return Served; }, 0));
}

TEST(HandOver, ManyWorkersKeepEachWorkersOrder) {
  TMainThreadInbox Inbox;
  constexpr int Workers = 4;
  constexpr int Calls = 200;
  std::vector<std::vector<int>> Seen(Workers);
  std::atomic<int> Finished{0};
  std::vector<std::jthread> Threads;
  for (int W = 0; W < Workers; ++W) {
    Threads.emplace_back([&, W] {
      for (int I = 0; I < Calls; ++I) {
        if (I % 10 == 9) Inbox.SendAndWait([&, W, I] { Seen[W].push_back(I); });
        else EXPECT_TRUE(Inbox.Post([&, W, I] { Seen[W].push_back(I); }));
      }
      ++Finished;
    });
  }
  ASSERT_TRUE(Inbox.WaitUntil([&] { return Finished.load() == Workers; }, 20000));
  for (auto& T : Threads) T.join();
  Inbox.Drain();
  for (int W = 0; W < Workers; ++W) {
    ASSERT_EQ(int(Seen[W].size()), Calls);
    for (int I = 0; I < Calls; ++I) EXPECT_EQ(Seen[W][I], I);
  }
}

TEST(HandOver, PostedErrorIsSwallowedAndLaterCallsStillRun) {
  TMainThreadInbox Inbox;
  bool Later = false;
  ASSERT_TRUE(Inbox.Post([] { throw std::runtime_error("lost"); }));
  ASSERT_TRUE(Inbox.Post([&] { Later = true; }));
  EXPECT_EQ(Inbox.Drain(), 2);
  EXPECT_TRUE(Later);
}

TEST(HandOver, DrainOffTheMainThreadRunsNothing) {
  TMainThreadInbox Inbox;
  bool Ran = false;
  ASSERT_TRUE(Inbox.Post([&] { Ran = true; }));
  int Drained = -1;
  std::jthread Worker([&] { Drained = Inbox.Drain(); });
  Worker.join();
  EXPECT_EQ(Drained, 0);
  EXPECT_FALSE(Ran);
  EXPECT_EQ(Inbox.Drain(), 1);
  EXPECT_TRUE(Ran);
}

// The main thread may close and free the inbox as soon as it has run a
// worker's call: the worker's Post must have finished with the inbox by
// then (its wake-up included), or it touches freed memory (the sanitizer
// build reports it; a normal build may crash).
TEST(HandOver, InboxFreedRightAfterAWorkersCallRanIsNotTouchedAgain) {
  for (int Round = 0; Round < 2000; ++Round) {
    auto Inbox = std::make_unique<TMainThreadInbox>();
    std::atomic<bool> Ran{false};
    std::thread Worker([&] { Inbox->Post([&] { Ran = true; }); });
    ASSERT_TRUE(Inbox->WaitUntil([&] { return Ran.load(); }, 10000)) << "round " << Round;
    Inbox.reset();  // closes; a Post still inside the inbox must be over before
    Worker.join();
  }
}
