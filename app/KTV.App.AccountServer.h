#pragma once

// The data module's account server (IAccountServer) on the account-server
// client TServerHandling: the reports go through unchanged, and the version
// the server publishes (OnGetUpdateInfo) becomes the signal UpdateInfo.
//
// Main thread only.

#include "app/KTV.App.OnlineServices.h"
#include "services/account/KTV.Net.Server.Handling.h"

#include <memory>

class TServiceJobs;

class TAccountServer final : public IAccountServer {
public:
  // AJobs runs the requests and outlives every request made here.
  explicit TAccountServer(TServiceJobs& AJobs);
  ~TAccountServer() override;

  void SetUserVersion(const QString& AUser, const QString& AVersion) override;
  void SetUserLang(const QString& AUser, const QString& ALang) override;
  void SetUserPlatformsCount(const QString& AUser, const QString& AText, std::function<void()> ADone) override;

  TServerHandling& Client() { return *FClient; }

private:
  std::unique_ptr<TServerHandling> FClient;
};

