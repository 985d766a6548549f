#include "app/KTV.App.ResultIntake.h"
#include "app/KTV.App.ListModels.h"

#include "core/CodeSiteLogging.h"
#include "app/KTV.App.Alerts.h"
#include "core/KTV.App.Clock.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.OnlineServices.h"
#include "app/KTV.App.SessionState.h"
#include "app/KTV.App.Shell.h"
#include "app/KTV.App.StreamStatistics.h"
#include "components/base/KTV.DataList.Model.h"
#include "storage/KTV.Database.SeenIdBatch.h"
#include "storage/KTV.Data.Properties.h"
#include "services/notify/KTV.Defines.Notify.App.h"
#include "services/notify/KTV.Defines.Notify.EMail.h"
#include "app/KTV.OSX.Data.VehicleCounterMenu.h"
#include "storage/KTV.System.FileCache.h"
#include "engine/KTV.Threads.BackgroundWorker.h"
#include "core/KTV.Utils.Misc.Media.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "core/KTV.VehicleTypes.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>

#include <time.h>

namespace {

// The calling thread's processor time in nanoseconds.
qint64 ThreadCpuNs() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return qint64(T.tv_sec) * 1'000'000'000 + T.tv_nsec;
}

// A full list shows its notice at most this often.
constexpr qint64 TooManyNoticeMs = 300000;
// The notice's kind: a warning.
constexpr int TooManyNoticeKind = 2;
// At most one sound in this many milliseconds.
constexpr qint64 SoundGapMs = 2500;
// Badges and status bar are redrawn at most this often.
constexpr qint64 CountRedrawGapMs = 2000;
// A shorter reply is no picture.
constexpr qsizetype MinPictureBytes = 10;

const QString DefaultSound = QStringLiteral("Alert.mp3");

// A new ad of AType's class holding a copy of ASource (Assign may touch the
// source: it normalises its URL and creates its picture stream).
std::unique_ptr<TDataEntry> NewCopy(TSearchEntryType AType, TDataEntry& ASource) {
  return VisitVehicleType(AType, [&](auto ATraits) -> std::unique_ptr<TDataEntry> {
    using TData = typename decltype(ATraits)::TData;
    auto Copy = std::make_unique<TData>();
    Copy->Assign(&ASource);
    return Copy;
  });
}

}  // namespace

TResultIntake::TResultIntake(IIntakeHost& AHost, TStreamStatistics& AStatistics, TSessionState& ASession)
    : FDM(AHost),
      FStatistics(AStatistics),
      FSession(ASession),
      FPictureCancel(std::make_shared<std::atomic<bool>>(false)) {
  FTimer.setSingleShot(true);
  FTimer.setInterval(0);
  connect(&FTimer, &QTimer::timeout, this, [this] {
    bool More = false;
    FDM.RunGuarded([&] { More = RunSlice(); });
    if (More || !FJobs.empty()) ArmTimer();
  });
  SetSliceClock(nullptr);
}

TResultIntake::~TResultIntake() {
  FTimer.stop();
  FPictureCancel->store(true);
}

void TResultIntake::SetSliceClock(std::function<qint64()> AClock) {
  if (AClock) {
    FSliceClock = std::move(AClock);
    return;
  }
  auto Clock = std::make_shared<QElapsedTimer>();
  Clock->start();
  FSliceClock = [Clock] { return Clock->nsecsElapsed(); };
}

void TResultIntake::ArmTimer() {
  if (!FTimer.isActive()) FTimer.start();
}

void TResultIntake::DropPendingJobs() {
  FJobs.clear();
  FTimer.stop();
}

void TResultIntake::CancelPictureTasks() {
  FPictureCancel->store(true);
}

// ---------------------------------------------------------------------------
// Hand-over

