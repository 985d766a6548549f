// CardList: the list control with 3000 vehicle rows on the offscreen platform.
//  - ScreenWarm: a screenful of the card view painted from the row pictures.
//  - Rebuild: a view switch (the cards built anew by ReAddData) and the
//    first paint of the new view, every picture painted anew.
// Goals: a screenful warm under one frame (16 ms), a rebuild under 50 ms.

#include "BenchCars.h"
#include "components/base/KTV.GUI.BitmapContainer.h"
#include "core/KTV.Utils.Misc.Files.h"
#include "core/KTV.VehicleTypes.h"
#include "components/ktvdatalist_fmx.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <memory>

namespace {

constexpr int Rows = 3000;

// The shared bench car with two marketplaces and a picture address on every row.
std::unique_ptr<TDataEntry> ListBenchCar(int AIndex) {
  std::unique_ptr<TDataEntry> Ad = BenchCar(AIndex);
  Ad->RankedID = AIndex;
  Ad->Marketplace = AIndex % 2 ? mpMobile : mpAutoScout24;
  Ad->PicURL = QStringLiteral("https://example.invalid/p.jpg");
  return Ad;
}

struct TBenchCardList {
  TBitmapContainer Icons;
  TKTVDataList List;

  TBenchCardList() {
    const QString Dir = KTV::Files::GetResourcesDir();
    Icons.Add(QStringLiteral("checked"), QImage(Dir + QStringLiteral("checkbox_checked.png")));
    List.SetBitmapContainer(&Icons);
    List.Model().ShowDelete = true;
    List.Model().ShowParking = true;
    List.Model().ShowTelephone = true;
    List.resize(900, 1000);
    List.SetViewMode(vmKTV);
    for (int I = 0; I < Rows; ++I) List.AddDataEntry(ListBenchCar(I), dmCars, false);
    List.show();
    QApplication::processEvents();
  }
  void Paint(QImage& AImage) { List.CardView()->viewport()->render(&AImage); }
};

void CardList_ScreenWarm(benchmark::State& AState) {
  TBenchCardList Bench;
  QImage Image(Bench.List.CardView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  Bench.List.CardView()->verticalScrollBar()->setValue(150000);
  Bench.Paint(Image);  // the pictures of this screenful are cached
  for (auto _ : AState) {
    Bench.Paint(Image);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(CardList_ScreenWarm)->Unit(benchmark::kMillisecond);

void CardList_Rebuild(benchmark::State& AState) {
  TBenchCardList Bench;
  QImage Image(Bench.List.CardView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  double RebuildMs = 0;
  for (auto _ : AState) {
    Bench.List.SetViewMode(vmKTV);
    Bench.Paint(Image);
    RebuildMs += Bench.List.LastRebuildMs();
    benchmark::ClobberMemory();
  }
  AState.counters["ReAddData_ms"] = RebuildMs / double(AState.iterations());
}
BENCHMARK(CardList_Rebuild)->Unit(benchmark::kMillisecond);

}  // namespace
