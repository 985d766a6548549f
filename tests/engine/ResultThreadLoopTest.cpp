// The poll loop of the result threads with a recording stand-in parser:
// request form, cursor, waits, 403 limit, requests, re-created client, stop.

#include "core/KTV.Defines.Data.Json.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "ResultThreadTestSupport.h"

#include <QThread>

#include <stdexcept>

namespace {

using ojson = nlohmann::ordered_json;

// Records what the thread hands it; can throw, and can ask the abort
// question the way the real parsers do.
class TStubParser {
public:
  struct TCall {
    nlohmann::json Data;
    std::vector<int32_t> SearchIDs;
    double UserLat = 0;
    double UserLon = 0;
    bool PriceHistoryEnabled = false;
    bool AbortAnswer = false;
  };

  TStubParser(int AVT, const THandOver& AHandOver) : AVTNumber(AVT), HandOverGiven(AHandOver) {}

  std::function<void(TStubParser* Sender, bool& DoAbort)> AbortCallback;

  bool ParseData(const nlohmann::json& Data, const _TObjectlist<TKFZSearchEntry>& Searches,
                 const TSearchQueryAll& AQueryData, bool APriceHistoryEnabled) {
    TCall Call;
    Call.Data = Data;
    for (int I = 0; I < Searches.Count(); ++I) Call.SearchIDs.push_back(Searches.Items(I)->ID);
    Call.UserLat = AQueryData.UserLat;
    Call.UserLon = AQueryData.UserLon;
    Call.PriceHistoryEnabled = APriceHistoryEnabled;
    if (BeforeAbortQuestion) BeforeAbortQuestion();
    if (AbortCallback) AbortCallback(this, Call.AbortAnswer);
    {
      std::lock_guard<std::mutex> Guard(Lock);
      Calls.push_back(Call);
      Events.push_back("parse");
    }
    if (Throw) throw std::runtime_error("parser failure");
    return true;
  }
  void LoadPriceHistory() {
    std::lock_guard<std::mutex> Guard(Lock);
    Events.push_back("load");
  }
  void UnloadPriceHistory() {
    std::lock_guard<std::mutex> Guard(Lock);
    Events.push_back("unload");
  }

