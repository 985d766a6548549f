#pragma once

// TGeocoderApp: the data module's reverse geocoding (IOnlineServices::
// Geocoder) through TKTVGoogleMapsGeolocation. Background answers reach the
// main thread while the registry's context object lives; the caller guards
// its own lifetime inside its callback.
//
// GetFromLatLon on the main thread; GetFromLatLonSync on any thread.

#include "app/KTV.App.OnlineServices.h"

#include <QObject>

class TGeocoderApp final : public IGeocoder {
public:
  explicit TGeocoderApp(QObject& AContext) : FContext(AContext) {}

  void GetFromLatLon(double ALat, double ALon, int ADelayMs,
                     std::function<void(bool ASuccess, const QString& AText)> ACallback) override;
  QString GetFromLatLonSync(double ALat, double ALon, int ADelayMs) override;
  // The postal code read on the job (respectively the calling thread).
  void GetPostalCode(double ALat, double ALon,
                     std::function<void(bool ASuccess, const QString& APostalCode)> ACallback) override;
  std::pair<bool, QString> GetPostalCodeSync(double ALat, double ALon) override;

private:
  QObject& FContext;
};
