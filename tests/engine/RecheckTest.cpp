// Re-check of one listed ad (TDataUpdateThread) against loopback stand-ins
// for the marketplace hosts (ad pages over https with a certificate made for
// the test, the configured mobile service over plain http), with a stub row,
// stub page parsers, a fixed clock and random source and recorded waits. The
// re-check runs on a worker thread; the test thread is the main thread and
// serves the inbox.

#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.ServiceConfig.h"
#include "engine/KTV.Threads.DataUpdate.h"
#include "LoopbackSockets.h"
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "TlsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The fixed clock that TStubServices::Now hands out; every expected LastUpdate is compared with
// this exact value.
const TDateTime SNow = EncodeDateTime(2024, 3, 15, 12, 0, 0);
// TDateTime counts in days, so one minute is 1/1440 of a day, and SNow - 0.5 is twelve hours
// earlier.
const TDateTime SMinute = 1.0 / 1440;

// Stands in for the list row and owns the ad. Each override first notes whether it runs on the
// main thread; the tests read and set the public fields directly, which skips that check.
// Replacing the row or its Ad destroys the ad, so references from NewAd end there.
class TStubRow : public IRecheckRow {
public:
  explicit TStubRow(TMainThreadInbox& AInbox) : FInbox(AInbox) {}
  TDataEntry* DataEntry() override {
    Check();
    return Ad.get();
  }
  void SetCostsChanged(bool AValue) override {
    Check();
    CostsChanged = AValue;
  }
  void SetEntryDeleted(bool AValue) override {
    Check();
    EntryDeleted = AValue;
  }
  void UpdateEntry() override {
    Check();
    ++Redraws;
  }

  std::unique_ptr<TDataEntry> Ad;
  bool CostsChanged = false;
  bool EntryDeleted = false;
  int Redraws = 0;
  // Atomic because a call on the wrong thread would raise it from the worker. Counting instead of
  // asserting lets the run go on; TearDown then expects 0.
  std::atomic<int> OffMainThread{0};

private:
  void Check() {
    if (!FInbox.IsMainThread()) ++OffMainThread;
  }
  TMainThreadInbox& FInbox;
};

// Both parse methods end in Parse under a different tag, so Calls shows which parser was picked
// and what text it got. The tests set Price, Result and Throw before a run and read the records
// after the worker has been joined, so no lock is needed.
class TStubParsers : public IPageParsers {
public:
  bool ParseMobileData(const QString& Source, TDataDownload* Data, TDataEntry& Entry) override {
    return Parse(QStringLiteral("mobile"), Source, Data, Entry);
  }
  bool ParseAutoscoutDocument(const QString& Source, TDataDownload* Data, TDataEntry& Entry) override {
    return Parse(QStringLiteral("autoscout"), Source, Data, Entry);
  }

  double Price = 0;
  bool Result = true;
  bool Throw = false;
  QStringList Calls;  // "<parser>:<source>"
  // GotDownload starts false and sticks at true; GotCarRecord starts true and sticks at false. One
  // wrong call among several is therefore still visible at the end.
  bool GotDownload = false;
  bool GotCarRecord = true;

private:
  bool Parse(const QString& AName, const QString& Source, TDataDownload* Data, TDataEntry& Entry) {
    Calls << AName + u':' + Source;
    GotDownload = GotDownload || Data != nullptr;
    // The listed ad costs 10000, so a price of 0 on entry shows that the parser was given a fresh
    // car record and not the ad itself. The test has to come before Price is stored below.
    GotCarRecord = GotCarRecord && dynamic_cast<TKFZDataEntry*>(&Entry) != nullptr && Entry.Costs == 0;
    if (Throw) throw EConvertError(QStringLiteral("parser failed"));
    // The price is stored even when Result is false. That lets a case offer 9000 together with a
    // "no" and check that the price is ignored.
    Entry.Costs = Price;
    return Result;
  }
};

// Clock, random numbers, waits and database writes under the tests' control. CurrentProperties and
// UpdateDataEntry belong to the main thread and count calls from elsewhere; Now, Random and Wait
// carry no such check and may be called from the worker, which is why the two lists behind Random
// and Wait are filled under FLock.
class TStubServices : public IRecheckServices {
public:
  explicit TStubServices(TMainThreadInbox& AInbox) : FInbox(AInbox) {}
  const TProperties& CurrentProperties() const override {
    if (!FInbox.IsMainThread()) ++OffMainThread;
    return Properties;
  }
  bool UpdateDataEntry(TDataEntry& Entry, bool UpdatePicture) override {
    if (!FInbox.IsMainThread()) ++OffMainThread;
    // Counted before the possible throw, so a failed write still shows up as one attempt.
    ++Updates;
    UpdatedPicture = UpdatedPicture || UpdatePicture;
    LastUpdated = &Entry;
    if (ThrowOnUpdate) throw EConvertError(QStringLiteral("database gone"));
    return true;
  }
  TDateTime Now() override { return SNow; }
  int Random(int ARange) override {
    std::lock_guard<std::mutex> L(FLock);
    Ranges.push_back(ARange);
    // A range of 2 is taken as the choice between the two user agents; other ranges get
    // RandomValue, capped to stay below the range as a real random source would. With 321, a range
    // of 500 gives 321; a range of 100 would give 99.
    return ARange == 2 ? AgentChoice : std::min(RandomValue, ARange - 1);
  }
  void Wait(int AMilliseconds) override {
    std::lock_guard<std::mutex> L(FLock);
    // Records the time and returns at once, so the tests check the pauses without spending them.
    Waits.push_back(AMilliseconds);
  }

