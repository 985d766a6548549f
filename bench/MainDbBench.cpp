// Main database: duplicate test with and without the listing-id index,
// marker writes under both connection settings, and the start-up clean-up.

#include "KTV.Database.Base.h"
#include "KTV.Database.Schema.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

QTemporaryDir& BenchDir() {
  static QTemporaryDir Dir;
  return Dir;
}

// Fills the car table with ACount marker rows (listing ids 10000000 + i).
void FillMarkers(TDBHandling& AH, int ACount, const QString& ADate) {
  AH.DB->Exec(QStringLiteral("BEGIN"));
  for (int I = 0; I < ACount; ++I)
    AH.DB->Exec(QStringLiteral("INSERT INTO ktvdata (IntID, date) VALUES (?, ?)"),
                {QString::number(10000000 + I), ADate});
  AH.DB->Exec(QStringLiteral("COMMIT"));
}

// One prepared file per row count and index choice, kept for the whole run.
TDBHandling& MarkerFile(int ARows, bool AIndex) {
  static std::map<std::pair<int, bool>, std::unique_ptr<TDBHandling>> Files;
  auto& Slot = Files[{ARows, AIndex}];
  if (!Slot) {
    const QString Name = BenchDir().filePath(QStringLiteral("markers-%1-%2.pdb").arg(ARows).arg(AIndex));
    Slot = std::make_unique<TDBHandling>(Name, true);
    if (!AIndex) Slot->DB->Exec(QStringLiteral("DROP INDEX \"%1\"").arg(DBSchema::IntIDIndexName(QStringLiteral("ktvdata"))));
    FillMarkers(*Slot, ARows, DateTimeToSQLStr(Now()));
  }
  return *Slot;
}

void SetLatencyCounters(benchmark::State& AState, std::vector<double>& ATimes) {
  if (ATimes.empty()) return;
  std::sort(ATimes.begin(), ATimes.end());
  AState.counters["median_us"] = ATimes[ATimes.size() / 2];
  AState.counters["p99_us"] = ATimes[std::min(ATimes.size() - 1, size_t(double(ATimes.size()) * 0.99))];
}

void MainDb_EntryAlreadyExists(benchmark::State& AState) {
  const int Rows = int(AState.range(0));
  TDBHandling& H = MarkerFile(Rows, AState.range(1) != 0);
  std::mt19937 Rng(42);
  std::uniform_int_distribution<int> Pick(0, Rows * 2);  // half of the probes miss
  std::vector<double> Times;
  for (auto _ : AState) {
    const QString Id = QString::number(10000000 + Pick(Rng));
    const auto T0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(H.EntryAlreadyExists(Id, sePKW));
    Times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - T0).count());
  }
  SetLatencyCounters(AState, Times);
}
BENCHMARK(MainDb_EntryAlreadyExists)
    ->ArgNames({"rows", "index"})
    ->ArgsProduct({{10000, 100000, 500000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void MainDb_AddIntID(benchmark::State& AState) {
  const bool Wal = AState.range(0) != 0;
  TLiteDBOptions O;  // synchronous OFF, SQLite's rollback journal
  if (Wal) O = TDBHandling::MainDBOptions();
  const QString Name = BenchDir().filePath(QStringLiteral("addintid-%1.pdb").arg(Wal));
  TDBHandling H(Name, true, O);
  int Id = 0, N = 0;
  for (auto _ : AState) benchmark::DoNotOptimize(H.AddIntID(QString::number(++N), Id, sePKW));
  AState.SetItemsProcessed(AState.iterations());
  AState.SetLabel(Wal ? "WAL + synchronous NORMAL" : "synchronous OFF");
}
BENCHMARK(MainDb_AddIntID)->ArgName("wal")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void MainDb_DeleteOldDataAndVacuum(benchmark::State& AState) {
  const QString Name = BenchDir().filePath(QStringLiteral("clean.pdb"));
  for (auto _ : AState) {
    AState.PauseTiming();
    std::unique_ptr<TDBHandling> H = std::make_unique<TDBHandling>(Name, true);
    FillMarkers(*H, 200000, DateTimeToSQLStr(Now() - 3.0));
    AState.ResumeTiming();
    H->DeleteOldData();
    H->DB->Vacuum();
  }
}
BENCHMARK(MainDb_DeleteOldDataAndVacuum)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
