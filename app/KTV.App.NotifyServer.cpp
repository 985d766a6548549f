/*
 * Sends the push server's device requests through the base class API, using the service jobs that
 * Jobs() yields, and builds the client for the push queue. Each request fetches the jobs first; if
 * there are none, the callback runs inside the call itself, so a caller must be ready for an
 * answer before the call returns.
 */
#include "app/KTV.App.NotifyServer.h"

#include "app/KTV.App.OnlineServicesApp.h"
#include "app/KTV.App.WindowContext.h"
#include "services/KTV.Services.Jobs.h"

TServiceJobs* TNotifyServerAPIApp::DataModuleJobs() {
  IWindowContext* const Context = WindowContext();
  return Context ? Context->ServiceJobs() : nullptr;
}

void TNotifyServerAPIApp::GetDevices(const QString& AUser, TNotifyDevicesCallback ACallback) {
  TServiceJobs* const JobsNow = Jobs();
  if (!JobsNow) {
    if (ACallback) ACallback(pnrtNotFound, nullptr);
    return;
  }
  TKTVNotifyServerAPI::GetDevices(
      AUser,
      [Callback = std::move(ACallback)](TKTVNotifyResultType AResult,
                                        std::unique_ptr<TKTVNotifyDeviceObjectList> ADevices) {
        if (!Callback) return;
        std::unique_ptr<TKTVNotifyDeviceList> List;
        // A missing and an empty device list both reach the callback as a null pointer, so it must
        // test the list before reading it; AResult goes through unchanged.
        if (ADevices && ADevices->Count() > 0) {
          List = std::make_unique<TKTVNotifyDeviceList>();
          List->reserve(size_t(ADevices->Count()));
          // The devices are copied by value, because ADevices is freed when this lambda ends.
          for (int I = 0; I < ADevices->Count(); ++I) List->push_back(*ADevices->Items(I));
        }
        Callback(AResult, std::move(List));
      },
      *JobsNow, &FContext);
}

void TNotifyServerAPIApp::SetUniqueCode(const QString& AUser, const QString& ACode, TNotifyDoneCallback ACallback) {
  TServiceJobs* const JobsNow = Jobs();
  if (!JobsNow) {
    if (ACallback) ACallback(false, QString());
    return;
  }
  TKTVNotifyServerAPI::SetUniqueCode(AUser, ACode, std::move(ACallback), *JobsNow, &FContext);
}

void TNotifyServerAPIApp::Unlink(const QString& AUser, const QString& AOldCode, const QString& ANewCode,
                                 TNotifyDoneCallback ACallback) {
  TServiceJobs* const JobsNow = Jobs();
  if (!JobsNow) {
    if (ACallback) ACallback(false, QString());
    return;
  }
  TKTVNotifyServerAPI::Unlink(AUser, AOldCode, ANewCode, std::move(ACallback), *JobsNow, &FContext);
}

std::unique_ptr<IPushClient> TOnlineServicesApp::CreatePushClient() {
  IWindowContext* const Context = WindowContext();
  // The proxy settings are handed over once, here; TPushClientApp offers no way to change them
  // later. Without a data module a default TKTVProxySetting is used.
  return std::make_unique<TPushClientApp>(Context ? Context->ProxySettings() : TKTVProxySetting{});
}
