/*
 * Describes the criteria of a caravan search as a static table of names and member pointers, which
 * FieldDescs exposes through the base interface. Code that works on the table reaches the members
 * of any entry object through these pointers, so the table itself is constant and shared by all
 * caravan searches.
 */
#include "core/KTV.Defines.Searches.Camper.h"

namespace {

// Keep this in step with the members in the header: renaming a member breaks the build here, but
// adding one without an entry does not. DaysOld is the one entry with no second name, so code
// using that name has to allow for its absence.
const TSearchFieldDesc CamperFields[] = {
    SearchField("Category", &TCamperSearchEntry::Category, "category"),
    SearchField("Fuel", &TCamperSearchEntry::Fuel, "fuel"),
    SearchField("IsMwSt", &TCamperSearchEntry::IsMwSt, "IsMwSt"),
    SearchField("IsVB", &TCamperSearchEntry::IsVB, "IsVB"),
    SearchField("PowerFrom", &TCamperSearchEntry::PowerFrom, "powerfrom"),
    SearchField("PowerTo", &TCamperSearchEntry::PowerTo, "powerto"),
    SearchField("Offeror", &TCamperSearchEntry::Offeror, "offeror"),
    SearchField("Color", &TCamperSearchEntry::Color, "color"),
    SearchField("IsMetallic", &TCamperSearchEntry::IsMetallic, "IsMetallic"),
    SearchField("CrashCars", &TCamperSearchEntry::CrashCars, "CrashCars"),
    SearchField("HasAirCondition", &TCamperSearchEntry::HasAirCondition, "HasAirCondition"),
    SearchField("HasSeatHeating", &TCamperSearchEntry::HasSeatHeating, "HasSeatHeating"),
    SearchField("HasHitch", &TCamperSearchEntry::HasHitch, "HasHitch"),
    SearchField("HasABS", &TCamperSearchEntry::HasABS, "HasABS"),
    SearchField("HasSpeedControl", &TCamperSearchEntry::HasSpeedControl, "HasSpeedControl"),
    SearchField("Country", &TCamperSearchEntry::Country, "Country"),
    SearchField("DaysOld", &TCamperSearchEntry::DaysOld),
};

}  // namespace

std::span<const TSearchFieldDesc> TCamperSearchEntry::FieldDescs() const {
  // The array converts to a span that carries its length, so a new entry needs no separate count
  // to be updated.
  return CamperFields;
}
