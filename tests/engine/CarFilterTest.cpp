/*
 * Runs one car offer at a time, as JSON or through an item reader, against a list of searches and
 * checks whether ValidWithFilterPKW finds a match, which search wins and what reaches the outputs.
 * Offers and searches start out matching, and a case changes only the fields it is about, so the
 * result can be put down to that change. The later tests check the parallel loop below the filter:
 * the lowest matching position must win however the threads are timed. Pool size and index hook
 * outlive a call, so whoever changes them has to put them back.
 */
#include "FilterTestLookup.h"

#include "engine/KTV.Data.Filter.Tables.h"
#include "core/KTV.Defines.Searches.KFZ.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

// A car search with every check open.
std::unique_ptr<TKFZSearchEntry> OpenSearch(int32_t AID) {
  // The caller owns the entry until it hands the pointer to a list with release().
  auto E = std::make_unique<TKFZSearchEntry>();
  E->ID = AID;
  E->CarLabel = QStringLiteral("Alle");
  E->Model = QStringLiteral("Alle");
  // These text fields are open only when they hold this word. An empty string is not the same: the
  // case "Build empty" expects the offer to be refused.
  for (QString* P : {&E->CostsFrom, &E->CostsTo, &E->PowerFrom, &E->PowerTo, &E->ConstructionYearFrom,
                     &E->ConstructionYearTo, &E->KilometerFrom, &E->KilometerTo, &E->Build, &E->Color, &E->Fuel,
                     &E->Gear, &E->EmissionClass, &E->ClimateType})
    *P = QStringLiteral("beliebig");
  return E;
}

// The offer that the open search accepts. The values are strings, numbers included. Many cases
// rely on the details here, such as the title "VW Golf 1.4 TSI" and the Munich coordinates, so a
// change to one value can turn the result of cases that never mention it.
json BaseItem() {
  return json{{"platform", "1"},       {"manufacturer", "VW"}, {"carlabel", "VW Golf 1.4 TSI"},
              {"price", "12500"},      {"power", "92"},        {"constructionyear", "05/2016"},
              {"kilometer", "80000"},  {"countrycode", "D"},   {"lat", "48.1"},
              {"lon", "11.5"},         {"build", "5"},         {"color", "9"},
              {"fuel", "1"},           {"gear", "2"},          {"emissionclass", "6"},
              {"offeror", "2"},        {"usagestate", "1"},    {"address", "Hauptstr. 1, 80331 München"}};
}

// Merges AChanges into a copy of the item, so the base offer stays as it was. A null value removes
// the key: {"usagestate", nullptr} gives an offer without that key, not one with a null in it.
// Other values replace the old one or add a new key, as "hasxenon" does.
json With(json AItem, const json& AChanges) {
  for (auto It = AChanges.begin(); It != AChanges.end(); ++It) {
    if (It->is_null())
      AItem.erase(It.key());
    else
      AItem[It.key()] = *It;
  }
  return AItem;
}

// Raises on every read: proves that nothing is read.
class TThrowingReader : public TItemReader {
public:
  TThrowingReader() : TItemReader(FEmpty) {}
  // Both kinds of read raise the error type for unusable item values and name the key asked for.
  QString Text(const char* AKey) const override {
    throw EItemValueError(QStringLiteral("read of ") + QString::fromUtf8(AKey));
  }
  bool CTypeBool(const char* AKey) const override {
    throw EItemValueError(QStringLiteral("read of ") + QString::fromUtf8(AKey));
  }

private:
  json FEmpty = json::object();
};

// Index hook that sleeps 0 to 300 microseconds, so that the order in which threads finish their
// checks changes from run to run. The generator is thread_local because several threads call the
// hook at once and a shared one would need a lock.
void RandomDelay(int) {
  thread_local std::mt19937 Random(std::random_device{}());
  std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300)(Random)));
}

// Gives each test its own lookup and marketplaces, and undoes what a test did to the pool size and
// the hook, which are kept outside the fixture.
class CarFilter : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    FSavedPoolSize = FilterPoolSize();
  }
  void TearDown() override {
    // Without this the hook of one test, with its delays or its counting, would still run in the
    // next one.
    SetFilterIndexHook(nullptr);
    SetFilterPoolSize(FSavedPoolSize);
    TTempHomeTest::TearDown();
  }

  int FSavedPoolSize = 1;

  TFilterTestLookup Lookup;
  // Offers of other platforms are refused whatever the searches say; the case with platform 5
  // relies on that.
  TSEMarketplaces Markets{mpMobile, mpAutoScout24, mpGebrauchtwagen};
};

