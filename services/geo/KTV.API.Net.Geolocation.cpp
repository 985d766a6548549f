/*
 * Turns an address or a position into a geocoding URL, sends it and reads the JSON reply into a
 * TGeoReply. Fetch makes one request on the calling thread and hands the bytes to ReadGeoReply.
 * The blocking lookups call Fetch directly; the background variants go through
 * TGeoBackground::Run, which calls it on a job and posts the answer to the main thread. The input
 * checks come first, so a refused input builds no URL. The job registry, the time limit and the
 * observer are shared by all requests, and without a prior SetJobs a background request ends as
 * NotQueued.
 */
#include "services/geo/KTV.API.Net.Geolocation.h"

#include "core/KTV.Defines.Data.Json.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Net.HTTP.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Config.h"
#include "services/KTV.Services.Jobs.h"
#include "core/KTV.SysUtils.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

std::atomic<TServiceJobs*> GJobs{nullptr};
// Atomic because Fetch reads it on whichever thread runs the request, while SetTimeLimitMs may
// store a new value.
std::atomic<int> GTimeLimitMs{5000};

// Guards GObserver and stays locked while the observer runs.
std::mutex GObserverLock;
std::function<void(const TGeoReply&)> GObserver;

// A geocoding reply is a few kilobytes; this bounds a misbehaving peer.
constexpr qint64 MaxReplyBytes = 4 * 1024 * 1024;
// The connection set-up alone, within the time limit.
constexpr int ConnectTimeoutMs = 8000;

// Already opens the query with "?", so every later part can start with "&".
QString BaseURL() {
  return ServiceURL(QStringLiteral("geocoding"), QStringLiteral("/maps/api/geocode/json")) +
         QStringLiteral("?sensor=false");
}

QString KeyPart() {
  return QStringLiteral("&key=") + GeoQueryValue(TServiceConfig::Key(QStringLiteral("geocodingkey")));
}

// The coordinate in the user's number format with "." for any ",": the
// service takes "." decimals and "," only between latitude and longitude.
QString Coordinate(double AValue) {
  return FloatToStr(AValue, DefaultFormatSettings()).replace(QLatin1Char(','), QLatin1Char('.'));
}

// An absent member and one of another type both give an empty string; the type is tested first
// because get would throw on a mismatch.
QString JsonString(const nlohmann::json& AObject, const char* AName) {
  const auto It = AObject.find(AName);
  return It != AObject.end() && It->is_string() ? QString::fromStdString(It->get<std::string>()) : QString();
}

// Whole numbers count too: 48 is read as 48.0.
std::optional<double> JsonNumber(const nlohmann::json& AObject, const char* AName) {
  const auto It = AObject.find(AName);
  if (It == AObject.end() || !It->is_number()) return std::nullopt;
  return It->get<double>();
}

// Each level is checked before it is entered, so a result without usable geometry still gives a
// place with its address and empty coordinates. Lat and Lon are filled independently of each
// other.
TGeoPlace PlaceOf(const nlohmann::json& AResult) {
  TGeoPlace Place;
  Place.Address = JsonString(AResult, "formatted_address");
  const auto Geometry = AResult.find("geometry");
  if (Geometry != AResult.end() && Geometry->is_object()) {
    const auto Location = Geometry->find("location");
    if (Location != Geometry->end() && Location->is_object()) {
      Place.Lat = JsonNumber(*Location, "lat");
      Place.Lon = JsonNumber(*Location, "lng");
    }
  }
  return Place;
}

// The "long_name" of AResult's first address component whose "types" start
// with "postal_code"; none when it has no such component.
std::optional<QString> ResultPostalCode(const nlohmann::json& AResult) {
  if (!AResult.is_object()) return {};
  const auto Components = AResult.find("address_components");
  if (Components == AResult.end() || !Components->is_array()) return {};
  for (const nlohmann::json& Component : *Components) {
    if (!Component.is_object()) continue;
    const auto Types = Component.find("types");
    // The test for an empty array must come before front(), which is undefined on one.
    if (Types == Component.end() || !Types->is_array() || Types->empty()) continue;
    const nlohmann::json& First = Types->front();
    // Only the first type counts: ["postal_code", "political"] matches, ["political",
    // "postal_code"] does not.
    if (!First.is_string() || First.get_ref<const std::string&>() != "postal_code") continue;
    const auto Name = Component.find("long_name");
    // A matching component without a text name does not end the search; a later component may
    // still supply the code.
    if (Name == Component.end() || !Name->is_string()) continue;
    return QString::fromStdString(Name->get<std::string>());
  }
  return {};
}