void TResultIntake::UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList) {
  AssertMainThread();
  if (KTV::Process::ApplicationTerminated.load() || ADataList.Count() == 0) return;
  const IPriceRankingPoller* Ranking = FDM.PriceRanking();
  const bool FullRanking = Ranking && Ranking->FullMode();

  TJob Job;
  const TParserData* First = ADataList.Items(0);
  if (!First) return;
  Job.Type = First->NotifyData.VehicleType;
  Job.Items.reserve(size_t(ADataList.Count()));
  for (int I = 0; I < ADataList.Count(); ++I) {
    const TParserData* Data = ADataList.Items(I);
    if (!Data || !Data->DataItem) continue;
    const TSearchEntryType Type = Data->NotifyData.VehicleType;
    // Only the eight vehicle types have a list.
    if (!IsVehicleType(Type)) continue;
    try {
      TItem Item;
      Item.Notify = Data->NotifyData;
      Item.Ad = NewCopy(Type, *Data->DataItem);
      if (Type == sePKW && FullRanking) Item.Ranking = NewCopy(Type, *Data->DataItem);
      Job.Items.push_back(std::move(Item));
    } catch (const std::exception& E) {
      // One ad that cannot be copied costs that ad, not the batch.
      CodeSite.SendError(QStringLiteral("ResultIntake: ad %1 not taken: %2")
                             .arg(Data->DataItem->IntID, QString::fromUtf8(E.what())));
    }
  }
  if (Job.Items.empty()) return;
  FJobs.push_back(std::move(Job));
  ArmTimer();
}

// ---------------------------------------------------------------------------
// Slices

bool TResultIntake::RunSlice() {
  AssertMainThread();
  if (KTV::Process::ApplicationTerminated.load()) {
    DropPendingJobs();
    return false;
  }
  const qint64 Start = FSliceClock();
  const qint64 CpuStart = ThreadCpuNs();
  TSliceInfo Info;
  bool BudgetUsed = false;
  int MarkersWritten = 0;
  while (!FJobs.empty() && !BudgetUsed) {
    TJob& Job = FJobs.front();
    TKTVDataListModel* List = FDM.ListModels().List(lgVehicles, int(Job.Type));
    if (!List) {
      CodeSite.SendError(QStringLiteral("ResultIntake: no list for %1; %2 ads dropped")
                             .arg(SearchEntryTypeToStr(Job.Type))
                             .arg(Job.Items.size() - Job.Next));
      FJobs.pop_front();
      continue;
    }
    List->BeginUpdate();
    // The slice's look-ups and markers in one transaction, committed when
    // the slice leaves the job (also by an error: the markers belong to rows
    // already listed).
    TSeenIdBatch Markers(FDM.DBHandling());
    bool JobOver = false;
    bool Completed = false;
    while (Job.Next < Job.Items.size()) {
      const qint64 Before = FSliceClock() - Start;
      if (Info.Items > 0 && Before >= SliceBudgetNs) {
        BudgetUsed = true;
        break;
      }
      Info.ElapsedBeforeLastNs = Before;
      ++Info.Items;
      TItem& Item = Job.Items[Job.Next++];
      bool GoOn = false;
      try {
        GoOn = HandleItem(*List, Item, Markers);
      } catch (const std::exception& E) {
        Markers.Finish();
        List->EndUpdate();
        FJobs.pop_front();
        FDM.AppException(E);
        JobOver = true;
        break;
      } catch (...) {
        Markers.Finish();
        List->EndUpdate();
        FJobs.pop_front();
        FDM.AppException(std::runtime_error("unknown exception"));
        JobOver = true;
        break;
      }
      // What the item still held (a dropped ad, a ranking copy nobody took) goes now.
      Item = TItem();
      if (!GoOn) {
        Completed = false;
        break;
      }
      Completed = Job.Next >= Job.Items.size();
    }
    if (JobOver) {
      MarkersWritten += Markers.Written();
      continue;
    }
    Markers.Finish();
    MarkersWritten += Markers.Written();
    if (Job.Next < Job.Items.size() && BudgetUsed) {
      // The job goes on in the next slice.
      List->EndUpdate();
      break;
    }
    // The job is over: complete, or ended by the list limit.
    if (Completed) FDM.UpdateCarsCountLabel();
    List->EndUpdate();
    FJobs.pop_front();
  }
  Info.ElapsedNs = FSliceClock() - Start;
  Info.ThreadCpuNs = ThreadCpuNs() - CpuStart;
  if (Info.Items > 0) FSlices.push_back(Info);
  // The log those markers grew is copied into the file by a worker.
  if (MarkersWritten > 0) FDM.RequestWalCheckpoint();
  return !FJobs.empty();
}