  int AVTNumber;
  THandOver HandOverGiven;
  bool Throw = false;
  std::function<void()> BeforeAbortQuestion;
  std::mutex Lock;
  std::vector<TCall> Calls;
  std::vector<std::string> Events;
};

struct TStubCarRow {
  using TParser = TStubParser;
  using TSearch = TKFZSearchEntry;
  static constexpr TSearchEntryType VehicleType = sePKW;
  static constexpr const char* LogPrefix = "";
  static const TResultThreadTiming& Timing() { return CarThreadTiming; }
};

// A non-car kind: same searches, the waits of the seven other types.
struct TStubOtherRow : TStubCarRow {
  static constexpr TSearchEntryType VehicleType = seTruckSmall;
  static constexpr const char* LogPrefix = "TruckSmall";
  static const TResultThreadTiming& Timing() { return OtherThreadTiming; }
};

using TStubCarThread = TResultThreadAll<TStubCarRow>;
using TStubOtherThread = TResultThreadAll<TStubOtherRow>;

// One open car search (ID 11) for the stand-in threads.
_TObjectlist<TKFZSearchEntry> OneSearch() {
  _TObjectlist<TKFZSearchEntry> List;
  auto Search = std::make_unique<TKFZSearchEntry>();
  Search->ID = 11;
  Search->CarLabel = QStringLiteral("Alle");
  List.Add(std::move(Search));
  return List;
}

ojson Reply(const ojson& AJson, int AStatus = 200) {
  return ojson{{"status", AStatus}, {"json", AJson}};
}

// --- request form

TEST_F(ResultThread, FirstRequestFormAndHeaders) {
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
  // Stop at the first pause: exactly one request goes out.
  Hook(*Thread, [](TBaseResultThreadAll& T, TResultWait Reason, int) {
    if (Reason == TResultWait::Pause) T.RequestStop();
  });
  ASSERT_TRUE(RunUntil(*Thread, [&] { return Thread->isFinished(); }));
  Finish(*Thread);

  const QString Base = QStringLiteral("http://") + QString::fromStdString(FServer.HostPort());
  EXPECT_EQ(Thread->HTTP()->LastURL(), Base + QStringLiteral("/?cmd=GETDATA&lid=0&dt=1&p=1|2|10|&cvt=all&of=json"));
  const std::vector<TFakeRequest> Requests = FServer.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(Requests[0].Method, "GET");
  EXPECT_EQ(Requests[0].Target, "/?cmd=GETDATA&lid=0&dt=1&p=1%7C2%7C10%7C&cvt=all&of=json");
  EXPECT_EQ(QString::fromStdString(Requests[0].UserAgent), UserAgent(false));
  EXPECT_EQ(Requests[0].Header("Connection"), "Close");
  EXPECT_EQ(Thread->EndReason(), teStopped);
  ASSERT_EQ(FEnded.size(), 1u);
  EXPECT_EQ(FEnded[0], teStopped);
  // The settings and the IPv6 test were read on this (the main) thread only.
  EXPECT_TRUE(FContext.MainThreadOnlyCallsFrom(QThread::currentThread()));
  EXPECT_EQ(Thread->Parser().AVTNumber, 1);
  EXPECT_EQ(Thread->Parser().HandOverGiven.Inbox, &FInbox);
}

TEST_F(ResultThread, ViewTypeGivesCvt) {
  struct TCase {
    int32_t View;
    const char* Cvt;
  };
  // No two cases in a row expect the same text: a request of the case
  // before, cut short by its stop, may still reach the server's record
  // after it was cleared, and it can never pass for this case's.
  const TCase Cases[] = {{0, "all"}, {1, "new"}, {7, ""}, {2, "updated"}, {-1, ""}, {3, "all"}};
  for (const TCase& C : Cases) {
    FServer.ClearRequests();
    TSearchQueryAll Q = Query();
    Q.CarViewType = C.View;
    auto Thread = MakeThread<TStubCarThread>(OneSearch(), Q);
    Hook(*Thread);
    const std::string Expected = std::string("&cvt=") + C.Cvt + "&of=json";
    const auto Asked = [&] {
      for (const TFakeRequest& R : FServer.Requests())
        if (R.Target.find(Expected) != std::string::npos) return true;
      return false;
    };
    const bool Found = RunUntil(*Thread, Asked);
    Finish(*Thread);
    std::string Seen;
    for (const TFakeRequest& R : FServer.Requests()) Seen += R.Target + " ";
    EXPECT_TRUE(Found) << C.View << ": " << Seen;
    EXPECT_EQ(CarViewTypeText(C.View), QString::fromLatin1(C.Cvt));
  }
}

// --- cursor

TEST_F(ResultThread, CursorFollowsTheReplies) {
  FServer.SetScript(1, "0", ojson::array({Reply({{"lid", 5}, {"items", ojson::array()}}),
                                          // "lid" as an object: the cursor stays at 0
                                          Reply({{"lid", {{"x", 1}}}}),
                                          // an array holding an object: the cursor stays, two pauses
                                          ojson{{"body", "[{\"lid\":9}]"}},
                                          // "[]": no JSON body, status 200
                                          ojson{{"body", "[]"}},
                                          // "lid" as an array
                                          Reply({{"lid", ojson::array({1})}}),
                                          Reply({{"lid", 77}})}));
  FServer.SetScript(1, "5", Reply({{"lid", 3000000000LL}}));
  FServer.SetScript(1, "3000000000", Reply({{"lid", "3000000001"}}));
  FServer.SetScript(1, "3000000001", Reply({{"items", ojson::array()}}));  // no "lid"
  FServer.SetScript(1, "77", Reply({{"lid", "x7"}}));                      // not numeric
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
  Hook(*Thread);
  RunRequests(*Thread, 12);

  const std::vector<std::string> Lids = Requested("lid");
  const std::vector<std::string> Expected = {"0", "5", "3000000000", "3000000001", "0", "0", "0", "0", "0", "77", "0"};
  ASSERT_GE(Lids.size(), Expected.size());
  EXPECT_EQ(std::vector<std::string>(Lids.begin(), Lids.begin() + long(Expected.size())), Expected);

  using V = std::vector<std::string>;
  const V Pause{"wait:Pause:300"};
  EXPECT_EQ(FLog.AfterRequest(0), Pause);
  EXPECT_EQ(FLog.AfterRequest(5), (V{"wait:Pause:300", "wait:Pause:300"})) << "array holding an object";
  EXPECT_EQ(FLog.AfterRequest(6), (V{"wait:NoJson200:250", "wait:Pause:300"})) << "empty array";
  // Only JSON objects reached the parser (requests 0-4 and 7-10).
  std::lock_guard<std::mutex> Guard(Thread->Parser().Lock);
  ASSERT_GE(Thread->Parser().Calls.size(), 7u);
  EXPECT_EQ(Thread->Parser().Calls[0].Data.at("lid"), 5);
  EXPECT_EQ(Thread->Parser().Calls[0].SearchIDs, std::vector<int32_t>{11});
}

TEST_F(ResultThread, ReadReplyCursorTable) {
  struct TCase {
    const char* Json;
    std::optional<qint64> Expected;
  };
  const TCase Cases[] = {
      {R"({"lid":5})", 5},
      {R"({"lid":"5"})", 5},
      {R"({"lid":3000000000})", 3000000000LL},
      {R"({"lid":"3000000000"})", 3000000000LL},
      {R"({"lid":9223372036854775807})", 9223372036854775807LL},
      {R"({"lid":"-4"})", -4},
      {R"({"lid":9223372036854775808})", 0},  // beyond the signed range
      {R"({"lid":""})", 0},
      {R"({"lid":" 5"})", 0},
      {R"({"lid":"5x"})", 0},
      {R"({"lid":"0x10"})", 0},
      {R"({"lid":1.5})", 0},
      {R"({"lid":12.0})", 12},
      {R"({"lid":true})", 0},
      {R"({"lid":null})", 0},
      {R"({"items":[]})", 0},
      {R"({"lid":{"a":1}})", std::nullopt},
      {R"({"lid":[1]})", std::nullopt},
  };
  for (const TCase& C : Cases) EXPECT_EQ(ReadReplyCursor(nlohmann::json::parse(C.Json)), C.Expected) << C.Json;
}

TEST_F(ResultThread, ParserErrorIsSwallowedAfterTheCursorMoved) {
  FServer.SetScript(1, "0", Reply({{"lid", 40}, {"items", ojson::array({{{"id", "1"}}})}}));
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
  Thread->Parser().Throw = true;
  Hook(*Thread);
  RunRequests(*Thread, 3);
  const std::vector<std::string> Lids = Requested("lid");
  EXPECT_EQ(Lids[1], "40");
  EXPECT_EQ(Lids[2], "40");
  EXPECT_EQ(Thread->EndReason(), teStopped);
}

// --- idle

TEST_F(ResultThread, NoSearchesSendsNothingAndStopsInsideTheIdleWaits) {
  auto Thread = MakeThread<TStubCarThread>(_TObjectlist<TKFZSearchEntry>(), Query());
  int Idles = 0;
  Hook(*Thread, [&](TBaseResultThreadAll& T, TResultWait Reason, int) {
    if (Reason == TResultWait::Idle && ++Idles == 6) T.RequestStop();  // second turn, second wait
  });
  ASSERT_TRUE(RunUntil(*Thread, [&] { return Thread->isFinished(); }));
  Finish(*Thread);
  EXPECT_EQ(FServer.RequestCount(), 0u);
  const std::vector<std::string> Expected = {"wait:Idle:1000", "wait:Idle:1000", "wait:Idle:1000", "wait:Idle:1000",
                                             "wait:Pause:300", "wait:Idle:1000", "wait:Idle:1000"};
  EXPECT_EQ(FLog.Events(), Expected);  // no pause after the stop
  EXPECT_EQ(Thread->EndReason(), teStopped);
}

TEST_F(ResultThread, StopCutsALongWaitShort) {
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
  Thread->SetWaitHook([](TResultWait, int) { return 600000; });  // ten minutes
  ASSERT_TRUE(RunUntil(*Thread, [&] { return FServer.RequestCount() >= 1; }));
  QElapsedTimer Timer;
  Timer.start();
  Finish(*Thread);
  // The bound is the subject: the wait would last ten minutes; the stop ends
  // it at once (the margin is for a loaded machine).
  EXPECT_LT(Timer.elapsed(), 30000);
  EXPECT_EQ(Thread->EndReason(), teStopped);
}

// --- 403

TEST_F(ResultThread, Five403EndTheThread) {
  const ojson Forbidden{{"status", 403}, {"contentType", "text/html"}, {"body", "<html>verboten</html>"}};
  const ojson Error{{"status", 500}, {"contentType", "text/html"}, {"body", "<html>kaputt</html>"}};
  FServer.SetScript(1, "0", ojson::array({Forbidden, Error, Forbidden, Error, Forbidden, Error, Forbidden, Error,
                                          Forbidden, Reply({{"lid", 1}})}));
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
  Hook(*Thread);
  ASSERT_TRUE(RunUntil(*Thread, [&] { return Thread->isFinished(); }));
  Finish(*Thread);
  EXPECT_EQ(FServer.RequestCount(), 9u);
  EXPECT_EQ(Thread->EndReason(), te403Limit);
  ASSERT_EQ(FEnded.size(), 1u);
  EXPECT_EQ(FEnded[0], te403Limit);
  using V = std::vector<std::string>;
  EXPECT_EQ(FLog.AfterRequest(0), (V{"wait:OtherStatus:500", "wait:Pause:300"}));
  EXPECT_EQ(FLog.AfterRequest(1), (V{"wait:OtherStatus:500", "wait:Pause:300"}));
  EXPECT_EQ(FLog.AfterRequest(8), (V{"wait:Pause:300"}));  // the fifth: the pause, then the end
}

TEST_F(ResultThread, JSONReplyRestartsThe403Count) {
  const ojson Forbidden{{"status", 403}, {"contentType", "text/html"}, {"body", "<html>verboten</html>"}};
  ojson Script = ojson::array();
  auto Add403 = [&](int N) {
    for (int I = 0; I < N; ++I) Script.push_back(Forbidden);
  };
  Add403(4);
  Script.push_back(Reply({{"lid", 0}}));  // JSON, status 200
  Add403(4);
  // A 403 counts whatever its body: JSON sent with status 403 is the fifth
  // (it used to restart the count like a data reply).
  Script.push_back(Reply({{"lid", 0}}, 403));
  Script.push_back(Reply({{"lid", 0}}));
  FServer.SetScript(1, "0", Script);
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
  Hook(*Thread);
  ASSERT_TRUE(RunUntil(*Thread, [&] { return Thread->isFinished(); }, 30000));
  Finish(*Thread);
  EXPECT_EQ(FServer.RequestCount(), 10u);
  EXPECT_EQ(Thread->EndReason(), te403Limit);
  std::lock_guard<std::mutex> Guard(Thread->Parser().Lock);
  EXPECT_EQ(Thread->Parser().Calls.size(), 1u) << "only the status-200 reply is data";
}

// --- error pages: only a status-200 reply is data

class ErrorPages : public ResultThread {};

TEST_F(ErrorPages, ErrorStatusWithAJsonBodyHandsNothingOverAndKeepsTheCursor) {
  // The error body holds "lid" 0 and items as a data reply would.
  const ojson ErrorBody{{"lid", 0}, {"error", "interner Fehler"}, {"items", ojson::array({{{"id", "1"}}})}};
  const ojson NoLidBody{{"error", "interner Fehler"}};
  struct TCase {
    int Status;
    ojson Body;
  };
  const TCase Cases[] = {{500, ErrorBody}, {500, NoLidBody}, {503, ErrorBody}, {404, NoLidBody}, {401, ErrorBody}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Status);
    // Each case has a server of its own. A request that the case before
    // had on its way when its thread stopped may reach a server long after
    // that thread ended; stopping that case's server at its end waits for
    // the requests it is handling and drops those not yet taken in, so that
    // none of them lands in this case's record or takes one of its replies.
    TFakeDataServer Server;
    ASSERT_TRUE(Server.Start());
    FLog.Clear();
    Server.SetScript(1, "0", Reply({{"lid", 5}, {"items", ojson::array()}}));
    Server.SetScript(1, "5", ojson::array({ojson{{"status", C.Status}, {"json", C.Body}},
                                           ojson{{"status", C.Status}, {"json", C.Body}},
                                           Reply({{"lid", 6}, {"items", ojson::array()}})}));
    TSearchQueryAll Q = Query();
    Q.Server = QString::fromStdString(Server.HostPort());
    auto Thread = MakeThread<TStubCarThread>(OneSearch(), Q);
    Hook(*Thread);
    ASSERT_TRUE(RunUntil(*Thread, [&] { return Server.RequestCount() >= 5; })) << Server.RequestCount();
    Finish(*Thread);
    Server.Stop();

    std::vector<std::string> Lids;
    for (const TFakeRequest& R : Server.Requests()) Lids.push_back(R.Param("lid").value_or("<none>"));
    ASSERT_GE(Lids.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(Lids.begin(), Lids.begin() + 5),
              (std::vector<std::string>{"0", "5", "5", "5", "6"}));
    using V = std::vector<std::string>;
    EXPECT_EQ(FLog.AfterRequest(1), (V{"wait:OtherStatus:500", "wait:Pause:300"}));
    EXPECT_EQ(Thread->Counter403(), 0);
    std::lock_guard<std::mutex> Guard(Thread->Parser().Lock);
    ASSERT_GE(Thread->Parser().Calls.size(), 2u);
    // the data replies only: the one with "lid" 5 and the one with "lid" 6
    EXPECT_EQ(Thread->Parser().Calls[0].Data.at("lid"), 5);
    EXPECT_EQ(Thread->Parser().Calls[1].Data.at("lid"), 6);
  }
}

