// The parking place on the signed-in window: the row's delete button, the
// toolbar delete and delete all, the removal of the vehicles whose ads are
// gone (all or nothing), the refresh once per 30 s on the fake clock, the
// cached pictures put back into parked rows (or asked for as a download),
// what a row click shows in the browser column and the valuation. The main
// database and the picture cache of the test's home, fake dialogs, clock,
// picture downloads, and a browser that logs what it is asked.

#include "FakeRowServices.h"
#include "app/KTV.App.ListInstances.h"
#include "masks/KTV.App.Messages.h"
#include "gui/KTV.App.RowActions.h"
#include "gui/KTV.App.SheetForms.h"
#include "app/KTV.Browser.History.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Model.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "gui/KTV.OSX.GUI.Panes.Parking.h"
#include "PaneBrowser.h"
#include "Screenshot.h"
#include "StoredRowsTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>

namespace {

// The ad the valuation sheet was handed.
const TDataEntry* GValuated = nullptr;
int GValuations = 0;

class ParkingPane : public TStoredRowsTest {
protected:
  void SetUp() override {
    TStoredRowsTest::SetUp();
    ServicesSeam = &Services;
    GValuated = nullptr;
    GValuations = 0;
    TSheetFormClass Valuation;
    Valuation.Create = [](QWidget* AParent) { return new QWidget(AParent); };
    Valuation.HandOver = [](QWidget*, const TSheetData& AData) {
      ++GValuations;
      if (const auto* Ad = std::get_if<const TDataEntry*>(&AData)) GValuated = *Ad;
    };
    TSheetForms::Register(QStringLiteral("TDAT"), std::move(Valuation));
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    Services.ReleasePictures();
    Services.JoinWorkers();
    TStoredRowsTest::TearDown();
    TSheetForms::Unregister(QStringLiteral("TDAT"));
  }
  // The signed-in window AWidth wide (frame included) on the logging
  // browser, the parking place's list of AType current, the browser's log
  // empty.
  TMain& Open(int AWidth = 1300, bool ADark = false, TSearchEntryType AType = sePKW) {
    Browser = new TPaneBrowser;
    if (FWindow) Remake(ADark, PaneBrowserDeps(Browser));
    else Make(ADark, PaneBrowserDeps(Browser));
    ShowSignedIn();
    W().resize(AWidth - (W().frameGeometry().width() - W().width()), 760);
    QCoreApplication::processEvents();
    Show(AType);
    Browser->Calls.clear();
    return W();
  }
  void Show(TSearchEntryType AType) { W().ParkingPlaceOnButtonClick(W().ParkingButton(AType)); }
  TParkingPane& Pane() { return W().ParkingPane(); }
  TKTVDataList& Parking(TSearchEntryType AType) { return *L(lgParking, AType); }
  QLabel* CountLabel() { return W().findChild<QLabel*>(QStringLiteral("lblParkingCount")); }
  bool Enabled(const char* AName) { return Pane().Action(AName)->isEnabled(); }
  // Parked ads stored whole, listed so that they read top to bottom as given.
  void Park(TSearchEntryType AType, const QStringList& AIntIDs) {
    for (qsizetype I = AIntIDs.size() - 1; I >= 0; --I) StoredParkedAd(Parking(AType), AType, AIntIDs.at(I));
  }
  TDataEntry& AdOf(TKTVDataList& AList, const QString& AIntID) {
    return *AList.Items()[AList.GetNodeByIntID(AIntID)]->TagObject()->CarsData();
  }
  QList<TFakeRowServices::TFetch> Fetches() {
    std::lock_guard<std::mutex> Guard(Services.Pictures->Lock);
    return Services.Pictures->Fetches;
  }
  void ReplyPicture(const QString& AURL, const QByteArray& ABytes) {
    std::lock_guard<std::mutex> Guard(Services.Pictures->Lock);
    Services.Pictures->Replies.insert(AURL, ABytes);
  }
  QTimer* RefreshTimer() { return Pane().findChild<QTimer*>(QStringLiteral("ParkingRefreshTimer")); }
  // The refresh timer runs out now.
  void RefreshTimerRunsOut() {
    ASSERT_NE(RefreshTimer(), nullptr);
    RefreshTimer()->stop();
    ASSERT_TRUE(QMetaObject::invokeMethod(RefreshTimer(), "timeout", Qt::DirectConnection));
  }

