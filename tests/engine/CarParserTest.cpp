// The car parser: the walk over a reply, its key table, the price-change
// view with the price history, and the hand-over to the main thread.

#include "ParserTestSupport.h"

#include "engine/KTV.Data.Convert.h"
#include "storage/KTV.Database.PriceHistory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// The car parser with the real car filter, counting the filter calls.
class TObservedCarParser : public TKFZDataParser {
public:
  using TKFZDataParser::TKFZDataParser;

  // The override only adds a count and hands the arguments on unchanged, so the tests see the
  // decisions of the real filter.
  bool ValidWithFilter(const json& AData, const TSEMarketplaces& AMarketplaces, const TSearchList& AEntries,
                       TFilterOutputs& AOutputs) override {
    // Counted before the real filter runs, so rejected items count too. The tests read this number
    // as how far the walk has come.
    ++FilterCalls;
    return TKFZDataParser::ValidWithFilter(AData, AMarketplaces, AEntries, AOutputs);
  }

  // Clearing the receiver does not touch this counter. A test that parses twice and wants a fresh
  // count must set it to 0 itself.
  std::atomic<int> FilterCalls{0};
};

// Each test gets its own parser and one search with SEID 11 that lets ordinary items through. With
// that search, an ad that is missing from the batch was lost through its values or the walk, not
// through search criteria.
class CarParser : public TParserFixture {
protected:
  void SetUp() override {
    // The base set-up comes first because the parser built next is given HandOver, which this
    // class does not prepare itself.
    TParserFixture::SetUp();
    Parser = std::make_unique<TObservedCarParser>(1, HandOver);
    // The walk pauses before item 0 and every five hundredth item. With 0 the tests don't wait;
    // only the pause test sets another value.
    Parser->SetWalkPauseMs(0);
    // release() ends the ownership of the unique_ptr, so from here on the list holds the pointer.
    OpenSearches.Add(OpenCarSearch(11).release());
  }

  // A wrong index or an entry of another type throws (at() and the cast to a reference both do),
  // so the test fails instead of reading foreign memory. The reference must not be used beyond the
  // life of the recorded call.
  const TKFZDataEntry& Car(const TRecordingReceiver::TCall& ABatch, size_t AIndex) {
    return dynamic_cast<const TKFZDataEntry&>(*ABatch.Ads.at(AIndex).Entry);
  }

  std::unique_ptr<TObservedCarParser> Parser;
  _TObjectlist<TKFZSearchEntry> OpenSearches;
};

// The IDs keep the order of the batch, so one comparison with an expected vector checks number,
// choice and order of the ads together.
std::vector<QString> IntIDs(const TRecordingReceiver::TCall& ABatch) {
  std::vector<QString> Result;
  for (const auto& Ad : ABatch.Ads) Result.push_back(Ad.Entry->IntID);
  return Result;
}

}  // namespace

