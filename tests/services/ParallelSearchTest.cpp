// The parallel search: the request a car search becomes (member by member,
// with the real label lookups and a geodata file of the test), and the
// search job against the fake search service: what it sends, how the hits
// of a reply reach the caller (marked, on the main thread, only while the
// caller exists) and that every failure still calls back without hits.

#include "FakeServiceServer.h"
#include "FakeTcpPeer.h"
#include "services/search/KTV.Data.ParallelSearch.h"
#include "engine/KTV.Data.Searches.h"
#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Geo.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Jobs.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "ReplyParserFixture.h"
#include "ServiceFixture.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

using S = QString;
using TJson = nlohmann::ordered_json;

// The car search of the service's example request.
std::unique_ptr<TKFZSearchEntry> GoldenSearch() {
  // Holds the criteria as German display texts; GoldenRequest below is their expected translation,
  // so a change to one needs the matching change to the other. A new object is returned on each
  // call, which lets a test alter its copy freely.
  auto E = std::make_unique<TKFZSearchEntry>();
  E->CarLabel = S("Audi");
  // The semicolon separates several choices. Two models become the array ["A4","A6"], while a
  // single model is sent as a plain string.
  E->Model = S("A4;A6");
  E->TextSearch = S("Leder");
  // Month and year become a full ISO date: the lower bound takes day 01 and gives 2015-03-01, the
  // upper bound takes day 28 and gives 2016-03-28.
  E->ConstructionYearFrom = S("03/2015");
  E->ConstructionYearTo = S("03/2016");
  // "beliebig" sets no limit. For a numeric bound it is sent as 0, as in "kmf":0, whereas for a
  // first registration or the country the member is left out.
  E->KilometerFrom = S("beliebig");
  E->KilometerTo = S("150000");
  // One body type is sent as the number 5, but the two colours on the next line become an array of
  // id texts, ["9","10"].
  E->Build = S("Kombi");
  E->Color = S("Schwarz;Silber");
  // The kW figure is the one that counts: this text is sent as "pwf":75 and the PS value is
  // dropped.
  E->PowerFrom = S("75 kW (102 PS)");
  E->PowerTo = S("beliebig");
  E->Fuel = S("Diesel");
  E->Gear = S("Automatik");
  E->CostsFrom = S("beliebig");
  E->CostsTo = S("20000");
  E->Offeror = ofDealer;
  E->CrashCars = ccShow;
  E->IsMwSt = true;
  E->PostalCode = S("10115");
  E->PostalRadius = S("50 km");
  E->DaysOld = S("seit 14 Tagen");
  E->Country = S("Deutschland");
  E->HasAirCondition = true;
  // This flag appears in the request as "hasepc", and the speed control on the next line as
  // "hastempomat". Equipment flags are sent as the texts "0" and "1", not as JSON booleans.
  E->HasParkAssistance = true;
  E->HasSpeedControl = true;
  return E;
}

// Sent as "order":1. Both the direct request tests and the search job use it, so both can be
// compared with the same GoldenRequest.
constexpr int GoldenOrder = 1;

// Compared as text with the compact dump, so the order of the members and the difference between 5
// and "5" matter as much as the values. Position and zip come from the postal code 10115 in the
// test geodata.
const char GoldenRequest[] =
    R"({"brand":"Audi","model":["A4","A6"],"freetext":"Leder","yocf":"2015-03-01","yoct":"2016-03-28",)"
    R"("kmf":0,"kmt":150000,"build":5,"color":["9","10"],"pwf":75,"pwt":0,"fuel":2,"gear":1,"pf":0,"pt":20000,)"
    R"("offeror":2,"crashcars":1,"isvat":"1","lat":"52.5323","lon":"13.3846","zip":"10115","radius":50,)"
    R"("timespan":14,"order":1,"country":"DE","hasaircondition":"1","hasnavigation":"0","hasleather":"0",)"
    R"("hasxenon":"0","hasallwheel":"0","hasepc":"1","hassunroof":"0","hasaluminiumwheels":"0",)"
    R"("hasseatheating":"0","hastempomat":"1","hashitch":"0","hasesp":"0","hasabs":"0","hasatd":"0",)"
    R"("hascentrallocking":"0","hasparticlefilter":"0","hassportpackage":"0"})";

