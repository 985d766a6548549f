#pragma once

// Car ad: the base record plus the technical data and equipment of this
// vehicle type. The field table (FieldDescs) lists the fields in the key order of
// the full JSON form; fields without a key take part in copying only.

#include "core/KTV.Defines.Data.Vehicle.h"

class TKFZDataEntry : public TVehicleDataEntryOf<TKFZDataEntry, sePKW> {
public:
  QString Fuel;
  QString Build;
  QString Kilometer;
  QString ConstructionYear;
  QString Power;
  QString Color;
  QString Gear;
  bool IsAP = false;
  bool IsCrashCar = false;
  bool HasABS = false;
  bool HasESP = false;
  bool HasNavigation = false;
  bool HasElectricWindowLift = false;
  bool HasAirCondition = false;
  bool HasAluminiumWheels = false;
  bool HasSunroof = false;
  bool HasXenon = false;
  bool HasLeather = false;
  bool HasAllWheel = false;
  bool HasEPC = false;
  qint32 Doors = 0;
  double CubicCapacity = 0;
  qint32 EmissionClass = 0;
  QString GeneralInspection;
  qint32 PreviousOwners = 0;
  bool HasSportPackage = false;
  bool IsRankedArea = false;
  qint32 ClimateType = 0;

  // The car's own companion-app and push forms: "intid", the mobile address
  // and prices in the user's number format, "oc" in the push form.
  void AssignFromJSON(const QString& AJSON) override;
  nlohmann::ordered_json AsKTVRemoteObject() override;
  nlohmann::ordered_json AsKTVNotifyObject() override;

  // Features text (built and parsed by the shared operations) and the field
  // table; every other operation comes from TVehicleDataEntryOf.
  static const TFeatureTable& Features();
  std::span<const TDataFieldDesc> FieldDescs() const override;
  QString ClassName() const override { return QStringLiteral("TKFZDataEntry"); }
};
