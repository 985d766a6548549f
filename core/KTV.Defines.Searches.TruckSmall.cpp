/*
 * Describes the fields of a van search as a static table of names and member pointers. The members
 * are inherited from the criteria class that the truck search also uses, which is why the two
 * tables list the same fields.
 */
#include "KTV.Defines.Searches.TruckSmall.h"

namespace {

// Differs from TruckBigFields just in the class through which the members are named; the 21
// entries have the same names and order. When a shared criterion is added or renamed, go through
// both tables and TruckFields together, as nothing in the build compares them.
const TSearchFieldDesc TruckSmallFields[] = {
    SearchField("Category", &TTruckSmallSearchEntry::Category, "category"),
    SearchField("Fuel", &TTruckSmallSearchEntry::Fuel, "fuel"),
    SearchField("IsMwSt", &TTruckSmallSearchEntry::IsMwSt, "IsMwSt"),
    SearchField("IsVB", &TTruckSmallSearchEntry::IsVB, "IsVB"),
    SearchField("TotalWeightFrom", &TTruckSmallSearchEntry::TotalWeightFrom, "totalweightfrom"),
    SearchField("TotalWeightTo", &TTruckSmallSearchEntry::TotalWeightTo, "totalweightto"),
    SearchField("PowerFrom", &TTruckSmallSearchEntry::PowerFrom, "powerfrom"),
    SearchField("PowerTo", &TTruckSmallSearchEntry::PowerTo, "powerto"),
    SearchField("Offeror", &TTruckSmallSearchEntry::Offeror, "offeror"),
    SearchField("EmissionClass", &TTruckSmallSearchEntry::EmissionClass, "emissionclass"),
    SearchField("Gear", &TTruckSmallSearchEntry::Gear, "gear"),
    SearchField("Axes", &TTruckSmallSearchEntry::Axes, "axes"),
    SearchField("CrashCars", &TTruckSmallSearchEntry::CrashCars, "CrashCars"),
    SearchField("HasHitch", &TTruckSmallSearchEntry::HasHitch, "HasHitch"),
    SearchField("HasABS", &TTruckSmallSearchEntry::HasABS, "HasABS"),
    SearchField("HasLiftgate", &TTruckSmallSearchEntry::HasLiftgate, "HasLiftgate"),
    SearchField("HasCrane", &TTruckSmallSearchEntry::HasCrane, "HasCrane"),
    SearchField("HasAirCondition", &TTruckSmallSearchEntry::HasAirCondition, "HasAirCondition"),
    SearchField("HasAllWheel", &TTruckSmallSearchEntry::HasAllWheel, "HasAllWheel"),
    SearchField("DaysOld", &TTruckSmallSearchEntry::DaysOld),
    SearchField("Country", &TTruckSmallSearchEntry::Country, "Country"),
};

}  // namespace

void TTruckSmallSearchEntry::Assign(TPersistent* Source) {
  // With true the mileage bounds are copied along with the other fields.
  AssignAs<TTruckSmallSearchEntry>(Source, /*ACopyMileage=*/true);
}

std::span<const TSearchFieldDesc> TTruckSmallSearchEntry::FieldDescs() const {
  return TruckSmallFields;
}
