// The top-offers poller: the item table (what each member becomes, which
// items are rejected), the request and its time stamp, the hand-over to the
// table, the clean-up event and a poller that keeps polling after an error.

#include "FakeOfferSinks.h"
#include "FakeServiceServer.h"
#include "engine/KTV.Data.Convert.h"
#include "services/offers/KTV.Data.TOPOffers.h"
#include "core/KTV.ServiceConfig.h"
#include "ServiceFixture.h"

#include <QDateTime>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

using json = nlohmann::json;
using S = QString;

// Guards the pointer below as well as the list behind it, because a Qt message handler serves the
// whole process and can be called from whatever thread logs.
std::mutex GLogLock;
QStringList* GLogLines = nullptr;

// Drops the text while no list is set, so a message that arrives before or after a test's capture
// does no harm. Captured lines are not passed on to the previous handler.
void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& AText) {
  std::lock_guard<std::mutex> Guard(GLogLock);
  if (GLogLines) GLogLines->append(AText);
}

// An item every filter accepts: price 12500, a dealer, at the dealer's
// (48.14, 11.58) own city.
json GoodItem(const std::string& AIntID = "a1") {
  // Nearly every value is text, even the numbers, so the rows that put in a real JSON number test
  // a separate input form. Of the equipment flags only isvat and haschanged are present. The
  // others are left out on purpose of the defaults: a missing flag reads as set.
  return json{{"id", "4711"},        {"intid", AIntID},        {"platform", "2"},   {"date", "2024-03-05 14:07:09"},
              {"url", "https://x.example/1"}, {"picurl", "https://x.example/1.jpg"}, {"address", "Hauptstr. 1"},
              {"postalcode", "80331"}, {"city", "München"},    {"telephone1", "089 1234"}, {"fax", ""},
              {"price", "12500"},     {"avgp", "14000"},        {"carlabel", "BMW 320d"}, {"fuel", "2"},
              {"build", "1"},         {"offeror", "2"},         {"kilometer", "125000"}, {"constructionyear", "2015"},
              {"power", "110"},       {"color", "1"},           {"gear", "1"},       {"usagestate", "1"},
              {"doors", "4"},         {"cubiccapacity", "1995"}, {"generalinspection", "2025-01"},
              {"emissionclass", "6"}, {"previousowners", "2"},  {"isvat", "1"},      {"lat", "48.14"},
              {"lon", "11.58"},       {"haschanged", "0"}};
}

// The same position as the lat and lon of GoodItem, so an unchanged item is 0 km away and no
// distance limit can reject it. Change both places together.
constexpr double UserLat = 48.14, UserLon = 11.58;

// Gives each test its own fake server, sink, job runner and clock. The poller is built only on
// demand, so a test can prepare replies first or build a poller of its own with other settings.
class TopOffers : public TServiceFixture {
protected:
  void SetUp() override {
    TServiceFixture::SetUp();
    // The expected values rest on German number rules: "5000,01" is a price with cents, and 125000
    // kilometres are shown as "125.000 km". TearDown resets the settings so that later tests do
    // not inherit them.
    SetDefaultFormatSettings(TFormatSettings::Create(S("de-DE")));
    // Inbox() belongs to the base fixture, so the base SetUp has to run before this line.
    FJobs = std::make_unique<TServiceJobs>(Inbox());
    FNow = EncodeDateTime(2024, 5, 6, 10, 0, 0);
  }
  void TearDown() override {
    // The poller was built on a reference to *FJobs, so it has to go before the jobs do, and both
    // go before the base fixture is taken down.
    FPoller.reset();
    FJobs.reset();
    ResetDefaultFormatSettings();
    TServiceFixture::TearDown();
  }

  // A poller on the fake server, on the test's clock, polling every 20 ms.
  TKTVTOPOffers& Poller() {
    // Later calls return the same poller, with whatever state the test has given it since. The
    // server address is configured before the poller is built.
    if (!FPoller) {
      TServiceConfig::Configure({{S("topoffers"), FServer.Origin()}}, {});
      // The clock reads FNow at each call instead of copying it here, so a test moves the poller's
      // time by assigning FNow.
      FPoller = std::make_unique<TKTVTOPOffers>(*FJobs, FSink, [this] { return FNow; });
      FPoller->SetUserLat(UserLat);
      FPoller->SetUserLon(UserLon);
      FPoller->SetInterval(20);
    }
    return *FPoller;
  }

  static TFakeReply Reply(const json& ABody) { return TFakeReply{200, "application/json", QByteArray::fromStdString(ABody.dump())}; }
  static TFakeReply Items(std::initializer_list<json> AItems, qint64 ATs = 1000) {
    return Reply(json{{"ts", ATs}, {"items", json(AItems)}});
  }
  void SetReplies(std::vector<TFakeReply> AReplies) { FServer.SetReplies("GET", "/data/", std::move(AReplies)); }

  TFakeServiceServer FServer;
  TFakeTopOffersSink FSink;
  std::unique_ptr<TServiceJobs> FJobs;
  std::unique_ptr<TKTVTOPOffers> FPoller;
  TDateTime FNow = 0;
};

