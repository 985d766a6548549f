#include "engine/KTV.Threads.Data.h"

#include "core/CodeSiteLogging.h"
#include "engine/KTV.Data.Parser.h"
#include "core/KTV.Defines.Data.Json.h"
#include "engine/KTV.Net.DataServer.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <chrono>

// ---------------------------------------------------------------------------
// Routines

TKTVProxySetting GetProxySettings(const IStreamContext& AContext) {
  return GetProxySettings(AContext.CurrentProperties());
}

TKTVProxySetting GetProxySettings(const TProperties& P) {
  TKTVProxySetting R;
  R.UseProxy = P.UseProxyServer();
  R.Host = P.ProxyServer;
  R.Port = P.ProxyPort;
  R.UseAuth = P.UseProxyAuth;
  R.AuthName = P.ProxyUsername;
  R.AuthPassword = P.ProxyPassword;
  return R;
}

void ApplyProxySettings(const TKTVProxySetting& AProxy, TKTVHTTPNative& AClient, bool AWithAuth) {
  if (!AProxy.UseProxy) return;
  AClient.SetProxyHost(AProxy.Host);
  AClient.SetProxyPort(QString::number(AProxy.Port));
  if (AProxy.UseAuth && AWithAuth) {
    AClient.SetProxyUser(AProxy.AuthName);
    AClient.SetProxyPass(AProxy.AuthPassword);
  }
}

QString CarViewTypeText(int32_t ACarViewType) {
  switch (ACarViewType) {
    case 0:
    case 3:  // the price-change view asks for everything; the parser picks
      return QStringLiteral("all");
    case 1:
      return QStringLiteral("new");
    case 2:
      return QStringLiteral("updated");
    default:
      return QString();
  }
}

QString GetCarViewTypeText(const TBaseResultThreadAll& AThread) {
  return CarViewTypeText(AThread.QueryData().CarViewType);
}

std::optional<qint64> ReadReplyCursor(const nlohmann::json& AReply) {
  const auto It = AReply.find("lid");
  if (It == AReply.end()) return 0;
  // Objects and arrays cannot be read as text: the cursor stays.
  if (It->is_object() || It->is_array()) return std::nullopt;
  return StrToWhole64Def(TItemReader::ValueText(*It, "lid"), 0);
}

QByteArray LastReplyBytes(const TKTVHTTPNative& AClient) {
  return AClient.ResponseBytes();
}

QString LastReplyContentType(const TKTVHTTPNative& AClient) {
  return AClient.ResponseContentType();
}

// ---------------------------------------------------------------------------
// TBaseResultThreadAll

TBaseResultThreadAll::TBaseResultThreadAll(TSearchEntryType AType, const TResultThreadTiming& ATiming,
                                           const QString& ALogPrefix, const TSearchQueryAll& ASearchQueryData,
                                           IStreamContext& AContext, const THandOver& AHandOver,
                                           THTTPClientFactory AClientFactory)
    : fDataType(AType),
      fSleepTime(ATiming.Pause),
      fQueryData(ASearchQueryData),
      FTiming(ATiming),
      FLogPrefix(ALogPrefix),
      FContext(AContext),
      FInbox(AHandOver.Inbox),
      FClientFactory(std::move(AClientFactory)) {
  // The context's settings are read here: a result thread is made on the main thread.
  KTV_ASSERT_MAIN_THREAD(FInbox);
  fProxySettings = GetProxySettings(AContext);
  const bool UseIPv6 = AContext.CurrentProperties().EnableIPv6 && AContext.HasIPv6();
  fHTTP = NewClient();
  WireStopToClient(*fHTTP);
  fHTTP->SetKeepAlive(true);  // sends "Connection: Close"
  if (UseIPv6) fHTTP->SetUseIPv6(true);
  fHTTP->SetUserAgent(QStringLiteral("Varnok Zuro Linux ") + KTV::Process::GetVersion() + QStringLiteral(" - ") +
                      AContext.DataHash());
  ApplyProxySettings(fProxySettings, *fHTTP);
}

TBaseResultThreadAll::~TBaseResultThreadAll() {
  StopAndWait();
}

void TBaseResultThreadAll::StopAndWait() {
  RequestStop();
  if (isRunning() && FInbox && FInbox->IsMainThread()) {
    // The thread may wait in a hand-over to this (main) thread.
    FInbox->WaitUntil([this] { return isFinished(); }, -1);
  }
  wait();
  // Pairs with the thread's last step.
  std::lock_guard<std::mutex> Guard(FWaitLock);
}

