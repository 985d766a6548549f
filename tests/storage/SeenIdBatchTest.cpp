// Seen-id markers of a whole batch of ads: one transaction, all or none; the
// single-ad calls unchanged; checkpoints off the main connection.

#include "storage/KTV.Database.Base.h"
#include "TestSupport.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <vector>

namespace {

const TDateTime Pinned = EncodeDateTime(2024, 5, 10, 12, 0, 0);

QStringList Ids(int ACount, int AFirst = 0) {
  QStringList R;
  for (int I = 0; I < ACount; ++I) R << QStringLiteral("id-%1").arg(AFirst + I);
  return R;
}

class SeenIdBatch : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    File = HomePath(QStringLiteral("seen.pdb"));
    H = std::make_unique<TDBHandling>(File, true, TDBHandling::MainDBOptions(), TDBContext{nullptr, [] { return Pinned; }});
    ASSERT_TRUE(H->Connected());
    Reader = std::make_unique<TLiteDB>(File, QStringLiteral("CreateUTF16"), TDBHandling::MainDBOptions());
  }
  void TearDown() override {
    Reader.reset();
    H.reset();
    TTempHomeTest::TearDown();
  }

  int Count(TLiteDB& ADB, const QString& ATable = QStringLiteral("ktvdata")) {
    TResultSet R;
    EXPECT_TRUE(ADB.GetResult(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(ATable), R));
    return R.RowCount() > 0 ? R.FieldAsInteger(0) : -1;
  }

  // Every 50th marker insert on the main connection makes the reader count
  // the car rows, inside the write.
  void ObserveWrites() {
    ASSERT_EQ(sqlite3_create_function(H->DB->Handle(), "observe_write", 0, SQLITE_UTF8, this, &Observe, nullptr,
                                      nullptr),
              SQLITE_OK);
    ASSERT_GE(H->DB->Exec(QStringLiteral(
                  "CREATE TEMP TRIGGER observe AFTER INSERT ON main.ktvdata BEGIN SELECT observe_write(); END")),
              0)
        << H->DB->LastError().toStdString();
  }
  static void Observe(sqlite3_context* AContext, int, sqlite3_value**) {
    auto* Self = static_cast<SeenIdBatch*>(sqlite3_user_data(AContext));
    if (++Self->Inserts % 50 == 0) Self->Seen.push_back(Self->Count(*Self->Reader));
    sqlite3_result_null(AContext);
  }

  QString File;
  std::unique_ptr<TDBHandling> H;
  std::unique_ptr<TLiteDB> Reader;
  int Inserts = 0;
  std::vector<int> Seen;
};

TEST_F(SeenIdBatch, BatchOf600IsOneTransaction) {
  ObserveWrites();
  int Id = 0;
  ASSERT_TRUE(H->AddIntID(QStringLiteral("before"), Id, sePKW));
  const int Before = Count(*Reader);

  // The observer works: single-ad calls commit one by one, so it sees parts.
  Seen.clear();
  for (int I = 0; I < 100; ++I) ASSERT_TRUE(H->AddIntID(QStringLiteral("single-%1").arg(I), Id, sePKW));
  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_GT(Seen[0], Before);
  const int AfterSingles = Count(*Reader);
  EXPECT_EQ(AfterSingles, Before + 100);

  Seen.clear();
  QList<int> InsertIDs;
  ASSERT_TRUE(H->AddIntIDs(Ids(600), sePKW, InsertIDs)) << H->DB->LastError().toStdString();
  // During the write a second connection sees none of the batch, after it all.
  ASSERT_EQ(Seen.size(), 12u);
  for (int S : Seen) EXPECT_EQ(S, AfterSingles);
  EXPECT_EQ(Count(*Reader), AfterSingles + 600);

  ASSERT_EQ(InsertIDs.size(), 600);
  TResultSet R;
  ASSERT_TRUE(Reader->GetResult(QStringLiteral("SELECT id, IntID FROM ktvdata WHERE IntID LIKE 'id-%' ORDER BY id"), R));
  ASSERT_EQ(R.RowCount(), 600);
  for (int I = 0; I < 600; ++I, R.Next()) {
    EXPECT_EQ(R.FieldAsInteger(0), InsertIDs[I]);
    EXPECT_EQ(R.FieldAsString(1), QStringLiteral("id-%1").arg(I));
  }
  EXPECT_EQ(sqlite3_get_autocommit(H->DB->Handle()), 1);
}

TEST_F(SeenIdBatch, FailureHalfWayLeavesNoMarkerOfTheBatch) {
  // The marker with this listing id is refused by the file.
  ASSERT_GE(H->DB->Exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.ktvdata_bike "
                                       "WHEN NEW.IntID = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END")),
            0);
  int Id = 0;
  ASSERT_TRUE(H->AddIntID(QStringLiteral("kept"), Id, seBike));
  const int Before = Count(*Reader, QStringLiteral("ktvdata_bike"));

  QStringList Batch = Ids(600);
  Batch[300] = QStringLiteral("bad");
  QList<int> InsertIDs{99};
  EXPECT_FALSE(H->AddIntIDs(Batch, seBike, InsertIDs));
  EXPECT_EQ(InsertIDs, QList<int>(600, 0));
  EXPECT_EQ(Count(*Reader, QStringLiteral("ktvdata_bike")), Before);
  EXPECT_EQ(Count(*H->DB, QStringLiteral("ktvdata_bike")), Before);
  EXPECT_FALSE(H->EntryAlreadyExists(QStringLiteral("id-0"), seBike));
  EXPECT_EQ(sqlite3_get_autocommit(H->DB->Handle()), 1);

  // Inside a transaction of the caller: the batch goes, the caller's own row stays.
  ASSERT_GE(H->DB->Exec(QStringLiteral("BEGIN")), 0);
  ASSERT_TRUE(H->AddIntID(QStringLiteral("own"), Id, seBike));
  EXPECT_FALSE(H->AddIntIDs(Batch, seBike, InsertIDs));
  EXPECT_EQ(sqlite3_get_autocommit(H->DB->Handle()), 0);
  ASSERT_GE(H->DB->Exec(QStringLiteral("COMMIT")), 0);
  EXPECT_EQ(Count(*Reader, QStringLiteral("ktvdata_bike")), Before + 1);
  EXPECT_TRUE(H->EntryAlreadyExists(QStringLiteral("own"), seBike));
  EXPECT_FALSE(H->EntryAlreadyExists(QStringLiteral("id-0"), seBike));

  // The connection goes on: the next batch is stored whole.
  ASSERT_TRUE(H->AddIntIDs(Ids(10), seBike, InsertIDs));
  EXPECT_EQ(Count(*Reader, QStringLiteral("ktvdata_bike")), Before + 11);
  // No table for the sale service: nothing written, one 0 per id.
  EXPECT_FALSE(H->AddIntIDs(Ids(3), seFlinkmarkt, InsertIDs));
  EXPECT_EQ(InsertIDs, QList<int>(3, 0));
}

