/*
 * Implements the sale-service ad, which exchanges a small companion-app object instead of a full
 * JSON form. Writing takes the record's own label and description plus the link and picture
 * address of the base record. Reading goes the other way and passes the features text to the label
 * parser, which fills only mileage and construction year.
 */
#include "core/KTV.Defines.Data.Flinkmarkt.h"

#include "core/KTV.Defines.Data.Json.h"

namespace {

// With every key null, these rows serve copying alone; a text added to the class needs a row here
// or Assign would drop it.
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
  // The cast gives null for a record of another class, which ends the copy after the base fields;
  // assigning a record to itself skips the second step too.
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

QString TFlinkMarktDataEntry::GetFeaturesAsString(bool, bool) {
  return Description;
}

void TFlinkMarktDataEntry::ParseFeaturesFromString(const QString& AStr) {
  Kilometer = ExtractLabelValue(QStringLiteral("KM:"), AStr);
  ConstructionYear = ExtractLabelValue(QStringLiteral("EZ:"), AStr);
}

// The ordered object keeps insertion order, so the sequence of these assignments is the key order
// of the output. CarLabel is this class's own field, not the hidden base one.
nlohmann::ordered_json TFlinkMarktDataEntry::AsKTVRemoteObject() {
  nlohmann::ordered_json J = nlohmann::ordered_json::object();
  J["carlabel"] = QStringToJson(CarLabel);
  J["features"] = QStringToJson(GetFeaturesAsString(false, false));
  J["price"] = "";
  J["phone"] = "";
  J["url"] = QStringToJson(URL());
  J["imgurl"] = QStringToJson(PicURL);
  return J;
}

QString TFlinkMarktDataEntry::AsKTVRemoteJSON() {
  return DumpJson(AsKTVRemoteObject());
}

void TFlinkMarktDataEntry::AssignFromJSON(const QString& AJSON) {
  // Everything is read before anything is changed: a bad text changes nothing.
  const nlohmann::json J = ParseJsonText(AJSON);
  // A missing key reads as an empty text and so clears the field; the old value is not kept.
  const QString NewLabel = JsonReadScalarText(J, "carlabel");
  const QString NewURL = JsonReadScalarText(J, "url");
  const QString NewPicURL = JsonReadScalarText(J, "imgurl");
  const QString Features = JsonReadScalarText(J, "features");
  CarLabel = NewLabel;
  SetURL(NewURL);
  PicURL = NewPicURL;
  ParseFeaturesFromString(Features);
}
