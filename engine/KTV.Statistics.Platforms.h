#pragma once

// Per-marketplace counts of the ads the dealer opened since the program
// started. Kept in memory only; the main window reports AsString to the
// account server when it closes. Main thread only: no lock.

#include "core/KTV.Defines.h"
#include "core/KTV.ObjectList.h"

#include <QString>

#include <cstdint>
#include <memory>

// The count of one marketplace.
class TPlatformCounter {
public:
  explicit TPlatformCounter(TMarketPlaces AMarketplace) : FMarketplace(AMarketplace) {}

  TMarketPlaces Marketplace() const { return FMarketplace; }
  int32_t Count() const { return FCounter; }
  void SetCount(int32_t AValue) { FCounter = AValue; }
  void Reset() { FCounter = 0; }

private:
  TMarketPlaces FMarketplace;
  int32_t FCounter = 0;
};

class TPlatformStatHandling {
public:
  // The fourteen counters, all 0, in the order of PlatformStatOrder.
  TPlatformStatHandling();
  TPlatformStatHandling(const TPlatformStatHandling&) = delete;
  TPlatformStatHandling& operator=(const TPlatformStatHandling&) = delete;

  // The marketplaces that have a counter, in list order (the sale service has none).
  static constexpr TMarketPlaces PlatformStatOrder[14] = {
      mpMobile,  mpAutoScout24, mpAutobild,          mpWebMobil24, mpFahrzeugverwaltung,
      mpQuoka,   mpEbay,        mpAutoDe,            mpEbayKleinanzeigen, mpMarktDe,
      mpKalaydo, mpTruckScout24, mpWillhaben,        mpGebrauchtwagen};

  // Adds ACount (a negative count subtracts) to the marketplace's counter;
  // a marketplace without a counter is ignored. No bound or overflow check
  // beyond two's-complement wrap-around.
  void UpdateStats(TMarketPlaces AMarketplace, int32_t ACount);
  // The marketplace's count; -1 when it has no counter.
  int32_t GetStats(TMarketPlaces AMarketplace) const;
  // That counter := 0; ignored when there is none.
  void ResetMarketplace(TMarketPlaces AMarketplace);
  // Every counter := 0.
  void Reset();

  // The counter at AIndex; nullptr out of range.
  TPlatformCounter* GetItems(int AIndex) const;
  // Puts AValue at AIndex (the counter held there is freed). Out of range,
  // or without a counter, nothing changes (a counter handed over is freed).
  void SetItems(int AIndex, std::unique_ptr<TPlatformCounter> AValue);
  int Count() const { return FStats.Count(); }

  // "1:0,2:0,3:0,…,17:0": code, ":", count per counter in list order, joined by ",".
  QString AsString() const;
  QString GetAsString() const { return AsString(); }

  // Position of the first counter of the marketplace; -1 when there is none.
  int IndexOfMarketplace(TMarketPlaces AMarketplace) const;

private:
  _TObjectlist<TPlatformCounter> FStats;
};
