#pragma once

// TVehicleCounterMenu: per vehicle type, the new matches the dealer has not
// looked at yet, for the vehicle lists and for the parking place (the
// badges of the main window's menu). Only the eight vehicle types have a
// counter; the sale service has none, and every operation ignores it.
// Main thread only.

#include "core/KTV.Defines.h"

#include <QMap>

#include <cstdint>

class TVehicleCounterMenu {
public:
  using TCounterMap = QMap<TSearchEntryType, int32_t>;

  // Both maps with the eight types (sePKW … seBike), all at 0.
  TVehicleCounterMenu();

  const TCounterMap& VehiclesCount() const { return FVehiclesCount; }
  const TCounterMap& ParkingPlaceCount() const { return FParkingPlaceCount; }

  // The counter of AType grows by AValue; nothing for a type without one.
  void IncV(TSearchEntryType AType, int32_t AValue);
  void IncP(TSearchEntryType AType, int32_t AValue);
  // The counter of AType shrinks by AValue, never below 0; nothing for a type
  // without one.
  void DecV(TSearchEntryType AType, int32_t AValue);
  void DecP(TSearchEntryType AType, int32_t AValue);

  // The sums over the eight types.
  int32_t VehiclesCountAll() const { return Sum(FVehiclesCount); }
  int32_t ParkingPlaceCountAll() const { return Sum(FParkingPlaceCount); }

private:
  static void Inc(TCounterMap& AMap, TSearchEntryType AType, int32_t AValue);
  static void Dec(TCounterMap& AMap, TSearchEntryType AType, int32_t AValue);
  static int32_t Sum(const TCounterMap& AMap);

  TCounterMap FVehiclesCount;
  TCounterMap FParkingPlaceCount;
};
