/*
 * Holds the semi-tractor criteria with their start values. The base template turns the arguments
 * TTractorSearchEntry and seTractor into Assign and the vehicle type, and FieldDescs gives generic
 * access to the members declared here.
 */
#pragma once

// Semi-tractor search: the criteria of the base plus those of this vehicle type.

#include "core/KTV.Defines.Searches.Vehicle.h"

class TTractorSearchEntry : public TVehicleSearchEntryOf<TTractorSearchEntry, seTractor> {
public:
  QString Category;
  QString Fuel;
  bool IsMwSt = false;
  bool IsVB = false;
  QString PowerFrom;
  QString PowerTo;
  QString TotalWeightFrom;
  QString TotalWeightTo;
  // Kept as text like the weight and power bounds, so any conversion to a number is left to the
  // code that uses it.
  QString Axes;
  QString EmissionClass;
  TOfferors Offeror = ofAll;
  QString Gear;
  TCrashCars CrashCars = ccShow;
  bool HasAirCondition = false;
  bool HasABS = false;
  bool HasAllWheel = false;
  bool HasHydraulic = false;
  bool HasCompressor = false;
  QString Country;
  QString DaysOld;

  std::span<const TSearchFieldDesc> FieldDescs() const override;
  QString ClassName() const override { return QStringLiteral("TTractorSearchEntry"); }
};
