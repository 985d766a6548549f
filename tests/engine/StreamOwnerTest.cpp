// The owner of the result stream against the stand-in data server: query
// settings, search reloads and hand-over of copies, start/stop per group,
// price-history requests, position updates, waits that serve the inbox, and
// the state of threads that ended by themselves.

#include "FakeStreamContext.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Database.Helper.h"
#include "storage/KTV.Database.PriceHistory.h"
#include "RecordingReceiver.h"
#include "tools/fake-dataserver/TFakeDataServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <httplib.h>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#ifndef VARNOK_FAKE_DATASERVER_EXAMPLES
#error "the stand-in server's example folder is needed"
#endif

namespace {

using ojson = nlohmann::ordered_json;

// A recording receiver that also takes the thread-end reports.
class TEndRecordingReceiver : public TRecordingReceiver, public IStreamEndReceiver {
public:
  void UMTHREAD_ENDED(TSearchEntryType AVehicleType, TThreadEndReason AReason) override {
    std::lock_guard<std::mutex> Guard(FEndLock);
    FEnded.emplace_back(AVehicleType, AReason);
  }
  std::vector<std::pair<TSearchEntryType, TThreadEndReason>> Ended() const {
    std::lock_guard<std::mutex> Guard(FEndLock);
    return FEnded;
  }

private:
  mutable std::mutex FEndLock;
  std::vector<std::pair<TSearchEntryType, TThreadEndReason>> FEnded;
};

// Every text criterion of the search's own table open ("beliebig").
template <typename TSearch>
std::unique_ptr<TSearch> OpenSearch(int32_t AID, const QString& ACarLabel = QStringLiteral("Alle")) {
  auto S = std::make_unique<TSearch>();
  S->ID = AID;
  S->IsActive = true;
  S->CarLabel = ACarLabel;
  S->Model = QStringLiteral("Alle");
  const QString Open = QStringLiteral("beliebig");
  S->CostsFrom = S->CostsTo = S->ConstructionYearFrom = S->ConstructionYearTo = Open;
  S->KilometerFrom = S->KilometerTo = Open;
  for (const TSearchFieldDesc& D : S->FieldDescs())
    if (auto* M = std::get_if<QString TSearchEntry::*>(&D.Member)) static_cast<TSearchEntry&>(*S).*(*M) = Open;
  return S;
}

template <typename TThread>
bool HistoryLoadedAs(TBaseResultThreadAll& AThread, bool& AKnown) {
  auto* T = dynamic_cast<TThread*>(&AThread);
  if (T == nullptr) return false;
  AKnown = true;
  return T->Parser().PriceHistory() != nullptr;
}

// Whether the thread's parser holds a price history (read on the thread itself).
bool HistoryLoaded(TBaseResultThreadAll& A) {
  bool Known = false;
  const bool Loaded = HistoryLoadedAs<TKFZResultThreadAll>(A, Known) || HistoryLoadedAs<TTumbrilResultThreadAll>(A, Known) ||
                      HistoryLoadedAs<TTruckSmallResultThreadAll>(A, Known) ||
                      HistoryLoadedAs<TTruckBigResultThreadAll>(A, Known) ||
                      HistoryLoadedAs<TTrailerResultThreadAll>(A, Known) ||
                      HistoryLoadedAs<TTractorResultThreadAll>(A, Known) ||
                      HistoryLoadedAs<TCamperResultThreadAll>(A, Known) || HistoryLoadedAs<TBikeResultThreadAll>(A, Known);
  EXPECT_TRUE(Known);
  return Loaded;
}

class StreamOwner : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    ASSERT_TRUE(FServer.Start());
    // Wait until the server listens: stopping it before it does would hang.
    {
      httplib::Client Probe(FServer.HostPort());
      Probe.set_connection_timeout(5);
      Probe.Get("/ready");
      FServer.ClearRequests();
    }
    FContext.ServerData().Server = QString::fromStdString(FServer.HostPort());
    SetSwitches(FContext.Properties(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 14);
    FContext.SetPLZ(QStringLiteral("10115"), 52.53, 13.38);
    FContext.SetPLZ(QStringLiteral("80331"), 48.137, 11.575);
  }
  void TearDown() override {
    FOwner.reset();
    FServer.Stop();
    FInbox.Close();
    TTempHomeTest::TearDown();
  }

  // ACount switches, on at the given positions.
  static void SetSwitches(TProperties& AProperties, std::initializer_list<int> AOn, int ACount) {
    AProperties.UsedMarketplaces.Clear();
    for (int I = 0; I < ACount; ++I)
      AProperties.UsedMarketplaces.Add(new TUsedMarketplace(I, std::find(AOn.begin(), AOn.end(), I) != AOn.end()));
  }

  THandOver HandOver() { return THandOver{&FInbox, &FReceiver}; }

  // The owner with the context's settings; every thread waits at most AMaxWaitMs.
  TDataHandlingAll& MakeOwner(double ALat = 0, double ALon = 0) {
    FOwner = std::make_unique<TDataHandlingAll>(FContext, HandOver(), FContext.Properties(), ALat, ALon);
    FOwner->SetThreadPreparer([this](TBaseResultThreadAll& T) {
      TBaseResultThreadAll* Thread = &T;
      const int Serial = ++FSerial;
      T.SetWaitHook([this, Thread](TResultWait Reason, int Ms) {
        if (FOnWait) FOnWait(*Thread, Reason);
        return std::min(Ms, 3);
      });
      T.SetBeforeRequestHook([this, Thread, Serial](TKTVHTTP&) {
        if (FOnRequest) FOnRequest(*Thread);
        std::lock_guard<std::mutex> Guard(FEventLock);
        FRequestSerials.push_back({Thread->DataType(), Serial});
      });
      if (FOnPrepare) FOnPrepare(T);
    });
    return *FOwner;
  }

  bool Serve(const std::function<bool()>& APredicate, int ATimeoutMs = 15000) {
    return FInbox.WaitUntil(APredicate, ATimeoutMs);
  }
  // Serves the inbox for a while.
  void ServeFor(int AMs) {
    FInbox.WaitUntil([] { return false; }, AMs);
  }

  // The server's requests of one vehicle-type number, as (index, lid).
  std::vector<std::pair<size_t, std::string>> RequestsOf(int ADt) const {
    std::vector<std::pair<size_t, std::string>> Result;
    const std::vector<TFakeRequest> All = FServer.Requests();
    for (size_t I = 0; I < All.size(); ++I)
      if (All[I].Param("dt") == std::to_string(ADt)) Result.push_back({I, All[I].Param("lid").value_or("?")});
    return Result;
  }
  std::set<int> RequestedTypes(size_t AFrom = 0) const {
    std::set<int> Result;
    const std::vector<TFakeRequest> All = FServer.Requests();
    for (size_t I = AFrom; I < All.size(); ++I) Result.insert(std::stoi(All[I].Param("dt").value_or("0")));
    return Result;
  }

