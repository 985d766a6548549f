#include "KTV.Net.HTTP.h"

#include "KTV.Utils.Cp1252.h"

#include "KTV.SysUtils.h"
#include "StrUtilsEx.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>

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

CURL* Handle(void* APtr) {
  return static_cast<CURL*>(APtr);
}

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
  auto* R = static_cast<TKTVHTTPNative::TResponse*>(AUser);
  const size_t N = ASize * ACount;
  QByteArray Line(ABuffer, qsizetype(N));
  while (Line.endsWith('\n') || Line.endsWith('\r')) Line.chop(1);
  if (Line.startsWith("HTTP/")) {
    // A new status line ("100 Continue", a redirect, the final answer): only
    // the last response counts.
    R->StatusCode = 0;
    R->StatusText.clear();
    R->Headers.clear();
    R->Body.clear();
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
}

size_t WriteCallback(char* ABuffer, size_t ASize, size_t ACount, void* AUser) {
  auto* R = static_cast<TKTVHTTPNative::TResponse*>(AUser);
  const size_t N = ASize * ACount;
  R->Body.append(ABuffer, qsizetype(N));
  return N;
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
  FCurl = curl_easy_init();
  FUserAgent = QString::fromLatin1(DefaultUserAgent);
  SetRequestHeader(QStringLiteral("Accept-Charset"), QStringLiteral("iso-8859-1, utf-8, utf-16, *;q=0.1"));
  SetUseGZIP(true);
  fUseIPv6 = false;
  fDoRedirect = false;
  FConnectTimeout = 8000;
  FResponseTimeout = 10000;
}

TKTVHTTPNative::~TKTVHTTPNative() {
  if (FCurl) curl_easy_cleanup(Handle(FCurl));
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
  if (!FCurl) {
    FLastError = QStringLiteral("no transfer handle");
    return false;
  }

  QByteArray CurrentMethod = M.toLatin1();
  const QStringList* PostData = APostData;
  QString CurrentURL = Prepared;
  TResponse Response;
  bool FirstWasHttp = false;
  try {
    for (int Hop = 0;; ++Hop) {
      // A redirect may lead to plain http only when the request itself was
      // (loopback) plain http.
      bool IsHttp = false;
      if (!Perform(CurrentMethod, CurrentURL, PostData, Hop == 0 || FirstWasHttp, IsHttp, Response)) return false;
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
    FLastError = QString::fromUtf8(E.what());
    return false;
  } catch (...) {
    FLastError = QStringLiteral("unknown error");
    return false;
  }

  FResponse = std::move(Response);
  const QByteArray& Body = FResponse->Body;
  if (!Body.isEmpty()) {
    if (M == QLatin1String("POST") || !IsPlainTextContentType(ResponseHeader(QStringLiteral("Content-Type")))) {
      FResponseData.SetBytes(Body);
    }
  }
  return true;
}

bool TKTVHTTPNative::Perform(const QByteArray& AMethod, const QString& AURL, const QStringList* APostData,
                             bool AHttpAllowed, bool& AIsHttp, TResponse& AResponse) {
  CURL* C = Handle(FCurl);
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

  curl_easy_reset(C);
  char ErrorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(C, CURLOPT_ERRORBUFFER, ErrorBuffer);
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(C, CURLOPT_CURLU, Url.get());
  curl_easy_setopt(C, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));

  const QByteArray UserAgent = FUserAgent.toUtf8();
  curl_easy_setopt(C, CURLOPT_USERAGENT, UserAgent.constData());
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
  curl_easy_setopt(C, CURLOPT_ACCEPT_ENCODING, DecodeEncodings);

  curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, long(FConnectTimeout > 0 ? FConnectTimeout : 0));
  // The response time-out is a time without data, not a total: a slow
  // download that keeps flowing finishes.
  curl_easy_setopt(C, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(C, CURLOPT_LOW_SPEED_TIME, long(qMax(1, (FResponseTimeout + 999) / 1000)));

  curl_easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(C, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1));
  curl_blob CABlob{};
  if (!FTestCACerts.isEmpty()) {
    CABlob.data = const_cast<char*>(FTestCACerts.constData());
    CABlob.len = size_t(FTestCACerts.size());
    CABlob.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(C, CURLOPT_CAINFO_BLOB, &CABlob);
  }

  QByteArray ProxyHost, ProxyUser, ProxyPass;
  if (FAppliedProxy.Applied) {
    ProxyHost = FAppliedProxy.Host.toUtf8();
    curl_easy_setopt(C, CURLOPT_PROXY, ProxyHost.constData());
    curl_easy_setopt(C, CURLOPT_PROXYPORT, long(FAppliedProxy.Port));
    curl_easy_setopt(C, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!FAppliedProxy.User.isEmpty() || !FAppliedProxyPass.isEmpty()) {
      ProxyUser = FAppliedProxy.User.toUtf8();
      ProxyPass = FAppliedProxyPass.toUtf8();
      curl_easy_setopt(C, CURLOPT_PROXYUSERNAME, ProxyUser.constData());
      curl_easy_setopt(C, CURLOPT_PROXYPASSWORD, ProxyPass.constData());
    }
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
  curl_easy_setopt(C, CURLOPT_HTTPHEADER, HeaderList.get());

  QByteArray PostBody;
  if (IsPost) {
    PostBody = IsForm ? FormEncode(*APostData) : FResponseData.Bytes();
    curl_easy_setopt(C, CURLOPT_POST, 1L);
    curl_easy_setopt(C, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(PostBody.size()));
    curl_easy_setopt(C, CURLOPT_POSTFIELDS, PostBody.constData());
  } else {
    curl_easy_setopt(C, CURLOPT_HTTPGET, 1L);
  }

  curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, &HeaderCallback);
  curl_easy_setopt(C, CURLOPT_HEADERDATA, &AResponse);
  curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, &WriteCallback);
  curl_easy_setopt(C, CURLOPT_WRITEDATA, &AResponse);

  const CURLcode Res = curl_easy_perform(C);
  // Nothing set above may outlive this call.
  curl_easy_setopt(C, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(C, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(C, CURLOPT_CURLU, nullptr);
  if (Res != CURLE_OK) {
    FLastError = QString::fromUtf8(ErrorBuffer[0] ? ErrorBuffer : curl_easy_strerror(Res));
    return false;
  }
  return true;
}
