/*
 * Speaks JSON over HTTP POST with the push server in two separate ways. TKTVNotifyClient keeps one
 * HTTP client for all its sends and reduces each outcome to true or false. The device calls check
 * their arguments, then queue a job that makes its own HTTP client, reads the reply on the worker
 * and passes the result to the main thread. The reply readers report a wrong form by throwing, and
 * the jobs turn that into a failed result. When the job cannot be queued, the callback runs
 * directly in the caller.
 */
#include "services/notify/KTV.Net.Notify.App.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Net.HTTP.h"
#include "services/KTV.Services.Config.h"
#include "services/KTV.Services.Jobs.h"
#include "engine/KTV.Threads.Data.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "core/KTV.Utils.Zlib.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

constexpr const char* PushService = "push";

const QString JsonType() {
  return QStringLiteral("application/json");
}

// Every value of a device request is a JSON string, in the order given.
using TFields = std::vector<std::pair<const char*, QString>>;

// The outcome of one device request.
struct TDeviceReply {
  bool Sent = false;     // HTTPMethod went through (any status)
  QString Text;          // the reply's text
  QString StatusText;    // the last response's status text ("" without one)
};

// Posts AFields as an uncompressed JSON object to the push server's APath:
// redirects followed, no proxy.
TDeviceReply PostDeviceRequest(const char* APath, const TFields& AFields, const TJobToken& AToken) {
  // The ordered variant keeps the keys as inserted; the plain json type would sort them by name.
  nlohmann::ordered_json Body = nlohmann::ordered_json::object();
  for (const auto& [Key, Value] : AFields) Body[Key] = Value.toStdString();
  // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
  // would throw out of the job.
  const std::string Json = Body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);

  // A client of its own for each request, so jobs running at the same time share no body, headers
  // or status.
  TKTVHTTP HTTP;
  HTTP.SetDoRedirect(true);
  HTTP.SetAbortCheck(AToken.AbortCheck());
  HTTP.Document()->Clear();
  HTTP.Document()->SetBytes(QByteArray::fromStdString(Json));
  HTTP.Document()->SetPosition(0);
  HTTP.SetRequestHeader(QStringLiteral("Content-Type"), JsonType());
  HTTP.SetMimeType(JsonType());
  TDeviceReply Reply;
  // The false keeps the call from clearing Document first, which holds the body to send.
  Reply.Sent = HTTP.HTTPMethod(QStringLiteral("POST"), ServiceURL(QLatin1String(PushService), QLatin1String(APath)),
                               false);
  // The text is taken whatever the status: a 500 with an HTML page still counts as sent and is
  // then refused by the reply reader.
  if (Reply.Sent) Reply.Text = HTTP.Text();
  else
    CodeSite.SendError(QStringLiteral("Push server %1: the request failed: %2")
                           .arg(QLatin1String(APath), HTTP.LastErrorText()));
  Reply.StatusText = HTTP.ResultString();
  return Reply;
}

// The text of AObject's AKey: "" when it is missing; anything but a string
// is a reply of the wrong form.
QString OptionalText(const nlohmann::json& AObject, const char* AKey) {
  const auto It = AObject.find(AKey);
  if (It == AObject.end()) return QString();
  // An explicit JSON null also ends here; only an absent key counts as "".
  if (!It->is_string()) throw std::runtime_error("not a text");
  return QString::fromStdString(It->get<std::string>());
}

// SetUniqueCode and Unlink share their request and their answer.
void RunResultRequest(const char* APath, TFields AFields, TKTVNotifyServerResult ACallback, TServiceJobs& AJobs,
                      QObject* AContext) {
  // QPointer turns null when the object is destroyed, so the worker can carry it without keeping a
  // dangling pointer.
  const QPointer<QObject> Context(AContext);
  // A plain pointer: the TServiceJobs object must outlive the jobs it runs.
  TServiceJobs* Jobs = &AJobs;
  // APath is captured as a bare pointer, so callers must pass a string literal. The callback is
  // copied, not moved, because it is needed again below if the job is not queued.
  const bool Queued = AJobs.Run(jpDefault, [APath, Fields = std::move(AFields), Callback = ACallback, Context,
                                            Jobs](const TJobToken& AToken) {
    bool Result = false;
    QString Message;
    const TDeviceReply Reply = PostDeviceRequest(APath, Fields, AToken);
    if (!Reply.Sent) {
      Message = QStringLiteral("HTTP Error: ") + Reply.StatusText;
    } else {
      try {
        TKTVNotifyServerAPI::ParseResult(Reply.Text, Result, Message);
      } catch (const std::exception&) {
        CodeSite.SendError(QStringLiteral("Push server %1: the reply could not be read").arg(QLatin1String(APath)));
        Result = false;
        Message.clear();
      }
    }
    Jobs->RunOnMain(Context, [Callback, Result, Message] {
      // Calling an empty std::function would throw, hence the test.
      if (Callback) Callback(Result, Message);
    });
  });
  // The job will never run, so the failure is reported here, inside the call, to keep to one
  // callback per request.
  if (!Queued && ACallback) ACallback(false, QString());
}

}  // namespace

