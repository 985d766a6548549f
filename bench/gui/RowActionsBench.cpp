// RowActions: the two long list operations of the main window, on a data
// module and window of their own in a temporary home (its main database in
// WAL mode, its file cache), offscreen, every ad with a 20 KB picture:
//
// - RowActions/ParkAll: 499 car ads of the vehicles' car list (each with its
//   seen-id marker row, as the intake lists them) parked at once; every ad
//   is written whole, flagged, its picture cached, its copy listed.
// - RowActions/DeleteAll: 3000 parked truck ads of the parking pane deleted
//   at once, their cached pictures with them.
//
// Arg 1 is the operation as the dealer runs it: one database transaction
// for the whole list. Arg 0 does the same rows one by one through the
// single-ad operations (ParkAd, DeleteEntry), one commit per row, inside
// the same list update brackets: the cost of the batch without its
// transaction. Reported: milliseconds per run from the dealer's Yes to the
// emptied list (total_ms). Goal: under 1 s each with the transaction.

#include "BenchWindow.h"
#include "BenchWorld.h"
#include "FakeDialogs.h"
#include "app/KTV.App.OnlineServices.h"
#include "gui/KTV.App.RowActions.h"
#include "app/KTV.App.Shell.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Base.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Data.TruckBig.h"
#include "storage/KTV.System.FileCache.h"
#include "core/KTV.VehicleTypes.h"
#include "components/ktvdatalist_fmx.h"
#include "app/uDMMain.h"
#include "gui/uMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

constexpr int ParkRows = 499;
constexpr int DeleteRows = 3000;
const QByteArray Picture(20 * 1024, 'j');

struct TRowActionsBenchWorld : TBenchWindowWorld {
  TRowActionsBenchWorld() : TBenchWindowWorld(1000, 650) { DM->CurrentPropertiesRef().SetMaxCarsParking(500); }
  // One small run of each operation before the clock runs: the first
  // cards, statements and cache folders are made once per process.
  void WarmUp();
  TDBHandling& Db() { return *DM->DBHandling(); }
};

TRowActionsBenchWorld& World() {
  return BenchWorld<TRowActionsBenchWorld>([](TRowActionsBenchWorld& W) { W.WarmUp(); });
}

