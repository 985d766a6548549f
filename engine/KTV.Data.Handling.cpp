#include "engine/KTV.Data.Handling.h"

#include "core/CodeSiteLogging.h"
#include "storage/KTV.Defines.Properties.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <exception>

namespace {

std::atomic<int> GThreadsLeftBehind{0};

// Positions 0..9 of the marketplace switches add their code to the platforms
// text; positions 10..13 only to the marketplace set.
constexpr int PlatformsTextPositions = 10;

}  // namespace

// ---------------------------------------------------------------------------
// Creation and destruction

TDataHandlingAll::TDataHandlingAll(IStreamContext& AContext, const THandOver& AHandOver,
                                   const TProperties& Properties, double UserLat, double UserLon)
    : FContext(AContext), FHandOver(AHandOver), fProperties(std::make_unique<TProperties>()) {
  KTV_ASSERT_MAIN_THREAD(FHandOver.Inbox);
  FLifeline->Owner = this;
  FLifeline->Inbox = FHandOver.Inbox;
  fProperties->Assign(const_cast<TProperties*>(&Properties));
  fUserLat = UserLat;
  fUserLon = UserLon;
  TServerData ServerData;
  FContext.GetServerData(ServerData);
  fSelectedServer = ServerData.Server;
  ReloadSearchEntries();
}

TDataHandlingAll::~TDataHandlingAll() {
  KTV_ASSERT_MAIN_THREAD(FHandOver.Inbox);
  try {
    ForAll([](auto& ASlot) { ASlot.StartPending = false; });
    EndThreads(smAll);
    if (!FEnding.empty()) WaitForEnded(FShutdownWaitMs);
    if (!FEnding.empty()) {
      // Still inside a call that does not come back (a name lookup of a
      // library without a threaded resolver, a stalled system call). Waiting
      // longer would hold the program's end; freeing the thread would pull
      // its parser, searches and client from under it. So it stays, with
      // what it owns, and the lifeline below keeps it from reaching us.
      for (TEnding& E : FEnding) {
        CodeSite.SendError(QStringLiteral("DataHandling: the result thread of %1 did not end within %2 ms; left behind")
                               .arg(SearchEntryTypeToStr(E.Type))
                               .arg(FShutdownWaitMs));
        GThreadsLeftBehind.fetch_add(1);
        (void)E.Thread.release();
      }
      FEnding.clear();
    }
  } catch (...) {
    CodeSite.SendException(QStringLiteral("DataHandling: error while stopping the result threads"));
  }
  {
    std::lock_guard<std::mutex> Guard(FLifeline->Lock);
    FLifeline->Owner = nullptr;
    FLifeline->Inbox = nullptr;
  }
  if (FHandOver.Inbox && FHandOver.Inbox->IsMainThread()) FHandOver.Inbox->Drain();
  FAlive.reset();
}

int TDataHandlingAll::ThreadsLeftBehind() {
  return GThreadsLeftBehind.load();
}

// ---------------------------------------------------------------------------
// Marketplace switches

QString TDataHandlingAll::GetPlatformsText(const TUsedMarketplaces& AUsedMarketplaces) {
  QString Result;
  for (int Position = 0; Position < PlatformsTextPositions && Position < AUsedMarketplaces.Count(); ++Position) {
    if (!AUsedMarketplaces[Position]->Checked) continue;
    Result += QString::number(int(UsedMarketplaceCodes[Position])) + QLatin1Char('|');
  }
  return Result;
}

TSEMarketplaces TDataHandlingAll::GetMarketplaceSet(const TUsedMarketplaces& AUsedMarketplaces) {
  TSEMarketplaces Result;
  for (int Position = 0; Position < UsedMarketplaceCount && Position < AUsedMarketplaces.Count(); ++Position)
    if (AUsedMarketplaces[Position]->Checked) Result.Include(int(UsedMarketplaceCodes[Position]));
  return Result;
}

