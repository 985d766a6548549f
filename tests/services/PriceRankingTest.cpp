// The price-ranking poller: the request, the reply's elements, the ranking
// of one element (row mark, waiting ad into the table, once each), the
// pruning of waiting ads, the clean-up event, the chunked delivery and a
// poller that keeps polling after an error.

#include "FakeOfferSinks.h"
#include "FakeServiceServer.h"
#include "services/offers/KTV.Data.PriceRanking.h"
#include "core/KTV.ServiceConfig.h"
#include "ServiceFixture.h"

#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace {

using json = nlohmann::json;
using S = QString;

constexpr double Second = 1.0 / 86400.0;
const char* const Path = "/fahrzeugbewertung/live_calc/json.php";

class PriceRanking : public TServiceFixture {
protected:
  void SetUp() override {
    TServiceFixture::SetUp();
    // Market values are German whatever the user's locale says.
    SetDefaultFormatSettings(TFormatSettings::Create(S("en-US")));
    FJobs = std::make_unique<TServiceJobs>(Inbox());
    FStart = EncodeDateTime(2024, 5, 6, 10, 0, 0);
    FNow = FStart;
  }
  void TearDown() override {
    FPoller.reset();
    FJobs.reset();
    ResetDefaultFormatSettings();
    TServiceFixture::TearDown();
  }

  TKTVPriceRanking& Poller() {
    if (!FPoller) {
      TServiceConfig::Configure({{S("marketvalue"), FServer.Origin()}}, {});
      FPoller = std::make_unique<TKTVPriceRanking>(*FJobs, FSink, [this] { return FNow; });
      FPoller->SetInterval(20);
    }
    return *FPoller;
  }

  void SetReplies(const std::vector<std::string>& ABodies) {
    std::vector<TFakeReply> Replies;
    for (const std::string& B : ABodies) Replies.push_back(TFakeReply{200, "application/json", QByteArray::fromStdString(B)});
    FServer.SetReplies("GET", Path, std::move(Replies));
  }
  // One poll, run directly, to its end (the timer is switched on again).
  void PollOnce() {
    TKTVPriceRanking& P = Poller();
    // The poll switches the timer on at its end: it must not fire meanwhile.
    P.SetInterval(60000);
    const int Before = FServer.RequestCount();
    P.Run();
    ASSERT_TRUE(ServeEventsUntil([&] { return FJobs->RunningCount() == 0; }));
    ASSERT_EQ(FServer.RequestCount(), Before + 1);
  }

  TFakeServiceServer FServer;
  TFakeRankingSink FSink;
  std::unique_ptr<TServiceJobs> FJobs;
  std::unique_ptr<TKTVPriceRanking> FPoller;
  TDateTime FStart = 0;
  TDateTime FNow = 0;
};

TEST_F(PriceRanking, RequestAsksWithoutGzip) {
  SetReplies({"[]"});
  PollOnce();
  const TFakeRequest R = FServer.Requests().at(0);
  EXPECT_EQ(R.Target, QByteArray(Path));
  EXPECT_EQ(R.Header("User-Agent"), "KTV");
  EXPECT_FALSE(R.Header("Accept-Encoding").contains("gzip")) << R.Header("Accept-Encoding").constData();
}

TEST_F(PriceRanking, FullModeSetsTheInterval) {
  TKTVPriceRanking P(*FJobs, FSink);
  EXPECT_EQ(P.Interval(), 20000);
  EXPECT_FALSE(P.Enabled());
  EXPECT_TRUE(P.AutoDelete());
  EXPECT_FALSE(P.NoMobile());
  const std::pair<bool, int> Cases[] = {{true, 10000}, {false, 20000}, {true, 10000}};
  for (const auto& [Full, Interval] : Cases) {
    P.SetFullMode(Full);
    EXPECT_EQ(P.FullMode(), Full);
    EXPECT_EQ(P.Interval(), Interval);
  }
}

