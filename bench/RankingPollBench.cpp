// RankingPoll: a market-value list handed to the main thread, against a fake
// sink whose car list shows half of the vehicles and whose pool holds those
// same ads waiting. Measured on the main thread: the longest single call a
// poll makes there (the window stalls for that long; goal <= 16 ms) and the
// main thread's total time per poll. The second argument is the number of
// values per call: RankingChunk as the poller delivers them, 1 for one call
// per value, which shows how long the poll then keeps the worker and the
// main thread in lock-step.
//
//   varnok_bench --benchmark_filter=RankingPoll

#include "FakeOfferSinks.h"
#include "services/offers/KTV.Data.PriceRanking.h"
#include "core/KTV.Threads.Inbox.h"

#include <benchmark/benchmark.h>

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

void RankingPoll(benchmark::State& AState) {
  const int Count = int(AState.range(0));
  const int Chunk = int(AState.range(1));
  TMainThreadInbox Inbox;
  TServiceJobs Jobs(Inbox);
  auto Elements = std::make_shared<std::vector<TRankingElement>>();
  Elements->reserve(size_t(Count));
  for (int I = 1; I <= Count; ++I) Elements->push_back(TRankingElement{I, QStringLiteral("12.345"), 12345});

  using TClock = std::chrono::steady_clock;
  double LongestMs = 0, MainMs = 0;
  long long Calls = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    TFakeRankingSink Sink;
    const TDateTime Date = Now();
    for (int I = 2; I <= Count; I += 2) {
      Sink.Show(I, QStringLiteral("i%1").arg(I));
      Sink.Wait(I, Date);
    }
    TKTVPriceRanking Poller(Jobs, Sink);
    const QPointer<QObject> Self(&Poller);
    AState.ResumeTiming();

    std::atomic<bool> Done{false};
    std::thread Worker([&, Self] {
      TKTVPriceRanking::DeliverRankings(Jobs, Self, Elements, TJobToken(), Chunk);
      Done = true;
    });
    while (!Done.load()) {
      const auto T0 = TClock::now();
      const int Ran = Inbox.Drain();
      if (Ran == 0) continue;
      const double Ms = std::chrono::duration<double, std::milli>(TClock::now() - T0).count();
      // One call waits at a time: a round that ran one call measured it.
      LongestMs = std::max(LongestMs, Ms / Ran);
      MainMs += Ms;
      Calls += Ran;
    }
    Worker.join();
    Inbox.Drain();

    AState.PauseTiming();
    if (Sink.Ranked.size() != size_t(Count / 2)) AState.SkipWithError("not every waiting ad was ranked");
    AState.ResumeTiming();
  }
  const double Polls = double(AState.iterations());
  AState.counters["LongestCallMs"] = LongestMs;
  AState.counters["MainMsPerPoll"] = MainMs / Polls;
  AState.counters["CallsPerPoll"] = double(Calls) / Polls;
}

}  // namespace

BENCHMARK(RankingPoll)
    ->Name("RankingPoll")
    ->Args({10000, TKTVPriceRanking::RankingChunk})
    ->Args({100000, TKTVPriceRanking::RankingChunk})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