  TFakeRowServices Services;
  TPaneBrowser* Browser = nullptr;
};

// ---------------------------------------------------------------------------
// The row's delete button

// The button names the pressed vehicle, not its index: a row parked at the
// top during the delay, or another type shown meanwhile, does not make
// another vehicle go (in the database and in the cache).
TEST_F(ParkingPane, DeleteButtonRemovesThePressedVehicleAfterTheDelay) {
  const struct {
    const char* Name;
    bool RowAbove;
    bool OtherTypeShown;
  } Cases[] = {{"a row parked above", true, false}, {"another type shown", false, true}, {"nothing else", false, false}};
  Open();
  int N = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Id = [&](const char* AName) { return QStringLiteral("%1%2").arg(QLatin1String(AName)).arg(N); };
    ++N;
    for (TSearchEntryType T : {sePKW, seTruckBig}) Parking(T).ClearAll();
    Park(sePKW, {Id("car1"), Id("car2")});
    Park(seTruckBig, {Id("pressed"), Id("other")});
    Show(seTruckBig);
    TKTVDataList& Trucks = Parking(seTruckBig);
    // The card's button: the sender names the row by its index.
    emit Trucks.OnRemoveClick(TRowSender{&Trucks, nullptr, 0, rskCard});
    if (C.RowAbove) StoredParkedAd(Trucks, seTruckBig, Id("newcomer"));
    if (C.OtherTypeShown) Show(sePKW);
    EXPECT_NE(Trucks.GetNodeByIntID(Id("pressed")), -1);  // not before the delay
    EXPECT_TRUE(QTest::qWaitFor([&] { return Trucks.GetNodeByIntID(Id("pressed")) == -1; }, 20000));

    EXPECT_EQ(IntIDs(Trucks), C.RowAbove ? QStringList({Id("newcomer"), Id("other")}) : QStringList{Id("other")});
    EXPECT_EQ(IntIDs(Parking(sePKW)), QStringList({Id("car1"), Id("car2")}));
    const TStoredRow Gone = Stored(seTruckBig, Id("pressed"));
    EXPECT_TRUE(Gone.Exists);
    EXPECT_TRUE(Gone.Deleted);
    EXPECT_FALSE(Gone.Parked);
    EXPECT_EQ(Gone.PictureBytes, 0);
    EXPECT_FALSE(CacheHas(Id("pressed")));
    for (const QString& Kept : {Id("other"), Id("car1")}) {
      const TSearchEntryType Type = Kept.startsWith(QLatin1String("car")) ? sePKW : seTruckBig;
      EXPECT_TRUE(Stored(Type, Kept).Parked) << Kept.toStdString();
      EXPECT_FALSE(Stored(Type, Kept).Deleted) << Kept.toStdString();
      EXPECT_TRUE(CacheHas(Kept)) << Kept.toStdString();
    }
    // The label counts the list that is shown.
    EXPECT_EQ(CountLabel()->text(), C.OtherTypeShown ? CountText(2) : CountText(Trucks.RowCount()));
  }
}

// A listing id with a folder in it names no cache file: the cache would file
// "x/77" as "77", the picture of another parked vehicle.
TEST_F(ParkingPane, DeleteButtonOfAListingIdWithAFolderLeavesOtherPicturesAlone) {
  Open(1300, false, seTruckBig);
  TKTVDataList& Trucks = Parking(seTruckBig);
  Park(seTruckBig, {QStringLiteral("x/77")});
  Park(seTruckBig, {QStringLiteral("77")});
  ASSERT_TRUE(CacheHas(QStringLiteral("77")));
  emit Trucks.OnRemoveClick(TRowSender{&Trucks, nullptr, Trucks.GetNodeByIntID(QStringLiteral("x/77")), rskCard});
  EXPECT_TRUE(QTest::qWaitFor([&] { return Trucks.GetNodeByIntID(QStringLiteral("x/77")) == -1; }, 20000));
  EXPECT_EQ(IntIDs(Trucks), QStringList{QStringLiteral("77")});
  EXPECT_TRUE(Stored(seTruckBig, QStringLiteral("x/77")).Deleted);
  EXPECT_TRUE(CacheHas(QStringLiteral("77")));
  EXPECT_TRUE(Stored(seTruckBig, QStringLiteral("77")).Parked);
}

// A removal the database refuses removes nothing: the vehicle stays listed,
// parked and with its cached picture, and the dealer is told.
TEST_F(ParkingPane, DeleteButtonKeepsTheVehicleWhenTheDatabaseRefusesTheRemoval) {
  Open(1300, false, seTruckBig);
  TKTVDataList& Trucks = Parking(seTruckBig);
  Park(seTruckBig, {QStringLiteral("pressed"), QStringLiteral("other")});
  RefuseWritesOf(seTruckBig, QStringLiteral("pressed"), QStringLiteral("IsDeleted"));
  const QStringList Before = Snapshot(seTruckBig);
  const QString Label = CountLabel()->text();
  Dialogs.QueueAnswer(TDialogButton::Ok);
  emit Trucks.OnRemoveClick(TRowSender{&Trucks, nullptr, 0, rskCard});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Warnings().isEmpty(); }, 20000));
  EXPECT_EQ(Warnings(), QStringList{TVehicleRowActions::DeleteFailedText()});
  EXPECT_EQ(IntIDs(Trucks), QStringList({"pressed", "other"}));
  EXPECT_EQ(Snapshot(seTruckBig), Before);
  EXPECT_TRUE(CacheHas(QStringLiteral("pressed")));
  EXPECT_EQ(CountLabel()->text(), Label);
}

