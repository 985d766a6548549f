// The item keys of the filters' check tables. Each vehicle type has its list
// of rows here, kept apart from the product's tables: the property of each
// row, the item key it reads, a wish on that property and item values that
// fail and meet the wish. The test checks that the table has exactly these
// rows and keys, and that the type's filter follows them: an item carrying a
// failing value under the key is rejected, the same item with a meeting value
// passes. A row whose key is misspelt in the table reads an absent value for
// both items, so one of the two ends wrong.

#include "FilterTestLookup.h"

#include "engine/KTV.Data.Filter.Tables.h"
#include "engine/KTV.Data.Filter.Types.h"
#include "core/KTV.Defines.Searches.Bike.h"
#include "core/KTV.Defines.Searches.Camper.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "core/KTV.Defines.Searches.Tractor.h"
#include "core/KTV.Defines.Searches.Trailer.h"
#include "core/KTV.Defines.Searches.TruckBig.h"
#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "core/KTV.Defines.Searches.Tumbril.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;
using TProps = std::vector<std::pair<const char*, const char*>>;

// One row of a type's check table as this test expects it.
struct TKeyRow {
  // Compared by position and by text with the table row's property; it also names the row in the
  // failure trace.
  const char* Property;  // the row's search property
  const char* Key;       // the item key the row reads; nullptr: none of its own
  // Left empty when the check bites without any wish; ExpectBehaviour then skips the run that
  // shows the failing item passing an open search.
  TProps Wish;           // properties that make the row's check bite
  // Laid over the base item, so it may replace the platform there. It can hold more than the
  // tested key, as the model rows do with the make, to keep other rows from rejecting first.
  json Fail;             // item values that fail the wish
  json Pass;             // item values that meet it
  // When true, ExpectBehaviour takes the keys of Fail out of the failing item again and expects a
  // match. False asserts nothing about absent values; it does not claim that they reject.
  bool AbsentPasses = false;  // an item without the key meets the wish as well
};

// ---------------------------------------------------------------------------
// Row builders

TKeyRow Flag(const char* AProperty, const char* AKey) {
  // An absent key counts as set: only "0" rejects.
  return {AProperty, AKey, {{AProperty, "1"}}, {{AKey, "0"}}, {{AKey, "1"}}, true};
}

// The bound is inclusive: "75 kW (102 PS)" with 75 yields a failing "74" and a meeting "75".
// ABound must be the number the filter derives from ALabel, in the item's unit, so "3.5 t" goes
// with 3500.
TKeyRow Lower(const char* AProperty, const char* AKey, const char* ALabel, int ABound) {
  return {AProperty, AKey, {{AProperty, ALabel}}, {{AKey, std::to_string(ABound - 1)}}, {{AKey, std::to_string(ABound)}}};
}

// Mirror of Lower, again inclusive: for 1000 the item "1001" fails and "1000" meets the wish. An
// absent value stays under every upper bound, hence the final true.
TKeyRow Upper(const char* AProperty, const char* AKey, const char* ALabel, int ABound) {
  return {AProperty, AKey, {{AProperty, ALabel}}, {{AKey, std::to_string(ABound + 1)}}, {{AKey, std::to_string(ABound)}},
          true};
}

// AId is the id the lookup gives for the label, for example "5" for "Kombi". The failing "999"
// must remain an id that none of the labels used here maps to.
TKeyRow List(const char* AProperty, const char* AKey, const char* ALabels, const char* AId) {
  return {AProperty, AKey, {{AProperty, ALabels}}, {{AKey, "999"}}, {{AKey, AId}}};
}

// An item position AKm kilometres north of (48, 11).
json AtDistance(double AKm) {
  // Arc length divided by the sphere's radius gives the angle in radians, then degrees: 60 km is
  // about 0.539 degrees, so latitude 48.539. The radius has to equal the one the filter calculates
  // with, or the distances drift.
  const double Lat = 48.0 + AKm / 6380.0 * 180.0 / M_PI;
  // Seventeen significant digits carry a double through text without loss. The longitude equals
  // that of the search centre in Radius(), so the latitude alone makes the distance.
  return json{{"lat", QString::number(Lat, 'g', 17).toStdString()}, {"lon", "11.0"}};
}

