// Parking and deleting one ad or a whole list on the main window: the
// vehicle and parking lists, the main database of the test's home and the
// picture cache must agree afterwards, also when the database refuses a
// write or a commit. Questions and warnings go to the fake dialogs; the
// picture downloads to the fake online services.

#include "DbRefusals.h"
#include "FakeRowServices.h"
#include "gui/KTV.App.RowActions.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Base.h"
#include "core/KTV.Defines.Data.TruckBig.h"
#include "gui/KTV.GUI.FormStand.h"
#include "storage/KTV.System.FileCache.h"
#include "MainWindowTestSupport.h"
#include "StoredRowsTestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// A reference rather than a copy: binding it reads nothing from the other constant, so the order
// in which the two are initialised does not matter here.
const QByteArray& Picture = ParkedPicture;
const QString Ask = QStringLiteral("Alle Fahrzeuge parken?");
const QString TooMany = QStringLiteral("Zu viele Fahrzeuge auf dem Parkplatz.");

// Shared set-up of the list tests. Each test fills lists and rows, queues its dialog answers, runs
// an action and compares the lists, the stored rows, the cache and the two records kept here:
// Changes for the lists reported as changed and Sheets for the class names of sheets shown.
class TRowActionsListsTest : public TStoredRowsTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    // Has to come before Make(), so that the fake services are in place when the window is built.
    ServicesSeam = &Services;
    Make();
    ShowSignedIn();
    // Every notice is recorded with its list, so a test can check that an action gave exactly one
    // notice for the right list, or none when it was refused.
    W().OnCarsListChange = [this](TKTVDataList* AList) { Changes << AList; };
    // There is no context object, so the connection lasts as long as the stand. The record is
    // needed because a sheet shown during an action may be closed again before the test can look.
    QObject::connect(W().SheetStand(), &TFormStand::AfterShow, [this](TStandEntry* AEntry) {
      if (AEntry->Widget()) Sheets << QLatin1String(AEntry->Widget()->metaObject()->className());
    });
  }
  void TearDown() override {
    // Releasing comes first, so that no held picture fetch is still waiting when the workers are
    // joined. Both happen before the base class takes the window down.
    Services.ReleasePictures();
    Services.JoinWorkers();
    TMainWindowTest::TearDown();
  }

  TVehicleRowActions& A() { return W().RowActions(); }
  // Answers the question with AAnswer (and queues an OK for a warning).
  void Answer(TDialogButton AAnswer, bool AWarning = false) {
    // Answers are queued before the action runs and are used up in the order of the dialogs: first
    // the question, then the warning that follows it.
    Dialogs.QueueAnswer(AAnswer);
    if (AWarning) Dialogs.QueueAnswer(TDialogButton::Ok);
  }
  void ReplyPicture(const QString& AURL) {
    // The picture fetches run on worker threads, so replies and fetches are touched only under
    // this lock.
    std::lock_guard<std::mutex> Guard(Services.Pictures->Lock);
    Services.Pictures->Replies.insert(AURL, Picture);
  }
  // Copies the addresses out under the lock, so callers can count them without holding it.
  QStringList Fetched() {
    std::lock_guard<std::mutex> Guard(Services.Pictures->Lock);
    QStringList URLs;
    for (const TFakeRowServices::TFetch& F : Services.Pictures->Fetches) URLs << F.URL;
    return URLs;
  }

  TFakeRowServices Services;
  QList<TKTVDataList*> Changes;
  QStringList Sheets;
};

class RowActionsLists : public TRowActionsListsTest {};

// ---------------------------------------------------------------------------
// Park all

