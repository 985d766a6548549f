#include "core/KTV.Net.HTTP.h"

#include "core/KTV.Utils.Cp1252.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.SysUtils.h"
#include "core/StrUtilsEx.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

const char* const DefaultUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; de; rv:1.8.1.13) Gecko/20080311 Firefox/2.0.0.13";
const char* const GZIPEncodings = "gzip, deflate";
// How many redirects are followed when DoRedirect is on.
const int MaxFollowedRedirects = 10;

void EnsureCurlGlobalInit() {
  static const CURLcode Init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)Init;
}

// How long the transfer loop sleeps at most before it asks the abort check
// again: the owner's stop takes effect within about this time.
const int AbortPollMs = 50;

CURL* Handle(void* APtr) {
  return static_cast<CURL*>(APtr);
}

CURLM* Multi(void* APtr) {
  return static_cast<CURLM*>(APtr);
}

// Why a callback ended a transfer.
enum class TTransferFail { None, TooLarge, Aborted, AbortCheckFailed, CallbackError, SinkFull };

// What the callbacks of one transfer share. Every callback catches whatever
// its work throws and ends the transfer with libcurl's error value instead:
// an exception unwinding through libcurl would leave its handles in a state
// that no later transfer can use.
struct TTransfer {
  TKTVHTTPNative::TResponse* Response = nullptr;
  qint64 MaxBodyBytes = 0;
  const TKTVHTTPNative::TAbortCheck* AbortCheck = nullptr;
  // A download: the body of a 200 answer goes here instead of into Response.
  QIODevice* Sink = nullptr;
  qint64 SinkBytes = 0;
  qint64 BodyBytes = 0;  // every body byte of the answer, counted for the bound
  const TKTVHTTPNative::TDownloadProgress* Progress = nullptr;
  TTransferFail Fail = TTransferFail::None;
  std::string Detail;  // what an exception said

  void Remember(TTransferFail AFail, const char* ADetail = nullptr) noexcept {
    if (Fail != TTransferFail::None) return;
    Fail = AFail;
    try {
      if (ADetail) Detail = ADetail;
    } catch (...) {
    }
  }

  // True when the owner wants the transfer ended.
  bool AbortRequested() noexcept {
    if (Fail == TTransferFail::Aborted || Fail == TTransferFail::AbortCheckFailed) return true;
    if (!AbortCheck || !*AbortCheck) return false;
    try {
      if (!(*AbortCheck)()) return false;
      Remember(TTransferFail::Aborted);
    } catch (const std::exception& E) {
      Remember(TTransferFail::AbortCheckFailed, E.what());
    } catch (...) {
      Remember(TTransferFail::AbortCheckFailed);
    }
    return true;
  }

  QString Reason() const {
    const QString What = QString::fromUtf8(Detail.c_str());
    switch (Fail) {
      case TTransferFail::TooLarge:
        return QStringLiteral("reply body larger than %1 bytes: refused").arg(MaxBodyBytes);
      case TTransferFail::Aborted:
        return QStringLiteral("transfer aborted by its owner");
      case TTransferFail::AbortCheckFailed:
        return QStringLiteral("transfer aborted: the abort check failed: ") + What;
      case TTransferFail::CallbackError:
        return QStringLiteral("transfer aborted: error while taking the reply: ") + What;
      case TTransferFail::SinkFull:
        return QStringLiteral("transfer aborted: the reply could not be written: ") + What;
      case TTransferFail::None:
        break;
    }
    return QString();
  }
};

struct TCurlUrlDeleter {
  void operator()(CURLU* U) const { curl_url_cleanup(U); }
};
using TCurlUrl = std::unique_ptr<CURLU, TCurlUrlDeleter>;

struct TCurlSlistDeleter {
  void operator()(curl_slist* L) const { curl_slist_free_all(L); }
};
using TCurlSlist = std::unique_ptr<curl_slist, TCurlSlistDeleter>;

QString UrlPart(CURLU* U, CURLUPart APart) {
  char* Part = nullptr;
  if (curl_url_get(U, APart, &Part, 0) != CURLUE_OK || !Part) return QString();
  QString Result = QString::fromUtf8(Part);
  curl_free(Part);
  return Result;
}

