#pragma once

// The HTTP client every network user creates for itself. One client is used by
// one thread at a time; clients share no state. Each client owns one libcurl
// easy handle and sends one request at a time with HTTPMethod, which never
// throws: it answers False when the transfer failed and True otherwise (HTTP
// error statuses included; callers read ResultCode).
//
// Plain http:// is only sent to loopback hosts (127.0.0.0/8, ::1, localhost);
// every other address must use https (TLS 1.2 or later), with the server
// certificate verified against the system's certificates. A host under the
// reserved domain ".invalid" (every service that is not configured) fails at
// once like a connection that never came up: no name lookup, no wait.
//
// What a peer can make a request cost is bounded: the reply body (after its
// content decoding) by MaxResponseBytes, the whole call by RequestTimeoutMs,
// the connection set-up by Timeout, a silence by the response time-out. The
// owner can end a transfer in flight through the abort check, also one whose
// name lookup hangs: the lookup is left to end by itself (LookupIsAbortable). A request whose
// header names or values (or user agent) hold a line break or NUL is refused
// before anything is sent: such a text would split into headers of its own.

#include "core/KTV.Classes.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

enum class TKTVTextEncoding {
  UTF8,
  ANSI  // Windows-1252
};

class TKTVHTTPNative;

// Turns request-header lines "Name: value" into settings of its client.
class TKTVFakeHeaders {
public:
  explicit TKTVFakeHeaders(TKTVHTTPNative* AOwner) : FOwner(AOwner) {}

  // Applies one header line; values (and names of custom headers) are taken
  // in lower case.
  void Add(const QString& AHeader);
  // Do nothing: headers set earlier stay on the client.
  void Clear() {}
  void Remove(int AIndex) { (void)AIndex; }
  // Position of the custom request header named AHeader (any case), -1 when
  // there is none.
  int IndexOf(const QString& AHeader) const;
  // The last response's "Date" header when AText is "date" in any case; ""
  // otherwise or when there is no response.
  QString GetHeader(const QString& AText) const;

private:
  TKTVHTTPNative* FOwner;
};

// The proxy in force on the client (see the proxy setters).
struct TKTVAppliedProxy {
  bool Applied = false;
  QString Host;
  int Port = 0;
  QString User;
};

class TKTVHTTPNative {
public:
  TKTVHTTPNative();
  virtual ~TKTVHTTPNative();
  TKTVHTTPNative(const TKTVHTTPNative&) = delete;
  TKTVHTTPNative& operator=(const TKTVHTTPNative&) = delete;

  // True when libcurl looks names up beside the transfer (its threaded
  // resolver): a transfer then ends within the abort check's period also
  // while a lookup hangs. Without it a lookup blocks the calling thread until
  // the C library gives up, whatever the abort check says.
  static bool LookupIsAbortable();

  // Sends one request and waits for its end. Method is trimmed and upper-cased;
  // only GET and POST are sent (anything else answers False). With DoClear the
  // last response is dropped and Document emptied first. A "|" after the first
  // "?" of URL is sent as "%7C"; LastURL keeps URL as given. POST sends
  // APostData as a form when given, else the bytes of Document.
  bool HTTPMethod(const QString& Method, const QString& URL, bool DoClear,
                  const QStringList* APostData = nullptr);

  // --- downloads (same address, TLS, time-out and abort rules as HTTPMethod)

  struct THeadResult {
    bool Ok = false;             // an answer came (any status)
    int StatusCode = 0;          // 0 without an answer
    qint64 ContentLength = -1;   // the "Content-Length" value, -1 when absent
  };
  // Sends a HEAD request for URL and waits for its answer.
  THeadResult Head(const QString& URL);

  enum class TDownloadOutcome {
    Completed,  // status 200, the whole body is in the sink
    Status,     // the server answered another status (nothing was written)
    Failed,     // no answer, a broken transfer, a sink that took no more
    Aborted     // the progress callback or the abort check ended it
  };
  struct TDownloadResult {
    TDownloadOutcome Outcome = TDownloadOutcome::Failed;
    int StatusCode = 0;
    qint64 Bytes = 0;  // written to the sink
  };
  // Called on the client's thread while a download runs, often: bytes
  // received so far and the announced total (-1 when unknown). False ends
  // the transfer (outcome Aborted).
  using TDownloadProgress = std::function<bool(qint64 AReceived, qint64 ATotal)>;
  // GETs URL and streams the body of a 200 answer into ASink as it arrives
  // (the body is not kept in the client). The bound of MaxResponseBytes and
  // MaxBodyBytes holds for it; set them for large files. The sink is left
  // open; what was written before a failure stays in it.
  TDownloadResult Download(const QString& URL, QIODevice& ASink, TDownloadProgress AProgress = {});

  // Decodes the whole Document (AFromRStream) or the last response body.
  QString GetText(TKTVTextEncoding AEncoding, bool AFromRStream) const;
  void ResetRedirects() {}

  // --- properties
  // UTF-8 of the last response body; "" when there is none.
  QString Text() const;

