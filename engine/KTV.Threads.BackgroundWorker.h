#pragma once

// TKTVBGWorker: the one thread pool on which the program runs its short
// network jobs (mail queue, push queue, picture downloads, reports). The data
// module creates it early at start-up and frees it at shut-down; callers
// submit tasks to WorkerThread() and never make a pool of their own for these
// jobs. The result threads do not run here.

#include <QThreadPool>

#include <memory>

class TMainThreadInbox;

class TKTVBGWorker {
public:
  // Reads its own settings snapshot: the upper bound is "maxthreadsbg" when it
  // is above 2, else 10. The lower bound is MinThreads on every machine,
  // whatever its number of cores: Qt's pool has no lower bound of its own
  // and starts threads only on demand, so the constructor starts MinThreads
  // threads (it returns once they run, at most a few milliseconds) and, as
  // threads never expire, they stay ready. AInbox is the main thread's inbox
  // that tasks hand their results to; the destructor keeps serving it while
  // it waits for running tasks.
  explicit TKTVBGWorker(TMainThreadInbox* AInbox = nullptr);
  // Waits for every submitted task to finish, serving AInbox meanwhile (a
  // task may be blocked in a synchronous hand-over), then frees the pool.
  ~TKTVBGWorker();
  TKTVBGWorker(const TKTVBGWorker&) = delete;
  TKTVBGWorker& operator=(const TKTVBGWorker&) = delete;

  // The pool; submitting tasks is safe from any thread.
  QThreadPool* WorkerThread() const { return fWorker.get(); }
  // The upper bound asked of the pool at creation.
  int RequestedMaxThreads() const { return FRequestedMaxThreads; }

  // The upper bound for a "maxthreadsbg" setting.
  static int MaxThreadsForSetting(int AMaxThreadsBG) { return AMaxThreadsBG > 2 ? AMaxThreadsBG : 10; }
  // The lower bound: threads started at creation and kept ready.
  static constexpr int MinThreads = 3;
  // How many threads the constructor saw running at once (MinThreads unless
  // the system refused to start threads).
  int StartedThreads() const { return FStartedThreads; }

private:
  std::unique_ptr<QThreadPool> fWorker;
  TMainThreadInbox* FInbox = nullptr;
  int FRequestedMaxThreads = 0;
  int FStartedThreads = 0;
};
