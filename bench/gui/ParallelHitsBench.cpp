// ParallelHits: a finished parallel search of 2000 car hits shown by the
// data module (TDMMain::ShowAssetSearch) in the main window's parallel-search
// list, card view, offscreen; a data module and window of their own in a
// temporary home, pictures not loaded. Each run replaces the hits of the run
// before: copies made, the old rows cleared, the new ones listed with their
// cards, the count label set. Reported: milliseconds per ShowAssetSearch
// (total_ms) and for the first paint of the list's view afterwards
// (paint_ms). Goal: under 1 s for the whole result, which the main thread
// handles in one piece.

#include "BenchCars.h"
#include "BenchWorld.h"
#include "BenchWindow.h"
#include "storage/KTV.Data.Properties.h"
#include "components/ktvdatalist_fmx.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <memory>

namespace {

constexpr int Hits = 2000;

struct TParallelHitsWorld : TBenchWindowWorld {
  TParallelHitsWorld() : TBenchWindowWorld(1300, 760) {
    DM->CurrentPropertiesRef().AutoloadPictures = false;
    Window->SetCurrentTab(tParallelSearch);
    QCoreApplication::processEvents();
  }
};

TParallelHitsWorld& World() {
  return BenchWorld<TParallelHitsWorld>();
}

void ParallelHits(benchmark::State& AState) {
  TParallelHitsWorld& W = World();
  TKTVDataList& List = *W.Window->DataList(lgParallSearch, 0);
  // The form's hits, built once: the search service delivered them.
  _TObjectlist<TKFZDataEntry> Found;
  for (int I = 0; I < Hits; ++I) {
    std::unique_ptr<TDataEntry> Ad = BenchCar(I);
    Ad->ID = 0;
    Found.Add(static_cast<TKFZDataEntry*>(Ad.release()));
  }
  QImage Image(List.CardView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  double TotalMs = 0, PaintMs = 0;
  for (auto _ : AState) {
    QElapsedTimer Clock;
    Clock.start();
    W.DM->ShowAssetSearch(Found);
    const qint64 Shown = Clock.nsecsElapsed();
    List.CardView()->viewport()->render(&Image);
    TotalMs += double(Shown) / 1e6;
    PaintMs += double(Clock.nsecsElapsed() - Shown) / 1e6;
    if (List.RowCount() != Hits) {
      AState.SkipWithError("the list does not hold the hits");
      return;
    }
  }
  const double Runs = AState.iterations() ? double(AState.iterations()) : 1;
  AState.counters["total_ms"] = TotalMs / Runs;
  AState.counters["paint_ms"] = PaintMs / Runs;
}

BENCHMARK(ParallelHits)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
