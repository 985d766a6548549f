// The refresh of the parking place re-checks the parked ads of the shown
// type on their marketplace (a loopback https stand-in with a certificate
// made for the test) and "Nicht mehr verfügbare Löschen" then removes exactly
// the ads proven gone, in one transaction. Signed-in window, main database of
// the test's home, fake dialogs and clock, the real page parser.

#include "app/KTV.App.CloseSequence.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.ParkingCheck.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Model.h"
#include "components/base/datapainter_fmx.h"
#include "gui/KTV.OSX.GUI.Panes.Parking.h"
#include "core/KTV.ServiceConfig.h"
#include "Screenshot.h"
#include "engine/KTV.Threads.BackgroundWorker.h"
#include "StoredRowsTestSupport.h"
#include "TlsTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace {

class ParkingCheck : public TStoredRowsTest {
protected:
  void SetUp() override {
    TStoredRowsTest::SetUp();
    // The gone ad answers 404, the moved price a page with another price,
    // the slow one not before the test ends.
    Market.Server().Get(R"(/.*)", [this](const httplib::Request& Req, httplib::Response& Res) {
      std::unique_lock<std::mutex> L(FLock);
      Seen.push_back(Req.path);
      if (Req.path == "/ad/gone" || Req.path == "/ad/truck") {
        Res.status = 404;
        Res.set_content("nicht gefunden", "text/html");
      } else if (Req.path == "/ad/price") {
        Res.set_content("<html><body><div class=\"price\">€ 11.900,-</div></body></html>",
                        "text/html; charset=utf-8");
      } else {
        FRelease.wait_for(L, std::chrono::seconds(30), [this] { return FReleased; });
        Res.set_content("<html><body><div>€ 9.000,-</div></body></html>", "text/html; charset=utf-8");
      }
    });
    ASSERT_TRUE(Market.Start());
    TServiceConfig::Configure({{QStringLiteral("autoscout"), Market.BaseURL()}}, {});
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> L(FLock);
      FReleased = true;
    }
    FRelease.notify_all();
    if (FWindow && DM().ParkingCheck()) {
      EXPECT_TRUE(DM().ParkingCheck()->CancelAndWait(20000));
    }
    QThreadPool::globalInstance()->waitForDone();
    Market.Stop();
    TServiceConfig::ResetToDefaults();
    TStoredRowsTest::TearDown();
  }
  // A parked ad of marketplace 2 at APath, stored whole with its address and price.
  TDataEntry& ParkAd(TSearchEntryType AType, const QString& AIntID, const char* APath, double ACosts) {
    TDataEntry& Ad = StoredParkedAd(*L(lgParking, AType), AType, AIntID);
    Ad.Marketplace = mpAutoScout24;
    Ad.SetURL(Market.URL(APath));
    Ad.Costs = ACosts;
    EXPECT_TRUE(Db().UpdateDataEntry(Ad, false));
    TKTVDataList& List = *L(lgParking, AType);
    List.Model().RowValuesChanged(List.Items()[List.GetNodeByIntID(AIntID)]->TagObject());
    return Ad;
  }
  TDataEntry& AdOf(TKTVDataList& AList, const QString& AIntID) {
    return *AList.Items()[AList.GetNodeByIntID(AIntID)]->TagObject()->CarsData();
  }
  TKTVDataEntry& RowOf(TKTVDataList& AList, const QString& AIntID) {
    return *AList.Items()[AList.GetNodeByIntID(AIntID)]->TagObject();
  }
  QString StoredHistory(const QString& AIntID) {
    TResultSet R;
    EXPECT_TRUE(
        Db().DB->GetResult(QStringLiteral("SELECT pricehistory FROM \"%1\" WHERE IntID = ?").arg(Table(sePKW)), R,
                           {AIntID}));
    return R.RowCount() > 0 ? R.FieldAsString(0) : QString();
  }
  int SeenCount(const std::string& APath) {
    std::lock_guard<std::mutex> L(FLock);
    return int(std::count(Seen.begin(), Seen.end(), APath));
  }

  TTlsLoopbackServer Market;

private:
  std::mutex FLock;
  std::condition_variable FRelease;
  bool FReleased = false;
  std::vector<std::string> Seen;
};

