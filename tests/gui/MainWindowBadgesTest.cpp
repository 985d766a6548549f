// The menu's badges: the vehicle group shows the sum of the new vehicles of
// all types, each type button its own count ("99+" from 100 on, hidden at 0
// or in the narrow menu), the parking group the sum of the parked counts.

#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

namespace {

class MainWindowBadges : public TMainWindowTest {
protected:
  TVehicleCounterMenu& Counter() { return *DM().VehicleCounterMenu(); }
  // The counter is changed in steps, so the present count is taken off before the new one is
  // added: going from 100 to 250 means 100 down, then 250 up.
  void SetCount(TSearchEntryType AType, int AValue) {
    Counter().DecV(AType, Counter().VehiclesCount().value(AType));
    Counter().IncV(AType, AValue);
  }
};

TEST_F(MainWindowBadges, TypeBadgesShowTheCountUpTo99) {
  Make();
  // 100 and 99 are the two sides of the limit. The 0 comes last, after a visible "1", so the badge
  // has to be hidden and emptied again.
  struct {
    int Count;
    bool Shown;
    const char* Text;
  } const Cases[] = {{100, true, "99+"}, {250, true, "99+"}, {99, true, "99"}, {1, true, "1"}, {0, false, ""}};
  for (const auto& C : Cases) {
    SetCount(seBike, C.Count);
    // A second type with a fixed count shows that the group adds up and is not capped: 250 + 2
    // gives "252", while the type's own badge says "99+".
    SetCount(sePKW, 2);
    W().UpdateBadges();
    QLabel* Badge = W().VehicleButton(7)->Badge();
    EXPECT_EQ(Badge->objectName(), QStringLiteral("bdButtonVehiclesBike"));
    EXPECT_EQ(!Badge->isHidden(), C.Shown) << C.Count;
    EXPECT_EQ(Badge->text(), QString::fromLatin1(C.Text)) << C.Count;
    EXPECT_EQ(W().Expander(1)->BadgeValue(), C.Count + 2) << C.Count;
    EXPECT_EQ(W().Expander(1)->Badge()->text(), QString::number(C.Count + 2)) << C.Count;
  }
}

TEST_F(MainWindowBadges, TheNarrowMenuHidesEveryTypeBadge) {
  Make();
  // Every type gets a count above 0, so all badges are visible before the menu turns narrow. The
  // differing counts add up to 108.
  for (int T = 0; T < 8; ++T) SetCount(TSearchEntryType(T), 10 + T);
  W().UpdateBadges();
  for (int T = 0; T < 8; ++T) EXPECT_FALSE(W().VehicleButton(T)->Badge()->isHidden()) << T;
  DM().LayoutRules().SetMenuMode(KTVSmallMenu);
  W().UpdateBadges();
  for (int T = 0; T < 8; ++T) {
    EXPECT_TRUE(W().VehicleButton(T)->Badge()->isHidden()) << T;
    EXPECT_TRUE(W().VehicleButton(T)->Badge()->text().isEmpty()) << T;
  }
  EXPECT_EQ(W().Expander(1)->BadgeValue(), 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17) << "the group keeps its sum";
}

TEST_F(MainWindowBadges, TheParkingGroupShowsTheParkedSum) {
  Make();
  Counter().IncP(seCamper, 3);
  Counter().IncP(seTractor, 4);
  // New vehicles must not leak into the parked sum: 3 + 4 stays 7 there, and the 9 counts for the
  // vehicle group only.
  Counter().IncV(seTractor, 9);
  W().UpdateBadges();
  EXPECT_EQ(W().Expander(3)->BadgeValue(), 7);
  EXPECT_TRUE(W().Expander(3)->BadgeShown());
  EXPECT_EQ(W().Expander(1)->BadgeValue(), 9);
}

TEST_F(MainWindowBadges, ScreenshotOfTheMenuWithBadges) {
  Make();
  W().DoInitCreate(QStringLiteral("dealer"), QStringLiteral("pw"));
  SetCount(sePKW, 7);
  // Gives the picture a capped badge beside the plain 7 and 23.
  SetCount(seTruckBig, 140);
  SetCount(seBike, 23);
  Counter().IncP(sePKW, 2);
  W().UpdateBadges();
  W().show();
  W().CloseExpanders(1);
  EXPECT_FALSE(TScreenshot::Save(*W().findChild<QWidget*>(QStringLiteral("mvMain")), QStringLiteral("open")).isEmpty());
  W().CloseExpanders(-1);
  EXPECT_FALSE(TScreenshot::Save(*W().findChild<QWidget*>(QStringLiteral("mvMain")), QStringLiteral("closed")).isEmpty());
}

}  // namespace