// The geodata of the tests: one postal code.
void WriteTestGeodata(TReplyResources& AResources) {
  // These coordinates reappear as "lat" and "lon" in GoldenRequest. Other codes, such as 99999 in
  // the cases below, have no row here and so no position.
  AResources.WriteGeodata({{"10115", 52.5323, 13.3846}});
}

// Calls BuildAssetSearchRequest directly, without a server or a job. The resources supply the
// labels and the geodata that the builder needs to turn texts into ids and a postal code into a
// position.
class ParallelSearchRequest : public TTempHomeTest {
 protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    Resources.Install();
    // A fatal assertion inside Install leaves only Install itself, so SetUp has to ask for the
    // failure before it goes on to write and open files.
    if (HasFatalFailure()) return;
    WriteTestGeodata(Resources);
    Geo = std::make_unique<TGeoHandling>(TGeoHandling::TFile{Resources.Resource("geo.db")});
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the geodata reader goes before the resources that hold its geo.db
    // are removed.
    Geo.reset();
    Resources.Uninstall();
    TTempHomeTest::TearDown();
  }

  // Builds the request as the service would get it, with the position looked up through Geo. The
  // lookup reports by its return value whether the postal code is known; for an unknown one the
  // request carries the zip but neither "lat" nor "lon".
  TJson Request(const TKFZSearchEntry& ASearch, int AOrder = GoldenOrder) {
    const TPostalCodeLookup Lookup = [this](const QString& APostalCode, double& Lat, double& Lon) {
      return Geo->GetLatLonFromPLZ(APostalCode, Lat, Lon);
    };
    return BuildAssetSearchRequest(ASearch, Lookups, Lookup, AOrder);
  }

  TReplyResources Resources;
  std::unique_ptr<TGeoHandling> Geo;
  TISearchesHandling Lookups;
};

TEST_F(ParallelSearchRequest, ACarSearchBecomesExactlyTheServicesMemberListInOrder) {
  EXPECT_EQ(Request(*GoldenSearch()).dump(), GoldenRequest);
}