struct TCarCase {
  const char* Name;
  std::function<void(_TObjectlist<TKFZSearchEntry>&)> Searches;
  json Item;
  bool Expected;
  // Compared only when a match is expected; the cases without one carry 0 here.
  int32_t WinnerID;
};

// One search with ID 1 changed by AChange.
std::function<void(_TObjectlist<TKFZSearchEntry>&)> One(std::function<void(TKFZSearchEntry&)> AChange) {
  // AChange is captured by copy, because the returned function sits in the case table and runs
  // long after One has returned.
  return [AChange](_TObjectlist<TKFZSearchEntry>& L) {
    auto E = OpenSearch(1);
    AChange(*E);
    L.Add(E.release());
  };
}

TEST_F(CarFilter, CaseTable) {
  const QString Mercedes = QStringLiteral("Mercedes-Benz");
  // Each row fills its own list, so rows do not affect each other. The lambdas that use Mercedes
  // hold a reference to the local above, which therefore has to outlive the table.
  const std::vector<TCarCase> Cases = {
      {"all open", One([](TKFZSearchEntry&) {}), BaseItem(), true, 1},
      {"make with dash vs blank", One([&](TKFZSearchEntry& E) { E.CarLabel = Mercedes; }),
       With(BaseItem(), {{"manufacturer", "Mercedes Benz"}}), true, 1},
      {"make with dash vs nothing", One([&](TKFZSearchEntry& E) { E.CarLabel = Mercedes; }),
       With(BaseItem(), {{"manufacturer", "MercedesBenz"}}), true, 1},
      {"make mismatch", One([&](TKFZSearchEntry& E) { E.CarLabel = Mercedes; }), BaseItem(), false, 0},
      {"Alle with any item", One([](TKFZSearchEntry&) {}), json::object(), true, 1},
      {"Klasse insert on platform 1",
       One([&](TKFZSearchEntry& E) {
         E.CarLabel = Mercedes;
         E.Model = QStringLiteral("A 160");
       }),
       With(BaseItem(), {{"manufacturer", "Mercedes-Benz"}, {"carlabel", "Mercedes-Benz A-Klasse A 160"}}), true, 1},
      {"no Klasse insert on platform 2",
       One([&](TKFZSearchEntry& E) {
         // The same offer title as in the case before, but on platform 2 the "A-Klasse" between
         // make and model is not skipped, so "A 160" is not found right after the make.
         E.CarLabel = Mercedes;
         E.Model = QStringLiteral("A 160");
       }),
       With(BaseItem(),
            {{"platform", "2"}, {"manufacturer", "Mercedes-Benz"}, {"carlabel", "Mercedes-Benz A-Klasse A 160"}}),
       false, 0},
      {"plain model on platform 2",
       One([&](TKFZSearchEntry& E) {
         E.CarLabel = Mercedes;
         E.Model = QStringLiteral("A 160");
       }),
       With(BaseItem(), {{"platform", "2"}, {"manufacturer", "Mercedes-Benz"}, {"carlabel", "Mercedes-Benz A 160"}}),
       true, 1},
      {"REGEXP model value",
       One([&](TKFZSearchEntry& E) {
         E.CarLabel = Mercedes;
         E.Model = QStringLiteral("A-Klasse ( alle)");
       }),
       With(BaseItem(), {{"manufacturer", "Mercedes-Benz"}, {"carlabel", "Mercedes-Benz A 180 CDI"}}), true, 1},
      {"REGEXP model value, other class",
       One([&](TKFZSearchEntry& E) {
         E.CarLabel = Mercedes;
         E.Model = QStringLiteral("A-Klasse ( alle)");
       }),
       With(BaseItem(), {{"manufacturer", "Mercedes-Benz"}, {"carlabel", "Mercedes-Benz C 180"}}), false, 0},
      {"PREGEXP model value",
       One([](TKFZSearchEntry& E) {
         E.CarLabel = QStringLiteral("BMW");
         E.Model = QStringLiteral("3er Reihe (alle)");
       }),
       With(BaseItem(), {{"manufacturer", "BMW"}, {"carlabel", "BMW 320d Touring"}}), true, 1},
      {"PREGEXP model value, look-ahead rejects",
       One([](TKFZSearchEntry& E) {
         // Same search as before: "320d" counts as a model of the series, while in "320 PS" the
         // number is followed by the unit of power and must not.
         E.CarLabel = QStringLiteral("BMW");
         E.Model = QStringLiteral("3er Reihe (alle)");
       }),
       With(BaseItem(), {{"manufacturer", "BMW"}, {"carlabel", "BMW 320 PS"}}), false, 0},
      {"$ model value",
       One([](TKFZSearchEntry& E) {
         E.CarLabel = QStringLiteral("VW");
         E.Model = QStringLiteral("Multivan");
       }),
       With(BaseItem(), {{"carlabel", "VW T5 Multivan 2.0"}}), true, 1},
      {"unknown model label",
       One([](TKFZSearchEntry& E) {
         E.CarLabel = QStringLiteral("VW");
         E.Model = QStringLiteral("Gibtsnicht");
       }),
       BaseItem(), false, 0},
      {"unknown model label, digit after the make",
       One([](TKFZSearchEntry& E) {
         // The label has no entry in the tables, yet "VW 1600" passes where "VW Golf 1.4 TSI" did
         // not. The platform differs from the case before as well, not only the title.
         E.CarLabel = QStringLiteral("VW");
         E.Model = QStringLiteral("Gibtsnicht");
       }),
       With(BaseItem(), {{"platform", "2"}, {"carlabel", "VW 1600"}}), true, 1},
      {"second model label matches",
       One([](TKFZSearchEntry& E) {
         E.CarLabel = QStringLiteral("VW");
         // Labels are separated by a semicolon and one hit is enough: "Multivan" misses the Golf,
         // "Golf" finds it.
         E.Model = QStringLiteral("Multivan;Golf");
       }),
       BaseItem(), true, 1},
      {"Build empty", One([](TKFZSearchEntry& E) { E.Build = QString(); }), BaseItem(), false, 0},
      {"Beliebig as lower price bound is none",
       One([](TKFZSearchEntry& E) { E.CostsFrom = QStringLiteral("Beliebig"); }), BaseItem(), true, 1},
      {"Beliebig as upper price bound is none",
       One([](TKFZSearchEntry& E) { E.CostsTo = QStringLiteral("Beliebig"); }), BaseItem(), true, 1},
      {"ccOnlyShow, accident car", One([](TKFZSearchEntry& E) { E.CrashCars = ccOnlyShow; }),
       With(BaseItem(), {{"usagestate", "3"}}), true, 1},
      {"ccOnlyShow, no accident car", One([](TKFZSearchEntry& E) { E.CrashCars = ccOnlyShow; }), BaseItem(), false, 0},
      {"ccOnlyShow, state absent", One([](TKFZSearchEntry& E) { E.CrashCars = ccOnlyShow; }),
       With(BaseItem(), {{"usagestate", nullptr}}), false, 0},
      {"HasXenon, flag absent", One([](TKFZSearchEntry& E) { E.HasXenon = true; }), BaseItem(), true, 1},
      {"HasXenon, flag 1", One([](TKFZSearchEntry& E) { E.HasXenon = true; }), With(BaseItem(), {{"hasxenon", "1"}}),
       true, 1},
      {"HasXenon, flag 0", One([](TKFZSearchEntry& E) { E.HasXenon = true; }), With(BaseItem(), {{"hasxenon", "0"}}),
       false, 0},
      {"marketplace not accepted", One([](TKFZSearchEntry&) {}), With(BaseItem(), {{"platform", "5"}}), false, 0},
      {"text condition holds", One([](TKFZSearchEntry& E) { E.TextSearch = QStringLiteral("golf"); }), BaseItem(),
       true, 1},
      {"text condition fails", One([](TKFZSearchEntry& E) { E.TextSearch = QStringLiteral("polo"); }), BaseItem(),
       false, 0},
      {"Country beliebig switches the radius off",
       One([](TKFZSearchEntry& E) {
         // The same place and radius as in the next case, where they refuse the offer; only the
         // country differs.
         E.Country = QStringLiteral("beliebig");
         E.PostalCode = QStringLiteral("10115");
         E.PostalRadius = QStringLiteral("25 km");
         E.Lat = 52.53;
         E.Lon = 13.38;
       }),
       BaseItem(), true, 1},
      {"radius applies with Country Deutschland",
       One([](TKFZSearchEntry& E) {
         E.Country = QStringLiteral("Deutschland");
         E.PostalCode = QStringLiteral("10115");
         // The search is centred on 52.53, 13.38 and the offer lies at 48.1, 11.5, roughly 500 km
         // away, far outside 25 km.
         E.PostalRadius = QStringLiteral("25 km");
         E.Lat = 52.53;
         E.Lon = 13.38;
       }),
       BaseItem(), false, 0},
      {"broken rule set at 0, match at 1",
       [](_TObjectlist<TKFZSearchEntry>& L) {
         auto Broken = OpenSearch(10);
         // JSON that breaks off. Search 10 must count as no match without ending the whole call,
         // so that search 11 still gets its turn.
         Broken->TextSearch = QStringLiteral("{\"type\":0, broken");
         L.Add(Broken.release());
         L.Add(OpenSearch(11).release());
       },
       BaseItem(), true, 11},
      {"count beyond cases at 0, match at 1",
       [](_TObjectlist<TKFZSearchEntry>& L) {
         auto Broken = OpenSearch(10);
         // The count says three but there is one case. That one names "golf", which the offer
         // contains, so a winner of 10 would show that the wrong count had been accepted.
         Broken->TextSearch = QStringLiteral(R"({"type":0,"count":3,"cases":[{"value":"golf"}]})");
         L.Add(Broken.release());
         L.Add(OpenSearch(11).release());
       },
       BaseItem(), true, 11},
      {"broken make pattern at 0, match at 1",
       [](_TObjectlist<TKFZSearchEntry>& L) {
         auto Broken = OpenSearch(10);
         // The open parenthesis makes the pattern built from the make invalid; this must cost
         // search 10 its match and nothing more.
         Broken->CarLabel = QStringLiteral("VW (");
         L.Add(Broken.release());
         L.Add(OpenSearch(11).release());
       },
       BaseItem(), true, 11},
      {"broken model pattern (Kaputt) at 0, match at 1",
       [](_TObjectlist<TKFZSearchEntry>& L) {
         auto Broken = OpenSearch(10);
         Broken->CarLabel = QStringLiteral("BMW");
         Broken->Model = QStringLiteral("Kaputt");
         L.Add(Broken.release());
         L.Add(OpenSearch(11).release());
       },
       With(BaseItem(), {{"manufacturer", "BMW"}}), true, 11},
      {"broken rule set alone", One([](TKFZSearchEntry& E) { E.TextSearch = QStringLiteral("{x"); }), BaseItem(),
       false, 0},
      {"item value that is an object",
       [](_TObjectlist<TKFZSearchEntry>& L) {
         auto A = OpenSearch(10);
         // A lower price bound makes search 10 read the price, which is an object here and no
         // usable text. Search 11 leaves the price open and wins.
         A->CostsFrom = QStringLiteral("1");
         L.Add(A.release());
         L.Add(OpenSearch(11).release());
       },
       With(BaseItem(), {{"price", {{"v", 1}}}}), true, 11},
  };

  for (const TCarCase& C : Cases) {
    _TObjectlist<TKFZSearchEntry> Entries;
    C.Searches(Entries);
    TFilterOutputs Out;
    // A value no search uses. A call without a match must leave it alone, so -7 is expected back
    // in those cases.
    Out.SearchID = -7;
    const bool Result = ValidWithFilterPKW(C.Item, Markets, Entries, Lookup, Out);
    EXPECT_EQ(Result, C.Expected) << C.Name;
    EXPECT_EQ(Out.SearchID, C.Expected ? C.WinnerID : -7) << C.Name;
    // The broken pattern for "Kaputt" comes from the test's own lookup, so the second run with the
    // built-in tables would not exercise the same thing.
    if (std::string(C.Name).find("Kaputt") != std::string::npos) continue;
    // The parser's entry point with the built-in tables gives the same.
    TFilterOutputs Out2;
    Out2.SearchID = -7;
    EXPECT_EQ(ValidWithFilterPKW(C.Item, Markets, Entries, Lookup.Handling(), Out2), C.Expected) << C.Name;
    EXPECT_EQ(Out2.SearchID, Out.SearchID) << C.Name;
  }
}

