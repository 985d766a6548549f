#include "KTV.Defines.Searches.Camper.h"

namespace {

const TSearchFieldDesc CamperFields[] = {
    SearchField("Category", &TCamperSearchEntry::Category),
    SearchField("Fuel", &TCamperSearchEntry::Fuel),
    SearchField("IsMwSt", &TCamperSearchEntry::IsMwSt),
    SearchField("IsVB", &TCamperSearchEntry::IsVB),
    SearchField("PowerFrom", &TCamperSearchEntry::PowerFrom),
    SearchField("PowerTo", &TCamperSearchEntry::PowerTo),
    SearchField("Offeror", &TCamperSearchEntry::Offeror),
    SearchField("Color", &TCamperSearchEntry::Color),
    SearchField("IsMetallic", &TCamperSearchEntry::IsMetallic),
    SearchField("CrashCars", &TCamperSearchEntry::CrashCars),
    SearchField("HasAirCondition", &TCamperSearchEntry::HasAirCondition),
    SearchField("HasSeatHeating", &TCamperSearchEntry::HasSeatHeating),
    SearchField("HasHitch", &TCamperSearchEntry::HasHitch),
    SearchField("HasABS", &TCamperSearchEntry::HasABS),
    SearchField("HasSpeedControl", &TCamperSearchEntry::HasSpeedControl),
    SearchField("Country", &TCamperSearchEntry::Country),
    SearchField("DaysOld", &TCamperSearchEntry::DaysOld),
};

}  // namespace

void TCamperSearchEntry::Assign(TPersistent* Source) {
  AssignAs<TCamperSearchEntry>(Source, /*ACopyMileage=*/true);
}

std::span<const TSearchFieldDesc> TCamperSearchEntry::FieldDescs() const {
  return CamperFields;
}
