// The price-ranking table on the data module: the poller's hand-over puts
// car ads at the top, and the poller's auto delete (bound by the data
// module) removes rows older than 59 whole minutes while AutoDelete is on.

#include "DataModuleFixture.h"
#include "FakeServiceServer.h"
#include "app/KTV.App.OfferPollers.h"
#include "app/KTV.App.OnlineServicesApp.h"
#include "app/KTV.App.RankedVehiclesModel.h"
#include "core/KTV.Defines.Data.Bike.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Jobs.h"

#include <QAbstractItemModelTester>

namespace {

using S = QString;

// Drives the data module's ranking table through a real poller whose requests go to a fake server.
// SetUp puts the registry in place before the module is created, then points the market value
// service at the server. A model tester watches the table throughout and aborts on inconsistent
// row signals. Ads enter through Add, dated relative to the test clock, so ages depend on when Add
// is called.
class RankedModel : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    TServiceConfig::ResetToDefaults();
    ServicesSeam = &Registry;
    Create();
    TServiceConfig::Configure({{S("marketvalue"), Server.Origin()}}, {});
    // An empty list, so a poll adds no rows of its own and the row counts come from Add alone.
    Server.SetReply("GET", "/fahrzeugbewertung/live_calc/json.php", TFakeReply{200, "application/json", "[]"});
    Tester = std::make_unique<QAbstractItemModelTester>(&DM().RankedCars(),
                                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  void TearDown() override {
    Tester.reset();
    TDataModuleTest::TearDown();
    TServiceConfig::ResetToDefaults();
  }
  TKTVPriceRanking& Poller() { return dynamic_cast<TPriceRankingPollerApp&>(*DM().PriceRanking()).Poller(); }
  void Add(const QString& AIntID, double AAgeMinutes) {
    auto Ad = std::make_unique<TKFZDataEntry>();
    Ad->IntID = AIntID;
    // Dates count in days of 1440 minutes: an age of 61 puts the ad about 0.042 days before the
    // clock's present time.
    Ad->Date = Clock.Now() - AAgeMinutes / 1440.0;
    DM().AddRankingEntry(std::move(Ad));
  }

  TOnlineServicesApp Registry;
  TFakeServiceServer Server;
  std::unique_ptr<QAbstractItemModelTester> Tester;
};

TEST_F(RankedModel, DataModuleTakesCarAdsAtTheTop) {
  Add(S("a"), 0);
  Add(S("b"), 0);
  DM().AddRankingEntry(std::make_unique<TBikeDataEntry>());  // not a car: freed
  TRankedVehiclesModel& Table = DM().RankedCars();
  ASSERT_EQ(Table.rowCount(), 2);
  EXPECT_EQ(Table.Ad(0)->IntID, S("b"));
  EXPECT_EQ(Table.Ad(1)->IntID, S("a"));
}

TEST_F(RankedModel, PollerAutoDeleteRemovesOldRowsWhileSwitchedOn) {
  for (const bool On : {true, false}) {
    // Both rounds share one module; the row left by the first would otherwise make three in the
    // second.
    DM().RankedCars().RemoveAll();
    DM().PriceRanking()->SetAutoDelete(On);
    // The clock moves before the ads are added, otherwise their ages would grow to 72 and 41
    // minutes.
    Clock.Advance(11 * 60 * 1000);  // the clean-up is due at the next poll
    Add(S("old"), 61);
    Add(S("young"), 30);
    Poller().Run();
    ASSERT_TRUE(ServeEventsUntil([&] { return DM().ServiceJobs()->RunningCount() == 0; }));
    DM().PriceRanking()->SetEnabled(false);
    TRankedVehiclesModel& Table = DM().RankedCars();
    ASSERT_EQ(Table.rowCount(), On ? 1 : 2) << On;
    // Added last, the young ad is on top whether or not the old one below it was removed.
    EXPECT_EQ(Table.Ad(0)->IntID, S("young"));
  }
}

TEST_F(RankedModel, SignInSwitchesThePollerOnInItsFastMode) {
  IPriceRankingPoller& Poller = *DM().PriceRanking();
  EXPECT_FALSE(Poller.Enabled());
  EXPECT_FALSE(Poller.FullMode());
  DM().LoginOk(S("dealer"), S("pw"));
  EXPECT_TRUE(Poller.Enabled());
  EXPECT_TRUE(Poller.FullMode());
  Poller.SetEnabled(false);
}

}  // namespace