TEST_F(CarFilter, EmptyListReadsNothing) {
  _TObjectlist<TKFZSearchEntry> Entries;
  TFilterOutputs Out;
  // Values that differ from the defaults, to show that a call without a match writes nothing to
  // the outputs.
  Out.SearchID = 5;
  Out.DoEmailNotify = true;
  const TThrowingReader Reader;
  EXPECT_FALSE(ValidWithFilterPKW(Reader, Markets, Entries, Lookup, Out));
  EXPECT_EQ(Out.SearchID, 5);
  EXPECT_TRUE(Out.DoEmailNotify);
  // With a search the same reader is read (and the error counts as no match).
  Entries.Add(OpenSearch(1).release());
  EXPECT_FALSE(ValidWithFilterPKW(Reader, Markets, Entries, Lookup, Out));
  EXPECT_EQ(Out.SearchID, 5);
}

TEST_F(CarFilter, OutputsComeFromTheWinner) {
  _TObjectlist<TKFZSearchEntry> Entries;
  auto A = OpenSearch(21);
  // Makes the first search miss the VW. All its flags are set, so one that leaked into the result
  // would show up against the second search.
  A->CarLabel = QStringLiteral("BMW");
  A->DoDirectCall = A->DoEmailNotify = A->DoAppNotify = A->HighlightVehicles = true;
  A->HighlightColor = 0xFF112233u;
  Entries.Add(A.release());
  auto B = OpenSearch(22);
  B->DoDirectCall = true;
  B->DoAppNotify = true;
  B->HighlightColor = 0xFFABCDEFu;
  Entries.Add(B.release());
  TFilterOutputs Out;
  // The winner has these two switched off. They must come back false, which shows that the outputs
  // are overwritten and not merged with what was there.
  Out.DoEmailNotify = true;
  Out.HighlightVehicles = true;
  ASSERT_TRUE(ValidWithFilterPKW(BaseItem(), Markets, Entries, Lookup, Out));
  EXPECT_EQ(Out.SearchID, 22);
  EXPECT_TRUE(Out.DoDirectCall);
  EXPECT_FALSE(Out.DoEmailNotify);
  EXPECT_TRUE(Out.DoAppNotify);
  EXPECT_FALSE(Out.HighlightVehicles);
  EXPECT_EQ(Out.HighlightColor, 0xFFABCDEFu);
}

