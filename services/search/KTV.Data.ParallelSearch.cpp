/*
 * Turns one car search into a JSON request, posts it and hands the hits, or the reason for having
 * none, to the caller. Two tables drive the request: a row pairs a member name with a function or
 * a field, and BuildAssetSearchRequest walks them in order. Execute runs on the job's thread:
 * SendRequest posts, ReadReply parses into fIntEntries and marks the ads, Deliver copies them to
 * the caller on the main thread. These steps share fIntEntries and FOutcome; a failure empties the
 * first and fills the second, so hits and outcome agree.
 */
#include "services/search/KTV.Data.ParallelSearch.h"

#include "core/CodeSiteLogging.h"
#include "services/search/KTV.Data.Parser.Reply.h"
#include "engine/KTV.Data.Parser.h"
#include "engine/KTV.Data.Searches.h"
#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Geo.h"
#include "core/KTV.RegExpr.h"
#include "services/KTV.Services.Config.h"
#include "services/KTV.Services.Context.h"
#include "core/KTV.SysUtils.h"
#include "engine/KTV.Threads.Data.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "core/KTV.Utils.Misc.Text.h"

#include <utility>

// ---------------------------------------------------------------------------
// The request

namespace {

using TJson = nlohmann::ordered_json;
// A member's value; empty: the member is left out.
using TMemberValue = std::optional<TJson>;

// What the rows of the request read.
struct TRequestSource {
  // Search and Lookups are references, so a source must not outlive the call that built it.
  const TKFZSearchEntry& Search;
  const TISearchesHandling& Lookups;
  int SortingOrder;
  // The postal code's position, when it has one.
  std::optional<std::pair<double, double>> Position;
};

using TLookup = QString (TISearchesHandling::*)(const QString&, TSearchEntryType) const;

TJson Text(const QString& S) {
  return S.toStdString();
}

// Whole numbers only ("12", "-3"); anything else is ADefault.
TJson Number(const QString& S, int ADefault = 0) {
  return StrToWholeDef(S, ADefault);
}

// The flags travel as the texts "1" and "0", not as JSON booleans.
TJson Flag(bool AValue) {
  return AValue ? "1" : "0";
}

// Coordinates with "." whatever the user's locale.
QString Coordinate(double AValue) {
  // Works on a copy, so the shared German settings keep their own separator. The static is built
  // once, at the first call, and C++ guards that step when several searches run on threads of
  // their own.
  static const TFormatSettings Dot = [] {
    TFormatSettings FS = GermanFormatSettings;
    FS.DecimalSeparator = QLatin1Char('.');
    return FS;
  }();
  return FloatToStr(AValue, Dot);
}

// Several entries (";"): the id texts in order; one entry: its id as a number.
TJson MultiChoice(const TRequestSource& S, const QString& AText, TLookup ALookup) {
  // With the ids 1 and 2 for A and B, "A;B" becomes ["1","2"] while "A" alone becomes the number
  // 1. A single id that is no whole number becomes 0.
  if (!AText.contains(QLatin1Char(';'))) return Number((S.Lookups.*ALookup)(AText, sePKW));
  TJson Ids = TJson::array();
  for (const QString& Piece : KTV::Text::Explode(QStringLiteral(";"), AText, 0))
    Ids.push_back(Text((S.Lookups.*ALookup)(Piece, sePKW)));
  return Ids;
}

// The model is looked up together with its make (CarLabel), and the id found is then put into the
// service's form.
QString ModelID(const TRequestSource& S, const QString& AModel) {
  return ConvertModelID(S.Lookups.ModelToID(S.Search.CarLabel, AModel, sePKW));
}

TJson Model(const TRequestSource& S) {
  const QString& M = S.Search.Model;
  // A single model stays a text, unlike in MultiChoice: an id may be a "REGEXP(…)" pattern, which
  // Number would turn into 0.
  if (!M.contains(QLatin1Char(';'))) return Text(ModelID(S, M));
  TJson Ids = TJson::array();
  for (const QString& Piece : KTV::Text::Explode(QStringLiteral(";"), M, 0)) Ids.push_back(Text(ModelID(S, Piece)));
  return Ids;
}

// A bound that cannot be read as a date gives no value, so its member is missing from the request
// instead of being sent empty.
TMemberValue FirstRegistration(const QString& AText, const char* ADay) {
  const std::optional<QString> ISO = FirstRegistrationToISO(AText, QString::fromLatin1(ADay));
  if (!ISO) return std::nullopt;
  return Text(*ISO);
}

// The service's own values, not the enumerations' ordinals.
int OfferorValue(TOfferors A) {
  // There is no default label, so a compiler that checks enumerations can point out a new
  // enumerator without a case. ofAll and any value outside the enumeration give 0.
  switch (A) {
    case ofPrivate: return 1;
    case ofDealer: return 2;
    case ofAll: break;
  }
  return 0;
}

int CrashCarsValue(TCrashCars A) {
  switch (A) {
    // Hiding crash cars is 0, showing them among the others is 1 and showing nothing else is 2.
    // The 1 also serves as the fallback for an unexpected value.
    case ccDontShow: return 0;
    case ccOnlyShow: return 2;
    case ccShow: break;
  }
  return 1;
}

// Value is a plain function pointer, which works because the lambdas in the table capture nothing;
// whatever a row needs has to come through TRequestSource.
struct TRequestRow {
  const char* Member;
  TMemberValue (*Value)(const TRequestSource& S);
};

// The members in the service's order.
const TRequestRow RequestRows[] = {
    {"brand", [](const TRequestSource& S) -> TMemberValue { return Text(S.Search.CarLabel); }},
    {"model", [](const TRequestSource& S) -> TMemberValue { return Model(S); }},
    {"freetext", [](const TRequestSource& S) -> TMemberValue { return Text(S.Search.TextSearch); }},
    {"yocf", [](const TRequestSource& S) { return FirstRegistration(S.Search.ConstructionYearFrom, "01."); }},
    {"yoct", [](const TRequestSource& S) { return FirstRegistration(S.Search.ConstructionYearTo, "28."); }},
    {"kmf",
     [](const TRequestSource& S) -> TMemberValue {
       return Number(S.Lookups.KMFromToID(S.Search.KilometerFrom, sePKW));
     }},
    {"kmt",
     [](const TRequestSource& S) -> TMemberValue { return Number(S.Lookups.KMToToID(S.Search.KilometerTo, sePKW)); }},
    {"build",
     [](const TRequestSource& S) -> TMemberValue {
       return MultiChoice(S, S.Search.Build, &TISearchesHandling::BuildToID);
     }},
    {"color",
     [](const TRequestSource& S) -> TMemberValue {
       return MultiChoice(S, S.Search.Color, &TISearchesHandling::ColorToID);
     }},
    {"pwf",
     [](const TRequestSource& S) -> TMemberValue {
       return Number(S.Lookups.PowerFromToID(S.Search.PowerFrom, sePKW));
     }},
    {"pwt",
     [](const TRequestSource& S) -> TMemberValue { return Number(S.Lookups.PowerToToID(S.Search.PowerTo, sePKW)); }},
    {"fuel",
     [](const TRequestSource& S) -> TMemberValue {
       return MultiChoice(S, S.Search.Fuel, &TISearchesHandling::FuelToID);
     }},
    {"gear", [](const TRequestSource& S) -> TMemberValue { return Number(S.Lookups.GearToID(S.Search.Gear, sePKW)); }},
    {"pf", [](const TRequestSource& S) -> TMemberValue { return Number(S.Search.CostsFrom); }},
    {"pt", [](const TRequestSource& S) -> TMemberValue { return Number(S.Search.CostsTo); }},
    {"offeror", [](const TRequestSource& S) -> TMemberValue { return OfferorValue(S.Search.Offeror); }},
    {"crashcars", [](const TRequestSource& S) -> TMemberValue { return CrashCarsValue(S.Search.CrashCars); }},
    {"isvat", [](const TRequestSource& S) -> TMemberValue { return Flag(S.Search.IsMwSt); }},
    {"lat",
     [](const TRequestSource& S) -> TMemberValue {
       // Position holds both coordinates or neither, so "lat" and "lon" are present together or
       // missing together.
       if (!S.Position) return std::nullopt;
       return Text(Coordinate(S.Position->first));
     }},
    {"lon",
     [](const TRequestSource& S) -> TMemberValue {
       if (!S.Position) return std::nullopt;
       return Text(Coordinate(S.Position->second));
     }},
    {"zip", [](const TRequestSource& S) -> TMemberValue { return Text(S.Search.PostalCode); }},
    {"radius",
     [](const TRequestSource& S) -> TMemberValue {
       return Number(S.Lookups.ZipRadiusToID(S.Search.PostalRadius, sePKW));
     }},
    {"timespan",
     [](const TRequestSource& S) -> TMemberValue {
       // The fallback here is 14, where the other number members fall back to 0: an id that is no
       // whole number asks for a time span of 14.
       return Number(S.Lookups.DaysOldToID(S.Search.DaysOld, sePKW), 14);
     }},
    {"order", [](const TRequestSource& S) -> TMemberValue { return S.SortingOrder; }},
    {"country",
     [](const TRequestSource& S) -> TMemberValue {
       // No country, or the "any" label, means no restriction, which is expressed by leaving the
       // member out.
       const QString& C = S.Search.Country;
       if (C.isEmpty() || LabelRules::IsBeliebig(C)) return std::nullopt;
       return Text(S.Lookups.CountryToID(C, sePKW));
     }},
};

// The equipment flags, after the rows above, as "1" or "0".
const struct {
  // A pointer to member lets one loop read all the flags; a further flag needs only its row here.
  const char* Member;
  bool TKFZSearchEntry::*Flag;
} EquipmentRows[] = {
    {"hasaircondition", &TKFZSearchEntry::HasAirCondition},
    {"hasnavigation", &TKFZSearchEntry::HasNavigation},
    {"hasleather", &TKFZSearchEntry::HasLeather},
    {"hasxenon", &TKFZSearchEntry::HasXenon},
    {"hasallwheel", &TKFZSearchEntry::HasAllWheel},
    {"hasepc", &TKFZSearchEntry::HasParkAssistance},
    {"hassunroof", &TKFZSearchEntry::HasSunroof},
    {"hasaluminiumwheels", &TKFZSearchEntry::HasAluminiumWheels},
    {"hasseatheating", &TKFZSearchEntry::HasSeatHeating},
    {"hastempomat", &TKFZSearchEntry::HasSpeedControl},
    {"hashitch", &TKFZSearchEntry::HasHitch},
    {"hasesp", &TKFZSearchEntry::HasESP},
    {"hasabs", &TKFZSearchEntry::HasABS},
    {"hasatd", &TKFZSearchEntry::HasATD},
    {"hascentrallocking", &TKFZSearchEntry::HasCentralLocking},
    {"hasparticlefilter", &TKFZSearchEntry::HasParticleFilter},
    {"hassportpackage", &TKFZSearchEntry::HasSportPackage},
};

}  // namespace

