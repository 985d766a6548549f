/*
 * Each request logs its line, takes its scripted result at once and passes a closure to Answer,
 * which either posts it to the event loop or keeps it in FHeld. Since scripts are taken at request
 * time, they match the order of requests, however late the answers are delivered.
 */
#include "FakeNotifyServerAPI.h"

#include <QMetaObject>

void TFakeNotifyServerAPI::QueueDevices(TPushNotifyResultType AResult, const QStringList& ANames) {
  FDevices.push_back({AResult, ANames});
}

void TFakeNotifyServerAPI::QueueSetUniqueCode(bool AOk, const QString& AText) {
  FCodes.push_back({AOk, AText});
}

void TFakeNotifyServerAPI::QueueUnlink(bool AOk, const QString& AText) {
  FUnlinks.push_back({AOk, AText});
}

int TFakeNotifyServerAPI::DeliverHeld() {
  std::vector<std::function<void()>> Held;
  // Swapped out first, so a callback that makes a new request while answers are held adds to an
  // empty FHeld. That answer waits for the next DeliverHeld and is not in the returned count.
  Held.swap(FHeld);
  for (auto& Answer : Held) Answer();
  return int(Held.size());
}

int TFakeNotifyServerAPI::Count(const QString& APrefix) const {
  int N = 0;
  for (const QString& Line : FLog)
    if (Line.startsWith(APrefix)) ++N;
  return N;
}

void TFakeNotifyServerAPI::Answer(std::function<void()> AAnswer) {
  // FHold is read when the request is made; switching it off later does not release answers
  // already held.
  if (FHold) FHeld.push_back(std::move(AAnswer));
  else QMetaObject::invokeMethod(&FContext, std::move(AAnswer), Qt::QueuedConnection);
}

TFakeNotifyServerAPI::TDone TFakeNotifyServerAPI::Take(std::deque<TDone>& AQueue) {
  if (AQueue.empty()) return {true, QString()};
  TDone Done = AQueue.front();
  AQueue.pop_front();
  return Done;
}

void TFakeNotifyServerAPI::GetDevices(const QString& AUser, TNotifyDevicesCallback ACallback) {
  FLog << QStringLiteral("GetDevices ") + AUser;
  TDevices Script{pnrtNotFound, {}};
  if (!FDevices.empty()) {
    Script = FDevices.front();
    FDevices.pop_front();
  }
  Answer([Script, Callback = std::move(ACallback)] {
    // Built only when the answer runs, because std::function needs a copyable closure and a
    // unique_ptr cannot be captured in one.
    std::unique_ptr<TKTVNotifyDeviceList> List;
    // Names "A" and "B" become devices with the ids dev-1 and dev-2; any result other than pnrtOk
    // comes without a list, even if names were scripted.
    if (Script.Result == pnrtOk && !Script.Names.isEmpty()) {
      List = std::make_unique<TKTVNotifyDeviceList>();
      for (int I = 0; I < Script.Names.size(); ++I)
        List->emplace_back(Script.Names.at(I), QStringLiteral("dev-%1").arg(I + 1));
    }
    if (Callback) Callback(Script.Result, std::move(List));
  });
}

void TFakeNotifyServerAPI::SetUniqueCode(const QString& AUser, const QString& ACode, TNotifyDoneCallback ACallback) {
  FLog << QStringLiteral("SetUniqueCode %1 %2").arg(AUser, ACode);
  // Take runs while the closure is being created, not when it is called.
  Answer([Done = Take(FCodes), Callback = std::move(ACallback)] {
    if (Callback) Callback(Done.Ok, Done.Text);
  });
}

void TFakeNotifyServerAPI::Unlink(const QString& AUser, const QString& AOldCode, const QString& ANewCode,
                                  TNotifyDoneCallback ACallback) {
  FLog << QStringLiteral("Unlink %1 %2 %3").arg(AUser, AOldCode, ANewCode);
  Answer([Done = Take(FUnlinks), Callback = std::move(ACallback)] {
    if (Callback) Callback(Done.Ok, Done.Text);
  });
}