TEST_F(ErrorPages, Five403PagesWithBracesEndTheThread) {
  const ojson Pages = ojson::array(
      {ojson{{"status", 403}, {"contentType", "text/html"},
             {"body", "<html><head><style>body{color:red}</style></head><body>verboten</body></html>"}},
       ojson{{"status", 403}, {"json", {{"lid", 0}, {"error", "forbidden"}}}},
       ojson{{"status", 403}, {"json", {{"lid", 7}, {"items", ojson::array({{{"id", "1"}}})}}}},
       ojson{{"status", 403}, {"contentType", "text/html"}, {"body", "<script>var a = {x: 1};</script>"}},
       ojson{{"status", 403}, {"json", ojson::object()}}, Reply({{"lid", 8}})});
  FServer.SetScript(1, "0", Pages);
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
  Hook(*Thread);
  ASSERT_TRUE(RunUntil(*Thread, [&] { return Thread->isFinished(); }));
  Finish(*Thread);
  EXPECT_EQ(FServer.RequestCount(), 5u);
  EXPECT_EQ(Thread->EndReason(), te403Limit);
  ASSERT_EQ(FEnded.size(), 1u);
  EXPECT_EQ(FEnded[0], te403Limit);
  for (const std::string& Lid : Requested("lid")) EXPECT_EQ(Lid, "0");
  std::lock_guard<std::mutex> Guard(Thread->Parser().Lock);
  EXPECT_TRUE(Thread->Parser().Calls.empty());
}

