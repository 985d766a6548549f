#pragma once

// The online backup of the main database. The database runs in WAL mode, so
// a copy of the file would miss what the "-wal" file still holds: the backup
// reads the open connection through SQLite's backup API instead. It copies a
// few hundred pages per turn of the main thread's event loop, so the window
// keeps painting, and waits on a timer while another connection holds a
// lock.

#include "KTV.App.Clock.h"

#include <QObject>
#include <QString>

#include <functional>

struct sqlite3;
struct sqlite3_backup;
class TDBHandling;

// True when a backup is due: none made yet (ALastBackup 0), or the last one
// is at least 86401 s old. Both values are local wall-clock times read as
// UTC, in Unix seconds (BackupClockSeconds).
bool BackupDue(qint64 ANowSeconds, qint64 ALastBackup);
// The local wall-clock time of AClock read as if it were UTC, in Unix
// seconds: the scale the setting LastBackup is kept in.
qint64 BackupClockSeconds(const IClock& AClock);

class TDBBackup final : public QObject {
public:
  // APagesPerTurn pages are copied per event-loop turn; a busy or locked
  // source is tried again after ARetryMs.
  explicit TDBBackup(QObject* AParent = nullptr, int APagesPerTurn = 256, int ARetryMs = 5);
  ~TDBBackup() override;

  // Copies the "main" database of ASource into ADestFile (a new file, or a
  // database whose content it replaces) and
  // calls AOnDone(true) when the copy is complete, AOnDone(false) when the
  // file could not be created or the copy failed (the file is then removed).
  // ASource must stay open until AOnDone ran; its busy time-out
  // (ASourceBusyMs) is set to 0 around each step and restored after it. One
  // backup at a time.
  bool Start(sqlite3* ASource, int ASourceBusyMs, const QString& ADestFile, std::function<void(bool)> AOnDone);
  bool Running() const { return FBackup != nullptr; }
  // Turns in which the source was busy or locked (for tests and logs).
  int LockWaits() const { return FLockWaits; }

private:
  void StepOnce();
  void Finish(bool AOk);

  int FPagesPerTurn;
  int FRetryMs;
  sqlite3* FSource = nullptr;
  int FSourceBusyMs = 0;
  sqlite3* FDest = nullptr;
  sqlite3_backup* FBackup = nullptr;
  QString FDestFile;
  std::function<void(bool)> FOnDone;
  int FLockWaits = 0;
};

// Backs the main database up into TMiscUtils::GetKTVBackupFile() (asked once:
// it rotates the two generations) and, when the copy is complete, sets
// ALastBackup to BackupClockSeconds(AClock) before it calls AOnDone(true).
// The caller writes the settings. ABackup runs the copy; ADB must stay open.
bool MakeDBBackup(TDBBackup& ABackup, TDBHandling& ADB, const IClock& AClock, qint64& ALastBackup,
                  std::function<void(bool)> AOnDone);