QString ConvertModelID(const QString& AID) {
  // Patterns are sorted out first, since the "_" replacement at the end would alter them.
  // "PREGEXP" also contains "REGEXP", but from its second character on, so it does not match this
  // test.
  if (AID.startsWith(QLatin1String("REGEXP"))) return AID;
  if (AID.contains(QLatin1String("PREGEXP"))) {
    // "PREGEXP('…(?!ps|kw)')" → "REGEXP('…')": the service knows no look-ahead.
    static const std::shared_ptr<const TRegExprPattern> LookAhead =
        TRegExprPattern::Compile(QStringLiteral("(\\(\\?\\!.*?\\))"));
    // mid(1) drops the leading "P". The match is lazy and stops at the first closing bracket, so
    // "a(?!b)c(?!d)" becomes "ac"; a greedy one would swallow the "c" as well.
    return LookAhead->Replace(AID.mid(1), QString(), true, false);
  }
  QString Result = AID;
  return Result.replace(QLatin1Char('_'), QLatin1Char(' '));
}

std::optional<QString> FirstRegistrationToISO(const QString& AText, const QString& ADay) {
  // "03/2015" with "01." becomes "01.03.2015", and with "28." it becomes "28.03.2015". Every month
  // has a 28th, so the upper bound is a real date in February too.
  const QString Text = AText.contains(QLatin1Char('/'))
                           ? ADay + QString(AText).replace(QLatin1Char('/'), QLatin1Char('.'))
                           : AText;
  TDateTime Value = 0;
  if (!TryDottedStrToDate(Text, Value)) return std::nullopt;
  int Year = 0, Month = 0, Day = 0;
  DecodeDate(Value, Year, Month, Day);
  if (Year == 1890) return std::nullopt;
  // The padding keeps the fixed width of the ISO form: year 2015, month 3, day 1 gives
  // "2015-03-01".
  return QStringLiteral("%1-%2-%3")
      .arg(Year, 4, 10, QLatin1Char('0'))
      .arg(Month, 2, 10, QLatin1Char('0'))
      .arg(Day, 2, 10, QLatin1Char('0'));
}

