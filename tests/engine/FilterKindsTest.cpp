/*
 * Runs the filter's checks one at a time on car searches, without going through a whole filter. A
 * row descriptor and a search are turned into a prepared check by PrepareCheck, and TestCheck then
 * applies it to an item read through TItemReader. The fixture's Run does both steps in one call,
 * either for a descriptor passed in or for a row found by its property in the car's table. Lookup,
 * date frame and accepted marketplaces belong to the fixture, so every test starts with fresh
 * ones. Distance, date reading and the order of the car's rows are tested directly.
 */
#include "FilterTestLookup.h"

#include "engine/KTV.Data.Filter.Tables.h"
#include "core/KTV.Defines.Searches.KFZ.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using enum TFilterCheckKind;

namespace {

using nlohmann::json;

class FilterKinds : public TTempHomeTest {
protected:
  TFilterTestLookup Lookup;
  // One frame serves both sides: PrepareCheck reads the bounds with it and TestCheck gets it
  // through the context for the item. Unreadable dates on either side therefore compare with the
  // same default date.
  TFilterFrame Frame = TFilterFrame::Prepare();
  // Not constant, because MarketplaceCodes swaps the set; Run builds its context on each call and
  // so picks up the change.
  TSEMarketplaces Markets{mpMobile, mpGebrauchtwagen};

  // The result refers to the row inside the table, not to a copy, so the table's rows must outlive
  // the use of it.
  static const TFilterCheckDesc& Row(const char* AProperty) {
    for (const TFilterCheckDesc& D : FilterTablePKW())
      if (std::strcmp(D.Property, AProperty) == 0) return D;
    // A misspelt property ends the test with this message instead of testing some other row.
    throw std::runtime_error(std::string("no row ") + AProperty);
  }