// ---------------------------------------------------------------------------
// The item table

struct TItemCase {
  // One row of the table: Change alters a fresh good item, the filters or both, and Check looks at
  // the parsed result. Name appears in the trace when the row fails.
  const char* Name;
  std::function<void(json&, TTopOfferFilters&)> Change;
  // Null: the item is rejected.
  std::function<void(const TKFZDataEntry&)> Check;
};

// Each row departs from GoodItem in one respect, so a rejection or a changed field can be traced
// to that one change.
TEST_F(TopOffers, ItemTableTurnsEachMemberIntoItsField) {
  // Returns the check unchanged. It only makes an accepted row read as the counterpart of a row
  // that ends in nullptr.
  const auto Accepted = [](std::function<void(const TKFZDataEntry&)> ACheck) { return ACheck; };
  const auto Marketplace = [](int AExpected) {
    return [AExpected](const TKFZDataEntry& A) { EXPECT_EQ(int(A.Marketplace), AExpected); };
  };
  // The closure keeps its own copy of the JSON value, type included, so "12" as text and 12 as a
  // number reach the parser as different inputs. The key is only a pointer and has to be a string
  // literal.
  const auto Set = [](const char* AKey, json AValue) {
    return [AKey, AValue](json& I, TTopOfferFilters&) { I[AKey] = AValue; };
  };
  // Sets a member and the filters in one row, for outcomes that depend on the two together, such
  // as a price against a band.
  const auto SetWith = [](const char* AKey, json AValue, std::function<void(TTopOfferFilters&)> AFilters) {
    return [AKey, AValue, AFilters](json& I, TTopOfferFilters& F) {
      I[AKey] = AValue;
      AFilters(F);
    };
  };
  const auto Band = [](int ABand) { return [ABand](TTopOfferFilters& F) { F.PriceRangeType = ABand; }; };

  // The platform rows show which ids survive: 10, 12, 13 and 14 stay, while 3, 9, 15 and an empty
  // one become 1. The price rows sit on the band limits. Upper limits are inclusive: band 3 takes
  // 5000 and refuses 5000.01. Band 10 starts just above band 9, so 30000 belongs to 9 and 30000.01
  // to 10. Band 0 takes a price of 0, which band 1 refuses, and the outside values -1 and 11 act
  // like band 0.
  const std::vector<TItemCase> Cases = {
      {"platform 3", Set("platform", "3"), Marketplace(1)},
      {"platform 9", Set("platform", "9"), Marketplace(1)},
      {"platform 15", Set("platform", "15"), Marketplace(1)},
      {"platform empty", Set("platform", ""), Marketplace(1)},
      {"platform 14", Set("platform", "14"), Marketplace(14)},
      {"platform 13", Set("platform", "13"), Marketplace(13)},
      {"platform 10", Set("platform", "10"), Marketplace(10)},
      {"platform as JSON number", Set("platform", 12), Marketplace(12)},
      {"band 3 at 5000", SetWith("price", "5000", Band(3)), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Costs, 5000); })},
      {"band 3 at 5000,01", SetWith("price", "5000,01", Band(3)), nullptr},
      {"band 8 at 25000", SetWith("price", "25000", Band(8)), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Costs, 25000); })},
      {"band 8 at 25000,01", SetWith("price", "25000,01", Band(8)), nullptr},
      {"band 9 at 30000", SetWith("price", "30000", Band(9)), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Costs, 30000); })},
      {"band 10 at 30000", SetWith("price", "30000", Band(10)), nullptr},
      {"band 10 at 30000,01", SetWith("price", "30000,01", Band(10)), Accepted([](const TKFZDataEntry& A) { EXPECT_DOUBLE_EQ(A.Costs, 30000.01); })},
      {"band 0 at 0", SetWith("price", "0", Band(0)), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Costs, 0); })},
      {"band 1 at 0", SetWith("price", "0", Band(1)), nullptr},
      {"band 1 at 1500", SetWith("price", "1500", Band(1)), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Costs, 1500); })},
      {"band 11 counts as 0", SetWith("price", "0", Band(11)), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Costs, 0); })},
      {"band -1 counts as 0", SetWith("price", "99999", Band(-1)), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Costs, 99999); })},
      {"offeror 1 wanted dealer", SetWith("offeror", "1", [](TTopOfferFilters& F) { F.OfferorType = ofDealer; }), nullptr},
      {"offeror 1 wanted private", SetWith("offeror", "1", [](TTopOfferFilters& F) { F.OfferorType = ofPrivate; }),
       Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Offeror, ofPrivate); })},
      {"offeror 2 any", SetWith("offeror", "2", [](TTopOfferFilters& F) { F.OfferorType = ofAll; }),
       Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Offeror, ofDealer); })},
      {"no coordinates, 1 km",
       [](json& I, TTopOfferFilters& F) {
         // Empty coordinates bypass the distance filter. Read as the position 0/0 the ad would lie
         // thousands of kilometres away and fail the 1 km limit, yet it is accepted with distance
         // 0. Malformed text is another matter: "48,14" rejects the item further down, since
         // coordinates take a point even under German settings.
         I["lat"] = "";
         I["lon"] = "";
         F.Distance = 1;
       },
       Accepted([](const TKFZDataEntry& A) {
         EXPECT_EQ(A.Distance, 0);
         EXPECT_EQ(A.Lat, 0);
         EXPECT_EQ(A.Lon, 0);
       })},
      {"Berlin at 100 km",
       [](json& I, TTopOfferFilters& F) {
         // The distance from the user's position to this one comes out at 505 km, so a limit of
         // 100 rejects the ad.
         I["lat"] = "52.52";
         I["lon"] = "13.40";
         F.Distance = 100;
       },
       nullptr},
      {"Berlin at 9000 km",
       [](json& I, TTopOfferFilters& F) {
         I["lat"] = "52.52";
         I["lon"] = "13.40";
         F.Distance = 9000;
       },
       Accepted([](const TKFZDataEntry& A) {
         // The distance is stored in whole kilometres. The wide limit of 9000 lets the ad through
         // so that the computed value can be checked.
         EXPECT_EQ(A.Distance, 505);
         EXPECT_DOUBLE_EQ(A.Lat, 52.52);
       })},
      {"Berlin at 505 km",
       [](json& I, TTopOfferFilters& F) {
         // The limit is inclusive: an ad at 505 km passes a limit of 505.
         I["lat"] = "52.52";
         I["lon"] = "13.40";
         F.Distance = 505;
       },
       Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Distance, 505); })},
      {"latitude with a comma", Set("lat", "48,14"), nullptr},
      {"hasabs missing", [](json& I, TTopOfferFilters&) { I.erase("hasabs"); },
       Accepted([](const TKFZDataEntry& A) { EXPECT_TRUE(A.HasABS); })},
      {"hasabs 0", Set("hasabs", "0"), Accepted([](const TKFZDataEntry& A) { EXPECT_FALSE(A.HasABS); })},
      {"hasabs empty", Set("hasabs", ""), Accepted([](const TKFZDataEntry& A) { EXPECT_TRUE(A.HasABS); })},
      {"haschanged 1", Set("haschanged", "1"), Accepted([](const TKFZDataEntry& A) { EXPECT_TRUE(A.HasChanged); })},
      {"power 110", Set("power", "110"), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Power, S("110 (150 PS)")); })},
      {"power no number", Set("power", "viel"), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Power, S("viel (0 PS)")); })},
      {"date with zeros", Set("date", "2024-03-05 14:07:09"),
       Accepted([](const TKFZDataEntry& A) {
         // The stored time is six seconds earlier than the one sent: 14:07:09 becomes 14:07:03.
         EXPECT_EQ(FormatDateTime(S("yyyy-MM-dd HH:mm:ss"), A.Date), S("2024-03-05 14:07:03"));
       })},
      {"date ISO with T and Z", Set("date", "2024-03-05T00:00:03Z"),
       Accepted([](const TKFZDataEntry& A) {
         // The same six seconds carry over midnight: 00:00:03 on 5 March becomes 23:59:57 on 4
         // March. The Z is accepted but causes no shift to local time, so the expectation holds in
         // every time zone.
         EXPECT_EQ(FormatDateTime(S("yyyy-MM-dd HH:mm:ss"), A.Date), S("2024-03-04 23:59:57"));
       })},
      {"date without zeros", Set("date", "2024-3-5 14:07:09"), nullptr},
      {"date 30 February", Set("date", "2024-02-30 14:07:09"), nullptr},
      {"kilometer 125000", Set("kilometer", "125000"), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Kilometer, S("125.000 km")); })},
      {"kilometer empty", Set("kilometer", ""), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Kilometer, S(" km")); })},
      {"kilometer 12a", Set("kilometer", "12a"), nullptr},
      {"telephone1 +49", Set("telephone1", "+49 30 1234"),
       Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Telephone, QStringList{S(" 30 1234")}); })},
      {"telephones 2 and 3, one empty",
       [](json& I, TTopOfferFilters&) {
         // An empty number adds no entry, so the list starts with telephone2. Each "+49" is cut
         // out wherever it stands and the blanks around it stay, which is why "0171 +49+49 5" ends
         // up with two spaces.
         I["telephone1"] = "";
         I["telephone2"] = "0171 +49+49 5";
         I["telephone3"] = "0172";
       },
       Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Telephone, (QStringList{S("0171  5"), S("0172")})); })},
      {"marketplace 13, +49171",
       [](json& I, TTopOfferFilters&) {
         // On marketplace 13 a number starting with +49171 keeps its country code and loses only
         // the plus: "+49171 1" becomes "49171 1". Under the general rule it would have become
         // "171 1". A number that already starts with 4917 stays as it is.
         I["platform"] = "13";
         I["telephone1"] = "+49171 1";
         I["telephone2"] = "4917 2";
       },
       Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Telephone, (QStringList{S("49171 1"), S("4917 2")})); })},
      {"marketplace 13, 4917",
       [](json& I, TTopOfferFilters&) {
         // Checks the 4917 form in the first telephone member too. The row after this one expects
         // the same text on marketplace 2, so the number is left alone on both.
         I["platform"] = "13";
         I["telephone1"] = "4917 1";
       },
       Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Telephone, QStringList{S("4917 1")}); })},
      {"marketplace 2 keeps 4917", Set("telephone1", "4917 1"),
       Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Telephone, QStringList{S("4917 1")}); })},
      {"price JSON 12500.5", Set("price", 12500.5), Accepted([](const TKFZDataEntry& A) { EXPECT_DOUBLE_EQ(A.Costs, 12500.5); })},
      {"price 12500,5", Set("price", "12500,5"), Accepted([](const TKFZDataEntry& A) { EXPECT_DOUBLE_EQ(A.Costs, 12500.5); })},
      {"price 12500.5 is no German number", Set("price", "12500.5"), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Costs, 0); })},
      {"avgp", Set("avgp", "14000,5"), Accepted([](const TKFZDataEntry& A) { EXPECT_DOUBLE_EQ(A.RankedCosts(), 14000.5); })},
      {"avgp JSON", Set("avgp", 14000.25), Accepted([](const TKFZDataEntry& A) { EXPECT_DOUBLE_EQ(A.RankedCosts(), 14000.25); })},
      {"cubiccapacity JSON", Set("cubiccapacity", 1995.5), Accepted([](const TKFZDataEntry& A) { EXPECT_DOUBLE_EQ(A.CubicCapacity, 1995.5); })},
      {"address", Set("address", "Am Ring 3"),
       Accepted([](const TKFZDataEntry& A) {
         // The address member fills Description, and Address stays empty. Code that shows the
         // street has to read Description.
         EXPECT_EQ(A.Description, S("Am Ring 3"));
         EXPECT_EQ(A.Address, S(""));
       })},
      {"id x", Set("id", "x"), nullptr},
      {"id missing", [](json& I, TTopOfferFilters&) { I.erase("id"); }, nullptr},
      {"id as JSON number", Set("id", 99), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.ID, 99); })},
      {"doors x", Set("doors", "x"), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.Doors, 0); })},
      {"emission class 6", Set("emissionclass", "6"), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.EmissionClass, 6); })},
      {"previous owners 1.5", Set("previousowners", "1.5"), Accepted([](const TKFZDataEntry& A) { EXPECT_EQ(A.PreviousOwners, 0); })},
      {"usagestate 3", Set("usagestate", "3"), Accepted([](const TKFZDataEntry& A) { EXPECT_TRUE(A.IsCrashCar); })},
      {"a member that is an object", Set("city", json::object()), nullptr},
  };

  // Item and filters are made anew for each row, so no row sees the changes of an earlier one and
  // the rows can be reordered freely.
  for (const TItemCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    json Item = GoodItem();
    TTopOfferFilters Filters;
    C.Change(Item, Filters);
    const std::unique_ptr<TKFZDataEntry> Ad = ParseTopOfferItem(Item, Filters, UserLat, UserLon);
    // A missing Check means the parser has to return null. The loop then moves on, as there is no
    // entry to look at.
    if (!C.Check) {
      EXPECT_EQ(Ad, nullptr);
      continue;
    }
    // The check dereferences the entry, so a wrongly rejected item stops here. This ends the whole
    // test, and the rows after it do not run.
    ASSERT_NE(Ad, nullptr);
    C.Check(*Ad);
  }
}