TEST_F(CarParser, OnlyTheMatchingItemsBecomeAdsInReplyOrder) {
  _TObjectlist<TKFZSearchEntry> Searches;
  // The four flags are call, mail, app and highlight, in that order, followed by the colour. The
  // two searches differ in each of them, so settings taken from the wrong search show up in the
  // expectations below.
  Searches.Add(MakeSearch(7, "Porsche", true, true, false, true, 0xFFFF0000u).release());
  Searches.Add(MakeSearch(9, "BMW", false, false, true, false, 0).release());
  json Items = json::array();
  // The matches 5, 60 and 119 lie in three different blocks between the abort questions (asked
  // before items 0, 50 and 100), and 119 is the very last item. A walk that loses a block or the
  // end would miss one.
  for (int I = 0; I < 120; ++I)
    Items.push_back(CarItem(I, I == 5 || I == 119 ? "Porsche" : I == 60 ? "BMW" : "VW"));

  EXPECT_TRUE(Parse(*Parser, Reply(Items), Searches));

  const auto& Calls = Receiver.Calls();
  // One parse gives exactly two calls: first the counts, then the batch. ASSERT is needed because
  // the lines below index into the list.
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[0].Kind, TRecordingReceiver::ckCount);
  EXPECT_EQ(Calls[0].Counts.Count, 120);
  // Count is the size of the reply, Filtered the number of ads that come through: two Porsche and
  // one BMW out of 120.
  EXPECT_EQ(Calls[0].Counts.Filtered, 3);
  EXPECT_EQ(Calls[0].Counts.VehicleType, sePKW);
  ASSERT_EQ(Calls[1].Kind, TRecordingReceiver::ckBatch);
  // Both calls must arrive in the thread of the application object.
  for (const auto& C : Calls) EXPECT_EQ(C.Thread, QCoreApplication::instance()->thread());
  const auto& B = Calls[1];
  ASSERT_EQ(IntIDs(B), (std::vector<QString>{QStringLiteral("ad-5"), QStringLiteral("ad-60"), QStringLiteral("ad-119")}));

  struct TExpect {
    int32_t SEID;
    bool Highlight;
    quint32 Color;
    bool Call, Mail, App;
  };
  // One row per ad in batch order. The third repeats the first because item 119 matches the same
  // search as item 5.
  const TExpect Expected[] = {{7, true, 0xFFFF0000u, true, true, false},
                              {9, false, 0, false, false, true},
                              {7, true, 0xFFFF0000u, true, true, false}};
  for (size_t I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    const auto& Ad = Car(B, I);
    EXPECT_EQ(Ad.SEID, Expected[I].SEID);
    EXPECT_EQ(Ad.HighlightVehicle, Expected[I].Highlight);
    EXPECT_EQ(Ad.HighlightColor, Expected[I].Color);
    EXPECT_EQ(B.Ads[I].NotifyData.TempDoCall, Expected[I].Call);
    EXPECT_EQ(B.Ads[I].NotifyData.DoMailNotify, Expected[I].Mail);
    EXPECT_EQ(B.Ads[I].NotifyData.DoAppNotify, Expected[I].App);
    EXPECT_EQ(B.Ads[I].NotifyData.VehicleType, sePKW);
  }
  // CarItem numbers its IDs from 1000, so item 60 has ID 1060 and IntID "ad-60".
  EXPECT_EQ(Car(B, 1).ID, 1060);
  EXPECT_EQ(Car(B, 1).CarLabel, QStringLiteral("BMW Modell"));
  // With two searches there are still 120 calls and not 240, as the filter gets the whole search
  // list once per item.
  EXPECT_EQ(Parser->FilterCalls.load(), 120);
}

TEST_F(CarParser, NoMatchGivesTheCountsAndAnEmptyBatch) {
  _TObjectlist<TKFZSearchEntry> Searches;
  Searches.Add(MakeSearch(7, "Porsche", false, false, false, false, 0).release());
  json Items = json::array();
  for (int I = 0; I < 40; ++I) Items.push_back(CarItem(I));
  EXPECT_TRUE(Parse(*Parser, Reply(Items), Searches));
  const auto& Calls = Receiver.Calls();
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[0].Counts.Count, 40);
  EXPECT_EQ(Calls[0].Counts.Filtered, 0);
  // A reply with items but no match still delivers a batch, though an empty one. This differs from
  // a reply without items, which makes no call at all.
  EXPECT_EQ(Calls[1].Kind, TRecordingReceiver::ckBatch);
  EXPECT_TRUE(Calls[1].Ads.empty());
}

TEST_F(CarParser, ReplyWithoutItemsHandsOverNothing) {
  // None of these has a non-empty array under "items": the key is missing, the array is empty, the
  // value is an object, a text or null, or the reply itself is a bare array or null. The bare
  // array holds a valid car, which must not be picked up.
  const json Replies[] = {json{{"lid", 3}}, Reply(json::array()), json{{"items", json::object()}},
                          json{{"items", "x"}}, json{{"items", nullptr}}, json::array({CarItem(0)}), json()};
  for (const json& R : Replies) {
    SCOPED_TRACE(R.dump());
    // Nothing to parse is no failure, so the result stays true.
    EXPECT_TRUE(Parse(*Parser, R, OpenSearches));
    EXPECT_EQ(Receiver.CallCount(), 0);
  }
  EXPECT_EQ(Parser->FilterCalls.load(), 0);
}

TEST_F(CarParser, AbortAtTheFirstItemHandsOverNothing) {
  std::vector<TDataParserBase*> Senders;
  Parser->AbortCallback = [&](TDataParserBase* Sender, bool& DoAbort) {
    Senders.push_back(Sender);
    DoAbort = true;
  };
  json Items = json::array();
  for (int I = 0; I < 10; ++I) Items.push_back(CarItem(I));
  EXPECT_TRUE(Parse(*Parser, Reply(Items), OpenSearches));
  EXPECT_EQ(Receiver.CallCount(), 0);
  EXPECT_EQ(Parser->FilterCalls.load(), 0);
  // A single question proves that the walk stops at once. The filter count of 0 above shows that
  // the question comes before the item is filtered.
  ASSERT_EQ(Senders.size(), 1u);
  EXPECT_EQ(Senders[0], Parser.get());
}

