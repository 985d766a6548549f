#pragma once

// TUpdateHandlerApp: the update check as the data module sees it
// (IUpdateHandler). It owns the program's TKTVUpdateHandler and turns its
// OnUpdateFound into the signal UpdateFound; the checks run as jobs of the
// data module's registry, so shut-down cancels a check in flight. What the
// receiver does with the record (control server, AuthKey, Port, updater
// start) is the data module's.
//
// Main thread only.

#include "app/KTV.App.OnlineServices.h"
#include "services/account/KTV.Utils.Update.h"

class TUpdateHandlerApp final : public IUpdateHandler {
  Q_OBJECT
public:
  // AJobs outlives this object (the data module frees its registry first).
  explicit TUpdateHandlerApp(TServiceJobs& AJobs, std::shared_ptr<const IOSVersion> AOSVersion = nullptr,
                             TKTVUpdateHandler::TTickClock AClock = {});

  void DoCheck() override { FHandler.DoCheck(); }
  void SetRemindMeLater(bool AValue) override { FHandler.SetRemindMeLater(AValue); }
  bool RemindMeLater() const override { return FHandler.RemindMeLater(); }

  TKTVUpdateHandler& Handler() { return FHandler; }

private:
  TKTVUpdateHandler FHandler;
};
