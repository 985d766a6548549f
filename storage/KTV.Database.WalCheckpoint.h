#pragma once

// TWalCheckpointer: keeps the main database's write-ahead log small.
//
// The main connection commits without automatic checkpoints (a checkpoint's
// fsync must not run on the main thread). Instead, whoever wrote asks for a
// checkpoint with Request; a task on the given pool then runs a passive
// checkpoint on a connection of its own, opened at its first run and kept.
// Requests that arrive while one is waiting or running are folded into it,
// and one that arrives while a checkpoint runs schedules one more after it,
// so the last write is always followed by a checkpoint. A passive checkpoint
// never waits for a lock; frames a reader still needs stay for the next one.
// Once the log is fully copied, the next commit on the main connection
// starts it again from its beginning and cuts the file to the journal size
// limit (TDBHandling::MainJournalSizeLimit).
//
// Request may be called from any thread and returns at once. The destructor
// waits for a running checkpoint and closes the connection; later tasks do
// nothing.

#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

class TWalCheckpointer {
 public:
  // ADBFile: the database file; APool: where the checkpoints run (not
  // owned; it outlives this object or is drained before it goes).
  TWalCheckpointer(QString ADBFile, QThreadPool* APool);
  ~TWalCheckpointer();
  TWalCheckpointer(const TWalCheckpointer&) = delete;
  TWalCheckpointer& operator=(const TWalCheckpointer&) = delete;

  // Asks for a checkpoint soon.
  void Request();
  // Checkpoints run so far, and how many of them copied the whole log.
  int Runs() const;
  int CompleteRuns() const;
  // Blocks until no checkpoint is waiting or running (tests, shut-down).
  void WaitIdle() const;

 private:
  struct TState;
  std::shared_ptr<TState> FState;
  QThreadPool* FPool;
};
