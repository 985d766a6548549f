/*
 * Hands each call to a short-lived TTelecomHandling and passes a dial's later address report on to
 * the alerts handling of the window context that exists by then.
 */
#include "app/KTV.App.Telecom.h"

#include "services/telecom/KTV.API.Telecommunication.Base.h"
#include "core/KTV.Defines.Data.Base.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "app/KTV.App.Alerts.h"
#include "app/KTV.App.WindowContext.h"

bool TTelecomApp::MakeCall(const QString& ANumber, const TDataEntry& AEntry, int AProfileIndex) {
  // The dial object is built from a copy: the caller's ad stays untouched.
  std::unique_ptr<TDataEntry> Entry = CopyDataEntry(AEntry);
  TTelecomHandling Handling;
  // An empty jobs source and a null answer both leave the remote dial's factory unset; MakeCall
  // still runs.
  if (TServiceJobs* const Jobs = FJobs ? FJobs() : nullptr)
    Handling.SetKTVRemoteDial([Jobs] { return std::make_unique<TKTVRemoteDialHandling>(*Jobs); }, this);
  return Handling.MakeCall(ANumber, Entry.get(), AProfileIndex);
}

void TTelecomApp::GotNewIP(const QString& AHost, int AProfileIndex, const QString& AConnectionCode) {
  if (IWindowContext* const Module = WindowContext()) Module->AlertsHandling().WM_KTVDIAL_GOT_NEW_IP(AHost, AProfileIndex, AConnectionCode);
}