  // One open search per vehicle type in the context, IDs 1..8.
  void OneSearchPerType() {
    ForEachVehicleType([&](auto ATraits) {
      using TSearch = typename decltype(ATraits)::TSearch;
      FContext.Searches<TSearch>().Add(OpenSearch<TSearch>(int32_t(ATraits.Type) + 1));
    });
  }

  // The example car reply (120 ads, three BMW up to 20000) at lid 0.
  void ServeExampleCarReply() {
    FServer.SetScriptFolder(VARNOK_FAKE_DATASERVER_EXAMPLES "/basic");
  }
  std::unique_ptr<TKFZSearchEntry> ExampleBMWSearch(int32_t AID = 1) {
    auto S = OpenSearch<TKFZSearchEntry>(AID, QStringLiteral("BMW"));
    S->CostsTo = QStringLiteral("20000");
    S->Offeror = ofAll;
    S->CrashCars = ccShow;
    return S;
  }

  std::vector<const TRecordingReceiver::TCall*> Batches() const {
    std::vector<const TRecordingReceiver::TCall*> Result;
    for (const auto& C : FReceiver.Calls())
      if (C.Kind == TRecordingReceiver::ckBatch) Result.push_back(&C);
    return Result;
  }

  TFakeDataServer FServer;
  FakeStreamContext FContext;
  TMainThreadInbox FInbox;
  TEndRecordingReceiver FReceiver;
  std::function<void(TBaseResultThreadAll&, TResultWait)> FOnWait;
  std::function<void(TBaseResultThreadAll&)> FOnRequest;
  std::function<void(TBaseResultThreadAll&)> FOnPrepare;
  std::atomic<int> FSerial{0};
  std::mutex FEventLock;
  std::vector<std::pair<TSearchEntryType, int>> FRequestSerials;  // (type, thread serial) per request
  std::unique_ptr<TDataHandlingAll> FOwner;
};

}  // namespace

// --- query settings

TEST_F(StreamOwner, PlatformsTextAndMarketplaceSetFromTheSwitches) {
  struct TCase {
    std::vector<int> On;
    int Count;
    const char* Platforms;
    std::vector<int> Set;
  } Cases[] = {
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 14, "1|2|3|4|10|5|6|11|12|13|",
       {1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17}},
      {{10, 11, 12, 13}, 14, "", {14, 15, 16, 17}},
      {{0, 1, 2, 3, 4}, 5, "1|2|3|4|10|", {1, 2, 3, 4, 10}},
      {{0, 1, 2, 3, 4, 9, 13}, 5, "1|2|3|4|10|", {1, 2, 3, 4, 10}},  // positions beyond the list: skipped
      {{1, 4, 9, 12}, 14, "2|10|13|", {2, 10, 13, 16}},
      {{}, 14, "", {}},
      {{}, 0, "", {}},
  };
  for (const TCase& C : Cases) {
    TProperties P;
    P.UsedMarketplaces.Clear();
    for (int I = 0; I < C.Count; ++I)
      P.UsedMarketplaces.Add(new TUsedMarketplace(I, std::find(C.On.begin(), C.On.end(), I) != C.On.end()));
    P.CarViewAge = 2;
    TDataHandlingAll Owner(FContext, HandOver(), P, 1.5, 2.5);
    const TSearchQueryAll& Q = Owner.SearchQueryData();
    EXPECT_EQ(Q.Platforms, QString::fromLatin1(C.Platforms)) << C.Platforms;
    TSEMarketplaces Expected;
    for (int Code : C.Set) Expected.Include(Code);
    EXPECT_TRUE(Q.Marketplaces == Expected) << C.Platforms << " count " << Q.Marketplaces.Count();
    EXPECT_FALSE(Q.Marketplaces.Contains(100));
    EXPECT_EQ(Q.CarViewType, 2);
    EXPECT_EQ(Q.Server, QString::fromStdString(FServer.HostPort()));
    EXPECT_EQ(Q.UserLat, 1.5);
    EXPECT_EQ(Q.UserLon, 2.5);
    EXPECT_FALSE(Owner.IsRunning());
  }
}

TEST_F(StreamOwner, SettingsAreTakenOnceButThePriceHistorySwitchAtEachStart) {
  FContext.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(1));
  TDataHandlingAll& Owner = MakeOwner();
  // Later changes of the switches, the view and server.ini do not reach the owner.
  SetSwitches(FContext.Properties(), {0}, 14);
  FContext.Properties().CarViewAge = 3;
  FContext.ServerData().Server = QStringLiteral("127.0.0.1:1");
  Owner.UpdateSearchEntries(smAll);
  EXPECT_EQ(Owner.SearchQueryData().Platforms, QStringLiteral("1|2|3|4|10|5|6|11|12|13|"));
  EXPECT_EQ(Owner.SearchQueryData().Marketplaces.Count(), 14);
  EXPECT_EQ(Owner.SearchQueryData().CarViewType, 0);
  EXPECT_EQ(Owner.SelectedServer(), QString::fromStdString(FServer.HostPort()));

  std::map<TSearchEntryType, bool> Enabled;
  auto Cleanup = qScopeGuard([&] { FOwner.reset(); });
  FOnPrepare = [&](TBaseResultThreadAll& T) { Enabled[T.DataType()] = T.EnablePriceHistory(); };
  FContext.Properties().EnablePriceHistory = false;
  Owner.Start(smPKW);
  EXPECT_FALSE(Enabled.at(sePKW));
  FContext.Properties().EnablePriceHistory = true;
  Owner.Start(smPKW);
  // The switch as it was at the Start, also when the new thread begins
  // later (once the first has ended).
  FContext.Properties().EnablePriceHistory = false;
  ASSERT_TRUE(Serve([&] { return Owner.Thread(sePKW) != nullptr; }));
  EXPECT_TRUE(Enabled.at(sePKW));
  Owner.Stop(smAll);
}

// --- reload

