/*
 * Describes how a car offer is tested against car searches, as a constant table of check rows, and
 * runs that table over a search list. Each row pairs a getter on the search entry with the item
 * key it is compared to, plus the conversion, open-value rule and bound side the check kind needs.
 * The three ValidWithFilterPKW overloads differ only in how item and lookup arrive: the JSON forms
 * wrap them and end in the TItemReader form, which hands the table and the collected entries to
 * the parallel filter.
 */
#include "engine/KTV.Data.Filter.Tables.h"

#include "engine/KTV.Data.Searches.h"
#include "core/KTV.Defines.Searches.KFZ.h"

#include <array>
#include <vector>

using enum TFilterCheckKind;

namespace {

using E = TKFZSearchEntry;

// The conversion, open-value rule and bound keep the descriptor's defaults, so a flag row cannot
// carry an "any" text; the wish is a plain yes or no read through AGetter.
constexpr TFilterCheckDesc Flag(const char* AProperty, TSearchFlagGetter AGetter, const char* AKey) {
  TFilterCheckDesc D{ckFlag, AProperty};
  D.Flag = AGetter;
  D.ItemKey = AKey;
  return D;
}

// The defaults describe a plain comparison: no conversion, exact open rule, lower bound. No car
// row passes AType, so every converted car value is looked up as sePKW. An upper limit has to name
// bsUpper itself, or it would be built as a second lower limit.
constexpr TFilterCheckDesc Text(TFilterCheckKind AKind, const char* AProperty, TSearchTextGetter AGetter,
                                const char* AKey, TSearchConversion AConversion = scNone, TOpenRule AOpen = orExact,
                                TBoundSide ABound = bsLower, TSearchEntryType AType = sePKW) {
  TFilterCheckDesc D{AKind, AProperty};
  D.Text = AGetter;
  D.ItemKey = AKey;
  D.Conversion = AConversion;
  D.ConversionType = AType;
  D.Open = AOpen;
  D.Bound = ABound;
  return D;
}

constexpr TFilterCheckDesc Enum(TFilterCheckKind AKind, const char* AProperty, TSearchEnumGetter AGetter,
                                const char* AKey) {
  TFilterCheckDesc D{AKind, AProperty};
  D.Enum = AGetter;
  D.ItemKey = AKey;
  return D;
}

// Row order is behaviour: a search ends at its first failing row, so moving a row changes which
// item values are read and which errors can surface. The make row has to stay first because the
// prepared list picks its candidates by make. PostalRadius takes its text from Country, through
// scZipRadius. Only Country, EmissionClass and ClimateType accept their open value in any case.
const std::array<TFilterCheckDesc, 37> CTablePKW = {
    Text(ckMake, "CarLabel", TextOf<&E::CarLabel>, "manufacturer"),
    Enum(ckOfferor, "Offeror", EnumOf<&E::Offeror>, "offeror"),
    Text(ckRange, "CostsFrom", TextOf<&E::CostsFrom>, "price", scNone, orExact, bsLower),
    Text(ckRange, "CostsTo", TextOf<&E::CostsTo>, "price", scNone, orExact, bsUpper),
    Text(ckRange, "PowerFrom", TextOf<&E::PowerFrom>, "power", scPowerFrom, orExact, bsLower),
    Text(ckRange, "PowerTo", TextOf<&E::PowerTo>, "power", scPowerTo, orExact, bsUpper),
    Text(ckRegistration, "ConstructionYearFrom", TextOf<&E::ConstructionYearFrom>, "constructionyear", scNone,
         orExact, bsLower),
    Text(ckRegistration, "ConstructionYearTo", TextOf<&E::ConstructionYearTo>, "constructionyear", scNone, orExact,
         bsUpper),
    Text(ckRange, "KilometerFrom", TextOf<&E::KilometerFrom>, "kilometer", scNone, orExact, bsLower),
    Text(ckRange, "KilometerTo", TextOf<&E::KilometerTo>, "kilometer", scNone, orExact, bsUpper),
    Text(ckMarketplace, "Marketplaces", nullptr, "platform"),
    Text(ckTextCondition, "TextSearch", TextOf<&E::TextSearch>, nullptr),
    Text(ckCountry, "Country", TextOf<&E::Country>, "countrycode", scCountry, orAnyCase),
    Text(ckPostalRadius, "PostalRadius", TextOf<&E::Country>, nullptr, scZipRadius),
    Text(ckModel, "Model", TextOf<&E::Model>, "carlabel"),
    Text(ckToIDList, "Build", TextOf<&E::Build>, "build", scBuild),
    Text(ckToIDList, "Color", TextOf<&E::Color>, "color", scColor),
    Text(ckToIDList, "Fuel", TextOf<&E::Fuel>, "fuel", scFuel),
    Text(ckGear, "Gear", TextOf<&E::Gear>, "gear", scGear),
    Text(ckRange, "EmissionClass", TextOf<&E::EmissionClass>, "emissionclass", scEmissionClass, orAnyCase, bsLower),
    Text(ckClimatisation, "ClimateType", TextOf<&E::ClimateType>, "ctype", scClimatisation, orAnyCase),
    Enum(ckUsageState, "CrashCars", EnumOf<&E::CrashCars>, "usagestate"),
    Flag("IsMwSt", FlagOf<&E::IsMwSt>, "isvat"),
    Flag("IsHA", FlagOf<&E::IsHA>, "isha"),
    Flag("IsMetallic", FlagOf<&E::IsMetallic>, "ismetallic"),
    Flag("HasABS", FlagOf<&E::HasABS>, "hasabs"),
    Flag("HasESP", FlagOf<&E::HasESP>, "hasesp"),
    Flag("HasNavigation", FlagOf<&E::HasNavigation>, "hasnavigation"),
    Flag("HasAirCondition", FlagOf<&E::HasAirCondition>, "hasaircondition"),
    Flag("HasAluminiumWheels", FlagOf<&E::HasAluminiumWheels>, "hasaluminiumwheels"),
    Flag("HasSportPackage", FlagOf<&E::HasSportPackage>, "hassportpackage"),
    Flag("HasSunroof", FlagOf<&E::HasSunroof>, "hassunroof"),
    Flag("HasXenon", FlagOf<&E::HasXenon>, "hasxenon"),
    Flag("HasLeather", FlagOf<&E::HasLeather>, "hasleather"),
    Flag("HasAllWheel", FlagOf<&E::HasAllWheel>, "hasallwheel"),
    Flag("HasParkAssistance", FlagOf<&E::HasParkAssistance>, "hasepc"),
    Flag("HasHitch", FlagOf<&E::HasHitch>, "hashitch"),
};

}  // namespace

