// Start-up read of the parking lists: the eight vehicle types, 500 parked
// full rows each (history, comments and reminder included).

#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.VehicleRows.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int RowsPerType = 500;

void FillFull(TDataEntry& E, int I) {
  E.IntID = QStringLiteral("bench-%1").arg(I);
  E.Date = EncodeDateTime(2024, 3, 1, 8, 0, 0) + I / 1440.0;
  E.Marketplace = mpAutoDe;
  E.SetURL(QStringLiteral("https://www.example.invalid/ad/%1").arg(I));
  E.PicURL = QStringLiteral("https://img.example.invalid/%1.jpg").arg(I);
  E.Costs = 12499.5 + I;
  E.CarLabel = QStringLiteral("Marke %1").arg(I % 40);
  E.Address = QStringLiteral("Hauptstraße 1");
  E.Postalcode = QStringLiteral("12345");
  E.City = QStringLiteral("Köln");
  E.Telephone = QStringList{QStringLiteral("0301 234567"), QStringLiteral("0170 1234567")};
  E.Description = QString(400, QLatin1Char('x'));
  E.Lat = 50.9375;
  E.Lon = 6.9603;
  E.LastUpdate = E.Date;
  E.Distance = 17;
  E.SEID = 1 + I % 5;
  E.Comments = QStringList{QStringLiteral("Rückruf"), QStringLiteral("Termin")};
  E.CommentFlags = 3;
  E.CommentReminder.Enabled = true;
  E.CommentReminder.RemindDateTime = E.Date + 2;
  E.PriceHistory.Add(13000, E.Date - 7);
  E.PriceHistory.Add(12800, E.Date - 3);
  int N = 0;
  for (const TDataFieldDesc& F : E.FieldDescs())
    std::visit(
        [&](auto M) {
          using TV = std::decay_t<decltype(E.*M)>;
          ++N;
          if constexpr (std::is_same_v<TV, QString>) E.*M = QStringLiteral("Wert %1").arg(N);
          if constexpr (std::is_same_v<TV, bool>) E.*M = N % 2 == 0;
          if constexpr (std::is_same_v<TV, qint32>) E.*M = N;
          if constexpr (std::is_same_v<TV, double>) E.*M = 1598.5;
        },
        F.Member);
}

template <typename T>
void Store(TDBHandling& H) {
  for (int I = 0; I < RowsPerType; ++I) {
    T E;
    FillFull(E, I);
    int Id = 0;
    H.AddDataEntry(E, Id);
    E.ID = Id;
    H.UpdateDataEntry(E, false);
    H.UpdateDataEntryComment(E);
    H.SetParkingStatus(Id, true, E.AsSearchEntryType());
  }
}

TDBHandling& ParkingFile() {
  static QTemporaryDir Dir;
  static std::unique_ptr<TDBHandling> H;
  if (!H) {
    H = std::make_unique<TDBHandling>(Dir.filePath(QStringLiteral("parking.pdb")), false);
    H->CheckStructure();
    H->DB->Exec(QStringLiteral("BEGIN"));
    Store<TKFZDataEntry>(*H);
    Store<TTumbrilDataEntry>(*H);
    Store<TTruckSmallDataEntry>(*H);
    Store<TTruckBigDataEntry>(*H);
    Store<TTrailerDataEntry>(*H);
    Store<TTractorDataEntry>(*H);
    Store<TCamperDataEntry>(*H);
    Store<TBikeDataEntry>(*H);
    H->DB->Exec(QStringLiteral("COMMIT"));
    H->CheckpointPassive();
  }
  return *H;
}

// A second connection to the same file with the main database's settings
// but without the memory mapping (every page copied into the connection's
// own page cache, as before the mapping).
TDBHandling& UnmappedParkingConnection() {
  static std::unique_ptr<TDBHandling> H;
  if (!H) {
    TLiteDBOptions O = TDBHandling::MainDBOptions();
    O.MmapSize = -1;
    H = std::make_unique<TDBHandling>(ParkingFile().DBPath(), false, O);
  }
  return *H;
}

// The eight parking lists through the streaming reader (what the program runs).
int LoadNew(TDBHandling& H) {
  int Loaded = 0;
  for (int I = 0; I < SearchableEntryTypeCount; ++I) {
    _TObjectlist<TDataEntry> L;
    H.GetParkingEntriesOf(SearchableEntryTypes[I], L, -1, QString(), QStringLiteral("0"));
    Loaded += L.Count();
  }
  return Loaded;
}

