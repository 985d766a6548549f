/*
 * Copies an open SQLite database in small steps run from timers, so control returns to the event
 * loop between them. Start opens the destination and the backup handle, StepOnce copies and
 * re-arms itself until SQLite reports the end or an error, and Finish frees the handles and
 * reports the result. MakeDBBackup applies this to the main database and records the time on
 * success.
 */
#include "KTV.App.DBBackup.h"

#include "KTV.Database.Base.h"
#include "CodeSiteLogging.h"
#include "KTV.Utils.Misc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sqlite3.h>

// With a last backup at 1000000, the time 1086400 (exactly one day later) is not yet due and
// 1086401 is. A clock set back gives a negative difference, which is not due either.
bool BackupDue(qint64 ANowSeconds, qint64 ALastBackup) {
  return ALastBackup == 0 || ANowSeconds - ALastBackup >= 86401;
}

qint64 BackupClockSeconds(const IClock& AClock) {
  return DateTimeToUnix(AClock.Now(), true);
}

TDBBackup::TDBBackup(QObject* AParent, int APagesPerTurn, int ARetryMs)
    : QObject(AParent), FPagesPerTurn(APagesPerTurn > 0 ? APagesPerTurn : 1), FRetryMs(ARetryMs) {}

TDBBackup::~TDBBackup() {
  if (FBackup) sqlite3_backup_finish(FBackup);
  if (FDest) sqlite3_close_v2(FDest);
}

bool TDBBackup::Start(sqlite3* ASource, int ASourceBusyMs, const QString& ADestFile,
                      std::function<void(bool)> AOnDone) {
  // On false AOnDone is dropped uncalled. After true the result comes later from a timer, failures
  // included, so the callback never runs inside Start.
  if (FBackup || !ASource) return false;
  FOnDone = std::move(AOnDone);
  FSource = ASource;
  FSourceBusyMs = ASourceBusyMs;
  FDestFile = ADestFile;
  FLockWaits = 0;
  QDir().mkpath(QFileInfo(ADestFile).absolutePath());
  const QByteArray Path = QFile::encodeName(ADestFile);
  if (sqlite3_open_v2(Path.constData(), &FDest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    CodeSite.SendError(QStringLiteral("Database backup: cannot create %1").arg(ADestFile));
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
  // With the default 256 pages, a database of 1000 pages takes four steps, the last copying 232
  // and returning SQLITE_DONE.
  const int Rc = sqlite3_backup_step(FBackup, FPagesPerTurn);
  sqlite3_busy_timeout(FSource, FSourceBusyMs);
  if (Rc == SQLITE_DONE) {
    Finish(true);
  } else if (Rc == SQLITE_OK) {
    QTimer::singleShot(0, this, [this] { StepOnce(); });
  } else if (Rc == SQLITE_BUSY || Rc == SQLITE_LOCKED) {
    // Waiting for locks: another connection holds the source or the
    // destination file; try again shortly.
    ++FLockWaits;
    QTimer::singleShot(FRetryMs, this, [this] { StepOnce(); });
  } else {
    CodeSite.SendError(QStringLiteral("Database backup failed: %1").arg(QString::fromUtf8(sqlite3_errstr(Rc))));
    Finish(false);
  }
}

void TDBBackup::Finish(bool AOk) {
  if (FBackup) {
    // The backup handle must be finished before the destination it writes to is closed. Its return
    // value can still turn a reported success into a failure.
    if (sqlite3_backup_finish(FBackup) != SQLITE_OK) AOk = false;
    FBackup = nullptr;
  }
  if (FDest) {
    sqlite3_close_v2(FDest);
    FDest = nullptr;
  }
  if (!AOk) QFile::remove(FDestFile);
  // The callback is moved out and the members cleared first, so Running() is already false inside
  // it and it may start another backup.
  auto Done = std::move(FOnDone);
  FOnDone = nullptr;
  if (Done) Done(AOk);
}

bool MakeDBBackup(TDBBackup& ABackup, TDBHandling& ADB, const IClock& AClock, qint64& ALastBackup,
                  std::function<void(bool)> AOnDone) {
  // Both checks come before the file name is asked for, because asking rotates the backup
  // generations.
  if (!ADB.Connected() || ABackup.Running()) return false;
  const QString Dest = TMiscUtils::GetKTVBackupFile();
  return ABackup.Start(ADB.DB->Handle(), ADB.DB->BusyTimeout(), Dest,
                       [&AClock, &ALastBackup, Done = std::move(AOnDone)](bool AOk) {
                         // This runs after MakeDBBackup has returned: AClock and ALastBackup are
                         // held by reference and must outlive the copy. A failed copy leaves the
                         // old time, so the backup stays due.
                         if (AOk) ALastBackup = BackupClockSeconds(AClock);
                         if (Done) Done(AOk);
                       });
}
