#pragma once

// TMainThreadInbox: the one way a worker thread hands work to the main thread.
//
// Posted calls (Post) and synchronous calls (SendAndWait) share one FIFO, so a
// call posted before a synchronous one always runs first. The main thread
// serves the queue
//  - from its event loop: the first item into an empty queue wakes it with one
//    queued call on the inbox's own QObject;
//  - from Drain();
//  - from WaitUntil(), which every main-thread wait for a worker must use: it
//    keeps serving the queue while it waits, so a worker blocked in
//    SendAndWait can finish. It never calls processEvents, so serving the
//    inbox never re-enters the user interface.
//
// The "main thread" of an inbox is the thread that constructed it. Construct,
// close and destroy it there, after the workers that use it have ended (or at
// least after Close()).

#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class TMainThreadInbox {
public:
  using TCall = std::function<void()>;

  TMainThreadInbox();
  ~TMainThreadInbox();
  TMainThreadInbox(const TMainThreadInbox&) = delete;
  TMainThreadInbox& operator=(const TMainThreadInbox&) = delete;

  // Queues AFn and returns at once. False (nothing queued) once the inbox is
  // closed. An exception that AFn throws on the main thread is caught there
  // and logged; nobody waits for it.
  bool Post(TCall AFn);

  // Queues AFn and blocks until it has run on the main thread; whatever AFn
  // threw is rethrown here. On the main thread AFn runs at once (never a
  // blocking self-send). On a closed inbox it returns without running AFn.
  void SendAndWait(TCall AFn);

  // Main thread: runs everything queued (and what the calls queue meanwhile);
  // returns the number of calls run. Elsewhere it does nothing and returns 0.
  int Drain();

  // Main thread: serves the queue until APredicate holds (True) or ATimeoutMs
  // has passed (False; a negative time-out waits without limit). The
  // predicate is checked after every round of serving, at the latest every
  // few milliseconds, also when nothing arrives.
  bool WaitUntil(const std::function<bool()>& APredicate, int ATimeoutMs);

  // Runs what is queued, then refuses new work. Called elsewhere than on the
  // main thread it only refuses new work; what is queued still runs when the
  // main thread serves the queue.
  void Close();
  bool IsClosed() const;

  // True on the thread that constructed the inbox.
  bool IsMainThread() const;

  // Number of calls waiting (for tests and diagnostics).
  int Pending() const;

private:
  struct TSyncState {
    bool Done = false;
    std::exception_ptr Error;
  };
  struct TItem {
    TCall Fn;
    std::shared_ptr<TSyncState> Sync;  // null for a posted call
  };

  // Queues AItem under the lock; false when closed. Wakes the event loop
  // when the queue was empty.
  bool Enqueue(TItem AItem);
  // Takes the first item; false when the queue is empty.
  bool TakeFirst(TItem& AItem);
  void RunItem(TItem& AItem);

  std::unique_ptr<QObject> FContext;  // lives on the main thread; target of the wake-up calls
  mutable std::mutex FLock;
  std::condition_variable FChanged;   // an item arrived or a synchronous call finished
  std::deque<TItem> FQueue;
  bool FClosed = false;
};

// Thread rules as checks. Builds with checks (debug builds, or
// VARNOK_THREAD_CHECKS defined, as the sanitizer build does) stop the program
// with a message naming the call when a main-thread-only operation runs on
// another thread. The main thread is the inbox's thread; without an inbox it
// is the application's thread, and without an application nothing is checked.
#if !defined(QT_NO_DEBUG) || defined(VARNOK_THREAD_CHECKS)
#define KTV_THREAD_CHECKS 1
void KTVCheckMainThread(const TMainThreadInbox* AInbox, const char* AWhere);
#define KTV_ASSERT_MAIN_THREAD(AInbox) KTVCheckMainThread((AInbox), Q_FUNC_INFO)
#else
#define KTV_ASSERT_MAIN_THREAD(AInbox) ((void)0)
#endif

// The check of KTV_ASSERT_MAIN_THREAD for code that has no inbox at hand:
// windows, dialogs, stands and the data module's main-thread code run on
// the application's thread. The message names the calling function. Nothing
// in builds without thread checks.
#ifdef KTV_THREAD_CHECKS
inline void AssertMainThread(const char* AWhere = __builtin_FUNCTION()) {
  KTVCheckMainThread(nullptr, AWhere);
}
#else
inline void AssertMainThread(const char* = nullptr) {}
#endif
