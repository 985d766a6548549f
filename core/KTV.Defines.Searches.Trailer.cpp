#include "KTV.Defines.Searches.Trailer.h"

namespace {

const TSearchFieldDesc TrailerFields[] = {
    SearchField("Category", &TTrailerSearchEntry::Category),
    SearchField("IsMwSt", &TTrailerSearchEntry::IsMwSt),
    SearchField("IsVB", &TTrailerSearchEntry::IsVB),
    SearchField("TotalWeightFrom", &TTrailerSearchEntry::TotalWeightFrom),
    SearchField("TotalWeightTo", &TTrailerSearchEntry::TotalWeightTo),
    SearchField("Offeror", &TTrailerSearchEntry::Offeror),
    SearchField("CrashCars", &TTrailerSearchEntry::CrashCars),
    SearchField("HasABS", &TTrailerSearchEntry::HasABS),
    SearchField("DaysOld", &TTrailerSearchEntry::DaysOld),
    SearchField("Country", &TTrailerSearchEntry::Country),
};

}  // namespace

void TTrailerSearchEntry::Assign(TPersistent* Source) {
  AssignAs<TTrailerSearchEntry>(Source, /*ACopyMileage=*/false);
}

std::span<const TSearchFieldDesc> TTrailerSearchEntry::FieldDescs() const {
  return TrailerFields;
}
