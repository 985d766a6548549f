#pragma once

// A stream receiver for tests: records every call in the order it arrived,
// with the thread it ran on, and copies every ad of a batch with Assign (as
// the data module does), so nothing of the sender's batch is kept. It can be
// told to throw from any of its calls.

#include "engine/KTV.Data.StreamReceiver.h"

#include <QThread>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

class TRecordingReceiver : public IStreamReceiver {
public:
  enum TCallKind { ckCount, ckBatch, ckFlinkmarkt };

  // One ad of a batch: the receiver's own copy and the notify wishes.
  struct TAdCopy {
    std::unique_ptr<TDataEntry> Entry;
    TDataThreadNotify NotifyData;
  };

  struct TCall {
    TCallKind Kind = ckCount;
    QThread* Thread = nullptr;                       // thread the call ran on
    TCountThreadNotify Counts;                       // ckCount
    std::vector<TAdCopy> Ads;                        // ckBatch
    std::unique_ptr<TFlinkMarktDataEntry> Flinkmarkt;  // ckFlinkmarkt (kept)
  };

  // What a call throws, when set (a std::runtime_error with the text).
  std::optional<std::string> ThrowOnCount;
  std::optional<std::string> ThrowOnBatch;
  std::optional<std::string> ThrowOnFlinkmarkt;

  void UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify> CountNotify) override;
  void UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList) override;
  void UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry> DataEntry) override;

  // Snapshot helpers (safe from any thread).
  int CallCount() const;
  std::vector<TCallKind> Kinds() const;
  // The calls themselves; read them on the main thread once the workers are done.
  const std::vector<TCall>& Calls() const { return FCalls; }
  void Clear();

private:
  mutable std::mutex FLock;
  std::vector<TCall> FCalls;
};
