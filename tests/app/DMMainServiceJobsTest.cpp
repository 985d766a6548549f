// The data module's registry of online-service jobs: its background jobs run
// on the module's pool, and shut-down cancels every job and serves the calls
// they still make to the main thread before anything is freed.

#include "DataModuleFixture.h"
#include "services/KTV.Services.Jobs.h"
#include "engine/KTV.Threads.BackgroundWorker.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

class DMMainServiceJobs : public TDataModuleTest {};

// The program's warnings from any thread, from construction until Text().
class TWarnings {
public:
  TWarnings() {
    std::lock_guard<std::mutex> Guard(Lock());
    Lines().clear();
    FPrevious = qInstallMessageHandler([](QtMsgType AType, const QMessageLogContext&, const QString& AText) {
      if (AType < QtWarningMsg) return;
      std::lock_guard<std::mutex> Guard(Lock());
      Lines() << AText;
    });
  }
  ~TWarnings() { Stop(); }
  QString Text() {
    Stop();
    std::lock_guard<std::mutex> Guard(Lock());
    return Lines().join(QLatin1Char('\n'));
  }

private:
  static std::mutex& Lock() {
    static std::mutex M;
    return M;
  }
  static QStringList& Lines() {
    static QStringList L;
    return L;
  }
  void Stop() {
    if (FStopped) return;
    FStopped = true;
    qInstallMessageHandler(FPrevious);
  }
  QtMessageHandler FPrevious = nullptr;
  bool FStopped = false;
};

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
  std::atomic<int> Started{0}, Ended{0}, EndedByCancel{0};
  int Delivered = 0;  // main thread
  for (const TJobPool Where : {jpBackground, jpDefault, jpOwnThread}) {
    ASSERT_TRUE(Jobs.Run(Where, [&, Target](const TJobToken& AToken) {
      ++Started;
      // Until cancelled; the limit only keeps a failing test from hanging.
      const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!AToken.IsCancelled() && std::chrono::steady_clock::now() < End)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (AToken.IsCancelled()) ++EndedByCancel;
      Jobs.RunOnMain(Target, [&] { ++Delivered; });
      ++Ended;
    }));
  }
  ASSERT_TRUE(Serve([&] { return Started == 3; }));
  // The background job runs on the module's pool.
  EXPECT_EQ(Pool->activeThreadCount(), 1);

  TWarnings Log;
  Destroy();
  const QString Logged = Log.Text();
  EXPECT_EQ(Ended, 3);
  EXPECT_EQ(EndedByCancel, 3);
  EXPECT_EQ(Delivered, 3);
  // Cancelled at once, not waited out: the shut-down's 5 s wait for the jobs
  // (far beyond what ending a cancelled job takes, also on a loaded machine)
  // did not run out.
  EXPECT_FALSE(Logged.contains(QStringLiteral("still running after 5 s"))) << Logged.toStdString();
}

}  // namespace
