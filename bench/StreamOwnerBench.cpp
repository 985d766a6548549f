// The result-stream owner's reload: all eight search lists from the context,
// a postal-code look-up per search, and fresh copies for the eight threads
// (UpdateSearchEntries with smAll, no thread running).

#include "engine/KTV.Data.Handling.h"
#include "engine/KTV.Data.ListStreamContext.h"

#include <benchmark/benchmark.h>

#include <QHash>

namespace {

// Stands in for the program's context with data held in memory: the constructor fills the search
// lists and a table of coordinates by postal code, and the owner under test is built on it and
// reloads from it in the timed loop.
class TBenchContext : public TListStreamContext {
public:
  explicit TBenchContext(int APerType) {
    // ATraits serves only for its type: TSearch picks the list, so one lambda fills lists of
    // different element types.
    ForEachVehicleType([&](auto ATraits) {
      for (int I = 0; I < APerType; ++I) Fill(Searches<typename decltype(ATraits)::TSearch>(), I);
    });
    // Codes 10000 to 10999; 10012 gives 50.012, 8.012. Fill's 99999 lies outside, so that look-up
    // misses.
    for (int I = 0; I < 1000; ++I) FPLZ.insert(QString::number(10000 + I), {50.0 + I / 1000.0, 8.0 + I / 1000.0});
  }

  const TProperties& CurrentProperties() const override { return FProperties; }
  QString DataHash() const override { return QStringLiteral("BENCH001"); }
  bool HasIPv6() const override { return false; }
  void GetServerData(TServerData& AData) const override { AData.Server = QStringLiteral("127.0.0.1:1"); }
  // On a miss Lat and Lon keep the caller's values.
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
    // IDs start at 1 in each list, so they repeat across lists.
    S->ID = AIndex + 1;
    S->IsActive = true;
    S->CarLabel = QStringLiteral("Marke %1").arg(AIndex);
    S->Model = QStringLiteral("Alle");
    // Every tenth code is unknown.
    S->PostalCode = QString::number(AIndex % 10 == 9 ? 99999 : 10000 + AIndex % 1000);
    AList.Add(std::move(S));
  }
  QHash<QString, QPair<double, double>> FPLZ;
};

void BM_StreamOwnerUpdateSearchEntries(benchmark::State& AState) {
  // Declared before Owner, so it is destroyed after it.
  TBenchContext Context(int(AState.range(0)));
  TDataHandlingAll Owner(Context, THandOver{}, Context.FProperties, 52.5, 13.4);
  for (auto _ : AState) {
    Owner.UpdateSearchEntries(smAll);
    benchmark::DoNotOptimize(Owner.SearchEntryCount(seBike));
  }
  // Counts searches, not reloads: Arg(100) gives 800 per iteration.
  AState.SetItemsProcessed(AState.iterations() * AState.range(0) * 8);
}
BENCHMARK(BM_StreamOwnerUpdateSearchEntries)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
