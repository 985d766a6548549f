#pragma once

// TKTVTOPOffers: keeps the top-offers table filled with car ads near the
// dealer that the top-offers server announces as they appear. Each poll asks
// for everything since the time stamp of the last reply that carried items
// ("/data/?ts=<seconds>"), turns every item into a car ad, keeps those inside
// the dealer's filters (price band, offeror, distance) and hands each one to
// the table on the main thread unless the table already shows its listing.
// Every ten whole minutes a poll first asks the owner to clean up.
//
// Main thread only (TServicePoller); the item parser is a pure function.

#include "services/offers/KTV.Data.OfferSinks.h"
#include "services/offers/KTV.Services.Poller.h"

#include <nlohmann/json.hpp>

#include <iterator>
#include <memory>

// The dealer's filters, as a poll takes them.
struct TTopOfferFilters {
  int Distance = 100;  // km
  TOfferors OfferorType = ofAll;
  // Price band 0..10, any other value counts as 0; the pane's price box
  // gives its entry's band (PriceBandOfBoxEntry), not its index.
  int PriceRangeType = 0;
};

// Price bands: 0 any price (also 0); 1..9 up to 1500, 3000, 5000, 8000,
// 12000, 15000, 20000, 25000, 30000; 10 above 30000. Bounds inclusive; a
// price of 0 passes only band 0.
bool PriceInBand(double APrice, int ABand);

// The price box of the top-offers pane (cboTPPrice; its item index is what
// the settings store as TOPOffersPriceType) has ten entries, the poller
// eleven bands: the box has no "Bis 25.000 €", so its last two entries
// select the bands after that one. Entry i selects band
// TopOffersPriceBoxBands[i]:
//   0 "Preis beliebig" 0, 1 "Bis 1.500 €" 1, 2 "Bis 3.000 €" 2,
//   3 "Bis 5.000 €" 3, 4 "Bis 8.000 €" 4, 5 "Bis 12.000 €" 5,
//   6 "Bis 15.000 €" 6, 7 "Bis 20.000 €" 7, 8 "Bis 30.000 €" 9,
//   9 "Über 30.000 €" 10.
// The one table between box (or stored setting) and poller: the pane and
// the start-up both hand the poller PriceBandOfBoxEntry of the entry.
inline constexpr int TopOffersPriceBoxBands[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10};
inline constexpr int TopOffersPriceBoxEntries = int(std::size(TopOffersPriceBoxBands));
// The band of the box's entry AIndex; 0 (any price) for an index the box
// does not have (none chosen, a stored value out of range).
constexpr int PriceBandOfBoxEntry(int AIndex) {
  return AIndex >= 0 && AIndex < TopOffersPriceBoxEntries ? TopOffersPriceBoxBands[AIndex] : 0;
}

// The sum of the great-circle formula between the two positions (degrees):
// sin φ1 · sin φ2 + cos φ1 · cos φ2 · cos(λ2 − λ1). It can round a little
// above 1 for two equal positions.
double TopOfferCosineSum(double ALat1, double ALon1, double ALat2, double ALon2);
// Whole km (half to even) on a sphere of radius 6380 km; the sum clamped to
// [-1, 1], so an ad at the dealer's own position is 0 km away. Raises
// EConvertError when a position is no number.
int TopOfferDistance(double AUserLat, double AUserLon, double ALat, double ALon);

// One item of the reply as a car ad, or null when the item is rejected: an
// "id" that is no whole number, a date that does not hold numbers at its
// fixed positions, a mileage or coordinate that is no number, or an ad
// outside the filters. Every member is read as text (a missing one as "");
// prices take a JSON number by its value, a text in the user's number format.
std::unique_ptr<TKFZDataEntry> ParseTopOfferItem(const nlohmann::json& AItem, const TTopOfferFilters& AFilters,
                                                 double AUserLat, double AUserLon);

// The reply: an object with an integer "ts" and a non-empty array "items".
// False for anything else (not JSON, no "ts", no items); ATs and AItems are
// then untouched.
bool ReadTopOffersReply(const QByteArray& ABody, qint64& ATs, nlohmann::json& AItems);

class TKTVTOPOffers final : public TServicePoller {
public:
  // ASink outlives the poller. Interval 10000 ms, switched off.
  TKTVTOPOffers(TServiceJobs& AJobs, ITopOffersSink& ASink, TClock AClock = {});

  double UserLat() const { return FUserLat; }
  void SetUserLat(double AValue) { FUserLat = AValue; }
  double UserLon() const { return FUserLon; }
  void SetUserLon(double AValue) { FUserLon = AValue; }
  int Distance() const { return FFilters.Distance; }
  void SetDistance(int AValue) { FFilters.Distance = AValue; }
  TOfferors OfferorType() const { return FFilters.OfferorType; }
  void SetOfferorType(TOfferors AValue) { FFilters.OfferorType = AValue; }
  int PriceRangeType() const { return FFilters.PriceRangeType; }
  void SetPriceRangeType(int AValue) { FFilters.PriceRangeType = AValue; }

  // The "ts" of the next request: at creation the Unix seconds of ten
  // seconds before then; afterwards the "ts" of the last reply with items.
  qint64 LastRequest() const { return FLastRequest; }
  QString Version() const { return FVersion; }

  // Offers handed to the main thread per call of a poll.
  static constexpr size_t HandOverChunk = 256;

  // The hand-over of one accepted offer (main thread): dropped under
  // NoMobile for marketplace 1 and when the table shows its listing id,
  // else added to the table.
  void HandOver(std::unique_ptr<TKFZDataEntry> AEntry);

protected:
  TPoll MakePoll() override;
  QString PollerName() const override { return QStringLiteral("Top offers"); }

private:
  ITopOffersSink& FSink;
  QString FVersion = QStringLiteral("5.0.0.0");
  double FUserLat = 0;
  double FUserLon = 0;
  TTopOfferFilters FFilters;
  qint64 FLastRequest = 0;
};
