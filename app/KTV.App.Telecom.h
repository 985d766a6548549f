#pragma once

// TTelecomApp: the data module's telephone (IOnlineServices::Telecom). Each
// call makes its own TTelecomHandling from the stored settings, places the
// call and frees it; a companion-app dial runs on in a job of the service
// jobs the jobs source answers at the moment of the call (the registry hands
// in the data module's) and reports back here, on the main thread, while the
// registry's context lives. Without jobs no companion-app dial starts. A
// new phone address goes to the data module's WM_KTVDIAL_GOT_NEW_IP with the
// connection code of the dial, which stores it only when that profile still
// has that code; the other two reports have no visible effect.
//
// Main thread only.

#include "services/telecom/KTV.API.Telecommunication.KTVRemote.h"
#include "app/KTV.App.OnlineServices.h"

#include <QObject>

#include <functional>

class TServiceJobs;

class TTelecomApp final : public ITelecom, public IDialReports {
public:
  using TJobsSource = std::function<TServiceJobs*()>;
  TTelecomApp(QObject& AContext, TJobsSource AJobs) : FContext(AContext), FJobs(std::move(AJobs)) {}

  // ---- ITelecom
  bool MakeCall(const QString& ANumber, const TDataEntry& AEntry, int AProfileIndex) override;

  // ---- IDialReports
  QObject* Context() override { return &FContext; }
  void InvalidPairingCode() override {}
  void CouldNotConnect() override {}
  void GotNewIP(const QString& AHost, int AProfileIndex, const QString& AConnectionCode) override;

private:
  QObject& FContext;
  TJobsSource FJobs;
};
