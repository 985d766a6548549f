// The two backup generations survive a backup killed at any instant: a
// child process makes a real backup and kills itself with SIGKILL right
// before one of the steps that change files (each turn of the copy, the
// end of the copy, the rotation's rename, the copy's rename to its name,
// the moment after it), one step after the other. After each kill the
// newest complete generation is there and intact, the names are in their
// order, and the next complete backup replaces only the oldest.

#include "FakeClock.h"
#include "services/app/KTV.App.DBBackup.h"
#include "storage/KTV.Database.Base.h"
#include "core/KTV.Paths.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <optional>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const KillAtVariable = "VARNOK_TEST_BACKUP_KILL_AT";
const char* const StepLogVariable = "VARNOK_TEST_BACKUP_STEPS";

QString BackupPath(const QString& AName) {
  return GetKTVBackupDirPath() + AName;
}

// The generation a backup file holds; -1 when it is missing, no database
// or damaged.
int GenerationOf(const QString& AFile) {
  if (!QFileInfo::exists(AFile)) return -1;
  // Read from a copy elsewhere: opening a database in WAL mode (the backup
  // keeps the source's) makes -wal and -shm files beside it.
  const QString Probe = QFileInfo(AFile).absolutePath() + QStringLiteral("/../probe/copy.pdb");
  QDir(QFileInfo(Probe).absolutePath()).removeRecursively();
  QDir().mkpath(QFileInfo(Probe).absolutePath());
  if (!QFile::copy(AFile, Probe)) return -1;
  try {
    TLiteDB Copy(Probe, QStringLiteral("ReadOnly"));
    QStringList Check;
    Copy.GetResultsAsStrings(QStringLiteral("PRAGMA integrity_check"), Check);
    if (Check != QStringList{QStringLiteral("ok")}) return -1;
    QStringList N;
    Copy.GetResultsAsStrings(QStringLiteral("SELECT n FROM gen"), N);
    QStringList Filler;
    Copy.GetResultsAsStrings(QStringLiteral("SELECT COUNT(*) FROM filler"), Filler);
    if (N.size() != 1 || Filler != QStringList{QStringLiteral("1500")}) return -1;
    return N[0].toInt();
  } catch (...) {
    return -1;
  }
}

// Runs one backup of the main database to its end in this process.
bool BackUpHere() {
  TDBHandling DB(true);
  TDBBackup Backup;
  TFakeClock Clock;
  qint64 LastBackup = 0;
  std::optional<bool> Result;
  if (!MakeDBBackup(Backup, DB, Clock, LastBackup, [&](bool AOk) { Result = AOk; })) return false;
  if (!ServeEventsUntil([&] { return Result.has_value(); }, 20000)) return false;
  return *Result;
}

class BackupRotation : public TTempHomeTest {
protected:
  // The main database holds generation AN: a marker row and enough filler
  // that the copy takes several turns.
  static void SetGeneration(int AN) {
    TDBHandling DB(true);
    ASSERT_TRUE(DB.Connected());
    DB.DB->Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS gen (n INTEGER)"));
    if (DB.DB->Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS filler (id INTEGER PRIMARY KEY, v TEXT)")) >= 0) {
      QStringList Count;
      DB.DB->GetResultsAsStrings(QStringLiteral("SELECT COUNT(*) FROM filler"), Count);
      if (Count.value(0) == QStringLiteral("0")) {
        DB.DB->Exec(QStringLiteral("BEGIN"));
        for (int I = 0; I < 1500; ++I)
          DB.DB->Exec(QStringLiteral("INSERT INTO filler (v) VALUES (?)"), {QStringLiteral("row %1 ").arg(I).repeated(8)});
        DB.DB->Exec(QStringLiteral("COMMIT"));
      }
    }
    DB.DB->Exec(QStringLiteral("DELETE FROM gen"));
    ASSERT_EQ(DB.DB->Exec(QStringLiteral("INSERT INTO gen (n) VALUES (?)"), {AN}), 1);
  }

