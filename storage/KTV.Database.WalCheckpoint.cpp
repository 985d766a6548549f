#include "storage/KTV.Database.WalCheckpoint.h"

#include "core/CodeSiteLogging.h"
#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Helper.h"

#include <QThreadPool>

#include <condition_variable>
#include <mutex>

#include <sqlite3.h>

struct TWalCheckpointer::TState {
  QString File;
  mutable std::mutex Lock;
  mutable std::condition_variable Idle;
  bool Scheduled = false;  // a task is queued or running
  bool Again = false;      // a request came while it ran
  bool Closed = false;
  int Runs = 0;
  int CompleteRuns = 0;
  // Used by one task at a time (Scheduled), opened by the first.
  std::unique_ptr<TDBHandling> Connection;

  void RunOnce() {
    if (!Connection) {
      Connection = std::make_unique<TDBHandling>(File, false, TDBHandling::MainDBOptions());
      if (!Connection->Connected()) {
        CodeSite.SendError(QStringLiteral("Checkpoint: %1 not opened: %2").arg(File, Connection->OpenError()));
        Connection.reset();
        return;
      }
    }
    int Log = 0, Done = 0;
    const int RC = sqlite3_wal_checkpoint_v2(Connection->DB->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &Log, &Done);
    std::lock_guard<std::mutex> Guard(Lock);
    ++Runs;
    if (RC == SQLITE_OK && Log >= 0 && Done == Log) ++CompleteRuns;
  }
};

TWalCheckpointer::TWalCheckpointer(QString ADBFile, QThreadPool* APool)
    : FState(std::make_shared<TState>()), FPool(APool) {
  FState->File = std::move(ADBFile);
}

TWalCheckpointer::~TWalCheckpointer() {
  std::unique_lock<std::mutex> Guard(FState->Lock);
  FState->Closed = true;
  FState->Again = false;
  FState->Idle.wait(Guard, [this] { return !FState->Scheduled; });
  // No task runs now, and none that starts later touches the connection.
  std::unique_ptr<TDBHandling> Connection = std::move(FState->Connection);
  Guard.unlock();
}

void TWalCheckpointer::Request() {
  if (!FPool) return;
  {
    std::lock_guard<std::mutex> Guard(FState->Lock);
    if (FState->Closed) return;
    if (FState->Scheduled) {
      FState->Again = true;
      return;
    }
    FState->Scheduled = true;
  }
  std::shared_ptr<TState> State = FState;
  auto Task = [State] {
    for (;;) {
      {
        std::lock_guard<std::mutex> Guard(State->Lock);
        State->Again = false;
        if (State->Closed) {
          State->Scheduled = false;
          State->Idle.notify_all();
          return;
        }
      }
      try {
        State->RunOnce();
      } catch (const std::exception& E) {
        CodeSite.SendError(QStringLiteral("Checkpoint failed: %1").arg(QString::fromUtf8(E.what())));
      }
      // Decided under the lock that Request takes: a request either sees
      // this task still scheduled (and is run by the next round) or starts
      // a task of its own.
      std::lock_guard<std::mutex> Guard(State->Lock);
      if (!State->Again || State->Closed) {
        State->Scheduled = false;
        State->Idle.notify_all();
        return;
      }
    }
  };
  if (!FPool->tryStart(Task)) FPool->start(Task);
}

int TWalCheckpointer::Runs() const {
  std::lock_guard<std::mutex> Guard(FState->Lock);
  return FState->Runs;
}

int TWalCheckpointer::CompleteRuns() const {
  std::lock_guard<std::mutex> Guard(FState->Lock);
  return FState->CompleteRuns;
}

void TWalCheckpointer::WaitIdle() const {
  std::unique_lock<std::mutex> Guard(FState->Lock);
  FState->Idle.wait(Guard, [this] { return !FState->Scheduled; });
}
