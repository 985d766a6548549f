#pragma once

// Shared pieces of the result-thread tests: an event log written on the
// thread (waits and requests in their exact order), a fixture with the
// stand-in data server, a fake stream context, an inbox and a recording
// receiver, and helpers that run a thread while the inbox is served.

#include "FakeStreamContext.h"
#include "KTV.Threads.Data.h"
#include "KTV.Utils.Misc.h"
#include "RecordingReceiver.h"
#include "TFakeDataServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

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

class ResultThreadFixture : public TTempHomeTest {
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

  static QString UserAgent(bool ARecreated) {
    return (ARecreated ? QStringLiteral("Varnok Zuro ") : QStringLiteral("Varnok Zuro Linux ")) +
           TMiscUtils::GetVersion() + QStringLiteral(" - ABCDEF12");
  }

  TFakeDataServer FServer;
  FakeStreamContext FContext;
  TMainThreadInbox FInbox;
  TRecordingReceiver FReceiver;
  TThreadEventLog FLog;
  std::mutex FEndLock;
  std::vector<TThreadEndReason> FEnded;  // reasons reported through OnThreadEnded
};
