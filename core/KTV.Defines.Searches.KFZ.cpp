/*
 * Describes the criteria of a car search, the longest list among the vehicle types, as a static
 * table of names and member pointers. FieldDescs returns it through the virtual interface, so
 * generic code can go through the fields of a car search without a cast to its class. The values
 * live in the search object, and the table is the same for all car searches.
 */
#include "core/KTV.Defines.Searches.KFZ.h"

namespace {

// Unlike the other vehicle types, cars have Build in first place and no Category. An entry must
// name an existing member, so a rename that misses this table fails to compile, whereas a new
// member without an entry goes unnoticed.
const TSearchFieldDesc KFZFields[] = {
    SearchField("Build", &TKFZSearchEntry::Build, "build"),
    SearchField("Fuel", &TKFZSearchEntry::Fuel, "fuel"),
    SearchField("IsMwSt", &TKFZSearchEntry::IsMwSt, "IsMwSt"),
    SearchField("IsVB", &TKFZSearchEntry::IsVB, "IsVB"),
    SearchField("PowerFrom", &TKFZSearchEntry::PowerFrom, "powerfrom"),
    SearchField("PowerTo", &TKFZSearchEntry::PowerTo, "powerto"),
    SearchField("Offeror", &TKFZSearchEntry::Offeror, "offeror"),
    SearchField("Color", &TKFZSearchEntry::Color, "color"),
    SearchField("Gear", &TKFZSearchEntry::Gear, "gear"),
    SearchField("IsMetallic", &TKFZSearchEntry::IsMetallic, "IsMetallic"),
    SearchField("CrashCars", &TKFZSearchEntry::CrashCars, "CrashCars"),
    SearchField("HasAirCondition", &TKFZSearchEntry::HasAirCondition, "HasAirCondition"),
    SearchField("HasNavigation", &TKFZSearchEntry::HasNavigation, "HasNavigation"),
    SearchField("HasLeather", &TKFZSearchEntry::HasLeather, "HasLeather"),
    SearchField("HasXenon", &TKFZSearchEntry::HasXenon, "HasXenon"),
    SearchField("HasParkAssistance", &TKFZSearchEntry::HasParkAssistance, "HasParkAssistance"),
    SearchField("HasSunroof", &TKFZSearchEntry::HasSunroof, "HasSunroof"),
    SearchField("HasAluminiumWheels", &TKFZSearchEntry::HasAluminiumWheels, "HasAluminiumWheels"),
    SearchField("HasSeatHeating", &TKFZSearchEntry::HasSeatHeating, "HasSeatHeating"),
    SearchField("HasHitch", &TKFZSearchEntry::HasHitch, "HasHitch"),
    SearchField("HasESP", &TKFZSearchEntry::HasESP, "HasESP"),
    SearchField("HasABS", &TKFZSearchEntry::HasABS, "HasABS"),
    SearchField("HasSpeedControl", &TKFZSearchEntry::HasSpeedControl, "HasSpeedControl"),
    SearchField("HasATD", &TKFZSearchEntry::HasATD, "HasATD"),
    SearchField("HasCentralLocking", &TKFZSearchEntry::HasCentralLocking, "HasCentralLocking"),
    SearchField("HasParticleFilter", &TKFZSearchEntry::HasParticleFilter, "HasParticleFilter"),
    SearchField("HasAllWheel", &TKFZSearchEntry::HasAllWheel, "HasAllWheel"),
    SearchField("IsHA", &TKFZSearchEntry::IsHA, "IsHA"),
    SearchField("IsNewCar", &TKFZSearchEntry::IsNewCar, "IsNewCar"),
    SearchField("Country", &TKFZSearchEntry::Country, "Country"),
    SearchField("DaysOld", &TKFZSearchEntry::DaysOld),
    SearchField("EmissionClass", &TKFZSearchEntry::EmissionClass, "EmissionClass"),
    SearchField("HasSportPackage", &TKFZSearchEntry::HasSportPackage, "HasSportPackage"),
    SearchField("ClimateType", &TKFZSearchEntry::ClimateType, "ClimateType"),
};

}  // namespace

// Being virtual, this gives the car table even when the call goes through a TSearchEntry pointer.
// The span points into static storage, so it may be kept longer than the search, and its elements
// are read-only.
std::span<const TSearchFieldDesc> TKFZSearchEntry::FieldDescs() const {
  return KFZFields;
}
