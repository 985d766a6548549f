// A vehicle is parked once, from whichever pane: a hit of the parallel
// search parked again (it stays among the hits), a ranked vehicle parked
// from its card and then from the toolbar, park all over a vehicle parked
// before. Each gives one parked row in the main database and one row in the
// parking list, and the dealer is told that the vehicle is parked already.
// Files of earlier versions that hold a listing parked twice show it once
// after the start-up: the row with the dealer's comment is kept, else the
// newest. The signed-in window on a real data module with its database in
// a temporary home, fake dialogs, pollers and clock.

#include "gui/KTV.App.RowActions.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.OSX.GUI.Panes.ParallelSearch.h"
#include "gui/KTV.OSX.GUI.Panes.PriceRanking.h"
#include "gui/KTV.OSX.GUI.Panes.TopOffers.h"
#include "RankedPaneTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>

namespace {

class ParkOnce : public TRankedPaneTest {
protected:
  void SetUp() override {
    TRankedPaneTest::SetUp();
    StreamSeam = &Stream;
  }
  void ShowPane() override { W().PriceRankingPane().MenuClick(); }

  static QString Table() { return QLatin1String(VehicleTypeInfos[sePKW].DataTable); }
  // Parked rows of the listing id in the car table.
  int ParkedRows(const QString& AIntID) {
    TResultSet R;
    EXPECT_TRUE(DM().DBHandling()->DB->GetResult(
        QStringLiteral("SELECT count(*) FROM \"%1\" WHERE IntID = ? AND IsParked = '1'").arg(Table()), R, {AIntID}));
    return R.RowCount() ? R.FieldAsInteger(0) : -1;
  }
  // The information dialogs shown, from the AFrom'th dialog on.
  QStringList Informed(int AFrom = 0) const {
    QStringList Texts;
    for (const TShownDialog& D : Dialogs.Shown().mid(AFrom))
      if (D.Kind == TDialogKind::Information) Texts << D.Text;
    return Texts;
  }
  // A hit as the parallel search delivers it: never stored, no row id.
  static std::unique_ptr<TKFZDataEntry> Hit(int AN) {
    std::unique_ptr<TDataEntry> Ad = RankedCar(AN, mpMobile);
    auto* Car = static_cast<TKFZDataEntry*>(Ad.release());
    Car->ID = 0;
    Car->IntID = QStringLiteral("ps%1").arg(AN);
    Car->PicURL.clear();
    return std::unique_ptr<TKFZDataEntry>(Car);
  }
  // A parked row as an earlier version stored it; its id.
  int StoredParked(const QString& AIntID, const QString& ALabel, TDateTime ADate, const QString& AComment = {}) {
    TKFZDataEntry Car;
    Car.IntID = AIntID;
    Car.CarLabel = ALabel;
    Car.Date = ADate;
    int Id = 0;
    EXPECT_TRUE(DM().DBHandling()->AddDataEntry(Car, Id));
    EXPECT_TRUE(DM().DBHandling()->SetParkingStatus(Id, true, sePKW));
    if (!AComment.isEmpty()) {
      Car.ID = Id;
      Car.Comments = QStringList{AComment};
      EXPECT_TRUE(DM().DBHandling()->UpdateDataEntryComment(Car));
    }
    return Id;
  }