// Host as the URL parser reports it: IPv4 in dotted form, IPv6 in brackets.
bool IsLoopbackHost(const QString& AHost) {
  const QString Host = AHost.toLower();
  if (Host == QLatin1String("localhost")) return true;
  if (Host.startsWith(QLatin1Char('[')) && Host.endsWith(QLatin1Char(']'))) {
    const QByteArray Inner = Host.mid(1, Host.size() - 2).toLatin1();
    in6_addr A6{};
    if (inet_pton(AF_INET6, Inner.constData(), &A6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&A6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&A6) && A6.s6_addr[12] == 127;
  }
  in_addr A4{};
  const QByteArray Bytes = Host.toLatin1();
  if (inet_pton(AF_INET, Bytes.constData(), &A4) != 1) return false;
  return (ntohl(A4.s_addr) >> 24) == 127;
}

// Names under the reserved top-level domain "invalid" never resolve (RFC
// 6761); the built-in service defaults use it.
bool IsReservedInvalidHost(const QString& AHost) {
  QString Host = AHost.toLower();
  if (Host.endsWith(QLatin1Char('.'))) Host.chop(1);
  return Host == QLatin1String("invalid") || Host.endsWith(QLatin1String(".invalid"));
}

QString Decode(const QByteArray& ABytes, TKTVTextEncoding AEncoding) {
  switch (AEncoding) {
    case TKTVTextEncoding::ANSI:
      return DecodeWindows1252(ABytes);
    case TKTVTextEncoding::UTF8:
      break;
  }
  return QString::fromUtf8(ABytes);
}

// Content types whose GET bodies stay out of Document (compared exactly).
bool IsPlainTextContentType(const QString& AValue) {
  return AValue == QLatin1String("text/html") || AValue == QLatin1String("text/plain") ||
         AValue == QLatin1String("application/json") || AValue == QLatin1String("application/javascript");
}

bool IsRedirectStatus(int ACode) {
  return ACode == 301 || ACode == 302 || ACode == 303 || ACode == 307 || ACode == 308;
}

size_t HeaderCallback(char* ABuffer, size_t ASize, size_t ACount, void* AUser) {
  auto* T = static_cast<TTransfer*>(AUser);
  const size_t N = ASize * ACount;
  try {
    TKTVHTTPNative::TResponse* R = T->Response;
    QByteArray Line(ABuffer, qsizetype(N));
    while (Line.endsWith('\n') || Line.endsWith('\r')) Line.chop(1);
    if (Line.startsWith("HTTP/")) {
      // A new status line ("100 Continue", a redirect, the final answer):
      // only the last response counts.
      R->StatusCode = 0;
      R->StatusText.clear();
      R->Headers.clear();
      R->Body.clear();
      T->BodyBytes = 0;
      const qsizetype Sp1 = Line.indexOf(' ');
      if (Sp1 > 0) {
        const QByteArray Rest = Line.mid(Sp1 + 1);
        const qsizetype Sp2 = Rest.indexOf(' ');
        R->StatusCode = (Sp2 < 0 ? Rest : Rest.left(Sp2)).toInt();
        if (Sp2 >= 0) R->StatusText = QString::fromLatin1(Rest.mid(Sp2 + 1)).trimmed();
      }
      return N;
    }
    const qsizetype Colon = Line.indexOf(':');
    if (Colon > 0) {
      R->Headers.append({QString::fromLatin1(Line.left(Colon)).trimmed(),
                         QString::fromLatin1(Line.mid(Colon + 1)).trimmed()});
    }
    return N;
  } catch (const std::exception& E) {
    T->Remember(TTransferFail::CallbackError, E.what());
  } catch (...) {
    T->Remember(TTransferFail::CallbackError);
  }
  return CURL_WRITEFUNC_ERROR;
}

// Gets the body after libcurl's content decoding, so the bound holds for
// what a compressed reply unpacks to, not for what came over the wire.
size_t WriteCallback(char* ABuffer, size_t ASize, size_t ACount, void* AUser) {
  auto* T = static_cast<TTransfer*>(AUser);
  const size_t N = ASize * ACount;
  try {
    if (T->Sink) {
      // A download keeps nothing in memory; only a 200 answer's body is the
      // file asked for (an error page or a redirect's body is dropped).
      if (N > size_t(T->MaxBodyBytes) || T->BodyBytes > T->MaxBodyBytes - qint64(N)) {
        T->Remember(TTransferFail::TooLarge);
        return CURL_WRITEFUNC_ERROR;
      }
      T->BodyBytes += qint64(N);
      if (T->Response->StatusCode != 200) return N;
      if (T->Sink->write(ABuffer, qint64(N)) != qint64(N)) {
        T->Remember(TTransferFail::SinkFull, T->Sink->errorString().toUtf8().constData());
        return CURL_WRITEFUNC_ERROR;
      }
      T->SinkBytes += qint64(N);
      return N;
    }
    QByteArray& Body = T->Response->Body;
    if (N > size_t(T->MaxBodyBytes) || qint64(Body.size()) > T->MaxBodyBytes - qint64(N)) {
      T->Remember(TTransferFail::TooLarge);
      return CURL_WRITEFUNC_ERROR;
    }
    Body.append(ABuffer, qsizetype(N));
    return N;
  } catch (const std::exception& E) {
    T->Remember(TTransferFail::CallbackError, E.what());
  } catch (...) {
    T->Remember(TTransferFail::CallbackError);
  }
  return CURL_WRITEFUNC_ERROR;
}

int XferInfoCallback(void* AUser, curl_off_t ADlTotal, curl_off_t ADlNow, curl_off_t, curl_off_t) {
  auto* T = static_cast<TTransfer*>(AUser);
  if (T->AbortRequested()) return 1;
  if (!T->Progress || !*T->Progress) return 0;
  try {
    if ((*T->Progress)(qint64(ADlNow), ADlTotal > 0 ? qint64(ADlTotal) : -1)) return 0;
    T->Remember(TTransferFail::Aborted);
  } catch (const std::exception& E) {
    T->Remember(TTransferFail::AbortCheckFailed, E.what());
  } catch (...) {
    T->Remember(TTransferFail::AbortCheckFailed);
  }
  return 1;
}

bool HasLineBreakOrNul(const QString& AText) {
  for (const QChar C : AText) {
    if (C == QLatin1Char('\r') || C == QLatin1Char('\n') || C.unicode() == 0) return true;
  }
  return false;
}

QByteArray FormEncode(const QStringList& ALines) {
  QByteArray Result;
  for (const QString& Line : ALines) {
    const qsizetype Eq = Line.indexOf(QLatin1Char('='));
    const QByteArray Name = (Eq < 0 ? Line : Line.left(Eq)).toUtf8();
    const QByteArray Value = (Eq < 0 ? QString() : Line.mid(Eq + 1)).toUtf8();
    if (!Result.isEmpty()) Result += '&';
    Result += Name.toPercentEncoding() + '=' + Value.toPercentEncoding();
  }
  return Result;
}

}  // namespace