// Covers the members the table above leaves out, in one accepted item with default filters.
TEST_F(TopOffers, AcceptedItemCarriesTheFixedFieldsAndTheLabels) {
  const std::unique_ptr<TKFZDataEntry> Ad = ParseTopOfferItem(GoodItem("x9"), TTopOfferFilters{}, UserLat, UserLon);
  ASSERT_NE(Ad, nullptr);
  EXPECT_EQ(Ad->ID, 4711);
  EXPECT_EQ(Ad->IntID, S("x9"));
  EXPECT_EQ(Ad->URL(), S("https://x.example/1"));
  EXPECT_EQ(Ad->PicURL, S("https://x.example/1.jpg"));
  EXPECT_EQ(Ad->Postalcode, S("80331"));
  EXPECT_EQ(Ad->City, S("München"));
  EXPECT_EQ(Ad->CarLabel, S("BMW 320d"));
  EXPECT_EQ(Ad->ConstructionYear, S("2015"));
  EXPECT_EQ(Ad->GeneralInspection, S("2025-01"));
  EXPECT_EQ(Ad->Doors, 4);
  EXPECT_EQ(Ad->PreviousOwners, 2);
  EXPECT_EQ(Ad->CubicCapacity, 1995);
  EXPECT_TRUE(Ad->IsMwSt);
  EXPECT_FALSE(Ad->HasChanged);
  EXPECT_FALSE(Ad->IsCrashCar);
  EXPECT_EQ(Ad->Gear, S("Automatik"));
  // The labels of the built-in tables, not the ids.
  const TIConvertHandling Labels;
  // The expected labels come from the conversion table itself, so a changed wording does not break
  // the test. A lookup that returned nothing or echoed the id would still satisfy these
  // comparisons, hence the extra checks that Fuel is neither empty nor "2".
  EXPECT_EQ(Ad->Fuel, Labels.ConvertFuel(S("2")));
  EXPECT_EQ(Ad->Build, Labels.ConvertBodyType(S("1"), false));
  EXPECT_EQ(Ad->Color, Labels.ConvertBodyColor(S("1")));
  EXPECT_FALSE(Ad->Fuel.isEmpty());
  EXPECT_NE(Ad->Fuel, S("2"));
  // The item has no members for this field and the three after it. They are the values a freshly
  // parsed entry starts with.
  EXPECT_EQ(Ad->SEID, -1);
  EXPECT_FALSE(Ad->HighlightVehicle);
  EXPECT_EQ(Ad->HighlightColor, 0u);
  EXPECT_TRUE(Ad->IsRankedArea);
  EXPECT_EQ(Ad->Distance, 0);
}

