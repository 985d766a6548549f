/*
 * Describes the criteria of a semi-trailer search as a static table of names and member pointers,
 * returned by FieldDescs.
 */
#include "core/KTV.Defines.Searches.Trailer.h"

namespace {

// There are no fuel, power or gear entries, unlike in the tractor table. A new member of the class
// needs an entry here too, since the compiler does not notice a missing one.
const TSearchFieldDesc TrailerFields[] = {
    SearchField("Category", &TTrailerSearchEntry::Category, "category"),
    SearchField("IsMwSt", &TTrailerSearchEntry::IsMwSt, "IsMwSt"),
    SearchField("IsVB", &TTrailerSearchEntry::IsVB, "IsVB"),
    SearchField("TotalWeightFrom", &TTrailerSearchEntry::TotalWeightFrom, "totalweightfrom"),
    SearchField("TotalWeightTo", &TTrailerSearchEntry::TotalWeightTo, "totalweightto"),
    SearchField("Offeror", &TTrailerSearchEntry::Offeror, "offeror"),
    SearchField("CrashCars", &TTrailerSearchEntry::CrashCars, "CrashCars"),
    SearchField("HasABS", &TTrailerSearchEntry::HasABS, "HasABS"),
    SearchField("DaysOld", &TTrailerSearchEntry::DaysOld),
    SearchField("Country", &TTrailerSearchEntry::Country, "Country"),
};

}  // namespace

std::span<const TSearchFieldDesc> TTrailerSearchEntry::FieldDescs() const {
  return TrailerFields;
}
