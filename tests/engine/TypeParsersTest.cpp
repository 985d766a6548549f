// The data parsers of the eight vehicle types: each fills its own ad class by
// its own key table; the walk and the hand-over are the car's.

#include "ParserTestSupport.h"

#include "core/KTV.Defines.Data.Bike.h"
#include "core/KTV.Defines.Data.Camper.h"
#include "core/KTV.Defines.Data.Tractor.h"
#include "core/KTV.Defines.Data.Trailer.h"
#include "core/KTV.Defines.Data.TruckBig.h"
#include "core/KTV.Defines.Data.TruckSmall.h"
#include "core/KTV.Defines.Data.Tumbril.h"
#include "core/KTV.Defines.Searches.Bike.h"
#include "core/KTV.Defines.Searches.Camper.h"
#include "core/KTV.Defines.Searches.Tractor.h"
#include "core/KTV.Defines.Searches.Trailer.h"
#include "core/KTV.Defines.Searches.TruckBig.h"
#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "core/KTV.Defines.Searches.Tumbril.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A parser of type TParser whose filter takes every item with fixed outputs.
template <typename TParser>
class TTakeAll : public TParser {
public:
  // Takes the same arguments as the real parser, so a test can use either. The this-> is needed
  // because the base class depends on a template parameter and its members are not found by a bare
  // name.
  TTakeAll(int AVT, const THandOver& AHandOver) : TParser(AVT, AHandOver) {
    // Without this the walk would keep its own pause, and the tests with many items would take
    // longer for no gain.
    this->SetWalkPauseMs(0);
    // The flags are a mix of true and false, so two outputs swapped on their way to the ad or the
    // notification would be noticed. The ID 31 reappears as the SEID of the ad.
    Wish.SearchID = 31;
    Wish.DoDirectCall = true;
    Wish.DoEmailNotify = false;
    Wish.DoAppNotify = true;
    Wish.HighlightVehicles = true;
    Wish.HighlightColor = 0xFF00FF00u;
  }

  // Decides without looking at the item or the searches, which is why tests using this class can
  // pass an empty search list and still get their ads delivered.
  bool ValidWithFilter(const json&, const TSEMarketplaces&, const typename TParser::TSearchList&,
                       TFilterOutputs& AOutputs) override {
    // Counted on entry, so the number tells how many items the walk has brought to the filter, as
    // the abort test needs.
    ++FilterCalls;
    AOutputs = Wish;
    return true;
  }

  // Copied into the outputs for each item. It is public, so a test could change it before parsing.
  TFilterOutputs Wish;
  // Atomic, so it may be read while another thread is still filtering.
  std::atomic<int> FilterCalls{0};
};

// The keys every type reads the same way, plus keys no type but the car reads.
json CommonItem() {
  // The odd values are there for a reason: a decimal comma in the price, an empty second
  // telephone, a first one with a +49 prefix, and "ctype" as a number among texts. "id" is filled
  // although the seven types must ignore it, so a parser that reads it by mistake gives 555
  // instead of 0.
  return json{{"id", "555"},
              {"intid", "x-1"},
              {"platform", "2"},
              {"date", "2021-06-30 08:15:30"},
              {"url", "https://www.autoscout24.invalid/angebote/a?id=9"},
              {"picurl", "https://img.invalid/p.jpg"},
              {"address", "Am Hafen 3"},
              {"postalcode", "20457"},
              {"city", "Hamburg"},
              {"telephone1", "+49 40 1"},
              {"telephone2", ""},
              {"telephone3", "0800 3"},
              {"fax", "040 9"},
              {"price", "9999,5"},
              {"carlabel", "Marke Typ"},
              {"lat", "53.54"},
              {"lon", "9.98"},
              {"haschanged", "0"},
              {"offeror", "1"},
              {"isvat", "0"},
              {"doors", "5"},
              {"ctype", 2},
              {"previousowners", "1"}};
}

// One own key of a type: the item value and the field it must (or must not) reach.
struct TFieldCase {
  // The key as it stands in the item. It is also used for the trace, so a failing field is
  // reported under the name of its input.
  const char* Key;
  json Value;        // null: the key is absent from the item
  // Looked up by name in the ad, and not always the key in another spelling: "ccm" fills CA, and
  // "hasretarder" fills HasRetader.
  const char* Property;
  const char* Expected;  // the field as text: Booleans "1"/"0"
};