nlohmann::ordered_json BuildAssetSearchRequest(const TKFZSearchEntry& ASearch, const TISearchesHandling& ALookups,
                                               const TPostalCodeLookup& AGeo, int ASortingOrder) {
  TRequestSource Source{ASearch, ALookups, ASortingOrder, std::nullopt};
  double Lat = 0, Lon = 0;
  // The order of the tests matters: calling an empty std::function throws, so AGeo is tested
  // before it is called. If any test fails, Position stays empty; the postal code itself is still
  // sent under "zip".
  if (!ASearch.PostalCode.isEmpty() && AGeo && AGeo(ASearch.PostalCode, Lat, Lon)) Source.Position = {Lat, Lon};

  // ordered_json keeps members in the order they are added, so the order of the two tables is the
  // order in the text sent. A name used twice would overwrite the earlier value in its place.
  TJson Request = TJson::object();
  for (const TRequestRow& Row : RequestRows)
    if (TMemberValue Value = Row.Value(Source)) Request[Row.Member] = std::move(*Value);
  for (const auto& Row : EquipmentRows) Request[Row.Member] = Flag(ASearch.*Row.Flag);
  return Request;
}

// ---------------------------------------------------------------------------
// TKTVAssetSearchHandling

namespace {

// An empty callback has to stay empty. Wrapped in the lambda it would look set to Deliver, and
// calling it would throw std::bad_function_call.
TOutcomeCallback IgnoringOutcome(TFinishCallback ACallback) {
  if (!ACallback) return {};
  return [Callback = std::move(ACallback)](const TAssetSearchOutcome&) { Callback(); };
}

}  // namespace