// Switches one flag off at a time and looks at all the fields. If hasabs were wired to HasESP, the
// hasabs pass would fail twice: HasABS would still be on and HasESP would be off.
TEST_F(TopOffers, EachFlagKeyReachesItsOwnField) {
  using TFlag = bool (*)(const TKFZDataEntry&);
  const std::pair<const char*, TFlag> Flags[] = {
      {"isvat", [](const TKFZDataEntry& A) { return A.IsMwSt; }},
      {"hasabs", [](const TKFZDataEntry& A) { return A.HasABS; }},
      {"hasesp", [](const TKFZDataEntry& A) { return A.HasESP; }},
      {"hasnavigation", [](const TKFZDataEntry& A) { return A.HasNavigation; }},
      {"haselectricwindowlift", [](const TKFZDataEntry& A) { return A.HasElectricWindowLift; }},
      {"hasaircondition", [](const TKFZDataEntry& A) { return A.HasAirCondition; }},
      {"hasaluminiumwheels", [](const TKFZDataEntry& A) { return A.HasAluminiumWheels; }},
      {"hassunroof", [](const TKFZDataEntry& A) { return A.HasSunroof; }},
      {"hasxenon", [](const TKFZDataEntry& A) { return A.HasXenon; }},
      {"hasleather", [](const TKFZDataEntry& A) { return A.HasLeather; }},
      {"hasallwheel", [](const TKFZDataEntry& A) { return A.HasAllWheel; }},
      {"hasepc", [](const TKFZDataEntry& A) { return A.HasEPC; }},
      {"hassportpackage", [](const TKFZDataEntry& A) { return A.HasSportPackage; }},
      {"haschanged", [](const TKFZDataEntry& A) { return A.HasChanged; }},
  };
  for (const auto& [Key, Off] : Flags) {
    SCOPED_TRACE(Key);
    json Item = GoodItem();
    // GoodItem brings haschanged as "0". Left in place, it would turn HasChanged off in the passes
    // for the other keys as well.
    for (const auto& [Other, Unused] : Flags) Item.erase(Other);
    Item[Key] = "0";
    const std::unique_ptr<TKFZDataEntry> Ad = ParseTopOfferItem(Item, TTopOfferFilters{}, UserLat, UserLon);
    ASSERT_NE(Ad, nullptr);
    // Only its own field is off; every missing flag counts as set.
    for (const auto& [Other, Field] : Flags) EXPECT_EQ(Field(*Ad), Other != std::string_view(Key)) << Other;
  }
}