// A list whose searches match only at the given positions.
void FillList(_TObjectlist<TKFZSearchEntry>& AEntries, int ACount, std::initializer_list<int> AMatching) {
  // The ID is 1000 plus the position, so a winner's ID tells its index: 1002 is position 2.
  // Searches not listed in AMatching ask for an Opel and miss the VW of the base offer.
  for (int I = 0; I < ACount; ++I) {
    auto E = OpenSearch(1000 + I);
    if (std::find(AMatching.begin(), AMatching.end(), I) == AMatching.end()) E->CarLabel = QStringLiteral("Opel");
    AEntries.Add(E.release());
  }
}

TEST_F(CarFilter, LowestIndexWinsUnderAnyScheduling) {
  SetFilterPoolSize(4);
  // With random delays a later match, say at 5, is often found before the one at 2. The answer
  // must still be 1002 in every round, for the short list and the long one.
  SetFilterIndexHook(RandomDelay);
  _TObjectlist<TKFZSearchEntry> Short, Long;
  FillList(Short, 8, {2, 5});
  FillList(Long, 64, {2, 5, 17, 41, 63});
  for (int Round = 0; Round < 200; ++Round) {
    for (const _TObjectlist<TKFZSearchEntry>* L : {&Short, &Long}) {
      TFilterOutputs Out;
      ASSERT_TRUE(ValidWithFilterPKW(BaseItem(), Markets, *L, Lookup, Out));
      ASSERT_EQ(Out.SearchID, 1002) << "round " << Round << ", list of " << L->Count();
    }
  }
  // Only a late match: every run is handled before the call returns.
  _TObjectlist<TKFZSearchEntry> Late;
  // The match sits at the last of 95 positions, so the expected ID is 1000 + 94 = 1094. A call
  // that returned before all positions were done would miss it.
  FillList(Late, 95, {94});
  for (int Round = 0; Round < 20; ++Round) {
    TFilterOutputs Out;
    ASSERT_TRUE(ValidWithFilterPKW(BaseItem(), Markets, Late, Lookup, Out));
    ASSERT_EQ(Out.SearchID, 1094);
  }
}

