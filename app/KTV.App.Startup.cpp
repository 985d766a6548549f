#include "app/KTV.App.Startup.h"

#include "core/CodeSiteLogging.h"
#include "app/KTV.App.Browser.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.NotifyQueues.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Data.Properties.h"
#include "services/offers/KTV.Data.TOPOffers.h"
#include "components/base/KTV.DataList.Language.h"
#include "components/base/KTV.DataList.Model.h"
#include "storage/KTV.Database.Utils.h"
#include "app/KTV.GUI.Translation.h"
#include "engine/KTV.Threads.BackgroundWorker.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "core/KTV.VehicleTypes.h"
#include "app/uDMMain.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <exception>
#include <vector>

int DistanceToIndex(int AKilometres) {
  switch (AKilometres) {
    case 20: return 0;
    case 50: return 1;
    case 200: return 3;
    case 250: return 4;
    case 350: return 5;
    case 450: return 6;
    case 500: return 7;
    case 9000: return 8;
    default: return 2;
  }
}

namespace {

// The main window's lists as the translation's caption targets, over the
// data module's list models; the shell passes each to the list's views. A model hands out its caption set read-only, so each
// target is filled into a copy that goes to the list (SetTranslation) right
// after it was filled, and then into the list's views; the search-filter
// lists, whose views the translation leaves alone, get theirs in Finish.
class TShellCaptionForm final : public ITranslatableForm {
public:
  TShellCaptionForm(IShell& AShell, TListModels& ALists) : FShell(AShell), FLists(ALists) {}

  QString Name() const override { return QStringLiteral("Main"); }

  TMainCaptionTargets CaptionTargets() override {
    TMainCaptionTargets T;
    for (int I = 0; I < 8; ++I) {
      T.VehicleLists[size_t(I)] = Target(lgVehicles, I, true);
      T.ParkingLists[size_t(I)] = Target(lgParking, I, true);
      T.SearchFilterLists[size_t(I)] = Target(lgMasks, I, false);
    }
    T.Flinkmarkt = Target(lgFlinkmarkt, 0, true);
    T.RankedCars = Target(lgRankedCars, 0, true);
    T.TopOffers = Target(lgTopOffers, 0, true);
    T.ParallSearchData = Target(lgParallSearch, 0, true);
    return T;
  }

  void Finish() {
    for (const auto& [List, Captions] : FCaptionsOnly)
      if (List) List->SetTranslation(*Captions);
  }

private:
  TListCaptionTarget Target(TListGroup AGroup, int AIndex, bool AViews) {
    TKTVDataListModel* List = FLists.List(AGroup, AIndex);
    if (!List) return {};
    auto& Captions = FCopies.emplace_back(std::make_unique<TKTVDataListLanguage>());
    *Captions = List->Translation();
    TKTVDataListLanguage* Copy = Captions.get();
    if (!AViews) {
      FCaptionsOnly.emplace_back(List, Copy);
      return {Copy, {}};
    }
    IShell* Shell = &FShell;
    return {Copy, [Shell, List, Copy, AGroup, AIndex] {
              List->SetTranslation(*Copy);
              Shell->UpdateListTranslation(AGroup, AIndex);
            }};
  }

  IShell& FShell;
  TListModels& FLists;
  std::vector<std::unique_ptr<TKTVDataListLanguage>> FCopies;
  std::vector<std::pair<QPointer<TKTVDataListModel>, TKTVDataListLanguage*>> FCaptionsOnly;
};

// One run of RunSliced: its turns hold it alive; it goes with its last turn
// or with the owner (whose timers then never fire).
struct TSliceRun : std::enable_shared_from_this<TSliceRun> {
  std::function<bool()> One;
  std::function<void()> End;
  qint64 SliceNs = 0;
  QPointer<QObject> Owner;

