#pragma once

// TParkingCheck: the check that the parking place's refresh runs. It re-checks
// the parked ads of one parking list on their marketplaces (TDataUpdateThread
// with proof on), a few at a time on the background pool: an ad that is proven
// gone gets its mark (IsDeleted, stored with its row, the card greyed), an ad
// whose page shows another price gets it (the old one kept in its price
// history, the price shown red). Nothing else changes: a time-out, an error
// or a redirect to a consent page leaves the ad as it was.
//
// The rows are named by their listing id and looked up again on the main
// thread whenever the re-check reads or writes them, so a row deleted while
// its ad is re-checked is simply skipped. Cancel() gives every running
// re-check up (a request in flight is aborted); the owner's destructor waits
// for them, serving the inbox.
//
// Main thread only, except where a comment says otherwise.

#include "engine/KTV.Threads.DataUpdate.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QThreadPool;
class TKTVDataListModel;

class TDBHandling;

// The program's services for the check, looked up at every use (the settings
// and the database handler may be replaced while the program runs): the
// current settings, the database handler of the main thread, the system
// clock, the global random source and a real sleep.
class TLookupRecheckServices final : public IRecheckServices {
public:
  TLookupRecheckServices(std::function<const TProperties&()> AProperties, std::function<TDBHandling*()> ADB)
      : FProperties(std::move(AProperties)), FDB(std::move(ADB)) {}
  const TProperties& CurrentProperties() const override { return FProperties(); }
  bool UpdateDataEntry(TDataEntry& Entry, bool UpdatePicture) override;
  TDateTime Now() override;
  int Random(int ARange) override;
  void Wait(int AMilliseconds) override;

private:
  std::function<const TProperties&()> FProperties;
  std::function<TDBHandling*()> FDB;
};

class TParkingCheck final : public QObject {
public:
  // Re-checks running at once.
  static constexpr int MaxRunning = 3;

  // The inbox, the pool, the services and the parsers must outlive the
  // check (the services and parsers are used from the pool's threads). The
  // services' waits are cut into short slices, so a given-up check ends
  // within one slice.
  TParkingCheck(TMainThreadInbox& AInbox, QThreadPool& APool, IRecheckServices& AServices, IPageParsers& AParsers,
                QObject* AParent = nullptr);
  // Cancels and waits for the running re-checks (serving the inbox).
  ~TParkingCheck() override;

  // Starts re-checking the vehicle rows of AList. False when a check runs
  // already or the list has no vehicle row.
  bool Start(TKTVDataListModel& AList);
  // Gives the running check up: re-checks not started yet never start,
  // running ones end at their next step (a request in flight is aborted).
  void Cancel();
  // Cancels and waits until no re-check runs any more, at most ATimeoutMs;
  // true when none runs.
  bool CancelAndWait(int ATimeoutMs);

  bool Running() const { return FTotal > 0 && FDone < FTotal; }
  int Done() const { return FDone; }
  int Total() const { return FTotal; }
  // Ads marked gone by the last check.
  int GoneCount() const { return FGone; }

  // "Prüfe geparkte Fahrzeuge 3/12 …"
  static QString ProgressText(int ADone, int ATotal);

  // After every finished re-check and once at the start (ADone 0).
  std::function<void(int ADone, int ATotal)> OnProgress;
  // When the last re-check of a check has finished (not after Cancel).
  std::function<void()> OnFinished;

  // Seams for tests: the client's response time-out and the certificates it
  // trusts, applied to every re-check's client.
  void SetResponseTimeoutForTest(int AMilliseconds) { FResponseTimeoutForTest = AMilliseconds; }
  void SetCACertsForTest(const QByteArray& APem) { FCACertsForTest = APem; }

private:
  struct TShared;
  void StartNext();
  void OneDone(TGoneProof AVerdict);

  TMainThreadInbox& FInbox;
  QThreadPool& FPool;
  IRecheckServices& FServices;
  IPageParsers& FParsers;
  std::shared_ptr<TShared> FShared;
  QPointer<TKTVDataListModel> FList;
  QStringList FPending;  // listing ids not started yet
  int FRunning = 0;
  int FDone = 0;
  int FTotal = 0;
  int FGone = 0;
  int FResponseTimeoutForTest = 0;
  QByteArray FCACertsForTest;
};
