#pragma once

// IOnlineServices: the one registry of the online-service objects the data
// module owns (pollers, push client, account server, plug-in loader, update
// check). Each object is reached through an interface with only the members
// the program uses so far; the services' own implementations replace
// TNullOnlineServices when they exist, and each feature that needs another
// member adds it here. The dialogs reach these objects through the data
// module, never by making their own.
//
// Main thread only, unless a member says otherwise.

#include "core/KTV.Defines.h"
#include "core/KTV.Utils.Misc.Process.h"

#include "services/notify/KTV.Defines.Notify.EMail.h"
#include "services/notify/KTV.Net.Notify.App.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class IClock;
class TDataEntry;
class TListModels;
class TServiceJobs;

// Called by a poller when its rows may be trimmed; the handler sets
// AFinished when it is done.
using TOnAutoDeleteEvent = std::function<void(bool& AFinished)>;

// Rates the car ads waiting in the data module against market values.
class IPriceRankingPoller {
public:
  virtual ~IPriceRankingPoller() = default;
  // Switches the poll timer; set false before the poller is freed.
  virtual void SetEnabled(bool AValue) = 0;
  virtual bool Enabled() const = 0;
  // True: a poll every 10000 ms, else every 20000 ms.
  virtual void SetFullMode(bool AValue) = 0;
  virtual bool FullMode() const = 0;
  // True after creation.
  virtual void SetAutoDelete(bool AValue) = 0;
  virtual bool AutoDelete() const = 0;
  virtual void SetNoMobile(bool AValue) = 0;
  virtual bool NoMobile() const = 0;
  virtual void SetOnDoAutoDelete(TOnAutoDeleteEvent AHandler) = 0;
};

// The bargains near the dealer.
class ITopOffersPoller : public IPriceRankingPoller {
public:
  // The dealer's position (degrees).
  virtual void SetUserLat(double AValue) = 0;
  virtual double UserLat() const = 0;
  virtual void SetUserLon(double AValue) = 0;
  virtual double UserLon() const = 0;
  // Kilometres around the position; 100 after creation.
  virtual void SetDistance(int AValue) = 0;
  virtual int Distance() const = 0;
  // ofAll after creation.
  virtual void SetOfferorType(TOfferors AValue) = 0;
  virtual TOfferors OfferorType() const = 0;
  // Price band 0 (any) … 10 (KTV.Data.TOPOffers: PriceInBand); 0 after
  // creation. The pane's price box and the stored TOPOffersPriceType hold
  // the box's entry, whose band is PriceBandOfBoxEntry.
  virtual void SetPriceRangeType(int AValue) = 0;
  virtual int PriceRangeType() const = 0;
};

// Sends push bodies to the companion app's server.
// What the offer pollers take from the data module: its job registry and
// clock, the vehicle lists (the ranking marks the shown car ads), the car ads
// waiting for their ranking, and the two tables the pollers fill.
class IOfferTables {
public:
  virtual ~IOfferTables() = default;
  virtual TServiceJobs* ServiceJobs() const = 0;
  virtual IClock& Clock() const = 0;
  virtual TListModels& ListModels() const = 0;
  virtual std::unordered_map<int, std::unique_ptr<TDataEntry>>* TempVehicles() const = 0;
  // The price-ranking table takes a ranked car ad over (any other is freed).
  virtual void AddRankingEntry(std::unique_ptr<TDataEntry> AEntry) = 0;
  // The top-offers table: a row with the listing id, and a new first row.
  virtual bool TopOffersContains(const QString& AIntID) const = 0;
  virtual void AddTopOffersEntry(std::unique_ptr<TDataEntry> AEntry) = 0;
};

class IPushClient {
public:
  virtual ~IPushClient() = default;
  // Blocks: call it from a background task. True when the server took it.
  virtual bool SendData(const QString& ABody) = 0;
};

