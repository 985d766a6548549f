#pragma once

// Offer pollers that do not poll by themselves, and the online services that
// make them (besides the row services' telephone, re-reads and pictures).
// Poll() does what a timer tick of a real poller does for its table: the
// auto-delete handler runs while AutoDelete is on. Every property write is
// counted by its name, so a test sees which ones a handler made.

#include "FakeRowServices.h"
#include "app/KTV.App.OnlineServices.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

template <class TInterface>
class TFakePollerBase : public TInterface {
public:
  void SetEnabled(bool AValue) override { Write("Enabled", AValue); }
  bool Enabled() const override { return Read("Enabled", false).toBool(); }
  void SetFullMode(bool AValue) override { Write("FullMode", AValue); }
  bool FullMode() const override { return Read("FullMode", false).toBool(); }
  void SetAutoDelete(bool AValue) override { Write("AutoDelete", AValue); }
  bool AutoDelete() const override { return Read("AutoDelete", true).toBool(); }
  void SetNoMobile(bool AValue) override { Write("NoMobile", AValue); }
  bool NoMobile() const override { return Read("NoMobile", false).toBool(); }
  void SetOnDoAutoDelete(TOnAutoDeleteEvent AHandler) override { FOnAutoDelete = std::move(AHandler); }

  // One poll's auto delete: the handler runs while AutoDelete is on.
  void Poll() {
    bool Finished = false;
    if (AutoDelete() && FOnAutoDelete) FOnAutoDelete(Finished);
  }
  // Property name -> writes.
  QHash<QString, int> Writes;

protected:
  // The properties as written; unwritten ones answer the poller's values
  // after creation.
  void Write(const char* AName, const QVariant& AValue) {
    ++Writes[QLatin1String(AName)];
    FValues.insert(QLatin1String(AName), AValue);
  }
  QVariant Read(const char* AName, const QVariant& ADefault) const {
    return FValues.value(QLatin1String(AName), ADefault);
  }

private:
  QHash<QString, QVariant> FValues;
  TOnAutoDeleteEvent FOnAutoDelete;
};

class TFakePriceRanking final : public TFakePollerBase<IPriceRankingPoller> {};

class TFakeTopOffers final : public TFakePollerBase<ITopOffersPoller> {
public:
  void SetUserLat(double AValue) override { Write("UserLat", AValue); }
  double UserLat() const override { return Read("UserLat", 0.0).toDouble(); }
  void SetUserLon(double AValue) override { Write("UserLon", AValue); }
  double UserLon() const override { return Read("UserLon", 0.0).toDouble(); }
  void SetDistance(int AValue) override { Write("Distance", AValue); }
  int Distance() const override { return Read("Distance", 100).toInt(); }
  void SetOfferorType(TOfferors AValue) override { Write("OfferorType", int(AValue)); }
  TOfferors OfferorType() const override { return TOfferors(Read("OfferorType", int(ofAll)).toInt()); }
  void SetPriceRangeType(int AValue) override { Write("PriceRangeType", AValue); }
  int PriceRangeType() const override { return Read("PriceRangeType", 0).toInt(); }
};

// The pollers it made stay readable while the data module holds them.
class TFakeOfferServices final : public TFakeRowServices {
public:
  std::unique_ptr<IPriceRankingPoller> CreatePriceRanking(IOfferTables&) override {
    auto Poller = std::make_unique<TFakePriceRanking>();
    PriceRanking = Poller.get();
    return Poller;
  }
  std::unique_ptr<ITopOffersPoller> CreateTopOffers(IOfferTables&) override {
    auto Poller = std::make_unique<TFakeTopOffers>();
    TopOffers = Poller.get();
    return Poller;
  }

  TFakePriceRanking* PriceRanking = nullptr;
  TFakeTopOffers* TopOffers = nullptr;
};
