// The result-stream owner's reload: all eight search lists from the context,
// a postal-code look-up per search, and fresh copies for the eight threads
// (UpdateSearchEntries with smAll, no thread running).

#include "KTV.Data.Handling.h"

#include <benchmark/benchmark.h>

#include <QHash>

namespace {

class TBenchContext : public IStreamContext {
public:
  explicit TBenchContext(int APerType) {
    for (int I = 0; I < APerType; ++I) {
      Fill(KFZ, I);
      Fill(Tumbril, I);
      Fill(TruckSmall, I);
      Fill(TruckBig, I);
      Fill(Trailer, I);
      Fill(Tractor, I);
      Fill(Camper, I);
      Fill(Bike, I);
    }
    for (int I = 0; I < 1000; ++I) FPLZ.insert(QString::number(10000 + I), {50.0 + I / 1000.0, 8.0 + I / 1000.0});
  }

  const TProperties& CurrentProperties() const override { return FProperties; }
  QString DataHash() const override { return QStringLiteral("BENCH001"); }
  bool HasIPv6() const override { return false; }
  void GetServerData(TServerData& AData) const override { AData.Server = QStringLiteral("127.0.0.1:1"); }
  bool GetSearchEntries(_TObjectlist<TKFZSearchEntry>& E, bool) override { return Copy(KFZ, E); }
  bool GetSearchEntries(_TObjectlist<TTumbrilSearchEntry>& E, bool) override { return Copy(Tumbril, E); }
  bool GetSearchEntries(_TObjectlist<TTruckSmallSearchEntry>& E, bool) override { return Copy(TruckSmall, E); }
  bool GetSearchEntries(_TObjectlist<TTruckBigSearchEntry>& E, bool) override { return Copy(TruckBig, E); }
  bool GetSearchEntries(_TObjectlist<TTrailerSearchEntry>& E, bool) override { return Copy(Trailer, E); }
  bool GetSearchEntries(_TObjectlist<TTractorSearchEntry>& E, bool) override { return Copy(Tractor, E); }
  bool GetSearchEntries(_TObjectlist<TCamperSearchEntry>& E, bool) override { return Copy(Camper, E); }
  bool GetSearchEntries(_TObjectlist<TBikeSearchEntry>& E, bool) override { return Copy(Bike, E); }
  bool GetLatLonFromPLZ(const QString& APostalcode, double& Lat, double& Lon) override {
    const auto It = FPLZ.constFind(APostalcode);
    if (It == FPLZ.constEnd()) return false;
    Lat = It->first;
    Lon = It->second;
    return true;
  }

  TProperties FProperties;

private:
  template <typename T>
  static void Fill(_TObjectlist<T>& AList, int AIndex) {
    auto S = std::make_unique<T>();
    S->ID = AIndex + 1;
    S->IsActive = true;
    S->CarLabel = QStringLiteral("Marke %1").arg(AIndex);
    S->Model = QStringLiteral("Alle");
    // Every tenth code is unknown.
    S->PostalCode = QString::number(AIndex % 10 == 9 ? 99999 : 10000 + AIndex % 1000);
    AList.Add(std::move(S));
  }
  template <typename T>
  static bool Copy(const _TObjectlist<T>& ASource, _TObjectlist<T>& ATarget) {
    for (const auto& S : ASource) {
      auto C = std::make_unique<T>();
      C->Assign(S.get());
      ATarget.Add(std::move(C));
    }
    return true;
  }

  _TObjectlist<TKFZSearchEntry> KFZ;
  _TObjectlist<TTumbrilSearchEntry> Tumbril;
  _TObjectlist<TTruckSmallSearchEntry> TruckSmall;
  _TObjectlist<TTruckBigSearchEntry> TruckBig;
  _TObjectlist<TTrailerSearchEntry> Trailer;
  _TObjectlist<TTractorSearchEntry> Tractor;
  _TObjectlist<TCamperSearchEntry> Camper;
  _TObjectlist<TBikeSearchEntry> Bike;
  QHash<QString, QPair<double, double>> FPLZ;
};

void BM_StreamOwnerUpdateSearchEntries(benchmark::State& AState) {
  TBenchContext Context(int(AState.range(0)));
  TDataHandlingAll Owner(Context, THandOver{}, Context.FProperties, 52.5, 13.4);
  for (auto _ : AState) {
    Owner.UpdateSearchEntries(smAll);
    benchmark::DoNotOptimize(Owner.SearchEntryCount(seBike));
  }
  AState.SetItemsProcessed(AState.iterations() * AState.range(0) * 8);
}
BENCHMARK(BM_StreamOwnerUpdateSearchEntries)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
