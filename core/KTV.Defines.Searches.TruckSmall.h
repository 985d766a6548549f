#pragma once

// Van search: the criteria of the base plus those of this vehicle type.

#include "KTV.Defines.Searches.Base.h"

class TTruckSmallSearchEntry : public TSearchEntry {
public:
  QString Category;
  QString Fuel;
  bool IsMwSt = false;
  bool IsVB = false;
  QString TotalWeightFrom;
  QString TotalWeightTo;
  QString PowerFrom;
  QString PowerTo;
  TOfferors Offeror = ofAll;
  QString EmissionClass;
  QString Gear;
  QString Axes;
  TCrashCars CrashCars = ccShow;
  bool HasHitch = false;
  bool HasABS = false;
  bool HasLiftgate = false;
  bool HasCrane = false;
  bool HasAirCondition = false;
  bool HasAllWheel = false;
  QString DaysOld;
  QString Country;

  // Same class: every field (the name through its reading rule).
  // Anything else throws EConvertError and changes nothing.
  void Assign(TPersistent* Source) override;
  std::span<const TSearchFieldDesc> FieldDescs() const override;
  TSearchEntryType SearchEntryType() const override { return seTruckSmall; }
  QString ClassName() const override { return QStringLiteral("TTruckSmallSearchEntry"); }
};
