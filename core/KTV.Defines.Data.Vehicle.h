#pragma once

// TVehicleDataEntryOf: what the ad classes of the eight vehicle types share.
// A vehicle class derives from TVehicleDataEntryOf<itself, its type> and
// brings its fields, its field table (FieldDescs), its features table (a
// static Features()) and its ClassName; copying, the full JSON form, the
// companion-app and push forms, the features text, the vehicle type and the
// empty record of the same class come from here, all driven by those tables.
// A class whose form really differs overrides that operation (the car class:
// its own companion-app and push forms).

#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Data.Json.h"

template <typename TDerived, TSearchEntryType AType>
class TVehicleDataEntryOf : public TDataEntry {
public:
  // Same class: the base fields, then every field of the table; another
  // record of the family: the base fields only.
  void Assign(TPersistent* Source) override {
    TDataEntry::Assign(Source);
    if (auto* S = dynamic_cast<TDerived*>(Source); S != nullptr && S != this) AssignTypeFields(*S);
  }
  // A record from the full JSON form (base keys, then the keys of this type).
  static std::unique_ptr<TDerived> CreateFromJson(const nlohmann::json& AJson) {
    auto Result = std::make_unique<TDerived>();
    Result->ReadBaseJSON(AJson);
    Result->ReadTypeJSON(AJson);
    return Result;
  }
  QString AsJSON() override { return DumpJson(FullJSONObject()); }

  // Companion-app form (read back by AssignFromJSON) and push form, in the
  // variant of the vehicle types other than the car.
  void AssignFromJSON(const QString& AJSON) override { VehicleAssignFromJSON(AJSON, /*ACar=*/false); }
  nlohmann::ordered_json AsKTVRemoteObject() override { return VehicleRemoteObject(/*ACar=*/false); }
  QString AsKTVRemoteJSON() override { return DumpJson(AsKTVRemoteObject()); }
  nlohmann::ordered_json AsKTVNotifyObject() override {
    return VehicleNotifyObject(/*ACar=*/false, static_cast<TDerived&>(*this).IsCrashCar);
  }
  QString AsKTVNotifyJSON() override { return DumpJson(AsKTVNotifyObject()); }

  // Features text: full (false, false), short (false, true), equipment (true, false).
  QString GetFeaturesAsString(bool AAll, bool AShrinked) override {
    return TDerived::Features().Build(*this, AAll, AShrinked);
  }
  void ParseFeaturesFromString(const QString& AStr) override { TDerived::Features().Parse(*this, AStr); }

  TSearchEntryType AsSearchEntryType() const override { return AType; }
  std::unique_ptr<TDataEntry> NewOfSameClass() const override { return std::make_unique<TDerived>(); }
};
