// Only a 2xx answer of an online service is data. The parallel search
// against the fake search service: an error status is a failed search even
// when its body reads as a list of hits, an answer that is no list of hits
// and a connection that never came up fail as well; each failure hands no
// hits over, tells the caller that the search failed and leaves a warning
// that names the status or the transport's error. The account client writes
// the same kind of warning for its failed requests.

#include "FakeServiceServer.h"
#include "FakeTcpPeer.h"
#include "services/search/KTV.Data.ParallelSearch.h"
#include "storage/KTV.Data.Security.h"
#include "services/account/KTV.Net.Server.Handling.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Jobs.h"
#include "ReplyParserFixture.h"
#include "ServiceFixture.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

using S = QString;

constexpr int WaitMs = 30000;

// Every warning (and worse) written meanwhile, from any thread, with its
// category.
class TWarningLines {
public:
  TWarningLines() {
    std::lock_guard<std::mutex> Guard(Lock());
    Lines().clear();
    FPrevious = qInstallMessageHandler(&Handler);
  }
  ~TWarningLines() { qInstallMessageHandler(FPrevious); }
  TWarningLines(const TWarningLines&) = delete;
  TWarningLines& operator=(const TWarningLines&) = delete;

  void Clear() {
    std::lock_guard<std::mutex> Guard(Lock());
    Lines().clear();
  }
  // The lines of category ACategory that contain every one of ATexts.
  QStringList With(const char* ACategory, const QStringList& ATexts) const {
    std::lock_guard<std::mutex> Guard(Lock());
    QStringList Found;
    for (const auto& [Category, Text] : Lines()) {
      if (Category != QByteArray(ACategory)) continue;
      bool All = true;
      for (const S& T : ATexts) All = All && Text.contains(T, Qt::CaseInsensitive);
      if (All) Found << Text;
    }
    return Found;
  }
  QString All() const {
    std::lock_guard<std::mutex> Guard(Lock());
    QStringList L;
    for (const auto& [Category, Text] : Lines()) L << S::fromUtf8(Category) + S(": ") + Text;
    return L.join(QLatin1Char('\n'));
  }

private:
  static std::mutex& Lock() {
    static std::mutex M;
    return M;
  }
  static std::vector<std::pair<QByteArray, QString>>& Lines() {
    static std::vector<std::pair<QByteArray, QString>> L;
    return L;
  }
  static void Handler(QtMsgType AType, const QMessageLogContext& AContext, const QString& AText) {
    if (AType == QtDebugMsg || AType == QtInfoMsg) return;
    std::lock_guard<std::mutex> Guard(Lock());
    Lines().emplace_back(QByteArray(AContext.category ? AContext.category : ""), AText);
  }
  QtMessageHandler FPrevious = nullptr;
};

TFakeReply Reply(int AStatus, const QByteArray& AContentType, const QByteArray& ABody) {
  return TFakeReply{AStatus, AContentType, ABody, 0};
}

const QByteArray TwoAds = R"([{"intid":"A1","platform":"2","price":"10000","carlabel":"Audi"},)"
                          R"({"intid":"A2","platform":"5","price":"12500","carlabel":"Audi"}])";

// What one search handed to its caller.
struct TStatusRun {
  int Callbacks = 0;
  int CountAtCallback = -1;
  bool OnMainThread = true;
  std::optional<TAssetSearchOutcome> Outcome;
};

class ParallelSearchStatus : public TServiceFixture {
protected:
  void SetUp() override {
    TServiceFixture::SetUp();
    Resources.Install();
    if (HasFatalFailure()) return;
    Resources.WriteLabels();
    Resources.WriteGeodata();
    ASSERT_FALSE(Server.Origin().isEmpty());
    TServiceConfig::Configure({{S("search"), Server.Origin()}}, {});
    Jobs = std::make_unique<TServiceJobs>(Inbox());
  }
  void TearDown() override {
    Jobs.reset();
    Resources.Uninstall();
    TServiceFixture::TearDown();
  }