TEST_F(TopOffers, AdAtTheDealersOwnPositionIsZeroKilometresAway) {
  // A position where the sum of the formula rounds above 1: its arc cosine
  // would be no number, and the ad would be lost.
  const double Lat = 40.0032, Lon = 11.58;
  // Guards the test's own premise: at a position where the sum did not exceed 1, the checks below
  // would pass without touching the rounding case.
  ASSERT_GT(TopOfferCosineSum(Lat, Lon, Lat, Lon), 1.0);
  EXPECT_TRUE(std::isnan(std::acos(TopOfferCosineSum(Lat, Lon, Lat, Lon))));
  // The distance function therefore has to cope with a sum above 1 before it takes the arc cosine,
  // and return 0 instead of no number.
  EXPECT_EQ(TopOfferDistance(Lat, Lon, Lat, Lon), 0);

  json Item = GoodItem();
  Item["lat"] = "40.0032";
  Item["lon"] = "11.58";
  TTopOfferFilters Filters;
  // The tightest limit: the ad has to pass with a distance of exactly 0.
  Filters.Distance = 0;
  const std::unique_ptr<TKFZDataEntry> Ad = ParseTopOfferItem(Item, Filters, Lat, Lon);
  ASSERT_NE(Ad, nullptr);
  EXPECT_EQ(Ad->Distance, 0);
}

