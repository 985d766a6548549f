// The top-offers pane on the signed-in window: the three filter boxes
// against a fake poller that counts every property write and against
// config.ini, the listing-id set the poller's duplicate test reads, the
// ten-minute auto delete, what differs from the price ranking (colours in
// "Marge" only, no park all) and the park through the row actions.

#include "DbRefusals.h"
#include "gui/KTV.App.RowActions.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.OSX.GUI.Panes.TopOffers.h"
#include "RankedPaneTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QToolButton>

namespace {

class TopOffersPane : public TRankedPaneTest {
protected:
  void ShowPane() override { Pane().MenuClick(); }
  TTopOffersPane& Pane() { return W().TopOffersPane(); }
  TRankedVehiclesModel& Table() { return DM().TopOffersCars(); }
  TFakeTopOffers& Poller() { return *Services.TopOffers; }
  // An offer of the poller: the table's first row. Its listing id.
  QString AddOffer(int AID, double AAgeSeconds = 60) {
    auto Ad = RankedCar(AID, mpAutoScout24, AAgeSeconds);
    const QString IntID = Ad->IntID;
    DM().AddTopOffersEntry(std::move(Ad));
    return IntID;
  }
  // The dealer picks item AIndex of ABox (the drop-down closes with it).
  static void Choose(QComboBox* ABox, int AIndex) {
    ABox->setCurrentIndex(AIndex);
    emit ABox->activated(AIndex);
  }
};

TEST_F(TopOffersPane, DistanceGoesToThePollerWhenChangedSwitchedOnOrNotAndAlwaysIntoTheSettings) {
  Open();
  QComboBox* Box = Pane().cboTPDistance();
  EXPECT_EQ(Box->toolTip(), QStringLiteral("Fahrzeuge im Umkreis von"));
  // A setting changed in memory only: written with the filter, not lost.
  DM().CurrentPropertiesRef().MaxCachedVehicles = 42;
  struct TCase {
    const char* Name;
    bool Enabled;
    int Index;
    int Km;        // stored, and the poller's afterwards
    int Writes;    // of the poller's Distance
  } Cases[] = {
      {"over 500 km", true, 8, 9000, 1},
      {"50 km", true, 1, 50, 1},
      {"50 km again", true, 1, 50, 0},
      // Switched off (or in a poll, when it reads as off): it still takes it.
      {"switched off", false, 3, 200, 1},
      {"200 km again, switched off", false, 3, 200, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Poller().SetEnabled(C.Enabled);
    Poller().Writes.clear();
    Choose(Box, C.Index);
    EXPECT_EQ(Poller().Writes.value(QStringLiteral("Distance")), C.Writes);
    EXPECT_EQ(Poller().Distance(), C.Km);
    EXPECT_EQ(Poller().Writes.size(), C.Writes);  // no other property either
    EXPECT_EQ(DM().CurrentProperties().TOPOffersDistance, C.Km);
    const std::unique_ptr<TProperties> Stored = ReadConfig();
    EXPECT_EQ(Stored->TOPOffersDistance, C.Km);
    EXPECT_EQ(Stored->MaxCachedVehicles, 42);
  }
}

TEST_F(TopOffersPane, OfferorIsTheItemIndexPriceTheItemsBandAndTheSettingsKeepTheIndexes) {
  Open();
  Poller().SetEnabled(true);
  Poller().Writes.clear();  // the start-up gave the poller the stored filters
  EXPECT_EQ(Pane().cboTPOfferType()->currentText(), QStringLiteral("Händler & Privat"));
  Choose(Pane().cboTPOfferType(), 1);
  EXPECT_EQ(Pane().cboTPOfferType()->currentText(), QStringLiteral("Nur Privat"));
  EXPECT_EQ(Poller().OfferorType(), ofPrivate);
  EXPECT_EQ(ReadConfig()->TOPOffersType, 1);
  // The poller's bands go on past the box's: it has one of 25,000 that the
  // box has no entry for (every entry: TopOffersBands).
  struct TCase {
    int Index;
    const char* Text;
    int Band;
  } Cases[] = {{8, "Bis 30.000 €", 9}, {9, "Über 30.000 €", 10}, {0, "Preis beliebig", 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Index);
    Choose(Pane().cboTPPrice(), C.Index);
    EXPECT_EQ(Pane().cboTPPrice()->currentText(), QString::fromUtf8(C.Text));
    EXPECT_EQ(Poller().PriceRangeType(), C.Band);
    EXPECT_EQ(ReadConfig()->TOPOffersPriceType, C.Index);
  }
  EXPECT_EQ(Poller().Writes.value(QStringLiteral("PriceRangeType")), 3);
}

TEST_F(TopOffersPane, DistanceIsTheNumberBeforeTheFirstBlank) {
  struct TCase {
    int Index;
    const char* Text;
    int Km;
  } Cases[] = {
      {0, "20 km", 20},
      {7, "500 km", 500},
      {8, "über 500 km", 9000},
      {3, "ca km", 100},
      // Only ASCII digits count: an Arabic-Indic three is no number here.
      {3, "\u0663 50 km", 50},
      {3, "\u0663\u0660 km", 100},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(TTopOffersPane::DistanceOf(C.Index, QString::fromUtf8(C.Text)), C.Km) << C.Text;

  // A box item without a number, as the dealer picks it.
  Open();
  Pane().cboTPDistance()->setItemText(3, QStringLiteral("ca km"));
  Choose(Pane().cboTPDistance(), 3);
  EXPECT_EQ(ReadConfig()->TOPOffersDistance, 100);
}

TEST_F(TopOffersPane, ListingIdsFollowTheRows) {
  Open();
  const QString A1 = QStringLiteral("A1");
  auto Ad = RankedCar(1);
  Ad->IntID = A1;
  DM().AddTopOffersEntry(std::move(Ad));
  AddOffer(2);
  EXPECT_TRUE(DM().TopOffersContains(A1));
  EXPECT_FALSE(DM().TopOffersContains(QStringLiteral("A2")));
  Pane().View().SelectRow(1);
  Pane().Action("acTopOffersDelete")->trigger();
  EXPECT_FALSE(DM().TopOffersContains(A1));
  EXPECT_EQ(Table().rowCount(), 1);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
}

TEST_F(TopOffersPane, OffersOfTenMinutesOrMoreLeaveAtAPoll) {
  Open();
  ASSERT_TRUE(Poller().AutoDelete());
  const QString Kept1 = AddOffer(10, 9 * 60);
  AddOffer(11, 11 * 60);
  const QString Kept2 = AddOffer(12, 9 * 60 + 59);
  AddOffer(13, 10 * 60);
  Poller().Poll();
  EXPECT_EQ(IntIDs(Table()), (QStringList{Kept2, Kept1}));
  EXPECT_FALSE(DM().TopOffersContains(QString::number(500011)));
}

TEST_F(TopOffersPane, MargeAloneIsColouredAndThereIsNoParkAll) {
  Open();
  AddOffer(20);
  ASSERT_EQ(Table().Ad(0)->ProfitResult(), 1);
  for (int Col = 0; Col < TRankedVehiclesModel::ColumnCount; ++Col)
    EXPECT_EQ(Table().data(Table().index(0, Col), Qt::BackgroundRole).isValid(), Col == 7) << Col;
  QStringList Texts;
  for (QToolButton* B : W().findChild<QWidget*>(QStringLiteral("pTPHeader"))->findChildren<QToolButton*>())
    if (B->toolButtonStyle() == Qt::ToolButtonTextOnly) Texts << B->text();
  EXPECT_EQ(Texts, (QStringList{QStringLiteral("Anrufen"), QStringLiteral("Parken"), QStringLiteral("Löschen"),
                                QStringLiteral("Öffnen"), QStringLiteral("Alle löschen")}));
  EXPECT_EQ(Pane().Action(TRankedPaneDesc::raParkAll), nullptr);
  auto* Footer = W().findChild<QLabel*>(QStringLiteral("lTPFooter"));
  ASSERT_NE(Footer, nullptr);
  EXPECT_EQ(Footer->textFormat(), Qt::RichText);
  EXPECT_TRUE(Footer->text().endsWith(
      QStringLiteral("<i>(<b>Achtung:</b> Fahrzeuge werden nach 10 Minuten automatisch gelöscht.)</i>")));

  // The selection shows the offer with this pane's last address.
  Pane().View().SelectRow(0);
  EXPECT_EQ(DM().Session().LastTopOffersUrl(), QStringLiteral("https://ads.example/20"));
  EXPECT_TRUE(DM().Session().LastRankedCarsUrl().isEmpty());
  EXPECT_EQ(CardAdOf(*L(lgTopOffers, 0))->IntID, Table().Ad(0)->IntID);
}

TEST_F(TopOffersPane, ARefusedParkKeepsTheOfferAndWarns) {
  Open();
  struct TCase {
    bool Refused;
  } Cases[] = {{true}, {false}};
  int ID = 30;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Refused);
    const QString IntID = AddOffer(++ID);
    if (C.Refused) RefuseWritesOf(*DM().DBHandling(), sePKW, IntID, QStringLiteral("carlabel"));
    const int Before = Dialogs.Shown().size();
    if (C.Refused) Dialogs.QueueAnswer(TDialogButton::Ok);
    Pane().View().SelectRow(0);
    Pane().Action("acTopOffersPark")->trigger();
    RunQueued();
    EXPECT_EQ(Warnings(Before), C.Refused ? QStringList{TVehicleRowActions::ParkFailedText()} : QStringList());
    EXPECT_EQ(DM().TopOffersContains(IntID), C.Refused);
    EXPECT_EQ(IntIDs(Parking()).contains(IntID), !C.Refused);
    EXPECT_EQ(ParkedInDatabase().contains(IntID), !C.Refused);
  }
}

TEST_F(TopOffersPane, SignInSwitchesThePollerOnAndShowsTheEntryOnlyWhenTheSettingSaysSo) {
  for (const bool On : {false, true}) {
    SCOPED_TRACE(On);
    const QByteArray Setting = On ? "[advanced]\nenabletopoffers=1\n" : "[advanced]\nenabletopoffers=0\n";
    Open(1300, false, Setting);
    EXPECT_EQ(W().Expander(7)->isVisibleTo(&W()), On);
    EXPECT_TRUE(W().Expander(6)->isVisibleTo(&W()));
    // The data module's sign-in.
    Poller().SetEnabled(false);
    WriteConfig("[view]\nusedcachedbrowserview=0\n" + Setting);
    DM().LoginOk(QStringLiteral("dealer"), QStringLiteral("pw"));
    EXPECT_EQ(DM().CurrentProperties().EnableTOPOffers, On);
    EXPECT_EQ(Poller().Enabled(), On);
  }
}

TEST_F(TopOffersPane, Screenshot) {
  for (const bool Dark : {false, true}) {
    SCOPED_TRACE(Dark);
    Open(1300, Dark);
    Choose(Pane().cboTPDistance(), 2);
    Choose(Pane().cboTPPrice(), 4);
    const struct {
      int ID;
      double Ranked;
    } Rows[] = {{1, 0.9}, {2, 1.004}, {3, 1.4}, {4, 1.2}};
    for (const auto& R : Rows) {
      AddOffer(R.ID, 120 * R.ID);
      Table().Ad(0)->SetRankedCosts(Table().Ad(0)->Costs * R.Ranked);
    }
    Pane().View().SelectRow(2);
    Settle();
    ASSERT_TRUE(WaitForSettledWindow()) << "the pane did not settle";
    TScreenshot::Save(W(), Dark ? QStringLiteral("dark") : QStringLiteral("light"));
  }
}

}  // namespace