  bool DoRedirect() const { return fDoRedirect; }
  void SetDoRedirect(bool AValue) { fDoRedirect = AValue; }

  int MaxRedirects() const { return fMaxRedirects; }
  void SetMaxRedirects(int AValue) { (void)AValue; }

  // On: "Accept-Encoding: gzip, deflate" and the answer is decoded; off: the
  // header goes out empty. A caller's own non-empty "Accept-Encoding" (set
  // after this) is sent exactly as given and its answer is decoded too
  // (gzip, deflate, br; a coding libcurl cannot decode fails the request).
  bool UseGZIP() const { return fUseGZIP; }
  void SetUseGZIP(bool AValue);

  QString LastURL() const { return fLastURL; }
  void SetLastURL(const QString& AValue) { fLastURL = AValue; }

  bool UseIPv6() const { return fUseIPv6; }
  void SetUseIPv6(bool AValue) { fUseIPv6 = AValue; }

  TMemoryStream* Document() { return &FResponseData; }
  const TMemoryStream* Document() const { return &FResponseData; }

  // Status code / text of the last response; 0 / "" when there is none.
  int ResultCode() const;
  QString ResultString() const;

  TKTVFakeHeaders* Headers() { return &FHeaders; }
  const TKTVFakeHeaders* Headers() const { return &FHeaders; }

  // The request header "Content-Type".
  QString MimeType() const { return RequestHeader(QStringLiteral("Content-Type")); }
  void SetMimeType(const QString& AValue) { SetRequestHeader(QStringLiteral("Content-Type"), AValue); }

  // Connection time-out in ms; the response time-out is not touched.
  int Timeout() const { return FConnectTimeout; }
  void SetTimeout(int AValue) { FConnectTimeout = AValue; }

  // The longest one HTTPMethod call may take, redirects included, in ms
  // (60 s unless set); when it has passed the request fails. 0 or less: no
  // overall limit (the other time-outs still hold).
  int RequestTimeoutMs() const { return FRequestTimeout; }
  void SetRequestTimeoutMs(int AValue) { FRequestTimeout = AValue; }

  // The largest reply body taken, counted after its content decoding (64 MiB
  // unless set). A larger body fails the request (False, LastErrorText says
  // so, the logging shim gets a line) and nothing of it is kept.
  qint64 MaxResponseBytes() const { return FMaxResponseBytes; }
  void SetMaxResponseBytes(qint64 AValue) { FMaxResponseBytes = AValue; }

  // A caller's own, smaller bound for the replies it expects (a service's
  // JSON, a picture): a body above AValue bytes ends the transfer as it
  // arrives and fails the request like one above MaxResponseBytes, with
  // nothing of it kept. 0 or less (the default): no bound of its own, only
  // MaxResponseBytes holds.
  qint64 MaxBodyBytes() const { return FMaxBodyBytes; }
  void SetMaxBodyBytes(qint64 AValue) { FMaxBodyBytes = AValue; }

  // Asked on the client's thread before every transfer and at least every
  // 50 ms while one runs; when it answers true (or throws) the transfer ends
  // at once: HTTPMethod answers False and nothing of the reply is kept. It
  // must be cheap and safe to call from the client's thread (an atomic flag
  // of the owner). Empty: no check.
  using TAbortCheck = std::function<bool()>;
  void SetAbortCheck(TAbortCheck ACheck) { FAbortCheck = std::move(ACheck); }

  // True when "Connection" is set to anything but exactly "Close"; every
  // write sets "Connection: Close".
  bool KeepAlive() const;
  void SetKeepAlive(bool AValue);

  int KeepAliveTimeout() const { return 0; }
  void SetKeepAliveTimeout(int AValue) { (void)AValue; }

  // Each setter stores its value and then applies the proxy: when host and
  // port are both non-empty the proxy becomes host, port (8080 when the port
  // text is no integer), user and password; otherwise the proxy applied
  // earlier stays.
  QString ProxyHost() const { return fProxyHost; }
  void SetProxyHost(const QString& AValue);
  QString ProxyPort() const { return fProxyPort; }
  void SetProxyPort(const QString& AValue);
  QString ProxyUser() const { return fProxyName; }
  void SetProxyUser(const QString& AValue);
  QString ProxyPass() const { return fProxyPass; }
  void SetProxyPass(const QString& AValue);
  TKTVAppliedProxy AppliedProxy() const;

  QString UserAgent() const { return FUserAgent; }
  void SetUserAgent(const QString& AValue) { FUserAgent = AValue; }

  // Request headers by name (names compared without case; a later value for a
  // name replaces the earlier one, in place). An empty value is sent as an
  // empty header.
  QString RequestHeader(const QString& AName) const;
  bool HasRequestHeader(const QString& AName) const;
  void SetRequestHeader(const QString& AName, const QString& AValue);
  const QList<QPair<QString, QString>>& RequestHeaders() const { return FRequestHeaders; }

