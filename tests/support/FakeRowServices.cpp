/*
 * Records phone calls, number re-fetches, page reloads and picture downloads, and answers them
 * from values the test sets. A re-fetch crosses two threads: a worker sleeps, then queues the
 * answer to the application's thread, which needs a running event loop to deliver it. Picture
 * downloads block the thread that calls the fetcher, using a lock and condition in Pictures, which
 * the fetchers share and may keep beyond this object's life.
 */
#include "FakeRowServices.h"

#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.VehicleTypes.h"
#include "app/uDMMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>

class TFakeRowServices::TPhone final : public ITelecom {
public:
  explicit TPhone(TFakeRowServices& AOwner) : FOwner(AOwner) {}
  bool MakeCall(const QString& ANumber, const TDataEntry& AEntry, int) override {
    FOwner.Calls << TCall{ANumber, AEntry.IntID, QThread::currentThread()};
    return true;
  }

private:
  TFakeRowServices& FOwner;
};

namespace {

class TFakePictureFetcher final : public IPictureFetcher {
public:
  explicit TFakePictureFetcher(std::shared_ptr<TFakeRowServices::TPictures> AState) : FState(std::move(AState)) {}
  QByteArray Fetch(const QString& AURL, bool AIsDark, const TKTVProxySetting&) override {
    std::unique_lock<std::mutex> Guard(FState->Lock);
    FState->Fetches << TFakeRowServices::TFetch{AURL, AIsDark, QThread::currentThread()};
    ++FState->Waiting;
    // The wait gives up the lock, so further downloads can enter and be counted meanwhile. The
    // reply is looked up afterwards, so bytes set during the hold still count.
    FState->Wake.wait(Guard, [this] { return !FState->Hold; });
    --FState->Waiting;
    return FState->Replies.value(AURL);
  }

private:
  std::shared_ptr<TFakeRowServices::TPictures> FState;
};

}  // namespace

TFakeRowServices::TFakeRowServices() = default;

// Joining is required, since destroying a joinable std::thread ends the program.
TFakeRowServices::~TFakeRowServices() {
  ReleasePictures();
  JoinWorkers();
}

ITelecom& TFakeRowServices::Telecom() {
  if (!FPhone) FPhone = std::make_unique<TPhone>(*this);
  return *FPhone;
}

void TFakeRowServices::StartRefetch(TRefetchKind AKind, std::unique_ptr<TDataEntry> AEntry, bool AIsDirectCall,
                                    std::function<void()> AOnNotLoaded) {
  QElapsedTimer Timer;
  Timer.start();
  TRefetchCall Call;
  Call.Kind = AKind;
  Call.IsDirectCall = AIsDirectCall;
  Call.Entry = std::shared_ptr<TDataEntry>(std::move(AEntry));
  Call.CallerThread = QThread::currentThread();
  Call.WorkerThread = std::make_shared<std::atomic<QThread*>>(nullptr);
  Call.Finished = std::make_shared<std::atomic<bool>>(false);

  // The answer is built and handed over on the main thread, as the re-fetch
  // objects hand their numbers over synchronised.
  std::weak_ptr<int> Alive = FAlive;
  // RefetchNumbers is copied here, so changing it after StartRefetch leaves this answer alone.
  auto Answer = [this, Alive, Entry = Call.Entry, Numbers = RefetchNumbers, AIsDirectCall,
                 NotLoaded = std::move(AOnNotLoaded)] {
    TDMMain* DM = DMMain();
    // A queued answer can outlast this object even though its worker was joined, so the pointer is
    // tested before a member is touched.
    if (Alive.expired() || !DM) return;
    if (Numbers.isEmpty()) {
      ++NotLoadedAnswers;
      if (NotLoaded) NotLoaded();
      return;
    }
    std::unique_ptr<TDataEntry> Found = CopyDataEntry(*Entry);
    Found->Telephone = Numbers;
    // The companion-app form of the ad, as the re-fetches deliver it.
    auto Notify = std::make_unique<TNumberReloadThreadNotify>();
    Notify->URL = Found->URL();
    Notify->VehicleType = VehicleTypeOf(*Found).value_or(sePKW);
    if (AIsDirectCall) DM->AlertsHandling().UMNUMBER_RELOADED_DIRECTCALL(std::move(Notify), Found->AsKTVRemoteJSON());
    else DM->AlertsHandling().UMNUMBER_RELOADED(std::move(Notify), Found->AsKTVRemoteJSON());
  };
  // The worker shares the two atomics and holds no reference to Call, which moves into Refetches
  // and may move again when that vector grows.
  FWorkers.emplace_back([Sleep = RefetchSleepMs, Worker = Call.WorkerThread, Finished = Call.Finished,
                         Answer = std::move(Answer)]() mutable {
    Worker->store(QThread::currentThread());
    std::this_thread::sleep_for(std::chrono::milliseconds(Sleep));
    // Finished means the sleep is over; the answer is queued after this and may not have run yet.
    Finished->store(true);
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(Answer), Qt::QueuedConnection);
  });
  Call.ReturnedAfterMs = Timer.elapsed();
  Refetches.push_back(std::move(Call));
}

void TFakeRowServices::ReloadAS24Data(TDataEntry& AEntry) {
  // The delay blocks the calling thread and comes before the record, so a reload still under way
  // is absent from Reloads.
  if (ReloadSleepMs > 0) QThread::msleep(ReloadSleepMs);
  Reloads << TReload{QStringLiteral("AutoScout24"), AEntry.IntID, QThread::currentThread()};
  if (!ReloadNumbers.isEmpty()) AEntry.Telephone = ReloadNumbers;
}

void TFakeRowServices::ReloadQuokaData(TDataEntry& AEntry) {
  Reloads << TReload{QStringLiteral("Quoka"), AEntry.IntID, QThread::currentThread()};
  if (!ReloadNumbers.isEmpty()) AEntry.Telephone = ReloadNumbers;
}

std::unique_ptr<IPictureFetcher> TFakeRowServices::CreatePictureFetcher() {
  return std::make_unique<TFakePictureFetcher>(Pictures);
}

void TFakeRowServices::JoinWorkers() {
  for (std::thread& T : FWorkers)
    if (T.joinable()) T.join();
  // Makes a second call, such as the destructor's, do nothing.
  FWorkers.clear();
}

void TFakeRowServices::ReleasePictures() {
  {
    // Changing Hold under the lock keeps a download from missing the wake-up between its test of
    // Hold and its sleep. Hold stays false until it is set again.
    std::lock_guard<std::mutex> Guard(Pictures->Lock);
    Pictures->Hold = false;
  }
  Pictures->Wake.notify_all();
}

int TFakeRowServices::PicturesWaiting() {
  std::lock_guard<std::mutex> Guard(Pictures->Lock);
  return Pictures->Waiting;
}
