/*
 * Checks the per-marketplace counters and their text form, a list of code:count pairs in a fixed
 * order. Updates, resets and lookups find a counter by its marketplace code, while GetItems and
 * SetItems work by position. A code without a counter, or a position outside the list, must leave
 * the counts as they were. Most tests compare the whole AsString text, so a change to a wrong
 * counter shows as well.
 */
#include "engine/KTV.Statistics.Platforms.h"
#include "TestSupport.h"

#include <QStringList>

namespace {

// The AsString text with the given counts (code -> count), all others 0.
QString Expected(std::initializer_list<std::pair<int, int>> ACounts) {
  // The order is spelled out here instead of taken from PlatformStatOrder, so a change there makes
  // the tests fail. Code 10 stands between 4 and 5.
  const int Codes[] = {1, 2, 3, 4, 10, 5, 6, 11, 12, 13, 14, 15, 16, 17};
  QStringList Pairs;
  for (int Code : Codes) {
    int Count = 0;
    // Codes missing from the list above are ignored silently, and the last pair given for a code
    // wins.
    for (const auto& [C, N] : ACounts)
      if (C == Code) Count = N;
    Pairs << QStringLiteral("%1:%2").arg(Code).arg(Count);
  }
  return Pairs.join(QLatin1Char(','));
}

}  // namespace

TEST(PlatformStats, FreshCounterListsAllFourteenInOrder) {
  TPlatformStatHandling Stats;
  EXPECT_EQ(Stats.AsString(), QStringLiteral("1:0,2:0,3:0,4:0,10:0,5:0,6:0,11:0,12:0,13:0,14:0,15:0,16:0,17:0"));
  ASSERT_EQ(Stats.Count(), 14);
  for (int I = 0; I < 14; ++I) {
    ASSERT_NE(Stats.GetItems(I), nullptr);
    EXPECT_EQ(Stats.GetItems(I)->Marketplace(), TPlatformStatHandling::PlatformStatOrder[I]);
    EXPECT_EQ(Stats.GetItems(I)->Count(), 0);
  }
}

TEST(PlatformStats, OpenedAdsAreCountedPerMarketplace) {
  TPlatformStatHandling Stats;
  Stats.UpdateStats(mpEbayKleinanzeigen, 1);
  Stats.UpdateStats(mpMobile, 1);
  Stats.UpdateStats(mpEbayKleinanzeigen, 1);
  EXPECT_EQ(Stats.AsString(), QStringLiteral("1:1,2:0,3:0,4:0,10:0,5:0,6:0,11:0,12:2,13:0,14:0,15:0,16:0,17:0"));
  EXPECT_EQ(Stats.GetStats(mpEbayKleinanzeigen), 2);
  EXPECT_EQ(Stats.GetStats(mpMobile), 1);
  EXPECT_EQ(Stats.GetStats(mpMarktDe), 0);
}

TEST(PlatformStats, EveryNamedCodeHasItsOwnCounter) {
  // A count per code that differs from every other, so a counter found at the
  // wrong position shows.
  TPlatformStatHandling Stats;
  for (TMarketPlaces M : TPlatformStatHandling::PlatformStatOrder) Stats.UpdateStats(M, 100 + int(M));
  for (TMarketPlaces M : TPlatformStatHandling::PlatformStatOrder) EXPECT_EQ(Stats.GetStats(M), 100 + int(M)) << int(M);
  EXPECT_EQ(Stats.AsString(), Expected({{1, 101}, {2, 102}, {3, 103}, {4, 104}, {10, 110}, {5, 105}, {6, 106},
                                        {11, 111}, {12, 112}, {13, 113}, {14, 114}, {15, 115}, {16, 116},
                                        {17, 117}}));
}

