#include "app/KTV.App.UpdateFlow.h"

#include "core/CodeSiteLogging.h"
#include "app/KTV.App.Dialogs.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.OnlineServices.h"
#include "core/KTV.Threads.Inbox.h"
#include "services/account/KTV.Utils.Update.h"

#include <nlohmann/json.hpp>

#include <utility>

TUpdateFlow::TUpdateFlow(TUpdateFlowDeps ADeps) : FDeps(std::move(ADeps)) {
  if (!FDeps.LocalVersion) FDeps.LocalVersion = [] { return TMiscUtils::GetLocalVersion(true); };
  if (!FDeps.StartUpdater)
    FDeps.StartUpdater = [](const TUpdateInfo& AInfo) { return TMiscUtils::StartUpdater(AInfo); };
  if (!FDeps.Guard) FDeps.Guard = [](const std::function<void()>& ABody) { ABody(); };
  if (!FDeps.ShuttingDown) FDeps.ShuttingDown = [] { return false; };
  // The updater's server, inactive until an update is found; the key of
  // this run is made once, here.
  FAuthKey = TControlServer::NewAuthKey();
  FControlServer = std::make_unique<TControlServer>(FAuthKey, FDeps.ControlServerPort);
  FControlServer->SetOnCommand([this](const nlohmann::json& AObject) {
    if (FDeps.ShuttingDown()) return;
    FDeps.Guard([&] { DoControlCommand(AObject); });
  });
}

TUpdateFlow::~TUpdateFlow() {
  CloseControlServer();
}

void TUpdateFlow::CloseControlServer() {
  if (FControlServer) FControlServer->SetActive(false);
  FControlServer.reset();
}

bool TUpdateFlow::ControlServerActive() const {
  return FControlServer && FControlServer->Active();
}

void TUpdateFlow::SetControlServerActive(bool AValue) {
  AssertMainThread();
  if (FControlServer) FControlServer->SetActive(AValue);
}

int TUpdateFlow::ControlServerPort() const {
  return FControlServer ? FControlServer->Port() : 0;
}

void TUpdateFlow::UpdateFound(TUpdateInfo AUpdateInfo) {
  AssertMainThread();
  // The updater started for an earlier report is still at work: one is enough.
  if (ControlServerActive()) return;
  StartControlServer();
  if (!ControlServerActive()) return;
  AUpdateInfo.AuthKey = FAuthKey;
  AUpdateInfo.Port = ControlServerPort();
  // Its connections get places no other local program can take (the
  // control server's comment says why).
  FControlServer->SetUpdaterProcess(FDeps.StartUpdater(AUpdateInfo));
}

void TUpdateFlow::DoControlCommand(const nlohmann::json& AObject) {
  AssertMainThread();
  QString Command;
  // Only a text is a command; the server answered anything else already.
  if (!TControlServer::CommandOf(AObject, Command)) return;
  if (Command == u"shutdown") {
    FDeps.Shutdown();
  } else if (Command == u"remindmelater") {
    acGeneralRemindMeLaterExecute();
  } else if (Command != u"quit" && !Command.isEmpty()) {
    // Unknown: the updater may still send one we know.
    return;
  }
  StopControlServer();
}

void TUpdateFlow::acGeneralRemindMeLaterExecute() {
  IUpdateHandler* const Handler = FDeps.UpdateHandler ? FDeps.UpdateHandler() : nullptr;
  if (Handler) Handler->SetRemindMeLater(true);
}

void TUpdateFlow::ServerGetUpdateInfo(const QString& AVersion) {
  AssertMainThread();
  if (AVersion == u"2211") {
    CodeSite.SendError(QStringLiteral("Server encryption Error"));
    return;
  }
  if (bUpdateShowed) return;
  const QString Local = FDeps.LocalVersion();
  // A major 0 on either side is no version to compare (unreadable, or from
  // before the first release).
  if (TMiscUtils::ParseVersion(AVersion).Major == 0 || TMiscUtils::ParseVersion(Local).Major == 0) return;
  if (!IsNewerVersion(AVersion, Local)) return;
  bUpdateShowed = true;
  if (!FDeps.Dialogs) return;
  std::weak_ptr<int> Alive = FAlive;
  FDeps.Dialogs->Confirm(FDeps.Texts(KTVMsg::NewerVersion), [this, Alive] {
    if (!Alive.expired()) bWinEnd = true;
  });
}