// Sends the e-mail blocks of new matches to the mail relay as one digest.
class IMailRelay {
public:
  virtual ~IMailRelay() = default;
  // Blocks: call it from a background task, one call at a time. ABatch is
  // in queue order (oldest first) and is only read. APassword goes to the
  // relay and nowhere else (never into a log). True when the relay took the
  // request.
  virtual bool Send(const TEMailNotifyList& ABatch, const QString& AReciever, const QString& AUserName,
                    const QString& APassword) = 0;
};

// Sends the system report to support through the mail relay.
class ISysInfoSender {
public:
  virtual ~ISysInfoSender() = default;
  // Blocks: call it from a background task. True only when the relay
  // answered that it took the report; an empty AReport is not sent (false).
  virtual bool Send(const QString& AUserName, const QString& AReport) = 0;
};

// The account server: reports of the running program, and the version it
// publishes (UpdateInfo; "2211" stands for an unreadable answer).
class IAccountServer : public QObject {
  Q_OBJECT
public:
  // Each sends one command when both texts are non-empty and returns at once.
  virtual void SetUserVersion(const QString& AUser, const QString& AVersion) = 0;
  virtual void SetUserLang(const QString& AUser, const QString& ALang) = 0;
  // ADone (may be empty) runs on the main thread once the report is through
  // or has failed.
  virtual void SetUserPlatformsCount(const QString& AUser, const QString& AText, std::function<void()> ADone) = 0;

signals:
  void UpdateInfo(const QString& AVersion);
};

// Finds plug-in libraries; loads none on this system.
class IPluginLoader {
public:
  virtual ~IPluginLoader() = default;
  virtual void LoadPluginsFromDirectoy(const QString& ADirectory, bool AWithSubDirs) = 0;
};

// Looks for a newer program version.
class IUpdateHandler : public QObject {
  Q_OBJECT
public:
  // At most every 30 minutes, and not while a reminder is pending.
  virtual void DoCheck() = 0;
  virtual void SetRemindMeLater(bool AValue) = 0;
  virtual bool RemindMeLater() const = 0;

signals:
  void UpdateFound(const TUpdateInfo& AInfo);
};

// Downloads the thumbnail of a new ad. Any thread: it blocks (the
// connection set-up at most 7000 ms) and runs in tasks of the background
// pool, several at once.
class IPictureFetcher {
public:
  virtual ~IPictureFetcher() = default;
  // The thumbnail's JPEG bytes; empty when the download failed. AIsDark: the dark
  // appearance is on; AProxy: the proxy of the settings when the task was queued.
  virtual QByteArray Fetch(const QString& AURL, bool AIsDark, const TKTVProxySetting& AProxy) = 0;
};

// Places a telephone call through the dealer's telephone application or the
// companion dial app. AProfileIndex -1: the default dial profile. False or
// an exception: the call failed (the caller logs it).
class ITelecom {
public:
  virtual ~ITelecom() = default;
  virtual bool MakeCall(const QString& ANumber, const TDataEntry& AEntry, int AProfileIndex) = 0;
};

// The marketplaces whose ad pages are read again for the seller's numbers.
enum class TRefetchKind { rkMobile, rkAutoScout24, rkQuoka, rkWebMobil24 };

// "mobile.de", "AutoScout24", "Quoka", "WebMobil24": for logs and tests.
QString RefetchKindName(TRefetchKind AKind);

