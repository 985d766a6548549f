#pragma once

// What the result stream hands to the main thread, and how.
//
// IStreamReceiver is the main-thread side (the data module implements it);
// its calls run on the main thread only, through the inbox. THandOver bundles
// the inbox and the receiver; every parser and result thread gets one at
// construction. The receiver must outlive every call queued for it: its owner
// closes the inbox (or ends the workers and drains the inbox) before it frees
// the receiver.

#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Data.Flinkmarkt.h"
#include "core/KTV.Defines.h"
#include "core/KTV.ObjectList.h"
#include "core/KTV.Threads.Inbox.h"

#include <memory>

class IStreamReceiver {
public:
  virtual ~IStreamReceiver() = default;

  // The counts of one reply. The receiver owns the record.
  virtual void UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify> CountNotify) = 0;
  // One reply's batch of matched ads. Read during the call only: the receiver
  // copies what it keeps and keeps no reference to the list or its elements.
  virtual void UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList) = 0;
  // One sale-service record. The receiver owns it, whatever it does with it.
  virtual void UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry> DataEntry) = 0;
};

struct THandOver {
  TMainThreadInbox* Inbox = nullptr;
  IStreamReceiver* Receiver = nullptr;

  bool IsAssigned() const { return Inbox && Receiver; }
};

// Queues the count call. The call carries the counts and the type by value
// and builds the record on the main thread, so it refers to nothing of the
// sender and stays valid after the sender has ended. False when nothing was
// queued (no inbox or receiver, or a closed inbox).
inline bool PostCountNotify(const THandOver& AHandOver, int32_t ACount, int32_t AFiltered,
                            TSearchEntryType AVehicleType) {
  if (!AHandOver.IsAssigned()) return false;
  IStreamReceiver* Receiver = AHandOver.Receiver;
  return AHandOver.Inbox->Post([Receiver, ACount, AFiltered, AVehicleType] {
    auto CountNotify = std::make_unique<TCountThreadNotify>();
    CountNotify->Count = ACount;
    CountNotify->Filtered = AFiltered;
    CountNotify->VehicleType = AVehicleType;
    Receiver->UMCOUNT_NOTIFY(std::move(CountNotify));
  });
}

// Runs the batch call on the main thread and waits for it; an error raised
// there is raised here. The batch stays the caller's.
inline void SendDataEntries(const THandOver& AHandOver, const _TObjectlist<TParserData>& ADataList) {
  if (!AHandOver.IsAssigned()) return;
  IStreamReceiver* Receiver = AHandOver.Receiver;
  AHandOver.Inbox->SendAndWait([Receiver, &ADataList] { Receiver->UMNEW_DATA_ENTRY(ADataList); });
}

// Runs the sale-service call on the main thread and waits for it. The record
// is the receiver's from here on; when the call cannot run (closed inbox) it
// is freed.
inline void SendFlinkmarktEntry(const THandOver& AHandOver, std::unique_ptr<TFlinkMarktDataEntry> ADataEntry) {
  if (!AHandOver.IsAssigned()) return;
  IStreamReceiver* Receiver = AHandOver.Receiver;
  // std::function needs a copyable call: the record travels in a shared holder.
  auto Holder = std::make_shared<std::unique_ptr<TFlinkMarktDataEntry>>(std::move(ADataEntry));
  AHandOver.Inbox->SendAndWait([Receiver, Holder] { Receiver->UMNEW_DATA_ENTRY_FLINKMARKT(std::move(*Holder)); });
}
