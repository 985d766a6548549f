#pragma once

// TDataHandlingAll: the owner of the result stream. It keeps the query
// settings every result thread gets, the active saved searches of each
// vehicle type and the eight result threads; it starts and stops them, hands
// them new copies of the searches and the dealer's new position, and passes
// on the price-history requests.
//
// Every public operation runs on the main thread (the thread of the inbox of
// the hand-over). The threads see only the waiting copies of the searches and
// the stored position, under one lock; the owner's own lists and query
// settings are main-thread data.
//
// Stopping never waits: Stop asks the threads to end, takes them out of their
// slots and returns; the owner frees each thread once it has ended (it learns
// that through the inbox) and then tells whoever asked. A Start of a type
// whose previous thread has not ended yet starts the new one as soon as it
// has, so no two threads of one type ever run at once. Only the destructor
// waits, serving the inbox and within ShutdownWaitMs; a thread still running
// after that is left behind (ThreadsLeftBehind) with everything it uses.

#include "storage/KTV.Data.Properties.h"
#include "engine/KTV.Data.StreamContext.h"
#include "engine/KTV.Data.StreamReceiver.h"
#include "engine/KTV.Defines.SearchQuery.h"
#include "core/KTV.Defines.h"
#include "core/KTV.ObjectList.h"
#include "engine/KTV.Threads.Data.h"

#include <QString>

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

// Which result threads an operation concerns.
enum TStopMode : uint8_t {
  smAll,    // all eight
  smPKW,    // the car thread only
  smOther,  // the seven threads of the other vehicle types
};

// What the owner knows of one vehicle type's thread.
enum TThreadState : uint8_t {
  tsNone,            // no thread (before Start, after Stop)
  tsRunning,         // started and polling
  tsEnded403,        // ended by itself after the fifth status 403
  tsEndedError,      // ended by itself after an error
  tsAddressRefused,  // ended at once: the data-server address may not be used
};

// The receiver's entry point for a thread that ended by itself. A stream
// receiver that also implements this interface is told once per such end,
// on the main thread, so that the window can show it.
class IStreamEndReceiver {
public:
  virtual ~IStreamEndReceiver() = default;
  virtual void UMTHREAD_ENDED(TSearchEntryType AVehicleType, TThreadEndReason AReason) = 0;
};

// A saved search whose postal code the geodata does not know: its centre
// stays at 0, 0, so a radius condition of it never matches.
struct TSearchWithoutCentre {
  TSearchEntryType VehicleType = sePKW;
  int32_t ID = 0;
  QString PostalCode;

  bool operator==(const TSearchWithoutCentre&) const = default;
};

// What a change of the saved searches asks of the result stream: reload the
// searches and hand them to the threads of the group. The window reaches the
// stream owner through it, so its tests can stand a recorder in its place.
class ISearchEntriesUpdater {
public:
  virtual ~ISearchEntriesUpdater() = default;
  virtual void UpdateSearchEntries(TStopMode StopMode) = 0;
};

// Called on the main thread with every new thread before it starts (test seam).
using TResultThreadPreparer = std::function<void(TBaseResultThreadAll& AThread)>;

class TDataHandlingAll : public ISearchEntriesUpdater {
public:
  // Copies the settings once (marketplace switches, view type), takes the
  // data-server address from AContext once, and loads the active searches of
  // every type (ReloadSearchEntries; its errors leave the constructor).
  // AContext and the hand-over's inbox and receiver must outlive the owner.
  TDataHandlingAll(IStreamContext& AContext, const THandOver& AHandOver, const TProperties& Properties,
                   double UserLat, double UserLon);
  // Asks every thread to stop and waits for their end while serving the
  // inbox, at most ShutdownWaitMs; then serves the inbox once, so calls the
  // threads queued still reach the receiver. A thread still running then is
  // left behind: it and what it uses (its parser, searches, client) are not
  // freed, and the owner's handlers it holds turn into no-ops.
  ~TDataHandlingAll() override;
  TDataHandlingAll(const TDataHandlingAll&) = delete;
  TDataHandlingAll& operator=(const TDataHandlingAll&) = delete;