// ---------------------------------------------------------------------------
// Toolbar delete and delete all

TEST_F(ParkingPane, ToolbarDeleteKeepsThePictureAndDeleteAllRemovesEveryPicture) {
  Open(1300, false, seTruckBig);
  TKTVDataList& Trucks = Parking(seTruckBig);
  Park(seTruckBig, {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")});
  Trucks.SetItemIndex(Trucks.GetNodeByIntID(QStringLiteral("t2")));
  Pane().Action("acParkingPlaceDelete")->trigger();
  EXPECT_EQ(IntIDs(Trucks), QStringList({"t1", "t3"}));
  // Marked, for trucks as for every type, and its picture kept.
  EXPECT_TRUE(Stored(seTruckBig, QStringLiteral("t2")).Exists);
  EXPECT_TRUE(Stored(seTruckBig, QStringLiteral("t2")).Deleted);
  EXPECT_FALSE(Stored(seTruckBig, QStringLiteral("t2")).Parked);
  EXPECT_TRUE(CacheHas(QStringLiteral("t2")));

  // Delete all: No changes nothing; Yes removes every row and picture.
  const QStringList Before = Snapshot(seTruckBig);
  Dialogs.QueueAnswer(TDialogButton::No);
  Pane().Action("acParkingPlaceDeleteAll")->trigger();
  RunQueued();
  EXPECT_EQ(IntIDs(Trucks), QStringList({"t1", "t3"}));
  EXPECT_EQ(Snapshot(seTruckBig), Before);
  Dialogs.QueueAnswer(TDialogButton::Yes);
  Pane().Action("acParkingPlaceDeleteAll")->trigger();
  RunQueued();
  ASSERT_EQ(Dialogs.Shown().size(), 2);
  EXPECT_EQ(Dialogs.Shown().last().Line(), QStringLiteral("Confirmation [Yes|No] ") +
                                                DM().GetMSG(KTVMsg::DeleteAllVehicles) + QStringLiteral(" -> Yes"));
  EXPECT_EQ(Trucks.RowCount(), 0);
  for (const QString& Id : {QStringLiteral("t1"), QStringLiteral("t3")}) {
    EXPECT_TRUE(Stored(seTruckBig, Id).Exists) << Id.toStdString();
    EXPECT_TRUE(Stored(seTruckBig, Id).Deleted) << Id.toStdString();
    EXPECT_FALSE(Stored(seTruckBig, Id).Parked) << Id.toStdString();
    EXPECT_FALSE(CacheHas(Id)) << Id.toStdString();
  }
  EXPECT_FALSE(Enabled("acParkingPlaceDeleteAll"));
}

// The toolbar's delete as the row's button: a refused removal keeps the
// vehicle listed, parked and selected, with a warning.
TEST_F(ParkingPane, ToolbarDeleteKeepsTheVehicleWhenTheDatabaseRefusesTheRemoval) {
  Open(1300, false, seTruckBig);
  TKTVDataList& Trucks = Parking(seTruckBig);
  Park(seTruckBig, {QStringLiteral("t1"), QStringLiteral("t2")});
  Trucks.SetItemIndex(Trucks.GetNodeByIntID(QStringLiteral("t2")));
  RefuseWritesOf(seTruckBig, QStringLiteral("t2"), QStringLiteral("IsDeleted"));
  const QStringList Before = Snapshot(seTruckBig);
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Pane().Action("acParkingPlaceDelete")->trigger();
  RunQueued();
  EXPECT_EQ(Warnings(), QStringList{TVehicleRowActions::DeleteFailedText()});
  EXPECT_EQ(IntIDs(Trucks), QStringList({"t1", "t2"}));
  EXPECT_EQ(Trucks.ItemIndex(), Trucks.GetNodeByIntID(QStringLiteral("t2")));
  EXPECT_EQ(Snapshot(seTruckBig), Before);
}

// ---------------------------------------------------------------------------
// Delete old

TEST_F(ParkingPane, DeleteOldRemovesExactlyTheGoneVehiclesOnYes) {
  Open();
  TKTVDataList& Cars = Parking(sePKW);
  const QStringList Ids{"a", "b", "c", "d", "e"};
  Park(sePKW, Ids);
  for (const char* Gone : {"b", "d"}) AdOf(Cars, QLatin1String(Gone)).IsDeleted = true;
  const QStringList Before = Snapshot(sePKW);
  const QString Question = QStringLiteral("Confirmation [Yes|No] ") + DM().GetMSG(KTVMsg::ParkingDeleteOld);

  Dialogs.QueueAnswer(TDialogButton::No);
  Pane().Action("acParkingPlaceDeleteOld")->trigger();
  RunQueued();
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown().last().Line(), Question + QStringLiteral(" -> No"));
  EXPECT_EQ(IntIDs(Cars), Ids);
  EXPECT_EQ(Snapshot(sePKW), Before);

  Dialogs.QueueAnswer(TDialogButton::Yes);
  Pane().Action("acParkingPlaceDeleteOld")->trigger();
  RunQueued();
  EXPECT_EQ(Dialogs.Shown().last().Line(), Question + QStringLiteral(" -> Yes"));
  EXPECT_EQ(IntIDs(Cars), QStringList({"a", "c", "e"}));
  for (const QString& Id : Ids) {
    const bool Gone = Id == QLatin1String("b") || Id == QLatin1String("d");
    const TStoredRow Row = Stored(sePKW, Id);
    EXPECT_TRUE(Row.Exists) << Id.toStdString();
    EXPECT_EQ(Row.Deleted, Gone) << Id.toStdString();
    EXPECT_EQ(Row.Parked, !Gone) << Id.toStdString();
    // Every cached picture stays.
    EXPECT_TRUE(CacheHas(Id)) << Id.toStdString();
  }
  EXPECT_TRUE(Warnings().isEmpty());
}

// In the table the selection stays with its vehicle: rows that go above it
// move it up, and a selected vehicle that goes leaves nothing selected.
TEST_F(ParkingPane, DeleteOldInTheTableKeepsTheSelectionOnItsVehicle) {
  Open();
  TKTVDataList& Cars = Parking(sePKW);
  W().tbParkingListTypeTableClick();
  ASSERT_EQ(Cars.ViewMode(), vmKTVTable);
  const struct {
    int Selected;  // in the table's order before
    int Expected;  // -1: nothing selected afterwards
  } Cases[] = {{1, 1}, {2, -1}, {4, 4}, {0, -1}};
  int N = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Selected);
    const QString P = QStringLiteral("s%1-").arg(N++);
    Cars.ClearAll();
    Park(sePKW, {P + "a", P + "b", P + "c", P + "d", P + "e"});
    // The table's own order; its first and third vehicles are gone.
    const QStringList Order = IntIDs(Cars);
    ASSERT_EQ(Order.size(), 5);
    for (int Gone : {0, 2}) AdOf(Cars, Order[Gone]).IsDeleted = true;
    Cars.SetItemIndex(C.Selected);
    ASSERT_EQ(Cars.SelectedItem()->CarsData()->IntID, Order[C.Selected]);

    Dialogs.QueueAnswer(TDialogButton::Yes);
    Pane().Action("acParkingPlaceDeleteOld")->trigger();
    RunQueued();
    EXPECT_EQ(IntIDs(Cars), QStringList({Order[1], Order[3], Order[4]}));
    if (C.Expected < 0) {
      EXPECT_EQ(Cars.ItemIndex(), -1);
    } else {
      ASSERT_NE(Cars.SelectedItem(), nullptr);
      EXPECT_EQ(Cars.SelectedItem()->CarsData()->IntID, Order[C.Expected]);
    }
  }
}

