// The list model in table mode: the column sets, the cell values computed
// from the ads, the comparers, the sorted insertion, header clicks and the
// selection across updates and sorts. Every model runs under
// QAbstractItemModelTester; the clock and the number format are pinned.

#include "DataListTestSupport.h"
#include "components/base/KTV.DataList.Columns.h"
#include "components/base/KTV.GUI.BitmapContainer.h"
#include "core/KTV.SysUtils.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSignalSpy>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// 2024-05-06 10:00:00, local time.
const TDateTime FixedNow = EncodeDateTime(2024, 5, 6, 10, 0, 0);

// Each test starts from the state SetUp leaves: table mode, the car columns and the sort on the
// date, descending. Most expected row orders build on that sort, so a change to the model's
// starting sort shows up in nearly every test here.
class TableModel : public TListModelTest {
protected:
  void SetUp() override {
    // The base class sets up first. The number format has to be fixed because prices, capacities
    // and other numbers are compared as exact German text, such as "12.345,5 €".
    TListModelTest::SetUp();
    SetDefaultFormatSettings(GermanFormatSettings);
    // The date cells choose between clock time and calendar day by their distance from now, so a
    // running clock would make the expected texts change during the day.
    Model.SetNowSource([] { return FixedNow; });
    Model.SetViewMode(vmKTVTable);
  }
  // The format set in SetUp is a default that reaches beyond this fixture, so it is put back
  // before other tests run.
  void TearDown() override { ResetDefaultFormatSettings(); }

  QString Header(int AColumn) const { return Model.headerData(AColumn, Qt::Horizontal).toString(); }
  // An invalid QVariant also turns into an empty string here. Tests that must tell "no value" from
  // "empty text" call Model.data and check isValid instead.
  QString Cell(int ARow, int AColumn, int ARole = Qt::DisplayRole) const {
    return Model.data(Model.index(ARow, AColumn), ARole).toString();
  }
  // Positions differ between the vehicle types, so tests look a column up by its name in the
  // current set. Call it again after SetDataType.
  int ColumnOf(const QString& AName) const {
    for (int C = 0; C < Model.columnCount(); ++C)
      if (Model.GetColumnName(C) == AName) return C;
    // ADD_FAILURE does not end the test. The caller goes on with -1, which gives an invalid model
    // index and an empty cell text.
    ADD_FAILURE() << "no column " << AName.toStdString();
    return -1;
  }
  // Adds a car built by AFill; answers what AddDataEntry answered.
  int AddCar(const QString& AIntID, const std::function<void(TKFZDataEntry&)>& AFill, int AID = 1) {
    // The date is set before AFill runs, so a test can replace it. Without one, the car would sort
    // below every dated row.
    auto Car = MakeCar(AIntID, AID);
    Car->Date = FixedNow;
    AFill(*Car);
    // The ad is handed over with std::move, so a test that needs it afterwards has to reach it
    // through Model.Items().
    return Model.AddDataEntry(std::move(Car), dmCars, false);
  }
  // Reads the ads in the order of Model.Items(), which makes the result a picture of the current
  // row order.
  QStringList IntIDs() const {
    QStringList Result;
    for (const auto& Item : Model.Items()) Result << Item->TagObject()->CarsData()->IntID;
    return Result;
  }
  QList<double> Prices() const {
    QList<double> Result;
    for (const auto& Item : Model.Items()) Result << Item->TagObject()->CarsData()->Costs;
    return Result;
  }
  // A single car in the table; AFill sets its fields.
  QString CarCell(const QString& AColumn, const std::function<void(TKFZDataEntry&)>& AFill) {
    // Clearing first makes the new car the only row, so row 0 is certain to be it whatever ran
    // before.
    Model.ClearAll();
    AddCar(u"x"_s, AFill);
    return Cell(0, ColumnOf(AColumn));
  }
};