  TIdleStreamControl Stream;
};

TEST_F(ParkOnce, AHitParkedAgainFromTheParallelSearchIsParkedOnce) {
  Open();
  W().SetCurrentTab(tParallelSearch);
  {
    _TObjectlist<TKFZDataEntry> Hits;
    for (int N : {1, 2, 3}) Hits.Add(Hit(N));
    DM().ShowAssetSearch(Hits);
  }
  TKTVDataList& Hits = *L(lgParallSearch, 0);
  QAction* Park = W().ParallelSearchPane().Action("acPSPark");
  const int Row = Hits.GetNodeByIntID(QStringLiteral("ps2"));
  ASSERT_GE(Row, 0);
  Hits.SetItemIndex(Row);
  Park->trigger();
  ASSERT_EQ(IntIDs(Parking()), QStringList{QStringLiteral("ps2")});
  EXPECT_TRUE(Informed().isEmpty());

  // The hit stays among the hits: the toolbar again, then its park button.
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Dialogs.QueueAnswer(TDialogButton::Ok);
  ASSERT_EQ(Hits.SelectedItem()->CarsData()->IntID, QStringLiteral("ps2"));
  Park->trigger();
  emit Hits.OnParkClick(TRowSender{&Hits, Hits.Items()[Row]->TagObject(), Row, rskRowModel});
  ASSERT_TRUE(ServeEventsUntil([&] { return Informed().size() == 2; }, 20000)) << Dialogs.ShownLines().join(';').toStdString();
  ASSERT_TRUE(ServePostedSoFar());

  EXPECT_EQ(IntIDs(Parking()), QStringList{QStringLiteral("ps2")});
  EXPECT_EQ(ParkedRows(QStringLiteral("ps2")), 1);
  EXPECT_EQ(Informed(), QStringList(2, TVehicleRowActions::AlreadyParkedText()));
  EXPECT_TRUE(Warnings().isEmpty());
  EXPECT_EQ(Hits.RowCount(), 3);
}

TEST_F(ParkOnce, ARankedVehicleParkedFromItsCardAndTheToolbarIsParkedOnce) {
  struct TCase {
    const char* Pane;
    TListGroup Card;
    const char* ParkAction;
    bool Seen;  // the dealer has seen the listing in the vehicles pane: a marker row
  } Cases[] = {{"price ranking", lgRankedCars, "acRankedCarsPark", false},
               {"top offers", lgTopOffers, "acTopOffersPark", false},
               {"price ranking, listing seen", lgRankedCars, "acRankedCarsPark", true}};
  int N = 10;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Pane);
    const bool Ranking = C.Card == lgRankedCars;
    Open();
    TRankedPaneBase& Pane = Ranking ? static_cast<TRankedPaneBase&>(W().PriceRankingPane())
                                    : static_cast<TRankedPaneBase&>(W().TopOffersPane());
    TRankedVehiclesModel& Table = Ranking ? DM().RankedCars() : DM().TopOffersCars();
    Pane.MenuClick();
    const int From = int(Dialogs.Shown().size());
    // A ranked vehicle carries the ranking service's id, no row of ours.
    std::unique_ptr<TDataEntry> Ad = RankedCar(++N, mpAutoScout24);
    const QString Id = Ad->IntID;
    if (C.Seen) {
      int Marker = 0;
      ASSERT_TRUE(DM().DBHandling()->AddIntID(Id, Marker, sePKW));
      ASSERT_NE(Marker, Ad->ID);
    }
    if (Ranking) DM().AddRankingEntry(std::move(Ad));
    else DM().AddTopOffersEntry(std::move(Ad));
    Pane.View().SelectRow(0);
    TKTVDataList& Card = *L(C.Card, 0);
    ASSERT_EQ(Card.RowCount(), 1);

    // The card's park button, then the toolbar's.
    emit Card.OnParkClick(TRowSender{&Card, Card.Items()[0]->TagObject(), 0, rskRowModel});
    ASSERT_TRUE(ServeEventsUntil([&] { return Parking().RowCount() > 0; }, 20000));
    ASSERT_TRUE(ServePostedSoFar());
    Pane.View().SelectRow(0);
    ASSERT_EQ(Table.rowCount(), 1);
    Dialogs.QueueAnswer(TDialogButton::Ok);
    Pane.Action(C.ParkAction)->trigger();
    ASSERT_TRUE(ServePostedSoFar());

    EXPECT_EQ(IntIDs(Parking()), QStringList{Id});
    EXPECT_EQ(ParkedRows(Id), 1);
    EXPECT_EQ(Informed(From), QStringList{TVehicleRowActions::AlreadyParkedText()});
    EXPECT_TRUE(Warnings(From).isEmpty());
    // Not parked again, so it stays where the dealer sees it.
    EXPECT_EQ(IntIDs(Table), QStringList{Id});
  }
}