// ---------------------------------------------------------------------------
// TKTVFakeHeaders

void TKTVFakeHeaders::Add(const QString& AHeader) {
  if (!FOwner) return;
  const QString L = AHeader.toLower();
  // The value starts at 1-based position p + length(key), p = 0 when the key
  // text does not occur ("content-type:text/xml" still gives "text/xml").
  auto ValueAfter = [&L](const QString& AKey) {
    const qsizetype P = L.indexOf(AKey) + 1;
    return L.mid(P + AKey.size() - 1);
  };
  if (L.contains(QLatin1String("content-type"))) {
    FOwner->SetMimeType(ValueAfter(QStringLiteral("content-type: ")));
  } else if (L.contains(QLatin1String("pragma")) || L.contains(QLatin1String("cache-control"))) {
    // ignored
  } else if (L.contains(QLatin1String("user-agent"))) {
    FOwner->SetUserAgent(ValueAfter(QStringLiteral("user-agent: ")));
  } else if (L.contains(QLatin1String("accept:"))) {
    FOwner->SetRequestHeader(QStringLiteral("Accept"), ValueAfter(QStringLiteral("accept: ")));
  } else if (L.contains(QLatin1String("accept-encoding"))) {
    FOwner->SetRequestHeader(QStringLiteral("Accept-Encoding"), ValueAfter(QStringLiteral("accept-encoding: ")));
  } else if (L.contains(QLatin1String("accept-language"))) {
    FOwner->SetRequestHeader(QStringLiteral("Accept-Language"), ValueAfter(QStringLiteral("accept-language: ")));
  } else {
    const qsizetype Sep = L.indexOf(QLatin1String(": "));
    if (Sep > 0) FOwner->SetRequestHeader(L.left(Sep), L.mid(Sep + 2));
  }
}

int TKTVFakeHeaders::IndexOf(const QString& AHeader) const {
  if (!FOwner) return -1;
  const auto& List = FOwner->RequestHeaders();
  for (qsizetype I = 0; I < List.size(); ++I) {
    if (List.at(I).first.compare(AHeader, Qt::CaseInsensitive) == 0) return int(I);
  }
  return -1;
}

QString TKTVFakeHeaders::GetHeader(const QString& AText) const {
  if (!FOwner || AText.compare(QLatin1String("date"), Qt::CaseInsensitive) != 0) return QString();
  return FOwner->ResponseHeader(QStringLiteral("Date"));
}

// ---------------------------------------------------------------------------
// TKTVHTTPNative

TKTVHTTPNative::TKTVHTTPNative() : FHeaders(this) {
  EnsureCurlGlobalInit();
  EnsureHandles();
  FUserAgent = QString::fromLatin1(DefaultUserAgent);
  SetRequestHeader(QStringLiteral("Accept-Charset"), QStringLiteral("iso-8859-1, utf-8, utf-16, *;q=0.1"));
  SetUseGZIP(true);
  fUseIPv6 = false;
  fDoRedirect = false;
  FConnectTimeout = 8000;
  FResponseTimeout = 10000;
}

TKTVHTTPNative::~TKTVHTTPNative() {
  // The easy handle first: its clean-up takes it out of whichever multi
  // handle it is still attached to.
  if (FCurl) curl_easy_cleanup(Handle(FCurl));
  if (FMulti) curl_multi_cleanup(Multi(FMulti));
  if (FTestMulti) curl_multi_cleanup(Multi(FTestMulti));
}