// Lays the type's own keys over the common ones. A null value is skipped and not stored, so the
// parser meets a missing key and has to use its default.
json ItemWith(const std::vector<TFieldCase>& ACases) {
  json Item = CommonItem();
  for (const TFieldCase& C : ACases)
    if (!C.Value.is_null()) Item[C.Key] = C.Value;
  return Item;
}

// A search of class C with every check open and the make ACarLabel.
template <typename C>
std::unique_ptr<C> OpenTypeSearch(int32_t AID, const char* ACarLabel) {
  // The search starts fully open except for the make the caller gives; passing "Alle" opens that
  // as well. Ownership goes to the caller, who releases it into a list.
  auto E = std::make_unique<C>();
  E->ID = AID;
  E->CarLabel = QString::fromUtf8(ACarLabel);
  E->Model = QStringLiteral("Alle");
  for (QString* P : {&E->CostsFrom, &E->CostsTo, &E->ConstructionYearFrom, &E->ConstructionYearTo, &E->KilometerFrom,
                     &E->KilometerTo})
    *P = QStringLiteral("beliebig");
  // One list of names for the seven types. Those a class does not have are passed over below.
  for (const char* Name : {"Category", "Fuel", "Color", "Gear", "Axes", "PowerFrom", "PowerTo", "TotalWeightFrom",
                           "TotalWeightTo", "CapacityFrom", "CapacityTo", "EmissionClass"}) {
    // The result is null when the class lacks the name. The second test below is needed because
    // the descriptor holds its member as a variant, and std::get raises bad_variant_access if the
    // variant holds another kind of member.
    const TSearchFieldDesc* D = FindSearchField(*E, QString::fromLatin1(Name));
    if (D && std::holds_alternative<QString TSearchEntry::*>(D->Member))
      (*E).*std::get<QString TSearchEntry::*>(D->Member) = QStringLiteral("beliebig");
  }
  return E;
}

// A short item for the tests with the real filter. The index goes into "intid", as "t-0" for 0, so
// the ads that come through can be told apart. The label begins with the make, so a search for
// that make finds it.
json TypeItem(int AIndex, const char* AMake, const char* APlatform = "1") {
  return json{{"intid", "t-" + std::to_string(AIndex)},
              {"platform", APlatform},
              {"manufacturer", AMake},
              {"carlabel", std::string(AMake) + " Typ"},
              {"date", "2021-06-30 08:15:30"},
              {"price", "1000"}};
}