void TBaseResultThreadAll::RequestStop() {
  requestInterruption();
  // Taking the lock orders the request before the wake: a wait that checked
  // the flag just before cannot miss it.
  { std::lock_guard<std::mutex> Guard(FWaitLock); }
  FWaitWake.notify_all();
}

std::unique_ptr<TKTVHTTP> TBaseResultThreadAll::NewClient() const {
  std::unique_ptr<TKTVHTTP> Client = FClientFactory ? FClientFactory() : nullptr;
  if (!Client) Client = std::make_unique<TKTVHTTP>();
  return Client;
}

void TBaseResultThreadAll::WireStopToClient(TKTVHTTP& AClient) {
  // A stop request aborts a transfer in flight, so Stop, a settings change or
  // quitting never waits for a server that does not answer.
  AClient.SetAbortCheck([this] { return isInterruptionRequested(); });
}

void TBaseResultThreadAll::Wait(int AMs, TResultWait AReason) {
  if (AMs <= 0) return;
  int Ms = AMs;
  if (FWaitHook) Ms = FWaitHook(AReason, AMs);
  if (Ms <= 0) return;
  std::unique_lock<std::mutex> Lock(FWaitLock);
  FWaitWake.wait_for(Lock, std::chrono::milliseconds(Ms), [this] { return isInterruptionRequested(); });
}

void TBaseResultThreadAll::RecreateHTTPClient() {
  fHTTP.reset();
  Wait(FTiming.Recreate, TResultWait::Recreate);
  fHTTP = NewClient();
  WireStopToClient(*fHTTP);
  fHTTP->SetKeepAlive(true);
  ApplyProxySettings(fProxySettings, *fHTTP);
  // The day token is read here, on the result thread: DataHash is safe from
  // any thread.
  fHTTP->SetUserAgent(QStringLiteral("Varnok Zuro ") + KTV::Process::GetVersion() + QStringLiteral(" - ") +
                      FContext.DataHash());
}

void TBaseResultThreadAll::LogShim(const char* AMessage) const {
  if (FLogPrefix.isEmpty()) return;  // the car logs nothing
  CodeSite.Send(FLogPrefix + QStringLiteral(": ") + QString::fromLatin1(AMessage));
}

void TBaseResultThreadAll::End(TThreadEndReason AReason) {
  FEndReason.store(AReason);
  if (fOnThreadEnded) {
    try {
      fOnThreadEnded(this, AReason);
    } catch (...) {
      // The report is a courtesy: its handler's errors stay here.
      CodeSite.SendException(
          QStringLiteral("ResultThread: reporting the end of %1").arg(SearchEntryTypeToStr(DataType())));
    }
  }
}

QString TBaseResultThreadAll::RequestURL(const QString& ABaseURL) const {
  // Built by hand: every value goes in unchanged (the client itself sends
  // each "|" of the query as "%7C").
  return ABaseURL + QStringLiteral("/?cmd=GETDATA&lid=") + QString::number(fLastID) + QStringLiteral("&dt=") +
         QString::number(Dt()) + QStringLiteral("&p=") + fQueryData.Platforms + QStringLiteral("&cvt=") +
         GetCarViewTypeText(*this) + QStringLiteral("&of=json");
}