  // A header of the last response (first one of that name, any case); "" when
  // absent or when there is no response.
  QString ResponseHeader(const QString& AName) const;
  // The Content-Type value of the last response ("" when absent or when there
  // is no response).
  QString ResponseContentType() const { return ResponseHeader(QStringLiteral("Content-Type")); }
  // The body of the last response as received (after the content decoding
  // it announced); empty when there is no response.
  QByteArray ResponseBytes() const { return FResponse ? FResponse->Body : QByteArray(); }

  // libcurl's description of the last failed transfer (diagnostics only).
  QString LastErrorText() const { return FLastError; }

  // --- time-outs as set on the transfer (ms), and seams for tests
  int ConnectTimeoutMs() const { return FConnectTimeout; }
  // Time without any received data after which a transfer fails.
  int ResponseTimeoutMs() const { return FResponseTimeout; }
  void SetResponseTimeoutForTest(int AMilliseconds) { FResponseTimeout = AMilliseconds; }
  // Trusts these certificates (PEM) in place of the system's ones.
  void SetCACertsForTest(const QByteArray& APem) { FTestCACerts = APem; }
  // TLS cipher list (OpenSSL form) in place of the system's default: stands
  // in for a system whose TLS library still allows old protocol versions.
  void SetCipherListForTest(const QByteArray& AList) { FTestCipherList = AList; }
  // Leaves the transfer handle attached to another transfer engine, the state
  // an interrupted transfer can leave behind: the next request must notice it
  // and make a new handle.
  void AttachHandleElsewhereForTest();
  // How often the transfer handle was made anew since the client was made.
  int HandleRecreationsForTest() const { return FHandleRecreations; }

  struct TResponse {
    int StatusCode = 0;
    QString StatusText;
    QList<QPair<QString, QString>> Headers;
    QByteArray Body;
  };

private:
  void ApplyProxy();
  // Checks the headers, sends AMethod (GET, POST or HEAD) to the prepared
  // AURL following redirects as set, within the overall time-out, and keeps
  // the answer in FResponse; false when no answer came.
  bool SendRequest(const QByteArray& AMethod, const QString& AURL, const QStringList* APostData);
  // Why the request headers or the user agent cannot be sent ("" when they can).
  QString UnsendableHeaderReason() const;
  // Makes the transfer handles that are missing; false when libcurl cannot.
  bool EnsureHandles();
  // Frees the transfer handles and makes new ones (settings are applied to the
  // handle anew for every transfer, so nothing else is lost).
  void RecreateHandles();
  // One transfer of AURL; refuses plain http unless AHttpAllowed and the host
  // is a loopback address. AIsHttp tells whether AURL was plain http.
  // ATimeLeftMs: what is left of the overall time-out (0: no limit).
  bool Perform(const QByteArray& AMethod, const QString& AURL, const QStringList* APostData, bool AHttpAllowed,
               qint64 ATimeLeftMs, bool& AIsHttp, TResponse& AResponse);

  // The state behind the properties.
  TMemoryStream FResponseData;
  std::optional<TResponse> FResponse;
  TKTVFakeHeaders FHeaders;
  QString fProxyName;
  QString fProxyPass;
  QString fProxyHost;
  QString fProxyPort;
  bool fDoRedirect = false;
  int fMaxRedirects = 0;
  bool fUseGZIP = false;
  bool fUseIPv6 = false;
  QString fLastURL;

  // State of the underlying transfer.
  void* FCurl = nullptr;   // CURL*
  void* FMulti = nullptr;  // CURLM* that drives FCurl
  void* FTestMulti = nullptr;
  int FHandleRecreations = 0;
  QString FUserAgent;
  QList<QPair<QString, QString>> FRequestHeaders;
  int FConnectTimeout = 8000;
  int FResponseTimeout = 10000;
  int FRequestTimeout = 60000;
  qint64 FMaxResponseBytes = qint64(64) * 1024 * 1024;
  qint64 FMaxBodyBytes = 0;
  TAbortCheck FAbortCheck;
  TKTVAppliedProxy FAppliedProxy;
  QString FAppliedProxyPass;
  QByteArray FTestCACerts;
  QByteArray FTestCipherList;
  QString FLastError;
  // Set only while Download runs: where the body goes, who hears progress.
  QIODevice* FSink = nullptr;
  const TDownloadProgress* FProgress = nullptr;
  // The last transfer was ended by its owner (abort check or progress).
  bool FLastAborted = false;
  qint64 FSinkBytes = 0;
};

// The name every caller creates.
class TKTVHTTP : public TKTVHTTPNative {
public:
  using TKTVHTTPNative::TKTVHTTPNative;
};

// The address to fetch for one taken from outside data (ads, pages, service
// replies: pictures, ad pages): "https://…" and plain "http://" to a loopback
// host stay as they are; plain "http://" to any other host becomes
// "https://"; anything else (file:, ftp:, data:, javascript:, no scheme, no
// host, "") gives "": do not fetch. libcurl would follow many more schemes
// than the two the client sends, so every such address passes here first.
QString FetchableURL(const QString& AURL);