// The same rows through the fully read result (every value copied first).
int LoadThroughResultSet(TDBHandling& H) {
  int Loaded = 0;
  const TDateTime ReadTime = Now();
  for (int I = 0; I < SearchableEntryTypeCount; ++I) {
    const TSearchEntryType Type = SearchableEntryTypes[I];
    const VehicleRows::TVehicleTable* Table = VehicleRows::Table(Type);
    TResultSet R;
    H.DB->GetResult(QStringLiteral("SELECT * FROM \"%1\" WHERE \"IsParked\" = ? ORDER BY \"date\" DESC").arg(Table->Table),
                    R, {QStringLiteral("1")});
    _TObjectlist<TDataEntry> L;
    const std::vector<int> Idx = VehicleRows::ColumnIndexes(*Table, VehicleRows::roParkingList, R);
    for (R.First(); !R.Eof(); R.Next()) {
      std::unique_ptr<TDataEntry> E = NewDataEntry(Type);
      VehicleRows::ReadRow(*Table, VehicleRows::roParkingList, R, *E, Idx, ReadTime);
      L.Add(std::move(E));
    }
    Loaded += L.Count();
  }
  return Loaded;
}

double MillisSince(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - AStart).count();
}

double Median(std::vector<double> A) {
  if (A.empty()) return 0;
  std::sort(A.begin(), A.end());
  return A[A.size() / 2];
}

// Start-up read of 4,000 parked rows (500 per type): the streaming reader
// on the program's connection, the same reader on a connection without the
// memory mapping (unmapped_ms) and the fully read result, interleaved in
// each iteration.
void SideBySide_ParkingLoad(benchmark::State& AState) {
  TDBHandling& H = ParkingFile();
  TDBHandling& Ref = UnmappedParkingConnection();
  LoadNew(H);
  LoadNew(Ref);
  LoadThroughResultSet(H);
  std::vector<double> New, Unmapped, Old;
  int Loaded = 0;
  for (auto _ : AState) {
    // The two streaming reads alternate their order.
    for (int Turn = 0; Turn < 2; ++Turn) {
      const auto T0 = std::chrono::steady_clock::now();
      if ((Turn + int(New.size() + Unmapped.size()) / 2) % 2 == 0) {
        Loaded = LoadNew(H);
        New.push_back(MillisSince(T0));
      } else {
        benchmark::DoNotOptimize(LoadNew(Ref));
        Unmapped.push_back(MillisSince(T0));
      }
    }
    const auto T0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(LoadThroughResultSet(H));
    Old.push_back(MillisSince(T0));
    AState.SetIterationTime(New.back() / 1000.0);
  }
  AState.counters["records"] = Loaded;
  AState.counters["new_ms"] = Median(New);
  AState.counters["unmapped_ms"] = Median(Unmapped);
  AState.counters["resultset_ms"] = Median(Old);
  AState.counters["ratio"] = Median(New) > 0 ? Median(Old) / Median(New) : 0;
}
BENCHMARK(SideBySide_ParkingLoad)
    ->Name("SideBySide/ParkingLoad")
    ->Arg(RowsPerType * 8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first read of a program start: each iteration opens a new connection
// (the file is in the system's file cache, the connection's page cache and
// mapping are empty), with the mapping (fresh_ms) and without it
// (fresh_unmapped_ms), in alternating order. The open itself is not timed.
void SideBySide_ParkingLoadFresh(benchmark::State& AState) {
  const QString File = ParkingFile().DBPath();
  TLiteDBOptions Unmapped = TDBHandling::MainDBOptions();
  Unmapped.MmapSize = -1;
  std::vector<double> Mapped, Plain;
  int Loaded = 0;
  for (auto _ : AState) {
    for (int Turn = 0; Turn < 2; ++Turn) {
      const bool UseMapping = (Turn + int(Mapped.size() + Plain.size()) / 2) % 2 == 0;
      TDBHandling H(File, false, UseMapping ? TDBHandling::MainDBOptions() : Unmapped);
      const auto T0 = std::chrono::steady_clock::now();
      Loaded = LoadNew(H);
      (UseMapping ? Mapped : Plain).push_back(MillisSince(T0));
    }
    AState.SetIterationTime(Mapped.back() / 1000.0);
  }
  AState.counters["records"] = Loaded;
  AState.counters["fresh_ms"] = Median(Mapped);
  AState.counters["fresh_unmapped_ms"] = Median(Plain);
}
BENCHMARK(SideBySide_ParkingLoadFresh)
    ->Name("SideBySide/ParkingLoadFresh")
    ->Arg(RowsPerType * 8)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
