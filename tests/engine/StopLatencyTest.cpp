// Stopping never waits for a server that accepted the connection and never
// answers: the stop request aborts the transfer in flight, for the eight
// result threads and for the re-check of one ad.

#include "FakeStreamContext.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "engine/KTV.Threads.DataUpdate.h"
#include "LoopbackSockets.h"
#include "RecordingReceiver.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

template <typename TSearch>
std::unique_ptr<TSearch> OpenSearch(int32_t AID) {
  auto S = std::make_unique<TSearch>();
  S->ID = AID;
  S->IsActive = true;
  S->CarLabel = QStringLiteral("Alle");
  S->Model = QStringLiteral("Alle");
  return S;
}

class StopLatency : public TTempHomeTest {};

TEST_F(StopLatency, StoppingEightThreadsHangingInARequestDoesNotWaitForThem) {
  TSilentListener Silent;
  ASSERT_GT(Silent.Port(), 0);

  FakeStreamContext Context;
  Context.ServerData().Server = QStringLiteral("127.0.0.1:%1").arg(Silent.Port());
  // One open search per vehicle type, IDs 1..8.
  ForEachVehicleType([&](auto ATraits) {
    using TSearch = typename decltype(ATraits)::TSearch;
    Context.Searches<TSearch>().Add(OpenSearch<TSearch>(int32_t(ATraits.Type) + 1));
  });

  TMainThreadInbox Inbox;
  TRecordingReceiver Receiver;
  std::mutex Lock;
  std::set<TSearchEntryType> Asking;
  {
    TDataHandlingAll Owner(Context, THandOver{&Inbox, &Receiver}, Context.Properties(), 0, 0);
    Owner.SetThreadPreparer([&](TBaseResultThreadAll& T) {
      TBaseResultThreadAll* Thread = &T;
      T.SetWaitHook([](TResultWait, int Ms) { return std::min(Ms, 3); });
      T.SetBeforeRequestHook([&, Thread](TKTVHTTP&) {
        std::lock_guard<std::mutex> Guard(Lock);
        Asking.insert(Thread->DataType());
      });
    });
    Owner.Start(smAll);
    ASSERT_TRUE(Inbox.WaitUntil(
        [&] {
          std::lock_guard<std::mutex> Guard(Lock);
          return Asking.size() == 8;
        },
        15000));
    // Let every request reach the silent server and wait there.
    Inbox.WaitUntil([] { return false; }, 300);

    QElapsedTimer Clock;
    Clock.start();
    Owner.Stop(smAll);
    const qint64 Took = Clock.elapsed();
    // The bound is the subject. A transfer notices its stop within 50 ms;
    // left alone, the requests would end only at the client's own time-outs
    // (8 s and more). The margin is for eight threads on a loaded machine.
    EXPECT_LT(Took, 3000) << "Stop waited for the hanging requests";
    EXPECT_FALSE(Owner.IsRunning());
    for (int I = 0; I < 8; ++I) EXPECT_EQ(Owner.Thread(TSearchEntryType(I)), nullptr);
  }
  Inbox.Drain();
  for (const auto& Call : Receiver.Calls()) EXPECT_NE(Call.Kind, TRecordingReceiver::ckBatch);
  Inbox.Close();
}

// --- the re-check of one ad

class TRow : public IRecheckRow {
public:
  TDataEntry* DataEntry() override { return Ad.get(); }
  void SetCostsChanged(bool) override { ++Changes; }
  void SetEntryDeleted(bool) override { ++Changes; }
  void UpdateEntry() override { ++Changes; }
  std::unique_ptr<TDataEntry> Ad;
  int Changes = 0;
};

class TParsers : public IPageParsers {
public:
  bool ParseMobileData(const QString&, TDataDownload*, TDataEntry&) override { return ++Calls, true; }
  bool ParseAutoscoutDocument(const QString&, TDataDownload*, TDataEntry&) override { return ++Calls, true; }
  std::atomic<int> Calls{0};
};

class TServices : public IRecheckServices {
public:
  const TProperties& CurrentProperties() const override { return Properties; }
  bool UpdateDataEntry(TDataEntry&, bool) override { return ++Updates, true; }
  TDateTime Now() override { return EncodeDateTime(2024, 3, 15, 12, 0, 0); }
  int Random(int) override { return 0; }
  void Wait(int) override {}
  TProperties Properties;
  std::atomic<int> Updates{0};
};

TEST_F(StopLatency, AReCheckHangingInARequestEndsSoonAfterItsStop) {
  TSilentListener Silent;
  ASSERT_GT(Silent.Port(), 0);
  TMainThreadInbox Inbox;
  TRow Row;
  auto Ad = std::make_unique<TKFZDataEntry>();
  Ad->Marketplace = TMarketPlaces(mpWillhaben);
  Ad->SetURL(QStringLiteral("https://127.0.0.1:%1/ad/1").arg(Silent.Port()));
  Ad->Costs = 10000;
  Row.Ad = std::move(Ad);
  TParsers Parsers;
  TServices Services;

  std::atomic<bool> Done{false};
  std::atomic<TDataUpdateThread*> Running{nullptr};
  QElapsedTimer SinceStop;
  std::thread Worker([&] {
    TDataUpdateThread T(&Row, Inbox, Services, Parsers);
    Running = &T;
    T.Run();
    Running = nullptr;
    Done = true;
  });
  ASSERT_TRUE(Inbox.WaitUntil([&] { return Running.load() != nullptr; }, 15000));
  // Give the request time to connect and wait for the answer.
  Inbox.WaitUntil([] { return false; }, 300);
  SinceStop.start();
  if (TDataUpdateThread* T = Running.load()) T->RequestStop();
  const bool Ended = Inbox.WaitUntil([&] { return Done.load(); }, 30000);
  const qint64 Took = SinceStop.elapsed();
  Worker.join();
  ASSERT_TRUE(Ended);
  // The bound is the subject: within moments of the stop, not at the
  // client's own time-outs (8 s and more; the margin is for a loaded machine).
  EXPECT_LT(Took, 3000);
  EXPECT_EQ(Parsers.Calls, 0);
  EXPECT_EQ(Services.Updates, 0);
  EXPECT_EQ(Row.Changes, 0);
  Inbox.Close();
}

}  // namespace
