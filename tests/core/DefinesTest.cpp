/*
 * Pins the numeric values, labels and byte sizes of the vehicle type and marketplace enums, and
 * the behaviour of the marketplace set built on them. The tests share no state, so each can run
 * alone. Expected values are written out as literals, so a renumbered enumerator fails here.
 */
#include "core/KTV.Defines.h"
#include "TestSupport.h"

namespace {

TEST(Defines, VehicleTypesLabelsAndNumbers) {
  const struct {
    TSearchEntryType Type;
    const char* Label;
    int Number;
  } Cases[] = {
      {sePKW, "PKW", 1},          {seTumbril, "Anhänger", 2}, {seTruckSmall, "Transporter", 3},
      {seTruckBig, "LKW", 4},     {seTrailer, "Auflieger", 5}, {seTractor, "SZM", 6},
      {seCamper, "Wohnwagen", 7}, {seBike, "Motorrad", 8},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(SearchEntryTypeToStr(C.Type), QString::fromUtf8(C.Label));
    // Both directions are checked, so the mapping must round-trip. An empty optional compares
    // unequal to a value, so a missing entry fails the check.
    EXPECT_EQ(SearchEntryTypeNumber(C.Type), C.Number);
    EXPECT_EQ(SearchEntryTypeFromNumber(C.Number), C.Type);
  }
  EXPECT_EQ(SearchEntryTypeToStr(seFlinkmarkt), QStringLiteral("Flinkmarkt"));
  // This type has a label but no number, so callers must handle the empty result; 0 and 9 lie just
  // outside the range 1 to 8.
  EXPECT_FALSE(SearchEntryTypeNumber(seFlinkmarkt).has_value());
  EXPECT_FALSE(SearchEntryTypeFromNumber(0).has_value());
  EXPECT_FALSE(SearchEntryTypeFromNumber(9).has_value());
  EXPECT_EQ(sizeof(TSearchEntryType), 1u);
}

TEST(Defines, FixedOrdinals) {
  EXPECT_EQ(int(mpMobile), 1);
  EXPECT_EQ(int(mpEbay), 6);
  EXPECT_EQ(int(mpFahrzeugverwaltung), 10);
  EXPECT_EQ(int(mpGebrauchtwagen), 17);
  EXPECT_EQ(int(mpFlinkmarkt), 100);
  EXPECT_EQ(int(ofDealer), 2);
  EXPECT_EQ(int(ccOnlyShow), 2);
  EXPECT_EQ(int(smOnlyParking), 2);
  EXPECT_EQ(sizeof(TMarketPlaces), 1u);
  EXPECT_EQ(sizeof(TDataThreadNotify), 4u);
}

TEST(Defines, MarketplaceSetHoldsCodesUpTo103) {
  TSEMarketplaces Set{mpMobile, mpGebrauchtwagen, mpFlinkmarkt};
  EXPECT_TRUE(Set.Contains(mpFlinkmarkt));
  EXPECT_TRUE(Set.Contains(1));
  EXPECT_TRUE(Set.Contains(17));
  EXPECT_FALSE(Set.Contains(2));
  EXPECT_EQ(Set.Count(), 3);
  Set.Include(0);     // unassigned codes are valid values
  Set.Include(99);
  Set.Include(103);
  Set.Include(104);   // outside the set: ignored
  Set.Include(-1);
  EXPECT_TRUE(Set.Contains(0));
  EXPECT_TRUE(Set.Contains(99));
  EXPECT_TRUE(Set.Contains(103));
  EXPECT_FALSE(Set.Contains(104));
  // The first 3 codes plus 0, 99 and 103 make 6; 104 and -1 added nothing.
  EXPECT_EQ(Set.Count(), 6);
  Set.Exclude(mpFlinkmarkt);
  EXPECT_FALSE(Set.Contains(100));

  const TSEMarketplaces A{mpMobile, mpEbay};
  const TSEMarketplaces B{mpEbay, mpFlinkmarkt};
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(A + B, (TSEMarketplaces{mpMobile, mpEbay, mpFlinkmarkt}));
  EXPECT_EQ(A * B, (TSEMarketplaces{mpEbay}));
  EXPECT_EQ(A - B, (TSEMarketplaces{mpMobile}));
  EXPECT_TRUE(TSEMarketplaces().IsEmpty());
}

TEST(Defines, AssignedMarketplaceCodes) {
  int Named = 0;
  for (int Code = 0; Code <= 255; ++Code)
    if (IsAssignedMarketplace(Code)) ++Named;
  // 15 fits the runs 1 to 6 and 10 to 17 plus 100: 6 + 8 + 1.
  EXPECT_EQ(Named, 15);
  for (int Code : {0, 7, 8, 9, 18, 99, 101}) EXPECT_FALSE(IsAssignedMarketplace(Code)) << Code;
}

}  // namespace
