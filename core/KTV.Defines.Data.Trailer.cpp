#include "KTV.Defines.Data.Trailer.h"

#include "KTV.Defines.Data.Json.h"

namespace {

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

void TTrailerDataEntry::Assign(TPersistent* Source) {
  TDataEntry::Assign(Source);
  if (auto* S = dynamic_cast<TTrailerDataEntry*>(Source); S != nullptr && S != this) AssignTypeFields(*S);
}

std::unique_ptr<TTrailerDataEntry> TTrailerDataEntry::CreateFromJson(const nlohmann::json& AJson) {
  auto Result = std::make_unique<TTrailerDataEntry>();
  Result->ReadBaseJSON(AJson);
  Result->ReadTypeJSON(AJson);
  return Result;
}

QString TTrailerDataEntry::AsJSON() {
  return DumpJson(FullJSONObject());
}

std::span<const TDataFieldDesc> TTrailerDataEntry::FieldDescs() const {
  return TrailerFields;
}

std::unique_ptr<TDataEntry> TTrailerDataEntry::NewOfSameClass() const {
  return std::make_unique<TTrailerDataEntry>();
}