TEST_F(PriceRanking, ReplyElementsAndTheirPrices) {
  struct TCase {
    const char* Body;
    std::vector<int> IDs;
    QStringList Texts;
    std::vector<double> Prices;
  };
  const TCase Cases[] = {
      {R"([])", {}, {}, {}},
      {R"([{"did":"0","avg_price":"1"},{"did":"","avg_price":"1"},{"did":"x","avg_price":"1"},{"avg_price":"1"},{"did":"7","avg_price":"12,5"}])",
       {7}, {S("12,5")}, {12.5}},
      {R"([{"did":"8","avg_price":"12.5"}])", {8}, {S("12.5")}, {0}},
      {R"([{"did":9,"avg_price":12.5}])", {9}, {S("12,5")}, {12.5}},
      {R"([{"did":"10","avg_price":"12.345,5"}])", {10}, {S("12.345,5")}, {0}},
      {R"([{"did":"11"},3,"x",{"did":"12","avg_price":""}])", {11, 12}, {S(""), S("")}, {0, 0}},
      {R"([{"did":"1.5","avg_price":"1"},{"did":"-4","avg_price":"15000"}])", {-4}, {S("15000")}, {15000}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Body);
    std::vector<TRankingElement> E;
    ASSERT_TRUE(ReadRankingReply(QByteArray(C.Body), E));
    ASSERT_EQ(E.size(), C.IDs.size());
    for (size_t I = 0; I < E.size(); ++I) {
      EXPECT_EQ(E[I].ID, C.IDs[I]);
      EXPECT_EQ(E[I].PriceText, C.Texts[qsizetype(I)]);
      EXPECT_DOUBLE_EQ(E[I].Price, C.Prices[I]);
    }
  }
  for (const char* Bad : {"", "kein JSON", R"({"did":"7"})"}) {
    SCOPED_TRACE(Bad);
    std::vector<TRankingElement> E;
    EXPECT_FALSE(ReadRankingReply(QByteArray(Bad), E));
    EXPECT_TRUE(E.empty());
  }
}

TEST_F(PriceRanking, EmptyListChangesNothing) {
  FSink.Show(7, S("i7"));
  FSink.Wait(7, FNow);
  SetReplies({"[]"});
  PollOnce();
  EXPECT_TRUE(FSink.Asked.empty());
  EXPECT_TRUE(FSink.Marks.isEmpty());
  EXPECT_TRUE(FSink.Ranked.empty());
  EXPECT_EQ(FSink.Shown.size(), 1);
  EXPECT_EQ(FSink.Waiting.size(), 1u);
}

TEST_F(PriceRanking, ShownAndWaitingVehicleIsRankedOnceInBothPlaces) {
  FSink.Show(7, S("i7"));
  FSink.Wait(7, FNow);
  FSink.Wait(8, FNow);
  SetReplies({R"([{"did":"0","avg_price":"1"},{"did":"x","avg_price":"1"},{"did":"7","avg_price":"12.345,5"},)"
              R"({"did":"7","avg_price":"99"},{"did":"8","avg_price":13000.5}])"});
  PollOnce();
  EXPECT_EQ(FSink.Asked, (std::vector<int>{7, 7, 8}));
  // The row gets the text as sent; the second element with the same id
  // finds neither the map entry nor the waiting ad.
  EXPECT_EQ(FSink.Marks, QStringList{S("i7=12.345,5")});
  EXPECT_FALSE(FSink.Shown.contains(7));
  ASSERT_EQ(FSink.Ranked.size(), 2u);
  EXPECT_EQ(FSink.Ranked[0]->ID, 7);
  EXPECT_DOUBLE_EQ(FSink.Ranked[0]->RankedCosts(), 0);  // "12.345,5" is no German number without groups
  EXPECT_EQ(FSink.Ranked[1]->ID, 8);
  EXPECT_DOUBLE_EQ(FSink.Ranked[1]->RankedCosts(), 13000.5);
  EXPECT_TRUE(FSink.Waiting.empty());
  EXPECT_TRUE(FSink.OnMakerThread);
}

