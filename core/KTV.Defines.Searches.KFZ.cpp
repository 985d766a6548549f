#include "KTV.Defines.Searches.KFZ.h"

namespace {

const TSearchFieldDesc KFZFields[] = {
    SearchField("Build", &TKFZSearchEntry::Build),
    SearchField("Fuel", &TKFZSearchEntry::Fuel),
    SearchField("IsMwSt", &TKFZSearchEntry::IsMwSt),
    SearchField("IsVB", &TKFZSearchEntry::IsVB),
    SearchField("PowerFrom", &TKFZSearchEntry::PowerFrom),
    SearchField("PowerTo", &TKFZSearchEntry::PowerTo),
    SearchField("Offeror", &TKFZSearchEntry::Offeror),
    SearchField("Color", &TKFZSearchEntry::Color),
    SearchField("Gear", &TKFZSearchEntry::Gear),
    SearchField("IsMetallic", &TKFZSearchEntry::IsMetallic),
    SearchField("CrashCars", &TKFZSearchEntry::CrashCars),
    SearchField("HasAirCondition", &TKFZSearchEntry::HasAirCondition),
    SearchField("HasNavigation", &TKFZSearchEntry::HasNavigation),
    SearchField("HasLeather", &TKFZSearchEntry::HasLeather),
    SearchField("HasXenon", &TKFZSearchEntry::HasXenon),
    SearchField("HasParkAssistance", &TKFZSearchEntry::HasParkAssistance),
    SearchField("HasSunroof", &TKFZSearchEntry::HasSunroof),
    SearchField("HasAluminiumWheels", &TKFZSearchEntry::HasAluminiumWheels),
    SearchField("HasSeatHeating", &TKFZSearchEntry::HasSeatHeating),
    SearchField("HasHitch", &TKFZSearchEntry::HasHitch),
    SearchField("HasESP", &TKFZSearchEntry::HasESP),
    SearchField("HasABS", &TKFZSearchEntry::HasABS),
    SearchField("HasSpeedControl", &TKFZSearchEntry::HasSpeedControl),
    SearchField("HasATD", &TKFZSearchEntry::HasATD),
    SearchField("HasCentralLocking", &TKFZSearchEntry::HasCentralLocking),
    SearchField("HasParticleFilter", &TKFZSearchEntry::HasParticleFilter),
    SearchField("HasAllWheel", &TKFZSearchEntry::HasAllWheel),
    SearchField("IsHA", &TKFZSearchEntry::IsHA),
    SearchField("IsNewCar", &TKFZSearchEntry::IsNewCar),
    SearchField("Country", &TKFZSearchEntry::Country),
    SearchField("DaysOld", &TKFZSearchEntry::DaysOld),
    SearchField("EmissionClass", &TKFZSearchEntry::EmissionClass),
    SearchField("HasSportPackage", &TKFZSearchEntry::HasSportPackage),
    SearchField("ClimateType", &TKFZSearchEntry::ClimateType),
};

}  // namespace

void TKFZSearchEntry::Assign(TPersistent* Source) {
  AssignAs<TKFZSearchEntry>(Source, /*ACopyMileage=*/true);
}

std::span<const TSearchFieldDesc> TKFZSearchEntry::FieldDescs() const {
  return KFZFields;
}
