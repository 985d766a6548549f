#pragma once

// Semi-tractor ad: the base record plus the technical data and equipment of this
// vehicle type. The field table (FieldDescs) lists the fields in the key order of
// the full JSON form; fields without a key take part in copying only.

#include "core/KTV.Defines.Data.Vehicle.h"

class TTractorDataEntry : public TVehicleDataEntryOf<TTractorDataEntry, seTractor> {
public:
  QString Fuel;
  QString Build;
  QString Kilometer;
  QString ConstructionYear;
  QString Power;
  QString Color;
  QString Gear;
  QString EmissionClass;
  QString DrivingCab;
  QString Axes;
  bool IsCrashCar = false;
  bool HasABS = false;
  bool HasESP = false;
  bool HasNavigation = false;
  bool HasAirCondition = false;
  bool HasAllWheel = false;
  bool HasAuxiliaryHeating = false;
  bool HasEBS = false;
  bool HasHydraulics = false;
  bool HasIntarder = false;
  bool HasCompressor = false;
  bool HasRetader = false;
  bool HasFullCasing = false;

  // Features text (built and parsed by the shared operations) and the field
  // table; every other operation comes from TVehicleDataEntryOf.
  static const TFeatureTable& Features();
  std::span<const TDataFieldDesc> FieldDescs() const override;
  QString ClassName() const override { return QStringLiteral("TTractorDataEntry"); }
};