TEST_F(TableModel, EachTypeHasItsColumnSet) {
  const struct {
    TSearchEntryType Type;
    int Count;
  } Cases[] = {{sePKW, 17},    {seTumbril, 11}, {seTruckSmall, 14}, {seTruckBig, 14},
               {seTrailer, 12}, {seTractor, 14}, {seCamper, 13},     {seBike, 14},
               {seFlinkmarkt, 0}};
  // The count is checked twice, on the model and on the column table behind it, so a model that
  // kept the columns of the previous type would fail.
  for (const auto& Case : Cases) {
    Model.SetDataType(Case.Type);
    EXPECT_EQ(Model.columnCount(), Case.Count) << Case.Type;
    EXPECT_EQ(TableColumns(Case.Type).size(), Case.Count) << Case.Type;
    // The type without columns is left out, since the lookups would ask for column 0 and column -1
    // of an empty set.
    if (Case.Count > 0) {
      EXPECT_EQ(Model.GetColumnName(0), u"Börse"_s);
      EXPECT_EQ(Model.GetColumnName(Case.Count - 1), Case.Type == sePKW ? u"Türen"_s : u"Entfernung"_s);
    }
  }
  // Cars are 8 pixels wider than their set says; the others as given.
  EXPECT_EQ(TableColumnWidth(sePKW, 0), 52);
  // With the 8 extra pixels taken off, the set holds 215 for this column and 44 for the first one.
  EXPECT_EQ(TableColumnWidth(sePKW, 2), 223);
  EXPECT_EQ(TableColumnWidth(seBike, 0), 44);
  EXPECT_EQ(TableColumnWidth(seBike, 7), 70);
  // ClassFieldsReachTheirColumns reads the payload through this fixed index 11, so moving the
  // column means changing both tests.
  EXPECT_EQ(TableColumns(seTruckBig)[11].Name, u"Nutzlast"_s);
  EXPECT_FALSE(TableColumns(seTruckBig)[11].Grayed);
  EXPECT_TRUE(TableColumns(seTumbril)[9].Grayed);
  EXPECT_EQ(TableColumns(seCamper)[7].Name, u"KM"_s);
  EXPECT_EQ(TableColumns(sePKW)[16].Name, u"Türen"_s);
}

TEST_F(TableModel, OnlyTheCarTableStartsWithTheArrowOnTheDate) {
  EXPECT_EQ(Header(1), u"Datum  ▼"_s);
  EXPECT_EQ(Header(3), u"Preis"_s);
  EXPECT_EQ(Model.SortColumn(), 1);
  EXPECT_EQ(Model.SortDirection(), sdDescending);
  // The new type is sorted by the same column, but its header carries no arrow. The header text
  // alone therefore does not tell which column is sorted.
  Model.SetDataType(seTumbril);
  EXPECT_EQ(Header(1), u"Datum"_s);
  EXPECT_EQ(Model.SortColumn(), 1);
  // A rebuilt table starts again at the date, descending.
  Model.SetDataType(sePKW);
  // The click moves the sort to the price. Setting the view mode again, although it is already
  // table mode, rebuilds the table and drops that sort together with its arrow.
  Model.DoColumnClick(3);
  Model.SetViewMode(vmKTVTable);
  EXPECT_EQ(Model.SortColumn(), 1);
  EXPECT_EQ(Model.SortDirection(), sdDescending);
  EXPECT_EQ(Header(3), u"Preis"_s);
}

