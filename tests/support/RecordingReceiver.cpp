/*
 * Each notification becomes one TCall, built before FLock is taken and appended to FCalls under
 * it. The configured exception is thrown only after that, outside the lock, so a call that throws
 * still shows up in CallCount, Kinds and Calls.
 */
#include "RecordingReceiver.h"

void TRecordingReceiver::UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify> CountNotify) {
  TCall Call;
  Call.Kind = ckCount;
  Call.Thread = QThread::currentThread();
  // A null CountNotify is recorded too, with Counts left at its defaults.
  if (CountNotify) Call.Counts = *CountNotify;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FCalls.push_back(std::move(Call));
  }
  if (ThrowOnCount) throw std::runtime_error(*ThrowOnCount);
}

void TRecordingReceiver::UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList) {
  TCall Call;
  Call.Kind = ckBatch;
  Call.Thread = QThread::currentThread();
  for (const auto& Element : ADataList) {
    TAdCopy Copy;
    Copy.NotifyData = Element->NotifyData;
    // An element without a DataItem still adds an ad, whose Entry stays null.
    if (Element->DataItem) {
      // NewOfSameClass comes first because Entry is only a TDataEntry pointer: the copy needs the
      // element's own class before Assign fills it.
      Copy.Entry = Element->DataItem->NewOfSameClass();
      Copy.Entry->Assign(Element->DataItem.get());
    }
    Call.Ads.push_back(std::move(Copy));
  }
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FCalls.push_back(std::move(Call));
  }
  if (ThrowOnBatch) throw std::runtime_error(*ThrowOnBatch);
}

void TRecordingReceiver::UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry> DataEntry) {
  TCall Call;
  Call.Kind = ckFlinkmarkt;
  Call.Thread = QThread::currentThread();
  Call.Flinkmarkt = std::move(DataEntry);
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FCalls.push_back(std::move(Call));
  }
  if (ThrowOnFlinkmarkt) throw std::runtime_error(*ThrowOnFlinkmarkt);
}

int TRecordingReceiver::CallCount() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return int(FCalls.size());
}

std::vector<TRecordingReceiver::TCallKind> TRecordingReceiver::Kinds() const {
  std::lock_guard<std::mutex> Guard(FLock);
  std::vector<TCallKind> Result;
  for (const TCall& C : FCalls) Result.push_back(C.Kind);
  return Result;
}

void TRecordingReceiver::Clear() {
  std::lock_guard<std::mutex> Guard(FLock);
  FCalls.clear();
}
