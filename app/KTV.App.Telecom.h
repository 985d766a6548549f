#pragma once

// TTelecomApp: the data module's telephone (IOnlineServices::Telecom). Each
// call makes its own TTelecomHandling from the stored settings, places the
// call and frees it; a companion-app dial runs on in a job of the data
// module's service jobs and reports back here, on the main thread, while the
// registry's context lives. A new phone address goes to the data module's
// WM_KTVDIAL_GOT_NEW_IP with the connection code of the dial, which stores it
// only when that profile still has that code; the other two reports have no
// visible effect.
//
// Main thread only.

#include "KTV.API.Telecommunication.KTVRemote.h"
#include "KTV.App.OnlineServices.h"

#include <QObject>

class TTelecomApp final : public ITelecom, public IDialReports {
public:
  explicit TTelecomApp(QObject& AContext) : FContext(AContext) {}

  // ---- ITelecom
  bool MakeCall(const QString& ANumber, const TDataEntry& AEntry, int AProfileIndex) override;

  // ---- IDialReports
  QObject* Context() override { return &FContext; }
  void InvalidPairingCode() override {}
  void CouldNotConnect() override {}
  void GotNewIP(const QString& AHost, int AProfileIndex, const QString& AConnectionCode) override;

private:
  QObject& FContext;
};
