// The sale-service offers: TFlinkmarktThread against a loopback stand-in for
// the "saleservice" address, TFlinkmarktDataParser with a recording receiver.

#include "FakeStreamContext.h"
#include "engine/KTV.Data.Parser.h"
#include "core/KTV.ServiceConfig.h"
#include "engine/KTV.Threads.Data.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "LoopbackSockets.h"
#include "LoopbackServer.h"
#include "RecordingReceiver.h"
#include "tools/fake-dataserver/TFakeDataServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using ojsonFM = nlohmann::ordered_json;

// One request as the server received it, kept as plain strings so that it outlives the request
// object.
struct TSeen {
  std::string Target;
  std::string UserAgent;
};

// Offers reach the receiver in two ways here: a TFlinkmarktThread fetches what Serve has set from
// the loopback server, or Parse feeds text straight to the parser. Both end in HandOver, and
// Records and IntIDs read the result back. The base fixture is set up first and torn down last.
class SaleService : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    Server.Server().Get(R"(/.*)", [this](const httplib::Request& Req, httplib::Response& Res) {
      // The handler runs on a thread of the server while the test may be calling Serve or
      // SeenRequests.
      std::lock_guard<std::mutex> L(FLock);
      Seen.push_back({Req.target, Req.get_header_value("User-Agent")});
      Res.status = Status;
      Res.set_content(Body, ContentType.c_str());
    });
    ASSERT_TRUE(Server.Start());
    // a stop before the accept loop runs would be lost
    for (int I = 0; I < 5000 && !Server.Server().is_running(); ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The address is known only once the server has started. The setting is global and would reach
    // later tests if TearDown did not reset it.
    TServiceConfig::Configure({{QStringLiteral("saleservice"), Server.BaseURL()}}, {});
    Context.SetDataHash(QStringLiteral("ABCD1234"));
  }

  void TearDown() override {
    TServiceConfig::ResetToDefaults();
    Server.Stop();
    TTempHomeTest::TearDown();
  }

  // The reply stays in force for each later request until the next call. Requests already seen are
  // kept.
  void Serve(const std::string& ABody, const std::string& AContentType = "application/json; charset=utf-8",
             int AStatus = 200) {
    std::lock_guard<std::mutex> L(FLock);
    Body = ABody;
    ContentType = AContentType;
    Status = AStatus;
  }

  std::vector<TSeen> SeenRequests() {
    std::lock_guard<std::mutex> L(FLock);
    return Seen;
  }

  // Parses AJson on the main thread with the sleeps recorded.
  void Parse(const std::string& AJson) {
    TFlinkmarktDataParser P(-1, HandOver);
    // The hook takes the place of the real sleep. Entries pile up over several calls, so a test
    // that compares them clears Sleeps first.
    P.SleepHook = [this](int AMs) { Sleeps.push_back(AMs); };
    P.ParseData(QString::fromStdString(AJson));
  }

  // The records the receiver holds, in arrival order.
  std::vector<const TFlinkMarktDataEntry*> Records() const {
    // The pointers still belong to the receiver and become invalid with Receiver.Clear().
    std::vector<const TFlinkMarktDataEntry*> R;
    for (const auto& C : Receiver.Calls())
      if (C.Kind == TRecordingReceiver::ckFlinkmarkt) R.push_back(C.Flinkmarkt.get());
    return R;
  }

  QStringList IntIDs() const {
    QStringList R;
    for (const auto* E : Records()) R << E->IntID;
    return R;
  }

  // AExtra is pasted in unchanged before the closing brace, so it has to begin with a comma, as in
  // ,"url":{}. Nothing is escaped in either argument.
  static std::string Item(const std::string& AIntID, const std::string& AExtra = std::string()) {
    return "{\"intid\":\"" + AIntID + "\",\"date\":\"2021-03-05 14:07:59\",\"carlabel\":\"VW Golf\"" + AExtra + "}";
  }

  TMainThreadInbox Inbox;
  TRecordingReceiver Receiver;
  // Holds the addresses of the two members above, which are therefore declared before it.
  THandOver HandOver{&Inbox, &Receiver};
  FakeStreamContext Context;
  TLoopbackServer Server;
  std::vector<int> Sleeps;