TEST_F(StreamOwner, ReloadTakesActiveSearchesAndLooksUpTheirCentres) {
  auto Known = OpenSearch<TKFZSearchEntry>(1);
  Known->PostalCode = QStringLiteral("10115");
  auto Unknown = OpenSearch<TKFZSearchEntry>(2);
  Unknown->PostalCode = QStringLiteral("99999");
  Unknown->Lat = 7;  // stored positions are never kept
  Unknown->Lon = 8;
  auto NoCode = OpenSearch<TKFZSearchEntry>(3);
  NoCode->Lat = 5;
  NoCode->Lon = 6;
  auto Inactive = OpenSearch<TKFZSearchEntry>(4);
  Inactive->IsActive = false;
  FContext.Searches<TKFZSearchEntry>().Add(std::move(Known));
  FContext.Searches<TKFZSearchEntry>().Add(std::move(Unknown));
  FContext.Searches<TKFZSearchEntry>().Add(std::move(NoCode));
  FContext.Searches<TKFZSearchEntry>().Add(std::move(Inactive));
  auto Bike = OpenSearch<TBikeSearchEntry>(9);
  Bike->PostalCode = QStringLiteral("01234");
  FContext.Searches<TBikeSearchEntry>().Add(std::move(Bike));
  auto Camper = OpenSearch<TCamperSearchEntry>(10);
  Camper->PostalCode = QStringLiteral("80331");
  FContext.Searches<TCamperSearchEntry>().Add(std::move(Camper));

  TDataHandlingAll& Owner = MakeOwner();
  const auto& Cars = Owner.SearchEntries<TKFZSearchEntry>();
  ASSERT_EQ(Cars.Count(), 3);
  struct TRow {
    int32_t ID;
    double Lat, Lon;
  } Rows[] = {{1, 52.53, 13.38}, {2, 0, 0}, {3, 0, 0}};
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Cars[I]->ID, Rows[I].ID);
    EXPECT_EQ(Cars[I]->Lat, Rows[I].Lat) << Rows[I].ID;
    EXPECT_EQ(Cars[I]->Lon, Rows[I].Lon) << Rows[I].ID;
  }
  EXPECT_EQ(Owner.SearchEntries<TCamperSearchEntry>()[0]->Lat, 48.137);
  const std::vector<TSearchWithoutCentre> Expected = {{sePKW, 2, QStringLiteral("99999")},
                                                      {seBike, 9, QStringLiteral("01234")}};
  EXPECT_EQ(Owner.SearchesWithoutCentre(), Expected);

  // The next reload looks again: a code that became known leaves the list.
  FContext.SetPLZ(QStringLiteral("99999"), 50.0, 8.0);
  Owner.UpdateSearchEntries(smAll);
  EXPECT_EQ(Owner.SearchEntries<TKFZSearchEntry>()[1]->Lat, 50.0);
  ASSERT_EQ(Owner.SearchesWithoutCentre().size(), 1u);
  EXPECT_EQ(Owner.SearchesWithoutCentre()[0].ID, 9);
}

TEST_F(StreamOwner, AReloadErrorGoesToTheCallerWithTheListsAsFarAsTheyGot) {
  // Geodata that fails on one postal code.
  class TFailingGeo : public FakeStreamContext {
  public:
    bool GetLatLonFromPLZ(const QString& APostalcode, double& Lat, double& Lon) override {
      if (APostalcode == QStringLiteral("66666")) throw EDatabaseError(QStringLiteral("geodata damaged"));
      return FakeStreamContext::GetLatLonFromPLZ(APostalcode, Lat, Lon);
    }
  } Context;
  Context.ServerData().Server = FContext.ServerData().Server;
  Context.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(1));
  Context.Searches<TBikeSearchEntry>().Add(OpenSearch<TBikeSearchEntry>(8));
  TDataHandlingAll Owner(Context, HandOver(), FContext.Properties(), 0, 0);
  ASSERT_EQ(Owner.SearchEntryCount(seBike), 1);

  auto Failing = OpenSearch<TTruckBigSearchEntry>(4);
  Failing->PostalCode = QStringLiteral("66666");
  Context.Searches<TTruckBigSearchEntry>().Add(std::move(Failing));
  Context.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(2));
  Context.Searches<TBikeSearchEntry>().Clear();
  EXPECT_THROW(Owner.UpdateSearchEntries(smAll), EDatabaseError);
  // Types before the failing one are renewed, the failing one holds what was
  // read, the later ones are not reached.
  EXPECT_EQ(Owner.SearchEntryCount(sePKW), 2);
  EXPECT_EQ(Owner.SearchEntryCount(seTruckBig), 1);
  EXPECT_EQ(Owner.SearchEntryCount(seBike), 1);
  // Nothing was handed on.
  for (TSearchEntryType T : SearchableEntryTypes) EXPECT_FALSE(Owner.SearchEntriesWaiting(T)) << int(T);
  // The same error leaves the constructor.
  EXPECT_THROW(TDataHandlingAll(Context, HandOver(), FContext.Properties(), 0, 0), EDatabaseError);
}

TEST_F(StreamOwner, UpdateBeforeStartSignalsNothingAndStartUsesTheNewLists) {
  TDataHandlingAll& Owner = MakeOwner();
  EXPECT_EQ(Owner.SearchEntryCount(sePKW), 0);
  OneSearchPerType();
  Owner.UpdateSearchEntries(smAll);
  for (TSearchEntryType T : SearchableEntryTypes) {
    EXPECT_EQ(Owner.SearchEntryCount(T), 1) << int(T);
    EXPECT_EQ(Owner.Thread(T), nullptr);
  }
  std::map<TSearchEntryType, int32_t> FirstIDs;
  FOnPrepare = [&](TBaseResultThreadAll& T) {
    // What the thread copied at its construction.
    if (auto* Car = dynamic_cast<TKFZResultThreadAll*>(&T)) FirstIDs[sePKW] = Car->SearchEntries()[0]->ID;
    if (auto* Bike = dynamic_cast<TBikeResultThreadAll*>(&T)) FirstIDs[seBike] = Bike->SearchEntries()[0]->ID;
    EXPECT_FALSE(T.SearchEntriesUpdated());
  };
  Owner.Start(smAll);
  EXPECT_EQ(FirstIDs.at(sePKW), 1);
  EXPECT_EQ(FirstIDs.at(seBike), 8);
  // The new threads got the lists directly; no copy waits for them.
  for (TSearchEntryType T : SearchableEntryTypes) EXPECT_FALSE(Owner.SearchEntriesWaiting(T)) << int(T);
  ASSERT_TRUE(Serve([&] { return RequestedTypes().size() == 8; }));
  Owner.Stop(smAll);
}

