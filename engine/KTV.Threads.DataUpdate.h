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

#include "core/KTV.Classes.h"
#include "core/KTV.Defines.h"
#include "core/KTV.Net.HTTP.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.Threads.Inbox.h"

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

// What one re-check proves about an ad whose mark leads to its deletion.
enum class TGoneProof {
  Unknown,  // nothing proven: no answer, a time-out, an error status, a redirect
            // to another site (consent, login), a page that could not be read
  Gone,     // 404 or 410, or a redirect to the marketplace's own "ad removed"
            // address or page
  Present   // the ad's own page was read
};

// The facts of one fetch of an ad's page that the proof is decided on.
struct TRecheckAnswer {
  bool Answered = false;          // a response came (false: time-out, refused, aborted)
  int Status = 0;                 // status of the last response
  bool ViaRedirect = false;       // the last response was reached through redirects on the ad's own site
  bool ToRemovedAddress = false;  // a redirect pointed at the marketplace's "ad removed" address
  bool ToOtherSite = false;       // a redirect pointed away from the ad's site (not followed)
  bool RemovalText = false;       // the page carries the marketplace's removal text
  bool AdRead = false;            // the page was read as the ad (its price, where the marketplace has a parser)
  double Price = 0;               // the price read from the page; 0 when none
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

  // With proof on, only a proven removal marks the ad (TGoneProof); a
  // redirect is followed by hand on the ad's own site only, and an unknown
  // outcome reports nothing, so neither a mark nor a price changes. Off (the
  // default): the marketplace table decides, any 302 of marketplaces 1 and 2
  // counting as removal. Set before Run.
  void SetGoneNeedsProof(bool AValue) { fGoneNeedsProof = AValue; }
  bool GoneNeedsProof() const { return fGoneNeedsProof; }
  // The outcome of the last Run with proof on (Unknown before).
  TGoneProof Verdict() const { return fVerdict; }
  // The decision on the facts of one fetch.
  static TGoneProof ClassifyAnswer(const TRecheckAnswer& A);
  // Redirects followed by hand on the ad's own site, at most.
  static constexpr int MaxProofRedirects = 5;

private:
  // With proof on: fetches ATarget, following redirects on its own site,
  // and fills AAnswer (the price check included). Runs on the worker.
  void FetchWithProof(const QString& ATarget, TRecheckAnswer& AAnswer);
  // True when the page carries the removal text of marketplace ACode.
  static bool HasRemovalText(int ACode, const QString& APage);
  // True when AURL is marketplace ACode's own "ad removed" address.
  static bool IsRemovedAddress(int ACode, const QString& AURL);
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
  bool fGoneNeedsProof = false;
  TGoneProof fVerdict = TGoneProof::Unknown;
};
