// The price-ranking pane on the signed-in window: what a selection shows in
// the card and the browser column, the selection across new rows, park,
// delete, park all and delete all against the parking list and the main
// database, the auto-delete switch, the menu entry and the enabling of the
// actions. A real data module on fake pollers and re-reads, fake dialogs
// and clock, and a browser that logs what it is asked.

#include "DbRefusals.h"
#include "gui/KTV.App.RowActions.h"
#include "app/KTV.Browser.History.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.FormStand.h"
#include "gui/KTV.OSX.GUI.Panes.PriceRanking.h"
#include "RankedPaneTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QToolButton>

namespace {

// Each test opens the window on this pane, puts cars in through the data module, then selects rows
// and triggers actions by name. The results are read back from the table model, the card's list,
// the browser's log, the parking list and the database. The accessors look everything up afresh on
// each call, so none of them holds on to a row or a card that an action has since replaced.
class PriceRankingPane : public TRankedPaneTest {
protected:
  void ShowPane() override { Pane().MenuClick(); }
  TPriceRankingPane& Pane() { return W().PriceRankingPane(); }
  TRankedVehiclesModel& Table() { return DM().RankedCars(); }
  TKTVDataList& Card() { return *L(lgRankedCars, 0); }
  // Null when the card holds no vehicle, so tests that write a mark through it assert on it first.
  TDataEntry* CardAd() { return CardAdOf(Card()); }
  // A rated car (RankedCar) from the poller: the table's first row. Its listing id.
  QString AddRanked(int AID, TMarketPlaces AMarketplace = mpEbay, double AAgeSeconds = 600, bool AWithNumber = true) {
    // The id is copied out before the move: after it the ad belongs to the data module and the
    // local pointer must not be read.
    auto Ad = RankedCar(AID, AMarketplace, AAgeSeconds, AWithNumber);
    const QString IntID = Ad->IntID;
    DM().AddRankingEntry(std::move(Ad));
    return IntID;
  }
  // From the top row down, newest first: after AddRanked(50), (51), (52) the ids run 500052,
  // 500051, 500050.
  QStringList TableIntIDs() { return IntIDs(Table()); }
  void Select(int ARow) { Pane().View().SelectRow(ARow); }
  void Trigger(const char* AName) { Pane().Action(AName)->trigger(); }
  bool Enabled(const char* AName) { return Pane().Action(AName)->isEnabled(); }
};

// ---------------------------------------------------------------------------
// Selection

TEST_F(PriceRankingPane, SelectionShowsACopyInTheCardAndLoadsEachAddressOnce) {
  Open();
  AddRanked(1);
  const QString ID = AddRanked(2);
  Select(0);
  ASSERT_EQ(Card().RowCount(), 1);
  EXPECT_EQ(CardAd()->IntID, ID);
  EXPECT_NE(CardAd(), Table().Ad(0));  // a copy; the table keeps its ad
  // The whole sequence counts, not just its end: the old page is stopped and blanked before the
  // new address is loaded.
  EXPECT_EQ(Browser->Loads(), (QStringList{QStringLiteral("Stop()"), QStringLiteral("ShowAboutBlank(light)"),
                                          QStringLiteral("Navigate(https://ads.example/2)")}));
  EXPECT_EQ(DM().Session().LastRankedCarsUrl(), QStringLiteral("https://ads.example/2"));

  // Selected again: the card is made anew, the browser left alone.
  Browser->Calls.clear();
  // Selecting a row that is already selected changes nothing in a Qt selection model, so the
  // selection is dropped first to make the next Select a real change. The log was emptied before
  // this, so dropping the selection must not touch the browser either.
  Pane().View().selectionModel()->clearSelection();
  Select(0);
  EXPECT_EQ(Card().RowCount(), 1);
  EXPECT_EQ(CardAd()->IntID, ID);
  EXPECT_TRUE(Browser->Loads().isEmpty()) << Browser->Loads().join(QStringLiteral(", ")).toStdString();
}

TEST_F(PriceRankingPane, YoungMobileAdsGetTheDetailPageOlderOnesTheMarketplacePage) {
  Open();
  // The limit is exclusive: an ad of exactly 120 seconds still gets the marketplace page, one of
  // 119.9 seconds the detail page.
  struct TCase {
    double AgeSeconds;
    bool Detail;
  } Cases[] = {{121, false}, {120, false}, {119.9, true}, {30, true}};
  // A new id for each case gives each ad an address of its own; one already loaded would not be
  // loaded again and the log would stay empty.
  int ID = 10;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.AgeSeconds);
    AddRanked(++ID, mpMobile, C.AgeSeconds);
    Browser->Calls.clear();
    // The row added on top took the selection away from the former first row, so selecting row 0
    // is a change in every round.
    Select(0);
    Settle();
    const QStringList Loads = Browser->Loads();
    if (C.Detail) {
      // The detail page is handed over as HTML, with no navigation at all; the ad's title in that
      // HTML shows that it was built for this vehicle.
      EXPECT_EQ(Loads, (QStringList{QStringLiteral("Stop()"), QStringLiteral("SetHtml(about:blank)")}));
      EXPECT_TRUE(Browser->LastHtml.contains(QStringLiteral("Ad %1").arg(ID)));
    } else {
      // An assertion that ends the test, as Loads[2] is read right after it.
      ASSERT_EQ(Loads.size(), 3) << Loads.join(QStringLiteral(", ")).toStdString();
      EXPECT_TRUE(Loads[2].startsWith(QStringLiteral("Navigate(")) &&
                  Loads[2].contains(QStringLiteral("ads.example/%1").arg(ID)))
          << Loads[2].toStdString();
    }
  }
}