// Fixture with two checks used by the tests below. CheckType replaces the filter and looks closely
// at one ad; CheckForwarding keeps the real filter and looks at which ads get through.
class TypeParsers : public TParserFixture {
protected:
  // Parses a one-item reply with a TTakeAll<TParser> and checks the common
  // fields and the type's own fields.
  template <typename TParser, typename TEntry>
  void CheckType(TSearchEntryType AType, int AVT, const std::vector<TFieldCase>& ACases) {
    SCOPED_TRACE(SearchEntryTypeToStr(AType).toStdString());
    // Drops what earlier parses delivered, as the number of calls is compared below.
    Receiver.Clear();
    // The distance of the ad is measured from this position, so it must be set before parsing.
    Query.UserLat = 52.52;
    Query.UserLon = 13.405;
    TTakeAll<TParser> Parser(AVT, HandOver);
    EXPECT_EQ(Parser.VehicleType(), AType);
    // May stay empty, because TTakeAll accepts items without asking the searches.
    typename TParser::TSearchList Searches;
    EXPECT_TRUE(Parse(Parser, Reply(json::array({ItemWith(ACases)})), Searches));

    const auto& Calls = Receiver.Calls();
    // Two deliveries are expected: first the counts, then the ads. ASSERT is used since the lines
    // below index into the list and would run past its end.
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].Counts.VehicleType, AType);
    EXPECT_EQ(Calls[0].Counts.Count, 1);
    EXPECT_EQ(Calls[0].Counts.Filtered, 1);
    ASSERT_EQ(Calls[1].Ads.size(), 1u);
    const auto& Notify = Calls[1].Ads[0].NotifyData;
    EXPECT_EQ(Notify.VehicleType, AType);
    // The DoDirectCall of the filter outputs arrives under the name TempDoCall, while the mail
    // flag must stay false as it was set.
    EXPECT_TRUE(Notify.TempDoCall);
    EXPECT_FALSE(Notify.DoMailNotify);
    EXPECT_TRUE(Notify.DoAppNotify);
    const TDataEntry* Base = Calls[1].Ads[0].Entry.get();
    // Checks the class of the ad through its base pointer. The field checks at the end look up
    // names that belong to this class, so going on with another one would make no sense.
    ASSERT_NE(dynamic_cast<const TEntry*>(Base), nullptr);
    const TDataEntry& Ad = *Base;

    // Common fields.
    EXPECT_EQ(Ad.ID, 0);  // "id" is the car's only
    EXPECT_EQ(Ad.IntID, QStringLiteral("x-1"));
    EXPECT_EQ(Ad.Marketplace, mpAutoScout24);
    // Six seconds earlier than the 08:15:30 in the item: the date is not handed on unchanged, and
    // the test holds the parser to this value.
    EXPECT_EQ(DateTimeToSQLStr(Ad.Date), QStringLiteral("2021-06-30 08:15:24"));
    // URL() cannot be called on a const object, hence the cast. The other fields are read through
    // the const reference.
    EXPECT_EQ(const_cast<TDataEntry&>(Ad).URL(), QStringLiteral("https://www.autoscout24.invalid/angebote/a?id=9"));
    EXPECT_EQ(Ad.PicURL, QStringLiteral("https://img.invalid/p.jpg"));
    // The item's "address" ends up in Description, and the Address field stays empty, as the next
    // line confirms.
    EXPECT_EQ(Ad.Description, QStringLiteral("Am Hafen 3"));
    EXPECT_TRUE(Ad.Address.isEmpty());
    EXPECT_EQ(Ad.Postalcode, QStringLiteral("20457"));
    EXPECT_EQ(Ad.City, QStringLiteral("Hamburg"));
    // The prefix +49 is cut off but the blank after it remains, so "+49 40 1" becomes " 40 1". The
    // empty second number leaves no entry, which makes a list of two from three keys.
    EXPECT_EQ(Ad.Telephone, (QStringList{QStringLiteral(" 40 1"), QStringLiteral("0800 3")}));
    EXPECT_EQ(Ad.Fax, QStringLiteral("040 9"));
    // The text "9999,5" is read with the comma as decimal sign.
    EXPECT_EQ(Ad.Costs, 9999.5);
    EXPECT_EQ(Ad.OldCosts, 0.0);
    EXPECT_EQ(Ad.CarLabel, QStringLiteral("Marke Typ"));
    EXPECT_EQ(Ad.Offeror, ofPrivate);
    EXPECT_FALSE(Ad.IsMwSt);
    EXPECT_EQ(Ad.Lat, 53.54);
    EXPECT_EQ(Ad.Lon, 9.98);
    // The arguments go latitude, latitude, longitude, longitude, not point by point. The expected
    // value comes from the same function, so the next line adds an independent bound of more than
    // 200.
    EXPECT_EQ(Ad.Distance, CalcDistance(52.52, 53.54, 13.405, 9.98));
    EXPECT_GT(Ad.Distance, 200);
    EXPECT_FALSE(Ad.HasChanged);
    EXPECT_EQ(Ad.SEID, 31);
    EXPECT_TRUE(Ad.HighlightVehicle);
    EXPECT_EQ(Ad.HighlightColor, 0xFF00FF00u);

    // The type's own fields, by their property names.
    for (const TFieldCase& C : ACases) {
      SCOPED_TRACE(C.Key);
      // Searching by name lets one loop serve the fields of the seven ad classes. The comparison
      // is made on text, so numbers, flags and strings need no separate handling.
      const TDataFieldDesc* Desc = FindDataField(Ad, QString::fromUtf8(C.Property));
      ASSERT_NE(Desc, nullptr) << C.Property;
      EXPECT_EQ(DataFieldText(Ad, *Desc), QString::fromUtf8(C.Expected));
    }
  }

  // The real filter of the type: searches "Krone" (id 1) and "Alle" (id 2,
  // app notify); the later match wins, an item of a marketplace outside the
  // set is not taken.
  template <typename TParser, typename TSearch>
  void CheckForwarding(TSearchEntryType AType) {
    SCOPED_TRACE(SearchEntryTypeToStr(AType).toStdString());
    Receiver.Clear();
    // The number given to the parser is the position of the type in the enum plus one, the same
    // rule by which seTumbril gets 2 in CheckType.
    TParser Parser(int(AType) + 1, HandOver);
    Parser.SetWalkPauseMs(0);
    typename TParser::TSearchList Searches;
    Searches.Add(OpenTypeSearch<TSearch>(1, "Krone").release());
    // The order of the two searches matters. "Alle" also matches the Krone item, and since the
    // later match wins, both delivered ads must carry ID 2.
    Searches.Add(OpenTypeSearch<TSearch>(2, "Alle").release());
    // Set on the second search alone, so the flag in the notification also shows which search
    // supplied the outputs.
    Searches.Items(1)->DoAppNotify = true;
    // Query belongs to the fixture, and this check runs seven times within one test. It is put
    // back right after parsing, before the ASSERT lines that may leave the function early.
    TSearchQueryAll Saved = Query;
    Query.Marketplaces.Clear();
    Query.Marketplaces.Include(mpMobile);
    // The first item matches both searches, the second has a fitting make but platform "2" outside
    // the set, and the third matches "Alle" alone. This gives a count of 3 with 2 filtered.
    const json Items = json::array({TypeItem(0, "Krone"), TypeItem(1, "Krone", "2"), TypeItem(2, "Schmitz")});
    EXPECT_TRUE(Parse(Parser, Reply(Items), Searches));
    Query = Saved;
    const auto& Calls = Receiver.Calls();
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].Counts.Count, 3);
    EXPECT_EQ(Calls[0].Counts.Filtered, 2);
    ASSERT_EQ(Calls[1].Ads.size(), 2u);
    for (size_t I = 0; I < 2; ++I) {
      EXPECT_EQ(Calls[1].Ads[I].Entry->SEID, 2);
      EXPECT_TRUE(Calls[1].Ads[I].NotifyData.DoAppNotify);
    }
    // The IDs prove that it was the middle item that fell out and that the others kept their
    // order.
    EXPECT_EQ(Calls[1].Ads[0].Entry->IntID, QStringLiteral("t-0"));
    EXPECT_EQ(Calls[1].Ads[1].Entry->IntID, QStringLiteral("t-2"));
  }
};

}  // namespace

