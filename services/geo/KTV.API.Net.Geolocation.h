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
// A reply is read once, on the thread that made the request: its JSON text
// is refused when it nests deeper than MaxJsonDepth (before it is parsed),
// and the places (at most MaxPlaces) and the postal code are taken from it
// there, so that the main thread never parses a reply. A whole request, redirects and a slowly
// dripping reply included, is bounded by TimeLimitMs (5 s unless set).
//
// The blocking variants block their caller for the request and the delay:
// never call them on the main thread. The background variants run on the
// jobs installed with SetJobs and deliver to the main thread while their
// context object lives; a context that is gone by then gets no call. A job
// the jobs refuse (or no jobs at all) answers at once with NotQueued.

#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TServiceJobs;

// What a lookup came to.
enum class TGeoOutcome {
  Ok,          // HTTP 200 and "status" "OK"
  Refused,     // the input was not sent
  NotQueued,   // no jobs installed, or they took no job
  NoAnswer,    // no connection or a broken transfer
  TimeLimit,   // the whole request took longer than TimeLimitMs
  HttpStatus,  // an HTTP status other than 200
  NotOK,       // a JSON object whose "status" is not "OK"
  BadReply,    // no JSON object
  TooDeep,     // arrays and objects nested deeper than MaxJsonDepth
};

// One place of a reply: "formatted_address" and geometry.location's "lat"
// and "lng" (absent when they are no numbers).
struct TGeoPlace {
  QString Address;
  std::optional<double> Lat;
  std::optional<double> Lon;
};

struct TGeoReply {
  TGeoOutcome Outcome = TGeoOutcome::NoAnswer;
  int HttpStatus = 0;              // 0 without an answer
  QString Text;                    // the reply's text (Ok only)
  std::vector<TGeoPlace> Places;   // the first MaxPlaces objects of "results", in order
  QString PostalCode;              // as PostalCodeFromReply reads it
  bool Ok() const { return Outcome == TGeoOutcome::Ok; }
  // A line for the log (never holds the key).
  QString ErrorText() const;
};

// Reads a reply as the background and blocking variants do: AStatus is the
// HTTP status (0 without an answer), ABody the reply's bytes.
TGeoReply ReadGeoReply(int AStatus, const QByteArray& ABody);

// The "long_name" of the first address component whose "types" start with
// "postal_code" (see PostalCodeFromReply); "" when there is none.
QString GeoPostalCode(const nlohmann::json& AReply);

// A background request of the caller's. Cancel ends the transfer within
// moments and drops the answer: the callback never runs afterwards. Copies
// share one state; a default-made request is never active. Main thread.
class TGeoRequest {
public:
  void Cancel();
  // Made by a background call and neither answered nor cancelled.
  bool IsActive() const;

private:
  friend class TGeoBackground;
  struct TState {
    std::atomic<bool> Cancelled{false};
    bool Answered = false;  // main thread only
  };
  std::shared_ptr<TState> FState;
};

using TGeoReplyCallback = std::function<void(const TGeoReply& AReply)>;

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

  // The reply as read (any thread but the main thread). AAbort, when given,
  // is asked while the request runs and ends it early (NoAnswer).
  static TGeoReply LookupAddress(const QString& AAdress, const std::function<bool()>& AAbort = {});
  static TGeoReply LookupLatLon(double ALat, double ALon, const std::function<bool()>& AAbort = {});

  // Main thread. Returns at once; ACallback runs once on the main thread
  // with the reply, unless AContext is gone or the request was cancelled by
  // then. A refused input (Refused) and a job that was not queued
  // (NotQueued) are answered before the call returns.
  static TGeoRequest SearchAddress(const QString& AAdress, TGeoReplyCallback ACallback, QObject* AContext);
  static TGeoRequest SearchLatLon(double ALat, double ALon, TGeoReplyCallback ACallback, QObject* AContext);

  // Main thread. Return at once; ACallback runs once on the main thread,
  // after the request and ADelay ms, unless AContext is gone by then. A
  // refused input calls ACallback(false, "-1") at once, before the call
  // returns; so does a missing job registry, with (false, "0").
  static void GetFromAddress(const QString& AAdress, int ADelay, TKTVGoogleGeoResult ACallback, QObject* AContext);
  static void GetFromLatLon(double ALat, double ALon, int ADelay, TKTVGoogleGeoResult ACallback, QObject* AContext);

  // The jobs the background variants run on (not owned; null clears).
  // Main thread; the owner clears it before the jobs go.
  static void SetJobs(TServiceJobs* AJobs);

  // The longest a whole request may take (5000 ms; tests shorten it).
  static void SetTimeLimitMs(int AMs);
  static int TimeLimitMs();
  // The deepest nesting of arrays and objects read from a reply.
  static constexpr int MaxJsonDepth = 64;
  // The most places a reply gives (the first ones of "results"): the
  // address form lists no more, and a reply of a million places must not
  // fill the memory nor reach the window. The postal code is still read
  // from every result.
  static constexpr int MaxPlaces = 50;
  // Called with every reply read, on the thread that read it (tests watch
  // where replies are parsed). Empty: none.
  static void SetReadObserver(std::function<void(const TGeoReply&)> AObserver);

  // The request URLs (they hold the key: never log them).
  static QString AddressURL(const QString& AAdress);
  static QString LatLonURL(double ALat, double ALon);

  // The input checks: more than 6 UTF-16 units; both coordinates non-zero.
  static bool IsAddressAccepted(const QString& AAdress) { return AAdress.length() > 6; }
  static bool IsPositionAccepted(double ALat, double ALon) { return ALat != 0 && ALon != 0; }
};