TEST_F(StreamOwner, TwoUpdatesBeforeATurnHandOverOnlyTheSecondCopy) {
  TDataHandlingAll& Owner = MakeOwner();
  FContext.Searches<TTractorSearchEntry>().Add(OpenSearch<TTractorSearchEntry>(11));
  FContext.Searches<TTractorSearchEntry>().Add(OpenSearch<TTractorSearchEntry>(12));
  Owner.UpdateSearchEntries(smOther);
  FContext.Searches<TTractorSearchEntry>().Clear();
  FContext.Searches<TTractorSearchEntry>().Add(OpenSearch<TTractorSearchEntry>(13));
  Owner.UpdateSearchEntries(smOther);
  EXPECT_TRUE(Owner.SearchEntriesWaiting(seTractor));
  EXPECT_FALSE(Owner.SearchEntriesWaiting(sePKW));

  TOnSearchEntriesUpdate Handler = Owner.SearchEntriesHandler(seTractor);
  // A list of another class is not taken: the copy keeps waiting.
  {
    _TObjectlist<TKFZSearchEntry> Wrong;
    std::any Queries = &Wrong;
    bool DoUpdate = true;
    Handler(nullptr, DoUpdate, Queries);
    EXPECT_FALSE(DoUpdate);
    EXPECT_EQ(Wrong.Count(), 0);
    EXPECT_TRUE(Owner.SearchEntriesWaiting(seTractor));
  }
  _TObjectlist<TTractorSearchEntry> Queries1;
  std::any Any1 = &Queries1;
  bool DoUpdate = false;
  Handler(nullptr, DoUpdate, Any1);
  EXPECT_TRUE(DoUpdate);
  ASSERT_EQ(Queries1.Count(), 1);
  EXPECT_EQ(Queries1[0]->ID, 13);
  EXPECT_FALSE(Owner.SearchEntriesWaiting(seTractor));
  // Taken once: a second turn gets nothing.
  _TObjectlist<TTractorSearchEntry> Queries2;
  std::any Any2 = &Queries2;
  Handler(nullptr, DoUpdate, Any2);
  EXPECT_FALSE(DoUpdate);
  EXPECT_EQ(Queries2.Count(), 0);
  // The copy is the thread's own: the owner's list is untouched by it.
  Queries1.Clear();
  EXPECT_EQ(Owner.SearchEntries<TTractorSearchEntry>()[0]->ID, 13);
}

TEST_F(StreamOwner, UpdateSignalsTheGroupButReloadsAllTypes) {
  TDataHandlingAll& Owner = MakeOwner();
  Owner.Start(smAll);
  // No searches: nobody asks the server anything.
  ServeFor(150);
  EXPECT_EQ(FServer.RequestCount(), 0u);

  OneSearchPerType();
  Owner.UpdateSearchEntries(smPKW);
  for (TSearchEntryType T : SearchableEntryTypes) EXPECT_EQ(Owner.SearchEntryCount(T), 1) << int(T);
  for (TSearchEntryType T : SearchableEntryTypes) {
    if (T == sePKW) continue;
    EXPECT_FALSE(Owner.SearchEntriesWaiting(T)) << int(T);
  }
  ASSERT_TRUE(Serve([&] { return RequestsOf(1).size() >= 2; }));
  ServeFor(200);  // the idle threads turn every few milliseconds here
  EXPECT_EQ(RequestedTypes(), std::set<int>{1});

  // Changed again: the second update reaches all eight.
  FContext.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(21));
  Owner.UpdateSearchEntries(smAll);
  EXPECT_EQ(Owner.SearchEntryCount(sePKW), 2);
  ASSERT_TRUE(Serve([&] { return RequestedTypes().size() == 8; }));
  ASSERT_TRUE(Serve([&] {
    for (TSearchEntryType T : SearchableEntryTypes)
      if (Owner.SearchEntriesWaiting(T)) return false;
    return true;
  }));
  Owner.Stop(smAll);
  auto* None = Owner.Thread(sePKW);
  EXPECT_EQ(None, nullptr);
}

// --- start and stop

TEST_F(StreamOwner, RestartEndsTheOldThreadsBeforeTheNewOnesSend) {
  FContext.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(1));
  FContext.Searches<TTumbrilSearchEntry>().Add(OpenSearch<TTumbrilSearchEntry>(2));
  // The cursor moves 0 -> 1000 -> 2000.
  FServer.SetScript(1, "0", ojson{{"json", {{"lid", 1000}, {"items", ojson::array()}}}});
  FServer.SetScript(1, "1000", ojson{{"json", {{"lid", 2000}, {"items", ojson::array()}}}});
  FServer.SetScript(2, "0", ojson{{"json", {{"lid", 5000}, {"items", ojson::array()}}}});
  TDataHandlingAll& Owner = MakeOwner();
  Owner.Start(smAll);
  ASSERT_TRUE(Serve([&] {
    const auto Cars = RequestsOf(1);
    return Cars.size() >= 3 && RequestsOf(2).size() >= 2;
  }));
  EXPECT_EQ(RequestsOf(1)[1].second, "1000");
  TBaseResultThreadAll* OldCar = Owner.Thread(sePKW);
  ASSERT_NE(OldCar, nullptr);

  // Before the first new thread is made, every old one has left its slot,
  // and each new one is made once the old one of its type has ended.
  size_t After = 0;
  bool Counted = false;
  // The requests so far when the new thread of each type is made: an old
  // thread of another type may still be on its way out then, and ask once
  // more (it has left its slot; it ends before the new one of its type is
  // made).
  std::map<int, size_t> AfterOf;
  FOnPrepare = [&](TBaseResultThreadAll& ANew) {
    EXPECT_EQ(Owner.EndingCount(ANew.DataType()), 0) << int(ANew.DataType());
    AfterOf[int(ANew.DataType()) + 1] = FServer.RequestCount();
    if (Counted) return;
    Counted = true;
    After = FServer.RequestCount();
    for (TSearchEntryType T : SearchableEntryTypes) EXPECT_EQ(Owner.Thread(T), nullptr) << int(T);
  };
  Owner.Start(smAll);
  ASSERT_TRUE(Serve([&] { return Counted; }));
  EXPECT_TRUE(Owner.IsRunning());
  ASSERT_TRUE(Serve([&] {
    return FServer.RequestCount() > After + 2 && AfterOf.count(1) && AfterOf.count(2) &&
           RequestsOf(1).back().first >= AfterOf[1] && RequestsOf(2).back().first >= AfterOf[2];
  }));
  // The first requests of the new threads start from the beginning.
  for (int Dt : {1, 2}) {
    const auto Requests = RequestsOf(Dt);
    const auto First =
        std::find_if(Requests.begin(), Requests.end(), [&](const auto& R) { return R.first >= AfterOf[Dt]; });
    ASSERT_NE(First, Requests.end());
    EXPECT_EQ(First->second, "0") << Dt;
  }
  // No request of a first-generation thread after the first of the second.
  std::lock_guard<std::mutex> Guard(FEventLock);
  for (TSearchEntryType T : {sePKW, seTumbril}) {
    int NewestSerial = 0;
    for (const auto& [Type, Serial] : FRequestSerials) {
      if (Type != T) continue;
      EXPECT_GE(Serial, NewestSerial) << int(T);
      NewestSerial = std::max(NewestSerial, Serial);
    }
    EXPECT_GT(NewestSerial, 8) << "second generation of " << int(T);
  }
}

