// The lists' models belong to the data module (TListModels), not to the
// window's list controls: they exist and fill without any window, the
// intake adds a row and gets its index back from the list (card and sorted
// table alike), they stay the same objects while windows come and go, and
// they keep which list of each pane is the current one.

#include "DataModuleFixture.h"
#include "app/KTV.App.ListModels.h"
#include "app/KTV.App.ResultIntake.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Model.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.VehicleTypes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

namespace {

// Records the rows the intake calls and the ads it shows.
class TRowAlerts final : public IAlerts {
public:
  void ShowAlert(const TDataEntry& AEntry) override { Alerts << AEntry.IntID; }
  void DirectCall(TKTVDataEntry& ARow) override { Calls << &ARow; }
  void ShowInternNotification(const QString&, int) override {}
  QStringList Alerts;
  QList<TKTVDataEntry*> Calls;
};

std::unique_ptr<TDataEntry> NewAd(TSearchEntryType AType, const QString& AIntID, int AID, TDateTime ADate) {
  std::unique_ptr<TDataEntry> Ad = VisitVehicleType(AType, [](auto ATraits) -> std::unique_ptr<TDataEntry> {
    return std::make_unique<typename decltype(ATraits)::TData>();
  });
  Ad->IntID = AIntID;
  Ad->ID = AID;
  Ad->CarLabel = QStringLiteral("Opel Astra");
  Ad->Date = ADate;
  return Ad;
}

QString IntIDAt(const TKTVDataListModel& AList, int AIndex) {
  return AList.Items()[AIndex]->TagObject()->CarsData()->IntID;
}

QStringList IntIDs(const TKTVDataListModel& AList) {
  QStringList R;
  for (int I = 0; I < AList.Items().Count(); ++I) R << IntIDAt(AList, I);
  return R;
}

class ListModelsOwnedBelowTheWindow : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    AlertsSeam = &Alerts;
  }
  void TearDown() override {
    KTV::Process::ApplicationTerminated = false;
    TDataModuleTest::TearDown();
  }
  // Hands one ad over as a result thread does and runs the intake's slices.
  void Take(TSearchEntryType AType, const QString& AIntID, int AServerID, TDateTime ADate) {
    _TObjectlist<TParserData> Batch;
    TDataThreadNotify Notify;
    Notify.VehicleType = AType;
    Notify.TempDoCall = true;
    Batch.Add(std::make_unique<TParserData>(NewAd(AType, AIntID, AServerID, ADate), Notify));
    DM().UMNEW_DATA_ENTRY(Batch);
    QElapsedTimer T;
    T.start();
    while (DM().Intake()->PendingJobs() > 0 && T.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(DM().Intake()->PendingJobs(), 0);
  }
  void MakeModule() {
    Create();
    DM().CurrentPropertiesRef().ShowNotifications = true;
    DM().CurrentPropertiesRef().DontShowDuringVisible = false;
    DM().CurrentPropertiesRef().AutoloadPictures = false;
    DM().Session().SetDirectCallStatus(true);
    DM().Session().SetSoundsStatus(false);
  }

  TRowAlerts Alerts;
  // A shell no window ever attaches to.
  TForwardingShell NoWindow;
};

TEST_F(ListModelsOwnedBelowTheWindow, TheModelsExistAndFillWithoutAnyWindow) {
  ShellOverride = &NoWindow;
  MakeModule();
  TListModels& Lists = DM().ListModels();
  ASSERT_EQ(Lists.All().size(), MainWindowListInstances().size());
  for (const TListInstance& I : MainWindowListInstances()) {
    const TKTVDataListModel* M = Lists.List(I.Group, I.Index);
    ASSERT_NE(M, nullptr) << I.Name;
    EXPECT_EQ(M->objectName(), QLatin1String(I.Name));
    EXPECT_EQ(M->ViewMode(), I.ViewMode) << I.Name;
  }
  // The result stream's ads reach their type's list with no window at all.
  Take(seTruckBig, QStringLiteral("truck-1"), 501, 46000.5);
  Take(sePKW, QStringLiteral("car-1"), 502, 46000.5);
  EXPECT_EQ(IntIDs(*Lists.List(lgVehicles, int(seTruckBig))), QStringList{QStringLiteral("truck-1")});
  EXPECT_EQ(IntIDs(*Lists.List(lgVehicles, int(sePKW))), QStringList{QStringLiteral("car-1")});
  EXPECT_EQ(Lists.GetCurrentCarsCount(), 2);
  EXPECT_EQ(Alerts.Alerts, (QStringList{QStringLiteral("truck-1"), QStringLiteral("car-1")}));
}

