// A database backup that cannot finish: a source that another connection
// keeps locked is waited for up to the bound on the data module's clock and
// then given up with a warning, and the close sequence goes on; a copy that
// gives up or is abandoned half-way leaves both generations of earlier
// backups byte for byte and no temporary file; the next good copy rotates
// the generations as usual.

#include "DataModuleFixture.h"
#include "app/KTV.App.CloseSequence.h"
#include "services/app/KTV.App.DBBackup.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Base.h"
#include "core/KTV.Paths.h"
#include "WarningCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <mutex>
#include <optional>

namespace {

// A second connection to the main database that takes its exclusive write
// lock and keeps it until told to let go.
class TLockHolder {
public:
  explicit TLockHolder(const QString& AFile) : FDB(AFile, QStringLiteral("CreateUTF16")) {}
  ~TLockHolder() { Release(); }
  void Take() {
    if (FHeld) return;
    FDB.Exec(QStringLiteral("BEGIN EXCLUSIVE"));
    FDB.Exec(QStringLiteral("INSERT INTO filler (v) VALUES ('held')"));
    FHeld = true;
  }
  void Release() {
    if (!FHeld) return;
    FDB.Exec(QStringLiteral("ROLLBACK"));
    FHeld = false;
  }

private:
  TLiteDB FDB;
  bool FHeld = false;
};

class TQuietStream final : public IStreamControl {
public:
  bool IsRunning() override { return Running; }
  void Start(TStopMode) override { Running = true; }
  void Stop(TStopMode) override { Running = false; }
  bool Running = true;
};

class BackupGivesUp : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    StreamSeam = &Stream;
    Create();
    DB = DM().DBHandling();
    ASSERT_TRUE(DB && DB->Connected());
    // In WAL mode a writer never blocks a reader, so no lock of another
    // connection could hold the copy up: the database runs with a rollback
    // journal here, where a writer's exclusive lock keeps readers out.
    QStringList Mode;
    ASSERT_TRUE(DB->DB->GetResultsAsStrings(QStringLiteral("PRAGMA journal_mode = DELETE"), Mode));
    ASSERT_EQ(Mode, QStringList{QStringLiteral("delete")});
    // Enough pages that a copy at a few pages per turn takes many turns.
    ASSERT_EQ(DB->DB->Exec(QStringLiteral("CREATE TABLE filler (id INTEGER PRIMARY KEY, v TEXT)")), 0);
    DB->DB->Exec(QStringLiteral("BEGIN"));
    for (int I = 0; I < 2000; ++I)
      DB->DB->Exec(QStringLiteral("INSERT INTO filler (v) VALUES (?)"), {QStringLiteral("row %1 ").arg(I).repeated(8)});
    DB->DB->Exec(QStringLiteral("COMMIT"));
  }

  static QString First() { return GetKTVBackupDirPath() + QStringLiteral("backup.pdb"); }
  static QString Second() { return GetKTVBackupDirPath() + QStringLiteral("backup2.pdb"); }
  // The two generations of earlier backups (their content is never read).
  static void WriteGenerations() {
    QDir().mkpath(GetKTVBackupDirPath());
    WriteTestFile(First(), "older generation");
    WriteTestFile(Second(), "newer generation");
  }
  // Every file in the backup folder, hidden ones too.
  static QStringList BackupFolder() {
    return QDir(GetKTVBackupDirPath()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }
  static void ExpectGenerationsUntouched() {
    EXPECT_EQ(ReadTestFile(First()), QByteArray("older generation"));
    EXPECT_EQ(ReadTestFile(Second()), QByteArray("newer generation"));
    EXPECT_EQ(BackupFolder(), (QStringList{QStringLiteral("backup.pdb"), QStringLiteral("backup2.pdb")}))
        << "a temporary file was left behind";
  }
  static bool SaysGivenUp(const QStringList& AWarnings) {
    for (const QString& L : AWarnings)
      if (L.contains(QStringLiteral("backup given up")) && L.contains(QStringLiteral("locked"))) return true;
    return false;
  }

  TQuietStream Stream;
  TDBHandling* DB = nullptr;
};

