/*
 * Asynchronous geocoder requests and the address search store their callbacks until a test calls
 * Answer. The blocking geocoder call may come from another thread, so its reply, hold flag and
 * counters are guarded by FLock, and Release wakes it through FReleased.
 */
#include "FakeGeoServices.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

void TFakeGeocoder::GetFromLatLon(double ALat, double ALon, int /*ADelayMs*/,
                                  std::function<void(bool, const QString&)> ACallback) {
  ++FAsked;
  FLastLat = ALat;
  FLastLon = ALon;
  // Answered inside the call: the request is counted in FAsked but never appears in Waiting.
  if (AutoAnswer) {
    ACallback(AutoAnswer->first, AutoAnswer->second);
    return;
  }
  FRequests.push_back({ALat, ALon, std::move(ACallback)});
}

bool TFakeGeocoder::Answer(bool ASuccess, const QString& AText) {
  if (FRequests.empty()) return false;
  const TRequest Request = FRequests.front();
  // Removed before the callback runs, so a callback that asks again adds its request to a
  // consistent list.
  FRequests.erase(FRequests.begin());
  Request.Callback(ASuccess, AText);
  return true;
}

QString TFakeGeocoder::GetFromLatLonSync(double ALat, double ALon, int /*ADelayMs*/) {
  std::unique_lock<std::mutex> Guard(FLock);
  ++FSyncCalls;
  FLastLat = ALat;
  FLastLon = ALon;
  // Once true it stays true, so a single call on the main thread is enough to show up.
  FOnMain = FOnMain || QThread::currentThread() == QCoreApplication::instance()->thread();
  // Bounded, so that a caller that blocks the main thread fails instead of
  // hanging the test.
  FReleased.wait_for(Guard, std::chrono::seconds(3), [this] { return !FHold; });
  // The wait gives up the lock, which lets Release in. After a timeout the reply is returned just
  // the same.
  return FSyncReply;
}

void TFakeGeocoder::SetSyncReply(const QString& AText, bool AHold) {
  std::lock_guard<std::mutex> Guard(FLock);
  FSyncReply = AText;
  FHold = AHold;
}

void TFakeGeocoder::Release() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FHold = false;
  }
  FReleased.notify_all();
}

int TFakeGeocoder::SyncCalls() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FSyncCalls;
}

bool TFakeGeocoder::SyncCalledOnMainThread() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FOnMain;
}

void TFakeAddressSearch::ShowNormal(TTranslationHandling* /*ATranslation*/, bool AFromStart,
                                    std::function<void(const TLocationResult&)> ACallback) {
  ++FShown;
  LastFromStart = AFromStart;
  // Only one form can wait; showing another replaces the callback of the first.
  FCallback = std::move(ACallback);
}

bool TFakeAddressSearch::Answer(const TLocationResult& AResult) {
  if (!FCallback) return false;
  auto Callback = std::move(FCallback);
  // Cleared before the call, so the callback may open the search again without its new callback
  // being lost.
  FCallback = nullptr;
  Callback(AResult);
  return true;
}
