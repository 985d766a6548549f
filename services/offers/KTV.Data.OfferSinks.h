#pragma once

// Where the two offer pollers deliver: the top-offers table and, for the
// price ranking, the main car list, the car ads waiting for a market value
// and the price-ranking table. The data module answers them; tests give
// fakes. Every member is called on the main thread only.

#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.SysUtils.h"

#include <QString>

#include <memory>
#include <unordered_map>

// The top-offers table.
class ITopOffersSink {
public:
  virtual ~ITopOffersSink() = default;
  // True when a row of the table already carries AIntID (exact comparison).
  // One lookup, not a scan of the rows: it runs once per offer.
  virtual bool TopOffersContains(const QString& AIntID) = 0;
  // A new row for the offer; the table takes it over.
  virtual void AddTopOffersEntry(std::unique_ptr<TKFZDataEntry> AEntry) = 0;
};

// What one market value reaches.
class IPriceRankingSink {
public:
  virtual ~IPriceRankingSink() = default;
  // The main car list's map of shown vehicles (vehicle id -> listing id):
  // false when it holds no entry for AID.
  virtual bool ShownIntID(int AID, QString& AIntID) = 0;
  // The car list's row with AIntID shows its price-ranking mark for the
  // market value APrice (German number text); with ASkipMobile a row whose
  // ad is of marketplace 1 stays as it is. One row lookup per call.
  virtual void UpdatePriceRanking(const QString& AIntID, const QString& APrice, bool ASkipMobile) = 0;
  // Removes AID from the map of shown vehicles, so a row is ranked once.
  virtual void RemoveShown(int AID) = 0;
  // The car ad waiting under the vehicle id AID, or null.
  virtual TDataEntry* FindWaiting(int AID) = 0;
  // Takes the waiting ad out (null when there is none).
  virtual std::unique_ptr<TDataEntry> TakeWaiting(int AID) = 0;
  // A new row of the price-ranking table; the table takes the ad over.
  virtual void AddRankingEntry(std::unique_ptr<TDataEntry> AEntry) = 0;
  // Removes and frees every waiting ad whose Date lies AMinutes or more
  // whole minutes before ANow; answers how many went.
  virtual int PruneWaiting(TDateTime ANow, int AMinutes) = 0;
};

// The car ads waiting for their market value, by the data server's vehicle
// id (the data module's pool; the result intake fills it).
using TWaitingAds = std::unordered_map<int, std::unique_ptr<TDataEntry>>;

// PruneWaiting's rule on such a pool: every ad whose Date lies AMinutes or
// more whole minutes before ANow goes (an ad without a date too). Answers
// how many went.
int PruneWaitingAds(TWaitingAds& AAds, TDateTime ANow, int AMinutes);
