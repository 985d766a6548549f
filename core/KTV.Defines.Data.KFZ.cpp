/*
 * Describes the car record to the shared vehicle code and selects the car variant of the
 * companion-app and push forms. The field table serves copying and the full JSON form, and the
 * feature table serves the features text. The remaining methods hold no logic of their own: they
 * forward to shared routines with the car switch set, so a change to those forms belongs there and
 * not here.
 */
#include "core/KTV.Defines.Data.KFZ.h"

namespace {

// The name and the JSON key of a row may differ, as with ConstructionYear and "yoc"; renaming a
// key breaks reading of records already written with it. The last three rows have no key, so a
// record rebuilt from its full JSON form does not get IsAP, IsRankedArea or ClimateType back.
const TDataFieldDesc KFZFields[] = {
    DataField("Fuel", &TKFZDataEntry::Fuel, "fuel"),
    DataField("Build", &TKFZDataEntry::Build, "build"),
    DataField("Kilometer", &TKFZDataEntry::Kilometer, "kilometer"),
    DataField("ConstructionYear", &TKFZDataEntry::ConstructionYear, "yoc"),
    DataField("Power", &TKFZDataEntry::Power, "power"),
    DataField("Color", &TKFZDataEntry::Color, "color"),
    DataField("Gear", &TKFZDataEntry::Gear, "gear"),
    DataField("IsCrashCar", &TKFZDataEntry::IsCrashCar, "iscrashcar"),
    DataField("HasABS", &TKFZDataEntry::HasABS, "hasabs"),
    DataField("HasESP", &TKFZDataEntry::HasESP, "hasesp"),
    DataField("HasNavigation", &TKFZDataEntry::HasNavigation, "hasnavigation"),
    DataField("HasElectricWindowLift", &TKFZDataEntry::HasElectricWindowLift, "haselectricwindowlift"),
    DataField("HasAirCondition", &TKFZDataEntry::HasAirCondition, "hasaircondition"),
    DataField("HasAluminiumWheels", &TKFZDataEntry::HasAluminiumWheels, "hasaluminiumwheels"),
    DataField("HasSunroof", &TKFZDataEntry::HasSunroof, "hassunroof"),
    DataField("HasXenon", &TKFZDataEntry::HasXenon, "hasxenon"),
    DataField("HasLeather", &TKFZDataEntry::HasLeather, "hasleather"),
    DataField("HasAllWheel", &TKFZDataEntry::HasAllWheel, "hasallwheel"),
    DataField("HasEPC", &TKFZDataEntry::HasEPC, "hasepc"),
    DataField("Doors", &TKFZDataEntry::Doors, "doors"),
    DataField("CubicCapacity", &TKFZDataEntry::CubicCapacity, "cubiccapacity"),
    DataField("EmissionClass", &TKFZDataEntry::EmissionClass, "emissionclass"),
    DataField("GeneralInspection", &TKFZDataEntry::GeneralInspection, "generalinspection"),
    DataField("PreviousOwners", &TKFZDataEntry::PreviousOwners, "previousowners"),
    DataField("HasSportPackage", &TKFZDataEntry::HasSportPackage, "hassportpackage"),
    DataField("IsAP", &TKFZDataEntry::IsAP, nullptr),
    DataField("IsRankedArea", &TKFZDataEntry::IsRankedArea, nullptr),
    DataField("ClimateType", &TKFZDataEntry::ClimateType, nullptr),
};

}  // namespace

std::span<const TDataFieldDesc> TKFZDataEntry::FieldDescs() const {
  return KFZFields;
}

const TFeatureTable& TKFZDataEntry::Features() {
  // The labels are part of the text format, because the same table is used to build and to parse
  // it: changing "Klima" would leave older texts with a label the table no longer knows. Members
  // such as Doors, HasSunroof and HasAllWheel have no entry and are not carried by that text.
  static const TFeatureTable FeatureTable(
      FeatureText(&TKFZDataEntry::Kilometer), FeatureText(&TKFZDataEntry::ConstructionYear), FeatureFlag(&TKFZDataEntry::IsCrashCar),
      FeatureText(&TKFZDataEntry::Power), FeatureText(&TKFZDataEntry::Fuel),
      {
       {"ABS", FeatureFlag(&TKFZDataEntry::HasABS), false},
       {"ESP", FeatureFlag(&TKFZDataEntry::HasESP), false},
       {"Sportpaket", FeatureFlag(&TKFZDataEntry::HasSportPackage), false},
       {"Klima", FeatureFlag(&TKFZDataEntry::HasAirCondition), false},
       {"Alufelgen", FeatureFlag(&TKFZDataEntry::HasAluminiumWheels), false},
       {"Xenon", FeatureFlag(&TKFZDataEntry::HasXenon), false},
       {"Leder", FeatureFlag(&TKFZDataEntry::HasLeather), false},
       {"Navi", FeatureFlag(&TKFZDataEntry::HasNavigation), false},
       {"Einparkhilfe", FeatureFlag(&TKFZDataEntry::HasEPC), true},
      });
  return FeatureTable;
}

// Reading and writing have to pass the same car switch, or the two directions would follow
// different variants of the form.
void TKFZDataEntry::AssignFromJSON(const QString& AJSON) {
  VehicleAssignFromJSON(AJSON, /*ACar=*/true);
}

nlohmann::ordered_json TKFZDataEntry::AsKTVRemoteObject() {
  return VehicleRemoteObject(/*ACar=*/true);
}

// The crash flag is handed over as an argument, with the value it has at the time of the call.
nlohmann::ordered_json TKFZDataEntry::AsKTVNotifyObject() {
  return VehicleNotifyObject(/*ACar=*/true, IsCrashCar);
}