// The wish is empty because the accepted marketplaces are an argument of the filter, not a
// property of the search. Both values depend on the fixture's Markets: "2" is in that set and "5"
// is not.
TKeyRow Marketplace() {
  return {"Marketplaces", "platform", {}, {{"platform", "5"}}, {{"platform", "2"}}};
}
// The table row names no key, so the check is observed through the car label. The lower-case
// "profi" has to be found in "Krone Profi Liner", which also shows that case is ignored.
TKeyRow TextSearch() {
  return {"TextSearch", nullptr, {{"TextSearch", "profi"}}, {{"carlabel", "Krone Mega Liner"}},
          {{"carlabel", "Krone Profi Liner"}}};
}
TKeyRow Country() {
  return {"Country", "countrycode", {{"Country", "Österreich"}}, {{"countrycode", "CH"}}, {{"countrycode", "AT"}}};
}
// All four properties are needed together: postal code and radius switch the check on, Lat and Lon
// give the centre. 60 km and 10 km keep well away from the exact cut-off, which can lie some
// kilometres beyond the label's number.
TKeyRow Radius() {
  return {"PostalRadius", nullptr,
          {{"PostalCode", "80331"}, {"PostalRadius", "50 km"}, {"Lat", "48"}, {"Lon", "11"}},
          AtDistance(60), AtDistance(10)};
}
// The wish is written as the name of the enum value, which SetProperty has to turn into the
// property's value.
TKeyRow Offeror() {
  return {"Offeror", "offeror", {{"Offeror", "ofPrivate"}}, {{"offeror", "2"}}, {{"offeror", "1"}}};
}
TKeyRow Make() {
  return {"CarLabel", "manufacturer", {{"CarLabel", "Krone"}}, {{"manufacturer", "Schmitz"}},
          {{"manufacturer", "Krone"}}};
}
// The one-text model form of the seven types besides the car.
TKeyRow Model() {
  // Both items carry the wished make, so the make row lets both through and only the car label
  // decides. The "_" of the wish stands for a blank, and text after the model, here " 2", does no
  // harm.
  return {"Model", "carlabel", {{"CarLabel", "Krone"}, {"Model", "Profi_Liner"}},
          {{"manufacturer", "Krone"}, {"carlabel", "Krone Mega Liner"}},
          {{"manufacturer", "Krone"}, {"carlabel", "Krone Profi Liner 2"}}};
}
// A bound of four digits compares years only: "03/2014" lies before 2015 and fails, "03/2015"
// passes. RegTo reads the same key, so only the failing values tell the two rows apart.
TKeyRow RegFrom() {
  return {"ConstructionYearFrom", "constructionyear", {{"ConstructionYearFrom", "2015"}},
          {{"constructionyear", "03/2014"}}, {{"constructionyear", "03/2015"}}};
}
// The whole bound year still belongs to the range, so "03/2015" meets "2015" and the first failing
// year is 2016.
TKeyRow RegTo() {
  return {"ConstructionYearTo", "constructionyear", {{"ConstructionYearTo", "2015"}},
          {{"constructionyear", "03/2016"}}, {{"constructionyear", "03/2015"}}};
}
// State "3" is the one that ccDontShow rejects. An item without a state is not taken for a crashed
// car, hence the final true.
TKeyRow Usage() {
  return {"CrashCars", "usagestate", {{"CrashCars", "ccDontShow"}}, {{"usagestate", "3"}}, {{"usagestate", "1"}},
          true};
}
// The plain number asks for exactly that many axles; "3" fails a wish for "2" and is not accepted
// as more than enough.
TKeyRow Axes() {
  return {"Axes", "axes", {{"Axes", "2"}}, {{"axes", "3"}}, {{"axes", "2"}}};
}
TKeyRow Gear() {
  return {"Gear", "gear", {{"Gear", "Schaltgetriebe"}}, {{"gear", "1"}}, {{"gear", "2"}}};
}

// ---------------------------------------------------------------------------
// The expected rows of every type, in table order.

