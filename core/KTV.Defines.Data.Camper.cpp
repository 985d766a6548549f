/*
 * Describes the camper record to the shared vehicle code through two static tables. The field
 * table drives copying and the full JSON form, while the feature table drives writing and parsing
 * the short features text. The tables are independent, so a new member needs a row in the first to
 * be copied and an entry in the second to show up in the features text.
 */
#include "core/KTV.Defines.Data.Camper.h"

namespace {

// IsAP has a null key, so it travels from record to record but is left out of the full JSON form.
const TDataFieldDesc CamperFields[] = {
    DataField("Fuel", &TCamperDataEntry::Fuel, "fuel"),
    DataField("Kilometer", &TCamperDataEntry::Kilometer, "kilometer"),
    DataField("ConstructionYear", &TCamperDataEntry::ConstructionYear, "yoc"),
    DataField("Power", &TCamperDataEntry::Power, "power"),
    DataField("Color", &TCamperDataEntry::Color, "color"),
    DataField("Gear", &TCamperDataEntry::Gear, "gear"),
    DataField("IsCrashCar", &TCamperDataEntry::IsCrashCar, "iscrashcar"),
    DataField("HasABS", &TCamperDataEntry::HasABS, "hasabs"),
    DataField("HasNavigation", &TCamperDataEntry::HasNavigation, "hasnavigation"),
    DataField("HasAirCondition", &TCamperDataEntry::HasAirCondition, "hasaircondition"),
    DataField("HasEPC", &TCamperDataEntry::HasEPC, "hasepc"),
    DataField("HasHitch", &TCamperDataEntry::HasHitch, "hashitch"),
    DataField("HasParticleFilter", &TCamperDataEntry::HasParticleFilter, "hasparticlefilter"),
    DataField("HasSeatHeating", &TCamperDataEntry::HasSeatHeating, "haseatheating"),
    DataField("HasAllWheel", &TCamperDataEntry::HasAllWheel, "hasallwheel"),
    DataField("HasAuxiliaryHeating", &TCamperDataEntry::HasAuxiliaryHeating, "hasauxiliaryheating"),
    DataField("HasTempomat", &TCamperDataEntry::HasTempomat, "hastempomat"),
    DataField("HasCentralLock", &TCamperDataEntry::HasCentralLock, "hascentrallock"),
    DataField("HasTV", &TCamperDataEntry::HasTV, "hastv"),
    DataField("IsAP", &TCamperDataEntry::IsAP, nullptr),
};

}  // namespace

// The span only views the static array, so callers own nothing and may keep it beyond the life of
// this record.
std::span<const TDataFieldDesc> TCamperDataEntry::FieldDescs() const {
  return CamperFields;
}

const TFeatureTable& TCamperDataEntry::Features() {
  // Built once, on the first call, and then shared by all campers. All-wheel drive, seat heating,
  // cruise control, central locking and IsAP have no entry, so the features text does not carry
  // them.
  static const TFeatureTable FeatureTable(
      FeatureText(&TCamperDataEntry::Kilometer), FeatureText(&TCamperDataEntry::ConstructionYear), FeatureFlag(&TCamperDataEntry::IsCrashCar),
      FeatureText(&TCamperDataEntry::Power), FeatureText(&TCamperDataEntry::Fuel),
      {
       {"ABS", FeatureFlag(&TCamperDataEntry::HasABS), false},
       {"Klima", FeatureFlag(&TCamperDataEntry::HasAirCondition), false},
       {"Einparkhilfe", FeatureFlag(&TCamperDataEntry::HasEPC), false},
       {"AHK", FeatureFlag(&TCamperDataEntry::HasHitch), false},
       {"Partikelf.", FeatureFlag(&TCamperDataEntry::HasParticleFilter), false},
       {"St.Heiz.", FeatureFlag(&TCamperDataEntry::HasAuxiliaryHeating), false},
       {"TV", FeatureFlag(&TCamperDataEntry::HasTV), false},
       {"Navi", FeatureFlag(&TCamperDataEntry::HasNavigation), true},
      });
  return FeatureTable;
}