TEST_F(CarParser, AbortIsAskedBeforeItemZeroAndEveryFiftiethItem) {
  json Items = json::array();
  for (int I = 0; I < 60; ++I) Items.push_back(CarItem(I));

  // Asked before items 0 and 50 only; not stopping hands everything over.
  std::vector<int> AskedAt;
  // The filter count at the time of the question tells the position: 50 calls mean that items 0 to
  // 49 are done and item 50 is next. This callback never writes to DoAbort, so the parser has to
  // pass it in as false.
  Parser->AbortCallback = [&](TDataParserBase*, bool&) { AskedAt.push_back(Parser->FilterCalls.load()); };
  EXPECT_TRUE(Parse(*Parser, Reply(Items), OpenSearches));
  EXPECT_EQ(AskedAt, (std::vector<int>{0, 50}));
  ASSERT_EQ(Receiver.CallCount(), 2);
  EXPECT_EQ(Receiver.Calls()[0].Counts.Filtered, 60);

  // Stopping at the second question: 50 items were filtered, nothing is handed over.
  Receiver.Clear();
  // Without this the counter would go on from 60, and the questions would be recorded at 60 and
  // 110.
  Parser->FilterCalls = 0;
  AskedAt.clear();
  Parser->AbortCallback = [&](TDataParserBase*, bool& DoAbort) {
    AskedAt.push_back(Parser->FilterCalls.load());
    // The first question gives false and the second true, so the walk ends after one full block.
    DoAbort = AskedAt.size() == 2;
  };
  // An abort also returns true. Items already filtered are thrown away with it, and not even the
  // counts are sent.
  EXPECT_TRUE(Parse(*Parser, Reply(Items), OpenSearches));
  EXPECT_EQ(AskedAt, (std::vector<int>{0, 50}));
  EXPECT_EQ(Parser->FilterCalls.load(), 50);
  EXPECT_EQ(Receiver.CallCount(), 0);
}

TEST_F(CarParser, ElementThatIsNoObjectEndsTheWalk) {
  _TObjectlist<TKFZSearchEntry> Searches;
  Searches.Add(MakeSearch(7, "Porsche", false, false, false, false, 0).release());
  // The last breaker wraps a matching car in an array. It must end the walk like the others and
  // not be opened.
  const json Breakers[] = {json(), json(5), json("x"), json::array(), json::array({CarItem(10, "Porsche")})};
  for (const json& Breaker : Breakers) {
    SCOPED_TRACE(Breaker.dump());
    Receiver.Clear();
    json Items = json::array();
    // Matches lie at 2 and 7 before the breaker and at 12 behind it. Item 12 would appear if the
    // walk skipped the breaker and went on.
    for (int I = 0; I < 40; ++I) Items.push_back(CarItem(I, I == 2 || I == 7 || I == 12 ? "Porsche" : "VW"));
    Items[10] = Breaker;
    EXPECT_TRUE(Parse(*Parser, Reply(Items), Searches));
    const auto& Calls = Receiver.Calls();
    ASSERT_EQ(Calls.size(), 2u);
    // Count stays at 40 although the walk ends at index 10, because it is the size of the array
    // and not the number of items visited.
    EXPECT_EQ(Calls[0].Counts.Count, 40);
    EXPECT_EQ(Calls[0].Counts.Filtered, 2);
    EXPECT_EQ(IntIDs(Calls[1]), (std::vector<QString>{QStringLiteral("ad-2"), QStringLiteral("ad-7")}));
  }
}