// A reply is taken only if ts is a whole number, plain or as text, and items is an array with at
// least one entry. What the entries contain does not matter here, so an empty object is enough.
TEST_F(TopOffers, ReplyNeedsTsAndAtLeastOneItem) {
  struct TCase {
    const char* Body;
    bool Taken;
    qint64 Ts;
  };
  // The first time stamp is 2^53 + 1, which a double cannot hold. Read by way of a double it would
  // come back as 9007199254740992, so this row demands a 64-bit integer path.
  const TCase Cases[] = {
      {R"({"ts":9007199254740993,"items":[{}]})", true, 9007199254740993LL},
      {R"({"ts":"77","items":[{}]})", true, 77},
      {R"({"ts":5,"items":[]})", false, 0},
      {R"({"items":[{}]})", false, 0},
      {R"({"ts":5})", false, 0},
      {R"({"ts":5.5,"items":[{}]})", false, 0},
      {R"({"ts":5,"items":{}})", false, 0},
      {R"([1,2])", false, 0},
      {"kein JSON", false, 0},
      {"", false, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Body);
    // A start value that no row delivers. If it is still -1 after a refused reply, the function
    // has left the caller's time stamp alone.
    qint64 Ts = -1;
    json Items;
    EXPECT_EQ(ReadTopOffersReply(QByteArray(C.Body), Ts, Items), C.Taken);
    EXPECT_EQ(Ts, C.Taken ? C.Ts : -1);
    // A refused reply must also leave the list untouched. A default JSON value is null, and its
    // size is 0.
    EXPECT_EQ(Items.size(), C.Taken ? 1u : 0u);
  }
}

// ---------------------------------------------------------------------------
// The poller

TEST_F(TopOffers, CreatedWithItsValues) {
  const TDateTime At = EncodeDateTime(2024, 5, 6, 10, 0, 0);
  FNow = At;
  // Built directly instead of through Poller(), which would overwrite the interval whose starting
  // value is checked here.
  TKTVTOPOffers P(*FJobs, FSink, [this] { return FNow; });
  EXPECT_FALSE(P.Enabled());
  EXPECT_EQ(P.Interval(), 10000);
  P.SetFullMode(true);
  EXPECT_EQ(P.Interval(), 10000);
  EXPECT_EQ(P.Version(), S("5.0.0.0"));
  EXPECT_EQ(P.Distance(), 100);
  EXPECT_EQ(P.OfferorType(), ofAll);
  EXPECT_EQ(P.PriceRangeType(), 0);
  EXPECT_TRUE(P.AutoDelete());
  EXPECT_FALSE(P.NoMobile());
  EXPECT_EQ(P.LastAutoDelete(), At);
  // The clock value carries no time zone and is read as local time, then turned into Unix seconds.
  // The first request therefore asks from ten seconds before the poller was created.
  const qint64 Local = QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0), Qt::LocalTime).toSecsSinceEpoch();
  EXPECT_EQ(P.LastRequest(), Local - 10);
}

TEST_F(TopOffers, RequestCarriesTheTimeStampOfTheLastReplyWithItems) {
  // Only the first reply should move the time stamp. The empty list carries a ts of 5, so wrongly
  // taking it would show up as ts=5 in the next request.
  SetReplies({Items({GoodItem("a1")}, 9007199254740993LL), Reply(json{{"ts", 5}, {"items", json::array()}}),
              TFakeReply{200, "application/json", "kein JSON"}, TFakeReply{500, "text/plain", "{}"}});
  TKTVTOPOffers& P = Poller();
  // Read before the poller is switched on, because the first reply replaces it.
  const qint64 First = P.LastRequest();
  P.SetEnabled(true);
  // Five requests are needed for four replies, since the effect of a reply on the time stamp is
  // visible only in the request after it.
  ASSERT_TRUE(ServeEventsUntil([&] { return FServer.RequestCount() >= 5; }));
  P.SetEnabled(false);

  const std::vector<TFakeRequest> R = FServer.Requests();
  EXPECT_EQ(R[0].Target, "/data/?ts=" + QByteArray::number(First));
  EXPECT_EQ(R[0].Header("User-Agent"), "Varnok Zuro 5.0.0.0");
  EXPECT_TRUE(R[0].Header("Accept-Encoding").contains("gzip")) << R[0].Header("Accept-Encoding").constData();
  // The empty list, the text that is no JSON and the failed request leave
  // the time stamp where the reply with items put it; the timer ran on.
  for (size_t I = 1; I < 5; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(R[I].Target, "/data/?ts=9007199254740993");
  }
  EXPECT_EQ(FSink.Added.size(), 1u);
  EXPECT_TRUE(FSink.OnMakerThread);
}

