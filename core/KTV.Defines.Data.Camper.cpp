#include "KTV.Defines.Data.Camper.h"

#include "KTV.Defines.Data.Json.h"

namespace {

const TDataFieldDesc CamperFields[] = {
    DataField("Fuel", &TCamperDataEntry::Fuel, "fuel"),
    DataField("Kilometer", &TCamperDataEntry::Kilometer, "kilometer"),
    DataField("ConstructionYear", &TCamperDataEntry::ConstructionYear, "yoc"),
    DataField("Power", &TCamperDataEntry::Power, "power"),
    DataField("Color", &TCamperDataEntry::Color, "color"),
    DataField("Gear", &TCamperDataEntry::Gear, "gear"),
    DataField("IsCrashCar", &TCamperDataEntry::IsCrashCar, "iscrashcar"),
    DataField("HasABS", &TCamperDataEntry::HasABS, "hasabs"),
    DataField("HasNavigation", &TCamperDataEntry::HasNavigation, "hasnavigation"),
    DataField("HasAirCondition", &TCamperDataEntry::HasAirCondition, "hasaircondition"),
    DataField("HasEPC", &TCamperDataEntry::HasEPC, "hasepc"),
    DataField("HasHitch", &TCamperDataEntry::HasHitch, "hashitch"),
    DataField("HasParticleFilter", &TCamperDataEntry::HasParticleFilter, "hasparticlefilter"),
    DataField("HasSeatHeating", &TCamperDataEntry::HasSeatHeating, "haseatheating"),
    DataField("HasAllWheel", &TCamperDataEntry::HasAllWheel, "hasallwheel"),
    DataField("HasAuxiliaryHeating", &TCamperDataEntry::HasAuxiliaryHeating, "hasauxiliaryheating"),
    DataField("HasTempomat", &TCamperDataEntry::HasTempomat, "hastempomat"),
    DataField("HasCentralLock", &TCamperDataEntry::HasCentralLock, "hascentrallock"),
    DataField("HasTV", &TCamperDataEntry::HasTV, "hastv"),
    DataField("IsAP", &TCamperDataEntry::IsAP, nullptr),
};

}  // namespace

void TCamperDataEntry::Assign(TPersistent* Source) {
  TDataEntry::Assign(Source);
  if (auto* S = dynamic_cast<TCamperDataEntry*>(Source); S != nullptr && S != this) AssignTypeFields(*S);
}

std::unique_ptr<TCamperDataEntry> TCamperDataEntry::CreateFromJson(const nlohmann::json& AJson) {
  auto Result = std::make_unique<TCamperDataEntry>();
  Result->ReadBaseJSON(AJson);
  Result->ReadTypeJSON(AJson);
  return Result;
}

QString TCamperDataEntry::AsJSON() {
  return DumpJson(FullJSONObject());
}

std::span<const TDataFieldDesc> TCamperDataEntry::FieldDescs() const {
  return CamperFields;
}

std::unique_ptr<TDataEntry> TCamperDataEntry::NewOfSameClass() const {
  return std::make_unique<TCamperDataEntry>();
}
