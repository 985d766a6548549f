#pragma once

// The result threads: one long-running thread per vehicle type polls the data
// server with GETDATA, follows the reply cursor ("lid"), hands every JSON
// reply to the parser of its type and stops on request.
//
// The owner builds a thread on the main thread (the constructor reads the
// settings, the IPv6 test and the day token there), sets its events and
// EnablePriceHistory, and starts it. While it runs the owner reaches it only
// through the four request flags, IsUnloaded and RequestStop(). The thread
// reaches the main thread only through its hand-over (the parser's inbox
// calls) and its events, which run on the thread. It never frees itself: the
// owner waits for its end (serving the inbox meanwhile) and frees it.

#include "engine/KTV.Data.Filter.Prepared.h"
#include "engine/KTV.Data.Parser.h"
#include "engine/KTV.Data.Reply.h"
#include "engine/KTV.Data.StreamContext.h"
#include "engine/KTV.Data.StreamReceiver.h"
#include "engine/KTV.Defines.SearchQuery.h"
#include "core/KTV.Defines.h"
#include "core/KTV.Net.HTTP.h"
#include "core/KTV.ObjectList.h"

#include <QString>
#include <QThread>

#include <nlohmann/json.hpp>

#include <any>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// How a thread's loop ended.
enum TThreadEndReason {
  teNone,            // still running, or not started
  teStopped,         // the owner asked it to stop
  te403Limit,        // the fifth status 403 since the last data reply
  teError,           // an error escaped a turn
  teAddressRefused,  // the data-server address may not be used: nothing was sent
};

// Why a thread waits (for the wait hook).
enum class TResultWait {
  Pause,           // end of a turn, and the parse-failure pause
  ClientFailure,   // the client reported a failed request
  BeforeRecreate,  // before re-creating a client that raised an error
  OtherError,      // another error while preparing the request
  NoJson200,       // status 200 without a JSON body
  OtherStatus,     // another status (also with a JSON body), or a 403 below the limit
  Idle,            // no searches: one of the idle waits
  Recreate,        // inside RecreateHTTPClient
};

// Waits of one thread kind, in milliseconds (0: no wait).
struct TResultThreadTiming {
  int Pause;
  int ClientFailure;
  int BeforeRecreate;
  int OtherError;
  int NoJson200;
  int OtherStatus;
  int Idle;
  int IdleRounds;
  int Recreate;
};

inline constexpr TResultThreadTiming CarThreadTiming{300, 10, 10, 10, 250, 500, 1000, 4, 100};
inline constexpr TResultThreadTiming OtherThreadTiming{1000, 25, 0, 0, 0, 500, 1000, 4, 100};

// Number of status-403 replies (whatever their bodies) after which a thread
// ends; a status-200 reply with "{" in its body starts the count afresh,
// other replies leave it.
inline constexpr int ResultThread403Limit = 5;

class TBaseResultThreadAll;

// Fetches a new search list. Queries holds a pointer to an empty owning list
// of the thread's search class (_TObjectlist<TKFZSearchEntry>* …), which the
// thread owns; the handler fills it and sets DoUpdate.
using TOnSearchEntriesUpdate = std::function<void(TBaseResultThreadAll* Sender, bool& DoUpdate, std::any& Queries)>;
// Fetches the dealer's new position.
using TOnUserGeoEvent = std::function<void(TBaseResultThreadAll* Sender, bool& DoUpdate, double& Lat, double& Lon)>;
// Runs on the thread as its loop ends.
using TOnThreadEnded = std::function<void(TBaseResultThreadAll* Sender, TThreadEndReason Reason)>;
// Makes the thread's HTTP clients (a new TKTVHTTP when empty).
using THTTPClientFactory = std::function<std::unique_ptr<TKTVHTTP>()>;
// Test seam: told of every wait (reason, milliseconds); answers the
// milliseconds to wait instead.
using TResultWaitHook = std::function<int(TResultWait Reason, int Milliseconds)>;
// Test seam: runs on the thread right before each request with the client;
// an error it raises counts as an error of the client's calls.
using TBeforeRequestHook = std::function<void(TKTVHTTP& Client)>;

