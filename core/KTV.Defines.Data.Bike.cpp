#include "KTV.Defines.Data.Bike.h"

#include "KTV.Defines.Data.Json.h"

namespace {

const TDataFieldDesc BikeFields[] = {
    DataField("Fuel", &TBikeDataEntry::Fuel, "fuel"),
    DataField("Kilometer", &TBikeDataEntry::Kilometer, "kilometer"),
    DataField("ConstructionYear", &TBikeDataEntry::ConstructionYear, "yoc"),
    DataField("Power", &TBikeDataEntry::Power, "power"),
    DataField("Color", &TBikeDataEntry::Color, "color"),
    DataField("Gear", &TBikeDataEntry::Gear, "gear"),
    DataField("IsCrashCar", &TBikeDataEntry::IsCrashCar, "iscrashcar"),
    DataField("HasABS", &TBikeDataEntry::HasABS, "hasabs"),
    DataField("CA", &TBikeDataEntry::CA, "ca"),
    DataField("HasCatalyzer", &TBikeDataEntry::HasCatalyzer, "hascatalyzer"),
    DataField("HasKickStarter", &TBikeDataEntry::HasKickStarter, "haskickstarter"),
    DataField("HasElectricStarter", &TBikeDataEntry::HasElectricStarter, "haselectricstarter"),
};

}  // namespace

void TBikeDataEntry::Assign(TPersistent* Source) {
  TDataEntry::Assign(Source);
  if (auto* S = dynamic_cast<TBikeDataEntry*>(Source); S != nullptr && S != this) AssignTypeFields(*S);
}

std::unique_ptr<TBikeDataEntry> TBikeDataEntry::CreateFromJson(const nlohmann::json& AJson) {
  auto Result = std::make_unique<TBikeDataEntry>();
  Result->ReadBaseJSON(AJson);
  Result->ReadTypeJSON(AJson);
  return Result;
}

QString TBikeDataEntry::AsJSON() {
  return DumpJson(FullJSONObject());
}

std::span<const TDataFieldDesc> TBikeDataEntry::FieldDescs() const {
  return BikeFields;
}

std::unique_ptr<TDataEntry> TBikeDataEntry::NewOfSameClass() const {
  return std::make_unique<TBikeDataEntry>();
}

const TFeatureTable& TBikeDataEntry::Features() {
  static const TFeatureTable FeatureTable(
      FeatureText(&TBikeDataEntry::Kilometer), FeatureText(&TBikeDataEntry::ConstructionYear), FeatureFlag(&TBikeDataEntry::IsCrashCar),
      FeatureText(&TBikeDataEntry::Power), FeatureText(&TBikeDataEntry::Fuel),
      {
       {"ABS", FeatureFlag(&TBikeDataEntry::HasABS), false},
       {"Kat", FeatureFlag(&TBikeDataEntry::HasCatalyzer), false},
       {"Kickstarter", FeatureFlag(&TBikeDataEntry::HasKickStarter), false},
       {"Elek. Starter", FeatureFlag(&TBikeDataEntry::HasElectricStarter), false},
      });
  return FeatureTable;
}

QString TBikeDataEntry::GetFeaturesAsString(bool AAll, bool AShrinked) {
  return Features().Build(*this, AAll, AShrinked);
}

void TBikeDataEntry::ParseFeaturesFromString(const QString& AStr) {
  Features().Parse(*this, AStr);
}

void TBikeDataEntry::AssignFromJSON(const QString& AJSON) {
  VehicleAssignFromJSON(AJSON, /*ACar=*/false);
}

nlohmann::ordered_json TBikeDataEntry::AsKTVRemoteObject() {
  return VehicleRemoteObject(/*ACar=*/false);
}

QString TBikeDataEntry::AsKTVRemoteJSON() {
  return DumpJson(AsKTVRemoteObject());
}

nlohmann::ordered_json TBikeDataEntry::AsKTVNotifyObject() {
  return VehicleNotifyObject(/*ACar=*/false, IsCrashCar);
}

QString TBikeDataEntry::AsKTVNotifyJSON() {
  return DumpJson(AsKTVNotifyObject());
}
