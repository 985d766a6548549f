/*
 * Describes the truck record to the shared vehicle operations by means of two constant tables. One
 * lists the members with their JSON keys and decides what is copied, written and read back. The
 * other picks the members that appear in the features text and gives each its German label. The
 * two are independent, so a new member has to be entered in each table it should take part in.
 */
#include "core/KTV.Defines.Data.TruckBig.h"

namespace {

// Row order decides the key order of the JSON text: "emissionclass" comes before "axes" here, the
// other way round from the tractor. IsAP and IsCommunalCar have no key, so a truck rebuilt by
// CreateFromJson has both at their initial false, whatever the source record held.
const TDataFieldDesc TruckBigFields[] = {
    DataField("Fuel", &TTruckBigDataEntry::Fuel, "fuel"),
    DataField("Build", &TTruckBigDataEntry::Build, "build"),
    DataField("Kilometer", &TTruckBigDataEntry::Kilometer, "kilometer"),
    DataField("ConstructionYear", &TTruckBigDataEntry::ConstructionYear, "yoc"),
    DataField("Power", &TTruckBigDataEntry::Power, "power"),
    DataField("Color", &TTruckBigDataEntry::Color, "color"),
    DataField("Gear", &TTruckBigDataEntry::Gear, "gear"),
    DataField("DrivingCab", &TTruckBigDataEntry::DrivingCab, "drivingcab"),
    DataField("EmissionClass", &TTruckBigDataEntry::EmissionClass, "emissionclass"),
    DataField("Axes", &TTruckBigDataEntry::Axes, "axes"),
    DataField("TotalWeight", &TTruckBigDataEntry::TotalWeight, "totalweight"),
    DataField("IsCrashCar", &TTruckBigDataEntry::IsCrashCar, "iscrashcar"),
    DataField("HasABS", &TTruckBigDataEntry::HasABS, "hasabs"),
    DataField("HasNavigation", &TTruckBigDataEntry::HasNavigation, "hasnavigation"),
    DataField("HasAirCondition", &TTruckBigDataEntry::HasAirCondition, "hasaircondition"),
    DataField("HasAllWheel", &TTruckBigDataEntry::HasAllWheel, "hasallwheel"),
    DataField("HasHitch", &TTruckBigDataEntry::HasHitch, "hashitch"),
    DataField("HasAuxiliaryHeating", &TTruckBigDataEntry::HasAuxiliaryHeating, "hasauxiliaryheating"),
    DataField("HasEBS", &TTruckBigDataEntry::HasEBS, "hasebs"),
    DataField("HasHydraulics", &TTruckBigDataEntry::HasHydraulics, "hashydraulics"),
    DataField("HasIntarder", &TTruckBigDataEntry::HasIntarder, "hasintarder"),
    DataField("HasCompressor", &TTruckBigDataEntry::HasCompressor, "hascompressor"),
    DataField("HasCrane", &TTruckBigDataEntry::HasCrane, "hascrane"),
    DataField("HasLiftgate", &TTruckBigDataEntry::HasLiftgate, "hasliftgate"),
    DataField("HasRetarder", &TTruckBigDataEntry::HasRetarder, "hasretarder"),
    DataField("IsAP", &TTruckBigDataEntry::IsAP, nullptr),
    DataField("IsCommunalCar", &TTruckBigDataEntry::IsCommunalCar, nullptr),
};

}  // namespace

std::span<const TDataFieldDesc> TTruckBigDataEntry::FieldDescs() const {
  // The span refers to the file-level array and copies nothing; the array lives as long as the
  // program, so the span does not dangle.
  return TruckBigFields;
}

const TFeatureTable& TTruckBigDataEntry::Features() {
  // The entries keep an order of their own, unrelated to the field table. HasAllWheel,
  // HasHydraulics and HasLiftgate have no entry, so they are carried by copying and JSON but not
  // by this table.
  static const TFeatureTable FeatureTable(
      FeatureText(&TTruckBigDataEntry::Kilometer), FeatureText(&TTruckBigDataEntry::ConstructionYear), FeatureFlag(&TTruckBigDataEntry::IsCrashCar),
      FeatureText(&TTruckBigDataEntry::Power), nullptr,
      {
       {"ABS", FeatureFlag(&TTruckBigDataEntry::HasABS), false},
       {"EBS", FeatureFlag(&TTruckBigDataEntry::HasEBS), false},
       {"Klima", FeatureFlag(&TTruckBigDataEntry::HasAirCondition), false},
       {"Intarder", FeatureFlag(&TTruckBigDataEntry::HasIntarder), false},
       {"Kompr.", FeatureFlag(&TTruckBigDataEntry::HasCompressor), false},
       {"Kran", FeatureFlag(&TTruckBigDataEntry::HasCrane), false},
       {"Retarder", FeatureFlag(&TTruckBigDataEntry::HasRetarder), false},
       {"AHK", FeatureFlag(&TTruckBigDataEntry::HasHitch), false},
       {"St.Heiz.", FeatureFlag(&TTruckBigDataEntry::HasAuxiliaryHeating), true},
       {"Navi", FeatureFlag(&TTruckBigDataEntry::HasNavigation), true},
      });
  return FeatureTable;
}
