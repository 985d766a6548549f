// Fuzz target: a data-server reply body on the path of the result threads.
//
// The input is the raw body. It is decoded as a reply body is (once as
// UTF-8, once as Windows-1252 when that gives another text), read as JSON
// like the result thread does, its cursor read, and a reply object is walked
// by the parser of every vehicle type, each with a small fixed set of
// searches, both on the plain search list and on the prepared one. What the
// walk hands over is written in its JSON forms by the receiver.
//
// Errors the thread catches are caught here too; anything else (a crash, a
// sanitizer report, an exception that escapes) is a finding.

#include "FuzzSupport.h"

#include "engine/KTV.Data.Filter.Prepared.h"
#include "engine/KTV.Data.Parser.h"
#include "core/KTV.Defines.Data.Base.h"
#include "engine/KTV.Defines.SearchQuery.h"
#include "core/KTV.Defines.Searches.Bike.h"
#include "core/KTV.Defines.Searches.Camper.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "core/KTV.Defines.Searches.Tractor.h"
#include "core/KTV.Defines.Searches.Trailer.h"
#include "core/KTV.Defines.Searches.TruckBig.h"
#include "core/KTV.Defines.Searches.TruckSmall.h"
#include "core/KTV.Defines.Searches.Tumbril.h"
#include "engine/KTV.Net.DataServer.h"
#include "engine/KTV.Threads.Data.h"
#include "core/KTV.Threads.Inbox.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <memory>
#include <utility>
#include <vector>

