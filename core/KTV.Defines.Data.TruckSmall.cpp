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