TEST_F(ErrorPages, Status200WithoutLidBehavesAsBefore) {
  // A data reply without "lid" still starts the cursor at 0 again, and a
  // status-200 body with "{" that is no JSON object keeps it.
  FServer.SetScript(1, "0", ojson::array({Reply({{"lid", 5}}), Reply({{"lid", 9}})}));
  FServer.SetScript(1, "5", ojson::array({ojson{{"contentType", "text/html"}, {"body", "<p>{kaputt</p>"}},
                                          Reply({{"items", ojson::array()}})}));
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
  Hook(*Thread);
  RunRequests(*Thread, 4);
  const std::vector<std::string> Lids = Requested("lid");
  ASSERT_GE(Lids.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(Lids.begin(), Lids.begin() + 4), (std::vector<std::string>{"0", "5", "5", "0"}));
  using V = std::vector<std::string>;
  EXPECT_EQ(FLog.AfterRequest(1), (V{"wait:Pause:300", "wait:Pause:300"})) << "no JSON: the parse-failure pause";
  std::lock_guard<std::mutex> Guard(Thread->Parser().Lock);
  ASSERT_GE(Thread->Parser().Calls.size(), 2u);
  EXPECT_FALSE(Thread->Parser().Calls[1].Data.contains("lid"));
}

TEST_F(ErrorPages, ReplyNestedTooDeepIsNoData) {
  // Status 200 and "{", but nested deeper than the bound: read as no JSON,
  // so the cursor stays and nothing reaches the parser.
  std::string Deep = "{\"lid\":1,\"x\":";
  for (int I = 0; I < KTVMaxJsonDepth + 10; ++I) Deep += '[';
  for (int I = 0; I < KTVMaxJsonDepth + 10; ++I) Deep += ']';
  Deep += '}';
  FServer.SetScript(1, "0", Reply({{"lid", 5}}));
  FServer.SetScript(1, "5", ojson::array({ojson{{"contentType", "application/json"}, {"body", Deep}},
                                          Reply({{"lid", 6}})}));
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
  Hook(*Thread);
  RunRequests(*Thread, 3);
  const std::vector<std::string> Lids = Requested("lid");
  ASSERT_GE(Lids.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(Lids.begin(), Lids.begin() + 3), (std::vector<std::string>{"0", "5", "5"}));
  using V = std::vector<std::string>;
  EXPECT_EQ(FLog.AfterRequest(1), (V{"wait:Pause:300", "wait:Pause:300"}));
  std::lock_guard<std::mutex> Guard(Thread->Parser().Lock);
  ASSERT_GE(Thread->Parser().Calls.size(), 1u);
  for (const auto& Call : Thread->Parser().Calls) EXPECT_NE(Call.Data.value("lid", 0), 1);
}

