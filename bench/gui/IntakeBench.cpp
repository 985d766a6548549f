// Intake: five batches of 600 car ads handed over from a worker thread
// through the data module's inbox into the real result intake, on a data
// module with a temporary home (its own main database) and the test shell's
// list models with the program's card painter; the duplicate filter off (0)
// and on (1). Reported: milliseconds per ad from the first hand-over to the
// last row, the total, and the longest main-thread stall, the largest gap
// between two ticks of a 1 ms heartbeat timer while the batches come in,
// with its two parts: the longest slice and the longest hand-over.
// Goals: under 0.5 ms per ad, no stall over 50 ms.

#include "BenchCars.h"
#include "BenchWorld.h"
#include "FakeDialogs.h"
#include "FakeShell.h"
#include "app/KTV.App.ResultIntake.h"
#include "storage/KTV.Data.Properties.h"
#include "components/base/KTV.DataList.Model.h"
#include "components/base/datapainter_fmx.h"
#include "core/KTV.VehicleTypes.h"
#include "app/uDMMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

constexpr int Batches = 5;
constexpr int BatchSize = 600;

// A data module of its own in a temporary home, made once for the run.
struct TIntakeBenchWorld {
  QTemporaryDir Home;
  TFakeShell Shell;
  TFakeDialogs Dialogs;
  std::unique_ptr<TDMMain> DM;

  TIntakeBenchWorld() {
    for (const char* Name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      qputenv(Name, QFile::encodeName(Home.path() + QLatin1Char('/') + QLatin1String(Name)));
    for (const char* Name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      QDir().mkpath(qEnvironmentVariable(Name));
    TDMMainDeps Deps;
    Deps.Shell = &Shell;
    Deps.Dialogs = &Dialogs;
    DM = std::make_unique<TDMMain>(Deps);
    DM->CurrentPropertiesRef().SetMaxCars(3000);
    DM->CurrentPropertiesRef().AutoloadPictures = false;
    DM->Session().SetSoundsStatus(false);
    // The lists draw their cards with the program's card painter, as the
    // window's lists do.
    DM->ListModels().SetPainters([] { return std::make_unique<TDataPainter>(); });
    DM->ListModels().SetCarsActiveList(DM->ListModels().List(lgVehicles, sePKW));
  }
};

TIntakeBenchWorld& World() {
  return BenchWorld<TIntakeBenchWorld>();
}

std::unique_ptr<_TObjectlist<TParserData>> IntakeBatch(int ARound, int ABatch) {
  auto Batch = std::make_unique<_TObjectlist<TParserData>>();
  for (int I = 0; I < BatchSize; ++I) {
    const int N = ABatch * BatchSize + I;
    std::unique_ptr<TDataEntry> Ad = BenchCar(N);
    Ad->IntID = QStringLiteral("bench-%1-%2").arg(ARound).arg(N);
    Ad->SetURL(QStringLiteral("https://example.invalid/ad/%1").arg(N));
    TDataThreadNotify Notify;
    Notify.VehicleType = sePKW;
    Batch->Add(std::make_unique<TParserData>(std::move(Ad), Notify));
  }
  return Batch;
}

void Intake(benchmark::State& AState) {
  TIntakeBenchWorld& W = World();
  TDMMain& DM = *W.DM;
  DM.CurrentPropertiesRef().EnableDuplicateFilter = AState.range(0) != 0;
  TKTVDataListModel& List = *DM.ListModels().List(lgVehicles, sePKW);
  static int Round = 0;
  double TotalMs = 0, WorstStallMs = 0, WorstSliceMs = 0, WorstSliceCpuMs = 0;
  std::atomic<qint64> WorstHandOverNs{0};
  int Ads = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    List.ClearAll();
    const int ThisRound = ++Round;
    // Built before the clock runs: the result threads parse before they hand over.
    std::vector<std::unique_ptr<_TObjectlist<TParserData>>> Work;
    for (int B = 0; B < Batches; ++B) Work.push_back(IntakeBatch(ThisRound, B));
    AState.ResumeTiming();

    std::atomic<bool> Sent{false};
    QElapsedTimer Clock;
    Clock.start();
    QThread* Worker = QThread::create([&] {
      for (auto& Batch : Work)
        DM.Inbox()->SendAndWait([&] {
          QElapsedTimer H;
          H.start();
          DM.UMNEW_DATA_ENTRY(*Batch);
          WorstHandOverNs = std::max(WorstHandOverNs.load(), H.nsecsElapsed());
        });
      Sent = true;
    });
    qint64 LastBeat = 0, Stall = 0;
    QEventLoop Loop;
    QTimer Heartbeat;
    Heartbeat.setInterval(1);
    QObject::connect(&Heartbeat, &QTimer::timeout, [&] {
      const qint64 Now = Clock.nsecsElapsed();
      Stall = std::max(Stall, Now - LastBeat);
      LastBeat = Now;
      if (Sent.load() && DM.Intake()->PendingJobs() == 0) Loop.quit();
    });
    Heartbeat.start();
    DM.Intake()->ClearSlices();
    LastBeat = Clock.nsecsElapsed();
    Worker->start();
    Loop.exec();
    const double Ms = double(Clock.nsecsElapsed()) / 1e6;
    Heartbeat.stop();
    Worker->wait();
    delete Worker;
    if (List.RowCount() != Batches * BatchSize) {
      AState.SkipWithError("not every ad was listed");
      return;
    }
    TotalMs += Ms;
    WorstStallMs = std::max(WorstStallMs, double(Stall) / 1e6);
    for (const TResultIntake::TSliceInfo& S : DM.Intake()->Slices())
    {
      WorstSliceMs = std::max(WorstSliceMs, double(S.ElapsedNs) / 1e6);
      WorstSliceCpuMs = std::max(WorstSliceCpuMs, double(S.ThreadCpuNs) / 1e6);
    }
    Ads += Batches * BatchSize;
  }
  AState.counters["ms_per_ad"] = Ads ? TotalMs / Ads : 0;
  AState.counters["total_ms"] = AState.iterations() ? TotalMs / double(AState.iterations()) : 0;
  AState.counters["max_stall_ms"] = WorstStallMs;
  // Its parts: the longest slice of the intake and the longest hand-over (the
  // copies made while the result thread waits).
  AState.counters["max_slice_ms"] = WorstSliceMs;
  // The longest slice in the main thread's own processor time: what the
  // intake asks of it, without the time a loaded machine gives to others.
  AState.counters["max_slice_cpu_ms"] = WorstSliceCpuMs;
  AState.counters["max_handover_ms"] = double(WorstHandOverNs.load()) / 1e6;
}

}  // namespace

BENCHMARK(Intake)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
