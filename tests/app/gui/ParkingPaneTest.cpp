// The parking place's rules without the window: when a refresh may run, and
// how cached pictures come back into parked rows (from the file cache, or
// asked for as a download).

#include "../../components/CardListTestSupport.h"
#include "KTV.App.ListInstances.h"
#include "KTV.DataList.Items.h"
#include "KTV.DataList.Model.h"
#include "KTV.OSX.GUI.Panes.Parking.h"
#include "KTV.System.FileCache.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class ParkingPane : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Cache = std::make_unique<TKTVFileCache>(Dir.path());
    List.SetViewMode(vmKTV);
  }
  // A parked ad with a picture URL, on top of the list.
  TDataEntry& AddParked(int AID) {
    auto Ad = ListCar(AID);
    Ad->IsParked = true;
    Ad->PicURL = QStringLiteral("https://pics.example/%1.jpg").arg(AID);
    List.AddDataEntry(std::move(Ad), dmCars, true);
    return *List.Items()[0]->TagObject()->CarsData();
  }
  void Cached(const TDataEntry& AAd, const QByteArray& ABytes) {
    TMemoryStream S;
    S.Write(ABytes);
    ASSERT_TRUE(Cache->AddToCache(AAd.IntID + QStringLiteral(".dat"), S, 0));
  }
  QStringList Reload(bool AAutoload) {
    QStringList Wanted;
    ListReloadCachedPictures(&List, Cache.get(), AAutoload,
                             [&](TKTVDataListModel& AList, TKTVDataEntry& ARow, const QString& AURL) {
                               EXPECT_EQ(&AList, &List);
                               Wanted << ARow.CarsData()->IntID + QStringLiteral(" ") + AURL;
                             });
    return Wanted;
  }
  static QByteArray PictureOf(TDataEntry& AAd) {
    return AAd.HasPicture() ? AAd.Picture()->Bytes() : QByteArray();
  }

  QTemporaryDir Dir;
  std::unique_ptr<TKTVFileCache> Cache;
  TKTVDataListModel List;
};

TEST_F(ParkingPane, CachedPictureIsShownAndOnlyTheOthersAreAskedForWithAutoload) {
  TDataEntry& WithCache = AddParked(1);
  TDataEntry& Without = AddParked(2);
  TDataEntry& HasOne = AddParked(3);
  Cached(WithCache, QByteArray("JPEG-one-bytes"));
  Cached(HasOne, QByteArray("JPEG-other"));
  auto Own = std::make_unique<TMemoryStream>();
  Own->SetBytes(QByteArray("already-here"));
  HasOne.SetPicture(std::move(Own));

  EXPECT_EQ(Reload(true), QStringList{Without.IntID + QStringLiteral(" https://pics.example/2.jpg")});
  EXPECT_EQ(PictureOf(WithCache), QByteArray("JPEG-one-bytes"));
  EXPECT_EQ(PictureOf(HasOne), QByteArray("already-here"));  // a row with a picture is left alone
  EXPECT_FALSE(Without.HasPicture());
}

TEST_F(ParkingPane, WithoutAutoloadTheRowKeepsItsPlaceholderButCachedPicturesStillCome) {
  TDataEntry& WithCache = AddParked(1);
  TDataEntry& Without = AddParked(2);
  Cached(WithCache, QByteArray("JPEG-one-bytes"));
  EXPECT_TRUE(Reload(false).isEmpty());
  EXPECT_EQ(PictureOf(WithCache), QByteArray("JPEG-one-bytes"));
  EXPECT_FALSE(Without.HasPicture());
}

TEST_F(ParkingPane, RefreshIsAllowedOncePerThirtySecondsOnASixtyFourBitTick) {
  const qint64 Big = qint64(1) << 33;  // beyond the 32-bit wrap
  const struct {
    qint64 Last, Now;
    bool Allowed;
  } Cases[] = {
      {0, 1000, true},               // never checked: the first refresh after start
      {5000, 15000, false},          // 10 s later
      {5000, 34999, false},          // 1 ms short
      {5000, 35000, true},           // the 30 s are over
      {Big, Big + 29999, false},     // no wrap after 49.7 days
      {Big, Big + 30000, true},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TParkingPane::RefreshAllowed(C.Last, C.Now), C.Allowed) << C.Last << " " << C.Now;
}

}  // namespace

#include "MainWindowTestSupport.h"

#include <QEventLoop>
#include <QLabel>
#include <QTimer>

namespace {

class ParkingPaneWindow : public TMainWindowTest {};

// The row's delete button names the pressed vehicle, not its index: a row
// parked at the top during the delay does not make another vehicle go.
TEST_F(ParkingPaneWindow, DeleteButtonRemovesThePressedVehicleEvenWhenARowComesInAbove) {
  Make();
  ShowSignedIn();
  TKTVDataList& Trucks = *L(lgParking, 3);
  Trucks.AddDataEntry(ListCar(1), dmCars, true);
  Trucks.AddDataEntry(ListCar(2), dmCars, true);
  TKTVFileCache* Cache = DM().FileCache();
  ASSERT_NE(Cache, nullptr);
  for (const char* ID : {"500001", "500002", "500003"}) {
    TMemoryStream S;
    S.Write(QByteArray("jpeg"));
    ASSERT_TRUE(Cache->AddToCache(QLatin1String(ID) + QStringLiteral(".dat"), S, 0));
  }
  // Index 0 is vehicle 2; a new row at the top then holds index 0.
  emit Trucks.OnRemoveClick(TRowSender{&Trucks, nullptr, 0, rskCard});
  Trucks.AddDataEntry(ListCar(3), dmCars, true);
  QEventLoop Loop;
  QTimer::singleShot(TParkingPane::RowButtonDelayMs + 150, &Loop, &QEventLoop::quit);
  Loop.exec();

  EXPECT_EQ(Trucks.GetNodeByIntID(QStringLiteral("500002")), -1);
  EXPECT_GE(Trucks.GetNodeByIntID(QStringLiteral("500003")), 0);
  EXPECT_GE(Trucks.GetNodeByIntID(QStringLiteral("500001")), 0);
  EXPECT_FALSE(Cache->GetFromCache(QStringLiteral("500002.dat")));
  EXPECT_TRUE(Cache->GetFromCache(QStringLiteral("500003.dat")));
  EXPECT_EQ(W().findChild<QLabel*>(QStringLiteral("lblParkingCount"))->text(), W().CountLabel(&Trucks));
  EXPECT_EQ(Trucks.RowCount(), 2);
}

}  // namespace