bool TKTVHTTPNative::EnsureHandles() {
  if (!FCurl) FCurl = curl_easy_init();
  if (!FMulti) FMulti = curl_multi_init();
  return FCurl && FMulti;
}

void TKTVHTTPNative::RecreateHandles() {
  if (FCurl) curl_easy_cleanup(Handle(FCurl));
  FCurl = nullptr;
  if (FMulti) curl_multi_cleanup(Multi(FMulti));
  FMulti = nullptr;
  ++FHandleRecreations;
  EnsureHandles();
}

void TKTVHTTPNative::AttachHandleElsewhereForTest() {
  if (!FCurl) return;
  if (!FTestMulti) FTestMulti = curl_multi_init();
  if (FTestMulti) curl_multi_add_handle(Multi(FTestMulti), Handle(FCurl));
}

QString TKTVHTTPNative::UnsendableHeaderReason() const {
  if (HasLineBreakOrNul(FUserAgent)) return QStringLiteral("refused: the user agent holds a line break or NUL");
  for (const auto& H : FRequestHeaders) {
    if (H.first.isEmpty() || H.first.contains(QLatin1Char(':')) || HasLineBreakOrNul(H.first)) {
      return QStringLiteral("refused: header name \"%1\" is empty or holds a colon, line break or NUL")
          .arg(QString(H.first).replace(QLatin1Char('\r'), QLatin1String("\\r"))
                   .replace(QLatin1Char('\n'), QLatin1String("\\n"))
                   .replace(QChar(0), QLatin1String("\\0")));
    }
    if (HasLineBreakOrNul(H.second)) {
      return QStringLiteral("refused: the value of header \"%1\" holds a line break or NUL").arg(H.first);
    }
  }
  return QString();
}

void TKTVHTTPNative::SetUseGZIP(bool AValue) {
  fUseGZIP = AValue;
  SetRequestHeader(QStringLiteral("Accept-Encoding"), AValue ? QString::fromLatin1(GZIPEncodings) : QString());
}

QString TKTVHTTPNative::RequestHeader(const QString& AName) const {
  for (const auto& H : FRequestHeaders) {
    if (H.first.compare(AName, Qt::CaseInsensitive) == 0) return H.second;
  }
  return QString();
}