// ResultPostalCode of the first result of AReply's "results" that has one.
std::optional<QString> FirstPostalCode(const nlohmann::json& AReply) {
  // The loop below tests whether a code is present, not whether it has text: a "long_name" of ""
  // counts as found and ends the search.
  if (!AReply.is_object()) return {};
  const auto Results = AReply.find("results");
  if (Results == AReply.end() || !Results->is_array()) return {};
  for (const nlohmann::json& Result : *Results)
    if (std::optional<QString> Code = ResultPostalCode(Result)) return Code;
  return {};
}

void Observe(const TGeoReply& AReply) {
  // The observer is called under the lock, so SetReadObserver waits for a running call to end. The
  // observer must not call SetReadObserver itself, as it would lock the same mutex twice.
  std::lock_guard<std::mutex> Guard(GObserverLock);
  if (GObserver) GObserver(AReply);
}

TGeoReply Fetch(const QString& AURL, const std::function<bool()>& AAbort) {
  // Read once, so that the client's time limits and the verdict further down use the same value
  // even if the setting changes during the request.
  const int Limit = std::max(1, GTimeLimitMs.load());
  TKTVHTTPNative Client;
  Client.SetDoRedirect(true);
  Client.SetMaxBodyBytes(MaxReplyBytes);
  // The connection may not outlast the whole request: with the default limit of 5000 ms this gives
  // 5000, and the 8000 applies only to limits above it.
  Client.SetTimeout(std::min(ConnectTimeoutMs, Limit));
  Client.SetRequestTimeoutMs(Limit);
  if (AAbort) Client.SetAbortCheck(AAbort);
  QElapsedTimer Clock;
  Clock.start();
  TGeoReply Reply;
  if (Client.HTTPMethod(QStringLiteral("GET"), AURL, true)) {
    Reply = ReadGeoReply(Client.ResultCode(), Client.ResponseBytes());
  } else {
    // The host only: the URL holds the key.
    // Every other time-out of the client is at least as long as the limit
    // (the clock of the transfer starts a moment after ours).
    const bool OutOfTime = Clock.elapsed() >= Limit - std::min(Limit / 10, 100);
    // The margin is a tenth of the limit, at most 100 ms: with 5000 a failure from 4900 ms on
    // counts as the time limit, with 300 from 270 ms on. AAbort is asked again because a cancelled
    // transfer fails as well and must not be reported as a time-out.
    Reply.Outcome = OutOfTime && !(AAbort && AAbort()) ? TGeoOutcome::TimeLimit : TGeoOutcome::NoAnswer;
    CodeSite.SendMsg(QStringLiteral("Geocoding: no answer from %1 (%2)")
                         .arg(QUrl(AURL).host(), Reply.Outcome == TGeoOutcome::TimeLimit
                                                      ? QStringLiteral("time limit of %1 ms reached").arg(Limit)
                                                      : Client.LastErrorText()));
  }
  // A failed transfer has its log line already; this one is for replies that arrived but cannot be
  // used.
  if (!Reply.Ok() && Reply.Outcome != TGeoOutcome::NoAnswer && Reply.Outcome != TGeoOutcome::TimeLimit)
    CodeSite.SendMsg(QStringLiteral("Geocoding: %1").arg(Reply.ErrorText()));
  // Also reached after a failed transfer, so the observer sees those outcomes too. Refused and
  // NotQueued never get here.
  Observe(Reply);
  return Reply;
}

// Sleeps ADelay ms on a worker, in steps, ending early once AAbort says so.
void Delay(int ADelay, const std::function<bool()>& AAbort) {
  QElapsedTimer Clock;
  Clock.start();
  // The clamp keeps a step between 1 and 50 ms: AAbort is noticed soon, and a remainder that has
  // just dropped below zero cannot turn into a huge unsigned sleep.
  while (Clock.elapsed() < ADelay && !(AAbort && AAbort()))
    QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(ADelay - Clock.elapsed(), 1, 50)));
}

TGeoReply Answer(TGeoOutcome AOutcome) {
  TGeoReply Reply;
  Reply.Outcome = AOutcome;
  return Reply;
}

}  // namespace

