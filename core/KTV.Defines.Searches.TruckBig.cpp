#include "KTV.Defines.Searches.TruckBig.h"

namespace {

const TSearchFieldDesc TruckBigFields[] = {
    SearchField("Category", &TTruckBigSearchEntry::Category),
    SearchField("Fuel", &TTruckBigSearchEntry::Fuel),
    SearchField("IsMwSt", &TTruckBigSearchEntry::IsMwSt),
    SearchField("IsVB", &TTruckBigSearchEntry::IsVB),
    SearchField("TotalWeightFrom", &TTruckBigSearchEntry::TotalWeightFrom),
    SearchField("TotalWeightTo", &TTruckBigSearchEntry::TotalWeightTo),
    SearchField("PowerFrom", &TTruckBigSearchEntry::PowerFrom),
    SearchField("PowerTo", &TTruckBigSearchEntry::PowerTo),
    SearchField("Offeror", &TTruckBigSearchEntry::Offeror),
    SearchField("EmissionClass", &TTruckBigSearchEntry::EmissionClass),
    SearchField("Gear", &TTruckBigSearchEntry::Gear),
    SearchField("Axes", &TTruckBigSearchEntry::Axes),
    SearchField("CrashCars", &TTruckBigSearchEntry::CrashCars),
    SearchField("HasHitch", &TTruckBigSearchEntry::HasHitch),
    SearchField("HasABS", &TTruckBigSearchEntry::HasABS),
    SearchField("HasLiftgate", &TTruckBigSearchEntry::HasLiftgate),
    SearchField("HasCrane", &TTruckBigSearchEntry::HasCrane),
    SearchField("HasAirCondition", &TTruckBigSearchEntry::HasAirCondition),
    SearchField("HasAllWheel", &TTruckBigSearchEntry::HasAllWheel),
    SearchField("DaysOld", &TTruckBigSearchEntry::DaysOld),
    SearchField("Country", &TTruckBigSearchEntry::Country),
};

}  // namespace

void TTruckBigSearchEntry::Assign(TPersistent* Source) {
  AssignAs<TTruckBigSearchEntry>(Source, /*ACopyMileage=*/true);
}

std::span<const TSearchFieldDesc> TTruckBigSearchEntry::FieldDescs() const {
  return TruckBigFields;
}
