#pragma once

// The HTTP client every network user creates for itself. One client is used by
// one thread at a time; clients share no state. Each client owns one libcurl
// easy handle and sends one request at a time with HTTPMethod, which never
// throws: it answers False when the transfer failed and True otherwise (HTTP
// error statuses included; callers read ResultCode).
//
// Plain http:// is only sent to loopback hosts (127.0.0.0/8, ::1, localhost);
// every other address must use https, with the server certificate verified
// against the system's certificates.

#include "KTV.Classes.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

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

  // Sends one request and waits for its end. Method is trimmed and upper-cased;
  // only GET and POST are sent (anything else answers False). With DoClear the
  // last response is dropped and Document emptied first. A "|" after the first
  // "?" of URL is sent as "%7C"; LastURL keeps URL as given. POST sends
  // APostData as a form when given, else the bytes of Document.
  bool HTTPMethod(const QString& Method, const QString& URL, bool DoClear,
                  const QStringList* APostData = nullptr);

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

  struct TResponse {
    int StatusCode = 0;
    QString StatusText;
    QList<QPair<QString, QString>> Headers;
    QByteArray Body;
  };

private:
  void ApplyProxy();
  // One transfer of AURL; refuses plain http unless AHttpAllowed and the host
  // is a loopback address. AIsHttp tells whether AURL was plain http.
  bool Perform(const QByteArray& AMethod, const QString& AURL, const QStringList* APostData, bool AHttpAllowed,
               bool& AIsHttp, TResponse& AResponse);

  // Fields in the order of the classic client.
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
  void* FCurl = nullptr;  // CURL*
  QString FUserAgent;
  QList<QPair<QString, QString>> FRequestHeaders;
  int FConnectTimeout = 8000;
  int FResponseTimeout = 10000;
  TKTVAppliedProxy FAppliedProxy;
  QString FAppliedProxyPass;
  QByteArray FTestCACerts;
  QString FLastError;
};

// The name every caller creates.
class TKTVHTTP : public TKTVHTTPNative {
public:
  using TKTVHTTPNative::TKTVHTTPNative;
};