// The missing "hascrane" must give "1": a flag counts as set unless the item denies it. Usage
// state "3" marks an accident vehicle.
TEST_F(TypeParsers, Tumbril) {
  // "cargo" is in the item but has no part in this type's key table, so the field exists and stays
  // empty. The trailer reads the same key.
  CheckType<TTumbrilDataParser, TTumbrilDataEntry>(
      seTumbril, 2,
      {{"constructionyear", "03/2015", "ConstructionYear", "03/2015"},
       {"axes", "2", "Axes", "2"},
       {"overallweight", "3500", "TotalWeight", "3500"},
       {"usagestate", "3", "IsCrashCar", "1"},
       {"hasabs", "1", "HasABS", "1"},
       {"hasebs", "0", "HasEBS", "0"},
       {"hascrane", nullptr, "HasCrane", "1"},
       {"hasliftgate", "0", "HasLiftgate", "0"},
       {"hassuspension", "1", "HasSuspension", "1"},
       {"hasdiscbrake", "0", "HasDiscBrake", "0"},
       {"cargo", "Holz", "Cargo", ""}});  // not read
}

// Codes are turned into words and numbers into display text: fuel "2" becomes "Diesel", 80000
// becomes "80.000 km", and 100 kW is shown with its horsepower, 100 x 1.36 = 136. The weight stays
// a bare number.
TEST_F(TypeParsers, TruckSmall) {
  // "hasdivider" is left out and must come out as set. "isap" is given as "1" but not read for
  // vans, so IsAP keeps its "0".
  CheckType<TTruckSmallDataParser, TTruckSmallDataEntry>(
      seTruckSmall, 3,
      {{"fuel", "2", "Fuel", "Diesel"},
       {"build", "4", "Build", "Andere Transporter/Lkw bis 7,5t"},
       {"kilometer", "80000", "Kilometer", "80.000 km"},
       {"constructionyear", "01/2019", "ConstructionYear", "01/2019"},
       {"power", "100", "Power", "100 (136 PS)"},
       {"color", "2", "Color", "Blau"},
       {"gear", "2", "Gear", "Schaltgetriebe"},
       {"overallweight", "3500", "TotalWeight", "3500"},
       {"usagestate", "1", "IsCrashCar", "0"},
       {"iscommunalcar", "1", "IsCommunalCar", "1"},
       {"hasabs", "0", "HasABS", "0"},
       {"hasnavigation", "1", "HasNavigation", "1"},
       {"hasaircondition", "0", "HasAirCondition", "0"},
       {"hasallwheel", "1", "HasAllWheel", "1"},
       {"hashitch", "0", "HasHitch", "0"},
       {"hasauxiliaryheating", "1", "HasAuxiliaryHeating", "1"},
       {"hasslidingdoor", "0", "HasSlidingDoor", "0"},
       {"hasdivider", nullptr, "HasDivider", "1"},
       {"hascentrallocking", "0", "HasCentralLocking", "0"},
       {"isap", "1", "IsAP", "0"}});  // not read
}