TEST_F(PriceRankingPane, BrowserAndRereadOnlyInAWideWindowOnThisTab) {
  Open();
  // The first two cases each break one condition, the width or the tab, and the last meets both.
  // The width limit lies somewhere above 1050 and no higher than 1300; the exact value is not
  // pinned down here.
  struct TCase {
    int Width;
    bool OnTab;
    bool Served;
  } Cases[] = {{1050, true, false}, {1300, false, false}, {1300, true, true}};
  int ID = 20;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << " " << C.OnTab);
    SetWidth(C.Width);
    if (!C.OnTab) W().SetCurrentTab(tiVehicles);
    AddRanked(++ID, mpAutoScout24, 600, false);
    Browser->Calls.clear();
    // The list of re-reads grows over all cases, so only the difference from this count belongs to
    // the current one.
    const int Reloads = Services.Reloads.size();
    Select(0);
    Settle();
    // The card shows the vehicle whatever the browser does.
    ASSERT_NE(CardAd(), nullptr);
    EXPECT_EQ(CardAd()->IntID, Table().Ad(0)->IntID);
    EXPECT_EQ(Browser->Loads().isEmpty(), !C.Served) << Browser->Loads().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(Services.Reloads.size() - Reloads, C.Served ? 1 : 0);
    // The next case expects to be on the pane's tab but does not switch to it itself, so the tab
    // is put back here.
    if (!C.OnTab) W().SetCurrentTab(tPriceRanking);
  }
}

TEST_F(PriceRankingPane, NewRowsKeepTheSelectedVehicleWithoutRebuildingTheCard) {
  Open();
  // Ad 34 ends up in row 0 and ad 30 in row 4, so row 3, selected below, is ad 31.
  for (int I = 30; I < 35; ++I) AddRanked(I);
  // A card made again would be a fresh copy of the table's ad, without the mark.
  const auto MarkCard = [this] {
    ASSERT_NE(CardAd(), nullptr);
    CardAd()->Description = QStringLiteral("card as it was");
  };
  Select(3);
  // Kept as a pointer, not an id: the new row must move the very same ad object from row 3 to row
  // 4, not replace it by an equal one.
  const TKFZDataEntry* Selected = Table().Ad(3);
  MarkCard();
  Browser->Calls.clear();
  AddRanked(40);
  EXPECT_EQ(Pane().View().SelectedRow(), 4);
  EXPECT_EQ(Table().Ad(4), Selected);
  EXPECT_EQ(CardAd()->Description, QStringLiteral("card as it was"));
  EXPECT_TRUE(Browser->Calls.isEmpty()) << Browser->Calls.join(QStringLiteral(", ")).toStdString();

  // A selected first row loses its selection; the card stays.
  Select(0);
  // Selecting row 0 has filled the card with a fresh copy, so the earlier mark is gone and has to
  // be set again.
  MarkCard();
  Browser->Calls.clear();
  AddRanked(41);
  EXPECT_EQ(Pane().View().SelectedRow(), -1);
  EXPECT_EQ(CardAd()->Description, QStringLiteral("card as it was"));
  EXPECT_TRUE(Browser->Calls.isEmpty());
  // The card still shows a vehicle, but the actions go by the table's selection, and that is now
  // empty.
  EXPECT_FALSE(Enabled("acRankedCarsPark"));
}

