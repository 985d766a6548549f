#pragma once

// The offer pollers as the data module holds them: TKTVPriceRanking and
// TKTVTOPOffers behind the data module's IPriceRankingPoller and
// ITopOffersPoller, each owning its sink, and the data module's own answers
// for the price ranking (TDMRankingSink): the main car list's map of shown
// vehicles and its rows, and the pool of car ads waiting for a market value;
// and for the top offers (TDMTopOffersSink) the data module's table of
// offers. The price-ranking table comes in as the sink's add function.
//
// Main thread only.

#include "app/KTV.App.OnlineServices.h"
#include "services/offers/KTV.Data.OfferSinks.h"
#include "services/offers/KTV.Data.PriceRanking.h"
#include "services/offers/KTV.Data.TOPOffers.h"

#include <functional>
#include <memory>

class TKTVDataListModel;

// The price ranking's sink on the data module: the main car list (the
// vehicles pane's car list) and TempVehicles. Without a car list (no window,
// or the window has gone) nothing is shown and nothing is marked.
class TDMRankingSink final : public IPriceRankingSink {
public:
  using TAddEntry = std::function<void(std::unique_ptr<TDataEntry>)>;

  // AAddRankingEntry: the price-ranking table's hand-over (it takes the ad
  // over); while none is given the ranked ad is freed.
  explicit TDMRankingSink(IOfferTables& ADM, TAddEntry AAddRankingEntry = {});

  bool ShownIntID(int AID, QString& AIntID) override;
  void UpdatePriceRanking(const QString& AIntID, const QString& APrice, bool ASkipMobile) override;
  void RemoveShown(int AID) override;
  TDataEntry* FindWaiting(int AID) override;
  std::unique_ptr<TDataEntry> TakeWaiting(int AID) override;
  void AddRankingEntry(std::unique_ptr<TDataEntry> AEntry) override;
  int PruneWaiting(TDateTime ANow, int AMinutes) override;

private:
  TKTVDataListModel* CarList() const;

  IOfferTables& FDM;
  TAddEntry FAddRankingEntry;
};

// The top offers' sink on the data module: its table of offers.
class TDMTopOffersSink final : public ITopOffersSink {
public:
  explicit TDMTopOffersSink(IOfferTables& ADM) : FDM(ADM) {}

  bool TopOffersContains(const QString& AIntID) override;
  void AddTopOffersEntry(std::unique_ptr<TKFZDataEntry> AEntry) override;

private:
  IOfferTables& FDM;
};

// The members both interfaces share, forwarded to the poller.
template <class TInterface, class TPoller>
class TOfferPollerApp : public TInterface {
public:
  TPoller& Poller() { return *FPoller; }

  void SetEnabled(bool AValue) override { FPoller->SetEnabled(AValue); }
  bool Enabled() const override { return FPoller->Enabled(); }
  void SetFullMode(bool AValue) override { FPoller->SetFullMode(AValue); }
  bool FullMode() const override { return FPoller->FullMode(); }
  void SetAutoDelete(bool AValue) override { FPoller->SetAutoDelete(AValue); }
  bool AutoDelete() const override { return FPoller->AutoDelete(); }
  void SetNoMobile(bool AValue) override { FPoller->SetNoMobile(AValue); }
  bool NoMobile() const override { return FPoller->NoMobile(); }
  void SetOnDoAutoDelete(TOnAutoDeleteEvent AHandler) override {
    if (!AHandler) {
      FPoller->SetOnDoAutoDelete({});
      return;
    }
    FPoller->SetOnDoAutoDelete([Handler = std::move(AHandler)](TServicePoller*, bool& AFinished) { Handler(AFinished); });
  }

protected:
  std::unique_ptr<TPoller> FPoller;
};

class TPriceRankingPollerApp final : public TOfferPollerApp<IPriceRankingPoller, TKTVPriceRanking> {
public:
  // AJobs outlives the object, or the poller is switched off before it goes.
  TPriceRankingPollerApp(TServiceJobs& AJobs, std::unique_ptr<IPriceRankingSink> ASink,
                         TServicePoller::TClock AClock = {});
  ~TPriceRankingPollerApp() override;

private:
  std::unique_ptr<IPriceRankingSink> FSink;
};

class TTopOffersPollerApp final : public TOfferPollerApp<ITopOffersPoller, TKTVTOPOffers> {
public:
  TTopOffersPollerApp(TServiceJobs& AJobs, std::unique_ptr<ITopOffersSink> ASink, TServicePoller::TClock AClock = {});
  ~TTopOffersPollerApp() override;

  void SetUserLat(double AValue) override { FPoller->SetUserLat(AValue); }
  double UserLat() const override { return FPoller->UserLat(); }
  void SetUserLon(double AValue) override { FPoller->SetUserLon(AValue); }
  double UserLon() const override { return FPoller->UserLon(); }
  void SetDistance(int AValue) override { FPoller->SetDistance(AValue); }
  int Distance() const override { return FPoller->Distance(); }
  void SetOfferorType(TOfferors AValue) override { FPoller->SetOfferorType(AValue); }
  TOfferors OfferorType() const override { return FPoller->OfferorType(); }
  void SetPriceRangeType(int AValue) override { FPoller->SetPriceRangeType(AValue); }
  int PriceRangeType() const override { return FPoller->PriceRangeType(); }

private:
  std::unique_ptr<ITopOffersSink> FSink;
};
