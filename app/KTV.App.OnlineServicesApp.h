#pragma once

// TOnlineServicesApp: the registry of online-service objects that the
// program hands to the data module (main.cpp). Every member answers the null
// object of TNullOnlineServices until its service is built; the service then
// comes in here as an override of that member, through a thin adapter in
// app/ where the shape of the data module's interface differs from the
// service's class.
//
// Adapters deliver their results to the main thread through
// TServiceJobs::RunOnMain / PostToMain with Context() as the context object:
// it lives exactly as long as this registry, so a result that arrives after
// the registry has gone is dropped instead of reaching freed objects. The
// callers guard their own lifetime the same way.
//
// Main thread only. Outlives the data module that uses it.

#include "app/KTV.App.AccountServer.h"
#include "app/KTV.App.NumberRefetch.h"
#include "app/KTV.App.Geocoder.h"
#include "app/KTV.App.NotifyServer.h"
#include "app/KTV.App.OnlineServices.h"
#include "app/KTV.App.Telecom.h"

#include <QObject>

class TOnlineServicesApp final : public TNullOnlineServices {
public:
  TOnlineServicesApp() = default;
  TOnlineServicesApp(const TOnlineServicesApp&) = delete;
  TOnlineServicesApp& operator=(const TOnlineServicesApp&) = delete;

  // TUpdateHandlerApp on the data module's jobs (KTV.App.UpdateHandler).
  std::unique_ptr<IUpdateHandler> CreateUpdateHandler(TServiceJobs& AJobs) override;

  // The context object of the adapters' main-thread deliveries.
  QObject* Context() { return &FContext; }

  // TKTVPriceRanking on the data module's jobs, clock and TDMRankingSink
  // (KTV.App.OfferPollers). Called while DMMain() is being built.
  std::unique_ptr<IPriceRankingPoller> CreatePriceRanking(IOfferTables& ATables) override;
  // TKTVTOPOffers on the same, delivering to the data module's top-offers
  // table (TDMTopOffersSink).
  std::unique_ptr<ITopOffersPoller> CreateTopOffers(IOfferTables& ATables) override;

  // The account-server client on the data module's jobs.
  std::unique_ptr<IAccountServer> CreateAccountServer(TServiceJobs& AJobs) override {
    return std::make_unique<TAccountServer>(AJobs);
  }

  // TTelecomHandling per call, companion-app dials on the data module's jobs
  // (KTV.App.Telecom).
  ITelecom& Telecom() override { return FTelecom; }

  // The e-mail digest, the system report and the thumbnails on the jobs of
  // KTV.Threads.Misc (KTV.App.MiscJobs).
  std::unique_ptr<IMailRelay> CreateMailRelay() override;
  std::unique_ptr<ISysInfoSender> CreateSysInfoSender() override;
  std::unique_ptr<IPictureFetcher> CreatePictureFetcher() override;

  // The re-reads of single ads on the data module's jobs
  // (KTV.App.NumberRefetch).
  void StartRefetch(TRefetchKind AKind, std::unique_ptr<TDataEntry> AEntry, bool AIsDirectCall,
                    std::function<void()> AOnNotLoaded) override;
  void ReloadAS24Data(TDataEntry& AEntry) override { FNumberRefetch.ReloadAS24Data(AEntry); }
  void ReloadQuokaData(TDataEntry& AEntry) override { FNumberRefetch.ReloadQuokaData(AEntry); }
  // Geocoding through TKTVGoogleMapsGeolocation (KTV.App.Geocoder).
  IGeocoder& Geocoder() override { return FGeocoder; }
  // The location form, installed by the program's start (the form lives in
  // the widget library); until then the null search.
  IAddressSearch& AddressSearch() override {
    return FAddressSearch ? *FAddressSearch : TNullOnlineServices::AddressSearch();
  }
  void SetAddressSearch(IAddressSearch* ASearch) { FAddressSearch = ASearch; }
  // The push queue's sender and the settings dialog's device calls on the
  // push server (KTV.App.NotifyServer), on the data module's jobs.
  std::unique_ptr<IPushClient> CreatePushClient() override;
  INotifyServerAPI& NotifyServerAPI() override { return FNotifyServerAPI; }

private:
  QObject FContext;
  TTelecomApp FTelecom{FContext, &TNotifyServerAPIApp::DataModuleJobs};
  TNumberRefetchApp FNumberRefetch{FContext};
  TGeocoderApp FGeocoder{FContext};
  IAddressSearch* FAddressSearch = nullptr;
  TNotifyServerAPIApp FNotifyServerAPI{FContext, &TNotifyServerAPIApp::DataModuleJobs};
};