  // The search is prepared anew on each call, so the tests may change one entry between calls and
  // see the effect at once. Only the given row is tested; whatever else is set in the entry does
  // not influence the result.
  bool Run(const TFilterCheckDesc& ADesc, const TKFZSearchEntry& AEntry, const json& AItem) {
    const TItemReader Reader(AItem);
    const TFilterContext Context{Frame, Markets};
    return TestCheck(ADesc, PrepareCheck(ADesc, AEntry, Lookup, Frame), Reader, Context);
  }
  // Shorthand for rows of the car's table; kinds that the car does not use go through the other
  // overload with their own descriptor.
  bool Run(const char* AProperty, const TKFZSearchEntry& AEntry, const json& AItem) {
    return Run(Row(AProperty), AEntry, AItem);
  }
};

// An item position AKm kilometres north of (48, 11), moving the latitude only.
json AtDistance(double AKm) {
  // The angle is the arc length over the radius of 6380 km, turned into degrees: 19 km becomes
  // about 0.1706 degrees. All 17 digits are kept because the radius cases sit right at the limits,
  // where a rounded latitude could tip a result.
  const double Lat = 48.0 + AKm / 6380.0 * 180.0 / M_PI;
  return json{{"lat", QString::number(Lat, 'g', 17).toStdString()}, {"lon", "11.0"}};
}

TEST_F(FilterKinds, CalcDistance) {
  // The arguments are both latitudes first, then both longitudes. For equal points the cosine is
  // 1, or a hair beside it through rounding, and the result must still be 0.
  EXPECT_EQ(CalcDistance(48, 48, 11, 11), 0);
  EXPECT_EQ(CalcDistance(48.137154, 48.137154, 11.576124, 11.576124), 0);
  // A distance of 0 would look like a direct hit, so the radius check cannot rely on this function
  // to sort out zero positions; PostalRadius below covers those.
  EXPECT_EQ(CalcDistance(48, 0, 11, 0), 0);
  // One degree of latitude is 6380 * pi / 180, about 111.35 km, and the result is in whole
  // kilometres. The next line swaps the points to show that the direction does not matter.
  EXPECT_EQ(CalcDistance(48, 49, 11, 11), 111);
  EXPECT_EQ(CalcDistance(49, 48, 11, 11), 111);
  // Berlin - Munich on the 6380 km sphere.
  EXPECT_EQ(CalcDistance(52.52, 48.137154, 13.405, 11.576124), 505);
  // Only the second point at 0,0 gives 0.
  EXPECT_GT(CalcDistance(0, 48, 0, 11), 5000);
  // Opposite points: arccos(-1) * 6380.
  EXPECT_EQ(CalcDistance(0, 0, 0.0001, 180.0001), 20043);
}

TEST_F(FilterKinds, FrameDates) {
  int Y = 0, M = 0, D = 0;
  DecodeDate(Frame.FDefDate, Y, M, D);
  // Folds the date into one number so that a single comparison covers it: 1890 * 10000 + 1 * 100 +
  // 1 = 18900101.
  EXPECT_EQ(Y * 10000 + M * 100 + D, 18900101);
  // YoCF2 goes with "/" dates and YoCF with "." dates. The last argument says whether a time may
  // follow. Day and month may have one or two digits.
  EXPECT_EQ(Frame.ReadDate(QStringLiteral("01/05/2015"), Frame.YoCF2, false), EncodeDate(2015, 5, 1));
  EXPECT_EQ(Frame.ReadDate(QStringLiteral("1/5/2015"), Frame.YoCF2, false), EncodeDate(2015, 5, 1));
  EXPECT_EQ(Frame.ReadDate(QStringLiteral("01.05.2015"), Frame.YoCF, false), EncodeDate(2015, 5, 1));
  EXPECT_EQ(Frame.ReadDate(QStringLiteral("01/05/15"), Frame.YoCF2, false), EncodeDate(2015, 5, 1));
  EXPECT_DOUBLE_EQ(Frame.ReadDate(QStringLiteral("01/05/2015 12:30"), Frame.YoCF2, true),
                   EncodeDateTime(2015, 5, 1, 12, 30, 0));
  // Each text breaks one rule: a year of three or five digits, day 32, month 13, the wrong
  // separator, no date at all, a time where none is allowed, a day of three digits. The result is
  // the default date, not an exception.
  for (const char* S : {"01/05/215", "01/05/20150", "32/01/2015", "01/13/2015", "01.05.2015", "", "abc",
                        "01/05/2015 12:30", "001/05/2015"})
    EXPECT_EQ(Frame.ReadDate(QString::fromLatin1(S), Frame.YoCF2, false), Frame.FDefDate) << S;
  // The whole year 1890 counts as unreadable, not just the default date itself. A real date such
  // as 1 July 1890 is therefore treated like a failed reading.
  EXPECT_TRUE(TFilterFrame::IsUnreadable(Frame.FDefDate));
  EXPECT_TRUE(TFilterFrame::IsUnreadable(EncodeDate(1890, 7, 1)));
  EXPECT_FALSE(TFilterFrame::IsUnreadable(EncodeDate(1891, 1, 1)));
}

// With this set, an absent code, one that is no number and ones like "-5" or "18" pass, while 2, 5
// and 16 reject. A JSON number is read like its text, so 17 and "17" behave alike.
TEST_F(FilterKinds, MarketplaceCodes) {
  TKFZSearchEntry E;
  const struct {
    json Item;
    bool Expected;
  } Cases[] = {{{{"platform", "3"}}, true},  {{{"platform", "9"}}, true},   {{{"platform", "0"}}, true},
               {json::object(), true},        {{{"platform", "1"}}, true},   {{{"platform", "17"}}, true},
               {{{"platform", "18"}}, true},  {{{"platform", "-5"}}, true},  {{{"platform", "x"}}, true},
               {{{"platform", 17}}, true},    {{{"platform", "2"}}, false},  {{{"platform", "5"}}, false},
               {{{"platform", "16"}}, false}, {{{"platform", "17.0"}}, true}};
  for (const auto& C : Cases) EXPECT_EQ(Run("Marketplaces", E, C.Item), C.Expected) << C.Item.dump();
  // Run passes the new set with the next call. The same two codes now swap their results: "3"
  // rejects and "2" passes.
  Markets = TSEMarketplaces{mpAutoScout24};
  EXPECT_FALSE(Run("Marketplaces", E, {{"platform", "3"}}));
  EXPECT_TRUE(Run("Marketplaces", E, {{"platform", "2"}}));
}

// The wish is a list separated by ";" and one hit is enough. "D" and "DE" both mean Deutschland.
// An unknown label does not open the check but matches nothing, and a trailing ";" adds no open
// entry.
TEST_F(FilterKinds, CountryList) {
  TKFZSearchEntry E;
  const struct {
    const char* Country;
    const char* Code;  // nullptr: absent
    bool Expected;
  } Cases[] = {
      {"Deutschland;Österreich", "D", true},  {"Deutschland;Österreich", "DE", true},
      {"Deutschland;Österreich", "AT", true}, {"Deutschland;Österreich", "CH", false},
      {"Deutschland;Österreich", nullptr, false}, {"Österreich", "D", false},
      {"Schweiz", "CH", true},                {"", "CH", true},
      {"beliebig", "CH", true},               {"BeLiEbIg", "XX", true},
      {"Deutschland;", "DE", true},           {"Unbekannt", "CH", false},
  };
  for (const auto& C : Cases) {
    E.Country = QString::fromUtf8(C.Country);
    // A default-constructed json is null, so the empty object is made explicitly; without a code
    // it stands for an item that lacks the key.
    json Item = json::object();
    if (C.Code) Item["countrycode"] = C.Code;
    EXPECT_EQ(Run("Country", E, Item), C.Expected) << C.Country << " / " << (C.Code ? C.Code : "(absent)");
  }
}

TEST_F(FilterKinds, PostalRadius) {
  TKFZSearchEntry E;
  E.PostalCode = QStringLiteral("80331");
  // The centre must be the point that AtDistance starts from, otherwise the distances in the cases
  // are wrong.
  E.Lat = 48.0;
  E.Lon = 11.0;
  // The cases pin the first rejected distance: 20 for "20 km", 30 for "25 km", 105 for "100 km"
  // and 160 for "150 km". The added slack thus depends on the radius. A label without a number
  // rejects even at distance 0, and "beliebig" is no open word here.
  const struct {
    const char* Radius;
    double Km;
    bool Expected;
  } Cases[] = {{"20 km", 19, true},   {"20 km", 20, false},  {"25 km", 29, true},  {"25 km", 30, false},
               {"100 km", 104, true}, {"100 km", 105, false}, {"150 km", 159, true}, {"150 km", 160, false},
               {"25 km", 0, true},    {"x km", 0, false},     {"beliebig", 0, false}};
  for (const auto& C : Cases) {
    E.PostalRadius = QString::fromUtf8(C.Radius);
    EXPECT_EQ(Run("PostalRadius", E, AtDistance(C.Km)), C.Expected) << C.Radius << " at " << C.Km;
  }

  // Unreadable, missing or zero item positions reject; so does a search without a centre.
  E.PostalRadius = QStringLiteral("25 km");
  // Each item spoils one coordinate. The one with "48,0" would lie exactly on the centre if a
  // decimal comma were accepted, so its rejection shows that it is not.
  for (const json& Item : {json{{"lon", "11.0"}}, json{{"lat", "0"}, {"lon", "11.0"}},
                           json{{"lat", "48,0"}, {"lon", "11.0"}}, json{{"lat", "48.0"}}, json{{"lat", "48.0"}, {"lon", "0"}},
                           json{{"lat", "abc"}, {"lon", "11.0"}}})
    EXPECT_FALSE(Run("PostalRadius", E, Item)) << Item.dump();
  EXPECT_TRUE(Run("PostalRadius", E, json{{"lat", 48.0}, {"lon", 11.0}}));  // numbers read as "48" and "11"
  // Works on copies, so that E keeps its centre for the cases further down.
  TKFZSearchEntry NoCentre = E;
  NoCentre.Lat = 0;
  EXPECT_FALSE(Run("PostalRadius", NoCentre, AtDistance(0)));
  NoCentre = E;
  NoCentre.Lon = 0;
  EXPECT_FALSE(Run("PostalRadius", NoCentre, AtDistance(0)));

  // The radius applies only with Country "Deutschland" or empty, and with both texts set.
  const json Far = AtDistance(500);
  // The item is 500 km away, beyond the radius, so each pass from here on means that the check did
  // not apply at all.
  E.Country = QString();
  EXPECT_FALSE(Run("PostalRadius", E, Far));
  E.Country = QStringLiteral("Deutschland");
  EXPECT_FALSE(Run("PostalRadius", E, Far));
  // An open country and an empty one are not the same here: "beliebig" switches the radius off,
  // while the empty text leaves it on. A list that merely contains Deutschland switches it off
  // too.
  for (const char* Country : {"beliebig", "Beliebig", "Österreich", "Deutschland;Österreich"}) {
    E.Country = QString::fromUtf8(Country);
    EXPECT_TRUE(Run("PostalRadius", E, Far)) << Country;
  }
  E.Country = QString();
  E.PostalCode = QString();
  EXPECT_TRUE(Run("PostalRadius", E, Far));
  E.PostalCode = QStringLiteral("80331");
  E.PostalRadius = QString();
  EXPECT_TRUE(Run("PostalRadius", E, Far));
}

TEST_F(FilterKinds, FirstRegistration) {
  // The form of a bound picks the comparison: four characters are a year, a "/" makes a month
  // date, anything longer is read with ".". Year bounds of 0 or 1800 do not leave the side open;
  // they reject, even an item of 1900.
  const struct {
    const char* From;
    const char* To;
    const char* Item;  // nullptr: absent
    bool Expected;
  } Cases[] = {
      {"05/2015", "beliebig", "04/2015", false}, {"05/2015", "beliebig", "05/2015", true},
      {"05/2015", "beliebig", "06/2015", true},  {"beliebig", "05/2015", "06/2015", false},
      {"beliebig", "05/2015", "05/2015", true},  {"beliebig", "05/2015", "04/2015", true},
      // Year bounds compare the year of "MM/YYYY".
      {"2015", "beliebig", "03/2015", true},     {"2015", "beliebig", "12/2014", false},
      {"beliebig", "2015", "03/2016", false},    {"beliebig", "2015", "12/2015", true},
      {"2015", "beliebig", nullptr, false},      {"0", "beliebig", "01/0001", false},
      {"1800", "beliebig", "01/1900", false},
      // "01/0001" is rejected by every date bound, also an upper one it lies below.
      {"05/2015", "beliebig", "01/0001", false}, {"beliebig", "05/2015", "01/0001", false},
      // Unreadable dates reject, whichever side; so does the year 1890.
      {"05/2015", "beliebig", "abc", false},     {"beliebig", "05/2015", nullptr, false},
      {"13/2015", "beliebig", "05/2016", false}, {"beliebig", "05/2015", "05/1890", false},
      {"beliebig", "05/2015", "5/2015", true},
      // A bound without "/" but longer than four characters is a "." date.
      {"01.05.2015", "beliebig", "04/2015", false}, {"01.05.2015", "beliebig", "05/2015", true},
      // Two-digit years fall into the window around today.
      {"05/15", "beliebig", "04/2015", false},   {"05/15", "beliebig", "05/2015", true},
      // "Beliebig" is no open bound for the car: it is a year bound of 0 / a date bound? (8 chars: date, unreadable)
      {"Beliebig", "beliebig", "05/2015", false},
  };
  for (const auto& C : Cases) {
    TKFZSearchEntry E;
    E.ConstructionYearFrom = QString::fromUtf8(C.From);
    E.ConstructionYearTo = QString::fromUtf8(C.To);
    json Item = json::object();
    if (C.Item) Item["constructionyear"] = C.Item;
    // The two bounds are separate rows and an item has to pass both. With "beliebig" on one side
    // that row is open, so the case judges the other one.
    const bool Result = Run("ConstructionYearFrom", E, Item) && Run("ConstructionYearTo", E, Item);
    EXPECT_EQ(Result, C.Expected) << C.From << " .. " << C.To << " on " << (C.Item ? C.Item : "(absent)");
  }
}

// An item value that is no whole number counts as 0. Thus "5000.50" fails a lower bound of 5000
// yet passes an upper bound of 5000, the reverse of its numeric order. A bound that is no whole
// number, like "100.000", sets no limit.
TEST_F(FilterKinds, Ranges) {
  const struct {
    const char* Property;
    const char* Bound;
    const char* Key;
    const char* Item;  // nullptr: absent
    bool Expected;
  } Cases[] = {
      {"CostsFrom", "5000", "price", "4999", false},   {"CostsFrom", "5000", "price", "5000", true},
      {"CostsFrom", "5000", "price", "5000.50", false}, {"CostsFrom", "5000", "price", "5.000", false},
      {"CostsTo", "5000", "price", "5000.50", true},   {"CostsTo", "5000", "price", "5001", false},
      {"CostsTo", "5000", "price", "5000", true},      {"CostsFrom", "beliebig", "price", "x", true},
      // "Beliebig" is not the car's open label, but it reads as no number: no bound.
      {"CostsFrom", "Beliebig", "price", "0", true},   {"CostsFrom", "Beliebig", "price", "100", true},
      {"CostsTo", "Beliebig", "price", "100", true},   {"CostsTo", "Beliebig", "price", "0", true},
      {"CostsTo", "Beliebig", "price", nullptr, true},
      {"PowerFrom", "75 kW (102 PS)", "power", "75", true}, {"PowerFrom", "75 kW (102 PS)", "power", "74", false},
      {"PowerTo", "75 kW (102 PS)", "power", "76", false},  {"PowerTo", "75 kW (102 PS)", "power", "75", true},
      {"KilometerFrom", "10000", "kilometer", "9999", false}, {"KilometerTo", "100000", "kilometer", "100001", false},
      {"KilometerTo", "100000", "kilometer", "100000", true}, {"KilometerTo", "100.000", "kilometer", "5", true},
      // Emission class: lower bound only, "beliebig" in any case is open.
      {"EmissionClass", "Euro 5", "emissionclass", "6", true}, {"EmissionClass", "Euro 5", "emissionclass", "5", true},
      {"EmissionClass", "Euro 5", "emissionclass", "4", false},
      {"EmissionClass", "Euro 5", "emissionclass", nullptr, false},
      {"EmissionClass", "BELIEBIG", "emissionclass", nullptr, true},
  };
  for (const auto& C : Cases) {
    // A fresh entry for each case keeps a bound of an earlier one from staying behind.
    TKFZSearchEntry E;
    const QString B = QString::fromUtf8(C.Bound);
    const QString P = QString::fromLatin1(C.Property);
    // Sets the field that belongs to the property of the case. A property newly used in the cases
    // needs its own line here, or its bound never reaches the search.
    if (P == QLatin1String("CostsFrom")) E.CostsFrom = B;
    if (P == QLatin1String("CostsTo")) E.CostsTo = B;
    if (P == QLatin1String("PowerFrom")) E.PowerFrom = B;
    if (P == QLatin1String("PowerTo")) E.PowerTo = B;
    if (P == QLatin1String("KilometerFrom")) E.KilometerFrom = B;
    if (P == QLatin1String("KilometerTo")) E.KilometerTo = B;
    if (P == QLatin1String("EmissionClass")) E.EmissionClass = B;
    json Item = json::object();
    if (C.Item) Item[C.Key] = C.Item;
    EXPECT_EQ(Run(C.Property, E, Item), C.Expected) << C.Property << " " << C.Bound << " on " << Item.dump();
  }
}

TEST_F(FilterKinds, StatesAndLabels) {
  TKFZSearchEntry E;
  // Offeror.
  E.Offeror = ofAll;
  // Without a wish for an offeror even an item that lacks the key passes; with one, the missing
  // key rejects, unlike with the flags below.
  EXPECT_TRUE(Run("Offeror", E, json::object()));
  E.Offeror = ofPrivate;
  EXPECT_TRUE(Run("Offeror", E, {{"offeror", "1"}}));
  EXPECT_FALSE(Run("Offeror", E, {{"offeror", "2"}}));
  EXPECT_FALSE(Run("Offeror", E, json::object()));
  E.Offeror = ofDealer;
  EXPECT_TRUE(Run("Offeror", E, {{"offeror", 2}}));
  EXPECT_FALSE(Run("Offeror", E, {{"offeror", "1"}}));

  // Usage state.
  E.CrashCars = ccShow;
  EXPECT_TRUE(Run("CrashCars", E, {{"usagestate", "3"}}));
  // An item without a state counts as not crashed: it passes ccDontShow and fails ccOnlyShow.
  E.CrashCars = ccDontShow;
  EXPECT_FALSE(Run("CrashCars", E, {{"usagestate", "3"}}));
  EXPECT_TRUE(Run("CrashCars", E, {{"usagestate", "1"}}));
  EXPECT_TRUE(Run("CrashCars", E, json::object()));
  E.CrashCars = ccOnlyShow;
  EXPECT_TRUE(Run("CrashCars", E, {{"usagestate", "3"}}));
  EXPECT_FALSE(Run("CrashCars", E, {{"usagestate", "1"}}));
  EXPECT_FALSE(Run("CrashCars", E, json::object()));

  // Gear: "beliebig" exactly is open, every other label goes through the table.
  E.Gear = QStringLiteral("beliebig");
  EXPECT_TRUE(Run("Gear", E, {{"gear", "7"}}));
  E.Gear = QStringLiteral("Automatik");
  EXPECT_TRUE(Run("Gear", E, {{"gear", "1"}}));
  EXPECT_FALSE(Run("Gear", E, {{"gear", "2"}}));
  // With a capital letter the word is no longer open but looked up like any label. It accepts gear
  // "1" and rejects an item without a gear, which an open check would let through.
  E.Gear = QStringLiteral("Beliebig");
  EXPECT_TRUE(Run("Gear", E, {{"gear", "1"}}));
  EXPECT_FALSE(Run("Gear", E, json::object()));
  E.Gear = QStringLiteral("Schaltgetriebe");
  EXPECT_TRUE(Run("Gear", E, {{"gear", "2"}}));

  // Climatisation: k = 1 tests the air condition flag, k = 2/3 the climate type.
  const struct {
    const char* Label;
    json Item;
    bool Expected;
  } Climate[] = {
      {"Klimaanlage oder Automatik", json::object(), true},
      {"Klimaanlage oder Automatik", {{"hasaircondition", "1"}}, true},
      {"Klimaanlage oder Automatik", {{"hasaircondition", "0"}}, false},
      {"Klimaanlage", {{"ctype", "2"}}, true},
      {"Klimaanlage", {{"ctype", 2}}, true},
      {"Klimaanlage", {{"ctype", "3"}}, false},
      {"Klimaanlage", json::object(), false},
      {"Klimaautomatik", {{"ctype", 3}}, true},
      {"Klimaautomatik", {{"ctype", "2"}}, false},
      {"BELIEBIG", {{"ctype", "0"}, {"hasaircondition", "0"}}, true},
      {"Unbekannt", {{"ctype", "0"}, {"hasaircondition", "0"}}, true},
  };
  // The climate type must match exactly, so "Klimaanlage" rejects type 3 although "Klimaautomatik"
  // accepts it. "Klimaanlage oder Automatik" passes an empty item because its flag counts as set
  // when absent. An unknown label leaves this check open, unlike an unknown country.
  for (const auto& C : Climate) {
    E.ClimateType = QString::fromUtf8(C.Label);
    EXPECT_EQ(Run("ClimateType", E, C.Item), C.Expected) << C.Label << " on " << C.Item.dump();
  }

  // Flags: an absent key counts as set.
  E.HasXenon = false;
  // A flag that is not wished for demands nothing; it does not ask for items without the feature.
  EXPECT_TRUE(Run("HasXenon", E, {{"hasxenon", "0"}}));
  E.HasXenon = true;
  EXPECT_TRUE(Run("HasXenon", E, json::object()));
  EXPECT_TRUE(Run("HasXenon", E, {{"hasxenon", "1"}}));
  // Only a 0, as text or as number, means not set. The word "false" is neither and therefore
  // passes.
  EXPECT_TRUE(Run("HasXenon", E, {{"hasxenon", "false"}}));
  EXPECT_FALSE(Run("HasXenon", E, {{"hasxenon", "0"}}));
  EXPECT_FALSE(Run("HasXenon", E, {{"hasxenon", 0}}));
  E.HasParkAssistance = true;
  EXPECT_FALSE(Run("HasParkAssistance", E, {{"hasepc", "0"}}));

  // Lists through a table: exact "beliebig" is open; an empty list rejects.
  E.Build = QStringLiteral("Kombi;Limousine");
  // Either label of the list is enough: "6" comes from Limousine and "5" from Kombi.
  EXPECT_TRUE(Run("Build", E, {{"build", "6"}}));
  EXPECT_TRUE(Run("Build", E, {{"build", "5"}}));
  EXPECT_FALSE(Run("Build", E, {{"build", "7"}}));
  E.Build = QString();
  // An empty list yields no ids, so nothing can match. This differs from the country, where the
  // empty text is open.
  EXPECT_FALSE(Run("Build", E, {{"build", "5"}}));
  E.Build = QStringLiteral("beliebig");
  EXPECT_TRUE(Run("Build", E, {{"build", "99"}}));
  E.Color = QStringLiteral("Schwarz;Weiss");
  EXPECT_TRUE(Run("Color", E, {{"color", "12"}}));
  EXPECT_FALSE(Run("Color", E, {{"color", "1"}}));
  E.Fuel = QStringLiteral("Diesel");
  EXPECT_TRUE(Run("Fuel", E, {{"fuel", 2}}));
  EXPECT_FALSE(Run("Fuel", E, {{"fuel", "1"}}));

  // Make: "Alle" is open, a "-" also accepts a blank or nothing.
  E.CarLabel = QStringLiteral("Alle");
  EXPECT_TRUE(Run("CarLabel", E, {{"manufacturer", "Skoda"}}));
  E.CarLabel = QStringLiteral("Mercedes-Benz");
  // The hyphen of the search label is treated loosely; the rest of the name still has to fit, as
  // the BMW case shows.
  EXPECT_TRUE(Run("CarLabel", E, {{"manufacturer", "Mercedes Benz"}}));
  EXPECT_TRUE(Run("CarLabel", E, {{"manufacturer", "MercedesBenz"}}));
  EXPECT_TRUE(Run("CarLabel", E, {{"manufacturer", "Mercedes-Benz"}}));
  EXPECT_FALSE(Run("CarLabel", E, {{"manufacturer", "BMW"}}));
  E.CarLabel = QStringLiteral("(");
  // The make is used as a regular expression, and a lone "(" is not a valid one. The error comes
  // out of the check instead of counting as a mismatch.
  EXPECT_THROW(Run("CarLabel", E, {{"manufacturer", "BMW"}}), EMatchError);
}

// The kinds only the other vehicle types use, on rows of their own.
TEST_F(FilterKinds, AxesAndSequentialModel) {
  // The car search has no use for this kind, so its Country text is borrowed to carry the axle
  // label. The property name plays no part in the result; the text accessor and the item key do.
  TFilterCheckDesc Axes{ckAxes, "Country"};
  Axes.Text = TextOf<&TKFZSearchEntry::Country>;
  Axes.ItemKey = "axes";
  TKFZSearchEntry E;
  // A plain number must be met exactly, while "mehr als 3" starts at 4 and rejects a value that is
  // no number. The open word counts in any case, even for an unreadable or empty value.
  const struct {
    const char* Axes;
    const char* Item;
    bool Expected;
  } Cases[] = {{"2", "2", true},           {"2", "3", false},           {"1", "1", true},
               {"3", "4", false},          {"mehr als 3", "4", true},   {"mehr als 3", "3", false},
               {"mehr als 3", "x", false}, {"Beliebig", "x", true},     {"beliebig", "", true}};
  for (const auto& C : Cases) {
    E.Country = QString::fromUtf8(C.Axes);
    EXPECT_EQ(Run(Axes, E, {{"axes", C.Item}}), C.Expected) << C.Axes << " on " << C.Item;
  }

  // Built by hand because the car's own Model row goes through the model table, whereas this form
  // works on the texts of make and model.
  TFilterCheckDesc Model{ckModel, "Model"};
  Model.Text = TextOf<&TKFZSearchEntry::Model>;
  Model.ItemKey = "carlabel";
  Model.ModelForm = mfSequential;
  E.CarLabel = QStringLiteral("VW");
  E.Model = QStringLiteral("Golf");
  EXPECT_TRUE(Run(Model, E, {{"carlabel", "VW Golf 1.4"}}));
  // The model has to end at a word boundary, so "Golf" is not found in "Golfplatz".
  EXPECT_FALSE(Run(Model, E, {{"carlabel", "VW Golfplatz"}}));
  // The underscore stands for a blank in the item's label.
  E.Model = QStringLiteral("Golf_Plus");
  EXPECT_TRUE(Run(Model, E, {{"carlabel", "VW Golf Plus"}}));
  // Inside REGEXP('...') the text is a pattern of its own, yet the underscore still matches the
  // blank: "VW_Golf.*GTI" fits "VW Golf 2.0 GTI" but not the TDI.
  E.Model = QStringLiteral("REGEXP('VW_Golf.*GTI')");
  EXPECT_TRUE(Run(Model, E, {{"carlabel", "VW Golf 2.0 GTI"}}));
  EXPECT_FALSE(Run(Model, E, {{"carlabel", "VW Golf 2.0 TDI"}}));
  E.Model = QStringLiteral("Alle");
  EXPECT_TRUE(Run(Model, E, {{"carlabel", "Opel Astra"}}));
  // An empty model is as open as "Alle", even though the item is of a different make than the
  // search.
  E.Model = QString();
  EXPECT_TRUE(Run(Model, E, {{"carlabel", "Opel Astra"}}));
}

TEST_F(FilterKinds, TableOfTheCar) {
  const TFilterTable T = FilterTablePKW();
  // Stops the test before the loop, which runs to the table's size and would otherwise read past
  // the end of Order. The number and the list below must be changed together.
  ASSERT_EQ(T.size(), 37u);
  const char* Order[] = {"CarLabel", "Offeror", "CostsFrom", "CostsTo", "PowerFrom", "PowerTo",
                         "ConstructionYearFrom", "ConstructionYearTo", "KilometerFrom", "KilometerTo",
                         "Marketplaces", "TextSearch", "Country", "PostalRadius", "Model", "Build", "Color", "Fuel",
                         "Gear", "EmissionClass", "ClimateType", "CrashCars", "IsMwSt", "IsHA", "IsMetallic",
                         "HasABS", "HasESP", "HasNavigation", "HasAirCondition", "HasAluminiumWheels",
                         "HasSportPackage", "HasSunroof", "HasXenon", "HasLeather", "HasAllWheel",
                         "HasParkAssistance", "HasHitch"};
  // The comparison is by position, so a moved row is reported at each index it shifts. CarRows in
  // the key test expects the same order and has to follow a change as well.
  for (size_t I = 0; I < T.size(); ++I) EXPECT_STREQ(T[I].Property, Order[I]) << I;
}

}  // namespace
