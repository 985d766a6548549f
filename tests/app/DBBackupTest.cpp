// The online backup of the main database: complete and consistent copies,
// two generations that rotate, the LastBackup stamp on the local-time-as-UTC
// scale, a wait while another connection locks the file, and the window's
// event loop kept turning meanwhile.

#include "FakeClock.h"
#include "Heartbeat.h"
#include "services/app/KTV.App.DBBackup.h"
#include "storage/KTV.Database.Base.h"
#include "core/KTV.Paths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

class DBBackup : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    DB = std::make_unique<TDBHandling>(true);
    ASSERT_TRUE(DB->Connected());
    // Enough pages that the copy takes several turns at a few pages per turn;
    // the rows stay in the WAL (no automatic checkpoints), which a file copy
    // would miss.
    ASSERT_EQ(DB->DB->Exec(QStringLiteral("CREATE TABLE filler (id INTEGER PRIMARY KEY, v TEXT)")), 0);
    DB->DB->Exec(QStringLiteral("BEGIN"));
    for (int I = 0; I < 2000; ++I)
      DB->DB->Exec(QStringLiteral("INSERT INTO filler (v) VALUES (?)"), {QStringLiteral("row %1 ").arg(I).repeated(8)});
    DB->DB->Exec(QStringLiteral("COMMIT"));
  }
  void TearDown() override {
    DB.reset();
    TTempHomeTest::TearDown();
  }

  // Row count per table, read through a fresh connection.
  static QMap<QString, QString> RowCounts(TLiteDB& ADB) {
    QStringList Tables;
    ADB.GetResultsAsStrings(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"), Tables);
    QMap<QString, QString> R;
    for (const QString& T : Tables) {
      QStringList C;
      ADB.GetResultsAsStrings(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(T), C);
      R[T] = C.value(0);
    }
    return R;
  }

  // Runs one MakeDBBackup to its end; answers its result.
  bool RunBackup(TDBBackup& ABackup, qint64& ALastBackup) {
    std::optional<bool> Result;
    EXPECT_TRUE(MakeDBBackup(ABackup, *DB, Clock, ALastBackup, [&](bool AOk) { Result = AOk; }));
    EXPECT_TRUE(ServeEventsUntil([&] { return Result.has_value(); }, 20000));
    return Result.value_or(false);
  }

  QString BackupPath(const QString& AName) const { return GetKTVBackupDirPath() + AName; }

  std::unique_ptr<TDBHandling> DB;
  TFakeClock Clock;
};

TEST_F(DBBackup, FirstBackupIsACompleteSoundCopyAndStampsLocalTimeReadAsUtc) {
  TDBBackup Backup(nullptr, 8);  // a few pages per turn: the copy spans many turns
  qint64 LastBackup = 0;
  ASSERT_TRUE(RunBackup(Backup, LastBackup));

  const QString File = BackupPath(QStringLiteral("backup.pdb"));
  ASSERT_TRUE(QFileInfo::exists(File));
  EXPECT_FALSE(QFileInfo::exists(BackupPath(QStringLiteral("backup2.pdb"))));
  TLiteDB Copy(File, QStringLiteral("ReadOnly"));
  QStringList Check;
  ASSERT_TRUE(Copy.GetResultsAsStrings(QStringLiteral("PRAGMA integrity_check"), Check));
  EXPECT_EQ(Check, QStringList{QStringLiteral("ok")});
  TLiteDB Source(DB->DBPath(), QStringLiteral("ReadOnly"));
  const auto Expected = RowCounts(Source);
  EXPECT_EQ(Expected.value(QStringLiteral("filler")), QStringLiteral("2000"));
  EXPECT_EQ(RowCounts(Copy), Expected);

  // The fake's 2024-05-06 10:00 local, read as if it were UTC.
  const qint64 Expect = QDateTime(QDate(2024, 5, 6), QTime(10, 0), Qt::UTC).toSecsSinceEpoch();
  EXPECT_EQ(LastBackup, Expect);
}

TEST_F(DBBackup, SecondWritesBackup2AndTheThirdRotates) {
  TDBBackup Backup;
  qint64 LastBackup = 0;
  ASSERT_TRUE(RunBackup(Backup, LastBackup));
  DB->DB->Exec(QStringLiteral("INSERT INTO filler (v) VALUES ('second')"));
  ASSERT_TRUE(RunBackup(Backup, LastBackup));
  const QString First = BackupPath(QStringLiteral("backup.pdb"));
  const QString Second = BackupPath(QStringLiteral("backup2.pdb"));
  auto Count = [](const QString& AFile) {
    TLiteDB C(AFile, QStringLiteral("ReadOnly"));
    QStringList R;
    C.GetResultsAsStrings(QStringLiteral("SELECT COUNT(*) FROM filler"), R);
    return R.value(0);
  };
  EXPECT_EQ(Count(First), QStringLiteral("2000"));
  EXPECT_EQ(Count(Second), QStringLiteral("2001"));

  DB->DB->Exec(QStringLiteral("INSERT INTO filler (v) VALUES ('third')"));
  ASSERT_TRUE(RunBackup(Backup, LastBackup));
  EXPECT_EQ(Count(First), QStringLiteral("2001"));  // the former backup2.pdb
  EXPECT_EQ(Count(Second), QStringLiteral("2002"));  // the new copy
}