  TProperties Properties;
  int AgentChoice = 0;
  int RandomValue = 321;
  std::vector<int> Ranges;
  std::vector<int> Waits;
  int Updates = 0;
  bool UpdatedPicture = false;
  bool ThrowOnUpdate = false;
  TDataEntry* LastUpdated = nullptr;
  // Mutable because CurrentProperties is const and still has to count.
  mutable std::atomic<int> OffMainThread{0};

private:
  TMainThreadInbox& FInbox;
  std::mutex FLock;
};

// The stand-ins: every path answers what Replies holds for it (200 "" when
// nothing), a redirect status with "Location: /moved" unless the reply names
// its own; every request is recorded with the server that saw it.
struct TReply {
  int Status = 200;
  std::string Body;
  std::string ContentType = "text/html; charset=utf-8";
  std::string Location = "/moved";
};
struct TSeenRequest {
  // The full request target with its query string, whereas Replies is looked up by the path alone.
  std::string Target;
  httplib::Headers Headers;
  // Set by the handler of the https server, which is how a test tells which of the two servers was
  // reached.
  bool Tls = false;
};

// Runs one re-check after another against two local servers that share one reply table and one
// request log. A test sets replies with Reply, puts an ad into the row with NewAd, calls
// RunRecheck and then looks at the ad, the row, the services and the log. Replies and log are kept
// between runs within a test, so loops compare the log size before and after.
class Recheck : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    // Builds the same handler for both servers, differing in the Tls mark alone. It runs on server
    // threads, so log and reply table are touched under FLock; the reply is copied out and the
    // response is built after the lock is released.
    auto Handler = [this](bool ATls) {
      return [this, ATls](const httplib::Request& Req, httplib::Response& Res) {
        TReply Reply;
        {
          std::lock_guard<std::mutex> L(FLock);
          Seen.push_back({Req.target, Req.headers, ATls});
          // Req.path has no query, so a request for /ad/2?id=77 finds the reply stored for /ad/2.
          // An unlisted path keeps the default, status 200 with an empty body.
          auto It = Replies.find(Req.path);
          if (It != Replies.end()) Reply = It->second;
        }
        Res.status = Reply.Status;
        if (Reply.Status >= 300 && Reply.Status < 400) Res.set_header("Location", Reply.Location);
        Res.set_content(Reply.Body, Reply.ContentType.c_str());
      };
    };
    Server.Server().Get(R"(/.*)", Handler(false));
    AdServer.Server().Get(R"(/.*)", Handler(true));
    ASSERT_TRUE(Server.Start());
    // A stop that comes before the server thread entered its accept loop is
    // lost (the thread then listens for ever): wait until it runs.
    for (int I = 0; I < 5000 && !Server.Server().is_running(); ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Server.Server().is_running());
    ASSERT_TRUE(AdServer.Start());
    // The mobile page comes from the configured service (plain http on
    // loopback is allowed there); ad pages and the autoscout host are https.
    TServiceConfig::Configure({{QStringLiteral("mobilesearch"), Server.BaseURL()},
                               {QStringLiteral("autoscout"), AdServer.BaseURL()}},
                              {});
    Row = std::make_unique<TStubRow>(Inbox);
  }

  void TearDown() override {
    EXPECT_EQ(Row->OffMainThread.load(), 0) << "row touched off the main thread";
    EXPECT_EQ(Services.OffMainThread.load(), 0) << "main-thread service called off the main thread";
    // The service addresses are set through static calls and would otherwise outlive this fixture,
    // still pointing at servers that are about to stop.
    TServiceConfig::ResetToDefaults();
    Server.Stop();
    AdServer.Stop();
    TTempHomeTest::TearDown();
  }

  // A car ad on marketplace ACode, a day old, never re-checked, price 10000.
  TKFZDataEntry& NewAd(int ACode, const QString& AURL) {
    auto Ad = std::make_unique<TKFZDataEntry>();
    Ad->Marketplace = TMarketPlaces(ACode);
    Ad->SetURL(AURL);
    // One day old and never re-checked satisfies both time rules, so an ad is fetched unless a
    // test changes these dates.
    Ad->Date = SNow - 1;
    Ad->LastUpdate = 0;
    Ad->Costs = 10000;
    // Taken before the move into the row. The object itself stays where it is, so the reference
    // holds until the next NewAd or until Row is replaced.
    TKFZDataEntry& Ref = *Ad;
    Row->Ad = std::move(Ad);
    return Ref;
  }

  // Replaces the whole reply for a path, so values left out go back to their defaults. APath must
  // come without a query. The lock is needed because the server threads read the same table.
  void Reply(const std::string& APath, int AStatus, const std::string& ABody = std::string(),
             const std::string& AContentType = "text/html; charset=utf-8", const std::string& ALocation = "/moved") {
    std::lock_guard<std::mutex> L(FLock);
    Replies[APath] = TReply{AStatus, ABody, AContentType, ALocation};
  }

  // An ad page's address: ads are fetched over https only.
  QString AdURL(const QString& APath) const { return AdServer.URL(APath); }

  // Returns a copy made under the lock, so callers can index and iterate while the servers run.
  std::vector<TSeenRequest> SeenRequests() {
    std::lock_guard<std::mutex> L(FLock);
    return Seen;
  }

  // Creates and runs one re-check on a worker thread while serving the inbox.
  // Rethrows what Run threw.
  void RunRecheck() {
    // Done tells the main thread when to stop serving the inbox; Error carries an exception over
    // from the worker.
    std::atomic<bool> Done{false};
    std::exception_ptr Error;
    std::thread Worker([&] {
      try {
        // The thread object is created, run and destroyed on the worker, as the row and service
        // checks need a thread that is not the main one.
        TDataUpdateThread T(Row.get(), Inbox, Services, Parsers);
        // The certificate was made for this test, so the client has to be told to accept it before
        // Run makes its first https request.
        T.HTTP().SetCACertsForTest(AdServer.Pem());
        T.Run();
        // Reached after a normal return of Run. When Run throws, Reported and LastURL keep the
        // values of the previous run.
        Reported = T.Reported();
        LastURL = T.HTTP().LastURL();
      } catch (...) {
        // An exception that left the thread function would end the whole process through
        // std::terminate.
        Error = std::current_exception();
      }
      // Set after the catch, so the wait below ends on success and on failure alike.
      Done = true;
    });
    // The inbox has to be served before the join: the worker's row and service calls are carried
    // out on this thread, and joining first would leave both threads waiting for each other. The
    // limit is 30 seconds.
    const bool Finished = Inbox.WaitUntil([&] { return Done.load(); }, 30000);
    // After the join the worker's writes to Error, Reported, LastURL and the stubs can be read
    // here without a lock.
    Worker.join();
    ASSERT_TRUE(Finished);
    if (Error) std::rethrow_exception(Error);
  }

  // Declared ahead of Services and Row, which keep references to it; members are destroyed in
  // reverse order, so the inbox goes after them.
  TMainThreadInbox Inbox;
  TLoopbackServer Server;     // the configured mobile service
  TTlsLoopbackServer AdServer;  // ad pages and the autoscout host
  TStubServices Services{Inbox};
  TStubParsers Parsers;
  std::unique_ptr<TStubRow> Row;
  bool Reported = false;
  QString LastURL;