// Each case changes a few keys of the same valid item and parses it alone, so a wrong result
// points to those keys.
TEST_F(CarParser, ItemValuesReachTheRecordByTheKeyTable) {
  struct TCase {
    const char* Name;
    // The JSON type matters as well as the value: ctype takes the number 2 but reads the text "2"
    // as 0, while price gives 12500 for both forms.
    json Changes;
    // Bad values fall into two groups. An impossible date, "48,1" as lat, "viel" as kilometer or
    // an object as city drops the whole item; a price of "12.500" or an id of 3000000000 only
    // becomes 0 and the item stays.
    std::function<void(const TKFZDataEntry&)> Check;  // empty: the item is dropped
  };
  using E = const TKFZDataEntry&;
  // Telephone numbers lose a leading "+49". On marketplace 13 telephone1 gets "49" in front unless
  // it starts with it ("012 345" gives "49012 345"), while telephone2 is left as it is. Flags such
  // as hasabs are false only for 0 or "0"; a missing key and even the text "false" give true.
  const std::vector<TCase> Cases = {
      {"platform 3 gives 1", {{"platform", "3"}}, [](E A) { EXPECT_EQ(A.Marketplace, mpMobile); }},
      {"platform 17 stays", {{"platform", "17"}}, [](E A) { EXPECT_EQ(A.Marketplace, mpGebrauchtwagen); }},
      {"platform x gives 1", {{"platform", "x"}}, [](E A) { EXPECT_EQ(A.Marketplace, mpMobile); }},
      {"platform 13 stays", {{"platform", 13}}, [](E A) { EXPECT_EQ(A.Marketplace, mpMarktDe); }},
      {"hasabs missing", {{"hasabs", nullptr}}, [](E A) { EXPECT_TRUE(A.HasABS); }},
      {"hasabs 0", {{"hasabs", "0"}}, [](E A) { EXPECT_FALSE(A.HasABS); }},
      {"hasabs false", {{"hasabs", "false"}}, [](E A) { EXPECT_TRUE(A.HasABS); }},
      {"hasabs number 0", {{"hasabs", 0}}, [](E A) { EXPECT_FALSE(A.HasABS); }},
      {"ctype number 2", {{"ctype", 2}}, [](E A) { EXPECT_EQ(A.ClimateType, 2); }},
      {"ctype text 2", {{"ctype", "2"}}, [](E A) { EXPECT_EQ(A.ClimateType, 0); }},
      {"ctype true", {{"ctype", true}}, [](E A) { EXPECT_EQ(A.ClimateType, 0); }},
      {"ctype 0", {{"ctype", 0}}, [](E A) { EXPECT_EQ(A.ClimateType, 0); }},
      {"power 110", {{"power", "110"}}, [](E A) { EXPECT_EQ(A.Power, QStringLiteral("110 (150 PS)")); }},
      {"power empty", {{"power", ""}}, [](E A) { EXPECT_EQ(A.Power, QStringLiteral(" (0 PS)")); }},
      {"kilometer empty", {{"kilometer", ""}}, [](E A) { EXPECT_EQ(A.Kilometer, QStringLiteral(" km")); }},
      {"kilometer 123456", {{"kilometer", "123456"}},
       [](E A) { EXPECT_EQ(A.Kilometer, QStringLiteral("123.456 km")); }},
      {"kilometer no number", {{"kilometer", "viel"}}, nullptr},
      {"telephone +49", {{"telephone1", "+49 123 4567"}},
       [](E A) { EXPECT_EQ(A.Telephone, QStringList{QStringLiteral(" 123 4567")}); }},
      {"telephone only +49", {{"telephone1", "+49"}}, [](E A) { EXPECT_EQ(A.Telephone, QStringList{QString()}); }},
      {"empty telephone2 appends nothing", {{"telephone1", "1"}, {"telephone2", ""}, {"telephone3", "3"}},
       [](E A) { EXPECT_EQ(A.Telephone, (QStringList{QStringLiteral("1"), QStringLiteral("3")})); }},
      {"marketplace 13 adds 49", {{"platform", "13"}, {"telephone1", "012 345"}, {"telephone2", "0800"}},
       [](E A) { EXPECT_EQ(A.Telephone, (QStringList{QStringLiteral("49012 345"), QStringLiteral("0800")})); }},
      {"marketplace 13 keeps one 49", {{"platform", "13"}, {"telephone1", "4912 345"}},
       [](E A) { EXPECT_EQ(A.Telephone, QStringList{QStringLiteral("4912 345")}); }},
      {"marketplace 13 without telephone1", {{"platform", "13"}, {"telephone2", "012"}},
       [](E A) { EXPECT_EQ(A.Telephone, QStringList{QStringLiteral("012")}); }},
      {"marketplace 1 adds nothing", {{"telephone1", "012 345"}},
       [](E A) { EXPECT_EQ(A.Telephone, QStringList{QStringLiteral("012 345")}); }},
      {"price whole", {{"price", "12500"}}, [](E A) { EXPECT_EQ(A.Costs, 12500.0); }},
      {"price decimal comma", {{"price", "12500,50"}}, [](E A) { EXPECT_EQ(A.Costs, 12500.5); }},
      {"price decimal point", {{"price", "12500.50"}}, [](E A) { EXPECT_EQ(A.Costs, 0.0); }},
      {"price group separator", {{"price", "12.500"}}, [](E A) { EXPECT_EQ(A.Costs, 0.0); }},
      {"price as JSON number", {{"price", 12500}}, [](E A) { EXPECT_EQ(A.Costs, 12500.0); }},
      {"cubic capacity", {{"cubiccapacity", "1398"}}, [](E A) { EXPECT_EQ(A.CubicCapacity, 1398.0); }},
      {"cubic capacity with point", {{"cubiccapacity", "1.398"}}, [](E A) { EXPECT_EQ(A.CubicCapacity, 0.0); }},
      {"date 6 s earlier", {{"date", "2020-05-01 12:00:10"}},
       [](E A) { EXPECT_EQ(DateTimeToSQLStr(A.Date), QStringLiteral("2020-05-01 12:00:04")); }},
      {"date across midnight", {{"date", "2021-01-01 00:00:03"}},
       [](E A) { EXPECT_EQ(DateTimeToSQLStr(A.Date), QStringLiteral("2020-12-31 23:59:57")); }},
      {"impossible date dropped", {{"date", "2020-13-01 12:00:00"}}, nullptr},
      {"missing date dropped", {{"date", nullptr}}, nullptr},
      {"lat with comma dropped", {{"lat", "48,1"}}, nullptr},
      {"lat empty gives 0", {{"lat", ""}, {"lon", ""}}, [](E A) {
         // An empty text is read as 0 here, unlike a text with a comma, which drops the item.
         EXPECT_EQ(A.Lat, 0.0);
         EXPECT_EQ(A.Lon, 0.0);
       }},
      {"lat and lon", {{"lat", "48.5"}, {"lon", 11.25}}, [](E A) {
         // Coordinates need a decimal point, the opposite of price, and may come as text or as a
         // JSON number.
         EXPECT_EQ(A.Lat, 48.5);
         EXPECT_EQ(A.Lon, 11.25);
       }},
      {"object value dropped", {{"city", json::object()}}, nullptr},
      {"offeror 1", {{"offeror", "1"}}, [](E A) { EXPECT_EQ(A.Offeror, ofPrivate); }},
      {"offeror 2", {{"offeror", "2"}}, [](E A) { EXPECT_EQ(A.Offeror, ofDealer); }},
      {"offeror empty", {{"offeror", ""}}, [](E A) { EXPECT_EQ(A.Offeror, ofDealer); }},
      {"usagestate 3", {{"usagestate", "3"}}, [](E A) { EXPECT_TRUE(A.IsCrashCar); }},
      {"usagestate 03", {{"usagestate", "03"}}, [](E A) { EXPECT_FALSE(A.IsCrashCar); }},
      {"emissionclass x", {{"emissionclass", "x"}}, [](E A) { EXPECT_EQ(A.EmissionClass, 0); }},
      {"emissionclass 6", {{"emissionclass", "6"}}, [](E A) { EXPECT_EQ(A.EmissionClass, 6); }},
      {"doors and owners", {{"doors", "5"}, {"previousowners", " 2"}}, [](E A) {
         EXPECT_EQ(A.Doors, 5);
         // The leading blank makes " 2" unreadable as a number, so the field is 0 and the item
         // stays.
         EXPECT_EQ(A.PreviousOwners, 0);
       }},
      {"id beyond 32 bits", {{"id", "3000000000"}}, [](E A) { EXPECT_EQ(A.ID, 0); }},
      {"id as number", {{"id", 77}}, [](E A) { EXPECT_EQ(A.ID, 77); }},
      {"address to description", {{"address", "Hauptstr. 1"}}, [](E A) {
         // The value of the key "address" lands in Description; the Address field must stay empty.
         EXPECT_EQ(A.Description, QStringLiteral("Hauptstr. 1"));
         EXPECT_TRUE(A.Address.isEmpty());
       }},
      {"haschanged missing", {{"haschanged", nullptr}}, [](E A) { EXPECT_TRUE(A.HasChanged); }},
      {"haschanged 0", {{"haschanged", "0"}}, [](E A) { EXPECT_FALSE(A.HasChanged); }},
      {"isvat 0", {{"isvat", "0"}}, [](E A) { EXPECT_FALSE(A.IsMwSt); }},
      {"no price history without a loaded file", {{"platform", "2"}},
       [](E A) { EXPECT_EQ(A.OldCosts, 0.0); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Receiver.Clear();
    EXPECT_TRUE(Parse(*Parser, Reply(json::array({With(CarItem(1), C.Changes)})), OpenSearches));
    const auto& Calls = Receiver.Calls();
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].Counts.Count, 1);
    // An empty Check marks a dropped item. It still causes both calls, with Count 1, Filtered 0
    // and an empty batch.
    EXPECT_EQ(Calls[0].Counts.Filtered, C.Check ? 1 : 0);
    ASSERT_EQ(Calls[1].Ads.size(), C.Check ? 1u : 0u);
    // Calling an empty std::function would throw, hence the test before it.
    if (C.Check) C.Check(Car(Calls[1], 0));
  }
}

