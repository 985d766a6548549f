/*
 * Passes the owned handler's found-update callback on as a Qt signal, and lets the online services
 * create this handler for a job registry with default system version and clock.
 */
#include "app/KTV.App.UpdateHandler.h"

#include "app/KTV.App.OnlineServicesApp.h"

TUpdateHandlerApp::TUpdateHandlerApp(TServiceJobs& AJobs, std::shared_ptr<const IOSVersion> AOSVersion,
                                     TKTVUpdateHandler::TTickClock AClock)
    : FHandler(AJobs, std::move(AOSVersion), std::move(AClock)) {
  FHandler.SetOnUpdateFound([this](const TUpdateInfo& AInfo) { emit UpdateFound(AInfo); });
}

std::unique_ptr<IUpdateHandler> TOnlineServicesApp::CreateUpdateHandler(TServiceJobs& AJobs) {
  return std::make_unique<TUpdateHandlerApp>(AJobs);
}