// Re-reads one ad's page for its telephone numbers. StartRefetch returns at
// once; the page is read off the main thread. When numbers were found the
// data module's UMNUMBER_RELOADED (AIsDirectCall: UMNUMBER_RELOADED_DIRECTCALL)
// gets them on the main thread; otherwise AOnNotLoaded runs there. AEntry is
// a copy the caller made on the main thread; the re-fetch owns it.
class INumberRefetch {
public:
  virtual ~INumberRefetch() = default;
  virtual void StartRefetch(TRefetchKind AKind, std::unique_ptr<TDataEntry> AEntry, bool AIsDirectCall,
                            std::function<void()> AOnNotLoaded) = 0;
  // Re-read the ad's AutoScout24 or Quoka page on the calling thread and
  // fill its telephone numbers and description in place ("(0)" taken out
  // of every number); nothing changes when the page cannot be read. They
  // block: call them on a worker, with a copy made on the main thread,
  // never with an ad a list owns. Until the marketplace pages are read:
  // nothing changes.
  virtual void ReloadAS24Data(TDataEntry& AEntry);
  virtual void ReloadQuokaData(TDataEntry& AEntry);
};

// The answer of a device-list request of the push server.
using TPushNotifyResultType = TKTVNotifyResultType;

// The phones linked to the dealer's push stream.
using TKTVNotifyDeviceList = std::vector<TKTVNotifyDevice>;

using TNotifyDevicesCallback = std::function<void(TPushNotifyResultType, std::unique_ptr<TKTVNotifyDeviceList>)>;
// AOk, and the server's text (may be empty).
using TNotifyDoneCallback = std::function<void(bool, const QString&)>;

// The push server's account calls for the companion app. Main thread. Each
// returns at once: a request runs in the background and its callback comes
// later on the main thread; an answer given without a request may come
// inside the call. A caller that may be gone by then guards itself
// (QPointer).
class INotifyServerAPI {
public:
  virtual ~INotifyServerAPI() = default;
  // The devices linked to AUser: pnrtOk with a list of at least one device
  // (owned by the receiver), pnrtOk without a list when none is linked,
  // pnrtNotFound when the request failed, pnrtError for an empty user name.
  virtual void GetDevices(const QString& AUser, TNotifyDevicesCallback ACallback) = 0;
  // Registers ACode for AUser. An empty user or code answers false without
  // a request.
  virtual void SetUniqueCode(const QString& AUser, const QString& ACode, TNotifyDoneCallback ACallback) = 0;
  // Unlinks every device of AOldCode and registers ANewCode. An empty text
  // answers false without a request.
  virtual void Unlink(const QString& AUser, const QString& AOldCode, const QString& ANewCode,
                      TNotifyDoneCallback ACallback) = 0;
};

class TTranslationHandling;

// Reverse geocoding: the address of a position as the geocoding service's
// JSON text (read with PostalCodeFromReply).
class IGeocoder {
public:
  virtual ~IGeocoder() = default;
  // Asks in the background after ADelayMs; ACallback runs once on the main
  // thread with success and the reply text ("" on failure). The caller
  // guards its own lifetime inside ACallback.
  virtual void GetFromLatLon(double ALat, double ALon, int ADelayMs,
                             std::function<void(bool ASuccess, const QString& AText)> ACallback) = 0;
  // Blocks (request time-outs included): call it on a worker. Any thread.
  // The reply text, "" on failure.
  virtual QString GetFromLatLonSync(double ALat, double ALon, int ADelayMs) = 0;
  // The postal code of the position (as PostalCodeFromReply reads the
  // reply; "" when it names none). GetPostalCode as GetFromLatLon without
  // a delay: ACallback(ASuccess, APostalCode) once on the main thread;
  // GetPostalCodeSync blocks (any thread) and answers (success, postal
  // code). These read the text of the calls above; the data module's
  // geocoder reads the reply on the job that made the request instead, so
  // that the main thread parses nothing.
  virtual void GetPostalCode(double ALat, double ALon,
                             std::function<void(bool ASuccess, const QString& APostalCode)> ACallback);
  virtual std::pair<bool, QString> GetPostalCodeSync(double ALat, double ALon);
};

// The answer of the address search: Ok False and zero coordinates when the
// dealer cancelled.
struct TLocationResult {
  bool Ok = false;
  double Lat = 0;
  double Lon = 0;
};

