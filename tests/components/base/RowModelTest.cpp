// The row model's updates of a shown row: telephone, price rating, deleted
// and changed-price state, picture; which rows they touch, when they do
// nothing, and that exactly the changed row is drawn again.

#include "DataListTestSupport.h"
#include "core/KTV.Utils.Misc.Files.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Exercises the update methods of TKTVDataEntry on rows held by the fixture's list model, on a row
// outside it and on one without a list. In the card view an update of a listed row writes to its
// card or ad, raises the row's generation counter and makes the model emit dataChanged. The tests
// fill the model, set a state on the row or ad, call the update and compare colours, texts, market
// price, counters and signals. What an update may do depends on the view mode and on whether the
// list finds the ad by its id.
class RowModel : public TListModelTest {
protected:
  // Three car rows "a", "b", "c" (ids 1..3), listed in that order.
  void AddThree() {
    for (const char* Id : {"a", "b", "c"}) Model.AddDataEntry(MakeCar(QLatin1String(Id)), dmCars, false);
    ASSERT_EQ(Model.RowCount(), 3);
  }
  TCardObject* Obj(int ARow, const char* AID) { return RowAt(ARow)->Card.FindByID(QLatin1String(AID)); }
  // Takes a snapshot of the draw counters in list order. Comparing two snapshots shows which rows
  // were drawn again in between and how often.
  std::vector<quint64> Generations() const {
    std::vector<quint64> Result;
    for (const auto& Item : Model.Items()) Result.push_back(Item->TagObject()->Generation());
    return Result;
  }
};

TEST_F(RowModel, UpdatePhoneWritesTheNumberWithTheCountryCodeSpelledOut) {
  AddThree();
  struct TCase {
    QString Phone;
    QString Shown;
  };
  // A leading 49 gets a plus, a leading 00 becomes one, and a single leading 0 gives way to +49,
  // so "030 1234" ends as "+49 30 1234". The "(0)" after a country code is dropped. A lone "4" is
  // no country code and gets +49 in front; text without a number is shown as it is.
  for (const TCase& C : {TCase{QStringLiteral("49301234"), QStringLiteral("Tel.: +49301234")},
                         TCase{QStringLiteral("49 (0)30 1234"), QStringLiteral("Tel.: +49 30 1234")},
                         TCase{QStringLiteral("030 1234"), QStringLiteral("Tel.: +49 30 1234")},
                         TCase{QString(), QStringLiteral("Tel.: ")},
                         TCase{QStringLiteral("49"), QStringLiteral("Tel.: +49")},
                         TCase{QStringLiteral("4"), QStringLiteral("Tel.: +49 4")},
                         TCase{QStringLiteral("+4930"), QStringLiteral("Tel.: +4930")},
                         TCase{QStringLiteral("0049301234"), QStringLiteral("Tel.: +49301234")},
                         // What follows the number is a note, not part of it.
                         TCase{QStringLiteral("49\U0001F4DE1"), QStringLiteral("Tel.: +49")},
                         TCase{QStringLiteral("auf Anfrage"), QStringLiteral("Tel.: auf Anfrage")}}) {
    SCOPED_TRACE(C.Phone.toStdString());
    RowAt(1)->UpdatePhone(C.Phone);
    EXPECT_EQ(Obj(1, "PhoneData")->Text, C.Shown);
    EXPECT_TRUE(Obj(1, "PhoneData")->Visible);
  }
  // The card's search text follows the new number.
  EXPECT_TRUE(RowAt(1)->MatchesSearchText(QStringLiteral("Anfrage")));
  // A second number must replace the first in the search text, not add to it: "Anfrage" matched a
  // moment ago and may not match any more.
  RowAt(1)->UpdatePhone(QStringLiteral("49301234"));
  EXPECT_TRUE(RowAt(1)->MatchesSearchText(QStringLiteral("+49301")));
  EXPECT_FALSE(RowAt(1)->MatchesSearchText(QStringLiteral("Anfrage")));
}

TEST_F(RowModel, UpdatePriceRankingReadsGermanNumbersWithGroupSeparators) {
  AddThree();
  struct TCase {
    QString Price;
    double Stored;
  };
  // Dots group and the comma starts the decimals, so "12.345,5" is 12345.5. The whole text has to
  // be a number: a trailing euro sign gives 0, as letters and an empty text do.
  for (const TCase& C : {TCase{QStringLiteral("12.345,5"), 12345.5}, TCase{QStringLiteral("12345,5"), 12345.5},
                         TCase{QStringLiteral("1.234.567"), 1234567}, TCase{QStringLiteral("abc"), 0},
                         TCase{QStringLiteral("12.345,5 €"), 0}, TCase{QString(), 0},
                         TCase{QStringLiteral("9999"), 9999}}) {
    SCOPED_TRACE(C.Price.toStdString());
    // Starting from 777 shows that unreadable text overwrites the stored price with 0 and does not
    // leave the old one in place.
    AdAt(0)->SetRankedCosts(777);
    RowAt(0)->UpdatePriceRanking(C.Price);
    EXPECT_EQ(AdAt(0)->RankedCosts(), C.Stored);
  }
}

