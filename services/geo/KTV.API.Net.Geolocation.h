#pragma once

// TKTVGoogleMapsGeolocation: the published geocoding service. An address
// turns into places with coordinates, a position into its addresses; both
// answers are the service's JSON text, which the callers read themselves
// (the location form, PostalCodeFromReply).
//
// A request: GET <geocoding origin>/maps/api/geocode/json?sensor=false
// &address=<address> or &latlng=<lat>,<lng>, then &key=<key>. The address
// and the key are percent-encoded as query values (GeoQueryValue), so "&",
// "#" and "+" in a typed address stay part of the address. The key is a
// setting ("geocodingkey") and never goes into a log or an error text, and
// neither does any URL that holds it.
//
// A reply counts only with HTTP status 200 and "status" "OK".
//
// The blocking variants block their caller for the request and the delay:
// on the main thread only with delay 0. The background variants run on the
// jobs installed with SetJobs and deliver to the main thread while their
// context object lives; a context that is gone by then gets no call.

#include <QObject>
#include <QString>

#include <functional>

class TServiceJobs;

// Success and the reply's JSON text; failure with "", the HTTP status as
// decimal text ("0" when no answer came), or "-1" for an input that was not
// sent.
using TKTVGoogleGeoResult = std::function<void(bool ASuccess, const QString& AText)>;

// The query value of AText: its UTF-8 bytes percent-encoded, except letters,
// digits, "-", ".", "_", "~" and ",".
QString GeoQueryValue(const QString& AText);

class TKTVGoogleMapsGeolocation {
public:
  TKTVGoogleMapsGeolocation() = delete;

  // The reply text, or "" (input refused, no answer, another status).
  // ADelay: milliseconds slept on the calling thread after the request.
  // Any thread.
  static QString GetFromAddressSync(const QString& AAdress, int ADelay);
  static QString GetFromLatLonSync(double ALat, double ALon, int ADelay);

  // Main thread. Return at once; ACallback runs once on the main thread,
  // after the request and ADelay ms, unless AContext is gone by then. A
  // refused input calls ACallback(false, "-1") at once, before the call
  // returns; so does a missing job registry, with (false, "0").
  static void GetFromAddress(const QString& AAdress, int ADelay, TKTVGoogleGeoResult ACallback, QObject* AContext);
  static void GetFromLatLon(double ALat, double ALon, int ADelay, TKTVGoogleGeoResult ACallback, QObject* AContext);

  // The jobs the background variants run on (not owned; null clears).
  // Main thread; the owner clears it before the jobs go.
  static void SetJobs(TServiceJobs* AJobs);

  // The request URLs (they hold the key: never log them).
  static QString AddressURL(const QString& AAdress);
  static QString LatLonURL(double ALat, double ALon);

  // The input checks: more than 6 UTF-16 units; both coordinates non-zero.
  static bool IsAddressAccepted(const QString& AAdress) { return AAdress.length() > 6; }
  static bool IsPositionAccepted(double ALat, double ALon) { return ALat != 0 && ALon != 0; }
};
