#pragma once

// IWindowContext: what the main window's panes, forms, frames and dialogs
// may reach below them. They include this small header instead of the data
// module's: the services as their own narrow types and the few requests only
// the data module decides (the browser's pause, an ad's page, the guard
// around window callbacks). The data module implements it; WindowContext()
// answers it while the data module exists (null before and after, as
// DMMain() does), so the window's entry points find it without a pointer
// handed through every constructor.

#include <QString>

#include <exception>
#include <functional>

class IClock;
class ISearchEntriesUpdater;
class TAlerts;
class TKFZDataEntry;
class TKFZSearchEntry;
class TListModels;
class TMainLayoutRules;
class TNotifyQueues;
class TOwnPosition;
class TParkingCheck;
class TRankedVehiclesModel;
class TResultIntake;
class TSessionState;
class TStreamStatistics;
class TUpdateFlow;
class TVehicleCounterMenu;
template <typename T>
class _TObjectlist;
class IDialogs;
class INotifier;
class IOnlineServices;
class IPluginLoader;
class IPriceRankingPoller;
class ITopOffersPoller;
class TDataEntry;
class TDBHandling;
class TKTVBGWorker;
class TKTVBrowserHistory;
class TKTVFileCache;
class TMainThreadInbox;
class TProperties;
class TPropertiesHandling;
class TServiceJobs;
class TTranslationHandling;
struct TKTVProxySetting;

class IWindowContext {
public:
  virtual ~IWindowContext() = default;

  // ---- services (null where the program has none, e.g. Dialogs in tests)
  virtual IDialogs* Dialogs() const = 0;
  virtual QString GetMSG(int ANumber) const = 0;
  virtual IClock& Clock() const = 0;
  virtual TMainThreadInbox* Inbox() const = 0;
  virtual TKTVBGWorker* BackgroundWorker() const = 0;
  virtual TServiceJobs* ServiceJobs() const = 0;
  virtual IOnlineServices& OnlineServices() const = 0;
  virtual TDBHandling* DBHandling() const = 0;
  virtual const TProperties& CurrentProperties() const = 0;
  virtual TProperties& CurrentPropertiesRef() = 0;
  virtual TPropertiesHandling* PropertiesHandling() const = 0;
  virtual TTranslationHandling* TranslationHandling() const = 0;
  virtual TKTVFileCache* FileCache() const = 0;
  virtual TKTVBrowserHistory* BrowserHistory() const = 0;
  virtual IPluginLoader* PlgHandling() const = 0;
  virtual INotifier* NotificationCenter() const = 0;
  virtual ITopOffersPoller* TOPOffers() const = 0;
  virtual IPriceRankingPoller* PriceRanking() const = 0;
  virtual TKTVProxySetting ProxySettings() const = 0;
  // Whether the machine has working IPv6: the cached answer, never waits.
  virtual bool HasIPv6() const = 0;

  // ---- requests the data module decides
  virtual bool IsDarkMode() const = 0;
  virtual void BrowserToBlank(bool APause) = 0;
  virtual void DoRestore() = 0;
  virtual void ShowCarDetails(TDataEntry& AEntry) = 0;
  virtual QString GetURL(const TDataEntry& AEntry, const QString& AURL) const = 0;
  virtual void ReloadProperties() = 0;
  virtual void AppException(const std::exception& E) = 0;
  virtual void RunGuarded(const std::function<void()>& AFn) = 0;
  // The program is ending: list work that would be thrown away is skipped.
  virtual bool Terminating() const = 0;
  // The global Escape (queued to the main thread, then the window's).
  virtual void GlobalEsc() = 0;

  // ---- the data module's parts
  virtual TSessionState& Session() = 0;
  virtual const TSessionState& Session() const = 0;
  virtual const TStreamStatistics& Statistics() const = 0;
  virtual TListModels& ListModels() const = 0;
  virtual TMainLayoutRules& LayoutRules() const = 0;
  virtual TOwnPosition& OwnPosition() const = 0;
  virtual TUpdateFlow& UpdateFlow() const = 0;
  virtual TNotifyQueues* NotifyQueues() const = 0;
  virtual TAlerts& AlertsHandling() const = 0;
  virtual TResultIntake* Intake() const = 0;
  virtual TVehicleCounterMenu* VehicleCounterMenu() const = 0;
  virtual TRankedVehiclesModel& RankedCars() const = 0;
  virtual TRankedVehiclesModel& TopOffersCars() const = 0;
  virtual ISearchEntriesUpdater* SearchEntriesUpdater() const = 0;
  // The parking place's check of its parked ads (made at its first use).
  virtual TParkingCheck* ParkingCheck() = 0;
  // The search the parallel-search form edits, and its hits shown.
  virtual TKFZSearchEntry* LastParallelSearch() const = 0;
  virtual void ShowAssetSearch(const _TObjectlist<TKFZDataEntry>& AHits) = 0;
  // The lists' picture caches.
  virtual void ClearCaches(bool AOnlyCurType, bool AOnlyVisible, bool AIgnoreCur) = 0;
  virtual void SetCachesRange() = 0;
};

// The data module as the window reaches it; null before it is made and after
// it is freed.
IWindowContext* WindowContext();