  // Asks the threads of the group that still exist to stop (as Stop), then
  // starts a new thread per type of the group with the type's searches and
  // the query settings: at once for a type without an ending thread, else as
  // soon as that one has ended (StartPending). The price-history switch is
  // read from the context's current settings, and with it on every new
  // thread's history is loaded before the thread starts (one that cannot be
  // opened is left out; the thread runs without it).
  void Start(TStopMode StartMode);
  // Asks every thread of the group to stop (car first) and returns at once:
  // the threads leave their slots (Thread() is null from here on) and are
  // freed once they have ended. AOnEnded, when given, runs on the main thread
  // (from the inbox) once every thread of the group that was ending by then
  // has ended, later than this call also when none was. A start of the group
  // still waiting for an ended thread is dropped. IsRunning becomes False
  // whatever the group.
  void Stop(TStopMode StopMode, std::function<void()> AOnEnded = {});
  // Threads asked to stop that have not ended yet (of all types, of AType).
  int EndingCount() const { return int(FEnding.size()); }
  int EndingCount(TSearchEntryType AType) const;
  // True while a start of AType waits for its ending thread.
  bool StartPending(TSearchEntryType AType) const;
  // Main thread: serves the inbox until no thread is ending any more, at
  // most ATimeoutMs (a negative time waits without limit); True when none is.
  bool WaitForEnded(int ATimeoutMs);
  // The destructor's bound on its wait for the threads' end.
  int ShutdownWaitMs() const { return FShutdownWaitMs; }
  void SetShutdownWaitMs(int AValue) { FShutdownWaitMs = AValue; }
  // Result threads the owners of this process left behind at their end
  // (still running then). The program ends its process without the static
  // clean-up when there are any.
  static int ThreadsLeftBehind();
  // Reloads the searches of all eight types, then hands a copy of its list
  // to each thread of the group (it takes it at its next turn). An error of
  // the database or the geodata leaves here, with the lists as far as they got.
  void UpdateSearchEntries(TStopMode StopMode) override;
  // Raise the unload (load) request of every running thread; a thread that
  // has ended is unloaded (loaded) by the owner directly; types without a
  // thread are skipped.
  void UnloadPriceHistory();
  void LoadPriceHistory();
  // True when every type's history is unloaded; a type without a thread
  // counts as unloaded.
  bool PriceHistoryUnloaded();
  // Takes the dealer's position from the context's current settings and
  // raises the position request of every thread.
  void DoUserGeoUpdate();
  // True from Start to Stop, also while a thread that ended by itself sits
  // in its field (ThreadState says so).
  bool IsRunning() const { return fIsRunning; }

  // The state of a vehicle type's thread; it holds until the next Start or
  // Stop of the type's group.
  TThreadState ThreadState(TSearchEntryType AType) const;
  // The searches of the last reload whose postal code is unknown.
  const std::vector<TSearchWithoutCentre>& SearchesWithoutCentre() const { return FSearchesWithoutCentre; }

  // The platforms text ("p") of the switches at positions 0..9, each code
  // followed by "|"; positions the list does not have are skipped.
  static QString GetPlatformsText(const TUsedMarketplaces& AUsedMarketplaces);
  // The codes of all fourteen positions whose switch is on.
  static TSEMarketplaces GetMarketplaceSet(const TUsedMarketplaces& AUsedMarketplaces);

  // --- read access for the window and tests (main thread)
  const TSearchQueryAll& SearchQueryData() const { return fSearchQueryData; }
  const QString& SelectedServer() const { return fSelectedServer; }
  // The thread of a type; null when there is none.
  TBaseResultThreadAll* Thread(TSearchEntryType AType) const;
  // The owner's list of a type: _TObjectlist<TKFZSearchEntry> … _TObjectlist<TBikeSearchEntry>.
  // A class outside the eight does not compile.
  template <CSearchEntryClass TSearch>
  const _TObjectlist<TSearch>& SearchEntries() const;
  int SearchEntryCount(TSearchEntryType AType) const;
  // True while a copy of the type's searches waits for its thread.
  bool SearchEntriesWaiting(TSearchEntryType AType) const;
  // The handlers the owner gives every thread (the threads call them on
  // their own thread).
  TOnSearchEntriesUpdate SearchEntriesHandler(TSearchEntryType AType);
  TOnUserGeoEvent UserGeoHandler();

  // --- test seams
  void SetThreadPreparer(TResultThreadPreparer APreparer) { FPreparer = std::move(APreparer); }
  void SetClientFactory(THTTPClientFactory AFactory) { FClientFactory = std::move(AFactory); }

private:
  template <typename TThread, TSearchEntryType VT>
  struct TSlot {
    using TThreadClass = TThread;
    using TSearch = typename TThread::TSearch;
    using TList = _TObjectlist<TSearch>;
    static constexpr TSearchEntryType Type = VT;

    TList Entries;                    // main thread: the active searches as last loaded
    std::unique_ptr<TList> Waiting;   // under FLock: the copy waiting for the thread
    bool Updated = false;             // under FLock: the marker of the waiting copy
    std::unique_ptr<TThread> Thread;  // main thread
    uint64_t Generation = 0;          // counts the threads started for the type
    bool StopRequested = false;       // the owner asked the current thread to stop
    bool EndReported = false;         // the receiver was told of its end
    bool EndedSettled = false;        // EndedUnloaded holds the history state of an ended thread
    bool EndedUnloaded = false;
    bool StartPending = false;        // a Start waits for the type's ending thread
    bool PendingPriceHistory = false; // the price-history switch of that Start
  };

