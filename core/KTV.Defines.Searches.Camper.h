/*
 * Holds the caravan criteria with their start values, while Assign and the vehicle type come from
 * the base template through the arguments TCamperSearchEntry and seCamper. The .cpp file lists the
 * same members for generic access.
 */
#pragma once

// Caravan search: the criteria of the base plus those of this vehicle type.

#include "core/KTV.Defines.Searches.Vehicle.h"

// Passing the class itself lets the inherited Assign ask for a source of exactly this type, so a
// search of another vehicle type is refused.
class TCamperSearchEntry : public TVehicleSearchEntryOf<TCamperSearchEntry, seCamper> {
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
  // ccShow has the value 0 and is the start value, as is ofAll for the seller.
  TCrashCars CrashCars = ccShow;
  bool HasAirCondition = false;
  bool HasSeatHeating = false;
  bool HasHitch = false;
  bool HasABS = false;
  bool HasSpeedControl = false;
  QString Country;
  QString DaysOld;

  std::span<const TSearchFieldDesc> FieldDescs() const override;
  QString ClassName() const override { return QStringLiteral("TCamperSearchEntry"); }
};
