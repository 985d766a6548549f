#include "KTV.Defines.Searches.Tractor.h"

namespace {

const TSearchFieldDesc TractorFields[] = {
    SearchField("Category", &TTractorSearchEntry::Category),
    SearchField("Fuel", &TTractorSearchEntry::Fuel),
    SearchField("IsMwSt", &TTractorSearchEntry::IsMwSt),
    SearchField("IsVB", &TTractorSearchEntry::IsVB),
    SearchField("PowerFrom", &TTractorSearchEntry::PowerFrom),
    SearchField("PowerTo", &TTractorSearchEntry::PowerTo),
    SearchField("TotalWeightFrom", &TTractorSearchEntry::TotalWeightFrom),
    SearchField("TotalWeightTo", &TTractorSearchEntry::TotalWeightTo),
    SearchField("Axes", &TTractorSearchEntry::Axes),
    SearchField("EmissionClass", &TTractorSearchEntry::EmissionClass),
    SearchField("Offeror", &TTractorSearchEntry::Offeror),
    SearchField("Gear", &TTractorSearchEntry::Gear),
    SearchField("CrashCars", &TTractorSearchEntry::CrashCars),
    SearchField("HasAirCondition", &TTractorSearchEntry::HasAirCondition),
    SearchField("HasABS", &TTractorSearchEntry::HasABS),
    SearchField("HasAllWheel", &TTractorSearchEntry::HasAllWheel),
    SearchField("HasHydraulic", &TTractorSearchEntry::HasHydraulic),
    SearchField("HasCompressor", &TTractorSearchEntry::HasCompressor),
    SearchField("Country", &TTractorSearchEntry::Country),
    SearchField("DaysOld", &TTractorSearchEntry::DaysOld),
};

}  // namespace

void TTractorSearchEntry::Assign(TPersistent* Source) {
  AssignAs<TTractorSearchEntry>(Source, /*ACopyMileage=*/true);
}

std::span<const TSearchFieldDesc> TTractorSearchEntry::FieldDescs() const {
  return TractorFields;
}
