#pragma once

// The online backup of the main database. The database runs in WAL mode, so
// a copy of the file would miss what the "-wal" file still holds: the backup
// reads the open connection through SQLite's backup API instead. It copies a
// few hundred pages per turn of the main thread's event loop, so the window
// keeps painting, and waits on a timer while another connection holds a
// lock, for a few seconds at most.
//
// The copy is written into a temporary file beside the destination and only
// a complete copy takes the destination's name: a copy that fails, gives up
// or is abandoned leaves the backups made before as they were.

#include "core/KTV.App.Clock.h"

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
  // How long a busy or locked source is waited for at most, in milliseconds.
  static constexpr int DefaultLockWaitLimitMs = 5000;

  // APagesPerTurn pages are copied per event-loop turn; a busy or locked
  // source is tried again after ARetryMs, and given up when it has stayed
  // so for ALockWaitLimitMs in a row (on the clock Start is given).
  explicit TDBBackup(QObject* AParent = nullptr, int APagesPerTurn = 256, int ARetryMs = 5,
                     int ALockWaitLimitMs = DefaultLockWaitLimitMs);
  // A copy still running is abandoned: its temporary file goes, the
  // destination stays as it was and AOnDone is not called.
  ~TDBBackup() override;

  // Copies the "main" database of ASource into the temporary file
  // TempFileFor(ADestFile) and, once the copy is complete, renames it to
  // AFinalFile() (asked only then; ADestFile when AFinalFile is empty),
  // replacing a file of that name, and calls AOnDone(true). AOnDone(false)
  // when the file could not be created, the copy failed, or the source
  // stayed locked longer than the limit; the temporary file is then removed
  // and the destination left alone. ASource must stay open until AOnDone
  // ran; its busy time-out (ASourceBusyMs) is set to 0 around each step and
  // restored after it. AClock times the waits for locks (null: the
  // machine's clock). One backup at a time.
  bool Start(sqlite3* ASource, int ASourceBusyMs, const QString& ADestFile, std::function<void(bool)> AOnDone,
             const IClock* AClock = nullptr, std::function<QString()> AFinalFile = {});
  bool Running() const { return FBackup != nullptr; }
  // Turns in which the source was busy or locked (for tests and logs).
  int LockWaits() const { return FLockWaits; }
  // The file a copy into ADestFile is written to until it is complete.
  static QString TempFileFor(const QString& ADestFile);

  // Called after every turn that copied pages and left some to copy, with
  // the pages copied so far and the source's page count.
  std::function<void(int ACopied, int ATotal)> OnProgress;

private:
  void StepOnce();
  void Finish(bool AOk);
  void CloseDest();
  void RemoveTemp();

  int FPagesPerTurn;
  int FRetryMs;
  int FLockWaitLimitMs;
  const IClock* FClock = nullptr;
  sqlite3* FSource = nullptr;
  int FSourceBusyMs = 0;
  sqlite3* FDest = nullptr;
  sqlite3_backup* FBackup = nullptr;
  QString FDestFile;
  QString FTempFile;
  std::function<QString()> FFinalFile;
  std::function<void(bool)> FOnDone;
  int FLockWaits = 0;
  // Tick at which the current run of busy turns began; -1 while none.
  qint64 FWaitingSince = -1;
};

// Backs the main database up into KTV::Files::GetKTVBackupFile(), asked only
// when the copy is complete (it rotates the two generations, which must not
// happen for a copy that fails), and then sets ALastBackup to
// BackupClockSeconds(AClock) before it calls AOnDone(true). The caller
// writes the settings. ABackup runs the copy and times its waits for locks
// on AClock; ADB must stay open.
bool MakeDBBackup(TDBBackup& ABackup, TDBHandling& ADB, const IClock& AClock, qint64& ALastBackup,
                  std::function<void(bool)> AOnDone);
