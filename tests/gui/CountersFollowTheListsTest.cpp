// The status bar's counters and the parking place's count label follow the
// lists on the signed-in window: after a switch of pane, of list or of
// vehicle type, after the settings were saved, after the parking place's
// toolbar delete, delete all and delete old, and after vehicles were parked
// from the vehicles pane or from another pane, the status bar shows the
// data module's counters (when the setting shows it at all) and
// lblParkingCount the row count of the current parking list.

#include "gui/KTV.App.RowActions.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.DialogFactory.h"
#include "gui/KTV.OSX.GUI.Panes.Parking.h"
#include "gui/KTV.OSX.GUI.Panes.Vehicles.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "StoredRowsTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include <functional>

namespace {

// Opens no settings dialog: the test closes it, as the dealer would.
class TClosingDialogFactory final : public IDialogFactory {
public:
  bool ShowSettings(QWidget*, std::function<void()> AOnClosed) override {
    OnClosed = std::move(AOnClosed);
    return true;
  }
  void ShowAbout(QWidget*) override {}
  QWidget* ShowSystemInfo(TFormStand&) override { return nullptr; }
  void ShowRemoteSupportDownload(QWidget*) override {}

  std::function<void()> OnClosed;
};

class CountersFollowTheLists : public TStoredRowsTest {
protected:
  TMain& Open() {
    TMainDeps Deps;
    Deps.DialogFactory = &Factory;
    Make(false, Deps);
    StoreShowCounter(true);
    DM().CurrentPropertiesRef().ShowVehicleCounter = true;
    ShowSignedIn();
    return W();
  }
  // The settings as the settings dialog stores them.
  void StoreShowCounter(bool AShow) {
    TProperties Stored;
    DM().PropertiesHandling()->GetProperties(Stored);
    Stored.ShowVehicleCounter = AShow;
    ASSERT_TRUE(DM().PropertiesHandling()->SetProperties(Stored));
  }
  // Replies came in since the status bar was written last.
  void MoreReplies() {
    DM().Statistics().AddReply(sePKW, 1234, 56);
  }
  void SaveSettings(bool AShowCounter) {
    W().findChild<QAction*>(QStringLiteral("acShowProperties"))->trigger();
    ASSERT_TRUE(Factory.OnClosed);
    StoreShowCounter(AShowCounter);
    auto Closed = std::move(Factory.OnClosed);
    Factory.OnClosed = nullptr;
    Closed();
  }
  TKTVDataList& Parking(TSearchEntryType AType) { return *L(lgParking, AType); }
  QString Text(const char* AName) { return W().findChild<QLabel*>(QLatin1String(AName))->text(); }
  bool StatusBarShown() { return W().statusBar()->isVisibleTo(&W()); }
  // What the window shows agrees with what the lists and counters hold.
  bool Agrees() {
    const bool Show = DM().CurrentProperties().ShowVehicleCounter;
    if (StatusBarShown() != Show) return false;
    if (Show && (Text("lblStatusBar0") != TMiscUtils::ThouSep(DM().Statistics().ReceivedTotal()) ||
                 Text("lblStatusBar1") != TMiscUtils::ThouSep(DM().Statistics().MatchedTotal())))
      return false;
    return Text("lblParkingCount") == CountText(W().ParkingPane().CurrentList()->RowCount());
  }