// The proxy record from the context's current settings (main thread).
TKTVProxySetting GetProxySettings(const IStreamContext& AContext);
// The proxy record of a settings snapshot (any thread that owns it).
TKTVProxySetting GetProxySettings(const TProperties& AProperties);
// With UseProxy: host and port (decimal) onto the client; with UseAuth and
// AWithAuth as well: user and password. Nothing else changes.
void ApplyProxySettings(const TKTVProxySetting& AProxy, TKTVHTTPNative& AClient, bool AWithAuth = true);
// The cvt text of a view type: 0 "all", 1 "new", 2 "updated", 3 "all",
// anything else "".
QString CarViewTypeText(int32_t ACarViewType);
QString GetCarViewTypeText(const TBaseResultThreadAll& AThread);

// The cursor of a reply: its "lid" read as text (number or string) through
// the strict 64-bit reader; 0 when absent, empty or not a whole number;
// nullopt (keep the cursor) when "lid" is an object or an array.
std::optional<qint64> ReadReplyCursor(const nlohmann::json& AReply);

// The raw body bytes and Content-Type of the client's last response.
QByteArray LastReplyBytes(const TKTVHTTPNative& AClient);
QString LastReplyContentType(const TKTVHTTPNative& AClient);

class TBaseResultThreadAll : public QThread {
public:
  ~TBaseResultThreadAll() override;

  // --- requests (any thread); the thread clears each as it takes it up
  void SetSearchEntriesUpdated(bool AValue) { fSearchEntriesUpdated.store(AValue); }
  bool SearchEntriesUpdated() const { return fSearchEntriesUpdated.load(); }
  void SetUserGeoUpdated(bool AValue) { fUserGeoUpdated.store(AValue); }
  bool UserGeoUpdated() const { return fUserGeoUpdated.load(); }
  void SetUnloadPriceHistory(bool AValue) { fUnloadPriceHistory.store(AValue); }
  bool UnloadPriceHistory() const { return fUnloadPriceHistory.load(); }
  void SetLoadPriceHistory(bool AValue) { fLoadPriceHistory.store(AValue); }
  bool LoadPriceHistory() const { return fLoadPriceHistory.load(); }
  bool IsUnloaded() const { return fIsUnloaded.load(); }

  // Asks the loop to end and cuts the current wait short; a request in
  // flight is aborted (a failed request: nothing of it is handed over).
  // Never terminates.
  void RequestStop();
  bool StopRequested() const { return isInterruptionRequested(); }
  // Requests the stop and waits for the end; on the inbox's main thread it
  // serves the inbox while it waits. Every destructor runs it first.
  void StopAndWait();

  // How the loop ended (teNone while it runs).
  TThreadEndReason EndReason() const { return FEndReason.load(); }
  // True once run() has done its last step: what is left of the thread is
  // Qt's own clean-up, which waits for nobody.
  bool LoopReturned() const { return FLoopReturned.load(); }

  // --- set by the owner before the start
  const TOnSearchEntriesUpdate& OnSearchEntriesUpdate() const { return fOnSearchEntriesUpdate; }
  void SetOnSearchEntriesUpdate(TOnSearchEntriesUpdate AValue) { fOnSearchEntriesUpdate = std::move(AValue); }
  const TOnUserGeoEvent& OnUserGeoUpdated() const { return fUserGeoEvent; }
  void SetOnUserGeoUpdated(TOnUserGeoEvent AValue) { fUserGeoEvent = std::move(AValue); }
  const TOnThreadEnded& OnThreadEnded() const { return fOnThreadEnded; }
  void SetOnThreadEnded(TOnThreadEnded AValue) { fOnThreadEnded = std::move(AValue); }
  bool EnablePriceHistory() const { return fEnablePriceHistory; }
  void SetEnablePriceHistory(bool AValue) { fEnablePriceHistory = AValue; }
  void SetWaitHook(TResultWaitHook AHook) { FWaitHook = std::move(AHook); }
  void SetBeforeRequestHook(TBeforeRequestHook AHook) { FBeforeRequestHook = std::move(AHook); }

  // --- read by the owner and tests (the thread's own state: read it before
  // the start or after the end)
  TSearchEntryType DataType() const { return fDataType; }
  int Dt() const { return int(fDataType) + 1; }
  const TSearchQueryAll& QueryData() const { return fQueryData; }
  const TKTVProxySetting& ProxySettings() const { return fProxySettings; }
  int SleepTime() const { return fSleepTime; }
  qint64 LastID() const { return fLastID; }
  int Counter403() const { return F403Counter; }
  const TResultThreadTiming& Timing() const { return FTiming; }
  // The current client (replaced by RecreateHTTPClient).
  TKTVHTTP* HTTP() const { return fHTTP.get(); }

protected:
  // Main thread. Reads the proxy, EnableIPv6, HasIPv6 and the day token from
  // AContext and makes the first client.
  TBaseResultThreadAll(TSearchEntryType AType, const TResultThreadTiming& ATiming, const QString& ALogPrefix,
                       const TSearchQueryAll& ASearchQueryData, IStreamContext& AContext, const THandOver& AHandOver,
                       THTTPClientFactory AClientFactory);


