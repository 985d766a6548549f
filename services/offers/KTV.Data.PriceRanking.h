#pragma once

// TKTVPriceRanking: brings market values to the car ads the dealer sees.
// Each poll fetches the market-value server's list of vehicle ids with their
// average market price and applies each value twice: to the row of the main
// car list that shows the vehicle (its price-ranking mark, once per row) and
// to the copy of the ad waiting for a value, which then moves into the
// price-ranking table. About once a minute the ads that waited 3 whole
// minutes or more without a value are dropped; every eleven whole minutes a
// poll first asks the owner to clean up its table.
//
// The rankings run on the main thread in the reply's order, in calls of at
// most RankingChunk elements, so a list of 100,000 values never stalls the
// window for long and the poll does not wait for the main thread per value.
//
// Main thread only (TServicePoller); reading the reply is a pure function.

#include "services/offers/KTV.Data.OfferSinks.h"
#include "services/offers/KTV.Services.Poller.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// One element of the market-value list.
struct TRankingElement {
  int ID = 0;          // "did"
  QString PriceText;   // "avg_price" as the row gets it (German number text)
  double Price = 0;    // "avg_price" as the waiting ad gets it
};

// The reply: a JSON array of objects {"did", "avg_price"}. "did" is read as
// a whole number; 0 or no number skips the element. "avg_price" as a text is
// a German number (0 when it is none) and goes to the row as it is; a JSON
// number is taken by its value and the row gets its German text. False when
// the body is no JSON array.
bool ReadRankingReply(const QByteArray& ABody, std::vector<TRankingElement>& AElements);

class TKTVPriceRanking final : public TServicePoller {
public:
  static constexpr int RankingChunk = 256;

  // ASink outlives the poller. Interval 20000 ms (10000 ms in full mode),
  // switched off; the first pruning is due 60 s after creation.
  TKTVPriceRanking(TServiceJobs& AJobs, IPriceRankingSink& ASink, TClock AClock = {});

  // Also sets the interval: 10000 ms in full mode, else 20000 ms.
  void SetFullMode(bool AValue) override;

  // The ranking of one element (main thread).
  void Rank(const TRankingElement& AElement);
  // From a poll's thread: ranks AElements in order on the main thread,
  // AChunk elements per call, through ASelf (a TKTVPriceRanking; nothing
  // runs once it has gone). Stops early when AToken is cancelled; what a
  // ranking throws is thrown here. A poll passes RankingChunk.
  static void DeliverRankings(TServiceJobs& AJobs, const QPointer<QObject>& ASelf,
                              std::shared_ptr<const std::vector<TRankingElement>> AElements, const TJobToken& AToken,
                              int AChunk);
  // The time of the last pruning of waiting ads.
  TDateTime LastRun() const { return FLastRun; }

protected:
  TPoll MakePoll() override;
  QString PollerName() const override { return QStringLiteral("Price ranking"); }

private:
  // After the rankings (main thread): prunes the waiting ads when more than
  // 60 s lie between now and the last pruning.
  void PruneIfDue();

  IPriceRankingSink& FSink;
  TDateTime FLastRun = 0;
};
