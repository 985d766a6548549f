#include "KTV.Defines.Data.TruckSmall.h"

#include "KTV.Defines.Data.Json.h"

namespace {

const TDataFieldDesc TruckSmallFields[] = {
    DataField("Fuel", &TTruckSmallDataEntry::Fuel, "fuel"),
    DataField("Build", &TTruckSmallDataEntry::Build, "build"),
    DataField("Kilometer", &TTruckSmallDataEntry::Kilometer, "kilometer"),
    DataField("ConstructionYear", &TTruckSmallDataEntry::ConstructionYear, "yoc"),
    DataField("Power", &TTruckSmallDataEntry::Power, "power"),
    DataField("Color", &TTruckSmallDataEntry::Color, "color"),
    DataField("Gear", &TTruckSmallDataEntry::Gear, "gear"),
    DataField("TotalWeight", &TTruckSmallDataEntry::TotalWeight, "totalweight"),
    DataField("IsCrashCar", &TTruckSmallDataEntry::IsCrashCar, "iscrashcar"),
    DataField("HasABS", &TTruckSmallDataEntry::HasABS, "hasabs"),
    DataField("HasNavigation", &TTruckSmallDataEntry::HasNavigation, "hasnavigation"),
    DataField("HasAirCondition", &TTruckSmallDataEntry::HasAirCondition, "hasaircondition"),
    DataField("HasAllWheel", &TTruckSmallDataEntry::HasAllWheel, "hasallwheel"),
    DataField("HasHitch", &TTruckSmallDataEntry::HasHitch, "hashitch"),
    DataField("HasAuxiliaryHeating", &TTruckSmallDataEntry::HasAuxiliaryHeating, "hasauxiliaryheating"),
    DataField("HasSlidingDoor", &TTruckSmallDataEntry::HasSlidingDoor, "hasslidingdoor"),
    DataField("HasDivider", &TTruckSmallDataEntry::HasDivider, "hasdivider"),
    DataField("HasCentralLocking", &TTruckSmallDataEntry::HasCentralLocking, "hascentrallocking"),
    DataField("IsAP", &TTruckSmallDataEntry::IsAP, nullptr),
    DataField("IsCommunalCar", &TTruckSmallDataEntry::IsCommunalCar, nullptr),
};

}  // namespace

void TTruckSmallDataEntry::Assign(TPersistent* Source) {
  TDataEntry::Assign(Source);
  if (auto* S = dynamic_cast<TTruckSmallDataEntry*>(Source); S != nullptr && S != this) AssignTypeFields(*S);
}

std::unique_ptr<TTruckSmallDataEntry> TTruckSmallDataEntry::CreateFromJson(const nlohmann::json& AJson) {
  auto Result = std::make_unique<TTruckSmallDataEntry>();
  Result->ReadBaseJSON(AJson);
  Result->ReadTypeJSON(AJson);
  return Result;
}

QString TTruckSmallDataEntry::AsJSON() {
  return DumpJson(FullJSONObject());
}

std::span<const TDataFieldDesc> TTruckSmallDataEntry::FieldDescs() const {
  return TruckSmallFields;
}

std::unique_ptr<TDataEntry> TTruckSmallDataEntry::NewOfSameClass() const {
  return std::make_unique<TTruckSmallDataEntry>();
}

const TFeatureTable& TTruckSmallDataEntry::Features() {
  static const TFeatureTable FeatureTable(
      FeatureText(&TTruckSmallDataEntry::Kilometer), FeatureText(&TTruckSmallDataEntry::ConstructionYear), FeatureFlag(&TTruckSmallDataEntry::IsCrashCar),
      FeatureText(&TTruckSmallDataEntry::Power), FeatureText(&TTruckSmallDataEntry::Fuel),
      {
       {"ABS", FeatureFlag(&TTruckSmallDataEntry::HasABS), false},
       {"Klima", FeatureFlag(&TTruckSmallDataEntry::HasAirCondition), false},
       {"AHK", FeatureFlag(&TTruckSmallDataEntry::HasHitch), false},
       {"St.Heiz.", FeatureFlag(&TTruckSmallDataEntry::HasAuxiliaryHeating), false},
       {"Schiebetür", FeatureFlag(&TTruckSmallDataEntry::HasSlidingDoor), false},
       {"Trennwand", FeatureFlag(&TTruckSmallDataEntry::HasDivider), false},
       {"Navi", FeatureFlag(&TTruckSmallDataEntry::HasNavigation), true},
      });
  return FeatureTable;
}

QString TTruckSmallDataEntry::GetFeaturesAsString(bool AAll, bool AShrinked) {
  return Features().Build(*this, AAll, AShrinked);
}

void TTruckSmallDataEntry::ParseFeaturesFromString(const QString& AStr) {
  Features().Parse(*this, AStr);
}

void TTruckSmallDataEntry::AssignFromJSON(const QString& AJSON) {
  VehicleAssignFromJSON(AJSON, /*ACar=*/false);
}

nlohmann::ordered_json TTruckSmallDataEntry::AsKTVRemoteObject() {
  return VehicleRemoteObject(/*ACar=*/false);
}

QString TTruckSmallDataEntry::AsKTVRemoteJSON() {
  return DumpJson(AsKTVRemoteObject());
}

nlohmann::ordered_json TTruckSmallDataEntry::AsKTVNotifyObject() {
  return VehicleNotifyObject(/*ACar=*/false, IsCrashCar);
}

QString TTruckSmallDataEntry::AsKTVNotifyJSON() {
  return DumpJson(AsKTVNotifyObject());
}
