#pragma once

// Motorbike ad: the base record plus the technical data and equipment of this
// vehicle type. The field table (FieldDescs) lists the fields in the key order of
// the full JSON form; fields without a key take part in copying only.

#include "core/KTV.Defines.Data.Vehicle.h"

class TBikeDataEntry : public TVehicleDataEntryOf<TBikeDataEntry, seBike> {
public:
  QString Fuel;
  QString Kilometer;
  QString ConstructionYear;
  QString Power;
  QString Color;
  QString Gear;
  QString CA;
  bool IsCrashCar = false;
  bool HasABS = false;
  bool HasCatalyzer = false;
  bool HasKickStarter = false;
  bool HasElectricStarter = false;

  // Features text (built and parsed by the shared operations) and the field
  // table; every other operation comes from TVehicleDataEntryOf.
  static const TFeatureTable& Features();
  std::span<const TDataFieldDesc> FieldDescs() const override;
  QString ClassName() const override { return QStringLiteral("TBikeDataEntry"); }
};
