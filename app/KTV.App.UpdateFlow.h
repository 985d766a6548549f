#pragma once

// TUpdateFlow: what the program does when a newer version is about. The
// update check's find starts the separate updater, which reports back
// through the control server (a local TCP server, listening only while an
// updater runs) with this run's key; the version the account server
// publishes is asked about once per run. The data module owns the one flow
// (TDMMain::UpdateFlow()) and wires the update handler's and the account
// server's signals to it.
//
// Main thread only.

#include "services/app/KTV.App.ControlServer.h"
#include "core/KTV.Utils.Misc.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>

class IDialogs;
class IUpdateHandler;

// What the flow needs from the program. Only Texts and Shutdown must be
// set; every other member has a default.
struct TUpdateFlowDeps {
  // The question about a newer version; null: nobody is asked (the version
  // counts as asked all the same).
  IDialogs* Dialogs = nullptr;
  // A message text by its number (KTVMsg).
  std::function<QString(int ANumber)> Texts;
  // The updater's "shutdown": the program closes without question.
  std::function<void()> Shutdown;
  // The update check, asked when the dealer wants to be reminded later;
  // null (or an empty function) while there is none.
  std::function<IUpdateHandler*()> UpdateHandler;
  // The running program's version as the published one is compared with;
  // default: TMiscUtils::GetLocalVersion(true).
  std::function<QString()> LocalVersion;
  // Starts the separate updater with the record and answers its process id
  // (0: not known); default: TMiscUtils::StartUpdater.
  std::function<qint64(const TUpdateInfo& AInfo)> StartUpdater;
  // Runs a command of the updater; whatever it throws stays inside. Default:
  // a plain call.
  std::function<void(const std::function<void()>& ABody)> Guard;
  // True once the program is shutting down: commands that arrive then are
  // dropped. Default: never.
  std::function<bool()> ShuttingDown;
  // The control server's port; 0 lets the system pick one when it starts.
  quint16 ControlServerPort = TControlServer::DefaultPort;
};

class TUpdateFlow final {
public:
  // Makes this run's key and the (inactive) control server.
  explicit TUpdateFlow(TUpdateFlowDeps ADeps);
  ~TUpdateFlow();
  TUpdateFlow(const TUpdateFlow&) = delete;
  TUpdateFlow& operator=(const TUpdateFlow&) = delete;

  // The update check found a newer version (IUpdateHandler::UpdateFound):
  // the control server starts and the updater gets the record with this
  // run's key and the server's port; the server learns the updater's
  // process. While the server is active an updater
  // started earlier has not sent its command yet: nothing happens then.
  // Without a listening server no updater starts (it could not reach us).
  void UpdateFound(TUpdateInfo AUpdateInfo);
  // The version the account server publishes (IAccountServer::UpdateInfo):
  // "2211" (an unreadable answer) is logged; a version newer than ours,
  // both with a major above 0, is asked about once per run
  // (KTVMsg::NewerVersion, Yes and No; Yes sets WinEnd).
  void ServerGetUpdateInfo(const QString& AVersion);
  // A command the updater sent with the right key (the control server calls
  // it on a later turn of the event loop): "shutdown", "remindmelater",
  // "quit", empty or missing stop the server, the first two after their
  // action; any other command is ignored and the server keeps listening.
  void DoControlCommand(const nlohmann::json& AObject);
  // "Remind me later": update checks stay 4 h 30 min apart until the
  // program ends (the update handler's switch).
  void acGeneralRemindMeLaterExecute();

  void StartControlServer() { SetControlServerActive(true); }
  void StopControlServer() { SetControlServerActive(false); }
  bool ControlServerActive() const;
  void SetControlServerActive(bool AValue);
  // The listening port; 0 while the server is inactive.
  int ControlServerPort() const;
  // This run's key (made at creation, never logged).
  const QString& ControlServerAuthKey() const { return FAuthKey; }
  // Null once CloseControlServer has run.
  TControlServer* ControlServer() const { return FControlServer.get(); }
  // Shut-down: the server stops and goes; a command still queued goes
  // with it.
  void CloseControlServer();

  // The running program's version (LocalVersion of the deps).
  QString LocalVersion() const { return FDeps.LocalVersion(); }
  // The dealer answered Yes to the question about a newer version.
  bool WinEnd() const { return bWinEnd; }
  // The question about a newer version was due this run (asked or not).
  bool UpdateShowed() const { return bUpdateShowed; }

private:
  TUpdateFlowDeps FDeps;
  QString FAuthKey;
  std::unique_ptr<TControlServer> FControlServer;
  bool bWinEnd = false, bUpdateShowed = false;
  // Alive while this object is; the question's answer checks it.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