private:
  // Guards the four members below, which the server's handler and the test both use.
  std::mutex FLock;
  std::vector<TSeen> Seen;
  std::string Body = "[]";
  std::string ContentType = "application/json; charset=utf-8";
  int Status = 200;
};

TEST_F(SaleService, OneRequestHandsEveryOfferOverInOrderFromAWorker) {
  Serve("{\"items\":[{\"intid\":\"7001\",\"date\":\"2021-03-05 14:07:59\",\"url\":\"https://fm.example/7001\","
        "\"picurl\":\"https://fm.example/7001.jpg\",\"build\":\"5\",\"carlabel\":\"VW Golf\",\"kilometer\":\"120.000\","
        "\"constructionyear\":\"03/2015\",\"power\":\"55\",\"description\":\"Gepflegt, München\"},"
        + Item("7002") + "," + Item("7003") + "]}");
  TFlinkmarktThread Loader(Context, HandOver);  // built on the main thread
  Loader.Parser().SleepHook = [this](int AMs) { Sleeps.push_back(AMs); };
  std::atomic<bool> Done{false};
  // Start runs off the main thread here, so each record has to travel through the inbox to reach
  // the receiver.
  std::thread Worker([&] {
    Loader.Start();
    Done = true;
  });
  // The main thread serves the inbox while the worker loads. Joining at once would leave the
  // worker's hand-overs without anyone to take them.
  const bool Finished = Inbox.WaitUntil([&] { return Done.load(); }, 30000);
  // Joined before the ASSERT, since leaving the test with a joinable std::thread would end the
  // whole program.
  Worker.join();
  ASSERT_TRUE(Finished);

  const auto Seen = SeenRequests();
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].Target, "/?cmd=GETFLINKMARKTDATA");
  EXPECT_EQ(QString::fromStdString(Seen[0].UserAgent),
            QStringLiteral("Varnok Zuro ") + KTV::Process::GetVersion() + QStringLiteral(" - ABCD1234"));
  EXPECT_EQ(Loader.HTTP().LastURL(), Server.BaseURL() + QStringLiteral("/?cmd=GETFLINKMARKTDATA"));
  EXPECT_FALSE(Loader.HTTP().UseIPv6());

  EXPECT_EQ(IntIDs(), (QStringList{QStringLiteral("7001"), QStringLiteral("7002"), QStringLiteral("7003")}));
  for (const auto& C : Receiver.Calls()) {
    EXPECT_EQ(C.Kind, TRecordingReceiver::ckFlinkmarkt);
    EXPECT_EQ(C.Thread, QThread::currentThread()) << "receiver ran off the main thread";
  }
  const TFlinkMarktDataEntry& E = *Records().at(0);
  EXPECT_EQ(E.Marketplace, mpFlinkmarkt);
  // The seconds are dropped: 14:07:59 in the reply becomes 14:07:00.
  EXPECT_EQ(E.Date, EncodeDateTime(2021, 3, 5, 14, 7, 0));
  // URL() is not a const method, while Records hands out const pointers.
  EXPECT_EQ(const_cast<TFlinkMarktDataEntry&>(E).URL(), QStringLiteral("https://fm.example/7001"));
  EXPECT_EQ(E.PicURL, QStringLiteral("https://fm.example/7001.jpg"));
  EXPECT_EQ(E.Build, QStringLiteral("Kombi"));
  EXPECT_EQ(E.CarLabel, QStringLiteral("VW Golf"));
  EXPECT_EQ(E.Kilometer, QStringLiteral("120.000"));
  EXPECT_EQ(E.ConstructionYear, QStringLiteral("03/2015"));
  // The text is kept and the horsepower added: 55 kW times about 1.36 is 74.8, rounded to 75.
  EXPECT_EQ(E.Power, QStringLiteral("55 (75 PS)"));
  EXPECT_EQ(E.Description, QStringLiteral("Gepflegt, München"));
  // A pause comes before the first offer and then before every fifth one after it, so three offers
  // cost one.
  EXPECT_EQ(Sleeps, std::vector<int>{20});
}