// The one background path: the request and the reading on a job, the answer
// posted to the main thread. A job the jobs refuse is answered at once.
class TGeoBackground {
public:
  static TGeoRequest Run(const QString& AURL, int ADelay, TGeoReplyCallback ACallback, QObject* AContext) {
    TGeoRequest Request;
    Request.FState = std::make_shared<TGeoRequest::TState>();
    const auto State = Request.FState;
    const auto Deliver = [State, ACallback](const TGeoReply& AReply) {
      // Checked again at delivery, because Cancel may come after the worker has posted the answer
      // but before the main thread runs it.
      if (State->Cancelled.load() || State->Answered) return;
      // Set before the callback, so IsActive is already false inside it. Answered is a plain bool
      // and must be touched on the main thread only; the worker looks at Cancelled alone.
      State->Answered = true;
      if (ACallback) ACallback(AReply);
    };
    TServiceJobs* const Jobs = GJobs.load();
    if (!Jobs) {
      CodeSite.SendError(QStringLiteral("Geocoding: no job registry installed"));
      Deliver(Answer(TGeoOutcome::NotQueued));
      return Request;
    }
    // Becomes null when the context is destroyed, so the job carries no dangling pointer while it
    // runs.
    const QPointer<QObject> Context(AContext);
    const bool Queued = Jobs->Run(jpDefault, [Jobs, AURL, ADelay, Deliver, Context, State](const TJobToken& AToken) {
      // Two things can stop the work: the job's own token and the caller's TGeoRequest::Cancel.
      const std::function<bool()> Abort = [AToken, State] { return AToken.IsCancelled() || State->Cancelled.load(); };
      // The request may have been cancelled while the job waited in the queue; then nothing is
      // sent.
      if (Abort()) return;
      TGeoReply Reply = Fetch(AURL, Abort);
      // The delay is added to the request time: 300 ms of transfer and an ADelay of 1000 give an
      // answer after about 1300 ms.
      if (ADelay > 0) Delay(ADelay, Abort);
      if (Abort()) return;
      Jobs->PostToMain(Context, [Deliver, Reply = std::move(Reply)] { Deliver(Reply); });
    });
    if (!Queued) {
      CodeSite.SendError(QStringLiteral("Geocoding: the jobs took no request"));
      // Runs the callback before Run returns, so the caller gets a request that is already
      // inactive.
      Deliver(Answer(TGeoOutcome::NotQueued));
    }
    return Request;
  }
};

namespace {

// The text of the old callbacks: "" on success and for a reply that is no
// OK, the HTTP status otherwise ("0" without an answer).
TGeoReplyCallback TextCallback(TKTVGoogleGeoResult ACallback) {
  return [ACallback = std::move(ACallback)](const TGeoReply& AReply) {
    if (!ACallback) return;
    // There is no default: a new TGeoOutcome without a case here would leave the old callback
    // uncalled.
    switch (AReply.Outcome) {
      case TGeoOutcome::Ok: ACallback(true, AReply.Text); return;
      case TGeoOutcome::Refused: ACallback(false, QStringLiteral("-1")); return;
      case TGeoOutcome::HttpStatus: ACallback(false, QString::number(AReply.HttpStatus)); return;
      case TGeoOutcome::NotOK:
      case TGeoOutcome::BadReply:
      case TGeoOutcome::TooDeep: ACallback(false, QString()); return;
      case TGeoOutcome::NotQueued:
      case TGeoOutcome::NoAnswer:
      case TGeoOutcome::TimeLimit: ACallback(false, QStringLiteral("0")); return;
    }
  };
}

}  // namespace

QString TGeoReply::ErrorText() const {
  switch (Outcome) {
    case TGeoOutcome::Ok: return QStringLiteral("reply read");
    case TGeoOutcome::Refused: return QStringLiteral("input refused, nothing sent");
    case TGeoOutcome::NotQueued: return QStringLiteral("the request could not be queued");
    case TGeoOutcome::NoAnswer: return QStringLiteral("no answer");
    case TGeoOutcome::TimeLimit: return QStringLiteral("no complete answer within the time limit");
    case TGeoOutcome::HttpStatus: return QStringLiteral("HTTP status %1").arg(HttpStatus);
    case TGeoOutcome::NotOK: return QStringLiteral("the reply's status is not OK");
    case TGeoOutcome::BadReply: return QStringLiteral("the reply is no JSON object");
    case TGeoOutcome::TooDeep:
      return QStringLiteral("the reply nests deeper than %1 levels; refused").arg(TKTVGoogleMapsGeolocation::MaxJsonDepth);
  }
  return {};
}

