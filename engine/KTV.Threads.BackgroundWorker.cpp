#include "KTV.Threads.BackgroundWorker.h"

#include "KTV.Data.Properties.h"
#include "KTV.Threads.Inbox.h"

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
}

TKTVBGWorker::~TKTVBGWorker() {
  // activeThreadCount() counts the threads that run a task; a queued task is
  // always taken up by one of them, so 0 means everything submitted is done.
  if (FInbox && FInbox->IsMainThread())
    FInbox->WaitUntil([this] { return fWorker->activeThreadCount() == 0; }, -1);
  fWorker->waitForDone();
}
