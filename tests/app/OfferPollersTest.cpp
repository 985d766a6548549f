// The price ranking on the data module: the program's registry makes the
// real poller, whose sink is the main car list (row marks, the map of shown
// vehicles) and the data module's pool of waiting car ads.

#include "DataModuleFixture.h"
#include "FakeServiceServer.h"
#include "app/KTV.App.ListInstances.h"
#include "app/KTV.App.OfferPollers.h"
#include "app/KTV.App.OnlineServicesApp.h"
#include "components/base/KTV.DataList.Model.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Jobs.h"


namespace {

using S = QString;

class PriceRankingDataModule : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    // The service configuration outlives a single test, so it is reset before and after each one;
    // otherwise the server address set here would leak into the next.
    TServiceConfig::ResetToDefaults();
    ServicesSeam = &Registry;
    Create();
  }
  void TearDown() override {
    TDataModuleTest::TearDown();
    TServiceConfig::ResetToDefaults();
  }

  TKTVDataListModel& Cars() { return *DM().ListModels().List(lgVehicles, 0); }
  // A car row shown under the ranked vehicle id AID.
  TDataEntry& ShowCar(int AID, const QString& AIntID, TMarketPlaces AMarketplace) {
    // The reference is taken before the move and stays valid, because only ownership of the heap
    // object passes to the list. Tests read the ranked price through it later.
    auto Ad = std::make_unique<TKFZDataEntry>();
    Ad->IntID = AIntID;
    Ad->ID = AID;
    Ad->RankedID = AID;
    Ad->Costs = 10000;
    Ad->Marketplace = AMarketplace;
    TDataEntry& Result = *Ad;
    Cars().AddDataEntry(std::move(Ad), dmCars, true);
    return Result;
  }
  // Puts an ad into the pool under its id; a second ad with the same id would take the first one's
  // place. ADate decides when pruning removes it.
  TDataEntry& Waiting(int AID, TDateTime ADate, TMarketPlaces AMarketplace) {
    auto Ad = std::make_unique<TKFZDataEntry>();
    Ad->ID = AID;
    Ad->Date = ADate;
    Ad->Marketplace = AMarketplace;
    TDataEntry& Result = *Ad;
    (*DM().TempVehicles())[AID] = std::move(Ad);
    return Result;
  }
  // The data module hands out only the interface, so the cast reaches the poller behind it, whose
  // Run() and interval the tests use directly.
  TKTVPriceRanking& Poller() {
    auto* App = dynamic_cast<TPriceRankingPollerApp*>(DM().PriceRanking());
    EXPECT_NE(App, nullptr) << "the registry did not make the real poller";
    return App->Poller();
  }

  TOnlineServicesApp Registry;
  TFakeServiceServer Server;
};

TEST_F(PriceRankingDataModule, PollMarksTheCarListAndTakesTheWaitingAds) {
  TServiceConfig::Configure({{S("marketvalue"), Server.Origin()}}, {});
  // The prices use a dot for thousands, so 12.000 must be read as 12000. Id 79 is neither listed
  // nor waiting, and its price must change nothing.
  Server.SetReply("GET", "/fahrzeugbewertung/live_calc/json.php",
                  TFakeReply{200, "application/json",
                             R"([{"did":"77","avg_price":"12.000"},{"did":"78","avg_price":"9.000"},{"did":"79","avg_price":"8.000"}])"});
  TDataEntry& Shown = ShowCar(77, S("r77"), TMarketPlaces(2));
  TDataEntry& Mobile = ShowCar(78, S("r78"), mpMobile);
  Waiting(77, Clock.Now(), TMarketPlaces(2));
  Waiting(78, Clock.Now(), mpMobile);
  // Both cars have to be in the map first, or finding it empty after the poll would prove nothing.
  ASSERT_EQ(Cars().VehicleHash().size(), 2);

  IPriceRankingPoller& Ranking = *DM().PriceRanking();
  Ranking.SetFullMode(true);
  EXPECT_EQ(Poller().Interval(), 10000);
  Ranking.SetNoMobile(true);
  // Started by hand, so the test need not wait out the 10000 interval.
  Poller().Run();
  // The marks and the pool are checked only once no job is running, since the answer is fetched by
  // a job.
  ASSERT_TRUE(ServeEventsUntil([&] { return DM().ServiceJobs()->RunningCount() == 0; }));

  // One request covers both waiting ads.
  ASSERT_EQ(Server.RequestCount(), 1);
  EXPECT_EQ(Server.Requests()[0].Header("User-Agent"), "KTV");
  EXPECT_DOUBLE_EQ(Shown.RankedCosts(), 12000);
  EXPECT_DOUBLE_EQ(Mobile.RankedCosts(), 0);  // NoMobile: no mark
  EXPECT_TRUE(Cars().VehicleHash().isEmpty());  // both ranked once
  // The ad of marketplace 2 left the pool; the mobile one waits on.
  ASSERT_EQ(DM().TempVehicles()->size(), 1u);
  EXPECT_TRUE(DM().TempVehicles()->contains(78));
  // The timer runs again after the poll.
  EXPECT_TRUE(Ranking.Enabled());
  // Stops the timer so that no further poll starts while the fixture is taken down.
  Ranking.SetEnabled(false);
}