// ---------------------------------------------------------------------------
// Searches

bool TDataHandlingAll::InGroup(TStopMode AMode, TSearchEntryType AType) {
  switch (AMode) {
    case smAll:
      return true;
    case smPKW:
      return AType == sePKW;
    case smOther:
      return AType != sePKW;
  }
  return false;
}

void TDataHandlingAll::ReloadSearchEntries() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    fSearchQueryData.UserLat = fUserLat;
    fSearchQueryData.UserLon = fUserLon;
  }
  fSearchQueryData.Platforms = GetPlatformsText(fProperties->UsedMarketplaces);
  fSearchQueryData.Marketplaces = GetMarketplaceSet(fProperties->UsedMarketplaces);
  fSearchQueryData.CarViewType = fProperties->CarViewAge;
  fSearchQueryData.Server = fSelectedServer;

  FSearchesWithoutCentre.clear();
  ForAll([&](auto& ASlot) {
    ASlot.Entries.Clear();
    FContext.GetSearchEntries(ASlot.Entries, true);
    for (const auto& Entry : ASlot.Entries) {
      Entry->Lat = 0;
      Entry->Lon = 0;
      if (Entry->PostalCode.isEmpty()) continue;
      if (!FContext.GetLatLonFromPLZ(Entry->PostalCode, Entry->Lat, Entry->Lon)) {
        FSearchesWithoutCentre.push_back(TSearchWithoutCentre{ASlot.Type, Entry->ID, Entry->PostalCode});
        CodeSite.Send(QStringLiteral("DataHandling: postal code %1 of search %2 (%3) is unknown; "
                                            "its radius cannot match")
                                 .arg(Entry->PostalCode)
                                 .arg(Entry->ID)
                                 .arg(SearchEntryTypeToStr(ASlot.Type)));
      }
    }
  });
}

void TDataHandlingAll::UpdateSearchEntries(TStopMode StopMode) {
  KTV_ASSERT_MAIN_THREAD(FHandOver.Inbox);
  ReloadSearchEntries();
  ForGroup(StopMode, [&](auto& ASlot) {
    using TList = typename std::decay_t<decltype(ASlot)>::TList;
    using TSearch = typename std::decay_t<decltype(ASlot)>::TSearch;
    auto Copy = std::make_unique<TList>();
    for (const auto& Entry : ASlot.Entries) {
      auto Search = std::make_unique<TSearch>();
      Search->Assign(Entry.get());
      Copy->Add(std::move(Search));
    }
    std::unique_ptr<TList> Older;  // a copy no thread took; freed outside the lock
    {
      std::lock_guard<std::mutex> Guard(FLock);
      Older = std::move(ASlot.Waiting);
      ASlot.Waiting = std::move(Copy);
      ASlot.Updated = true;
    }
    // The flag only after the copy is in place: a thread that sees it finds the copy.
    if (ASlot.Thread) ASlot.Thread->SetSearchEntriesUpdated(true);
  });
}

template <typename TSlotT>
TOnSearchEntriesUpdate TDataHandlingAll::MakeSearchEntriesHandler(TSlotT& ASlot) {
  using TList = typename TSlotT::TList;
  // Runs on the thread, under the lifeline's lock: the slot is the owner's.
  return [Lifeline = FLifeline, &ASlot](TBaseResultThreadAll* /*Sender*/, bool& DoUpdate, std::any& Queries) {
    DoUpdate = false;
    TList** Target = std::any_cast<TList*>(&Queries);
    if (Target == nullptr || *Target == nullptr) return;
    std::lock_guard<std::mutex> Alive(Lifeline->Lock);
    if (Lifeline->Owner == nullptr) return;
    std::unique_ptr<TList> Taken;
    {
      std::lock_guard<std::mutex> Guard(Lifeline->Owner->FLock);
      if (!ASlot.Updated) return;
      Taken = std::move(ASlot.Waiting);
      ASlot.Updated = false;
    }
    // The copy is the thread's alone from here on.
    if (Taken)
      while (Taken->Count() > 0) (*Target)->Add(Taken->Extract(0));
    DoUpdate = true;
  };
}