bool TResultIntake::HandleItem(TKTVDataListModel& AList, TItem& AItem, TSeenIdBatch& AMarkers) {
  const TProperties& P = FDM.CurrentProperties();
  const TSearchEntryType Type = AItem.Notify.VehicleType;
  TDataEntry& Ad = *AItem.Ad;

  // Seen before: dropped (with the setting only).
  if (P.EnableDuplicateFilter && AMarkers.Seen(Ad.IntID, Type)) return true;

  auto MarkSeen = [&] {
    const int MarkerID = AMarkers.Mark(Ad.IntID, Type);
    // The list works with the marker's id; the server's id stays as RankedID.
    Ad.RankedID = Ad.ID;
    Ad.ID = MarkerID;
  };

  // The data server's placeholder ads: marked seen, never listed.
  if (Ad.CarLabel.contains(QLatin1String("Fahrzeugsuche"), Qt::CaseSensitive)) {
    MarkSeen();
    CodeSite.SendError(QStringLiteral("Error Entry! - ") + Ad.CarLabel);
    return true;
  }

  // The limit counts the rows of all eight vehicle lists. It comes before
  // the marker: an ad it drops must still be new when there is room again.
  const qint64 Tick = FDM.Clock().TickMs();
  if (FDM.ListModels().GetCurrentCarsCount() >= P.MaxCars()) {
    if (Tick > FSession.LastTooMany() + TooManyNoticeMs) {
      FSession.SetLastTooMany(Tick);
      if (!FLastTooManyVisible) {
        FLastTooManyVisible = true;
        try {
          FDM.Alerts().ShowInternNotification(FDM.GetMSG(KTVMsg::ListsFull), TooManyNoticeKind);
        } catch (...) {
          FLastTooManyVisible = false;
          throw;
        }
        FLastTooManyVisible = false;
      }
    }
    return false;
  }

  MarkSeen();
  // Below the limit: a full list met later shows its notice at once, also
  // within the same millisecond (a batch often fills the lists in one).
  FSession.SetLastTooMany(Tick - TooManyNoticeMs - 1);

  // The list answers where the row went (in a sorted table too).
  const int Index = AList.AddDataRow(std::move(AItem.Ad), dmCars, true);
  TKTVDataEntry* const Row = Index >= 0 ? AList.Items()[Index]->TagObject() : nullptr;

  // The ranking pool, keyed by the server's id (the ranking copy kept it).
  if (AItem.Ranking) {
    const IPriceRankingPoller* Ranking = FDM.PriceRanking();
    auto* Pool = FDM.TempVehicles();
    const int ServerID = AItem.Ranking->ID;
    if (Ranking && Ranking->FullMode() && Pool && !Pool->contains(ServerID))
      Pool->emplace(ServerID, std::move(AItem.Ranking));
    else AItem.Ranking.reset();
  }

  if (!Row || !Row->CarsData()) return true;
  TDataEntry& Listed = *Row->CarsData();

  if (AItem.Notify.DoAppNotify && FSession.EnableAppNotify())
    FDM.UMAPP_NOTIFY_ADD(std::make_unique<TKTVAppNotifyDataset>(Listed.AsKTVNotifyJSON(), Type));
  if (AItem.Notify.DoMailNotify && FSession.EnableMails())
    FDM.UMEMAIL_NOTIFY_ADD(FDM.OnlineServices().NewMailDataset(Listed));

  if (P.AutoloadPictures && !Listed.PicURL.isEmpty() && Listed.PicURL != QLatin1String("undefined"))
    StartPictureDownload(AList, Listed);

  PlayNewVehicleSound(Tick);

  if (P.ShowNotifications && (!P.DontShowDuringVisible || FDM.Shell().IsMinimized())) FDM.Alerts().ShowAlert(Listed);

  if (AItem.Notify.TempDoCall && FSession.DirectCallStatus()) FDM.Alerts().DirectCall(*Row);
  return true;
}

void TResultIntake::PlayNewVehicleSound(qint64 ATick) {
  if (ATick <= FSession.LastSound() + SoundGapMs) return;
  const TProperties& P = FDM.CurrentProperties();
  if (FSession.EnableSounds() && (P.SoundMode == smGeneral || P.SoundMode == smOnlyCars)) {
    if (P.UseDefaultSound) KTV::Media::PlaySound(DefaultSound, true);
    else if (!P.UserSoundFile.isEmpty() && QFileInfo(P.UserSoundFile).isFile())
      KTV::Media::PlaySound(P.UserSoundFile, false);
    else KTV::Media::PlaySound(DefaultSound, true);
  }
  // The window restarts whether or not a sound played.
  FSession.SetLastSound(ATick);
}

// ---------------------------------------------------------------------------
// Pictures

void TResultIntake::StartPictureDownload(TKTVDataListModel& AList, TDataEntry& AAd) {
  StartPictureDownload(AList, AAd.IntID, AAd.PicURL, false, FDM.IsDarkMode());
}