TEST_F(ParkOnce, ParkAllParksAVehicleParkedBeforeOnceAndCountsItOnce) {
  Open();
  DM().CurrentPropertiesRef().SetMaxCarsParking(100);
  std::unique_ptr<TDataEntry> First = RankedCar(1);
  const QString Parked = First->IntID;
  DM().AddRankingEntry(std::move(First));
  W().PriceRankingPane().View().SelectRow(0);
  W().PriceRankingPane().Action("acRankedCarsPark")->trigger();
  ASSERT_EQ(IntIDs(Parking()), QStringList{Parked});
  // 97 parked; of three rows one is parked already: two more fit below 100.
  FillParking(96);
  ASSERT_EQ(DM().ListModels().GetCurrentParkingCount(), 97);
  // The same vehicle comes back from the service, beside two others.
  for (int N : {1, 2, 3}) DM().AddRankingEntry(RankedCar(N));
  ASSERT_EQ(DM().RankedCars().rowCount(), 3);

  Dialogs.QueueAnswer(TDialogButton::Ok);
  W().PriceRankingPane().Action("acRankedCarsParkAll")->trigger();
  ASSERT_TRUE(ServePostedSoFar());

  EXPECT_TRUE(Warnings().isEmpty()) << Dialogs.ShownLines().join(';').toStdString();
  EXPECT_EQ(Informed(), QStringList{TVehicleRowActions::SomeAlreadyParkedText()});
  EXPECT_EQ(DM().ListModels().GetCurrentParkingCount(), 99);
  const QStringList Listed = IntIDs(Parking());
  for (int N : {1, 2, 3}) {
    const QString Id = RankedCar(N)->IntID;
    EXPECT_EQ(Listed.count(Id), 1) << N;
    EXPECT_EQ(ParkedRows(Id), 1) << N;
  }
  EXPECT_EQ(DM().RankedCars().rowCount(), 0);
}

TEST_F(ParkOnce, AListingParkedTwiceByAnEarlierVersionShowsOnceAfterTheStart) {
  Make();
  const TDateTime Old = EncodeDateTime(2026, 3, 1, 10, 0, 0);
  const TDateTime New = EncodeDateTime(2026, 3, 2, 10, 0, 0);
  const struct {
    const char* IntID;
    const char* OlderComment;
    const char* NewerComment;
    const char* KeptLabel;
    QStringList KeptComments;
  } Cases[] = {
      {"no comment", "", "", "newer", {}},
      {"comment on the older", "Motor prüfen", "", "older", {QStringLiteral("Motor prüfen")}},
      {"comment on the newer", "", "Händler anrufen", "newer", {QStringLiteral("Händler anrufen")}},
      {"comments on both", "Motor prüfen", "Händler anrufen", "newer",
       {QStringLiteral("Händler anrufen"), QStringLiteral("Motor prüfen")}},
  };
  for (const auto& C : Cases) {
    StoredParked(QLatin1String(C.IntID), QStringLiteral("older"), Old, QString::fromUtf8(C.OlderComment));
    StoredParked(QLatin1String(C.IntID), QStringLiteral("newer"), New, QString::fromUtf8(C.NewerComment));
  }
  StoredParked(QStringLiteral("once"), QStringLiteral("alone"), Old);

  W().Startup().StartDelayMs = 20;
  W().Startup().SheetWaitMs = 20;
  W().resize(1000, 650);
  W().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
  W().DoInitCreate(QStringLiteral("dealer"), QStringLiteral("pw"));
  ASSERT_TRUE(ServeEventsUntil([&] { return W().Startup().Finished(); }, 20000));

  QStringList Listed = IntIDs(Parking());
  Listed.sort();
  EXPECT_EQ(Listed, (QStringList{"comment on the newer", "comment on the older", "comments on both", "no comment",
                                 "once"}));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.IntID);
    EXPECT_EQ(ParkedRows(QLatin1String(C.IntID)), 1);
    const int At = Parking().GetNodeByIntID(QLatin1String(C.IntID));
    ASSERT_GE(At, 0);
    const TDataEntry& Kept = *Parking().Items()[At]->TagObject()->CarsData();
    EXPECT_EQ(Kept.CarLabel, QLatin1String(C.KeptLabel));
    EXPECT_EQ(Kept.Comments, C.KeptComments);
  }
  EXPECT_EQ(ParkedRows(QStringLiteral("once")), 1);

  W().ParkingPlaceClick();
  W().ParkingPlaceOnButtonClick(W().ParkingButton(sePKW));
  ASSERT_TRUE(WaitForSettledWindow()) << "the parking place did not settle";
  EXPECT_FALSE(TScreenshot::Save(W(), QStringLiteral("parking place with each listing once")).isEmpty());
}

}  // namespace