// All or nothing: a write refused midway or a refused commit leaves the list
// and every row of the database as they were, with a warning.
TEST_F(ParkingPane, DeleteOldIsOneTransaction) {
  const struct {
    const char* Name;
    bool RefuseCommit;
  } Cases[] = {{"the second write refused", false}, {"the commit refused", true}};
  Open();
  TKTVDataList& Cars = Parking(sePKW);
  int N = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString P = QStringLiteral("x%1-").arg(N++);
    Cars.ClearAll();
    const QStringList Ids{P + "a", P + "b", P + "c", P + "d"};
    Park(sePKW, Ids);
    for (const QString& Gone : {Ids[1], Ids[3]}) AdOf(Cars, Gone).IsDeleted = true;
    // From the last row: d is written first, then b.
    if (C.RefuseCommit) RefuseCommitAfter(sePKW, Ids[3]);
    else RefuseWritesOf(sePKW, Ids[1], QStringLiteral("IsDeleted"));
    const QStringList Before = Snapshot(sePKW);
    const int Warned = Warnings().size();

    Dialogs.QueueAnswer(TDialogButton::Yes);
    Dialogs.QueueAnswer(TDialogButton::Ok);
    Pane().Action("acParkingPlaceDeleteOld")->trigger();
    RunQueued();
    EXPECT_EQ(IntIDs(Cars), Ids);
    EXPECT_EQ(Snapshot(sePKW), Before);
    EXPECT_TRUE(Stored(sePKW, Ids[3]).Parked);
    EXPECT_EQ(Warnings().size(), Warned + 1);
    EXPECT_EQ(Warnings().last(), TVehicleRowActions::DeleteAllFailedText());
  }
}

