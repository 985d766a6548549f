#pragma once

// FakeStreamContext: an IStreamContext with settable values for tests of the
// result stream. The searches are the lists of TListStreamContext
// (Searches<TKFZSearchEntry>() …), handed out as copies. DataHash behaves
// like the data module's: a token per day, recomputed under a lock when the
// day (read from a settable clock) changes, so that a race shows under a
// sanitizer. Every call of a main-thread-only method records the calling
// thread.

#include "engine/KTV.Data.ListStreamContext.h"

#include <QDate>
#include <QHash>
#include <QPair>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

class FakeStreamContext : public TListStreamContext {
public:
  FakeStreamContext();
  ~FakeStreamContext() override;

  // --- IStreamContext
  const TProperties& CurrentProperties() const override;
  QString DataHash() const override;
  bool HasIPv6() const override;
  void GetServerData(TServerData& AData) const override;
  bool GetLatLonFromPLZ(const QString& APostalcode, double& Lat, double& Lon) override;

  // --- settable values
  TProperties& Properties() { return *FProperties; }
  void SetHasIPv6(bool AValue) { FHasIPv6 = AValue; }
  TServerData& ServerData() { return FServerData; }
  void SetPLZ(const QString& ACode, double ALat, double ALon) { FPLZ.insert(ACode, {ALat, ALon}); }

  // The token of the current day; from the next day change on, tokens come
  // from the token function again.
  void SetDataHash(const QString& AToken);
  // The day DataHash sees (default: today's date).
  void SetClock(std::function<QDate()> AClock);
  // The token of a day (default: 8 hex digits derived from the date).
  void SetTokenFunction(std::function<QString(const QDate&)> AFunction);
  // How often DataHash recomputed its token.
  int DataHashRecomputations() const { return FRecomputations.load(); }

  // Threads that called a main-thread-only method (duplicates dropped).
  std::vector<QThread*> MainThreadOnlyCallers() const;
  // True when every main-thread-only call came from AThread.
  bool MainThreadOnlyCallsFrom(QThread* AThread) const;

protected:
  bool GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries, bool OnlyActive) override;

private:
  void NoteMainThreadCall() const;

  std::unique_ptr<TProperties> FProperties;
  bool FHasIPv6 = false;
  TServerData FServerData;
  QHash<QString, QPair<double, double>> FPLZ;

  mutable std::mutex FHashLock;
  mutable QDate FHashDay;
  mutable QString FHashToken;
  mutable std::atomic<int> FRecomputations{0};
  std::function<QDate()> FClock;
  std::function<QString(const QDate&)> FTokenFunction;

  mutable std::mutex FCallerLock;
  mutable std::vector<QThread*> FCallers;
};