// ---------------------------------------------------------------------------
// Park, delete

TEST_F(PriceRankingPane, ParkPutsTheAdOnTopOfTheCarParkingList) {
  Open();
  AddRanked(50);
  const QString ID = AddRanked(51);
  AddRanked(52);
  // The middle of three rows, so that a park taking the first or last row instead would show in
  // the ids left over.
  Select(1);
  Trigger("acRankedCarsPark");
  EXPECT_EQ(TableIntIDs(), (QStringList{QString::number(500052), QString::number(500050)}));
  ASSERT_EQ(Parking().RowCount(), 1);
  const TDataEntry* Parked = Parking().Items()[0]->TagObject()->CarsData();
  EXPECT_EQ(Parked->IntID, ID);
  EXPECT_TRUE(Parked->IsParked);
  EXPECT_EQ(ParkedInDatabase(), QStringList{ID});
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(PriceRankingPane, ARefusedParkKeepsTheRowAndWarns) {
  Open();
  const QString ID = AddRanked(55);
  Select(0);
  // The ad's ID must come out of the failed park unchanged; one left over from the refused write
  // would point at a database row that does not exist.
  const int OldID = Table().Ad(0)->ID;
  RefuseWritesOf(*DM().DBHandling(), sePKW, ID, QStringLiteral("carlabel"));
  // The answer has to be waiting before the action runs, since the warning it brings up takes its
  // reply from this queue.
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Trigger("acRankedCarsPark");
  RunQueued();
  EXPECT_EQ(Warnings(), QStringList{TVehicleRowActions::ParkFailedText()});
  EXPECT_EQ(TableIntIDs(), QStringList{ID});
  EXPECT_EQ(Table().Ad(0)->ID, OldID);
  EXPECT_FALSE(Table().Ad(0)->IsParked);
  EXPECT_EQ(Parking().RowCount(), 0);
  EXPECT_TRUE(ParkedInDatabase().isEmpty());
}

TEST_F(PriceRankingPane, CallDialsTheSelectedVehiclesSeller) {
  Open();
  AddRanked(56);
  const QString ID = AddRanked(57);
  AddRanked(58);
  Select(1);
  Trigger("acRankedCarsMakeCall");
  ASSERT_EQ(Services.Calls.size(), 1);
  EXPECT_EQ(Services.Calls.first().IntID, ID);
  // The call leaves the table alone, so row 1 is still the vehicle that was selected.
  EXPECT_EQ(Services.Calls.first().Number, Table().Ad(1)->Telephone.value(0));
}

TEST_F(PriceRankingPane, DeleteAndDeleteAllAskNothing) {
  Open();
  for (int I = 60; I < 63; ++I) AddRanked(I);
  Select(1);
  Trigger("acRankedCarsDelete");
  EXPECT_EQ(TableIntIDs(), (QStringList{QString::number(500062), QString::number(500060)}));
  Trigger("acRankedCarsDeleteAll");
  EXPECT_EQ(Table().rowCount(), 0);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  EXPECT_EQ(Parking().RowCount(), 0);
  EXPECT_TRUE(ParkedInDatabase().isEmpty());
}

// The table never selects a vehicle by itself: the selected row that goes
// (deleted, parked, too old) leaves nothing selected, and neither the card
// nor the browser turns to the vehicle that took its place.
TEST_F(PriceRankingPane, TheSelectedRowThatGoesLeavesNothingSelected) {
  // The first two are action names handed to Trigger as they are; the third is only a marker that
  // leads to a poll instead.
  const char* Cases[] = {"acRankedCarsDelete", "acRankedCarsPark", "auto delete"};
  Open();
  int ID = 600;
  for (const char* C : Cases) {
    SCOPED_TRACE(C);
    Table().RemoveAll();
    const bool Auto = qstrcmp(C, "auto delete") == 0;
    // The selected middle row goes, the young rows around it stay.
    const QString Bottom = AddRanked(++ID, mpEbay, 600);
    // For the poll this row is two hours old, past the one-hour limit, while its neighbours at 600
    // and 60 seconds stay. In the other cases its age plays no part.
    AddRanked(++ID, mpEbay, Auto ? 2 * 60 * 60 : 600);
    const QString Top = AddRanked(++ID, mpEbay, 60);
    Select(1);
    ASSERT_NE(CardAd(), nullptr);
    CardAd()->Description = QStringLiteral("card as it was");
    Browser->Calls.clear();
    // Works without touching the switch, because auto delete is on when the window opens.
    if (Auto) Services.PriceRanking->Poll();
    else Trigger(C);
    EXPECT_EQ(Pane().View().SelectedRow(), -1);
    EXPECT_EQ(CardAd()->Description, QStringLiteral("card as it was"));
    EXPECT_TRUE(Browser->Loads().isEmpty()) << Browser->Loads().join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(Enabled("acRankedCarsDelete"));
    EXPECT_EQ(TableIntIDs(), (QStringList{Top, Bottom}));
  }
}

// ---------------------------------------------------------------------------
// Park all

TEST_F(PriceRankingPane, ParkAllStaysBelowTheLimitAndKeepsTheTablesOrder) {
  Open();
  DM().CurrentPropertiesRef().SetMaxCarsParking(100);
  // The total after parking must stay below the maximum of 100: 95 + 5 = 100 is refused, 94 + 5 =
  // 99 goes through.
  struct TCase {
    int Parked;
    bool Refused;
  } Cases[] = {{95, true}, {94, false}};
  int ID = 100;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Parked);
    for (int G = 0; G < 8; ++G) L(lgParking, G)->ClearAll();
    Table().RemoveAll();
    // Dialogs of earlier cases stay in the list, so the checks below look only at what comes after
    // this count.
    const int Before = Dialogs.Shown().size();
    FillParking(C.Parked);
    for (int I = 0; I < 5; ++I) AddRanked(++ID);
    const QStringList Rows = TableIntIDs();
    if (C.Refused) Dialogs.QueueAnswer(TDialogButton::Ok);
    Trigger("acRankedCarsParkAll");
    RunQueued();
    if (C.Refused) {
      EXPECT_EQ(Warnings(Before), QStringList{QStringLiteral("Sie haben zuviele geparkte Fahrzeuge.")});
      EXPECT_EQ(TableIntIDs(), Rows);
      EXPECT_EQ(DM().ListModels().GetCurrentParkingCount(), C.Parked);
      // Empty despite the 95 parked cars: those from FillParking do not appear in this database
      // query, only rows parked by the action would.
      EXPECT_TRUE(ParkedInDatabase().isEmpty());
    } else {
      EXPECT_EQ(Dialogs.Shown().size(), Before);  // no question either
      EXPECT_EQ(Table().rowCount(), 0);
      EXPECT_EQ(IntIDs(Parking()).mid(0, 5), Rows);
      for (int I = 0; I < 5; ++I) EXPECT_TRUE(Parking().Items()[I]->TagObject()->CarsData()->IsParked) << I;
      // The rows run newest first, while the database list comes in ascending order. Sorting as
      // text is enough because all these ids have six digits.
      QStringList Sorted = Rows;
      Sorted.sort();
      EXPECT_EQ(ParkedInDatabase(), Sorted);
    }
  }
}