// --- requests

TEST_F(ResultThread, UnloadAndLoadTogetherEndLoaded) {
  struct TCase {
    bool Unload, Load;
    std::vector<std::string> Events;
    bool Unloaded;
  };
  const TCase Cases[] = {
      {true, true, {"unload", "load"}, false},
      {true, false, {"unload"}, true},
      {false, true, {"load"}, false},
  };
  for (const TCase& C : Cases) {
    auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
    Hook(*Thread);
    Thread->SetUnloadPriceHistory(C.Unload);
    Thread->SetLoadPriceHistory(C.Load);
    RunRequests(*Thread, FServer.RequestCount() + 2);
    std::vector<std::string> PriceEvents;
    for (const std::string& E : Thread->Parser().Events)
      if (E != "parse") PriceEvents.push_back(E);
    EXPECT_EQ(PriceEvents, C.Events);
    EXPECT_EQ(Thread->IsUnloaded(), C.Unloaded);
    EXPECT_FALSE(Thread->UnloadPriceHistory());  // taken up and cleared
    EXPECT_FALSE(Thread->LoadPriceHistory());
  }
}

TEST_F(ResultThread, SearchListHandlerDecides) {
  auto MakeSearch = [](int32_t AID) {
    auto S = std::make_unique<TKFZSearchEntry>();
    S->ID = AID;
    return S;
  };
  struct TCase {
    bool DoUpdate;
    bool Fill;
    std::vector<int32_t> Expected;
  };
  const TCase Cases[] = {
      {false, true, {11}},     // filled Queries, but DoUpdate False: untouched
      {true, true, {21, 22}},  // taken over, in order
      {true, false, {}},       // an empty list taken over: the thread idles
  };
  for (const TCase& C : Cases) {
    auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
    Hook(*Thread);
    int Fired = 0;
    Thread->SetOnSearchEntriesUpdate([&, C](TBaseResultThreadAll* Sender, bool& DoUpdate, std::any& Queries) {
      ++Fired;
      EXPECT_EQ(Sender, Thread.get());
      EXPECT_FALSE(DoUpdate);
      auto** List = std::any_cast<_TObjectlist<TKFZSearchEntry>*>(&Queries);
      ASSERT_NE(List, nullptr);
      if (C.Fill) {
        (*List)->Add(MakeSearch(21));
        (*List)->Add(MakeSearch(22));
      }
      EXPECT_EQ(std::any_cast<_TObjectlist<TBikeSearchEntry>*>(&Queries), nullptr);
      DoUpdate = C.DoUpdate;
    });
    Thread->SetSearchEntriesUpdated(true);
    if (C.Expected.empty()) {
      // An empty list idles: run until the first idle wait.
      ASSERT_TRUE(RunUntil(*Thread, [&] { return !FLog.Events().empty(); }));
      Finish(*Thread);
    } else {
      RunRequests(*Thread, FServer.RequestCount() + 1);
    }
    EXPECT_EQ(Fired, 1);
    std::vector<int32_t> IDs;
    for (int I = 0; I < Thread->SearchEntries().Count(); ++I) IDs.push_back(Thread->SearchEntries().Items(I)->ID);
    EXPECT_EQ(IDs, C.Expected);
    EXPECT_FALSE(Thread->SearchEntriesUpdated());
    FLog.Clear();
  }
}

