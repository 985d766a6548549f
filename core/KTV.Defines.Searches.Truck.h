#pragma once

// The criteria the van search (TTruckSmallSearchEntry) and the truck search
// (TTruckBigSearchEntry) share: both types are searched with the same fields,
// listed once here with their descriptor table. Each of the two classes
// derives from it and stays a class of its own (its own type, class name and
// table).

#include "core/KTV.Defines.Searches.Base.h"

class TTruckSearchCriteria : public TSearchEntry {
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

  std::span<const TSearchFieldDesc> FieldDescs() const override;
};