TOnSearchEntriesUpdate TDataHandlingAll::SearchEntriesHandler(TSearchEntryType AType) {
  TOnSearchEntriesUpdate Result;
  ForAll([&](auto& ASlot) {
    if (ASlot.Type == AType) Result = MakeSearchEntriesHandler(ASlot);
  });
  return Result;
}

TOnUserGeoEvent TDataHandlingAll::UserGeoHandler() {
  return [Lifeline = FLifeline](TBaseResultThreadAll* /*Sender*/, bool& DoUpdate, double& Lat, double& Lon) {
    std::lock_guard<std::mutex> Alive(Lifeline->Lock);
    if (Lifeline->Owner == nullptr) return;
    TDataHandlingAll& Owner = *Lifeline->Owner;
    std::lock_guard<std::mutex> Guard(Owner.FLock);
    Lat = Owner.fUserLat;
    Lon = Owner.fUserLon;
    DoUpdate = true;
  };
}

bool TDataHandlingAll::SearchEntriesWaiting(TSearchEntryType AType) const {
  bool Result = false;
  ForAll([&](const auto& ASlot) {
    if (ASlot.Type != AType) return;
    std::lock_guard<std::mutex> Guard(FLock);
    Result = ASlot.Updated;
  });
  return Result;
}

int TDataHandlingAll::SearchEntryCount(TSearchEntryType AType) const {
  int Result = 0;
  ForAll([&](const auto& ASlot) {
    if (ASlot.Type == AType) Result = ASlot.Entries.Count();
  });
  return Result;
}

// ---------------------------------------------------------------------------
// Position

void TDataHandlingAll::DoUserGeoUpdate() {
  KTV_ASSERT_MAIN_THREAD(FHandOver.Inbox);
  const TProperties& Current = FContext.CurrentProperties();
  {
    std::lock_guard<std::mutex> Guard(FLock);
    fUserLat = Current.UserLat;
    fUserLon = Current.UserLon;
  }
  // Threads started later copy the query settings: they get the new position too.
  fSearchQueryData.UserLat = Current.UserLat;
  fSearchQueryData.UserLon = Current.UserLon;
  ForAll([&](auto& ASlot) {
    if (ASlot.Thread) ASlot.Thread->SetUserGeoUpdated(true);
  });
}

// ---------------------------------------------------------------------------
// Threads