TEST_F(CarFilter, FinishesWhenThePoolIsBusy) {
  // One pool thread shared by eight callers: each caller also works its own runs.
  SetFilterPoolSize(1);
  SetFilterIndexHook(RandomDelay);
  _TObjectlist<TKFZSearchEntry> Entries;
  FillList(Entries, 50, {7, 33});
  // The threads only count their successes and the check follows after the join: 8 callers with 10
  // calls each make 80.
  std::atomic<int> Good{0};
  std::vector<std::thread> Callers;
  // The callers share the list, the markets and the lookup by reference, so they must be joined
  // before these locals go.
  for (int T = 0; T < 8; ++T)
    Callers.emplace_back([&] {
      for (int I = 0; I < 10; ++I) {
        TFilterOutputs Out;
        if (ValidWithFilterPKW(BaseItem(), Markets, Entries, Lookup, Out) && Out.SearchID == 1007) ++Good;
      }
    });
  for (auto& T : Callers) T.join();
  EXPECT_EQ(Good.load(), 80);
}

TEST_F(CarFilter, SkipsIndicesAboveAMatch) {
  // Sequential pool of one: after index 0 matches, the rest of its run is skipped.
  static std::atomic<int> Checked;
  // The hook is a lambda without captures, so it can reach the counter only because that is
  // static. A static keeps its value between runs of the test, hence the reset.
  Checked = 0;
  SetFilterPoolSize(1);
  SetFilterIndexHook([](int) { ++Checked; });
  _TObjectlist<TKFZSearchEntry> Entries;
  // All ten searches match, so the ID alone would not show whether the others were checked too;
  // the count of 1 does.
  FillList(Entries, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  TFilterOutputs Out;
  ASSERT_TRUE(ValidWithFilterPKW(BaseItem(), Markets, Entries, Lookup, Out));
  EXPECT_EQ(Out.SearchID, 1000);
  EXPECT_EQ(Checked.load(), 1);
}

}  // namespace