TEST_F(ResultThread, PositionRequestReachesTheParser) {
  FServer.SetScript(1, "0", Reply({{"lid", 1}}));
  FServer.SetScript(1, "1", Reply({{"lid", 2}}));
  TSearchQueryAll Q = Query();
  Q.UserLat = 48.0;
  Q.UserLon = 11.0;
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Q);
  Hook(*Thread);
  std::atomic<int> Asked{0};
  Thread->SetOnUserGeoUpdated([&](TBaseResultThreadAll*, bool& DoUpdate, double& Lat, double& Lon) {
    EXPECT_FALSE(DoUpdate);
    Lat = 52.5;
    Lon = 13.4;
    DoUpdate = true;
    ++Asked;
  });
  Thread->Parser().BeforeAbortQuestion = [&] {
    // After the first reply: raise the request for the next turn.
    if (Thread->Parser().Calls.empty()) Thread->SetUserGeoUpdated(true);
  };
  ASSERT_TRUE(RunUntil(*Thread, [&] { return FServer.RequestCount() >= 3; }));
  Finish(*Thread);
  std::lock_guard<std::mutex> Guard(Thread->Parser().Lock);
  ASSERT_GE(Thread->Parser().Calls.size(), 2u);
  EXPECT_DOUBLE_EQ(Thread->Parser().Calls[0].UserLat, 48.0);
  EXPECT_DOUBLE_EQ(Thread->Parser().Calls[1].UserLat, 52.5);
  EXPECT_DOUBLE_EQ(Thread->Parser().Calls[1].UserLon, 13.4);
  EXPECT_EQ(Asked.load(), 1);
}

