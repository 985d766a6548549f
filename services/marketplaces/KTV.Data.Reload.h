#pragma once

// The re-reads of single ads: an ad that arrived without the seller's
// telephone numbers is fetched again from its marketplace page, the page
// parser of its marketplace reads the numbers, and a copy of the ad with
// them goes to the data module on the main thread, which places the call.
//
// One engine serves the four marketplaces; each class is one row of the
// rule table in the .cpp (how the page is fetched, which parser reads it,
// what is done after parsing, which copy of the ad is handed on). A re-read
// serves one ad once: construct it, set OnDidntLoad, Start it, free it.
//
// Threads: construct on the main thread (AutoScout24 and Quoka take the
// proxy from the data module's current settings there; every class reads
// the receiver's Context() there). Start runs the whole re-read on the
// calling thread and returns after the result has been handed on; every
// report (the numbers, OnDidntLoad) runs on the main thread through
// TServiceJobs::RunOnMain with the receiver's context, so it runs at once
// when Start is called on the main thread, waits for the inbox when it is
// called on a worker, and does not happen at all once the context has gone.
// The WebMobil24 re-read is the exception: its Start queues the body as a
// job of the services' own threads and returns at once.
//
// The page address comes from the ad (outside data): it goes through
// FetchableURL, and every page text through DecodeReplyBody (the reply's
// charset, UTF-8 by default). A page that cannot be fetched stays empty:
// the parsers then find nothing and answer True, so the receiver still gets
// the ad with the numbers it had.

#include "core/KTV.Defines.h"
#include "core/KTV.Net.HTTP.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TDataEntry;
class TKFZDataEntry;
class TJobToken;
class TServiceJobs;
struct TReloadRule;

// Where re-read numbers go: the data module. Main thread only.
class INumberReloadReceiver {
 public:
  virtual ~INumberReloadReceiver() = default;
  // The numbers of a re-read ad. AThreadNotify: the telephone list as one
  // text (every number followed by LF) and the vehicle type of the ad's
  // class; the receiver owns it. AData: the companion-app JSON of the ad
  // with the numbers.
  virtual void UMNUMBER_RELOADED(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify, const QString& AData) = 0;
  // The same for a re-read that a direct call started.
  virtual void UMNUMBER_RELOADED_DIRECTCALL(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify,
                                            const QString& AData) = 0;
  // The object whose life bounds the reports: once it is freed, nothing
  // more reaches this receiver.
  virtual QObject* Context() = 0;
};

// Raised on the main thread when a re-read gave nothing to hand on: it was
// cancelled, the parser refused the page, or something failed on the way.
using TDidntLoadEvent = std::function<void()>;

// The common part of the four re-reads.
class TReloadDataset {
 public:
  virtual ~TReloadDataset();
  TReloadDataset(const TReloadDataset&) = delete;
  TReloadDataset& operator=(const TReloadDataset&) = delete;

  // OnDidntLoad; empty: nothing is raised. Set it before Start.
  void SetOnDidntLoad(TDidntLoadEvent AEvent);

  // The page text of the run ("" before it and when nothing was fetched);
  // read it once the run has ended.
  QString Page() const;

 protected:
  // Copies AEntry (reading its URL(), which normalises it). Throws
  // EInvalidCast when AEntry is no record of a vehicle type.
  TReloadDataset(const TReloadRule& ARule, TServiceJobs& AJobs, INumberReloadReceiver& AReceiver, TDataEntry& AEntry,
                 bool AIsDirectCall);

  // The whole re-read on the calling thread. With a cancelled token only
  // OnDidntLoad is raised; nothing is fetched.
  void Run(const TJobToken* AToken);

  struct TState;
  // Shared with the job of a re-read that runs on after its object is freed.
  std::shared_ptr<TState> FState;
};

// An AutoScout24 ad: a page that does not answer 200 is fetched once more.
// For a car with the direct-call flag the ad as it came is handed on, with
// the new numbers; otherwise the parsed copy.
class TASReloadDataset final : public TReloadDataset {
 public:
  // ACreateSuspended is accepted and has no effect: nothing runs before Start.
  TASReloadDataset(TServiceJobs& AJobs, INumberReloadReceiver& AReceiver, TDataEntry& Entry, bool CreateSuspended,
                   bool IsDirectCall);
  // AToken: the job's token when Start runs in one (a cancelled job reports
  // OnDidntLoad), null on the main thread.
  void Start(const TJobToken* AToken = nullptr) { Run(AToken); }
};

// A Quoka ad: fetched as AutoScout24's; the first "(0)" is taken out of every
// number, and the ad as it came is handed on with the new numbers.
class TQReloadDataset final : public TReloadDataset {
 public:
  TQReloadDataset(TServiceJobs& AJobs, INumberReloadReceiver& AReceiver, TDataEntry& Entry, bool CreateSuspended,
                  bool IsDirectCall);
  void Start(const TJobToken* AToken = nullptr) { Run(AToken); }
};

// A mobile.de ad: the address without its "&ts=" time stamp (and whatever
// follows it), no compressed transfer, one request whatever its status. A
// car is handed on as it came, with the new numbers; other types parsed.
// The proxy comes from the stored settings, so it may be made off the main
// thread where its receiver's context cannot go meanwhile (a job of the
// data module's services).
class TMobileReloadDataset final : public TReloadDataset {
 public:
  TMobileReloadDataset(TServiceJobs& AJobs, INumberReloadReceiver& AReceiver, TDataEntry& Entry, bool IsDirectCall);
  void Start(const TJobToken* AToken = nullptr) { Run(AToken); }
};

// A WebMobil24 car ad, read on a thread of its own: Start queues the body as
// a job of the services' own threads (jpOwnThread) and returns; the object
// may be freed right after, the job keeps what it needs. Made with
// CreateSuspended false it starts itself. A job that is cancelled before it
// runs reports OnDidntLoad; an exception ends it with a log line and no
// report. Main thread.
class TWebMobil24ReloadDataset final : public TReloadDataset {
 public:
  TWebMobil24ReloadDataset(TServiceJobs& AJobs, INumberReloadReceiver& AReceiver, TKFZDataEntry& Entry,
                           bool CreateSuspended, bool IsDirectCall);
  // False when the job could not be queued (nothing is reported then);
  // a second call does nothing and answers false.
  bool Start();

 private:
  TServiceJobs& FJobs;
  bool FStarted = false;
};

// The in-place re-reads: the ad's AutoScout24 or Quoka page, read without
// proxy, fetched once more when it does not answer 200, parsed into AEntry;
// then the first "(0)" is taken out of every number. They write into the
// record they are given and block: call them on a worker with a copy made
// on the main thread, and take the numbers over on the main thread. Null
// does nothing; exceptions reach the caller.
void ReloadAS24Data(TDataEntry* AEntry);
void ReloadQuokaData(TDataEntry* AEntry);

// The seller's name block of a seller page: name, street and further lines,
// without the rating count, telephone and fax lines, the country and
// postal-code line and "Privater Anbieter"; "" when the request fails or
// the page has no such block. The one-argument form takes the data
// module's proxy and so runs on the main thread; both block.
class TASReloadOwner {
 public:
  static QString ReloadOwnerData(const QString& AURL);
  static QString ReloadOwnerData(const QString& AURL, const TKTVProxySetting& AProxy);
};
class TQReloadOwner {
 public:
  static QString ReloadOwnerData(const QString& AURL);
  static QString ReloadOwnerData(const QString& AURL, const TKTVProxySetting& AProxy);
};

// The name block of a seller page's text; "" when the page has none.
QString OwnerDataFromPage(const QString& APage);
