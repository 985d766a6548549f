// The lists' default view from the settings with the real window: with the
// table as default the parked cars loaded after sign-in show as table rows,
// and the pane's "Karten" and "Tabelle" buttons switch between the views;
// with the cards as default the parked cars show as cards.

#include "app/KTV.App.Startup.h"
#include "engine/KTV.Data.Handling.h"
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

namespace {

class DefaultTableView : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    StreamSeam = &Stream;
  }

  // Three parked cars in the database, the window signed in and the
  // start-up (which loads them) finished.
  void SignInWithParkedCars(const QByteArray& AConfig) {
    WriteConfig(AConfig);
    Make();
    TDBHandling& DB = *DM().DBHandling();
    for (int I = 0; I < 3; ++I) {
      std::unique_ptr<TDataEntry> Car = ListCar(I + 1, QStringLiteral("Volkswagen Golf %1").arg(I + 1));
      Car->Date = DM().Clock().Now() - (3 - I) / 1440.0;
      int Id = 0;
      ASSERT_TRUE(DB.AddDataEntry(static_cast<TKFZDataEntry&>(*Car), Id));
      ASSERT_TRUE(DB.SetParkingStatus(Id, true, sePKW));
    }
    W().Startup().StartDelayMs = 20;
    W().Startup().SheetWaitMs = 20;
    W().resize(1000, 650);
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    W().DoInitCreate(QStringLiteral("dealer"), QStringLiteral("pw"));
    ASSERT_TRUE(ServeEventsUntil([&] { return W().Startup().Finished(); }, 20000));
    W().ParkingPlaceClick();
    W().ParkingPlaceOnButtonClick(W().ParkingButton(sePKW));
    QCoreApplication::processEvents();
  }
  QToolButton* Button(const char* AName) { return W().findChild<QToolButton*>(QLatin1String(AName)); }

  // The list shows its rows in the table: table mode, a table on the model
  // with every row, each row with a height.
  static void ExpectTableRows(TKTVDataList* AList, int ARows) {
    EXPECT_TRUE(AList->isVisible());
    EXPECT_EQ(AList->ViewMode(), vmKTVTable);
    EXPECT_EQ(AList->CardView(), nullptr);
    ASSERT_NE(AList->TableView(), nullptr);
    EXPECT_TRUE(AList->TableView()->isVisible());
    ASSERT_EQ(AList->TableView()->model(), &AList->Model());
    ASSERT_EQ(AList->TableView()->model()->rowCount(), ARows);
    for (int I = 0; I < ARows; ++I) EXPECT_GT(AList->TableView()->rowHeight(I), 0) << I;
  }
  // The list shows its rows as cards, each with a height.
  static void ExpectCards(TKTVDataList* AList, int ARows) {
    EXPECT_TRUE(AList->isVisible());
    EXPECT_EQ(AList->ViewMode(), vmKTV);
    EXPECT_EQ(AList->TableView(), nullptr);
    ASSERT_NE(AList->CardView(), nullptr);
    EXPECT_TRUE(AList->CardView()->isVisible());
    ASSERT_EQ(AList->RowCount(), ARows);
    for (int I = 0; I < ARows; ++I) EXPECT_GT(AList->CardView()->RowRect(I).height(), 0) << I;
  }

  TIdleStreamControl Stream;
};

TEST_F(DefaultTableView, TheParkedCarsShowAsTableRowsAndTheButtonsSwitchTheView) {
  SignInWithParkedCars("[view]\ncarsdefaultview=1\nparkingdefaultview=1\n");
  ASSERT_EQ(DM().CurrentProperties().ParkingDefaultView, 1);
  for (int I = 0; I < 8; ++I) {
    EXPECT_EQ(L(lgVehicles, I)->ViewMode(), vmKTVTable) << I;
    EXPECT_NE(L(lgVehicles, I)->TableView(), nullptr) << I;
    EXPECT_EQ(L(lgParking, I)->ViewMode(), vmKTVTable) << I;
    EXPECT_NE(L(lgParking, I)->TableView(), nullptr) << I;
  }
  TKTVDataList* Parking = L(lgParking, sePKW);
  ExpectTableRows(Parking, 3);
  EXPECT_TRUE(Button("tbParkingListTypeTable")->isChecked());

  QTest::mouseClick(Button("tbParkingListTypeKTV"), Qt::LeftButton);
  ExpectCards(Parking, 3);
  EXPECT_TRUE(Button("tbParkingListTypeKTV")->isChecked());

  QTest::mouseClick(Button("tbParkingListTypeTable"), Qt::LeftButton);
  ExpectTableRows(Parking, 3);
  EXPECT_TRUE(Button("tbParkingListTypeTable")->isChecked());
}

TEST_F(DefaultTableView, WithCardsAsDefaultTheParkedCarsShowAsCards) {
  SignInWithParkedCars("[view]\ncarsdefaultview=0\nparkingdefaultview=0\n");
  for (int I = 0; I < 8; ++I) {
    EXPECT_EQ(L(lgVehicles, I)->ViewMode(), vmKTV) << I;
    EXPECT_EQ(L(lgParking, I)->ViewMode(), vmKTV) << I;
  }
  TKTVDataList* Parking = L(lgParking, sePKW);
  ExpectCards(Parking, 3);
  EXPECT_TRUE(Button("tbParkingListTypeKTV")->isChecked());

  QTest::mouseClick(Button("tbParkingListTypeTable"), Qt::LeftButton);
  ExpectTableRows(Parking, 3);
  QTest::mouseClick(Button("tbParkingListTypeKTV"), Qt::LeftButton);
  ExpectCards(Parking, 3);
}

}  // namespace