template <typename TSlotT>
void TDataHandlingAll::StartThread(TSlotT& ASlot, bool AEnablePriceHistory) {
  using TThread = typename TSlotT::TThreadClass;
  {
    // The new thread starts with the current list; an older waiting copy is moot.
    std::lock_guard<std::mutex> Guard(FLock);
    ASlot.Waiting.reset();
    ASlot.Updated = false;
  }
  auto Thread = std::make_unique<TThread>(ASlot.Entries, fSearchQueryData, FContext, FHandOver, FClientFactory);
  const uint64_t Generation = ++ASlot.Generation;
  const TSearchEntryType Type = ASlot.Type;
  Thread->SetOnSearchEntriesUpdate(MakeSearchEntriesHandler(ASlot));
  Thread->SetOnUserGeoUpdated(UserGeoHandler());
  std::weak_ptr<int> Alive = FAlive;
  Thread->SetOnThreadEnded([Lifeline = FLifeline, Alive, Type, Generation](TBaseResultThreadAll*,
                                                                          TThreadEndReason AReason) {
    std::lock_guard<std::mutex> Guard(Lifeline->Lock);
    TDataHandlingAll* Owner = Lifeline->Owner;
    if (Owner == nullptr || Lifeline->Inbox == nullptr) return;
    Lifeline->Inbox->Post([Owner, Alive, Type, Generation, AReason] {
      if (Alive.expired()) return;
      Owner->ThreadEnded(Type, Generation, AReason);
    });
  });
  // Once the loop has returned, the owner frees an ending thread and starts
  // what waited for it. Emitted on the thread itself.
  QObject::connect(Thread.get(), &QThread::finished, [Lifeline = FLifeline, Alive] {
    std::lock_guard<std::mutex> Guard(Lifeline->Lock);
    TDataHandlingAll* Owner = Lifeline->Owner;
    if (Owner == nullptr || Lifeline->Inbox == nullptr) return;
    Lifeline->Inbox->Post([Owner, Alive] {
      if (!Alive.expired()) Owner->Reap();
    });
  });
  Thread->SetEnablePriceHistory(AEnablePriceHistory);
  if (AEnablePriceHistory) {
    // Loaded here, before the thread runs (its parser is not shared yet), so
    // the first reply already finds it. A history that cannot be opened
    // leaves the parser without one; the thread runs all the same.
    try {
      Thread->Parser().LoadPriceHistory();
    } catch (const std::exception& E) {
      CodeSite.SendError(QStringLiteral("DataHandling: price history of %1 not loaded: %2")
                             .arg(SearchEntryTypeToStr(Type), QString::fromUtf8(E.what())));
    }
  }
  if (FPreparer) FPreparer(*Thread);
  ASlot.StopRequested = false;
  ASlot.EndReported = false;
  ASlot.EndedSettled = false;
  ASlot.EndedUnloaded = false;
  ASlot.Thread = std::move(Thread);
  ASlot.Thread->start();
}

void TDataHandlingAll::Start(TStopMode StartMode) {
  KTV_ASSERT_MAIN_THREAD(FHandOver.Inbox);
  EndThreads(StartMode);
  const bool EnablePriceHistory = FContext.CurrentProperties().EnablePriceHistory;
  ForGroup(StartMode, [&](auto& ASlot) {
    const bool Ending =
        std::any_of(FEnding.begin(), FEnding.end(), [&](const TEnding& E) { return E.Type == ASlot.Type; });
    if (Ending) {
      // Never two threads of one type: this one starts once the other has ended.
      ASlot.StartPending = true;
      ASlot.PendingPriceHistory = EnablePriceHistory;
    } else {
      ASlot.StartPending = false;
      StartThread(ASlot, EnablePriceHistory);
    }
  });
  fIsRunning = true;
  Reap();
}

void TDataHandlingAll::Stop(TStopMode StopMode, std::function<void()> AOnEnded) {
  KTV_ASSERT_MAIN_THREAD(FHandOver.Inbox);
  ForGroup(StopMode, [](auto& ASlot) { ASlot.StartPending = false; });
  EndThreads(StopMode);
  fIsRunning = false;
  if (AOnEnded) {
    TStopWaiter Waiter;
    for (const TEnding& E : FEnding)
      if (InGroup(StopMode, E.Type)) Waiter.Ids.push_back(E.Id);
    Waiter.OnEnded = std::move(AOnEnded);
    FStopWaiters.push_back(std::move(Waiter));
  }
  Reap();
}

void TDataHandlingAll::EndThreads(TStopMode AMode) {
  // Car first: ForGroup walks the types in their order.
  ForGroup(AMode, [&](auto& ASlot) {
    if (!ASlot.Thread) return;
    ASlot.StopRequested = true;
    ASlot.Thread->RequestStop();
    FEnding.push_back(TEnding{ASlot.Type, ++FNextEndingId, std::move(ASlot.Thread)});
  });
}

int TDataHandlingAll::EndingCount(TSearchEntryType AType) const {
  return int(std::count_if(FEnding.begin(), FEnding.end(), [AType](const TEnding& E) { return E.Type == AType; }));
}

