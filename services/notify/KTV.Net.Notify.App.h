#pragma once

// The companion app's push server, in two parts:
//  - TKTVNotifyClient posts batches of matched ads (the push queue's body
//    text) to "/postdata"; the server forwards them to the dealer's phones.
//  - TKTVNotifyServerAPI manages the pairing: it lists the linked phones,
//    registers the desktop's unique id (the code the phone scans) and
//    replaces an old id by a new one.
//
// The push server knows the dealer only by his user name (and "/unlink" by
// an authentication code made from a fixed text): whoever knows a user name
// can ask for its devices. Authenticating these calls is the server's task.

#include "core/KTV.Defines.h"
#include "core/KTV.Net.HTTP.h"
#include "core/KTV.ObjectList.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TServiceJobs;

// Sends push bodies. Made on the main thread; SendData blocks and runs on a
// worker, one send at a time.
class TKTVNotifyClient {
public:
  // Takes the proxy's host and port only (never its user and password).
  explicit TKTVNotifyClient(const TKTVProxySetting& AProxySettings);
  ~TKTVNotifyClient();
  TKTVNotifyClient(const TKTVNotifyClient&) = delete;
  TKTVNotifyClient& operator=(const TKTVNotifyClient&) = delete;

  // Posts AData (a finished push body, sent as its UTF-8, zlib-compressed)
  // to the push server. True when the request went out and the server
  // answered with a 2xx status; the reply is not read beyond its status.
  bool SendData(const QString& AData);

  const TKTVProxySetting& ProxySettings() const { return fProxySettings; }
  // The proxy in force on the client.
  TKTVAppliedProxy AppliedProxy() const { return FHTTP->AppliedProxy(); }

private:
  std::unique_ptr<TKTVHTTP> FHTTP;
  TKTVProxySetting fProxySettings;
};

// A phone linked to the dealer's push stream.
class TKTVNotifyDevice {
public:
  TKTVNotifyDevice(const QString& ADeviceName, const QString& ADeviceID)
      : FDeviceID(ADeviceID), FDeviceName(ADeviceName) {}

  // The server's "datatoken".
  const QString& DeviceID() const { return FDeviceID; }
  // The server's "devicename", as the settings dialog shows it.
  const QString& DeviceName() const { return FDeviceName; }

private:
  QString FDeviceID;
  QString FDeviceName;
};

// The answer of a device-list request: pnrtNotFound when the request failed,
// pnrtError for an empty user name or a reply that could not be read.
enum TKTVNotifyResultType { pnrtOk, pnrtNotFound, pnrtError };

using TKTVNotifyDeviceObjectList = _TObjectlist<TKTVNotifyDevice>;
// The list is the receiver's; null when no device is linked or on failure.
using TKTVNotifyServerDevicesResult =
    std::function<void(TKTVNotifyResultType AResult, std::unique_ptr<TKTVNotifyDeviceObjectList> ADevices)>;
// Success, and the server's message ("" when it gave none or on a parse
// failure; "HTTP Error: " and the status text when the request failed).
using TKTVNotifyServerResult = std::function<void(bool ASuccess, const QString& AMessage)>;

// The push server's device calls. Main thread. Each checks its arguments
// first and, when one is empty, calls back at once (inside the call) and
// sends nothing; otherwise it runs the request as a jpDefault job of AJobs
// and calls back later on the main thread through AJobs.RunOnMain with
// AContext: exactly one callback per call, none when AContext has gone by
// then. The arguments are copied into the job.
class TKTVNotifyServerAPI {
public:
  TKTVNotifyServerAPI() = delete;

  static void GetDevices(const QString& AUserName, TKTVNotifyServerDevicesResult ACallback, TServiceJobs& AJobs,
                         QObject* AContext);
  static void SetUniqueCode(const QString& AUserName, const QString& AUniqueCode, TKTVNotifyServerResult ACallback,
                            TServiceJobs& AJobs, QObject* AContext);
  static void Unlink(const QString& AUserName, const QString& AOldCode, const QString& ANewCode,
                     TKTVNotifyServerResult ACallback, TServiceJobs& AJobs, QObject* AContext);

  // The readers of the replies; they throw on a text that is not the
  // expected form. Exposed for tests.
  static std::unique_ptr<TKTVNotifyDeviceObjectList> ParseDevices(const QString& AText);
  static void ParseResult(const QString& AText, bool& AResult, QString& AMessage);
};