TEST_F(PriceRankingDataModule, SinkHandsRankedAdsToTheTableAndPrunesThePool) {
  std::vector<std::unique_ptr<TDataEntry>> Table;
  // The callback takes ownership of each ranked ad; the vector keeps them alive for the checks.
  TDMRankingSink Sink(DM(), [&](std::unique_ptr<TDataEntry> AEntry) { Table.push_back(std::move(AEntry)); });
  TKTVPriceRanking P(*DM().ServiceJobs(), Sink, [this] { return Clock.Now(); });
  Waiting(5, Clock.Now(), TMarketPlaces(2));
  // Dates count in days, so seconds are divided by 86400. Ads 6 and 7 sit on either side of the
  // limit, 180 and 179 seconds old.
  Waiting(6, Clock.Now() - 180.0 / 86400.0, TMarketPlaces(2));
  Waiting(7, Clock.Now() - 179.0 / 86400.0, TMarketPlaces(2));

  // Ranking moves ad 5 out of the pool into the table, with 12.5 as its ranked price.
  P.Rank(TRankingElement{5, S("12,5"), 12.5});
  ASSERT_EQ(Table.size(), 1u);
  EXPECT_EQ(Table[0]->ID, 5);
  EXPECT_DOUBLE_EQ(Table[0]->RankedCosts(), 12.5);
  // Without a row nothing was shown or marked.
  QString IntID;
  EXPECT_FALSE(Sink.ShownIntID(5, IntID));

  // With a limit of 3, the ad aged 180 seconds goes and the one aged 179 stays: the limit is three
  // minutes, and reaching it is enough. The result is the number removed.
  EXPECT_EQ(Sink.PruneWaiting(Clock.Now(), 3), 1);
  EXPECT_FALSE(DM().TempVehicles()->contains(6));
  EXPECT_TRUE(DM().TempVehicles()->contains(7));
}

TEST_F(PriceRankingDataModule, ShutDownDuringAPollEndsIt) {
  TServiceConfig::Configure({{S("marketvalue"), Server.Origin()}}, {});
  Server.SetReply("GET", "/fahrzeugbewertung/live_calc/json.php",
                  TFakeReply{200, "application/json", R"([{"did":"77","avg_price":"1"}])", 400});
  Waiting(77, Clock.Now(), TMarketPlaces(2));
  // A short interval lets the timer itself start the poll soon after it is enabled.
  Poller().SetInterval(10);
  DM().PriceRanking()->SetEnabled(true);
  // Waits for the request to arrive, not for its answer, so that Destroy() comes in the middle of
  // the poll.
  ASSERT_TRUE(ServeEventsUntil([&] { return Server.RequestCount() >= 1; }));
  Destroy();
  // At this interval a timer still polling could have added requests; the count stays at one.
  EXPECT_EQ(Server.RequestCount(), 1);
}

}  // namespace
