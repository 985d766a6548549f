#pragma once

// An ad of the vehicle sale service tied to the data server. It keeps six
// texts of its own; its CarLabel and Description hide the base record's
// fields of the same name (code holding a TDataEntry sees the base pair).
// It has no full JSON form and no push form.

#include "core/KTV.Defines.Data.Base.h"

class TFlinkMarktDataEntry : public TDataEntry {
public:
  QString CarLabel;
  QString Build;
  QString Kilometer;
  QString ConstructionYear;
  QString Power;
  QString Description;

  // Same class: the base fields, then the six texts; another record of the
  // family: the base fields only.
  void Assign(TPersistent* Source) override;
  // A record with the base keys only; the six texts stay empty.
  static std::unique_ptr<TFlinkMarktDataEntry> CreateFromJson(const nlohmann::json& AJson);
  TSearchEntryType AsSearchEntryType() const override { return seFlinkmarkt; }

  // Companion-app form: its own label and description, no price, no phone.
  // Reading takes a number or Boolean as its JSON text, as the vehicles do.
  void AssignFromJSON(const QString& AJSON) override;
  nlohmann::ordered_json AsKTVRemoteObject() override;
  QString AsKTVRemoteJSON() override;
  // Its features text is its own Description, whatever the flags; parsing
  // reads "KM:" and "EZ:" into its own Kilometer and ConstructionYear.
  QString GetFeaturesAsString(bool AAll, bool AShrinked) override;
  void ParseFeaturesFromString(const QString& AStr) override;
  std::span<const TDataFieldDesc> FieldDescs() const override;
  std::unique_ptr<TDataEntry> NewOfSameClass() const override;
  QString ClassName() const override { return QStringLiteral("TFlinkMarktDataEntry"); }
};