private:
  // Guards both containers below, which the test thread and the server threads share.
  std::mutex FLock;
  std::map<std::string, TReply> Replies;
  std::vector<TSeenRequest> Seen;
};

// The host in this address is not contacted: the re-check sends path and id to the configured
// mobile service, so the request arrives at Server.
const QString SMobileURL = QStringLiteral("https://suchen.mobile.de/fahrzeuge/details.html?id=123456789");
const std::string SMobilePath = "/fahrzeuge/details.html";

// Two rules hold a request back: a last re-check less than a full day ago, and an ad date less
// than five minutes away from now in either direction. A skipped ad must also cause no wait and no
// change.
TEST_F(Recheck, MobileTimeRulesSkipTheRequest) {
  struct TCase {
    const char* Name;
    TDateTime Date;
    TDateTime LastUpdate;
    bool Fetched;
  };
  // The cases sit on both sides of each limit. SNow - 1 + SMinute is 23:59 ago and still blocked,
  // SNow - 1 is a full day and passes; 4 minutes are blocked, 5 pass.
  const TCase Cases[] = {
      {"re-checked 12 hours ago", SNow - 1, SNow - 0.5, false},
      {"re-checked 23:59 ago", SNow - 1, SNow - 1 + SMinute, false},
      {"ad 4 minutes old", SNow - 4 * SMinute, 0, false},
      {"ad 4 minutes in the future", SNow + 4 * SMinute, 0, false},
      {"re-checked a day ago", SNow - 1, SNow - 1, true},
      {"ad 5 minutes old", SNow - 5 * SMinute, 0, true},
  };
  // With a 404 a fetched ad ends up marked as deleted, so IsDeleted doubles as a sign that the
  // request took place.
  Reply(SMobilePath, 404);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TKFZDataEntry& Ad = NewAd(mpMobile, SMobileURL);
    Ad.Date = C.Date;
    Ad.LastUpdate = C.LastUpdate;
    const size_t Before = SeenRequests().size();
    Services.Waits.clear();
    RunRecheck();
    EXPECT_EQ(SeenRequests().size() - Before, C.Fetched ? 1u : 0u);
    EXPECT_EQ(Reported, C.Fetched);
    EXPECT_EQ(Ad.IsDeleted, C.Fetched);
    EXPECT_EQ(Ad.LastUpdate, C.Fetched ? SNow : C.LastUpdate);
    EXPECT_EQ(Services.Waits.size(), C.Fetched ? 1u : 0u);
  }
}

