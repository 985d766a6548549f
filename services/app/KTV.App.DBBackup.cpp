#include "services/app/KTV.App.DBBackup.h"

#include "storage/KTV.Database.Base.h"
#include "core/CodeSiteLogging.h"
#include "core/KTV.Paths.h"
#include "core/KTV.Utils.Misc.Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const IClock& MachineClock() {
  static const TSystemClock Clock;
  return Clock;
}

}  // namespace

bool BackupDue(qint64 ANowSeconds, qint64 ALastBackup) {
  return ALastBackup == 0 || ANowSeconds - ALastBackup >= 86401;
}

qint64 BackupClockSeconds(const IClock& AClock) {
  return DateTimeToUnix(AClock.Now(), true);
}

TDBBackup::TDBBackup(QObject* AParent, int APagesPerTurn, int ARetryMs, int ALockWaitLimitMs)
    : QObject(AParent),
      FPagesPerTurn(APagesPerTurn > 0 ? APagesPerTurn : 1),
      FRetryMs(ARetryMs),
      FLockWaitLimitMs(ALockWaitLimitMs) {}

TDBBackup::~TDBBackup() {
  const bool Unfinished = FBackup != nullptr || FDest != nullptr;
  if (FBackup) sqlite3_backup_finish(FBackup);
  FBackup = nullptr;
  CloseDest();
  if (Unfinished && !FTempFile.isEmpty()) {
    CodeSite.SendError(QStringLiteral("Database backup abandoned before it was complete; the earlier backups "
                                      "stay as they were"));
    RemoveTemp();
  }
}

QString TDBBackup::TempFileFor(const QString& ADestFile) {
  return ADestFile + QStringLiteral(".tmp");
}

