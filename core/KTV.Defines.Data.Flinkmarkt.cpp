#include "KTV.Defines.Data.Flinkmarkt.h"

namespace {

const TDataFieldDesc FlinkmarktFields[] = {
    DataField("CarLabel", &TFlinkMarktDataEntry::CarLabel, nullptr),
    DataField("Build", &TFlinkMarktDataEntry::Build, nullptr),
    DataField("Kilometer", &TFlinkMarktDataEntry::Kilometer, nullptr),
    DataField("ConstructionYear", &TFlinkMarktDataEntry::ConstructionYear, nullptr),
    DataField("Power", &TFlinkMarktDataEntry::Power, nullptr),
    DataField("Description", &TFlinkMarktDataEntry::Description, nullptr),
};

}  // namespace

void TFlinkMarktDataEntry::Assign(TPersistent* Source) {
  TDataEntry::Assign(Source);
  if (auto* S = dynamic_cast<TFlinkMarktDataEntry*>(Source); S != nullptr && S != this) AssignTypeFields(*S);
}

std::unique_ptr<TFlinkMarktDataEntry> TFlinkMarktDataEntry::CreateFromJson(const nlohmann::json& AJson) {
  auto Result = std::make_unique<TFlinkMarktDataEntry>();
  Result->ReadBaseJSON(AJson);
  return Result;
}

std::span<const TDataFieldDesc> TFlinkMarktDataEntry::FieldDescs() const {
  return FlinkmarktFields;
}

std::unique_ptr<TDataEntry> TFlinkMarktDataEntry::NewOfSameClass() const {
  return std::make_unique<TFlinkMarktDataEntry>();
}