TKTVAssetSearchHandling::TKTVAssetSearchHandling(TServiceJobs& AJobs, _TObjectlist<TKFZDataEntry>& Entries,
                                                 const TKFZSearchEntry& SearchQuery, double AUserLat, double AUserLon,
                                                 int ASortingOrder, bool APriceHistoryEnabled,
                                                 const TKTVProxySetting& AProxySettings,
                                                 TFinishCallback AFinishCallback, QObject* AContext)
    : TKTVAssetSearchHandling(AJobs, Entries, SearchQuery, AUserLat, AUserLon, ASortingOrder, APriceHistoryEnabled,
                              AProxySettings, IgnoringOutcome(std::move(AFinishCallback)), AContext) {}

TKTVAssetSearchHandling::TKTVAssetSearchHandling(TServiceJobs& AJobs, _TObjectlist<TKFZDataEntry>& Entries,
                                                 const TKFZSearchEntry& SearchQuery, double AUserLat, double AUserLon,
                                                 int ASortingOrder, bool APriceHistoryEnabled,
                                                 const TKTVProxySetting& AProxySettings,
                                                 TOutcomeCallback AFinishCallback, QObject* AContext)
    : FJobs(AJobs),
      fEntries(&Entries),
      fUserLat(AUserLat),
      fUserLon(AUserLon),
      fSortingOrder(ASortingOrder),
      FPriceHistoryEnabled(APriceHistoryEnabled),
      fFinishCallback(std::move(AFinishCallback)),
      FContext(AContext) {
  // Assign takes a pointer to non-const, hence the cast. The copy lets the caller change its
  // search while the job runs.
  fSearchQuery.Assign(const_cast<TKFZSearchEntry*>(&SearchQuery));

  FHTTP.SetTimeout(AssetSearchConnectTimeoutMs);
  // The whole call may last as long as the connection set-up may, and then
  // as long as any other request of the program.
  FHTTP.SetRequestTimeoutMs(AssetSearchConnectTimeoutMs + FHTTP.RequestTimeoutMs());
  // The limit is 32 * 1024 * 1024 = 33554432 bytes.
  FHTTP.SetMaxBodyBytes(AssetSearchMaxReplyBytes);
  FHTTP.SetMimeType(QStringLiteral("application/json; charset=utf-8"));
  // Without a service context the user agent ends in an empty token; the search is set up all the
  // same.
  const IStreamContext* const Context = TServiceContext::Get();
  FHTTP.SetUserAgent(QStringLiteral("Varnok Zuro Linux ") + KTV::Process::GetVersion() + QStringLiteral(" - ") +
                     (Context ? Context->DataHash() : QString()));
  ApplyProxySettings(AProxySettings, FHTTP);
}

