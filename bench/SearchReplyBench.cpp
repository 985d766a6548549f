// SearchReply: TKFZParser::ParseJSON on a reply of 5,000 car ads, against a
// ktvc.db with the ten label tables of 50 rows each and a small geo.db, both
// written into a temporary resources folder (VARNOK_RESOURCES) for the run.
// Every ad carries each key of the reply, the label codes hit their tables
// (every third misses), the dates are ISO texts with a zone. The run checks
// the record count and a few fields; the counter "elements" is elements per
// second.

#include "engine/KTV.Data.Convert.h"
#include "services/search/KTV.Data.Parser.Reply.h"
#include "storage/KTV.Database.Helper.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <string>

namespace {

constexpr int ReplyElements = 5000;

class TReplyResources {
 public:
  TReplyResources() {
    FHad = qEnvironmentVariableIsSet("VARNOK_RESOURCES");
    FSaved = qgetenv("VARNOK_RESOURCES");
    qputenv("VARNOK_RESOURCES", FDir.path().toUtf8());
    {
      TLiteDB DB(FDir.path() + QStringLiteral("/ktvc.db"), QStringLiteral("CreateUTF16"));
      for (const QString& T : TConvertHandling::TableNames()) {
        DB.Exec(QStringLiteral("CREATE TABLE ") + T + QStringLiteral(" (name TEXT NOT NULL, value TEXT NOT NULL)"));
        for (int I = 0; I < 50; ++I)
          DB.Exec(QStringLiteral("INSERT INTO ") + T + QStringLiteral(" (name, value) VALUES (?, ?)"),
                  {QString::number(I), T + QStringLiteral(" label %1").arg(I)});
      }
    }
    TLiteDB Geo(FDir.path() + QStringLiteral("/geo.db"), QStringLiteral("CreateUTF16"));
    Geo.Exec(QStringLiteral("CREATE TABLE geodata (postalcode TEXT PRIMARY KEY, lat FLOAT, lon FLOAT)"));
    Geo.Exec(QStringLiteral("INSERT INTO geodata VALUES (?, ?, ?)"), {"10115", 52.53, 13.38});
  }
  ~TReplyResources() {
    if (FHad)
      qputenv("VARNOK_RESOURCES", FSaved);
    else
      qunsetenv("VARNOK_RESOURCES");
  }

 private:
  QTemporaryDir FDir;
  QByteArray FSaved;
  bool FHad = false;
};

QString Reply() {
  nlohmann::json Items = nlohmann::json::array();
  for (int I = 0; I < ReplyElements; ++I) {
    const std::string Code = std::to_string(I % 75);  // codes 50..74 have no row
    Items.push_back({{"intid", 100000 + I},
                     {"platform", std::to_string(I % 18)},
                     {"date", "2024-03-15T10:" + std::to_string(10 + I % 50) + ":00+01:00"},
                     {"url", "https://www.autoscout24.invalid/angebote/x?id=" + std::to_string(I)},
                     {"picurl", "https://img.invalid/" + std::to_string(I) + ".jpg"},
                     {"postalcode", "10115"},
                     {"city", "Berlin"},
                     {"telephone1", "+49 30 " + std::to_string(I)},
                     {"telephone2", ""},
                     {"price", I % 2 ? "12500,50" : "9999"},
                     {"carlabel", "BMW 320d"},
                     {"fuel", Code},
                     {"build", Code},
                     {"offeror", I % 2 ? "1" : "2"},
                     {"kilometer", std::to_string(I * 37)},
                     {"constructionyear", "03/2019"},
                     {"power", std::to_string(50 + I % 200)},
                     {"color", Code},
                     {"gear", Code},
                     {"usagestate", I % 7 ? "1" : "3"},
                     {"isvat", "1"},
                     {"hasabs", "1"},
                     {"hasesp", "0"},
                     {"hasnavigation", "1"},
                     {"hasaircondition", "1"},
                     {"lat", 48.0 + (I % 100) / 100.0},
                     {"lon", 11.0 + (I % 100) / 100.0}});
  }
  return QString::fromStdString(Items.dump());
}

void SearchReply(benchmark::State& State) {
  SetDefaultFormatSettings(GermanFormatSettings);
  TReplyResources Resources;
  const QString Data = Reply();
  for (auto _ : State) {
    TKFZParser Parser(false);
    _TObjectlist<TKFZDataEntry> Entries;
    const bool Ok = Parser.ParseJSON(Data, Entries, 48.14, 11.58, -1, false);
    if (!Ok || Entries.Count() != ReplyElements || Entries[1]->Fuel != u"fuel label 1" || Entries[60]->Fuel != u"60" ||
        Entries[1]->Costs != 12500.5 || Entries[0]->Distance == 0) {
      State.SkipWithError("unexpected result");
      break;
    }
    benchmark::DoNotOptimize(Entries);
  }
  State.counters["elements"] = benchmark::Counter(double(ReplyElements), benchmark::Counter::kIsIterationInvariantRate);
  ResetDefaultFormatSettings();
}

}  // namespace

BENCHMARK(SearchReply)->Unit(benchmark::kMillisecond)->UseRealTime();
