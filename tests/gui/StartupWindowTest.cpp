// The start-up after sign-in with the real window, offscreen: the window
// unlocks, shows its version, fills its parking and search-filter lists from
// the database (parked cars newest first) and ends on the overview; the
// parking pane afterwards in a picture.

#include "app/KTV.App.Startup.h"
#include "engine/KTV.Data.Handling.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace {

class TStartLog final : public IStreamControl {
public:
  bool IsRunning() override { return Running; }
  void Start(TStopMode) override {
    Running = true;
    ++Starts;
  }
  void Stop(TStopMode) override { Running = false; }
  bool Running = false;
  int Starts = 0;
};

class StartupSequence : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    StreamSeam = &Stream;
  }
  TStartLog Stream;
};

TEST_F(StartupSequence, TheRealWindowFillsItsListsAndEndsOnTheOverview) {
  Make();
  // The overview shows the news page of a configured news service.
  TServiceConfig::Configure({{QStringLiteral("news"), QStringLiteral("https://news.example.com")}}, {});
  TDBHandling& DB = *DM().DBHandling();
  const QStringList Labels{QStringLiteral("Volkswagen Golf 1.4 TSI"), QStringLiteral("BMW 320d Touring"),
                           QStringLiteral("Opel Astra K Sports Tourer")};
  // Stored oldest first: the list shows the last one on top.
  for (int I = 0; I < Labels.size(); ++I) {
    std::unique_ptr<TDataEntry> Car = ListCar(I + 1, Labels[I]);
    Car->Date = DM().Clock().Now() - (Labels.size() - I) / 1440.0;
    int Id = 0;
    ASSERT_TRUE(DB.AddDataEntry(static_cast<TKFZDataEntry&>(*Car), Id));
    ASSERT_TRUE(DB.SetParkingStatus(Id, true, sePKW));
  }
  TKFZSearchEntry Search;
  Search.SetName(QStringLiteral("BMW bis 20000"));
  ASSERT_TRUE(DB.AddSearchEntry(Search));

  W().Startup().StartDelayMs = 20;
  W().Startup().SheetWaitMs = 20;
  W().resize(1000, 650);
  W().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
  W().DoInitCreate(QStringLiteral("dealer"), QStringLiteral("pw"));
  EXPECT_TRUE(W().findChild<QWidget*>(QStringLiteral("lBase"))->isEnabled());
  EXPECT_TRUE(W().findChild<QWidget*>(QStringLiteral("lLogin"))->isHidden());
  ASSERT_TRUE(ServeEventsUntil([&] { return W().Startup().Finished(); }, 20000));

  EXPECT_EQ(W().CurrentTab(), tiOverview);
  EXPECT_EQ(W().Browser()->Url(), QStringLiteral("https://news.example.com/messages/"));
  EXPECT_TRUE(W().findChild<QLabel*>(QStringLiteral("lblVersion"))->text().contains(KTV::Process::GetLocalVersion(false)));
  EXPECT_EQ(Stream.Starts, 1);
  TKTVDataList* Parking = L(lgParking, sePKW);
  ASSERT_EQ(Parking->RowCount(), 3);
  for (int I = 0; I < 3; ++I)
    EXPECT_EQ(Parking->Model().Items()[I]->TagObject()->CarsData()->CarLabel, Labels[2 - I]) << I;
  EXPECT_EQ(L(lgMasks, sePKW)->RowCount(), 1);

  W().ParkingPlaceClick();
  W().ParkingPlaceOnButtonClick(W().ParkingButton(0));
  ASSERT_TRUE(WaitForSettledWindow()) << "the parking place did not settle";
  EXPECT_FALSE(TScreenshot::Save(W(), QStringLiteral("parking after start-up")).isEmpty());
}

}  // namespace
