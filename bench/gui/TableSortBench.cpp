// TableSort: the list model in table mode with 3000 car rows.
//  - Header/<column>: one header click on that column (a full sort of the
//    rows, direction alternating between iterations).
//  - Insert: the sorted place of a new ad in a table sorted by "Fahrzeug"
//    (texts: the most expensive comparison), scanning every row.
//  - Screenful: the cell values of 50 rows x 17 columns, as a view asks
//    for them (display, decoration, check state, colour, font, alignment).
// Goal: every header sort under 20 ms.

#include "components/base/KTV.DataList.Model.h"
#include "components/base/KTV.GUI.BitmapContainer.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.VehicleTypes.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <memory>

namespace {

constexpr int Rows = 3000;

std::unique_ptr<TDataEntry> TableBenchCar(int AIndex) {
  static const char* Makes[] = {"Volkswagen", "BMW", "Opel", "Audi", "Škoda", "Mercedes-Benz", "Ford", "Peugeot"};
  static const char* Builds[] = {"Limousine", "Kombi", "Cabrio", "Kleinwagen", "SUV"};
  static const char* Colors[] = {"Blau", "Schwarz", "Weiß", "Grün", "Silber", "Rot"};
  auto Ad = std::make_unique<TKFZDataEntry>();
  // A spread that is not already in any column's order.
  const int K = int((AIndex * 7919L) % Rows);
  Ad->IntID = QString::number(100000 + AIndex);
  Ad->ID = AIndex + 1;
  Ad->RankedID = AIndex;
  Ad->CarLabel = QStringLiteral("%1 Modell %2").arg(QString::fromUtf8(Makes[K % 8])).arg(K);
  Ad->Date = EncodeDateTime(2024, 2, 1, 13, 0, 0) - K / 1440.0;
  Ad->Costs = 1000 + K * 37.5;
  Ad->Offeror = K % 3 == 0 ? ofPrivate : ofDealer;
  Ad->Postalcode = QString::number(10000 + (K * 31) % 89999);
  Ad->Distance = K % 400;
  Ad->Marketplace = K % 2 ? mpMobile : mpAutoScout24;
  Ad->ConstructionYear = QStringLiteral("%1/20%2").arg(K % 12 + 1).arg(10 + K % 14);
  Ad->Kilometer = QStringLiteral("%1.000 km").arg(K % 300);
  Ad->Build = QString::fromUtf8(Builds[K % 5]);
  Ad->Gear = K % 2 ? QStringLiteral("Schaltgetriebe") : QStringLiteral("Automatik");
  Ad->Fuel = K % 3 ? QStringLiteral("Benzin") : QStringLiteral("Diesel");
  Ad->Color = QString::fromUtf8(Colors[K % 6]);
  Ad->IsCrashCar = K % 17 == 0;
  Ad->EmissionClass = K % 7;
  Ad->CubicCapacity = 900 + K % 2100;
  Ad->Doors = K % 4 + 2;
  return Ad;
}

struct TBenchTable {
  TBitmapContainer Logos;
  TKTVDataListModel Model;

  TBenchTable() {
    QImage Logo(36, 14, QImage::Format_ARGB32);
    Logo.fill(Qt::red);
    Logos.Add(QStringLiteral("mobile"), Logo);
    Model.BitmapContainerList = &Logos;
    Model.SetNowSource([] { return EncodeDateTime(2024, 2, 1, 14, 0, 0); });
    Model.SetViewMode(vmKTVTable);
    Model.BeginUpdate();
    for (int I = 0; I < Rows; ++I) Model.AddDataEntry(TableBenchCar(I), dmCars, false);
    Model.EndUpdate();
  }
};

void TableSort_Header(benchmark::State& AState) {
  TBenchTable Bench;
  const int Column = int(AState.range(0));
  for (auto _ : AState) {
    Bench.Model.DoColumnClick(Column);
    benchmark::ClobberMemory();
  }
  AState.SetLabel(Bench.Model.GetColumnName(Column).toStdString());
}
BENCHMARK(TableSort_Header)->DenseRange(0, 16)->Unit(benchmark::kMillisecond);

void TableSort_Insert(benchmark::State& AState) {
  TBenchTable Bench;
  Bench.Model.DoColumnClick(2);
  // Sorts after every label: the scan reaches the end.
  auto Ad = TableBenchCar(0);
  Ad->CarLabel = QStringLiteral("Zz");
  if (Bench.Model.SortDirection() == sdDescending) Ad->CarLabel = QStringLiteral("Aa");
  int Index = 0;
  for (auto _ : AState) {
    Index = Bench.Model.GetSortedInsertIndex(Ad.get());
    benchmark::DoNotOptimize(Index);
  }
  if (Index != Rows) AState.SkipWithError("the new ad did not go to the end");
}
BENCHMARK(TableSort_Insert)->Unit(benchmark::kMicrosecond);

void TableSort_Screenful(benchmark::State& AState) {
  TBenchTable Bench;
  const int Columns = Bench.Model.columnCount();
  const int Roles[] = {Qt::DisplayRole,    Qt::DecorationRole, Qt::CheckStateRole,
                       Qt::ForegroundRole, Qt::FontRole,       Qt::TextAlignmentRole};
  for (auto _ : AState) {
    for (int R = 1000; R < 1050; ++R)
      for (int C = 0; C < Columns; ++C)
        for (const int Role : Roles) benchmark::DoNotOptimize(Bench.Model.data(Bench.Model.index(R, C), Role));
  }
}
BENCHMARK(TableSort_Screenful)->Unit(benchmark::kMicrosecond);

}  // namespace