TEST_F(ParkingCheck, RefreshMarksTheGoneAdTakesTheNewPriceAndDeleteOldRemovesOnlyTheGoneOne) {
  Make();
  ShowSignedIn();
  W().ParkingPlaceOnButtonClick(W().ParkingButton(sePKW));
  TKTVDataList& Cars = *L(lgParking, sePKW);
  ParkAd(sePKW, QStringLiteral("slow"), "/ad/slow", 8000);
  ParkAd(sePKW, QStringLiteral("price"), "/ad/price", 12500);
  ParkAd(sePKW, QStringLiteral("gone"), "/ad/gone", 15000);
  // Another type's parked ad is not re-checked while cars are shown.
  ParkAd(seTruckBig, QStringLiteral("truck"), "/ad/truck", 30000);
  ASSERT_EQ(IntIDs(Cars), QStringList({"gone", "price", "slow"}));

  TParkingCheck* Check = DM().ParkingCheck();
  ASSERT_NE(Check, nullptr);
  Check->SetCACertsForTest(Market.Pem());
  Check->SetResponseTimeoutForTest(300);  // the slow ad's time-out
  QStringList Progress;
  auto* Label = W().findChild<QLabel*>(QStringLiteral("lblParkingCheck"));
  ASSERT_NE(Label, nullptr);

  W().ParkingPane().Action("acParkingPlaceRefresh")->trigger();
  ASSERT_TRUE(Check->Running());
  EXPECT_EQ(Label->text(), QStringLiteral("Prüfe geparkte Fahrzeuge 0/3 …"));
  EXPECT_TRUE(Label->isVisibleTo(&W()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Check->Running(); }, 30000));
  EXPECT_EQ(Check->Done(), 3);
  EXPECT_EQ(Check->GoneCount(), 1);
  EXPECT_EQ(Label->text(), QStringLiteral("3 geprüft, 1 nicht mehr verfügbar"));
  ASSERT_TRUE(WaitForSettledWindow()) << "the window did not settle";
  TScreenshot::Save(W(), QStringLiteral("after-refresh"));

  // The 404: marked, shown greyed, stored.
  EXPECT_TRUE(AdOf(Cars, "gone").IsDeleted);
  EXPECT_TRUE(RowOf(Cars, "gone").EntryDeleted);
  EXPECT_TRUE(Stored(sePKW, "gone").Deleted);
  EXPECT_TRUE(Stored(sePKW, "gone").Parked);
  // The new price: taken, the old one in the price history, shown red, stored.
  TDataEntry& Moved = AdOf(Cars, "price");
  EXPECT_FALSE(Moved.IsDeleted);
  EXPECT_EQ(Moved.Costs, 11900);
  EXPECT_EQ(Moved.OldCosts, 12500);
  ASSERT_EQ(Moved.PriceHistory.Count(), 1);
  EXPECT_EQ(Moved.PriceHistory.Items(0)->Price, 12500);
  EXPECT_TRUE(RowOf(Cars, "price").CostsChanged);
  // The card shows the new price, not only its colour.
  ASSERT_EQ(Cars.ViewMode(), vmKTV);
  TCardObject* PriceOnCard = RowOf(Cars, "price").Card.FindByID(QStringLiteral("PriceData"));
  ASSERT_NE(PriceOnCard, nullptr);
  EXPECT_EQ(PriceOnCard->Text, TDataPainter::PriceText(11900));
  EXPECT_EQ(Stored(sePKW, "price").Costs.toDouble(), 11900);
  EXPECT_FALSE(Stored(sePKW, "price").Deleted);
  EXPECT_TRUE(StoredHistory("price").contains(QLatin1String("12500"))) << StoredHistory("price").toStdString();
  // The time-out proves nothing.
  EXPECT_FALSE(AdOf(Cars, "slow").IsDeleted);
  EXPECT_FALSE(RowOf(Cars, "slow").EntryDeleted);
  EXPECT_FALSE(Stored(sePKW, "slow").Deleted);
  EXPECT_EQ(AdOf(Cars, "slow").Costs, 8000);
  EXPECT_EQ(SeenCount("/ad/slow"), 1);
  // The trucks were not asked.
  EXPECT_EQ(SeenCount("/ad/truck"), 0);
  EXPECT_FALSE(Stored(seTruckBig, "truck").Deleted);

  // "Nicht mehr verfügbare Löschen": a refused commit keeps everything, so
  // the removal is one transaction; then, allowed, exactly the gone ad goes.
  RefuseCommitAfter(sePKW, QStringLiteral("gone"));
  const QStringList Before = Snapshot(sePKW);
  Dialogs.QueueAnswer(TDialogButton::Yes);
  Dialogs.QueueAnswer(TDialogButton::Ok);
  W().ParkingPane().Action("acParkingPlaceDeleteOld")->trigger();
  RunQueued();
  EXPECT_EQ(IntIDs(Cars), QStringList({"gone", "price", "slow"}));
  EXPECT_EQ(Snapshot(sePKW), Before);
  ASSERT_GE(Db().DB->Exec(QStringLiteral("DROP TRIGGER dangling")), 0);

  Dialogs.QueueAnswer(TDialogButton::Yes);
  W().ParkingPane().Action("acParkingPlaceDeleteOld")->trigger();
  RunQueued();
  EXPECT_EQ(Dialogs.Shown().last().Text, DM().GetMSG(KTVMsg::ParkingDeleteOld));
  EXPECT_EQ(IntIDs(Cars), QStringList({"price", "slow"}));
  EXPECT_FALSE(Stored(sePKW, "gone").Parked);
  EXPECT_TRUE(Stored(sePKW, "gone").Deleted);
  EXPECT_TRUE(Stored(sePKW, "price").Parked);
  EXPECT_TRUE(Stored(sePKW, "slow").Parked);
}