namespace {

TEST(FilterPool, SizeFromTheEnvironmentText) {
  struct Case {
    const char* Text;
    // Zero is a valid size and not a request for the default, and blanks around a number are
    // ignored. Empty, non-numeric, negative and fractional texts give the fallback 6, a number
    // none of the texts contains.
    int Expected;
  } const Cases[] = {{"0", 0}, {"3", 3}, {" 2 ", 2}, {"", 6}, {"x", 6}, {"-1", 6}, {"2.5", 6}};
  for (const Case& C : Cases) EXPECT_EQ(FilterPoolSizeFromText(QString::fromLatin1(C.Text), 6), C.Expected) << C.Text;
}

TEST(FilterPool, SizeZeroChecksOnTheCallingThreadAlone) {
  // This test does not use the CarFilter fixture, so it saves the pool size itself.
  const int Saved = FilterPoolSize();
  SetFilterPoolSize(0);
  EXPECT_EQ(FilterPoolSize(), 0);
  std::mutex Lock;
  std::set<std::thread::id> Threads;
  // Only index 94 matches, so no lower match can cut the loop short and all 95 positions count
  // towards the set of threads.
  const int Found = RunParallelLoop(95, [&](int AIndex) {
    // Needed for the case the test is there to catch: if several threads did call this, they would
    // insert into the set at the same time.
    std::lock_guard<std::mutex> Guard(Lock);
    Threads.insert(std::this_thread::get_id());
    return AIndex == 94;
  }, -1);
  EXPECT_EQ(Found, 94);
  EXPECT_EQ(Threads, std::set<std::thread::id>{std::this_thread::get_id()});
  // Reached even when a check above fails, since EXPECT does not leave the test as ASSERT would.
  SetFilterPoolSize(Saved);
}

}  // namespace