  TClosingDialogFactory Factory;
};

TEST_F(CountersFollowTheLists, AfterEveryStep) {
  Open();
  const QStringList Parked{"p1", "p2", "p3", "p4", "p5"};
  for (qsizetype I = Parked.size() - 1; I >= 0; --I) StoredParkedAd(Parking(sePKW), sePKW, Parked.at(I));
  Fill(*L(lgVehicles, sePKW), sePKW, {"v1", "v2", "v3"});
  W().ParkingPlaceOnButtonClick(W().ParkingButton(sePKW));
  ASSERT_EQ(Parking(sePKW).RowCount(), 5);

  const struct {
    const char* Name;
    std::function<void()> Step;
  } Steps[] = {
      {"pane: vehicles",
       [&] {
         MoreReplies();
         W().VehiclesClick();
       }},
      {"pane: search masks",
       [&] {
         MoreReplies();
         W().MasksClick();
       }},
      {"pane: parking place",
       [&] {
         MoreReplies();
         W().ParkingPlaceClick();
       }},
      {"vehicle type of the vehicles", [&] {
         MoreReplies();
         W().CarsOnButtonClick(W().VehicleButton(seTruckSmall));
       }},
      {"list: vehicles of cars", [&] {
         MoreReplies();
         W().CarsOnButtonClick(W().VehicleButton(sePKW));
       }},
      {"vehicle type of the search masks", [&] {
         MoreReplies();
         W().SearchMasksOnButtonClick(W().MaskButton(seCamper));
       }},
      {"vehicle type of the parking place", [&] {
         MoreReplies();
         W().ParkingPlaceOnButtonClick(W().ParkingButton(seBike));
       }},
      {"list: parking place of cars", [&] {
         MoreReplies();
         W().ParkingPlaceOnButtonClick(W().ParkingButton(sePKW));
       }},
      {"settings saved without the counter", [&] {
         MoreReplies();
         SaveSettings(false);
       }},
      {"settings saved with the counter", [&] {
         MoreReplies();
         SaveSettings(true);
       }},
      {"toolbar delete in the parking place",
       [&] {
         Parking(sePKW).SetItemIndex(Parking(sePKW).GetNodeByIntID(QStringLiteral("p2")));
         W().ParkingPane().Action("acParkingPlaceDelete")->trigger();
       }},
      {"delete old in the parking place",
       [&] {
         Parking(sePKW).Items()[Parking(sePKW).GetNodeByIntID(QStringLiteral("p4"))]->TagObject()->CarsData()->IsDeleted =
             true;
         Dialogs.QueueAnswer(TDialogButton::Yes);
         W().ParkingPane().Action("acParkingPlaceDeleteOld")->trigger();
         RunQueued();
       }},
      {"parking from the vehicles pane",
       [&] {
         L(lgVehicles, sePKW)->SetItemIndex(L(lgVehicles, sePKW)->GetNodeByIntID(QStringLiteral("v2")));
         W().VehiclesPane().Action("acVehiclesPark")->trigger();
       }},
      {"parking from another pane",
       [&] {
         const std::unique_ptr<TDataEntry> Ad = MarkedAd(sePKW, QStringLiteral("o1"));
         W().RowActions().ParkAd(*Ad, Parking(sePKW).Model());
       }},
      {"delete all in the parking place",
       [&] {
         Dialogs.QueueAnswer(TDialogButton::Yes);
         W().ParkingPane().Action("acParkingPlaceDeleteAll")->trigger();
         RunQueued();
       }},
  };
  int Rows = Parking(sePKW).RowCount();
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.Name);
    S.Step();
    ASSERT_TRUE(ServePostedSoFar());
    EXPECT_TRUE(Agrees());
    EXPECT_EQ(StatusBarShown(), DM().CurrentProperties().ShowVehicleCounter);
    if (StatusBarShown()) {
      EXPECT_EQ(Text("lblStatusBar0"), TMiscUtils::ThouSep(DM().Statistics().ReceivedTotal()));
      EXPECT_EQ(Text("lblStatusBar1"), TMiscUtils::ThouSep(DM().Statistics().MatchedTotal()));
    }
    EXPECT_EQ(Text("lblParkingCount"), CountText(W().ParkingPane().CurrentList()->RowCount()));
    // The steps in the parking place changed its list.
    if (QLatin1String(S.Name).contains(QLatin1String("parking from")) ||
        QLatin1String(S.Name).contains(QLatin1String("in the parking place"))) {
      EXPECT_NE(Parking(sePKW).RowCount(), Rows);
      Rows = Parking(sePKW).RowCount();
    }
  }
  EXPECT_EQ(Parking(sePKW).RowCount(), 0);
  EXPECT_EQ(Text("lblParkingCount"), CountText(0));
}

}  // namespace