std::vector<TKeyRow> CarRows() {
  // ExpectRows compares by index, so a row added to the table must be entered here at the same
  // position, otherwise all rows after it are reported too. Some keys differ from their property
  // on purpose: HasParkAssistance reads "hasepc" and ClimateType reads "ctype".
  return {
      Make(),
      Offeror(),
      Lower("CostsFrom", "price", "1000", 1000),
      Upper("CostsTo", "price", "1000", 1000),
      Lower("PowerFrom", "power", "75 kW (102 PS)", 75),
      Upper("PowerTo", "power", "75 kW (102 PS)", 75),
      RegFrom(),
      RegTo(),
      Lower("KilometerFrom", "kilometer", "100000", 100000),
      Upper("KilometerTo", "kilometer", "100000", 100000),
      Marketplace(),
      TextSearch(),
      Country(),
      Radius(),
      // The car's model form: make and model through the model table.
      {"Model", "carlabel", {{"CarLabel", "VW"}, {"Model", "Golf"}},
       {{"manufacturer", "VW"}, {"carlabel", "VW Polo 1.0"}},
       {{"manufacturer", "VW"}, {"carlabel", "VW Golf 1.4 TSI"}}},
      List("Build", "build", "Kombi", "5"),
      List("Color", "color", "Schwarz", "9"),
      List("Fuel", "fuel", "Diesel", "2"),
      Gear(),
      Lower("EmissionClass", "emissionclass", "Euro 5", 5),
      // "Klimaanlage" asks for climate type 2.
      {"ClimateType", "ctype", {{"ClimateType", "Klimaanlage"}}, {{"ctype", "3"}}, {{"ctype", "2"}}},
      Usage(),
      Flag("IsMwSt", "isvat"),
      Flag("IsHA", "isha"),
      Flag("IsMetallic", "ismetallic"),
      Flag("HasABS", "hasabs"),
      Flag("HasESP", "hasesp"),
      Flag("HasNavigation", "hasnavigation"),
      Flag("HasAirCondition", "hasaircondition"),
      Flag("HasAluminiumWheels", "hasaluminiumwheels"),
      Flag("HasSportPackage", "hassportpackage"),
      Flag("HasSunroof", "hassunroof"),
      Flag("HasXenon", "hasxenon"),
      Flag("HasLeather", "hasleather"),
      Flag("HasAllWheel", "hasallwheel"),
      Flag("HasParkAssistance", "hasepc"),
      Flag("HasHitch", "hashitch"),
  };
}

// The weight label is in tonnes while the item value is a thousand times that: "3.5 t" fails
// "3499" as a lower and "3501" as an upper bound.
std::vector<TKeyRow> TumbrilRows() {
  return {
      Marketplace(),
      TextSearch(),
      Country(),
      Radius(),
      Offeror(),
      List("Category", "build", "Koffer", "12"),
      Make(),
      Model(),
      RegFrom(),
      RegTo(),
      Lower("CostsFrom", "price", "1000", 1000),
      Upper("CostsTo", "price", "1000", 1000),
      Usage(),
      Axes(),
      Lower("TotalWeightFrom", "overallweight", "3.5 t", 3500),
      Upper("TotalWeightTo", "overallweight", "3.5 t", 3500),
      Flag("IsMwSt", "isvat"),
      Flag("HasABS", "hasabs"),
      Flag("HasCrane", "hascrane"),
      Flag("HasLiftgate", "hasliftgate"),
  };
}

// Van and truck share their rows; the body-type label is each one's own.
std::vector<TKeyRow> TruckRows(const char* ACategory, const char* ACategoryId) {
  // ACategoryId must be the id that the type's own lookup gives for ACategory. The other rows are
  // common, so a row that only one of the two tables gains would force this list apart.
  return {
      Marketplace(),
      TextSearch(),
      Country(),
      Radius(),
      Offeror(),
      List("Category", "build", ACategory, ACategoryId),
      Make(),
      Model(),
      RegFrom(),
      RegTo(),
      Lower("KilometerFrom", "kilometer", "100000", 100000),
      Upper("KilometerTo", "kilometer", "100000", 100000),
      Lower("PowerFrom", "power", "75 kW (102 PS)", 75),
      Upper("PowerTo", "power", "75 kW (102 PS)", 75),
      List("Fuel", "fuel", "Diesel", "2"),
      Gear(),
      Lower("CostsFrom", "price", "1000", 1000),
      Upper("CostsTo", "price", "1000", 1000),
      Usage(),
      Axes(),
      Lower("TotalWeightFrom", "overallweight", "7.5 t", 7500),
      Upper("TotalWeightTo", "overallweight", "7.5 t", 7500),
      Lower("EmissionClass", "emissionclass", "Euro 5", 5),
      Flag("IsMwSt", "isvat"),
      Flag("HasABS", "hasabs"),
      Flag("HasAirCondition", "hasaircondition"),
      Flag("HasAllWheel", "hasallwheel"),
      Flag("HasHitch", "hashitch"),
      Flag("HasCrane", "hascrane"),
      Flag("HasLiftgate", "hasliftgate"),
  };
}

