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

const TFeatureTable& TTrailerDataEntry::Features() {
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

QString TTrailerDataEntry::GetFeaturesAsString(bool AAll, bool AShrinked) {
  return Features().Build(*this, AAll, AShrinked);
}

void TTrailerDataEntry::ParseFeaturesFromString(const QString& AStr) {
  Features().Parse(*this, AStr);
}

void TTrailerDataEntry::AssignFromJSON(const QString& AJSON) {
  VehicleAssignFromJSON(AJSON, /*ACar=*/false);
}

nlohmann::ordered_json TTrailerDataEntry::AsKTVRemoteObject() {
  return VehicleRemoteObject(/*ACar=*/false);
}

QString TTrailerDataEntry::AsKTVRemoteJSON() {
  return DumpJson(AsKTVRemoteObject());
}

nlohmann::ordered_json TTrailerDataEntry::AsKTVNotifyObject() {
  return VehicleNotifyObject(/*ACar=*/false, IsCrashCar);
}

QString TTrailerDataEntry::AsKTVNotifyJSON() {
  return DumpJson(AsKTVNotifyObject());
}