// ---------------------------------------------------------------------------
// TKTVNotifyClient

TKTVNotifyClient::TKTVNotifyClient(const TKTVProxySetting& AProxySettings)
    : FHTTP(std::make_unique<TKTVHTTP>()), fProxySettings(AProxySettings) {
  // Changed in the stored copy, so ProxySettings() also reports the proxy without authentication.
  fProxySettings.UseAuth = false;
  ApplyProxySettings(fProxySettings, *FHTTP, /*AWithAuth=*/false);
  FHTTP->SetDoRedirect(true);
  FHTTP->SetMaxRedirects(2);
  FHTTP->SetUseGZIP(true);
  FHTTP->SetRequestHeader(QStringLiteral("Content-Type"), JsonType());
}

TKTVNotifyClient::~TKTVNotifyClient() = default;

bool TKTVNotifyClient::SendData(const QString& AData) {
  // The body is the queue's finished text: its bytes go as they are.
  TMemoryStream* Document = FHTTP->Document();
  Document->Clear();
  // The compression and the "deflate" header below belong together: in HTTP that name means the
  // zlib format. Without the header the server would take the compressed bytes for JSON.
  Document->SetBytes(ZlibCompress(AData.toUtf8()));
  Document->SetPosition(0);
  FHTTP->SetRequestHeader(QStringLiteral("Content-Type"), JsonType());
  FHTTP->SetRequestHeader(QStringLiteral("Content-Encoding"), QStringLiteral("deflate"));
  FHTTP->SetMimeType(JsonType());
  if (!FHTTP->HTTPMethod(QStringLiteral("POST"), ServiceURL(QLatin1String(PushService), QStringLiteral("/postdata")),
                         false)) {
    CodeSite.SendError(QStringLiteral("Push: the push server could not be reached: %1").arg(FHTTP->LastErrorText()));
    return false;
  }
  const int Status = FHTTP->ResultCode();
  // A completed exchange is not yet a success: 204 passes, while 404, 500 or a redirect status
  // left over at the end is a failure.
  if (Status < 200 || Status > 299) {
    CodeSite.SendError(QStringLiteral("Push: the push server answered %1").arg(Status));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TKTVNotifyServerAPI

std::unique_ptr<TKTVNotifyDeviceObjectList> TKTVNotifyServerAPI::ParseDevices(const QString& AText) {
  // Empty or malformed text makes parse throw an exception derived from std::exception, which is
  // what the jobs catch.
  const nlohmann::json Root = nlohmann::json::parse(AText.toStdString());
  if (!Root.is_object()) throw std::runtime_error("not an object");
  const auto Devices = Root.find("devices");
  // A missing list is an error, but an empty array is valid and gives a list with no items.
  if (Devices == Root.end() || !Devices->is_array()) throw std::runtime_error("no device list");
  auto List = std::make_unique<TKTVNotifyDeviceObjectList>();
  for (const nlohmann::json& Item : *Devices) {
    // One bad entry rejects the whole reply; the devices read so far are freed with List.
    if (!Item.is_object()) throw std::runtime_error("a device is not an object");
    // Name first, then token: both are QString, so swapped arguments would compile unnoticed.
    List->Add(std::make_unique<TKTVNotifyDevice>(OptionalText(Item, "devicename"), OptionalText(Item, "datatoken")));
  }
  return List;
}

void TKTVNotifyServerAPI::ParseResult(const QString& AText, bool& AResult, QString& AMessage) {
  const nlohmann::json Root = nlohmann::json::parse(AText.toStdString());
  if (!Root.is_object()) throw std::runtime_error("not an object");
  const auto Result = Root.find("result");
  // Only a real JSON boolean is accepted; 1 or "true" throws.
  if (Result == Root.end() || !Result->is_boolean()) throw std::runtime_error("no result");
  // Read before AResult is set, so a "msg" of the wrong type throws with both outputs untouched.
  AMessage = OptionalText(Root, "msg");
  AResult = Result->get<bool>();
}

void TKTVNotifyServerAPI::GetDevices(const QString& AUserName, TKTVNotifyServerDevicesResult ACallback,
                                     TServiceJobs& AJobs, QObject* AContext) {
  if (AUserName.isEmpty()) {
    if (ACallback) ACallback(pnrtError, nullptr);
    return;
  }
  const QPointer<QObject> Context(AContext);
  TServiceJobs* Jobs = &AJobs;
  // std::function must be copyable: the job hands the list over through a
  // shared holder.
  const bool Queued = AJobs.Run(jpDefault, [User = AUserName, Callback = ACallback, Context,
                                            Jobs](const TJobToken& AToken) {
    // Stays pnrtOk when no phone is linked, so a receiver must expect a null list together with
    // pnrtOk.
    TKTVNotifyResultType Result = pnrtOk;
    auto Holder = std::make_shared<std::unique_ptr<TKTVNotifyDeviceObjectList>>();
    const TDeviceReply Reply = PostDeviceRequest("/getdevices", {{"username", User}}, AToken);
    if (!Reply.Sent) {
      Result = pnrtNotFound;
    } else {
      try {
        *Holder = ParseDevices(Reply.Text);
        // No device: the empty list is freed here, the receiver gets null.
        if ((*Holder)->Count() == 0) Holder->reset();
      } catch (const std::exception&) {
        CodeSite.SendError(QStringLiteral("Push server /getdevices: the reply could not be read"));
        Holder->reset();
        Result = pnrtError;
      }
    }
    // The list is moved out of the holder, so the callback may run only once. If it never runs,
    // the list is freed with the last copy of the holder.
    Jobs->RunOnMain(Context, [Callback, Result, Holder] {
      if (Callback) Callback(Result, std::move(*Holder));
    });
  });
  // A job that was not queued looks to the receiver like a failed request, not like an unreadable
  // reply.
  if (!Queued && ACallback) ACallback(pnrtNotFound, nullptr);
}

void TKTVNotifyServerAPI::SetUniqueCode(const QString& AUserName, const QString& AUniqueCode,
                                        TKTVNotifyServerResult ACallback, TServiceJobs& AJobs, QObject* AContext) {
  // Names only the first empty argument: with both empty the message is "No Username".
  QString Missing;
  if (AUserName.isEmpty()) Missing = QStringLiteral("No Username");
  else if (AUniqueCode.isEmpty()) Missing = QStringLiteral("No UniqueCode");
  if (!Missing.isEmpty()) {
    if (ACallback) ACallback(false, Missing);
    return;
  }
  RunResultRequest("/adduniqueid", {{"username", AUserName}, {"uniqueid", AUniqueCode}}, std::move(ACallback), AJobs,
                   AContext);
}

void TKTVNotifyServerAPI::Unlink(const QString& AUserName, const QString& AOldCode, const QString& ANewCode,
                                 TKTVNotifyServerResult ACallback, TServiceJobs& AJobs, QObject* AContext) {
  QString Missing;
  if (AUserName.isEmpty()) Missing = QStringLiteral("No Username");
  else if (AOldCode.isEmpty()) Missing = QStringLiteral("No Old Code");
  else if (ANewCode.isEmpty()) Missing = QStringLiteral("No New Code");
  if (!Missing.isEmpty()) {
    if (ACallback) ACallback(false, Missing);
    return;
  }
  // Computed before queueing, from the user name alone; the job carries the finished code like any
  // other field.
  const QString AuthCode = KTV::Text::GenerateAuthCode(AUserName);
  RunResultRequest("/unlink",
                   {{"username", AUserName}, {"oldcode", AOldCode}, {"newcode", ANewCode}, {"authcode", AuthCode}},
                   std::move(ACallback), AJobs, AContext);
}