bool TDBBackup::Start(sqlite3* ASource, int ASourceBusyMs, const QString& ADestFile,
                      std::function<void(bool)> AOnDone, const IClock* AClock, std::function<QString()> AFinalFile) {
  if (FBackup || FDest || !ASource) return false;
  FOnDone = std::move(AOnDone);
  FSource = ASource;
  FSourceBusyMs = ASourceBusyMs;
  FDestFile = ADestFile;
  FTempFile = TempFileFor(ADestFile);
  FFinalFile = std::move(AFinalFile);
  FClock = AClock ? AClock : &MachineClock();
  FLockWaits = 0;
  FWaitingSince = -1;
  MakePrivatePath(QFileInfo(ADestFile).absolutePath());
  // A temporary file is only left by a run that ended half-way; a journal
  // beside it would be rolled back into the new copy.
  RemoveTemp();
  // The copy holds the dealer's data: the file is made the user's alone
  // before SQLite writes a page into it (its journal gets the same mode).
  CreatePrivateFile(FTempFile);
  const QByteArray Path = QFile::encodeName(FTempFile);
  if (sqlite3_open_v2(Path.constData(), &FDest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    CodeSite.SendError(QStringLiteral("Database backup: cannot create %1").arg(FTempFile));
    QTimer::singleShot(0, this, [this] { Finish(false); });
    return true;
  }
  FBackup = sqlite3_backup_init(FDest, "main", ASource, "main");
  if (!FBackup) {
    CodeSite.SendError(QStringLiteral("Database backup: %1").arg(QString::fromUtf8(sqlite3_errmsg(FDest))));
    QTimer::singleShot(0, this, [this] { Finish(false); });
    return true;
  }
  QTimer::singleShot(0, this, [this] { StepOnce(); });
  return true;
}

void TDBBackup::StepOnce() {
  if (!FBackup) return;
  // The source connection's busy handler would block the main thread for its
  // whole time-out while another connection holds the file: a busy source is
  // retried on a timer instead.
  sqlite3_busy_timeout(FSource, 0);
  const int Rc = sqlite3_backup_step(FBackup, FPagesPerTurn);
  sqlite3_busy_timeout(FSource, FSourceBusyMs);
  if (Rc == SQLITE_DONE) {
    Finish(true);
  } else if (Rc == SQLITE_OK) {
    KTV::Files::BackupStep("copy");
    FWaitingSince = -1;
    QTimer::singleShot(0, this, [this] { StepOnce(); });
    const int Total = sqlite3_backup_pagecount(FBackup);
    if (OnProgress) OnProgress(Total - sqlite3_backup_remaining(FBackup), Total);  // last: it may free this object
  } else if (Rc == SQLITE_BUSY || Rc == SQLITE_LOCKED) {
    // Another connection holds a lock on the source. It is waited for, but
    // not for ever: the close sequence waits for this copy, and a lock
    // another program keeps must not keep the window from closing.
    ++FLockWaits;
    const qint64 Now = FClock->TickMs();
    if (FWaitingSince < 0) FWaitingSince = Now;
    if (Now - FWaitingSince >= FLockWaitLimitMs) {
      CodeSite.SendError(QStringLiteral("Database backup given up: the database stayed locked by another "
                                        "connection for %1 ms (%2); the earlier backups stay as they were")
                             .arg(Now - FWaitingSince)
                             .arg(QString::fromUtf8(sqlite3_errstr(Rc))));
      Finish(false);
      return;
    }
    QTimer::singleShot(FRetryMs, this, [this] { StepOnce(); });
  } else {
    CodeSite.SendError(QStringLiteral("Database backup failed: %1").arg(QString::fromUtf8(sqlite3_errstr(Rc))));
    Finish(false);
  }
}

void TDBBackup::CloseDest() {
  if (FDest) {
    sqlite3_close_v2(FDest);
    FDest = nullptr;
  }
}

void TDBBackup::RemoveTemp() {
  if (FTempFile.isEmpty()) return;
  for (const QString& Suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
    if (QFileInfo::exists(FTempFile + Suffix)) QFile::remove(FTempFile + Suffix);
}

void TDBBackup::Finish(bool AOk) {
  if (FBackup) {
    if (sqlite3_backup_finish(FBackup) != SQLITE_OK) AOk = false;
    FBackup = nullptr;
  }
  CloseDest();
  if (AOk) {
    // Only a complete copy takes the destination's name; rename() replaces
    // a file of that name in one step.
    KTV::Files::BackupStep("complete");
    QString Final = FFinalFile ? FFinalFile() : QString();
    if (Final.isEmpty()) Final = FDestFile;
    KTV::Files::BackupStep("name");
    if (std::rename(QFile::encodeName(FTempFile).constData(), QFile::encodeName(Final).constData()) != 0) {
      CodeSite.SendError(QStringLiteral("Database backup: cannot rename %1 to %2: %3")
                             .arg(FTempFile, Final, QString::fromLocal8Bit(std::strerror(errno))));
      AOk = false;
    } else {
      KTV::Files::BackupStep("named");
    }
  }
  if (!AOk) RemoveTemp();
  FTempFile.clear();
  FFinalFile = nullptr;
  auto Done = std::move(FOnDone);
  FOnDone = nullptr;
  if (Done) Done(AOk);
}

bool MakeDBBackup(TDBBackup& ABackup, TDBHandling& ADB, const IClock& AClock, qint64& ALastBackup,
                  std::function<void(bool)> AOnDone) {
  if (!ADB.Connected() || ABackup.Running()) return false;
  // The copy is made under a name of its own; the generations rotate only
  // when it is complete.
  const QString Dest = KTV::Files::GetKTVBackupDir() + QStringLiteral("backup.pdb");
  return ABackup.Start(
      ADB.DB->Handle(), ADB.DB->BusyTimeout(), Dest,
      [&AClock, &ALastBackup, Done = std::move(AOnDone)](bool AOk) {
        if (AOk) ALastBackup = BackupClockSeconds(AClock);
        if (Done) Done(AOk);
      },
      &AClock, [] { return KTV::Files::GetKTVBackupFile(); });
}
