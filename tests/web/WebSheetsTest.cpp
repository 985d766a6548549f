// The four web tools as the row actions open them: registered by
// RegisterWebSheets, made by the main window inside its base layout, given
// their data (the valuation a copy of the car) and started, one sheet at a
// time. The pages come from the fakes on 127.0.0.1.

#include "../gui/MainWindowTestSupport.h"

#include "FakeWebToolPages.h"
#include "gui/KTV.App.RowActions.h"
#include "web/KTV.App.WebSheets.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.FormStand.h"
#include "web/KTV.OSX.GUI.Forms.DAT.h"
#include "web/KTV.OSX.GUI.Forms.RailInfo.h"
#include "web/KTV.OSX.GUI.Forms.RouteFinder.h"
#include "web/KTV.OSX.GUI.Forms.ViewLocation.h"

#include <gtest/gtest.h>

namespace {

// Puts one car into the first vehicle list and an address into the program's properties, then
// calls four row actions in turn and reads what each opened form was given. The fixture registers
// the sheets before each test and looks up the open form in the main window's default stand. The
// checks read the forms' own fields, not the pages they load.
class RowActionsSheets : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    TPlatformServices::SetProcessLauncher(Launcher);
    RegisterWebSheets();
  }
  void TearDown() override {
    // The registrations are made through free and static functions, so they don't end with the
    // fixture; they are taken back by name, after the base class's teardown.
    TMainWindowTest::TearDown();
    for (const char* Name : {"TViewLocation", "TRouteFinder", "TRailInfo", "TDAT"})
      TSheetForms::Unregister(QLatin1String(Name));
  }
  // Its checks don't stop the test, so a missing or wrong form comes back as null and the caller
  // must assert on it. Exactly one entry may be in the stand, which also proves that the sheet
  // before has left it.
  template <class TForm>
  TForm* Shown() {
    TStandEntry* Entry = W().DefaultStand()->Find(TForm::staticMetaObject);
    auto* Form = Entry ? qobject_cast<TForm*>(Entry->Widget()) : nullptr;
    EXPECT_NE(Form, nullptr) << TForm::staticMetaObject.className();
    if (Form) { EXPECT_EQ(Form->FI.data(), Entry); }
    EXPECT_EQ(W().DefaultStand()->Entries().size(), 1);
    return Form;
  }

  TFakeWebToolPages Pages;
  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
};

TEST_F(RowActionsSheets, TheWebToolsTakeTheirDataAndTheValuationACopyOfTheCar) {
  Make();
  ShowSignedIn();
  Pages.ConfigureServices();
  TKTVDataList& Cars = *L(lgVehicles, 0);
  auto Car = ListCar(3, QStringLiteral("BMW 320d Touring"), QStringLiteral("München"));
  // The prefix matters: the place sheet below must get "80331" from "D-80331".
  Car->Postalcode = QStringLiteral("D-80331");
  Cars.AddDataEntry(std::move(Car), dmCars, true);
  Cars.SetItemIndex(0);
  // Car is empty after the move, so the row is reached through the list's selection.
  TDataEntry& Row = *Cars.SelectedItem()->CarsData();
  TProperties& P = DM().CurrentPropertiesRef();
  P.City = QStringLiteral("Berlin");
  P.Postalcode = QStringLiteral("10115");

  W().RowActions().ShowValuation(lgVehicles);
  TDAT* Valuation = Shown<TDAT>();
  ASSERT_NE(Valuation, nullptr);
  ASSERT_NE(Valuation->fEntry, nullptr);
  EXPECT_NE(static_cast<TDataEntry*>(Valuation->fEntry.get()), &Row);
  EXPECT_EQ(Valuation->fEntry->IntID, Row.IntID);
  EXPECT_EQ(Valuation->fEntry->CarLabel, QStringLiteral("BMW 320d Touring"));
  // Writing "Kiel" into the valuation's entry must leave "München" in the row, which a shared
  // entry would not.
  Valuation->fEntry->City = QStringLiteral("Kiel");
  EXPECT_EQ(Row.City, QStringLiteral("München"));

  // Valuation is not to be used from here on, as its sheet gives way to this one.
  W().RowActions().ShowPosition(&Cars);
  TViewLocation* Place = Shown<TViewLocation>();
  ASSERT_NE(Place, nullptr);
  EXPECT_EQ(Place->fLocation.PLZ, QStringLiteral("80331"));
  EXPECT_EQ(Place->fLocation.City, QStringLiteral("München"));

  W().RowActions().ShowRoute(&Cars);
  TRouteFinder* Route = Shown<TRouteFinder>();
  ASSERT_NE(Route, nullptr);
  // The start comes from the properties, the destination from the selected car.
  EXPECT_EQ(Route->fRoute.PLZFrom, QStringLiteral("10115"));
  EXPECT_EQ(Route->fRoute.CityTo, QStringLiteral("München"));

  W().RowActions().ShowRailInfo(&Cars);
  TRailInfo* Rail = Shown<TRailInfo>();
  ASSERT_NE(Rail, nullptr);
  EXPECT_EQ(Rail->fCityFrom, QStringLiteral("Berlin"));
  EXPECT_EQ(Rail->fCityTo, QStringLiteral("München"));
  // Closed sheets free their forms with the event loop.
  ServeEventsFor(50);
}

}  // namespace