// Build "4" gives another text here than for the van, so the build names depend on the vehicle
// type. Axes and emission class are kept as they come.
TEST_F(TypeParsers, TruckBig) {
  // The flags alternate for the most part, so a key tied to a neighbouring field tends to show.
  // The power of 300 gives 407.9, rounded to 408 PS.
  CheckType<TTruckBigDataParser, TTruckBigDataEntry>(
      seTruckBig, 4,
      {{"fuel", "2", "Fuel", "Diesel"},
       {"build", "4", "Build", "Andere Lkw über 7,5t"},
       {"kilometer", "450000", "Kilometer", "450.000 km"},
       {"constructionyear", "07/2012", "ConstructionYear", "07/2012"},
       {"power", "300", "Power", "300 (408 PS)"},
       {"color", "2", "Color", "Blau"},
       {"gear", "1", "Gear", "Automatik"},
       {"drivingcab", "1", "DrivingCab", "Fernverkehr"},
       {"emissionclass", "6", "EmissionClass", "6"},
       {"axes", "3", "Axes", "3"},
       {"overallweight", "26000", "TotalWeight", "26000"},
       {"usagestate", "3", "IsCrashCar", "1"},
       {"iscommunalcar", "0", "IsCommunalCar", "0"},
       {"hasabs", "1", "HasABS", "1"},
       {"hasnavigation", "0", "HasNavigation", "0"},
       {"hasaircondition", "1", "HasAirCondition", "1"},
       {"hasallwheel", "0", "HasAllWheel", "0"},
       {"hashitch", "1", "HasHitch", "1"},
       {"hasauxiliaryheating", "0", "HasAuxiliaryHeating", "0"},
       {"hasebs", "1", "HasEBS", "1"},
       {"hashydraulics", "0", "HasHydraulics", "0"},
       {"hasintarder", "1", "HasIntarder", "1"},
       {"hascompressor", "0", "HasCompressor", "0"},
       {"hascrane", "1", "HasCrane", "1"},
       {"hasliftgate", "0", "HasLiftgate", "0"},
       {"hasretarder", "0", "HasRetarder", "0"},
       {"isap", "1", "IsAP", "0"}});  // not read
}

// Here "cargo" reaches its field, unlike for the tumbril. The type has no rows for fuel, mileage
// or gear.
TEST_F(TypeParsers, Trailer) {
  CheckType<TTrailerDataParser, TTrailerDataEntry>(
      seTrailer, 5,
      {{"constructionyear", "11/2010", "ConstructionYear", "11/2010"},
       {"axes", "3", "Axes", "3"},
       {"overallweight", "39000", "TotalWeight", "39000"},
       {"cargo", "Holz", "Cargo", "Holz"},
       {"usagestate", "3", "IsCrashCar", "1"},
       {"hasabs", "0", "HasABS", "0"},
       {"hasebs", "1", "HasEBS", "1"},
       {"hassuspension", "0", "HasSuspension", "0"},
       {"hasdiscbrake", "1", "HasDiscBrake", "1"},
       {"isap", "1", "IsAP", "0"}});  // not read
}

