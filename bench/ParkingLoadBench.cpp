// Start-up read of the parking lists: GetParkingEntries for the eight vehicle
// types, 500 parked full rows each (history, comments and reminder included).

#include "KTV.Database.Base.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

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
  }
  return *H;
}

template <typename T>
int LoadType(TDBHandling& H) {
  _TObjectlist<T> L;
  H.GetParkingEntries(L, -1, QString(), QStringLiteral("0"));
  return L.Count();
}

void ParkingLoad(benchmark::State& AState) {
  TDBHandling& H = ParkingFile();
  H.GetParkingEntriesCount(sePKW);
  int Loaded = 0;
  for (auto _ : AState) {
    H.GetParkingEntriesCount(sePKW);
    Loaded = LoadType<TKFZDataEntry>(H) + LoadType<TTumbrilDataEntry>(H) + LoadType<TTruckSmallDataEntry>(H) +
             LoadType<TTruckBigDataEntry>(H) + LoadType<TTrailerDataEntry>(H) + LoadType<TTractorDataEntry>(H) +
             LoadType<TCamperDataEntry>(H) + LoadType<TBikeDataEntry>(H);
    benchmark::DoNotOptimize(Loaded);
  }
  AState.counters["records"] = Loaded;
}
BENCHMARK(ParkingLoad)->Unit(benchmark::kMillisecond);

}  // namespace
