/*
 * Feeds the ads of one parking list to a thread pool and keeps the counters on the main thread.
 * Start copies the listing ids and StartNext submits them up to the limit; each task runs one
 * TDataUpdateThread and posts its verdict to the inbox, where OneDone counts it and calls
 * StartNext again. Check and tasks share one TShared per run, with the cancel flag, the registered
 * re-checks and the number of live tasks, so a task never has to read the check object from its
 * own thread.
 */
#include "app/KTV.App.ParkingCheck.h"

#include "core/CodeSiteLogging.h"
#include "components/base/KTV.DataList.Items.h"
#include "components/base/KTV.DataList.Model.h"
#include "core/KTV.Defines.Data.Base.h"

#include "storage/KTV.Database.Base.h"

#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

namespace {

// A parked row named by its list and listing id; looked up on the main
// thread at every use (the re-check reads and writes it there only).
class TParkedRow final : public IRecheckRow {
public:
  TParkedRow(QPointer<TKTVDataListModel> AList, QString AIntID) : FList(std::move(AList)), FIntID(std::move(AIntID)) {}
  TDataEntry* DataEntry() override {
    TKTVDataEntry* R = Row();
    return R ? R->CarsData() : nullptr;
  }
  void SetCostsChanged(bool AValue) override {
    if (TKTVDataEntry* R = Row()) R->CostsChanged = AValue;
  }
  void SetEntryDeleted(bool AValue) override {
    if (TKTVDataEntry* R = Row()) R->EntryDeleted = AValue;
  }
  void UpdateEntry() override {
    // The card is laid out anew: it shows the new price, not only its colour.
    if (TKTVDataEntry* R = Row()) FList->RowValuesChanged(R);
  }

private:
  // Null when the list is destroyed or no longer holds the id; the setters above then do nothing
  // and DataEntry answers null.
  TKTVDataEntry* Row() {
    if (!FList) return nullptr;
    TKTVDataListItem* Item = FList->Items().ItemByID(FIntID);
    return Item ? Item->TagObject() : nullptr;
  }
  QPointer<TKTVDataListModel> FList;
  QString FIntID;
};

}  // namespace

// ---------------------------------------------------------------------------
// TLookupRecheckServices

bool TLookupRecheckServices::UpdateDataEntry(TDataEntry& Entry, bool UpdatePicture) {
  TDBHandling* DB = FDB();
  if (!DB) return false;
  const bool Ok = DB->UpdateDataEntry(Entry, UpdatePicture);
  if (!Ok) CodeSite.SendError(QStringLiteral("Parking check: the row of %1 was not written").arg(Entry.IntID));
  return Ok;
}

TDateTime TLookupRecheckServices::Now() { return ::Now(); }

int TLookupRecheckServices::Random(int ARange) {
  // The result lies in 0 to ARange - 1. bounded() needs a positive range, hence the answer 0 for
  // anything else.
  return ARange <= 0 ? 0 : int(QRandomGenerator::global()->bounded(ARange));
}

void TLookupRecheckServices::Wait(int AMilliseconds) {
  if (AMilliseconds > 0) QThread::msleep(ulong(AMilliseconds));
}

// ---------------------------------------------------------------------------
// TParkingCheck

// What the pool's tasks of one check share with it.
struct TParkingCheck::TShared final : IRecheckServices {
  explicit TShared(IRecheckServices& AInner) : Inner(AInner) {}

  // The services, with a wait that ends early once the check is given up.
  const TProperties& CurrentProperties() const override { return Inner.CurrentProperties(); }
  bool UpdateDataEntry(TDataEntry& Entry, bool UpdatePicture) override {
    return Inner.UpdateDataEntry(Entry, UpdatePicture);
  }
  TDateTime Now() override { return Inner.Now(); }
  int Random(int ARange) override { return Inner.Random(ARange); }
  void Wait(int AMilliseconds) override {
    // A wait of 120 ms becomes slices of 50, 50 and 20, with the flag read before each one.
    for (int Left = AMilliseconds; Left > 0 && !Cancelled.load(); Left -= WaitSliceMs)
      Inner.Wait(std::min(Left, WaitSliceMs));
  }

  void Register(TDataUpdateThread* ARecheck) {
    std::lock_guard<std::mutex> Guard(Lock);
    Running.insert(ARecheck);
    if (Cancelled.load()) ARecheck->RequestStop();
  }
  // Taking the same lock as Cancel means that Cancel cannot be calling RequestStop on a re-check
  // while it is removed here and then destroyed.
  void Unregister(TDataUpdateThread* ARecheck) {
    std::lock_guard<std::mutex> Guard(Lock);
    Running.erase(ARecheck);
  }
  void Cancel() {
    // The flag is set before the lock is taken. A re-check that registers at the same moment is
    // either found in Running below or sees the flag in Register, so none misses the stop.
    Cancelled.store(true);
    std::lock_guard<std::mutex> Guard(Lock);
    for (TDataUpdateThread* R : Running) R->RequestStop();
  }

  static constexpr int WaitSliceMs = 50;
  IRecheckServices& Inner;
  std::atomic<bool> Cancelled{false};
  std::atomic<int> Active{0};  // tasks submitted and not ended
  std::mutex Lock;
  std::set<TDataUpdateThread*> Running;
};

TParkingCheck::TParkingCheck(TMainThreadInbox& AInbox, QThreadPool& APool, IRecheckServices& AServices,
                             IPageParsers& AParsers, QObject* AParent)
    : QObject(AParent), FInbox(AInbox), FPool(APool), FServices(AServices), FParsers(AParsers) {}