TEST(PlatformStats, CodesWithoutCounterChangeNothing) {
  // 7 and 9 lie inside the range 1 to 17 but have no counter; the others lie outside it.
  struct TCase {
    int Code;
  } Cases[] = {{100}, {0}, {7}, {9}, {18}, {255}};
  for (const TCase& C : Cases) {
    TPlatformStatHandling Stats;
    // A count that is not 0 is needed here, or a reset that hit the wrong counter would go unseen.
    Stats.UpdateStats(mpQuoka, 3);
    const QString Before = Stats.AsString();
    EXPECT_EQ(Stats.GetStats(TMarketPlaces(C.Code)), -1) << C.Code;
    EXPECT_EQ(Stats.IndexOfMarketplace(TMarketPlaces(C.Code)), -1) << C.Code;
    Stats.UpdateStats(TMarketPlaces(C.Code), 1);
    Stats.ResetMarketplace(TMarketPlaces(C.Code));
    EXPECT_EQ(Stats.AsString(), Before) << C.Code;
  }
}

TEST(PlatformStats, NegativeCountSubtracts) {
  TPlatformStatHandling Stats;
  Stats.UpdateStats(mpAutoScout24, 5);
  // Counts are not clamped at 0: 5 - 7 leaves -2. That differs from -1, the answer of GetStats for
  // a code without a counter.
  Stats.UpdateStats(mpAutoScout24, -7);
  EXPECT_EQ(Stats.GetStats(mpAutoScout24), -2);
  EXPECT_EQ(Stats.AsString(), Expected({{2, -2}}));
}

TEST(PlatformStats, ResetOneAndAll) {
  TPlatformStatHandling Stats;
  Stats.UpdateStats(mpMobile, 4);
  Stats.UpdateStats(mpWillhaben, 2);
  Stats.ResetMarketplace(mpMobile);
  // Only the reset marketplace returns to 0; the 2 of code 16 stays.
  EXPECT_EQ(Stats.AsString(), Expected({{16, 2}}));
  Stats.UpdateStats(mpEbay, 9);
  Stats.Reset();
  EXPECT_EQ(Stats.AsString(), Expected({}));
}

TEST(PlatformStats, ItemsOutOfRange) {
  TPlatformStatHandling Stats;
  // Valid positions run from 0 to 13; beyond either end the answer is nullptr, not an exception.
  EXPECT_EQ(Stats.GetItems(14), nullptr);
  EXPECT_EQ(Stats.GetItems(-1), nullptr);
  EXPECT_NE(Stats.GetItems(13), nullptr);
  EXPECT_NE(Stats.GetItems(0), nullptr);

  Stats.UpdateStats(mpKalaydo, 1);
  const QString Before = Stats.AsString();
  // A position outside the list and a null counter are both ignored, so the list keeps its
  // fourteen usable entries.
  Stats.SetItems(14, std::make_unique<TPlatformCounter>(mpFlinkmarkt));
  Stats.SetItems(-1, std::make_unique<TPlatformCounter>(mpFlinkmarkt));
  Stats.SetItems(3, nullptr);
  EXPECT_EQ(Stats.Count(), 14);
  EXPECT_EQ(Stats.AsString(), Before);
}

TEST(PlatformStats, SetItemsReplacesTheCounterAtItsPosition) {
  TPlatformStatHandling Stats;
  Stats.UpdateStats(mpAutobild, 8);
  // Position 2 belongs to code 3 (mpAutobild), whose count of 8 vanishes along with its counter.
  auto Counter = std::make_unique<TPlatformCounter>(mpGebrauchtwagen);
  Counter->SetCount(5);
  Stats.SetItems(2, std::move(Counter));
  // Position 2 now holds a second counter of 17; the first one found wins.
  EXPECT_EQ(Stats.GetStats(mpAutobild), -1);
  EXPECT_EQ(Stats.IndexOfMarketplace(mpGebrauchtwagen), 2);
  EXPECT_EQ(Stats.GetStats(mpGebrauchtwagen), 5);
  // The text follows positions, not codes, so 17 appears twice: as 17:5 in third place and as 17:0
  // at the end.
  EXPECT_EQ(Stats.AsString(),
            QStringLiteral("1:0,2:0,17:5,4:0,10:0,5:0,6:0,11:0,12:0,13:0,14:0,15:0,16:0,17:0"));
}
