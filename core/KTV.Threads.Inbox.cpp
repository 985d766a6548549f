#include "core/KTV.Threads.Inbox.h"

#include "core/CodeSiteLogging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {

// Longest time WaitUntil sleeps before it checks its predicate again when no
// call arrives (a worker may end or set a flag without posting anything).
constexpr std::chrono::milliseconds PollSlice{2};

}  // namespace

TMainThreadInbox::TMainThreadInbox() : FContext(std::make_unique<QObject>()) {}

TMainThreadInbox::~TMainThreadInbox() {
  if (IsMainThread()) {
    Close();
  } else {
    std::lock_guard<std::mutex> Guard(FLock);
    FClosed = true;
  }
  // Deleting the context drops a wake-up call that is still pending.
  FContext.reset();
}

bool TMainThreadInbox::IsMainThread() const {
  return QThread::currentThread() == FContext->thread();
}

bool TMainThreadInbox::Enqueue(TItem AItem) {
  // Everything under the lock, the wake-ups included: the main thread may
  // close and free the inbox as soon as it has run this call, and Close
  // takes the lock first, so it waits until this call is done with the inbox.
  std::lock_guard<std::mutex> Guard(FLock);
  if (FClosed) return false;
  const bool WasEmpty = FQueue.empty();
  FQueue.push_back(std::move(AItem));
  FChanged.notify_all();
  if (WasEmpty) {
    // One wake-up per empty-to-filled change; a wake-up that finds the queue
    // already served by Drain or WaitUntil simply runs nothing. (Posting an
    // event calls nothing of ours, so no lock of ours is taken inside.)
    QMetaObject::invokeMethod(FContext.get(), [this] { Drain(); }, Qt::QueuedConnection);
  }
  return true;
}

bool TMainThreadInbox::TakeFirst(TItem& AItem) {
  std::lock_guard<std::mutex> Guard(FLock);
  if (FQueue.empty()) return false;
  AItem = std::move(FQueue.front());
  FQueue.pop_front();
  return true;
}

void TMainThreadInbox::RunItem(TItem& AItem) {
  if (AItem.Sync) {
    std::exception_ptr Error;
    try {
      AItem.Fn();
    } catch (...) {
      Error = std::current_exception();
    }
    AItem.Fn = nullptr;  // the call's captures go before the caller goes on
    {
      // The error moves to the waiting thread, and this side lets go of the
      // shared state before the waiter can see Done: the waiter alone frees
      // the error object, after it has handled it.
      std::lock_guard<std::mutex> Guard(FLock);
      AItem.Sync->Error = std::move(Error);
      AItem.Sync->Done = true;
      AItem.Sync.reset();
    }
    FChanged.notify_all();
    return;
  }
  // Nobody waits for a posted call: its error ends here.
  try {
    AItem.Fn();
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Inbox"));
  }
}

bool TMainThreadInbox::Post(TCall AFn) {
  if (!AFn) return !IsClosed();
  return Enqueue(TItem{std::move(AFn), nullptr});
}

void TMainThreadInbox::SendAndWait(TCall AFn) {
  if (!AFn) return;
  if (IsMainThread()) {
    if (IsClosed()) return;
    AFn();
    return;
  }
  auto Sync = std::make_shared<TSyncState>();
  if (!Enqueue(TItem{std::move(AFn), Sync})) return;
  std::exception_ptr Error;
  {
    std::unique_lock<std::mutex> Guard(FLock);
    FChanged.wait(Guard, [&] { return Sync->Done; });
    Error = std::move(Sync->Error);
  }
  if (Error) std::rethrow_exception(Error);
}

int TMainThreadInbox::Drain() {
  if (!IsMainThread()) return 0;
  int Count = 0;
  TItem Item;
  while (TakeFirst(Item)) {
    RunItem(Item);
    Item = TItem();  // free the call's captures before the next one runs
    ++Count;
  }
  return Count;
}

bool TMainThreadInbox::WaitUntil(const std::function<bool()>& APredicate, int ATimeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto Start = Clock::now();
  const bool Limited = ATimeoutMs >= 0;
  const auto Limit = std::chrono::milliseconds(std::max(ATimeoutMs, 0));
  for (;;) {
    Drain();
    if (APredicate()) return true;
    std::chrono::milliseconds Slice = PollSlice;
    if (Limited) {
      const auto Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start);
      if (Elapsed >= Limit) return false;
      Slice = std::min(Slice, Limit - Elapsed);
    }
    std::unique_lock<std::mutex> Guard(FLock);
    FChanged.wait_for(Guard, Slice, [&] { return !FQueue.empty(); });
  }
}

void TMainThreadInbox::Close() {
  if (!IsMainThread()) {
    std::lock_guard<std::mutex> Guard(FLock);
    FClosed = true;
    return;
  }
  for (;;) {
    Drain();
    std::lock_guard<std::mutex> Guard(FLock);
    if (FQueue.empty()) {
      FClosed = true;
      return;
    }
  }
}

bool TMainThreadInbox::IsClosed() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FClosed;
}

int TMainThreadInbox::Pending() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return int(FQueue.size());
}

#ifdef KTV_THREAD_CHECKS
void KTVCheckMainThread(const TMainThreadInbox* AInbox, const char* AWhere) {
  bool OnMain = true;
  if (AInbox) {
    OnMain = AInbox->IsMainThread();
  } else if (QCoreApplication* App = QCoreApplication::instance()) {
    OnMain = QThread::currentThread() == App->thread();
  }
  if (!OnMain) qFatal("%s runs on the main thread only", AWhere);
}
#endif