TEST_F(StreamOwner, StopOfTheCarGroupLeavesTheOthersPolling) {
  FContext.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(1));
  FContext.Searches<TTumbrilSearchEntry>().Add(OpenSearch<TTumbrilSearchEntry>(2));
  TDataHandlingAll& Owner = MakeOwner();
  Owner.Start(smAll);
  ASSERT_TRUE(Serve([&] { return RequestsOf(1).size() >= 2 && RequestsOf(2).size() >= 2; }));
  Owner.Stop(smPKW);
  EXPECT_FALSE(Owner.IsRunning());
  EXPECT_EQ(Owner.Thread(sePKW), nullptr);
  EXPECT_EQ(Owner.ThreadState(sePKW), tsNone);
  EXPECT_EQ(Owner.ThreadState(seTumbril), tsRunning);
  ASSERT_TRUE(Owner.WaitForEnded(15000));
  for (TSearchEntryType T : SearchableEntryTypes) {
    if (T == sePKW) continue;
    EXPECT_NE(Owner.Thread(T), nullptr) << int(T);
  }
  const size_t Cars = RequestsOf(1).size();
  const size_t Trailers = RequestsOf(2).size();
  ASSERT_TRUE(Serve([&] { return RequestsOf(2).size() >= Trailers + 3; }));
  EXPECT_EQ(RequestsOf(1).size(), Cars);

  Owner.Stop(smOther);
  for (TSearchEntryType T : SearchableEntryTypes) EXPECT_EQ(Owner.Thread(T), nullptr) << int(T);
  ASSERT_TRUE(Owner.WaitForEnded(15000));
  const size_t Total = FServer.RequestCount();
  ServeFor(100);
  EXPECT_EQ(FServer.RequestCount(), Total);
}

TEST_F(StreamOwner, StopReturnsWhileAThreadIsBlockedInItsBatchHandOver) {
  ServeExampleCarReply();
  FContext.Searches<TKFZSearchEntry>().Add(ExampleBMWSearch());
  TDataHandlingAll& Owner = MakeOwner();
  Owner.Start(smPKW);
  // The inbox is not served: the count call waits, the batch call blocks the thread.
  QElapsedTimer Timer;
  Timer.start();
  while (FInbox.Pending() < 2 && Timer.elapsed() < 15000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(FInbox.Pending(), 2);
  ASSERT_TRUE(FReceiver.Calls().empty());

  Timer.restart();
  Owner.Stop(smAll);
  // The bound is the subject: a stop that waited for the blocked thread would
  // never return; one that serves the hand-overs returns at once. The margin
  // is for a loaded machine.
  EXPECT_LT(Timer.elapsed(), 5000);
  EXPECT_EQ(Owner.Thread(sePKW), nullptr);
  // The waiting hand-overs are served with the inbox, and the thread ends.
  ASSERT_TRUE(Owner.WaitForEnded(15000));
  ASSERT_EQ(FReceiver.CallCount(), 2);
  EXPECT_EQ(FReceiver.Kinds()[0], TRecordingReceiver::ckCount);
  EXPECT_EQ(FReceiver.Calls()[0].Counts.Count, 120);
  EXPECT_EQ(FReceiver.Calls()[0].Counts.Filtered, 3);
  EXPECT_EQ(FReceiver.Kinds()[1], TRecordingReceiver::ckBatch);
  EXPECT_EQ(FReceiver.Calls()[1].Ads.size(), 3u);
}

TEST_F(StreamOwner, DestructorStopsTheThreadsAndDeliversWhatTheyQueued) {
  ServeExampleCarReply();
  FContext.Searches<TKFZSearchEntry>().Add(ExampleBMWSearch());
  MakeOwner().Start(smAll);
  QElapsedTimer Timer;
  Timer.start();
  while (FInbox.Pending() < 2 && Timer.elapsed() < 15000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(FInbox.Pending(), 2);
  FOwner.reset();
  EXPECT_EQ(FInbox.Pending(), 0);
  ASSERT_EQ(FReceiver.CallCount(), 2);
  EXPECT_EQ(FReceiver.Calls()[0].Counts.Count, 120);
}

// --- price history

TEST_F(StreamOwner, WithTheSwitchOnEveryThreadLoadsItsHistoryBeforeItsFirstRequest) {
  OneSearchPerType();
  FContext.Properties().EnablePriceHistory = true;
  std::mutex Lock;
  std::map<TSearchEntryType, bool> LoadedAtFirstRequest;
  std::map<TSearchEntryType, bool> Enabled;
  auto Cleanup = qScopeGuard([&] { FOwner.reset(); });
  FOnPrepare = [&](TBaseResultThreadAll& T) {
    Enabled[T.DataType()] = T.EnablePriceHistory();
    EXPECT_TRUE(HistoryLoaded(T));  // before the thread starts
  };
  FOnRequest = [&](TBaseResultThreadAll& T) {
    const bool Loaded = HistoryLoaded(T);
    std::lock_guard<std::mutex> Guard(Lock);
    LoadedAtFirstRequest.emplace(T.DataType(), Loaded);
  };
  TDataHandlingAll& Owner = MakeOwner();
  Owner.Start(smAll);
  ASSERT_TRUE(Serve([&] {
    std::lock_guard<std::mutex> Guard(Lock);
    return LoadedAtFirstRequest.size() == 8;
  }));
  Owner.Stop(smAll);
  for (TSearchEntryType T : SearchableEntryTypes) {
    EXPECT_TRUE(Enabled.at(T)) << int(T);
    EXPECT_TRUE(LoadedAtFirstRequest.at(T)) << int(T);
  }
  // The files are the settings folder's, in this test's own home.
  EXPECT_TRUE(QFile::exists(TDBPriceHistory::FileName(1)));
  EXPECT_TRUE(TDBPriceHistory::FileName(1).startsWith(HomeDir())) << TDBPriceHistory::FileName(1).toStdString();
}

TEST_F(StreamOwner, WithTheSwitchOffNoHistoryIsLoaded) {
  FContext.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(1));
  std::atomic<int> Loaded{-1};
  auto Cleanup = qScopeGuard([&] { FOwner.reset(); });
  FOnRequest = [&](TBaseResultThreadAll& T) { Loaded = HistoryLoaded(T) ? 1 : 0; };
  FOnPrepare = [&](TBaseResultThreadAll& T) { EXPECT_FALSE(T.EnablePriceHistory() || HistoryLoaded(T)); };
  TDataHandlingAll& Owner = MakeOwner();
  Owner.Start(smAll);
  ASSERT_TRUE(Serve([&] { return Loaded.load() >= 0; }));
  Owner.Stop(smAll);
  EXPECT_EQ(Loaded.load(), 0);
}

TEST_F(StreamOwner, AHistoryThatCannotBeOpenedLeavesTheThreadRunning) {
  // A folder where the car's history file should be: it can be neither
  // opened nor made anew.
  ASSERT_TRUE(QDir().mkpath(TDBPriceHistory::FileName(1)));
  FContext.Properties().EnablePriceHistory = true;
  FContext.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(1));
  FContext.Searches<TTumbrilSearchEntry>().Add(OpenSearch<TTumbrilSearchEntry>(2));
  std::mutex Lock;
  std::map<TSearchEntryType, bool> Loaded;
  auto Cleanup = qScopeGuard([&] { FOwner.reset(); });
  FOnRequest = [&](TBaseResultThreadAll& T) {
    const bool L = HistoryLoaded(T);
    std::lock_guard<std::mutex> Guard(Lock);
    Loaded[T.DataType()] = L;
  };
  TDataHandlingAll& Owner = MakeOwner();
  Owner.Start(smAll);
  ASSERT_TRUE(Serve([&] { return RequestsOf(1).size() >= 3 && RequestsOf(2).size() >= 1; }));
  EXPECT_EQ(Owner.ThreadState(sePKW), tsRunning);
  {
    std::lock_guard<std::mutex> Guard(Lock);
    EXPECT_FALSE(Loaded.at(sePKW));
    EXPECT_TRUE(Loaded.at(seTumbril));
  }
  Owner.Stop(smAll);
  EXPECT_TRUE(FReceiver.Ended().empty());
}