// A bad value costs only its own item: item 5 still arrives after the broken items 1, 3 and 4. An
// element that is no object would end the walk instead.
TEST_F(CarParser, DroppedItemsCountButAreNotHandedOver) {
  json Items = json::array();
  for (int I = 0; I < 6; ++I) Items.push_back(CarItem(I));
  Items[1]["date"] = "2020-02-30 10:00:00";
  Items[3]["lat"] = "48,1";
  Items[4]["kilometer"] = json::array({1});
  EXPECT_TRUE(Parse(*Parser, Reply(Items), OpenSearches));
  const auto& Calls = Receiver.Calls();
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[0].Counts.Count, 6);
  EXPECT_EQ(Calls[0].Counts.Filtered, 3);
  EXPECT_EQ(IntIDs(Calls[1]),
            (std::vector<QString>{QStringLiteral("ad-0"), QStringLiteral("ad-2"), QStringLiteral("ad-5")}));
}

TEST_F(CarParser, CommonFieldsAndDistance) {
  // The user's position has to be in the query before the parse, as the distance is worked out
  // while the item is read.
  Query.UserLat = 52.52;
  Query.UserLon = 13.405;
  const json Item = With(CarItem(3), {{"picurl", "https://img.invalid/1.jpg"},
                                      {"postalcode", "80331"},
                                      {"city", "München"},
                                      {"fax", "089 1"},
                                      {"fuel", "1"},
                                      {"gear", "1"},
                                      {"constructionyear", "05/2016"},
                                      {"generalinspection", "06/2025"},
                                      {"lat", "48.137"},
                                      {"lon", "11.575"}});
  EXPECT_TRUE(Parse(*Parser, Reply(json::array({Item})), OpenSearches));
  const auto& A = Car(Batch(), 0);
  EXPECT_EQ(A.IntID, QStringLiteral("ad-3"));
  EXPECT_EQ(A.ID, 1003);
  EXPECT_EQ(A.PicURL, QStringLiteral("https://img.invalid/1.jpg"));
  EXPECT_EQ(A.Postalcode, QStringLiteral("80331"));
  EXPECT_EQ(A.City, QStringLiteral("München"));
  EXPECT_EQ(A.Fax, QStringLiteral("089 1"));
  EXPECT_EQ(A.CarLabel, QStringLiteral("VW Modell"));
  EXPECT_EQ(A.ConstructionYear, QStringLiteral("05/2016"));
  EXPECT_EQ(A.GeneralInspection, QStringLiteral("06/2025"));
  EXPECT_EQ(A.Fuel, Parser->ConvertHnd().ConvertFuel(QStringLiteral("1")));
  // The expected value above comes from the parser's own converter, so two empty texts would also
  // be equal. This line rules that out.
  EXPECT_FALSE(A.Fuel.isEmpty());
  EXPECT_EQ(A.Gear, QStringLiteral("Automatik"));
  // CalcDistance takes both latitudes first and then both longitudes.
  EXPECT_EQ(A.Distance, CalcDistance(52.52, 48.137, 13.405, 11.575));
  // Guards against a distance of 0 on both sides of the comparison above; the two points are
  // roughly 500 km apart.
  EXPECT_GT(A.Distance, 400);
  EXPECT_EQ(A.SEID, 11);
  // Fields the parser leaves alone keep the constructor's values.
  EXPECT_FALSE(A.IsAP);
  EXPECT_FALSE(A.IsRankedArea);
  EXPECT_TRUE(A.Country.isEmpty());
  EXPECT_FALSE(A.IsVB);
  EXPECT_EQ(A.RankedID, -1);
}