TEST_F(BackupGivesUp, ALockHeldForEverEndsTheWaitAtTheBoundWithAWarning) {
  WriteGenerations();
  TLockHolder Holder(DatabaseFile());
  Holder.Take();  // before the start: not one page can be read
  TWarningCapture Warnings;
  TDBBackup Backup(nullptr, 64);
  qint64 LastBackup = 77;
  std::optional<bool> Result;
  ASSERT_TRUE(MakeDBBackup(Backup, *DB, Clock, LastBackup, [&](bool AOk) { Result = AOk; }));
  ASSERT_TRUE(ServeEventsUntil([&] { return Backup.LockWaits() > 0 || Result.has_value(); }, 20000));
  ASSERT_FALSE(Result.has_value()) << "the copy ended at once on a locked database";

  // One millisecond short of the bound the copy still waits, turn after turn.
  Clock.Advance(TDBBackup::DefaultLockWaitLimitMs - 1);
  const int Waits = Backup.LockWaits();
  ASSERT_TRUE(ServeEventsUntil([&] { return Backup.LockWaits() >= Waits + 3 || Result.has_value(); }, 20000));
  EXPECT_FALSE(Result.has_value()) << "given up before the bound";
  EXPECT_FALSE(SaysGivenUp(Warnings.Taken()));

  Clock.Advance(1);
  ASSERT_TRUE(ServeEventsUntil([&] { return Result.has_value(); }, 20000)) << "still waiting past the bound";
  EXPECT_FALSE(*Result);
  EXPECT_FALSE(Backup.Running());
  EXPECT_EQ(LastBackup, 77);
  EXPECT_TRUE(SaysGivenUp(Warnings.Taken())) << Warnings.Taken().join(u'\n').toStdString();
  ExpectGenerationsUntouched();

  // With the lock gone the next backup goes through and rotates the two
  // generations: the newer becomes the older, the new copy the newer.
  Holder.Release();
  Result.reset();
  ASSERT_TRUE(MakeDBBackup(Backup, *DB, Clock, LastBackup, [&](bool AOk) { Result = AOk; }));
  ASSERT_TRUE(ServeEventsUntil([&] { return Result.has_value(); }, 20000));
  EXPECT_TRUE(*Result);
  EXPECT_EQ(LastBackup, BackupClockSeconds(Clock));
  EXPECT_EQ(ReadTestFile(First()), QByteArray("newer generation"));
  EXPECT_EQ(BackupFolder(), (QStringList{QStringLiteral("backup.pdb"), QStringLiteral("backup2.pdb")}));
  TLiteDB Copy(Second(), QStringLiteral("ReadOnly"));
  QStringList Check, Count;
  Copy.GetResultsAsStrings(QStringLiteral("PRAGMA integrity_check"), Check);
  Copy.GetResultsAsStrings(QStringLiteral("SELECT COUNT(*) FROM filler"), Count);
  EXPECT_EQ(Check, QStringList{QStringLiteral("ok")});
  EXPECT_EQ(Count, QStringList{QStringLiteral("2000")});
}

TEST_F(BackupGivesUp, ACopyThatFailsOrIsAbandonedHalfWayLeavesBothGenerationsAndNoTemporaryFile) {
  struct TCase {
    const char* Name;
    bool Abandon;  // false: the copy gives up at its bound
  };
  for (const TCase& C : {TCase{"abandoned half-way", true}, TCase{"gives up half-way", false}}) {
    SCOPED_TRACE(C.Name);
    WriteGenerations();
    TLockHolder Holder(DatabaseFile());
    auto Backup = std::make_unique<TDBBackup>(nullptr, 4);
    int Copied = 0, Total = 0;
    // After the first pages the other connection takes the lock: the copy
    // stops half-way and waits.
    Backup->OnProgress = [&](int ACopied, int ATotal) {
      if (Copied > 0) return;
      Copied = ACopied;
      Total = ATotal;
      Holder.Take();
    };
    qint64 LastBackup = 77;
    std::optional<bool> Result;
    ASSERT_TRUE(MakeDBBackup(*Backup, *DB, Clock, LastBackup, [&](bool AOk) { Result = AOk; }));
    ASSERT_TRUE(ServeEventsUntil([&] { return Backup->LockWaits() > 0 || Result.has_value(); }, 20000));
    ASSERT_FALSE(Result.has_value());
    ASSERT_GT(Copied, 0);
    ASSERT_LT(Copied, Total) << "not half-way";
    // While it runs, the copy goes elsewhere.
    EXPECT_EQ(ReadTestFile(First()), QByteArray("older generation"));
    EXPECT_EQ(ReadTestFile(Second()), QByteArray("newer generation"));

    if (C.Abandon) {
      Backup.reset();
    } else {
      Clock.Advance(TDBBackup::DefaultLockWaitLimitMs);
      ASSERT_TRUE(ServeEventsUntil([&] { return Result.has_value(); }, 20000)) << "still waiting past the bound";
      EXPECT_FALSE(*Result);
    }
    Holder.Release();
    EXPECT_EQ(LastBackup, 77);
    ExpectGenerationsUntouched();
  }
}

TEST_F(BackupGivesUp, TheCloseSequenceGoesOnWhenTheBackupGivesUp) {
  int Closed = 0;
  DM().CurrentPropertiesRef().LastBackup = 0;  // a backup is due
  TLockHolder Holder(DatabaseFile());
  Holder.Take();
  TWarningCapture Warnings;
  TCloseSequence Close(DM(), [&] { ++Closed; });
  Dialogs.QueueAnswer(TDialogButton::Yes);
  EXPECT_FALSE(Close.CloseQuery());
  // Once the backup step runs, the data module's clock moves on while the
  // copy waits for the lock.
  ASSERT_TRUE(ServeEventsUntil(
      [&] {
        if (Close.Trace().contains(QStringLiteral("backup"))) Clock.Advance(250);
        return !Close.Running();
      },
      20000))
      << "the close sequence still waits for the backup";
  EXPECT_EQ(Closed, 1);
  EXPECT_TRUE(Close.Finished());
  EXPECT_FALSE(Stream.Running);
  EXPECT_TRUE(SaysGivenUp(Warnings.Taken())) << Warnings.Taken().join(u'\n').toStdString();
  // No backup, no stamp, and the settings not written for it.
  EXPECT_TRUE(BackupFolder().isEmpty()) << BackupFolder().join(u' ').toStdString();
  EXPECT_EQ(DM().CurrentProperties().LastBackup, 0);
  EXPECT_EQ(ReadConfig()->LastBackup, 0);
}

}  // namespace