// The second listing has another id but the same intid, and it is still dropped. Duplicates are
// recognised by IntID, and the entry that came first stays.
TEST_F(TopOffers, SameListingInTwoRepliesIsAddedOnce) {
  json Second = GoodItem("dup");
  Second["id"] = "4712";
  SetReplies({Items({GoodItem("dup")}, 10), Items({Second, GoodItem("other")}, 11), Reply(json{{"ts", 12}, {"items", json::array()}})});
  TKTVTOPOffers& P = Poller();
  P.SetEnabled(true);
  ASSERT_TRUE(ServeEventsUntil([&] { return FServer.RequestCount() >= 3; }));
  P.SetEnabled(false);
  // Switching off prevents further polls but does not cancel one already under way. Waiting for
  // the jobs to finish keeps a late hand-over from changing the sink during the checks.
  ASSERT_TRUE(ServeEventsUntil([&] { return FJobs->RunningCount() == 0; }));

  ASSERT_EQ(FSink.Added.size(), 2u);
  EXPECT_EQ(FSink.Added[0]->IntID, S("dup"));
  EXPECT_EQ(FSink.Added[0]->ID, 4711);
  EXPECT_EQ(FSink.Added[1]->IntID, S("other"));
  // The sink is asked once per offered item, duplicates included: one in the first reply and two
  // in the second.
  EXPECT_EQ(FSink.ContainsCalls, 3);
}

TEST_F(TopOffers, NoMobileDropsMarketplaceOne) {
  struct TCase {
    bool NoMobile;
    QStringList Expected;
  };
  const TCase Cases[] = {{true, {S("m2")}}, {false, {S("m1"), S("m2")}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.NoMobile);
    // Each case gets its own server and sink, so request counts, replies and added ads start from
    // zero. The poller is declared after both and is therefore destroyed before them.
    TFakeServiceServer Server;
    json Mobile = GoodItem("m1");
    // Platform 1 becomes marketplace 1, the one NoMobile filters out. The other ad keeps platform
    // 2 from GoodItem and has to arrive in both cases.
    Mobile["platform"] = "1";
    Server.SetReplies("GET", "/data/", {Items({Mobile, GoodItem("m2")}, 10), Reply(json{{"ts", 11}, {"items", json::array()}})});
    // The configuration has to be set again in each pass, as the server of this pass has its own
    // address.
    TServiceConfig::Configure({{S("topoffers"), Server.Origin()}}, {});
    TFakeTopOffersSink Sink;
    TKTVTOPOffers P(*FJobs, Sink, [this] { return FNow; });
    P.SetUserLat(UserLat);
    P.SetUserLon(UserLon);
    P.SetInterval(20);
    P.SetNoMobile(C.NoMobile);
    P.SetEnabled(true);
    ASSERT_TRUE(ServeEventsUntil([&] { return Server.RequestCount() >= 2; }));
    P.SetEnabled(false);
    ASSERT_TRUE(ServeEventsUntil([&] { return FJobs->RunningCount() == 0; }));
    QStringList Got;
    for (const auto& Ad : Sink.Added) Got.append(Ad->IntID);
    EXPECT_EQ(Got, C.Expected);
  }
}

TEST_F(TopOffers, SinkThatThrowsDoesNotSilenceThePoller) {
  QStringList Log;
  {
    std::lock_guard<std::mutex> Guard(GLogLock);
    GLogLines = &Log;
  }
  // Installed once the list is in place, so that no line is lost, and undone in the opposite order
  // at the end.
  const QtMessageHandler Old = qInstallMessageHandler(CaptureLog);
  FSink.ThrowOnAdd = 1;
  SetReplies({Items({GoodItem("t1")}, 10), Items({GoodItem("t2")}, 11)});
  TKTVTOPOffers& P = Poller();
  P.SetEnabled(true);
  // The result is kept and checked later. A failing ASSERT here would leave the test with the
  // handler still installed and GLogLines pointing at a list that no longer exists.
  const bool Again = ServeEventsUntil([&] { return FServer.RequestCount() >= 3; });
  P.SetEnabled(false);
  ServeEventsUntil([&] { return FJobs->RunningCount() == 0; });
  qInstallMessageHandler(Old);
  {
    std::lock_guard<std::mutex> Guard(GLogLock);
    // Cleared under the lock: a thread still inside the handler either finishes its append first
    // or finds null. After this, Log can safely go out of scope.
    GLogLines = nullptr;
  }
  EXPECT_TRUE(Again) << "the poller fell silent after the table threw";
  // Other parts of the program may log in the meantime, so only lines that name the top offers are
  // searched.
  EXPECT_TRUE(Log.filter(S("Top offers")).join(S("\n")).contains(S("refused the row"))) << Log.join(S("\n")).toStdString();
  // The reply after the error still reached the table.
  ASSERT_FALSE(FSink.Added.empty());
  // The ad whose hand-over threw is not in the list, so the one from the following reply comes
  // first.
  EXPECT_EQ(FSink.Added[0]->IntID, S("t2"));
}

