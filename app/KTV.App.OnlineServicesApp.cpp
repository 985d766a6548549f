/*
 * Passes each factory call straight on to the same-named call of FNull and returns the resulting
 * unique_ptr. Ownership goes to the caller, and no pointer to the new object is kept here.
 */
#include "KTV.App.OnlineServicesApp.h"

std::unique_ptr<IPriceRankingPoller> TOnlineServicesApp::CreatePriceRanking() {
  return FNull.CreatePriceRanking();
}

std::unique_ptr<ITopOffersPoller> TOnlineServicesApp::CreateTopOffers() {
  return FNull.CreateTopOffers();
}

std::unique_ptr<IPushClient> TOnlineServicesApp::CreatePushClient() {
  return FNull.CreatePushClient();
}

std::unique_ptr<IAccountServer> TOnlineServicesApp::CreateAccountServer() {
  return FNull.CreateAccountServer();
}

std::unique_ptr<IPluginLoader> TOnlineServicesApp::CreatePluginLoader() {
  return FNull.CreatePluginLoader();
}

std::unique_ptr<IUpdateHandler> TOnlineServicesApp::CreateUpdateHandler() {
  return FNull.CreateUpdateHandler();
}