TGeoReply ReadGeoReply(int AStatus, const QByteArray& ABody) {
  TGeoReply Reply;
  Reply.HttpStatus = AStatus;
  // A status of 0 means that no answer came. HttpStatus is stored before any check, so every
  // outcome below carries it.
  if (AStatus != 200) {
    Reply.Outcome = AStatus == 0 ? TGeoOutcome::NoAnswer : TGeoOutcome::HttpStatus;
    return Reply;
  }
  // Checked before parsing: the parser and the value's destructor spend
  // seconds on a text nested a hundred thousand levels deep.
  if (!JsonNestingWithin(ABody.constData(), size_t(ABody.size()), TKTVGoogleMapsGeolocation::MaxJsonDepth)) {
    Reply.Outcome = TGeoOutcome::TooDeep;
    return Reply;
  }
  // The elements of the top-level "results" beyond the first MaxPlaces
  // objects are dropped while they are parsed (each is looked at for the
  // postal code first), so that a huge reply costs time on this thread but
  // neither memory nor a long list for the window.
  bool InResults = false;
  // Remembers whether the latest top-level key was "results", since the event for the start of an
  // array does not name its key.
  bool ResultsKey = false;
  int Objects = 0;
  std::optional<QString> LaterPostalCode;
  const nlohmann::json::parser_callback_t Keep = [&](int ADepth, nlohmann::json::parse_event_t AEvent,
                                                     nlohmann::json& AParsed) {
    using E = nlohmann::json::parse_event_t;
    // Depth 1 holds the keys of the top-level object and the start and end of their arrays; the
    // elements of "results" arrive at depth 2.
    if (ADepth == 1) {
      if (AEvent == E::key) ResultsKey = AParsed.is_string() && AParsed.get_ref<const std::string&>() == "results";
      else if (AEvent == E::array_start) InResults = ResultsKey;
      else if (AEvent == E::array_end) InResults = false;
      return true;
    }
    if (ADepth != 2 || !InResults) return true;
    if (AEvent == E::object_end) {
      // Counted at the end of each object: the first 50 stay, and the 51st is built, searched for
      // a postal code and then discarded by returning false.
      if (Objects < TKTVGoogleMapsGeolocation::MaxPlaces) {
        ++Objects;
        return true;
      }
      if (!LaterPostalCode) LaterPostalCode = ResultPostalCode(AParsed);
      return false;
    }
    // Elements that are no objects give no place: none is kept beyond the cap.
    if (AEvent == E::value || AEvent == E::array_end) return Objects < TKTVGoogleMapsGeolocation::MaxPlaces;
    // What is left here are the starts of objects and arrays. They pass even beyond the cap,
    // because a refused start would leave no finished object to read the postal code from.
    return true;
  };
  // The final false turns exceptions off: broken JSON gives a discarded value, which is no object
  // and so ends as BadReply.
  const nlohmann::json Json = nlohmann::json::parse(ABody.constBegin(), ABody.constEnd(), Keep, false);
  if (!Json.is_object()) {
    Reply.Outcome = TGeoOutcome::BadReply;
    return Reply;
  }
  // A missing "status", or one that is no string, reads as empty and also ends as NotOK.
  if (JsonString(Json, "status") != QLatin1String("OK")) {
    Reply.Outcome = TGeoOutcome::NotOK;
    return Reply;
  }
  Reply.Outcome = TGeoOutcome::Ok;
  // The text is the whole body, so it can hold more results than Places.
  Reply.Text = QString::fromUtf8(ABody);
  std::optional<QString> PostalCode = FirstPostalCode(Json);
  // Kept results come before dropped ones, which preserves the order of the reply: if only the
  // 55th of 60 results has a code, the first search finds none and LaterPostalCode supplies it.
  Reply.PostalCode = PostalCode ? *PostalCode : LaterPostalCode.value_or(QString());
  const auto Results = Json.find("results");
  if (Results != Json.end() && Results->is_array())
    for (const nlohmann::json& Result : *Results)
      if (Result.is_object() && Reply.Places.size() < size_t(TKTVGoogleMapsGeolocation::MaxPlaces))
        Reply.Places.push_back(PlaceOf(Result));
  return Reply;
}

QString GeoPostalCode(const nlohmann::json& AReply) {
  return FirstPostalCode(AReply).value_or(QString());
}

void TGeoRequest::Cancel() {
  // Atomic, as the worker polls it during the transfer and the delay. A default-made request has
  // no state, and after an answer the store changes nothing for the callback.
  if (FState) FState->Cancelled.store(true);
}

bool TGeoRequest::IsActive() const { return FState && !FState->Cancelled.load() && !FState->Answered; }

QString GeoQueryValue(const QString& AText) {
  // The encoded bytes are plain ASCII, so fromLatin1 loses nothing: "Markt 5, Köln" becomes
  // "Markt%205,%20K%C3%B6ln".
  return QString::fromLatin1(QUrl::toPercentEncoding(AText, QByteArrayLiteral(",")));
}

QString TKTVGoogleMapsGeolocation::AddressURL(const QString& AAdress) {
  return BaseURL() + QStringLiteral("&address=") + GeoQueryValue(AAdress) + KeyPart();
}