// An empty mileage still gets its unit and gives " km" with the leading blank. The emission class
// is text in this type, so "x" is kept, whereas the car turns it into 0.
TEST_F(TypeParsers, Tractor) {
  // Usage state "2" is not an accident, so IsCrashCar is "0". "hasesp" is not read, and its field
  // stays at "0" although the item says "1".
  CheckType<TTractorDataParser, TTractorDataEntry>(
      seTractor, 6,
      {{"fuel", "2", "Fuel", "Diesel"},
       {"build", "4", "Build", "Standard-SZM"},
       {"kilometer", "", "Kilometer", " km"},
       {"constructionyear", "02/2018", "ConstructionYear", "02/2018"},
       {"power", "330", "Power", "330 (449 PS)"},
       {"color", "2", "Color", "Blau"},
       {"gear", "2", "Gear", "Schaltgetriebe"},
       {"emissionclass", "x", "EmissionClass", "x"},
       {"drivingcab", "2", "DrivingCab", "Nahverkehr"},
       {"axes", "2", "Axes", "2"},
       {"usagestate", "2", "IsCrashCar", "0"},
       {"hasabs", "1", "HasABS", "1"},
       {"hasnavigation", "0", "HasNavigation", "0"},
       {"hasaircondition", "1", "HasAirCondition", "1"},
       {"hasallwheel", "0", "HasAllWheel", "0"},
       {"hasauxiliaryheating", "1", "HasAuxiliaryHeating", "1"},
       {"hasebs", "0", "HasEBS", "0"},
       {"hashydraulics", "1", "HasHydraulics", "1"},
       {"hasintarder", "0", "HasIntarder", "0"},
       {"hascompressor", "1", "HasCompressor", "1"},
       {"hasretarder", "1", "HasRetader", "1"},
       {"hasfullcasing", "0", "HasFullCasing", "0"},
       {"hasesp", "1", "HasESP", "0"}});  // not read
}

TEST_F(TypeParsers, Camper) {
  CheckType<TCamperDataParser, TCamperDataEntry>(
      seCamper, 7,
      {{"fuel", "2", "Fuel", "Diesel"},
       {"kilometer", "1234567", "Kilometer", "1.234.567 km"},
       {"constructionyear", "04/2020", "ConstructionYear", "04/2020"},
       {"power", "110", "Power", "110 (150 PS)"},
       {"color", "2", "Color", "Blau"},
       {"gear", "1", "Gear", "Automatik"},
       {"usagestate", "3", "IsCrashCar", "1"},
       {"isap", "1", "IsAP", "1"},
       {"hasabs", "0", "HasABS", "0"},
       {"hasnavigation", "1", "HasNavigation", "1"},
       {"hasaircondition", "0", "HasAirCondition", "0"},
       {"hasallwheel", "1", "HasAllWheel", "1"},
       {"hasepc", "0", "HasEPC", "0"},
       {"hashitch", "1", "HasHitch", "1"},
       {"hasparticlefilter", "0", "HasParticleFilter", "0"},
       {"hasseatheating", "1", "HasSeatHeating", "1"},
       {"hasauxiliaryheating", "0", "HasAuxiliaryHeating", "0"},
       {"hastempomat", "1", "HasTempomat", "1"},
       {"hascentrallock", "0", "HasCentralLock", "0"},
       {"hastv", "1", "HasTV", "1"}});
}

// "ccm" is stored in CA without a unit. The power of 148 gives 201.2, so it is shown as 201 PS.
TEST_F(TypeParsers, Bike) {
  CheckType<TBikeDataParser, TBikeDataEntry>(
      seBike, 8,
      {{"fuel", "1", "Fuel", "Benzin"},
       {"kilometer", "15000", "Kilometer", "15.000 km"},
       {"constructionyear", "05/2017", "ConstructionYear", "05/2017"},
       {"ccm", "998", "CA", "998"},
       {"power", "148", "Power", "148 (201 PS)"},
       {"color", "2", "Color", "Blau"},
       {"gear", "2", "Gear", "Schaltgetriebe"},
       {"usagestate", "3", "IsCrashCar", "1"},
       {"hasabs", "1", "HasABS", "1"},
       {"hascatalyzer", "0", "HasCatalyzer", "0"},
       {"haskickstarter", "1", "HasKickStarter", "1"},
       {"haselectricstarter", "0", "HasElectricStarter", "0"}});
}

