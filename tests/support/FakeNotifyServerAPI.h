#pragma once

// The push server's device calls answered from scripts the test fills, each
// request recorded in order ("GetDevices max", "SetUniqueCode max 0A1B2C3D",
// "Unlink max OLD NEW").
//
// Answers come on a later turn of the event loop, as from a background
// request; with HoldAnswers they wait until DeliverHeld(). A call without a
// scripted answer gets: GetDevices pnrtNotFound without a list, the other two
// true. Answers still waiting die with the fake. Main thread.

#include "app/KTV.App.OnlineServices.h"

#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class TFakeNotifyServerAPI final : public INotifyServerAPI {
public:
  // The next GetDevices answer; ANames empty with pnrtOk: no list.
  void QueueDevices(TPushNotifyResultType AResult, const QStringList& ANames = {});
  void QueueSetUniqueCode(bool AOk, const QString& AText = {});
  void QueueUnlink(bool AOk, const QString& AText = {});

  // True: answers wait for DeliverHeld.
  void SetHoldAnswers(bool AValue) { FHold = AValue; }
  // Runs the held answers in request order; returns how many ran.
  int DeliverHeld();
  int HeldCount() const { return int(FHeld.size()); }

  const QStringList& Log() const { return FLog; }
  // The requests whose line begins with APrefix ("GetDevices").
  int Count(const QString& APrefix) const;
  void ClearLog() { FLog.clear(); }

  void GetDevices(const QString& AUser, TNotifyDevicesCallback ACallback) override;
  void SetUniqueCode(const QString& AUser, const QString& ACode, TNotifyDoneCallback ACallback) override;
  void Unlink(const QString& AUser, const QString& AOldCode, const QString& ANewCode,
              TNotifyDoneCallback ACallback) override;

private:
  struct TDone {
    bool Ok;
    QString Text;
  };
  struct TDevices {
    TPushNotifyResultType Result;
    QStringList Names;
  };
  void Answer(std::function<void()> AAnswer);
  static TDone Take(std::deque<TDone>& AQueue);

  QObject FContext;
  bool FHold = false;
  QStringList FLog;
  std::deque<TDevices> FDevices;
  std::deque<TDone> FCodes;
  std::deque<TDone> FUnlinks;
  std::vector<std::function<void()>> FHeld;
};

// Null online services whose device calls go to a TFakeNotifyServerAPI.
class TFakeNotifyServices final : public TNullOnlineServices {
public:
  INotifyServerAPI& NotifyServerAPI() override { return Api; }
  TFakeNotifyServerAPI Api;
};
