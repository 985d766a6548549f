// Matching throughput: reply bytes to parsed JSON, (item × search) pairs per
// second of every type's filter on prepared and unprepared searches, and a
// whole car reply from body bytes to the batch ready for hand-over.
//
// The walk's 10 ms pauses are switched off here (the running program keeps
// them). The car filter's pool size comes from VARNOK_FILTER_THREADS (default:
// the machine's; 0: no helpers); FilterThroughput runs it with a pool of one.

#include "SyntheticStream.h"

#include "engine/KTV.Data.Filter.Prepared.h"
#include "engine/KTV.Data.Parser.h"
#include "engine/KTV.Data.Reply.h"
#include "engine/KTV.Data.Searches.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "core/KTV.Threads.Inbox.h"

#include <benchmark/benchmark.h>

#include <QThread>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class TNoOpReceiver : public IStreamReceiver {
public:
  void UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify> CountNotify) override { Filtered += CountNotify->Filtered; }
  void UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList) override { Ads += ADataList.Count(); }
  void UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry>) override {}
  long long Filtered = 0;
  long long Ads = 0;
};

// The engine reads VARNOK_FILTER_THREADS itself (0: no helpers); a
// benchmark that changed the pool goes back to that.
void PoolFromEnvironment() {
  SetFilterPoolSize(FilterPoolSizeFromText(qEnvironmentVariable("VARNOK_FILTER_THREADS"), QThread::idealThreadCount()));
}

const TSEMarketplaces& Markets() {
  static const TSEMarketplaces M{mpMobile, mpAutoScout24, mpEbay, mpWebMobil24, mpQuoka};
  return M;
}

void BM_ReplyJsonParse(benchmark::State& AState) {
  TSyntheticStream Stream(11);
  const std::string Body = Stream.ReplyBody(sePKW, int(AState.range(0)));
  for (auto _ : AState) {
    nlohmann::json Data = nlohmann::json::parse(Body);
    benchmark::DoNotOptimize(Data);
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(Body.size()));
}
BENCHMARK(BM_ReplyJsonParse)->Name("ReplyJsonParse")->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

const char* TypeName(TSearchEntryType AType) {
  switch (AType) {
    case sePKW: return "PKW";
    case seTumbril: return "Tumbril";
    case seTruckSmall: return "TruckSmall";
    case seTruckBig: return "TruckBig";
    case seTrailer: return "Trailer";
    case seTractor: return "Tractor";
    case seCamper: return "Camper";
    case seBike: return "Bike";
    default: return "?";
  }
}

// 200 searches, 100 items per iteration, single-threaded.
void FilterThroughput(benchmark::State& AState, TSearchEntryType AType, bool APrepared) {
  SetFilterPoolSize(1);
  TSyntheticStream Stream(21 + uint32_t(AType));
  constexpr int CSearches = 200, CItems = 100;
  std::vector<std::unique_ptr<TSearchEntry>> Owned;
  std::vector<const TSearchEntry*> Entries;
  for (int I = 0; I < CSearches; ++I) {
    Owned.push_back(Stream.Search(AType, I + 1));
    Entries.push_back(Owned.back().get());
  }
  std::vector<nlohmann::json> Items;
  for (int I = 0; I < CItems; ++I) Items.push_back(Stream.Item(AType));
  const TISearchesHandling Hnd;
  const TSearchesLookupOf<TISearchesHandling> Lookup(Hnd);
  const TPreparedSearchList Prepared(AType, Entries, Lookup);
  const TFilterTable Table = FilterTableOf(AType);
  long long Matches = 0;
  const quint64 Compiles = TextMatchPatternCompiles();
  for (auto _ : AState) {
    for (const nlohmann::json& Item : Items) {
      TFilterOutputs Out;
      const TItemReader Reader(Item);
      bool R;
      if (APrepared)
        R = Prepared.Match(Reader, Markets(), Out);
      else if (FilterIsParallel(AType))
        R = ValidWithFilterParallel(Table, Reader, Markets(), Entries, Lookup, Out);
      else
        R = ValidWithFilterSequential(Table, Reader, Markets(), Entries, Lookup, Out);
      Matches += R;
    }
  }
  const double Items_ = double(AState.iterations()) * CItems;
  AState.counters["pairs_per_s"] =
      benchmark::Counter(Items_ * CSearches, benchmark::Counter::kIsRate);
  AState.counters["compiles_per_item"] = double(TextMatchPatternCompiles() - Compiles) / Items_;
  AState.counters["matches_per_1000"] = 1000.0 * double(Matches) / Items_;
  PoolFromEnvironment();
}

