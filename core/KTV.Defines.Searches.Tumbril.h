#pragma once

// Trailer search: the criteria of the base plus those of this vehicle type.

#include "core/KTV.Defines.Searches.Vehicle.h"

// The type has no mileage bounds: Assign leaves the target's KilometerFrom and
// KilometerTo as they are.
class TTumbrilSearchEntry : public TVehicleSearchEntryOf<TTumbrilSearchEntry, seTumbril, false> {
public:
  QString Category;
  QString Axes;
  bool IsMwSt = false;
  bool IsVB = false;
  QString TotalWeightFrom;
  QString TotalWeightTo;
  TOfferors Offeror = ofAll;
  TCrashCars CrashCars = ccShow;
  bool HasABS = false;
  bool HasCrane = false;
  bool HasLiftgate = false;
  QString DaysOld;
  QString Country;

  std::span<const TSearchFieldDesc> FieldDescs() const override;
  QString ClassName() const override { return QStringLiteral("TTumbrilSearchEntry"); }
};