bool TDataHandlingAll::StartPending(TSearchEntryType AType) const {
  bool Result = false;
  ForAll([&](const auto& ASlot) {
    if (ASlot.Type == AType) Result = ASlot.StartPending;
  });
  return Result;
}

void TDataHandlingAll::PostToMain(std::function<void()> ACall) {
  std::weak_ptr<int> Alive = FAlive;
  if (FHandOver.Inbox && FHandOver.Inbox->Post([Alive, ACall] {
        if (!Alive.expired()) ACall();
      }))
    return;
  // No inbox to serve it later (or a closed one): now.
  ACall();
}

void TDataHandlingAll::Reap() {
  KTV_ASSERT_MAIN_THREAD(FHandOver.Inbox);
  // A thread whose loop has returned has only Qt's own clean-up left (no
  // outside party): waiting for that is waiting for nothing.
  const auto Ended = [](const TEnding& E) { return E.Thread->isFinished() || E.Thread->LoopReturned(); };
  for (auto It = FEnding.begin(); It != FEnding.end();) {
    if (!Ended(*It)) {
      ++It;
      continue;
    }
    std::unique_ptr<TBaseResultThreadAll> Thread = std::move(It->Thread);
    It = FEnding.erase(It);
    Thread->wait();
    Thread.reset();
  }
  ForAll([&](auto& ASlot) {
    if (!ASlot.StartPending) return;
    if (std::any_of(FEnding.begin(), FEnding.end(), [&](const TEnding& E) { return E.Type == ASlot.Type; })) return;
    ASlot.StartPending = false;
    StartThread(ASlot, ASlot.PendingPriceHistory);
  });
  // The waiters whose threads have all ended are told, later and in order.
  std::vector<std::function<void()>> Ready;
  for (auto It = FStopWaiters.begin(); It != FStopWaiters.end();) {
    const bool Done = std::none_of(It->Ids.begin(), It->Ids.end(), [&](uint64_t AId) {
      return std::any_of(FEnding.begin(), FEnding.end(), [AId](const TEnding& E) { return E.Id == AId; });
    });
    if (!Done) {
      ++It;
      continue;
    }
    Ready.push_back(std::move(It->OnEnded));
    It = FStopWaiters.erase(It);
  }
  for (auto& Call : Ready) PostToMain(std::move(Call));
}

bool TDataHandlingAll::WaitForEnded(int ATimeoutMs) {
  KTV_ASSERT_MAIN_THREAD(FHandOver.Inbox);
  Reap();
  if (FEnding.empty()) return true;
  if (FHandOver.Inbox && FHandOver.Inbox->IsMainThread()) {
    // Serving the inbox: a thread may be blocked in a hand-over to us.
    return FHandOver.Inbox->WaitUntil(
        [this] {
          Reap();
          return FEnding.empty();
        },
        ATimeoutMs);
  }
  // Without a main-thread inbox no thread can be waiting for us.
  QDeadlineTimer Deadline(ATimeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(ATimeoutMs));
  for (const TEnding& E : FEnding) E.Thread->wait(Deadline);
  Reap();
  return FEnding.empty();
}

TBaseResultThreadAll* TDataHandlingAll::Thread(TSearchEntryType AType) const {
  TBaseResultThreadAll* Result = nullptr;
  ForAll([&](const auto& ASlot) {
    if (ASlot.Type == AType) Result = ASlot.Thread.get();
  });
  return Result;
}

TThreadState TDataHandlingAll::ThreadState(TSearchEntryType AType) const {
  const TBaseResultThreadAll* T = Thread(AType);
  if (T == nullptr) return tsNone;
  switch (T->EndReason()) {
    case teNone:
      return tsRunning;
    case te403Limit:
      return tsEnded403;
    case teError:
      return tsEndedError;
    case teAddressRefused:
      return tsAddressRefused;
    case teStopped:
      return tsNone;
  }
  return tsRunning;
}