TEST_F(Recheck, AutoScoutFiveMinuteRule) {
  Reply("/ad/2", 404);
  TKFZDataEntry& Ad = NewAd(mpAutoScout24, AdURL(QStringLiteral("/ad/2")));
  // The same ad is used for both runs: at 4 minutes nothing is sent, at 5 minutes the 404 is
  // fetched and marks it deleted.
  Ad.Date = SNow - 4 * SMinute;
  Ad.LastUpdate = SNow;  // no day rule for this marketplace
  RunRecheck();
  EXPECT_TRUE(SeenRequests().empty());
  EXPECT_FALSE(Reported);
  Ad.Date = SNow - 5 * SMinute;
  RunRecheck();
  EXPECT_EQ(SeenRequests().size(), 1u);
  EXPECT_TRUE(Ad.IsDeleted);
}

// Pins the whole request of the mobile rules: target, headers, random draws and wait, then the
// effect of a 302. The default Location is /moved, so a client that followed it would leave a
// second entry in the log.
TEST_F(Recheck, MobileRequestHeadersNoRedirectAndWait) {
  Reply(SMobilePath, 302, "moved");
  TKFZDataEntry& Ad = NewAd(mpMobile, SMobileURL);
  Services.RandomValue = 1234;
  RunRecheck();
  const auto Seen = SeenRequests();
  ASSERT_EQ(Seen.size(), 1u) << "the redirect was followed";
  // The id from the ad's address is kept and two fixed parameters are appended.
  EXPECT_EQ(Seen[0].Target, SMobilePath + "?id=123456789&passthrough=&scopeId=C");
  EXPECT_EQ(LastURL, Server.URL(QStringLiteral("/fahrzeuge/details.html?id=123456789&passthrough=&scopeId=C")));
  const httplib::Headers& H = Seen[0].Headers;
  auto Header = [&H](const char* AName) {
    auto It = H.find(AName);
    return It == H.end() ? std::string("<none>") : It->second;
  };
  const std::string Authority = QStringLiteral("127.0.0.1:%1").arg(Server.Port()).toStdString();
  EXPECT_EQ(Header("authority"), Authority);
  EXPECT_EQ(Header("upgrade-insecure-requests"), "1");
  // A fixed agent string, although the draw between the two others still takes place, as the
  // ranges below show.
  EXPECT_EQ(Header("User-Agent"),
            "mozilla/5.0 (macintosh; intel mac os x 10_13_6) applewebkit/537.36 (khtml, like gecko) "
            "chrome/72.0.3626.119 safari/537.36");
  EXPECT_EQ(Header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8");
  EXPECT_EQ(Header("Accept-Encoding"), "gzip, deflate, br");
  EXPECT_EQ(Header("Accept-Language"), "de-de,de;q=0.9,en;q=0.8,en-us;q=0.7,ro;q=0.6,hu;q=0.5,nl;q=0.4,pl;q=0.3");
  EXPECT_EQ(Header("Pragma"), "<none>");
  EXPECT_EQ(Header("Cache-Control"), "<none>");
  EXPECT_EQ(Header("Connection"), "Close");
  // agent choice first, then the wait of 750 + 0..1699
  EXPECT_EQ(Services.Ranges, (std::vector<int>{2, 1700}));
  EXPECT_EQ(Services.Waits, (std::vector<int>{750 + 1234}));
  // 302: deleted
  EXPECT_TRUE(Reported);
  EXPECT_TRUE(Ad.IsDeleted);
  EXPECT_TRUE(Row->EntryDeleted);
  EXPECT_EQ(Ad.LastUpdate, SNow);
  // One report makes one database write, for the listed ad itself and without its picture, and one
  // redraw of the row.
  EXPECT_EQ(Services.Updates, 1);
  EXPECT_EQ(Services.LastUpdated, &Ad);
  EXPECT_FALSE(Services.UpdatedPicture);
  EXPECT_EQ(Row->Redraws, 1);
  EXPECT_TRUE(Parsers.Calls.isEmpty());
}

TEST_F(Recheck, MobilePriceChange) {
  // The code-1 request announces "gzip, deflate, br" while the client's own
  // decompression is off: the stand-in would compress a text page, so this
  // page goes out with a type that it leaves alone.
  Reply(SMobilePath, 200, "Preis 9.000 € – München", "application/octet-stream");
  TKFZDataEntry& Ad = NewAd(mpMobile, SMobileURL);
  // A value that must disappear: on a price change the current 10000 moves into OldCosts and into
  // the history, and 12000 is dropped without a history entry.
  Ad.OldCosts = 12000;
  Parsers.Price = 9000;
  RunRecheck();
  // The euro sign, dash and umlaut must reach the parser intact, although the content type names
  // no charset.
  ASSERT_EQ(Parsers.Calls, QStringList{QStringLiteral("mobile:Preis 9.000 € – München")});
  EXPECT_FALSE(Parsers.GotDownload);
  EXPECT_TRUE(Parsers.GotCarRecord);
  EXPECT_TRUE(Reported);
  EXPECT_TRUE(Row->CostsChanged);
  EXPECT_FALSE(Row->EntryDeleted);
  EXPECT_FALSE(Ad.IsDeleted);
  EXPECT_EQ(Ad.Costs, 9000);
  EXPECT_EQ(Ad.OldCosts, 10000);
  // An assertion that stops the test, because the next lines read item 0.
  ASSERT_EQ(Ad.PriceHistory.Count(), 1);
  EXPECT_EQ(Ad.PriceHistory.Items(0)->Price, 10000);
  EXPECT_EQ(Ad.PriceHistory.Items(0)->Date, SNow);
  EXPECT_EQ(Ad.LastUpdate, SNow);
  EXPECT_EQ(Services.Updates, 1);
  EXPECT_EQ(Row->Redraws, 1);
}

// A page that was parsed counts as reported in all these cases, but the ad is written and the row
// redrawn just when something changes: a new price above 0 that the parser confirms, or a deleted
// ad that turns out to be there again.
TEST_F(Recheck, PriceCheckOutcomes) {
  struct TCase {
    const char* Name;
    int Code;
    double Price;
    bool ParserResult;
    bool WasDeleted;
    bool Changes;  // the report acts
    bool CostsChanged;
  };
  const TCase Cases[] = {
      {"mobile, equal price", mpMobile, 10000, true, false, false, false},
      {"mobile, price 0", mpMobile, 0, true, false, false, false},
      {"mobile, parser says no", mpMobile, 9000, false, false, false, false},
      {"mobile, equal price, was deleted", mpMobile, 10000, true, true, true, false},
      {"autoscout, new price", mpAutoScout24, 8000, true, false, true, true},
      {"autoscout, equal price", mpAutoScout24, 10000, true, false, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A fresh row per case clears its flags and the redraw count; the previous ad is destroyed
    // along with the old row.
    Row = std::make_unique<TStubRow>(Inbox);
    Services.Updates = 0;
    Parsers.Calls.clear();
    Parsers.Price = C.Price;
    Parsers.Result = C.ParserResult;
    Reply(SMobilePath, 200, "seite");
    Reply("/ad/2", 200, "seite");
    // The query shows that a parameter in the address does not disturb the lookup, since the reply
    // is stored under /ad/2.
    TKFZDataEntry& Ad =
        NewAd(C.Code, C.Code == mpMobile ? SMobileURL : AdURL(QStringLiteral("/ad/2?id=77")));
    Ad.IsDeleted = C.WasDeleted;
    Row->EntryDeleted = C.WasDeleted;
    RunRecheck();
    EXPECT_EQ(Parsers.Calls.size(), 1);
    EXPECT_TRUE(Parsers.Calls.value(0).startsWith(C.Code == mpMobile ? u"mobile:" : u"autoscout:"));
    EXPECT_TRUE(Reported);
    EXPECT_EQ(Services.Updates, C.Changes ? 1 : 0);
    EXPECT_EQ(Row->Redraws, C.Changes ? 1 : 0);
    // LastUpdate stays 0 when nothing changed, so an unchanged price does not start the one-day
    // pause of the mobile rules.
    EXPECT_EQ(Ad.LastUpdate, C.Changes ? SNow : 0);
    EXPECT_FALSE(Ad.IsDeleted);
    EXPECT_FALSE(Row->EntryDeleted);
    EXPECT_EQ(Row->CostsChanged, C.CostsChanged);
    EXPECT_EQ(Ad.Costs, C.CostsChanged ? C.Price : 10000);
    EXPECT_EQ(Ad.PriceHistory.Count(), C.CostsChanged ? 1 : 0);
  }
  // the autoscout wait: 750 + 0..499
  EXPECT_EQ(Services.Waits.back(), 750 + 321);
  // The last case is an autoscout one. RandomValue 321 lies below 500 and is passed on uncut,
  // giving a wait of 1071.
  EXPECT_EQ(Services.Ranges.back(), 500);
}

// Each marketplace has its own signs for a deleted ad. Reported says whether the answer led to a
// verdict, Deleted what the mark is afterwards. Where Reported is false the old mark stays,
// whichever it was.
TEST_F(Recheck, DecisionTable) {
  struct TCase {
    int Code;
    int Status;
    const char* Body;
    bool WasDeleted;
    bool Reported;
    bool Deleted;  // the ad's mark afterwards
  };
  // The same status can mean different things: a 404 deletes on mpQuoka, revives a deleted ad on
  // mpEbayKleinanzeigen, where a 301 deletes, and decides nothing on mpMarktDe. On mpWebMobil24
  // the page text counts and not the 404. Code 7 stands for a marketplace without rules: the page
  // is fetched and the ad left alone.
  const TCase Cases[] = {
      {mpAutoScout24, 404, "", false, true, true},
      {mpAutoScout24, 200, "Dieses Angebot ist leider nicht mehr da", false, true, true},
      {mpAutoScout24, 200, "Die Seite kann nicht gefunden werden", false, true, true},
      {mpAutoScout24, 200, "Leider Nicht Mehr", true, true, false},  // case-sensitive
      {mpWebMobil24, 200, "Die von Ihnen angesteuerte Seite", false, true, true},
      {mpWebMobil24, 404, "", true, true, false},
      {mpQuoka, 301, "", false, true, true},
      {mpQuoka, 404, "", false, true, true},
      {mpQuoka, 200, "", true, true, false},
      {mpEbay, 404, "", false, true, true},
      {mpEbay, 200, "", true, true, false},
      {mpEbay, 301, "", true, true, false},  // redirects stay on: followed to a 200
      {mpFahrzeugverwaltung, 200, "<h1>404 - File not found</h1>", false, true, true},
      {mpFahrzeugverwaltung, 404, "", false, true, true},
      {mpEbayKleinanzeigen, 301, "", false, true, true},
      {mpEbayKleinanzeigen, 404, "", true, true, false},
      {mpMarktDe, 404, "", true, false, true},
      {mpKalaydo, 404, "", false, true, true},
      {mpKalaydo, 200, "", true, false, true},
      {mpTruckScout24, 404, "", false, true, true},
      {mpTruckScout24, 200, "", true, false, true},
      {mpWillhaben, 301, "", false, true, true},
      {mpWillhaben, 200, "", true, true, false},
      {mpGebrauchtwagen, 404, "", false, true, true},
      {mpAutobild, 404, "", true, false, true},
      {mpAutobild, 404, "", false, false, false},
      {mpAutoDe, 404, "", true, false, true},
      {mpAutoDe, 404, "", false, false, false},
      {7, 404, "", false, false, false},
  };
  int N = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "code " << C.Code << " status " << C.Status << " body " << C.Body);
    // A path of its own for each case, so the logged target proves that this case's page was
    // requested.
    const std::string Path = "/ad/" + std::to_string(++N);
    Reply(Path, C.Status, C.Body);
    Row = std::make_unique<TStubRow>(Inbox);
    Services.Updates = 0;
    TKFZDataEntry& Ad = NewAd(C.Code, AdURL(QString::fromStdString(Path)));
    Ad.IsDeleted = C.WasDeleted;
    Row->EntryDeleted = C.WasDeleted;
    const size_t Before = SeenRequests().size();
    RunRecheck();
    // At least one, not exactly one: the followed redirect of mpEbay adds a second request for
    // /moved.
    EXPECT_GE(SeenRequests().size() - Before, 1u) << "not fetched";
    // Index Before is the first request of this run, ahead of any redirect hop.
    EXPECT_EQ(SeenRequests()[Before].Target, Path);
    EXPECT_EQ(Reported, C.Reported);
    EXPECT_EQ(Ad.IsDeleted, C.Deleted);
    EXPECT_EQ(Row->EntryDeleted, C.Deleted);
    // A verdict acts when the ad is now deleted or was deleted before. A live ad found alive,
    // false to false, would write nothing; mpQuoka with 200 on a deleted ad goes from true to
    // false and is written once.
    const bool Acts = C.Reported && (C.Deleted || C.WasDeleted);
    EXPECT_EQ(Services.Updates, Acts ? 1 : 0);
    EXPECT_EQ(Ad.LastUpdate, Acts ? SNow : 0);
    // The autoscout page that passes the text check may still be parsed, but the stub's default
    // price of 0 does not count as a change.
    EXPECT_FALSE(Row->CostsChanged);
  }
}

