#pragma once

// The ranked panes (price ranking, top offers) on the signed-in window: a
// real data module on fake pollers and re-reads (TFakeOfferServices), fake
// dialogs and clock, and a browser that logs what it is asked. A test
// suite derives and names its pane's tab in ShowPane.

#include "FakeOfferPollers.h"
#include "storage/KTV.Database.Base.h"
#include "components/base/KTV.DataList.Items.h"
#include "app/KTV.App.RankedVehiclesModel.h"
#include "MainWindowTestSupport.h"
#include "PaneBrowser.h"

#include <QThreadPool>

class TRankedPaneTest : public TMainWindowTest {
protected:
  // The clock of every test; ads are dated before it.
  static TDateTime Now() { return EncodeDateTime(2026, 3, 14, 12, 0, 0); }

  void SetUp() override {
    TMainWindowTest::SetUp();
    ServicesSeam = &Services;
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    Services.JoinWorkers();
    TMainWindowTest::TearDown();
  }
  // Goes to the pane's tab (its menu entry).
  virtual void ShowPane() = 0;

  // The signed-in window AWidth wide (frame included) on the pane's tab; the
  // browser's log empty. AConfig: more of config.ini.
  TMain& Open(int AWidth = 1300, bool ADark = false, const QByteArray& AConfig = {}) {
    WriteConfig("[view]\nusedcachedbrowserview=0\n" + AConfig);
    Browser = new TPaneBrowser;
    const TMainDeps Deps = PaneBrowserDeps(Browser);
    if (FWindow) Remake(ADark, Deps);
    else Make(ADark, Deps);
    ShowSignedIn();
    Clock.Set(Now());
    SetWidth(AWidth);
    ShowPane();
    QCoreApplication::processEvents();
    Browser->Calls.clear();
    return W();
  }
  void SetWidth(int AWidth) {
    W().resize(AWidth - (W().frameGeometry().width() - W().width()), 760);
    QCoreApplication::processEvents();
  }
  // A rated car of AMarketplace, AAgeSeconds old, worth 30 % more than its
  // price, at https://ads.example/<AID>.
  static std::unique_ptr<TDataEntry> RankedCar(int AID, TMarketPlaces AMarketplace = mpEbay, double AAgeSeconds = 600,
                                               bool AWithNumber = true) {
    auto Ad = ListCar(AID, QStringLiteral("Ad %1").arg(AID));
    Ad->Marketplace = AMarketplace;
    Ad->Date = Now() - AAgeSeconds / 86400.0;
    Ad->SetURL(QStringLiteral("https://ads.example/%1").arg(AID));
    Ad->Description = QStringLiteral("Gepflegt");
    Ad->SetRankedCosts(Ad->Costs * 1.3);
    if (!AWithNumber) Ad->Telephone.clear();
    return Ad;
  }
  static TDataEntry* CardAdOf(TKTVDataList& ACard) {
    return ACard.RowCount() ? ACard.Items()[0]->TagObject()->CarsData() : nullptr;
  }
  static QStringList IntIDs(const TRankedVehiclesModel& ATable) {
    QStringList Ids;
    for (int I = 0; I < ATable.rowCount(); ++I) Ids << ATable.Ad(I)->IntID;
    return Ids;
  }
  static QStringList IntIDs(const TKTVDataList& AList) {
    QStringList Ids;
    for (const auto& Item : AList.Items()) Ids << Item->TagObject()->CarsData()->IntID;
    return Ids;
  }
  TKTVDataList& Parking() { return *L(lgParking, 0); }
  // The warnings shown, from the AFrom'th dialog on.
  QStringList Warnings(int AFrom = 0) const {
    QStringList Texts;
    for (const TShownDialog& D : Dialogs.Shown().mid(AFrom))
      if (D.Kind == TDialogKind::Warning) Texts << D.Text;
    return Texts;
  }
  // Listing ids of parked car rows in the main database.
  QStringList ParkedInDatabase() {
    TResultSet R;
    EXPECT_TRUE(DM().DBHandling()->DB->GetResult(
        QStringLiteral("SELECT IntID FROM \"%1\" WHERE IsParked = 1 ORDER BY IntID")
            .arg(QLatin1String(VehicleTypeInfos[sePKW].DataTable)),
        R));
    QStringList Ids;
    for (; !R.Eof(); R.Next()) Ids << R.FieldAsString(0);
    return Ids;
  }
  // ACount parked vehicles, alternately cars and trucks.
  void FillParking(int ACount) {
    for (int I = 0; I < ACount; ++I)
      L(lgParking, I % 2 ? seTruckBig : sePKW)->AddDataEntry(ListCar(9000 + I), dmCars, true);
  }
  // Every task of the pool done and its answer served.
  void Settle() {
    QThreadPool::globalInstance()->waitForDone();
    Serve([] { return false; }, 50);
    QCoreApplication::processEvents();
  }

  TFakeOfferServices Services;
  TPaneBrowser* Browser = nullptr;
};