TEST_F(StreamOwner, AHistoryThatCannotBeOpenedOnALaterLoadLeavesTheThreadRunning) {
  // The history loads at the start; a later load request (after an update
  // of the file) finds a folder in its place. The running car thread takes
  // the request up itself and must go on without a history.
  FContext.Properties().EnablePriceHistory = true;
  FContext.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(1));
  std::atomic<int> Loaded{-1};
  auto Cleanup = qScopeGuard([&] { FOwner.reset(); });
  FOnRequest = [&](TBaseResultThreadAll& T) {
    if (T.DataType() == sePKW) Loaded.store(HistoryLoaded(T) ? 1 : 0);
  };
  TDataHandlingAll& Owner = MakeOwner();
  Owner.Start(smAll);
  ASSERT_TRUE(Serve([&] { return Loaded.load() == 1; }));

  Owner.UnloadPriceHistory();
  ASSERT_TRUE(Serve([&] { return Owner.PriceHistoryUnloaded(); }));
  ASSERT_TRUE(QFile::remove(TDBPriceHistory::FileName(1)));
  ASSERT_TRUE(QDir().mkpath(TDBPriceHistory::FileName(1)));
  Owner.LoadPriceHistory();
  ASSERT_TRUE(Serve([&] { return !Owner.Thread(sePKW)->LoadPriceHistory(); }));
  const size_t Before = RequestsOf(1).size();
  EXPECT_TRUE(Serve([&] { return RequestsOf(1).size() >= Before + 3; }, 5000))
      << "the car thread stopped asking after the failed load";
  EXPECT_EQ(Loaded.load(), 0);
  EXPECT_EQ(Owner.ThreadState(sePKW), tsRunning);
  EXPECT_EQ(Owner.Thread(sePKW)->EndReason(), teNone);
  Owner.Stop(smAll);
  EXPECT_TRUE(FReceiver.Ended().empty());
}

TEST_F(StreamOwner, PriceHistoryUnloadedOnlyWhenAllEightHaveUnloaded) {
  OneSearchPerType();
  std::mutex HoldLock;
  std::condition_variable HoldChanged;
  bool HoldBike = true;
  bool BikeParked = false;
  auto Cleanup = qScopeGuard([&] {
    {
      std::lock_guard<std::mutex> Guard(HoldLock);
      HoldBike = false;
    }
    HoldChanged.notify_all();
    FOwner.reset();
  });
  FOnWait = [&](TBaseResultThreadAll& T, TResultWait Reason) {
    if (T.DataType() != seBike || Reason != TResultWait::Pause) return;
    std::unique_lock<std::mutex> Guard(HoldLock);
    BikeParked = true;
    HoldChanged.notify_all();
    HoldChanged.wait_for(Guard, std::chrono::seconds(20), [&] { return !HoldBike; });
  };
  TDataHandlingAll& Owner = MakeOwner();
  EXPECT_TRUE(Owner.PriceHistoryUnloaded());  // no thread: nothing loaded
  Owner.Start(smAll);
  EXPECT_FALSE(Owner.PriceHistoryUnloaded());
  {
    std::unique_lock<std::mutex> Guard(HoldLock);
    ASSERT_TRUE(HoldChanged.wait_for(Guard, std::chrono::seconds(15), [&] { return BikeParked; }));
  }
  Owner.UnloadPriceHistory();
  // Seven carry it out; the parked bike thread does not.
  ASSERT_TRUE(Serve([&] {
    for (TSearchEntryType T : SearchableEntryTypes)
      if (T != seBike && !Owner.Thread(T)->IsUnloaded()) return false;
    return true;
  }));
  EXPECT_FALSE(Owner.Thread(seBike)->IsUnloaded());
  EXPECT_FALSE(Owner.PriceHistoryUnloaded());
  {
    std::lock_guard<std::mutex> Guard(HoldLock);
    HoldBike = false;
  }
  HoldChanged.notify_all();
  EXPECT_TRUE(Serve([&] { return Owner.PriceHistoryUnloaded(); }, 10000));

  Owner.LoadPriceHistory();
  EXPECT_FALSE(Owner.PriceHistoryUnloaded());
  ASSERT_TRUE(Serve([&] {
    for (TSearchEntryType T : SearchableEntryTypes)
      if (Owner.Thread(T)->IsUnloaded() || Owner.Thread(T)->LoadPriceHistory()) return false;
    return true;
  }));
  EXPECT_FALSE(Owner.PriceHistoryUnloaded());
  Owner.Stop(smOther);
  EXPECT_FALSE(Owner.PriceHistoryUnloaded());  // the car still holds its history
  Owner.Stop(smPKW);
  EXPECT_TRUE(Owner.PriceHistoryUnloaded());
}

// --- position

