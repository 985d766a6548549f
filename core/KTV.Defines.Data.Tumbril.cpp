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
