#pragma once

// TResultIntake: the main-thread end of the result stream, owned by the data
// module, whose stream entry points forward here.
//
// A batch is taken in two phases. During the hand-over (the sending thread
// waits for it) every item is copied into a new ad of its vehicle type,
// with a second copy for the price ranking when it runs in full mode; the
// copies join a queue as one job and the call returns, keeping nothing of
// the batch. The jobs are then handled in slices of at most about 2.5 ms on a
// zero-interval timer that re-arms while work remains: jobs in arrival
// order, items in batch order, each slice inside the target list's update
// bracket. Nothing here runs the event loop or sleeps, so neither a second
// batch nor a window close can run in the middle of an item.
//
// Per item: duplicate filter, the label test, the list limit (before any
// marker is written, so an ad the limit drops is not marked seen), the seen
// marker and ID swap (the look-ups and markers of a slice share one
// transaction; after a slice that wrote markers a worker checkpoints the
// log), the row at the top, the ranking pool, push and e-mail
// items, the picture download, the sound, the desktop notification and the
// direct call. After a job's last item the vehicles-count label.
//
// Pictures are fetched by tasks of the background pool that return bytes
// only; the main thread finds the row by its listing id and drops a result
// whose row has gone.
//
// Main thread only.

#include "app/KTV.App.ListInstances.h"
#include "engine/KTV.Data.StreamReceiver.h"
#include "core/KTV.Defines.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class IAlerts;
class IClock;
class IOnlineServices;
class IPictureFetcher;
class IPriceRankingPoller;
class IShell;
class TDataEntry;
class TDBHandling;
class TEMailNotifyDataset;
class TKTVAppNotifyDataset;
class TKTVBGWorker;
class TKTVDataEntry;
class TKTVFileCache;
class TListModels;
class TProperties;
class TSeenIdBatch;
class TSessionState;
class TStreamStatistics;
class TVehicleCounterMenu;

// What the intake needs of the data module that owns it: its seams (shell,
// clock, alerts, online services), the settings and texts, the stores the
// items go to, and the labels it redraws. Main thread only, except
// AppException and PostToMain, which the picture tasks call.
class IIntakeHost {
public:
  virtual ~IIntakeHost() = default;
  virtual IShell& Shell() const = 0;
  virtual IClock& Clock() const = 0;
  virtual IAlerts& Alerts() const = 0;
  virtual IOnlineServices& OnlineServices() const = 0;
  virtual const TProperties& CurrentProperties() const = 0;
  virtual QString GetMSG(int ANumber) const = 0;
  virtual bool IsDarkMode() const = 0;
  // Runs AFn; whatever it throws ends in AppException.
  virtual void RunGuarded(const std::function<void()>& AFn) = 0;
  virtual void AppException(const std::exception& E) = 0;
  // Queues AFn on the main thread, guarded; false when it could not be queued.
  virtual bool PostToMain(std::function<void()> AFn) = 0;
  // The main database (null without one); a checkpoint soon after a write.
  virtual TDBHandling* DBHandling() const = 0;
  virtual void RequestWalCheckpoint() = 0;
  // The price ranking and its pool of waiting car ads (null when missing).
  virtual IPriceRankingPoller* PriceRanking() const = 0;
  virtual std::unordered_map<int, std::unique_ptr<TDataEntry>>* TempVehicles() const = 0;
  // The push and e-mail queues.
  virtual void UMAPP_NOTIFY_ADD(std::unique_ptr<TKTVAppNotifyDataset> Data) = 0;
  virtual void UMEMAIL_NOTIFY_ADD(std::unique_ptr<TEMailNotifyDataset> Data) = 0;
  // The picture download (null when missing) and the picture cache.
  virtual IPictureFetcher* PictureFetcher() const = 0;
  virtual TKTVBGWorker* BackgroundWorker() const = 0;
  virtual TKTVProxySetting ProxySettings() const = 0;
  virtual TKTVFileCache* FileCache() const = 0;
  // The list models the ads go into (the current vehicle list among them).
  virtual TListModels& ListModels() const = 0;
  // The badges' counters (null when missing) and the sale service's known offers.
  virtual TVehicleCounterMenu* VehicleCounterMenu() const = 0;
  virtual QHash<QString, QString>* FlinkmarktList() const = 0;
  // The vehicles-count label and the status bar.
  virtual void UpdateCarsCountLabel() = 0;
  virtual void UpdateVehicleCounter() = 0;
};

