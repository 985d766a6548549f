#pragma once

// Caravan ad: the base record plus the technical data and equipment of this
// vehicle type. The field table (FieldDescs) lists the fields in the key order of
// the full JSON form; fields without a key take part in copying only.

#include "core/KTV.Defines.Data.Vehicle.h"

class TCamperDataEntry : public TVehicleDataEntryOf<TCamperDataEntry, seCamper> {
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

  // Features text (built and parsed by the shared operations) and the field
  // table; every other operation comes from TVehicleDataEntryOf.
  static const TFeatureTable& Features();
  std::span<const TDataFieldDesc> FieldDescs() const override;
  QString ClassName() const override { return QStringLiteral("TCamperDataEntry"); }
};
