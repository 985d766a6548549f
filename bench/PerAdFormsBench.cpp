// The per-ad text work of the main thread: push form, full features text and
// parsing that text back, for 10 000 car records per iteration.

#include "core/KTV.Defines.Data.KFZ.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times three text steps on a fixed set of car records that is built once, outside the timed loop.
// Each record is turned into its push form, then into its features text, which is parsed back into
// the same record. Later iterations therefore work on records that have already been through the
// parse.
constexpr int AdCount = 10000;

std::vector<std::unique_ptr<TKFZDataEntry>> MakeCars() {
  std::vector<std::unique_ptr<TKFZDataEntry>> Cars;
  Cars.reserve(AdCount);
  for (int I = 0; I < AdCount; ++I) {
    auto E = std::make_unique<TKFZDataEntry>();
    E->IntID = QString::number(300000000 + I);
    E->CarLabel = QStringLiteral("Volkswagen Golf 1.6 TDI Comfortline");
    E->Costs = 9000 + I;
    E->OldCosts = 9500 + I;
    E->Telephone = QStringList{QStringLiteral("0171 %1").arg(I)};
    E->Marketplace = mpMobile;
    E->SetURL(QStringLiteral("https://x.invalid/fahrzeuge/details.html?id=%1").arg(I));
    E->Postalcode = QStringLiteral("80331");
    E->Lat = 48.137;
    E->Lon = 11.575;
    E->Kilometer = QStringLiteral("%1 km").arg(100000 + I);
    E->ConstructionYear = QStringLiteral("03/2015");
    E->Power = QStringLiteral("77 kW (105 PS)");
    E->Fuel = QStringLiteral("Diesel");
    E->IsMwSt = I % 2 == 0;
    E->HasABS = true;
    E->HasESP = I % 3 == 0;
    E->HasAirCondition = true;
    E->HasNavigation = I % 4 == 0;
    E->HasEPC = I % 5 == 0;
    Cars.push_back(std::move(E));
  }
  return Cars;
}

void PerAdForms(benchmark::State& AState) {
  auto Cars = MakeCars();
  for (auto _ : AState) {
    for (auto& Car : Cars) {
      benchmark::DoNotOptimize(Car->AsKTVNotifyJSON());
      const QString Features = Car->GetFeaturesAsString(false, false);
      Car->ParseFeaturesFromString(Features);
    }
  }
  AState.SetItemsProcessed(AState.iterations() * AdCount);
  // kIsRate divides the total by the elapsed time: 3 iterations give 30,000 ads over the seconds
  // they took.
  AState.counters["ads/s"] = benchmark::Counter(double(AState.iterations()) * AdCount, benchmark::Counter::kIsRate);
}
BENCHMARK(PerAdForms)->Unit(benchmark::kMillisecond);

}  // namespace