TEST_F(Recheck, MarketplaceRedirectSettings) {
  // 302 answered with "Location: /moved": followed where redirects are on.
  struct TCase {
    int Code;
    bool Follows;
  };
  const TCase Cases[] = {{mpAutoScout24, true}, {mpAutobild, true}, {mpWebMobil24, true}, {mpEbay, true},
                         {mpQuoka, false},      {mpKalaydo, false}, {mpGebrauchtwagen, false}};
  Reply("/r", 302);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Code);
    NewAd(C.Code, AdURL(QStringLiteral("/r")));
    const size_t Before = SeenRequests().size();
    RunRecheck();
    const auto Seen = SeenRequests();
    ASSERT_GE(Seen.size(), Before + 1);
    // Two requests are /r and then /moved; one means that the 302 itself was taken as the answer.
    EXPECT_EQ(Seen.size() - Before, C.Follows ? 2u : 1u);
    if (C.Follows) {
      EXPECT_EQ(Seen.back().Target, "/moved");
    }
  }
}

TEST_F(Recheck, ResultsPageOfAutoScoutMeansDeleted) {
  TKFZDataEntry& Ad = NewAd(mpAutoScout24, AdURL(QStringLiteral("/ergebnisse?make=9")));
  // No reply is stored for this path, so the page is an empty 200; the verdict comes from the
  // address alone, and the parser is not asked.
  RunRecheck();
  EXPECT_TRUE(Ad.IsDeleted);
  EXPECT_TRUE(Parsers.Calls.isEmpty());
  // the same path on another host is an ordinary page
  TServiceConfig::Configure({{QStringLiteral("mobilesearch"), Server.BaseURL()}}, {});
  // Without the autoscout entry in the configuration, AdServer is no longer the autoscout host, so
  // the same path goes on to the parser. This ad replaces the first one, whose reference is dead
  // from here on.
  TKFZDataEntry& Other = NewAd(mpAutoScout24, AdURL(QStringLiteral("/ergebnisse?make=9")));
  RunRecheck();
  EXPECT_FALSE(Other.IsDeleted);
  EXPECT_EQ(Parsers.Calls.size(), 1);
}