TEST_F(SeenIdBatch, RowsAsTheSingleAdCallsWriteThem) {
  int Single = 0;
  ASSERT_TRUE(H->AddIntID(QStringLiteral(" single\t"), Single, seTruckBig));
  EXPECT_GT(Single, 0);
  QList<int> Batch;
  ASSERT_TRUE(H->AddIntIDs({QStringLiteral("  b1 "), QStringLiteral("b2")}, seTruckBig, Batch));
  ASSERT_EQ(Batch.size(), 2);
  EXPECT_EQ(Batch[0], Single + 1);
  EXPECT_EQ(Batch[1], Single + 2);
  int Next = 0;
  ASSERT_TRUE(H->AddIntID(QStringLiteral("after"), Next, seTruckBig));
  EXPECT_EQ(Next, Single + 3);

  TResultSet R;
  ASSERT_TRUE(Reader->GetResult(QStringLiteral("SELECT id, IntID, date, IsParked, IsDeleted, seid FROM ktvdata_truckbig "
                                               "ORDER BY id"),
                                R));
  const QStringList Want = {QStringLiteral("single"), QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("after")};
  ASSERT_EQ(R.RowCount(), Want.size());
  for (int I = 0; I < Want.size(); ++I, R.Next()) {
    EXPECT_EQ(R.FieldAsInteger(0), Single + I);
    EXPECT_EQ(R.FieldAsString(1), Want[I]);
    EXPECT_EQ(R.FieldAsString(2), DateTimeToSQLStr(Pinned));
    EXPECT_EQ(R.FieldAsInteger(3), 0);
    EXPECT_EQ(R.FieldAsInteger(4), 0);
    EXPECT_EQ(R.FieldAsInteger(5), 0);
  }
  for (const QString& S : Want) EXPECT_TRUE(H->EntryAlreadyExists(S, seTruckBig)) << S.toStdString();
  EXPECT_FALSE(H->EntryAlreadyExists(QStringLiteral("b1"), sePKW));
  // An empty batch writes nothing and succeeds.
  ASSERT_TRUE(H->AddIntIDs({}, seTruckBig, Batch));
  EXPECT_TRUE(Batch.isEmpty());
}

TEST_F(SeenIdBatch, CheckpointsRunOnAnotherConnectionWhileTheMainOneWrites) {
  TResultSet R;
  ASSERT_TRUE(H->DB->GetResult(QStringLiteral("PRAGMA wal_autocheckpoint"), R));
  EXPECT_EQ(R.FieldAsInteger(0), 0);
  ASSERT_TRUE(Reader->GetResult(QStringLiteral("PRAGMA journal_mode"), R));
  EXPECT_EQ(R.FieldAsString(0).toLower(), QStringLiteral("wal"));

  QList<int> InsertIDs;
  ASSERT_TRUE(H->AddIntIDs(Ids(2000), sePKW, InsertIDs));
  // The program's options, with a busy time-out long enough that waiting
  // for it could not pass for a slow machine.
  TLiteDBOptions WorkerOptions = TDBHandling::MainDBOptions();
  WorkerOptions.BusyTimeout = 60000;
  TDBHandling Worker(File, false, WorkerOptions);
  ASSERT_TRUE(Worker.Connected());

  // The main connection holds the write lock: the passive checkpoint neither
  // waits for it (the busy time-out) nor fails.
  ASSERT_GE(H->DB->Exec(QStringLiteral("BEGIN IMMEDIATE")), 0);
  ASSERT_TRUE(H->AddIntIDs(Ids(100, 5000), sePKW, InsertIDs));
  QElapsedTimer T;
  T.start();
  EXPECT_TRUE(Worker.CheckpointPassive());
  EXPECT_LT(T.elapsed(), 20000);
  ASSERT_GE(H->DB->Exec(QStringLiteral("COMMIT")), 0);

  // Everything committed is in the file after the next passive checkpoint.
  EXPECT_TRUE(Worker.CheckpointPassive());
  int Log = -1, Done = -1;
  ASSERT_EQ(sqlite3_wal_checkpoint_v2(Reader->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &Log, &Done), SQLITE_OK);
  EXPECT_GT(Log, 0);
  EXPECT_EQ(Done, Log);
  EXPECT_EQ(Count(*Reader), 2100);

  TDBHandling Closed(File, false, TDBHandling::MainDBOptions());
  Closed.DB.reset();
  EXPECT_FALSE(Closed.CheckpointPassive());
}

}  // namespace