QString TKTVGoogleMapsGeolocation::LatLonURL(double ALat, double ALon) {
  // The comma added here is the only one in the value: 48.5 and 11.25 give "&latlng=48.5,11.25" in
  // any number format with a decimal comma.
  return BaseURL() + QStringLiteral("&latlng=") + Coordinate(ALat) + QLatin1Char(',') + Coordinate(ALon) + KeyPart();
}

TGeoReply TKTVGoogleMapsGeolocation::LookupAddress(const QString& AAdress, const std::function<bool()>& AAbort) {
  if (!IsAddressAccepted(AAdress)) return Answer(TGeoOutcome::Refused);
  return Fetch(AddressURL(AAdress), AAbort);
}

TGeoReply TKTVGoogleMapsGeolocation::LookupLatLon(double ALat, double ALon, const std::function<bool()>& AAbort) {
  if (!IsPositionAccepted(ALat, ALon)) return Answer(TGeoOutcome::Refused);
  return Fetch(LatLonURL(ALat, ALon), AAbort);
}

QString TKTVGoogleMapsGeolocation::GetFromAddressSync(const QString& AAdress, int ADelay) {
  // LookupAddress checks this too, but the early return also spares a refused input the delay.
  if (!IsAddressAccepted(AAdress)) return {};
  const TGeoReply Reply = LookupAddress(AAdress);
  if (ADelay > 0) Delay(ADelay, {});
  // Text is filled on Ok only, so each failure comes back as "". The delay above is slept after a
  // failure as well.
  return Reply.Text;
}

QString TKTVGoogleMapsGeolocation::GetFromLatLonSync(double ALat, double ALon, int ADelay) {
  if (!IsPositionAccepted(ALat, ALon)) return {};
  const TGeoReply Reply = LookupLatLon(ALat, ALon);
  if (ADelay > 0) Delay(ADelay, {});
  return Reply.Text;
}

TGeoRequest TKTVGoogleMapsGeolocation::SearchAddress(const QString& AAdress, TGeoReplyCallback ACallback,
                                                     QObject* AContext) {
  if (!IsAddressAccepted(AAdress)) {
    if (ACallback) ACallback(Answer(TGeoOutcome::Refused));
    // An empty request has no state and is never active; the callback has already run.
    return {};
  }
  return TGeoBackground::Run(AddressURL(AAdress), 0, std::move(ACallback), AContext);
}

TGeoRequest TKTVGoogleMapsGeolocation::SearchLatLon(double ALat, double ALon, TGeoReplyCallback ACallback,
                                                    QObject* AContext) {
  if (!IsPositionAccepted(ALat, ALon)) {
    if (ACallback) ACallback(Answer(TGeoOutcome::Refused));
    return {};
  }
  return TGeoBackground::Run(LatLonURL(ALat, ALon), 0, std::move(ACallback), AContext);
}

void TKTVGoogleMapsGeolocation::GetFromAddress(const QString& AAdress, int ADelay, TKTVGoogleGeoResult ACallback,
                                               QObject* AContext) {
  if (!IsAddressAccepted(AAdress)) {
    if (ACallback) ACallback(false, QStringLiteral("-1"));
    return;
  }
  // The returned request is dropped, so this variant cannot be cancelled by its caller. The job
  // and its answer hold the shared state themselves.
  TGeoBackground::Run(AddressURL(AAdress), ADelay, TextCallback(std::move(ACallback)), AContext);
}

void TKTVGoogleMapsGeolocation::GetFromLatLon(double ALat, double ALon, int ADelay, TKTVGoogleGeoResult ACallback,
                                              QObject* AContext) {
  if (!IsPositionAccepted(ALat, ALon)) {
    if (ACallback) ACallback(false, QStringLiteral("-1"));
    return;
  }
  TGeoBackground::Run(LatLonURL(ALat, ALon), ADelay, TextCallback(std::move(ACallback)), AContext);
}

void TKTVGoogleMapsGeolocation::SetJobs(TServiceJobs* AJobs) { GJobs.store(AJobs); }

// Zero and negative values become 1 ms. Requests already running keep the limit they started with.
void TKTVGoogleMapsGeolocation::SetTimeLimitMs(int AMs) { GTimeLimitMs.store(std::max(1, AMs)); }

int TKTVGoogleMapsGeolocation::TimeLimitMs() { return GTimeLimitMs.load(); }

void TKTVGoogleMapsGeolocation::SetReadObserver(std::function<void(const TGeoReply&)> AObserver) {
  std::lock_guard<std::mutex> Guard(GObserverLock);
  GObserver = std::move(AObserver);
}
