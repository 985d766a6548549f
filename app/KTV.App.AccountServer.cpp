/*
 * Each report is forwarded as it comes to the TServerHandling that this object owns, and the
 * version handed back by its callback leaves as a signal.
 */
#include "app/KTV.App.AccountServer.h"


TAccountServer::TAccountServer(TServiceJobs& AJobs) : FClient(std::make_unique<TServerHandling>(AJobs)) {
  // The callback holds a bare this, so the client must not outlive this object.
  FClient->OnGetUpdateInfo = [this](const QString& AVersion) { emit UpdateInfo(AVersion); };
}

// The client goes first: replies still on their way are dropped with it.
TAccountServer::~TAccountServer() {
  FClient.reset();
}

void TAccountServer::SetUserVersion(const QString& AUser, const QString& AVersion) {
  FClient->SetUserVersion(AUser, AVersion);
}

void TAccountServer::SetUserLang(const QString& AUser, const QString& ALang) {
  FClient->SetUserLang(AUser, ALang);
}

void TAccountServer::SetUserPlatformsCount(const QString& AUser, const QString& AText, std::function<void()> ADone) {
  FClient->SetUserPlatformsCount(AUser, AText, std::move(ADone));
}