  // A thread asked to stop that has not ended yet.
  struct TEnding {
    TSearchEntryType Type = sePKW;
    uint64_t Id = 0;
    std::unique_ptr<TBaseResultThreadAll> Thread;
  };
  // Whoever asked Stop to be told of the end of these threads.
  struct TStopWaiter {
    std::vector<uint64_t> Ids;
    std::function<void()> OnEnded;
  };
  // What a thread holds of its owner: the owner's handlers and end reports
  // run under its lock and only while Owner is set; the destructor clears
  // it, so a thread left behind never reaches a freed owner or inbox.
  struct TLifeline {
    std::mutex Lock;
    TDataHandlingAll* Owner = nullptr;
    TMainThreadInbox* Inbox = nullptr;
  };

  using TSlots = std::tuple<TSlot<TKFZResultThreadAll, sePKW>, TSlot<TTumbrilResultThreadAll, seTumbril>,
                            TSlot<TTruckSmallResultThreadAll, seTruckSmall>,
                            TSlot<TTruckBigResultThreadAll, seTruckBig>, TSlot<TTrailerResultThreadAll, seTrailer>,
                            TSlot<TTractorResultThreadAll, seTractor>, TSlot<TCamperResultThreadAll, seCamper>,
                            TSlot<TBikeResultThreadAll, seBike>>;

  static bool InGroup(TStopMode AMode, TSearchEntryType AType);

  template <typename F>
  void ForAll(F&& AFn) {
    std::apply([&](auto&... ASlot) { (AFn(ASlot), ...); }, FSlots);
  }
  template <typename F>
  void ForAll(F&& AFn) const {
    std::apply([&](const auto&... ASlot) { (AFn(ASlot), ...); }, FSlots);
  }
  template <typename F>
  void ForGroup(TStopMode AMode, F&& AFn) {
    ForAll([&](auto& ASlot) {
      if (InGroup(AMode, ASlot.Type)) AFn(ASlot);
    });
  }

  void ReloadSearchEntries();
  // Requests the stop of the group's threads and moves them to FEnding.
  void EndThreads(TStopMode AMode);
  // Main thread: frees the ending threads whose loop has returned, starts
  // what waited for them and tells the stop waiters whose threads have all
  // ended.
  void Reap();
  // Runs ACall on the main thread later (through the inbox).
  void PostToMain(std::function<void()> ACall);
  template <typename TSlotT>
  void StartThread(TSlotT& ASlot, bool AEnablePriceHistory);
  // For a thread whose loop has ended: carries out its pending price-history
  // requests directly. False while the thread runs.
  template <typename TSlotT>
  bool SettleEndedThread(TSlotT& ASlot);
  template <typename TSlotT>
  TOnSearchEntriesUpdate MakeSearchEntriesHandler(TSlotT& ASlot);
  // Main thread: the end report of a thread, posted by its OnThreadEnded.
  void ThreadEnded(TSearchEntryType AType, uint64_t AGeneration, TThreadEndReason AReason);

  IStreamContext& FContext;
  THandOver FHandOver;
  std::unique_ptr<TProperties> fProperties;  // never re-read
  QString fSelectedServer;
  bool fIsRunning = false;
  TSearchQueryAll fSearchQueryData;
  TSlots FSlots;
  std::vector<TSearchWithoutCentre> FSearchesWithoutCentre;

  // Guards the waiting copies, the markers and the stored position.
  mutable std::mutex FLock;
  double fUserLat = 0;
  double fUserLon = 0;

  TResultThreadPreparer FPreparer;
  THTTPClientFactory FClientFactory;
  // Posted end reports check it: they may run after the owner is gone.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  std::shared_ptr<TLifeline> FLifeline = std::make_shared<TLifeline>();
  std::vector<TEnding> FEnding;
  std::vector<TStopWaiter> FStopWaiters;
  uint64_t FNextEndingId = 0;
  int FShutdownWaitMs = 2000;
};

template <CSearchEntryClass TSearch>
const _TObjectlist<TSearch>& TDataHandlingAll::SearchEntries() const {
  // The slots stand in the order of the type list.
  const auto& Slot = std::get<TVehicleTypeTraitsOf<TSearch>::Type>(FSlots);
  static_assert(std::is_same_v<typename std::decay_t<decltype(Slot)>::TSearch, TSearch>);
  return Slot.Entries;
}