// The address-search form, in which the dealer finds his position by
// address.
class IAddressSearch {
public:
  virtual ~IAddressSearch() = default;
  // Opens the form window-modal and returns at once; ACallback runs once on
  // the main thread when it is finished. AFromStart: asked from the
  // postal-code dialog at the program's start.
  virtual void ShowNormal(TTranslationHandling* ATranslation, bool AFromStart,
                          std::function<void(const TLocationResult& AResult)> ACallback) = 0;
};

class IOnlineServices : public INumberRefetch {
public:
  virtual ~IOnlineServices() = default;
  // The e-mail block of one listed ad (a new object, owned by the caller).
  // Building it normalises the ad's stored address (URL()).
  virtual std::unique_ptr<TEMailNotifyDataset> NewMailDataset(TDataEntry& AEntry);
  // Until the download exists: null, and no picture is fetched.
  virtual std::unique_ptr<IPictureFetcher> CreatePictureFetcher();
  // A new object, owned by the caller. Until the relay client exists: one
  // that sends nothing and answers True, so that nothing piles up.
  virtual std::unique_ptr<IMailRelay> CreateMailRelay();
  // A new object, owned by the caller; any thread. Until the relay client
  // exists: one that sends nothing and answers false.
  virtual std::unique_ptr<ISysInfoSender> CreateSysInfoSender();
  // Each call makes a new object, owned by the caller. The pollers fill
  // ATables, which outlives them.
  virtual std::unique_ptr<IPriceRankingPoller> CreatePriceRanking(IOfferTables& ATables) = 0;
  virtual std::unique_ptr<ITopOffersPoller> CreateTopOffers(IOfferTables& ATables) = 0;
  virtual std::unique_ptr<IPushClient> CreatePushClient() = 0;
  // The account server and the update check run their requests on AJobs,
  // the data module's job registry, which outlives them.
  virtual std::unique_ptr<IAccountServer> CreateAccountServer(TServiceJobs& AJobs) = 0;
  virtual std::unique_ptr<IPluginLoader> CreatePluginLoader() = 0;
  virtual std::unique_ptr<IUpdateHandler> CreateUpdateHandler(TServiceJobs& AJobs) = 0;
  // The telephone. Until it exists: every call fails.
  virtual ITelecom& Telecom();
  // The companion app's device calls. Until the push client exists: every
  // call answers pnrtError, respectively false, at once.
  virtual INotifyServerAPI& NotifyServerAPI();
  // Until they exist: the geocoder fails at once (the callback with false
  // and "", the blocking call ""), the address search calls back at once
  // with Ok False.
  virtual IGeocoder& Geocoder();
  virtual IAddressSearch& AddressSearch();
  // Until it exists: AOnNotLoaded on the next turn of the event loop, so
  // that direct calls come back on.
  void StartRefetch(TRefetchKind AKind, std::unique_ptr<TDataEntry> AEntry, bool AIsDirectCall,
                    std::function<void()> AOnNotLoaded) override;
};

// Objects that keep their switches and do nothing: no timer, no request, no
// callback. A member whose caller waits for an answer answers failure at
// once, except the senders of the e-mail and push queues: they answer
// success, so that the queues do not grow while no client exists. The plug-in loader is the real TKTVPluginHandling, which loads
// nothing on this system.
class TNullOnlineServices : public IOnlineServices {
public:
  std::unique_ptr<IPriceRankingPoller> CreatePriceRanking(IOfferTables& ATables) override;
  std::unique_ptr<ITopOffersPoller> CreateTopOffers(IOfferTables& ATables) override;
  std::unique_ptr<IPushClient> CreatePushClient() override;
  std::unique_ptr<IAccountServer> CreateAccountServer(TServiceJobs& AJobs) override;
  std::unique_ptr<IPluginLoader> CreatePluginLoader() override;
  std::unique_ptr<IUpdateHandler> CreateUpdateHandler(TServiceJobs& AJobs) override;
};
