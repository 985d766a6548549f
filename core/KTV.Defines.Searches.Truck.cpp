/*
 * Describes the criteria that the van and truck searches share, as one static table of names and
 * member pointers. FieldDescs returns it at the level of the shared base class.
 */
#include "core/KTV.Defines.Searches.Truck.h"

namespace {

using T = TTruckSearchCriteria;

// The pointers belong to TTruckSearchCriteria, and a pointer to a base member also works on an
// object of a derived class, so they fit both the van and the truck search. A criterion added to
// the shared class needs an entry here.
const TSearchFieldDesc TruckFields[] = {
    SearchField("Category", &T::Category, "category"),
    SearchField("Fuel", &T::Fuel, "fuel"),
    SearchField("IsMwSt", &T::IsMwSt, "IsMwSt"),
    SearchField("IsVB", &T::IsVB, "IsVB"),
    SearchField("TotalWeightFrom", &T::TotalWeightFrom, "totalweightfrom"),
    SearchField("TotalWeightTo", &T::TotalWeightTo, "totalweightto"),
    SearchField("PowerFrom", &T::PowerFrom, "powerfrom"),
    SearchField("PowerTo", &T::PowerTo, "powerto"),
    SearchField("Offeror", &T::Offeror, "offeror"),
    SearchField("EmissionClass", &T::EmissionClass, "emissionclass"),
    SearchField("Gear", &T::Gear, "gear"),
    SearchField("Axes", &T::Axes, "axes"),
    SearchField("CrashCars", &T::CrashCars, "CrashCars"),
    SearchField("HasHitch", &T::HasHitch, "HasHitch"),
    SearchField("HasABS", &T::HasABS, "HasABS"),
    SearchField("HasLiftgate", &T::HasLiftgate, "HasLiftgate"),
    SearchField("HasCrane", &T::HasCrane, "HasCrane"),
    SearchField("HasAirCondition", &T::HasAirCondition, "HasAirCondition"),
    SearchField("HasAllWheel", &T::HasAllWheel, "HasAllWheel"),
    SearchField("DaysOld", &T::DaysOld),
    SearchField("Country", &T::Country, "Country"),
};

}  // namespace

std::span<const TSearchFieldDesc> TTruckSearchCriteria::FieldDescs() const {
  return TruckFields;
}