  void Turn() {
    if (!Owner) return;
    QElapsedTimer Clock;
    Clock.start();
    bool More = true;
    do More = One();
    while (More && Clock.nsecsElapsed() < SliceNs);
    if (!More) {
      End();
      return;
    }
    QTimer::singleShot(0, Owner.data(), [Self = shared_from_this()] { Self->Turn(); });
  }
};

// Runs AOne (true: more to do) until it answers false, at most ASliceMs per
// turn of the event loop, then AEnd; nothing more once AOwner has gone.
void RunSliced(QObject* AOwner, int ASliceMs, std::function<bool()> AOne, std::function<void()> AEnd) {
  auto Run = std::make_shared<TSliceRun>();
  Run->One = std::move(AOne);
  Run->End = std::move(AEnd);
  Run->SliceNs = qint64(ASliceMs) * 1000000;
  Run->Owner = AOwner;
  Run->Turn();
}

void LogAddError(const char* AWhat, int AIndex, const QString& AError) {
  CodeSite.SendError(QStringLiteral("Start-up: %1 %2 skipped: %3").arg(QLatin1String(AWhat)).arg(AIndex).arg(AError));
}

// Runs AAdd; an error is logged with the record's position and the record skipped.
template <typename F>
void AddGuarded(const char* AWhat, int AIndex, F&& AAdd) {
  try {
    AAdd();
  } catch (const std::exception& E) {
    LogAddError(AWhat, AIndex, QString::fromUtf8(E.what()));
  } catch (...) {
    LogAddError(AWhat, AIndex, QStringLiteral("unknown error"));
  }
}

// A step that fills the list at (AGroup, AType) from what ARead reads (an
// owning list of records of AType): from the last record read to the first,
// each through AAdd (a copy into the list), inside one list update, in
// slices; an error for one record is logged and the record skipped. The
// records read go with the step.
template <typename TRead, typename FRead, typename FAdd>
TStepSequence::TStep FillStep(TDMMain& ADM, QObject* AOwner, int ASliceMs, TListGroup AGroup, TSearchEntryType AType,
                              const char* AWhat, FRead ARead, FAdd AAdd) {
  QPointer<QObject> Owner(AOwner);
  return [&ADM, Owner, ASliceMs, AGroup, AType, AWhat, ARead, AAdd](const TStepSequence::TDone& ADone) {
    QPointer<TKTVDataListModel> List = ADM.ListModels().List(AGroup, int(AType));
    TDBHandling* DB = ADM.DBHandling();
    if (!List || !DB) {
      ADone();
      return;
    }
    auto Read = std::make_shared<TRead>();
    if (!ARead(*DB, *Read))
      CodeSite.SendError(QStringLiteral("Start-up: the %1 rows of type %2 could not be read").arg(QLatin1String(AWhat)).arg(int(AType)));
    auto Next = std::make_shared<int>(Read->Count() - 1);
    List->BeginUpdate();
    RunSliced(
        Owner.data(), ASliceMs,
        [List, Read, Next, AWhat, AAdd] {
          if (!List || *Next < 0) return false;
          const int I = (*Next)--;
          AddGuarded(AWhat, I, [&] { AAdd(*List, *Read->Items(I)); });
          return *Next >= 0;
        },
        [List, Read, ADone] {
          if (List) List->EndUpdate();
          Read->Clear();
          ADone();
        });
  };
}

}  // namespace

TStartupRoutine::TStartupRoutine(TDMMain& ADM, QObject* AParent) : QObject(AParent), FDM(ADM) {}

TStartupRoutine::~TStartupRoutine() = default;

void TStartupRoutine::DoInitCreate(const QString& AUser, const QString& /*APassword*/) {
  AssertMainThread();
  IShell& Shell = FDM.Shell();
  Shell.UnlockWindow();
  if (fAlreadyShowed) return;
  FTmpUsername = AUser;
  TranslateLists();
  Shell.SetVersionLabel(FDM.GetMSG(KTVMsg::VersionCaption) + QLatin1Char('\n') + KTV::Process::GetLocalVersion(false));

  const TProperties& P = FDM.CurrentProperties();
  TListModels& Lists = FDM.ListModels();
  const auto TableView = [&Shell, &Lists](TListGroup AGroup) {
    for (int I = 0; I < ListGroupSize(AGroup); ++I)
      if (TKTVDataListModel* List = Lists.List(AGroup, I)) List->SetViewMode(vmKTVTable);
    Shell.HideCardViewParts(AGroup);
  };
  if (P.CarsDefaultView == 1) TableView(lgVehicles);
  if (P.ParkingDefaultView == 1) TableView(lgParking);
  for (const TListGroup Group : {lgVehicles, lgParking, lgParallSearch})
    for (int I = 0; I < ListGroupSize(Group); ++I)
      if (TKTVDataListModel* List = Lists.List(Group, I)) List->EnableHotKeys = P.EnableHotKeys;

  // The poller follows the filters the pane shows. The price box's stored
  // entry gives the poller its band through the one table of both.
  Shell.SetTopOffersFilters(DistanceToIndex(P.TOPOffersDistance), P.TOPOffersType, P.TOPOffersPriceType);
  if (ITopOffersPoller* Offers = FDM.TOPOffers()) {
    Offers->SetDistance(P.TOPOffersDistance);
    Offers->SetOfferorType(TOfferors(P.TOPOffersType));
    Offers->SetPriceRangeType(PriceBandOfBoxEntry(P.TOPOffersPriceType));
  }

  if (ScheduleRunStartup) QTimer::singleShot(StartDelayMs, this, [this] { RunStartup(); });
  fAlreadyShowed = true;
}

