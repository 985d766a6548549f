// Settings snapshots: GetProperties on a full config.ini, without and with the
// postal-code look-up, and the usual create-store-read-free round.

#include "storage/KTV.Data.CredentialStore.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Helper.h"
#include "core/KTV.Paths.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

namespace {

// The keyring stays out of the figures: an in-memory store.
class TMemoryStore : public ICredentialStore {
public:
  bool IsAvailable() override { return true; }
  std::optional<QString> Read(const QString& AName) override {
    if (!FEntries.contains(AName)) return std::nullopt;
    return FEntries.value(AName);
  }
  bool Write(const QString& AName, const QString& AValue) override {
    FEntries.insert(AName, AValue);
    return true;
  }
  bool Remove(const QString& AName) override {
    FEntries.remove(AName);
    return true;
  }

private:
  QMap<QString, QString> FEntries;
};

// A temporary home with a full config.ini and a geo.db of 10000 codes.
class TSettingsFixture {
public:
  explicit TSettingsFixture(bool ALookUp) {
    for (int I = 0; I < 4; ++I) {
      FHad[I] = qEnvironmentVariableIsSet(Names[I]);
      FSaved[I] = qgetenv(Names[I]);
    }
    qputenv("HOME", QFile::encodeName(FHome.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(FHome.path() + QStringLiteral("/.local/share")));
    // A save writes the desktop's autostart entry: into the temporary home too.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FHome.path() + QStringLiteral("/.config")));
    qputenv("VARNOK_RESOURCES", QFile::encodeName(FHome.path() + QStringLiteral("/res")));
    QDir().mkpath(FHome.path() + QStringLiteral("/res"));
    {
      TLiteDB DB(FHome.path() + QStringLiteral("/res/geo.db"), QStringLiteral("CreateUTF16"));
      DB.Exec(QStringLiteral("CREATE TABLE geodata (postalcode TEXT PRIMARY KEY, lat FLOAT, lon FLOAT)"));
      DB.Exec(QStringLiteral("BEGIN"));
      for (int I = 0; I < 10000; ++I)
        DB.Exec(QStringLiteral("INSERT INTO geodata VALUES (?, ?, ?)"),
                {QStringLiteral("%1").arg(10000 + I * 9, 5, 10, QLatin1Char('0')), 47.0 + I * 0.0007, 6.0 + I * 0.0009});
      DB.Exec(QStringLiteral("COMMIT"));
    }
    SetCredentialStore(std::make_shared<TMemoryStore>());
    // A full config.ini: every setting written once, the position to be looked up or not.
    TProperties P;
    TPropertiesHandling Store;
    Store.GetProperties(P, true);
    P.Postalcode = QStringLiteral("12345");
    P.UserZIP = QStringLiteral("50005");
    P.UserIsInDE = true;
    P.UserSLat = ALookUp ? QStringLiteral("0") : QStringLiteral("50,1");
    P.UserSLon = ALookUp ? QStringLiteral("0") : QStringLiteral("8,6");
    P.Company = QStringLiteral("Autohaus Beispiel GmbH");
    P.EMail = QStringLiteral("info@example.de");
    Store.SetProperties(P);
  }
  ~TSettingsFixture() {
    SetCredentialStore(nullptr);
    for (int I = 0; I < 4; ++I) {
      if (FHad[I]) qputenv(Names[I], FSaved[I]);
      else qunsetenv(Names[I]);
    }
  }

private:
  static constexpr const char* Names[4] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "VARNOK_RESOURCES"};
  bool FHad[4] = {};
  QByteArray FSaved[4];
  QTemporaryDir FHome;
};

void BM_GetPropertiesNoGeo(benchmark::State& State) {
  TSettingsFixture Fixture(false);
  TPropertiesHandling Store;
  for (auto _ : State) {
    TProperties P;
    benchmark::DoNotOptimize(Store.GetProperties(P, false));
  }
}
BENCHMARK(BM_GetPropertiesNoGeo)->Unit(benchmark::kMicrosecond);

void BM_GetPropertiesWithGeoLookUp(benchmark::State& State) {
  TSettingsFixture Fixture(true);
  TPropertiesHandling Store;
  for (auto _ : State) {
    TProperties P;
    benchmark::DoNotOptimize(Store.GetProperties(P, false));
  }
}
BENCHMARK(BM_GetPropertiesWithGeoLookUp)->Unit(benchmark::kMicrosecond);

// What most settings users do: a store of their own, one snapshot, free both.
void BM_StoreAndSnapshotNoGeo(benchmark::State& State) {
  TSettingsFixture Fixture(false);
  for (auto _ : State) {
    TPropertiesHandling Store;
    TProperties P;
    benchmark::DoNotOptimize(Store.GetProperties(P, false));
  }
}
BENCHMARK(BM_StoreAndSnapshotNoGeo)->Unit(benchmark::kMicrosecond);

}  // namespace
