// The window's list controls show the data module's list models: the model
// of each control is the one of its place, rows added to the model show in
// the control, and when the window goes the models stay with their rows and
// keep none of the window's pictures.

#include "app/KTV.App.ListModels.h"
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

namespace {

class ListModelsOwnedBelowTheWindow : public TMainWindowTest {};

TEST_F(ListModelsOwnedBelowTheWindow, TheModelsOutliveTheWindowWithTheirRowsAndWithoutItsPictures) {
  Make();
  TListModels& Lists = DM().ListModels();
  for (const TListInstance& I : MainWindowListInstances())
    ASSERT_EQ(&L(I.Group, I.Index)->Model(), Lists.List(I.Group, I.Index)) << I.Name;
  TKTVDataListModel* const Parking = Lists.List(lgParking, 2);
  AddCars(lgParking, 2, 3);
  ASSERT_EQ(L(lgParking, 2)->RowCount(), 3);
  // The window gave its containers to the lists that draw icons and logos.
  ASSERT_NE(Parking->BitmapContainer, nullptr);
  ASSERT_NE(Parking->BitmapContainerList, nullptr);

  FWindow.reset();
  ASSERT_EQ(Lists.List(lgParking, 2), Parking);
  EXPECT_EQ(Parking->RowCount(), 3);
  // The containers went with the window: the model keeps no pointer to them.
  for (const auto& Model : Lists.All()) {
    EXPECT_EQ(Model->BitmapContainer, nullptr) << Model->objectName().toStdString();
    EXPECT_EQ(Model->BitmapContainerList, nullptr) << Model->objectName().toStdString();
  }
  // The rows still take new ones, and a window made again shows them all.
  ASSERT_EQ(Parking->AddDataEntry(ListCar(999, QStringLiteral("Opel Corsa")), dmCars, true), 0);
  TMainDeps Deps;
  Deps.CheckIntegrity = [] { return true; };
  Deps.StartRemoteTool = [] { return true; };
  FWindow = std::make_unique<TMain>(Deps);
  ASSERT_EQ(&L(lgParking, 2)->Model(), Parking);
  EXPECT_EQ(L(lgParking, 2)->RowCount(), 4);
  EXPECT_EQ(Parking->BitmapContainer, &W().bcntLists());
}

}  // namespace
