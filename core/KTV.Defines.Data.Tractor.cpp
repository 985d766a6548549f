#include "KTV.Defines.Data.Tractor.h"

#include "KTV.Defines.Data.Json.h"

namespace {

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

void TTractorDataEntry::Assign(TPersistent* Source) {
  TDataEntry::Assign(Source);
  if (auto* S = dynamic_cast<TTractorDataEntry*>(Source); S != nullptr && S != this) AssignTypeFields(*S);
}

std::unique_ptr<TTractorDataEntry> TTractorDataEntry::CreateFromJson(const nlohmann::json& AJson) {
  auto Result = std::make_unique<TTractorDataEntry>();
  Result->ReadBaseJSON(AJson);
  Result->ReadTypeJSON(AJson);
  return Result;
}

QString TTractorDataEntry::AsJSON() {
  return DumpJson(FullJSONObject());
}

std::span<const TDataFieldDesc> TTractorDataEntry::FieldDescs() const {
  return TractorFields;
}

std::unique_ptr<TDataEntry> TTractorDataEntry::NewOfSameClass() const {
  return std::make_unique<TTractorDataEntry>();
}

const TFeatureTable& TTractorDataEntry::Features() {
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

QString TTractorDataEntry::GetFeaturesAsString(bool AAll, bool AShrinked) {
  return Features().Build(*this, AAll, AShrinked);
}

void TTractorDataEntry::ParseFeaturesFromString(const QString& AStr) {
  Features().Parse(*this, AStr);
}

void TTractorDataEntry::AssignFromJSON(const QString& AJSON) {
  VehicleAssignFromJSON(AJSON, /*ACar=*/false);
}

nlohmann::ordered_json TTractorDataEntry::AsKTVRemoteObject() {
  return VehicleRemoteObject(/*ACar=*/false);
}

QString TTractorDataEntry::AsKTVRemoteJSON() {
  return DumpJson(AsKTVRemoteObject());
}

nlohmann::ordered_json TTractorDataEntry::AsKTVNotifyObject() {
  return VehicleNotifyObject(/*ACar=*/false, IsCrashCar);
}

QString TTractorDataEntry::AsKTVNotifyJSON() {
  return DumpJson(AsKTVNotifyObject());
}
