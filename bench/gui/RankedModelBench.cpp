// RankedModel: the price-ranking table under its view (offscreen, shown,
// 1200 x 600) with a selected row, as the poller fills it in a long session:
//  - 5000 rated cars inserted at the top one by one, each insertion keeping
//    the selection on its vehicle (the view's selection rule);
//  - then one auto delete of the half that is more than 59 whole minutes
//    old. The old and young rows alternate, so the delete has 2500 ranges
//    to remove: the worst case of the range grouping.
// Reported: total_ms per run for the insertions (insert_ms) and the delete
// (delete_ms), the rows left, and same_vehicle (1 when the selected row
// still holds the vehicle selected before the first insertion).
// Goal: under 1 s for the whole run.

#include "gui/KTV.OSX.GUI.Panes.Ranked.h"
#include "core/KTV.SysUtils.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

namespace {

constexpr int Insertions = 5000;
const TDateTime BenchNow = EncodeDateTime(2024, 6, 3, 12, 0, 0);

std::unique_ptr<TKFZDataEntry> RankedCar(int AIndex, bool AOld) {
  auto Ad = std::make_unique<TKFZDataEntry>();
  Ad->IntID = QString::number(700000 + AIndex);
  Ad->CarLabel = QStringLiteral("Volkswagen Golf Variant %1").arg(AIndex);
  Ad->Costs = 8000 + (AIndex % 97) * 150;
  Ad->SetRankedCosts(Ad->Costs * (0.85 + (AIndex % 7) * 0.05));
  Ad->Date = BenchNow - (AOld ? 2.0 / 24 : 5.0 / 1440);
  Ad->Marketplace = AIndex % 2 ? mpMobile : mpAutoScout24;
  Ad->Postalcode = QStringLiteral("04109");
  Ad->Distance = AIndex % 300;
  Ad->ConstructionYear = QStringLiteral("05/2018");
  Ad->Kilometer = QStringLiteral("85.000");
  return Ad;
}

void BM_RankedModel(benchmark::State& AState) {
  double InsertMs = 0, DeleteMs = 0;
  int Left = 0;
  bool Same = true;
  for (auto _ : AState) {
    AState.PauseTiming();
    auto View = std::make_unique<TRankedTableView>(TRankedTableDesc::PriceRanking());
    View->resize(1200, 600);
    View->show();
    View->InsertAtTop(RankedCar(-1, false));
    View->InsertAtTop(RankedCar(-2, false));
    View->SelectRow(1);
    const TKFZDataEntry* Selected = View->Model().Ad(1);
    QCoreApplication::processEvents();
    AState.ResumeTiming();

    QElapsedTimer Clock;
    Clock.start();
    for (int I = 0; I < Insertions; ++I) View->InsertAtTop(RankedCar(I, I % 2 == 0));
    QCoreApplication::processEvents();
    InsertMs = Clock.nsecsElapsed() / 1e6;
    Clock.restart();
    View->Model().RemoveOlderThan(BenchNow);
    QCoreApplication::processEvents();
    DeleteMs = Clock.nsecsElapsed() / 1e6;

    AState.PauseTiming();
    Left = View->Model().rowCount();
    Same = Same && View->Model().Ad(View->SelectedRow()) == Selected;
    View.reset();
    AState.ResumeTiming();
  }
  AState.counters["insert_ms"] = InsertMs;
  AState.counters["delete_ms"] = DeleteMs;
  AState.counters["total_ms"] = InsertMs + DeleteMs;
  AState.counters["rows_left"] = Left;
  AState.counters["same_vehicle"] = Same ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_RankedModel)->Name("RankedModel")->Unit(benchmark::kMillisecond)->Iterations(3);
