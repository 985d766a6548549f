/*
 * Supplies the two tables that the shared vehicle operations run on for a tractor record. The
 * field table ties each added member to its JSON key and is reached through the virtual
 * FieldDescs, for copying and the full JSON form. The features table ties members to the labels of
 * the features text. Building and parsing that text both go through Features, so the same labels
 * serve for writing and reading.
 */
#include "core/KTV.Defines.Data.Tractor.h"

namespace {

// A member added to the class needs a row here as well, or Assign leaves it behind and the JSON
// form lacks it. Key and member name may differ: ConstructionYear travels as "yoc" and HasRetader
// as "hasretarder".
const TDataFieldDesc TractorFields[] = {
    DataField("Fuel", &TTractorDataEntry::Fuel, "fuel"),
    DataField("Build", &TTractorDataEntry::Build, "build"),
    DataField("Kilometer", &TTractorDataEntry::Kilometer, "kilometer"),
    DataField("ConstructionYear", &TTractorDataEntry::ConstructionYear, "yoc"),
    DataField("Power", &TTractorDataEntry::Power, "power"),
    DataField("Color", &TTractorDataEntry::Color, "color"),
    DataField("Gear", &TTractorDataEntry::Gear, "gear"),
    DataField("DrivingCab", &TTractorDataEntry::DrivingCab, "drivingcab"),
    DataField("Axes", &TTractorDataEntry::Axes, "axes"),
    DataField("EmissionClass", &TTractorDataEntry::EmissionClass, "emissionclass"),
    DataField("IsCrashCar", &TTractorDataEntry::IsCrashCar, "iscrashcar"),
    DataField("HasABS", &TTractorDataEntry::HasABS, "hasabs"),
    DataField("HasESP", &TTractorDataEntry::HasESP, "hasesp"),
    DataField("HasNavigation", &TTractorDataEntry::HasNavigation, "hasnavigation"),
    DataField("HasAirCondition", &TTractorDataEntry::HasAirCondition, "hasaircondition"),
    DataField("HasAllWheel", &TTractorDataEntry::HasAllWheel, "hasallwheel"),
    DataField("HasAuxiliaryHeating", &TTractorDataEntry::HasAuxiliaryHeating, "hasauxiliaryheating"),
    DataField("HasEBS", &TTractorDataEntry::HasEBS, "hasebs"),
    DataField("HasHydraulics", &TTractorDataEntry::HasHydraulics, "hashydraulics"),
    DataField("HasIntarder", &TTractorDataEntry::HasIntarder, "hasintarder"),
    DataField("HasCompressor", &TTractorDataEntry::HasCompressor, "hascompressor"),
    DataField("HasRetader", &TTractorDataEntry::HasRetader, "hasretarder"),
    DataField("HasFullCasing", &TTractorDataEntry::HasFullCasing, "hasfullcasing"),
};

}  // namespace

std::span<const TDataFieldDesc> TTractorDataEntry::FieldDescs() const {
  return TractorFields;
}

const TFeatureTable& TTractorDataEntry::Features() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The fifth slot, which the small truck fills with Fuel, is nullptr here although Fuel
  // has a row in the field table.
  static const TFeatureTable FeatureTable(
      FeatureText(&TTractorDataEntry::Kilometer), FeatureText(&TTractorDataEntry::ConstructionYear), FeatureFlag(&TTractorDataEntry::IsCrashCar),
      FeatureText(&TTractorDataEntry::Power), nullptr,
      {
       {"ABS", FeatureFlag(&TTractorDataEntry::HasABS), false},
       {"ESP", FeatureFlag(&TTractorDataEntry::HasESP), false},
       {"Klima", FeatureFlag(&TTractorDataEntry::HasAirCondition), false},
       {"EBS", FeatureFlag(&TTractorDataEntry::HasEBS), false},
       {"Intarder", FeatureFlag(&TTractorDataEntry::HasIntarder), false},
       {"Retarder", FeatureFlag(&TTractorDataEntry::HasRetader), false},
       {"Kompr.", FeatureFlag(&TTractorDataEntry::HasCompressor), false},
       {"Navi", FeatureFlag(&TTractorDataEntry::HasNavigation), true},
       {"St.Heiz.", FeatureFlag(&TTractorDataEntry::HasAuxiliaryHeating), true},
      });
  return FeatureTable;
}
