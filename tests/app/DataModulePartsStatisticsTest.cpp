// The stream statistics on their own, and the result intake counting into
// them through its narrow seams: no data module, no database.

#include "FakeClock.h"
#include "FakeShell.h"
#include "app/KTV.App.Alerts.h"
#include "app/KTV.App.ListModels.h"
#include "app/KTV.App.OnlineServices.h"
#include "app/KTV.App.ResultIntake.h"
#include "app/KTV.App.SessionState.h"
#include "app/KTV.App.StreamStatistics.h"
#include "storage/KTV.Data.Properties.h"
#include "services/notify/KTV.Defines.Notify.App.h"
#include "services/notify/KTV.Defines.Notify.EMail.h"
#include "app/KTV.OSX.Data.VehicleCounterMenu.h"
#include "core/KTV.Utils.Misc.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(DataModuleParts, StatisticsCountEachReplyUnderItsOwnTypeAndInBothTotals) {
  // Every type gets counts of its own size, so a reply that lands on a
  // neighbour's counter, or on the other kind, shows.
  struct TReply {
    TSearchEntryType Type;
    double Received, Matched;
  };
  const TReply Replies[] = {{sePKW, 100, 1},      {seTumbril, 200, 2}, {seTruckSmall, 300, 3}, {seTruckBig, 400, 4},
                            {seTrailer, 500, 5},  {seTractor, 600, 6}, {seCamper, 700, 7},     {seBike, 800, 8},
                            {seFlinkmarkt, 9, 9}, {sePKW, 1000, 10}};
  TStreamStatistics S;
  for (const TReply& R : Replies) S.AddReply(R.Type, R.Received, R.Matched);

  const struct {
    TSearchEntryType Type;
    double Received, Matched;
  } Expected[] = {{sePKW, 1100, 11},    {seTumbril, 200, 2}, {seTruckSmall, 300, 3}, {seTruckBig, 400, 4},
                  {seTrailer, 500, 5},  {seTractor, 600, 6}, {seCamper, 700, 7},     {seBike, 800, 8},
                  {seFlinkmarkt, 0, 0}};
  for (const auto& E : Expected) {
    EXPECT_EQ(S.Received(E.Type), E.Received) << int(E.Type);
    EXPECT_EQ(S.Matched(E.Type), E.Matched) << int(E.Type);
  }
  // The sale service has no counter of its own, but its replies count.
  EXPECT_EQ(S.ReceivedTotal(), 100 + 200 + 300 + 400 + 500 + 600 + 700 + 800 + 9 + 1000);
  EXPECT_EQ(S.MatchedTotal(), 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10);
  // A value outside the enumeration reads 0 and counts in no type.
  EXPECT_EQ(S.Received(TSearchEntryType(200)), 0);
}

TEST(DataModuleParts, StatisticsGiveTheStatusBarBothTotalsGroupedAndStartAgainAtZero) {
  TStreamStatistics S;
  EXPECT_EQ(S.ReceivedTotalText(), QStringLiteral("0"));
  EXPECT_EQ(S.MatchedTotalText(), QStringLiteral("0"));
  S.AddReply(seCamper, 1234000, 800);
  S.AddReply(seBike, 567, 90);
  EXPECT_EQ(S.ReceivedTotalText(), QStringLiteral("1.234.567"));
  EXPECT_EQ(S.MatchedTotalText(), QStringLiteral("890"));
  S.Clear();
  EXPECT_EQ(S.ReceivedTotal(), 0);
  EXPECT_EQ(S.MatchedTotal(), 0);
  for (TSearchEntryType T : SearchableEntryTypes) {
    EXPECT_EQ(S.Received(T), 0) << int(T);
    EXPECT_EQ(S.Matched(T), 0) << int(T);
  }
  EXPECT_EQ(S.ReceivedTotalText(), QStringLiteral("0"));
}

// The data module as the intake sees it, with nothing behind it but the
// fake shell, the fake clock and the badges' counters.
class TBareIntakeHost final : public IIntakeHost {
public:
  TFakeShell Shell_;
  TFakeClock Clock_;
  TNullAlerts Alerts_;
  TNullOnlineServices Services_;
  TProperties Properties_;
  TVehicleCounterMenu Menu;
  TListModels Lists;
  int StatusBarRedraws = 0;

