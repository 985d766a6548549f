// The badge counters per vehicle type: eight keys, never below 0, the sale
// service ignored, and the sums over the eight.

#include "app/KTV.OSX.Data.VehicleCounterMenu.h"
#include "core/KTV.VehicleTypes.h"

#include <gtest/gtest.h>

namespace {

// Drives TVehicleCounterMenu through IncV, DecV, IncP and DecP and reads the result back from its
// two maps and their sums. The V calls feed VehiclesCount and the P calls feed ParkingPlaceCount,
// so the checks run on both sides. Each test builds its own object, so no count passes from one
// test to another.
TEST(VehicleCounterMenu, BothMapsHoldTheEightTypesAtZeroAndNoSaleService) {
  TVehicleCounterMenu M;
  for (const auto* Map : {&M.VehiclesCount(), &M.ParkingPlaceCount()}) {
    EXPECT_EQ(Map->size(), 8);
    for (const TSearchEntryType T : SearchableEntryTypes) {
      ASSERT_TRUE(Map->contains(T)) << int(T);
      EXPECT_EQ(Map->value(T), 0) << int(T);
    }
    EXPECT_FALSE(Map->contains(seFlinkmarkt));
  }
  EXPECT_EQ(M.VehiclesCountAll(), 0);
  EXPECT_EQ(M.ParkingPlaceCountAll(), 0);
}

TEST(VehicleCounterMenu, IncreasesAndDecreasesNeverBelowZero) {
  struct TCase {
    const char* Name;
    int32_t Start;
    bool Increase;
    int32_t By;
    int32_t Expected;
  } Cases[] = {
      {"DecV by 5 on 3", 3, false, 5, 0},
      {"DecV by 3 on 3", 3, false, 3, 0},
      {"DecV by 2 on 3", 3, false, 2, 1},
      {"DecV by 0 on 3", 3, false, 0, 3},
      {"IncV by 4 on 3", 3, true, 4, 7},
      {"DecV by 1 on 0", 0, false, 1, 0},
  };
  for (const TCase& C : Cases) {
    for (const bool Parking : {false, true}) {
      // A new object for each case and side starts at zero, so one increase sets the start value
      // exactly.
      TVehicleCounterMenu M;
      // Start value on the camper counter, other counters left at 0.
      if (Parking) M.IncP(seCamper, C.Start);
      else M.IncV(seCamper, C.Start);
      // A decrease larger than the count stops at zero: 3 less 5 gives 0, not -2.
      if (Parking) C.Increase ? M.IncP(seCamper, C.By) : M.DecP(seCamper, C.By);
      else C.Increase ? M.IncV(seCamper, C.By) : M.DecV(seCamper, C.By);
      const auto& Changed = Parking ? M.ParkingPlaceCount() : M.VehiclesCount();
      const auto& Other = Parking ? M.VehiclesCount() : M.ParkingPlaceCount();
      EXPECT_EQ(Changed.value(seCamper), C.Expected) << C.Name << (Parking ? " (parking)" : "");
      EXPECT_EQ(Other.value(seCamper), 0) << C.Name << ": the other map stays";
      EXPECT_EQ(Changed.value(sePKW), 0) << C.Name << ": the other types stay";
      EXPECT_EQ(Parking ? M.ParkingPlaceCountAll() : M.VehiclesCountAll(), C.Expected) << C.Name;
    }
  }
}

TEST(VehicleCounterMenu, TheSaleServiceChangesNothingAndTheSumsCoverTheEight) {
  TVehicleCounterMenu M;
  int32_t Value = 1, Sum = 0;
  for (const TSearchEntryType T : SearchableEntryTypes) {
    M.IncV(T, Value);
    // Parking gets ten times the vehicle value, so a mix-up of the two maps would show: the values
    // 1 to 8 sum to 36 and 360.
    M.IncP(T, 10 * Value);
    Sum += Value++;
  }
  EXPECT_EQ(M.VehiclesCountAll(), Sum);
  EXPECT_EQ(M.ParkingPlaceCountAll(), 10 * Sum);

  M.IncV(seFlinkmarkt, 100);
  M.IncP(seFlinkmarkt, 100);
  // The decrease undoes a wrongly accepted increase in the sums, but a key added on the way would
  // still show in contains().
  M.DecV(seFlinkmarkt, 100);
  M.DecP(seFlinkmarkt, 100);
  EXPECT_FALSE(M.VehiclesCount().contains(seFlinkmarkt));
  EXPECT_FALSE(M.ParkingPlaceCount().contains(seFlinkmarkt));
  EXPECT_EQ(M.VehiclesCountAll(), Sum);
  EXPECT_EQ(M.ParkingPlaceCountAll(), 10 * Sum);
  // A value outside the enumeration is no type either.
  M.IncV(TSearchEntryType(42), 5);
  EXPECT_EQ(M.VehiclesCountAll(), Sum);
  // The size shows that the unknown value was not stored as a ninth key, which a sum over the
  // eight types could miss.
  EXPECT_EQ(M.VehiclesCount().size(), 8);
}

}  // namespace