  static std::unique_ptr<TKFZSearchEntry> CarSearch() {
    auto E = std::make_unique<TKFZSearchEntry>();
    E->CarLabel = S("Audi");
    E->Model = S("A4");
    return E;
  }

  // The caller's list holds one stale entry before each search.
  void StaleList() {
    Entries.Clear();
    auto Stale = std::make_unique<TKFZDataEntry>();
    Stale->IntID = S("stale");
    Entries.Add(std::move(Stale));
  }

  // One search to its end, with the callback that learns the outcome.
  TStatusRun Run() {
    StaleList();
    TStatusRun R;
    QObject Receiver;
    QThread* const Main = QThread::currentThread();
    auto Search = std::make_shared<TKTVAssetSearchHandling>(
        *Jobs, Entries, *CarSearch(), 52.52, 13.40, 1, false, TKTVProxySetting{},
        [this, &R, Main](const TAssetSearchOutcome& AOutcome) {
          ++R.Callbacks;
          R.CountAtCallback = Entries.Count();
          R.OnMainThread = R.OnMainThread && QThread::currentThread() == Main;
          R.Outcome = AOutcome;
        },
        &Receiver);
    EXPECT_TRUE(TKTVAssetSearchHandling::Start(Search));
    EXPECT_TRUE(Jobs->WaitAll(WaitMs));
    return R;
  }

  // The same search with the callback that takes no outcome (the search
  // form's): how many entries the list held when it was called, -1 when it
  // was not called once.
  int RunWithoutOutcome() {
    StaleList();
    int Calls = 0, Count = -1;
    QObject Receiver;
    auto Search = std::make_shared<TKTVAssetSearchHandling>(
        *Jobs, Entries, *CarSearch(), 52.52, 13.40, 1, false, TKTVProxySetting{},
        [&] {
          ++Calls;
          Count = Entries.Count();
        },
        &Receiver);
    EXPECT_TRUE(TKTVAssetSearchHandling::Start(Search));
    EXPECT_TRUE(Jobs->WaitAll(WaitMs));
    return Calls == 1 ? Count : -1;
  }

  TReplyResources Resources;
  TFakeServiceServer Server;
  std::unique_ptr<TServiceJobs> Jobs;
  _TObjectlist<TKFZDataEntry> Entries;
};

TEST_F(ParallelSearchStatus, OnlyATwoHundredAnswerIsDataAndEveryFailureIsReportedAndLogged) {
  const int ClosedPort = TFakeTcpPeer::RefusedPort();
  ASSERT_GT(ClosedPort, 0);
  struct TCase {
    const char* Name;
    std::optional<TFakeReply> Answer;  // none: nothing listens on the port
    int Hits;                          // -1: a failed search
    int Status;
  };
  const TCase Cases[] = {
      {"200 with two ads", Reply(200, "application/json", TwoAds), 2, 200},
      {"503 with the same ads", Reply(503, "application/json", TwoAds), -1, 503},
      {"500 with an array", Reply(500, "application/json", TwoAds), -1, 500},
      {"404", Reply(404, "text/plain", "Not Found"), -1, 404},
      {"200 with an HTML page", Reply(200, "text/html", "<html><body><h1>Wartung</h1></body></html>"), -1, 200},
      {"a closed port", std::nullopt, -1, 0},
  };
  TWarningLines Log;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Answer) {
      TServiceConfig::Configure({{S("search"), Server.Origin()}}, {});
      Server.SetReply("POST", AssetSearchPath, *C.Answer);
    } else {
      TServiceConfig::Configure({{S("search"), S("http://127.0.0.1:%1").arg(ClosedPort)}}, {});
    }
    Log.Clear();
    const TStatusRun R = Run();
    ASSERT_EQ(R.Callbacks, 1);
    EXPECT_TRUE(R.OnMainThread);
    ASSERT_TRUE(R.Outcome.has_value());
    const TAssetSearchOutcome& O = *R.Outcome;
    EXPECT_EQ(O.StatusCode, C.Status);
    const QStringList SearchLines = Log.With("varnok.services", {S("Parallel search")});
    if (C.Hits >= 0) {
      EXPECT_FALSE(O.Failed);
      EXPECT_TRUE(O.Error.isEmpty()) << O.Error.toStdString();
      EXPECT_EQ(R.CountAtCallback, C.Hits);
      EXPECT_EQ(Entries.Count(), C.Hits);
      EXPECT_TRUE(SearchLines.isEmpty()) << Log.All().toStdString();
    } else {
      // No hits reach the caller, not even the ads of an error status, and
      // the stale entry is gone as well.
      EXPECT_TRUE(O.Failed);
      EXPECT_EQ(R.CountAtCallback, 0);
      EXPECT_EQ(Entries.Count(), 0);
      EXPECT_FALSE(O.Error.isEmpty());
      // One warning names the status (or the transport's error) and says
      // what the caller was told.
      QStringList Named = {S("Parallel search"), O.Error};
      if (C.Status != 0) Named << S("status %1").arg(C.Status);
      EXPECT_EQ(Log.With("varnok.services", Named).size(), 1) << Log.All().toStdString();
    }
    // The search form's callback sees the same list: the hits of a 2xx
    // answer, nothing after a failure.
    EXPECT_EQ(RunWithoutOutcome(), std::max(C.Hits, 0));
  }
  // One request for each search that reached the server, no retry.
  EXPECT_EQ(Server.RequestCount(), 2 * (int(std::size(Cases)) - 1));
}