TEST_F(ParallelSearchRequest, EachMemberFollowsItsOwnRule) {
  // One change to the example search; each named member must then be the
  // given value (nullopt: absent).
  using TChange = void (*)(TKFZSearchEntry&);
  // The changes are plain function pointers, so their lambdas cannot capture anything. A case
  // checks just the members it lists; the exact comparison in the test above covers the rest for
  // the unchanged search.
  const struct {
    const char* Name;
    TChange Change;
    std::vector<std::pair<const char*, std::optional<TJson>>> Members;
  } Cases[] = {
      {"one model is a string", [](TKFZSearchEntry& E) { E.Model = S("A4"); }, {{"model", TJson("A4")}}},
      {"a model with a pattern id loses its look-ahead",
       [](TKFZSearchEntry& E) {
         // The label lookup yields a pattern instead of a plain id for this model. What is sent
         // must begin with REGEXP and contain no (?!...) group; ConvertModelID, tested below, does
         // that conversion.
         E.CarLabel = S("BMW");
         E.Model = S("1er Reihe (alle)");
       },
       {{"brand", TJson("BMW")}, {"model", TJson(R"(REGEXP('((1[\d]{2}[\s|id]{1})\s?)'))")}}},
      {"two body types are id texts", [](TKFZSearchEntry& E) { E.Build = S("Kombi;Limousine"); },
       {{"build", TJson::array({"5", "6"})}}},
      {"an unknown body type is 0", [](TKFZSearchEntry& E) { E.Build = S("Unbekannt"); }, {{"build", TJson(0)}}},
      {"two fuels are id texts", [](TKFZSearchEntry& E) { E.Fuel = S("Diesel;Benzin"); },
       {{"fuel", TJson::array({"2", "1"})}}},
      {"one colour is a number", [](TKFZSearchEntry& E) { E.Color = S("Silber"); }, {{"color", TJson(10)}}},
      {"no postal code: empty zip, no position", [](TKFZSearchEntry& E) { E.PostalCode = S(""); },
       {{"zip", TJson("")}, {"lat", std::nullopt}, {"lon", std::nullopt}}},
      {"an unknown postal code has no position", [](TKFZSearchEntry& E) { E.PostalCode = S("99999"); },
       {{"zip", TJson("99999")}, {"lat", std::nullopt}, {"lon", std::nullopt}}},
      {"country any in capitals", [](TKFZSearchEntry& E) { E.Country = S("BELIEBIG"); }, {{"country", std::nullopt}}},
      {"no country", [](TKFZSearchEntry& E) { E.Country = S(""); }, {{"country", std::nullopt}}},
      {"Austria", [](TKFZSearchEntry& E) { E.Country = S("Österreich"); }, {{"country", TJson("AT")}}},
      {"first registration any", [](TKFZSearchEntry& E) { E.ConstructionYearFrom = S("beliebig"); },
       {{"yocf", std::nullopt}, {"yoct", TJson("2016-03-28")}}},
      {"first registration as a bare year", [](TKFZSearchEntry& E) { E.ConstructionYearFrom = S("2015"); },
       {{"yocf", std::nullopt}}},
      {"first registration in month 13", [](TKFZSearchEntry& E) { E.ConstructionYearFrom = S("13/2015"); },
       {{"yocf", std::nullopt}}},
      {"upper first registration any", [](TKFZSearchEntry& E) { E.ConstructionYearTo = S("beliebig"); },
       {{"yoct", std::nullopt}, {"yocf", TJson("2015-03-01")}}},
      {"private sellers", [](TKFZSearchEntry& E) { E.Offeror = ofPrivate; }, {{"offeror", TJson(1)}}},
      {"all sellers", [](TKFZSearchEntry& E) { E.Offeror = ofAll; }, {{"offeror", TJson(0)}}},
      {"no crash cars", [](TKFZSearchEntry& E) { E.CrashCars = ccDontShow; }, {{"crashcars", TJson(0)}}},
      {"only crash cars", [](TKFZSearchEntry& E) { E.CrashCars = ccOnlyShow; }, {{"crashcars", TJson(2)}}},
      {"any age", [](TKFZSearchEntry& E) { E.DaysOld = S("beliebig"); }, {{"timespan", TJson(0)}}},
      {"price bounds as typed", [](TKFZSearchEntry& E) {
         // Plain digits are read as a number, but the thousands dot in "20.000" is not accepted:
         // the bound becomes 0, the same value that "beliebig" gives.
         E.CostsFrom = S("5000");
         E.CostsTo = S("20.000");
       },
       {{"pf", TJson(5000)}, {"pt", TJson(0)}}},
      {"mileage from", [](TKFZSearchEntry& E) { E.KilometerFrom = S("10000"); }, {{"kmf", TJson(10000)}}},
      {"power to in kW", [](TKFZSearchEntry& E) { E.PowerTo = S("150 kW (204 PS)"); }, {{"pwt", TJson(150)}}},
      {"manual gear", [](TKFZSearchEntry& E) { E.Gear = S("Schaltgetriebe"); }, {{"gear", TJson(2)}}},
      {"no VAT", [](TKFZSearchEntry& E) { E.IsMwSt = false; }, {{"isvat", TJson("0")}}},
      {"radius any", [](TKFZSearchEntry& E) { E.PostalRadius = S("beliebig"); }, {{"radius", TJson(0)}}},
      {"navigation and sport package",
       [](TKFZSearchEntry& E) {
         E.HasNavigation = true;
         E.HasSportPackage = true;
         // Switched off to show the opposite direction: "hasepc" is "1" in the example request and
         // must fall to "0" here.
         E.HasParkAssistance = false;
       },
       {{"hasnavigation", TJson("1")}, {"hassportpackage", TJson("1")}, {"hasepc", TJson("0")}}},
  };
  for (const auto& C : Cases) {
    // A new example search for each case keeps the changes from adding up.
    auto Search = GoldenSearch();
    C.Change(*Search);
    const TJson R = Request(*Search);
    for (const auto& [Member, Expected] : C.Members) {
      if (!Expected) {
        EXPECT_FALSE(R.contains(Member)) << C.Name << ": " << Member;
        continue;
      }
      // Must be fatal: reading a missing key from a const JSON object with [] is undefined
      // behaviour, so the comparison below may run only when the member exists.
      ASSERT_TRUE(R.contains(Member)) << C.Name << ": " << Member;
      // JSON equality respects the type, so a number sent as text fails here: 5 does not equal
      // "5".
      EXPECT_EQ(R[Member], *Expected) << C.Name << ": " << Member;
    }
  }
}

