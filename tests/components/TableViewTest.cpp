// The table page of the list control: the table over the list's model with
// its columns, colours and options, the detail card of the selected row,
// OnClick and OnDblClick, view switches that keep the selected row, and
// pictures of a car table in both themes.

#include "CardListTestSupport.h"
#include "components/base/KTV.DataList.Columns.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>

namespace {

void AddTableShotCars(TKTVDataList& AList) {
  // One title with colour emoji, longer than its column.
  const char* Labels[] = {"Volkswagen Golf VII 1.4 TSI Highline BlueMotion Technology", "BMW 320d Touring",
                          "Opel Astra 🚗🔥🔥 Sports Tourer ✨ Kombi 👍🏽 💰💰 Scheckheft 🇩🇪", "Audi A4 Avant 2.0 TDI quattro",
                          "Skoda Fabia"};
  for (int I = 0; I < 5; ++I) {
    auto Ad = ListCar(I + 1, QString::fromUtf8(Labels[I]));
    auto* Car = static_cast<TKFZDataEntry*>(Ad.get());
    Car->CubicCapacity = 1398 + 200 * I;
    Car->EmissionClass = 6;
    Car->Doors = 5;
    Car->IsCrashCar = I == 3;
    Ad->Date = EncodeDateTime(2024, 5, 6, 9, 10 * I, 0) - (I >= 3 ? 2 : 0);
    AList.AddDataEntry(std::move(Ad), dmCars, false);
  }
}

class TableView : public TCardListTest {
protected:
  void SetUp() override {
    TCardListTest::SetUp();
    SetDefaultFormatSettings(GermanFormatSettings);
  }
  void TearDown() override {
    ResetDefaultFormatSettings();
    TCardListTest::TearDown();
  }
  // A car table with ACount ads (ids 1 .. ACount), shown.
  void MakeTable(int ACount) {
    List->SetShowDate(true);
    List->SetViewMode(vmKTVTable);
    for (int I = 1; I <= ACount; ++I) List->AddDataEntry(ListCar(I), dmCars, false);
    Show();
  }
  TKTVDataListTable& Table() const { return *List->TableView(); }
  // Clicks the middle of the table's row ARow.
  void ClickRow(int ARow) {
    const QRect R = Table().visualRect(List->Model().index(ARow, 2));
    QTest::mouseClick(Table().viewport(), Qt::LeftButton, Qt::NoModifier, R.center());
  }
};

TEST_F(TableView, TheTableIsBuiltWithTheTypesColumnsAndOptions) {
  MakeTable(3);
  ASSERT_NE(List->TableView(), nullptr);
  EXPECT_EQ(List->CardView(), nullptr);
  EXPECT_EQ(Table().model(), &List->Model());
  EXPECT_EQ(Table().model()->columnCount(), 17);
  // The designed widths, widened only where the header with its sort arrow
  // would be cut ("Börse  ▼" needs more than 52 pixels, "Fahrzeug" fits).
  EXPECT_EQ(Table().columnWidth(0), std::max(52, Table().ColumnWidthNeeded(0)));
  EXPECT_EQ(Table().columnWidth(2), 223);
  EXPECT_EQ(Table().model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Datum  ▼"));
  EXPECT_TRUE(Table().alternatingRowColors());
  EXPECT_FALSE(Table().isSortingEnabled());
  EXPECT_FALSE(Table().horizontalHeader()->isSortIndicatorShown());
  EXPECT_FALSE(Table().horizontalHeader()->sectionsMovable());
  EXPECT_TRUE(Table().horizontalHeader()->isVisible());
  EXPECT_FALSE(Table().verticalHeader()->isVisible());
  EXPECT_EQ(Table().selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(Table().selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(Table().rowHeight(0), 19);
  EXPECT_EQ(Table().palette().color(QPalette::Base).rgba(), 0xFFD3D3D3u);
  // The detail card sits under the table, 100 pixels high.
  ASSERT_NE(List->DetailCard(), nullptr);
  EXPECT_EQ(List->DetailCard()->height(), 100);
  EXPECT_GE(List->DetailCard()->geometry().top(), Table().geometry().bottom());
  EXPECT_EQ(List->GetTableBounds().height(), List->height() - 100);
  // Newest first: ListCar dates grow with the id.
  EXPECT_EQ(Row(0)->CarsData()->ID, 3);
}

TEST_F(TableView, HeaderClickSortsThroughTheModel) {
  MakeTable(4);
  const QHeaderView* Header = Table().horizontalHeader();
  const int X = Header->sectionViewportPosition(3) + Header->sectionSize(3) / 2;
  QTest::mouseClick(Header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(X, Header->height() / 2));
  EXPECT_EQ(List->Model().headerData(3, Qt::Horizontal).toString(), QStringLiteral("Preis  ▼"));
  EXPECT_EQ(List->Model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Datum"));
  EXPECT_EQ(Row(0)->CarsData()->Costs, 9000 + 4 * 250);
  EXPECT_EQ(Row(3)->CarsData()->Costs, 9000 + 1 * 250);
}

TEST_F(TableView, SelectingARowShowsItsCardAndRaisesOnClickOnce) {
  MakeTable(10);
  int Clicks = 0;
  TRowSender Last;
  QObject::connect(List.get(), &TKTVDataList::OnClick, List.get(), [&](TRowSender S) {
    ++Clicks;
    Last = S;
  });
  ClickRow(4);
  EXPECT_EQ(List->ItemIndex(), 4);
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(Last.List, List.get());
  EXPECT_EQ(Last.Row, Row(4));
  TKTVDataListView* Detail = List->DetailCard();
  ASSERT_EQ(Detail->ListModel().rowCount(), 1);
  EXPECT_EQ(Detail->ListModel().Items()[0]->TagObject()->CarsData(), Row(4)->CarsData());
  EXPECT_FALSE(Detail->ListModel().Items()[0]->TagObject()->OwnsCarsData());
  // The same row again: nothing.
  ClickRow(4);
  List->DoTableSelectionChange();
  EXPECT_EQ(Clicks, 1);
  // Deleting the shown row empties the detail card.
  List->DoDeleteRow(4);
  EXPECT_EQ(Detail->ListModel().rowCount(), 0);
  EXPECT_EQ(List->Model().DetailEntry(), nullptr);
  EXPECT_EQ(List->Items().Count(), 9);
  ClickRow(2);
  EXPECT_EQ(Detail->ListModel().rowCount(), 1);
  List->ClearAll();
  EXPECT_EQ(Detail->ListModel().rowCount(), 0);
}

TEST_F(TableView, DoubleClickRaisesOnDblClick) {
  MakeTable(3);
  int DoubleClicks = 0;
  TRowSender Last;
  QObject::connect(List.get(), &TKTVDataList::OnDblClick, List.get(), [&](TRowSender S) {
    ++DoubleClicks;
    Last = S;
  });
  const QRect R = Table().visualRect(List->Model().index(1, 2));
  // What the window system sends: press, release, double click, release.
  QWidget* Port = Table().viewport();
  for (const QEvent::Type T : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                               QEvent::MouseButtonRelease}) {
    QMouseEvent E(T, R.center(), Port->mapToGlobal(R.center()), Qt::LeftButton,
                  T == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Port, &E);
  }
  EXPECT_EQ(DoubleClicks, 1);
  EXPECT_EQ(Last.List, List.get());
  EXPECT_EQ(Last.Row, Row(1));
}

TEST_F(TableView, ViewSwitchesKeepTheSelectedRow) {
  MakeCarList(10);
  List->SetItemIndex(6);
  List->SetViewMode(vmKTVTable);
  EXPECT_EQ(List->ItemIndex(), 6);
  EXPECT_EQ(Table().SelectedRow(), 6);
  ClickRow(2);
  EXPECT_EQ(List->ItemIndex(), 2);
  List->SetViewMode(vmKTV);
  EXPECT_EQ(List->ItemIndex(), 2);
  EXPECT_TRUE(List->CardView()->selectionModel()->isRowSelected(2, QModelIndex()));
}

TEST_F(TableView, AnUpdateKeepsTheSelectionOnItsRow) {
  MakeTable(6);
  ClickRow(3);
  TDataEntry* Selected = Row(3)->CarsData();
  List->BeginUpdate();
  for (int I = 20; I < 22; ++I) List->AddDataEntry(ListCar(I), dmCars, false);  // newer: to the top
  List->EndUpdate();
  EXPECT_EQ(List->ItemIndex(), 5);
  EXPECT_EQ(Table().SelectedRow(), 5);
  EXPECT_EQ(Row(5)->CarsData(), Selected);
}

TEST_F(TableView, CarTableInBothThemes) {
  TBitmapContainer Logos;
  QImage Logo(36, 14, QImage::Format_ARGB32);
  Logo.fill(0xFFE8590C);
  Logos.Add(QStringLiteral("mobile"), Logo);
  for (const TKTVDataListTheme Theme : {pdtLight, pdtDark}) {
    List = std::make_unique<TKTVDataList>();
    List->resize(1100, 320);
    List->SetBitmapContainer(&Icons);
    List->SetBitmapContainerList(&Logos);
    List->SetTheme(Theme);
    List->SetShowDate(true);
    List->SetViewMode(vmKTVTable);
    List->Model().SetNowSource([] { return EncodeDateTime(2024, 5, 6, 10, 0, 0); });
    AddTableShotCars(*List);
    Show();
    List->SetItemIndex(1);
    QApplication::processEvents();
    const QImage Shot = List->grab().toImage();
    TScreenshot::Save(*List, Theme == pdtDark ? QStringLiteral("dark") : QStringLiteral("light"));
    EXPECT_EQ(Table().palette().color(QPalette::Base).rgba(), Theme == pdtDark ? 0xFF1E1E1Eu : 0xFFD3D3D3u);
    // The detail card paints with the list's skin: dark data text on the dark
    // card would be unreadable.
    ASSERT_NE(List->DetailCard(), nullptr);
    EXPECT_EQ(List->DetailCard()->ListModel().Theme(), Theme);
    // The logo of a mobile ad is drawn in the first column of its row.
    int LogoRow = -1;
    for (int R = 0; R < List->Items().Count(); ++R)
      if (Row(R)->CarsData()->Marketplace == mpMobile) LogoRow = R;
    ASSERT_NE(LogoRow, -1);
    const QRect Cell = Table().visualRect(List->Model().index(LogoRow, 0));
    const QImage Part = Shot.copy(QRect(Table().viewport()->mapTo(List.get(), Cell.topLeft()), Cell.size()));
    bool HasLogo = false;
    for (int Y = 0; Y < Part.height() && !HasLogo; ++Y)
      for (int X = 0; X < Part.width() && !HasLogo; ++X) HasLogo = (Part.pixel(X, Y) | 0xFF000000) == 0xFFE8590Cu;
    EXPECT_TRUE(HasLogo);
    // The title with emoji shows them in their colours (not as boxes or
    // grey glyphs), in its own cell: the title is cut before the column's
    // end.
    int EmojiRow = -1;
    for (int R = 0; R < List->Items().Count(); ++R)
      if (Row(R)->CarsData()->CarLabel.contains(QStringLiteral("🚗"))) EmojiRow = R;
    ASSERT_NE(EmojiRow, -1);
    ASSERT_NE(EmojiRow, 1) << "the selected row's band is coloured itself";
    const QRect Title = Table().visualRect(List->Model().index(EmojiRow, 2));
    const QImage TitleCell = Shot.copy(QRect(Table().viewport()->mapTo(List.get(), Title.topLeft()), Title.size()));
    int Coloured = 0;
    for (int Y = 0; Y < TitleCell.height(); ++Y)
      for (int X = 0; X < TitleCell.width(); ++X)
        Coloured += QColor::fromRgb(TitleCell.pixel(X, Y)).hsvSaturation() > 120;
    EXPECT_GT(Coloured, 20) << "no colour emoji in the title's cell";
  }
}

}  // namespace

namespace {

TEST(FitPicture, APictureShrinksToItsCellKeepingItsProportions) {
  const QRect Cell(0, 0, 52, 19);  // room 48 x 15
  struct TCase {
    QSize Picture, Drawn;
  };
  const TCase Cases[] = {
      {{36, 14}, {36, 14}},   // fits: as it is
      {{48, 15}, {48, 15}},   // exactly the room
      {{96, 20}, {48, 10}},   // too wide
      {{30, 30}, {15, 15}},   // too high
      {{120, 40}, {45, 15}},  // both
      {{0, 0}, {0, 0}},       // no picture
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Picture.width() << "x" << C.Picture.height());
    EXPECT_EQ(TFitPictureDelegate::FitSize(C.Picture, Cell), C.Drawn);
  }
}

TEST_F(TableView, AWideLogoIsDrawnWholeInItsNarrowColumn) {
  // Orange with a blue right end: a cut logo loses the blue.
  TBitmapContainer Logos;
  QImage Logo(120, 30, QImage::Format_ARGB32);
  Logo.fill(0xFFE8590C);
  for (int Y = 0; Y < Logo.height(); ++Y)
    for (int X = 108; X < 120; ++X) Logo.setPixel(X, Y, 0xFF1060D0);
  Logos.Add(QStringLiteral("mobile"), Logo);
  List->SetBitmapContainerList(&Logos);
  MakeTable(1);
  ASSERT_EQ(Row(0)->CarsData()->Marketplace, mpMobile);
  QApplication::processEvents();
  const QRect Cell = Table().visualRect(List->Model().index(0, 0));
  const QImage Part = Table().viewport()->grab(Cell).toImage();
  bool Blue = false, Orange = false;
  for (int Y = 0; Y < Part.height(); ++Y)
    for (int X = 0; X < Part.width(); ++X) {
      const QRgb P = Part.pixel(X, Y) | 0xFF000000;
      Blue = Blue || P == 0xFF1060D0u;
      Orange = Orange || P == 0xFFE8590Cu;
    }
  EXPECT_TRUE(Orange);
  EXPECT_TRUE(Blue);
}

}  // namespace
