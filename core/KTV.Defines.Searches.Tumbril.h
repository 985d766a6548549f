#pragma once

// Trailer search: the criteria of the base plus those of this vehicle type.

#include "KTV.Defines.Searches.Base.h"

class TTumbrilSearchEntry : public TSearchEntry {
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

  // Same class: every field (the name through its reading rule; the mileage bounds stay as they are).
  // Anything else throws EConvertError and changes nothing.
  void Assign(TPersistent* Source) override;
  std::span<const TSearchFieldDesc> FieldDescs() const override;
  TSearchEntryType SearchEntryType() const override { return seTumbril; }
  QString ClassName() const override { return QStringLiteral("TTumbrilSearchEntry"); }
};
