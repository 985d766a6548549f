// The hand-over calls of the stream receiver: counts queued, the batch and
// the sale-service record synchronised, ownership as documented.

#include "engine/KTV.Data.StreamReceiver.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.Defines.Data.Tumbril.h"

#include "RecordingReceiver.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// Counts living instances of an ad class, so a test sees what was freed.
std::atomic<int> LiveAds{0};

// Only the sender's ads are of this class. The receiver's copies are plain TKFZDataEntry records
// and are not counted, so LiveAds can reach 0 while the receiver still holds its ads.
class TCountedCar : public TKFZDataEntry {
public:
  TCountedCar() { ++LiveAds; }
  ~TCountedCar() override { --LiveAds; }
};

}  // namespace

// Sending runs on a worker while this thread waits in WaitUntil, because the receiver's calls are
// expected on the application's thread.
TEST(HandOver, ReceiverSeesCountsBeforeBatchAndKeepsOnlyItsCopies) {
  TMainThreadInbox Inbox;
  TRecordingReceiver Receiver;
  const THandOver HandOver{&Inbox, &Receiver};
  std::atomic<bool> Done{false};
  // Starts at -1 so that a count never stored cannot pass for the expected 0.
  std::atomic<int> LiveAfterSend{-1};
  // Declared after the locals it captures by reference: if the ASSERT below returns early, the
  // jthread's destructor joins before they are destroyed.
  std::jthread Worker([&] {
    _TObjectlist<TParserData> Batch;
    for (int I = 0; I < 2; ++I) {
      auto* Car = new TCountedCar;
      Car->CarLabel = QStringLiteral("Ad %1").arg(I);
      // The first flag marks the last ad only: I = 0 gives false, I = 1 gives true, which the
      // TempDoCall checks below tell apart.
      Batch.Add(new TParserData(Car, TDataThreadNotify{I == 1, sePKW, true, false}));
    }
    EXPECT_TRUE(PostCountNotify(HandOver, 40, 2, sePKW));
    SendDataEntries(HandOver, Batch);
    Batch.Clear();
    // Read after Clear() has freed the ads and stored before Done, so the main thread sees the
    // final count.
    LiveAfterSend = LiveAds.load();
    Done = true;
  });
  ASSERT_TRUE(Inbox.WaitUntil([&] { return Done.load(); }, 10000));
  Worker.join();
  EXPECT_EQ(LiveAfterSend.load(), 0);  // the sender's ads are gone; the copies are plain records
  const auto& Calls = Receiver.Calls();
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[0].Kind, TRecordingReceiver::ckCount);
  EXPECT_EQ(Calls[0].Counts.Count, 40);
  EXPECT_EQ(Calls[0].Counts.Filtered, 2);
  EXPECT_EQ(Calls[0].Counts.VehicleType, sePKW);
  EXPECT_EQ(Calls[1].Kind, TRecordingReceiver::ckBatch);
  ASSERT_EQ(Calls[1].Ads.size(), 2u);
  for (const auto& C : Calls) EXPECT_EQ(C.Thread, QCoreApplication::instance()->thread());
  EXPECT_EQ(Calls[1].Ads[0].Entry->CarLabel, QStringLiteral("Ad 0"));
  EXPECT_EQ(Calls[1].Ads[1].Entry->CarLabel, QStringLiteral("Ad 1"));
  EXPECT_EQ(Calls[1].Ads[1].Entry->ClassName(), QStringLiteral("TKFZDataEntry"));
  EXPECT_FALSE(Calls[1].Ads[0].NotifyData.TempDoCall);
  EXPECT_TRUE(Calls[1].Ads[1].NotifyData.TempDoCall);
  EXPECT_TRUE(Calls[1].Ads[1].NotifyData.DoMailNotify);
}

// The receiver throws while handling the batch, and the test expects the same text from
// SendDataEntries on the worker, so that call has to wait for the receiver's answer.
TEST(HandOver, ErrorOfTheBatchCallReachesTheSender) {
  TMainThreadInbox Inbox;
  TRecordingReceiver Receiver;
  Receiver.ThrowOnBatch = "Liste voll";
  const THandOver HandOver{&Inbox, &Receiver};
  std::atomic<bool> Done{false};
  // A plain string is enough: the worker writes it, and this thread reads it only after join().
  std::string Error;
  std::jthread Worker([&] {
    _TObjectlist<TParserData> Batch;
    Batch.Add(new TParserData(new TTumbrilDataEntry, TDataThreadNotify{false, seTumbril, false, false}));
    try {
      // Another exception type would escape the thread function and terminate the program.
      SendDataEntries(HandOver, Batch);
    } catch (const std::runtime_error& E) {
      Error = E.what();
    }
    Done = true;
  });
  ASSERT_TRUE(Inbox.WaitUntil([&] { return Done.load(); }, 10000));
  Worker.join();
  EXPECT_EQ(Error, "Liste voll");
  ASSERT_EQ(Receiver.CallCount(), 1);
  EXPECT_EQ(Receiver.Calls()[0].Ads.size(), 1u);
}

TEST(HandOver, CountCallOnAClosedInboxIsRefused) {
  TMainThreadInbox Inbox;
  TRecordingReceiver Receiver;
  Inbox.Close();
  EXPECT_FALSE(PostCountNotify(THandOver{&Inbox, &Receiver}, 1, 0, seBike));
  EXPECT_FALSE(PostCountNotify(THandOver{&Inbox, nullptr}, 1, 0, seBike));
  _TObjectlist<TParserData> Batch;
  // Sent from the test's own thread with no wait around it: on a closed inbox the call must return
  // without an error.
  SendDataEntries(THandOver{&Inbox, &Receiver}, Batch);
  EXPECT_EQ(Receiver.CallCount(), 0);
}

TEST(HandOver, SaleServiceRecordBecomesTheReceiversOrIsFreed) {
  TMainThreadInbox Inbox;
  TRecordingReceiver Receiver;
  std::atomic<bool> Done{false};
  std::jthread Worker([&] {
    auto Entry = std::make_unique<TFlinkMarktDataEntry>();
    Entry->CarLabel = QStringLiteral("Golf");
    SendFlinkmarktEntry(THandOver{&Inbox, &Receiver}, std::move(Entry));
    Done = true;
  });
  ASSERT_TRUE(Inbox.WaitUntil([&] { return Done.load(); }, 10000));
  Worker.join();
  ASSERT_EQ(Receiver.CallCount(), 1);
  ASSERT_TRUE(Receiver.Calls()[0].Flinkmarkt);
  EXPECT_EQ(Receiver.Calls()[0].Flinkmarkt->CarLabel, QStringLiteral("Golf"));
  // Closed: the record is freed without reaching the receiver (ASan sees a leak otherwise).
  Inbox.Close();
  SendFlinkmarktEntry(THandOver{&Inbox, &Receiver}, std::make_unique<TFlinkMarktDataEntry>());
  // Still the one call from the first send.
  EXPECT_EQ(Receiver.CallCount(), 1);
}
