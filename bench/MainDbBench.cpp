// Main database: the duplicate test beside a full scan, the intake's batch
// of duplicate tests and markers, marker writes under both connection
// settings, and the start-up clean-up.

#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Schema.h"
#include "storage/KTV.Database.SeenIdBatch.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <thread>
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
    // As the owner's worker does after writes (the main connection never checkpoints).
    Slot->CheckpointPassive();
  }
  return *Slot;
}


// A line of /proc/self/status in megabytes ("RssFile", "RssAnon"): the
// mapped file's pages count as RssFile (the system's file cache, shared
// and reclaimable), the connections' own page caches as RssAnon.
double StatusMB(const char* AKey) {
  QFile F(QStringLiteral("/proc/self/status"));
  if (!F.open(QIODevice::ReadOnly)) return -1;
  const QByteArray Key = QByteArray(AKey) + ':';
  for (const QByteArray& Line : F.readAll().split('\n'))
    if (Line.startsWith(Key)) return Line.mid(Key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

double Percentile(std::vector<double> ATimes, double AQ) {
  if (ATimes.empty()) return 0;
  std::sort(ATimes.begin(), ATimes.end());
  return ATimes[std::min(ATimes.size() - 1, size_t(double(ATimes.size()) * AQ))];
}

double MicrosSince(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - AStart).count();
}

// A second connection to a prepared marker file with the main database's
// settings but without the memory mapping (pages copied into the
// connection's own page cache, as before the mapping): the reference beside
// the program's connection.
TDBHandling& UnmappedMarkerConnection(int ARows) {
  static std::map<int, std::unique_ptr<TDBHandling>> Connections;
  auto& Slot = Connections[ARows];
  if (!Slot) {
    TLiteDBOptions O = TDBHandling::MainDBOptions();
    O.MmapSize = -1;
    Slot = std::make_unique<TDBHandling>(MarkerFile(ARows, true).DBPath(), false, O);
  }
  return *Slot;
}

// The duplicate test as the intake runs it (indexed, kept statement, the
// main database's connection settings) and, in the same iteration, a full
// scan of the same table for the same id (NOT INDEXED): the ratio shows what
// the index is worth on this machine, whatever its load. p50/p99 are those
// of the indexed look-up. Beside each look-up the same look-up runs on a
// connection without the memory mapping (unmapped_p50_us/unmapped_p99_us),
// which gets the same scan in the middle of each iteration. rss_file_mb and
// rss_anon_mb are the process's memory after the run (the scans through the
// mapped connection have touched the whole table).
void SideBySide_SeenId(benchmark::State& AState) {
  const int Rows = int(AState.range(0));
  TDBHandling& H = MarkerFile(Rows, true);
  TDBHandling& Ref = UnmappedMarkerConnection(Rows);
  const QString Scan = QStringLiteral("SELECT count(*) FROM \"ktvdata\" NOT INDEXED WHERE \"IntID\" = ?");
  std::mt19937 Rng(42);
  std::uniform_int_distribution<int> Pick(0, Rows * 2);  // half of the probes miss
  constexpr int LookupsPerScan = 200;
  std::vector<double> Indexed, Unmapped, Scans;
  for (int I = 0; I < 50; ++I) {  // warm
    const QString Id = QString::number(10000000 + Pick(Rng));
    H.EntryAlreadyExists(Id, sePKW);
    Ref.EntryAlreadyExists(Id, sePKW);
  }
  int Disagree = 0;
  for (auto _ : AState) {
    for (int K = 0; K < LookupsPerScan; ++K) {
      const QString Id = QString::number(10000000 + Pick(Rng));
      if (K == LookupsPerScan / 2) {
        int Count = 0;
        const auto T0 = std::chrono::steady_clock::now();
        H.DB->ReadRows(Scan, {Id}, [&](const TRowCursor& R) { Count = R.FieldAsInteger(0); });
        Scans.push_back(MicrosSince(T0));
        Ref.DB->ReadRows(Scan, {Id}, [&](const TRowCursor& R) { Count += R.FieldAsInteger(0); });
        benchmark::DoNotOptimize(Count);
      }
      // The order of the two look-ups alternates, so neither always comes
      // second (with the other's pages warm in the processor's caches).
      bool Found = false, RefFound = false;
      for (int Turn = 0; Turn < 2; ++Turn) {
        const auto T0 = std::chrono::steady_clock::now();
        if ((Turn + K) % 2 == 0) {
          Found = H.EntryAlreadyExists(Id, sePKW);
          Indexed.push_back(MicrosSince(T0));
        } else {
          RefFound = Ref.EntryAlreadyExists(Id, sePKW);
          Unmapped.push_back(MicrosSince(T0));
        }
      }
      if (Found != RefFound) ++Disagree;
    }
  }
  if (Disagree) AState.SkipWithError("the two connections answered differently");
  const double P50 = Percentile(Indexed, 0.5);
  AState.counters["p50_us"] = P50;
  AState.counters["p99_us"] = Percentile(Indexed, 0.99);
  AState.counters["unmapped_p50_us"] = Percentile(Unmapped, 0.5);
  AState.counters["unmapped_p99_us"] = Percentile(Unmapped, 0.99);
  AState.counters["scan_p50_us"] = Percentile(Scans, 0.5);
  AState.counters["rss_file_mb"] = StatusMB("RssFile");
  AState.counters["rss_anon_mb"] = StatusMB("RssAnon");
  AState.counters["ratio"] = P50 > 0 ? Percentile(Scans, 0.5) / P50 : 0;
}
BENCHMARK(SideBySide_SeenId)->Name("SideBySide/SeenId")->Arg(500000)->Iterations(30)->Unit(benchmark::kMillisecond);

// The storage work of one batch of matched ads on the main thread, as the
// result intake does it: slices of at most 2.5 ms (TResultIntake's slice
// budget), each with its look-ups and markers in one transaction
// (TSeenIdBatch), on a file of 500,000 markers with the main database's
// settings, while a worker runs passive checkpoints on its own connection.
// batch_ms is the whole batch, longest_ms the longest slice (what the window
// waits for at most). Intake/600 is that path; IntakeSingleCommits/600 the
// same ads with one commit per marker (as before the batches), side by side.
constexpr double IntakeSliceBudgetUs = 2500;

void IntakeRun(benchmark::State& AState, bool ABatched) {
  const int Ads = int(AState.range(0));
  constexpr int Rows = 500000;
  TDBHandling& H = MarkerFile(Rows, true);
  std::atomic<bool> Stop{false};
  std::thread Checkpointer([&] {
    TDBHandling Worker(H.DBPath(), false);
    while (!Stop.load()) {
      Worker.CheckpointPassive();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::mt19937 Rng(7);
  std::uniform_int_distribution<int> Known(0, Rows - 1);
  static int Fresh = 0;  // across repetitions: every run writes new markers
  std::vector<double> Batches, Longest;
  int Written = 0;
  for (auto _ : AState) {
    QStringList Ids;
    for (int I = 0; I < Ads; ++I)  // one ad in ten was seen before
      Ids << (I % 10 == 0 ? QString::number(10000000 + Known(Rng)) : QStringLiteral("new-%1").arg(++Fresh));
    double Max = 0;
    const auto T0 = std::chrono::steady_clock::now();
    qsizetype Next = 0;
    while (Next < Ids.size()) {
      const auto T1 = std::chrono::steady_clock::now();
      if (ABatched) {
        TSeenIdBatch Markers(&H);
        do {
          const QString& Id = Ids.at(Next++);
          if (!Markers.Seen(Id, sePKW) && Markers.Mark(Id, sePKW) > 0) ++Written;
        } while (Next < Ids.size() && MicrosSince(T1) < IntakeSliceBudgetUs);
        Markers.Finish();
      } else {
        do {
          const QString& Id = Ids.at(Next++);
          int ID = 0;
          if (!H.EntryAlreadyExists(Id, sePKW) && H.AddIntID(Id, ID, sePKW)) ++Written;
        } while (Next < Ids.size() && MicrosSince(T1) < IntakeSliceBudgetUs);
      }
      Max = std::max(Max, MicrosSince(T1));
    }
    Batches.push_back(MicrosSince(T0) / 1000.0);
    Longest.push_back(Max / 1000.0);
    AState.SetIterationTime(Batches.back() / 1000.0);
  }
  Stop = true;
  Checkpointer.join();
  AState.counters["batch_ms"] = Percentile(Batches, 0.5);
  AState.counters["batch_max_ms"] = Percentile(Batches, 1.0);
  AState.counters["longest_ms"] = Percentile(Longest, 0.5);
  AState.counters["longest_max_ms"] = Percentile(Longest, 1.0);
  AState.counters["markers_per_batch"] = AState.iterations() ? double(Written) / double(AState.iterations()) : 0;
}
void Intake(benchmark::State& AState) {
  IntakeRun(AState, true);
}
void IntakeSingleCommits(benchmark::State& AState) {
  IntakeRun(AState, false);
}
BENCHMARK(Intake)->Arg(600)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(IntakeSingleCommits)->Arg(600)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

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
