/*
 * Holds the table data that adapts the shared vehicle operations to the small truck. Copying and
 * the full JSON form walk the field table, while the features text is built and parsed with the
 * label table. Both tables point at members of the same record, so a value parsed from the
 * features text is the one the JSON form then writes.
 */
#include "core/KTV.Defines.Data.TruckSmall.h"

namespace {

// The pointer to member fixes the value type of a row, so a text and a flag can stand in one
// table. The two rows without a key stay out of the JSON form, and a record created from JSON
// keeps false for them.
const TDataFieldDesc TruckSmallFields[] = {
    DataField("Fuel", &TTruckSmallDataEntry::Fuel, "fuel"),
    DataField("Build", &TTruckSmallDataEntry::Build, "build"),
    DataField("Kilometer", &TTruckSmallDataEntry::Kilometer, "kilometer"),
    DataField("ConstructionYear", &TTruckSmallDataEntry::ConstructionYear, "yoc"),
    DataField("Power", &TTruckSmallDataEntry::Power, "power"),
    DataField("Color", &TTruckSmallDataEntry::Color, "color"),
    DataField("Gear", &TTruckSmallDataEntry::Gear, "gear"),
    DataField("TotalWeight", &TTruckSmallDataEntry::TotalWeight, "totalweight"),
    DataField("IsCrashCar", &TTruckSmallDataEntry::IsCrashCar, "iscrashcar"),
    DataField("HasABS", &TTruckSmallDataEntry::HasABS, "hasabs"),
    DataField("HasNavigation", &TTruckSmallDataEntry::HasNavigation, "hasnavigation"),
    DataField("HasAirCondition", &TTruckSmallDataEntry::HasAirCondition, "hasaircondition"),
    DataField("HasAllWheel", &TTruckSmallDataEntry::HasAllWheel, "hasallwheel"),
    DataField("HasHitch", &TTruckSmallDataEntry::HasHitch, "hashitch"),
    DataField("HasAuxiliaryHeating", &TTruckSmallDataEntry::HasAuxiliaryHeating, "hasauxiliaryheating"),
    DataField("HasSlidingDoor", &TTruckSmallDataEntry::HasSlidingDoor, "hasslidingdoor"),
    DataField("HasDivider", &TTruckSmallDataEntry::HasDivider, "hasdivider"),
    DataField("HasCentralLocking", &TTruckSmallDataEntry::HasCentralLocking, "hascentrallocking"),
    DataField("IsAP", &TTruckSmallDataEntry::IsAP, nullptr),
    DataField("IsCommunalCar", &TTruckSmallDataEntry::IsCommunalCar, nullptr),
};

}  // namespace

std::span<const TDataFieldDesc> TTruckSmallDataEntry::FieldDescs() const {
  return TruckSmallFields;
}

const TFeatureTable& TTruckSmallDataEntry::Features() {
  // All five leading slots are filled here, Fuel included. "St.Heiz." carries false in this table
  // but true in the tractor and truck tables, so entries cannot be copied between the classes
  // unchecked.
  static const TFeatureTable FeatureTable(
      FeatureText(&TTruckSmallDataEntry::Kilometer), FeatureText(&TTruckSmallDataEntry::ConstructionYear), FeatureFlag(&TTruckSmallDataEntry::IsCrashCar),
      FeatureText(&TTruckSmallDataEntry::Power), FeatureText(&TTruckSmallDataEntry::Fuel),
      {
       {"ABS", FeatureFlag(&TTruckSmallDataEntry::HasABS), false},
       {"Klima", FeatureFlag(&TTruckSmallDataEntry::HasAirCondition), false},
       {"AHK", FeatureFlag(&TTruckSmallDataEntry::HasHitch), false},
       {"St.Heiz.", FeatureFlag(&TTruckSmallDataEntry::HasAuxiliaryHeating), false},
       {"Schiebetür", FeatureFlag(&TTruckSmallDataEntry::HasSlidingDoor), false},
       {"Trennwand", FeatureFlag(&TTruckSmallDataEntry::HasDivider), false},
       {"Navi", FeatureFlag(&TTruckSmallDataEntry::HasNavigation), true},
      });
  return FeatureTable;
}
