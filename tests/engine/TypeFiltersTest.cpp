/*
 * Runs the filter functions of seven vehicle types against hand-built searches and JSON ads, and
 * compares the verdict and the outputs. Search makes an entry with its checks open and then
 * narrows it by named properties, while BaseItem and With make the ad the same way, so a row names
 * little more than the values it is about. RunTable sends such rows one by one through a filter
 * given as a function pointer; RunCommon first tests lists of several searches and then runs the
 * rows shared by the types. TableSizes runs no filter and looks at the check tables themselves.
 */
#include "FilterTestLookup.h"

#include "engine/KTV.Data.Filter.Types.h"
#include "core/KTV.Defines.Searches.Bike.h"
#include "core/KTV.Defines.Searches.Camper.h"
#include "core/KTV.Defines.Searches.Tractor.h"
#include "core/KTV.Defines.Searches.Trailer.h"
#include "core/KTV.Defines.Searches.TruckBig.h"
#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "core/KTV.Defines.Searches.Tumbril.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using enum TFilterCheckKind;

namespace {

using nlohmann::json;
using TProps = std::vector<std::pair<const char*, const char*>>;

// A search of class C with every check open, then the named properties.
template <typename C>
std::unique_ptr<C> Search(int32_t AID, const TProps& AProps = {}) {
  // The defaults let a plain item match, so a case has to name just the wish it is about. The
  // caller owns the entry until it calls release() on the returned pointer.
  auto E = std::make_unique<C>();
  E->ID = AID;
  // The make and the model are opened by "Alle", in this spelling. The shared rows show that
  // "alle" in small letters is taken as a pattern instead, so a different case here would close
  // the search to BaseItem.
  E->CarLabel = QStringLiteral("Alle");
  E->Model = QStringLiteral("Alle");
  // These six are set through plain pointers, so each class used for C must have them as QString
  // members or the template does not compile.
  for (QString* P : {&E->CostsFrom, &E->CostsTo, &E->ConstructionYearFrom, &E->ConstructionYearTo, &E->KilometerFrom,
                     &E->KilometerTo})
    *P = QStringLiteral("beliebig");
  // Which of these names a class knows depends on C. FindSearchField is asked first, so a name the
  // class lacks is skipped and one list serves the seven types.
  for (const char* Name : {"Category", "Fuel", "Color", "Gear", "Axes", "PowerFrom", "PowerTo", "TotalWeightFrom",
                           "TotalWeightTo", "CapacityFrom", "CapacityTo", "EmissionClass"})
    if (FindSearchField(*E, QString::fromLatin1(Name))) SetProperty(*E, Name, "beliebig");
  // Applied last so that a case can replace an open default: {"Category", ""} turns the "beliebig"
  // set above into an empty text. In the opposite order the defaults would overwrite the wish
  // under test.
  for (const auto& [Name, Value] : AProps) SetProperty(*E, Name, Value);
  return E;
}

// Platform "1" lies inside the accepted marketplaces of the fixture. Price, axes, weight, build
// and the flags are left out on purpose, so rows that use this item unchanged show how a check
// treats an absent value.
json BaseItem() {
  return json{{"platform", "1"}, {"manufacturer", "Krone"}, {"carlabel", "Krone Profi Liner"}};
}

// Works on its own copy of the item, taken by value, so one base can serve many rows. A null in
// AChanges removes the key, and any other value adds the key or replaces the one there. The braces
// at the call sites become a JSON object because each inner pair starts with a string.
json With(json AItem, const json& AChanges) {
  for (auto It = AChanges.begin(); It != AChanges.end(); ++It) {
    // Null has to mean removal here: storing it would leave the key present with a null value,
    // which is a different input from an absent key.
    if (It->is_null())
      AItem.erase(It.key());
    else
      AItem[It.key()] = *It;
  }
  return AItem;
}

// An item AKm kilometres north of (48, 11).
json AtDistance(double AKm) {
  // The distance along a meridian is radius times angle, so dividing by 6380 gives radians and the
  // rest turns them into degrees. For 55 km that is 55 / 6380 = 0.00862 rad = 0.494 degrees, a
  // latitude of about 48.494. The longitude stays at 11, so no cosine factor is needed.
  const double Lat = 48.0 + AKm / 6380.0 * 180.0 / M_PI;
  // Seventeen significant digits carry a double through text without loss, so rows close to the
  // radius limit are not moved by rounding.
  return With(BaseItem(), {{"lat", QString::number(Lat, 'g', 17).toStdString()}, {"lon", "11.0"}});
}

// Stands in for an item where the filter has no reason to look at one. Reading a value through
// Text raises EItemValueError with the key in its message, so an unwanted read can be traced to
// its key.
class TThrowingReader : public TItemReader {
public:
  TThrowingReader() : TItemReader(FEmpty) {}
  QString Text(const char* AKey) const override {
    throw EItemValueError(QStringLiteral("read of ") + QString::fromUtf8(AKey));
  }

private:
  json FEmpty = json::object();
};

// One row of a table: the wishes that differ from an open search, the ad, and whether the two
// should match. The texts are kept as bare pointers, which is enough for the string literals used
// in the tables.
struct TTypeCase {
  // Printed when the row fails. The rows run in one loop under one test name, so this text is what
  // tells them apart.
  const char* Name;
  // Handed to Search as they stand, so the names must be property names of the search class, such
  // as "CostsTo", and not item keys such as "price".
  TProps Props;
  json Item;
  bool Expected;
};

// The common signature of the filters under test. Since it depends on C, passing a filter together
// with the search class of another type is a compile error, not a wrong result.
template <typename C>
using TFilterFn = bool (*)(const TItemReader&, const TSEMarketplaces&, const _TObjectlist<C>&, const ISearchesLookup&,
                           TFilterOutputs&);

// Fixture that holds what a filter call needs besides the search and the item, and the two drivers
// the tests share.
class TypeFilters : public TTempHomeTest {
protected:
  // Passed to each filter call as its ISearchesLookup.
  TFilterTestLookup Lookup;
  // The accepted marketplaces. An item with platform "1" gets through, while the shared row with
  // platform "5" is turned away although its search is fully open.
  TSEMarketplaces Markets{mpMobile, mpAutoScout24};

