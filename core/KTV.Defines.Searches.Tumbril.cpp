/*
 * Describes the criteria of a trailer search as a static table of names and member pointers, which
 * FieldDescs returns through the base interface.
 */
#include "core/KTV.Defines.Searches.Tumbril.h"

namespace {

// Holds just the criteria of this class; the mileage bounds that Assign leaves alone are not among
// them. Entries and members stand in the same order, 13 of each, and must be kept in step by hand.
const TSearchFieldDesc TumbrilFields[] = {
    SearchField("Category", &TTumbrilSearchEntry::Category, "category"),
    SearchField("Axes", &TTumbrilSearchEntry::Axes, "axes"),
    SearchField("IsMwSt", &TTumbrilSearchEntry::IsMwSt, "IsMwSt"),
    SearchField("IsVB", &TTumbrilSearchEntry::IsVB, "IsVB"),
    SearchField("TotalWeightFrom", &TTumbrilSearchEntry::TotalWeightFrom, "totalweightfrom"),
    SearchField("TotalWeightTo", &TTumbrilSearchEntry::TotalWeightTo, "totalweightto"),
    SearchField("Offeror", &TTumbrilSearchEntry::Offeror, "offeror"),
    SearchField("CrashCars", &TTumbrilSearchEntry::CrashCars, "CrashCars"),
    SearchField("HasABS", &TTumbrilSearchEntry::HasABS, "HasABS"),
    SearchField("HasCrane", &TTumbrilSearchEntry::HasCrane, "HasCrane"),
    SearchField("HasLiftgate", &TTumbrilSearchEntry::HasLiftgate, "HasLiftgate"),
    SearchField("DaysOld", &TTumbrilSearchEntry::DaysOld),
    SearchField("Country", &TTumbrilSearchEntry::Country, "Country"),
};

}  // namespace

std::span<const TSearchFieldDesc> TTumbrilSearchEntry::FieldDescs() const {
  return TumbrilFields;
}