TEST_F(TypeParsers, CarTextFieldsAreNumbersThere) {
  // The car keeps "emissionclass" as a number ("x" gives 0) and reads "id".
  TKFZDataParser Parser(1, HandOver);
  // This parser is the real one, not TTakeAll, so the pause has to be switched off by hand and a
  // matching search has to be supplied.
  Parser.SetWalkPauseMs(0);
  _TObjectlist<TKFZSearchEntry> Searches;
  Searches.Add(OpenCarSearch(1).release());
  EXPECT_TRUE(Parse(Parser, Reply(json::array({With(CarItem(0), {{"emissionclass", "x"}, {"id", "77"}})})), Searches));
  // at() and the cast to a reference both raise an exception when the ad is missing or has another
  // class, so the checks below run on a real car ad or not at all.
  const auto& Ad = dynamic_cast<const TKFZDataEntry&>(*Batch().Ads.at(0).Entry);
  EXPECT_EQ(Ad.EmissionClass, 0);
  EXPECT_EQ(Ad.ID, 77);
}

// Shows when the parser asks whether to stop and what a stop does to the ads already accepted.
TEST_F(TypeParsers, VanAbortIsAskedEveryThirtiethItem) {
  TTakeAll<TTruckSmallDataParser> Parser(3, HandOver);
  std::vector<int> AskedAt;
  // Notes the number of filtered items at the moment of each question and says stop at the second
  // one.
  Parser.AbortCallback = [&](TDataParserBase* Sender, bool& DoAbort) {
    EXPECT_EQ(Sender, &Parser);
    AskedAt.push_back(Parser.FilterCalls.load());
    DoAbort = AskedAt.size() == 2;
  };
  json Items = json::array();
  // Forty items are enough to reach the second question after 30 and to leave ten that must not be
  // filtered any more.
  for (int I = 0; I < 40; ++I) Items.push_back(CommonItem());
  TTruckSmallDataParser::TSearchList Searches;
  EXPECT_TRUE(Parse(Parser, Reply(Items), Searches));
  // The first question comes before any item is filtered, the next one after thirty. The count
  // below stays at 30, so the stop takes effect before the next item.
  EXPECT_EQ(AskedAt, (std::vector<int>{0, 30}));
  EXPECT_EQ(Parser.FilterCalls.load(), 30);
  // A stopped parse delivers nothing, neither counts nor the thirty accepted ads, although Parse
  // itself returned true.
  EXPECT_EQ(Receiver.CallCount(), 0);
}

TEST_F(TypeParsers, VanHasNoMarktDeTelephoneRule) {
  TTakeAll<TTruckSmallDataParser> Parser(3, HandOver);
  TTruckSmallDataParser::TSearchList Searches;
  // Platform "13" is the marketplace for which the car has a telephone rule of its own. For the
  // van the number must arrive as it was given, blank included.
  const json Item = With(CommonItem(), {{"platform", "13"}, {"telephone1", "012 345"}, {"telephone3", nullptr}});
  EXPECT_TRUE(Parse(Parser, Reply(json::array({Item})), Searches));
  const TDataEntry& Ad = *Batch().Ads.at(0).Entry;
  EXPECT_EQ(Ad.Marketplace, mpMarktDe);
  EXPECT_EQ(Ad.Telephone, QStringList{QStringLiteral("012 345")});
}