TFilterTable FilterTablePKW() {
  return CTablePKW;
}

bool ValidWithFilterPKW(const TItemReader& AItem, const TSEMarketplaces& AMarketplaces,
                        const _TObjectlist<TKFZSearchEntry>& AEntries, const ISearchesLookup& ASearchesHnd,
                        TFilterOutputs& AOutputs) {
  // Leaves before the item is read; AOutputs stays as the caller passed it.
  if (AEntries.Count() == 0) return false;
  // Pointers are borrowed from AEntries and kept in list order, since the position in this vector
  // is the index by which the winning search is chosen. If searches 1 and 3 match, the outputs
  // come from 1.
  std::vector<const TSearchEntry*> Entries;
  Entries.reserve(size_t(AEntries.Count()));
  for (int I = 0; I < AEntries.Count(); ++I) Entries.push_back(AEntries.Items(I));
  return ValidWithFilterParallel(CTablePKW, AItem, AMarketplaces, Entries, ASearchesHnd, AOutputs);
}

bool ValidWithFilterPKW(const nlohmann::json& AItem, const TSEMarketplaces& AMarketplaces,
                        const _TObjectlist<TKFZSearchEntry>& AEntries, const ISearchesLookup& ASearchesHnd,
                        TFilterOutputs& AOutputs) {
  // The temporary reader lives until the full call has returned, so it covers the whole parallel
  // run.
  return ValidWithFilterPKW(TItemReader(AItem), AMarketplaces, AEntries, ASearchesHnd, AOutputs);
}

bool ValidWithFilterPKW(const nlohmann::json& AItem, const TSEMarketplaces& AMarketplaces,
                        const _TObjectlist<TKFZSearchEntry>& AEntries, const TISearchesHandling& ASearchesHnd,
                        TFilterOutputs& AOutputs) {
  // Adapts the parser's tables to the lookup interface; it is a local because it has to outlive
  // the filter call below.
  const TSearchesLookupOf<TISearchesHandling> Lookup(ASearchesHnd);
  return ValidWithFilterPKW(TItemReader(AItem), AMarketplaces, AEntries, Lookup, AOutputs);
}
