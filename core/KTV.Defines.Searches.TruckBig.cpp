/*
 * Describes the fields of a truck search as a static table of names and member pointers. The
 * members themselves are inherited from TTruckSearchCriteria, so the table names them through the
 * derived class.
 */
#include "KTV.Defines.Searches.TruckBig.h"

namespace {

// Names and order match TruckFields and TruckSmallFields entry for entry, so a change to the
// shared criteria concerns all three tables. Because the members are inherited, an expression such
// as &TTruckBigSearchEntry::Category has the type of a pointer to a member of
// TTruckSearchCriteria.
const TSearchFieldDesc TruckBigFields[] = {
    SearchField("Category", &TTruckBigSearchEntry::Category, "category"),
    SearchField("Fuel", &TTruckBigSearchEntry::Fuel, "fuel"),
    SearchField("IsMwSt", &TTruckBigSearchEntry::IsMwSt, "IsMwSt"),
    SearchField("IsVB", &TTruckBigSearchEntry::IsVB, "IsVB"),
    SearchField("TotalWeightFrom", &TTruckBigSearchEntry::TotalWeightFrom, "totalweightfrom"),
    SearchField("TotalWeightTo", &TTruckBigSearchEntry::TotalWeightTo, "totalweightto"),
    SearchField("PowerFrom", &TTruckBigSearchEntry::PowerFrom, "powerfrom"),
    SearchField("PowerTo", &TTruckBigSearchEntry::PowerTo, "powerto"),
    SearchField("Offeror", &TTruckBigSearchEntry::Offeror, "offeror"),
    SearchField("EmissionClass", &TTruckBigSearchEntry::EmissionClass, "emissionclass"),
    SearchField("Gear", &TTruckBigSearchEntry::Gear, "gear"),
    SearchField("Axes", &TTruckBigSearchEntry::Axes, "axes"),
    SearchField("CrashCars", &TTruckBigSearchEntry::CrashCars, "CrashCars"),
    SearchField("HasHitch", &TTruckBigSearchEntry::HasHitch, "HasHitch"),
    SearchField("HasABS", &TTruckBigSearchEntry::HasABS, "HasABS"),
    SearchField("HasLiftgate", &TTruckBigSearchEntry::HasLiftgate, "HasLiftgate"),
    SearchField("HasCrane", &TTruckBigSearchEntry::HasCrane, "HasCrane"),
    SearchField("HasAirCondition", &TTruckBigSearchEntry::HasAirCondition, "HasAirCondition"),
    SearchField("HasAllWheel", &TTruckBigSearchEntry::HasAllWheel, "HasAllWheel"),
    SearchField("DaysOld", &TTruckBigSearchEntry::DaysOld),
    SearchField("Country", &TTruckBigSearchEntry::Country, "Country"),
};

}  // namespace

void TTruckBigSearchEntry::Assign(TPersistent* Source) {
  // The flag true includes the mileage bounds in the copy; the search in
  // KTV.Defines.Searches.Tumbril.h passes false instead.
  AssignAs<TTruckBigSearchEntry>(Source, /*ACopyMileage=*/true);
}

std::span<const TSearchFieldDesc> TTruckBigSearchEntry::FieldDescs() const {
  return TruckBigFields;
}