class TResultIntake final : public QObject {
public:
  // What the main thread spent on one slice (tests and benchmarks).
  struct TSliceInfo {
    int Items = 0;                   // items handled
    qint64 ElapsedNs = 0;            // the whole slice
    qint64 ElapsedBeforeLastNs = 0;  // when its last item began
    qint64 ThreadCpuNs = 0;          // the main thread's processor time in it (load does not stretch it)
  };

  // The time budget of one slice; the item that crosses it is the last.
  static constexpr qint64 SliceBudgetNs = 2'500'000;

  // AStatistics takes the count replies; ASession holds the ticks of the
  // sound, the full-list notice and the redraw, and the switches.
  TResultIntake(IIntakeHost& AHost, TStreamStatistics& AStatistics, TSessionState& ASession);
  ~TResultIntake() override;
  TResultIntake(const TResultIntake&) = delete;
  TResultIntake& operator=(const TResultIntake&) = delete;

  // The hand-over of one batch: copies and queues it, returns at once.
  void UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList);
  // The counts of one reply: counters, badges, at most every 2000 ms the
  // badges and the status bar redrawn.
  void UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify> CountNotify);
  // One offer of the sale service, owned from the call on.
  void UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry> DataEntry);

  // Handles queued items for one slice; True while work remains. The timer
  // calls it; tests may call it directly.
  bool RunSlice();
  // Jobs waiting or begun.
  int PendingJobs() const { return int(FJobs.size()); }
  // Drops every waiting job (shut-down).
  void DropPendingJobs();
  // The picture tasks give up (before their download or before they report).
  void CancelPictureTasks();
  // Fetches the picture at AURL for the row of AList whose ad has the
  // listing id AIntID: a task of the background pool downloads it, and the
  // main thread puts it into the row it finds by (AList, AIntID) then, or
  // drops it when the row or the list has gone. With AAddToCache the bytes
  // also go into the file cache as AIntID + ".dat" (type 0, kept), unless
  // that is no plain file name ("../x": nothing is written). AIsDark: the dark
  // appearance is on. Nothing without a URL, a fetcher or a pool.
  void StartPictureDownload(TKTVDataListModel& AList, const QString& AIntID, const QString& AURL, bool AAddToCache,
                            bool AIsDark);

  // The slices so far (since the last clear).
  const std::vector<TSliceInfo>& Slices() const { return FSlices; }
  void ClearSlices() { FSlices.clear(); }
  // The monotonic clock of the slice budget in nanoseconds; null (and until
  // set): a steady clock.
  void SetSliceClock(std::function<qint64()> AClock);

private:
  struct TItem {
    std::unique_ptr<TDataEntry> Ad;
    // The copy for the price ranking (cars in full mode only).
    std::unique_ptr<TDataEntry> Ranking;
    TDataThreadNotify Notify;
  };
  struct TJob {
    // The first item's type: every item goes into this type's vehicle list.
    TSearchEntryType Type = sePKW;
    std::vector<TItem> Items;
    size_t Next = 0;
  };

  // One item of the first job, added to AList; false ends the job (the
  // list limit).
  bool HandleItem(TKTVDataListModel& AList, TItem& AItem, TSeenIdBatch& AMarkers);
  void StartPictureDownload(TKTVDataListModel& AList, TDataEntry& AAd);
  void PlayNewVehicleSound(qint64 ATick);
  void ArmTimer();

  // The data module as the intake sees it.
  IIntakeHost& FDM;
  TStreamStatistics& FStatistics;
  TSessionState& FSession;
  // The full list's notice is on the screen (it is not shown twice at once).
  bool FLastTooManyVisible = false;
  std::deque<TJob> FJobs;
  QTimer FTimer;
  std::function<qint64()> FSliceClock;
  std::vector<TSliceInfo> FSlices;
  std::shared_ptr<std::atomic<bool>> FPictureCancel;
};
