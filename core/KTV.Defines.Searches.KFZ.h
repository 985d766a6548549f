/*
 * Holds the car criteria with their start values and leaves Assign and the vehicle type to the
 * base template, which gets them from the arguments TKFZSearchEntry and sePKW. A
 * default-constructed entry has empty texts, flags that are off, all sellers and ccShow.
 */
#pragma once

// Car search: the criteria of the base plus those of this vehicle type.

#include "core/KTV.Defines.Searches.Vehicle.h"

// A new criterion needs a member here and an entry in KFZFields; the initialiser matters for flags
// and enums, which would otherwise start with an indeterminate value.
class TKFZSearchEntry : public TVehicleSearchEntryOf<TKFZSearchEntry, sePKW> {
public:
  QString Build;
  QString Fuel;
  bool IsMwSt = false;
  bool IsVB = false;
  QString PowerFrom;
  QString PowerTo;
  TOfferors Offeror = ofAll;
  QString Color;
  QString Gear;
  bool IsMetallic = false;
  TCrashCars CrashCars = ccShow;
  bool HasAirCondition = false;
  bool HasNavigation = false;
  bool HasLeather = false;
  bool HasXenon = false;
  bool HasParkAssistance = false;
  bool HasSunroof = false;
  bool HasAluminiumWheels = false;
  bool HasSeatHeating = false;
  bool HasHitch = false;
  bool HasESP = false;
  bool HasABS = false;
  bool HasSpeedControl = false;
  bool HasATD = false;
  bool HasCentralLocking = false;
  bool HasParticleFilter = false;
  bool HasAllWheel = false;
  bool IsHA = false;
  bool IsNewCar = false;
  QString Country;
  QString DaysOld;
  // The second name of this field is "EmissionClass" in the car table but "emissionclass" in the
  // tractor and truck tables, so an entry cannot simply be copied from one to another.
  QString EmissionClass;
  bool HasSportPackage = false;
  QString ClimateType;

  std::span<const TSearchFieldDesc> FieldDescs() const override;
  QString ClassName() const override { return QStringLiteral("TKFZSearchEntry"); }
};
