#pragma once

// Shared pieces of the result-thread tests: an event log written on the
// thread (waits and requests in their exact order), a fixture with the
// stand-in data server, a fake stream context, an inbox and a recording
// receiver, and helpers that run a thread while the inbox is served.

#include "FakeStreamContext.h"
#include "engine/KTV.Threads.Data.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "RecordingReceiver.h"
#include "tools/fake-dataserver/TFakeDataServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <variant>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What the thread did, in order: "request", "wait:<reason>:<ms>".
class TThreadEventLog {
public:
  void Add(const std::string& AEvent) {
    std::lock_guard<std::mutex> Guard(FLock);
    FEvents.push_back(AEvent);
  }
  void Clear() {
    std::lock_guard<std::mutex> Guard(FLock);
    FEvents.clear();
  }
  std::vector<std::string> Events() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FEvents;
  }
  // The events between the first request and the next one.
  std::vector<std::string> AfterRequest(size_t AIndex) const;
  size_t Requests() const;

private:
  mutable std::mutex FLock;
  std::vector<std::string> FEvents;
};

std::string WaitName(TResultWait AReason);

// A search of the thread's type with every check open.
template <typename TThread>
std::unique_ptr<typename TThread::TSearch> OpenSearch(int32_t AID) {
  auto E = std::make_unique<typename TThread::TSearch>();
  E->ID = AID;
  E->IsActive = true;
  E->CarLabel = QStringLiteral("Alle");
  E->Model = QStringLiteral("Alle");
  for (QString* P : {&E->CostsFrom, &E->CostsTo, &E->ConstructionYearFrom, &E->ConstructionYearTo, &E->KilometerFrom,
                     &E->KilometerTo})
    *P = QStringLiteral("beliebig");
  TSearchEntry& Base = *E;
  for (const TSearchFieldDesc& D : E->FieldDescs())
    if (const auto* Member = std::get_if<QString TSearchEntry::*>(&D.Member)) Base.*(*Member) = QStringLiteral("beliebig");
  return E;
}


// The fixture of every ResultThread test (one class for the whole suite).
class ResultThread : public TTempHomeTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Query settings aimed at the stand-in server.
  TSearchQueryAll Query() const;
  THandOver HandOver() { return THandOver{&FInbox, &FReceiver}; }

  // Hooks of a thread: every wait and request goes to the log, waits last
  // 1 ms. AOnWait may act on the thread (stop it) and answers whether to go on.
  void Hook(TBaseResultThreadAll& AThread,
            std::function<void(TBaseResultThreadAll&, TResultWait, int)> AOnWait = {});

  // Starts AThread and serves the inbox until APredicate holds (false after
  // ATimeoutMs).
  bool RunUntil(TBaseResultThreadAll& AThread, const std::function<bool()>& APredicate, int ATimeoutMs = 15000);
  // Stops AThread and waits for its end, serving the inbox.
  void Finish(TBaseResultThreadAll& AThread);

  // The requested values of one parameter, in order.
  std::vector<std::string> Requested(const std::string& AParam) const;

  // A thread of class TThread over ASearches.
  template <typename TThread>
  std::unique_ptr<TThread> MakeThread(const typename TThread::TSearchList& ASearches, const TSearchQueryAll& AQuery,
                                      THTTPClientFactory AFactory = {}) {
    return std::make_unique<TThread>(ASearches, AQuery, FContext, HandOver(), std::move(AFactory));
  }
  // Runs the thread until the server has seen ACount requests, then stops it.
  void RunRequests(TBaseResultThreadAll& AThread, size_t ACount);
  // Query() with every marketplace code 1..17.
  TSearchQueryAll AllMarketplaces() const;

  // Runs the first request of one thread class and checks it.
  template <typename TThread>
  void CheckFirstRequest(int ADt, int ASleepTime) {
    SCOPED_TRACE(ADt);
    FServer.ClearRequests();
    FLog.Clear();
    typename TThread::TSearchList Searches;
    Searches.Add(OpenSearch<TThread>(ADt));
    TThread Thread(Searches, Query(), FContext, HandOver());
    Hook(Thread, [](TBaseResultThreadAll& T, TResultWait Reason, int) {
      if (Reason == TResultWait::Pause) T.RequestStop();
    });
    ASSERT_TRUE(RunUntil(Thread, [&] { return Thread.isFinished(); }));
    Finish(Thread);

    EXPECT_EQ(Thread.Dt(), ADt);
    EXPECT_EQ(Thread.Parser().AVT(), ADt);
    EXPECT_EQ(Thread.SleepTime(), ASleepTime);
    EXPECT_EQ(Thread.SearchEntries().Count(), 1);
    const QString N = QString::number(ADt);
    EXPECT_EQ(Thread.HTTP()->LastURL(), QStringLiteral("http://") + QString::fromStdString(FServer.HostPort()) +
                                            QStringLiteral("/?cmd=GETDATA&lid=0&dt=") + N +
                                            QStringLiteral("&p=1|2|10|&cvt=all&of=json"));
    const std::vector<TFakeRequest> Requests = FServer.Requests();
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Target,
              "/?cmd=GETDATA&lid=0&dt=" + std::to_string(ADt) + "&p=1%7C2%7C10%7C&cvt=all&of=json");
    EXPECT_EQ(QString::fromStdString(Requests[0].UserAgent), UserAgent(false));
    EXPECT_EQ(Requests[0].Header("Connection"), "Close");
    EXPECT_EQ(Thread.EndReason(), teStopped);
  }

  static QString UserAgent(bool ARecreated) {
    return (ARecreated ? QStringLiteral("Varnok Zuro ") : QStringLiteral("Varnok Zuro Linux ")) +
           KTV::Process::GetVersion() + QStringLiteral(" - ABCDEF12");
  }

  TFakeDataServer FServer;
  FakeStreamContext FContext;
  TMainThreadInbox FInbox;
  TRecordingReceiver FReceiver;
  TThreadEventLog FLog;
  std::mutex FEndLock;
  std::vector<TThreadEndReason> FEnded;  // reasons reported through OnThreadEnded
};