// This list has no rows for mileage, power, fuel, gear, axles or emission class. Such a row
// turning up in the table fails the size comparison.
std::vector<TKeyRow> TrailerRows() {
  return {
      Marketplace(),
      TextSearch(),
      Country(),
      Radius(),
      Offeror(),
      List("Category", "build", "Tieflader", "18"),
      Make(),
      Model(),
      RegFrom(),
      RegTo(),
      Lower("CostsFrom", "price", "1000", 1000),
      Upper("CostsTo", "price", "1000", 1000),
      Usage(),
      Lower("TotalWeightFrom", "overallweight", "12 t", 12000),
      Upper("TotalWeightTo", "overallweight", "12 t", 12000),
      Flag("IsMwSt", "isvat"),
      Flag("HasABS", "hasabs"),
  };
}

// The property HasHydraulic is singular but its key "hashydraulics" is plural; both spellings are
// intended.
std::vector<TKeyRow> TractorRows() {
  return {
      Marketplace(),
      TextSearch(),
      Country(),
      Radius(),
      Offeror(),
      List("Category", "build", "Schwerlast", "3"),
      Make(),
      Model(),
      RegFrom(),
      RegTo(),
      Lower("KilometerFrom", "kilometer", "100000", 100000),
      Upper("KilometerTo", "kilometer", "100000", 100000),
      Lower("PowerFrom", "power", "300 kW (408 PS)", 300),
      Upper("PowerTo", "power", "300 kW (408 PS)", 300),
      Gear(),
      Lower("CostsFrom", "price", "1000", 1000),
      Upper("CostsTo", "price", "1000", 1000),
      Usage(),
      Axes(),
      Lower("TotalWeightFrom", "overallweight", "18 t", 18000),
      Upper("TotalWeightTo", "overallweight", "18 t", 18000),
      Lower("EmissionClass", "emissionclass", "Euro 5", 5),
      Flag("IsMwSt", "isvat"),
      Flag("HasABS", "hasabs"),
      Flag("HasAirCondition", "hasaircondition"),
      Flag("HasAllWheel", "hasallwheel"),
      Flag("HasHydraulic", "hashydraulics"),
      Flag("HasCompressor", "hascompressor"),
  };
}

// Unlike in the other lists with a Category row, it stands after make and model here.
// HasSpeedControl reads the key "hastempomat".
std::vector<TKeyRow> CamperRows() {
  return {
      Marketplace(),
      TextSearch(),
      Country(),
      Radius(),
      Offeror(),
      Make(),
      Model(),
      List("Category", "build", "Alkoven", "1"),
      RegFrom(),
      RegTo(),
      Lower("KilometerFrom", "kilometer", "100000", 100000),
      Upper("KilometerTo", "kilometer", "100000", 100000),
      Lower("PowerFrom", "power", "75 kW (102 PS)", 75),
      Upper("PowerTo", "power", "75 kW (102 PS)", 75),
      List("Color", "color", "Weiss", "12"),
      List("Fuel", "fuel", "Diesel", "2"),
      Lower("CostsFrom", "price", "1000", 1000),
      Upper("CostsTo", "price", "1000", 1000),
      Usage(),
      Flag("IsMwSt", "isvat"),
      Flag("HasABS", "hasabs"),
      Flag("HasHitch", "hashitch"),
      Flag("HasSpeedControl", "hastempomat"),
      Flag("HasSeatHeating", "hasseatheating"),
      Flag("IsMetallic", "ismetallic"),
  };
}

// Radius comes before Country here, the reverse of the other lists. Keys that differ from their
// property are "ccm" for the capacity, "hascatalyzer" and "haselectricstarter".
std::vector<TKeyRow> BikeRows() {
  return {
      Marketplace(),
      TextSearch(),
      Radius(),
      Country(),
      Offeror(),
      List("Category", "build", "Chopper/Cruiser", "2"),
      Make(),
      Model(),
      RegFrom(),
      RegTo(),
      Lower("KilometerFrom", "kilometer", "20000", 20000),
      Upper("KilometerTo", "kilometer", "20000", 20000),
      Lower("PowerFrom", "power", "35 kW (48 PS)", 35),
      Upper("PowerTo", "power", "35 kW (48 PS)", 35),
      Lower("CapacityFrom", "ccm", "125", 125),
      Upper("CapacityTo", "ccm", "125", 125),
      List("Color", "color", "Rot", "8"),
      List("Fuel", "fuel", "Benzin", "1"),
      Gear(),
      Lower("CostsFrom", "price", "1000", 1000),
      Upper("CostsTo", "price", "1000", 1000),
      Usage(),
      Flag("IsMwSt", "isvat"),
      Flag("HasABS", "hasabs"),
      Flag("HasCatalyser", "hascatalyzer"),
      Flag("HasKickStarter", "haskickstarter"),
      Flag("HasElectroStarter", "haselectricstarter"),
      Flag("IsMetallic", "ismetallic"),
  };
}

