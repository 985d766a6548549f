/*
 * Gives the online-service interfaces a behaviour that needs no network: the default answers of
 * IOnlineServices and the factories of TNullOnlineServices. Create calls build a new object for
 * the caller to own, except CreatePictureFetcher, which answers null; the accessors that return a
 * reference share one static object per kind. The null objects run a result callback inside the
 * call itself, while StartRefetch posts it to the event loop. The postal-code calls of IGeocoder
 * hold real logic: they go through the virtual address calls and so work with any geocoder that
 * overrides those.
 */
#include "app/KTV.App.OnlineServices.h"

#include "services/app/KTV.App.GeocodeReply.h"

#include "services/plugins/KTV.API.Plugins.h"
#include "core/KTV.Defines.Data.Base.h"

#include <QCoreApplication>
#include <QMetaObject>

std::unique_ptr<TEMailNotifyDataset> IOnlineServices::NewMailDataset(TDataEntry& AEntry) {
  return std::make_unique<TEMailNotifyDataset>(AEntry);
}

// Unlike the mail relay and the system-report sender, no do-nothing object is made here, so a
// caller must test the pointer before it calls Fetch.
std::unique_ptr<IPictureFetcher> IOnlineServices::CreatePictureFetcher() {
  return nullptr;
}

namespace {

class TNullMailRelay final : public IMailRelay {
public:
  bool Send(const TEMailNotifyList&, const QString&, const QString&, const QString&) override { return true; }
};

}  // namespace

std::unique_ptr<IMailRelay> IOnlineServices::CreateMailRelay() {
  return std::make_unique<TNullMailRelay>();
}

namespace {

class TNullSysInfoSender final : public ISysInfoSender {
public:
  bool Send(const QString&, const QString&) override { return false; }
};

}  // namespace

std::unique_ptr<ISysInfoSender> IOnlineServices::CreateSysInfoSender() {
  return std::make_unique<TNullSysInfoSender>();
}

namespace {

// The switches of a poller, kept so that the program reads back what it set.
template <class TInterface>
class TNullPoller : public TInterface {
public:
  void SetEnabled(bool AValue) override { FEnabled = AValue; }
  bool Enabled() const override { return FEnabled; }
  void SetFullMode(bool AValue) override { FFullMode = AValue; }
  bool FullMode() const override { return FFullMode; }
  void SetAutoDelete(bool AValue) override { FAutoDelete = AValue; }
  bool AutoDelete() const override { return FAutoDelete; }
  void SetNoMobile(bool AValue) override { FNoMobile = AValue; }
  bool NoMobile() const override { return FNoMobile; }
  // Never called: the null poller does not poll.
  void SetOnDoAutoDelete(TOnAutoDeleteEvent) override {}

private:
  bool FEnabled = false;
  bool FFullMode = false;
  // Starts true, unlike its neighbours, because IPriceRankingPoller promises that state after
  // creation and a caller may read the switch before setting it.
  bool FAutoDelete = true;
  bool FNoMobile = false;
};

// Adds only the position and filter values; the shared switches come from TNullPoller, which works
// because ITopOffersPoller extends IPriceRankingPoller. Values are stored unchecked:
// SetPriceRangeType(11) reads back as 11, although the bands end at 10.
class TNullTopOffers final : public TNullPoller<ITopOffersPoller> {
public:
  void SetUserLat(double AValue) override { FUserLat = AValue; }
  double UserLat() const override { return FUserLat; }
  void SetUserLon(double AValue) override { FUserLon = AValue; }
  double UserLon() const override { return FUserLon; }
  void SetDistance(int AValue) override { FDistance = AValue; }
  int Distance() const override { return FDistance; }
  void SetOfferorType(TOfferors AValue) override { FOfferorType = AValue; }
  TOfferors OfferorType() const override { return FOfferorType; }
  void SetPriceRangeType(int AValue) override { FPriceRangeType = AValue; }
  int PriceRangeType() const override { return FPriceRangeType; }

private:
  double FUserLat = 0;
  double FUserLon = 0;
  int FDistance = 100;
  TOfferors FOfferorType = ofAll;
  int FPriceRangeType = 0;
};

class TNullPushClient final : public IPushClient {
public:
  bool SendData(const QString&) override { return true; }
};

// Never emits UpdateInfo, so code connected to that signal must not wait for it.
class TNullAccountServer final : public IAccountServer {
public:
  void SetUserVersion(const QString&, const QString&) override {}
  void SetUserLang(const QString&, const QString&) override {}
  // The caller may wait for ADone: it runs at once (nothing was sent).
  void SetUserPlatformsCount(const QString&, const QString&, std::function<void()> ADone) override {
    // Calling an empty std::function throws std::bad_function_call, hence the test here and in the
    // other callbacks below.
    if (ADone) ADone();
  }
};

// The real loader: it scans the folder and loads nothing on this system.
class TPluginLoader final : public IPluginLoader, public TKTVPluginHandling {
public:
  void LoadPluginsFromDirectoy(const QString& ADirectory, bool AWithSubDirs) override {
    // The qualified name is needed: without it the call would find this override again and recurse
    // without end.
    TKTVPluginHandling::LoadPluginsFromDirectoy(ADirectory, AWithSubDirs);
  }
};

class TNullUpdateHandler final : public IUpdateHandler {
public:
  void DoCheck() override {}
  void SetRemindMeLater(bool AValue) override { FRemindMeLater = AValue; }
  bool RemindMeLater() const override { return FRemindMeLater; }

private:
  bool FRemindMeLater = false;
};

}  // namespace

