// Program start: from starting `varnok` (offscreen) until its main window is
// shown and its event loop answers ("WINDOW READY"), in a home folder of the
// benchmark's own. The argument is the number of rows: 0 is a fresh home
// (no program folder, no settings, no position: the first start, which asks
// for the position after the window), 200000 a main database of 200,000
// marker and parked rows across the eight vehicle tables (no position stored
// either). Both run side by side; goal: under 1.5 s, and the filled home at
// most 1.3 times the fresh one.
//
// Beside the whole start, the counters of the filled home give the parts of
// it that grow with the file, measured in this process on the same file:
// opening it with the structure check (open_ms) and the integrity check the
// window runs on the background pool once it has shown (integrity_ms).

#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Schema.h"
#include "core/KTV.VehicleTypes.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

// Of every 25 rows one is parked, the others are seen-id markers.
constexpr int ParkedEvery = 25;

struct TStartHome {
  QTemporaryDir Dir;
  QString Database;
  QProcessEnvironment Env;
};

// The home folder for ARows: fresh (0) or with its program folder and the
// filled main database; made once for the run.
TStartHome& Home(int ARows) {
  static std::map<int, std::unique_ptr<TStartHome>> Homes;
  std::unique_ptr<TStartHome>& H = Homes[ARows];
  if (H) return *H;
  H = std::make_unique<TStartHome>();
  const QString Base = H->Dir.path();
  H->Env = QProcessEnvironment::systemEnvironment();
  const struct {
    const char* Name;
    const char* Path;
  } Folders[] = {{"HOME", ""}, {"XDG_DATA_HOME", "/.local/share"}, {"XDG_CONFIG_HOME", "/.config"},
                 {"XDG_CACHE_HOME", "/.cache"}, {"XDG_RUNTIME_DIR", "/runtime"}};
  for (const auto& F : Folders) {
    const QString Path = Base + QLatin1String(F.Path);
    QDir().mkpath(Path);
    QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    H->Env.insert(QLatin1String(F.Name), Path);
  }
  H->Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  H->Env.insert(QStringLiteral("VARNOK_TEST_MARKERS"), QStringLiteral("1"));
  H->Env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  const QString Folder = Base + QStringLiteral("/.local/share/varnok-zuro/zozodadivi/");
  H->Database = Folder + QStringLiteral("varnok.pdb");
  if (ARows == 0) return *H;
  QDir().mkpath(Folder);

  TDBHandling DB(H->Database, true);
  const QString Date = DateTimeToSQLStr(Now());
  DB.DB->Exec(QStringLiteral("BEGIN"));
  for (int I = 0; I < ARows; ++I) {
    const auto Type = TSearchEntryType(I % SearchableEntryTypeCount);
    const QString Parked = I % ParkedEvery == 0 ? QStringLiteral("1") : QStringLiteral("0");
    DB.DB->Exec(QStringLiteral("INSERT INTO \"%1\" (IntID, date, IsParked, CarLabel, Costs) VALUES (?, ?, ?, ?, ?)")
                    .arg(DBSchema::DataTableName(Type)),
                {QString::number(20000000 + I), Date, Parked, QStringLiteral("Marke %1").arg(I % 40), 9999.0 + I % 5000});
  }
  DB.DB->Exec(QStringLiteral("COMMIT"));
  DB.DB->Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  return *H;
}

void StartupToWindow(benchmark::State& AState) {
  const int Rows = int(AState.range(0));
  TStartHome& H = Home(Rows);
  int Failures = 0;
  for (auto _ : AState) {
    QProcess Program;
    Program.setProcessEnvironment(H.Env);
    // The window closes on the first timer turn after it is ready, as a
    // halt does (no question, no backup): the end is not measured.
    QElapsedTimer T;
    T.start();
    Program.start(QStringLiteral(VARNOK_PROGRAM), {QStringLiteral("--quit-after"), QStringLiteral("0")});
    QByteArray Out;
    bool Ready = false;
    while (!Ready && T.elapsed() < 60000 && Program.state() != QProcess::NotRunning) {
      Program.waitForReadyRead(20);
      Out += Program.readAllStandardOutput();
      Ready = Out.contains("WINDOW READY\n");
    }
    AState.SetIterationTime(double(T.nsecsElapsed()) / 1e9);
    AState.PauseTiming();
    if (!Ready) ++Failures;
    if (!Program.waitForFinished(30000)) {
      Program.kill();
      Program.waitForFinished(5000);
    }
    // Every start in the fresh home is a first start.
    if (Rows == 0) QDir(H.Dir.path() + QStringLiteral("/.local/share/varnok-zuro")).removeRecursively();
    AState.ResumeTiming();
  }
  if (Failures) AState.SkipWithError("the window did not come up");
  AState.counters["rows"] = Rows;
  if (Rows == 0) return;

  // The parts that grow with the file.
  QElapsedTimer T;
  T.start();
  auto DB = std::make_unique<TDBHandling>(H.Database, true);
  AState.counters["open_ms"] = double(T.nsecsElapsed()) / 1e6;
  T.restart();
  const bool Intact = DB->DB->CheckIntegrety();
  AState.counters["integrity_ms"] = double(T.nsecsElapsed()) / 1e6;
  if (!Intact) AState.SkipWithError("the database is damaged");
  AState.counters["file_mb"] = double(QFileInfo(H.Database).size()) / (1024.0 * 1024.0);
}
BENCHMARK(StartupToWindow)->Arg(0)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