TEST_F(PriceRanking, RankingOfOneElement) {
  struct TCase {
    const char* Name;
    bool NoMobile;
    TMarketPlaces RowMarketplace;
    TMarketPlaces WaitingMarketplace;
    bool RowExists;
    QStringList Marks;
    size_t Ranked;
    size_t StillWaiting;
  };
  const TCase Cases[] = {
      {"any marketplace", false, TMarketPlaces(1), TMarketPlaces(1), true, {S("i5=12,5")}, 1, 0},
      {"NoMobile, marketplace 1", true, TMarketPlaces(1), TMarketPlaces(1), true, {}, 0, 1},
      {"NoMobile, marketplace 2", true, TMarketPlaces(2), TMarketPlaces(2), true, {S("i5=12,5")}, 1, 0},
      {"map entry without its row", false, TMarketPlaces(2), TMarketPlaces(2), false, {}, 1, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFakeRankingSink Sink;
    Sink.Show(5, S("i5"), C.RowMarketplace);
    if (!C.RowExists) Sink.Rows.clear();
    TDataEntry& Waiting = Sink.Wait(5, FNow, C.WaitingMarketplace);
    TKTVPriceRanking P(*FJobs, Sink);
    P.SetNoMobile(C.NoMobile);
    P.Rank(TRankingElement{5, S("12,5"), 12.5});
    EXPECT_EQ(Sink.Marks, C.Marks);
    // The map entry goes in any case: a row is ranked once.
    EXPECT_FALSE(Sink.Shown.contains(5));
    EXPECT_EQ(Sink.Ranked.size(), C.Ranked);
    EXPECT_EQ(Sink.Waiting.size(), C.StillWaiting);
    // The waiting ad has its market value either way.
    const TDataEntry& Valued = C.Ranked ? *Sink.Ranked[0] : Waiting;
    EXPECT_DOUBLE_EQ(Valued.RankedCosts(), 12.5);
  }
}

TEST_F(PriceRanking, JsonNumberPriceKeepsItsDecimals) {
  FSink.Show(9, S("i9"));
  FSink.Wait(9, FNow);
  SetReplies({R"([{"did":"9","avg_price":12.5}])"});
  PollOnce();
  EXPECT_EQ(FSink.Marks, QStringList{S("i9=12,5")});
  ASSERT_EQ(FSink.Ranked.size(), 1u);
  EXPECT_DOUBLE_EQ(FSink.Ranked[0]->RankedCosts(), 12.5);
}

TEST_F(PriceRanking, WaitingAdsOlderThanThreeMinutesArePruned) {
  Poller();  // created at FStart: the first pruning is due more than 60 s after FStart + 60 s
  SetReplies({"[]", "[]", R"([{"did":"1","avg_price":"5000"},{"did":"2","avg_price":"6000"}])"});

  // 100 s in: not yet due, however old the ads are.
  FNow = FStart + 100 * Second;
  FSink.Wait(1, FNow - 180 * Second);
  FSink.Wait(2, FNow - 179 * Second);
  PollOnce();
  EXPECT_EQ(FSink.PruneCalls, 0);
  EXPECT_EQ(FSink.Waiting.size(), 2u);

  // 121 s in: due. The ad of exactly 3 minutes goes, the one of 2:59 stays.
  FNow = FStart + 121 * Second;
  FSink.Waiting.clear();
  FSink.Wait(1, FNow - 180 * Second);
  FSink.Wait(2, FNow - 179 * Second);
  PollOnce();
  EXPECT_EQ(FSink.PruneCalls, 1);
  EXPECT_EQ(FSink.Waiting.count(1), 0u);
  EXPECT_EQ(FSink.Waiting.count(2), 1u);
  EXPECT_EQ(Poller().LastRun(), FNow);

  // A value for the pruned ad finds nothing; the other one is ranked. The
  // next pruning is not due yet (10 s later).
  FNow += 10 * Second;
  PollOnce();
  EXPECT_EQ(FSink.PruneCalls, 1);
  ASSERT_EQ(FSink.Ranked.size(), 1u);
  EXPECT_EQ(FSink.Ranked[0]->ID, 2);
  EXPECT_DOUBLE_EQ(FSink.Ranked[0]->RankedCosts(), 6000);
}

TEST_F(PriceRanking, PruneWaitingAdsTakesThreeWholeMinutes) {
  const TDateTime Now = FStart;
  struct TCase {
    double AgeSeconds;
    bool Pruned;
  };
  const TCase Cases[] = {{180, true}, {179.5, false}, {179, false}, {3600, true}, {0, false}, {-600, false}};
  TWaitingAds Ads;
  for (int I = 0; I < int(std::size(Cases)); ++I) {
    auto Ad = std::make_unique<TKFZDataEntry>();
    Ad->Date = Now - Cases[I].AgeSeconds * Second;
    Ads[I + 1] = std::move(Ad);
  }
  Ads[100] = std::make_unique<TKFZDataEntry>();  // no date
  EXPECT_EQ(PruneWaitingAds(Ads, Now, 3), 3);
  for (int I = 0; I < int(std::size(Cases)); ++I) {
    SCOPED_TRACE(Cases[I].AgeSeconds);
    EXPECT_EQ(Ads.count(I + 1) == 0, Cases[I].Pruned);
  }
  EXPECT_EQ(Ads.count(100), 0u);
}

TEST_F(PriceRanking, CleanUpEventAfterElevenWholeMinutes) {
  TKTVPriceRanking P(*FJobs, FSink, [this] { return FNow; });
  int Events = 0;
  P.SetOnDoAutoDelete([&](TServicePoller* ASender, bool& AFinished) {
    EXPECT_EQ(ASender, &P);
    EXPECT_FALSE(AFinished);
    ++Events;
  });
  const std::pair<int, int> Steps[] = {{600, 0}, {659, 0}, {660, 1}, {1319, 1}, {1320, 2}};
  for (const auto& [Seconds, Expected] : Steps) {
    SCOPED_TRACE(Seconds);
    FNow = FStart + Seconds * Second;
    P.Run();
    ASSERT_TRUE(ServeEventsUntil([&] { return FJobs->RunningCount() == 0; }));
    EXPECT_EQ(Events, Expected);
  }
}

TEST_F(PriceRanking, SinkThatThrowsDoesNotSilenceThePoller) {
  FSink.ThrowOnAdd = 1;
  FSink.Wait(1, FNow);
  FSink.Wait(2, FNow);
  SetReplies({R"([{"did":"1","avg_price":"5000"},{"did":"2","avg_price":"6000"}])"});
  TKTVPriceRanking& P = Poller();
  P.SetEnabled(true);
  const bool Again = ServeEventsUntil([&] { return FServer.RequestCount() >= 2; });
  P.SetEnabled(false);
  ServeEventsUntil([&] { return FJobs->RunningCount() == 0; });
  EXPECT_TRUE(Again) << "the poller fell silent after the table threw";
  // The throw ended the first walk; the next poll ranked the other ad.
  ASSERT_EQ(FSink.Ranked.size(), 1u);
  EXPECT_EQ(FSink.Ranked[0]->ID, 2);
}

TEST_F(PriceRanking, FailedRequestAndBadBodyKeepThePollerRunning) {
  FServer.SetReplies("GET", Path,
                     {TFakeReply{500, "text/plain", "kaputt"}, TFakeReply{200, "application/json", "kein JSON"},
                      TFakeReply{200, "application/json", R"({"did":"1"})"}, TFakeReply{200, "application/json", "[]"}});
  TKTVPriceRanking& P = Poller();
  P.SetEnabled(true);
  EXPECT_TRUE(ServeEventsUntil([&] { return FServer.RequestCount() >= 5; }));
  P.SetEnabled(false);
  ServeEventsUntil([&] { return FJobs->RunningCount() == 0; });
}

TEST_F(PriceRanking, RankingsRunInOrderInChunksOnTheMainThread) {
  // More than two chunks: every element one call of its own would be 600 calls.
  const int Count = 2 * TKTVPriceRanking::RankingChunk + 88;
  json Reply = json::array();
  std::vector<int> Order;
  for (int I = 0; I < Count; ++I) {
    const int ID = (I * 7919) % 100000 + 1;  // not sorted
    Order.push_back(ID);
    Reply.push_back({{"did", std::to_string(ID)}, {"avg_price", "1000"}});
    if (I % 2 == 0) {
      FSink.Show(ID, S("i%1").arg(ID));
      FSink.Wait(ID, FNow);
    }
  }
  SetReplies({Reply.dump()});
  TKTVPriceRanking& P = Poller();
  P.Run();
  // Served by hand: only the inbox, counting its calls.
  int Calls = 0;
  QElapsedTimer Clock;
  Clock.start();
  while (FJobs->RunningCount() > 0 && Clock.elapsed() < 10000) {
    Calls += Inbox().Drain();
    QThread::msleep(1);
  }
  Calls += Inbox().Drain();
  ASSERT_EQ(FJobs->RunningCount(), 0);
  EXPECT_EQ(FSink.Asked, Order);
  EXPECT_EQ(FSink.Ranked.size(), size_t((Count + 1) / 2));
  EXPECT_EQ(FSink.Marks.size(), (Count + 1) / 2);
  EXPECT_TRUE(FSink.OnMakerThread);
  // The chunks, the pruning check and the timer's restart.
  const int Chunks = (Count + TKTVPriceRanking::RankingChunk - 1) / TKTVPriceRanking::RankingChunk;
  EXPECT_EQ(Calls, Chunks + 2);
}

}  // namespace
