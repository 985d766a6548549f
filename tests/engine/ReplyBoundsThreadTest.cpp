// A result thread whose data server sends a reply beyond the client's body
// bound: the thread keeps neither the reply nor the memory it would take,
// keeps its cursor, and asks again after its pause with the same client.

#include "LoopbackServer.h"
#include "ResidentMemory.h"
#include "ResultThreadTestSupport.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Records the cursor ("lid") of every reply the thread hands it.
class TLidParser {
public:
  TLidParser(int, const THandOver&) {}

  std::function<void(TLidParser* Sender, bool& DoAbort)> AbortCallback;

  bool ParseData(const nlohmann::json& Data, const _TObjectlist<TKFZSearchEntry>&, const TSearchQueryAll&, bool) {
    std::lock_guard<std::mutex> Guard(Lock);
    const auto It = Data.find("lid");
    Lids.push_back(It == Data.end() ? std::string("<none>") : It->dump());
    return true;
  }
  void LoadPriceHistory() {}
  void UnloadPriceHistory() {}

  std::vector<std::string> Parsed() {
    std::lock_guard<std::mutex> Guard(Lock);
    return Lids;
  }

private:
  std::mutex Lock;
  std::vector<std::string> Lids;
};

struct TLidCarRow {
  using TParser = TLidParser;
  using TSearch = TKFZSearchEntry;
  static constexpr TSearchEntryType VehicleType = sePKW;
  static constexpr const char* LogPrefix = "";
  static const TResultThreadTiming& Timing() { return CarThreadTiming; }
};

using TLidCarThread = TResultThreadAll<TLidCarRow>;

_TObjectlist<TKFZSearchEntry> OneSearch() {
  _TObjectlist<TKFZSearchEntry> List;
  auto Search = std::make_unique<TKFZSearchEntry>();
  Search->ID = 11;
  Search->CarLabel = QStringLiteral("Alle");
  List.Add(std::move(Search));
  return List;
}

// The result-thread fixture as a plain object: this suite shares its name
// with plain tests elsewhere, so it cannot be a fixture of its own.
class TThreadHarness : public ResultThread {
public:
  TThreadHarness() { SetUp(); }
  ~TThreadHarness() override { TearDown(); }
  void TestBody() override {}

  using ResultThread::Finish;
  using ResultThread::Hook;
  using ResultThread::Query;
  using ResultThread::RunUntil;
  TThreadEventLog& Log() { return FLog; }
  template <typename TThread>
  std::unique_ptr<TThread> Make(const typename TThread::TSearchList& ASearches, const TSearchQueryAll& AQuery) {
    return MakeThread<TThread>(ASearches, AQuery);
  }
};

TEST(ReplyBounds, AResultThreadAsksAgainAfterAnOversizedReply) {
  TThreadHarness H;
  // The first reply: a JSON object of 100 MiB whose cursor would move to
  // 999; every later one is small and moves it to 5, then 6.
  static const std::string Head = R"({"lid":999,"pad":")";
  static const std::string Tail = R"("})";
  static const std::string Block(64 * 1024, 'x');
  const size_t Total = size_t(100 * MiB);
  std::mutex Lock;
  std::vector<std::string> Asked;  // the cursor of every request, in order
  TLoopbackServer Srv;
  Srv.Server().Get("/", [&](const httplib::Request& Req, httplib::Response& Res) {
    size_t N = 0;
    {
      std::lock_guard<std::mutex> Guard(Lock);
      Asked.push_back(Req.get_param_value("lid"));
      N = Asked.size();
    }
    if (N == 1) {
      // ALength is what is left of the body.
      Res.set_content_provider(Total, "application/json", [](size_t AOffset, size_t ALength, httplib::DataSink& Sink) {
        if (AOffset == 0) return Sink.write(Head.data(), Head.size());
        if (ALength == Tail.size()) return Sink.write(Tail.data(), Tail.size());
        return Sink.write(Block.data(), std::min(Block.size(), ALength - Tail.size()));
      });
      return;
    }
    Res.set_content(N == 2 ? R"({"lid":5})" : R"({"lid":6})", "application/json");
  });
  ASSERT_TRUE(Srv.Start());

  TSearchQueryAll Q = H.Query();
  Q.Server = QStringLiteral("127.0.0.1:%1").arg(Srv.Port());
  auto Thread = H.Make<TLidCarThread>(OneSearch(), Q);
  TKTVHTTP* const Client = Thread->HTTP();
  H.Hook(*Thread);
  ASSERT_TRUE(H.RunUntil(*Thread, [&] { return !Thread->Parser().Parsed().empty(); }, 30000));
  H.Finish(*Thread);

  EXPECT_LT(PeakResidentBytes(), MemoryCeiling);
  const std::vector<std::string> Parsed = Thread->Parser().Parsed();
  ASSERT_FALSE(Parsed.empty());
  EXPECT_EQ(Parsed[0], "5") << "the oversized reply never reaches the parser";
  std::vector<std::string> Requests;
  {
    std::lock_guard<std::mutex> Guard(Lock);
    Requests = Asked;
  }
  ASSERT_GE(Requests.size(), 2u);
  // Asked again from the same cursor: the refused reply moved nothing.
  EXPECT_EQ(Requests[0], "0");
  EXPECT_EQ(Requests[1], "0");
  // A failed request, the wait for another status (there is none), the
  // pause; and the same client asks again.
  using V = std::vector<std::string>;
  EXPECT_EQ(H.Log().AfterRequest(0), (V{"wait:ClientFailure:10", "wait:OtherStatus:500", "wait:Pause:300"}));
  EXPECT_EQ(Thread->HTTP(), Client);
  EXPECT_EQ(Thread->EndReason(), teStopped);
}

}  // namespace