// The intake goes on with the row the list says it added: the direct call
// gets that row, in the card view (at the top) and in the table sorted by
// date, newest first, where the new ad lands between older and newer rows.
TEST_F(ListModelsOwnedBelowTheWindow, TheIntakeGoesOnWithTheRowAtTheIndexTheListAnswers) {
  MakeModule();
  struct {
    TViewMode Mode;
    QStringList Rows;  // the list afterwards, top to bottom
    int Index;         // where the new row is
  } const Cases[] = {
      {vmKTV, {QStringLiteral("new"), QStringLiteral("d5"), QStringLiteral("d4"), QStringLiteral("d2"), QStringLiteral("d1")}, 0},
      {vmKTVTable, {QStringLiteral("d5"), QStringLiteral("d4"), QStringLiteral("new"), QStringLiteral("d2"), QStringLiteral("d1")}, 2},
  };
  int Round = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(int(C.Mode));
    ++Round;
    TKTVDataListModel& Cars = *DM().ListModels().List(lgVehicles, int(sePKW));
    Cars.ClearAll();
    Cars.SetViewMode(C.Mode);
    // Added one by one at the top: the card view shows d5 first as well.
    for (const int Day : {1, 2, 4, 5})
      Cars.AddDataEntry(NewAd(sePKW, QStringLiteral("d%1").arg(Day), Day, 46000 + Day), dmCars, true);
    Alerts.Calls.clear();
    Take(sePKW, QStringLiteral("new"), 900 + Round, 46003);
    ASSERT_EQ(IntIDs(Cars), C.Rows);
    ASSERT_EQ(Alerts.Calls.size(), 1);
    EXPECT_EQ(Alerts.Calls[0], Cars.Items()[C.Index]->TagObject());
  }
}

// The list's own answer: AddDataRow tells where the row went in every mode;
// AddDataEntry keeps its answer (0 in the table wherever the row went).
TEST_F(ListModelsOwnedBelowTheWindow, AddDataRowAnswersTheRowsPlaceInCardsAndSortedTable) {
  struct {
    TViewMode Mode;
    TDateTime Date;
    int ID;
    int Row;    // AddDataRow's answer
    int Entry;  // AddDataEntry's answer for the same ad
  } const Cases[] = {
      {vmKTV, 46003, 7, 0, 0},        // cards: at the top
      {vmKTVTable, 46003, 7, 2, 0},   // between the days 4 and 2
      {vmKTVTable, 46009, 7, 0, 0},   // newest: first
      {vmKTVTable, 46000, 7, 4, 0},   // oldest: last
      {vmKTVTable, 46003, -1, -1, 0}, // not listed
      {vmKTV, 46003, -1, -1, -1},     // not listed
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << int(C.Mode) << " " << C.Date << " " << C.ID);
    for (const bool ByRow : {true, false}) {
      TKTVDataListModel List;
      List.SetViewMode(C.Mode);
      for (const int Day : {1, 2, 4, 5})
        List.AddDataEntry(NewAd(sePKW, QStringLiteral("d%1").arg(Day), Day, 46000 + Day), dmCars, true);
      std::unique_ptr<TDataEntry> Ad = NewAd(sePKW, QStringLiteral("new"), C.ID, C.Date);
      const int Answer = ByRow ? List.AddDataRow(std::move(Ad), dmCars, true) : List.AddDataEntry(std::move(Ad), dmCars, true);
      EXPECT_EQ(Answer, ByRow ? C.Row : C.Entry) << (ByRow ? "AddDataRow" : "AddDataEntry");
      const int Rows = List.RowCount();
      EXPECT_EQ(Rows, C.ID < 0 ? 4 : 5);
      if (ByRow && C.Row >= 0) {
        EXPECT_EQ(IntIDAt(List, C.Row), QStringLiteral("new"));
      }
    }
  }
}