TEST_F(ParallelSearchStatus, TheAccountClientLogsTheStatusOrTheTransportErrorOfAFailedRequest) {
  const S Key = S("Schl\u00FCssel-4711");
  // The account server's answers: the request's own token and data, framed
  // and encrypted as a good reply is, but under the status of the case.
  TFakeServiceServer Account;
  ASSERT_FALSE(Account.Origin().isEmpty());
  std::atomic<int> AnswerStatus{200};
  Account.SetResponder("GET", "/", [&](const TFakeRequest& ARequest) {
    const S Plain = S("xx") + S::fromUtf8(ARequest.Param("hash")) + S("]]https://dl.example/x");
    return Reply(AnswerStatus, "text/plain", TKTVSecurity::EncryptString(Key, Plain).toLatin1());
  });
  const int ClosedPort = TFakeTcpPeer::RefusedPort();
  ASSERT_GT(ClosedPort, 0);
  struct TCase {
    const char* Name;
    int Status;  // 0: nothing listens on the port
    const char* Got;
    const char* Named;  // what the warning names besides the command
  };
  const TCase Cases[] = {
      {"200", 200, "https://dl.example/x", nullptr},
      {"503", 503, "ERROR", "status 503"},
      {"404", 404, "ERROR", "status 404"},
      {"a closed port", 0, "ERROR", "connect"},
  };
  TWarningLines Log;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const S Origin = C.Status ? Account.Origin() : S("http://127.0.0.1:%1").arg(ClosedPort);
    TServiceConfig::Configure({{S("account"), Origin}}, {{S("accountkey"), Key}});
    AnswerStatus = C.Status;
    Log.Clear();
    TServerHandling Client(*Jobs);
    QStringList Got;
    Client.OnGetDownloadURL = [&](const S& AURL) { Got << AURL; };
    Client.GetDownloadURL(false);
    ASSERT_TRUE(Inbox().WaitUntil([&] { return !Got.isEmpty(); }, WaitMs));
    ASSERT_TRUE(Jobs->WaitAll(WaitMs));
    EXPECT_EQ(Got, QStringList{S(C.Got)});
    const QStringList Lines = Log.With("varnok.services", {S("Account server"), S("GETDOWNLOADURL")});
    if (!C.Named) {
      EXPECT_TRUE(Lines.isEmpty()) << Log.All().toStdString();
      continue;
    }
    EXPECT_EQ(Log.With("varnok.services", {S("Account server"), S("GETDOWNLOADURL"), S(C.Named)}).size(), 1)
        << Log.All().toStdString();
  }
  EXPECT_EQ(Account.RequestCount(), 3);
}

}  // namespace
