#pragma once

// Caravan search: the criteria of the base plus those of this vehicle type.

#include "KTV.Defines.Searches.Base.h"

class TCamperSearchEntry : public TSearchEntry {
public:
  QString Category;
  QString Fuel;
  bool IsMwSt = false;
  bool IsVB = false;
  QString PowerFrom;
  QString PowerTo;
  TOfferors Offeror = ofAll;
  QString Color;
  bool IsMetallic = false;
  TCrashCars CrashCars = ccShow;
  bool HasAirCondition = false;
  bool HasSeatHeating = false;
  bool HasHitch = false;
  bool HasABS = false;
  bool HasSpeedControl = false;
  QString Country;
  QString DaysOld;

  // Same class: every field (the name through its reading rule).
  // Anything else throws EConvertError and changes nothing.
  void Assign(TPersistent* Source) override;
  std::span<const TSearchFieldDesc> FieldDescs() const override;
  TSearchEntryType SearchEntryType() const override { return seCamper; }
  QString ClassName() const override { return QStringLiteral("TCamperSearchEntry"); }
};
