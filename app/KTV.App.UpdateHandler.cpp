#include "KTV.App.UpdateHandler.h"

#include "KTV.App.OnlineServicesApp.h"
#include "uDMMain.h"

TUpdateHandlerApp::TUpdateHandlerApp(TServiceJobs& AJobs, std::shared_ptr<const IOSVersion> AOSVersion,
                                     TKTVUpdateHandler::TTickClock AClock)
    : FHandler(AJobs, std::move(AOSVersion), std::move(AClock)) {
  FHandler.SetOnUpdateFound([this](const TUpdateInfo& AInfo) { emit UpdateFound(AInfo); });
}

// The data module asks for its handler after it has made its jobs' registry.
std::unique_ptr<IUpdateHandler> TOnlineServicesApp::CreateUpdateHandler() {
  TDMMain* const Module = DMMain();
  if (!Module || !Module->ServiceJobs()) return TNullOnlineServices::CreateUpdateHandler();
  return std::make_unique<TUpdateHandlerApp>(*Module->ServiceJobs());
}
