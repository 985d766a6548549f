#pragma once

// Stand-ins for the tables and lists the offer pollers deliver to: they keep
// what they were handed, answer from what the test put in, and can be told
// to throw. The waiting ads are pruned by the program's own rule
// (PruneWaitingAds). Main thread only, like the real ones; each records the
// thread it was called on, so a test can see that no call came from a pool.

#include "services/offers/KTV.Data.OfferSinks.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

class TFakeTopOffersSink final : public ITopOffersSink {
public:
  bool TopOffersContains(const QString& AIntID) override;
  // Keeps the ad and its listing id; throws while ThrowOnAdd > 0 (counting down).
  void AddTopOffersEntry(std::unique_ptr<TKFZDataEntry> AEntry) override;

  std::vector<std::unique_ptr<TKFZDataEntry>> Added;
  QSet<QString> IntIDs;
  int ThrowOnAdd = 0;
  int ContainsCalls = 0;
  // False once a call came from another thread than the one that made the sink.
  bool OnMakerThread = true;

private:
  void NoteThread();
  const std::thread::id FMaker = std::this_thread::get_id();
};

class TFakeRankingSink final : public IPriceRankingSink {
public:
  // A row of the main car list: shown under vehicle id AID with listing
  // id AIntID, of marketplace AMarketplace.
  void Show(int AID, const QString& AIntID, TMarketPlaces AMarketplace = TMarketPlaces(2));
  // An ad waiting under AID (a car ad with that ID, AMarketplace and ADate).
  TDataEntry& Wait(int AID, TDateTime ADate, TMarketPlaces AMarketplace = TMarketPlaces(2));

  bool ShownIntID(int AID, QString& AIntID) override;
  void UpdatePriceRanking(const QString& AIntID, const QString& APrice, bool ASkipMobile) override;
  void RemoveShown(int AID) override;
  TDataEntry* FindWaiting(int AID) override;
  std::unique_ptr<TDataEntry> TakeWaiting(int AID) override;
  // Keeps the ad; throws while ThrowOnAdd > 0 (counting down).
  void AddRankingEntry(std::unique_ptr<TDataEntry> AEntry) override;
  int PruneWaiting(TDateTime ANow, int AMinutes) override;

  // Vehicle id -> listing id (the car list's map of shown vehicles).
  QHash<int, QString> Shown;
  // Listing id -> marketplace of the row.
  QHash<QString, TMarketPlaces> Rows;
  TWaitingAds Waiting;
  // "<IntID>=<price text>" per row mark, in order.
  QStringList Marks;
  std::vector<std::unique_ptr<TDataEntry>> Ranked;
  // The vehicle ids asked for by ShownIntID, in order (one per ranked element).
  std::vector<int> Asked;
  int ThrowOnAdd = 0;
  int PruneCalls = 0;
  bool OnMakerThread = true;

private:
  void NoteThread();
  const std::thread::id FMaker = std::this_thread::get_id();
};
