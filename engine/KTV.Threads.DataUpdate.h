#pragma once

// Re-check of one listed ad on its marketplace.
//
// TDataUpdateThread fetches the page of the ad that one list row shows,
// decides whether the ad has been deleted and whether its price changed, and
// writes the outcome into the ad, the row and the database. Despite its name
// it is a plain object: Create and Run run on the caller's worker thread
// (Run waits for the network and sleeps). Every access to the row, its ad
// and the main-thread services goes through TMainThreadInbox::SendAndWait:
// the copy in Create, the reading of the marketplace's ad id, and the report
// (UpdateList). The row must stay alive until Run has returned.
//
// Hosts: the detail page of marketplace 1 is fetched from the "mobilesearch"
// service of TServiceConfig, and the results page of marketplace 2 is
// recognised by the "autoscout" host (server.ini [services]). The page of
// every other marketplace is the ad's own address, fetched over https only.

#include "KTV.Classes.h"
#include "KTV.Defines.h"
#include "KTV.Net.HTTP.h"
#include "KTV.SysUtils.h"
#include "KTV.Threads.Inbox.h"

#include <QString>

#include <atomic>
#include <memory>

class TDataEntry;
class TDataDownload;
class TDBHandling;
class TProperties;

// The list row as the re-check sees it. Main thread only.
class IRecheckRow {
public:
  virtual ~IRecheckRow() = default;
  // The ad that the row shows and owns; null when there is none.
  virtual TDataEntry* DataEntry() = 0;
  virtual void SetCostsChanged(bool AValue) = 0;
  virtual void SetEntryDeleted(bool AValue) = 0;
  // Redraws the row's header and price after its ad changed.
  virtual void UpdateEntry() = 0;
};

// The two page parsers of single marketplace ads. Called on the re-check's
// worker thread with a record of its own; an exception passes to the caller
// of Run.
class IPageParsers {
public:
  virtual ~IPageParsers() = default;
  // Detail page of marketplace 1: the first price into Entry.Costs.
  virtual bool ParseMobileData(const QString& Source, TDataDownload* Data, TDataEntry& Entry) = 0;
  // Ad page of marketplace 2: its values (price into Entry.Costs).
  virtual bool ParseAutoscoutDocument(const QString& Source, TDataDownload* Data, TDataEntry& Entry) = 0;
};

// What the re-check needs of the program. CurrentProperties and
// UpdateDataEntry run on the main thread only (inside SendAndWait); the
// clock, the random source and the wait may be called from any thread.
class IRecheckServices {
public:
  virtual ~IRecheckServices() = default;
  virtual const TProperties& CurrentProperties() const = 0;
  // Writes the ad's stored vehicle row; True when a row was affected.
  virtual bool UpdateDataEntry(TDataEntry& Entry, bool UpdatePicture) = 0;
  virtual TDateTime Now() = 0;
  // A whole number in 0 .. ARange - 1.
  virtual int Random(int ARange) = 0;
  // Blocks the calling worker for AMilliseconds.
  virtual void Wait(int AMilliseconds) = 0;
};

// The program's services: the current settings and the shared database
// handler of the main thread, the system clock, the global random source and
// a real sleep. Both objects must outlive the re-checks that use them.
class TDBRecheckServices : public IRecheckServices {
public:
  TDBRecheckServices(const TProperties& AProperties, TDBHandling& ADBHandling)
      : FProperties(AProperties), FDBHandling(ADBHandling) {}
  const TProperties& CurrentProperties() const override { return FProperties; }
  bool UpdateDataEntry(TDataEntry& Entry, bool UpdatePicture) override;
  TDateTime Now() override;
  int Random(int ARange) override;
  void Wait(int AMilliseconds) override;

private:
  const TProperties& FProperties;
  TDBHandling& FDBHandling;
};

class TDataUpdateThread {
public:
  // The two browser user agents, one chosen at random per re-check.
  static const QString UserAgent1;
  static const QString UserAgent2;

  // Takes the row and prepares the client; the copy of the ad's values and
  // of the proxy settings runs on the main thread. The inbox, the services
  // and the parsers must outlive the object.
  TDataUpdateThread(IRecheckRow* Entry, TMainThreadInbox& AInbox, IRecheckServices& AServices,
                    IPageParsers& AParsers);
  ~TDataUpdateThread();
  TDataUpdateThread(const TDataUpdateThread&) = delete;
  TDataUpdateThread& operator=(const TDataUpdateThread&) = delete;

  // Performs the re-check on the calling worker thread. The outcome lands in
  // the ad, the row and the database. A request that fails (no response)
  // decides nothing and reports nothing.
  void Run();
  // Any thread: asks a running Run to end. A request in flight is aborted
  // and decides nothing; a stop asked before Run sends nothing. The worker
  // thread's own interruption request counts too.
  void RequestStop() { fStopRequested.store(true); }
  bool StopRequested() const;

  // For tests and diagnostics: the client and the outcome of the last Run.
  TKTVHTTP& HTTP() { return *fHTTP; }
  bool IsDeleted() const { return fIsDeleted; }
  bool CostsChanged() const { return fCostsChanged; }
  double NewCost() const { return fNewCost; }
  // True when the last Run called UpdateList.
  bool Reported() const { return fReported; }

  // True when an address that came from an ad may be fetched: https only
  // (plain http to loopback included is refused). Run checks the address
  // after FetchableURL; a refused one decides and reports nothing.
  static bool IsAcceptedAdAddress(const QString& AURL);
  // Whole minutes / whole days between two times (absolute difference).
  static qint64 MinutesBetween(TDateTime ANow, TDateTime AThen);
  static qint64 DaysBetween(TDateTime ANow, TDateTime AThen);

private:
  // The report on the main thread.
  void UpdateList();

  double fOldCosts = 0;
  double fNewCost = 0;
  bool fCostsChanged = false;
  TMarketPlaces fMarketplace = TMarketPlaces(0);
  IRecheckRow* fDataEntry = nullptr;
  QString fURL;
  TDateTime fItemDate = 0;
  TDateTime fItemLastUpdate = 0;
  bool fIsDeleted = false;
  bool fWasDeleted = false;
  std::unique_ptr<TKTVHTTP> fHTTP;
  TKTVProxySetting fProxySettings;

  TMainThreadInbox& fInbox;
  IRecheckServices& fServices;
  IPageParsers& fParsers;
  std::atomic<bool> fStopRequested{false};
  bool fReported = false;
};