  // The poll loop.
  void run() override;

  // Takes over a new search list through OnSearchEntriesUpdate.
  virtual void DoSearchEntriesUpdate() = 0;
  virtual bool HasSearches() const = 0;
  // The parser's ParseData with the thread's searches and query.
  virtual void ParseReply(const nlohmann::json& AData) = 0;
  // The same on a reply read from its bytes; False when the thread has no
  // prepared list for it (the reply is then parsed in full).
  virtual bool ParseReplyDocument(const TReplyDocument&) { return false; }
  virtual bool ReadsReplyDocuments() const { return false; }
  virtual void ParserUnloadPriceHistory() = 0;
  virtual void ParserLoadPriceHistory() = 0;

  // Waits AMs (through the wait hook) unless the stop is requested; ends
  // early on a stop request. No wait for AMs <= 0.
  void Wait(int AMs, TResultWait AReason);
  // Frees the client, waits, makes a new one: "Connection: Close", the
  // proxy record, user agent without the system tag, no IPv6.
  void RecreateHTTPClient();
  // Lets the thread's stop request abort AClient's transfers.
  void WireStopToClient(TKTVHTTP& AClient);
  // The parser's abort question: DoAbort := the stop request.
  void DoParserAbort(bool& DoAbort) const { DoAbort = isInterruptionRequested(); }

private:
  enum class TTurnEnd { Continue, Stop, Limit403 };

  std::unique_ptr<TKTVHTTP> NewClient() const;
  // One turn: the request and its reply (the pause after it is the loop's).
  TTurnEnd RequestTurn(const QString& ABaseURL);
  // Status of the client's last response; 0 when there is none.
  int ReplyStatus() const;
  // ABytes: the body as it came; AContentType: its Content-Type.
  void HandleJSONReply(const QByteArray& ABytes, const QString& AContentType);
  // The reply's cursor, then its items (AIsObject false: no JSON object,
  // the cursor stays and the thread pauses).
  void TakeReply(bool AIsObject, const std::function<std::optional<qint64>()>& ACursor,
                 const std::function<void()>& AParse);
  TTurnEnd HandleOtherReply();
  QString RequestURL(const QString& ABaseURL) const;
  void LogShim(const char* AMessage) const;
  void End(TThreadEndReason AReason);

  // The thread's own state: client, type, settings and request flags.
  std::unique_ptr<TKTVHTTP> fHTTP;
  TReplyDocument FDocument;  // kept: its buffers serve the next reply
  TSearchEntryType fDataType;
  TKTVProxySetting fProxySettings;
  int32_t fSleepTime;
  qint64 fLastID = 0;
  TSearchQueryAll fQueryData;
  int32_t F403Counter = 0;
  TOnSearchEntriesUpdate fOnSearchEntriesUpdate;
  TOnUserGeoEvent fUserGeoEvent;
  std::atomic<bool> fSearchEntriesUpdated{false};
  std::atomic<bool> fUserGeoUpdated{false};
  bool fEnablePriceHistory = false;
  std::atomic<bool> fUnloadPriceHistory{false};
  std::atomic<bool> fLoadPriceHistory{false};
  std::atomic<bool> fIsUnloaded{false};

  // Our own additions.
  TOnThreadEnded fOnThreadEnded;
  std::atomic<TThreadEndReason> FEndReason{teNone};
  std::atomic<bool> FLoopReturned{false};
  const TResultThreadTiming& FTiming;
  QString FLogPrefix;  // "" for the car: it logs nothing
  IStreamContext& FContext;
  TMainThreadInbox* FInbox;
  THTTPClientFactory FClientFactory;
  TResultWaitHook FWaitHook;
  TBeforeRequestHook FBeforeRequestHook;
  std::mutex FWaitLock;
  std::condition_variable FWaitWake;
};

// One vehicle type's thread, made from its row: the parser class, the search
// class, the vehicle type, the log prefix and the timing.
template <typename TRow>
class TResultThreadAll : public TBaseResultThreadAll {
public:
  using TParser = typename TRow::TParser;
  using TSearch = typename TRow::TSearch;
  using TSearchList = _TObjectlist<TSearch>;

