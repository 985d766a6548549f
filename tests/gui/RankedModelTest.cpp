// The table of the ranked panes: headers, cell texts, price-band colours,
// badges, insertion at the top with the selection rule, removal by age, the
// listing-id set of the top offers and the maximum column widths. Every
// model runs under QAbstractItemModelTester.

#include "components/base/KTV.GUI.BitmapContainer.h"
#include "gui/KTV.OSX.GUI.Panes.Ranked.h"
#include "core/KTV.SysUtils.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// A fixed moment stands in for the present, so date texts and ages come out the same on every run.
// RemoveOlderThan is handed this value as its current time.
const TDateTime FixedNow = EncodeDateTime(2024, 5, 6, 10, 0, 0);

// Builds an ad that the caller owns until it is moved into a model. Tests set further fields
// before that move. A ranked value left at 0 means the ad has no market value and so gets no price
// band.
std::unique_ptr<TKFZDataEntry> Car(const QString& AIntID, double ACosts = 10000, double ARanked = 0,
                                   TDateTime ADate = FixedNow) {
  auto Ad = std::make_unique<TKFZDataEntry>();
  Ad->IntID = AIntID;
  Ad->CarLabel = u"Car "_s + AIntID;
  Ad->Costs = ACosts;
  Ad->SetRankedCosts(ARanked);
  Ad->Date = ADate;
  Ad->Marketplace = mpMobile;
  return Ad;
}

class RankedModel : public ::testing::Test {
protected:
  // The default format settings are global, so they are set before each test and reset after it.
  // Expected texts such as "12.499,5" need the German separators.
  void SetUp() override { SetDefaultFormatSettings(GermanFormatSettings); }
  void TearDown() override { ResetDefaultFormatSettings(); }

