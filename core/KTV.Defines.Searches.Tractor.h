#pragma once

// Semi-tractor search: the criteria of the base plus those of this vehicle type.

#include "KTV.Defines.Searches.Base.h"

class TTractorSearchEntry : public TSearchEntry {
public:
  QString Category;
  QString Fuel;
  bool IsMwSt = false;
  bool IsVB = false;
  QString PowerFrom;
  QString PowerTo;
  QString TotalWeightFrom;
  QString TotalWeightTo;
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

  // Same class: every field (the name through its reading rule).
  // Anything else throws EConvertError and changes nothing.
  void Assign(TPersistent* Source) override;
  std::span<const TSearchFieldDesc> FieldDescs() const override;
  TSearchEntryType SearchEntryType() const override { return seTractor; }
  QString ClassName() const override { return QStringLiteral("TTractorSearchEntry"); }
};
