#pragma once

// The account-server client: short commands (reports of the running program,
// the download address, the server's messages) sent as one GET each, and the
// replies handed to event handlers on the main thread.
//
// Every request carries a fresh 4-character token ("hash"); the server
// answers, RC4-encrypted under the [keys] setting "accountkey", two opening
// characters, the token, "]]" and the data. A reply is taken only when it
// brings the request's own token back; anything else (no connection, an HTTP
// failure, a reply meant for another request, a damaged or plain reply)
// counts as a failed request. RC4 gives no integrity: the data of a good
// reply is still untrusted text, to be shown as plain text, never as markup;
// the channel's protection is HTTPS with certificate checks.
//
// Requests overlap: each runs as a job of its own (TServerDownload) with its
// own copies of the request and the settings, and reports through the client
// as context, so a reply that arrives after the client has gone is dropped.
// The client itself is made, used and freed on the main thread.

#include "core/KTV.Classes.h"
#include "storage/KTV.Data.Security.h"
#include "core/KTV.Net.HTTP.h"
#include "services/KTV.Services.Jobs.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TMessageEntry;
class TProperties;

// The command of a request; the ordinal never travels, the wire carries the
// command word of the query (BuildAccountQuery).
enum TKTVServerCmd {
  psGETUPDATEINFO,
  psGETUPDATEINFOFILE,
  psGETDOWNLOADURL,
  psSETUSERVERSION,
  psSETUSERLANG,
  psGETSERVERMESSAGES,
  psGETSERVERMSG,
  psSETUSERPLATFORMSCOUNT,
};

// One request and its reply.
class TDownloadData : public TPersistent {
public:
  // Copies the four fields from another request; any other source goes to
  // the base class.
  void Assign(TPersistent* Source) override;
  QString ClassName() const override { return QStringLiteral("TDownloadData"); }

  TKTVServerCmd Command = psGETUPDATEINFO;
  // The request token (TKTVHash::GenerateHash).
  QString Hash;
  // Path and query appended to the account server's origin; begins with "/".
  QString Get;
  // The reply body; "" when the request failed (no answer, or a status
  // other than 2xx), "ERROR" when it raised.
  QString ResponseData;
};

// The receiver of a request's reply: the command, the request's token and the
// raw (still encrypted) body. Main thread.
using TOnDataEvent = std::function<void(TKTVServerCmd Command, const QString& Hash, const QString& Response)>;

// A value as it goes into the query: Base64 of its UTF-8 bytes, in one line,
// with "+", "/" and "=" percent-encoded, so that any server's URL decoder
// gives the exact Base64 back ("+" would otherwise read as a blank, and a
// line break would break the request line).
QString AccountQueryValue(const QString& AText);

// The Get of a request: "/?hash=<token>&cmd=<WORD>&<key>=<value>…" in the
// order of the command's keys. The token goes in as it is; AParams fill the
// keys that take a caller's value, in order (missing ones count as ""), each
// through AccountQueryValue; keys the command always sends empty stay empty
// whatever AParams hold. AZip adds "&zip=1" to psGETDOWNLOADURL only.
QString BuildAccountQuery(TKTVServerCmd ACommand, const QString& AToken, const QStringList& AParams,
                          bool AZip = false);

// One request in flight: the GET of the account server's origin + Get, then
// the reply to DataEvent on the main thread. Made on the main thread (which
// reads the settings and the IPv6 test for it), run as a jpOwnThread job.
class TServerDownload {
public:
  // Copies ADownloadData and AProperties. AHasIPv6: the service context's
  // IPv6 test, read by the caller on the main thread.
  TServerDownload(const TDownloadData& ADownloadData, const TProperties& AProperties, bool AHasIPv6);
  ~TServerDownload();
  TServerDownload(const TServerDownload&) = delete;
  TServerDownload& operator=(const TServerDownload&) = delete;

  // Receives the reply (main thread); may be empty.
  TOnDataEvent DataEvent;
  // Runs on the main thread once the request has ended, after DataEvent, also
  // when it was cancelled; may be empty.
  std::function<void()> OnEnded;

