#pragma once

// Caravan ad: the base record plus the technical data and equipment of this
// vehicle type. The field table (FieldDescs) lists the fields in the key order of
// the full JSON form; fields without a key take part in copying only.

#include "KTV.Defines.Data.Base.h"

class TCamperDataEntry : public TDataEntry {
public:
  QString Fuel;
  QString Kilometer;
  QString ConstructionYear;
  QString Power;
  QString Color;
  QString Gear;
  bool IsAP = false;
  bool IsCrashCar = false;
  bool HasABS = false;
  bool HasNavigation = false;
  bool HasAirCondition = false;
  bool HasAllWheel = false;
  bool HasEPC = false;
  bool HasHitch = false;
  bool HasParticleFilter = false;
  bool HasSeatHeating = false;
  bool HasAuxiliaryHeating = false;
  bool HasTempomat = false;
  bool HasCentralLock = false;
  bool HasTV = false;

  // Same class: the base fields, then every field of the table; another
  // record of the family: the base fields only.
  void Assign(TPersistent* Source) override;
  // A record from the full JSON form (base keys, then the keys of this type).
  static std::unique_ptr<TCamperDataEntry> CreateFromJson(const nlohmann::json& AJson);
  QString AsJSON() override;

  // Companion-app form (read back by AssignFromJSON) and push form.
  void AssignFromJSON(const QString& AJSON) override;
  nlohmann::ordered_json AsKTVRemoteObject() override;
  QString AsKTVRemoteJSON() override;
  nlohmann::ordered_json AsKTVNotifyObject() override;
  QString AsKTVNotifyJSON() override;

  // Features text: full (false, false), short (false, true), equipment (true, false).
  QString GetFeaturesAsString(bool AAll, bool AShrinked) override;
  void ParseFeaturesFromString(const QString& AStr) override;
  static const TFeatureTable& Features();
  TSearchEntryType AsSearchEntryType() const override { return seCamper; }
  std::span<const TDataFieldDesc> FieldDescs() const override;
  std::unique_ptr<TDataEntry> NewOfSameClass() const override;
  QString ClassName() const override { return QStringLiteral("TCamperDataEntry"); }
};