TEST_F(PriceRankingPane, ParkAllIsAllOrNothing) {
  Open();
  DM().CurrentPropertiesRef().SetMaxCarsParking(100);
  for (int I = 200; I < 204; ++I) AddRanked(I);
  // Top down these are 500203, 500202, 500201, 500200. Parking from the end writes 500200 and
  // 500201, then fails at Rows[1], 500202; the first two must then be taken back from the database
  // as well.
  const QStringList Rows = TableIntIDs();
  // Rows are parked from the last: two are written before the refused one.
  RefuseWritesOf(*DM().DBHandling(), sePKW, Rows[1], QStringLiteral("carlabel"));
  Dialogs.QueueAnswer(TDialogButton::Ok);
  Trigger("acRankedCarsParkAll");
  RunQueued();
  EXPECT_EQ(Warnings(), QStringList{TVehicleRowActions::ParkAllFailedText()});
  EXPECT_EQ(TableIntIDs(), Rows);
  EXPECT_EQ(Parking().RowCount(), 0);
  EXPECT_TRUE(ParkedInDatabase().isEmpty());
}

TEST_F(PriceRankingPane, ParkAllOfMoreThanTwentyRowsShowsTheWaitSheetOverTheOverview) {
  Open();
  DM().CurrentPropertiesRef().SetMaxCarsParking(500);
  QList<TMainTab> TabsAtSheet;
  // Notes the tab at the moment the wait sheet appears, which cannot be seen afterwards because
  // the sheet has closed again by the time the action is done. Other sheets are skipped by class
  // name.
  QObject::connect(W().SheetStand(), &TFormStand::AfterShow, &W(), [&](TStandEntry* AEntry) {
    if (AEntry->Widget() && QLatin1String(AEntry->Widget()->metaObject()->className()) == QLatin1String("TWaitStatus"))
      TabsAtSheet << W().CurrentTab();
  });
  int ID = 300;
  // Twenty rows is the last count without a sheet. Both rounds together park 45 cars, far below
  // the 500 allowed, so the limit never interferes.
  for (const int Rows : {20, 25}) {
    SCOPED_TRACE(Rows);
    W().SetCurrentTab(tPriceRanking);
    TabsAtSheet.clear();
    for (int I = 0; I < Rows; ++I) AddRanked(++ID);
    Trigger("acRankedCarsParkAll");
    RunQueued();
    EXPECT_EQ(Table().rowCount(), 0);
    EXPECT_EQ(TabsAtSheet, Rows > 20 ? QList<TMainTab>{tiOverview} : QList<TMainTab>());
    EXPECT_EQ(W().CurrentTab(), Rows > 20 ? tiOverview : tPriceRanking);
    EXPECT_TRUE(W().SheetStand()->Entries().isEmpty());
  }
}

