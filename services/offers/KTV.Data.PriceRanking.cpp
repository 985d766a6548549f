/*
 * Fetches the market-value list on a pool thread and applies it on the main thread. MakePoll
 * copies what the job needs, ReadRankingReply turns the reply into elements, and DeliverRankings
 * passes them in chunks to Rank, which talks to the sink. PruneIfDue is queued after the last
 * chunk, so an ad can still get its value from a poll before that poll drops it for age. A failed
 * request leaves the list empty and still reaches the pruning, unless the job is cancelled.
 */
#include "services/offers/KTV.Data.PriceRanking.h"

#include "core/CodeSiteLogging.h"
#include "engine/KTV.Data.Parser.h"
#include "services/KTV.Services.Config.h"
#include "services/KTV.Services.Context.h"
#include "engine/KTV.Threads.Data.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

namespace {

// 100,000 values are about 5 MB.
constexpr qint64 MaxReplyBytes = 64 * 1024 * 1024;

// Waiting ads older than this many whole minutes go.
constexpr int WaitingMinutes = 3;

// PruneIfDue needs more than this gap: at exactly 60,000 ms it still waits.
constexpr qint64 PruneGapMs = 60 * 1000;

}  // namespace

bool ReadRankingReply(const QByteArray& ABody, std::vector<TRankingElement>& AElements) {
  // With exceptions switched off, a broken body gives a discarded value instead of a throw.
  const nlohmann::json Reply = nlohmann::json::parse(ABody.constBegin(), ABody.constEnd(), nullptr, false);
  if (Reply.is_discarded() || !Reply.is_array()) return false;
  // Elements are appended, so whatever AElements already holds stays in front.
  AElements.reserve(AElements.size() + Reply.size());
  for (const nlohmann::json& Item : Reply) {
    if (!Item.is_object()) continue;
    try {
      const TItemReader R(Item);
      TRankingElement E;
      E.ID = StrToWholeDef(R.Text("did"), 0);
      if (E.ID == 0) continue;
      const auto Price = Item.find("avg_price");
      if (Price != Item.end() && Price->is_number()) {
        E.Price = Price->get<double>();
        E.PriceText = FloatToStr(E.Price, GermanFormatSettings);
      } else {
        E.PriceText = R.Text("avg_price");
        E.Price = StrToFloatDef(E.PriceText, 0, GermanFormatSettings);
      }
      AElements.push_back(std::move(E));
    } catch (const std::exception& E) {
      // An element whose members are no texts is skipped on its own.
      CodeSite.SendError(QStringLiteral("Price ranking: element skipped: %1").arg(QString::fromUtf8(E.what())));
    }
  }
  return true;
}

TKTVPriceRanking::TKTVPriceRanking(TServiceJobs& AJobs, IPriceRankingSink& ASink, TClock AClock)
    : TServicePoller(AJobs, 11, std::move(AClock)), FSink(ASink) {
  SetInterval(20000);
  FLastRun = CurrentTime() + 60.0 / 86400.0;
}

void TKTVPriceRanking::SetFullMode(bool AValue) {
  TServicePoller::SetFullMode(AValue);
  SetInterval(AValue ? 10000 : 20000);
}

void TKTVPriceRanking::Rank(const TRankingElement& AElement) {
  const bool SkipMobile = NoMobile();
  QString IntID;
  if (FSink.ShownIntID(AElement.ID, IntID)) {
    FSink.UpdatePriceRanking(IntID, AElement.PriceText, SkipMobile);
    // Comes after the update; a second value for the same id then finds no entry and leaves the
    // row alone.
    FSink.RemoveShown(AElement.ID);
  }
  if (TDataEntry* Waiting = FSink.FindWaiting(AElement.ID)) {
    // The sink still owns the ad here. Set the value before TakeWaiting, and do not use the
    // pointer once the table has taken the ad over.
    Waiting->SetRankedCosts(AElement.Price);
    // Marketplace-1 ads stay waiting under NoMobile until they are pruned.
    if (!(SkipMobile && Waiting->Marketplace == mpMobile)) FSink.AddRankingEntry(FSink.TakeWaiting(AElement.ID));
  }
}

void TKTVPriceRanking::DeliverRankings(TServiceJobs& AJobs, const QPointer<QObject>& ASelf,
                                       std::shared_ptr<const std::vector<TRankingElement>> AElements,
                                       const TJobToken& AToken, int AChunk) {
  if (!AElements) return;
  // At least 1, because a step of 0 would keep the loop from ever advancing.
  const size_t Chunk = size_t(std::max(AChunk, 1));
  for (size_t First = 0; First < AElements->size(); First += Chunk) {
    if (AToken.IsCancelled()) return;
    // 600 elements with a chunk of 256 give the ranges 0 to 255, 256 to 511 and 512 to 599.
    const size_t Last = std::min(AElements->size(), First + Chunk);
    AJobs.RunOnMain(ASelf, [ASelf, AElements, First, Last] {
      auto* Poller = static_cast<TKTVPriceRanking*>(ASelf.data());
      for (size_t I = First; I < Last; ++I) Poller->Rank((*AElements)[I]);
    });
  }
}

void TKTVPriceRanking::PruneIfDue() {
  const TDateTime Current = CurrentTime();
  if (MilliSecondsBetween(Current, FLastRun) <= PruneGapMs) return;
  // Stamped before the pruning, so if the sink throws, the next attempt waits for the full gap
  // again.
  FLastRun = Current;
  FSink.PruneWaiting(Current, WaitingMinutes);
}

TServicePoller::TPoll TKTVPriceRanking::MakePoll() {
  const QString URL = ServiceURL(QStringLiteral("marketvalue"), QStringLiteral("/fahrzeugbewertung/live_calc/json.php"));
  TKTVProxySetting Proxy;
  if (IStreamContext* Context = TServiceContext::Get()) Proxy = GetProxySettings(*Context);
  const QPointer<QObject> Self(this);
  TServiceJobs* const JobsPtr = &Jobs();

  // Captures local copies only; naming a member in here would capture this and touch the poller
  // from the pool thread.
  return [=](const TJobToken& AToken) {
    auto Elements = std::make_shared<std::vector<TRankingElement>>();
    {
      // The inner block destroys the HTTP object, and the reply body with it, before the rankings
      // are delivered.
      TKTVHTTP HTTP;
      HTTP.SetUserAgent(QStringLiteral("KTV"));
      HTTP.SetUseGZIP(false);
      HTTP.SetMaxBodyBytes(MaxReplyBytes);
      HTTP.SetAbortCheck(AToken.AbortCheck());
      ApplyProxySettings(Proxy, HTTP);
      if (!HTTP.HTTPMethod(QStringLiteral("GET"), URL, true))
        CodeSite.SendErrorThrottled(QStringLiteral("Price ranking: request failed: %1").arg(HTTP.LastErrorText()));
      else if (HTTP.ResultCode() != 200)
        CodeSite.SendError(QStringLiteral("Price ranking: status %1").arg(HTTP.ResultCode()));
      else if (!ReadRankingReply(HTTP.ResponseBytes(), *Elements))
        CodeSite.SendError(QStringLiteral("Price ranking: the reply is no JSON array"));
    }

    DeliverRankings(*JobsPtr, Self, Elements, AToken, RankingChunk);
    if (AToken.IsCancelled()) return;
    JobsPtr->RunOnMain(Self, [Self] { static_cast<TKTVPriceRanking*>(Self.data())->PruneIfDue(); });
  };
}
