#pragma once

// Semi-trailer search: the criteria of the base plus those of this vehicle type.

#include "KTV.Defines.Searches.Base.h"

class TTrailerSearchEntry : public TSearchEntry {
public:
  QString Category;
  bool IsMwSt = false;
  bool IsVB = false;
  QString TotalWeightFrom;
  QString TotalWeightTo;
  TOfferors Offeror = ofAll;
  TCrashCars CrashCars = ccShow;
  bool HasABS = false;
  QString DaysOld;
  QString Country;

  // Same class: every field (the name through its reading rule; the mileage bounds stay as they are).
  // Anything else throws EConvertError and changes nothing.
  void Assign(TPersistent* Source) override;
  std::span<const TSearchFieldDesc> FieldDescs() const override;
  TSearchEntryType SearchEntryType() const override { return seTrailer; }
  QString ClassName() const override { return QStringLiteral("TTrailerSearchEntry"); }
};