TEST_F(RowActionsLists, ParkAllKeepsTheOrderAndOnlyYesParks) {
  TKTVDataList& Cars = *L(lgVehicles, 0);
  TKTVDataList& Parking = *L(lgParking, 0);
  StoredParkedAd(Parking, sePKW, QStringLiteral("Z"));
  Fill(Cars, sePKW, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
  // Taken after the rows are stored, so comparing with it later shows any write to the car table.
  const QStringList Before = Snapshot(sePKW);

  Answer(TDialogButton::No);
  A().ParkAllEntries(Ask, TooMany, &Cars, &Parking.Model());
  // The question first; nothing happens before its answer.
  ASSERT_EQ(Dialogs.Shown().size(), 1);
  EXPECT_EQ(Dialogs.Shown().first().Line(), QStringLiteral("Confirmation [Yes|No] ") + Ask + QStringLiteral(" -> No"));
  // The answer reaches the action through the event queue. Without this step the checks below
  // would pass before the No had any chance to act.
  RunQueued();
  EXPECT_EQ(IntIDs(Cars), QStringList({"A", "B", "C"}));
  EXPECT_EQ(IntIDs(Parking), QStringList({"Z"}));
  EXPECT_EQ(Snapshot(sePKW), Before);
  EXPECT_TRUE(Changes.isEmpty());

  Answer(TDialogButton::Yes);
  A().ParkAllEntries(Ask, TooMany, &Cars, &Parking.Model());
  // The intake adds a row before the answer comes: it is parked too.
  Cars.AddDataEntry(MarkedAd(sePKW, QStringLiteral("N")), dmCars, true);
  RunQueued();
  EXPECT_EQ(Cars.RowCount(), 0);
  // Rows are walked from the last to the first and each goes to the top of the parking list: C, B,
  // A, N. That leaves N, A, B, C above Z, the order they had in the vehicle list.
  EXPECT_EQ(IntIDs(Parking), QStringList({"N", "A", "B", "C", "Z"}));
  // Each ad must have arrived in three places: its row is flagged and has its label, its picture
  // is in the cache, and the copy in the parking list carries the flag as well.
  for (const QString& Id : QStringList{"N", "A", "B", "C"}) {
    EXPECT_TRUE(Stored(sePKW, Id).Parked) << Id.toStdString();
    EXPECT_EQ(Stored(sePKW, Id).Label, QStringLiteral("Fahrzeug ") + Id) << Id.toStdString();
    EXPECT_TRUE(CacheHas(Id)) << Id.toStdString();
    const TDataEntry& Copy = *Parking.Items()[int(IntIDs(Parking).indexOf(Id))]->TagObject()->CarsData();
    EXPECT_TRUE(Copy.IsParked) << Id.toStdString();
  }
  // One notice for the whole action, not one for each of the four rows.
  EXPECT_EQ(Changes, QList<TKTVDataList*>({&Cars}));
  EXPECT_TRUE(Warnings().isEmpty());
  // Nothing left in the queue means that no expected dialog was missed.
  EXPECT_EQ(Dialogs.PendingAnswers(), 0);
}

TEST_F(RowActionsLists, ParkAllStaysBelowTheParkingLimit) {
  // With a limit of 100, parked plus new must stay below it: 95 + 10 = 105 and 99 + 1 = 100 are
  // refused, 89 + 10 and 98 + 1 both make 99 and pass. Reaching the limit exactly is already too
  // many.
  struct TCase {
    int Parked;
    int Rows;
    bool Refused;
  } Cases[] = {{95, 10, true}, {89, 10, false}, {99, 1, true}, {98, 1, false}};
  DM().CurrentPropertiesRef().SetMaxCarsParking(100);
  // Goes into the listing ids, so that the ads of one case cannot be mistaken for those of
  // another.
  int N = 0;
  for (const TCase& C : Cases) {
    const std::string Name = std::to_string(C.Parked) + " + " + std::to_string(C.Rows);
    for (int G = 0; G < 8; ++G) L(lgParking, G)->ClearAll();
    Changes.clear();
    // The parked vehicles of every type count.
    for (int I = 0; I < C.Parked; ++I) {
      // Alternating types spread the count: 95 parked vehicles are 48 cars and 47 trucks. A check
      // that looked at the car list alone would see 48 + 10 and let the first case through.
      const TSearchEntryType Type = I % 2 ? seTruckBig : sePKW;
      L(lgParking, Type)->AddDataEntry(MarkedAd(Type, QStringLiteral("p%1-%2").arg(N).arg(I), false), dmCars, true);
    }
    ASSERT_EQ(DM().ListModels().GetCurrentParkingCount(), C.Parked) << Name;
    TKTVDataList& Cars = *L(lgVehicles, 0);
    Cars.ClearAll();
    QStringList Ids;
    for (int I = 0; I < C.Rows; ++I) Ids << QStringLiteral("r%1-%2").arg(N).arg(I);
    ++N;
    Fill(Cars, sePKW, Ids, false);
    // The fake dialogs keep their record over all cases, so each case counts from here.
    const int Before = Dialogs.Shown().size();

    // A refused case shows two dialogs, the question and the warning, and needs an answer for
    // each.
    Answer(TDialogButton::Yes, C.Refused);
    A().ParkAllEntries(Ask, TooMany, &Cars, &L(lgParking, 0)->Model());
    RunQueued();

    EXPECT_EQ(Dialogs.Shown().size() - Before, C.Refused ? 2 : 1) << Name;
    if (C.Refused) {
      EXPECT_EQ(Dialogs.Shown().last().Line(), QStringLiteral("Warning [Ok] ") + TooMany + QStringLiteral(" -> Ok"))
          << Name;
      EXPECT_EQ(IntIDs(Cars), Ids) << Name;
      EXPECT_FALSE(Stored(sePKW, Ids.first()).Parked) << Name;
      EXPECT_TRUE(Changes.isEmpty()) << Name;
    } else {
      EXPECT_EQ(Cars.RowCount(), 0) << Name;
      // Cars parked beforehand are in the same list, so only the first rows are compared: the new
      // ones lie on top, in their old order.
      EXPECT_EQ(IntIDs(*L(lgParking, 0)).mid(0, C.Rows), Ids) << Name;
      EXPECT_TRUE(Stored(sePKW, Ids.last()).Parked) << Name;
    }
  }
}

TEST_F(RowActionsLists, TheWaitSheetShowsForLongListsOnlyAndCloses) {
  // The limits differ by action: the sheet appears from 21 rows when parking and from 31 when
  // deleting. Each pair tests the last count without a sheet and the first with one.
  struct TCase {
    bool Park;
    int Rows;
    bool Sheet;
  } Cases[] = {{true, 21, true}, {true, 20, false}, {false, 31, true}, {false, 30, false}};
  // The parking list is not emptied between the cases and ends with 21 + 20 = 41 trucks, so the
  // limit is set far above that.
  DM().CurrentPropertiesRef().SetMaxCarsParking(500);
  int N = 0;
  for (const TCase& C : Cases) {
    const std::string Name = (C.Park ? "park " : "delete ") + std::to_string(C.Rows);
    // Trucks, because deleting the whole list marks their rows in the database, while the
    // vehicles' car list is emptied without any write.
    TKTVDataList& Trucks = *L(lgVehicles, seTruckBig);
    QStringList Ids;
    for (int I = 0; I < C.Rows; ++I) Ids << QStringLiteral("w%1-%2").arg(N).arg(I);
    ++N;
    Fill(Trucks, seTruckBig, Ids, false);
    Sheets.clear();
    Answer(TDialogButton::Yes);
    if (C.Park) A().ParkAllEntries(Ask, TooMany, &Trucks, &L(lgParking, seTruckBig)->Model());
    else A().DeleteAllEntries(Ask, &Trucks, false);
    RunQueued();
    EXPECT_EQ(Trucks.RowCount(), 0) << Name;
    // Checked against the record of shows: by now the sheet is gone from the stand, as the next
    // line requires.
    EXPECT_EQ(Sheets, C.Sheet ? QStringList{QStringLiteral("TWaitStatus")} : QStringList()) << Name;
    EXPECT_TRUE(W().SheetStand()->Entries().isEmpty()) << Name;
  }
}

TEST_F(RowActionsLists, ARefusedWriteOrCommitLeavesListsDatabaseAndCacheAsTheyWere) {
  // The failure comes at two points: in the middle, with D and C already written, or at the
  // commit, when every row was written. The third case repeats the first with the parking list as
  // a table, where new rows take other places.
  struct TCase {
    const char* Name;
    const char* Prefix;
    bool RefuseCommit;
    TViewMode ParkingView;
  } Cases[] = {{"the third write refused", "w", false, vmKTV},
               {"the commit refused", "c", true, vmKTV},
               {"the third write refused, parked in the table", "t", false, vmKTVTable}};
  TKTVDataList& Cars = *L(lgVehicles, 0);
  TKTVDataList& Parking = *L(lgParking, 0);
  for (const TCase& C : Cases) {
    // The prefix separates the cases. A refusal set up for wB stays in the database and must not
    // hit cB or tB in the later rounds.
    const auto Id = [&](const char* AName) { return QLatin1String(C.Prefix) + QLatin1String(AName); };
    Cars.ClearAll();
    Parking.ClearAll();
    Parking.SetViewMode(C.ParkingView);
    // The selected parked ad is the older one: in the table (newest first)
    // the new rows would go above it.
    StoredParkedAd(Parking, sePKW, Id("Y"), EncodeDateTime(2023, 1, 1, 0, 0, 0));
    StoredParkedAd(Parking, sePKW, Id("Z"));
    // Looked up rather than fixed, because the place of Y depends on the view mode.
    Parking.SetItemIndex(int(IntIDs(Parking).indexOf(Id("Y"))));
    // Walked from the last row: D, C, then B, the third.
    const QStringList Rows{Id("A"), Id("B"), Id("C"), Id("D")};
    Fill(Cars, sePKW, Rows);
    // C's picture was cached before: it stays.
    TMemoryStream Old;
    Old.SetBytes(Picture);
    // Undoing may remove just the files this action wrote. D's file would be new, C's was there
    // before, so the two have to be told apart.
    ASSERT_TRUE(Cache().AddToCache(Id("C") + QStringLiteral(".dat"), Old, 0));
    if (C.RefuseCommit) RefuseCommitAfter(sePKW, Id("B"));
    else RefuseWritesOf(sePKW, Id("B"), QStringLiteral("carlabel"));
    // Taken after the refusal is set up and the rows are stored; anything that differs later was
    // left behind by the action.
    const QStringList Before = Snapshot(sePKW);
    Changes.clear();
    const qsizetype Shown = Dialogs.Shown().size();

    Answer(TDialogButton::Yes, true);
    A().ParkAllEntries(Ask, TooMany, &Cars, &Parking.Model());
    RunQueued();

    EXPECT_EQ(IntIDs(Cars), Rows) << C.Name;
    // Sorted because cards and table order the two ads differently; here only the set of ads
    // counts.
    QStringList Parked = IntIDs(Parking);
    Parked.sort();
    EXPECT_EQ(Parked, QStringList({Id("Y"), Id("Z")})) << C.Name;
    // The selection must still be Y. If rows went in above it and came out again, an index that
    // was not moved along would now point at another ad, or at none.
    ASSERT_NE(Parking.SelectedItem(), nullptr) << C.Name;
    EXPECT_EQ(Parking.SelectedItem()->CarsData()->IntID, Id("Y")) << C.Name;
    EXPECT_EQ(Snapshot(sePKW), Before) << C.Name;
    // D is walked first, so it was handled before the refusal came; a file written for it must be
    // gone again.
    EXPECT_FALSE(CacheHas(Id("D"))) << C.Name;
    EXPECT_FALSE(CacheHas(Id("A"))) << C.Name;
    EXPECT_TRUE(CacheHas(Id("C"))) << C.Name;
    EXPECT_TRUE(CacheHas(Id("Z"))) << C.Name;
    ASSERT_EQ(Dialogs.Shown().size(), Shown + 2) << C.Name;
    EXPECT_EQ(Dialogs.Shown().last().Line(),
              QStringLiteral("Warning [Ok] Die Fahrzeuge konnten nicht geparkt werden. -> Ok"))
        << C.Name;
    EXPECT_TRUE(Changes.isEmpty()) << C.Name;
    // The connection is usable afterwards: no transaction was left open.
    EXPECT_NE(sqlite3_get_autocommit(Db().DB->Handle()), 0) << C.Name;
  }
}

// ---------------------------------------------------------------------------
// Park one

TEST_F(RowActionsLists, ParkOneStoresTheWholeAdAndAsksForItsPictureInItsOwnRow) {
  for (const TViewMode Mode : {vmKTV, vmKTVTable}) {
    const std::string Name = Mode == vmKTV ? "cards" : "table";
    // A new id for each mode, since the row and the cache file of the first round are still there
    // in the second.
    const QString Id = Mode == vmKTV ? QStringLiteral("M1") : QStringLiteral("M2");
    TKTVDataList& Cars = *L(lgVehicles, 0);
    TKTVDataList& Parking = *L(lgParking, 0);
    Parking.ClearAll();
    Parking.SetViewMode(Mode);
    // Two parked cars; in the table sorted by price the new one (15000)
    // falls between them.
    for (const auto& [Other, Costs] : {std::pair{QStringLiteral("cheap"), 9000.0}, {QStringLiteral("dear"), 20000.0}})
      Parking.AddDataEntry(MarkedAd(sePKW, Other + Id, false, Costs), dmCars, true);
    if (Mode == vmKTVTable) {
      int Price = -1;
      // The price column is found by its caption, as its number is not fixed; -1 means it was not
      // among the first ten.
      for (int Col = 0; Col < 10 && Price < 0; ++Col)
        if (Parking.Model().GetColumnName(Col) == QStringLiteral("Preis")) Price = Col;
      ASSERT_GE(Price, 0);
      // One click sorts by price upwards, giving 9000, 15000, 20000. The new ad therefore belongs
      // at index 1, not at the top as with the cards.
      Parking.Model().DoColumnClick(Price);
    }
    // Only the marker row is stored; the listed ad carries everything.
    std::unique_ptr<TDataEntry> Ad = MarkedAd(sePKW, Id, false, 15000);
    Ad->PicURL = QStringLiteral("https://img.example/") + Id + QStringLiteral(".jpg");
    ReplyPicture(Ad->PicURL);
    // Noted now because the ad is moved into the list below. Parking has to update this stored
    // row, so the copy must come back with the same ID.
    const int MarkerID = Ad->ID;
    // The label is still empty in the database, so the label found later can only have come from
    // parking.
    ASSERT_EQ(Stored(sePKW, Id).Label, QString()) << Name;
    Cars.AddDataEntry(std::move(Ad), dmCars, true);
    Cars.SetItemIndex(0);
    Changes.clear();

    // Parking one ad asks no question. When the call returns, lists and database are finished and
    // just the picture is outstanding.
    A().ParkEntry(&Cars, &Parking.Model());

    EXPECT_EQ(Cars.RowCount(), 0) << Name;
    EXPECT_EQ(Changes, QList<TKTVDataList*>({&Cars})) << Name;
    const TStoredRow Row = Stored(sePKW, Id);
    EXPECT_TRUE(Row.Parked) << Name;
    EXPECT_EQ(Row.Label, QStringLiteral("Fahrzeug ") + Id) << Name;
    EXPECT_EQ(Row.Costs.toDouble(), 15000) << Name;
    const int At = int(IntIDs(Parking).indexOf(Id));
    ASSERT_GE(At, 0) << Name;
    EXPECT_EQ(At, Mode == vmKTV ? 0 : 1) << Name << ": " << IntIDs(Parking).join(',').toStdString();
    TDataEntry& Copy = *Parking.Items()[At]->TagObject()->CarsData();
    EXPECT_TRUE(Copy.IsParked) << Name;
    EXPECT_EQ(Copy.ID, MarkerID) << Name;
    // The picture comes for the new ad's listing id, into its own row and
    // its own cache file, whichever place the list gave it.
    ASSERT_TRUE(ServeEventsUntil([&] { return Copy.HasPicture(); }, 20000)) << Name;
    EXPECT_EQ(Fetched().count(QStringLiteral("https://img.example/") + Id + QStringLiteral(".jpg")), 1) << Name;
    // Gives a picture delivered to a wrong row time to arrive; otherwise the loop below could
    // check too early.
    ServeEventsFor(50);
    for (const auto& Item : Parking.Items()) {
      if (Item->TagObject()->CarsData() != &Copy) {
        EXPECT_FALSE(Item->TagObject()->CarsData()->HasPicture()) << Name;
      }
    }
    EXPECT_TRUE(CacheHas(Id)) << Name;
    EXPECT_FALSE(CacheHas(QStringLiteral("cheap") + Id)) << Name;
    EXPECT_FALSE(CacheHas(QStringLiteral("dear") + Id)) << Name;
    EXPECT_TRUE(Dialogs.Shown().isEmpty()) << Name;
  }
}

TEST_F(RowActionsLists, ARefusedWriteParksNothingAndFlagsNoRow) {
  TKTVDataList& Cars = *L(lgVehicles, 0);
  TKTVDataList& Parking = *L(lgParking, 0);
  // Another car's row first, then the marker of the ad to park.
  MarkedAd(sePKW, QStringLiteral("other"));
  Cars.AddDataEntry(MarkedAd(sePKW, QStringLiteral("X")), dmCars, true);
  Cars.SetItemIndex(0);
  // Kept to show that a refused write does not leave a changed ID in the listed ad, which would
  // then point at another row.
  const int OldID = Cars.SelectedItem()->CarsData()->ID;
  RefuseWritesOf(sePKW, QStringLiteral("X"), QStringLiteral("carlabel"));
  const QStringList Before = Snapshot(sePKW);
  Dialogs.QueueAnswer(TDialogButton::Ok);

  A().ParkEntry(&Cars, &Parking.Model());
  RunQueued();

  EXPECT_EQ(Warnings(), QStringList{QStringLiteral("Das Fahrzeug konnte nicht geparkt werden.")});
  EXPECT_EQ(IntIDs(Cars), QStringList{QStringLiteral("X")});
  EXPECT_EQ(Cars.SelectedItem()->CarsData()->ID, OldID);
  EXPECT_FALSE(Cars.SelectedItem()->CarsData()->IsParked);
  EXPECT_EQ(Parking.RowCount(), 0);
  EXPECT_EQ(Snapshot(sePKW), Before);
  EXPECT_FALSE(CacheHas(QStringLiteral("X")));
  EXPECT_TRUE(Changes.isEmpty());
  // ParkAd itself answers the refusal.
  EXPECT_EQ(A().ParkAd(*Cars.SelectedItem()->CarsData(), Parking.Model()), TVehicleRowActions::TParkResult::Failed);
  // An ad of another type than the parking list's is refused too.
  auto Truck = MarkedAd(seTruckBig, QStringLiteral("T"));
  // The parking model is the one for cars, so the truck is turned down before its stored row is
  // flagged.
  EXPECT_EQ(A().ParkAd(*Truck, Parking.Model()), TVehicleRowActions::TParkResult::Failed);
  EXPECT_FALSE(Stored(seTruckBig, QStringLiteral("T")).Parked);
  EXPECT_EQ(Parking.RowCount(), 0);
}

TEST_F(RowActionsLists, TheParkedCopysPictureIsTheParkingListsAlsoInTheDark) {
  // The window is built anew in dark mode, and the sign-in has to be repeated for it.
  Remake(true);
  ShowSignedIn();
  ASSERT_TRUE(DM().IsDarkMode());
  TKTVDataList& Cars = *L(lgVehicles, 0);
  std::unique_ptr<TDataEntry> Ad = MarkedAd(sePKW, QStringLiteral("dark"), false);
  Ad->PicURL = QStringLiteral("https://img.example/dark.jpg");
  ReplyPicture(Ad->PicURL);
  Cars.AddDataEntry(std::move(Ad), dmCars, true);
  Cars.SetItemIndex(0);

  A().ParkEntry(&Cars, &L(lgParking, 0)->Model());

  ASSERT_TRUE(ServeEventsUntil([&] { return CacheHas(QStringLiteral("dark")); }, 20000));
  std::lock_guard<std::mutex> Guard(Services.Pictures->Lock);
  ASSERT_EQ(Services.Pictures->Fetches.size(), 1);
  // Parking asks for the light picture even though the window is dark. The cached file therefore
  // does not depend on the mode in which the ad was parked.
  EXPECT_FALSE(Services.Pictures->Fetches.first().IsDark);
}

// ---------------------------------------------------------------------------
// Delete

TEST_F(RowActionsLists, DeleteOneMarksTheRowOfEveryTypeAndTakesThePictureOnlyWhenAsked) {
  struct TCase {
    TSearchEntryType Type;
    bool RemovePicture;
  } Cases[] = {{sePKW, false}, {sePKW, true}, {seTruckBig, false}, {seTruckBig, true}};
  int N = 0;
  for (const TCase& C : Cases) {
    const QString Id = QStringLiteral("del%1").arg(++N);
    const std::string Name = Id.toStdString();
    TKTVDataList& List = *L(lgParking, C.Type);
    // The reference points into the list's row, so it is not used again once DeleteEntry has taken
    // that row out.
    TDataEntry& Ad = StoredParkedAd(List, C.Type, Id);
    // The ad's own flag is not what the database gets.
    ASSERT_FALSE(Ad.IsDeleted);
    // Added at the end, so index 0 stays the ad to delete and this one shows that its neighbour is
    // left alone.
    List.AddDataEntry(MarkedAd(C.Type, Id + QStringLiteral("-stays")), dmCars, false);
    List.SetItemIndex(0);

    A().DeleteEntry(&List, C.RemovePicture);

    EXPECT_EQ(IntIDs(List), QStringList{Id + QStringLiteral("-stays")}) << Name;
    const TStoredRow Row = Stored(C.Type, Id);
    // Deleting keeps the row and flags it; the parked flag is cleared in the same step.
    EXPECT_TRUE(Row.Exists) << Name;
    EXPECT_TRUE(Row.Deleted) << Name;
    EXPECT_FALSE(Row.Parked) << Name;
    EXPECT_EQ(Row.PictureBytes, 0) << Name;
    EXPECT_FALSE(Stored(C.Type, Id + QStringLiteral("-stays")).Deleted) << Name;
    EXPECT_EQ(CacheHas(Id), !C.RemovePicture) << Name;
    List.ClearAll();
  }
}

TEST_F(RowActionsLists, DeleteAllMarksRowsUnlessTheyAreTheVehiclesPanesCars) {
  // Marked tells whether the rows are flagged as deleted. The vehicles' cars are merely taken off
  // the list, their trucks and the parked cars are flagged. The last case uses the same parking
  // list as the one before and changes just its object name, which is enough to leave the rows
  // unmarked: the name decides, and its upper and lower case matters.
  struct TCase {
    const char* Name;
    TListGroup Group;
    TSearchEntryType Type;
    const char* ObjectName;  // null: the list's own
    bool RemovePictures;
    bool Marked;
  } Cases[] = {
      {"vehicles' cars", lgVehicles, sePKW, nullptr, false, false},
      {"vehicles' trucks", lgVehicles, seTruckBig, nullptr, false, true},
      {"parked cars", lgParking, sePKW, nullptr, true, true},
      {"parked cars, name in lower case", lgParking, sePKW, "pdlparkingPKW", false, false},
  };
  int N = 0;
  for (const TCase& C : Cases) {
    TKTVDataList& List = *L(C.Group, C.Type);
    // Put back at the end of the round, so the changed name does not outlive its case.
    const QString OwnName = List.objectName();
    if (C.ObjectName) List.setObjectName(QLatin1String(C.ObjectName));
    QStringList Ids;
    for (int I = 0; I < 3; ++I) {
      // N grows with every row, giving all1-0, all2-1, all3-2 and then all4-0 for the next case,
      // so no id comes twice.
      Ids << QStringLiteral("all%1-%2").arg(++N).arg(I);
      // Rows are stored as parked for the vehicle lists too. An unmarked row must therefore still
      // be parked afterwards.
      StoredParkedAd(List, C.Type, Ids.last());
    }
    const QStringList Before = Snapshot(C.Type);
    Changes.clear();

    Answer(TDialogButton::Yes);
    A().DeleteAllEntries(Ask, &List, C.RemovePictures);
    RunQueued();

    EXPECT_EQ(List.RowCount(), 0) << C.Name;
    EXPECT_EQ(Changes, QList<TKTVDataList*>({&List})) << C.Name;
    if (!C.Marked) {
      EXPECT_EQ(Snapshot(C.Type), Before) << C.Name;
    }
    for (const QString& Id : Ids) {
      const TStoredRow Row = Stored(C.Type, Id);
      EXPECT_TRUE(Row.Exists) << C.Name;
      EXPECT_EQ(Row.Deleted, C.Marked) << C.Name;
      EXPECT_EQ(Row.Parked, !C.Marked) << C.Name;
      EXPECT_EQ(CacheHas(Id), !C.RemovePictures) << C.Name;
    }
    List.setObjectName(OwnName);
  }
  EXPECT_TRUE(Warnings().isEmpty());
}

TEST_F(RowActionsLists, DeleteAllAnsweredNoOrRefusedLeavesEverything) {
  TKTVDataList& Parking = *L(lgParking, seTruckBig);
  // Each ad goes on top of the one before, hence r3, r2, r1 in the checks.
  for (const char* Id : {"r1", "r2", "r3"}) StoredParkedAd(Parking, seTruckBig, QLatin1String(Id));
  const QStringList Before = Snapshot(seTruckBig);

  Answer(TDialogButton::No);
  A().DeleteAllEntries(Ask, &Parking, true);
  RunQueued();
  EXPECT_EQ(IntIDs(Parking), QStringList({"r3", "r2", "r1"}));
  EXPECT_EQ(Snapshot(seTruckBig), Before);

  // The write refusal comes first because its triggers can be dropped by name before the commit is
  // tested.
  for (const bool RefuseCommit : {false, true}) {
    const std::string Name = RefuseCommit ? "commit refused" : "write refused";
    if (RefuseCommit) RefuseCommitAfter(seTruckBig, QStringLiteral("r2"));
    else RefuseWritesOf(seTruckBig, QStringLiteral("r2"), QStringLiteral("IsDeleted"));
    Changes.clear();
    Answer(TDialogButton::Yes, true);
    A().DeleteAllEntries(Ask, &Parking, true);
    RunQueued();
    EXPECT_EQ(IntIDs(Parking), QStringList({"r3", "r2", "r1"})) << Name;
    EXPECT_EQ(Snapshot(seTruckBig), Before) << Name;
    for (const char* Id : {"r1", "r2", "r3"}) EXPECT_TRUE(CacheHas(QLatin1String(Id))) << Name << " " << Id;
    EXPECT_EQ(Dialogs.Shown().last().Line(),
              QStringLiteral("Warning [Ok] Die Fahrzeuge konnten nicht gelöscht werden. -> Ok"))
        << Name;
    EXPECT_TRUE(Changes.isEmpty()) << Name;
    EXPECT_NE(sqlite3_get_autocommit(Db().DB->Handle()), 0) << Name;
    // Without dropping them, the second round would fail at the write of r2 again and never reach
    // the commit.
    if (!RefuseCommit) {
      for (const char* Event : {"INSERT", "UPDATE OF IsDeleted"})
        ASSERT_GE(Db().DB->Exec(QStringLiteral("DROP TRIGGER \"refuse %1 r2\"").arg(QLatin1String(Event))), 0);
    }
  }
}

TEST_F(RowActionsLists, DeleteAllGoesOnPastARowTheCleanUpRemoved) {
  TKTVDataList& Trucks = *L(lgVehicles, seTruckBig);
  Fill(Trucks, seTruckBig, {QStringLiteral("old"), QStringLiteral("new")}, false);
  // The age clean-up deleted the old ad's row while the list still shows it.
  ASSERT_EQ(Db().DB->Exec(QStringLiteral("DELETE FROM \"ktvdata_truckbig\" WHERE IntID = 'old'")), 1);

  Answer(TDialogButton::Yes);
  A().DeleteAllEntries(Ask, &Trucks, false);
  RunQueued();

  EXPECT_EQ(Trucks.RowCount(), 0);
  // A missing row is no refusal: the walk goes on to the other ad, and the transaction is
  // committed.
  EXPECT_TRUE(Stored(seTruckBig, QStringLiteral("new")).Deleted);
  // Marking must not bring the removed row back.
  EXPECT_FALSE(Stored(seTruckBig, QStringLiteral("old")).Exists);
  EXPECT_TRUE(Warnings().isEmpty());
  EXPECT_EQ(Changes, QList<TKTVDataList*>({&Trucks}));
}

}  // namespace