// The outcome beside the count counts the rows the list had when the check
// ended: it stays while the view switches between cards and table, and goes
// once a vehicle leaves the list or another type's list is shown.
TEST_F(ParkingCheck, OutcomeGoesWhenTheListChanges) {
  Make();
  ShowSignedIn();
  W().ParkingPlaceOnButtonClick(W().ParkingButton(sePKW));
  TKTVDataList& Cars = *L(lgParking, sePKW);
  ParkAd(sePKW, QStringLiteral("price"), "/ad/price", 12500);
  ParkAd(sePKW, QStringLiteral("gone"), "/ad/gone", 15000);
  TParkingCheck* Check = DM().ParkingCheck();
  ASSERT_NE(Check, nullptr);
  Check->SetCACertsForTest(Market.Pem());
  auto* Label = W().findChild<QLabel*>(QStringLiteral("lblParkingCheck"));
  ASSERT_NE(Label, nullptr);
  auto RunCheck = [&] {
    W().ParkingPane().Action("acParkingPlaceRefresh")->trigger();
    ASSERT_TRUE(Check->Running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Check->Running(); }, 30000));
    ASSERT_TRUE(ServePostedSoFar());
  };

  RunCheck();
  EXPECT_EQ(Label->text(), QStringLiteral("2 geprüft, 1 nicht mehr verfügbar"));
  EXPECT_TRUE(Label->isVisibleTo(&W()));
  W().tbParkingListTypeTableClick();
  W().tbParkingListTypeKTVClick();
  EXPECT_TRUE(Label->isVisibleTo(&W()));

  // A vehicle deleted: "2 geprüft" beside one vehicle would be wrong.
  Cars.SetItemIndex(Cars.GetNodeByIntID(QStringLiteral("price")));
  W().ParkingPane().Action("acParkingPlaceDelete")->trigger();
  ASSERT_EQ(IntIDs(Cars), QStringList{"gone"});
  EXPECT_FALSE(Label->isVisibleTo(&W()));

  // A new check (once the interval is over and the last re-checks have
  // ended on the pool), then the trucks are shown.
  Clock.Advance(TParkingPane::RefreshIntervalMs);
  W().ParkingPane().updateActions();  // as the refresh timer does at the interval's end
  ASSERT_TRUE(QTest::qWaitFor([&] { return DM().BackgroundWorker()->WorkerThread()->activeThreadCount() == 0; }, 20000));
  RunCheck();
  EXPECT_EQ(Label->text(), QStringLiteral("1 geprüft, 1 nicht mehr verfügbar"));
  EXPECT_TRUE(Label->isVisibleTo(&W()));
  W().ParkingPlaceOnButtonClick(W().ParkingButton(seTruckBig));
  EXPECT_FALSE(Label->isVisibleTo(&W()));
}

// Closing the program gives a running check up: the re-checks waiting for
// their answers are aborted and no further one starts, so the close's wait
// for the background pool ends without any other parked ad being asked.
TEST_F(ParkingCheck, CloseGivesTheRunningCheckUp) {
  Make();
  ShowSignedIn();
  W().ParkingPlaceOnButtonClick(W().ParkingButton(sePKW));
  const int Ads = TParkingCheck::MaxRunning + 3;
  for (int I = 0; I < Ads; ++I) ParkAd(sePKW, QStringLiteral("slow%1").arg(I), "/ad/slow", 8000);
  TParkingCheck* Check = DM().ParkingCheck();
  ASSERT_NE(Check, nullptr);
  Check->SetCACertsForTest(Market.Pem());
  W().ParkingPane().Action("acParkingPlaceRefresh")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return SeenCount("/ad/slow") == TParkingCheck::MaxRunning; }, 30000));

  DM().SetForcedClose(true);
  bool Closed = false;
  TCloseSequence Close(DM(), [&] { Closed = true; });
  Close.StopWaitMs = 0;
  Close.PoolWaitMs = 120000;  // the close waits for the pool's tasks to end
  EXPECT_FALSE(Close.CloseQuery());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Closed; }, 120000));
  EXPECT_FALSE(Check->Running());
  EXPECT_EQ(DM().BackgroundWorker()->WorkerThread()->activeThreadCount(), 0);
  // Only the re-checks running at the close had asked; none was marked.
  EXPECT_EQ(SeenCount("/ad/slow"), TParkingCheck::MaxRunning);
  EXPECT_LT(Check->Done(), Ads);
  for (int I = 0; I < Ads; ++I) EXPECT_FALSE(Stored(sePKW, QStringLiteral("slow%1").arg(I)).Deleted);
}

}  // namespace