// ---------------------------------------------------------------------------
// Auto delete, menu entry, actions

TEST_F(PriceRankingPane, TheSwitchDecidesWhetherAPollRemovesRowsOlderThanAnHour) {
  Open();
  ASSERT_NE(Services.PriceRanking, nullptr);
  QCheckBox* Switch = Pane().swPRAutoDelete();
  EXPECT_TRUE(Switch->isChecked());
  EXPECT_TRUE(Services.PriceRanking->AutoDelete());
  int ID = 400;
  for (const bool On : {false, true}) {
    SCOPED_TRACE(On);
    // A click toggles, so it is made only when the switch is not yet in the wanted state. The
    // first round turns it off, the second on again.
    if (Switch->isChecked() != On) Switch->click();
    EXPECT_EQ(Services.PriceRanking->AutoDelete(), On);
    Table().RemoveAll();
    // An age of exactly 3600 seconds already counts as too old; 3599 seconds, one row further, is
    // kept.
    const QString Old = AddRanked(++ID, mpEbay, 60 * 60);
    const QString Young = AddRanked(++ID, mpEbay, 59 * 60 + 59);
    Services.PriceRanking->Poll();
    EXPECT_EQ(TableIntIDs(), On ? QStringList{Young} : (QStringList{Young, Old}));
  }
}

TEST_F(PriceRankingPane, MenuEntryShowsTheTabAndTheCardListsLastPage) {
  Open();
  TKTVExpander* Entry = W().Expander(6);
  for (const bool WithHistory : {true, false}) {
    SCOPED_TRACE(WithHistory);
    // Leaves the pane first, so that the entry has to bring its tab back in both rounds.
    W().OverviewClick();
    DM().BrowserHistory()->ClearHistoryItems(phtPrevious, QStringLiteral("V:pdlRankedCars"));
    if (WithHistory)
      DM().BrowserHistory()->AddHistoryItem(phtPrevious, QStringLiteral("V:pdlRankedCars"),
                                            QStringLiteral("https://ads.example/seen"));
    Browser->Calls.clear();
    emit Entry->HeaderClicked(Entry);
    EXPECT_EQ(W().CurrentTab(), tPriceRanking);
    EXPECT_TRUE(Entry->IsExpanded());
    EXPECT_EQ(Entry->ExpandedHeight(), TKTVExpander::HeaderHeight);
    EXPECT_TRUE(Pane().View().isVisibleTo(&W()));
    // The tab change may blank the browser first; the entry's page comes last.
    const QStringList Loads = Browser->Loads();
    ASSERT_FALSE(Loads.isEmpty());
    EXPECT_EQ(Loads.last(), WithHistory ? QStringLiteral("Navigate(https://ads.example/seen)")
                                        : QStringLiteral("ShowAboutBlank(light)"));
    EXPECT_EQ(Loads.filter(QStringLiteral("Navigate(")).size(), WithHistory ? 1 : 0);
  }
  // Expanded by other means: the entry keeps its header's height.
  Entry->SetExpandedHeight(200);
  // The loop left the entry expanded; collapsing it first makes the next call a real expansion,
  // which must undo the height of 200 set above.
  Entry->SetIsExpanded(false);
  Entry->SetIsExpanded(true);
  EXPECT_EQ(Entry->ExpandedHeight(), TKTVExpander::HeaderHeight);
}

