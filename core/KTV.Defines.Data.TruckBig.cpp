#include "KTV.Defines.Data.TruckBig.h"

#include "KTV.Defines.Data.Json.h"

namespace {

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

void TTruckBigDataEntry::Assign(TPersistent* Source) {
  TDataEntry::Assign(Source);
  if (auto* S = dynamic_cast<TTruckBigDataEntry*>(Source); S != nullptr && S != this) AssignTypeFields(*S);
}

std::unique_ptr<TTruckBigDataEntry> TTruckBigDataEntry::CreateFromJson(const nlohmann::json& AJson) {
  auto Result = std::make_unique<TTruckBigDataEntry>();
  Result->ReadBaseJSON(AJson);
  Result->ReadTypeJSON(AJson);
  return Result;
}

QString TTruckBigDataEntry::AsJSON() {
  return DumpJson(FullJSONObject());
}

std::span<const TDataFieldDesc> TTruckBigDataEntry::FieldDescs() const {
  return TruckBigFields;
}

std::unique_ptr<TDataEntry> TTruckBigDataEntry::NewOfSameClass() const {
  return std::make_unique<TTruckBigDataEntry>();
}

const TFeatureTable& TTruckBigDataEntry::Features() {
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

QString TTruckBigDataEntry::GetFeaturesAsString(bool AAll, bool AShrinked) {
  return Features().Build(*this, AAll, AShrinked);
}

void TTruckBigDataEntry::ParseFeaturesFromString(const QString& AStr) {
  Features().Parse(*this, AStr);
}

void TTruckBigDataEntry::AssignFromJSON(const QString& AJSON) {
  VehicleAssignFromJSON(AJSON, /*ACar=*/false);
}

nlohmann::ordered_json TTruckBigDataEntry::AsKTVRemoteObject() {
  return VehicleRemoteObject(/*ACar=*/false);
}

QString TTruckBigDataEntry::AsKTVRemoteJSON() {
  return DumpJson(AsKTVRemoteObject());
}

nlohmann::ordered_json TTruckBigDataEntry::AsKTVNotifyObject() {
  return VehicleNotifyObject(/*ACar=*/false, IsCrashCar);
}

QString TTruckBigDataEntry::AsKTVNotifyJSON() {
  return DumpJson(AsKTVNotifyObject());
}