TEST_F(TableModel, CellTexts) {
  // Dates count in days, so 25.0 / 24 is 25 hours. From 10:00 on 6 May that leads to 5 May, shown
  // as "05.05". 23 hours and 59 minutes back is 10:01 on the day before, still shown as a time.
  // Exactly one day ahead already gives the date "05.07". A zero capacity, emission class or door
  // count leaves the cell empty, while a zero price or distance is written out.
  const struct {
    const char* Column;
    std::function<void(TKFZDataEntry&)> Fill;
    QString Expected;
  } Cases[] = {
      // Month first; a day or more away either way.
      {"Datum", [](TKFZDataEntry& C) { C.Date = FixedNow - 25.0 / 24; }, u"05.05"_s},
      {"Datum", [](TKFZDataEntry& C) { C.Date = FixedNow - (23 * 60 + 59) / 1440.0; }, u"10:01"_s},
      {"Datum", [](TKFZDataEntry& C) { C.Date = FixedNow + 1.0; }, u"05.07"_s},
      {"Datum", [](TKFZDataEntry& C) { C.Date = EncodeDateTime(2024, 5, 6, 14, 7, 0); }, u"14:07"_s},
      {"Preis", [](TKFZDataEntry& C) { C.Costs = 12345.5; }, u"12.345,5 €"_s},
      {"Preis", [](TKFZDataEntry& C) { C.Costs = 0; }, u"0 €"_s},
      {"Hubraum", [](TKFZDataEntry& C) { C.CubicCapacity = 1998; }, u"1998 ccm"_s},
      {"Hubraum", [](TKFZDataEntry& C) { C.CubicCapacity = 1598.5; }, u"1598,5 ccm"_s},
      {"Hubraum", [](TKFZDataEntry& C) { C.CubicCapacity = 0; }, u""_s},
      {"Schadstoffklasse", [](TKFZDataEntry& C) { C.EmissionClass = 6; }, u"EUR 6"_s},
      {"Schadstoffklasse", [](TKFZDataEntry& C) { C.EmissionClass = 0; }, u""_s},
      {"Türen", [](TKFZDataEntry& C) { C.Doors = 0; }, u""_s},
      {"Türen", [](TKFZDataEntry& C) { C.Doors = 5; }, u"5"_s},
      {"Entfernung", [](TKFZDataEntry& C) { C.Distance = 0; }, u"0 km"_s},
      {"Entfernung", [](TKFZDataEntry& C) { C.Distance = 42; }, u"42 km"_s},
      {"KM", [](TKFZDataEntry& C) { C.Kilometer = u"125.000 km"_s; }, u"125.000 km"_s},
      {"Aufbau", [](TKFZDataEntry& C) { C.Build = u"Kombi"_s; }, u"Kombi"_s},
      {"EZ", [](TKFZDataEntry& C) { C.ConstructionYear = u"03/2015"_s; }, u"03/2015"_s},
      {"PLZ", [](TKFZDataEntry& C) { C.Postalcode = u"10115"_s; }, u"10115"_s},
      {"Fahrzeug", [](TKFZDataEntry& C) { C.CarLabel = u"VW Golf"_s; }, u"VW Golf"_s},
      // Colour emoji (joined, skin-toned, flags, keycaps) as they are written.
      {"Fahrzeug", [](TKFZDataEntry& C) { C.CarLabel = u"🚗 Golf 👨‍👩‍👧 👍🏽 🇩🇪 1️⃣ ✨"_s; },
       u"🚗 Golf 👨‍👩‍👧 👍🏽 🇩🇪 1️⃣ ✨"_s},
      {"Anb.", [](TKFZDataEntry& C) { C.Offeror = ofPrivate; }, u"Privat"_s},
      {"Anb.", [](TKFZDataEntry& C) { C.Offeror = ofAll; }, u""_s},
  };
  // CarCell empties the model for each case, so no case sees the fields of the one before.
  for (const auto& Case : Cases)
    EXPECT_EQ(CarCell(QString::fromUtf8(Case.Column), Case.Fill), Case.Expected) << Case.Column;
  // The marketplace without a logo shows a real name, not nothing.
  auto Probe = MakeCar(u"p"_s);
  Probe->Marketplace = mpAutobild;
  // Without this check the comparison below would also pass if both sides were empty.
  EXPECT_FALSE(Probe->GetPlatformAsString().isEmpty());
  EXPECT_EQ(CarCell(u"Börse"_s, [](TKFZDataEntry& C) { C.Marketplace = mpAutobild; }), Probe->GetPlatformAsString());
}