TEST_F(PriceRankingPane, ActionsFollowTheSelectionAndTheRows) {
  Open();
  // These need a selected row, those in All only a row in the table. A single added but unselected
  // ad therefore enables the second group alone.
  const char* Single[] = {"acRankedCarsOpenHP", "acRankedCarsMakeCall", "acRankedCarsPark", "acRankedCarsDelete"};
  const char* All[] = {"acRankedCarsParkAll", "acRankedCarsDeleteAll"};
  for (const char* A : Single) EXPECT_FALSE(Enabled(A)) << A;
  for (const char* A : All) EXPECT_FALSE(Enabled(A)) << A;
  AddRanked(500);
  for (const char* A : Single) EXPECT_FALSE(Enabled(A)) << A;
  for (const char* A : All) EXPECT_TRUE(Enabled(A)) << A;
  Select(0);
  for (const char* A : Single) EXPECT_TRUE(Enabled(A)) << A;
  // Removes the only row, so both groups lose what they depend on at once.
  Trigger("acRankedCarsDelete");
  for (const char* A : Single) EXPECT_FALSE(Enabled(A)) << A;
  for (const char* A : All) EXPECT_FALSE(Enabled(A)) << A;

  // The toolbar's own texts, each button following its action.
  QStringList Texts;
  for (QToolButton* B : W().findChild<QWidget*>(QStringLiteral("pPRHeader"))->findChildren<QToolButton*>())
    if (B->toolButtonStyle() == Qt::ToolButtonTextOnly) Texts << B->text();
  // The two trailing blanks belong to the button texts, and the order is that of the header's
  // child widgets.
  EXPECT_EQ(Texts, (QStringList{QStringLiteral("Anrufen  "), QStringLiteral("Parken  "), QStringLiteral("Löschen  "),
                                QStringLiteral("Öffnen  "), QStringLiteral("Alle parken  "),
                                QStringLiteral("Alle löschen  ")}));
  EXPECT_EQ(W().findChild<QLabel*>(QStringLiteral("lPRFooter"))->text(),
            QStringLiteral("Marktdaten von Drittanbietern. Alle Angaben ohne Gewähr."));

  EXPECT_FALSE(Enabled(TRankedPaneBase::BrowserBack));
  Browser->SetCanGo(true, false);
  EXPECT_TRUE(Enabled(TRankedPaneBase::BrowserBack));
  Trigger(TRankedPaneBase::BrowserBack);
  EXPECT_TRUE(Browser->Calls.contains(QStringLiteral("GoBack()")));
}

TEST_F(PriceRankingPane, Screenshot) {
  for (const bool Dark : {false, true}) {
    SCOPED_TRACE(Dark);
    Open(1300, Dark);
    // Bands 3, 2, 1 from the bottom: cheaper than, about, dearer than the market.
    const struct {
      int ID;
      TMarketPlaces Marketplace;
      double Ranked;
    } Rows[] = {{1, mpMobile, 0.9}, {2, mpAutoScout24, 1.004}, {3, mpEbay, 1.4}, {4, mpAutoDe, 1.3},
                {5, mpQuoka, 0.8}, {6, mpWebMobil24, 1.15}};
    for (const auto& R : Rows) {
      // A new ad goes to the top, so Ad(0) on the next line is the one just added. A factor of 1.4
      // turns costs of 10000 into ranked costs of 14000.
      AddRanked(R.ID, R.Marketplace, 600);
      Table().Ad(0)->SetRankedCosts(Table().Ad(0)->Costs * R.Ranked);
    }
    // Six rows with ad 6 on top, so row 1 is ad 5.
    Select(1);
    Settle();
    // Stops before saving, so that no picture is taken of a window still changing.
    ASSERT_TRUE(WaitForSettledWindow()) << "the pane did not settle";
    TScreenshot::Save(W(), Dark ? QStringLiteral("dark") : QStringLiteral("light"));
  }
}

}  // namespace
