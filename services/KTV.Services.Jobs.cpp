#include "services/KTV.Services.Jobs.h"

#include "core/CodeSiteLogging.h"

#include <mutex>
#include <unordered_map>

// Shared with the running jobs: a job unregisters itself here as its last
// step, whatever happened to the object meanwhile.
struct TServiceJobs::TRegistry {
  mutable std::mutex Lock;
  quint64 NextId = 1;
  std::unordered_map<quint64, std::shared_ptr<std::atomic<bool>>> Running;
};

TKTVHTTPNative::TAbortCheck TJobToken::AbortCheck() const {
  return [Cancelled = FCancelled] { return Cancelled && Cancelled->load(); };
}

TServiceJobs::TServiceJobs(TMainThreadInbox& AInbox)
    : FInbox(AInbox), FRegistry(std::make_shared<TRegistry>()), FOwnPool(std::make_unique<QThreadPool>()) {
  KTV_ASSERT_MAIN_THREAD(&FInbox);
  FOwnPool->setMaxThreadCount(OwnThreadLimit);
}

TServiceJobs::~TServiceJobs() {
  CancelAll();
  WaitAll(-1);
  // Nothing runs on the own pool any more: its destructor returns at once.
  FOwnPool.reset();
}

bool TServiceJobs::Run(TJobPool APool, TJob AJob) {
  KTV_ASSERT_MAIN_THREAD(&FInbox);
  if (!AJob) return false;
  if (FClosed) {
    CodeSite.SendError(QStringLiteral("Service job refused: the jobs are shut down"));
    return false;
  }
  QThreadPool* Pool = nullptr;
  switch (APool) {
    case jpBackground:
      Pool = FBackgroundPool;
      break;
    case jpDefault:
      Pool = QThreadPool::globalInstance();
      break;
    case jpOwnThread:
      Pool = FOwnPool.get();
      break;
  }
  if (!Pool) {
    CodeSite.SendError(QStringLiteral("Service job refused: no background pool"));
    return false;
  }

  TJobToken Token;
  Token.FCancelled = std::make_shared<std::atomic<bool>>(false);
  quint64 Id = 0;
  {
    std::lock_guard<std::mutex> Guard(FRegistry->Lock);
    Id = FRegistry->NextId++;
    FRegistry->Running.emplace(Id, Token.FCancelled);
  }
  auto Job = std::make_shared<TJob>(std::move(AJob));
  Pool->start([Registry = FRegistry, Id, Token, Job] {
    try {
      (*Job)(Token);
    } catch (...) {
      CodeSite.SendException(QStringLiteral("Service job"));
    }
    // The job's captures go before it counts as ended: WaitAll's caller may
    // free what they point to as soon as it returns.
    try {
      *Job = nullptr;
    } catch (...) {
      CodeSite.SendException(QStringLiteral("Service job, freeing its captures"));
    }
    std::lock_guard<std::mutex> Guard(Registry->Lock);
    Registry->Running.erase(Id);
  });
  return true;
}

void TServiceJobs::CancelAll() {
  std::lock_guard<std::mutex> Guard(FRegistry->Lock);
  for (auto& Entry : FRegistry->Running) Entry.second->store(true);
}

bool TServiceJobs::WaitAll(int ATimeoutMs) {
  return FInbox.WaitUntil([this] { return RunningCount() == 0; }, ATimeoutMs);
}

int TServiceJobs::RunningCount() const {
  std::lock_guard<std::mutex> Guard(FRegistry->Lock);
  return int(FRegistry->Running.size());
}

void TServiceJobs::RunOnMain(const QPointer<QObject>& AContext, std::function<void()> AFn) {
  if (!AFn) return;
  if (FInbox.IsMainThread()) {
    if (AContext) AFn();
    return;
  }
  // The pointer is read on the main thread, where the context is freed: a
  // check here could pass for an object that is gone when the call runs.
  FInbox.SendAndWait([AContext, Fn = std::move(AFn)] {
    if (AContext) Fn();
  });
}

bool TServiceJobs::PostToMain(const QPointer<QObject>& AContext, std::function<void()> AFn) {
  if (!AFn) return !FInbox.IsClosed();
  return FInbox.Post([AContext, Fn = std::move(AFn)] {
    if (AContext) Fn();
  });
}