namespace {

// A price-history file of the car with three rows, written before the parser opens it.
void WriteCarPriceHistory() {
  // The local object is destroyed when the function returns, so the parser opens the history only
  // after the rows are written. A failing ASSERT here leaves only this helper, and the calling
  // test runs on.
  TDBPriceHistory History(1);
  const char* Insert = "INSERT INTO stats (pid, vid, price) VALUES (?, ?, ?)";
  // The values follow the column order pid, vid, price. A lookup matches pid with the platform of
  // the item and vid with the id at the end of its URL.
  ASSERT_EQ(History.DB().Exec(QString::fromUtf8(Insert), {2, 111, 10000.0}), 1);
  ASSERT_EQ(History.DB().Exec(QString::fromUtf8(Insert), {2, 222, 9000.0}), 1);
  ASSERT_EQ(History.DB().Exec(QString::fromUtf8(Insert), {1, 333, 5000.0}), 1);
}

json ScoutItem(int AIndex, int AVid, const char* APrice, const char* AChanged) {
  // The number in the URL is what ties the item to a history row, so AVid selects the row and
  // AIndex has no part in it.
  return With(CarItem(AIndex), {{"platform", "2"},
                                {"url", "https://www.autoscout24.invalid/angebote/x?id=" + std::to_string(AVid)},
                                {"price", APrice},
                                {"haschanged", AChanged}});
}

}  // namespace