void TStartupRoutine::TranslateLists() {
  TTranslationHandling* Translation = FDM.TranslationHandling();
  if (!Translation) return;
  TShellCaptionForm Form(FDM.Shell(), FDM.ListModels());
  Translation->TranslateForm(Form);
  Form.Finish();
}

void TStartupRoutine::RunStartup() {
  AssertMainThread();
  if (FSeq || FAborted) return;
  Build();
  FSeq->Start();
}

void TStartupRoutine::Abort() {
  AssertMainThread();
  FAborted = true;
  if (!Running()) return;
  FSeq->Abort();
  FDM.Shell().CloseProgress();
  CodeSite.Send(QStringLiteral("Start-up: given up for the close after \"%1\"").arg(FSeq->Trace().value(FSeq->Trace().size() - 1)));
}

void TStartupRoutine::Progress(const QString& AName, int APercent, int AMessage) {
  FSeq->AddNow(AName, [this, APercent, AMessage] { FDM.Shell().ShowProgress(APercent, FDM.GetMSG(AMessage)); });
}

void TStartupRoutine::Build() {
  FSeq = std::make_unique<TStepSequence>(this);
  TStepSequence& S = *FSeq;
  IShell& Shell = FDM.Shell();

  S.AddNow(QStringLiteral("close sheets"), [&Shell] {
    Shell.CloseAllSheets();
    if (IBrowserView* Browser = Shell.Browser()) Browser->SetShown(false);
  });
  Progress(QStringLiteral("progress sheet"), 1, KTVMsg::StartupCleanup);
  S.AddWait(QStringLiteral("wait"), SheetWaitMs);
  S.AddNow(QStringLiteral("report user"), [this] {
    // Fire and forget: the reports answer nobody.
    IAccountServer* Server = FDM.ServerHandling();
    if (FTmpUsername.isEmpty() || !Server) return;
    Server->SetUserVersion(FTmpUsername, KTV::Process::GetLocalVersion(false));
    Server->SetUserLang(FTmpUsername, FDM.CurrentProperties().SelectedLanguage);
  });
  Progress(QStringLiteral("progress clean-up"), 15, KTVMsg::StartupCleanup);
  AddCleanupStep();
  Progress(QStringLiteral("progress searches"), 1, KTVMsg::StartupSearches);
  AddMaskListSteps();
  Progress(QStringLiteral("progress parking"), 45, KTVMsg::StartupParking);
  S.AddNow(QStringLiteral("tempdata"), [this] {
    TPropertiesHandling* Store = FDM.PropertiesHandling();
    TTempData Temp;
    if (!Store || !Store->GetTempData(Temp) || !Temp.TempData) return;
    Temp.TempData = false;
    if (!Store->SetTempData(Temp)) CodeSite.SendError(QStringLiteral("Start-up: [tempdata] not written: %1").arg(Store->LastError()));
    if (TDBHandling* DB = FDM.DBHandling()) DB->ResetParking();
  });
  AddParkingListSteps();
  Progress(QStringLiteral("progress settings"), 70, KTVMsg::StartupSettings);
  Progress(QStringLiteral("progress server"), 85, KTVMsg::StartupServer);
  S.AddNow(QStringLiteral("server address"), [this] {
    TServerData Data;
    FDM.GetServerData(Data);
    FDM.Session().SetKTVServer(Data.Server);
  });
  Progress(QStringLiteral("progress done"), 100, KTVMsg::StartupDone);
  S.AddNow(QStringLiteral("close progress"), [&Shell] { Shell.CloseProgress(); });
  AddSwitchSteps();
  S.AddNow(QStringLiteral("overview"), [&Shell] { Shell.WelcomeClick(); });
  // Last: no result arrives before the lists are complete.
  S.AddNow(QStringLiteral("start stream"), [this] { FDM.Stream().Start(smAll); });
  S.AddNow(QStringLiteral("update check"), [this] {
    if (IUpdateHandler* Update = FDM.UpdateHandler()) Update->DoCheck();
  });
}

