#pragma once

// Motorcycle search: the criteria of the base plus those of this vehicle type.

#include "KTV.Defines.Searches.Base.h"

class TBikeSearchEntry : public TSearchEntry {
public:
  QString Category;
  QString Fuel;
  bool IsMwSt = false;
  bool IsVB = false;
  QString PowerFrom;
  QString PowerTo;
  QString CapacityFrom;
  QString CapacityTo;
  TOfferors Offeror = ofAll;
  QString Color;
  QString Gear;
  bool IsMetallic = false;
  TCrashCars CrashCars = ccShow;
  bool HasABS = false;
  bool HasCatalyser = false;
  bool HasKickStarter = false;
  bool HasElectroStarter = false;
  QString DaysOld;
  QString Country;

  // Same class: every field (the name through its reading rule).
  // Anything else throws EConvertError and changes nothing.
  void Assign(TPersistent* Source) override;
  std::span<const TSearchFieldDesc> FieldDescs() const override;
  TSearchEntryType SearchEntryType() const override { return seBike; }
  QString ClassName() const override { return QStringLiteral("TBikeSearchEntry"); }
};