TEST_F(ResultThread, ParserAbortAnswersTheStop) {
  FServer.SetScript(1, "0", Reply({{"lid", 1}}));
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
  Thread->SetEnablePriceHistory(true);
  Hook(*Thread);
  Thread->Parser().BeforeAbortQuestion = [&] {
    if (Thread->Parser().Calls.size() == 1) Thread->RequestStop();
  };
  ASSERT_TRUE(RunUntil(*Thread, [&] { return Thread->isFinished(); }));
  Finish(*Thread);
  std::lock_guard<std::mutex> Guard(Thread->Parser().Lock);
  ASSERT_EQ(Thread->Parser().Calls.size(), 2u);
  EXPECT_FALSE(Thread->Parser().Calls[0].AbortAnswer);
  EXPECT_TRUE(Thread->Parser().Calls[1].AbortAnswer);
  EXPECT_TRUE(Thread->Parser().Calls[0].PriceHistoryEnabled);
  // The stop came inside the turn: no pause after it.
  EXPECT_EQ(FLog.AfterRequest(1), std::vector<std::string>{});
}

TEST_F(ResultThread, ErrorInARequestEndsWithTeError) {
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
  Hook(*Thread);
  Thread->SetOnSearchEntriesUpdate([](TBaseResultThreadAll*, bool&, std::any&) { throw std::runtime_error("x"); });
  Thread->SetSearchEntriesUpdated(true);
  ASSERT_TRUE(RunUntil(*Thread, [&] { return Thread->isFinished(); }));
  Finish(*Thread);
  EXPECT_EQ(Thread->EndReason(), teError);
  EXPECT_EQ(FServer.RequestCount(), 0u);
  ASSERT_EQ(FEnded.size(), 1u);
  EXPECT_EQ(FEnded[0], teError);
}

// --- client faults

TEST_F(ResultThread, ClientErrorRecreatesTheClient) {
  FContext.Properties().EnableIPv6 = true;
  FContext.SetHasIPv6(true);
  std::vector<TKTVHTTP*> Clients;
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query(), [&] {
    auto C = std::make_unique<TKTVHTTP>();
    Clients.push_back(C.get());  // the first on this thread, the next on the result thread
    return C;
  });
  ASSERT_EQ(Clients.size(), 1u);
  TKTVHTTP* First = Clients[0];
  EXPECT_TRUE(First->UseIPv6());
  EXPECT_EQ(First->UserAgent(), UserAgent(false));
  Hook(*Thread);
  // The first client fails in its first call; the re-created one works.
  std::atomic<int> Calls{0};
  Thread->SetBeforeRequestHook([&](TKTVHTTP&) {
    FLog.Add("request");
    if (Calls.fetch_add(1) == 0) throw std::runtime_error("client broke");
  });
  RunRequests(*Thread, 2);

  ASSERT_GE(Clients.size(), 2u);
  EXPECT_EQ(Thread->HTTP(), Clients[1]);
  EXPECT_FALSE(Thread->HTTP()->UseIPv6());
  EXPECT_EQ(Thread->HTTP()->UserAgent(), UserAgent(true));
  EXPECT_FALSE(Thread->HTTP()->KeepAlive());  // "Connection: Close"
  using V = std::vector<std::string>;
  EXPECT_EQ(FLog.AfterRequest(0), (V{"wait:BeforeRecreate:10", "wait:Recreate:100", "wait:OtherStatus:500",
                                     "wait:Pause:300"}));
  const std::vector<TFakeRequest> Requests = FServer.Requests();
  ASSERT_GE(Requests.size(), 1u);
  EXPECT_EQ(QString::fromStdString(Requests[0].UserAgent), UserAgent(true));
  EXPECT_EQ(Requests[0].Header("Connection"), "Close");
}

TEST_F(ResultThread, AddressRefusedSendsNothing) {
  for (const char* Server : {"http://192.0.2.1", "ftp://127.0.0.1", ""}) {
    TSearchQueryAll Q = Query();
    Q.Server = QString::fromLatin1(Server);
    auto Thread = MakeThread<TStubCarThread>(OneSearch(), Q);
    Hook(*Thread);
    FEnded.clear();
    ASSERT_TRUE(RunUntil(*Thread, [&] { return Thread->isFinished(); }));
    Finish(*Thread);
    EXPECT_EQ(Thread->EndReason(), teAddressRefused) << Server;
    ASSERT_EQ(FEnded.size(), 1u);
    EXPECT_EQ(FEnded[0], teAddressRefused);
    EXPECT_TRUE(Thread->HTTP()->LastURL().isEmpty());
    EXPECT_TRUE(FLog.Events().empty());
  }
  EXPECT_EQ(FServer.RequestCount(), 0u);
}