TParkingCheck::~TParkingCheck() {
  // Whoever listened may be gone already.
  OnProgress = nullptr;
  OnFinished = nullptr;
  // The wait serves the inbox, so OneDone can still run here; with the callbacks emptied it only
  // counts.
  if (!CancelAndWait(30000)) CodeSite.SendError(QStringLiteral("Parking check: re-checks still run at the end"));
}

QString TParkingCheck::ProgressText(int ADone, int ATotal) {
  return QStringLiteral("Prüfe geparkte Fahrzeuge %1/%2 …").arg(ADone).arg(ATotal);
}

bool TParkingCheck::Start(TKTVDataListModel& AList) {
  AssertMainThread();
  // A task lowers Active after posting its verdict, so the counters may already say finished while
  // a task is still ending. Start refuses in that moment too.
  if (Running() || (FShared && FShared->Active.load() > 0)) return false;
  QStringList Ids;
  for (const auto& Item : AList.Items()) {
    const TKTVDataEntry* Row = Item->TagObject();
    const TDataEntry* Ad = Row ? Row->CarsData() : nullptr;
    if (Ad && !Ad->IntID.isEmpty()) Ids << Ad->IntID;
  }
  if (Ids.isEmpty()) return false;
  // Each run gets a new object, because a set cancel flag is never cleared again.
  FShared = std::make_shared<TShared>(FServices);
  FList = &AList;
  FPending = Ids;
  FRunning = 0;
  FDone = 0;
  FGone = 0;
  FTotal = int(Ids.size());
  CodeSite.Send(QStringLiteral("Parking check: %1 parked ads").arg(FTotal));
  if (OnProgress) OnProgress(0, FTotal);
  StartNext();
  return true;
}

void TParkingCheck::StartNext() {
  // With five ads, three start at once and the other two follow one by one as OneDone frees a
  // place.
  while (FRunning < MaxRunning && !FPending.isEmpty() && !FShared->Cancelled.load()) {
    const QString IntID = FPending.takeFirst();
    ++FRunning;
    const std::shared_ptr<TShared> Shared = FShared;
    // Raised before the task is handed over, so CancelAndWait also counts tasks that are still
    // queued in the pool.
    ++Shared->Active;
    const QPointer<TKTVDataListModel> List = FList;
    const QPointer<TParkingCheck> Self(this);
    TMainThreadInbox* Inbox = &FInbox;
    IPageParsers* Parsers = &FParsers;
    const int Timeout = FResponseTimeoutForTest;
    const QByteArray Pem = FCACertsForTest;
    FPool.start([Shared, List, Self, Inbox, Parsers, Timeout, Pem, IntID] {
      TGoneProof Verdict = TGoneProof::Unknown;
      if (!Shared->Cancelled.load()) {
        try {
          TParkedRow Row(List, IntID);
          TDataUpdateThread Recheck(&Row, *Inbox, *Shared, *Parsers);
          Recheck.SetGoneNeedsProof(true);
          if (Timeout > 0) Recheck.HTTP().SetResponseTimeoutForTest(Timeout);
          if (!Pem.isEmpty()) Recheck.HTTP().SetCACertsForTest(Pem);
          Shared->Register(&Recheck);
          // Declared after Recheck and so destroyed before it, also when Run throws: the pointer
          // leaves Running while the object still exists.
          struct TUnregister {
            TShared& S;
            TDataUpdateThread* R;
            ~TUnregister() { S.Unregister(R); }
          } Unregister{*Shared, &Recheck};
          Recheck.Run();
          Verdict = Recheck.Verdict();
        } catch (const std::exception& E) {
          CodeSite.SendError(QStringLiteral("Parking check of %1: %2").arg(IntID, QString::fromUtf8(E.what())));
        } catch (...) {
          CodeSite.SendException(QStringLiteral("Parking check of ") + IntID);
        }
      }
      // Posted even when the re-check was skipped or threw, with the verdict Unknown; otherwise
      // FRunning would never fall and the check would not end.
      Inbox->Post([Self, Shared, Verdict] {
        if (Self && Self->FShared == Shared) Self->OneDone(Verdict);
      });
      // The last step, after the final use of the inbox, services and parsers: once Active is
      // zero, no task of this run touches them.
      --Shared->Active;
    });
  }
}

void TParkingCheck::OneDone(TGoneProof AVerdict) {
  --FRunning;
  ++FDone;
  if (AVerdict == TGoneProof::Gone) ++FGone;
  if (OnProgress) OnProgress(FDone, FTotal);
  // Read after OnProgress, whose handler may have called Cancel. A cancelled check stops here,
  // before OnFinished.
  if (FShared->Cancelled.load()) return;
  StartNext();
  if (FDone == FTotal) {
    CodeSite.Send(QStringLiteral("Parking check done: %1 of %2 ads gone").arg(FGone).arg(FTotal));
    if (OnFinished) OnFinished();
  }
}

void TParkingCheck::Cancel() {
  AssertMainThread();
  if (!FShared) return;
  FShared->Cancel();
  FPending.clear();
  // What has not started never will: the check ends with the running ones.
  FTotal = FDone + FRunning;
}

bool TParkingCheck::CancelAndWait(int ATimeoutMs) {
  Cancel();
  if (!FShared) return true;
  const std::shared_ptr<TShared> Shared = FShared;
  // Re-checks reach their rows through the main thread, so this thread has to keep serving the
  // inbox; merely blocking could leave them waiting for it.
  return FInbox.WaitUntil([Shared] { return Shared->Active.load() == 0; }, ATimeoutMs);
}