void TDataHandlingAll::ThreadEnded(TSearchEntryType AType, uint64_t AGeneration, TThreadEndReason AReason) {
  bool Report = false;
  ForAll([&](auto& ASlot) {
    if (ASlot.Type != AType) return;
    // A thread the owner has replaced or asked to stop is no news.
    if (ASlot.Generation != AGeneration || !ASlot.Thread || ASlot.StopRequested) return;
    if (AReason == teStopped || AReason == teNone || ASlot.EndReported) return;
    ASlot.EndReported = true;
    Report = true;
  });
  if (!Report) return;
  CodeSite.Send(QStringLiteral("DataHandling: the result thread of %1 ended by itself (%2)")
                           .arg(SearchEntryTypeToStr(AType))
                           .arg(int(AReason)));
  if (auto* Receiver = dynamic_cast<IStreamEndReceiver*>(FHandOver.Receiver)) Receiver->UMTHREAD_ENDED(AType, AReason);
}

// ---------------------------------------------------------------------------
// Price history

template <typename TSlotT>
bool TDataHandlingAll::SettleEndedThread(TSlotT& ASlot) {
  auto* T = ASlot.Thread.get();
  if (T == nullptr || !T->isFinished()) return false;
  if (!ASlot.EndedSettled) {
    ASlot.EndedUnloaded = T->IsUnloaded();
    ASlot.EndedSettled = true;
  }
  // Requests the thread did not take up before its loop ended, in its order.
  if (T->UnloadPriceHistory()) {
    T->SetUnloadPriceHistory(false);
    T->Parser().UnloadPriceHistory();
    ASlot.EndedUnloaded = true;
  }
  if (T->LoadPriceHistory()) {
    T->SetLoadPriceHistory(false);
    try {
      T->Parser().LoadPriceHistory();
    } catch (const std::exception& E) {
      CodeSite.SendError(QStringLiteral("DataHandling: price history not loaded: ") + QString::fromUtf8(E.what()));
    }
    ASlot.EndedUnloaded = false;
  }
  return true;
}

void TDataHandlingAll::UnloadPriceHistory() {
  KTV_ASSERT_MAIN_THREAD(FHandOver.Inbox);
  ForAll([&](auto& ASlot) {
    if (!ASlot.Thread) return;
    if (SettleEndedThread(ASlot)) {
      ASlot.Thread->Parser().UnloadPriceHistory();
      ASlot.EndedUnloaded = true;
      return;
    }
    ASlot.Thread->SetUnloadPriceHistory(true);
  });
}

void TDataHandlingAll::LoadPriceHistory() {
  KTV_ASSERT_MAIN_THREAD(FHandOver.Inbox);
  ForAll([&](auto& ASlot) {
    if (!ASlot.Thread) return;
    if (SettleEndedThread(ASlot)) {
      try {
        ASlot.Thread->Parser().LoadPriceHistory();
      } catch (const std::exception& E) {
        CodeSite.SendError(QStringLiteral("DataHandling: price history not loaded: ") + QString::fromUtf8(E.what()));
      }
      ASlot.EndedUnloaded = false;
      return;
    }
    ASlot.Thread->SetLoadPriceHistory(true);
  });
}

bool TDataHandlingAll::PriceHistoryUnloaded() {
  KTV_ASSERT_MAIN_THREAD(FHandOver.Inbox);
  bool Result = true;
  ForAll([&](auto& ASlot) {
    if (!ASlot.Thread) return;  // no thread: nothing is loaded
    if (SettleEndedThread(ASlot)) {
      Result = Result && ASlot.EndedUnloaded;
      return;
    }
    // A pending request is not carried out yet.
    if (ASlot.Thread->UnloadPriceHistory() || ASlot.Thread->LoadPriceHistory() || !ASlot.Thread->IsUnloaded())
      Result = false;
  });
  return Result;
}