TEST_F(ResultThread, ProxyRecordFromTheSettings) {
  TProperties& P = FContext.Properties();
  P.ProxyServer = QStringLiteral("proxy.example");
  P.ProxyPort = 3128;
  P.UseProxyAuth = true;
  P.ProxyUsername = QStringLiteral("u");
  P.ProxyPassword = QStringLiteral("p");
  P.SetUseProxyServer(true);  // reads False whatever is stored: no proxy
  const TKTVProxySetting Proxy = GetProxySettings(FContext);
  EXPECT_FALSE(Proxy.UseProxy);
  EXPECT_EQ(Proxy.Host, "proxy.example");
  EXPECT_EQ(Proxy.Port, 3128);
  EXPECT_TRUE(Proxy.UseAuth);
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query());
  EXPECT_FALSE(Thread->HTTP()->AppliedProxy().Applied);

  // ApplyProxySettings itself, with the switch on.
  TKTVProxySetting On = Proxy;
  On.UseProxy = true;
  TKTVHTTP Client;
  ApplyProxySettings(On, Client);
  EXPECT_EQ(Client.ProxyHost(), "proxy.example");
  EXPECT_EQ(Client.ProxyPort(), "3128");
  EXPECT_EQ(Client.ProxyUser(), "u");
  EXPECT_EQ(Client.ProxyPass(), "p");
  TKTVHTTP NoAuth;
  On.UseAuth = false;
  ApplyProxySettings(On, NoAuth);
  EXPECT_EQ(NoAuth.ProxyHost(), "proxy.example");
  EXPECT_TRUE(NoAuth.ProxyUser().isEmpty());
  // A caller that must not hand the credentials on: host and port only,
  // although the record asks for them.
  TKTVHTTP WithoutCredentials;
  On.UseAuth = true;
  ApplyProxySettings(On, WithoutCredentials, false);
  EXPECT_EQ(WithoutCredentials.ProxyHost(), "proxy.example");
  EXPECT_EQ(WithoutCredentials.ProxyPort(), "3128");
  EXPECT_TRUE(WithoutCredentials.ProxyUser().isEmpty());
  EXPECT_TRUE(WithoutCredentials.ProxyPass().isEmpty());
}

// --- decoding for every thread

TEST_F(ResultThread, NonCarReadsUmlautsInBothEncodings) {
  FServer.SetScript(3, "0", ojson{{"json", {{"lid", 1}, {"items", {{{"city", "München"}}}}}},
                                  {"contentType", "application/json"}});
  FServer.SetScript(3, "1", ojson{{"json", {{"lid", 2}, {"items", {{{"city", "München"}}}}}},
                                  {"encoding", "windows-1252"}, {"contentType", "application/json"}});
  FServer.SetScript(3, "2", ojson{{"json", {{"lid", 3}, {"items", {{{"city", "München"}}}}}},
                                  {"encoding", "windows-1252"}});
  auto Thread = MakeThread<TStubOtherThread>(OneSearch(), Query());
  Hook(*Thread);
  RunRequests(*Thread, 4);
  std::lock_guard<std::mutex> Guard(Thread->Parser().Lock);
  ASSERT_GE(Thread->Parser().Calls.size(), 3u);
  for (size_t I = 0; I < 3; ++I)
    EXPECT_EQ(Thread->Parser().Calls[I].Data.at("items").at(0).at("city"), "München") << I;
  EXPECT_EQ(Requested("dt")[0], "3");
}

// The day token is read on the result thread while the main thread reads it
// too and the day changes under both: the fake guards it like the data module.
TEST_F(ResultThread, DayTokenIsReadSafelyFromTheThread) {
  std::atomic<int> Day{0};
  FContext.SetClock([&] { return QDate(2026, 1, 1).addDays(Day.load()); });
  FContext.SetTokenFunction([](const QDate& D) { return D.toString(QStringLiteral("yyyyMMdd")); });
  auto Thread = MakeThread<TStubCarThread>(OneSearch(), Query(), [] { return std::make_unique<TKTVHTTP>(); });
  Hook(*Thread);
  Thread->SetBeforeRequestHook([&](TKTVHTTP&) {
    FLog.Add("request");
    throw std::runtime_error("recreate every turn");
  });
  Thread->start();
  // The day turns under the thread until it made five requests or ended (a
  // deadline of seconds for a loaded machine).
  QElapsedTimer Clock;
  Clock.start();
  while (FLog.Requests() < 5 && !Thread->isFinished() && Clock.elapsed() < 15000) {
    Day.store((Day.load() + 1) % 200);  // a new day every turn, within 2026
    (void)FContext.DataHash();
    FInbox.WaitUntil([] { return false; }, 2);
  }
  Finish(*Thread);
  EXPECT_GE(FLog.Requests(), 2u);
  EXPECT_TRUE(Thread->HTTP()->UserAgent().startsWith(QStringLiteral("Varnok Zuro ") + KTV::Process::GetVersion() +
                                                     QStringLiteral(" - 2026")));
  EXPECT_GT(FContext.DataHashRecomputations(), 1);
}

}  // namespace
