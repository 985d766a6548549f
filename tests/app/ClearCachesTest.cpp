// The data module drops cached row pictures of the window's lists: all of
// them or only the group of the tab shown, all pictures or those not in
// view, sparing the current vehicle and parking lists on request; and it
// gives the vehicle, parking and parallel-search lists the cache size of the
// settings. Through the data module's list models (no widgets here).

#include "DataModuleFixture.h"
#include "app/KTV.App.ListInstances.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Model.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

class ClearCaches : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    Create();
    RecordCacheClears(DM().ListModels(), Cleared);
  }
  // The lists of AGroup that are not ASpare, by name.
  static QStringList Names(TListGroup AGroup, const char* ASpare = nullptr) {
    QStringList Result;
    for (const TListInstance& I : MainWindowListInstances())
      if (I.Group == AGroup && (!ASpare || qstrcmp(I.Name, ASpare) != 0)) Result << QString::fromLatin1(I.Name);
    return Result;
  }
  // Every list in ANames cleared once with the kind AKind, no other list.
  void ExpectCleared(const QStringList& ANames, char AKind, const char* AWhat) {
    QStringList Got = Cleared.keys();
    QStringList Want = ANames;
    Got.sort();
    Want.sort();
    EXPECT_EQ(Got, Want) << AWhat;
    for (const QString& Name : ANames) EXPECT_EQ(Cleared.value(Name), QString(QLatin1Char(AKind))) << AWhat << ": " << Name.toStdString();
  }
  QMap<QString, QString> Cleared;
};

TEST_F(ClearCaches, WhichListsAndWhichKind) {
  const QStringList Vehicles = Names(lgVehicles), Parking = Names(lgParking), Masks = Names(lgMasks);
  const QStringList Parallel = Names(lgParallSearch);
  DM().ListModels().SetCarsActiveList(DM().ListModels().List(lgVehicles, 7));
  DM().ListModels().SetParkingActiveList(DM().ListModels().List(lgParking, 2));
  DM().ListModels().SetMasksActiveList(DM().ListModels().List(lgMasks, 1));
  struct {
    TMainTab Tab;
    bool OnlyCurType, OnlyVisible, IgnoreCur;
    QStringList Lists;
    char Kind;
  } const Cases[] = {
      {tiOverview, false, false, false, Vehicles + Parking + Masks + Parallel, 'A'},
      {tiVehicles, false, true, true,
       Names(lgVehicles, "pdlCarsBike") + Names(lgParking, "pdlParkingTruckSmall") + Masks + Parallel, 'N'},
      {tParkingPlace, true, false, false, Parking, 'A'},
      {tiVehicles, true, false, true, Names(lgVehicles, "pdlCarsBike"), 'A'},
      {tSearchMasks, true, true, true, Masks, 'N'},
      {tParallelSearch, true, false, false, Parallel, 'A'},
      {tPriceRanking, true, false, false, {}, 'A'},
  };
  for (const auto& C : Cases) {
    Shell.SetCurrentTab(C.Tab);
    Cleared.clear();
    DM().ClearCaches(C.OnlyCurType, C.OnlyVisible, C.IgnoreCur);
    const std::string What = MainTabName(C.Tab).toStdString() + (C.OnlyCurType ? " T" : " F") +
                             (C.OnlyVisible ? "T" : "F") + (C.IgnoreCur ? "T" : "F");
    ExpectCleared(C.Lists, C.Kind, What.c_str());
  }
  EXPECT_EQ(Vehicles.size() + Parking.size() + Masks.size() + Parallel.size(), 25);
}

TEST_F(ClearCaches, NothingWhileTheProgramEnds) {
  DM().SetTerminating();
  DM().ClearCaches(false, false, false);
  EXPECT_TRUE(Cleared.isEmpty());
  DM().CurrentPropertiesRef().MaxCachedVehicles = 12;
  DM().SetCachesRange();
  EXPECT_NE(TKTVDataListModel::SharedCacheSize(), 12);
}

TEST_F(ClearCaches, SetCachesRangeTakesTheSettingOnTheSeventeenLists) {
  const int Before = TKTVDataListModel::SharedCacheSize();
  // The cache size is one value for the process: a list whose size is set
  // shows it at once; the mask lists are not among those set.
  for (const TListGroup Group : {lgVehicles, lgParking, lgParallSearch}) {
    for (int I = 0; I < ListGroupSize(Group); ++I) {
      DM().CurrentPropertiesRef().MaxCachedVehicles = 40 + I + 10 * int(Group);
      // Turn every list but the one under test away from cards: only it can take the value.
      for (const TListInstance& L : MainWindowListInstances())
        DM().ListModels().List(L.Group, L.Index)->SetViewMode(L.Group == Group && L.Index == I ? vmKTV : vmKTVTable);
      DM().SetCachesRange();
      EXPECT_EQ(TKTVDataListModel::SharedCacheSize(), DM().CurrentPropertiesRef().MaxCachedVehicles)
          << "group " << int(Group) << " list " << I;
    }
  }
  for (const TListGroup Group : {lgMasks, lgRankedCars, lgTopOffers, lgFlinkmarkt}) {
    for (int I = 0; I < ListGroupSize(Group); ++I) {
      DM().CurrentPropertiesRef().MaxCachedVehicles = 90;
      for (const TListInstance& L : MainWindowListInstances())
        DM().ListModels().List(L.Group, L.Index)->SetViewMode(L.Group == Group && L.Index == I ? L.ViewMode : vmKTVTable);
      const int Was = TKTVDataListModel::SharedCacheSize();
      DM().SetCachesRange();
      EXPECT_EQ(TKTVDataListModel::SharedCacheSize(), Was) << "group " << int(Group) << " keeps its size";
    }
  }
  // The process-wide value goes back for the tests that follow.
  DM().ListModels().List(lgVehicles, 0)->SetViewMode(vmKTV);
  DM().ListModels().List(lgVehicles, 0)->SetCacheSize(Before);
}

}  // namespace