  // Attaches the tester to the view's model.
  void Watch(QAbstractItemModel& AModel) {
    // In Fatal mode a breach of the item model's rules ends the run at once instead of only being
    // logged. The fixture holds one tester, so another call replaces it and ends the watch on the
    // earlier model.
    FTester = std::make_unique<QAbstractItemModelTester>(&AModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  // Reads through data() with its default role, so this is the text a view would display.
  static QString Text(const TRankedVehiclesModel& AModel, int ARow, int ACol) {
    return AModel.data(AModel.index(ARow, ACol)).toString();
  }

  std::unique_ptr<QAbstractItemModelTester> FTester;
};

TEST_F(RankedModel, HeadersAndCellTexts) {
  TRankedVehiclesModel Model(TRankedTableDesc::PriceRanking());
  Watch(Model);
  const QStringList Headers{u"Börse"_s, u"Datum"_s, u"Entfernung"_s, u"PLZ"_s, u"Fahrzeug"_s, u"Preis"_s, u"VK"_s,
                            u"Marge"_s, u"EZ"_s, u"Anbieter"_s, u"Aufbau"_s, u"KM"_s, u"KW"_s, u"Getriebe"_s,
                            u"Kraftstoff"_s, u"Farbe"_s, u"Unfall"_s, u"Schadstoffklasse"_s, u"Hubraum"_s, u"Türen"_s};
  // An assertion that stops the test, because the loop below relies on exactly 20 columns, one for
  // each entry of Headers.
  ASSERT_EQ(Model.columnCount(), 20);
  for (int C = 0; C < 20; ++C) EXPECT_EQ(Model.headerData(C, Qt::Horizontal).toString(), Headers[C]) << C;

  auto Ad = Car(u"1"_s, 12499.5, 14000);
  Ad->Distance = 42;
  Ad->Postalcode = u"10115"_s;
  Ad->Offeror = ofPrivate;
  Ad->IsCrashCar = true;
  Ad->EmissionClass = 6;
  Ad->CubicCapacity = 1598.5;
  Ad->Doors = 5;
  Ad->Marketplace = mpEbay;  // no badges set: the name as text
  // Taken while Ad still owns the car, as the pointer is empty after the move. The margin cell is
  // compared with the ad's own text, so the formula is not repeated here; the check at the end of
  // the test makes sure that two empty texts did not match.
  const QString Profit = Ad->Profit();
  Model.InsertAtTop(std::move(Ad));
  auto Dealer = Car(u"2"_s);
  Dealer->Offeror = ofDealer;
  // A title with colour emoji (joined, skin-toned, a flag, a keycap) is
  // shown as it is written.
  Dealer->CarLabel = u"🚗 Golf 👨‍👩‍👧 👍🏽 🇩🇪 1️⃣ Hand ✨"_s;
  // This insertion at the top pushes the private car from row 0 to row 1, which is why most cases
  // below read row 1.
  Model.InsertAtTop(std::move(Dealer));

  struct TCase {
    int Row, Col;
    QString Expected;
  };
  // The price is grouped, 12499.5 giving "12.499,5", while the engine size is not, 1598.5 giving
  // "1598,5". The crash flag shows as 1 or 0.
  const TCase Cases[] = {
      {1, 0, Model.Ad(1)->GetPlatformAsString()},
      {1, 1, DateToStr(FixedNow, GermanFormatSettings)},
      {1, 2, u"42 km"_s},
      {1, 3, u"10115"_s},
      {1, 4, u"Car 1"_s},
      {0, 4, u"🚗 Golf 👨‍👩‍👧 👍🏽 🇩🇪 1️⃣ Hand ✨"_s},
      {1, 5, u"12.499,5"_s},
      {1, 6, u"14.000"_s},
      {1, 7, Profit},
      {1, 9, u"Privat"_s},
      {0, 9, u"Händler"_s},
      {1, 16, u"1"_s},
      {0, 16, u"0"_s},
      {1, 17, u"6"_s},
      {1, 18, u"1598,5"_s},
      {1, 19, u"5"_s},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Text(Model, C.Row, C.Col), C.Expected) << C.Row << "/" << C.Col;
  EXPECT_FALSE(Profit.isEmpty());
}

TEST_F(RankedModel, PriceBandsColourTheDescriptorsColumns) {
  struct TCase {
    const TRankedTableDesc* Desc;
    double Ranked;  // at a price of 10000
    QVariant Colour;
    int PixelSize;
    QList<int> Coloured;
  };
  // Against the price of 10000, a value of 12000 lies 20 % above and gives green, and 10300 lies 3
  // % above and gives orange. At 9000 the value is below the price: no colour, but still a font of
  // its own at 13 pixels. The top offers mark column 7 alone.
  const TCase Cases[] = {
      {&TRankedTableDesc::PriceRanking(), 12000, QColor::fromRgba(0xFF008000), 14, {5, 6, 7}},
      {&TRankedTableDesc::PriceRanking(), 10300, QColor::fromRgba(0xFFFFA500), 14, {5, 6, 7}},
      {&TRankedTableDesc::PriceRanking(), 9000, QVariant(), 13, {5, 6, 7}},
      {&TRankedTableDesc::TopOffers(), 12000, QColor::fromRgba(0xFF008000), 14, {7}},
  };
  for (const TCase& C : Cases) {
    TRankedVehiclesModel Model(*C.Desc);
    Watch(Model);
    Model.InsertAtTop(Car(u"1"_s, 10000, C.Ranked));
    for (int Col = 0; Col < 20; ++Col) {
      const QModelIndex I = Model.index(0, Col);
      if (C.Coloured.contains(Col)) {
        // For the 9000 case this compares with an empty QVariant, so it checks that the background
        // stays unset while the font is still supplied.
        EXPECT_EQ(Model.data(I, Qt::BackgroundRole), C.Colour) << C.Ranked << " col " << Col;
        // Pixel sizes, the program's unit for fonts (point sizes cut the text in the rows).
        EXPECT_EQ(Model.data(I, Qt::FontRole).value<QFont>().pixelSize(), C.PixelSize) << Col;
      } else {
        EXPECT_FALSE(Model.data(I, Qt::BackgroundRole).isValid()) << C.Ranked << " col " << Col;
        EXPECT_FALSE(Model.data(I, Qt::FontRole).isValid()) << Col;
      }
    }
  }
  // Band 0 (no market value) keeps the default everywhere.
  TRankedVehiclesModel Model(TRankedTableDesc::PriceRanking());
  // Unlike a value below the price, a missing one sets no font either, even in column 5, which the
  // bands do mark.
  Model.InsertAtTop(Car(u"1"_s, 10000, 0));
  EXPECT_FALSE(Model.data(Model.index(0, 5), Qt::BackgroundRole).isValid());
  EXPECT_FALSE(Model.data(Model.index(0, 5), Qt::FontRole).isValid());
}

TEST_F(RankedModel, BadgeByCaseInsensitiveNameElseText) {
  TBitmapContainer Logos;
  QImage AutoDe(8, 4, QImage::Format_ARGB32);
  AutoDe.fill(Qt::red);
  // The key's capitals are deliberate: the lookup by marketplace name has to ignore case.
  Logos.Add(u"autoDE"_s, AutoDe);
  QImage Other(8, 4, QImage::Format_ARGB32);
  Other.fill(Qt::blue);
  Logos.Add(u"kalaydo"_s, Other);  // a logo the table does not use
  TRankedVehiclesModel Model(TRankedTableDesc::PriceRanking());
  Watch(Model);
  // The model gets a pointer to the container. Logos is declared before Model and is therefore
  // destroyed after it.
  Model.SetLogos(&Logos);
  auto A = Car(u"1"_s);
  A->Marketplace = mpAutoDe;
  auto B = Car(u"2"_s);
  B->Marketplace = TMarketPlaces(4);
  const QString BName = B->GetPlatformAsString();
  auto K = Car(u"3"_s);
  K->Marketplace = mpKalaydo;
  const QString KName = K->GetPlatformAsString();
  Model.InsertAtTop(std::move(A));
  Model.InsertAtTop(std::move(B));
  Model.InsertAtTop(std::move(K));
  // Each insertion goes to the top, so the rows run backwards: K is row 0, B is row 1 and A,
  // inserted first, is row 2.
  EXPECT_EQ(Model.data(Model.index(2, 0), Qt::DecorationRole).value<QImage>(), AutoDe);
  EXPECT_FALSE(Model.data(Model.index(1, 0), Qt::DecorationRole).isValid());
  EXPECT_EQ(Text(Model, 1, 0), BName);
  EXPECT_FALSE(BName.isEmpty());
  // A matching logo in the container is not enough: this marketplace still shows its name as text.
  EXPECT_FALSE(Model.data(Model.index(0, 0), Qt::DecorationRole).isValid());
  EXPECT_EQ(Text(Model, 0, 0), KName);
}

TEST_F(RankedModel, InsertionKeepsTheVehicleButDropsTheFirstRow) {
  // Row selected before the insertion and row expected after it, -1 being no selection. Row 3
  // moves to 4 with its vehicle, whereas a selected row 0 loses the selection instead of moving to
  // 1.
  struct TCase {
    int Selected, Expected;
  };
  // Through the view, and straight into the model as the data module inserts.
  for (const bool ThroughView : {true, false})
  for (const TCase C : {TCase{3, 4}, TCase{1, 2}, TCase{0, -1}, TCase{-1, -1}}) {
    SCOPED_TRACE(ThroughView);
    TRankedTableView View(TRankedTableDesc::PriceRanking());
    Watch(View.Model());
    for (int I = 0; I < 5; ++I) View.Model().InsertAtTop(Car(QString::number(I)));
    View.SelectRow(C.Selected);
    int Calls = 0;
    // Set after SelectRow, which itself runs the handler, so Calls counts the insertion alone. It
    // must stay 0 even where the selection is dropped.
    View.SetOnSelectionDidChange([&] { ++Calls; });
    // A model reset would make the view forget its selection, so the new row has to arrive as a
    // plain insertion.
    QSignalSpy Resets(&View.Model(), &QAbstractItemModel::modelReset);
    TKFZDataEntry* Before = View.Model().Ad(C.Selected);
    if (ThroughView) View.InsertAtTop(Car(u"new"_s));
    else View.Model().InsertAtTop(Car(u"new"_s));
    EXPECT_EQ(View.SelectedRow(), C.Expected) << C.Selected;
    // Compares pointers: the selected row must hold the very same ad object, not just an equal
    // one.
    if (C.Expected >= 0) { EXPECT_EQ(View.Model().Ad(C.Expected), Before); }
    EXPECT_EQ(Calls, 0) << C.Selected;
    EXPECT_EQ(Resets.count(), 0);
    EXPECT_EQ(View.Model().rowCount(), 6);
    EXPECT_EQ(View.Model().Ad(0)->IntID, u"new"_s);
  }
}

TEST_F(RankedModel, DealerSelectionRunsTheHandler) {
  TRankedTableView View(TRankedTableDesc::PriceRanking());
  Watch(View.Model());
  View.Model().InsertAtTop(Car(u"1"_s));
  int Calls = 0;
  View.SetOnSelectionDidChange([&] { ++Calls; });
  View.SelectRow(0);
  EXPECT_EQ(Calls, 1);
}

TEST_F(RankedModel, RemoveOlderThanCountsWholeMinutes) {
  // A TDateTime counts in days, so a minute is 1/1440 of one.
  const double Minute = 1.0 / 1440, Second = Minute / 60;
  TRankedVehiclesModel Model(TRankedTableDesc::PriceRanking());
  Watch(Model);
  // Top to bottom: kept, old, old, kept, old.
  Model.InsertAtTop(Car(u"e"_s, 1, 0, FixedNow - 120 * Minute));
  // 59 minutes and 59 seconds count as 59 whole minutes, so this ad stays, while the one at
  // exactly 60 goes.
  Model.InsertAtTop(Car(u"d"_s, 1, 0, FixedNow - 59 * Minute - 59 * Second));
  Model.InsertAtTop(Car(u"c"_s, 1, 0, FixedNow - 60 * Minute));
  Model.InsertAtTop(Car(u"b"_s, 1, 0, FixedNow - 61 * Minute));
  Model.InsertAtTop(Car(u"a"_s, 1, 0, FixedNow - 5 * Minute));
  QSignalSpy Removes(&Model, &QAbstractItemModel::rowsAboutToBeRemoved);
  // The result counts rows, not ranges: b and c go as one range, e as another, which makes three
  // rows in two removals.
  EXPECT_EQ(Model.RemoveOlderThan(FixedNow), 3);
  ASSERT_EQ(Model.rowCount(), 2);
  EXPECT_EQ(Model.Ad(0)->IntID, u"a"_s);
  EXPECT_EQ(Model.Ad(1)->IntID, u"d"_s);
  EXPECT_EQ(Removes.count(), 2);  // one range per run of old rows

  TRankedVehiclesModel Top(TRankedTableDesc::TopOffers());
  Top.InsertAtTop(Car(u"x"_s, 1, 0, FixedNow - 10 * Minute));
  // The top offers have a shorter limit of 10 minutes: 9 minutes 59 seconds stays, exactly 10
  // goes.
  Top.InsertAtTop(Car(u"y"_s, 1, 0, FixedNow - 9 * Minute - 59 * Second));
  EXPECT_EQ(Top.RemoveOlderThan(FixedNow), 1);
  EXPECT_EQ(Top.Ad(0)->IntID, u"y"_s);
}

TEST_F(RankedModel, DataStringSetFollowsTheRows) {
  TRankedVehiclesModel Top(TRankedTableDesc::TopOffers());
  Watch(Top);
  Top.InsertAtTop(Car(u"L1"_s));
  Top.InsertAtTop(Car(u"L2"_s));
  EXPECT_TRUE(Top.ContainsDataString(u"L1"_s));
  // L1 was inserted first and so sits in row 1. Its id must leave the set along with the row, or
  // the listing would still count as present.
  Top.RemoveRow(1);
  EXPECT_FALSE(Top.ContainsDataString(u"L1"_s));
  EXPECT_TRUE(Top.ContainsDataString(u"L2"_s));
  Top.RemoveAll();
  EXPECT_FALSE(Top.ContainsDataString(u"L2"_s));
  EXPECT_EQ(Top.rowCount(), 0);

  TRankedVehiclesModel Ranking(TRankedTableDesc::PriceRanking());
  Ranking.InsertAtTop(Car(u"L1"_s));
  EXPECT_FALSE(Ranking.ContainsDataString(u"L1"_s));  // no data string here
}

TEST_F(RankedModel, LayoutAndMaximumWidths) {
  TRankedTableView View(TRankedTableDesc::PriceRanking());
  Watch(View.Model());
  QHeaderView* Header = View.horizontalHeader();
  EXPECT_EQ(Header->sectionSize(4), 150);
  EXPECT_EQ(Header->sectionSize(0), 50);
  EXPECT_FALSE(Header->sectionsMovable());
  EXPECT_FALSE(View.isSortingEnabled());
  EXPECT_TRUE(View.alternatingRowColors());
  EXPECT_EQ(View.verticalHeader()->defaultSectionSize(), 17);
  EXPECT_EQ(View.editTriggers(), QAbstractItemView::NoEditTriggers);
  // The same request for 300 is cut to 130 here but granted in full to column 4, so the limit
  // belongs to the column.
  Header->resizeSection(0, 300);  // maximum 130
  EXPECT_EQ(Header->sectionSize(0), 130);
  Header->resizeSection(4, 300);  // maximum 500
  EXPECT_EQ(Header->sectionSize(4), 300);
  Header->resizeSection(4, 900);
  EXPECT_EQ(Header->sectionSize(4), 500);
}

}  // namespace
