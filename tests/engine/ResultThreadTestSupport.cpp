/*
 * Drives a result thread from a test and keeps a record of what it did. Hook makes the waits and
 * requests append to the event log, whose lock lets the test read it meanwhile. RunUntil starts
 * the thread and serves the inbox, and Finish stops it and delivers what is left. Requested then
 * shows what the server received.
 */
#include "ResultThreadTestSupport.h"
#include <algorithm>

// With request, a, b, request, c in the log, index 0 gives a and b, index 1 gives c and index 2 an
// empty list. The last group may still be growing while the thread runs.
std::vector<std::string> TThreadEventLog::AfterRequest(size_t AIndex) const {
  std::lock_guard<std::mutex> Guard(FLock);
  std::vector<std::string> Result;
  size_t Seen = 0;
  bool Inside = false;
  for (const std::string& E : FEvents) {
    if (E == "request") {
      if (Inside) break;
      if (Seen++ == AIndex) Inside = true;
      continue;
    }
    if (Inside) Result.push_back(E);
  }
  return Result;
}

size_t TThreadEventLog::Requests() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return size_t(std::count(FEvents.begin(), FEvents.end(), "request"));
}

std::string WaitName(TResultWait AReason) {
  switch (AReason) {
    case TResultWait::Pause: return "Pause";
    case TResultWait::ClientFailure: return "ClientFailure";
    case TResultWait::BeforeRecreate: return "BeforeRecreate";
    case TResultWait::OtherError: return "OtherError";
    case TResultWait::NoJson200: return "NoJson200";
    case TResultWait::OtherStatus: return "OtherStatus";
    case TResultWait::Idle: return "Idle";
    case TResultWait::Recreate: return "Recreate";
  }
  return "?";
}

void ResultThread::SetUp() {
  TTempHomeTest::SetUp();
  ASSERT_TRUE(FServer.Start());
  FContext.SetDataHash(QStringLiteral("ABCDEF12"));
}

void ResultThread::TearDown() {
  FServer.Stop();
  FInbox.Close();
  TTempHomeTest::TearDown();
}

TSearchQueryAll ResultThread::Query() const {
  TSearchQueryAll Q;
  Q.Server = QString::fromStdString(FServer.HostPort());
  Q.Platforms = QStringLiteral("1|2|10|");
  Q.CarViewType = 0;
  for (int Code : {1, 2, 10}) Q.Marketplaces.Include(Code);
  return Q;
}

void ResultThread::Hook(TBaseResultThreadAll& AThread,
                               std::function<void(TBaseResultThreadAll&, TResultWait, int)> AOnWait) {
  TBaseResultThreadAll* Thread = &AThread;
  AThread.SetWaitHook([this, Thread, AOnWait](TResultWait Reason, int Ms) {
    // The log keeps the length the thread asked for, although the hook answers 1.
    FLog.Add("wait:" + WaitName(Reason) + ":" + std::to_string(Ms));
    if (AOnWait) AOnWait(*Thread, Reason, Ms);
    return 1;
  });
  AThread.SetBeforeRequestHook([this](TKTVHTTP&) { FLog.Add("request"); });
  AThread.SetOnThreadEnded([this](TBaseResultThreadAll*, TThreadEndReason Reason) {
    std::lock_guard<std::mutex> Guard(FEndLock);
    FEnded.push_back(Reason);
  });
}

bool ResultThread::RunUntil(TBaseResultThreadAll& AThread, const std::function<bool()>& APredicate,
                                   int ATimeoutMs) {
  AThread.start();
  return FInbox.WaitUntil(APredicate, ATimeoutMs);
}

void ResultThread::Finish(TBaseResultThreadAll& AThread) {
  AThread.RequestStop();
  // The inbox is served during this wait because the thread may itself be waiting in a hand-over;
  // joining it first could block both sides.
  ASSERT_TRUE(FInbox.WaitUntil([&] { return AThread.isFinished(); }, 20000));
  AThread.StopAndWait();
  FInbox.Drain();
}

std::vector<std::string> ResultThread::Requested(const std::string& AParam) const {
  std::vector<std::string> Values;
  // A request without the parameter still adds an entry, so index N stays the N-th request.
  for (const TFakeRequest& R : FServer.Requests()) Values.push_back(R.Param(AParam).value_or("<none>"));
  return Values;
}

void ResultThread::RunRequests(TBaseResultThreadAll& AThread, size_t ACount) {
  ASSERT_TRUE(RunUntil(AThread, [&] { return FServer.RequestCount() >= ACount; })) << FServer.RequestCount();
  Finish(AThread);
}

TSearchQueryAll ResultThread::AllMarketplaces() const {
  TSearchQueryAll Q = Query();
  for (int Code = 1; Code <= 17; ++Code) Q.Marketplaces.Include(Code);
  return Q;
}