void TBaseResultThreadAll::run() {
  const std::optional<QString> BaseURL = DataServerBaseURL(fQueryData.Server);
  if (!BaseURL) {
    // Plain http to another host, another scheme or no address: nothing is
    // sent, and the owner learns why.
    CodeSite.SendError(QStringLiteral("Data server address refused: ") + fQueryData.Server);
    End(teAddressRefused);
    std::lock_guard<std::mutex> Guard(FWaitLock);
    FLoopReturned.store(true);
    return;
  }

  TThreadEndReason Reason = teStopped;
  try {
    while (!isInterruptionRequested()) {
      // The owner's requests, each read and cleared in one step.
      if (fUnloadPriceHistory.exchange(false)) {
        ParserUnloadPriceHistory();
        fIsUnloaded.store(true);
      }
      if (fLoadPriceHistory.exchange(false)) {
        // A history that cannot be opened must not end the stream: the
        // thread goes on without one (as the owner does at its start).
        try {
          ParserLoadPriceHistory();
        } catch (const std::exception& E) {
          CodeSite.SendError(QStringLiteral("ResultThread: price history of %1 not loaded: %2")
                                 .arg(SearchEntryTypeToStr(DataType()), QString::fromUtf8(E.what())));
        } catch (...) {
          CodeSite.SendException(
              QStringLiteral("ResultThread: price history of %1 not loaded").arg(SearchEntryTypeToStr(DataType())));
        }
        fIsUnloaded.store(false);
      }
      if (fSearchEntriesUpdated.exchange(false)) DoSearchEntriesUpdate();
      if (fUserGeoUpdated.exchange(false) && fUserGeoEvent) {
        bool DoUpdate = false;
        double Lat = fQueryData.UserLat, Lon = fQueryData.UserLon;
        fUserGeoEvent(this, DoUpdate, Lat, Lon);
        if (DoUpdate) {
          fQueryData.UserLat = Lat;
          fQueryData.UserLon = Lon;
        }
      }

      // The request and its reply; the pause of the turn also runs when an
      // error leaves them.
      TTurnEnd TurnEnd = TTurnEnd::Continue;
      std::exception_ptr Escaped;
      try {
        TurnEnd = RequestTurn(*BaseURL);
      } catch (...) {
        Escaped = std::current_exception();
      }
      if (!isInterruptionRequested()) Wait(fSleepTime, TResultWait::Pause);
      if (Escaped) std::rethrow_exception(Escaped);
      if (TurnEnd == TTurnEnd::Limit403) {
        Reason = te403Limit;
        break;
      }
    }
  } catch (...) {
    CodeSite.SendException(QStringLiteral("ResultThread: %1 ended by an error").arg(SearchEntryTypeToStr(DataType())));
    Reason = teError;
  }
  End(Reason);
  // The last step under the wait lock: whoever takes the lock after the
  // thread's end sees everything the thread did (StopAndWait).
  std::lock_guard<std::mutex> Guard(FWaitLock);
  FLoopReturned.store(true);
}

TBaseResultThreadAll::TTurnEnd TBaseResultThreadAll::RequestTurn(const QString& ABaseURL) {
  // No searches, no requests.
  if (!HasSearches()) {
    for (int I = 0; I < FTiming.IdleRounds; ++I) {
      if (isInterruptionRequested()) return TTurnEnd::Stop;
      Wait(FTiming.Idle, TResultWait::Idle);
    }
    return TTurnEnd::Continue;
  }

  // The request.
  QByteArray Body;
  QString ContentType;
  QString URL;
  bool HaveURL = false;
  try {
    URL = RequestURL(ABaseURL);
    HaveURL = true;
  } catch (...) {
    CodeSite.SendExceptionThrottled(
        QStringLiteral("ResultThread: building the request of %1").arg(SearchEntryTypeToStr(DataType())));
    Wait(FTiming.OtherError, TResultWait::OtherError);
  }
  if (HaveURL) {
    try {
      if (FBeforeRequestHook) FBeforeRequestHook(*fHTTP);
      if (fHTTP->HTTPMethod(QStringLiteral("GET"), URL, true)) {
        Body = LastReplyBytes(*fHTTP);
        ContentType = LastReplyContentType(*fHTTP);
      } else {
        Wait(FTiming.ClientFailure, TResultWait::ClientFailure);
      }
    } catch (...) {
      // An error out of the client's calls: the client may be unusable.
      CodeSite.SendExceptionThrottled(
          QStringLiteral("ResultThread: request of %1").arg(SearchEntryTypeToStr(DataType())));
      Body.clear();
      Wait(FTiming.BeforeRecreate, TResultWait::BeforeRecreate);
      // A thread asked to stop makes nothing new: it reads the day token
      // from the context, which may be gone once its owner has left it.
      if (!isInterruptionRequested()) RecreateHTTPClient();
    }
  }

  // Only a status-200 reply with "{" in its body is data. Under any other
  // status the body is the server's error page or error object, even when it
  // holds "{" (inline CSS, a JSON error text): it hands nothing over and
  // leaves the cursor, and a 403 counts towards the limit whatever it says.
  // (Decoding keeps every "{": it is the same byte in UTF-8 and Windows-1252.)
  if (ReplyStatus() == 200 && !Body.isEmpty() && Body.contains('{')) {
    HandleJSONReply(Body, ContentType);
    return TTurnEnd::Continue;
  }
  return HandleOtherReply();
}

int TBaseResultThreadAll::ReplyStatus() const {
  try {
    return fHTTP ? fHTTP->ResultCode() : 0;
  } catch (...) {
    CodeSite.SendExceptionThrottled(QStringLiteral("ResultThread: reading the reply status"));
    return 0;
  }
}