// ---------------------------------------------------------------------------
// Refresh

TEST_F(ParkingPane, RefreshRunsOncePerThirtySecondsOnTheClock) {
  Open();
  // The first refresh after start is allowed.
  EXPECT_TRUE(Enabled("acParkingPlaceRefresh"));
  const qint64 First = Clock.TickMs();
  Pane().Action("acParkingPlaceRefresh")->trigger();
  EXPECT_EQ(DM().Session().LastParkingCheck(), First);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  EXPECT_FALSE(Enabled("acParkingPlaceRefresh"));
  ASSERT_NE(RefreshTimer(), nullptr);
  EXPECT_TRUE(RefreshTimer()->isActive());
  EXPECT_EQ(RefreshTimer()->interval(), 30000);

  // 10 s later: KTVMsg::ParkingRefreshTooSoon, and no second check.
  Clock.Advance(10000);
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Pane().acParkingPlaceRefreshExecute();
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown().first().Kind, TDialogKind::Information);
  EXPECT_EQ(Dialogs.Shown().first().Text, DM().GetMSG(KTVMsg::ParkingRefreshTooSoon));
  EXPECT_EQ(DM().Session().LastParkingCheck(), First);
  Pane().updateActions();
  EXPECT_FALSE(Enabled("acParkingPlaceRefresh"));
  EXPECT_EQ(RefreshTimer()->interval(), 20000);

  // The action comes back by itself when the 30 s are over, not before.
  Clock.Advance(19999);
  RefreshTimerRunsOut();
  EXPECT_FALSE(Enabled("acParkingPlaceRefresh"));
  EXPECT_EQ(RefreshTimer()->interval(), 1);
  Clock.Advance(1);
  RefreshTimerRunsOut();
  EXPECT_TRUE(Enabled("acParkingPlaceRefresh"));
  Pane().Action("acParkingPlaceRefresh")->trigger();
  EXPECT_EQ(DM().Session().LastParkingCheck(), First + 30000);
  EXPECT_EQ(Dialogs.Shown().size(), 1);
}

TEST_F(ParkingPane, RefreshIsAllowedOncePerThirtySecondsOnASixtyFourBitTick) {
  const qint64 Big = qint64(1) << 33;  // beyond the 32-bit wrap
  const struct {
    qint64 Last, Now;
    bool Allowed;
  } Cases[] = {
      {0, 1000, true},            // never checked: the first refresh after start
      {5000, 15000, false},       // 10 s later
      {5000, 34999, false},       // 1 ms short
      {5000, 35000, true},        // the 30 s are over
      {Big, Big + 29999, false},  // no wrap after 49.7 days
      {Big, Big + 30000, true},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TParkingPane::RefreshAllowed(C.Last, C.Now), C.Allowed) << C.Last << " " << C.Now;
}

// ---------------------------------------------------------------------------
// Cached pictures