TEST_F(Recheck, FailedRequestDecidesNothing) {
  // a port held bound without listening: connections there are refused
  TRefusingPort Refusing;
  const int Port = Refusing.Port();
  ASSERT_GT(Port, 0);
  // https: a plain-http ad address would be refused before any request
  const QString URL = QStringLiteral("https://127.0.0.1:%1/ad/6").arg(Port);
  for (int Code : {int(mpEbay), int(mpWillhaben), int(mpAutoScout24)}) {
    SCOPED_TRACE(Code);
    Row = std::make_unique<TStubRow>(Inbox);
    TKFZDataEntry& Ad = NewAd(Code, URL);
    // Marked as deleted beforehand, because a failure mistaken for a living page would clear the
    // mark. With an unmarked ad that mistake would go unnoticed.
    Ad.IsDeleted = true;
    Row->EntryDeleted = true;
    RunRecheck();
    EXPECT_FALSE(Reported);
    EXPECT_TRUE(Ad.IsDeleted);
    EXPECT_TRUE(Row->EntryDeleted);
    EXPECT_EQ(Ad.LastUpdate, 0);
    EXPECT_EQ(Services.Updates, 0);
    EXPECT_TRUE(Parsers.Calls.isEmpty());
  }
}

TEST_F(Recheck, UserAgentChosenAtRandom) {
  Reply("/ua", 200, "x");
  // Choice 0 must yield UserAgent1 and choice 1 UserAgent2; the literals after the loop pin the
  // exact strings of both.
  for (int Choice : {0, 1}) {
    Services.AgentChoice = Choice;
    NewAd(mpEbay, AdURL(QStringLiteral("/ua")));
    RunRecheck();
    const auto Seen = SeenRequests();
    ASSERT_FALSE(Seen.empty());
    EXPECT_EQ(Seen.back().Headers.find("User-Agent")->second,
              (Choice == 0 ? TDataUpdateThread::UserAgent1 : TDataUpdateThread::UserAgent2).toStdString());
  }
  EXPECT_EQ(TDataUpdateThread::UserAgent1,
            QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:31.0) Gecko/20130401 Firefox/31.0"));
  EXPECT_EQ(TDataUpdateThread::UserAgent2,
            QStringLiteral("Mozilla/5.0 (Windows NT 6.3; rv:36.0) Gecko/20100101 Firefox/36.0"));
}

