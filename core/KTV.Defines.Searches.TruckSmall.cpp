#include "KTV.Defines.Searches.TruckSmall.h"

namespace {

const TSearchFieldDesc TruckSmallFields[] = {
    SearchField("Category", &TTruckSmallSearchEntry::Category),
    SearchField("Fuel", &TTruckSmallSearchEntry::Fuel),
    SearchField("IsMwSt", &TTruckSmallSearchEntry::IsMwSt),
    SearchField("IsVB", &TTruckSmallSearchEntry::IsVB),
    SearchField("TotalWeightFrom", &TTruckSmallSearchEntry::TotalWeightFrom),
    SearchField("TotalWeightTo", &TTruckSmallSearchEntry::TotalWeightTo),
    SearchField("PowerFrom", &TTruckSmallSearchEntry::PowerFrom),
    SearchField("PowerTo", &TTruckSmallSearchEntry::PowerTo),
    SearchField("Offeror", &TTruckSmallSearchEntry::Offeror),
    SearchField("EmissionClass", &TTruckSmallSearchEntry::EmissionClass),
    SearchField("Gear", &TTruckSmallSearchEntry::Gear),
    SearchField("Axes", &TTruckSmallSearchEntry::Axes),
    SearchField("CrashCars", &TTruckSmallSearchEntry::CrashCars),
    SearchField("HasHitch", &TTruckSmallSearchEntry::HasHitch),
    SearchField("HasABS", &TTruckSmallSearchEntry::HasABS),
    SearchField("HasLiftgate", &TTruckSmallSearchEntry::HasLiftgate),
    SearchField("HasCrane", &TTruckSmallSearchEntry::HasCrane),
    SearchField("HasAirCondition", &TTruckSmallSearchEntry::HasAirCondition),
    SearchField("HasAllWheel", &TTruckSmallSearchEntry::HasAllWheel),
    SearchField("DaysOld", &TTruckSmallSearchEntry::DaysOld),
    SearchField("Country", &TTruckSmallSearchEntry::Country),
};

}  // namespace

void TTruckSmallSearchEntry::Assign(TPersistent* Source) {
  AssignAs<TTruckSmallSearchEntry>(Source, /*ACopyMileage=*/true);
}

std::span<const TSearchFieldDesc> TTruckSmallSearchEntry::FieldDescs() const {
  return TruckSmallFields;
}