// The poll suspends the timer while it runs, so switching off at that moment must also keep the
// end of the poll from starting it again.
TEST_F(TopOffers, SwitchedOffDuringAPollItPollsNoMore) {
  // The reply is held until the test has switched the poller off, so the
  // poll is still running then, whatever the machine's speed.
  struct TGate {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Open = false;
    void Release() {
      {
        // The flag changes under the lock so that the waiting responder cannot check it, miss the
        // change and then sleep through the notification.
        std::lock_guard<std::mutex> Guard(Lock);
        Open = true;
      }
      Changed.notify_all();
    }
  };
  // Opens the gate on every way out of the test, including a failed ASSERT. Otherwise the
  // responder would hold its reply until the 30 seconds are over.
  struct TReleaseAtEnd {
    TGate& Gate;
    ~TReleaseAtEnd() { Gate.Release(); }
  };
  // Shared because the responder is kept by FServer, which outlives this test body. A gate on the
  // stack could be gone while the responder still uses it.
  const auto Gate = std::make_shared<TGate>();
  const TReleaseAtEnd ReleaseAtEnd{*Gate};
  const QByteArray Body = QByteArray::fromStdString(json{{"ts", 10}, {"items", json::array({GoodItem()})}}.dump());
  FServer.SetResponder("GET", "/data/", [Gate, Body](const TFakeRequest&) {
    std::unique_lock<std::mutex> Guard(Gate->Lock);
    // The condition is checked before waiting and after each wake-up, so a gate opened early or a
    // spurious wake-up causes no trouble. The time limit keeps a broken test from hanging.
    Gate->Changed.wait_for(Guard, std::chrono::seconds(30), [&] { return Gate->Open; });
    return TFakeReply{200, "application/json", Body};
  });
  TKTVTOPOffers& P = Poller();
  P.SetEnabled(true);
  // Once the request has been counted, the poll is under way and held at the gate.
  ASSERT_TRUE(ServeEventsUntil([&] { return FServer.RequestCount() >= 1; }));
  // The timer is off while the poll runs.
  EXPECT_FALSE(P.Enabled());
  P.SetEnabled(false);
  Gate->Release();
  ASSERT_TRUE(ServeEventsUntil([&] { return FJobs->RunningCount() == 0; }));
  // That no request follows can only be shown by letting time pass. Enabled() is no proof by
  // itself, as it was already false during the poll.
  ServeEventsFor(200);  // ten intervals
  EXPECT_EQ(FServer.RequestCount(), 1);
  EXPECT_FALSE(P.Enabled());
  // Its hand-over still reached the table, and the time stamp moved.
  EXPECT_EQ(FSink.Added.size(), 1u);
  EXPECT_EQ(P.LastRequest(), 10);
}

// Polls are started by hand with Run() and the timer stays off, so only the test's clock decides
// whether the event is due.
TEST_F(TopOffers, CleanUpEventAfterTenWholeMinutes) {
  const TDateTime Start = FNow;
  TKTVTOPOffers P(*FJobs, FSink, [this] { return FNow; });
  std::vector<TServicePoller*> Senders;
  P.SetOnDoAutoDelete([&](TServicePoller* ASender, bool& AFinished) {
    // The flag arrives as false and the handler reports completion by setting it.
    EXPECT_FALSE(AFinished);
    Senders.push_back(ASender);
    AFinished = true;
  });
  struct TStep {
    int Seconds;  // after the start
    bool AutoDelete;
    size_t Events;  // events so far
  };
  // At 600 seconds with AutoDelete off nothing fires and the waiting time is not restarted, so
  // switching it on at the same moment fires at once. That event does restart it: 1199 is only 599
  // seconds later, and 1200 brings the second one.
  const TStep Steps[] = {{599, true, 0}, {600, false, 0}, {600, true, 1}, {1199, true, 1}, {1200, true, 2}};
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Seconds);
    // TDateTime counts in days, so seconds are divided by 86400. The fraction for 600 seconds is
    // not exact in binary, and the event still has to fire at exactly ten minutes.
    FNow = Start + Step.Seconds / 86400.0;
    P.SetAutoDelete(Step.AutoDelete);
    P.Run();
    // Each poll is finished before the clock moves on, so the count belongs to the step being
    // checked.
    ASSERT_TRUE(ServeEventsUntil([&] { return FJobs->RunningCount() == 0; }));
    EXPECT_EQ(Senders.size(), Step.Events);
  }
  EXPECT_EQ(Senders.back(), &P);
}

// The price box's table (the pane's and the start-up's hand-over; each
// entry through the band check: tests/gui, TopOffersBands): an index the
// box does not have, none chosen or a stored value out of range, is any
// price.
TEST(TopOffersBands, AnIndexOutsideTheBoxIsAnyPrice) {
  // Ten entries mean the indexes 0 to 9, which makes 10 the first one outside.
  EXPECT_EQ(TopOffersPriceBoxEntries, 10);
  for (const int Index : {-1, 10, 11, 99}) {
    SCOPED_TRACE(Index);
    EXPECT_EQ(PriceBandOfBoxEntry(Index), 0);
  }
  // The entries stand in the order of the bands and skip the one of 25,000.
  for (int I = 1; I < TopOffersPriceBoxEntries; ++I) EXPECT_GT(PriceBandOfBoxEntry(I), PriceBandOfBoxEntry(I - 1));
  EXPECT_EQ(PriceBandOfBoxEntry(7), 7);
  // From here on index and band differ by one, because the box offers no entry for band 8. Storing
  // the index in place of the band would pick the wrong price range for the last two entries.
  EXPECT_EQ(PriceBandOfBoxEntry(8), 9);
}

}  // namespace