TEST_F(DBBackup, AnotherConnectionsWriteLockDelaysTheCopyWithoutBlockingTheEventLoop) {
  // The copy is written into a file of its own, which no other connection
  // knows: the lock that can hold a backup up is one on the database it
  // reads. In WAL mode a writer never blocks a reader, so the source runs
  // with a rollback journal here, where a writer's exclusive lock does. A
  // second connection keeps a write transaction open on it until the main
  // thread has served its event loop a few times while the copy waits for
  // the lock. A copy that waited on this thread would keep it from ever
  // letting go; it gives up after 10 s. The copy's own bound runs on the
  // fake clock, which stands still.
  const QString Dest = BackupPath(QStringLiteral("held.pdb"));
  QDir().mkpath(GetKTVBackupDirPath());
  {
    TLiteDB Old(Dest, QStringLiteral("CreateUTF16"));  // the copy replaces it
    Old.Exec(QStringLiteral("CREATE TABLE old (x)"));
  }
  QStringList Mode;
  ASSERT_TRUE(DB->DB->GetResultsAsStrings(QStringLiteral("PRAGMA journal_mode = DELETE"), Mode));
  ASSERT_EQ(Mode, QStringList{QStringLiteral("delete")});
  const QString SourceFile = DB->DBPath();
  std::atomic<bool> Locked{false}, Released{false}, GaveUp{false};
  std::atomic<int> TicksWhileWaiting{0};
  std::thread Holder([&] {
    TLiteDB Other(SourceFile, QStringLiteral("CreateUTF16"));
    Other.Exec(QStringLiteral("BEGIN EXCLUSIVE"));
    Other.Exec(QStringLiteral("INSERT INTO filler (v) VALUES ('held')"));
    Locked = true;
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TicksWhileWaiting < 3 && std::chrono::steady_clock::now() < End)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    GaveUp = TicksWhileWaiting < 3;
    Released = true;
    Other.Exec(QStringLiteral("COMMIT"));
  });
  while (!Locked) std::this_thread::yield();

  TDBBackup Backup(nullptr, 64);
  std::optional<bool> Result;
  bool EndedAfterRelease = false;
  THeartbeat Beat;
  Beat.OnTick = [&](qint64) {
    if (Backup.LockWaits() > 0 && !Result) ++TicksWhileWaiting;
  };
  const bool Started = Backup.Start(
      DB->DB->Handle(), DB->DB->BusyTimeout(), Dest,
      [&](bool AOk) {
        Result = AOk;
        EndedAfterRelease = Released;
      },
      &Clock);
  const bool Ended = Started && ServeEventsUntil([&] { return Result.has_value(); }, 30000);
  if (!Ended) TicksWhileWaiting = 3;  // lets the holder go at once
  Holder.join();
  ASSERT_TRUE(Started);
  ASSERT_TRUE(Ended);
  EXPECT_TRUE(*Result);
  EXPECT_GT(Backup.LockWaits(), 0);
  EXPECT_TRUE(EndedAfterRelease) << "the copy ended while the file was locked";
  EXPECT_FALSE(GaveUp) << "the event loop stood still while the file was locked";

  TLiteDB Copy(Dest, QStringLiteral("ReadOnly"));
  QStringList Check, Old;
  Copy.GetResultsAsStrings(QStringLiteral("PRAGMA integrity_check"), Check);
  EXPECT_EQ(Check, QStringList{QStringLiteral("ok")});
  TLiteDB Source(DB->DBPath(), QStringLiteral("ReadOnly"));
  EXPECT_EQ(RowCounts(Copy), RowCounts(Source));  // the held file's own table is gone
}

TEST_F(DBBackup, DueByThe86401SecondRule) {
  struct TCase {
    qint64 Age;
    qint64 Last;
    bool Due;
  };
  const qint64 Now = BackupClockSeconds(Clock);
  for (const TCase& C : {TCase{0, 0, true}, TCase{86400, Now - 86400, false}, TCase{86401, Now - 86401, true},
                         TCase{10, Now - 10, false}, TCase{200000, Now - 200000, true}})
    EXPECT_EQ(BackupDue(Now, C.Last), C.Due) << "age " << C.Age;
}

}  // namespace
