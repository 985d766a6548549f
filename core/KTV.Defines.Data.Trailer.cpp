/*
 * Gives the shared vehicle operations the field table for copying and JSON, and the label table
 * for the features text, of one trailer class.
 */
#include "core/KTV.Defines.Data.Trailer.h"

namespace {

// IsAP has no key, so Assign between two records of this class carries it over, but CreateFromJson
// cannot restore it.
const TDataFieldDesc TrailerFields[] = {
    DataField("ConstructionYear", &TTrailerDataEntry::ConstructionYear, "yoc"),
    DataField("Axes", &TTrailerDataEntry::Axes, "axes"),
    DataField("TotalWeight", &TTrailerDataEntry::TotalWeight, "totalweight"),
    DataField("Cargo", &TTrailerDataEntry::Cargo, "cargo"),
    DataField("IsCrashCar", &TTrailerDataEntry::IsCrashCar, "iscrashcar"),
    DataField("HasABS", &TTrailerDataEntry::HasABS, "hasabs"),
    DataField("HasEBS", &TTrailerDataEntry::HasEBS, "hasebs"),
    DataField("HasSuspension", &TTrailerDataEntry::HasSuspension, "hassuspension"),
    DataField("HasDiscBrake", &TTrailerDataEntry::HasDiscBrake, "hasdiscbrake"),
    DataField("IsAP", &TTrailerDataEntry::IsAP, nullptr),
};

}  // namespace

std::span<const TDataFieldDesc> TTrailerDataEntry::FieldDescs() const {
  return TrailerFields;
}

const TFeatureTable& TTrailerDataEntry::Features() {
  // The slots that the small truck fills with Kilometer, Power and Fuel are nullptr, as the field
  // table above has no such rows.
  static const TFeatureTable FeatureTable(
      nullptr, FeatureText(&TTrailerDataEntry::ConstructionYear), FeatureFlag(&TTrailerDataEntry::IsCrashCar),
      nullptr, nullptr,
      {
       {"ABS", FeatureFlag(&TTrailerDataEntry::HasABS), false},
       {"EBS", FeatureFlag(&TTrailerDataEntry::HasEBS), false},
       {"Scheibenbr.", FeatureFlag(&TTrailerDataEntry::HasDiscBrake), false},
      });
  return FeatureTable;
}