  template <typename C>
  void RunTable(TFilterFn<C> AFilter, const std::vector<TTypeCase>& ACases) {
    // Each row gets its own list and its own outputs, so a result left over from one row cannot
    // make the next one pass.
    for (const TTypeCase& Case : ACases) {
      _TObjectlist<C> Entries;
      // release() ends the ownership of the unique_ptr. With get() in its place the entry would be
      // deleted at the end of this statement while the list still pointed to it.
      Entries.Add(Search<C>(1, Case.Props).release());
      TFilterOutputs Out;
      // A marker that no search here has as its ID. It makes a write to the outputs visible even
      // when the filter returns false.
      Out.SearchID = -7;
      const bool Result = AFilter(TItemReader(Case.Item), Markets, Entries, Lookup, Out);
      EXPECT_EQ(Result, Case.Expected) << C().ClassName().toStdString() << ": " << Case.Name;
      // Tests the outputs along with the verdict: a hit must report the ID 1 given above, and a
      // miss must leave the marker -7 alone.
      EXPECT_EQ(Out.SearchID, Case.Expected ? 1 : -7) << Case.Name;
    }
  }

  // What all seven share.
  template <typename C>
  void RunCommon(TFilterFn<C> AFilter, bool AHasGear, bool AHasAxes) {
    // A temporary entry supplies the class name for the trace, so a failure in these shared checks
    // tells which of the types it came from. AHasGear and AHasAxes decide further down whether the
    // gear and axes rows are added.
    const std::string Type = C().ClassName().toStdString();
    SCOPED_TRACE(Type);
    // Fixes the arguments that stay the same, leaving the list, the item and the outputs to vary.
    // The outputs are passed by reference so that a block can preset them and look for changes
    // afterwards.
    auto Run = [&](const _TObjectlist<C>& AEntries, const json& AItem, TFilterOutputs& AOut) {
      return AFilter(TItemReader(AItem), Markets, AEntries, Lookup, AOut);
    };

    // Positions 2 and 5 match: the later one gives the outputs.
    {
      _TObjectlist<C> Entries;
      // The IDs run from 100 to 106, so the two matching positions are 102 and 105. The searches
      // around them ask for "Schmitz", which BaseItem does not contain, so both a stop at the
      // first hit and a blind take of the last entry give a wrong ID.
      for (int I = 0; I < 7; ++I)
        Entries.Add(Search<C>(100 + I, {{"CarLabel", (I == 2 || I == 5) ? "Krone" : "Schmitz"}}).release());
      // The two matching searches carry different settings: notification and colour on 105, direct
      // call on 102. That way the outputs show which of them they came from.
      Entries.Items(5)->DoEmailNotify = true;
      Entries.Items(5)->HighlightColor = 0xFF00FF00u;
      Entries.Items(2)->DoDirectCall = true;
      TFilterOutputs Out;
      EXPECT_TRUE(Run(Entries, BaseItem(), Out));
      EXPECT_EQ(Out.SearchID, 105);
      EXPECT_TRUE(Out.DoEmailNotify);
      // Search 102 matched too and wants a direct call. False here proves that the later match
      // replaces the outputs as a whole and does not merge them with those of the earlier one.
      EXPECT_FALSE(Out.DoDirectCall);
      EXPECT_EQ(Out.HighlightColor, 0xFF00FF00u);
    }
    // No match, and an empty list (which reads nothing): outputs untouched.
    {
      _TObjectlist<C> Entries;
      Entries.Add(Search<C>(1, {{"CarLabel", "Schmitz"}}).release());
      TFilterOutputs Out;
      // Values that differ from what a match would write: the search below has ID 1 and no app
      // notification set, so both fields would reveal a write.
      Out.SearchID = 77;
      Out.DoAppNotify = true;
      EXPECT_FALSE(Run(Entries, BaseItem(), Out));
      EXPECT_EQ(Out.SearchID, 77);
      EXPECT_TRUE(Out.DoAppNotify);
      _TObjectlist<C> Empty;
      // With no search to test there is nothing to read from the item, so even a reader that
      // raises must do no harm. Out is used again without a reset, so the 77 below covers this
      // call as well.
      EXPECT_FALSE(AFilter(TThrowingReader(), Markets, Empty, Lookup, Out));
      EXPECT_EQ(Out.SearchID, 77);
    }
    // A broken search fails alone; a later (or earlier) matching search still wins.
    for (const TProps& Broken : std::vector<TProps>{{{"TextSearch", "{\"type\":0, oops"}},
                                                     {{"TextSearch", R"({"type":0,"count":2,"cases":[{"value":"krone"}]})"}},
                                                     {{"TextSearch", "krone ("}},
                                                     {{"CarLabel", "Krone ("}},
                                                     {{"Model", "Profi ("}},
                                                     {{"Model", "REGEXP('(Profi')"}}}) {
      // The broken texts are cut-off JSON, JSON whose count of 2 does not fit its single case, and
      // patterns with an unbalanced parenthesis. Here the broken search comes first: if its error
      // ended the walk, the open search 2 would never be reached.
      _TObjectlist<C> Entries;
      Entries.Add(Search<C>(1, Broken).release());
      Entries.Add(Search<C>(2).release());
      TFilterOutputs Out;
      // The broken text is printed with a failure, since the loop gives the inputs no names.
      EXPECT_TRUE(Run(Entries, BaseItem(), Out)) << Broken[0].second;
      EXPECT_EQ(Out.SearchID, 2) << Broken[0].second;
      // The order is turned round because the later match wins. In the first list a broken search
      // wrongly counted as a hit would be hidden by search 2; here it would show up as ID 4
      // instead of 3.
      _TObjectlist<C> Reversed;
      Reversed.Add(Search<C>(3).release());
      Reversed.Add(Search<C>(4, Broken).release());
      TFilterOutputs Out2;
      EXPECT_TRUE(Run(Reversed, BaseItem(), Out2)) << Broken[0].second;
      EXPECT_EQ(Out2.SearchID, 3) << Broken[0].second;
    }

    // Shared rows with one rule each. "Beliebig" opens a check in any of the spellings tried, but
    // "alle" is a pattern: it misses "Krone Profi Liner" and hits "Alleskönner" regardless of
    // case. An empty category is not open and rejects. A wished flag fails on "0" and passes on
    // "1" or when the key is absent. An unreadable platform counts as 1, and the underscore in
    // "Profi_Liner" matches the blank in the ad.
    std::vector<TTypeCase> Cases = {
        {"Beliebig upper price is open", {{"CostsTo", "Beliebig"}}, With(BaseItem(), {{"price", "100"}}), true},
        {"BELIEBIG registration is open", {{"ConstructionYearFrom", "BELIEBIG"}}, BaseItem(), true},
        {"Beliebig category is open", {{"Category", "Beliebig"}}, With(BaseItem(), {{"build", "99"}}), true},
        {"alle in small letters is a pattern", {{"CarLabel", "alle"}}, BaseItem(), false},
        {"alle in small letters is a pattern (hit)", {{"CarLabel", "alle"}},
         With(BaseItem(), {{"manufacturer", "Alleskönner"}}), true},
        {"empty category rejects", {{"Category", ""}}, With(BaseItem(), {{"build", ""}}), false},
        {"dealer needs 2", {{"Offeror", "ofDealer"}}, With(BaseItem(), {{"offeror", "2"}}), true},
        {"dealer rejects 1", {{"Offeror", "ofDealer"}}, With(BaseItem(), {{"offeror", "1"}}), false},
        {"only accident vehicles", {{"CrashCars", "ccOnlyShow"}}, With(BaseItem(), {{"usagestate", "3"}}), true},
        {"only accident vehicles, other state", {{"CrashCars", "ccOnlyShow"}}, With(BaseItem(), {{"usagestate", "1"}}),
         false},
        {"no accident vehicles", {{"CrashCars", "ccDontShow"}}, With(BaseItem(), {{"usagestate", "3"}}), false},
        {"VAT 0 rejects", {{"IsMwSt", "1"}}, With(BaseItem(), {{"isvat", "0"}}), false},
        {"VAT 1 passes", {{"IsMwSt", "1"}}, With(BaseItem(), {{"isvat", "1"}}), true},
        {"VAT absent passes", {{"IsMwSt", "1"}}, BaseItem(), true},
        {"marketplace not accepted", {}, With(BaseItem(), {{"platform", "5"}}), false},
        {"marketplace junk is 1", {}, With(BaseItem(), {{"platform", "x"}}), true},
        {"plain text condition", {{"TextSearch", "profi"}}, BaseItem(), true},
        {"plain text condition fails", {{"TextSearch", "mega"}}, BaseItem(), false},
        {"one-text model", {{"CarLabel", "Krone"}, {"Model", "Profi_Liner"}}, BaseItem(), true},
        {"one-text model fails", {{"CarLabel", "Krone"}, {"Model", "Mega"}}, BaseItem(), false},
        {"country list", {{"Country", "Deutschland;Österreich"}}, With(BaseItem(), {{"countrycode", "D"}}), true},
        {"country list rejects", {{"Country", "Deutschland;Österreich"}}, With(BaseItem(), {{"countrycode", "CH"}}),
         false},
    };
    // Two texts are special for the gear: "beliebig" in any case leaves it open, and
    // "Schaltgetriebe" asks for "2". The open row uses gear "7", a value neither of the other
    // wishes would take.
    if (AHasGear) {
      Cases.push_back({"Beliebig gear is open", {{"Gear", "Beliebig"}}, With(BaseItem(), {{"gear", "7"}}), true});
      Cases.push_back({"Schaltgetriebe needs 2", {{"Gear", "Schaltgetriebe"}}, With(BaseItem(), {{"gear", "2"}}), true});
      Cases.push_back({"Schaltgetriebe rejects 1", {{"Gear", "Schaltgetriebe"}}, With(BaseItem(), {{"gear", "1"}}),
                       false});
      Cases.push_back({"other gear needs 1", {{"Gear", "Automatik"}}, With(BaseItem(), {{"gear", "1"}}), true});
      // An empty gear is treated like any other text that is not "Schaltgetriebe" and so asks for
      // "1". This differs from an empty category, which matches nothing.
      Cases.push_back({"empty gear needs 1", {{"Gear", ""}}, With(BaseItem(), {{"gear", "2"}}), false});
      Cases.push_back({"empty gear passes 1", {{"Gear", ""}}, With(BaseItem(), {{"gear", "1"}}), true});
    }
    // The wish "2" is compared as text, so "02" fails although it is the same number, and an
    // absent value fails too.
    if (AHasAxes) {
      Cases.push_back({"Beliebig axes is open", {{"Axes", "Beliebig"}}, BaseItem(), true});
      Cases.push_back({"axes 2 exact", {{"Axes", "2"}}, With(BaseItem(), {{"axes", "2"}}), true});
      Cases.push_back({"axes 2 rejects 02", {{"Axes", "2"}}, With(BaseItem(), {{"axes", "02"}}), false});
      Cases.push_back({"axes 2 rejects absent", {{"Axes", "2"}}, BaseItem(), false});
      // A wish that is neither open nor "2" means more than three axes, which is why "4" passes
      // and "3" does not.
      Cases.push_back({"more axes passes 4", {{"Axes", "mehr als 3"}}, With(BaseItem(), {{"axes", "4"}}), true});
      Cases.push_back({"more axes rejects 3", {{"Axes", "mehr als 3"}}, With(BaseItem(), {{"axes", "3"}}), false});
    }
    // Run after the list checks. Because each row leaves the remaining checks open, a failing row
    // points at the wish it names.
    RunTable<C>(AFilter, Cases);
  }
};

// The two flags are gear and then axes, in that order. Trailer and camper get neither set of rows,
// the tumbril axes alone, the bike gear alone, and the two trucks and the tractor both.
TEST_F(TypeFilters, Common) {
  RunCommon<TTumbrilSearchEntry>(ValidWithFilterTumbril, false, true);
  RunCommon<TTruckSmallSearchEntry>(ValidWithFilterTruckSmall, true, true);
  RunCommon<TTruckBigSearchEntry>(ValidWithFilterTruckBig, true, true);
  RunCommon<TTrailerSearchEntry>(ValidWithFilterTrailer, false, false);
  RunCommon<TTractorSearchEntry>(ValidWithFilterTractor, true, true);
  RunCommon<TCamperSearchEntry>(ValidWithFilterCamper, false, false);
  RunCommon<TBikeSearchEntry>(ValidWithFilterBike, true, false);
}

// Adds what the shared rows leave out for this type. The weight wish is in tonnes and the ad in
// kilograms: "3.5 t" becomes 3500, so 3500 passes as a lower bound and 3499 fails. An upper bound
// lets an ad without a weight through. "Tandem" as an axes wish works like "more than 3", so 4
// passes while 3, 0 and an absent value fail.
TEST_F(TypeFilters, Tumbril) {
  // REGEXP('(kipper|koffer) 3') must give the pattern (kipper|koffer) 3, which hits "Koffer 3000"
  // and misses "Kipper 2000". The model "Tandem" needs the word to end there, so "Tandemachser"
  // fails. A radius of 50 km has some tolerance: 54 km passes and 55 km does not. It takes no part
  // when the country is "beliebig", so 300 km passes there. As a lower bound, "2015" admits
  // 03/2015, and "01.05.2015" turns away 04/2015.
  RunTable<TTumbrilSearchEntry>(
      ValidWithFilterTumbril,
      {
          {"axes 2 against 2", {{"Axes", "2"}}, With(BaseItem(), {{"axes", "2"}}), true},
          {"axes 2 against 1", {{"Axes", "2"}}, With(BaseItem(), {{"axes", "1"}}), false},
          {"axes 2 against absent", {{"Axes", "2"}}, BaseItem(), false},
          {"other axes against 4", {{"Axes", "Tandem"}}, With(BaseItem(), {{"axes", "4"}}), true},
          {"other axes against 3", {{"Axes", "Tandem"}}, With(BaseItem(), {{"axes", "3"}}), false},
          {"other axes against 0", {{"Axes", "Tandem"}}, With(BaseItem(), {{"axes", "0"}}), false},
          {"other axes against absent", {{"Axes", "Tandem"}}, BaseItem(), false},
          {"weight from 3.5 t against 3500", {{"TotalWeightFrom", "3.5 t"}}, With(BaseItem(), {{"overallweight", "3500"}}),
           true},
          {"weight from 3.5 t against 3499", {{"TotalWeightFrom", "3.5 t"}}, With(BaseItem(), {{"overallweight", "3499"}}),
           false},
          {"weight to 3.5 t without a weight", {{"TotalWeightTo", "3.5 t"}}, BaseItem(), true},
          {"REGEXP model", {{"Model", "REGEXP('kipper|koffer')"}},
           With(BaseItem(), {{"carlabel", "Humbaur Koffer HKA"}}), true},
          {"REGEXP model fails", {{"Model", "REGEXP('kipper|koffer')"}}, BaseItem(), false},
          // The closing parenthesis, not the first one, is dropped.
          {"REGEXP model with a group", {{"Model", "REGEXP('(kipper|koffer) 3')"}},
           With(BaseItem(), {{"carlabel", "Humbaur Koffer 3000"}}), true},
          {"REGEXP model with a group fails", {{"Model", "REGEXP('(kipper|koffer) 3')"}},
           With(BaseItem(), {{"carlabel", "Humbaur Kipper 2000"}}), false},
          // Any make with a model: the model alone is the pattern.
          {"make Alle with a model", {{"CarLabel", "Alle"}, {"Model", "Tandem"}},
           With(BaseItem(), {{"carlabel", "Pkw-Anhänger Tandem 2000"}}), true},
          {"make Alle with a model fails", {{"CarLabel", "Alle"}, {"Model", "Tandem"}},
           With(BaseItem(), {{"carlabel", "Pkw-Anhänger Tandemachser"}}), false},
          {"category Kipper", {{"Category", "Dreiseitenkipper;Koffer"}}, With(BaseItem(), {{"build", "12"}}), true},
          {"category Kipper fails", {{"Category", "Dreiseitenkipper;Koffer"}}, With(BaseItem(), {{"build", "13"}}),
           false},
          {"Beliebig lower price is open", {{"CostsFrom", "Beliebig"}}, With(BaseItem(), {{"price", "-5"}}), true},
          {"crane flag", {{"HasCrane", "1"}}, With(BaseItem(), {{"hascrane", "0"}}), false},
          {"liftgate flag", {{"HasLiftgate", "1"}}, With(BaseItem(), {{"hasliftgate", "1"}}), true},
          {"ABS flag", {{"HasABS", "1"}}, With(BaseItem(), {{"hasabs", "0"}}), false},
          {"Country beliebig switches the radius off",
           {{"Country", "beliebig"}, {"PostalCode", "80331"}, {"PostalRadius", "50 km"}, {"Lat", "48"}, {"Lon", "11"}},
           AtDistance(300), true},
          {"radius 50 km rejects 55 km",
           {{"Country", "Deutschland"}, {"PostalCode", "80331"}, {"PostalRadius", "50 km"}, {"Lat", "48"}, {"Lon", "11"}},
           With(AtDistance(55), {{"countrycode", "DE"}}), false},
          {"radius 50 km passes 54 km",
           {{"Country", "Deutschland"}, {"PostalCode", "80331"}, {"PostalRadius", "50 km"}, {"Lat", "48"}, {"Lon", "11"}},
           With(AtDistance(54), {{"countrycode", "DE"}}), true},
          {"registration year bound", {{"ConstructionYearFrom", "2015"}}, With(BaseItem(), {{"constructionyear", "03/2015"}}),
           true},
          {"registration German date bound", {{"ConstructionYearFrom", "01.05.2015"}},
           With(BaseItem(), {{"constructionyear", "04/2015"}}), false},
      });
}

// For vans an emission wish is a minimum: "Euro 5" takes class 6, refuses 4, and also refuses an
// ad that gives no class. The fuel list needs one hit, so "Benzin;Diesel" takes fuel "2", while an
// empty list takes nothing.
TEST_F(TypeFilters, TruckSmall) {
  // Upper bounds include their own value: "7.5 t" admits 7500 and refuses 7501. Category names are
  // resolved per type, so "Betonmischer" finds nothing among the vans and rejects build 7, the
  // same pair the big truck accepts. The hitch row leaves its key out and passes, as absent flags
  // do.
  RunTable<TTruckSmallSearchEntry>(
      ValidWithFilterTruckSmall,
      {
          {"fuel empty rejects", {{"Fuel", ""}}, With(BaseItem(), {{"fuel", "2"}}), false},
          {"fuel Diesel", {{"Fuel", "Benzin;Diesel"}}, With(BaseItem(), {{"fuel", "2"}}), true},
          // The van's axes wish is tested like the truck's.
          {"van axes 2 against 2", {{"Axes", "2"}}, With(BaseItem(), {{"axes", "2"}}), true},
          {"van axes 2 against 3", {{"Axes", "2"}}, With(BaseItem(), {{"axes", "3"}}), false},
          {"emission Euro 5 against 6", {{"EmissionClass", "Euro 5"}}, With(BaseItem(), {{"emissionclass", "6"}}), true},
          {"emission Euro 5 against 4", {{"EmissionClass", "Euro 5"}}, With(BaseItem(), {{"emissionclass", "4"}}), false},
          {"emission Euro 5 against absent", {{"EmissionClass", "Euro 5"}}, BaseItem(), false},
          {"weight to 7.5 t against 7500", {{"TotalWeightTo", "7.5 t"}}, With(BaseItem(), {{"overallweight", "7500"}}),
           true},
          {"weight to 7.5 t against 7501", {{"TotalWeightTo", "7.5 t"}}, With(BaseItem(), {{"overallweight", "7501"}}),
           false},
          {"power from 75 kW", {{"PowerFrom", "75 kW (102 PS)"}}, With(BaseItem(), {{"power", "74"}}), false},
          {"kilometre to", {{"KilometerTo", "100000"}}, With(BaseItem(), {{"kilometer", "100001"}}), false},
          {"category of vans", {{"Category", "Kastenwagen"}}, With(BaseItem(), {{"build", "13"}}), true},
          {"category of trucks is unknown here", {{"Category", "Betonmischer"}}, With(BaseItem(), {{"build", "7"}}),
           false},
          {"air condition flag", {{"HasAirCondition", "1"}}, With(BaseItem(), {{"hasaircondition", "0"}}), false},
          {"all-wheel flag", {{"HasAllWheel", "1"}}, With(BaseItem(), {{"hasallwheel", "0"}}), false},
          {"hitch flag", {{"HasHitch", "1"}}, BaseItem(), true},
      });
}

// Repeats the van's weight and emission limits, because this type has a check table of its own and
// a change to one need not reach the other.
TEST_F(TypeFilters, TruckBig) {
  // "Betonmischer" with build "7" is the counterpart of the van row that rejects the same values.
  // Together they show that the category names belong to the vehicle type.
  RunTable<TTruckBigSearchEntry>(
      ValidWithFilterTruckBig,
      {
          {"axes 2 rejects 02", {{"Axes", "2"}}, With(BaseItem(), {{"axes", "02"}}), false},
          {"axes 2 passes 2", {{"Axes", "2"}}, With(BaseItem(), {{"axes", "2"}}), true},
          {"emission Euro 5 against 6", {{"EmissionClass", "Euro 5"}}, With(BaseItem(), {{"emissionclass", "6"}}), true},
          {"emission Euro 5 against 4", {{"EmissionClass", "Euro 5"}}, With(BaseItem(), {{"emissionclass", "4"}}), false},
          {"weight to 7.5 t against 7500", {{"TotalWeightTo", "7.5 t"}}, With(BaseItem(), {{"overallweight", "7500"}}),
           true},
          {"weight to 7.5 t against 7501", {{"TotalWeightTo", "7.5 t"}}, With(BaseItem(), {{"overallweight", "7501"}}),
           false},
          {"category of trucks", {{"Category", "Betonmischer"}}, With(BaseItem(), {{"build", "7"}}), true},
          {"crane flag", {{"HasCrane", "1"}}, With(BaseItem(), {{"hascrane", "0"}}), false},
      });
}

// The first row matters for what its item lacks: without mileage, power, fuel and gear it still
// has to match on its category alone.
TEST_F(TypeFilters, Trailer) {
  // "12 t" stands for 12000, so 12000 passes the lower bound and 11999 does not. The price bound
  // is tested one above its limit, with 20001 against 20000.
  RunTable<TTrailerSearchEntry>(
      ValidWithFilterTrailer,
      {
          // No mileage, power, fuel or gear checks: an item without them matches.
          {"item without kilometre, power, fuel, gear", {{"Category", "Tieflader"}},
           With(BaseItem(), {{"build", "18"}}), true},
          {"weight from", {{"TotalWeightFrom", "12 t"}}, With(BaseItem(), {{"overallweight", "11999"}}), false},
          {"weight from passes", {{"TotalWeightFrom", "12 t"}}, With(BaseItem(), {{"overallweight", "12000"}}), true},
          {"ABS flag", {{"HasABS", "1"}}, With(BaseItem(), {{"hasabs", "0"}}), false},
          {"price to", {{"CostsTo", "20000"}}, With(BaseItem(), {{"price", "20001"}}), false},
      });
}

// An emission label without a digit, such as "keine Angabe", sets no minimum, so it passes even
// for an ad without a class. "4 Achsen" is not read as the number 4 but takes the path for more
// than three axes.
TEST_F(TypeFilters, Tractor) {
  // The search property and the item key may be spelled differently, as with HasHydraulic and
  // "hashydraulics". In the last row the ad lies 60 km away and the wish says 50 km, yet it passes
  // because the radius is not applied for Österreich.
  RunTable<TTractorSearchEntry>(
      ValidWithFilterTractor,
      {
          {"axes 2 rejects 02", {{"Axes", "2"}}, With(BaseItem(), {{"axes", "02"}}), false},
          {"other axes passes 4", {{"Axes", "4 Achsen"}}, With(BaseItem(), {{"axes", "4"}}), true},
          {"other axes rejects absent", {{"Axes", "4 Achsen"}}, BaseItem(), false},
          {"weight from 18 t against 18000", {{"TotalWeightFrom", "18 t"}}, With(BaseItem(), {{"overallweight", "18000"}}),
           true},
          {"weight from 18 t against 17999", {{"TotalWeightFrom", "18 t"}}, With(BaseItem(), {{"overallweight", "17999"}}),
           false},
          {"emission label without digits passes", {{"EmissionClass", "keine Angabe"}}, BaseItem(), true},
          {"emission Euro 5 against 4", {{"EmissionClass", "Euro 5"}}, With(BaseItem(), {{"emissionclass", "4"}}), false},
          {"category", {{"Category", "Schwerlast"}}, With(BaseItem(), {{"build", "3"}}), true},
          {"hydraulics flag", {{"HasHydraulic", "1"}}, With(BaseItem(), {{"hashydraulics", "0"}}), false},
          {"compressor flag", {{"HasCompressor", "1"}}, With(BaseItem(), {{"hascompressor", "1"}}), true},
          {"radius off for Österreich",
           {{"Country", "Österreich"}, {"PostalCode", "80331"}, {"PostalRadius", "50 km"}, {"Lat", "48"}, {"Lon", "11"}},
           With(AtDistance(60), {{"countrycode", "AT"}}), true},
      });
}

// Covers the comfort flags of the camper. HasSpeedControl is answered by the item key
// "hastempomat", and the wish fails on an explicit "0" but not on an absent key.
TEST_F(TypeFilters, Camper) {
  // Colour and fuel follow the rule for lists: one hit is enough, as with "Schwarz;Weiss" against
  // color "12", and an empty text rejects whether the ad gives a value or not.
  RunTable<TCamperSearchEntry>(
      ValidWithFilterCamper,
      {
          // The radius is off for a country other than Deutschland: only the country counts.
          {"Österreich with a radius checks only the country",
           {{"Country", "Österreich"}, {"PostalCode", "80331"}, {"PostalRadius", "50 km"}, {"Lat", "48"}, {"Lon", "11"}},
           With(AtDistance(60), {{"countrycode", "AT"}}), true},
          {"speed control 0", {{"HasSpeedControl", "1"}}, With(BaseItem(), {{"hastempomat", "0"}}), false},
          {"speed control 1", {{"HasSpeedControl", "1"}}, With(BaseItem(), {{"hastempomat", "1"}}), true},
          {"speed control absent", {{"HasSpeedControl", "1"}}, BaseItem(), true},
          {"seat heating 0", {{"HasSeatHeating", "1"}}, With(BaseItem(), {{"hasseatheating", "0"}}), false},
          {"colour empty rejects", {{"Color", ""}}, With(BaseItem(), {{"color", "9"}}), false},
          {"colour list", {{"Color", "Schwarz;Weiss"}}, With(BaseItem(), {{"color", "12"}}), true},
          {"fuel empty rejects", {{"Fuel", ""}}, BaseItem(), false},
          {"category", {{"Category", "Alkoven"}}, With(BaseItem(), {{"build", "1"}}), true},
          // The metallic wish is tested.
          {"metallic wish, 0", {{"IsMetallic", "1"}}, With(BaseItem(), {{"ismetallic", "0"}}), false},
          {"metallic wish, 1", {{"IsMetallic", "1"}}, With(BaseItem(), {{"ismetallic", "1"}}), true},
          {"metallic wish, absent", {{"IsMetallic", "1"}}, BaseItem(), true},
      });
}

// The radius rows are the opposite of those for camper and tractor: 60 km with Österreich passes
// there and fails here, and even "beliebig" does not switch the radius off. The tolerance is the
// same, since 54 km still passes a wish of 50 km.
TEST_F(TypeFilters, Bike) {
  // Both capacity bounds are compared with the item key "ccm" and include their own value on the
  // lower side: from 125 takes 125 and refuses 124. To 600 refuses 601. The starter and catalyser
  // wishes again use item keys spelled differently from the properties.
  RunTable<TBikeSearchEntry>(
      ValidWithFilterBike,
      {
          // The radius applies whatever Country holds.
          {"Österreich with 50 km rejects 60 km",
           {{"Country", "Österreich"}, {"PostalCode", "80331"}, {"PostalRadius", "50 km"}, {"Lat", "48"}, {"Lon", "11"}},
           With(AtDistance(60), {{"countrycode", "AT"}}), false},
          {"Österreich with 50 km passes 54 km",
           {{"Country", "Österreich"}, {"PostalCode", "80331"}, {"PostalRadius", "50 km"}, {"Lat", "48"}, {"Lon", "11"}},
           With(AtDistance(54), {{"countrycode", "AT"}}), true},
          {"beliebig with 50 km rejects 60 km",
           {{"Country", "beliebig"}, {"PostalCode", "80331"}, {"PostalRadius", "50 km"}, {"Lat", "48"}, {"Lon", "11"}},
           AtDistance(60), false},
          {"capacity from 125 against 124", {{"CapacityFrom", "125"}, {"CapacityTo", "beliebig"}},
           With(BaseItem(), {{"ccm", "124"}}), false},
          {"capacity from 125 against 125", {{"CapacityFrom", "125"}, {"CapacityTo", "beliebig"}},
           With(BaseItem(), {{"ccm", "125"}}), true},
          {"capacity to 600", {{"CapacityTo", "600"}}, With(BaseItem(), {{"ccm", "601"}}), false},
          {"catalyser flag", {{"HasCatalyser", "1"}}, With(BaseItem(), {{"hascatalyzer", "0"}}), false},
          {"kick starter flag", {{"HasKickStarter", "1"}}, With(BaseItem(), {{"haskickstarter", "0"}}), false},
          {"electric starter flag", {{"HasElectroStarter", "1"}}, With(BaseItem(), {{"haselectricstarter", "0"}}),
           false},
          {"category", {{"Category", "Chopper/Cruiser"}}, With(BaseItem(), {{"build", "2"}}), true},
          // The gear and metallic wishes are tested.
          {"gear wish Schaltgetriebe, 2", {{"Gear", "Schaltgetriebe"}}, With(BaseItem(), {{"gear", "2"}}), true},
          {"gear wish Schaltgetriebe, 1", {{"Gear", "Schaltgetriebe"}}, With(BaseItem(), {{"gear", "1"}}), false},
          {"metallic wish, 0", {{"IsMetallic", "1"}}, With(BaseItem(), {{"ismetallic", "0"}}), false},
          {"metallic wish, absent", {{"IsMetallic", "1"}}, BaseItem(), true},
      });
}

// Pins the length and a few positions of the check tables. A check that is added, dropped or moved
// shows up here even if no row above happens to notice the change, so these numbers have to follow
// a deliberate change.
TEST_F(TypeFilters, TableSizes) {
  EXPECT_EQ(FilterTableTumbril().size(), 20u);
  EXPECT_EQ(FilterTableTruckSmall().size(), 30u);
  EXPECT_EQ(FilterTableTruckBig().size(), 30u);
  EXPECT_EQ(FilterTableTrailer().size(), 17u);
  EXPECT_EQ(FilterTableTractor().size(), 28u);
  EXPECT_EQ(FilterTableCamper().size(), 25u);
  EXPECT_EQ(FilterTableBike().size(), 28u);
  // The truck's axes check sits right after the usage state; the motorcycle's radius before its country list.
  EXPECT_EQ(FilterTableTruckBig()[18].Kind, ckUsageState);
  // Indexes count from 0, so this is the twentieth check. A check inserted anywhere before it
  // would shift both positions and fail these lines, although the length alone would not tell
  // where it went.
  EXPECT_EQ(FilterTableTruckBig()[19].Kind, ckAxes);
  EXPECT_EQ(FilterTableBike()[2].Kind, ckPostalRadius);
  EXPECT_EQ(FilterTableBike()[3].Kind, ckCountry);
  // Fixes the camper's make at position 5 and an ID list check at 7, which leaves exactly one
  // check between the two.
  EXPECT_EQ(FilterTableCamper()[5].Kind, ckMake);
  EXPECT_EQ(FilterTableCamper()[7].Kind, ckToIDList);
}

}  // namespace