namespace {

using TProps = std::vector<std::pair<const char*, const char*>>;

// Sets a property by name: the base fields directly, the class's own through
// its descriptor table (Booleans "1", enumerations by name). Names the class
// does not have are skipped, so one list serves every type.
void SetProperty(TSearchEntry& E, const char* AName, const char* AValue) {
  const QString N = QString::fromLatin1(AName);
  const QString V = QString::fromUtf8(AValue);
  const std::pair<const char*, QString*> Base[] = {
      {"CarLabel", &E.CarLabel},         {"Model", &E.Model},
      {"CostsFrom", &E.CostsFrom},       {"CostsTo", &E.CostsTo},
      {"ConstructionYearFrom", &E.ConstructionYearFrom},
      {"ConstructionYearTo", &E.ConstructionYearTo},
      {"KilometerFrom", &E.KilometerFrom}, {"KilometerTo", &E.KilometerTo},
      {"PostalRadius", &E.PostalRadius}, {"PostalCode", &E.PostalCode},
      {"TextSearch", &E.TextSearch}};
  for (const auto& [Name, Field] : Base)
    if (N == QLatin1String(Name)) {
      *Field = V;
      return;
    }
  if (N == QLatin1String("Lat")) {
    E.Lat = V.toDouble();
    return;
  }
  if (N == QLatin1String("Lon")) {
    E.Lon = V.toDouble();
    return;
  }
  const TSearchFieldDesc* D = FindSearchField(E, N);
  if (!D) return;
  std::visit(
      [&](auto Member) {
        using TMember = decltype(Member);
        if constexpr (std::is_same_v<TMember, QString TSearchEntry::*>) {
          E.*Member = V;
        } else if constexpr (std::is_same_v<TMember, bool TSearchEntry::*>) {
          E.*Member = V == QLatin1String("1");
        } else if constexpr (std::is_same_v<TMember, TOfferors TSearchEntry::*>) {
          E.*Member = V == QLatin1String("ofPrivate") ? ofPrivate : V == QLatin1String("ofDealer") ? ofDealer : ofAll;
        } else {
          E.*Member = V == QLatin1String("ccOnlyShow") ? ccOnlyShow
                      : V == QLatin1String("ccDontShow") ? ccDontShow
                                                         : ccShow;
        }
      },
      D->Member);
}

const TProps COpen = {
    {"CarLabel", "Alle"}, {"Model", "Alle"}, {"CostsFrom", "beliebig"}, {"CostsTo", "beliebig"},
    {"ConstructionYearFrom", "beliebig"}, {"ConstructionYearTo", "beliebig"}, {"KilometerFrom", "beliebig"},
    {"KilometerTo", "beliebig"}, {"Category", "beliebig"}, {"Build", "beliebig"}, {"Fuel", "beliebig"},
    {"Color", "beliebig"}, {"Gear", "beliebig"}, {"Axes", "beliebig"}, {"PowerFrom", "beliebig"},
    {"PowerTo", "beliebig"}, {"TotalWeightFrom", "beliebig"}, {"TotalWeightTo", "beliebig"},
    {"CapacityFrom", "beliebig"}, {"CapacityTo", "beliebig"}, {"EmissionClass", "beliebig"},
    {"ClimateType", "beliebig"}};

// The searches of every type: open; many numeric and list wishes; a JSON rule
// set with a date bound and a pattern model; a plain text with a radius
// around a position and the flags.
const std::vector<TProps> CSearches = {
    {},
    {{"CarLabel", "VW"}, {"Model", "Golf"}, {"CostsFrom", "1000"}, {"CostsTo", "50000"},
     {"KilometerTo", "150000"}, {"ConstructionYearFrom", "2010"}, {"ConstructionYearTo", "06/2022"},
     {"PowerFrom", "75 kW (102 PS)"}, {"PowerTo", "300 kW (408 PS)"}, {"Fuel", "Diesel;Benzin"},
     {"Color", "Schwarz;Weiss"}, {"Gear", "Schaltgetriebe"}, {"EmissionClass", "Euro 5"},
     {"TotalWeightTo", "7,5 t"}, {"CapacityFrom", "125"}, {"Axes", "2"}, {"Offeror", "ofDealer"},
     {"CrashCars", "ccDontShow"}, {"ClimateType", "Klimaanlage"}, {"Build", "Kombi;Limousine"},
     {"Category", "Kipper;Koffer;Kastenwagen"}},
    {{"TextSearch",
      R"({"type":0,"count":2,"cases":[{"field":0,"type":0,"value":"golf"},{"field":1,"type":2,"value":"berlin"}]})"},
     {"CarLabel", "Alle"}, {"Model", "REGEXP('golf|polo')"}, {"ConstructionYearFrom", "01.05.2015"},
     {"Country", "Deutschland;Österreich"}, {"CrashCars", "ccOnlyShow"}},
    {{"TextSearch", "diesel%kombi"}, {"CarLabel", "Mercedes-Benz"}, {"Model", "A 160"}, {"PostalCode", "80331"},
     {"PostalRadius", "100 km"}, {"Lat", "48.137"}, {"Lon", "11.575"}, {"Offeror", "ofPrivate"}, {"IsMwSt", "1"},
     {"HasABS", "1"}, {"HasHitch", "1"}, {"IsMetallic", "1"}, {"ClimateType", "Klimaanlage oder Automatik"}},
};

template <typename TSearch>
_TObjectlist<TSearch> MakeSearches() {
  _TObjectlist<TSearch> List;
  int ID = 1;
  for (const TProps& Props : CSearches) {
    auto E = std::make_unique<TSearch>();
    E->ID = ID++;
    for (const auto& [Name, Value] : COpen) SetProperty(*E, Name, Value);
    for (const auto& [Name, Value] : Props) SetProperty(*E, Name, Value);
    List.Add(E.release());
  }
  return List;
}

// Writes what it receives in every JSON form, then lets it go.
class TWritingReceiver : public IStreamReceiver {
public:
  void UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify>) override {}
  void UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList) override {
    for (int I = 0; I < ADataList.Count(); ++I) {
      TDataEntry& E = *ADataList.Items(I)->DataItem;
      (void)E.AsJSON();
      (void)E.AsKTVRemoteJSON();
      (void)E.AsKTVNotifyJSON();
      (void)E.GetFeaturesAsString(false, false);
      (void)E.GetFeaturesAsString(false, true);
    }
  }
  void UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry>) override {}
};