// ---------------------------------------------------------------------------
// Searches and items

// A search of class C with every check open, then the named properties.
template <typename C>
std::unique_ptr<C> Search(const TProps& AProps) {
  auto E = std::make_unique<C>();
  // Match expects this very number in the filter's output after a hit.
  E->ID = 1;
  // Make and model have "Alle" as their open word, while the properties below use "beliebig".
  E->CarLabel = QStringLiteral("Alle");
  E->Model = QStringLiteral("Alle");
  // These six are named as members, so every class C must have them or the template does not
  // compile.
  for (QString* P : {&E->CostsFrom, &E->CostsTo, &E->ConstructionYearFrom, &E->ConstructionYearTo, &E->KilometerFrom,
                     &E->KilometerTo})
    *P = QStringLiteral("beliebig");
  // These properties differ between the types, so each is looked up by name first and passed over
  // where C has no such field.
  for (const char* Name : {"Category", "Build", "Fuel", "Color", "Gear", "Axes", "PowerFrom", "PowerTo",
                           "TotalWeightFrom", "TotalWeightTo", "CapacityFrom", "CapacityTo", "EmissionClass",
                           "ClimateType"})
    if (FindSearchField(*E, QString::fromLatin1(Name))) SetProperty(*E, Name, "beliebig");
  // This has to run last, so that a wish such as CostsFrom "1000" replaces the open value set
  // above.
  for (const auto& [Name, Value] : AProps) SetProperty(*E, Name, Value);
  return E;
}

// What every item carries: an accepted marketplace and nothing else.
json BaseItem() {
  // The code "1" has to stay among the fixture's Markets; otherwise every expected match fails on
  // the marketplace row.
  return json{{"platform", "1"}};
}

// The item is taken by value, so the caller's copy stays as it was. A key already present is
// overwritten, as "platform" is by the Marketplace row. AChanges must be a JSON object, because
// key() throws on other values.
json With(json AItem, const json& AChanges) {
  for (auto It = AChanges.begin(); It != AChanges.end(); ++It) AItem[It.key()] = *It;
  return AItem;
}

// Takes the keys away altogether, whatever value they hold; an absent key is a different case from
// "0" or an empty text.
json Without(json AItem, const json& AChanges) {
  for (auto It = AChanges.begin(); It != AChanges.end(); ++It) AItem.erase(It.key());
  return AItem;
}

// The filters of all types share this shape and differ only in the entry class, so the checks
// below are written once.
template <typename C>
using TFilterFn = bool (*)(const TItemReader&, const TSEMarketplaces&, const _TObjectlist<C>&, const ISearchesLookup&,
                           TFilterOutputs&);

// A std::string must not be built from a null pointer, so a row without a key gets a text of its
// own for the messages.
std::string KeyText(const char* AKey) {
  return AKey ? std::string("\"") + AKey + "\"" : std::string("(none)");
}

class FilterKeys : public TTempHomeTest {
protected:
  TFilterTestLookup Lookup;
  // BaseItem's "1" and the Marketplace row's "2" pass because of this set, and its "5" fails
  // because of it.
  TSEMarketplaces Markets{mpMobile, mpAutoScout24};

  // The table has the expected rows, each with its expected key.
  static void ExpectRows(TFilterTable ATable, const std::vector<TKeyRow>& ARows) {
    // Ends this function on a size mismatch, so the loop cannot index past the shorter list. It
    // does not end the test: Run still goes on to the behaviour checks.
    ASSERT_EQ(ATable.size(), ARows.size());
    for (size_t I = 0; I < ARows.size(); ++I) {
      const TFilterCheckDesc& D = ATable[I];
      EXPECT_STREQ(D.Property, ARows[I].Property) << "row " << I;
      // strcmp must not see a null pointer, so two missing keys count as equal first and a single
      // missing one as different.
      const bool SameKey = (D.ItemKey == nullptr && ARows[I].Key == nullptr) ||
                           (D.ItemKey != nullptr && ARows[I].Key != nullptr && std::strcmp(D.ItemKey, ARows[I].Key) == 0);
      EXPECT_TRUE(SameKey) << "row " << I << " (" << ARows[I].Property << ") reads " << KeyText(D.ItemKey)
                           << ", expected " << KeyText(ARows[I].Key);
    }
  }