TEST_F(TableModel, ClassFieldsReachTheirColumns) {
  // Trucks show their gross weight as payload; motorcycles their capacity text.
  Model.SetDataType(seTruckBig);
  auto Truck = MakeAd(seTruckBig);
  // static_cast checks nothing at run time. It relies on MakeAd building the class that belongs to
  // the type passed to it, here and for the two types below.
  static_cast<TTruckBigDataEntry&>(*Truck).TotalWeight = u"18.000 kg"_s;
  Model.AddDataEntry(std::move(Truck), dmCars, false);
  EXPECT_EQ(Cell(0, 11), u"18.000 kg"_s);
  // The truck is removed before the columns change, so row 0 below is the motorcycle.
  Model.ClearAll();

  Model.SetDataType(seBike);
  auto Bike = MakeAd(seBike);
  static_cast<TBikeDataEntry&>(*Bike).CA = u"998"_s;
  static_cast<TBikeDataEntry&>(*Bike).IsCrashCar = true;
  Model.AddDataEntry(std::move(Bike), dmCars, false);
  EXPECT_EQ(Cell(0, ColumnOf(u"Hubraum"_s)), u"998"_s);
  // The crash flag reaches the view as a check state, not as text, so Cell would not show it.
  EXPECT_EQ(Model.data(Model.index(0, ColumnOf(u"Unfall"_s)), Qt::CheckStateRole).toInt(), int(Qt::Checked));
  Model.ClearAll();

  Model.SetDataType(seTumbril);
  auto Tumbril = MakeAd(seTumbril);
  static_cast<TTumbrilDataEntry&>(*Tumbril).Cargo = u"750"_s;
  static_cast<TTumbrilDataEntry&>(*Tumbril).Axes = u"2"_s;
  Model.AddDataEntry(std::move(Tumbril), dmCars, false);
  EXPECT_EQ(Cell(0, ColumnOf(u"Nutzlast"_s)), u"750"_s);
  EXPECT_EQ(Cell(0, ColumnOf(u"Achsen"_s)), u"2"_s);
}