  IShell& Shell() const override { return const_cast<TFakeShell&>(Shell_); }
  IClock& Clock() const override { return const_cast<TFakeClock&>(Clock_); }
  IAlerts& Alerts() const override { return const_cast<TNullAlerts&>(Alerts_); }
  IOnlineServices& OnlineServices() const override { return const_cast<TNullOnlineServices&>(Services_); }
  const TProperties& CurrentProperties() const override { return Properties_; }
  QString GetMSG(int) const override { return QString(); }
  bool IsDarkMode() const override { return false; }
  void RunGuarded(const std::function<void()>& AFn) override { AFn(); }
  void AppException(const std::exception& E) override { ADD_FAILURE() << E.what(); }
  bool PostToMain(std::function<void()>) override { return false; }
  TDBHandling* DBHandling() const override { return nullptr; }
  void RequestWalCheckpoint() override {}
  IPriceRankingPoller* PriceRanking() const override { return nullptr; }
  std::unordered_map<int, std::unique_ptr<TDataEntry>>* TempVehicles() const override { return nullptr; }
  void UMAPP_NOTIFY_ADD(std::unique_ptr<TKTVAppNotifyDataset>) override {}
  void UMEMAIL_NOTIFY_ADD(std::unique_ptr<TEMailNotifyDataset>) override {}
  IPictureFetcher* PictureFetcher() const override { return nullptr; }
  TKTVBGWorker* BackgroundWorker() const override { return nullptr; }
  TKTVProxySetting ProxySettings() const override { return {}; }
  TKTVFileCache* FileCache() const override { return nullptr; }
  TListModels& ListModels() const override { return const_cast<TListModels&>(Lists); }
  TVehicleCounterMenu* VehicleCounterMenu() const override { return const_cast<TVehicleCounterMenu*>(&Menu); }
  QHash<QString, QString>* FlinkmarktList() const override { return nullptr; }
  void UpdateCarsCountLabel() override {}
  void UpdateVehicleCounter() override { ++StatusBarRedraws; }
};

TEST(DataModuleParts, TheIntakeCountsRepliesIntoTheStatisticsBadgesAndSessionTicks) {
  TBareIntakeHost Host;
  TStreamStatistics Statistics;
  TSessionState Session;
  Session.ResetTicks(Host.Clock_.TickMs());
  TResultIntake Intake(Host, Statistics, Session);
  auto Count = [&](TSearchEntryType AType, int AReceived, int AMatched) {
    auto R = std::make_unique<TCountThreadNotify>();
    R->VehicleType = AType;
    R->Count = AReceived;
    R->Filtered = AMatched;
    Intake.UMCOUNT_NOTIFY(std::move(R));
  };
  // The dealer looks at the motorbikes: their matches get no badge.
  Host.Shell_.SetCurrentTab(tiVehicles);
  Host.Lists.SetCarsActiveList(Host.Lists.List(lgVehicles, seBike));

  struct TStep {
    qint64 AdvanceMs;
    TSearchEntryType Type;
    int Received, Matched;
    int RedrawsAfter;  // the badges and the status bar at most every 2000 ms
  };
  const TStep Steps[] = {{0, sePKW, 120, 3, 0},   {2000, seBike, 10, 1, 0}, {1, sePKW, 80, 2, 1},
                         {1999, seCamper, 5, 5, 1}, {2, seFlinkmarkt, 4, 4, 2}};
  for (const TStep& S : Steps) {
    Host.Clock_.Advance(S.AdvanceMs);
    Count(S.Type, S.Received, S.Matched);
    EXPECT_EQ(Host.StatusBarRedraws, S.RedrawsAfter) << int(S.Type);
  }
  EXPECT_EQ(Host.Shell_.Calls().count(QStringLiteral("UpdateBadges()")), 2);
  // The last redraw is the tick the next one is measured from.
  EXPECT_EQ(Session.LastCountUpdate(), Host.Clock_.TickMs());

  EXPECT_EQ(Statistics.Received(sePKW), 200);
  EXPECT_EQ(Statistics.Matched(sePKW), 5);
  EXPECT_EQ(Statistics.Received(seBike), 10);
  EXPECT_EQ(Statistics.Matched(seCamper), 5);
  EXPECT_EQ(Statistics.ReceivedTotal(), 219);
  EXPECT_EQ(Statistics.MatchedTotal(), 15);
  // The badges count the matches the dealer has not seen.
  EXPECT_EQ(Host.Menu.VehiclesCount().value(sePKW), 5);
  EXPECT_EQ(Host.Menu.VehiclesCount().value(seBike), 0);
  EXPECT_EQ(Host.Menu.VehiclesCount().value(seCamper), 5);
  EXPECT_EQ(Host.Menu.ParkingPlaceCountAll(), 0);
}

}  // namespace
