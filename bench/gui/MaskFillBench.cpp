// Opening a car search in its Edit mask: from DoInit (no delays) to the form
// filled from the shipped vocabulary, the search loaded and every widget
// mirrored (goal under 50 ms); and the model list refilled after choosing
// "BMW" (goal under 10 ms). Offscreen.

#include "app/KTV.App.Dialogs.h"
#include "storage/KTV.Database.Base.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "gui/masks/KTV.OSX.GUI.Forms.Masks.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

class TBenchHost : public IMaskHost {
public:
  explicit TBenchHost(const QString& AFile) : FDB(AFile, true) {}
  TDBHandling& MainDB() override { return FDB; }
  QString GetMSG(int ANumber) override { return QStringLiteral("MSG%1").arg(ANumber); }
  bool AlphabeticalModelSort() override { return false; }
  void ReloadMasks(int) override {}
  bool IsDarkMode() override { return false; }
  void StyleToolButton(QToolButton&) override {}

private:
  // MainDB hands out a reference to this member, so the host has to outlive the masks built on it;
  // both benchmarks declare it before their form.
  TDBHandling FDB;
};

// Answers without a user: Show drops its callback, so a question put that way stays unanswered,
// and ShowModal returns Ok at once, so no modal loop can hold up a run.
class TBenchDialogs : public IDialogs {
public:
  void Show(TDialogKind, const QString&, TDialogButtons, TDialogCallback) override {}
  TDialogButton ShowModal(TDialogKind, const QString&, TDialogButtons) override { return TDialogButton::Ok; }
};

// The timings are static, shared by the whole process. The destructor puts the designed ones back
// on every way out of a benchmark, the early return for a missing make included.
struct TNoDelays {
  TNoDelays() { TMaskTimings::None(); }
  ~TNoDelays() { TMaskTimings::Designed(); }
};

TKFZSearchEntry Search() {
  TKFZSearchEntry S;
  S.SetName(QStringLiteral("Audi bis 20000"));
  S.CarLabel = QStringLiteral("Audi");
  S.Model = QStringLiteral("A4");
  S.Fuel = QStringLiteral("Diesel");
  S.CostsTo = QStringLiteral("20000");
  S.ConstructionYearFrom = QStringLiteral("03/2015");
  S.PowerFrom = QStringLiteral("75 kW (102 PS)");
  S.HasXenon = true;
  return S;
}

void BM_MaskFill(benchmark::State& AState) {
  const TNoDelays NoDelays;
  // Declared before the host, so the folder is removed only after the database object in it is
  // destroyed.
  QTemporaryDir Dir;
  TBenchHost Host(Dir.filePath(QStringLiteral("varnok.pdb")));
  TBenchDialogs Dialogs;
  const TKFZSearchEntry S = Search();
  for (auto _ : AState) {
    AState.PauseTiming();
    auto Form = std::make_unique<TKFZEditMask>(Host, Dialogs);
    Form->AssignEntry(S);
    // Read before DoInit: the loop below waits for the count to differ from this value, which also
    // holds if the handler has already run inside DoInit.
    const int Before = TKTVMaskForm::ShowHandlerRuns();
    AState.ResumeTiming();
    Form->DoInit();
    while (TKTVMaskForm::ShowHandlerRuns() == Before) QCoreApplication::processEvents();
    AState.PauseTiming();
    if (Form->fEntry() == nullptr || Form->Engine().Text(mfMake) != QStringLiteral("Audi"))
      AState.SkipWithError("the search was not loaded");
    // Destroyed here, while the clock is paused; left to the end of the loop body, the form's
    // destruction would be timed.
    Form.reset();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_MaskFill)->Unit(benchmark::kMillisecond);

void BM_MaskFillModelRefill(benchmark::State& AState) {
  const TNoDelays NoDelays;
  QTemporaryDir Dir;
  TBenchHost Host(Dir.filePath(QStringLiteral("varnok.pdb")));
  TBenchDialogs Dialogs;
  TKFZNewMask Form(Host, Dialogs);
  Form.FormShow();
  auto* Make = Form.findChild<QComboBox*>(QStringLiteral("pecboCarlabel"));
  // A missing combo box and a missing entry both give -1, so one check covers them.
  const int BMW = Make ? Make->findText(QStringLiteral("BMW")) : -1;
  if (BMW < 0) {
    AState.SkipWithError("no make BMW in the vocabulary");
    return;
  }
  for (auto _ : AState) {
    Make->setCurrentIndex(BMW);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is sent by hand.
    // From the second pass on the index is already BMW, and this signal alone stands for the
    // choice.
    emit Make->activated(BMW);
    benchmark::DoNotOptimize(Form.Engine().Multi(mfModel).Count());
  }
}
BENCHMARK(BM_MaskFillModelRefill)->Unit(benchmark::kMillisecond);

}  // namespace