TEST_F(RowModel, UpdatePriceRankingShowsThePictureOfTheRating) {
  AddThree();
  struct TCase {
    double Costs;
    QString Market;
    int Rating;
    QString Picture;
  };
  // 10000 asked against the market price: far below is cheap, equal is ok,
  // above is expensive; without a price there is no rating.
  for (const TCase& C : {TCase{10000, QStringLiteral("20.000"), 1, QStringLiteral("price_cheap.png")},
                         TCase{10000, QStringLiteral("10.000"), 2, QStringLiteral("price_ok.png")},
                         TCase{10000, QStringLiteral("5.000"), 3, QStringLiteral("price_expansive.png")},
                         TCase{0, QStringLiteral("5.000"), 0, QString()},
                         TCase{10000, QStringLiteral("keiner"), 0, QString()}}) {
    SCOPED_TRACE(C.Market.toStdString());
    // A stale path is planted first, so the cases with rating 0 prove that the update clears the
    // picture and does not merely skip setting one.
    Obj(2, "PriceCheck")->PicturePath = QStringLiteral("/old.png");
    // The asked price must be in place before the call, because the update picks the picture from
    // it together with the market price.
    AdAt(2)->Costs = C.Costs;
    RowAt(2)->UpdatePriceRanking(C.Market);
    EXPECT_EQ(AdAt(2)->ProfitResult(), C.Rating);
    EXPECT_EQ(Obj(2, "PriceCheck")->PicturePath,
              C.Picture.isEmpty() ? QString() : KTV::Files::GetResourcesDir() + C.Picture);
  }
}

TEST_F(RowModel, UpdateEntryShowsTheDeletedAndChangedPriceState) {
  AddThree();
  // A deleted ad's card is greyed out in both themes; otherwise band, text
  // and changed price take the colours of the list's skin, as when the
  // card was built.
  struct TCase {
    TKTVDataListTheme Theme;
    bool Deleted;
    bool CostsChanged;
    quint32 Header;
    quint32 Text;
    quint32 Price;
  };
  // A changed price wins over the grey of a deleted ad: deleted and changed on dark gives a
  // 0xFF8A8A8A band and 0xFF808080 text, but the price stays 0xFFFF6B6B. The values for ads that
  // are not deleted equal FBaseHeaderColor, FGeneralDataColor and FPriceChangedTextColor of the
  // skin.
  for (const TCase& C : {TCase{pdtLight, true, false, 0xFF8A8A8A, 0xFF808080, 0xFF808080},
                         TCase{pdtLight, true, true, 0xFF8A8A8A, 0xFF808080, 0xFFFF0000},
                         TCase{pdtLight, false, true, 0xFFF5F5F5, 0xFF000000, 0xFFFF0000},
                         TCase{pdtLight, false, false, 0xFFF5F5F5, 0xFF000000, 0xFF000000},
                         TCase{pdtDark, true, false, 0xFF8A8A8A, 0xFF808080, 0xFF808080},
                         TCase{pdtDark, true, true, 0xFF8A8A8A, 0xFF808080, 0xFFFF6B6B},
                         TCase{pdtDark, false, true, 0xFF2E2D2D, 0xFFFFFFFF, 0xFFFF6B6B},
                         TCase{pdtDark, false, false, 0xFF2E2D2D, 0xFFFFFFFF, 0xFFFFFFFF}}) {
    SCOPED_TRACE(testing::Message() << "deleted " << C.Deleted << ", changed " << C.CostsChanged << ", theme "
                                    << C.Theme);
    // The theme is switched before the update, as UpdateEntry takes its colours from the skin the
    // list has at that moment.
    Model.SetTheme(C.Theme);
    // No case expects this colour, so an object the update fails to write shows up at once.
    Obj(1, "BaseHeader")->FillColor = Obj(1, "BaseHeader")->StrokeColor = 0x12345678;
    Obj(1, "PriceData")->TextColor = 0x12345678;
    RowAt(1)->EntryDeleted = C.Deleted;
    RowAt(1)->CostsChanged = C.CostsChanged;
    RowAt(1)->UpdateEntry();
    EXPECT_EQ(Obj(1, "BaseHeader")->FillColor, C.Header);
    EXPECT_EQ(Obj(1, "BaseHeader")->StrokeColor, C.Header);
    EXPECT_EQ(RowAt(1)->Card.TextColor, C.Text);
    EXPECT_EQ(Obj(1, "PriceData")->TextColor, C.Price);
  }
}