bool TKTVHTTPNative::HasRequestHeader(const QString& AName) const {
  for (const auto& H : FRequestHeaders) {
    if (H.first.compare(AName, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

void TKTVHTTPNative::SetRequestHeader(const QString& AName, const QString& AValue) {
  for (auto& H : FRequestHeaders) {
    if (H.first.compare(AName, Qt::CaseInsensitive) == 0) {
      H.second = AValue;
      return;
    }
  }
  FRequestHeaders.append({AName, AValue});
}

QString TKTVHTTPNative::ResponseHeader(const QString& AName) const {
  if (!FResponse) return QString();
  for (const auto& H : FResponse->Headers) {
    if (H.first.compare(AName, Qt::CaseInsensitive) == 0) return H.second;
  }
  return QString();
}

int TKTVHTTPNative::ResultCode() const {
  return FResponse ? FResponse->StatusCode : 0;
}

QString TKTVHTTPNative::ResultString() const {
  return FResponse ? FResponse->StatusText : QString();
}

bool TKTVHTTPNative::KeepAlive() const {
  return HasRequestHeader(QStringLiteral("Connection")) &&
         RequestHeader(QStringLiteral("Connection")) != QLatin1String("Close");
}

void TKTVHTTPNative::SetKeepAlive(bool AValue) {
  (void)AValue;
  SetRequestHeader(QStringLiteral("Connection"), QStringLiteral("Close"));
}

void TKTVHTTPNative::SetProxyHost(const QString& AValue) {
  fProxyHost = AValue;
  ApplyProxy();
}

void TKTVHTTPNative::SetProxyPort(const QString& AValue) {
  fProxyPort = AValue;
  ApplyProxy();
}

void TKTVHTTPNative::SetProxyUser(const QString& AValue) {
  fProxyName = AValue;
  ApplyProxy();
}

void TKTVHTTPNative::SetProxyPass(const QString& AValue) {
  fProxyPass = AValue;
  ApplyProxy();
}

void TKTVHTTPNative::ApplyProxy() {
  if (fProxyHost.isEmpty() || fProxyPort.isEmpty()) return;
  FAppliedProxy.Applied = true;
  FAppliedProxy.Host = fProxyHost;
  FAppliedProxy.Port = StrToIntDef(fProxyPort, 8080);
  FAppliedProxy.User = fProxyName;
  FAppliedProxyPass = fProxyPass;
}

TKTVAppliedProxy TKTVHTTPNative::AppliedProxy() const {
  return FAppliedProxy;
}

QString TKTVHTTPNative::Text() const {
  try {
    return GetText(TKTVTextEncoding::UTF8, false);
  } catch (...) {
    CodeSite.SendExceptionThrottled(QStringLiteral("HTTP client: reading the reply as text"));
    return QString();
  }
}

QString TKTVHTTPNative::GetText(TKTVTextEncoding AEncoding, bool AFromRStream) const {
  if (AFromRStream) return Decode(FResponseData.Bytes(), AEncoding);
  if (!FResponse || FResponse->Body.isEmpty()) return QString();
  return Decode(FResponse->Body, AEncoding);
}

bool TKTVHTTPNative::HTTPMethod(const QString& Method, const QString& URL, bool DoClear,
                                const QStringList* APostData) {
  FLastError.clear();
  if (DoClear) {
    FResponse.reset();
    FResponseData.Clear();
  }
  fLastURL = URL;

  QString M = Trim(Method);
  for (QChar& C : M) {
    if (C >= QLatin1Char('a') && C <= QLatin1Char('z')) C = QChar(C.unicode() - 32);
  }

  QString Prepared = URL;
  const qsizetype Q = URL.indexOf(QLatin1Char('?'));
  if (Q >= 0) {
    Prepared = URL.left(Q) + FastStringReplace(URL.mid(Q), QStringLiteral("|"), QStringLiteral("%7C"), rfReplaceAll);
  }

  if (M != QLatin1String("GET") && M != QLatin1String("POST")) {
    FLastError = QStringLiteral("method not supported: %1").arg(M);
    return false;
  }
  if (!SendRequest(M.toLatin1(), Prepared, APostData)) return false;

  const QByteArray& Body = FResponse->Body;
  if (!Body.isEmpty()) {
    if (M == QLatin1String("POST") || !IsPlainTextContentType(ResponseHeader(QStringLiteral("Content-Type")))) {
      FResponseData.SetBytes(Body);
    }
  }
  return true;
}

TKTVHTTPNative::THeadResult TKTVHTTPNative::Head(const QString& URL) {
  FLastError.clear();
  FResponse.reset();
  fLastURL = URL;
  THeadResult Result;
  if (!SendRequest("HEAD", URL, nullptr)) return Result;
  Result.Ok = true;
  Result.StatusCode = FResponse->StatusCode;
  bool IsNumber = false;
  const qint64 Length = ResponseHeader(QStringLiteral("Content-Length")).toLongLong(&IsNumber);
  if (IsNumber && Length >= 0) Result.ContentLength = Length;
  return Result;
}

TKTVHTTPNative::TDownloadResult TKTVHTTPNative::Download(const QString& URL, QIODevice& ASink,
                                                         TDownloadProgress AProgress) {
  FLastError.clear();
  FResponse.reset();
  fLastURL = URL;
  TDownloadResult Result;
  FSink = &ASink;
  FProgress = &AProgress;
  const bool Answered = SendRequest("GET", URL, nullptr);
  FSink = nullptr;
  FProgress = nullptr;
  Result.Bytes = FSinkBytes;
  if (!Answered) {
    Result.Outcome = FLastAborted ? TDownloadOutcome::Aborted : TDownloadOutcome::Failed;
    Result.StatusCode = 0;
    return Result;
  }
  Result.StatusCode = FResponse->StatusCode;
  Result.Outcome = Result.StatusCode == 200 ? TDownloadOutcome::Completed : TDownloadOutcome::Status;
  return Result;
}

bool TKTVHTTPNative::SendRequest(const QByteArray& AMethod, const QString& AURL, const QStringList* APostData) {
  FLastAborted = false;
  FSinkBytes = 0;
  // A line break in a header would end it and start another one of the
  // sender's choosing: nothing of such a request goes out.
  const QString Unsendable = UnsendableHeaderReason();
  if (!Unsendable.isEmpty()) {
    FLastError = Unsendable;
    CodeSite.SendError(QStringLiteral("HTTP client: ") + Unsendable);
    return false;
  }
  if (!EnsureHandles()) {
    FLastError = QStringLiteral("no transfer handle");
    return false;
  }
  // One overall time-out for the whole call, redirects included.
  using TClock = std::chrono::steady_clock;
  const bool HasDeadline = FRequestTimeout > 0;
  const TClock::time_point Deadline = TClock::now() + std::chrono::milliseconds(qMax(0, FRequestTimeout));

  QByteArray CurrentMethod = AMethod;
  const QStringList* PostData = APostData;
  QString CurrentURL = AURL;
  TResponse Response;
  bool FirstWasHttp = false;
  try {
    for (int Hop = 0;; ++Hop) {
      // A redirect may lead to plain http only when the request itself was
      // (loopback) plain http.
      bool IsHttp = false;
      qint64 TimeLeft = 0;
      if (HasDeadline) {
        TimeLeft = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
        if (TimeLeft <= 0) {
          FLastError = QStringLiteral("request time-out of %1 ms reached").arg(FRequestTimeout);
          return false;
        }
      }
      if (!Perform(CurrentMethod, CurrentURL, PostData, Hop == 0 || FirstWasHttp, TimeLeft, IsHttp, Response))
        return false;
      if (Hop == 0) FirstWasHttp = IsHttp;
      if (!fDoRedirect || !IsRedirectStatus(Response.StatusCode)) break;
      char* Location = nullptr;
      if (curl_easy_getinfo(Handle(FCurl), CURLINFO_REDIRECT_URL, &Location) != CURLE_OK || !Location) break;
      if (Hop >= MaxFollowedRedirects) {
        FLastError = QStringLiteral("too many redirects");
        return false;
      }
      CurrentURL = QString::fromUtf8(Location);
      const int Code = Response.StatusCode;
      if (Code == 303 || ((Code == 301 || Code == 302) && CurrentMethod == "POST")) {
        CurrentMethod = "GET";
        PostData = nullptr;
      }
    }
  } catch (const std::exception& E) {
    // Whatever state the handles were left in, the next request gets new ones.
    RecreateHandles();
    FLastError = QString::fromUtf8(E.what());
    CodeSite.SendError(QStringLiteral("HTTP client: ") + FLastError);
    return false;
  } catch (...) {
    RecreateHandles();
    FLastError = QStringLiteral("unknown error");
    CodeSite.SendException(QStringLiteral("HTTP client"));
    return false;
  }

  FResponse = std::move(Response);
  return true;
}

bool TKTVHTTPNative::Perform(const QByteArray& AMethod, const QString& AURL, const QStringList* APostData,
                             bool AHttpAllowed, qint64 ATimeLeftMs, bool& AIsHttp, TResponse& AResponse) {
  AResponse = TResponse();

  // Parse once; the transfer uses exactly this parse, so the address check
  // and the connection agree on the host.
  TCurlUrl Url(curl_url());
  if (!Url) {
    FLastError = QStringLiteral("out of memory");
    return false;
  }
  const QByteArray UrlBytes = AURL.toUtf8();
  if (curl_url_set(Url.get(), CURLUPART_URL, UrlBytes.constData(), 0) != CURLUE_OK) {
    FLastError = QStringLiteral("malformed URL");
    return false;
  }
  const QString Scheme = UrlPart(Url.get(), CURLUPART_SCHEME).toLower();
  const QString Host = UrlPart(Url.get(), CURLUPART_HOST);
  AIsHttp = Scheme == QLatin1String("http");
  if (Scheme != QLatin1String("https") && !(AIsHttp && AHttpAllowed && IsLoopbackHost(Host))) {
    FLastError = QStringLiteral("refused: plain http only to loopback addresses");
    return false;
  }
  // An unconfigured service: no lookup (which can take seconds without a
  // network), no connection.
  if (IsReservedInvalidHost(Host)) {
    FLastError = QStringLiteral("not sent: %1 is a reserved name that never resolves").arg(Host);
    return false;
  }

  // Everything the handle points to lives until the transfer has ended.
  const QByteArray UserAgent = FUserAgent.toUtf8();
  // Whatever the request announces is decoded: a caller's own
  // "Accept-Encoding" text is handed to libcurl as it stands (it goes out
  // once, exactly so, from the header list below) and switches decoding on,
  // just like UseGZIP. An empty announcement leaves the body as sent, unless
  // UseGZIP asks for decoding anyway.
  const QByteArray AcceptEncoding = RequestHeader(QStringLiteral("Accept-Encoding")).toUtf8();
  const char* DecodeEncodings = nullptr;
  if (!AcceptEncoding.trimmed().isEmpty()) {
    DecodeEncodings = AcceptEncoding.constData();
  } else if (fUseGZIP) {
    DecodeEncodings = GZIPEncodings;
  }

  QByteArray ProxyHost, ProxyUser, ProxyPass;
  if (FAppliedProxy.Applied) {
    ProxyHost = FAppliedProxy.Host.toUtf8();
    ProxyUser = FAppliedProxy.User.toUtf8();
    ProxyPass = FAppliedProxyPass.toUtf8();
  }

  const bool IsPost = AMethod == "POST";
  const bool IsForm = IsPost && APostData;
  TCurlSlist HeaderList;
  auto AddLine = [&HeaderList](const QByteArray& ALine) {
    curl_slist* Head = curl_slist_append(HeaderList.get(), ALine.constData());
    if (!Head) throw std::bad_alloc();
    if (!HeaderList) HeaderList.reset(Head);
  };
  for (const auto& H : FRequestHeaders) {
    if (IsForm && H.first.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0) continue;
    // "Name;" sends an empty header; "Name:" would remove it.
    AddLine(H.second.isEmpty() ? H.first.toUtf8() + ';' : H.first.toUtf8() + ": " + H.second.toUtf8());
  }
  if (IsForm) AddLine("Content-Type: application/x-www-form-urlencoded");
  // No body is sent with a type the caller did not choose.
  if (IsPost && !IsForm && !HasRequestHeader(QStringLiteral("Content-Type"))) AddLine("Content-Type:");
  AddLine("Expect:");

  QByteArray PostBody;
  if (IsPost) PostBody = IsForm ? FormEncode(*APostData) : FResponseData.Bytes();

  TTransfer Transfer;
  Transfer.Response = &AResponse;
  Transfer.MaxBodyBytes = qMax<qint64>(0, FMaxResponseBytes);
  if (FMaxBodyBytes > 0) Transfer.MaxBodyBytes = qMin(Transfer.MaxBodyBytes, FMaxBodyBytes);
  Transfer.AbortCheck = &FAbortCheck;
  Transfer.Sink = FSink;
  Transfer.Progress = FProgress;
  char ErrorBuffer[CURL_ERROR_SIZE] = {};
  curl_blob CABlob{};

  auto Configure = [&](CURL* C) {
    curl_easy_reset(C);
    curl_easy_setopt(C, CURLOPT_ERRORBUFFER, ErrorBuffer);
    curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A transfer that ends while its name lookup still runs (the abort
    // check, a time-out) leaves the lookup to finish on its own instead of
    // waiting for it: the C library's resolver can take 10 s per name server
    // and cannot be interrupted, and removing the transfer would otherwise
    // wait that long. The lookup's thread frees what it holds when it returns.
    curl_easy_setopt(C, CURLOPT_QUICK_EXIT, 1L);
#endif
    curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(C, CURLOPT_CURLU, Url.get());
    curl_easy_setopt(C, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(C, CURLOPT_USERAGENT, UserAgent.constData());
    curl_easy_setopt(C, CURLOPT_ACCEPT_ENCODING, DecodeEncodings);

    curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, long(FConnectTimeout > 0 ? FConnectTimeout : 0));
    // The response time-out is a time without data, not a total: a slow
    // download that keeps flowing finishes, within the overall time-out.
    curl_easy_setopt(C, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(C, CURLOPT_LOW_SPEED_TIME, long(qMax(1, (FResponseTimeout + 999) / 1000)));
    curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, long(ATimeLeftMs > 0 ? ATimeLeftMs : 0));

    curl_easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(C, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!FTestCACerts.isEmpty()) {
      CABlob.data = const_cast<char*>(FTestCACerts.constData());
      CABlob.len = size_t(FTestCACerts.size());
      CABlob.flags = CURL_BLOB_NOCOPY;
      curl_easy_setopt(C, CURLOPT_CAINFO_BLOB, &CABlob);
    }
    if (!FTestCipherList.isEmpty()) curl_easy_setopt(C, CURLOPT_SSL_CIPHER_LIST, FTestCipherList.constData());

    if (FAppliedProxy.Applied) {
      curl_easy_setopt(C, CURLOPT_PROXY, ProxyHost.constData());
      curl_easy_setopt(C, CURLOPT_PROXYPORT, long(FAppliedProxy.Port));
      curl_easy_setopt(C, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
      if (!FAppliedProxy.User.isEmpty() || !FAppliedProxyPass.isEmpty()) {
        curl_easy_setopt(C, CURLOPT_PROXYUSERNAME, ProxyUser.constData());
        curl_easy_setopt(C, CURLOPT_PROXYPASSWORD, ProxyPass.constData());
      }
    }

    curl_easy_setopt(C, CURLOPT_HTTPHEADER, HeaderList.get());
    if (IsPost) {
      curl_easy_setopt(C, CURLOPT_POST, 1L);
      curl_easy_setopt(C, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(PostBody.size()));
      curl_easy_setopt(C, CURLOPT_POSTFIELDS, PostBody.constData());
    } else if (AMethod == "HEAD") {
      curl_easy_setopt(C, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(C, CURLOPT_HTTPGET, 1L);
    }

    curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(C, CURLOPT_HEADERDATA, &Transfer);
    curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(C, CURLOPT_WRITEDATA, &Transfer);
    curl_easy_setopt(C, CURLOPT_XFERINFOFUNCTION, &XferInfoCallback);
    curl_easy_setopt(C, CURLOPT_XFERINFODATA, &Transfer);
    curl_easy_setopt(C, CURLOPT_NOPROGRESS, 0L);
  };

  // The owner may have asked to stop before anything was sent.
  if (Transfer.AbortRequested()) {
    FLastAborted = Transfer.Fail == TTransferFail::Aborted;
    FLastError = Transfer.Reason();
    if (Transfer.Fail == TTransferFail::AbortCheckFailed)
      CodeSite.SendError(QStringLiteral("HTTP client: ") + FLastError);
    return false;
  }

  // The transfer runs on the client's own multi handle, so the loop below can
  // ask the abort check while libcurl waits. A handle that cannot be added is
  // still attached to an earlier transfer that never ended cleanly: it is
  // made anew (nothing has been sent yet) and the transfer goes on with it.
  bool Added = false;
  for (int Attempt = 0; Attempt < 2 && !Added; ++Attempt) {
    if (Attempt > 0) {
      CodeSite.SendError(QStringLiteral("HTTP client: transfer handle unusable, made anew"));
      RecreateHandles();
    }
    if (!EnsureHandles()) break;
    Configure(Handle(FCurl));
    Added = curl_multi_add_handle(Multi(FMulti), Handle(FCurl)) == CURLM_OK;
  }
  if (!Added) {
    FLastError = QStringLiteral("no usable transfer handle");
    return false;
  }
  CURL* C = Handle(FCurl);
  CURLM* M = Multi(FMulti);

  CURLcode Res = CURLE_OK;
  bool Done = false;
  bool MultiFailed = false;
  while (!Done) {
    int Running = 0;
    if (curl_multi_perform(M, &Running) != CURLM_OK) {
      MultiFailed = true;
      break;
    }
    int Left = 0;
    while (CURLMsg* Msg = curl_multi_info_read(M, &Left)) {
      if (Msg->msg == CURLMSG_DONE && Msg->easy_handle == C) {
        Res = Msg->data.result;
        Done = true;
      }
    }
    if (Done) break;
    if (Running == 0) {
      MultiFailed = true;
      break;
    }
    if (Transfer.AbortRequested()) {
      Res = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(M, nullptr, 0, AbortPollMs, nullptr) != CURLM_OK) {
      MultiFailed = true;
      break;
    }
  }
  // Taking the handle out ends a transfer cut short (its connection is
  // closed). Nothing set above may outlive this call.
  const bool Removed = curl_multi_remove_handle(M, C) == CURLM_OK;
  curl_easy_setopt(C, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(C, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(C, CURLOPT_CURLU, nullptr);
  FSinkBytes += Transfer.SinkBytes;
  FLastAborted = Transfer.Fail == TTransferFail::Aborted;
  if (!Removed || MultiFailed) {
    RecreateHandles();
    if (Res == CURLE_OK) Res = CURLE_FAILED_INIT;
  }

  if (Res != CURLE_OK) {
    if (Transfer.Fail != TTransferFail::None) {
      FLastError = Transfer.Reason();
    } else if (MultiFailed) {
      FLastError = QStringLiteral("transfer engine failed");
    } else {
      FLastError = QString::fromUtf8(ErrorBuffer[0] ? ErrorBuffer : curl_easy_strerror(Res));
    }
    if (Transfer.Fail == TTransferFail::TooLarge || Transfer.Fail == TTransferFail::CallbackError ||
        Transfer.Fail == TTransferFail::AbortCheckFailed || Transfer.Fail == TTransferFail::SinkFull || MultiFailed) {
      CodeSite.SendError(QStringLiteral("HTTP client: %1 (%2)").arg(FLastError, Host));
    }
    return false;
  }
  return true;
}

bool TKTVHTTPNative::LookupIsAbortable() {
  EnsureCurlGlobalInit();
  static const bool Result = [] {
    const curl_version_info_data* Info = curl_version_info(CURLVERSION_NOW);
    // The option that leaves a lookup behind came with 7.87.
    const bool Async = LIBCURL_VERSION_NUM >= 0x075700 && Info && (Info->features & CURL_VERSION_ASYNCHDNS) != 0 &&
                       Info->version_num >= 0x075700;
    if (!Async)
      CodeSite.SendError(QStringLiteral("HTTP client: libcurl looks names up on the calling thread; "
                                        "a stop waits for a hanging lookup"));
    return Async;
  }();
  return Result;
}

// ---------------------------------------------------------------------------

QString FetchableURL(const QString& AURL) {
  const QLatin1String Https("https://");
  const QLatin1String Http("http://");
  const bool IsHttps = AURL.startsWith(Https, Qt::CaseInsensitive);
  if (!IsHttps && !AURL.startsWith(Http, Qt::CaseInsensitive)) return QString();
  // The authority: up to the first "/", "?" or "#" after the scheme.
  const qsizetype Start = IsHttps ? Https.size() : Http.size();
  qsizetype End = AURL.size();
  for (const QChar C : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
    const qsizetype P = AURL.indexOf(C, Start);
    if (P >= 0 && P < End) End = P;
  }
  const QString Authority = AURL.mid(Start, End - Start);
  if (Authority.isEmpty()) return QString();
  if (IsHttps) return AURL;
  if (TServiceConfig::IsAcceptedOrigin(Http + Authority)) return AURL;
  return Https + AURL.mid(Start);
}
