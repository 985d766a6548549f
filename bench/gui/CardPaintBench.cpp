// CardPaint: the card painter's two roads.
//  - Layout: the objects of 3000 vehicle cards (what adding rows costs).
//  - Paint: a screenful of ten 100-pixel vehicle rows (objects and canvas
//    road) into a QImage, warm (pictures cached) and cold (a new painter
//    that loads every picture first).
// Goal: a screenful warm well under one frame (16 ms).

#include "components/base/KTV.DataList.Language.h"
#include "components/base/KTV.DataList.Model.h"
#include "components/base/KTV.GUI.BitmapContainer.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.VehicleTypes.h"
#include "components/base/datapainter_fmx.h"

#include "BenchCars.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>

namespace {

constexpr int CardWidth = 900;


struct TBenchList {
  TKTVDataListModel Model;
  TBitmapContainer Icons;
  TDataPainter* Painter = nullptr;

  TBenchList() {
    auto Owned = std::make_unique<TDataPainter>();
    Painter = Owned.get();
    Model.SetPainter(std::move(Owned));
    Model.SetViewMode(vmKTV);
    Model.CardWidth = CardWidth;
    Model.ShowDelete = Model.ShowParking = Model.ShowTelephone = true;
    const QString Dir = KTV::Files::GetResourcesDir();
    Icons.Add(QStringLiteral("checked"), QImage(Dir + QStringLiteral("checkbox_checked.png")));
    Icons.Add(QStringLiteral("grayed"), QImage(Dir + QStringLiteral("checkbox_disabled.png")));
    Model.BitmapContainer = &Icons;
    TKTVDataListLanguage Captions;
    Captions.Lang = QStringLiteral("Deutsch");
    Model.SetTranslation(Captions);
  }
  void Fill(int ACount) {
    for (int I = 0; I < ACount; ++I) Model.AddDataEntry(BenchCar(I), dmCars, false);
  }
  // Paints rows 0..9 one under the other.
  void PaintScreen(QImage& AImage) {
    QPainter P(&AImage);
    for (int I = 0; I < 10; ++I) {
      P.save();
      P.translate(0, I * 100);
      Painter->PaintRow(P, Model, *Model.Items()[I]->TagObject());
      P.restore();
    }
  }
};

void CardPaint_Layout3000(benchmark::State& AState) {
  for (auto _ : AState) {
    AState.PauseTiming();
    auto List = std::make_unique<TBenchList>();
    List->Fill(1);  // pictures loaded: the layout alone is measured
    List->Model.ClearAll();
    AState.ResumeTiming();
    List->Fill(3000);
    benchmark::DoNotOptimize(List->Model.RowCount());
    AState.PauseTiming();
    List.reset();
    AState.ResumeTiming();
  }
  AState.counters["rows"] = benchmark::Counter(3000.0 * double(AState.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(CardPaint_Layout3000)->Unit(benchmark::kMillisecond);

void CardPaint_ScreenWarm(benchmark::State& AState) {
  TBenchList List;
  List.Fill(10);
  QImage Image(CardWidth, 1000, QImage::Format_ARGB32_Premultiplied);
  List.PaintScreen(Image);  // pictures and fonts loaded
  for (auto _ : AState) {
    List.PaintScreen(Image);
    benchmark::ClobberMemory();
  }
  AState.counters["rows"] = benchmark::Counter(10.0 * double(AState.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(CardPaint_ScreenWarm)->Unit(benchmark::kMillisecond);

void CardPaint_ScreenCold(benchmark::State& AState) {
  QImage Image(CardWidth, 1000, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : AState) {
    AState.PauseTiming();
    auto List = std::make_unique<TBenchList>();
    List->Model.SetPainter(nullptr);
    List->Fill(10);
    auto Owned = std::make_unique<TDataPainter>();
    TDataPainter* Fresh = Owned.get();
    List->Model.SetPainter(std::move(Owned));
    List->Painter = Fresh;
    AState.ResumeTiming();
    // A new painter: its cache is empty, so the cards' pictures load first.
    List->Model.ReAddData();
    List->PaintScreen(Image);
    AState.PauseTiming();
    List.reset();
    AState.ResumeTiming();
  }
}
BENCHMARK(CardPaint_ScreenCold)->Unit(benchmark::kMillisecond);

}  // namespace
