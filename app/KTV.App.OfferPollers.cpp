/*
 * Connects the price ranking and top offers pollers to the data module's tables. Each poller app
 * owns a sink and a poller that works on it by reference, so the sink has to be made first and
 * destroyed last. The ranking sink looks up the car list and the pool of waiting ads anew on every
 * call and treats a missing one as nothing found. The two factory methods at the end put the parts
 * together and fall back to the null services when the tables have no service jobs.
 */
#include "app/KTV.App.OfferPollers.h"

#include "app/KTV.App.ListInstances.h"
#include "app/KTV.App.OnlineServicesApp.h"
#include "components/base/KTV.DataList.Model.h"
#include "core/KTV.App.Clock.h"
#include "app/KTV.App.ListModels.h"

TDMRankingSink::TDMRankingSink(IOfferTables& ADM, TAddEntry AAddRankingEntry)
    : FDM(ADM), FAddRankingEntry(std::move(AAddRankingEntry)) {}

TKTVDataListModel* TDMRankingSink::CarList() const {
  return FDM.ListModels().List(lgVehicles, 0);
}

// Looks AID up in the car list's hash. AIntID is written only on success, so it keeps its old
// value when false is returned.
bool TDMRankingSink::ShownIntID(int AID, QString& AIntID) {
  const TKTVDataListModel* List = CarList();
  if (!List) return false;
  const auto It = List->VehicleHash().constFind(AID);
  if (It == List->VehicleHash().constEnd()) return false;
  AIntID = *It;
  return true;
}

void TDMRankingSink::UpdatePriceRanking(const QString& AIntID, const QString& APrice, bool ASkipMobile) {
  TKTVDataListModel* List = CarList();
  // A missing list and an unknown AIntID both end as a negative index, which must be caught before
  // Items() is indexed.
  const int Index = List ? List->GetNodeByIntID(AIntID) : -1;
  if (Index < 0) return;
  TKTVDataEntry* Row = List->Items()[Index]->TagObject();
  const TDataEntry* Ad = Row ? Row->CarsData() : nullptr;
  // With ASkipMobile set, a row whose ad is from mobile.de keeps its present ranking; a row
  // without car data is left alone in either case.
  if (!Ad || (ASkipMobile && Ad->Marketplace == mpMobile)) return;
  Row->UpdatePriceRanking(APrice);
}

void TDMRankingSink::RemoveShown(int AID) {
  if (TKTVDataListModel* List = CarList()) List->RemoveFromVehicleHash(AID);
}

// The pool keeps ownership: the pointer is valid only until the ad is taken or pruned, so it
// should not be stored. Use TakeWaiting to keep the ad.
TDataEntry* TDMRankingSink::FindWaiting(int AID) {
  TWaitingAds* Pool = FDM.TempVehicles();
  if (!Pool) return nullptr;
  const auto It = Pool->find(AID);
  return It == Pool->end() ? nullptr : It->second.get();
}

std::unique_ptr<TDataEntry> TDMRankingSink::TakeWaiting(int AID) {
  TWaitingAds* Pool = FDM.TempVehicles();
  if (!Pool) return nullptr;
  const auto It = Pool->find(AID);
  if (It == Pool->end()) return nullptr;
  // The ad is moved out before the erase, which destroys the pool's element and would free the ad
  // with it.
  std::unique_ptr<TDataEntry> Ad = std::move(It->second);
  Pool->erase(It);
  return Ad;
}

void TDMRankingSink::AddRankingEntry(std::unique_ptr<TDataEntry> AEntry) {
  // Without a callback the entry is not passed on and is freed on return.
  if (AEntry && FAddRankingEntry) FAddRankingEntry(std::move(AEntry));
}

int TDMRankingSink::PruneWaiting(TDateTime ANow, int AMinutes) {
  TWaitingAds* Pool = FDM.TempVehicles();
  return Pool ? PruneWaitingAds(*Pool, ANow, AMinutes) : 0;
}

TPriceRankingPollerApp::TPriceRankingPollerApp(TServiceJobs& AJobs, std::unique_ptr<IPriceRankingSink> ASink,
                                               TServicePoller::TClock AClock)
    : FSink(std::move(ASink)) {
  // The poller gets a reference to the sink, so it is made here from FSink, the member; ASink is
  // already empty after the move.
  FPoller = std::make_unique<TKTVPriceRanking>(AJobs, *FSink, std::move(AClock));
}

// The poller goes before its sink.
TPriceRankingPollerApp::~TPriceRankingPollerApp() {
  FPoller.reset();
}

TTopOffersPollerApp::TTopOffersPollerApp(TServiceJobs& AJobs, std::unique_ptr<ITopOffersSink> ASink,
                                         TServicePoller::TClock AClock)
    : FSink(std::move(ASink)) {
  FPoller = std::make_unique<TKTVTOPOffers>(AJobs, *FSink, std::move(AClock));
}

// Resetting the poller explicitly keeps FSink alive during the poller's destruction, whatever
// order the members are declared in.
TTopOffersPollerApp::~TTopOffersPollerApp() {
  FPoller.reset();
}

std::unique_ptr<IPriceRankingPoller> TOnlineServicesApp::CreatePriceRanking(IOfferTables& ATables) {
  TServiceJobs* Jobs = ATables.ServiceJobs();
  if (!Jobs) return TNullOnlineServices::CreatePriceRanking(ATables);
  // The poller goes in the data module's shut-down, before the data module.
  IOfferTables* Tables = &ATables;
  auto Sink = std::make_unique<TDMRankingSink>(
      ATables, [Tables](std::unique_ptr<TDataEntry> AEntry) { Tables->AddRankingEntry(std::move(AEntry)); });
  // The clock is passed as a function and read at each call, so the poller sees the current time
  // of the tables' clock and not the time of its creation.
  return std::make_unique<TPriceRankingPollerApp>(*Jobs, std::move(Sink), [Tables] { return Tables->Clock().Now(); });
}

bool TDMTopOffersSink::TopOffersContains(const QString& AIntID) {
  return FDM.TopOffersContains(AIntID);
}

void TDMTopOffersSink::AddTopOffersEntry(std::unique_ptr<TKFZDataEntry> AEntry) {
  FDM.AddTopOffersEntry(std::move(AEntry));
}

std::unique_ptr<ITopOffersPoller> TOnlineServicesApp::CreateTopOffers(IOfferTables& ATables) {
  TServiceJobs* Jobs = ATables.ServiceJobs();
  if (!Jobs) return TNullOnlineServices::CreateTopOffers(ATables);
  // The poller goes in the data module's shut-down, before the data module.
  IOfferTables* Tables = &ATables;
  return std::make_unique<TTopOffersPollerApp>(*Jobs, std::make_unique<TDMTopOffersSink>(ATables),
                                               [Tables] { return Tables->Clock().Now(); });
}