  // Main thread. Copies every search of SearchEntries (Assign) and the query
  // settings; the caller keeps its objects. The parser gets the type number
  // as its price-history file number and AHandOver.
  TResultThreadAll(const TSearchList& SearchEntries, const TSearchQueryAll& ASearchQueryData,
                   IStreamContext& AContext, const THandOver& AHandOver, THTTPClientFactory AClientFactory = {})
      : TBaseResultThreadAll(TRow::VehicleType, TRow::Timing(), QString::fromLatin1(TRow::LogPrefix),
                             ASearchQueryData, AContext, AHandOver, std::move(AClientFactory)),
        fParser(std::make_unique<TParser>(int(TRow::VehicleType) + 1, AHandOver)) {
    CopySearches(SearchEntries);
    PrepareSearches();
  }
  // The loop uses the parser and the searches: it must end before they go.
  ~TResultThreadAll() override { StopAndWait(); }

  TParser& Parser() { return *fParser; }
  // The thread's own searches (read before the start or after the end).
  const TSearchList& SearchEntries() const { return fSearchEntries; }

protected:
  void DoSearchEntriesUpdate() override {
    if (!OnSearchEntriesUpdate()) return;
    auto Queries = std::make_unique<TSearchList>();
    bool DoUpdate = false;
    std::any QueriesRef = Queries.get();
    OnSearchEntriesUpdate()(this, DoUpdate, QueriesRef);
    if (DoUpdate) {
      fPrepared.reset();
      fSearchEntries.Clear();
      CopySearches(*Queries);
      PrepareSearches();
    }
  }

  bool HasSearches() const override { return fSearchEntries.Count() > 0; }

  bool ReadsReplyDocuments() const override {
    if constexpr (CPreparingParser) return fPrepared != nullptr;
    return false;
  }

  bool ParseReplyDocument(const TReplyDocument& AData) override {
    if constexpr (CPreparingParser) {
      if (!fPrepared) return false;
      fParser->AbortCallback = [this](auto* /*Sender*/, bool& DoAbort) { DoParserAbort(DoAbort); };
      fParser->ParseDocument(AData, *fPrepared, QueryData(), EnablePriceHistory());
      return true;
    }
    return false;
  }

  void ParseReply(const nlohmann::json& AData) override {
    fParser->AbortCallback = [this](auto* /*Sender*/, bool& DoAbort) { DoParserAbort(DoAbort); };
    if constexpr (CPreparingParser) {
      // A take-over that failed half-way leaves no prepared list: the
      // searches it left are then matched on the reference path.
      if (fPrepared) {
        fParser->ParseData(AData, *fPrepared, QueryData(), EnablePriceHistory());
        return;
      }
    }
    fParser->ParseData(AData, fSearchEntries, QueryData(), EnablePriceHistory());
  }

  void ParserUnloadPriceHistory() override { fParser->UnloadPriceHistory(); }
  void ParserLoadPriceHistory() override { fParser->LoadPriceHistory(); }

private:
  // Parsers that match on prepared searches get the list prepared once per
  // take-over (here, on this thread's own copies); it is rebuilt with every
  // new list and never shared with another thread.
  static constexpr bool CPreparingParser = requires(const TParser& P, const TSearchList& L) { P.PrepareSearches(L); };

  void PrepareSearches() {
    if constexpr (CPreparingParser) fPrepared = fParser->PrepareSearches(fSearchEntries);
  }

  void CopySearches(const TSearchList& ASource) {
    for (int I = 0; I < ASource.Count(); ++I) {
      auto Copy = std::make_unique<TSearch>();
      Copy->Assign(ASource.Items(I));
      fSearchEntries.Add(std::move(Copy));
    }
  }

  std::unique_ptr<TParser> fParser;
  TSearchList fSearchEntries;
  std::unique_ptr<TPreparedSearches<TSearch>> fPrepared;  // of fSearchEntries
};

// ---------------------------------------------------------------------------
// The eight thread classes. dt (the type number of the request and the
// parser's price-history file number) is the vehicle type's ordinal + 1.

template <typename TParserClass, typename TSearchClass, TSearchEntryType AType, const char* APrefix, bool ACar>
struct TResultThreadRow {
  using TParser = TParserClass;
  using TSearch = TSearchClass;
  static constexpr TSearchEntryType VehicleType = AType;
  static constexpr const char* LogPrefix = APrefix;
  static const TResultThreadTiming& Timing() { return ACar ? CarThreadTiming : OtherThreadTiming; }
};