TEST_F(SaleService, OnTheMainThreadTheReceiverRunsAtOnce) {
  Serve("[" + Item("1") + "," + Item("2") + "]");
  // Both the user's setting and the IPv6 support of the context are switched on before the loader
  // is built, because UseIPv6 is checked ahead of Start.
  Context.Properties().EnableIPv6 = true;
  Context.SetHasIPv6(true);
  TFlinkmarktThread Loader(Context, HandOver);
  EXPECT_TRUE(Loader.HTTP().UseIPv6());
  Loader.Parser().SleepHook = [](int) {};
  Loader.Start();
  // Nobody serves the inbox in this test, so the records can only have arrived by direct calls.
  EXPECT_EQ(Inbox.Pending(), 0);
  EXPECT_EQ(IntIDs(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  // a second Start is a complete new load
  Loader.Start();
  // The same two offers are handed over again, so nothing filters out an IntID already delivered.
  EXPECT_EQ(IntIDs().size(), 4);
  EXPECT_EQ(SeenRequests().size(), 2u);
}

TEST_F(SaleService, DateByFixedPositions) {
  struct TCase {
    const char* Text;
    bool Valid;
    TDateTime Expected;
  };
  // Digits count by position: year at 0, month at 5, day at 8, hour at 11, minute at 14. The
  // separators may be anything and text after the minute is ignored. In "2021-3-5 14:07" the month
  // position holds "3-", which is no number. February 29 passes in 2020 and fails in 2021.
  const TCase Cases[] = {
      {"2021-03-05 14:07:59", true, EncodeDateTime(2021, 3, 5, 14, 7, 0)},
      {"2021-03-05 14:07", true, EncodeDateTime(2021, 3, 5, 14, 7, 0)},
      {"2021/03/05T14.07.30.123+01:00", true, EncodeDateTime(2021, 3, 5, 14, 7, 0)},
      {"2020-02-29 00:00:00", true, EncodeDateTime(2020, 2, 29, 0, 0, 0)},
      {"2021-3-5 14:07", false, 0},
      {"2021-13-05 14:07:00", false, 0},
      {"2021-02-29 14:07:00", false, 0},
      {"2021-03-32 14:07:00", false, 0},
      {"2021-03-05 24:00:00", false, 0},
      {"2021-03-05 14:60:00", false, 0},
      {"2021-03-05 1a:07:00", false, 0},
      {"2021-03-05", false, 0},
      {"", false, 0},
  };
  for (const TCase& C : Cases) {
    if (C.Valid) {
      EXPECT_EQ(ParseFlinkmarktDate(QString::fromLatin1(C.Text)), C.Expected) << C.Text;
    } else {
      EXPECT_THROW(ParseFlinkmarktDate(QString::fromLatin1(C.Text)), EConvertError) << C.Text;
    }
    Receiver.Clear();
    // The valid second offer shows that a bad date costs only its own item and the walk goes on.
    Parse(std::string("[{\"intid\":\"1\",\"carlabel\":\"A\",\"date\":\"") + C.Text + "\"}," + Item("2") + "]");
    EXPECT_EQ(IntIDs(), C.Valid ? (QStringList{QStringLiteral("1"), QStringLiteral("2")})
                                : QStringList{QStringLiteral("2")})
        << C.Text;
  }
  // no "date" at all: dropped
  Receiver.Clear();
  // A missing date is treated like an unreadable one.
  Parse("[{\"intid\":\"1\",\"carlabel\":\"A\"}]");
  EXPECT_TRUE(Records().empty());
}

TEST_F(SaleService, PowerAndBuild) {
  struct TCase {
    // Both inputs are pasted in as raw JSON, so texts bring their own quotes and a bare number or
    // null can be tried too.
    const char* Power;  // JSON value
    const char* Build;  // JSON value
    const char* ExpectedPower;
    const char* ExpectedBuild;
  };
  // 100 kW gives 136 PS. A power that is not purely a number counts as 0 but keeps its text, so
  // "55 kW" becomes "55 kW (0 PS)". Numbers and quoted numbers give the same result, and null acts
  // like an empty text.
  const TCase Cases[] = {
      {"\"55\"", "\"5\"", "55 (75 PS)", "Kombi"},
      {"\"100\"", "\"0\"", "100 (136 PS)", "-"},
      {"\"\"", "\"12\"", " (0 PS)", ""},
      {"\"55 kW\"", "\"\"", "55 kW (0 PS)", ""},
      {"55", "5", "55 (75 PS)", "Kombi"},
      {"null", "null", " (0 PS)", ""},
  };
  for (const TCase& C : Cases) {
    Receiver.Clear();
    Parse(std::string("[{\"intid\":\"1\",\"date\":\"2021-03-05 14:07\",\"power\":") + C.Power +
          ",\"build\":" + C.Build + "}]");
    // Must stop the test on a mismatch, as the next lines index the first record.
    ASSERT_EQ(Records().size(), 1u) << C.Power;
    EXPECT_EQ(Records()[0]->Power, QString::fromUtf8(C.ExpectedPower)) << C.Power;
    EXPECT_EQ(Records()[0]->Build, QString::fromUtf8(C.ExpectedBuild)) << C.Build;
  }
}

TEST_F(SaleService, WalkRules) {
  struct TCase {
    const char* Name;
    std::string Json;
    QStringList IntIDs;
  };
  std::string Twelve;
  // The comma goes in front of each item but the first, so the list fits between brackets as it
  // is.
  for (int I = 1; I <= 12; ++I) Twelve += (I > 1 ? "," : "") + Item(std::to_string(I));
  // The rules differ by kind: null or an offer with an object as a value is skipped, while a
  // number, text or array in the list stops the walk and keeps what came before. Only a top-level
  // array or an array under "items" is walked at all.
  const std::vector<TCase> Cases = {
      {"top-level array", "[" + Item("a") + "," + Item("b") + "]", {"a", "b"}},
      {"items of an object", "{\"lid\":5,\"items\":[" + Item("a") + "," + Item("b") + "]}", {"a", "b"}},
      {"no carlabel is handed over", "[{\"intid\":\"n\",\"date\":\"2021-03-05 14:07\"}]", {"n"}},
      {"a number ends the walk", "[" + Item("a") + "," + Item("b") + ",7," + Item("c") + "]", {"a", "b"}},
      {"a text ends the walk", "[" + Item("a") + ",\"x\"," + Item("c") + "]", {"a"}},
      {"an array ends the walk", "[[]," + Item("c") + "]", {}},
      {"null is dropped", "[" + Item("a") + ",null," + Item("c") + "]", {"a", "c"}},
      {"a value that is an object drops the item", "[" + Item("a", ",\"url\":{}") + "," + Item("c") + "]", {"c"}},
      {"another container", "{\"data\":[" + Item("a") + "]}", {}},
      {"items that is no array", "{\"items\":{\"0\":" + Item("a") + "}}", {}},
      {"a bare item", Item("a"), {}},
      {"twelve items", "[" + Twelve + "]", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
  };
  for (const TCase& C : Cases) {
    Receiver.Clear();
    // Cleared for each case, so after the loop Sleeps holds the pauses of the last one. The check
    // below needs the twelve items to stay last in the table.
    Sleeps.clear();
    Parse(C.Json);
    EXPECT_EQ(IntIDs(), C.IntIDs) << C.Name;
    for (const auto* E : Records()) EXPECT_EQ(E->Marketplace, mpFlinkmarkt) << C.Name;
  }
  // twelve items: before items 0, 5 and 10
  EXPECT_EQ(Sleeps, (std::vector<int>{20, 20, 20}));

  // Only object items get the pause (it used to come before every fifth
  // item whatever it was, nulls included).
  Sleeps.clear();
  // Five nulls and a number contain no object, so not even the first pause is due.
  Parse("[null,null,null,null,null,7]");
  EXPECT_TRUE(Sleeps.empty());
  Sleeps.clear();
  // Offer f is the twelfth element but the sixth object, and the second pause belongs to it.
  Parse("[null," + Item("a") + ",null,null,null,null,null," + Item("b") + "," + Item("c") + "," + Item("d") + "," +
        Item("e") + "," + Item("f") + "]");
  EXPECT_EQ(Sleeps, (std::vector<int>{20, 20})) << "before the first and the sixth object";
  // The parser lets the error out to its caller; Start of the loader does not, as
  // FailuresHandNothingOver checks.
  EXPECT_THROW(Parse("no json"), std::exception);
}

TEST_F(SaleService, FailuresHandNothingOver) {
  struct TCase {
    const char* Name;
    std::string Body;
    std::string ContentType;
    int Status;
  };
  // These replies fail in different ways: nothing to parse, text with braces that is still no
  // JSON, and an error status whose page is no JSON either.
  const TCase Cases[] = {
      {"empty body", "", "application/json", 200},
      {"no JSON", "<html>{ Fehler }</html>", "text/html", 200},
      {"error status with an HTML page", "<html>nicht da</html>", "text/html", 404},
  };
  for (const TCase& C : Cases) {
    Serve(C.Body, C.ContentType, C.Status);
    TFlinkmarktThread Loader(Context, HandOver);
    EXPECT_NO_THROW(Loader.Start()) << C.Name;
    // The receiver is not cleared between the cases, so a record from an earlier one would show
    // here as well.
    EXPECT_EQ(Receiver.CallCount(), 0) << C.Name;
  }

  // a port held bound without listening: connections there are refused
  TRefusingPort Refusing;
  const int Port = Refusing.Port();
  // Without a real port the address below would be meaningless and the test would prove nothing
  // about refused connections.
  ASSERT_GT(Port, 0);
  TServiceConfig::Configure({{QStringLiteral("saleservice"), QStringLiteral("http://127.0.0.1:%1").arg(Port)}}, {});
  TFlinkmarktThread Loader(Context, HandOver);
  EXPECT_NO_THROW(Loader.Start());
  EXPECT_EQ(Receiver.CallCount(), 0);
}

// RequestURL is static and looks the address up at each call, so it follows every change of the
// configuration made here. Plain http is accepted for the loopback server in the first check.
TEST_F(SaleService, AddressIsTheConfiguredOrigin) {
  EXPECT_EQ(TFlinkmarktThread::RequestURL(), Server.BaseURL() + QStringLiteral("/?cmd=GETFLINKMARKTDATA"));
  TServiceConfig::ResetToDefaults();
  EXPECT_EQ(TFlinkmarktThread::RequestURL(), QStringLiteral("https://saleservice.varnok.invalid/?cmd=GETFLINKMARKTDATA"));
  // plain http to another host is not taken: the default stays
  TServiceConfig::Configure({{QStringLiteral("saleservice"), QStringLiteral("http://192.0.2.1")}}, {});
  EXPECT_EQ(TFlinkmarktThread::RequestURL(), QStringLiteral("https://saleservice.varnok.invalid/?cmd=GETFLINKMARKTDATA"));
}

TEST_F(SaleService, BodyDecodedByItsCharset) {
  // "München" in Windows-1252 without a charset: not UTF-8, read by the table
  Serve(std::string("[{\"intid\":\"1\",\"date\":\"2021-03-05 14:07\",\"description\":\"M\xFC") + "nchen\"}]",
        "application/json");
  TFlinkmarktThread Loader(Context, HandOver);
  // Does nothing, which spares the test the real pause.
  Loader.Parser().SleepHook = [](int) {};
  Loader.Start();
  ASSERT_EQ(Records().size(), 1u);
  // The byte FC is ü in Windows-1252 and cannot occur in UTF-8, so the correct text shows that the
  // reply was decoded by the table.
  EXPECT_EQ(Records()[0]->Description, QStringLiteral("München"));
}

TEST_F(SaleService, RecordsComeFromTheStandInDataServer) {
  // The stand-in data server with its example folder answers the command;
  // then a script of its own: a Windows-1252 reply, and a second reply that
  // has no offers.
  TFakeDataServer Fake;
  Fake.SetScriptFolder(VARNOK_FAKE_DATASERVER_EXAMPLES "/basic");
  ASSERT_TRUE(Fake.Start());
  // Replaces the address set in SetUp. The fixture's own server keeps running and must stay
  // without requests.
  TServiceConfig::Configure({{QStringLiteral("saleservice"), QString::fromStdString(Fake.BaseURL())}}, {});
  TFlinkmarktThread Loader(Context, HandOver);
  Loader.Parser().SleepHook = [this](int AMs) { Sleeps.push_back(AMs); };

  Loader.Start();
  ASSERT_EQ(Fake.RequestCount(), 1u);
  EXPECT_EQ(Fake.Requests()[0].Target, "/?cmd=GETFLINKMARKTDATA");
  EXPECT_EQ(QString::fromStdString(Fake.Requests()[0].UserAgent),
            QStringLiteral("Varnok Zuro ") + KTV::Process::GetVersion() + QStringLiteral(" - ABCD1234"));
  EXPECT_TRUE(SeenRequests().empty()) << "the request went to the other stand-in";
  EXPECT_EQ(IntIDs(), (QStringList{QStringLiteral("FM-1001"), QStringLiteral("FM-1002"), QStringLiteral("FM-1003")}));
  EXPECT_EQ(Sleeps, std::vector<int>{20});
  ASSERT_EQ(Records().size(), 3u);
  const TFlinkMarktDataEntry& First = *Records()[0];
  EXPECT_EQ(First.Marketplace, mpFlinkmarkt);
  EXPECT_EQ(First.Date, EncodeDateTime(2026, 12, 1, 9, 15, 0));
  EXPECT_EQ(First.CarLabel, QStringLiteral("VW Passat Variant"));
  EXPECT_EQ(First.Build, QStringLiteral("Kombi"));
  EXPECT_EQ(First.Power, QStringLiteral("110 (150 PS)"));
  EXPECT_EQ(First.Description, QStringLiteral("Scheckheftgepflegt, Anhängerkupplung"));
  EXPECT_EQ(Records()[1]->Build, QStringLiteral("-"));
  EXPECT_EQ(Records()[1]->Description, QStringLiteral("Händlerfahrzeug aus Köln"));

  // One array entry answers one request: first a bare list in Windows-1252, then an object with an
  // empty "items" list.
  const ojsonFM Script = ojsonFM::array(
      {ojsonFM{{"json", ojsonFM::array({ojsonFM{{"intid", "W1"}, {"date", "2026-12-03 08:00"}, {"description", "Tüv neu"}}})},
               {"encoding", "windows-1252"}},
       ojsonFM{{"json", ojsonFM{{"items", ojsonFM::array()}}}}});
  Fake.SetFlinkmarktScript(Script);
  Loader.Start();
  // Three offers from the example folder plus W1. The receiver is not cleared, so the new one is
  // at index 3.
  ASSERT_EQ(Records().size(), 4u);
  EXPECT_EQ(Records()[3]->IntID, QStringLiteral("W1"));
  EXPECT_EQ(Records()[3]->Description, QStringLiteral("Tüv neu"));
  Loader.Start();
  // Goes past the end of the two-entry script, and still no offer may arrive.
  Loader.Start();
  EXPECT_EQ(Records().size(), 4u);
  // One load from the folder and three from the script; a load without offers still costs its
  // request.
  EXPECT_EQ(Fake.RequestCount(), 4u);
}

// The walk over a sale-service reply can be stopped, and items that are no
// offers cost no time.
class SaleServiceStop : public SaleService {
protected:
  // Calls AOnRecord on the main thread after each record has been taken.
  class THookedReceiver : public TRecordingReceiver {
  public:
    // Receives the running number of the record, starting at 1. It may be left empty.
    std::function<void(int ACount)> OnRecord;
    void UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry> DataEntry) override {
      // The base class takes the record first, so CallCount already includes it when OnRecord
      // runs. DataEntry is empty after the move.
      TRecordingReceiver::UMNEW_DATA_ENTRY_FLINKMARKT(std::move(DataEntry));
      // The counter moves only while a callback is set.
      if (OnRecord) OnRecord(++FCount);
    }

  private:
    int FCount = 0;
  };

  // The IntIDs run from 0 to ACount - 1, and a count of 0 gives an empty array.
  static std::string ManyItems(int ACount) {
    std::string Json = "[";
    for (int I = 0; I < ACount; ++I) {
      if (I > 0) Json += ',';
      Json += Item(std::to_string(I));
    }
    return Json + "]";
  }
};

TEST_F(SaleServiceStop, ThousandNullsTakeNoTime) {
  std::string Json = "[";
  // Each null brings its trailing comma, which is valid because the offer follows as the last
  // element.
  for (int I = 0; I < 1000; ++I) Json += "null,";
  Json += Item("last") + "]";
  // The pauses are counted, not timed: 1,000 nulls cost none, the one offer
  // its pause (a pause per fifth item would be 200 of them, 4 s).
  std::atomic<int> Pauses{0};
  // Built here instead of through Parse, since the test needs a hook that counts.
  TFlinkmarktDataParser P(-1, HandOver);
  P.SleepHook = [&Pauses](int AMs) {
    EXPECT_EQ(AMs, 20);
    ++Pauses;
  };
  QElapsedTimer Timer;
  Timer.start();
  P.ParseData(QString::fromStdString(Json));
  // The time is only noted in the test report; no check depends on it, so a slow machine cannot
  // fail the test.
  RecordProperty("walk_ms", int(Timer.elapsed()));
  EXPECT_EQ(Pauses.load(), 1) << "1,000 nulls took pauses";
  EXPECT_EQ(IntIDs(), QStringList{QStringLiteral("last")});
}

TEST_F(SaleServiceStop, StopDuringALongWalkEndsItAtOnce) {
  // 2,000 offers: 400 pauses of 20 ms, 8 s of walk. The stop comes from the
  // main thread while the tenth record is handed over; the walk must end at
  // its next item. Both ways of asking: the loader's own stop, and a stop
  // request to the QThread that runs Start. The pauses are counted, not
  // slept: at most the one before the next item may come after the stop.
  Serve(ManyItems(2000));
  for (bool ThreadStop : {false, true}) {
    SCOPED_TRACE(ThreadStop ? "QThread stop request" : "RequestStop");
    // A fresh receiver for each turn starts its counter at 1 again, so the tenth record is the
    // trigger both times.
    THookedReceiver Hooked;
    THandOver Own{&Inbox, &Hooked};
    TFlinkmarktThread Loader(Context, Own);
    std::atomic<int> Pauses{0};
    // The value -1 means that no stop was requested; the check after the run tells this apart from
    // a stop after zero pauses.
    std::atomic<int> PausesAtStop{-1};
    Loader.Parser().SleepHook = [&Pauses](int) { ++Pauses; };
    std::atomic<bool> Done{false};
    // A QThread and not a std::thread, because requestInterruption needs one and takes effect only
    // for code running in that thread.
    std::unique_ptr<QThread> Worker(QThread::create([&] {
      Loader.Start();
      Done = true;
    }));
    // Set before the worker starts. It runs on the main thread, from inside the WaitUntil below.
    Hooked.OnRecord = [&](int ACount) {
      if (ACount != 10) return;
      // The walk waits in this hand-over: no pause can come meanwhile.
      PausesAtStop = Pauses.load();
      if (ThreadStop) Worker->requestInterruption();
      else Loader.RequestStop();
    };
    Worker->start();
    const bool Finished = Inbox.WaitUntil([&] { return Done.load(); }, 30000);
    // Waited for before the ASSERT, because destroying a QThread that is still running aborts the
    // program.
    Worker->wait();
    ASSERT_TRUE(Finished);
    ASSERT_GE(PausesAtStop.load(), 0) << "the stop was never requested";
    // Ten offers cross two pause points, the first and the sixth. The next would come before the
    // eleventh, which is the one extra pause the following check allows.
    EXPECT_EQ(PausesAtStop.load(), 2) << "before the first and the sixth offer";
    EXPECT_LE(Pauses.load() - PausesAtStop.load(), 1) << "the walk went on after the stop";
    EXPECT_EQ(Hooked.CallCount(), 10) << "records were handed over after the stop";
    // Only RequestStop is checked this way: it marks the loader itself, while the other request
    // belongs to the QThread.
    if (!ThreadStop) {
      // A stopped loader sends nothing any more.
      const size_t Before = SeenRequests().size();
      // The server's list spans both turns, so the count is compared with the one taken just
      // before and not with a fixed number.
      Loader.Start();
      EXPECT_EQ(SeenRequests().size(), Before);
      EXPECT_EQ(Hooked.CallCount(), 10);
    }
  }
}

}  // namespace
