// Background jobs of the online services: the three pools, cancelling and
// waiting at shut-down, and the deliveries to the main thread, which reach
// only a context object that still exists.

#include "core/CodeSiteLogging.h"
#include "FakeServiceServer.h"
#include "services/KTV.Services.Context.h"
#include "services/KTV.Services.Jobs.h"
#include "ServiceFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using S = QString;
using namespace std::chrono_literals;

// Polls AFlag from a job, at most ATimeout; true when it turned.
bool WaitFor(const std::atomic<bool>& AFlag, std::chrono::milliseconds ATimeout = 10s) {
  const auto End = std::chrono::steady_clock::now() + ATimeout;
  while (!AFlag.load()) {
    if (std::chrono::steady_clock::now() > End) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::mutex GLogLock;
QStringList* GLogLines = nullptr;

void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& AText) {
  std::lock_guard<std::mutex> Guard(GLogLock);
  if (GLogLines) GLogLines->append(AText);
}

class ServiceJobs : public TServiceFixture {
protected:
  void SetUp() override {
    TServiceFixture::SetUp();
    FJobs = std::make_unique<TServiceJobs>(Inbox());
    FBackground.setMaxThreadCount(1);
    FJobs->SetBackgroundPool(&FBackground);
  }
  void TearDown() override {
    FJobs.reset();
    FBackground.waitForDone();
    TServiceFixture::TearDown();
  }
  TServiceJobs& Jobs() { return *FJobs; }

  QThreadPool FBackground;
  std::unique_ptr<TServiceJobs> FJobs;
};

const TJobPool AllPools[] = {jpBackground, jpDefault, jpOwnThread};

TEST_F(ServiceJobs, RunOnMainOnTheMainThreadRunsAtOnce) {
  QObject Context;
  bool Ran = false;
  Jobs().RunOnMain(&Context, [&] { Ran = true; });
  EXPECT_TRUE(Ran);
  EXPECT_EQ(Inbox().Pending(), 0);
  // A null context runs nothing, here and from PostToMain.
  bool NullRan = false;
  Jobs().RunOnMain(nullptr, [&] { NullRan = true; });
  EXPECT_TRUE(Jobs().PostToMain(nullptr, [&] { NullRan = true; }));
  Inbox().Drain();
  EXPECT_FALSE(NullRan);
}

TEST_F(ServiceJobs, RunOnMainFromAJobReturnsAfterTheCallRanOnTheMainThread) {
  QObject Context;
  const QPointer<QObject> Target(&Context);
  QThread* const MainThread = QThread::currentThread();
  for (const TJobPool Pool : AllPools) {
    std::atomic<bool> SeenAfterReturn{false};
    std::atomic<QThread*> RanOn{nullptr};
    std::atomic<QThread*> JobOn{nullptr};
    ASSERT_TRUE(Jobs().Run(Pool, [&, Target](const TJobToken&) {
      JobOn = QThread::currentThread();
      std::atomic<bool> Ran{false};
      Jobs().RunOnMain(Target, [&] {
        // Slow on purpose: a return before the call ended would show.
        std::this_thread::sleep_for(20ms);
        RanOn = QThread::currentThread();
        Ran = true;
      });
      SeenAfterReturn = Ran.load();
    }));
    ASSERT_TRUE(Jobs().WaitAll(10000)) << Pool;
    EXPECT_TRUE(SeenAfterReturn) << Pool;
    EXPECT_EQ(RanOn.load(), MainThread) << Pool;
    EXPECT_NE(JobOn.load(), MainThread) << Pool;
  }
}

TEST_F(ServiceJobs, ACallToAContextFreedBeforeItsDeliveryDoesNotRunAndTheJobGoesOn) {
  // Freed before the job sends, and freed while the call waits in the inbox
  // (the job's view of the pointer was still valid when it sent).
  for (const bool WhileQueued : {false, true}) {
    auto* Context = new QObject;
    const QPointer<QObject> Target(Context);
    std::atomic<bool> MaySend{false}, Ran{false}, PostedRan{false}, WentOn{false};
    ASSERT_TRUE(Jobs().Run(jpOwnThread, [&, Target](const TJobToken&) {
      WaitFor(MaySend);
      Jobs().PostToMain(Target, [&] { PostedRan = true; });
      Jobs().RunOnMain(Target, [&] { Ran = true; });
      WentOn = true;
    }));
    if (WhileQueued) {
      MaySend = true;
      // Both calls queued, nothing served yet.
      const auto End = std::chrono::steady_clock::now() + 10s;
      while (Inbox().Pending() < 2 && std::chrono::steady_clock::now() < End) std::this_thread::sleep_for(1ms);
      ASSERT_EQ(Inbox().Pending(), 2);
      delete Context;
    } else {
      delete Context;
      MaySend = true;
    }
    ASSERT_TRUE(Jobs().WaitAll(10000)) << WhileQueued;
    Inbox().Drain();
    EXPECT_FALSE(Ran) << WhileQueued;
    EXPECT_FALSE(PostedRan) << WhileQueued;
    EXPECT_TRUE(WentOn) << WhileQueued;
  }
}

TEST_F(ServiceJobs, PostToMainAndRunOnMainFromOneJobKeepTheirOrder) {
  QObject Context;
  const QPointer<QObject> Target(&Context);
  std::vector<int> Order;  // main thread only
  ASSERT_TRUE(Jobs().Run(jpDefault, [&, Target](const TJobToken&) {
    Jobs().PostToMain(Target, [&] { Order.push_back(1); });
    Jobs().PostToMain(Target, [&] { Order.push_back(2); });
    Jobs().RunOnMain(Target, [&] { Order.push_back(3); });
    Jobs().PostToMain(Target, [&] { Order.push_back(4); });
    Jobs().RunOnMain(Target, [&] { Order.push_back(5); });
    Jobs().PostToMain(Target, [&] { Order.push_back(6); });
  }));
  ASSERT_TRUE(Jobs().WaitAll(10000));
  Inbox().Drain();
  EXPECT_EQ(Order, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(ServiceJobs, CancelAllSetsEveryTokenAndWaitAllWaitsForEveryJob) {
  std::atomic<int> Started{0}, SawCancel{0};
  std::atomic<bool> Release{false};
  // Two jobs on the one-thread background pool: the second still waits in
  // the queue when the cancel comes, and is waited for too.
  const TJobPool Pools[] = {jpBackground, jpBackground, jpDefault, jpOwnThread, jpOwnThread};
  for (const TJobPool Pool : Pools) {
    ASSERT_TRUE(Jobs().Run(Pool, [&](const TJobToken& AToken) {
      ++Started;
      const auto End = std::chrono::steady_clock::now() + 10s;
      while (!AToken.IsCancelled() && std::chrono::steady_clock::now() < End) std::this_thread::sleep_for(1ms);
      if (AToken.IsCancelled()) ++SawCancel;
      WaitFor(Release, 200ms);
    }));
  }
  EXPECT_EQ(Jobs().RunningCount(), 5);
  const auto End = std::chrono::steady_clock::now() + 10s;
  while (Started < 4 && std::chrono::steady_clock::now() < End) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(Started, 4);
  EXPECT_FALSE(Jobs().WaitAll(50));
  Jobs().CancelAll();
  ASSERT_TRUE(Jobs().WaitAll(10000));
  EXPECT_EQ(SawCancel, 5);
  EXPECT_EQ(Jobs().RunningCount(), 0);

  // A job started after the cancel has a fresh token.
  std::atomic<bool> FreshCancelled{true};
  ASSERT_TRUE(Jobs().Run(jpOwnThread, [&](const TJobToken& AToken) { FreshCancelled = AToken.IsCancelled(); }));
  ASSERT_TRUE(Jobs().WaitAll(10000));
  EXPECT_FALSE(FreshCancelled);
}

TEST_F(ServiceJobs, WaitAllServesTheInboxWhileJobsWaitInRunOnMain) {
  QObject Context;
  const QPointer<QObject> Target(&Context);
  // More blocked jobs than the default pool has threads.
  const int Count = QThreadPool::globalInstance()->maxThreadCount() + 2;
  std::atomic<int> Delivered{0};
  for (int I = 0; I < Count; ++I) {
    const TJobPool Pool = AllPools[I % 3];
    ASSERT_TRUE(Jobs().Run(Pool, [&, Target](const TJobToken&) { Jobs().RunOnMain(Target, [&] { ++Delivered; }); }));
  }
  QElapsedTimer Timer;
  Timer.start();
  ASSERT_TRUE(Jobs().WaitAll(20000));
  EXPECT_EQ(Delivered, Count);
  EXPECT_LT(Timer.elapsed(), 20000);
}

TEST_F(ServiceJobs, AJobThatThrowsIsLoggedAndTheNextJobOfThePoolRuns) {
  QStringList Lines;
  {
    std::lock_guard<std::mutex> Guard(GLogLock);
    GLogLines = &Lines;
  }
  const QtMessageHandler Old = qInstallMessageHandler(CaptureLog);
  std::atomic<bool> NextRan{false};
  // One thread in the background pool: the second job runs on the thread
  // the first one threw on.
  ASSERT_TRUE(Jobs().Run(jpBackground, [](const TJobToken&) { throw std::runtime_error("relay down 4711"); }));
  ASSERT_TRUE(Jobs().Run(jpBackground, [](const TJobToken&) { throw 42; }));
  ASSERT_TRUE(Jobs().Run(jpBackground, [&](const TJobToken&) { NextRan = true; }));
  const bool Done = Jobs().WaitAll(10000);
  qInstallMessageHandler(Old);
  {
    std::lock_guard<std::mutex> Guard(GLogLock);
    GLogLines = nullptr;
  }
  ASSERT_TRUE(Done);
  EXPECT_TRUE(NextRan);
  EXPECT_EQ(Jobs().RunningCount(), 0);
  EXPECT_TRUE(Lines.join(QLatin1Char('\n')).contains(S("relay down 4711"))) << Lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Lines.filter(S("Service job")).size(), 2) << Lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ServiceJobs, AJobTakesTheSettingsOnTheMainThreadAndTheTokenOnItsOwn) {
  Context().Properties().ProxyServer = S("proxy.example");
  Context().SetDataHash(S("AB12CD34"));
  // The copy is taken where the job is made; the job reads only the copy.
  ASSERT_EQ(TServiceContext::Get(), &Context());
  const QString Proxy = TServiceContext::Get()->CurrentProperties().ProxyServer;
  std::atomic<bool> Done{false};
  QString SeenProxy, SeenHash;
  ASSERT_TRUE(Jobs().Run(jpDefault, [&, Proxy](const TJobToken&) {
    SeenProxy = Proxy;
    SeenHash = TServiceContext::Get()->DataHash();
    Done = true;
  }));
  ASSERT_TRUE(Jobs().WaitAll(10000));
  ASSERT_TRUE(Done);
  EXPECT_EQ(SeenProxy, S("proxy.example"));
  EXPECT_EQ(SeenHash, S("AB12CD34"));
  EXPECT_TRUE(Context().MainThreadOnlyCallsFrom(QThread::currentThread()));
}

TEST_F(ServiceJobs, ACancelEndsTheJobsRequestInFlight) {
  TFakeServiceServer Server;
  Server.SetReply("GET", "/slow", {200, "application/json", "{}", 60000});
  std::atomic<bool> Ok{true};
  ASSERT_TRUE(Jobs().Run(jpOwnThread, [&](const TJobToken& AToken) {
    TKTVHTTP Client;
    Client.SetAbortCheck(AToken.AbortCheck());
    Ok = Client.HTTPMethod(S("GET"), Server.Origin() + S("/slow"), true);
  }));
  ASSERT_TRUE(Server.WaitForRequests(1, 10000));
  QElapsedTimer Timer;
  Timer.start();
  Jobs().CancelAll();
  ASSERT_TRUE(Jobs().WaitAll(30000));
  // The reply would take a minute, and the client gives up after its 10 s
  // without data; the cancel ends the wait within moments (the margin is for
  // a loaded machine).
  EXPECT_LT(Timer.elapsed(), 6000);
  EXPECT_FALSE(Ok);
}

TEST_F(ServiceJobs, FreeingTheJobsWaitsForRunningJobsAndServesTheirCalls) {
  auto* Context = new QObject;
  const QPointer<QObject> Target(Context);
  std::atomic<int> Delivered{0};
  {
    TServiceJobs Local(Inbox());
    for (const TJobPool Pool : {jpDefault, jpOwnThread}) {
      ASSERT_TRUE(Local.Run(Pool, [&, Target](const TJobToken& AToken) {
        // Works until cancelled, then reports once more.
        const auto End = std::chrono::steady_clock::now() + 15s;
        while (!AToken.IsCancelled() && std::chrono::steady_clock::now() < End) std::this_thread::sleep_for(1ms);
        if (!AToken.IsCancelled()) ADD_FAILURE() << "the job was not cancelled within 15 s";
        std::this_thread::sleep_for(50ms);
        Local.RunOnMain(Target, [&] { ++Delivered; });
      }));
    }
    EXPECT_FALSE(Local.Run(jpBackground, [](const TJobToken&) {})) << "no background pool was given";
  }
  EXPECT_EQ(Delivered, 2);
  delete Context;
}

}  // namespace