TEST_F(CarParser, PriceChangeViewTakesOnlyRealPriceChanges) {
  WriteCarPriceHistory();
  // In view 3 an item marked as changed is taken only if the history holds a different price.
  // Items marked as unchanged pass in any case.
  Query.CarViewType = 3;
  struct TCase {
    const char* Name;
    bool Load;
    bool Enabled;
    json Item;
    bool Taken;
    double OldCosts;
  };
  // Vid 111 is stored with 10000: a new price of 9500 is taken with OldCosts 10000, a price of
  // 10000 is skipped. A missing haschanged counts as changed, so that item is skipped too while
  // the switch is off.
  const std::vector<TCase> Cases = {
      {"switch off: changed skipped", true, false, ScoutItem(0, 111, "9500", "1"), false, 0},
      {"switch off: haschanged missing skipped", true, false, With(ScoutItem(0, 111, "9500", "1"), {{"haschanged", nullptr}}),
       false, 0},
      {"switch off: unchanged taken", true, false, ScoutItem(0, 111, "9500", "0"), true, 0},
      {"not loaded: changed skipped", false, true, ScoutItem(0, 111, "9500", "1"), false, 0},
      {"equal old price skipped", true, true, ScoutItem(0, 111, "10000", "1"), false, 0},
      {"different price taken", true, true, ScoutItem(0, 111, "9500", "1"), true, 10000},
      {"no row skipped", true, true, ScoutItem(0, 999, "9500", "1"), false, 0},
      {"marketplace without history skipped", true, true,
       With(ScoutItem(0, 111, "9500", "1"), {{"platform", "13"}}), false, 0},
      {"unchanged item looked up as usual", true, true, ScoutItem(0, 222, "8000", "0"), true, 9000},
      {"mobile by its own number", true, true,
       With(CarItem(0), {{"url", "https://suchen.mobile.invalid/fahrzeuge/details.html?id=333"},
                         {"price", "4500"},
                         {"haschanged", "1"}}),
       true, 5000},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Receiver.Clear();
    // All cases share one parser, so each sets the history state itself and does not depend on the
    // case before.
    if (C.Load) Parser->LoadPriceHistory();
    else Parser->UnloadPriceHistory();
    EXPECT_TRUE(Parse(*Parser, Reply(json::array({C.Item})), OpenSearches, C.Enabled));
    const auto& Calls = Receiver.Calls();
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].Counts.Filtered, C.Taken ? 1 : 0);
    ASSERT_EQ(Calls[1].Ads.size(), C.Taken ? 1u : 0u);
    if (C.Taken) {
      EXPECT_EQ(Car(Calls[1], 0).OldCosts, C.OldCosts);
    }
  }
}

