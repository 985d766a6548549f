// Saving a car search in its Edit mask: validate, build and update the row,
// then the reload that follows (all 200 car searches of the file read again),
// on a temporary main database holding 200 car searches. Goal: median under
// 50 ms.

#include "storage/KTV.Database.Base.h"
#include "masks/KTV.Masks.Engine.h"
#include "core/KTV.VehicleTypes.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int Searches = 200;

// The host of the benchmark: the reload reads the type's active searches as
// the result threads' owner does.
class TBenchMaskHost : public IMaskHost {
public:
  explicit TBenchMaskHost(const QString& AFile) : FDB(AFile, true) {}
  TDBHandling& MainDB() override { return FDB; }
  QString GetMSG(int ANumber) override { return QStringLiteral("MSG%1").arg(ANumber); }
  bool AlphabeticalModelSort() override { return true; }
  void ReloadMasks(int AReloadType) override {
    _TObjectlist<TSearchEntry> L;
    FDB.GetSearchEntriesOf(TSearchEntryType(AReloadType), L, true);
    Reloaded = L.Count();
  }
  bool IsDarkMode() override { return false; }
  void StyleToolButton(QToolButton&) override {}
  int Reloaded = 0;

private:
  TDBHandling FDB;
};

void BM_MaskSave(benchmark::State& AState) {
  QTemporaryDir Dir;
  TBenchMaskHost Host(Dir.filePath(QStringLiteral("varnok.pdb")));
  const TMaskSpec& Spec = MaskSpecOf(sePKW);
  {
    TMaskEngine New(Spec, mmNew, Host);
    New.Fill();
    New.SelectMake(1);
    New.SetText(mfCostsTo, QStringLiteral("20000"));
    New.SetFlag(mfABS, true);
    const auto Entry = New.Build();
    for (int I = 0; I < Searches; ++I) {
      Entry->SetName(QStringLiteral("Suche %1").arg(I));
      Spec.Add(Host.MainDB(), *Entry);
    }
  }
  _TObjectlist<TSearchEntry> All;
  Host.MainDB().GetSearchEntriesOf(sePKW, All, false);
  if (All.Count() != Searches) {
    AState.SkipWithError("the searches were not stored");
    return;
  }
  TMaskEngine Edit(Spec, mmEdit, Host);
  Edit.SetEntry(*All[0]);
  Edit.Fill();
  int Price = 10000;
  for (auto _ : AState) {
    Edit.SetText(mfCostsTo, QString::number(++Price));
    const TMaskSaveResult R = Edit.Save();
    if (!R.Stored || Host.Reloaded != Searches) {
      AState.SkipWithError("the search was not saved and reloaded");
      return;
    }
  }
}
BENCHMARK(BM_MaskSave)->Name("MaskSave")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