TEST_F(TableModel, LogosIconsColoursAndFonts) {
  TBitmapContainer Pictures;
  QImage Logo(10, 10, QImage::Format_ARGB32);
  Logo.fill(Qt::red);
  // The model finds pictures by these names: "mobile" serves the marketplace mpMobile and
  // "list_private" the private offeror. No picture for dealers is added, which the fallback check
  // further down depends on.
  Pictures.Add(u"mobile"_s, Logo);
  Pictures.Add(u"list_private"_s, Logo);
  AddCar(u"a"_s, [](TKFZDataEntry& C) {
    C.Marketplace = mpMobile;
    C.Offeror = ofPrivate;
    C.Costs = 5;
  });
  // Without container: the texts.
  EXPECT_FALSE(Cell(0, 0).isEmpty());
  EXPECT_EQ(Cell(0, 4), u"Privat"_s);
  EXPECT_FALSE(Model.data(Model.index(0, 0), Qt::DecorationRole).isValid());
  Model.BitmapContainerList = &Pictures;
  EXPECT_EQ(Model.data(Model.index(0, 0), Qt::DecorationRole).value<QImage>(), Logo);
  EXPECT_EQ(Model.data(Model.index(0, 4), Qt::DecorationRole).value<QImage>(), Logo);
  // A cell with a picture gives up its text, so the logo and the name are not both drawn.
  EXPECT_EQ(Cell(0, 0), u""_s);
  // A dealer's icon is missing from the container: its text instead.
  Model.Items()[0]->TagObject()->CarsData()->Offeror = ofDealer;
  EXPECT_FALSE(Model.data(Model.index(0, 4), Qt::DecorationRole).isValid());
  EXPECT_EQ(Cell(0, 4), Model.Items()[0]->TagObject()->CarsData()->GetOfforerAsString());
  EXPECT_FALSE(Cell(0, 4).isEmpty());

  // Greyed columns and the price are dimmer than the other values, in the
  // colours of the list's theme.
  EXPECT_EQ(Model.data(Model.index(0, 1), Qt::ForegroundRole).value<QColor>().rgba(), 0xFF595959u);
  EXPECT_EQ(Model.data(Model.index(0, 3), Qt::ForegroundRole).value<QColor>().rgba(), 0xFF505050u);
  Model.SetTheme(pdtDark);
  EXPECT_EQ(Model.data(Model.index(0, 1), Qt::ForegroundRole).value<QColor>().rgba(), 0xFF8F8F8Fu);
  EXPECT_EQ(Model.data(Model.index(0, 3), Qt::ForegroundRole).value<QColor>().rgba(), 0xFFA9A9A9u);
  Model.SetTheme(pdtLight);
  // An ordinary column answers with an invalid value, which leaves the text colour to the view.
  EXPECT_FALSE(Model.data(Model.index(0, 2), Qt::ForegroundRole).isValid());
  EXPECT_TRUE(Model.data(Model.index(0, 3), Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(Model.data(Model.index(0, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
  EXPECT_EQ(Model.data(Model.index(0, 12), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  // The check box column must return no display value at all. An empty string would be a valid
  // QVariant and fail here.
  EXPECT_FALSE(Model.data(Model.index(0, 12), Qt::DisplayRole).isValid());
}

TEST_F(TableModel, Comparers) {
  auto Compare = [](TSearchEntryType AType, const QString& AColumn, const std::function<void(TKFZDataEntry&)>& ALeft,
                    const std::function<void(TKFZDataEntry&)>& ARight) {
    // Both entries start with default values and get just the field under test, so the result
    // cannot come from another difference.
    TKFZDataEntry L, R;
    ALeft(L);
    ARight(R);
    return TableCompare(L, R, AType, TableColumnKind(AColumn));
  };
  // The result is the ascending order: -1 puts the left ad first. Names compare without regard to
  // case and with "ä" before "Z". Mileage and postal code compare by their digits: "125.000 km"
  // counts as 125000 and beats 99000, although "1" sorts before "9" as text. Text without digits
  // counts as 0, so "KM" equals "0" and comes before "1". The date case differs by one
  // millisecond, 1 / 86400000 of a day.
  const struct {
    const char* Column;
    std::function<void(TKFZDataEntry&)> Left, Right;
    int Expected;
  } Cases[] = {
      {"Fahrzeug", [](auto& C) { C.CarLabel = u"äpfel"_s; }, [](auto& C) { C.CarLabel = u"Zebra"_s; }, -1},
      {"Fahrzeug", [](auto& C) { C.CarLabel = u"Zebra"_s; }, [](auto& C) { C.CarLabel = u"äpfel"_s; }, 1},
      {"Fahrzeug", [](auto& C) { C.CarLabel = u"golf"_s; }, [](auto& C) { C.CarLabel = u"GOLF"_s; }, 0},
      {"Farbe", [](auto& C) { C.Color = u""_s; }, [](auto& C) { C.Color = u"!"_s; }, -1},
      {"KM", [](auto& C) { C.Kilometer = u"125.000 km"_s; }, [](auto& C) { C.Kilometer = u"99.000 km"_s; }, 1},
      {"KM", [](auto& C) { C.Kilometer = u"KM"_s; }, [](auto& C) { C.Kilometer = u"0"_s; }, 0},
      {"KM", [](auto& C) { C.Kilometer = u"KM"_s; }, [](auto& C) { C.Kilometer = u"1"_s; }, -1},
      {"PLZ", [](auto& C) { C.Postalcode = u"01067"_s; }, [](auto& C) { C.Postalcode = u"9999"_s; }, -1},
      {"EZ", [](auto& C) { C.ConstructionYear = u"2001"_s; }, [](auto& C) { C.ConstructionYear = u"2020"_s; }, 0},
      {"Unfall", [](auto& C) { C.IsCrashCar = false; }, [](auto& C) { C.IsCrashCar = true; }, -1},
      {"Unfall", [](auto& C) { C.IsCrashCar = true; }, [](auto& C) { C.IsCrashCar = false; }, 1},
      {"Preis", [](auto& C) { C.Costs = 0; }, [](auto& C) { C.Costs = 0.5; }, -1},
      {"Preis", [](auto& C) { C.Costs = 1000; }, [](auto& C) { C.Costs = 1000; }, 0},
      {"Datum", [](auto& C) { C.Date = FixedNow; }, [](auto& C) { C.Date = FixedNow + 1.0 / 86400000; }, -1},
      {"Hubraum", [](auto& C) { C.CubicCapacity = 1598.5; }, [](auto& C) { C.CubicCapacity = 1598; }, 1},
      {"Türen", [](auto& C) { C.Doors = 3; }, [](auto& C) { C.Doors = 5; }, -1},
      {"Schadstoffklasse", [](auto& C) { C.EmissionClass = 6; }, [](auto& C) { C.EmissionClass = 4; }, 1},
      {"Entfernung", [](auto& C) { C.Distance = 7; }, [](auto& C) { C.Distance = 70; }, -1},
      {"Börse", [](auto& C) { C.Marketplace = mpEbay; }, [](auto& C) { C.Marketplace = mpMobile; }, 1},
      {"Anb.", [](auto& C) { C.Offeror = ofPrivate; }, [](auto& C) { C.Offeror = ofDealer; }, -1},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Compare(sePKW, QString::fromUtf8(Case.Column), Case.Left, Case.Right), Case.Expected) << Case.Column;

  // The motorcycle's capacity compares by its digits, not as text.
  TBikeDataEntry B1, B2;
  // The digits give 1200 against 998. A text comparison would see "1" before "9" and answer -1.
  B1.CA = u"1.200"_s;
  B2.CA = u"998"_s;
  EXPECT_EQ(TableCompare(B1, B2, seBike, ckCapacity), 1);
}

TEST_F(TableModel, SortedInsertion) {
  auto NewCar = [](double ACosts, TDateTime ADate) {
    auto Car = MakeCar(u"n"_s);
    Car->Costs = ACosts;
    Car->Date = ADate;
    return Car;
  };
  // The index is asked with a plain pointer, so the ad stays with the caller. The temporary lives
  // until the end of the full expression, long enough for the call.
  EXPECT_EQ(Model.GetSortedInsertIndex(NewCar(1, FixedNow).get()), 0) << "empty table";
  // Date descending: newest first.
  for (int I = 0; I < 4; ++I) AddCar(QString::number(I), [I](auto& C) { C.Date = FixedNow - I; });
  EXPECT_EQ(IntIDs(), QStringList({"0", "1", "2", "3"}));
  EXPECT_EQ(Model.GetSortedInsertIndex(NewCar(1, FixedNow + 1).get()), 0) << "newer than all";
  EXPECT_EQ(Model.GetSortedInsertIndex(NewCar(1, FixedNow - 10).get()), 4) << "older than all";
  // An equal ad goes before the row it equals, not behind it.
  EXPECT_EQ(Model.GetSortedInsertIndex(NewCar(1, FixedNow - 2).get()), 2) << "equal to row 2";
  // A day and a half back lies between row 1 (one day) and row 2 (two days), so the new ad takes
  // index 2.
  EXPECT_EQ(Model.GetSortedInsertIndex(NewCar(1, FixedNow - 1.5).get()), 2);
  EXPECT_EQ(Model.GetSortedInsertIndex(nullptr), 0);

  // Price ascending.
  Model.ClearAll();
  Model.DoColumnClick(3);  // price, keeps descending
  Model.DoColumnClick(3);  // ascending
  // This has to stop the test, since the orders below mean nothing if the clicks left another
  // direction.
  ASSERT_EQ(Model.SortDirection(), sdAscending);
  // The prices arrive unsorted on purpose. After 7000, the 1000 goes to row 0, then 5000 and 3000
  // each go to row 1.
  for (double P : {7000.0, 1000.0, 5000.0, 3000.0}) AddCar(u"p"_s, [P](auto& C) { C.Costs = P; });
  EXPECT_EQ(Prices(), QList<double>({1000, 3000, 5000, 7000}));
  EXPECT_EQ(Model.GetSortedInsertIndex(NewCar(5000, 0).get()), 2);
  EXPECT_EQ(Model.GetSortedInsertIndex(NewCar(8000, 0).get()), 4);
  EXPECT_EQ(Model.GetSortedInsertIndex(NewCar(0, 0).get()), 0);

  // Price descending.
  Model.ClearAll();
  // ClearAll removes the rows but keeps the sort, so one more click on the same column is enough
  // to turn it round.
  Model.DoColumnClick(3);
  ASSERT_EQ(Model.SortDirection(), sdDescending);
  for (double P : {3000.0, 7000.0, 5000.0}) AddCar(u"p"_s, [P](auto& C) { C.Costs = P; });
  EXPECT_EQ(Prices(), QList<double>({7000, 5000, 3000}));
  // 4000 belongs between 5000 in row 1 and 3000 in row 2, hence index 2.
  EXPECT_EQ(Model.GetSortedInsertIndex(NewCar(4000, 0).get()), 2);
  EXPECT_EQ(Model.GetSortedInsertIndex(NewCar(9000, 0).get()), 0);
  EXPECT_EQ(Model.GetSortedInsertIndex(NewCar(1000, 0).get()), 3);
}

TEST_F(TableModel, AddDataEntryAnswersZeroAndRaisesNoListChange) {
  QSignalSpy Changed(&Model, &TKTVDataListModel::OnListChanged);
  // The dates run from two days before FixedNow to two days after it, so each ad sorts above the
  // previous ones.
  for (int I = 0; I < 5; ++I)
    EXPECT_EQ(AddCar(QString::number(I), [I](auto& C) { C.Date = FixedNow - 2 + I; }), 0) << I;
  // Each new ad is newer than the others: it went to the top.
  EXPECT_EQ(IntIDs(), QStringList({"4", "3", "2", "1", "0"}));
  EXPECT_EQ(Changed.count(), 0);
  auto Ranked = MakeCar(u"r"_s, 1, 77);
  // This ad has no date and ends up in row 5, yet the answer is still 0. The return value must not
  // be taken for the row of the new ad.
  EXPECT_EQ(Model.AddDataEntry(std::move(Ranked), dmCars, false), 0);
  EXPECT_EQ(Model.VehicleHash().value(77), u"r"_s);
  // The count is taken just before the call, so ads freed earlier do not matter.
  const int FreedBefore = FreedCount();
  EXPECT_EQ(Model.AddDataEntry(MakeCar(u"neg"_s, -1), dmCars, false), 0);
  EXPECT_EQ(Model.rowCount(), 6);
  EXPECT_EQ(FreedCount(), FreedBefore + 1) << "the ad with a negative ID is freed";
  // An empty ID matches no row and gives -1, the answer for "not found".
  EXPECT_EQ(Model.GetNodeByIntID(u""_s), -1);
  EXPECT_EQ(Model.GetNodeByIntID(u"2"_s), 2);
  EXPECT_EQ(Model.GetNodeByIntID(u"r"_s), 5) << "no date: older than every row";
  Model.BeginUpdate();
  AddCar(u"u"_s, [](auto&) {});
  AddCar(u"v"_s, [](auto&) {});
  // Only the ads added since BeginUpdate count: two, although six rows were there before.
  EXPECT_EQ(Model.AddCount(), 2);
  Model.EndUpdate();
}

TEST_F(TableModel, HeaderClicksSortAndMoveTheArrow) {
  for (int I = 0; I < 4; ++I)
    AddCar(QString::number(I), [I](auto& C) {
      C.Date = FixedNow - I;
      // The prices follow neither the order of the dates nor its reverse, so a price sort cannot
      // pass by leaving the rows as they were.
      C.Costs = (I * 7 % 4) * 1000;  // 0, 3000, 2000, 1000
    });
  QSignalSpy Headers(&Model, &QAbstractItemModel::headerDataChanged);
  Model.DoColumnClick(1);
  EXPECT_EQ(Header(1), u"Datum  ▲"_s);
  EXPECT_EQ(IntIDs(), QStringList({"3", "2", "1", "0"})) << "dates ascending";
  // A click on another column takes over the current direction, here ascending. Only a click on
  // the column already sorted turns it round.
  Model.DoColumnClick(3);
  EXPECT_EQ(Header(3), u"Preis  ▲"_s);
  EXPECT_EQ(Header(1), u"Datum"_s);
  EXPECT_EQ(Prices(), QList<double>({0, 1000, 2000, 3000}));
  Model.DoColumnClick(3);
  EXPECT_EQ(Header(3), u"Preis  ▼"_s);
  EXPECT_EQ(Prices(), QList<double>({3000, 2000, 1000, 0}));
  // One signal per click, also for the second one, which changed the texts of two headers.
  EXPECT_EQ(Headers.count(), 3);
}

TEST_F(TableModel, SelectionKeepsItsRowAcrossUpdatesAndSorts) {
  for (int I = 0; I < 6; ++I)
    AddCar(QString::number(I), [I](auto& C) {
      C.Date = FixedNow - I;
      C.Costs = 100 * (6 - I);
    });
  Model.SetItemIndex(3);
  // Two ads newer than all go before the selected row.
  Model.BeginUpdate();
  AddCar(u"n1"_s, [](auto& C) { C.Date = FixedNow + 1; });
  AddCar(u"n2"_s, [](auto& C) { C.Date = FixedNow + 2; });
  Model.EndUpdate();
  // The selection follows its ad: row 3 plus the two rows inserted above it gives 5.
  EXPECT_EQ(Model.ItemIndex(), 5);
  EXPECT_EQ(Model.SelectedItem()->CarsData()->IntID, u"3"_s);

  // Two older than all go after it.
  Model.SetItemIndex(3);
  // The rows now read n2, n1, 0, 1 and so on, so row 3 holds ad "1". Its ID is kept because the
  // index alone could not show whether the ad changed.
  const QString Selected = Model.SelectedItem()->CarsData()->IntID;
  Model.BeginUpdate();
  AddCar(u"o1"_s, [](auto& C) { C.Date = FixedNow - 20; });
  AddCar(u"o2"_s, [](auto& C) { C.Date = FixedNow - 21; });
  Model.EndUpdate();
  EXPECT_EQ(Model.ItemIndex(), 3);
  EXPECT_EQ(Model.SelectedItem()->CarsData()->IntID, Selected);

  // A sort keeps the row index, not the ad.
  QSignalSpy Layout(&Model, &QAbstractItemModel::layoutChanged);
  // This turns the date sort to ascending. The rows become o2, o1, 5, 4 and so on, so row 3 now
  // holds ad "4" instead of "1".
  Model.DoColumnClick(1);
  EXPECT_EQ(Layout.count(), 1);
  EXPECT_EQ(Model.ItemIndex(), 3);
  EXPECT_NE(Model.SelectedItem()->CarsData()->IntID, Selected);
}

}  // namespace