TEST_F(RowModel, EachUpdateDrawsExactlyItsRowAgain) {
  AddThree();
  struct TCase {
    const char* Name;
    std::function<void(TKTVDataEntry&)> Update;
  };
  // Wrapping the calls in one signature lets updates with different arguments run through the same
  // checks.
  const TCase Cases[] = {
      {"UpdatePicture", [](TKTVDataEntry& R) { R.UpdatePicture(); }},
      {"UpdateEntry", [](TKTVDataEntry& R) { R.UpdateEntry(); }},
      {"UpdatePhone", [](TKTVDataEntry& R) { R.UpdatePhone(QStringLiteral("0301")); }},
      {"UpdatePriceRanking", [](TKTVDataEntry& R) { R.UpdatePriceRanking(QStringLiteral("1.000")); }},
  };
  for (const TCase& C : Cases) {
    for (int Row = 0; Row < 3; ++Row) {
      SCOPED_TRACE(testing::Message() << C.Name << ", row " << Row);
      std::vector<quint64> Expected = Generations();
      // One row goes up by exactly one and the others keep their counters, so a double draw fails
      // just as a missing one does.
      ++Expected[size_t(Row)];
      // A new spy for each update starts its count at zero; signals from earlier rounds do not mix
      // in.
      QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);
      C.Update(*RowAt(Row));
      EXPECT_EQ(Generations(), Expected);
      ASSERT_EQ(Changed.count(), 1);
      const auto From = Changed[0][0].value<QModelIndex>(), To = Changed[0][1].value<QModelIndex>();
      EXPECT_EQ(From.row(), Row);
      EXPECT_EQ(To.row(), Row);
      // The model must hand out the same counter through GenerationRole that the row itself holds.
      EXPECT_EQ(Model.data(Model.index(Row, 0), TKTVDataListModel::GenerationRole).toULongLong(),
                Expected[size_t(Row)]);
    }
  }
}

TEST_F(RowModel, AMissingCardObjectIsSkippedAndTheCardStillDrawnAgain) {
  // Set before the row is added, so that its card is built without these four objects.
  Painter->LeaveOut = {QStringLiteral("BaseHeader"), QStringLiteral("PriceData"), QStringLiteral("PhoneData"),
                       QStringLiteral("PriceCheck")};
  Model.AddDataEntry(MakeCar(QStringLiteral("x")), dmCars, false);
  TKTVDataEntry* Row = RowAt(0);
  const quint64 Before = Row->Generation();
  Row->EntryDeleted = true;
  Row->UpdateEntry();
  Row->UpdatePhone(QStringLiteral("49"));
  Row->UpdatePriceRanking(QStringLiteral("1.000"));
  // Three updates, three draws: each one counts although the object it would write to is absent.
  EXPECT_EQ(Row->Generation(), Before + 3);
  EXPECT_EQ(Row->Card.TextColor, 0xFF808080u) << "the card's own colour needs no object";
  EXPECT_EQ(AdAt(0)->RankedCosts(), 1000);
}

TEST_F(RowModel, UpdatesOfARowWhoseAdTheListDoesNotFindChangeNothingButThePhone) {
  AddThree();
  // A row model of this list whose ad has no item in it.
  TKTVDataEntry Row;
  // The id "elsewhere" belongs to none of the listed ads "a", "b" and "c", so the list's lookup
  // comes back empty although DataList is set.
  Row.SetCarsData(MakeCar(QStringLiteral("elsewhere")));
  Row.DataList = &Model;
  Row.Card.Height = 100;
  // This row never passes through AddDataEntry, so the test paints the card itself to have objects
  // it can inspect.
  Painter->DoPaint(Row.Card, dmCars, vmKTV, Model, Row, false);
  Row.CarsData()->SetRankedCosts(5);
  Row.EntryDeleted = true;
  const std::vector<quint64> Before = Generations();
  QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);
  Row.UpdateEntry();
  Row.UpdatePicture();
  Row.UpdatePriceRanking(QStringLiteral("12.000"));
  // Three updates have run and the counter is still 0: an ad that is not found stops them before
  // the card, and the price of 5 survives as well.
  EXPECT_EQ(Row.Generation(), 0u);
  EXPECT_EQ(Row.Card.FindByID(QStringLiteral("BaseHeader"))->FillColor, 0xFFF5F5F5u);
  EXPECT_EQ(Row.CarsData()->RankedCosts(), 5);
  // The telephone update does not look the ad up; the listed rows stay as they are.
  Row.UpdatePhone(QStringLiteral("4930"));
  EXPECT_EQ(Row.Card.FindByID(QStringLiteral("PhoneData"))->Text, QStringLiteral("Tel.: +4930"));
  EXPECT_EQ(Row.Generation(), 1u);
  EXPECT_EQ(Generations(), Before);
  EXPECT_EQ(Changed.count(), 0);
  // The same ad id as a listed row: found, so the update goes through.
  Row.CarsData()->IntID = QStringLiteral("b");
  Row.UpdateEntry();
  EXPECT_EQ(Row.Card.FindByID(QStringLiteral("BaseHeader"))->FillColor, 0xFF8A8A8Au);
}

