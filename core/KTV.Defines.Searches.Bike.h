/*
 * Holds the motorcycle criteria as plain public members whose initialisers make a new object an
 * unrestricted search as far as seller and accident filter go. The class passes itself and seBike
 * to its base template, which supplies Assign and the vehicle type from them.
 */
#pragma once

// Motorcycle search: the criteria of the base plus those of this vehicle type.

#include "core/KTV.Defines.Searches.Vehicle.h"

// The mileage argument of the template is left at its default of true, so Assign copies
// KilometerFrom and KilometerTo too.
class TBikeSearchEntry : public TVehicleSearchEntryOf<TBikeSearchEntry, seBike> {
public:
  QString Category;
  QString Fuel;
  bool IsMwSt = false;
  bool IsVB = false;
  // The bounds are text, so an empty string can stand for a bound that was not entered; nothing
  // here checks that From is not above To.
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

  std::span<const TSearchFieldDesc> FieldDescs() const override;
  QString ClassName() const override { return QStringLiteral("TBikeSearchEntry"); }
};