// Goes through the eight types and checks that the counts, the notification and the ad itself
// agree on the type.
TEST_F(TypeParsers, EveryTypeCarriesItsVehicleTypeAndClass) {
  struct TRow {
    TSearchEntryType Type;
    const char* ClassName;
  };
  const TRow Rows[] = {{sePKW, "TKFZDataEntry"},         {seTumbril, "TTumbrilDataEntry"},
                       {seTruckSmall, "TTruckSmallDataEntry"}, {seTruckBig, "TTruckBigDataEntry"},
                       {seTrailer, "TTrailerDataEntry"}, {seTractor, "TTractorDataEntry"},
                       {seCamper, "TCamperDataEntry"},   {seBike, "TBikeDataEntry"}};
  // The same two items serve for all rows, since what is tested depends on the parser and not on
  // the content.
  const json Data = Reply(json::array({CommonItem(), CommonItem()}));
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.ClassName);
    Receiver.Clear();
    const int AVT = int(R.Type) + 1;
    // A generic lambda, because each parser has its own type of search list and the list must be
    // declared inside.
    auto Run = [&](auto& AParser) {
      typename std::remove_reference_t<decltype(AParser)>::TSearchList Searches;
      EXPECT_TRUE(Parse(AParser, Data, Searches));
      EXPECT_EQ(AParser.AVT(), AVT);
    };
    // The row gives the type at run time, but the parser class is a template argument, so each
    // type needs its own case. The braces limit the life of each parser to its case.
    switch (R.Type) {
      case sePKW: { TTakeAll<TKFZDataParser> P(AVT, HandOver); Run(P); break; }
      case seTumbril: { TTakeAll<TTumbrilDataParser> P(AVT, HandOver); Run(P); break; }
      case seTruckSmall: { TTakeAll<TTruckSmallDataParser> P(AVT, HandOver); Run(P); break; }
      case seTruckBig: { TTakeAll<TTruckBigDataParser> P(AVT, HandOver); Run(P); break; }
      case seTrailer: { TTakeAll<TTrailerDataParser> P(AVT, HandOver); Run(P); break; }
      case seTractor: { TTakeAll<TTractorDataParser> P(AVT, HandOver); Run(P); break; }
      case seCamper: { TTakeAll<TCamperDataParser> P(AVT, HandOver); Run(P); break; }
      case seBike: { TTakeAll<TBikeDataParser> P(AVT, HandOver); Run(P); break; }
      default: FAIL();
    }
    const auto& Calls = Receiver.Calls();
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].Counts.VehicleType, R.Type);
    EXPECT_EQ(Calls[0].Counts.Filtered, 2);
    ASSERT_EQ(Calls[1].Ads.size(), 2u);
    // The type is stored in the notification and also reported by the ad's class, so the two are
    // compared separately.
    for (const auto& Ad : Calls[1].Ads) {
      EXPECT_EQ(Ad.NotifyData.VehicleType, R.Type);
      EXPECT_EQ(Ad.Entry->ClassName(), QString::fromUtf8(R.ClassName));
      EXPECT_EQ(Ad.Entry->AsSearchEntryType(), R.Type);
    }
  }
}

// Checks the tables behind the parsers without parsing: the head and tail rows used in common, and
// the own rows of each type.
TEST_F(TypeParsers, DescriptorRowsAreWellFormed) {
  // A row may have no key, and streaming a null char pointer is not allowed, so "-" is printed in
  // its place.
  for (const TItemRow& Row : ParserHeadRows()) EXPECT_TRUE(ItemRowIsWellFormed(Row)) << (Row.Key ? Row.Key : "-");
  for (const TItemRow& Row : ParserTailRows()) EXPECT_TRUE(ItemRowIsWellFormed(Row)) << (Row.Key ? Row.Key : "-");
  for (TSearchEntryType T : SearchableEntryTypes) {
    const TParserDescriptor& D = ParserDescriptor(T);
    EXPECT_EQ(D.VehicleType, T);
    // Fifty items for the car and thirty for the others, the interval seen at work in the van's
    // abort test. The next two lines set the car apart in the same way for "id" and the telephone
    // rule.
    EXPECT_EQ(D.AbortInterval, T == sePKW ? 50 : 30);
    EXPECT_EQ(D.ReadsID, T == sePKW);
    EXPECT_EQ(D.MarktDeTelephoneRule, T == sePKW);
    EXPECT_EQ(D.NewEntry()->AsSearchEntryType(), T);
    for (const TItemRow& Row : D.OwnRows) EXPECT_TRUE(ItemRowIsWellFormed(Row)) << Row.Key;
  }
  // A type without a parser must raise an error and not return some other type's descriptor.
  EXPECT_THROW(ParserDescriptor(seFlinkmarkt), EListError);
}

// Pairs each parser with the search class its filter expects. Unlike the field tests above, the
// filter is not replaced, so the path from the item through the real checks to the delivered ad is
// covered.
TEST_F(TypeParsers, SevenTypesForwardToTheFiltersOfTheirTypes) {
  CheckForwarding<TTumbrilDataParser, TTumbrilSearchEntry>(seTumbril);
  CheckForwarding<TTruckSmallDataParser, TTruckSmallSearchEntry>(seTruckSmall);
  CheckForwarding<TTruckBigDataParser, TTruckBigSearchEntry>(seTruckBig);
  CheckForwarding<TTrailerDataParser, TTrailerSearchEntry>(seTrailer);
  CheckForwarding<TTractorDataParser, TTractorSearchEntry>(seTractor);
  CheckForwarding<TCamperDataParser, TCamperSearchEntry>(seCamper);
  CheckForwarding<TBikeDataParser, TBikeSearchEntry>(seBike);
}
