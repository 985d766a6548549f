/*
 * Holds the check tables of the seven vehicle types other than the car and runs them over their
 * search lists. Small row builders, most of them templates over the search class, fix the
 * property, item key and check kind once, so a table mainly states which checks apply, in which
 * order, and under which vehicle type a value is converted. One macro then generates three filter
 * overloads per type; the JSON ones wrap item and lookup, and all of them end in RunSequential,
 * which tests the searches in list order with the last match winning.
 */
#include "engine/KTV.Data.Filter.Types.h"

#include "engine/KTV.Data.Searches.h"
#include "core/KTV.Defines.Searches.Bike.h"
#include "core/KTV.Defines.Searches.Camper.h"
#include "core/KTV.Defines.Searches.Tractor.h"
#include "core/KTV.Defines.Searches.Trailer.h"
#include "core/KTV.Defines.Searches.TruckBig.h"
#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "core/KTV.Defines.Searches.Tumbril.h"

#include <array>
#include <vector>

using enum TFilterCheckKind;

namespace {

// Row builders. Every "beliebig" of these types is compared in any case.
constexpr TFilterCheckDesc Row(TFilterCheckKind AKind, const char* AProperty, TSearchTextGetter AGetter,
                               const char* AKey, TSearchConversion AConversion = scNone,
                               TSearchEntryType AType = sePKW, TBoundSide ABound = bsLower) {
  // The vehicle type precedes the bound in the parameter list, so a caller that needs an upper
  // bound has to spell out conversion and type as well.
  TFilterCheckDesc D{AKind, AProperty};
  D.Text = AGetter;
  D.ItemKey = AKey;
  D.Conversion = AConversion;
  D.ConversionType = AType;
  D.Open = orAnyCase;
  D.Bound = ABound;
  // Set on every row built here, though Model() is the only builder that makes a ckModel row from
  // it. The car's rows leave this field at its default, so the two model checks do not run in the
  // same form.
  D.ModelForm = mfSequential;
  return D;
}

// Without AType the conversion runs under sePKW. The tractor's PowerFrom is built that way, while
// the van's passes seTruckSmall, so the same wish text may be looked up under different types.
constexpr TFilterCheckDesc Lower(const char* AProperty, TSearchTextGetter AGetter, const char* AKey,
                                 TSearchConversion AConversion = scNone, TSearchEntryType AType = sePKW) {
  return Row(ckRange, AProperty, AGetter, AKey, AConversion, AType, bsLower);
}
// Counterpart of Lower on the same item key: CostsFrom and CostsTo both read "price" and differ
// only in getter and bound side.
constexpr TFilterCheckDesc Upper(const char* AProperty, TSearchTextGetter AGetter, const char* AKey,
                                 TSearchConversion AConversion = scNone, TSearchEntryType AType = sePKW) {
  return Row(ckRange, AProperty, AGetter, AKey, AConversion, AType, bsUpper);
}

// Does not go through Row: an enum wish has no text, so the open rule, conversion and model form
// stay at the descriptor's defaults.
constexpr TFilterCheckDesc EnumRow(TFilterCheckKind AKind, const char* AProperty, TSearchEnumGetter AGetter,
                                   const char* AKey) {
  TFilterCheckDesc D{AKind, AProperty};
  D.Enum = AGetter;
  D.ItemKey = AKey;
  return D;
}

// Property and key are given separately because they do not always match: HasHydraulic reads
// "hashydraulics", HasSpeedControl reads "hastempomat" and HasElectroStarter reads
// "haselectricstarter". A key must therefore not be derived from the property name.
constexpr TFilterCheckDesc FlagRow(const char* AProperty, TSearchFlagGetter AGetter, const char* AKey) {
  TFilterCheckDesc D{ckFlag, AProperty};
  D.Flag = AGetter;
  D.ItemKey = AKey;
  return D;
}

// No getter is set, since the wanted marketplaces are not read from the search through a row but
// passed to the filter as AMarketplaces. Each table in this group starts with this row.
constexpr TFilterCheckDesc Marketplace() {
  TFilterCheckDesc D{ckMarketplace, "Marketplaces"};
  D.ItemKey = "platform";
  return D;
}

// The template argument only selects the member, so a search class without TextSearch fails to
// compile here. The item key is null because the check is not tied to a single item value.
template <typename C>
constexpr TFilterCheckDesc TextCondition() {
  return Row(ckTextCondition, "TextSearch", TextOf<&C::TextSearch>, nullptr);
}
// AType chooses the country conversion: tumbril, van, truck and trailer pass their own type, while
// tractor, camper and bike pass sePKW.
template <typename C>
constexpr TFilterCheckDesc Country(TSearchEntryType AType) {
  return Row(ckCountry, "Country", TextOf<&C::Country>, "countrycode", scCountry, AType);
}
// Reads the Country member, not a radius member, because the radius wish depends on the country
// chosen; scZipRadius converts that text. AAnyCountry lifts the dependency and is set by the bike
// table alone.
template <typename C>
constexpr TFilterCheckDesc Radius(TSearchEntryType AType, bool AAnyCountry = false) {
  TFilterCheckDesc D = Row(ckPostalRadius, "PostalRadius", TextOf<&C::Country>, nullptr, scZipRadius, AType);
  D.RadiusAnyCountry = AAnyCountry;
  return D;
}
template <typename C>
constexpr TFilterCheckDesc Offeror() {
  return EnumRow(ckOfferor, "Offeror", EnumOf<&C::Offeror>, "offeror");
}
// The type has no default on purpose of use: every table passes its own one here, even those that
// convert country or gear as sePKW. The wish is called Category in the search but compared with
// the item's "build".
template <typename C>
constexpr TFilterCheckDesc Category(TSearchEntryType AType) {
  return Row(ckToIDList, "Category", TextOf<&C::Category>, "build", scBuild, AType);
}
// Mind the crossed names: the search's CarLabel holds the make and is compared with
// "manufacturer", whereas the item's "carlabel" is what Model() reads.
template <typename C>
constexpr TFilterCheckDesc Make() {
  return Row(ckMake, "CarLabel", TextOf<&C::CarLabel>, "manufacturer");
}
template <typename C>
constexpr TFilterCheckDesc Model() {
  return Row(ckModel, "Model", TextOf<&C::Model>, "carlabel");
}
// scNone and sePKW are written out only to reach the bound parameter. Nothing is converted, so the
// type has no vehicle meaning in this pair of rows.
template <typename C>
constexpr TFilterCheckDesc RegFrom() {
  return Row(ckRegistration, "ConstructionYearFrom", TextOf<&C::ConstructionYearFrom>, "constructionyear", scNone,
             sePKW, bsLower);
}
template <typename C>
constexpr TFilterCheckDesc RegTo() {
  return Row(ckRegistration, "ConstructionYearTo", TextOf<&C::ConstructionYearTo>, "constructionyear", scNone, sePKW,
             bsUpper);
}
// The property is named after crashed cars, but the row compares the enum with the item's general
// "usagestate" value.
template <typename C>
constexpr TFilterCheckDesc Usage() {
  return EnumRow(ckUsageState, "CrashCars", EnumOf<&C::CrashCars>, "usagestate");
}
template <typename C>
constexpr TFilterCheckDesc Axes() {
  return Row(ckAxes, "Axes", TextOf<&C::Axes>, "axes");
}
// The type is required because the tables disagree: van and truck convert the gear under their own
// type, tractor and bike under sePKW.
template <typename C>
constexpr TFilterCheckDesc Gear(TSearchEntryType AType) {
  return Row(ckGear, "Gear", TextOf<&C::Gear>, "gear", scGear, AType);
}

// ---------------------------------------------------------------------------
// Trailer

using TU = TTumbrilSearchEntry;
// Tumbril is the plain trailer and has its own class, distinct from the semi-trailer in
// CTableTrailer. It has no mileage, power, fuel or gear rows, and country, body type and weight
// are all converted as seTumbril.
const std::array<TFilterCheckDesc, 20> CTableTumbril = {
    Marketplace(),
    TextCondition<TU>(),
    Country<TU>(seTumbril),
    Radius<TU>(seTumbril),
    Offeror<TU>(),
    Category<TU>(seTumbril),
    Make<TU>(),
    Model<TU>(),
    RegFrom<TU>(),
    RegTo<TU>(),
    Lower("CostsFrom", TextOf<&TU::CostsFrom>, "price"),
    Upper("CostsTo", TextOf<&TU::CostsTo>, "price"),
    Usage<TU>(),
    Axes<TU>(),
    Lower("TotalWeightFrom", TextOf<&TU::TotalWeightFrom>, "overallweight", scTotalWeight, seTumbril),
    Upper("TotalWeightTo", TextOf<&TU::TotalWeightTo>, "overallweight", scTotalWeight, seTumbril),
    FlagRow("IsMwSt", FlagOf<&TU::IsMwSt>, "isvat"),
    FlagRow("HasABS", FlagOf<&TU::HasABS>, "hasabs"),
    FlagRow("HasCrane", FlagOf<&TU::HasCrane>, "hascrane"),
    FlagRow("HasLiftgate", FlagOf<&TU::HasLiftgate>, "hasliftgate"),
};

// ---------------------------------------------------------------------------
// Van and truck: the same 30 checks (the van's axes wish is tested as the
// truck's), each with its own body-type table.

template <typename C, TSearchEntryType T>
constexpr std::array<TFilterCheckDesc, 30> TruckTable() {
  // C supplies the getters and T the conversion tables. The two are independent parameters, so
  // nothing in the compiler notices a class paired with the wrong type. A change to this list
  // affects van and truck alike, and a further row needs the array size raised with it.
  return {
      Marketplace(),
      TextCondition<C>(),
      Country<C>(T),
      Radius<C>(T),
      Offeror<C>(),
      Category<C>(T),
      Make<C>(),
      Model<C>(),
      RegFrom<C>(),
      RegTo<C>(),
      Lower("KilometerFrom", TextOf<&C::KilometerFrom>, "kilometer"),
      Upper("KilometerTo", TextOf<&C::KilometerTo>, "kilometer"),
      Lower("PowerFrom", TextOf<&C::PowerFrom>, "power", scPowerFrom, T),
      Upper("PowerTo", TextOf<&C::PowerTo>, "power", scPowerTo, T),
      Row(ckToIDList, "Fuel", TextOf<&C::Fuel>, "fuel", scFuel, T),
      Gear<C>(T),
      Lower("CostsFrom", TextOf<&C::CostsFrom>, "price"),
      Upper("CostsTo", TextOf<&C::CostsTo>, "price"),
      Usage<C>(),
      Axes<C>(),
      Lower("TotalWeightFrom", TextOf<&C::TotalWeightFrom>, "overallweight", scTotalWeight, T),
      Upper("TotalWeightTo", TextOf<&C::TotalWeightTo>, "overallweight", scTotalWeight, T),
      Lower("EmissionClass", TextOf<&C::EmissionClass>, "emissionclass", scEmissionClass, T),
      FlagRow("IsMwSt", FlagOf<&C::IsMwSt>, "isvat"),
      FlagRow("HasABS", FlagOf<&C::HasABS>, "hasabs"),
      FlagRow("HasAirCondition", FlagOf<&C::HasAirCondition>, "hasaircondition"),
      FlagRow("HasAllWheel", FlagOf<&C::HasAllWheel>, "hasallwheel"),
      FlagRow("HasHitch", FlagOf<&C::HasHitch>, "hashitch"),
      FlagRow("HasCrane", FlagOf<&C::HasCrane>, "hascrane"),
      FlagRow("HasLiftgate", FlagOf<&C::HasLiftgate>, "hasliftgate"),
  };
}

// The only places where class and type are paired for the shared list; both have to name the same
// vehicle.
const std::array<TFilterCheckDesc, 30> CTableTruckSmall = TruckTable<TTruckSmallSearchEntry, seTruckSmall>();
const std::array<TFilterCheckDesc, 30> CTableTruckBig = TruckTable<TTruckBigSearchEntry, seTruckBig>();

// ---------------------------------------------------------------------------
// Semi-trailer

using TR = TTrailerSearchEntry;
// Close to the tumbril table, but without the axes, crane and liftgate rows. Adding one of them
// needs the matching member on TTrailerSearchEntry, as the getters are bound at compile time.
const std::array<TFilterCheckDesc, 17> CTableTrailer = {
    Marketplace(),
    TextCondition<TR>(),
    Country<TR>(seTrailer),
    Radius<TR>(seTrailer),
    Offeror<TR>(),
    Category<TR>(seTrailer),
    Make<TR>(),
    Model<TR>(),
    RegFrom<TR>(),
    RegTo<TR>(),
    Lower("CostsFrom", TextOf<&TR::CostsFrom>, "price"),
    Upper("CostsTo", TextOf<&TR::CostsTo>, "price"),
    Usage<TR>(),
    Lower("TotalWeightFrom", TextOf<&TR::TotalWeightFrom>, "overallweight", scTotalWeight, seTrailer),
    Upper("TotalWeightTo", TextOf<&TR::TotalWeightTo>, "overallweight", scTotalWeight, seTrailer),
    FlagRow("IsMwSt", FlagOf<&TR::IsMwSt>, "isvat"),
    FlagRow("HasABS", FlagOf<&TR::HasABS>, "hasabs"),
};

// ---------------------------------------------------------------------------
// Semi-tractor

using TT = TTractorSearchEntry;
// Conversions are mixed: country, radius, power and gear use sePKW, while body type, total weight
// and emission class use seTractor. Passing seTractor throughout would change which table those
// first four values are converted with.
const std::array<TFilterCheckDesc, 28> CTableTractor = {
    Marketplace(),
    TextCondition<TT>(),
    Country<TT>(sePKW),
    Radius<TT>(sePKW),
    Offeror<TT>(),
    Category<TT>(seTractor),
    Make<TT>(),
    Model<TT>(),
    RegFrom<TT>(),
    RegTo<TT>(),
    Lower("KilometerFrom", TextOf<&TT::KilometerFrom>, "kilometer"),
    Upper("KilometerTo", TextOf<&TT::KilometerTo>, "kilometer"),
    Lower("PowerFrom", TextOf<&TT::PowerFrom>, "power", scPowerFrom),
    Upper("PowerTo", TextOf<&TT::PowerTo>, "power", scPowerTo),
    Gear<TT>(sePKW),
    Lower("CostsFrom", TextOf<&TT::CostsFrom>, "price"),
    Upper("CostsTo", TextOf<&TT::CostsTo>, "price"),
    Usage<TT>(),
    Axes<TT>(),
    Lower("TotalWeightFrom", TextOf<&TT::TotalWeightFrom>, "overallweight", scTotalWeight, seTractor),
    Upper("TotalWeightTo", TextOf<&TT::TotalWeightTo>, "overallweight", scTotalWeight, seTractor),
    Lower("EmissionClass", TextOf<&TT::EmissionClass>, "emissionclass", scEmissionClass, seTractor),
    FlagRow("IsMwSt", FlagOf<&TT::IsMwSt>, "isvat"),
    FlagRow("HasABS", FlagOf<&TT::HasABS>, "hasabs"),
    FlagRow("HasAirCondition", FlagOf<&TT::HasAirCondition>, "hasaircondition"),
    FlagRow("HasAllWheel", FlagOf<&TT::HasAllWheel>, "hasallwheel"),
    FlagRow("HasHydraulic", FlagOf<&TT::HasHydraulic>, "hashydraulics"),
    FlagRow("HasCompressor", FlagOf<&TT::HasCompressor>, "hascompressor"),
};

// ---------------------------------------------------------------------------
// Caravan: make and model before the body type; the metallic wish last.

using TC = TCamperSearchEntry;
// Only the body type is converted as seCamper; country, radius, power, colour and fuel use sePKW,
// the last three through the builders' default. As make and model come first, a search that fails
// on either never reaches the body type check.
const std::array<TFilterCheckDesc, 25> CTableCamper = {
    Marketplace(),
    TextCondition<TC>(),
    Country<TC>(sePKW),
    Radius<TC>(sePKW),
    Offeror<TC>(),
    Make<TC>(),
    Model<TC>(),
    Category<TC>(seCamper),
    RegFrom<TC>(),
    RegTo<TC>(),
    Lower("KilometerFrom", TextOf<&TC::KilometerFrom>, "kilometer"),
    Upper("KilometerTo", TextOf<&TC::KilometerTo>, "kilometer"),
    Lower("PowerFrom", TextOf<&TC::PowerFrom>, "power", scPowerFrom),
    Upper("PowerTo", TextOf<&TC::PowerTo>, "power", scPowerTo),
    Row(ckToIDList, "Color", TextOf<&TC::Color>, "color", scColor),
    Row(ckToIDList, "Fuel", TextOf<&TC::Fuel>, "fuel", scFuel),
    Lower("CostsFrom", TextOf<&TC::CostsFrom>, "price"),
    Upper("CostsTo", TextOf<&TC::CostsTo>, "price"),
    Usage<TC>(),
    FlagRow("IsMwSt", FlagOf<&TC::IsMwSt>, "isvat"),
    FlagRow("HasABS", FlagOf<&TC::HasABS>, "hasabs"),
    FlagRow("HasHitch", FlagOf<&TC::HasHitch>, "hashitch"),
    FlagRow("HasSpeedControl", FlagOf<&TC::HasSpeedControl>, "hastempomat"),
    FlagRow("HasSeatHeating", FlagOf<&TC::HasSeatHeating>, "hasseatheating"),
    FlagRow("IsMetallic", FlagOf<&TC::IsMetallic>, "ismetallic"),
};

// ---------------------------------------------------------------------------
// Motorcycle: the radius applies whatever Country holds and comes before the
// country list; gear after colour and fuel; the metallic wish last.

using TB = TBikeSearchEntry;
// The true on Radius is what frees the radius from the Country wish. Body type and engine capacity
// are converted as seBike, and the remaining conversions as sePKW.
const std::array<TFilterCheckDesc, 28> CTableBike = {
    Marketplace(),
    TextCondition<TB>(),
    Radius<TB>(sePKW, true),
    Country<TB>(sePKW),
    Offeror<TB>(),
    Category<TB>(seBike),
    Make<TB>(),
    Model<TB>(),
    RegFrom<TB>(),
    RegTo<TB>(),
    Lower("KilometerFrom", TextOf<&TB::KilometerFrom>, "kilometer"),
    Upper("KilometerTo", TextOf<&TB::KilometerTo>, "kilometer"),
    Lower("PowerFrom", TextOf<&TB::PowerFrom>, "power", scPowerFrom),
    Upper("PowerTo", TextOf<&TB::PowerTo>, "power", scPowerTo),
    Lower("CapacityFrom", TextOf<&TB::CapacityFrom>, "ccm", scCCM, seBike),
    Upper("CapacityTo", TextOf<&TB::CapacityTo>, "ccm", scCCM, seBike),
    Row(ckToIDList, "Color", TextOf<&TB::Color>, "color", scColor),
    Row(ckToIDList, "Fuel", TextOf<&TB::Fuel>, "fuel", scFuel),
    Gear<TB>(sePKW),
    Lower("CostsFrom", TextOf<&TB::CostsFrom>, "price"),
    Upper("CostsTo", TextOf<&TB::CostsTo>, "price"),
    Usage<TB>(),
    FlagRow("IsMwSt", FlagOf<&TB::IsMwSt>, "isvat"),
    FlagRow("HasABS", FlagOf<&TB::HasABS>, "hasabs"),
    FlagRow("HasCatalyser", FlagOf<&TB::HasCatalyser>, "hascatalyzer"),
    FlagRow("HasKickStarter", FlagOf<&TB::HasKickStarter>, "haskickstarter"),
    FlagRow("HasElectroStarter", FlagOf<&TB::HasElectroStarter>, "haselectricstarter"),
    FlagRow("IsMetallic", FlagOf<&TB::IsMetallic>, "ismetallic"),
};

// Shared body of the seven filters. With searches 0 and 2 of three matching, the outputs come from
// 2, where the car filter would return those of 0; reordering a user's list can therefore change
// the result.
template <typename C>
bool RunSequential(TFilterTable ATable, const TItemReader& AItem, const TSEMarketplaces& AMarketplaces,
                   const _TObjectlist<C>& AEntries, const ISearchesLookup& ALookup, TFilterOutputs& AOutputs) {
  // An empty list is no match, and neither the item nor AOutputs is touched.
  if (AEntries.Count() == 0) return false;
  // Collects base-class pointers in list order without taking ownership; AEntries must stay
  // unchanged until the call returns.
  std::vector<const TSearchEntry*> Entries;
  Entries.reserve(size_t(AEntries.Count()));
  for (int I = 0; I < AEntries.Count(); ++I) Entries.push_back(AEntries.Items(I));
  return ValidWithFilterSequential(ATable, AItem, AMarketplaces, Entries, ALookup, AOutputs);
}

}  // namespace

