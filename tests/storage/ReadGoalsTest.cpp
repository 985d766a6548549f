// The main database's connections read the file through a memory mapping;
// a mapped reader must still see every change another connection makes,
// also when that connection shrinks the file.

#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Schema.h"
#include "core/KTV.Paths.h"
#include "TestSupport.h"

#include <QFileInfo>

namespace {

const TDateTime Pinned = EncodeDateTime(2024, 3, 15, 12, 0, 0);

qint64 MmapSize(TLiteDB& ADB) {
  TResultSet R;
  EXPECT_TRUE(ADB.GetResult(QStringLiteral("PRAGMA mmap_size"), R)) << ADB.LastError().toStdString();
  return R.Eof() ? -1 : R.FieldAsInt64(0);
}

class ReadGoals : public TTempHomeTest {
protected:
  std::unique_ptr<TDBHandling> OpenMain() {
    auto H = std::make_unique<TDBHandling>(true, TDBContext{nullptr, [] { return Pinned; }});
    EXPECT_TRUE(H->Connected());
    return H;
  }
};

TEST_F(ReadGoals, MainDatabaseConnectionsMapTheFileOthersDoNot) {
  const std::unique_ptr<TDBHandling> Main = OpenMain();
  ASSERT_TRUE(Main->Connected());
  // A worker's own connection to the main database, and a file opened with
  // the layer's plain settings (reference files, other stores).
  TDBHandling Worker(Main->DBPath(), false);
  TLiteDB Plain(HomePath(QStringLiteral("plain.db")), QStringLiteral("CreateUTF16"));
  const struct {
    const char* Name;
    TLiteDB* DB;
    qint64 Expected;
  } Cases[] = {
      {"main connection", Main->DB.get(), TDBHandling::MainMmapSize},
      {"worker connection", Worker.DB.get(), TDBHandling::MainMmapSize},
      {"plain settings", &Plain, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_NE(C.DB, nullptr);
    EXPECT_EQ(MmapSize(*C.DB), C.Expected);
  }
}

TEST_F(ReadGoals, MappedReaderSeesWritesAndTheShrinkOfAnotherConnection) {
  const std::unique_ptr<TDBHandling> Main = OpenMain();
  ASSERT_TRUE(Main->Connected());
  ASSERT_EQ(MmapSize(*Main->DB), TDBHandling::MainMmapSize);
  TDBHandling Worker(Main->DBPath(), false, TDBHandling::MainDBOptions(),
                     TDBContext{nullptr, [] { return Pinned; }});
  ASSERT_TRUE(Worker.Connected());

  // Enough markers for a file of several megabytes, written by the main
  // connection and copied into the file by the worker.
  QStringList Ids;
  for (int I = 0; I < 40000; ++I) Ids << QStringLiteral("listing-%1-%2").arg(I).arg(QString(40, QLatin1Char('x')));
  QList<int> Inserted;
  ASSERT_TRUE(Main->AddIntIDs(Ids, seTruckBig, Inserted));
  ASSERT_TRUE(Worker.CheckpointPassive());
  EXPECT_TRUE(Main->EntryAlreadyExists(Ids.at(39999), seTruckBig));

  // The worker removes nearly all of them and compacts the file: the pages
  // the main connection had mapped are gone from it.
  ASSERT_GT(Worker.DB->Exec(QStringLiteral("DELETE FROM \"%1\" WHERE \"id\" > ?")
                                .arg(DBSchema::DataTableName(seTruckBig)),
                            {Inserted.at(9)}),
            0);
  const qint64 Before = QFileInfo(Main->DBPath()).size();
  Worker.DB->Vacuum();
  ASSERT_TRUE(Worker.CheckpointPassive());
  ASSERT_LT(QFileInfo(Main->DBPath()).size(), Before / 2) << "the file did not shrink";

  // Ids per type, trimmed, as before.
  const struct {
    QString Id;
    TSearchEntryType Type;
    bool Expected;
  } Probes[] = {
      {Ids.at(0), seTruckBig, true},
      {QStringLiteral("  ") + Ids.at(9) + QStringLiteral(" "), seTruckBig, true},
      {Ids.at(10), seTruckBig, false},
      {Ids.at(39999), seTruckBig, false},
      {Ids.at(0), sePKW, false},
  };
  for (const auto& P : Probes) {
    SCOPED_TRACE(P.Id.toStdString());
    EXPECT_EQ(Main->EntryAlreadyExists(P.Id, P.Type), P.Expected);
  }

  // A row the worker stores afterwards, parked, is read whole by the main
  // connection.
  int NewID = 0;
  ASSERT_TRUE(Worker.AddIntID(QStringLiteral("after-the-shrink"), NewID, seTruckBig));
  ASSERT_TRUE(Worker.SetParkingStatus(NewID, true, seTruckBig));
  ASSERT_TRUE(Worker.CheckpointPassive());
  EXPECT_TRUE(Main->EntryAlreadyExists(QStringLiteral("after-the-shrink"), seTruckBig));
  _TObjectlist<TDataEntry> Parked;
  ASSERT_TRUE(Main->GetParkingEntriesOf(seTruckBig, Parked, -1, QString(), QStringLiteral("0")));
  ASSERT_EQ(Parked.Count(), 1);
  EXPECT_EQ(Parked.First()->IntID, QStringLiteral("after-the-shrink"));
  EXPECT_EQ(Parked.First()->ID, NewID);
  EXPECT_TRUE(Parked.First()->IsParked);
}

}  // namespace
