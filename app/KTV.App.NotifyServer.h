#pragma once

// The companion app's push server as the data module sees it: the push
// queue's sender (IPushClient over TKTVNotifyClient) and the settings
// dialog's device calls (INotifyServerAPI over TKTVNotifyServerAPI).
//
// Main thread, except TPushClientApp::SendData (a background task).

#include "app/KTV.App.OnlineServices.h"
#include "services/notify/KTV.Net.Notify.App.h"

#include <functional>

class TServiceJobs;

class TPushClientApp final : public IPushClient {
public:
  explicit TPushClientApp(const TKTVProxySetting& AProxySettings) : FClient(AProxySettings) {}
  bool SendData(const QString& ABody) override { return FClient.SendData(ABody); }

private:
  TKTVNotifyClient FClient;
};

// The device calls run on the jobs AJobs returns at the moment of the call
// and report through AContext, which must outlive every call's job (the
// registry's context, or the jobs' owner waits for them first). Without
// jobs a call answers failure at once: pnrtNotFound, or false and "".
class TNotifyServerAPIApp final : public INotifyServerAPI {
public:
  using TJobsSource = std::function<TServiceJobs*()>;
  TNotifyServerAPIApp(QObject& AContext, TJobsSource AJobs) : FContext(AContext), FJobs(std::move(AJobs)) {}

  // The data module's jobs (WindowContext()); null without a data module.
  static TServiceJobs* DataModuleJobs();

  void GetDevices(const QString& AUser, TNotifyDevicesCallback ACallback) override;
  void SetUniqueCode(const QString& AUser, const QString& ACode, TNotifyDoneCallback ACallback) override;
  void Unlink(const QString& AUser, const QString& AOldCode, const QString& ANewCode,
              TNotifyDoneCallback ACallback) override;

private:
  TServiceJobs* Jobs() const { return FJobs ? FJobs() : nullptr; }

  QObject& FContext;
  TJobsSource FJobs;
};