void TResultIntake::StartPictureDownload(TKTVDataListModel& AList, const QString& AIntID, const QString& AURL,
                                         bool AAddToCache, bool AIsDark) {
  IPictureFetcher* Fetcher = FDM.PictureFetcher();
  TKTVBGWorker* Pool = FDM.BackgroundWorker();
  if (AURL.isEmpty() || !Fetcher || !Pool || FPictureCancel->load()) return;
  // Taken here, on the main thread; the task gets copies.
  const QString URL = AURL;
  const QString IntID = AIntID;
  const bool Dark = AIsDark;
  const bool AddToCache = AAddToCache;
  const TKTVProxySetting Proxy = FDM.ProxySettings();
  // The task never touches the list: the reference travels in a holder and
  // is read on the main thread only.
  auto List = std::make_shared<const TListRef>(&AList);
  std::shared_ptr<std::atomic<bool>> Cancel = FPictureCancel;
  IIntakeHost* DM = &FDM;
  // The pool is freed before the fetcher and the inbox, and waits for this task.
  Pool->WorkerThread()->start([=] {
    if (Cancel->load()) return;
    QByteArray Bytes;
    try {
      Bytes = Fetcher->Fetch(URL, Dark, Proxy);
    } catch (const std::exception& E) {
      DM->AppException(E);
      return;
    }
    if (Cancel->load()) return;
    DM->PostToMain([DM, List, IntID, Bytes, AddToCache] {
      TKTVDataListModel* Target = List->get();
      if (!Target || Bytes.size() < MinPictureBytes) return;
      const int Index = Target->GetNodeByIntID(IntID);
      if (Index < 0) return;
      TKTVDataEntry* Row = Target->Items()[Index]->TagObject();
      TDataEntry* Ad = Row ? Row->CarsData() : nullptr;
      if (!Ad) return;
      Ad->Picture()->SetBytes(Bytes);
      Row->UpdatePicture();
      // The file name comes from the data server. The cache's own check
      // keeps a name inside the cache folder, but it files a name with a
      // folder in it under its last part ("../x" as "x"): such a listing id
      // is no file name at all, and its picture is not kept.
      const QString FileName = IntID + QStringLiteral(".dat");
      if (AddToCache && DM->FileCache() && !FileName.contains(QLatin1Char('/'))) {
        TMemoryStream Stream;
        Stream.SetBytes(Bytes);
        DM->FileCache()->AddToCache(FileName, Stream, 0);
      }
    });
  });
}

// ---------------------------------------------------------------------------
// Counts and the sale service

void TResultIntake::UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify> CountNotify) {
  AssertMainThread();
  // The record goes with CountNotify on every way out.
  if (!CountNotify || KTV::Process::ApplicationTerminated.load()) return;
  const TSearchEntryType Type = CountNotify->VehicleType;
  FStatistics.AddReply(Type, CountNotify->Count, CountNotify->Filtered);

  try {
    // New matches the dealer is looking at do not count.
    IShell& Shell = FDM.Shell();
    const bool Watched = Shell.CurrentTab() == tiVehicles && !Shell.IsMinimized() &&
                         FDM.ListModels().CarsActiveListToIndex(FDM.ListModels().CarsActiveList()) == int(Type);
    if (!Watched && FDM.VehicleCounterMenu()) FDM.VehicleCounterMenu()->IncV(Type, CountNotify->Filtered);
  } catch (const std::exception& E) {
    CodeSite.SendError(QStringLiteral("ResultIntake: badge not counted: %1").arg(QString::fromUtf8(E.what())));
    return;
  }

  const qint64 Tick = FDM.Clock().TickMs();
  if (Tick > FSession.LastCountUpdate() + CountRedrawGapMs && !KTV::Process::ApplicationTerminated.load()) {
    FDM.Shell().UpdateBadges();
    FDM.UpdateVehicleCounter();
    FSession.SetLastCountUpdate(Tick);
  }
}

void TResultIntake::UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry> DataEntry) {
  AssertMainThread();
  // An offer that is not taken goes with DataEntry.
  if (!DataEntry || KTV::Process::ApplicationTerminated.load() || DataEntry->CarLabel.isEmpty()) return;
  QHash<QString, QString>* Known = FDM.FlinkmarktList();
  if (!Known || Known->contains(DataEntry->IntID)) return;
  TKTVDataListModel* List = FDM.ListModels().List(lgFlinkmarkt, 0);
  if (!List) return;
  Known->insert(DataEntry->IntID, QString());
  List->AddDataEntry(std::move(DataEntry), dmCars, true);
}