void TStartupRoutine::AddCleanupStep() {
  FSeq->Add(QStringLiteral("clean-up"), [this](const TStepSequence::TDone& ADone) {
    TKTVBGWorker* Worker = FDM.BackgroundWorker();
    TDBHandling* Main = FDM.DBHandling();
    if (!Worker || !Main || !Main->Connected()) {
      ADone();
      return;
    }
    // The clean-up opens a connection of its own on the background pool
    // (the deletes and VACUUM take seconds on a large file); the sequence
    // goes on when it has reported back. The result stream does not run
    // yet, and the main thread does not write meanwhile.
    const QString File = Main->DBPath();
    const TDateTime Now = FDM.Clock().Now();
    TDMMain* DM = &FDM;
    auto Report = std::make_shared<TStepSequence::TDone>(ADone);
    Worker->WorkerThread()->start([DM, File, Now, Report] {
      DM->RunGuarded([&] {
        TDBContext Context;
        Context.Clock = [Now] { return Now; };
        TDBHandling Own(File, false, TDBHandling::MainDBOptions(), std::move(Context));
        TDBClean().Start(Own);
      });
      // The pool is freed first at shut-down and waits for this task, so
      // the inbox is still there.
      if (!DM->PostToMain([Report] { (*Report)(); }))
        CodeSite.SendError(QStringLiteral("Start-up: the clean-up's end could not be reported"));
    });
  });
}

void TStartupRoutine::AddMaskListSteps() {
  ForEachVehicleType([this](auto ATraits) {
    using T = decltype(ATraits);
    // All searches, active or not, in the reverse of the database's order.
    FSeq->Add(QStringLiteral("mask list %1").arg(QLatin1String(T::EnumName)),
              FillStep<typename T::TSearchList>(
                  FDM, this, SliceMs, lgMasks, T::Type, "search",
                  [](TDBHandling& ADB, typename T::TSearchList& ARead) { return ADB.GetSearchEntries(ARead, false); },
                  [](TKTVDataListModel& AList, typename T::TSearch& AEntry) {
                    auto Copy = std::make_unique<typename T::TSearch>();
                    Copy->Assign(&AEntry);
                    AList.AddSearchEntry(std::move(Copy));
                  }));
  });
}

void TStartupRoutine::AddParkingListSteps() {
  ForEachVehicleType([this](auto ATraits) {
    using T = decltype(ATraits);
    const QString Name = QLatin1String(T::EnumName);
    // Every parked row, newest first; each added at the top, so the list
    // shows the newest first. A listing parked more than once by earlier
    // versions is made one row first, so the list shows it once.
    FSeq->Add(QStringLiteral("parking list %1").arg(Name),
              FillStep<typename T::TDataList>(
                  FDM, this, SliceMs, lgParking, T::Type, "parked vehicle",
                  [](TDBHandling& ADB, typename T::TDataList& ARead) {
                    ADB.MergeParkedDuplicates(T::Type);
                    return ADB.GetParkingEntries(ARead, -1, QString(), QStringLiteral("0"));
                  },
                  [](TKTVDataListModel& AList, typename T::TData& AEntry) {
                    auto Copy = std::make_unique<typename T::TData>();
                    Copy->Assign(&AEntry);
                    AList.AddDataEntry(std::move(Copy), dmCars, true);
                  }));
    FSeq->AddNow(QStringLiteral("parking pictures %1").arg(Name),
                 [this] { FDM.ReloadParkingImages(FDM.ListModels().List(lgParking, int(T::Type))); });
  });
}

void TStartupRoutine::AddSwitchSteps() {
  // Each switch is set to the opposite of its setting and then toggled:
  // the toggle flips it back, shows its icon and stores the (unchanged)
  // setting.
  const struct {
    const char* Name;
    TNotifySwitch Switch;
  } Switches[] = {{"direct call", nsDirectCall}, {"e-mail", nsEMail}, {"push", nsAppNotify}, {"sounds", nsSounds}};
  for (const auto& Entry : Switches) {
    const TNotifySwitch Switch = Entry.Switch;
    FSeq->AddNow(QLatin1String(Entry.Name), [this, Switch] {
      const TProperties& P = FDM.CurrentProperties();
      switch (Switch) {
        case nsDirectCall: FDM.Session().SetDirectCallStatus(!P.DirectCallActive); break;
        case nsEMail:
          // Without a receiver e-mail stays off; icon and setting stay.
          if (P.MailNotifyReciever.isEmpty()) {
            FDM.NotifyQueues()->SetMailStatus(false);
            return;
          }
          FDM.NotifyQueues()->SetMailStatus(!P.MailNotifyActive);
          break;
        case nsAppNotify: FDM.NotifyQueues()->SetAppNotifyStatus(!P.AppNotifyActive); break;
        case nsSounds: FDM.Session().SetSoundsStatus(!P.SoundsActive); break;
      }
      FDM.NotifyQueues()->ToggleNotifySwitch(Switch);
    });
  }
}