TEST_F(StreamOwner, NewPositionChangesTheDistanceOfTheNextBatch) {
  ServeExampleCarReply();
  // The second reply repeats the first one's ads.
  {
    QFile File(QStringLiteral(VARNOK_FAKE_DATASERVER_EXAMPLES "/basic/1/0.json"));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    ojson Reply = ojson::parse(File.readAll().toStdString());
    Reply["lid"] = 2000;
    FServer.SetScript(1, "1000", ojson{{"json", Reply}});
  }
  FContext.Searches<TKFZSearchEntry>().Add(ExampleBMWSearch());
  std::mutex HoldLock;
  std::condition_variable HoldChanged;
  bool Hold = true;
  auto Cleanup = qScopeGuard([&] {
    {
      std::lock_guard<std::mutex> Guard(HoldLock);
      Hold = false;
    }
    HoldChanged.notify_all();
    FOwner.reset();
  });
  FOnWait = [&](TBaseResultThreadAll&, TResultWait Reason) {
    if (Reason != TResultWait::Pause) return;
    std::unique_lock<std::mutex> Guard(HoldLock);
    HoldChanged.wait_for(Guard, std::chrono::seconds(20), [&] { return !Hold; });
  };
  FContext.Properties().UserLat = 52.52;
  FContext.Properties().UserLon = 13.40;
  TDataHandlingAll& Owner = MakeOwner(52.52, 13.40);
  Owner.Start(smPKW);
  ASSERT_TRUE(Serve([&] { return Batches().size() == 1; }));
  // Values, not pointers: the recorded calls move when the next one arrives.
  const auto* First = Batches()[0];
  ASSERT_FALSE(First->Ads.empty());
  const size_t FirstSize = First->Ads.size();
  const TDataEntry& FirstAd = *First->Ads[0].Entry;
  const int32_t Before = FirstAd.Distance;
  const auto AdID = FirstAd.IntID;
  const double AdLat = FirstAd.Lat;
  const double AdLon = FirstAd.Lon;
  EXPECT_GT(Before, 0);

  // The thread sits in its pause; the new position is the first ad's own.
  FContext.Properties().UserLat = AdLat;
  FContext.Properties().UserLon = AdLon;
  Owner.DoUserGeoUpdate();
  EXPECT_EQ(Owner.SearchQueryData().UserLat, AdLat);
  {
    std::lock_guard<std::mutex> Guard(HoldLock);
    Hold = false;
  }
  HoldChanged.notify_all();
  ASSERT_TRUE(Serve([&] { return Batches().size() >= 2; }));
  const auto* Second = Batches()[1];
  ASSERT_EQ(Second->Ads.size(), FirstSize);
  EXPECT_EQ(Second->Ads[0].Entry->IntID, AdID);
  EXPECT_EQ(Second->Ads[0].Entry->Distance, 0);
  Owner.Stop(smAll);
}

TEST_F(StreamOwner, PositionHandlerGivesTheStoredPosition) {
  TDataHandlingAll& Owner = MakeOwner(1.0, 2.0);
  FContext.Properties().UserLat = 47.5;
  FContext.Properties().UserLon = 9.75;
  Owner.DoUserGeoUpdate();  // no thread: only stored
  bool DoUpdate = false;
  double Lat = 0, Lon = 0;
  Owner.UserGeoHandler()(nullptr, DoUpdate, Lat, Lon);
  EXPECT_TRUE(DoUpdate);
  EXPECT_EQ(Lat, 47.5);
  EXPECT_EQ(Lon, 9.75);
}

// --- threads that end by themselves

TEST_F(StreamOwner, ATypeThatMeetsFive403RepliesShowsItAndIsToldOnce) {
  ServeExampleCarReply();  // dt 4 answers 403 pages
  OneSearchPerType();
  TDataHandlingAll& Owner = MakeOwner();
  Owner.Start(smAll);
  ASSERT_TRUE(Serve([&] { return Owner.ThreadState(seTruckBig) == tsEnded403 && !FReceiver.Ended().empty(); }));
  ServeFor(200);
  const auto Ended = FReceiver.Ended();
  ASSERT_EQ(Ended.size(), 1u);
  EXPECT_EQ(Ended[0].first, seTruckBig);
  EXPECT_EQ(Ended[0].second, te403Limit);
  EXPECT_EQ(RequestsOf(4).size(), 5u);
  EXPECT_TRUE(Owner.IsRunning());
  EXPECT_NE(Owner.Thread(seTruckBig), nullptr);
  for (TSearchEntryType T : SearchableEntryTypes) {
    if (T == seTruckBig) continue;
    EXPECT_EQ(Owner.ThreadState(T), tsRunning) << int(T);
  }

  // Its history is unloaded by the owner; the ended thread counts as unloaded.
  Owner.UnloadPriceHistory();
  ASSERT_TRUE(Serve([&] { return Owner.PriceHistoryUnloaded(); }));

  // The next start of its group brings it back.
  FServer.SetScript(4, "0", ojson{{"json", {{"lid", 0}, {"items", ojson::array()}}}});
  Owner.Start(smOther);
  EXPECT_EQ(Owner.ThreadState(seTruckBig), tsRunning);
  const size_t Before = RequestsOf(4).size();
  ASSERT_TRUE(Serve([&] { return RequestsOf(4).size() >= Before + 3; }));
  EXPECT_EQ(Owner.ThreadState(seTruckBig), tsRunning);
  Owner.Stop(smAll);
  EXPECT_EQ(Owner.ThreadState(seTruckBig), tsNone);
  ServeFor(50);
  // Ends the owner asked for are no news.
  EXPECT_EQ(FReceiver.Ended().size(), 1u);
}

TEST_F(StreamOwner, ARefusedAddressShowsAsSuch) {
  FContext.ServerData().Server = QStringLiteral("http://192.0.2.1");
  FContext.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(1));
  TDataHandlingAll& Owner = MakeOwner();
  Owner.Start(smPKW);
  ASSERT_TRUE(Serve([&] { return !FReceiver.Ended().empty(); }));
  EXPECT_EQ(Owner.ThreadState(sePKW), tsAddressRefused);
  EXPECT_EQ(FReceiver.Ended()[0], std::make_pair(sePKW, teAddressRefused));
  EXPECT_TRUE(Owner.IsRunning());
  Owner.Stop(smAll);
  EXPECT_EQ(Owner.ThreadState(sePKW), tsNone);
  EXPECT_FALSE(Owner.IsRunning());
}

// --- stopping never waits for a thread

namespace {

// A call that does not come back, whatever the thread's stop says, until the
// test opens the gate (or, should the owner wait for it, after AAutoOpenMs).
class TGate {
public:
  explicit TGate(int AAutoOpenMs) : FAutoOpen(AAutoOpenMs) {}
  void Pass() {
    std::unique_lock<std::mutex> Lock(FLock);
    ++FWaiting;
    FChanged.notify_all();
    FChanged.wait_for(Lock, std::chrono::milliseconds(FAutoOpen), [this] { return FOpen; });
    --FWaiting;
  }
  void Open() {
    std::lock_guard<std::mutex> Guard(FLock);
    FOpen = true;
    FChanged.notify_all();
  }
  int Waiting() {
    std::lock_guard<std::mutex> Guard(FLock);
    return FWaiting;
  }

private:
  const int FAutoOpen;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = false;
  int FWaiting = 0;
};

}  // namespace

