#pragma once

// TServiceJobs: where the online services run their blocking work and how
// that work reports back. Every job is registered while it runs (from Run
// until its function has returned), so the owner can cancel them all and
// wait for them at shut-down: no job outlives the objects it reports to.
//
// A job reports to the main thread only through RunOnMain (waits until the
// call has run) or PostToMain (queues it), both through the program's one
// TMainThreadInbox. Each takes a context object: the call runs only when
// that object still exists at the moment the call runs on the main thread.
// A form or service that a job reports to is such a context; when it is
// freed before the job ends, the job's report simply does not happen.
//
// The object is made, used and freed on the main thread (Run, CancelAll,
// WaitAll, SetBackgroundPool); RunOnMain, PostToMain and RunningCount may be
// called from any thread. The owner calls CancelAll and WaitAll at
// shut-down; the destructor does both itself (waiting without limit, and
// serving the inbox meanwhile), so a job that ignores its token delays the
// end but never deadlocks it.

#include "core/KTV.Net.HTTP.h"
#include "core/KTV.Threads.Inbox.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

// Where a job runs.
enum TJobPool {
  jpBackground,  // the data module's background pool (TKTVBGWorker), given with SetBackgroundPool
  jpDefault,     // the platform's default pool, QThreadPool::globalInstance()
  jpOwnThread,   // a pool of the object's own (at most 16 threads) for jobs that block for seconds
};

// What a job asks to learn whether it should end early. Copies share one
// state. A default-made token is never cancelled (a job's function called
// directly, in tests).
class TJobToken {
public:
  TJobToken() = default;
  // True once the job's owner cancelled it. Any thread.
  bool IsCancelled() const { return FCancelled && FCancelled->load(); }
  // For the job's HTTP clients (TKTVHTTPNative::SetAbortCheck): a request in
  // flight ends within moments of the cancel.
  TKTVHTTPNative::TAbortCheck AbortCheck() const;

private:
  friend class TServiceJobs;
  std::shared_ptr<std::atomic<bool>> FCancelled;
};

class TServiceJobs {
public:
  using TJob = std::function<void(const TJobToken& AToken)>;

  // AInbox: the main thread's inbox (outlives this object). Main thread.
  explicit TServiceJobs(TMainThreadInbox& AInbox);
  // CancelAll, then waits for every job, serving the inbox.
  ~TServiceJobs();
  TServiceJobs(const TServiceJobs&) = delete;
  TServiceJobs& operator=(const TServiceJobs&) = delete;

  // The pool of jpBackground (not owned; it outlives this object).
  void SetBackgroundPool(QThreadPool* APool) { FBackgroundPool = APool; }

  // Queues AJob on the pool and registers it. An exception that escapes the
  // job is caught, logged, and ends the job; the pool goes on. False (nothing
  // queued) for an empty job, jpBackground without a pool, or once closed.
  bool Run(TJobPool APool, TJob AJob);

  // Takes no more jobs: every later Run answers false. The owner calls it
  // when it shuts the jobs down, before CancelAll, so that nothing queued
  // by a late answer runs with a fresh token. Main thread.
  void Close() { FClosed = true; }
  bool IsClosed() const { return FClosed; }

  // Sets the token of every registered job (queued ones included; each job
  // still runs and is expected to look at its token first). Jobs started
  // afterwards get fresh tokens.
  void CancelAll();
  // Waits until no job is registered, at most ATimeoutMs (negative: without
  // limit), serving the inbox meanwhile, so that jobs blocked in RunOnMain
  // can finish. True when none is left.
  bool WaitAll(int ATimeoutMs);
  // Registered jobs (queued or running). Any thread.
  int RunningCount() const;

  // The synchronised call: runs AFn on the main thread and returns once it
  // has run, or without running it when AContext no longer exists by then
  // (or is null, or the inbox is closed). On the main thread AFn runs at
  // once. AContext is checked only on the main thread, inside the call:
  // from a worker, pass a QPointer made on the main thread (captured when
  // the job was made), never a raw pointer that may already dangle. What AFn
  // throws is thrown here.
  void RunOnMain(const QPointer<QObject>& AContext, std::function<void()> AFn);
  // The same without waiting: queued behind everything sent before, on the
  // main thread too. False when the inbox no longer takes calls.
  bool PostToMain(const QPointer<QObject>& AContext, std::function<void()> AFn);

  // The most threads of the own pool.
  static constexpr int OwnThreadLimit = 16;

private:
  struct TRegistry;

  TMainThreadInbox& FInbox;
  QThreadPool* FBackgroundPool = nullptr;
  bool FClosed = false;
  std::shared_ptr<TRegistry> FRegistry;
  std::unique_ptr<QThreadPool> FOwnPool;
};
