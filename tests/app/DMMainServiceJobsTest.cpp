// The data module's registry of online-service jobs: its background jobs run
// on the module's pool, and shut-down cancels every job and serves the calls
// they still make to the main thread before anything is freed.

#include "DataModuleFixture.h"
#include "KTV.Services.Jobs.h"
#include "KTV.Threads.BackgroundWorker.h"

#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class DMMainServiceJobs : public TDataModuleTest {};

TEST_F(DMMainServiceJobs, ShutDownCancelsTheJobsAndServesTheirLastCalls) {
  TDMMain& M = Create();
  ASSERT_NE(M.ServiceJobs(), nullptr);
  TServiceJobs& Jobs = *M.ServiceJobs();
  // The start's IPv6 test has left the pool.
  ASSERT_TRUE(Serve([this] { return Probe.Finished() == 1; }));
  QThreadPool* const Pool = M.BackgroundWorker()->WorkerThread();
  ASSERT_TRUE(Serve([Pool] { return Pool->activeThreadCount() == 0; }));

  QObject Receiver;
  const QPointer<QObject> Target(&Receiver);
  std::atomic<int> Started{0}, Ended{0};
  int Delivered = 0;  // main thread
  for (const TJobPool Where : {jpBackground, jpDefault, jpOwnThread}) {
    ASSERT_TRUE(Jobs.Run(Where, [&, Target](const TJobToken& AToken) {
      ++Started;
      const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!AToken.IsCancelled() && std::chrono::steady_clock::now() < End)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Jobs.RunOnMain(Target, [&] { ++Delivered; });
      ++Ended;
    }));
  }
  ASSERT_TRUE(Serve([&] { return Started == 3; }));
  // The background job runs on the module's pool.
  EXPECT_EQ(Pool->activeThreadCount(), 1);

  QElapsedTimer Timer;
  Timer.start();
  Destroy();
  EXPECT_EQ(Ended, 3);
  EXPECT_EQ(Delivered, 3);
  // Cancelled at once, not waited out.
  EXPECT_LT(Timer.elapsed(), 5000);
}

}  // namespace
