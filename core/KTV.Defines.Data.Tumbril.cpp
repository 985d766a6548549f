#include "KTV.Defines.Data.Tumbril.h"

#include "KTV.Defines.Data.Json.h"

namespace {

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

void TTumbrilDataEntry::Assign(TPersistent* Source) {
  TDataEntry::Assign(Source);
  if (auto* S = dynamic_cast<TTumbrilDataEntry*>(Source); S != nullptr && S != this) AssignTypeFields(*S);
}

std::unique_ptr<TTumbrilDataEntry> TTumbrilDataEntry::CreateFromJson(const nlohmann::json& AJson) {
  auto Result = std::make_unique<TTumbrilDataEntry>();
  Result->ReadBaseJSON(AJson);
  Result->ReadTypeJSON(AJson);
  return Result;
}

QString TTumbrilDataEntry::AsJSON() {
  return DumpJson(FullJSONObject());
}

std::span<const TDataFieldDesc> TTumbrilDataEntry::FieldDescs() const {
  return TumbrilFields;
}

std::unique_ptr<TDataEntry> TTumbrilDataEntry::NewOfSameClass() const {
  return std::make_unique<TTumbrilDataEntry>();
}

const TFeatureTable& TTumbrilDataEntry::Features() {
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

QString TTumbrilDataEntry::GetFeaturesAsString(bool AAll, bool AShrinked) {
  return Features().Build(*this, AAll, AShrinked);
}

void TTumbrilDataEntry::ParseFeaturesFromString(const QString& AStr) {
  Features().Parse(*this, AStr);
}

void TTumbrilDataEntry::AssignFromJSON(const QString& AJSON) {
  VehicleAssignFromJSON(AJSON, /*ACar=*/false);
}

nlohmann::ordered_json TTumbrilDataEntry::AsKTVRemoteObject() {
  return VehicleRemoteObject(/*ACar=*/false);
}

QString TTumbrilDataEntry::AsKTVRemoteJSON() {
  return DumpJson(AsKTVRemoteObject());
}

nlohmann::ordered_json TTumbrilDataEntry::AsKTVNotifyObject() {
  return VehicleNotifyObject(/*ACar=*/false, IsCrashCar);
}

QString TTumbrilDataEntry::AsKTVNotifyJSON() {
  return DumpJson(AsKTVNotifyObject());
}
