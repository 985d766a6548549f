/*
 * Binds the members of this trailer record to their JSON keys and to the labels of its features
 * text, for use by the shared vehicle operations.
 */
#include "core/KTV.Defines.Data.Tumbril.h"

namespace {

// This order, not the declaration order in the class, sets the JSON key order: "axes" is written
// before "yoc" although ConstructionYear is declared first.
const TDataFieldDesc TumbrilFields[] = {
    DataField("Axes", &TTumbrilDataEntry::Axes, "axes"),
    DataField("ConstructionYear", &TTumbrilDataEntry::ConstructionYear, "yoc"),
    DataField("TotalWeight", &TTumbrilDataEntry::TotalWeight, "totalweight"),
    DataField("Cargo", &TTumbrilDataEntry::Cargo, "cargo"),
    DataField("IsCrashCar", &TTumbrilDataEntry::IsCrashCar, "iscrashcar"),
    DataField("HasABS", &TTumbrilDataEntry::HasABS, "hasabs"),
    DataField("HasEBS", &TTumbrilDataEntry::HasEBS, "hasebs"),
    DataField("HasCrane", &TTumbrilDataEntry::HasCrane, "hascrane"),
    DataField("HasLiftgate", &TTumbrilDataEntry::HasLiftgate, "hasliftgate"),
    DataField("HasSuspension", &TTumbrilDataEntry::HasSuspension, "hassuspension"),
    DataField("HasDiscBrake", &TTumbrilDataEntry::HasDiscBrake, "hasdiscbrake"),
};

}  // namespace

std::span<const TDataFieldDesc> TTumbrilDataEntry::FieldDescs() const {
  return TumbrilFields;
}

const TFeatureTable& TTumbrilDataEntry::Features() {
  // The class has no mileage, power or fuel member, hence the three nullptr slots. HasLiftgate and
  // HasSuspension have no label and travel by copying and JSON alone.
  static const TFeatureTable FeatureTable(
      nullptr, FeatureText(&TTumbrilDataEntry::ConstructionYear), FeatureFlag(&TTumbrilDataEntry::IsCrashCar),
      nullptr, nullptr,
      {
       {"ABS", FeatureFlag(&TTumbrilDataEntry::HasABS), false},
       {"EBS", FeatureFlag(&TTumbrilDataEntry::HasEBS), false},
       {"Kran", FeatureFlag(&TTumbrilDataEntry::HasCrane), false},
       {"Scheibenbr.", FeatureFlag(&TTumbrilDataEntry::HasDiscBrake), false},
      });
  return FeatureTable;
}
