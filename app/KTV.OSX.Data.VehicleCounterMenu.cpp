/*
 * Holds two maps of counters with one fixed set of keys. The constructor creates the keys, and
 * later changes reach a map only through Inc and Dec, which look a key up and leave the map alone
 * when it is absent.
 */
#include "app/KTV.OSX.Data.VehicleCounterMenu.h"

#include "core/KTV.VehicleTypes.h"

#include <algorithm>

TVehicleCounterMenu::TVehicleCounterMenu() {
  ForEachVehicleType([this](auto ATraits) {
    FVehiclesCount.insert(decltype(ATraits)::Type, 0);
    FParkingPlaceCount.insert(decltype(ATraits)::Type, 0);
  });
}

void TVehicleCounterMenu::IncV(TSearchEntryType AType, int32_t AValue) {
  Inc(FVehiclesCount, AType, AValue);
}

void TVehicleCounterMenu::IncP(TSearchEntryType AType, int32_t AValue) {
  Inc(FParkingPlaceCount, AType, AValue);
}

void TVehicleCounterMenu::DecV(TSearchEntryType AType, int32_t AValue) {
  Dec(FVehiclesCount, AType, AValue);
}

void TVehicleCounterMenu::DecP(TSearchEntryType AType, int32_t AValue) {
  Dec(FParkingPlaceCount, AType, AValue);
}

void TVehicleCounterMenu::Inc(TCounterMap& AMap, TSearchEntryType AType, int32_t AValue) {
  const auto It = AMap.find(AType);
  // Uses find, not operator[], which would insert a missing key.
  if (It != AMap.end()) *It += AValue;
}

void TVehicleCounterMenu::Dec(TCounterMap& AMap, TSearchEntryType AType, int32_t AValue) {
  const auto It = AMap.find(AType);
  // Stops at 0: a counter of 3 reduced by 5 becomes 0, not -2.
  if (It != AMap.end()) *It = std::max<int32_t>(0, *It - AValue);
}

int32_t TVehicleCounterMenu::Sum(const TCounterMap& AMap) {
  int32_t Result = 0;
  for (const int32_t V : AMap) Result += V;
  return Result;
}