void TBaseResultThreadAll::HandleJSONReply(const QByteArray& ABytes, const QString& AContentType) {
  F403Counter = 0;
  // A thread with a prepared list reads the reply from its bytes; what that
  // reader declines, and every reply of a thread without one, takes the full
  // parse of the decoded body, which reads the same values.
  if (ReadsReplyDocuments() && FDocument.Parse(ABytes, AContentType)) {
    TakeReply(
        FDocument.IsObject(), [this] { return FDocument.Cursor(); }, [this] { ParseReplyDocument(FDocument); });
    return;
  }
  const QByteArray Utf8 = DecodeReplyBody(ABytes, AContentType).toUtf8();
  // Bounded: a reply nested deeper than KTVMaxJsonDepth reads as no JSON.
  const nlohmann::json Data = ParseJsonBytesOrDiscarded(Utf8.constData(), size_t(Utf8.size()));
  TakeReply(
      !Data.is_discarded() && Data.is_object(), [&Data] { return ReadReplyCursor(Data); },
      [this, &Data] { ParseReply(Data); });
}

void TBaseResultThreadAll::TakeReply(bool AIsObject, const std::function<std::optional<qint64>()>& ACursor,
                                     const std::function<void()>& AParse) {
  if (!AIsObject) {
    LogShim("Could not read JSON");
    Wait(fSleepTime, TResultWait::Pause);
    return;  // the cursor stays
  }

  // The cursor moves before the items are matched, so a reply whose items
  // fail is not asked for again.
  try {
    const std::optional<qint64> Cursor = ACursor();
    if (Cursor) {
      fLastID = *Cursor;
    } else {
      LogShim("Could not get LID");
    }
  } catch (...) {
    CodeSite.SendExceptionThrottled(
        QStringLiteral("ResultThread: reading the cursor of a %1 reply").arg(SearchEntryTypeToStr(DataType())));
  }

  try {
    AParse();
  } catch (...) {
    // The parser's errors end with the reply.
    CodeSite.SendExceptionThrottled(
        QStringLiteral("ResultThread: matching a %1 reply").arg(SearchEntryTypeToStr(DataType())));
  }
}

TBaseResultThreadAll::TTurnEnd TBaseResultThreadAll::HandleOtherReply() {
  const int Status = ReplyStatus();
  if (Status == 200) {
    Wait(FTiming.NoJson200, TResultWait::NoJson200);
    return TTurnEnd::Continue;
  }
  if (Status == 403) {
    ++F403Counter;
    if (F403Counter >= ResultThread403Limit) {
      F403Counter = 0;
      return TTurnEnd::Limit403;
    }
  }
  Wait(FTiming.OtherStatus, TResultWait::OtherStatus);
  return TTurnEnd::Continue;
}

// ===========================================================================
// TFlinkmarktThread

#include "core/KTV.ServiceConfig.h"

TFlinkmarktThread::TFlinkmarktThread(IStreamContext& AContext, const THandOver& AHandOver) {
  KTV_ASSERT_MAIN_THREAD(AHandOver.Inbox);
  fProxySettings = GetProxySettings(AContext);
  fHTTP = std::make_unique<TKTVHTTP>();
  fHTTP->SetAbortCheck([this] { return StopRequested(); });
  fHTTP->SetKeepAlive(false);
  fHTTP->SetUseIPv6(AContext.CurrentProperties().EnableIPv6 && AContext.HasIPv6());
  fHTTP->SetUserAgent(QStringLiteral("Varnok Zuro ") + KTV::Process::GetVersion() + QStringLiteral(" - ") +
                      AContext.DataHash());
  fParser = std::make_unique<TFlinkmarktDataParser>(-1, AHandOver);
  fParser->AbortCallback = [this](TDataParserBase* /*Sender*/, bool& DoAbort) { DoAbort = StopRequested(); };
  ApplyProxySettings(fProxySettings, *fHTTP);
}

bool TFlinkmarktThread::StopRequested() const {
  if (FStopRequested.load()) return true;
  const QThread* Current = QThread::currentThread();
  return Current && Current->isInterruptionRequested();
}

TFlinkmarktThread::~TFlinkmarktThread() {
  fHTTP.reset();
  fParser.reset();
}

QString TFlinkmarktThread::RequestURL() {
  return TServiceConfig::Service(QStringLiteral("saleservice")) + QStringLiteral("/?cmd=GETFLINKMARKTDATA");
}

void TFlinkmarktThread::Start() {
  try {
    if (StopRequested()) return;
    if (!fHTTP->HTTPMethod(QStringLiteral("GET"), RequestURL(), true)) return;
    const QString Body = DecodeReplyBody(LastReplyBytes(*fHTTP), LastReplyContentType(*fHTTP));
    if (Body.isEmpty() || StopRequested()) return;
    fParser->ParseData(Body);
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("Sale-service load: ") + QString::fromUtf8(E.what()));
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Sale-service load"));
  }
}
