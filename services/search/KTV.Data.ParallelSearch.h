#pragma once

// The parallel search: one car search run once against the search service
// across all marketplaces, instead of waiting for the live stream.
//
// BuildAssetSearchRequest turns the search into the service's JSON request
// (pure functions, so the exact request can be checked without a server).
// TKTVAssetSearchHandling is the search itself, a job of the services' own
// threads: it posts the request, reads the reply into car ads
// (TKFZParser::ParseJSON), marks the ads that the main database already
// knows as parked and hands copies of them to its caller on the main thread,
// only while the caller still exists.
//
// The request carries no account data: the service identifies the program
// by its user agent (version and the day's token).

#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "core/KTV.Defines.h"
#include "core/KTV.Net.HTTP.h"
#include "core/KTV.ObjectList.h"
#include "services/KTV.Services.Jobs.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class TISearchesHandling;

// Where the request goes: below the origin of the "search" service, on this
// port unless the configured origin names its own.
inline constexpr char AssetSearchPath[] = "/search";
inline constexpr int AssetSearchPort = 93;
// The connection set-up may take this long; a reply that then stays silent
// fails after the client's own response time-out (10 s).
inline constexpr int AssetSearchConnectTimeoutMs = 360000;
// The largest reply taken: a few thousand ads fit many times over.
inline constexpr qint64 AssetSearchMaxReplyBytes = qint64(32) * 1024 * 1024;

// A postal code's position (TGeoHandling::GetLatLonFromPLZ's contract):
// false when the code is unknown, Lat and Lon untouched then.
using TPostalCodeLookup = std::function<bool(const QString& APostalCode, double& Lat, double& Lon)>;

// A model id of the search vocabulary as the service takes it: an id that
// begins with "REGEXP" stays as it is; one that contains "PREGEXP" loses its
// first character and every negative look-ahead group "(?!…)" (up to its
// first closing bracket); any other id gets every "_" replaced by a blank.
QString ConvertModelID(const QString& AID);

// A first-registration bound ("MM/YYYY" as the masks store it) as
// "YYYY-MM-DD": with "/" every "/" becomes "." and ADay ("01." for the lower
// bound, "28." for the upper one) goes in front; the text is then read as a
// date "d.m.yyyy" (one- or two-digit day and month, a real calendar date).
// Without "/" the text itself is read so. Empty for a text that is no such
// date, and for a date in 1890 (the reader's fallback year).
std::optional<QString> FirstRegistrationToISO(const QString& AText, const QString& ADay);

// The service's request for a car search, its members in the service's
// order. ALookups turns the search's labels into the service's ids (always
// for cars), AGeo gives the position of the postal code, ASortingOrder is the
// order of the hits (0 price, 1 date).
nlohmann::ordered_json BuildAssetSearchRequest(const TKFZSearchEntry& ASearch, const TISearchesHandling& ALookups,
                                               const TPostalCodeLookup& AGeo, int ASortingOrder);

// How a search ended, handed to the caller together with its hits.
struct TAssetSearchOutcome {
  // The search could not be done: no answer came, the service answered with
  // a status other than 2xx, or its reply was no list of hits. The caller's
  // list is empty then. A search that worked and found nothing is no failure.
  bool Failed = false;
  // The status of the service's answer; 0 when none came.
  int StatusCode = 0;
  // Why it failed, as the log line says it ("" when it did not): the status
  // or the transport's error. For diagnostics and to tell a failure from an
  // empty result; it holds no account data and no part of the reply.
  QString Error;
};

// Called on the main thread once the hits are in the caller's list; the
// first form ignores how the search ended, the second learns it.
using TFinishCallback = std::function<void()>;
using TOutcomeCallback = std::function<void(const TAssetSearchOutcome& AOutcome)>;

// One parallel search. Made on the main thread with std::make_shared and
// started with Start; it runs once and is freed when its job ends.
//
// The caller's list and callback are touched only on the main thread, in
// one synchronised call at the end, and only while AContext exists: a form
// that is freed while its search runs gets nothing and is never touched.
// The list must live as long as AContext (a member of the form, say).
class TKTVAssetSearchHandling {
public:
  // AJobs runs the search (it outlives the job). The search is copied; the
  // proxy record is applied as the result threads apply theirs; the day's
  // token for the user agent is read here from the services' context.
  TKTVAssetSearchHandling(TServiceJobs& AJobs, _TObjectlist<TKFZDataEntry>& Entries,
                          const TKFZSearchEntry& SearchQuery, double AUserLat, double AUserLon, int ASortingOrder,
                          bool APriceHistoryEnabled, const TKTVProxySetting& AProxySettings,
                          TFinishCallback AFinishCallback, QObject* AContext);
  // The same with a callback that learns whether the search failed.
  TKTVAssetSearchHandling(TServiceJobs& AJobs, _TObjectlist<TKFZDataEntry>& Entries,
                          const TKFZSearchEntry& SearchQuery, double AUserLat, double AUserLon, int ASortingOrder,
                          bool APriceHistoryEnabled, const TKTVProxySetting& AProxySettings,
                          TOutcomeCallback AFinishCallback, QObject* AContext);
  TKTVAssetSearchHandling(const TKTVAssetSearchHandling&) = delete;
  TKTVAssetSearchHandling& operator=(const TKTVAssetSearchHandling&) = delete;

  // Queues the search as a job of its own thread (jpOwnThread). False when
  // it could not be queued; nothing is then called back.
  static bool Start(const std::shared_ptr<TKTVAssetSearchHandling>& ASearch);

  // The job: unless cancelled before it begins (then nothing happens at
  // all), one request, the reply read and marked, and, unless cancelled
  // meanwhile, the caller's list replaced by copies of the hits and the
  // callback called. Only a 2xx answer is read. Every failure (no answer, a
  // status other than 2xx, an error object, a text that is no JSON array, an
  // element that is no object) gives no hits and a warning that names the
  // status or the transport's error; the callback still runs and learns
  // that the search failed.
  void Execute(const TJobToken& AToken);

  // The search's client as set up at creation.
  const TKTVHTTP& HTTP() const { return FHTTP; }
  const TKFZSearchEntry& SearchQuery() const { return fSearchQuery; }

private:
  // One request; true with the reply text in AReply when the service
  // answered with a 2xx status, false (the outcome says why) otherwise.
  bool SendRequest(const TJobToken& AToken, QString& AReply);
  // The hits of AReply into fIntEntries, marked; false and none when the
  // reply is no list of hits.
  bool ReadReply(const QString& AReply);
  // Marks the search failed and writes its warning.
  void Fail(int AStatusCode, const QString& AError);
  // The synchronised hand-over to the caller.
  void Deliver();

  TServiceJobs& FJobs;
  _TObjectlist<TKFZDataEntry> fIntEntries;
  _TObjectlist<TKFZDataEntry>* fEntries;
  double fUserLat;
  double fUserLon;
  int fSortingOrder;
  bool FPriceHistoryEnabled;
  TKFZSearchEntry fSearchQuery;
  TOutcomeCallback fFinishCallback;
  TAssetSearchOutcome FOutcome;
  QPointer<QObject> FContext;
  TKTVHTTP FHTTP;
};