TEST_F(ListModelsOwnedBelowTheWindow, TheModelsStayTheSameWhileWindowsComeAndGo) {
  TForwardingShell Forwarding;
  ShellOverride = &Forwarding;
  MakeModule();
  TListModels& Lists = DM().ListModels();
  TKTVDataListModel* const Cars = Lists.List(lgVehicles, 0);
  Take(sePKW, QStringLiteral("before"), 601, 46001);
  {
    TFakeShell Window;
    Forwarding.SetTarget(&Window);
    EXPECT_EQ(Lists.List(lgVehicles, 0), Cars);
    Take(sePKW, QStringLiteral("during"), 602, 46002);
    Forwarding.SetTarget(nullptr);  // the window goes
  }
  Take(sePKW, QStringLiteral("after"), 603, 46003);
  EXPECT_EQ(Lists.List(lgVehicles, 0), Cars);
  EXPECT_EQ(IntIDs(*Cars), (QStringList{QStringLiteral("after"), QStringLiteral("during"), QStringLiteral("before")}));
}

// The current list of each pane of eight: only the pane's own lists count;
// a list of another pane, a foreign model, none or a model that has gone
// give no current list.
TEST_F(ListModelsOwnedBelowTheWindow, EachPaneKeepsItsCurrentListAmongItsOwnEight) {
  TListModels Lists;
  struct TPane {
    TListGroup Group;
    void (TListModels::*Set)(TKTVDataListModel*);
    TKTVDataListModel* (TListModels::*Current)() const;
    int (TListModels::*ToIndex)(const TKTVDataListModel*) const;
  };
  const TPane Panes[] = {
      {lgVehicles, &TListModels::SetCarsActiveList, &TListModels::GetCurrentCarsDataList, &TListModels::CarsActiveListToIndex},
      {lgParking, &TListModels::SetParkingActiveList, &TListModels::GetCurrentParkingPlaceDataList,
       &TListModels::ParkingActiveListToIndex},
      {lgMasks, &TListModels::SetMasksActiveList, &TListModels::GetCurrentMasksDataList, &TListModels::MasksActiveListToIndex},
  };
  TKTVDataListModel Foreign;
  for (const TPane& P : Panes) {
    SCOPED_TRACE(int(P.Group));
    EXPECT_EQ((Lists.*P.Current)(), nullptr);
    for (const TPane& Other : Panes)
      for (int I = 0; I < 8; ++I) {
        TKTVDataListModel* M = Lists.List(Other.Group, I);
        (Lists.*P.Set)(M);
        const bool Own = Other.Group == P.Group;
        EXPECT_EQ((Lists.*P.Current)(), Own ? M : nullptr) << Other.Group << "/" << I;
        EXPECT_EQ((Lists.*P.ToIndex)(M), Own ? I : -1) << Other.Group << "/" << I;
      }
    for (TKTVDataListModel* M : {Lists.List(lgRankedCars, 0), &Foreign, static_cast<TKTVDataListModel*>(nullptr)}) {
      (Lists.*P.Set)(M);
      EXPECT_EQ((Lists.*P.Current)(), nullptr);
      EXPECT_EQ((Lists.*P.ToIndex)(M), -1);
    }
    (Lists.*P.Set)(Lists.List(P.Group, 3));
  }
  // Each pane kept its own.
  EXPECT_EQ(Lists.GetCurrentCarsDataList(), Lists.List(lgVehicles, 3));
  EXPECT_EQ(Lists.GetCurrentParkingPlaceDataList(), Lists.List(lgParking, 3));
  EXPECT_EQ(Lists.GetCurrentMasksDataList(), Lists.List(lgMasks, 3));
  // A model that goes is current no more.
  auto Gone = std::make_unique<TKTVDataListModel>();
  Lists.SetCarsActiveList(Gone.get());
  Gone.reset();
  EXPECT_EQ(Lists.CarsActiveList(), nullptr);
  // The counts add up the rows of the pane's eight lists only.
  for (const auto& [Group, Index, Rows] : {std::tuple{lgVehicles, 0, 3}, std::tuple{lgVehicles, 7, 2},
                                           std::tuple{lgParking, 1, 4}, std::tuple{lgRankedCars, 0, 5}})
    for (int I = 0; I < Rows; ++I)
      Lists.List(Group, Index)->AddDataEntry(NewAd(sePKW, QStringLiteral("r%1").arg(I), I + 1, 46000), dmCars, true);
  EXPECT_EQ(Lists.GetCurrentCarsCount(), 5);
  EXPECT_EQ(Lists.GetCurrentParkingCount(), 4);
}

}  // namespace
