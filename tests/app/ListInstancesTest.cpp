// The main window's table of lists: every list of the three panes of eight
// and the four single lists, each with the view, data mode, show flags and
// containers the window gives it; the data module's list models built from
// it; and the bookkeeping of the current lists over them.

#include "DataModuleFixture.h"
#include "FakeShell.h"
#include "app/KTV.App.ListInstances.h"
#include "components/base/KTV.DataList.Model.h"
// The stream owner's header and the list model's header meet in one unit here:
// the window and the data module need both.
#include "engine/KTV.Data.Handling.h"
#include "components/base/KTV.GUI.BitmapContainer.h"
#include "core/KTV.VehicleTypes.h"

#include <gtest/gtest.h>

#include <QSet>

#include <memory>

namespace {

// The flags in the order date, parking, delete, telephone, comment, print, check.
struct TFlags {
  bool Date, Parking, Delete, Telephone, Comment, Print, Check;
  bool operator==(const TFlags&) const = default;
};

TFlags FlagsOf(const TListInstance& I) {
  return {I.ShowDate, I.ShowParking, I.ShowDelete, I.ShowTelephone, I.ShowComment, I.ShowPrint, I.ShowCheck};
}

// The model's flags: all but the date, which is a setting of the list's view.
TFlags FlagsOf(const TKTVDataListModel& M) {
  return {false, M.ShowParking, M.ShowDelete, M.ShowTelephone, M.ShowComment, M.ShowPrint, M.ShowCheck};
}

TFlags ModelFlagsOf(const TListInstance& I) {
  TFlags F = FlagsOf(I);
  F.Date = false;
  return F;
}

struct TExpectedGroup {
  TListGroup Group;
  QStringList Names;  // in index order
  TViewMode ViewMode;
  TDataMode DataMode;
  TFlags Flags;
  unsigned Bitmaps;
};

const TFlags VehicleFlags{true, true, true, true, false, false, false};

QStringList PerType(const QString& APrefix, const QString& AFirst) {
  const QStringList Stems{QStringLiteral("Tumbril"),  QStringLiteral("TruckSmall"), QStringLiteral("TruckBig"),
                          QStringLiteral("Trailer"),  QStringLiteral("Tractor"),    QStringLiteral("Camper"),
                          QStringLiteral("Bike")};
  QStringList Names{AFirst};
  for (const QString& Stem : Stems) Names << APrefix + Stem;
  return Names;
}

const std::vector<TExpectedGroup>& Expected() {
  static const std::vector<TExpectedGroup> Groups{
      {lgVehicles, PerType(QStringLiteral("pdlCars"), QStringLiteral("pDataList")), vmKTV, dmCars, VehicleFlags,
       lbIcons | lbLogos},
      {lgParking, PerType(QStringLiteral("pdlParking"), QStringLiteral("pdlParkingPKW")), vmKTV, dmCars,
       {true, false, true, false, true, true, false}, lbIcons | lbLogos},
      {lgMasks, PerType(QStringLiteral("pdlMasks"), QStringLiteral("pdlMasksPKW")), vmKTVSearches, dmSearches,
       VehicleFlags, lbNone},
      {lgFlinkmarkt, {QStringLiteral("pdlFlinkmarkt")}, vmKTV, dmFlinkmarkt, {true, false, false, false, false, false, false},
       lbNone},
      {lgParallSearch, {QStringLiteral("pdlParallSearchData")}, vmKTV, dmCars,
       {true, true, false, true, false, false, false}, lbIcons},
      {lgRankedCars, {QStringLiteral("pdlRankedCars")}, vmKTV, dmCars, VehicleFlags, lbIcons},
      {lgTopOffers, {QStringLiteral("pdlTopOffers")}, vmKTV, dmCars, VehicleFlags, lbIcons},
  };
  return Groups;
}

TEST(ListInstances, TheTableHoldsTheWindowsTwentyEightListsWithTheirModesFlagsAndContainers) {
  int Total = 0;
  QSet<QString> Seen;
  for (const TExpectedGroup& G : Expected()) {
    ASSERT_EQ(ListGroupSize(G.Group), G.Names.size());
    for (int Index = 0; Index < G.Names.size(); ++Index) {
      const QString& Name = G.Names[Index];
      SCOPED_TRACE(Name.toStdString());
      const TListInstance* I = FindListInstance(G.Group, Index);
      ASSERT_NE(I, nullptr);
      ++Total;
      Seen.insert(QLatin1String(I->Name));
      EXPECT_EQ(QLatin1String(I->Name), Name);
      EXPECT_EQ(I->ViewMode, G.ViewMode);
      EXPECT_EQ(I->DataMode, G.DataMode);
      // The car masks' list shows none of its flags.
      const bool BareMasks = G.Group == lgMasks && Index == 0;
      EXPECT_EQ(FlagsOf(*I), BareMasks ? TFlags{} : G.Flags);
      EXPECT_EQ(I->Bitmaps, G.Bitmaps);
      // Lists of a pane of eight show their type in TSearchEntryType order.
      EXPECT_EQ(I->DataType, G.Names.size() == 8 ? TSearchEntryType(Index) : sePKW);
    }
    EXPECT_EQ(FindListInstance(G.Group, int(G.Names.size())), nullptr);
    EXPECT_EQ(FindListInstance(G.Group, -1), nullptr);
  }
  EXPECT_EQ(Total, 28);
  EXPECT_EQ(Seen.size(), 28);
  EXPECT_EQ(int(MainWindowListInstances().size()), 28);
}

TEST(ListInstances, ConfiguringAModelGivesItTheInstancesSettingsAndOnlyTheContainersItUses) {
  TBitmapContainer Icons, Logos;
  struct TCase {
    TListGroup Group;
    int Index;
    bool WantsIcons, WantsLogos;
  };
  const TCase Cases[] = {{lgVehicles, 3, true, true},
                         {lgParking, 7, true, true},
                         {lgMasks, 2, false, false},
                         {lgFlinkmarkt, 0, false, false},
                         {lgTopOffers, 0, true, false}};
  for (const TCase& C : Cases) {
    const TListInstance& I = *FindListInstance(C.Group, C.Index);
    SCOPED_TRACE(I.Name);
    TKTVDataListModel Model;
    // What the configuration has to replace.
    Model.ShowComment = Model.ShowCheck = true;
    Model.SetDataMode(dmParallel);
    ConfigureListModel(Model, I, &Icons, &Logos);
    EXPECT_EQ(Model.objectName(), QLatin1String(I.Name));
    EXPECT_TRUE(Model.HasViewMode());
    EXPECT_EQ(Model.ViewMode(), I.ViewMode);
    EXPECT_EQ(Model.DataMode(), I.DataMode);
    EXPECT_EQ(Model.DataType(), I.DataType);
    EXPECT_EQ(FlagsOf(Model), ModelFlagsOf(I));
    EXPECT_EQ(Model.BitmapContainer, C.WantsIcons ? &Icons : nullptr);
    EXPECT_EQ(Model.BitmapContainerList, C.WantsLogos ? &Logos : nullptr);
  }
}

TEST(ListInstances, TheListModelsHoldOneConfiguredModelPerListAndNoneElsewhere) {
  TListModels Lists;
  QSet<TKTVDataListModel*> Models;
  for (const TListInstance& I : MainWindowListInstances()) {
    TKTVDataListModel* M = Lists.List(I.Group, I.Index);
    ASSERT_NE(M, nullptr) << I.Name;
    Models.insert(M);
    EXPECT_EQ(M->objectName(), QLatin1String(I.Name));
    EXPECT_EQ(M->ViewMode(), I.ViewMode) << I.Name;
    EXPECT_EQ(M->DataType(), I.DataType) << I.Name;
    EXPECT_EQ(FlagsOf(*M), ModelFlagsOf(I)) << I.Name;
  }
  EXPECT_EQ(Models.size(), 28);
  EXPECT_EQ(Lists.List(lgVehicles, 8), nullptr);
  EXPECT_EQ(Lists.List(lgRankedCars, 1), nullptr);
}

// ---------------------------------------------------------------------------
// The data module's current lists

class DMMainActiveLists : public TDataModuleTest {};

void AddRows(TKTVDataListModel& AList, int ACount) {
  for (int I = 0; I < ACount; ++I) {
    auto Ad = std::make_unique<TKFZDataEntry>();
    Ad->ID = I + 1;
    Ad->IntID = QStringLiteral("ad-%1").arg(I);
    AList.AddDataEntry(std::move(Ad), dmCars, true);
  }
}

TEST_F(DMMainActiveLists, EachPaneAnswersTheIndexOfItsOwnEightListsOnly) {
  TListModels& D = Create().ListModels();
  struct TPane {
    TListGroup Group;
    int (TListModels::*ToIndex)(const TKTVDataListModel*) const;
  };
  const TPane Panes[] = {{lgVehicles, &TListModels::CarsActiveListToIndex},
                         {lgParking, &TListModels::ParkingActiveListToIndex},
                         {lgMasks, &TListModels::MasksActiveListToIndex}};
  for (const TPane& P : Panes) {
    for (const TPane& Other : Panes)
      for (int I = 0; I < 8; ++I)
        EXPECT_EQ((D.*P.ToIndex)(D.List(Other.Group, I)), Other.Group == P.Group ? I : -1)
            << "pane " << P.Group << ", list " << Other.Group << "/" << I;
    EXPECT_EQ((D.*P.ToIndex)(D.List(lgRankedCars, 0)), -1);
    EXPECT_EQ((D.*P.ToIndex)(nullptr), -1);
  }
}

TEST_F(DMMainActiveLists, TheCurrentListsFollowWhatTheWindowChoseAndNoneBefore) {
  TListModels& D = Create().ListModels();
  EXPECT_EQ(D.CarsActiveList(), nullptr);
  EXPECT_EQ(D.GetCurrentCarsDataList(), nullptr);
  EXPECT_EQ(D.GetCurrentParkingPlaceDataList(), nullptr);
  EXPECT_EQ(D.GetCurrentMasksDataList(), nullptr);

  D.SetCarsActiveList(D.List(lgVehicles, 4));
  D.SetParkingActiveList(D.List(lgParking, 6));
  D.SetMasksActiveList(D.List(lgMasks, 1));
  EXPECT_EQ(D.GetCurrentCarsDataList(), D.List(lgVehicles, 4));
  EXPECT_EQ(D.GetCurrentParkingPlaceDataList(), D.List(lgParking, 6));
  EXPECT_EQ(D.GetCurrentMasksDataList(), D.List(lgMasks, 1));

  // A list of another pane as the current vehicle list: no current list.
  D.SetCarsActiveList(D.List(lgTopOffers, 0));
  EXPECT_EQ(D.GetCurrentCarsDataList(), nullptr);

  // A list that goes is no longer current.
  auto Gone = std::make_unique<TKTVDataListModel>();
  D.SetCarsActiveList(Gone.get());
  Gone.reset();
  EXPECT_EQ(D.CarsActiveList(), nullptr);
}

TEST_F(DMMainActiveLists, TheCountsSumTheRowsOfAllEightListsOfTheirPaneOnly) {
  TListModels& D = Create().ListModels();
  EXPECT_EQ(D.GetCurrentCarsCount(), 0);
  AddRows(*D.List(lgVehicles, 0), 3);
  AddRows(*D.List(lgVehicles, 7), 2);
  AddRows(*D.List(lgParking, 1), 4);
  AddRows(*D.List(lgRankedCars, 0), 5);  // counts in neither
  // Whatever list is current.
  D.SetCarsActiveList(D.List(lgVehicles, 3));
  EXPECT_EQ(D.GetCurrentCarsCount(), 5);
  EXPECT_EQ(D.GetCurrentParkingCount(), 4);
}

}  // namespace