  // Queues ADownload on AJobs' own threads; its calls to the main thread go
  // through AContext and are dropped once that object is gone. False (and
  // nothing runs) when the job could not be queued.
  static bool Start(std::unique_ptr<TServerDownload> ADownload, TServiceJobs& AJobs, QObject* AContext);

  // The request itself, on the job's thread: fills ResponseData from a 2xx
  // answer; any other outcome leaves it empty and writes a warning that
  // names the status or the transport's error. Unless the token was
  // cancelled, pauses 50 ms afterwards.
  void Execute(const TJobToken& AToken);

  const TDownloadData& DownloadData() const { return fDownloadData; }
  TKTVHTTP& HTTP() { return *FHTTP; }
  const TProperties& Properties() const { return *fProperties; }

private:
  std::unique_ptr<TKTVHTTP> FHTTP;
  std::unique_ptr<TProperties> fProperties;
  TDownloadData fDownloadData;
};

class TServerHandling : public QObject {
  Q_OBJECT
public:
  using TOnGetUpdateInfo = std::function<void(const QString& Version)>;
  using TOnGetUpdateInfoFile = std::function<void(const QString& Information)>;
  using TOnGetDownloadURL = std::function<void(const QString& URL)>;
  // The list lives until the handler returns: copy what is kept.
  using TOnGetServerMessagesResult = std::function<void(const QStringList& MSGIDs)>;
  // Null for a failed request; the entry lives until the handler returns.
  using TOnGetServerMSGResult = std::function<void(const TMessageEntry* MSG)>;

  // Reads the settings (GetProperties, position left alone). AJobs runs the
  // requests and outlives every request made here.
  explicit TServerHandling(TServiceJobs& AJobs, QObject* AParent = nullptr);
  // Requests in flight keep their copies; their replies are dropped.
  ~TServerHandling() override;

  // Reads the settings again; later requests use them (proxy, IPv6).
  void ReloadProperties();

  TProperties& Properties() { return *FProperties; }
  TKTVHash KTVHash;

  // The reply events; each is called only when set, on the main thread.
  TOnGetUpdateInfo OnGetUpdateInfo;
  TOnGetUpdateInfoFile OnGetUpdateInfoFile;
  TOnGetDownloadURL OnGetDownloadURL;
  TOnGetServerMessagesResult OnGetServerMessagesResult;
  TOnGetServerMSGResult OnGetServerMSGResult;

  // The reports. Each sends nothing unless both texts are non-empty; their
  // replies are not looked at.
  void SetUserVersion(const QString& sUser, const QString& sVersion);
  void SetUserLang(const QString& sUser, const QString& sLang);
  // ADone (may be empty) runs once on the main thread: when the request has
  // ended, or at once when nothing was sent.
  void SetUserPlatformsCount(const QString& sUser, const QString& sPlatformStats, std::function<void()> ADone = {});

  // Requests whose reply reaches an event.
  void GetDownloadURL(bool ZIP);
  void GetServerMessagesResult(const QString& sUser);
  void GetServerMSGResult(const QString& sUser, const QString& ID);

  // The reply dispatcher (main thread): decrypts AResponse, takes it when it
  // carries AHash and calls the command's event with its data, or with the
  // error form ("ERROR", the list ["ERROR"], null) otherwise.
  void DispatchReply(TKTVServerCmd Command, const QString& Hash, const QString& Response);

  // Token and data of a decrypted reply: the token runs from the third
  // character up to the first "]]", the data follows it; without "]]" both
  // are the whole text. True when the token equals AHash exactly.
  static bool SplitReply(const QString& APlain, const QString& AHash, QString& AData);

private:
  // Makes the request and starts its job; ADone as in SetUserPlatformsCount.
  void Send(TKTVServerCmd ACommand, const QStringList& AParams, bool AZip = false, std::function<void()> ADone = {});

  TServiceJobs& FJobs;
  std::unique_ptr<TProperties> FProperties;
};