namespace ResultThreadPrefixes {
// The car logs nothing; the others log under these names.
inline constexpr char KFZ[] = "";
inline constexpr char Tumbril[] = "Tumbril";
inline constexpr char TruckSmall[] = "TruckSmall";
inline constexpr char TruckBig[] = "TruckBig";
inline constexpr char Trailer[] = "Trailer";
inline constexpr char Tractor[] = "Tractor";
inline constexpr char Camper[] = "Camper";
inline constexpr char Bike[] = "Bike";
}  // namespace ResultThreadPrefixes

#define VARNOK_RESULT_THREAD(Name, Parser, Search, Type, Prefix, Car)                                    \
  class Name : public TResultThreadAll<TResultThreadRow<Parser, Search, Type, ResultThreadPrefixes::Prefix, Car>> { \
  public:                                                                                                \
    using TResultThreadAll::TResultThreadAll;                                                            \
  };

VARNOK_RESULT_THREAD(TKFZResultThreadAll, TKFZDataParser, TKFZSearchEntry, sePKW, KFZ, true)
VARNOK_RESULT_THREAD(TTumbrilResultThreadAll, TTumbrilDataParser, TTumbrilSearchEntry, seTumbril, Tumbril, false)
VARNOK_RESULT_THREAD(TTruckSmallResultThreadAll, TTruckSmallDataParser, TTruckSmallSearchEntry, seTruckSmall,
                     TruckSmall, false)
VARNOK_RESULT_THREAD(TTruckBigResultThreadAll, TTruckBigDataParser, TTruckBigSearchEntry, seTruckBig, TruckBig, false)
VARNOK_RESULT_THREAD(TTrailerResultThreadAll, TTrailerDataParser, TTrailerSearchEntry, seTrailer, Trailer, false)
VARNOK_RESULT_THREAD(TTractorResultThreadAll, TTractorDataParser, TTractorSearchEntry, seTractor, Tractor, false)
VARNOK_RESULT_THREAD(TCamperResultThreadAll, TCamperDataParser, TCamperSearchEntry, seCamper, Camper, false)
VARNOK_RESULT_THREAD(TBikeResultThreadAll, TBikeDataParser, TBikeSearchEntry, seBike, Bike, false)

#undef VARNOK_RESULT_THREAD

// ===========================================================================
// The load of the sale-service offers: one GETFLINKMARKTDATA request to the
// "saleservice" address of TServiceConfig (https with certificate checks, or
// http to a loopback host), its reply through TFlinkmarktDataParser. A plain
// object, not a thread: Start runs on the calling thread.
// ===========================================================================

class TFlinkmarktDataParser;

class TFlinkmarktThread {
public:
  // On the main thread: copies the proxy settings from the context's current
  // settings and prepares the client (no keep-alive; IPv6 when the settings
  // allow it and the machine has it; user agent "Varnok Zuro <version> -
  // <day token>"); the records go to AHandOver. Sends nothing.
  TFlinkmarktThread(IStreamContext& AContext, const THandOver& AHandOver);
  ~TFlinkmarktThread();
  TFlinkmarktThread(const TFlinkmarktThread&) = delete;
  TFlinkmarktThread& operator=(const TFlinkmarktThread&) = delete;

  // One request and the walk over its reply, on the calling thread; returns
  // when every item has been handed over. A failed request, an empty body or
  // a reply that is no JSON ends it quietly. Any number of calls; after a
  // stop request each returns at once.
  void Start();

  // Any thread: ends the walk of a running Start at its next item (nothing
  // more is handed over) and makes later Starts return at once. The walk
  // also ends when the thread that runs Start is a QThread asked to stop.
  void RequestStop() { FStopRequested.store(true); }
  bool StopRequested() const;

  // "/?cmd=GETFLINKMARKTDATA" behind the "saleservice" origin.
  static QString RequestURL();

  TKTVHTTP& HTTP() { return *fHTTP; }
  TFlinkmarktDataParser& Parser() { return *fParser; }

private:
  std::unique_ptr<TKTVHTTP> fHTTP;
  TKTVProxySetting fProxySettings;
  std::unique_ptr<TFlinkmarktDataParser> fParser;
  std::atomic<bool> FStopRequested{false};
};
