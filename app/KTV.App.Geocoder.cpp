#include "KTV.App.Geocoder.h"

#include "KTV.API.Net.Geolocation.h"

void TGeocoderApp::GetFromLatLon(double ALat, double ALon, int ADelayMs,
                                 std::function<void(bool ASuccess, const QString& AText)> ACallback) {
  TKTVGoogleMapsGeolocation::GetFromLatLon(ALat, ALon, ADelayMs, std::move(ACallback), &FContext);
}

QString TGeocoderApp::GetFromLatLonSync(double ALat, double ALon, int ADelayMs) {
  return TKTVGoogleMapsGeolocation::GetFromLatLonSync(ALat, ALon, ADelayMs);
}
