/*
 * Describes the criteria of a motorcycle search as a table, so that code holding a search entry
 * can walk its fields without knowing the class. Each entry ties a field name to a member pointer
 * and, except for DaysOld, to a second name. The virtual FieldDescs hands the table out. The table
 * holds no values; those stay in the search object.
 */
#include "core/KTV.Defines.Searches.Bike.h"

namespace {

// A member added to the class also needs an entry here: a missing one still compiles, but the
// field is then absent from what FieldDescs returns. The entries follow the order of the member
// declarations. The second names differ in case ("powerfrom" but "IsMwSt"), so keep each spelling
// as it stands.
const TSearchFieldDesc BikeFields[] = {
    SearchField("Category", &TBikeSearchEntry::Category, "category"),
    SearchField("Fuel", &TBikeSearchEntry::Fuel, "fuel"),
    SearchField("IsMwSt", &TBikeSearchEntry::IsMwSt, "IsMwSt"),
    SearchField("IsVB", &TBikeSearchEntry::IsVB, "IsVB"),
    SearchField("PowerFrom", &TBikeSearchEntry::PowerFrom, "powerfrom"),
    SearchField("PowerTo", &TBikeSearchEntry::PowerTo, "powerto"),
    SearchField("CapacityFrom", &TBikeSearchEntry::CapacityFrom, "capacityfrom"),
    SearchField("CapacityTo", &TBikeSearchEntry::CapacityTo, "capacityto"),
    SearchField("Offeror", &TBikeSearchEntry::Offeror, "offeror"),
    SearchField("Color", &TBikeSearchEntry::Color, "color"),
    SearchField("Gear", &TBikeSearchEntry::Gear, "gear"),
    SearchField("IsMetallic", &TBikeSearchEntry::IsMetallic, "IsMetallic"),
    SearchField("CrashCars", &TBikeSearchEntry::CrashCars, "CrashCars"),
    SearchField("HasABS", &TBikeSearchEntry::HasABS, "HasABS"),
    SearchField("HasCatalyser", &TBikeSearchEntry::HasCatalyser, "HasCatalyser"),
    SearchField("HasKickStarter", &TBikeSearchEntry::HasKickStarter, "HasKickStarter"),
    SearchField("HasElectroStarter", &TBikeSearchEntry::HasElectroStarter, "HasElectroStarter"),
    SearchField("DaysOld", &TBikeSearchEntry::DaysOld),
    SearchField("Country", &TBikeSearchEntry::Country, "Country"),
};

}  // namespace

std::span<const TSearchFieldDesc> TBikeSearchEntry::FieldDescs() const {
  // The span refers to the static array and copies nothing, so it stays valid after the entry is
  // destroyed and the caller frees nothing.
  return BikeFields;
}