  struct TRun {
    QStringList Steps;  // the steps the child reached, in order
    bool Killed = false;
    QByteArray Output;
  };

  // One backup in a child process that kills itself right before its
  // AKillAt-th step (0: never).
  TRun RunChild(int AKillAt) {
    const QString Log = HomePath(QStringLiteral("steps-%1.txt").arg(AKillAt));
    QFile::remove(Log);
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QString::fromLatin1(KillAtVariable), QString::number(AKillAt));
    Env.insert(QString::fromLatin1(StepLogVariable), Log);
    QProcess P;
    P.setProcessEnvironment(Env);
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
             QStringLiteral("--gtest_filter=BackupRotationChild.DISABLED_MakesOneBackup")});
    TRun R;
    EXPECT_TRUE(P.waitForStarted(20000));
    if (!P.waitForFinished(60000)) {
      P.kill();
      P.waitForFinished(5000);
      ADD_FAILURE() << "the child did not end";
    }
    R.Output = P.readAll();
    R.Killed = P.exitStatus() == QProcess::CrashExit;
    if (!R.Killed) {
      EXPECT_EQ(P.exitCode(), 0) << R.Output.toStdString();
    }
    R.Steps = QString::fromUtf8(ReadTestFile(Log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return R;
  }

  // Both generation files as they are now, and back.
  void Save() {
    for (const char* Name : {"backup.pdb", "backup2.pdb"}) {
      QFile::remove(HomePath(QString::fromLatin1(Name)));
      ASSERT_TRUE(QFile::copy(BackupPath(QString::fromLatin1(Name)), HomePath(QString::fromLatin1(Name))));
    }
  }
  void Restore() {
    const QStringList Left = QDir(GetKTVBackupDirPath()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& Name : Left) QFile::remove(BackupPath(Name));
    for (const char* Name : {"backup.pdb", "backup2.pdb"})
      ASSERT_TRUE(QFile::copy(HomePath(QString::fromLatin1(Name)), BackupPath(QString::fromLatin1(Name))));
  }
};

TEST_F(BackupRotation, AKillAtAnyStepLeavesTheNewestCompleteGenerationInOrderAndTheNextBackupReplacesTheOldest) {
  // Generations 1 and 2 made as the program makes them.
  SetGeneration(1);
  ASSERT_TRUE(BackUpHere());
  SetGeneration(2);
  ASSERT_TRUE(BackUpHere());
  ASSERT_EQ(GenerationOf(BackupPath(QStringLiteral("backup.pdb"))), 1);
  ASSERT_EQ(GenerationOf(BackupPath(QStringLiteral("backup2.pdb"))), 2);
  Save();

  QStringList Reached;
  int Kills = 0;
  for (int KillAt = 1; KillAt < 100; ++KillAt) {
    SCOPED_TRACE(KillAt);
    Restore();
    SetGeneration(3);
    const TRun Run = RunChild(KillAt);
    if (!Run.Killed) {
      // Past the last step: the backup ran through.
      EXPECT_TRUE(Run.Steps.contains(QStringLiteral("done"))) << Run.Output.toStdString();
      break;
    }
    ++Kills;
    ASSERT_EQ(Run.Steps.size(), KillAt) << Run.Output.toStdString();
    const QString Step = Run.Steps.last();
    Reached << Step;
    SCOPED_TRACE(Step.toStdString());

    // The newest complete generation is 2 until the new copy has its name.
    const int Newest = Step == QStringLiteral("named") ? 3 : 2;
    const int First = GenerationOf(BackupPath(QStringLiteral("backup.pdb")));
    const int Second = GenerationOf(BackupPath(QStringLiteral("backup2.pdb")));
    EXPECT_EQ(std::max(First, Second), Newest) << First << " " << Second;
    if (QFileInfo::exists(BackupPath(QStringLiteral("backup2.pdb")))) {
      // Whatever holds the newer name holds the newer generation.
      EXPECT_NE(First, -1) << "the newer name without the older one";
      EXPECT_LT(First, Second);
    }

    // The next complete backup replaces only the oldest generation.
    SetGeneration(4);
    ASSERT_TRUE(BackUpHere());
    EXPECT_EQ(GenerationOf(BackupPath(QStringLiteral("backup.pdb"))), Newest);
    EXPECT_EQ(GenerationOf(BackupPath(QStringLiteral("backup2.pdb"))), 4);
    EXPECT_EQ(QDir(GetKTVBackupDirPath()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("backup.pdb"), QStringLiteral("backup2.pdb")}));
  }
  // Every kind of step was hit, the copy's turns several times.
  EXPECT_GE(Reached.count(QStringLiteral("copy")), 2) << Reached.join(u' ').toStdString();
  for (const char* Step : {"complete", "rotate", "name", "named"})
    EXPECT_TRUE(Reached.contains(QString::fromLatin1(Step))) << Step << ": " << Reached.join(u' ').toStdString();
  EXPECT_EQ(Kills, Reached.size());
}