// A whole car reply, side by side: body bytes parsed, walked, filtered, ads
// filled and the batch handed to a no-op receiver, once with the prepared
// searches (the reply read from its bytes, as the result thread does) and
// once with the plain list (full JSON tree), inside the same iteration and in
// alternating order, so machine noise hits both alike. The iteration time
// is the prepared side's; "ratio" is unprepared time / prepared time.
// Above 1,000 x 200 the plain list would take minutes per iteration: there
// the prepared side runs alone (no ratio). VARNOK_BENCH_PREPARED_ONLY=1 runs
// the prepared side alone at every size (for a profile of that side).
void SideBySideCarReply(benchmark::State& AState) {
  PoolFromEnvironment();
  const int ItemCount = int(AState.range(0)), SearchCount = int(AState.range(1));
  const bool BothSides = qint64(ItemCount) * SearchCount <= 1000LL * 200 &&
                         qEnvironmentVariable("VARNOK_BENCH_PREPARED_ONLY") != QLatin1String("1");
  TSyntheticStream Stream(31);
  const std::string Body = Stream.ReplyBody(sePKW, ItemCount);
  const QByteArray Bytes = QByteArray::fromStdString(Body);
  const QString ContentType = QStringLiteral("application/json; charset=utf-8");
  TReplyDocument Document;
  _TObjectlist<TKFZSearchEntry> Searches;
  Stream.Searches(Searches, SearchCount);
  TSearchQueryAll Query;
  Query.Marketplaces = Markets();

  TMainThreadInbox Inbox;
  TNoOpReceiver Receiver;
  TKFZDataParser Parser(1, THandOver{&Inbox, &Receiver});
  Parser.SetWalkPauseMs(0);
  const auto Prepared = Parser.PrepareSearches(Searches);
  using TClock = std::chrono::steady_clock;
  double PreparedSeconds = 0, PlainSeconds = 0;
  quint64 PreparedCompiles = 0;  // patterns compiled while the prepared side ran
  long long Round = 0;
  for (auto _ : AState) {
    const auto RunPrepared = [&] {
      const quint64 Compiles = TextMatchPatternCompiles();
      const auto T0 = TClock::now();
      // As the result thread reads a reply for a prepared list: from its bytes.
      if (!Document.Parse(Bytes, ContentType)) AState.SkipWithError("the reply reader declined the body");
      benchmark::DoNotOptimize(Parser.ParseDocument(Document, *Prepared, Query, false));
      Inbox.Drain();
      const double S = std::chrono::duration<double>(TClock::now() - T0).count();
      PreparedCompiles += TextMatchPatternCompiles() - Compiles;
      PreparedSeconds += S;
      return S;
    };
    const auto RunPlain = [&] {
      const auto T0 = TClock::now();
      const nlohmann::json Data = nlohmann::json::parse(Body);
      benchmark::DoNotOptimize(Parser.ParseData(Data, Searches, Query, false));
      Inbox.Drain();
      PlainSeconds += std::chrono::duration<double>(TClock::now() - T0).count();
    };
    double Iteration = 0;
    if (!BothSides) {
      Iteration = RunPrepared();
    } else if (Round++ % 2 == 0) {
      Iteration = RunPrepared();
      RunPlain();
    } else {
      RunPlain();
      Iteration = RunPrepared();
    }
    AState.SetIterationTime(Iteration);
  }
  const double Iterations = double(AState.iterations());
  const double Items = Iterations * ItemCount;
  AState.counters["pairs_per_s"] = Items * SearchCount / PreparedSeconds;
  AState.counters["ns_per_pair"] = 1e9 * PreparedSeconds / (Items * SearchCount);
  AState.counters["prepared_ms"] = 1e3 * PreparedSeconds / Iterations;
  if (BothSides) {
    AState.counters["unprepared_ms"] = 1e3 * PlainSeconds / Iterations;
    AState.counters["ratio"] = PlainSeconds / PreparedSeconds;
  }
  AState.counters["compiles_per_item"] = double(PreparedCompiles) / Items;
  AState.counters["ads_per_reply"] = double(Receiver.Ads) / (BothSides ? 2 * Iterations : Iterations);
  AState.counters["pool"] = FilterPoolSize();
}

[[maybe_unused]] const bool CRegistered = [] {
  for (TSearchEntryType T : {sePKW, seTumbril, seTruckSmall, seTruckBig, seTrailer, seTractor, seCamper, seBike})
    for (bool P : {true, false})
      benchmark::RegisterBenchmark(
          (std::string("FilterThroughput/") + TypeName(T) + (P ? "/prepared" : "/unprepared")).c_str(),
          [T, P](benchmark::State& S) { FilterThroughput(S, T, P); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  // The plain side of 1000 x 200 takes about a second: a fixed count of
  // iterations keeps a run of ten repetitions within minutes (the manual
  // time alone would ask for hundreds once the prepared side is fast).
  benchmark::RegisterBenchmark("SideBySide/CarReply", SideBySideCarReply)
      ->ArgNames({"items", "searches"})
      ->Args({1000, 200})
      ->Iterations(12)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("SideBySide/CarReply", SideBySideCarReply)
      ->ArgNames({"items", "searches"})
      ->Args({10000, 2000})
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  return true;
}();

}  // namespace
