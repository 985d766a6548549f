#include "KTV.Defines.Searches.Bike.h"

namespace {

const TSearchFieldDesc BikeFields[] = {
    SearchField("Category", &TBikeSearchEntry::Category),
    SearchField("Fuel", &TBikeSearchEntry::Fuel),
    SearchField("IsMwSt", &TBikeSearchEntry::IsMwSt),
    SearchField("IsVB", &TBikeSearchEntry::IsVB),
    SearchField("PowerFrom", &TBikeSearchEntry::PowerFrom),
    SearchField("PowerTo", &TBikeSearchEntry::PowerTo),
    SearchField("CapacityFrom", &TBikeSearchEntry::CapacityFrom),
    SearchField("CapacityTo", &TBikeSearchEntry::CapacityTo),
    SearchField("Offeror", &TBikeSearchEntry::Offeror),
    SearchField("Color", &TBikeSearchEntry::Color),
    SearchField("Gear", &TBikeSearchEntry::Gear),
    SearchField("IsMetallic", &TBikeSearchEntry::IsMetallic),
    SearchField("CrashCars", &TBikeSearchEntry::CrashCars),
    SearchField("HasABS", &TBikeSearchEntry::HasABS),
    SearchField("HasCatalyser", &TBikeSearchEntry::HasCatalyser),
    SearchField("HasKickStarter", &TBikeSearchEntry::HasKickStarter),
    SearchField("HasElectroStarter", &TBikeSearchEntry::HasElectroStarter),
    SearchField("DaysOld", &TBikeSearchEntry::DaysOld),
    SearchField("Country", &TBikeSearchEntry::Country),
};

}  // namespace

void TBikeSearchEntry::Assign(TPersistent* Source) {
  AssignAs<TBikeSearchEntry>(Source, /*ACopyMileage=*/true);
}

std::span<const TSearchFieldDesc> TBikeSearchEntry::FieldDescs() const {
  return BikeFields;
}