TEST_F(ParkingPane, CachedPicturesComeBackAndOnlyTheOthersAreDownloadedWithAutoload) {
  // Dark: the parking list's download still asks for the light picture.
  Open(1300, true);
  ASSERT_TRUE(DM().IsDarkMode());
  TKTVDataList& Cars = Parking(sePKW);
  // Rows as the start-up lists parked ads: a picture URL, no picture yet.
  const auto Add = [&](const QString& AIntID) -> TDataEntry& {
    std::unique_ptr<TDataEntry> Ad = MarkedAd(sePKW, AIntID, false);
    Ad->IsParked = true;
    Ad->PicURL = QStringLiteral("https://pics.example/%1.jpg").arg(AIntID);
    Cars.AddDataEntry(std::move(Ad), dmCars, true);
    return AdOf(Cars, AIntID);
  };
  TDataEntry& Cached = Add(QStringLiteral("cached"));
  TDataEntry& Wanted = Add(QStringLiteral("wanted"));
  TDataEntry& Own = Add(QStringLiteral("own"));
  for (const char* Id : {"cached", "own"}) {
    TMemoryStream S;
    S.SetBytes(QByteArray("cache-") + Id);
    ASSERT_TRUE(Cache().AddToCache(QLatin1String(Id) + QStringLiteral(".dat"), S, 0));
  }
  Own.Picture()->SetBytes("its own");
  const QByteArray Downloaded(3000, 'd');
  ReplyPicture(Wanted.PicURL, Downloaded);

  DM().CurrentPropertiesRef().AutoloadPictures = true;
  DM().ReloadParkingImages(&Cars.Model());
  EXPECT_EQ(Cached.Picture()->Bytes(), QByteArray("cache-cached"));
  EXPECT_EQ(Own.Picture()->Bytes(), QByteArray("its own"));  // a row with a picture is left alone
  ASSERT_TRUE(Serve([&] { return Wanted.HasPicture(); }, 20000));
  const QList<TFakeRowServices::TFetch> F = Fetches();
  ASSERT_EQ(F.size(), 1);
  EXPECT_EQ(F[0].URL, Wanted.PicURL);
  EXPECT_FALSE(F[0].IsDark);
  EXPECT_EQ(Wanted.Picture()->Bytes(), Downloaded);
  // Kept in the cache: the ad is parked.
  std::unique_ptr<TMemoryStream> Kept = Cache().GetFromCache(QStringLiteral("wanted.dat"));
  ASSERT_TRUE(Kept);
  EXPECT_EQ(Kept->Bytes(), Downloaded);
}

TEST_F(ParkingPane, WithoutAutoloadOnlyCachedPicturesComeAndReloadDataImagesDoesNothing) {
  Open();
  TKTVDataList& Cars = Parking(sePKW);
  QList<TDataEntry*> Ads;
  for (const char* Id : {"cached", "missing"}) {
    std::unique_ptr<TDataEntry> Ad = MarkedAd(sePKW, QLatin1String(Id), false);
    Ad->IsParked = true;
    Ad->PicURL = QStringLiteral("https://pics.example/%1.jpg").arg(QLatin1String(Id));
    Cars.AddDataEntry(std::move(Ad), dmCars, true);
  }
  TDataEntry& Cached = AdOf(Cars, QStringLiteral("cached"));
  TDataEntry& Missing = AdOf(Cars, QStringLiteral("missing"));
  TMemoryStream S;
  S.SetBytes("cached-bytes");
  ASSERT_TRUE(Cache().AddToCache(QStringLiteral("cached.dat"), S, 0));
  DM().CurrentPropertiesRef().AutoloadPictures = false;

  DM().ReloadDataImages(&Cars.Model());
  EXPECT_FALSE(Cached.HasPicture());
  EXPECT_FALSE(Missing.HasPicture());

  DM().ReloadParkingImages(&Cars.Model());
  EXPECT_EQ(Cached.Picture()->Bytes(), QByteArray("cached-bytes"));
  QThreadPool::globalInstance()->waitForDone();
  RunQueued();
  EXPECT_FALSE(Missing.HasPicture());
  EXPECT_TRUE(Fetches().isEmpty());
}

// The list routine on its own: last row first, nothing for a list without
// rows to fill, and the wanted rows named with their URL.
TEST_F(ParkingPane, ListRoutineAsksOnlyForRowsWithoutCachedPicture) {
  Create();
  TKTVDataListModel List;
  List.SetViewMode(vmKTV);
  const auto Add = [&](int AID) -> TDataEntry& {
    auto Ad = ListCar(AID);
    Ad->IsParked = true;
    Ad->PicURL = QStringLiteral("https://pics.example/%1.jpg").arg(AID);
    List.AddDataEntry(std::move(Ad), dmCars, true);
    return *List.Items()[0]->TagObject()->CarsData();
  };
  TDataEntry& WithCache = Add(1);
  TDataEntry& Without1 = Add(2);
  TDataEntry& Without2 = Add(3);
  TMemoryStream S;
  S.SetBytes("JPEG-one-bytes");
  ASSERT_TRUE(Cache().AddToCache(WithCache.IntID + QStringLiteral(".dat"), S, 0));
  for (const bool Autoload : {false, true}) {
    QStringList Wanted;
    ListReloadCachedPictures(&List, &Cache(), Autoload,
                             [&](TKTVDataListModel& AList, TKTVDataEntry& ARow, const QString& AURL) {
                               EXPECT_EQ(&AList, &List);
                               Wanted << ARow.CarsData()->IntID + QStringLiteral(" ") + AURL;
                             });
    // The rows are walked from the last (the oldest) to the first.
    EXPECT_EQ(Wanted, Autoload ? QStringList({Without1.IntID + QStringLiteral(" https://pics.example/2.jpg"),
                                              Without2.IntID + QStringLiteral(" https://pics.example/3.jpg")})
                               : QStringList()) << Autoload;
    EXPECT_EQ(WithCache.Picture()->Bytes(), QByteArray("JPEG-one-bytes"));
  }
  ListReloadCachedPictures(nullptr, &Cache(), true, {});
}