// Runs the events until ADone holds (the dialog's answer, the batch).
bool RunUntil(const std::function<bool()>& ADone) {
  QElapsedTimer Wait;
  Wait.start();
  while (!ADone()) {
    if (Wait.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The vehicles' car list with ParkRows ads as the intake lists them: each
// with its marker row, a picture and no picture address.
void FillCars(TRowActionsBenchWorld& W, TKTVDataList& ACars, int ARound, int ARows = ParkRows) {
  QStringList IntIDs;
  for (int I = 0; I < ARows; ++I) IntIDs << QStringLiteral("park-%1-%2").arg(ARound).arg(I);
  QList<int> IDs;
  W.Db().AddIntIDs(IntIDs, sePKW, IDs);
  ACars.BeginUpdate();
  for (int I = ARows - 1; I >= 0; --I) {
    auto Ad = std::make_unique<TKFZDataEntry>();
    Ad->IntID = IntIDs.at(I);
    Ad->ID = IDs.at(I);
    Ad->CarLabel = QStringLiteral("Volkswagen Golf %1 1.4 TSI").arg(I);
    Ad->Date = EncodeDateTime(2024, 2, 1, 13, 45, I % 60);
    Ad->Costs = 1000 + I * 37.5;
    Ad->City = QStringLiteral("Berlin");
    Ad->Postalcode = QStringLiteral("10115");
    Ad->Kilometer = QStringLiteral("120.000");
    Ad->ConstructionYear = QStringLiteral("03/2015");
    Ad->Picture()->SetBytes(Picture);
    ACars.AddDataEntry(std::move(Ad), dmCars, true);
  }
  ACars.EndUpdate();
}

// The parking pane's truck list with DeleteRows parked ads, stored whole,
// their pictures in the file cache.
void FillParkedTrucks(TRowActionsBenchWorld& W, TKTVDataList& ATrucks, int ARound) {
  TDBHandling& Db = W.Db();
  TMemoryStream Bytes;
  Bytes.SetBytes(Picture);
  Db.DB->Exec(QStringLiteral("BEGIN IMMEDIATE"));
  ATrucks.BeginUpdate();
  for (int I = DeleteRows - 1; I >= 0; --I) {
    auto Ad = std::make_unique<TTruckBigDataEntry>();
    Ad->IntID = QStringLiteral("del-%1-%2").arg(ARound).arg(I);
    Ad->CarLabel = QStringLiteral("MAN TGX %1").arg(I);
    Ad->Costs = 50000 + I;
    Ad->IsParked = true;
    int ID = 0;
    Db.AddDataEntry(*Ad, ID);
    Ad->ID = ID;
    Db.SetParkingStatus(ID, true, seTruckBig);
    W.DM->FileCache()->AddToCache(Ad->IntID + QStringLiteral(".dat"), Bytes, 0);
    ATrucks.AddDataEntry(std::move(Ad), dmCars, true);
  }
  ATrucks.EndUpdate();
  Db.DB->Exec(QStringLiteral("COMMIT"));
}

// Park all and delete all as the dealer runs them: the question answered
// Yes, then the events until the list is empty. False after a minute.
bool ParkAllAnswered(TRowActionsBenchWorld& W, TKTVDataList& ACars, TKTVDataList& AParking) {
  W.Dialogs.QueueAnswer(TDialogButton::Yes);
  W.Window->RowActions().ParkAllEntries(QStringLiteral("Alle parken?"), QStringLiteral("Zu viele"), &ACars, &AParking.Model());
  return RunUntil([&] { return ACars.RowCount() == 0; });
}

bool DeleteAllAnswered(TRowActionsBenchWorld& W, TKTVDataList& AList) {
  W.Dialogs.QueueAnswer(TDialogButton::Yes);
  W.Window->RowActions().DeleteAllEntries(QStringLiteral("Alle löschen?"), &AList, true);
  return RunUntil([&] { return AList.RowCount() == 0; });
}

void TRowActionsBenchWorld::WarmUp() {
  TKTVDataList& Cars = *Window->DataList(lgVehicles, 0);
  TKTVDataList& Parking = *Window->DataList(lgParking, 0);
  FillCars(*this, Cars, 0, 25);
  ParkAllAnswered(*this, Cars, Parking);
  DeleteAllAnswered(*this, Parking);
}

// AState's iterations: ASetup with the run's number off the clock, ARun on
// it; an error text from ARun ends the benchmark. total_ms: ARun's mean.
void TimedRuns(benchmark::State& AState, const std::function<void(int ARound)>& ASetup,
               const std::function<const char*()>& ARun) {
  static int Round = 0;
  double TotalMs = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    ASetup(++Round);
    AState.ResumeTiming();
    QElapsedTimer Clock;
    Clock.start();
    const char* Error = ARun();
    TotalMs += double(Clock.nsecsElapsed()) / 1e6;
    if (Error) {
      AState.SkipWithError(Error);
      return;
    }
  }
  AState.counters["total_ms"] = AState.iterations() ? TotalMs / double(AState.iterations()) : 0;
}

void RowActions_ParkAll(benchmark::State& AState) {
  TRowActionsBenchWorld& W = World();
  TKTVDataList& Cars = *W.Window->DataList(lgVehicles, 0);
  TKTVDataList& Parking = *W.Window->DataList(lgParking, 0);
  const bool Batch = AState.range(0) != 0;
  const auto Setup = [&](int ARound) {
    Parking.ClearAll();
    Cars.ClearAll();
    FillCars(W, Cars, ARound);
  };
  TimedRuns(AState, Setup, [&]() -> const char* {
    if (Batch) {
      if (!ParkAllAnswered(W, Cars, Parking)) return "the list was not parked";
    } else {
      Cars.BeginUpdate();
      Parking.BeginUpdate();
      for (int I = Cars.RowCount() - 1; I >= 0; --I)
        W.Window->RowActions().ParkAd(*Cars.Items()[I]->TagObject()->CarsData(), Parking.Model());
      Cars.ClearAll();
      Parking.EndUpdate();
      Cars.EndUpdate();
    }
    return Parking.RowCount() == ParkRows ? nullptr : "not every ad was parked";
  });
}

void RowActions_DeleteAll(benchmark::State& AState) {
  TRowActionsBenchWorld& W = World();
  TKTVDataList& Trucks = *W.Window->DataList(lgParking, seTruckBig);
  const bool Batch = AState.range(0) != 0;
  QString Probe;
  const auto Setup = [&](int ARound) {
    Trucks.ClearAll();
    FillParkedTrucks(W, Trucks, ARound);
    Probe = Trucks.Items()[0]->TagObject()->CarsData()->IntID + QStringLiteral(".dat");
  };
  TimedRuns(AState, Setup, [&]() -> const char* {
    if (Batch) {
      if (!DeleteAllAnswered(W, Trucks)) return "the list was not deleted";
    } else {
      Trucks.BeginUpdate();
      for (int I = Trucks.RowCount() - 1; I >= 0; --I) {
        Trucks.SetItemIndex(I);
        W.Window->RowActions().DeleteEntry(&Trucks, true);
      }
      Trucks.EndUpdate();
    }
    return W.DM->FileCache()->Exists(Probe) ? "the pictures were not removed" : nullptr;
  });
}

}  // namespace

BENCHMARK(RowActions_ParkAll)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RowActions_DeleteAll)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