TEST_F(RowModel, ARowWithoutAListChangesNothing) {
  TFakePainter Paint;
  TKTVDataListModel Other;
  // This model only serves DoPaint. Row.DataList stays unset, which is the state under test.
  Other.SetViewMode(vmKTV);
  TKTVDataEntry Row;
  Row.SetCarsData(MakeCar(QStringLiteral("x")));
  Row.Card.Height = 100;
  Paint.DoPaint(Row.Card, dmCars, vmKTV, Other, Row, false);
  Row.EntryDeleted = true;
  Row.UpdateEntry();
  Row.UpdatePhone(QStringLiteral("4930"));
  Row.UpdatePicture();
  Row.UpdatePriceRanking(QStringLiteral("12.000"));
  EXPECT_EQ(Row.Generation(), 0u);
  EXPECT_EQ(Row.Card.FindByID(QStringLiteral("BaseHeader"))->FillColor, 0xFFF5F5F5u);
  // Without a list even the telephone update does nothing, unlike for a row whose list merely
  // fails to find its ad. The text is still the one from painting.
  EXPECT_EQ(Row.Card.FindByID(QStringLiteral("PhoneData"))->Text, QStringLiteral("Tel.: "));
  EXPECT_EQ(Row.CarsData()->RankedCosts(), 0);
}

TEST_F(RowModel, InTheTableNoCardChangesButTheMarketPriceIsStored) {
  AddThree();
  // The cards were built in the card view before this switch, so their old colours and texts can
  // show that the table mode leaves them alone. The spy comes after it and does not count signals
  // of the switch.
  Model.SetViewMode(vmKTVTable);
  const std::vector<quint64> Before = Generations();
  QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);
  RowAt(0)->EntryDeleted = true;
  RowAt(0)->UpdateEntry();
  RowAt(0)->UpdatePhone(QStringLiteral("4930"));
  RowAt(0)->UpdatePicture();
  AdAt(0)->Costs = 10000;
  RowAt(0)->UpdatePriceRanking(QStringLiteral("12.345,5"));
  EXPECT_EQ(AdAt(0)->RankedCosts(), 12345.5);
  EXPECT_EQ(Generations(), Before);
  EXPECT_EQ(Obj(0, "BaseHeader")->FillColor, 0xFFF5F5F5u);
  EXPECT_EQ(Obj(0, "PhoneData")->Text, QStringLiteral("Tel.: "));
  EXPECT_TRUE(Obj(0, "PriceCheck")->PicturePath.isEmpty());
  // The row's values changed for the table's columns: that row alone.
  ASSERT_EQ(Changed.count(), 1);
  EXPECT_EQ(Changed[0][0].value<QModelIndex>().row(), 0);
  // Nor in a search list.
  Model.SetViewMode(vmKTVSearches);
  RowAt(0)->UpdateEntry();
  RowAt(0)->UpdatePhone(QStringLiteral("4930"));
  EXPECT_EQ(Generations(), Before);
}

TEST_F(RowModel, ANewRowCarriesTheListsCaptionsTypeTickAndList) {
  // Type, captions and tick are set before the ad is added, because the row takes them over at
  // that point.
  Model.SetDataType(seTruckBig);
  TKTVDataListLanguage Captions;
  Captions.ABS = QStringLiteral("Antiblockiersystem");
  Model.SetTranslation(Captions);
  Tick = 123456;
  Model.AddDataEntry(MakeAd(seTruckBig), dmCars, false);
  TKTVDataEntry* Row = RowAt(0);
  // Addresses are compared: the row refers to the list's own captions and holds no copy.
  EXPECT_EQ(Row->Translation(), &Model.Translation());
  EXPECT_EQ(Row->DataType, seTruckBig);
  EXPECT_EQ(Row->FAddTime, 123456);
  EXPECT_EQ(Row->DataList, &Model);
  EXPECT_EQ(Row->Tag, 0);
  EXPECT_TRUE(Row->bAfterInit);
  ASSERT_EQ(Row->CheckEntries().Count(), 8);
  EXPECT_EQ(Row->CheckEntries()[0]->Text, QStringLiteral("Antiblockiersystem"));
}

}  // namespace
