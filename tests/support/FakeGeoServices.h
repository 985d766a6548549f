#pragma once

// Stand-ins for the geocoder and the address search of the online
// services, and a registry that hands them out (everything else null).
//
// TFakeGeocoder keeps the asynchronous requests until the test answers
// them (Answer), or answers at once when AutoAnswer is set; its blocking
// call returns SyncReply, after waiting until Release (at most 3 s) when
// Hold is set (any thread). TFakeAddressSearch keeps the callback until the test answers.

#include "app/KTV.App.OnlineServices.h"

#include <condition_variable>
#include <mutex>
#include <optional>

class TFakeGeocoder final : public IGeocoder {
public:
  struct TRequest {
    double Lat = 0;
    double Lon = 0;
    std::function<void(bool, const QString&)> Callback;
  };

  void GetFromLatLon(double ALat, double ALon, int ADelayMs,
                     std::function<void(bool, const QString&)> ACallback) override;
  QString GetFromLatLonSync(double ALat, double ALon, int ADelayMs) override;

  // Answers the oldest waiting request; false when none waits.
  bool Answer(bool ASuccess, const QString& AText);
  int Waiting() const { return int(FRequests.size()); }
  int Asked() const { return FAsked; }
  double LastLat() const { return FLastLat; }
  double LastLon() const { return FLastLon; }

  // Answer every asynchronous request at once with this.
  std::optional<std::pair<bool, QString>> AutoAnswer;

  // The blocking call.
  void SetSyncReply(const QString& AText, bool AHold = false);
  void Release();
  int SyncCalls() const;
  bool SyncCalledOnMainThread() const;

private:
  std::vector<TRequest> FRequests;
  int FAsked = 0;
  double FLastLat = 0;
  double FLastLon = 0;
  mutable std::mutex FLock;
  std::condition_variable FReleased;
  QString FSyncReply;
  bool FHold = false;
  int FSyncCalls = 0;
  bool FOnMain = false;
};

class TFakeAddressSearch final : public IAddressSearch {
public:
  void ShowNormal(TTranslationHandling* ATranslation, bool AFromStart,
                  std::function<void(const TLocationResult&)> ACallback) override;
  // Answers the waiting form; false when none waits.
  bool Answer(const TLocationResult& AResult);
  int Shown() const { return FShown; }
  std::optional<bool> LastFromStart;

private:
  std::function<void(const TLocationResult&)> FCallback;
  int FShown = 0;
};

class TFakeGeoServices final : public TNullOnlineServices {
public:
  IGeocoder& Geocoder() override { return Geo; }
  IAddressSearch& AddressSearch() override { return Search; }
  TFakeGeocoder Geo;
  TFakeAddressSearch Search;
};
