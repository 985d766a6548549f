#pragma once

// Trailer ad: the base record plus the technical data and equipment of this
// vehicle type. The field table (FieldDescs) lists the fields in the key order of
// the full JSON form; fields without a key take part in copying only.

#include "core/KTV.Defines.Data.Vehicle.h"

class TTumbrilDataEntry : public TVehicleDataEntryOf<TTumbrilDataEntry, seTumbril> {
public:
  QString ConstructionYear;
  QString Axes;
  QString TotalWeight;
  QString Cargo;
  bool IsCrashCar = false;
  bool HasABS = false;
  bool HasEBS = false;
  bool HasCrane = false;
  bool HasLiftgate = false;
  bool HasSuspension = false;
  bool HasDiscBrake = false;

  // Features text (built and parsed by the shared operations) and the field
  // table; every other operation comes from TVehicleDataEntryOf.
  static const TFeatureTable& Features();
  std::span<const TDataFieldDesc> FieldDescs() const override;
  QString ClassName() const override { return QStringLiteral("TTumbrilDataEntry"); }
};