struct TWalkOnce {
  virtual ~TWalkOnce() = default;
  virtual void Run(const nlohmann::json& AData, const TSearchQueryAll& AQuery) = 0;
};

// One vehicle type: its parser, its searches and their prepared form.
template <typename TParser, typename TSearch>
struct TTypeWalk : TWalkOnce {
  TTypeWalk(int AVT, const THandOver& AHandOver) : Parser(AVT, AHandOver) {
    Parser.SetWalkPauseMs(0);
    Prepared = Parser.PrepareSearches(Searches);
  }

  void Run(const nlohmann::json& AData, const TSearchQueryAll& AQuery) override {
    // The result thread drops whatever the parser raises.
    try {
      Parser.ParseData(AData, Searches, AQuery, false);
    } catch (...) {
    }
    try {
      Parser.ParseData(AData, *Prepared, AQuery, false);
    } catch (...) {
    }
  }

  TParser Parser;
  typename TParser::TSearchList Searches = MakeSearches<TSearch>();
  std::unique_ptr<TPreparedSearches<TSearch>> Prepared;
};

struct TState {
  TMainThreadInbox Inbox;
  TWritingReceiver Receiver;
  THandOver HandOver{&Inbox, &Receiver};
  TSearchQueryAll Query;
  std::vector<std::unique_ptr<TWalkOnce>> Types;

  TState() {
    for (int Code = 1; Code <= 17; ++Code) Query.Marketplaces.Include(Code);
    Query.UserLat = 52.52;
    Query.UserLon = 13.405;
    Types.push_back(std::make_unique<TTypeWalk<TKFZDataParser, TKFZSearchEntry>>(1, HandOver));
    Types.push_back(std::make_unique<TTypeWalk<TTumbrilDataParser, TTumbrilSearchEntry>>(2, HandOver));
    Types.push_back(std::make_unique<TTypeWalk<TTruckSmallDataParser, TTruckSmallSearchEntry>>(3, HandOver));
    Types.push_back(std::make_unique<TTypeWalk<TTruckBigDataParser, TTruckBigSearchEntry>>(4, HandOver));
    Types.push_back(std::make_unique<TTypeWalk<TTrailerDataParser, TTrailerSearchEntry>>(5, HandOver));
    Types.push_back(std::make_unique<TTypeWalk<TTractorDataParser, TTractorSearchEntry>>(6, HandOver));
    Types.push_back(std::make_unique<TTypeWalk<TCamperDataParser, TCamperSearchEntry>>(7, HandOver));
    Types.push_back(std::make_unique<TTypeWalk<TBikeDataParser, TBikeSearchEntry>>(8, HandOver));
  }
};

TState* GState = nullptr;

// The result thread's handling of one decoded body.
void HandleBody(const QString& ABody) {
  if (ABody.isEmpty() || !ABody.contains(QLatin1Char('{'))) return;
  const QByteArray Utf8 = ABody.toUtf8();
  const nlohmann::json Data =
      nlohmann::json::parse(Utf8.constData(), Utf8.constData() + Utf8.size(), nullptr, false);
  if (Data.is_discarded() || !Data.is_object()) return;
  try {
    (void)ReadReplyCursor(Data);
  } catch (...) {
  }
  for (const auto& T : GState->Types) T->Run(Data, GState->Query);
  // The counts are queued: serve them as the main thread would.
  GState->Inbox.Drain();
  QCoreApplication::sendPostedEvents();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInit();
  GState = new TState();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const QByteArray Bytes = FuzzBytes(AData, ASize);
  const QString Utf8Body = DecodeReplyBody(Bytes, QStringLiteral("application/json; charset=utf-8"));
  HandleBody(Utf8Body);
  const QString AnsiBody = DecodeReplyBody(Bytes, QStringLiteral("text/html; charset=windows-1252"));
  if (AnsiBody != Utf8Body) HandleBody(AnsiBody);
  (void)DecodeReplyBody(Bytes, QString());
  return 0;
}