// ---------------------------------------------------------------------------
// Click and valuation

TEST_F(ParkingPane, ClickShowsTheParkedDetailPageFrom1051PixelsWithoutHistory) {
  for (const int Width : {1050, 1051}) {
    SCOPED_TRACE(Width);
    Open(Width);
    ASSERT_EQ(W().WindowWidth(), Width);
    TKTVDataList& Cars = Parking(sePKW);
    StoredParkedAd(Cars, sePKW, QStringLiteral("p%1").arg(Width));
    TDataEntry& Ad = *Cars.Items()[0]->TagObject()->CarsData();
    Ad.Marketplace = mpAutoScout24;
    Ad.SetURL(QStringLiteral("https://ads.example/%1").arg(Width));
    Ad.Description = QStringLiteral("Scheckheftgepflegt");
    Cars.SetItemIndex(0);
    emit Cars.OnClick(TRowSender{&Cars, Cars.Items()[0]->TagObject(), 0, rskRowModel});
    QThreadPool::globalInstance()->waitForDone();
    Serve([] { return false; }, 50);
    QCoreApplication::processEvents();
    if (Width == 1050) {
      EXPECT_TRUE(Browser->Calls.isEmpty()) << Browser->Calls.join(QStringLiteral(", ")).toStdString();
      continue;
    }
    EXPECT_EQ(Browser->Loads(), QStringList{QStringLiteral("SetHtml(about:blank)")});
    const QString Parked = RenderDataEntryHTML(Ad, true, DM().IsDarkMode());
    ASSERT_FALSE(Parked.startsWith(QLatin1String("Error"))) << Parked.left(300).toStdString();
    ASSERT_NE(Parked, RenderDataEntryHTML(Ad, false, DM().IsDarkMode()));
    EXPECT_EQ(Browser->LastHtml, Parked);
    EXPECT_EQ(DM().Session().LastParkingUrl(), QString());
    for (const TKTVBrowserHistoryType Type : {phtPrevious, phtNext})
      for (const QString& Key : {QStringLiteral("V:pdlParkingPKW"), QStringLiteral("V:pDataList")}) {
        const TKTVBrowserHistoryList* History = DM().BrowserHistory()->GetHistoryItems(Type, Key);
        EXPECT_TRUE(!History || History->Count() == 0) << Key.toStdString();
      }
  }
}

TEST_F(ParkingPane, ValuationTakesTheCarParkingListsSelectionWhileTrucksAreShown) {
  Open();
  Park(sePKW, {QStringLiteral("car"), QStringLiteral("car2")});
  Parking(sePKW).SetItemIndex(Parking(sePKW).GetNodeByIntID(QStringLiteral("car2")));
  Park(seTruckBig, {QStringLiteral("truck")});
  Show(seTruckBig);
  Parking(seTruckBig).SetItemIndex(0);
  ASSERT_EQ(Pane().CurrentList(), &Parking(seTruckBig));
  Pane().Action("acParkingPlaceDAT")->trigger();
  EXPECT_EQ(GValuations, 1);
  EXPECT_EQ(GValuated, &AdOf(Parking(sePKW), QStringLiteral("car2")));
}

// Extras parks the browser on the blank page and opens its popup; the
// valuation chosen there closes it.
TEST_F(ParkingPane, ExtrasParksTheBrowserAndItsValuationClosesThePopup) {
  Open();
  Park(sePKW, {QStringLiteral("x1")});
  Parking(sePKW).SetItemIndex(0);
  Browser->Navigate(QStringLiteral("https://page.example/ad"));
  Browser->Calls.clear();
  auto* Popup = W().findChild<QFrame*>(QStringLiteral("popPPExtras"));
  ASSERT_NE(Popup, nullptr);
  ASSERT_FALSE(Popup->isVisible());
  Pane().Action("acParkingPlaceExtras")->trigger();
  EXPECT_EQ(Browser->Calls, QStringList{QStringLiteral("ShowAboutBlank(light)")});
  EXPECT_TRUE(Popup->isVisible());
  Pane().Action("acParkingPlaceDAT")->trigger();
  EXPECT_FALSE(Popup->isVisible());
  EXPECT_EQ(GValuated, &AdOf(Parking(sePKW), QStringLiteral("x1")));
}

// ---------------------------------------------------------------------------
// The pane