TEST_F(BackupRotation, ANewerGenerationLeftAloneKeepsItsPlaceBeforeTheNewCopy) {
  // Only "backup2.pdb": what a rotation that deleted first and was then
  // killed left behind. The new copy must not take the older name.
  SetGeneration(2);
  ASSERT_TRUE(BackUpHere());
  ASSERT_TRUE(QFile::rename(BackupPath(QStringLiteral("backup.pdb")), BackupPath(QStringLiteral("backup2.pdb"))));
  SetGeneration(3);
  ASSERT_TRUE(BackUpHere());
  EXPECT_EQ(GenerationOf(BackupPath(QStringLiteral("backup.pdb"))), 2);
  EXPECT_EQ(GenerationOf(BackupPath(QStringLiteral("backup2.pdb"))), 3);
  SetGeneration(4);
  ASSERT_TRUE(BackUpHere());
  EXPECT_EQ(GenerationOf(BackupPath(QStringLiteral("backup.pdb"))), 3);
  EXPECT_EQ(GenerationOf(BackupPath(QStringLiteral("backup2.pdb"))), 4);
}

// The child of the test above: one backup of the main database in the
// parent's home, killed by its own SIGKILL right before step
// $VARNOK_TEST_BACKUP_KILL_AT; each step reached is appended to
// $VARNOK_TEST_BACKUP_STEPS first, "done" once the backup has ended.
TEST(BackupRotationChild, DISABLED_MakesOneBackup) {
  const QByteArray LogName = qgetenv(StepLogVariable);
  ASSERT_FALSE(LogName.isEmpty());
  const int KillAt = qEnvironmentVariableIntValue(KillAtVariable);
  const auto Append = [LogName](const char* AText) {
    const int Fd = ::open(LogName.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (Fd < 0) return;
    const QByteArray Line = QByteArray(AText) + '\n';
    [[maybe_unused]] const ssize_t Written = ::write(Fd, Line.constData(), size_t(Line.size()));
    ::close(Fd);
  };
  int Reached = 0;
  KTV::Files::SetBackupStepHookForTesting([&](const char* AStep) {
    Append(AStep);
    if (++Reached == KillAt) ::kill(::getpid(), SIGKILL);
  });
  TDBHandling DB(true);
  ASSERT_TRUE(DB.Connected());
  TDBBackup Backup(nullptr, 16);  // several turns
  TFakeClock Clock;
  qint64 LastBackup = 0;
  std::optional<bool> Result;
  ASSERT_TRUE(MakeDBBackup(Backup, DB, Clock, LastBackup, [&](bool AOk) { Result = AOk; }));
  ASSERT_TRUE(ServeEventsUntil([&] { return Result.has_value(); }, 20000));
  KTV::Files::SetBackupStepHookForTesting(nullptr);
  EXPECT_TRUE(*Result);
  Append("done");
}

}  // namespace