std::unique_ptr<IPriceRankingPoller> TNullOnlineServices::CreatePriceRanking(IOfferTables&) {
  return std::make_unique<TNullPoller<IPriceRankingPoller>>();
}

std::unique_ptr<ITopOffersPoller> TNullOnlineServices::CreateTopOffers(IOfferTables&) {
  return std::make_unique<TNullTopOffers>();
}

std::unique_ptr<IPushClient> TNullOnlineServices::CreatePushClient() {
  return std::make_unique<TNullPushClient>();
}

std::unique_ptr<IAccountServer> TNullOnlineServices::CreateAccountServer(TServiceJobs& /*AJobs*/) {
  return std::make_unique<TNullAccountServer>();
}

std::unique_ptr<IPluginLoader> TNullOnlineServices::CreatePluginLoader() {
  return std::make_unique<TPluginLoader>();
}

std::unique_ptr<IUpdateHandler> TNullOnlineServices::CreateUpdateHandler(TServiceJobs& /*AJobs*/) {
  return std::make_unique<TNullUpdateHandler>();
}

QString RefetchKindName(TRefetchKind AKind) {
  switch (AKind) {
    case TRefetchKind::rkMobile: return QStringLiteral("mobile.de");
    case TRefetchKind::rkAutoScout24: return QStringLiteral("AutoScout24");
    case TRefetchKind::rkQuoka: return QStringLiteral("Quoka");
    case TRefetchKind::rkWebMobil24: return QStringLiteral("WebMobil24");
  }
  // Reached only by a value outside the four kinds. The switch has no default label, so compilers
  // that check enum switches can report a newly added kind.
  return QString();
}

namespace {
class TNullTelecom final : public ITelecom {
public:
  bool MakeCall(const QString&, const TDataEntry&, int) override { return false; }
};
}  // namespace

ITelecom& IOnlineServices::Telecom() {
  // Built on the first call and kept until the program ends, so the reference outlives any
  // registry. All registries share it, which is harmless as long as the class holds no state.
  static TNullTelecom GNullTelecom;
  return GNullTelecom;
}

namespace {
class TNullNotifyServerAPI final : public INotifyServerAPI {
public:
  void GetDevices(const QString&, TNotifyDevicesCallback ACallback) override {
    // The list pointer is null here, so the receiver must look at the result type before it
    // touches the list.
    if (ACallback) ACallback(pnrtError, nullptr);
  }
  void SetUniqueCode(const QString&, const QString&, TNotifyDoneCallback ACallback) override {
    if (ACallback) ACallback(false, QString());
  }
  void Unlink(const QString&, const QString&, const QString&, TNotifyDoneCallback ACallback) override {
    if (ACallback) ACallback(false, QString());
  }
};
}  // namespace

INotifyServerAPI& IOnlineServices::NotifyServerAPI() {
  static TNullNotifyServerAPI GNullNotifyServerAPI;
  return GNullNotifyServerAPI;
}

void INumberRefetch::ReloadAS24Data(TDataEntry&) {}

void INumberRefetch::ReloadQuokaData(TDataEntry&) {}

// The ad is owned by the unnamed parameter and freed when the call ends, on both paths.
// AOnNotLoaded therefore must not refer to it.
void IOnlineServices::StartRefetch(TRefetchKind, std::unique_ptr<TDataEntry>, bool, std::function<void()> AOnNotLoaded) {
  if (!AOnNotLoaded) return;
  // Queued on the application object, so the callback runs on the main thread and never before
  // StartRefetch has returned. It needs a running event loop.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(AOnNotLoaded), Qt::QueuedConnection);
}

void IGeocoder::GetPostalCode(double ALat, double ALon,
                              std::function<void(bool ASuccess, const QString& APostalCode)> ACallback) {
  GetFromLatLon(ALat, ALon, 0, [ACallback = std::move(ACallback)](bool ASuccess, const QString& AText) {
    // On failure the text is not parsed and the code is empty. A reply without a postal code gives
    // (true, ""), a failed request (false, ""), so callers have to check both values.
    if (ACallback) ACallback(ASuccess, ASuccess ? PostalCodeFromReply(AText) : QString());
  });
}

std::pair<bool, QString> IGeocoder::GetPostalCodeSync(double ALat, double ALon) {
  const QString Text = GetFromLatLonSync(ALat, ALon, 0);
  // The blocking call has no success flag, so an empty text stands for failure: "" gives {false,
  // ""}, while any other reply counts as success even if no postal code is found in it.
  return {!Text.isEmpty(), Text.isEmpty() ? QString() : PostalCodeFromReply(Text)};
}

namespace {

class TNullGeocoder final : public IGeocoder {
public:
  void GetFromLatLon(double, double, int, std::function<void(bool, const QString&)> ACallback) override {
    // Runs before GetFromLatLon returns, and so does a GetPostalCode callback built on it; the
    // caller's state must be ready beforehand.
    if (ACallback) ACallback(false, QString());
  }
  QString GetFromLatLonSync(double, double, int) override { return {}; }
};

class TNullAddressSearch final : public IAddressSearch {
public:
  void ShowNormal(TTranslationHandling*, bool, std::function<void(const TLocationResult&)> ACallback) override {
    // A default result has Ok false, the same answer as a cancelled search; its 0/0 coordinates
    // are not a position.
    if (ACallback) ACallback(TLocationResult{});
  }
};

}  // namespace

IGeocoder& IOnlineServices::Geocoder() {
  static TNullGeocoder Null;
  return Null;
}

IAddressSearch& IOnlineServices::AddressSearch() {
  static TNullAddressSearch Null;
  return Null;
}