TEST_F(ParallelSearchRequest, TheSortingOrderIsANumberAndCriteriaTheServiceDoesNotKnowAreNeverSent) {
  auto Search = GoldenSearch();
  // Order 0 is sent as the number 0 and not left out.
  EXPECT_EQ(Request(*Search, 0)["order"], TJson(0));
  Search->IsVB = true;
  Search->IsMetallic = true;
  Search->IsHA = true;
  Search->IsNewCar = true;
  Search->EmissionClass = S("Euro 6");
  Search->ClimateType = S("Klimaautomatik");
  // Comparing the whole text shows two things at once: the six criteria set above add no member,
  // and they change no existing one.
  EXPECT_EQ(Request(*Search).dump(), GoldenRequest);
}

// Three kinds of id: a plain one gets spaces for underscores, REGEXP(...) stays as it is, and
// PREGEXP(...) loses its P and its look-ahead groups but keeps underscores. So
// PREGEXP('a(?!p|q)b_c(?!r)') becomes REGEXP('ab_c'). In the nested case the cut runs from "(?!"
// to the first ")", which removes "(?!(x)" and leaves the second bracket behind.
TEST_F(ParallelSearchRequest, ModelIdsAreConvertedForTheService) {
  const struct {
    const char* ID;
    const char* Converted;
  } Cases[] = {
      {"a_b", "a b"},
      {"A_B_C", "A B C"},
      {"REGEXP('x_y')", "REGEXP('x_y')"},
      {"REGEXP('x(?!y)')", "REGEXP('x(?!y)')"},
      {"PREGEXP('a(?!p|q)b_c(?!r)')", "REGEXP('ab_c')"},
      {"PREGEXP('a(?!(x))b')", "REGEXP('a)b')"},  // a group ends at its first closing bracket
      {"", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(ConvertModelID(S::fromUtf8(C.ID)), S::fromUtf8(C.Converted)) << C.ID;
}

// A text with a slash is completed by the given day: "02/2015" with "28." gives 2015-02-28. A text
// without one is read as a whole date and ignores that day, so "5.6.2014" with "28." gives
// 2014-06-05. Day 28 suits an upper bound because it exists in every month. Impossible dates,
// two-digit years and bare years yield no date.
TEST_F(ParallelSearchRequest, FirstRegistrationsBecomeISODatesOrNothing) {
  const struct {
    const char* Text;
    const char* Day;
    const char* ISO;  // nullptr: no date
  } Cases[] = {
      {"03/2015", "01.", "2015-03-01"},
      {"03/2016", "28.", "2016-03-28"},
      {"3/2015", "01.", "2015-03-01"},
      {"02/2015", "28.", "2015-02-28"},
      {"12/1999", "01.", "1999-12-01"},
      {"15.06.2014", "01.", "2014-06-15"},  // no "/": the text itself
      {"5.6.2014", "28.", "2014-06-05"},
      {"13/2015", "01.", nullptr},
      {"00/2015", "01.", nullptr},
      {"02/15", "01.", nullptr},
      {"2015", "01.", nullptr},
      {"beliebig", "28.", nullptr},
      {"", "01.", nullptr},
      {"31.02.2015", "01.", nullptr},
      {"01/1890", "01.", nullptr},  // the reader's fallback year
  };
  for (const auto& C : Cases) {
    const std::optional<QString> ISO = FirstRegistrationToISO(S::fromUtf8(C.Text), S::fromLatin1(C.Day));
    if (!C.ISO) {
      EXPECT_FALSE(ISO.has_value()) << C.Text << " -> " << ISO.value_or(S()).toStdString();
      continue;
    }
    // Fatal, because the next line dereferences the optional, which is undefined when it is empty.
    ASSERT_TRUE(ISO.has_value()) << C.Text;
    EXPECT_EQ(*ISO, S::fromLatin1(C.ISO)) << C.Text;
  }
}

// ---------------------------------------------------------------------------
// The search job

// What one search handed to its caller.
struct TSearchRun {
  // Counted rather than flagged, so that a second call is noticed as well as a missing one.
  int Callbacks = 0;
  // Starts true and is only ever and-ed, so a single call on a wrong thread sticks. It also stays
  // true without a call, hence it means something only together with Callbacks.
  bool OnMainThread = true;
  // The start value -1 tells "was not called" from 0, "was called with an empty list".
  int CountAtCallback = -1;
};

// Runs the real job against the fake server. NewSearch prepares the caller's list and the
// callback, Run drives one search to its end, and the tests then compare the returned TSearchRun,
// Entries and the requests the server recorded.
class ParallelSearch : public TServiceFixture {
 protected:
  void SetUp() override {
    TServiceFixture::SetUp();
    Resources.Install();
    if (HasFatalFailure()) return;
    Resources.WriteLabels();
    WriteTestGeodata(Resources);
    ASSERT_FALSE(Server.Origin().isEmpty());
    // Has to precede the search, which takes the service's address from here. SetUp repeats it for
    // each test, so a test may point the service elsewhere without affecting the next one.
    TServiceConfig::Configure({{S("search"), Server.Origin()}}, {});
    // This hash ends up at the end of the User-Agent header, where the first job test expects it.
    Context().SetDataHash(S("ab12cd34"));
    // The main database knows ad "A2".
    TDBHandling DB(true);
    ASSERT_TRUE(DB.Connected()) << DB.OpenError().toStdString();
    int InsertID = 0;
    // Stored before a search runs, so that the second ad of TwoAds comes back marked as parked and
    // the first one does not.
    ASSERT_TRUE(DB.AddIntID(S("A2"), InsertID, sePKW));
    Jobs = std::make_unique<TServiceJobs>(Inbox());
  }
  void TearDown() override {
    // The jobs go first, while the resources and the base fixture that they were set up with still
    // exist.
    Jobs.reset();
    Resources.Uninstall();
    TServiceFixture::TearDown();
  }

  // A search of the example car search, reporting to AContext; the caller's
  // list holds one stale entry before.
  std::shared_ptr<TKTVAssetSearchHandling> NewSearch(QObject* AContext, TSearchRun& ARun,
                                                     const TKTVProxySetting& AProxy = {}) {
    // The stale entry makes the outcome visible: after a completed search it must be gone, and
    // after a cancelled one or a freed caller it must still be there. An empty list could not show
    // the difference.
    Entries.Clear();
    auto Stale = std::make_unique<TKFZDataEntry>();
    Stale->IntID = S("stale");
    Entries.Add(std::move(Stale));
    QThread* const Main = QThread::currentThread();
    // The coordinates 52.52 and 13.40 differ from the geodata on purpose of comparison: the
    // request sent by the job still carries 52.5323 and 13.3846, so its position comes from the
    // postal code and not from these arguments.
    return std::make_shared<TKTVAssetSearchHandling>(
        *Jobs, Entries, *GoldenSearch(), 52.52, 13.40, GoldenOrder, true, AProxy,
        [this, &ARun, Main] {
          ++ARun.Callbacks;
          ARun.OnMainThread = ARun.OnMainThread && QThread::currentThread() == Main;
          // Taken inside the callback, since a count after the search could not tell whether the
          // list was filled before or after the call.
          ARun.CountAtCallback = Entries.Count();
        },
        AContext);
  }

  // One search to its end against the server as it is set up.
  TSearchRun Run() {
    // The callback writes into R and depends on Receiver, both locals, so the search has to finish
    // before this method returns. The tests read the result straight afterwards, which relies on
    // WaitAll delivering the callback too.
    TSearchRun R;
    QObject Receiver;
    EXPECT_TRUE(TKTVAssetSearchHandling::Start(NewSearch(&Receiver, R)));
    EXPECT_TRUE(Jobs->WaitAll(30000));
    return R;
  }
  TSearchRun RunOn(const TFakeReply& AReply) {
    Server.SetReply("POST", AssetSearchPath, AReply);
    return Run();
  }

  // Keeps the order of the list, so a comparison checks the sequence of the hits as well as their
  // ids.
  QStringList IntIDs() const {
    QStringList L;
    for (int I = 0; I < Entries.Count(); ++I) L << Entries[I]->IntID;
    return L;
  }

  // The last field is the delay of the reply in milliseconds; 0 answers at once, while the tests
  // of a freed caller and of cancelling use 800 and 60000.
  static TFakeReply Json(const QByteArray& ABody) { return TFakeReply{200, "application/json", ABody, 0}; }

  TReplyResources Resources;
  TFakeServiceServer Server;
  std::unique_ptr<TServiceJobs> Jobs;
  // The search works on this very list, not on a copy. It is declared after Jobs and thus
  // destroyed earlier, which is why TearDown must have ended the jobs by then.
  _TObjectlist<TKFZDataEntry> Entries;
};

// Numbers arrive as texts here; the hits must hold them as numbers, for example 12500 and 5 for
// "A2".
const QByteArray TwoAds = R"([{"intid":"A1","platform":"2","price":"10000","carlabel":"Audi"},)"
                          R"({"intid":"A2","platform":"5","price":"12500","carlabel":"Audi"}])";

TEST_F(ParallelSearch, TheRequestCarriesTheProgramsUserAgentTheJsonTypeAndTheSearchButNoAccountData) {
  // An empty array is a valid answer without hits, enough for a test that looks at the request
  // alone.
  const TSearchRun R = RunOn(Json("[]"));
  EXPECT_EQ(R.Callbacks, 1);
  const std::vector<TFakeRequest> Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  const TFakeRequest& Q = Requests[0];
  EXPECT_EQ(Q.Method, QByteArray("POST"));
  EXPECT_EQ(Q.Target, QByteArray("/search"));
  EXPECT_EQ(Q.Header("User-Agent"), (S("Varnok Zuro Linux ") + KTV::Process::GetVersion() + S(" - ab12cd34")).toUtf8());
  EXPECT_EQ(Q.Header("Content-Type"), QByteArray("application/json; charset=utf-8"));
  // The job's body equals the text of the direct request tests byte for byte, so it goes through
  // the same conversion, postal code lookup included.
  EXPECT_EQ(Q.Body, QByteArray(GoldenRequest));
  // No account data: no member, query or header that names a user or a password.
  const nlohmann::json Body = nlohmann::json::parse(Q.Body.toStdString());
  // Checks the member names, not the values, since a free text typed by the user might contain
  // such words.
  for (const auto& [Member, Value] : Body.items()) {
    const QString Name = S::fromStdString(Member);
    EXPECT_FALSE(Name.contains(S("user"), Qt::CaseInsensitive) || Name.contains(S("pass"), Qt::CaseInsensitive))
        << Member;
  }
  EXPECT_FALSE(Q.Target.contains('?'));
  // Header names are case-insensitive in HTTP, so they are compared that way.
  for (const auto& [Name, Value] : Q.Headers)
    EXPECT_FALSE(Name.compare("Authorization", Qt::CaseInsensitive) == 0 ||
                 Name.compare("Cookie", Qt::CaseInsensitive) == 0)
        << Name.constData();
}

TEST_F(ParallelSearch, TheClientWaitsLongForTheConnectionButNotForASilentReplyAndTakesTheProxy) {
  TSearchRun R;
  QObject Receiver;
  TKTVProxySetting Proxy;
  Proxy.UseProxy = true;
  Proxy.Host = S("proxy.example");
  Proxy.Port = 3128;
  Proxy.UseAuth = true;
  Proxy.AuthName = S("pu");
  Proxy.AuthPassword = S("pp");
  // The search is built but not started: the client's settings are already in place after
  // construction and can be read without any traffic.
  const auto Search = NewSearch(&Receiver, R, Proxy);
  const TKTVHTTP& C = Search->HTTP();
  // Milliseconds, thus six minutes for setting up the connection.
  EXPECT_EQ(C.Timeout(), 360000);
  EXPECT_EQ(C.ResponseTimeoutMs(), 10000);  // the client's own: a stalled reply fails after 10 s
  EXPECT_GE(C.RequestTimeoutMs(), 360000);  // the whole call outlasts the connection set-up
  EXPECT_EQ(C.MimeType(), S("application/json; charset=utf-8"));
  const TKTVAppliedProxy P = C.AppliedProxy();
  EXPECT_TRUE(P.Applied);
  EXPECT_EQ(P.Host, S("proxy.example"));
  EXPECT_EQ(P.Port, 3128);
  EXPECT_EQ(P.User, S("pu"));
}

TEST_F(ParallelSearch, TheHitsReplaceTheCallersListMarkedOnTheMainThread) {
  const TSearchRun R = RunOn(Json(TwoAds));
  EXPECT_EQ(R.Callbacks, 1);
  EXPECT_TRUE(R.OnMainThread);
  EXPECT_EQ(R.CountAtCallback, 2);  // the list was filled before the call
  ASSERT_EQ(IntIDs(), QStringList({S("A1"), S("A2")}));
  for (int I = 0; I < Entries.Count(); ++I) {
    EXPECT_TRUE(Entries[I]->HasChanged) << I;
    // Each hit is marked as changed and has -1 as its SEID, whether or not the database knows the
    // ad.
    EXPECT_EQ(Entries[I]->SEID, -1) << I;
  }
  EXPECT_FALSE(Entries[0]->IsParked);
  EXPECT_TRUE(Entries[1]->IsParked);  // the database holds "A2"
  EXPECT_EQ(Entries[1]->Costs, 12500);
  EXPECT_EQ(int(Entries[1]->Marketplace), 5);
}

TEST_F(ParallelSearch, AnAdWhoseTextsReadLikeAnErrorIsStillAHit) {
  // Earlier any reply that held "error", "no-data" or "HTTP 403" anywhere
  // counted as an error: one such ad text threw the whole search away.
  const TSearchRun R = RunOn(Json(R"([{"intid":"B1","carlabel":"no error"},)"
                                  R"({"intid":"B2","carlabel":"Opel","city":"no-data"},)"
                                  R"({"intid":"B3","carlabel":"VW","url":"https://example.org/HTTP 403"}])"));
  EXPECT_EQ(R.Callbacks, 1);
  // All three ads must survive in their order, each with the suspicious words in a different
  // member.
  ASSERT_EQ(IntIDs(), QStringList({S("B1"), S("B2"), S("B3")}));
  EXPECT_EQ(Entries[0]->CarLabel, S("no error"));
}

TEST_F(ParallelSearch, EveryFailureGivesNoHitsAndStillCallsBackOnce) {
  const struct {
    const char* Name;
    TFakeReply Reply;
  } Cases[] = {
      {"an error object", Json(R"({"error":"x"})")},
      {"no data", TFakeReply{200, "text/plain", "no-data", 0}},
      {"an empty reply", TFakeReply{200, "application/json", "", 0}},
      {"a server error page", TFakeReply{500, "text/html", "<html><body>Internal Server Error</body></html>", 0}},
      // The ad before the broken element is dropped too.
      {"a string element", Json(R"([{"intid":"A1","carlabel":"Audi"},"x",{"intid":"A3"}])")},
      {"a truncated array", Json(R"([{"intid":"A1","carlabel":"Audi"},)")},
  };
  for (const auto& C : Cases) {
    const TSearchRun R = RunOn(C.Reply);
    EXPECT_EQ(R.Callbacks, 1) << C.Name;
    // 0 and not -1: the callback did run, and the list had already been emptied by then. NewSearch
    // puts the stale entry back before each case, so every case has to clear it anew.
    EXPECT_EQ(R.CountAtCallback, 0) << C.Name;
    EXPECT_EQ(Entries.Count(), 0) << C.Name;  // the stale entry is gone as well
  }
  // The server counts across the whole loop, so a single repeated request in one of the cases
  // would raise the sum.
  EXPECT_EQ(Server.RequestCount(), int(std::size(Cases)));  // one request each, no retry
}

TEST_F(ParallelSearch, AClosedPortGivesNoHitsAndStillCallsBack) {
  const int Port = TFakeTcpPeer::RefusedPort();
  ASSERT_GT(Port, 0);
  // Replaces the address that SetUp configured, so it must come before the search is made.
  TServiceConfig::Configure({{S("search"), S("http://127.0.0.1:%1").arg(Port)}}, {});
  const TSearchRun R = Run();
  EXPECT_EQ(R.Callbacks, 1);
  EXPECT_EQ(Entries.Count(), 0);
}

TEST_F(ParallelSearch, ACallerFreedBeforeTheReplyIsNeverTouched) {
  // The delay of 800 ms leaves a gap between the arrival of the request and the reply, in which
  // the caller can be freed.
  Server.SetReply("POST", AssetSearchPath, TFakeReply{200, "application/json", TwoAds, 800});
  TSearchRun R;
  // On the heap, so that the test decides when the caller disappears.
  auto* Receiver = new QObject;
  ASSERT_TRUE(TKTVAssetSearchHandling::Start(NewSearch(Receiver, R)));
  // Makes sure the search is really under way; freeing the receiver earlier would test a different
  // moment.
  ASSERT_TRUE(Server.WaitForRequests(1, 20000));
  delete Receiver;
  ASSERT_TRUE(Jobs->WaitAll(30000));
  // R and Entries outlive the receiver here, so a wrongly delivered callback would show up as a
  // count of 1 instead of touching freed memory.
  EXPECT_EQ(R.Callbacks, 0);
  EXPECT_EQ(IntIDs(), QStringList({S("stale")}));  // the list is as the caller left it
}

TEST_F(ParallelSearch, ASearchCancelledBeforeItBeginsSendsNothingAndCallsNothing) {
  // Every thread of the jobs' own pool is busy, so the search waits in the
  // queue while it is cancelled.
  std::atomic<int> Busy{0};
  std::atomic<bool> Release{false};
  // These jobs ignore their token and end through Release alone, so CancelAll below does not free
  // a thread. They refer to locals of this test, which therefore must wait for them before it
  // ends.
  for (int I = 0; I < TServiceJobs::OwnThreadLimit; ++I)
    ASSERT_TRUE(Jobs->Run(jpOwnThread, [&](const TJobToken&) {
      ++Busy;
      while (!Release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
  // The time limit keeps the test from hanging if the pool does not start all its threads; the
  // assertion after the loop then reports it.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Busy < TServiceJobs::OwnThreadLimit && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(Busy, TServiceJobs::OwnThreadLimit);

  // A reply with hits, so that a search that ran after all would replace the stale entry and be
  // noticed.
  Server.SetReply("POST", AssetSearchPath, Json(TwoAds));
  TSearchRun R;
  QObject Receiver;
  ASSERT_TRUE(TKTVAssetSearchHandling::Start(NewSearch(&Receiver, R)));
  // Must come before Release: in the other order a freed thread could pick up the search before it
  // is cancelled.
  Jobs->CancelAll();
  Release = true;
  ASSERT_TRUE(Jobs->WaitAll(30000));
  EXPECT_EQ(Server.RequestCount(), 0);
  EXPECT_EQ(R.Callbacks, 0);
  EXPECT_EQ(IntIDs(), QStringList({S("stale")}));
}

TEST_F(ParallelSearch, ASearchCancelledWhileItWaitsForTheReplyCallsNothing) {
  // The reply would come after a minute (cut short when the server stops).
  Server.SetReply("POST", AssetSearchPath, TFakeReply{200, "application/json", TwoAds, 60000});
  TSearchRun R;
  QObject Receiver;
  ASSERT_TRUE(TKTVAssetSearchHandling::Start(NewSearch(&Receiver, R)));
  // Once the server has the request, the cancel meets a search that waits for its reply and not
  // one still in the queue, as in the test above.
  ASSERT_TRUE(Server.WaitForRequests(1, 20000));
  const auto Before = std::chrono::steady_clock::now();
  Jobs->CancelAll();
  ASSERT_TRUE(Jobs->WaitAll(30000));
  // The request in flight ends with the cancel, long before the reply and
  // before the client's own 10 s without data (the margin is for a loaded
  // machine).
  EXPECT_LT(std::chrono::steady_clock::now() - Before, std::chrono::milliseconds(6000));
  EXPECT_EQ(R.Callbacks, 0);
  // The cancelled search must not clear the list either; emptying it belongs to a search that ends
  // with a callback, including a failed one.
  EXPECT_EQ(IntIDs(), QStringList({S("stale")}));
}

}  // namespace
