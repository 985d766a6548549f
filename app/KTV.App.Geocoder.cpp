/*
 * Passes reverse geocoding requests on to TKTVGoogleMapsGeolocation, keeping no results of its
 * own. The callback forms hand over FContext, which is held by reference and must outlive this
 * object's use; the Sync forms return the answer directly and need no context.
 */
#include "app/KTV.App.Geocoder.h"

#include "services/geo/KTV.API.Net.Geolocation.h"

void TGeocoderApp::GetFromLatLon(double ALat, double ALon, int ADelayMs,
                                 std::function<void(bool ASuccess, const QString& AText)> ACallback) {
  TKTVGoogleMapsGeolocation::GetFromLatLon(ALat, ALon, ADelayMs, std::move(ACallback), &FContext);
}

QString TGeocoderApp::GetFromLatLonSync(double ALat, double ALon, int ADelayMs) {
  return TKTVGoogleMapsGeolocation::GetFromLatLonSync(ALat, ALon, ADelayMs);
}

void TGeocoderApp::GetPostalCode(double ALat, double ALon,
                                 std::function<void(bool ASuccess, const QString& APostalCode)> ACallback) {
  TKTVGoogleMapsGeolocation::SearchLatLon(
      ALat, ALon,
      [ACallback = std::move(ACallback)](const TGeoReply& AReply) {
        // Success is the reply's Ok() alone; the postal code is passed on without a look at
        // whether it is empty.
        if (ACallback) ACallback(AReply.Ok(), AReply.PostalCode);
      },
      &FContext);
}

std::pair<bool, QString> TGeocoderApp::GetPostalCodeSync(double ALat, double ALon) {
  const TGeoReply Reply = TKTVGoogleMapsGeolocation::LookupLatLon(ALat, ALon);
  return {Reply.Ok(), Reply.PostalCode};
}
