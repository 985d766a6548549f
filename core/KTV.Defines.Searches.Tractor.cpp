/*
 * Describes the criteria of a semi-tractor search as a static table that FieldDescs returns
 * through the base interface. Each entry joins a field name to the member that holds the value, so
 * one piece of generic code can serve this class and the other vehicle types alike.
 */
#include "core/KTV.Defines.Searches.Tractor.h"

namespace {

// The entries keep the order of the member declarations, which makes a forgotten one easy to spot:
// 20 members, 20 entries. The compiler does not compare the two lists. The weight and power bounds
// are separate From and To entries, so each end of a range is handled as a field of its own.
const TSearchFieldDesc TractorFields[] = {
    SearchField("Category", &TTractorSearchEntry::Category, "category"),
    SearchField("Fuel", &TTractorSearchEntry::Fuel, "fuel"),
    SearchField("IsMwSt", &TTractorSearchEntry::IsMwSt, "IsMwSt"),
    SearchField("IsVB", &TTractorSearchEntry::IsVB, "IsVB"),
    SearchField("PowerFrom", &TTractorSearchEntry::PowerFrom, "powerfrom"),
    SearchField("PowerTo", &TTractorSearchEntry::PowerTo, "powerto"),
    SearchField("TotalWeightFrom", &TTractorSearchEntry::TotalWeightFrom, "totalweightfrom"),
    SearchField("TotalWeightTo", &TTractorSearchEntry::TotalWeightTo, "totalweightto"),
    SearchField("Axes", &TTractorSearchEntry::Axes, "axes"),
    SearchField("EmissionClass", &TTractorSearchEntry::EmissionClass, "emissionclass"),
    SearchField("Offeror", &TTractorSearchEntry::Offeror, "offeror"),
    SearchField("Gear", &TTractorSearchEntry::Gear, "gear"),
    SearchField("CrashCars", &TTractorSearchEntry::CrashCars, "CrashCars"),
    SearchField("HasAirCondition", &TTractorSearchEntry::HasAirCondition, "HasAirCondition"),
    SearchField("HasABS", &TTractorSearchEntry::HasABS, "HasABS"),
    SearchField("HasAllWheel", &TTractorSearchEntry::HasAllWheel, "HasAllWheel"),
    SearchField("HasHydraulic", &TTractorSearchEntry::HasHydraulic, "HasHydraulic"),
    SearchField("HasCompressor", &TTractorSearchEntry::HasCompressor, "HasCompressor"),
    SearchField("Country", &TTractorSearchEntry::Country, "Country"),
    SearchField("DaysOld", &TTractorSearchEntry::DaysOld),
};

}  // namespace

std::span<const TSearchFieldDesc> TTractorSearchEntry::FieldDescs() const {
  // Returns a view of the static array, not a copy; callers may keep it but own nothing.
  return TractorFields;
}