// Errors in two places behave differently: a failed database write is caught inside the re-check,
// while a parser error leaves Run and reaches the caller.
TEST_F(Recheck, ReportErrorsAreCaughtParserErrorsPass) {
  Reply("/ad/6", 404);
  Services.ThrowOnUpdate = true;
  TKFZDataEntry& Ad = NewAd(mpEbay, AdURL(QStringLiteral("/ad/6")));
  EXPECT_NO_THROW(RunRecheck());
  // The mark is set before the write is tried, so it remains even though the write failed.
  EXPECT_TRUE(Ad.IsDeleted);
  EXPECT_EQ(Services.Updates, 1);

  Services.ThrowOnUpdate = false;
  Parsers.Throw = true;
  Reply(SMobilePath, 200, "seite");
  TKFZDataEntry& Mobile = NewAd(mpMobile, SMobileURL);
  // The error is raised on the worker and thrown again here by RunRecheck; the ad must be left as
  // it was.
  EXPECT_THROW(RunRecheck(), EConvertError);
  EXPECT_FALSE(Mobile.IsDeleted);
  EXPECT_EQ(Mobile.LastUpdate, 0);
}

// The row is there but its Ad is null, so DataEntry returns a null pointer and the run must end
// without a request.
TEST_F(Recheck, RowWithoutAdFetchesNothing) {
  RunRecheck();
  EXPECT_TRUE(SeenRequests().empty());
  EXPECT_FALSE(Reported);
}

TEST_F(Recheck, SecureAddressAndTimeSpans) {
  struct TCase {
    const char* In;
    const char* Out;
  };
  for (const TCase& C : {TCase{"http://example.org/x?id=1", "https://example.org/x?id=1"},
                         TCase{"HTTP://example.org", "https://example.org"},
                         TCase{"http://example.org?u=http://127.0.0.1/", "https://example.org?u=http://127.0.0.1/"},
                         TCase{"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/a"},
                         TCase{"http://localhost/a", "http://localhost/a"}, TCase{"http://[::1]:9/a", "http://[::1]:9/a"},
                         TCase{"https://example.org/", "https://example.org/"}, TCase{"", ""}})
    // The ad re-check takes its addresses through the HTTP client's rule now.
    EXPECT_EQ(FetchableURL(QString::fromLatin1(C.In)), QString::fromLatin1(C.Out)) << C.In;

  const TDateTime Sec = 1.0 / 86400;
  // The spans are whole units, rounded down and independent of the argument order: five minutes
  // less one second gives 4, one day less one second gives 0. Exactly five minutes must give 5
  // although 1/1440 has no exact binary form.
  EXPECT_EQ(TDataUpdateThread::MinutesBetween(SNow, SNow - 5 * SMinute), 5);
  EXPECT_EQ(TDataUpdateThread::MinutesBetween(SNow, SNow - 5 * SMinute + Sec), 4);
  EXPECT_EQ(TDataUpdateThread::MinutesBetween(SNow - 5 * SMinute, SNow), 5);
  EXPECT_EQ(TDataUpdateThread::DaysBetween(SNow, SNow - 1 + Sec), 0);
  EXPECT_EQ(TDataUpdateThread::DaysBetween(SNow, SNow - 1), 1);
  // A LastUpdate of 0 means never re-checked; its distance from now is the full day number of
  // SNow, so the one-day rule lets such an ad through.
  EXPECT_EQ(TDataUpdateThread::DaysBetween(SNow, 0), qint64(SNow));
}