// These accessors hand out the constant tables, which live as long as the program, so a caller may
// keep the result.
TFilterTable FilterTableTumbril() { return CTableTumbril; }
TFilterTable FilterTableTruckSmall() { return CTableTruckSmall; }
TFilterTable FilterTableTruckBig() { return CTableTruckBig; }
TFilterTable FilterTableTrailer() { return CTableTrailer; }
TFilterTable FilterTableTractor() { return CTableTractor; }
TFilterTable FilterTableCamper() { return CTableCamper; }
TFilterTable FilterTableBike() { return CTableBike; }

// The first overload does the work and the two JSON ones forward to it. The reader is a temporary
// that lasts for the whole forwarded call, and Lookup is a local for the same reason. The
// expansion consists of complete function definitions, so its uses take no semicolon.
#define KTV_DEFINE_TYPE_FILTER(AName, AClass, ATable)                                                            \
  bool AName(const TItemReader& AItem, const TSEMarketplaces& AMarketplaces, const _TObjectlist<AClass>& AEntries, \
             const ISearchesLookup& ASearchesHnd, TFilterOutputs& AOutputs) {                                    \
    return RunSequential<AClass>(ATable, AItem, AMarketplaces, AEntries, ASearchesHnd, AOutputs);                \
  }                                                                                                               \
  bool AName(const nlohmann::json& AItem, const TSEMarketplaces& AMarketplaces,                                  \
             const _TObjectlist<AClass>& AEntries, const ISearchesLookup& ASearchesHnd, TFilterOutputs& AOutputs) { \
    return AName(TItemReader(AItem), AMarketplaces, AEntries, ASearchesHnd, AOutputs);                            \
  }                                                                                                               \
  bool AName(const nlohmann::json& AItem, const TSEMarketplaces& AMarketplaces,                                  \
             const _TObjectlist<AClass>& AEntries, const TISearchesHandling& ASearchesHnd,                       \
             TFilterOutputs& AOutputs) {                                                                          \
    const TSearchesLookupOf<TISearchesHandling> Lookup(ASearchesHnd);                                            \
    return AName(TItemReader(AItem), AMarketplaces, AEntries, Lookup, AOutputs);                                  \
  }

// Class and table must belong together. A table's type does not name its search class, and van and
// truck tables even have the same size, so a swapped pair would compile and apply getters to
// entries of another class.
KTV_DEFINE_TYPE_FILTER(ValidWithFilterTumbril, TTumbrilSearchEntry, CTableTumbril)
KTV_DEFINE_TYPE_FILTER(ValidWithFilterTruckSmall, TTruckSmallSearchEntry, CTableTruckSmall)
KTV_DEFINE_TYPE_FILTER(ValidWithFilterTruckBig, TTruckBigSearchEntry, CTableTruckBig)
KTV_DEFINE_TYPE_FILTER(ValidWithFilterTrailer, TTrailerSearchEntry, CTableTrailer)
KTV_DEFINE_TYPE_FILTER(ValidWithFilterTractor, TTractorSearchEntry, CTableTractor)
KTV_DEFINE_TYPE_FILTER(ValidWithFilterCamper, TCamperSearchEntry, CTableCamper)
KTV_DEFINE_TYPE_FILTER(ValidWithFilterBike, TBikeSearchEntry, CTableBike)
