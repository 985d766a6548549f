// Car parser: one reply of N items through the walk, the car filter, the
// record fill of the matching items and the hand-over (served on the same
// thread, so the batch call runs at once).

#include "engine/KTV.Data.Filter.h"
#include "engine/KTV.Data.Parser.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "core/KTV.Threads.Inbox.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Measures how fast one JSON reply is turned into counted ads. The reply, the ten searches and the
// query are built once before the timed loop, so an iteration costs only the parse and the
// draining of the inbox. The parser hands its results over through the inbox to the receiver,
// whose running totals span all iterations and give the "ads" counter at the end.
class TCountingReceiver : public IStreamReceiver {
public:
  void UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify> CountNotify) override { Filtered += CountNotify->Filtered; }
  void UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList) override { Ads += ADataList.Count(); }
  // Entries that arrive this way are not counted; the unique_ptr frees them on return.
  void UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry>) override {}
  long long Filtered = 0;
  long long Ads = 0;
};

std::unique_ptr<TKFZSearchEntry> Search(int AID, const char* AMake) {
  auto E = std::make_unique<TKFZSearchEntry>();
  E->ID = AID;
  E->CarLabel = QString::fromUtf8(AMake);
  E->Model = QStringLiteral("Alle");
  // These criteria get the same text in every search, so the ten searches differ only in ID and
  // make.
  for (QString* P : {&E->CostsFrom, &E->CostsTo, &E->PowerFrom, &E->PowerTo, &E->ConstructionYearFrom,
                     &E->ConstructionYearTo, &E->KilometerFrom, &E->KilometerTo, &E->Build, &E->Color, &E->Fuel,
                     &E->Gear, &E->EmissionClass, &E->ClimateType})
    *P = QStringLiteral("beliebig");
  return E;
}

// Items of which every 20th is a Porsche; ten searches, one of them for Porsche.
void BM_CarParseReply(benchmark::State& AState) {
  const int Count = int(AState.range(0));
  nlohmann::json Items = nlohmann::json::array();
  for (int I = 0; I < Count; ++I) {
    // Of 100 items, numbers 0, 20, 40, 60 and 80 become Porsches; the other 95 are VW, a make that
    // none of the ten searches names.
    const std::string Make = I % 20 == 0 ? "Porsche" : "VW";
    Items.push_back({{"id", std::to_string(I)}, {"intid", "ad-" + std::to_string(I)}, {"platform", "1"},
                     {"manufacturer", Make}, {"carlabel", Make + " Modell"}, {"date", "2020-05-01 12:00:10"},
                     {"url", "https://suchen.mobile.invalid/fahrzeuge/details.html?id=" + std::to_string(I)},
                     {"price", "12500"}, {"kilometer", "80000"}, {"power", "110"}, {"fuel", "1"},
                     {"lat", "48.1"}, {"lon", "11.5"}, {"telephone1", "+49 89 1234"}});
  }
  const nlohmann::json Reply = {{"lid", 1}, {"items", Items}};
  _TObjectlist<TKFZSearchEntry> Searches;
  const char* Makes[] = {"BMW", "Audi", "Opel", "Ford", "Skoda", "Seat", "Fiat", "Kia", "Mazda", "Porsche"};
  for (int I = 0; I < 10; ++I) Searches.Add(Search(I + 1, Makes[I]).release());
  TSearchQueryAll Query;
  Query.Marketplaces.Include(mpMobile);

  TMainThreadInbox Inbox;
  TCountingReceiver Receiver;
  // The parser is given the addresses of Inbox and Receiver, so both are declared before it and
  // outlive it.
  TKFZDataParser Parser(1, THandOver{&Inbox, &Receiver});
  Parser.SetWalkPauseMs(0);
  for (auto _ : AState) {
    benchmark::DoNotOptimize(Parser.ParseData(Reply, Searches, Query, false));
    // Draining inside the loop adds the hand-over to the measured time and keeps calls from piling
    // up across iterations.
    Inbox.Drain();
  }
  AState.SetItemsProcessed(AState.iterations() * Count);
  // Receiver.Ads grows over the whole run, so dividing by the iterations gives the ads per reply.
  AState.counters["ads"] = double(Receiver.Ads) / double(AState.iterations());
}
BENCHMARK(BM_CarParseReply)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