TEST_F(CarParser, PriceHistoryOutsideThePriceChangeView) {
  WriteCarPriceHistory();
  Parser->LoadPriceHistory();
  // Without an open history the cases that expect 0 would pass for the wrong reason.
  ASSERT_NE(Parser->PriceHistory(), nullptr);
  struct TCase {
    const char* Name;
    bool Enabled;
    json Item;
    double OldCosts;
  };
  // Here OldCosts is filled only when the stored price differs: 8000 against 9000 gives 9000, and
  // 9000 against 9000 leaves 0.
  const std::vector<TCase> Cases = {
      {"different price", true, ScoutItem(0, 222, "8000", "1"), 9000},
      {"equal price", true, ScoutItem(0, 222, "9000", "1"), 0},
      {"no row", true, ScoutItem(0, 4242, "8000", "1"), 0},
      {"switch off", false, ScoutItem(0, 222, "8000", "1"), 0},
      {"marketplace 13", true, With(ScoutItem(0, 222, "8000", "1"), {{"platform", "13"}}), 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Receiver.Clear();
    EXPECT_TRUE(Parse(*Parser, Reply(json::array({C.Item})), OpenSearches, C.Enabled));
    // In this view no item is skipped over its price; the history only decides about OldCosts.
    ASSERT_EQ(Batch().Ads.size(), 1u);
    EXPECT_EQ(Car(Batch(), 0).OldCosts, C.OldCosts);
  }
  Parser->UnloadPriceHistory();
  EXPECT_EQ(Parser->PriceHistory(), nullptr);
}

TEST_F(CarParser, PriceHistoryLoadAndUnload) {
  Parser->LoadPriceHistory();
  TDBPriceHistory* First = Parser->PriceHistory();
  ASSERT_NE(First, nullptr);
  Parser->LoadPriceHistory();  // frees the open one first
  // Not compared with First, because the new object may get the address of the freed one.
  EXPECT_NE(Parser->PriceHistory(), nullptr);
  Parser->UnloadPriceHistory();
  EXPECT_EQ(Parser->PriceHistory(), nullptr);
  // With -1 as vehicle type, loading is quietly refused: no error, and the pointer stays null.
  TKFZDataParser NoHistory(-1, HandOver);
  NoHistory.LoadPriceHistory();
  EXPECT_EQ(NoHistory.PriceHistory(), nullptr);
  EXPECT_EQ(NoHistory.AVT(), -1);
}

TEST_F(CarParser, ErrorOfTheReceiverLeavesParseData) {
  // The error is raised in the receiver and must come out of Parse with its type and text intact.
  Receiver.ThrowOnBatch = "Empfänger kaputt";
  json Items = json::array({CarItem(0), CarItem(1)});
  try {
    Parse(*Parser, Reply(Items), OpenSearches);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& E) {
    EXPECT_EQ(std::string(E.what()), "Empfänger kaputt");
  }
  // The receiver saw the counts and the batch (its own copies remain).
  ASSERT_EQ(Receiver.CallCount(), 2);
  EXPECT_EQ(Receiver.Calls()[1].Ads.size(), 2u);
  // The parser goes on with the next reply.
  Receiver.ThrowOnBatch.reset();
  // Drops the two calls of the failed run, so that Batch() refers to the new one.
  Receiver.Clear();
  EXPECT_TRUE(Parse(*Parser, Reply(Items), OpenSearches));
  EXPECT_EQ(Batch().Ads.size(), 2u);
}

TEST_F(CarParser, ClosedInboxMakesTheResultFalse) {
  // Closed before the parse starts, so the walk runs normally and only the hand-over fails. That
  // is why the one item is still filtered and the result is false, unlike an abort or an empty
  // reply.
  Inbox.Close();
  EXPECT_FALSE(Parse(*Parser, Reply(json::array({CarItem(0)})), OpenSearches));
  EXPECT_EQ(Receiver.CallCount(), 0);
  EXPECT_EQ(Parser->FilterCalls.load(), 1);
}

TEST_F(CarParser, WalkPausesBeforeItemZeroAndEveryFiveHundredth) {
  // Pauses of 50 ms: three of them take 150 ms, one before every item would
  // take 50 s. The ceiling between (a few seconds beyond the expected time)
  // tells the two apart also on a loaded machine.
  Parser->SetWalkPauseMs(50);
  _TObjectlist<TKFZSearchEntry> None;  // no search: only the walk itself costs time
  json Items = json::array();
  // 1001 is the smallest number with an item 1000 and so a third pause; 1000 items would pause
  // only twice, for 100 ms.
  for (int I = 0; I < 1001; ++I) Items.push_back(json{{"platform", "1"}});
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Parse(*Parser, Reply(Items), None));
  const auto Elapsed = std::chrono::steady_clock::now() - Start;
  EXPECT_GE(Elapsed, std::chrono::milliseconds(150));  // before items 0, 500, 1000
  EXPECT_LT(Elapsed, std::chrono::milliseconds(20000));  // not before every item
  EXPECT_EQ(Receiver.Calls().at(0).Counts.Count, 1001);
}