// Addresses that come from ads are fetched over https only.
class AdAddresses : public Recheck {
protected:
  // Picks the requests that reached the http server, leaving out those over TLS.
  std::vector<TSeenRequest> PlainRequests() {
    std::vector<TSeenRequest> Result;
    for (const TSeenRequest& R : SeenRequests())
      if (!R.Tls) Result.push_back(R);
    return Result;
  }
};

TEST_F(AdAddresses, RecheckRefusesLoopbackHttpAdAddresses) {
  // Were the page reached, this 404 would delete the ad on several of the marketplaces below, so
  // an untouched ad is a second proof besides the empty log.
  Reply("/ad/9", 404);
  const QString Plain = QStringLiteral("http://127.0.0.1:%1/ad/9").arg(Server.Port());
  const QString Localhost = QStringLiteral("http://localhost:%1/ad/9").arg(Server.Port());
  const QString Upper = QStringLiteral("HTTP://127.0.0.1:%1/ad/9").arg(Server.Port());
  // Marketplaces whose 404 would mark the ad deleted, with and without
  // redirects, and the autoscout rules.
  for (int Code : {int(mpEbay), int(mpQuoka), int(mpAutoScout24), int(mpFahrzeugverwaltung), int(mpKalaydo)}) {
    // Host as number, host as name and scheme in capitals: the refusal must not depend on the
    // spelling.
    for (const QString& URL : {Plain, Localhost, Upper}) {
      SCOPED_TRACE(testing::Message() << "code " << Code << " " << URL.toStdString());
      Row = std::make_unique<TStubRow>(Inbox);
      Services.Updates = 0;
      TKFZDataEntry& Ad = NewAd(Code, URL);
      RunRecheck();
      EXPECT_TRUE(PlainRequests().empty()) << "the loopback service was reached";
      EXPECT_FALSE(Reported);
      EXPECT_FALSE(Ad.IsDeleted);
      EXPECT_FALSE(Row->EntryDeleted);
      EXPECT_EQ(Ad.LastUpdate, 0);
      EXPECT_EQ(Services.Updates, 0);
      EXPECT_TRUE(Parsers.Calls.isEmpty());
    }
  }
  // The whole log, so no attempt was made over https either.
  EXPECT_TRUE(SeenRequests().empty());

  struct TCase {
    const char* URL;
    bool Accepted;
  };
  for (const TCase& C : {TCase{"https://example.org/x", true}, TCase{"HTTPS://example.org", true},
                         TCase{"https://127.0.0.1:8443/a", true}, TCase{"http://127.0.0.1:8080/a", false},
                         TCase{"http://localhost/a", false}, TCase{"http://[::1]:9/a", false},
                         TCase{"http://example.org/a", false}, TCase{"ftp://example.org/a", false},
                         TCase{"https://", false}, TCase{"", false}})
    EXPECT_EQ(TDataUpdateThread::IsAcceptedAdAddress(QString::fromLatin1(C.URL)), C.Accepted) << C.URL;
}

TEST_F(AdAddresses, RecheckFollowsAdRedirectsOnHttpsOnly) {
  // An https ad page that redirects to the loopback service over plain http:
  // the hop is not taken, and without a final page nothing is decided.
  Reply("/inner", 404);
  // The Location is a full http address on the other server. Both servers share the reply table,
  // so /inner would answer 404 there and lead to a verdict if the hop were taken.
  Reply("/hop", 302, "", "text/html", QStringLiteral("http://127.0.0.1:%1/inner").arg(Server.Port()).toStdString());
  for (int Code : {int(mpEbay), int(mpAutoScout24), int(mpWebMobil24)}) {
    SCOPED_TRACE(Code);
    Row = std::make_unique<TStubRow>(Inbox);
    TKFZDataEntry& Ad = NewAd(Code, AdURL(QStringLiteral("/hop")));
    RunRecheck();
    EXPECT_TRUE(PlainRequests().empty()) << "the redirect reached the loopback service";
    EXPECT_FALSE(Reported);
    EXPECT_FALSE(Ad.IsDeleted);
    EXPECT_EQ(Services.Updates, 0);
  }
  // The same redirect inside the https server is followed.
  Reply("/hop2", 302, "", "text/html", "/inner");
  // The relative Location keeps the hop on AdServer, which answers /inner with the same 404. Now
  // the page is reached and the ad is marked deleted, so it was the change to http that stopped
  // the cases above.
  TKFZDataEntry& Ad = NewAd(mpEbay, AdURL(QStringLiteral("/hop2")));
  RunRecheck();
  EXPECT_TRUE(Reported);
  EXPECT_TRUE(Ad.IsDeleted);
  ASSERT_FALSE(SeenRequests().empty());
  EXPECT_EQ(SeenRequests().back().Target, "/inner");
  EXPECT_TRUE(SeenRequests().back().Tls);
}

}  // namespace