TEST_F(ParkingPane, ActionsMenusAndEnabling) {
  Open();
  // The context menu holds exactly its entries, in order.
  QStringList Entries;
  for (QAction* A : Pane().popParkingPlace()->actions())
    Entries << (A->isSeparator() ? QStringLiteral("-") : A->text());
  EXPECT_EQ(Entries, QStringList({"Öffnen", "-", "Extras", "-", "Ansicht", "-", "Anrufen", "Kaufbestätigung senden",
                                  "DAT Gebrauchtfahrzeugwert", "-", "Drucken", "-", "Nicht mehr verfügbare Löschen",
                                  "Alle löschen"}));
  Entries.clear();
  for (QAction* A : Pane().popParkingPlaceDistance()->actions()) Entries << A->text();
  EXPECT_EQ(Entries, QStringList({"Standort anzeigen", "Route planen", "Bahnverbindung anzeigen"}));

  const char* Single[] = {"acParkingPlaceOpenHP", "acParkingPlaceMakeCall", "acParkingPlaceDelete",
                          "acParkingPlaceExtras"};
  for (const char* A : Single) EXPECT_FALSE(Enabled(A)) << A;
  EXPECT_FALSE(Enabled("acParkingPlaceDeleteAll"));
  Park(sePKW, {QStringLiteral("e1")});
  EXPECT_TRUE(Enabled("acParkingPlaceDeleteAll"));
  for (const char* A : Single) EXPECT_FALSE(Enabled(A)) << A;
  Parking(sePKW).SetItemIndex(0);
  for (const char* A : Single) EXPECT_TRUE(Enabled(A)) << A;
  // Another type's empty list becomes current.
  Show(seCamper);
  for (const char* A : Single) EXPECT_FALSE(Enabled(A)) << A;
  EXPECT_FALSE(Enabled("acParkingPlaceDeleteAll"));

  EXPECT_FALSE(Enabled("acPPBrowserBack"));
  Browser->SetCanGo(true, false);
  EXPECT_TRUE(Enabled("acPPBrowserBack"));
  EXPECT_FALSE(Enabled("acPPBrowserForward"));
  Browser->Calls.clear();
  Pane().Action("acPPBrowserBack")->trigger();
  Pane().Action("acPPBrowserRefresh")->trigger();
  EXPECT_EQ(Browser->Calls, QStringList({"GoBack()", "Reload()"}));
}

TEST_F(ParkingPane, Screenshot) {
  for (const bool Dark : {false, true}) {
    SCOPED_TRACE(Dark);
    Open(1300, Dark);
    // The end of the start-up, which ShowSignedIn leaves out, shows the browser.
    W().UnlockWindow();
    TKTVDataList& Cars = Parking(sePKW);
    const struct {
      int ID;
      const char* Label;
      const char* City;
      QColor Body;
    } Ads[] = {{12, "Volkswagen Golf 1.4 TSI Highline", "Leipzig", QColor(40, 90, 160)},
               {21, "BMW 320d Touring M Sport", "Augsburg", QColor(170, 40, 40)}};
    for (const auto& A : Ads) {
      std::unique_ptr<TDataEntry> Ad = ListCar(A.ID, QString::fromUtf8(A.Label), QLatin1String(A.City));
      Ad->IsParked = true;
      Ad->Description = QStringLiteral("Scheckheftgepflegt, Nichtraucherfahrzeug, 2. Hand");
      // A picture as the cache gives it back: the car's colour over a road.
      QImage Picture(320, 240, QImage::Format_RGB32);
      Picture.fill(A.Body);
      QPainter(&Picture).fillRect(0, 170, 320, 70, QColor(90, 90, 90));
      QByteArray Jpeg;
      QBuffer Buffer(&Jpeg);
      ASSERT_TRUE(Picture.save(&Buffer, "JPG"));
      Ad->Picture()->SetBytes(Jpeg);
      Cars.AddDataEntry(std::move(Ad), dmCars, true);
    }
    // The dealer picks the car parking list: its label counts the rows.
    Show(sePKW);
    EXPECT_EQ(CountLabel()->text(), CountText(2));
    Cars.SetItemIndex(0);
    emit Cars.OnClick(TRowSender{&Cars, Cars.Items()[0]->TagObject(), 0, rskRowModel});
    QThreadPool::globalInstance()->waitForDone();
    Serve([] { return false; }, 50);
    ASSERT_TRUE(WaitForSettledWindow()) << "the cards did not settle";
    const QString Suffix = Dark ? QStringLiteral("-dark") : QString();
    TScreenshot::Save(W(), QStringLiteral("parking-cards") + Suffix);
    W().tbParkingListTypeTableClick();
    ASSERT_TRUE(WaitForSettledWindow()) << "the table did not settle";
    TScreenshot::Save(W(), QStringLiteral("parking-table") + Suffix);
  }
}

}  // namespace
