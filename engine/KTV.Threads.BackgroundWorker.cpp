#include "engine/KTV.Threads.BackgroundWorker.h"

#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Threads.Inbox.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

TKTVBGWorker::TKTVBGWorker(TMainThreadInbox* AInbox) : fWorker(std::make_unique<QThreadPool>()), FInbox(AInbox) {
  int MaxThreadsBG = 0;
  {
    TPropertiesHandling Handling;
    TProperties Properties;
    Handling.GetProperties(Properties, true);
    MaxThreadsBG = Properties.MaxThreadsBG();
  }
  FRequestedMaxThreads = MaxThreadsForSetting(MaxThreadsBG);
  fWorker->setMaxThreadCount(FRequestedMaxThreads);
  // A started worker thread waits for the next task for ever instead of
  // ending after Qt's default 30 s.
  fWorker->setExpiryTimeout(-1);

  // The lower bound: tasks that wait until all of them run at the same time
  // make the pool start that many threads. The state is shared, so a task
  // that is still leaving when the constructor returns touches nothing of it.
  struct TStart {
    std::mutex Lock;
    std::condition_variable Changed;
    int Arrived = 0;
  };
  const int Count = std::min(MinThreads, FRequestedMaxThreads);
  auto Start = std::make_shared<TStart>();
  for (int I = 0; I < Count; ++I) {
    fWorker->start([Start, Count] {
      std::unique_lock<std::mutex> Guard(Start->Lock);
      ++Start->Arrived;
      Start->Changed.notify_all();
      // Bounded: a thread the system refused to start must not keep the
      // others (and the pool) busy for ever.
      Start->Changed.wait_for(Guard, std::chrono::seconds(10), [&] { return Start->Arrived >= Count; });
    });
  }
  std::unique_lock<std::mutex> Guard(Start->Lock);
  Start->Changed.wait_for(Guard, std::chrono::seconds(10), [&] { return Start->Arrived >= Count; });
  FStartedThreads = Start->Arrived;
}

TKTVBGWorker::~TKTVBGWorker() {
  // activeThreadCount() counts the threads that run a task; a queued task is
  // always taken up by one of them, so 0 means everything submitted is done.
  if (FInbox && FInbox->IsMainThread())
    FInbox->WaitUntil([this] { return fWorker->activeThreadCount() == 0; }, -1);
  fWorker->waitForDone();
}