  template <typename C>
  bool Match(TFilterFn<C> AFilter, const TProps& AWish, const json& AItem) {
    _TObjectlist<C> Entries;
    // The unique_ptr gives the entry up here; from then on only the list holds it.
    Entries.Add(Search<C>(AWish).release());
    TFilterOutputs Out;
    const bool Result = AFilter(TItemReader(AItem), Markets, Entries, Lookup, Out);
    // Checked on each call, also on a rejection: the output has to name the search on a hit and
    // stay 0 otherwise.
    EXPECT_EQ(Out.SearchID, Result ? 1 : 0);
    return Result;
  }

  // Every row's wish rejects the failing item and accepts the meeting one.
  template <typename C>
  void ExpectBehaviour(TFilterFn<C> AFilter, const std::vector<TKeyRow>& ARows) {
    // The item without any value meets every open search.
    EXPECT_TRUE(Match<C>(AFilter, {}, BaseItem()));
    for (const TKeyRow& R : ARows) {
      // Rows of all kinds fail at the same few lines below, so the trace is what tells which row
      // it was.
      SCOPED_TRACE(std::string(R.Property) + " reading " + KeyText(R.Key));
      const json Failing = With(BaseItem(), R.Fail);
      const json Meeting = With(BaseItem(), R.Pass);
      EXPECT_FALSE(Match<C>(AFilter, R.Wish, Failing)) << Failing.dump();
      EXPECT_TRUE(Match<C>(AFilter, R.Wish, Meeting)) << Meeting.dump();
      // Without the wish, the failing item passes: the wish alone rejected it.
      if (!R.Wish.empty()) {
        // The Marketplace row is left out because its failing item is rejected even by an open
        // search.
        EXPECT_TRUE(Match<C>(AFilter, {}, Failing)) << Failing.dump();
      }
      if (R.AbsentPasses) {
        // Derived from the failing item, so the two differ only in the missing keys.
        const json Absent = Without(Failing, R.Fail);
        EXPECT_TRUE(Match<C>(AFilter, R.Wish, Absent)) << Absent.dump();
      }
    }
  }

  template <typename C>
  void Run(TFilterTable ATable, TFilterFn<C> AFilter, const std::vector<TKeyRow>& ARows) {
    ExpectRows(ATable, ARows);
    ExpectBehaviour<C>(AFilter, ARows);
  }
};

// The template argument ties the filter to its entry class at compile time. A table or row list of
// another type would still compile and show up only as failing rows.
TEST_F(FilterKeys, Car) {
  Run<TKFZSearchEntry>(FilterTablePKW(), ValidWithFilterPKW, CarRows());
}

TEST_F(FilterKeys, Tumbril) {
  Run<TTumbrilSearchEntry>(FilterTableTumbril(), ValidWithFilterTumbril, TumbrilRows());
}

// "Kastenwagen" has to map to id "13" among this type's own body types.
TEST_F(FilterKeys, TruckSmall) {
  Run<TTruckSmallSearchEntry>(FilterTableTruckSmall(), ValidWithFilterTruckSmall, TruckRows("Kastenwagen", "13"));
}

// Same rows as the small truck, with the label "Betonmischer" and its id "7".
TEST_F(FilterKeys, TruckBig) {
  Run<TTruckBigSearchEntry>(FilterTableTruckBig(), ValidWithFilterTruckBig, TruckRows("Betonmischer", "7"));
}

TEST_F(FilterKeys, Trailer) {
  Run<TTrailerSearchEntry>(FilterTableTrailer(), ValidWithFilterTrailer, TrailerRows());
}

TEST_F(FilterKeys, Tractor) {
  Run<TTractorSearchEntry>(FilterTableTractor(), ValidWithFilterTractor, TractorRows());
}

TEST_F(FilterKeys, Camper) {
  Run<TCamperSearchEntry>(FilterTableCamper(), ValidWithFilterCamper, CamperRows());
}

TEST_F(FilterKeys, Bike) {
  Run<TBikeSearchEntry>(FilterTableBike(), ValidWithFilterBike, BikeRows());
}

}  // namespace
