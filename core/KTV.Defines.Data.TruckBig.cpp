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