// Static because the job needs a shared owner. The lambda holds its own shared_ptr, so the search
// lives until its job is done even if the caller drops its pointer at once.
bool TKTVAssetSearchHandling::Start(const std::shared_ptr<TKTVAssetSearchHandling>& ASearch) {
  if (!ASearch) return false;
  const bool Queued =
      ASearch->FJobs.Run(jpOwnThread, [ASearch](const TJobToken& AToken) { ASearch->Execute(AToken); });
  if (!Queued) CodeSite.SendError(QStringLiteral("Parallel search: the search could not be started"));
  return Queued;
}

// Runs on the job's thread. Errors while searching become a failed outcome and do not leave this
// method; cancellation is checked again between the steps, because it may come at any time.
void TKTVAssetSearchHandling::Execute(const TJobToken& AToken) {
  if (AToken.IsCancelled()) return;
  FOutcome = TAssetSearchOutcome();
  try {
    QString Reply;
    // When SendRequest returns false it has already recorded the failure, or the search was
    // cancelled, so only an unreadable reply is reported here. The cancel test comes before
    // ReadReply to spare the parsing and the database look-ups.
    if (SendRequest(AToken, Reply) && !AToken.IsCancelled() && !ReadReply(Reply))
      Fail(FOutcome.StatusCode,
           QStringLiteral("the answer (status %1) is no list of hits").arg(FOutcome.StatusCode));
  } catch (...) {
    // The caller waits for its callback: a failed search is one without hits.
    CodeSite.SendException(QStringLiteral("Parallel search"));
    // Ads read before the exception are dropped. StatusCode is left alone: it is 0 if the error
    // came before an answer, and the service's status, such as 200, if it came while reading the
    // reply.
    fIntEntries.Clear();
    FOutcome.Failed = true;
    FOutcome.Error = CodeSiteDescribeCurrentException();
  }
  // A cancelled search ends here without a callback, whether it had hits, failed or was stopped in
  // flight.
  if (AToken.IsCancelled()) return;
  try {
    // Has a try block of its own, so an exception during the hand-over is logged and does not turn
    // into a failed outcome that would be delivered a second time.
    Deliver();
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Parallel search: handing over the hits"));
  }
}

// Clearing the hits here keeps the rule that a failed outcome never comes with a partial list.
void TKTVAssetSearchHandling::Fail(int AStatusCode, const QString& AError) {
  fIntEntries.Clear();
  FOutcome.Failed = true;
  FOutcome.StatusCode = AStatusCode;
  FOutcome.Error = AError;
  CodeSite.SendError(QStringLiteral("Parallel search failed: ") + AError);
}

