#pragma once

// TNumberRefetchApp: the data module's re-reads of single ads
// (INumberRefetch of the registry) on the marketplace re-read classes of
// KTV.Data.Reload, run as jobs of the data module's service jobs:
//  - AutoScout24 and Quoka: the object is made here, on the main thread
//    (it takes the proxy from the current settings), and started in a
//    jpDefault job;
//  - mobile.de: made and started in a jpDefault job;
//  - WebMobil24 (cars only): made here and started as its own jpOwnThread job.
// The numbers come back to this object on the main thread and go on to the
// data module's UMNUMBER_RELOADED / UMNUMBER_RELOADED_DIRECTCALL; the
// not-loaded report runs there too. Nothing is passed on once the data
// module is shutting down or gone, nor after the registry's context is
// freed. A re-read that cannot even be started reports not-loaded on a
// later turn of the event loop.
//
// Main thread only, except the in-place re-reads, which block and run on
// the caller's worker.

#include "app/KTV.App.OnlineServices.h"
#include "services/marketplaces/KTV.Data.Reload.h"

#include <QObject>

#include <functional>
#include <memory>

class TNumberRefetchApp final : public INumberReloadReceiver {
 public:
  // AContext: the registry's context object (outlives this object).
  explicit TNumberRefetchApp(QObject& AContext) : FContext(AContext) {}

  // ---- INumberRefetch
  void StartRefetch(TRefetchKind AKind, std::unique_ptr<TDataEntry> AEntry, bool AIsDirectCall,
                    std::function<void()> AOnNotLoaded);
  void ReloadAS24Data(TDataEntry& AEntry) { ::ReloadAS24Data(&AEntry); }
  void ReloadQuokaData(TDataEntry& AEntry) { ::ReloadQuokaData(&AEntry); }

  // ---- INumberReloadReceiver
  void UMNUMBER_RELOADED(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify, const QString& AData) override;
  void UMNUMBER_RELOADED_DIRECTCALL(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify,
                                    const QString& AData) override;
  QObject* Context() override { return &FContext; }

 private:
  // AOnNotLoaded, when it is set, on a later turn of the event loop.
  void NotLoadedLater(std::function<void()> AOnNotLoaded);

  QObject& FContext;
};