TEST_F(StreamOwner, StopReturnsAtOnceAndTellsOnceTheThreadsHaveEnded) {
  FContext.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(1));
  FContext.Searches<TTumbrilSearchEntry>().Add(OpenSearch<TTumbrilSearchEntry>(2));
  TDataHandlingAll& Owner = MakeOwner();
  // Nothing runs: the caller is told all the same, but not inside the call.
  int ToldIdle = 0;
  Owner.Stop(smAll, [&] { ++ToldIdle; });
  EXPECT_EQ(ToldIdle, 0);
  ASSERT_TRUE(Serve([&] { return ToldIdle == 1; }));

  // The car thread's request stays in its call for 5 s.
  TGate Gate(5000);
  FOnRequest = [&](TBaseResultThreadAll& T) {
    if (T.DataType() == sePKW) Gate.Pass();
  };
  Owner.Start(smAll);
  ASSERT_TRUE(Serve([&] { return Gate.Waiting() == 1 && RequestsOf(2).size() >= 1; }));

  int Told = 0;
  QElapsedTimer Timer;
  Timer.start();
  Owner.Stop(smAll, [&] { ++Told; });
  // The bound is the subject: a stop that waited for the car thread would
  // take the gate's 5 s. The margin is for a loaded machine.
  EXPECT_LT(Timer.elapsed(), 1000);
  EXPECT_FALSE(Owner.IsRunning());
  for (TSearchEntryType T : SearchableEntryTypes) EXPECT_EQ(Owner.Thread(T), nullptr) << int(T);
  EXPECT_EQ(Told, 0);
  // The trailer thread ends at once; the car thread is still in its call.
  ASSERT_TRUE(Serve([&] { return Owner.EndingCount() == 1; }));
  ServeFor(100);
  EXPECT_EQ(Told, 0) << "told before the car thread ended";
  EXPECT_EQ(Gate.Waiting(), 1);

  Gate.Open();
  ASSERT_TRUE(Serve([&] { return Told == 1; }));
  EXPECT_EQ(Owner.EndingCount(), 0);
  // The car thread sent nothing after its stop.
  EXPECT_TRUE(RequestsOf(1).empty());
  ServeFor(50);
  EXPECT_EQ(Told, 1);
}

TEST_F(StreamOwner, ARestartStartsATypeOnceItsPreviousThreadHasEndedAndAStopDropsIt) {
  struct {
    const char* Name;
    bool StopBeforeTheEnd;
  } const Cases[] = {{"restart", false}, {"restart, then stop", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    FContext.Searches<TKFZSearchEntry>().Clear();
    FContext.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(1));
    FServer.ClearRequests();
    FSerial = 0;
    TGate Gate(5000);
    TBaseResultThreadAll* First = nullptr;
    FOnPrepare = [&](TBaseResultThreadAll& T) {
      if (First == nullptr) First = &T;
    };
    FOnRequest = [&](TBaseResultThreadAll& T) {
      if (&T == First) Gate.Pass();
    };
    TDataHandlingAll& Owner = MakeOwner();
    Owner.Start(smPKW);
    ASSERT_TRUE(Serve([&] { return Gate.Waiting() == 1; }));

    QElapsedTimer Timer;
    Timer.start();
    Owner.Start(smPKW);
    // The bound is the subject (the first thread stays in its call for 5 s).
    EXPECT_LT(Timer.elapsed(), 1000);
    EXPECT_TRUE(Owner.IsRunning());
    EXPECT_TRUE(Owner.StartPending(sePKW));
    EXPECT_EQ(Owner.Thread(sePKW), nullptr);
    ServeFor(200);
    EXPECT_EQ(FSerial.load(), 1) << "a second car thread while the first runs";
    if (C.StopBeforeTheEnd) {
      Owner.Stop(smPKW);
      EXPECT_FALSE(Owner.StartPending(sePKW));
    }

    Gate.Open();
    if (C.StopBeforeTheEnd) {
      ASSERT_TRUE(Owner.WaitForEnded(15000));
      ServeFor(200);
      EXPECT_EQ(FSerial.load(), 1);
      EXPECT_EQ(Owner.Thread(sePKW), nullptr);
      EXPECT_TRUE(RequestsOf(1).empty());
    } else {
      ASSERT_TRUE(Serve([&] { return Owner.Thread(sePKW) != nullptr && !RequestsOf(1).empty(); }));
      EXPECT_FALSE(Owner.StartPending(sePKW));
      EXPECT_EQ(FSerial.load(), 2);
      // The new thread asks from the beginning; the first one tried nothing
      // after the call it was in.
      EXPECT_EQ(RequestsOf(1).front().second, "0");
      std::lock_guard<std::mutex> Guard(FEventLock);
      ASSERT_FALSE(FRequestSerials.empty());
      EXPECT_EQ(FRequestSerials.front().second, 1);
      for (size_t I = 1; I < FRequestSerials.size(); ++I) EXPECT_EQ(FRequestSerials[I].second, 2) << I;
    }
    FOwner.reset();
    FOnPrepare = nullptr;
    FOnRequest = nullptr;
    std::lock_guard<std::mutex> Guard(FEventLock);
    FRequestSerials.clear();
  }
}

TEST_F(StreamOwner, TheDestructorLeavesAThreadThatDoesNotEndWithinItsBoundBehind) {
  FContext.Searches<TKFZSearchEntry>().Add(OpenSearch<TKFZSearchEntry>(1));
  TGate Gate(20000);
  FOnRequest = [&](TBaseResultThreadAll&) { Gate.Pass(); };
  TDataHandlingAll& Owner = MakeOwner();
  Owner.SetShutdownWaitMs(300);
  Owner.Start(smPKW);
  ASSERT_TRUE(Serve([&] { return Gate.Waiting() == 1; }));
  TBaseResultThreadAll* Car = Owner.Thread(sePKW);
  ASSERT_NE(Car, nullptr);
  const int LeftBefore = TDataHandlingAll::ThreadsLeftBehind();
  const size_t Calls = FReceiver.CallCount();

  QElapsedTimer Timer;
  Timer.start();
  FOwner.reset();
  const qint64 Took = Timer.elapsed();
  // The bound is the subject: it waited its 300 ms, not the gate's 20 s.
  // The margin is for a loaded machine.
  EXPECT_GE(Took, 300);
  EXPECT_LT(Took, 3000);
  EXPECT_EQ(TDataHandlingAll::ThreadsLeftBehind(), LeftBefore + 1);
  EXPECT_TRUE(Car->isRunning());

  // It comes back later and ends without reaching the owner that is gone.
  Gate.Open();
  EXPECT_TRUE(Car->wait(QDeadlineTimer(15000)));
  FInbox.Drain();
  EXPECT_EQ(FReceiver.CallCount(), Calls);
  EXPECT_TRUE(RequestsOf(1).empty());
  // The test takes the thread the owner let go of.
  delete Car;
}