bool TKTVAssetSearchHandling::SendRequest(const TJobToken& AToken, QString& AReply) {
  // The lookups and the geodata are created inside the job and live only for this request, so they
  // are not shared with another thread.
  const TISearchesHandling Lookups;
  // Without geodata the request goes out without a position.
  std::unique_ptr<TGeoHandling> Geo;
  try {
    Geo = std::make_unique<TGeoHandling>(QStringLiteral("ReadOnly"));
  } catch (...) {
    CodeSite.SendException(QStringLiteral("Parallel search: opening the geodata"));
  }
  // Captures Geo by reference, which is sound because Position is used only within this method.
  // With Geo null it answers false, as for an unknown postal code.
  const TPostalCodeLookup Position = [&Geo](const QString& APostalCode, double& Lat, double& Lon) {
    return Geo && Geo->GetLatLonFromPLZ(APostalCode, Lat, Lon);
  };
  const nlohmann::ordered_json Request = BuildAssetSearchRequest(fSearchQuery, Lookups, Position, fSortingOrder);

  // Has to be set before the call below, so that cancelling the job can also end a request already
  // under way.
  FHTTP.SetAbortCheck(AToken.AbortCheck());
  // The text is compact (no indent) and keeps umlauts as UTF-8 instead of escaping them. With the
  // "replace" handler, bytes that are not valid UTF-8 become replacement characters; the default
  // handler would throw.
  FHTTP.Document()->SetBytes(
      QByteArray::fromStdString(Request.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
  // The body goes from Document: the call must not clear it first.
  if (!FHTTP.HTTPMethod(QStringLiteral("POST"),
                        ServiceURL(QStringLiteral("search"), QString::fromLatin1(AssetSearchPath), AssetSearchPort),
                        false)) {
    // A search cancelled in flight has not failed: nobody waits for it.
    if (!AToken.IsCancelled()) Fail(0, QStringLiteral("no answer: ") + FHTTP.LastErrorText());
    return false;
  }
  // Only a 2xx answer carries hits: an error page, or an error status with
  // a body that happens to read as a list, is a failed search.
  const int Status = FHTTP.ResultCode();
  // Recorded before the range test, so the outcome carries the real status on both paths.
  FOutcome.StatusCode = Status;
  if (Status < 200 || Status > 299) {
    // The client's result text is added in brackets only when something is left after trimming;
    // otherwise the message ends with the number, as in "the service answered status 503".
    const QString Text = FHTTP.ResultString().trimmed();
    Fail(Status, QStringLiteral("the service answered status %1").arg(Status) +
                     (Text.isEmpty() ? QString() : QStringLiteral(" (") + Text + QLatin1Char(')')));
    return false;
  }
  AReply = FHTTP.Text();
  return true;
}

// Parsing fills fIntEntries directly, with the user's position and the price history switch passed
// along. An empty list of hits is a success; only a reply that cannot be parsed returns false.
bool TKTVAssetSearchHandling::ReadReply(const QString& AReply) {
  TKFZParser Parser(false);
  if (!Parser.ParseJSON(AReply, fIntEntries, fUserLat, fUserLon, -1, FPriceHistoryEnabled)) {
    // An error object, a text that is no JSON array or a broken element:
    // none of the reply counts, not even the ads read before the fault.
    fIntEntries.Clear();
    return false;
  }
  // The job's own connection; without a database no ad counts as known.
  TDBHandling DB(false);
  // Runs only after the whole reply was accepted. Each ad costs one database query by its IntID,
  // always among cars.
  for (int I = 0; I < fIntEntries.Count(); ++I) {
    TKFZDataEntry* const Entry = fIntEntries[I];
    Entry->HasChanged = true;
    Entry->IsParked = DB.EntryAlreadyExists(Entry->IntID, sePKW);
  }
  return true;
}

// Called from the job's thread. The search object stays alive meanwhile because the job's lambda
// still owns it, which the captured "this" relies on.
void TKTVAssetSearchHandling::Deliver() {
  // Without a callback the caller's list is not touched either, so a caller that wants the hits
  // has to pass one.
  if (!fFinishCallback) return;
  FJobs.RunOnMain(FContext, [this] {
    // The old hits are cleared on the main thread, immediately before the new ones go in, so the
    // caller's list keeps its former content while the search runs. After a failure fIntEntries is
    // empty and so the list ends up empty.
    fEntries->Clear();
    for (int I = 0; I < fIntEntries.Count(); ++I) {
      auto Copy = std::make_unique<TKFZDataEntry>();
      // Copies are handed over because fIntEntries owns its ads and frees them with the search,
      // while the caller's list may keep its own for longer.
      Copy->Assign(fIntEntries[I]);
      fEntries->Add(std::move(Copy));
    }
    // The receiver may start the next search from here: copies of its own.
    const TOutcomeCallback Callback = fFinishCallback;
    const TAssetSearchOutcome Outcome = FOutcome;
    Callback(Outcome);
  });
}
