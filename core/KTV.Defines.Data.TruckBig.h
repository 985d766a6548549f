#pragma once

// Truck ad: the base record plus the technical data and equipment of this
// vehicle type. The field table (FieldDescs) lists the fields in the key order of
// the full JSON form; fields without a key take part in copying only.

#include "core/KTV.Defines.Data.Vehicle.h"

class TTruckBigDataEntry : public TVehicleDataEntryOf<TTruckBigDataEntry, seTruckBig> {
public:
  QString Fuel;
  QString Build;
  QString Kilometer;
  QString ConstructionYear;
  QString Power;
  QString Color;
  QString Gear;
  QString DrivingCab;
  QString EmissionClass;
  QString Axes;
  QString TotalWeight;
  bool IsAP = false;
  bool IsCrashCar = false;
  bool IsCommunalCar = false;
  bool HasABS = false;
  bool HasNavigation = false;
  bool HasAirCondition = false;
  bool HasAllWheel = false;
  bool HasHitch = false;
  bool HasAuxiliaryHeating = false;
  bool HasEBS = false;
  bool HasHydraulics = false;
  bool HasIntarder = false;
  bool HasCompressor = false;
  bool HasCrane = false;
  bool HasLiftgate = false;
  bool HasRetarder = false;

  // Features text (built and parsed by the shared operations) and the field
  // table; every other operation comes from TVehicleDataEntryOf.
  static const TFeatureTable& Features();
  std::span<const TDataFieldDesc> FieldDescs() const override;
  QString ClassName() const override { return QStringLiteral("TTruckBigDataEntry"); }
};
