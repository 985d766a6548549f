// Car filter: one item against a list of car searches with make, model and
// text patterns (every pattern is built and compiled per call).

#include "engine/KTV.Data.Filter.Tables.h"
#include "engine/KTV.Data.Searches.h"
#include "engine/KTV.Data.TextMatch.h"
#include "core/KTV.Defines.Searches.KFZ.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void FillSearches(_TObjectlist<TKFZSearchEntry>& AList, int ACount) {
  static const char* Makes[][2] = {{"VW", "Golf"}, {"BMW", "3er Reihe (alle)"}, {"Mercedes-Benz", "A-Klasse ( alle)"},
                                   {"Audi", "A4"}, {"Opel", "Astra"}};
  for (int I = 0; I < ACount; ++I) {
    auto E = std::make_unique<TKFZSearchEntry>();
    E->ID = I + 1;
    E->CarLabel = QString::fromUtf8(Makes[I % 5][0]);
    E->Model = QString::fromUtf8(Makes[I % 5][1]);
    // "beliebig" is German for "any"; these thirteen fields hold it, which leaves make, model,
    // upper price and text as the entry's specific conditions.
    for (QString* P : {&E->CostsFrom, &E->PowerFrom, &E->PowerTo, &E->ConstructionYearFrom, &E->ConstructionYearTo,
                       &E->KilometerFrom, &E->KilometerTo, &E->Build, &E->Color, &E->Fuel, &E->Gear,
                       &E->EmissionClass, &E->ClimateType})
      *P = QStringLiteral("beliebig");
    // Both benchmark items cost 12500, so they lie below this limit.
    E->CostsTo = QStringLiteral("20000");
    // The Skoda item's label contains this text in capitals ("1.4 TSI"); the Opel item's label
    // does not contain it.
    E->TextSearch = QStringLiteral("tsi");
    // release() ends the unique_ptr's ownership, so nothing in this function deletes the entry
    // afterwards.
    AList.Add(E.release());
  }
}

// No search matches the make: every search runs its cheap checks and the make pattern.
void BM_CarFilterNoMatch(benchmark::State& AState) {
  _TObjectlist<TKFZSearchEntry> Entries;
  // The list is filled before the timed loop, so building the entries does not count towards the
  // result.
  FillSearches(Entries, int(AState.range(0)));
  const TISearchesHandling Hnd;
  const nlohmann::json Item = {{"platform", "1"}, {"manufacturer", "Skoda"}, {"carlabel", "Skoda Octavia 1.4 TSI"},
                               {"price", "12500"}, {"constructionyear", "05/2016"}};
  const TSEMarketplaces Markets{mpMobile};
  for (auto _ : AState) {
    // A fresh output object per pass keeps one call's results out of the next; its construction is
    // part of the measured time.
    TFilterOutputs Out;
    benchmark::DoNotOptimize(ValidWithFilterPKW(Item, Markets, Entries, Hnd, Out));
  }
}
// Wall-clock time is reported, since the main thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_CarFilterNoMatch)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The make of every fifth search matches: text condition and model patterns run too.
void BM_CarFilterMakeMatches(benchmark::State& AState) {
  _TObjectlist<TKFZSearchEntry> Entries;
  FillSearches(Entries, int(AState.range(0)));
  const TISearchesHandling Hnd;
  // Opel is the fifth pair: with 10 searches two entries share this make, with 100 searches
  // twenty. Their model is Astra, while this label says Corsa.
  const nlohmann::json Item = {{"platform", "1"}, {"manufacturer", "Opel"}, {"carlabel", "Opel Corsa 1.4"},
                               {"price", "12500"}, {"constructionyear", "05/2016"}};
  const TSEMarketplaces Markets{mpMobile};
  for (auto _ : AState) {
    TFilterOutputs Out;
    benchmark::DoNotOptimize(ValidWithFilterPKW(Item, Markets, Entries, Hnd, Out));
  }
}
BENCHMARK(BM_CarFilterMakeMatches)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The pattern text is handed over anew in each pass, so this time includes preparing it. Compare
// with BM_IsLikePrepared, which uses the same pattern and text.
void BM_IsLikeOneShot(benchmark::State& AState) {
  const QString Text = QStringLiteral("Mercedes Benz");
  for (auto _ : AState) benchmark::DoNotOptimize(IsLike(QStringLiteral("Mercedes-Benz"), Text));
}
BENCHMARK(BM_IsLikeOneShot)->Unit(benchmark::kMicrosecond);

void BM_IsLikePrepared(benchmark::State& AState) {
  const QString Text = QStringLiteral("Mercedes Benz");
  // Built once outside the loop, so only the matching itself is timed.
  const TTextMatcher M = TTextMatcher::Like(QStringLiteral("Mercedes-Benz"));
  for (auto _ : AState) benchmark::DoNotOptimize(M.Matches(Text));
}
BENCHMARK(BM_IsLikePrepared)->Unit(benchmark::kMicrosecond);

}  // namespace
