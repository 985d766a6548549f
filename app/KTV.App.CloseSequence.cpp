#include "app/KTV.App.CloseSequence.h"

#include "core/CodeSiteLogging.h"
#include "masks/KTV.App.Messages.h"
#include "app/KTV.App.NotifyQueues.h"
#include "engine/KTV.Data.Handling.h"
#include "storage/KTV.Data.Properties.h"
#include "engine/KTV.Statistics.Platforms.h"
#include "engine/KTV.Threads.BackgroundWorker.h"
#include "app/uDMMain.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

TCloseSequence::TCloseSequence(TDMMain& ADM, std::function<void()> ACloseWindow, QObject* AParent)
    : QObject(AParent), FDM(ADM), FCloseWindow(std::move(ACloseWindow)) {}

TCloseSequence::~TCloseSequence() = default;

bool TCloseSequence::CloseQuery() {
  if (FFinished) return true;
  if (Running()) return false;
  Build();
  FSeq->Start();
  return false;
}

void TCloseSequence::Build() {
  FSeq = std::make_unique<TStepSequence>(this);
  FReportAnswered = false;
  const bool Forced = FDM.ForcedClose();
  // The session's end (CloseWithoutQuestion) asks nothing but makes the backup.
  const bool Ask = !Forced && !FDM.ClosingWithoutQuestion();
  TStepSequence& S = *FSeq;

  if (Ask) {
    S.Add(QStringLiteral("confirm"), [this](const TStepSequence::TDone& ADone) {
      IDialogs* Dialogs = FDM.Dialogs();
      if (!Dialogs) {  // no way to ask: the window stays
        FSeq->Abort();
        return;
      }
      QPointer<TCloseSequence> Self(this);
      Dialogs->Show(TDialogKind::Confirmation, FDM.GetMSG(KTVMsg::CloseProgram), TDialogButton::Yes | TDialogButton::No,
                    [Self, ADone](TDialogButton AAnswer) {
                      if (!Self) return;
                      if (AAnswer == TDialogButton::Yes) ADone();
                      else Self->FSeq->Abort();  // No: nothing changed, the window stays
                    });
    });
    S.AddWait(QStringLiteral("wait"), ConfirmWaitMs);
  }
  S.AddNow(QStringLiteral("mail timer"), [this] {
    if (OnLeaving) OnLeaving();
    if (TNotifyQueues* Queues = FDM.NotifyQueues()) Queues->tmrMailNotify().stop();
  });
  S.Add(QStringLiteral("report counts"), [this](const TStepSequence::TDone& ADone) {
    IAccountServer* Server = FDM.ServerHandling();
    TPlatformStatHandling* Stat = FDM.PlatformStatCounter();
    if (!Server || !Stat) {
      ADone();
      return;
    }
    // The answer, or the bound, whichever comes first.
    QPointer<TCloseSequence> Self(this);
    auto Settled = std::make_shared<bool>(false);
    Server->SetUserPlatformsCount(FDM.Session().TUsername(), Stat->AsString(), [Self, ADone, Settled] {
      if (*Settled) return;
      *Settled = true;
      if (Self) Self->FReportAnswered = true;
      ADone();
    });
    QTimer::singleShot(ReportWaitMs, this, [ADone, Settled] {
      if (*Settled) return;
      *Settled = true;
      ADone();
    });
  });
  S.AddWait(QStringLiteral("wait"), StopWaitMs);
  S.Add(QStringLiteral("pictures"), [this](const TStepSequence::TDone& ADone) {
    // The picture tasks give up; the rows they would fill go with the
    // window, so the window waits until no task of the pool runs any more.
    FDM.CancelPictureDownloads();
    // The parking check's re-checks run on the pool too: they give up, a
    // request in flight is aborted.
    FDM.CancelParkingCheck();
    TKTVBGWorker* Worker = FDM.BackgroundWorker();
    if (!Worker) {
      ADone();
      return;
    }
    auto Since = std::make_shared<QElapsedTimer>();
    Since->start();
    auto Poll = std::make_shared<std::function<void()>>();
    QPointer<TCloseSequence> Self(this);
    *Poll = [Self, Worker, ADone, Since, Poll] {
      if (!Self) return;
      if (Worker->WorkerThread()->activeThreadCount() == 0 || Since->elapsed() >= Self->PoolWaitMs) {
        if (Since->elapsed() >= Self->PoolWaitMs) CodeSite.SendError(QStringLiteral("Close: background tasks still run"));
        const TStepSequence::TDone Done = ADone;  // the closure goes with the next line
        *Poll = nullptr;                          // breaks the cycle
        Done();
        return;
      }
      QTimer::singleShot(10, Self.data(), [Poll] {
        if (*Poll) (*Poll)();
      });
    };
    (*Poll)();
  });
  S.AddNow(QStringLiteral("stop stream"), [this] { FDM.Stream().Stop(smAll); });
  if (!Forced) {
    S.Add(QStringLiteral("backup"), [this](const TStepSequence::TDone& ADone) {
      TProperties& Props = FDM.CurrentPropertiesRef();
      TDBHandling* DB = FDM.DBHandling();
      if (!DB || !BackupDue(BackupClockSeconds(FDM.Clock()), Props.LastBackup)) {
        ADone();
        return;
      }
      FBackup = std::make_unique<TDBBackup>(this);
      QPointer<TCloseSequence> Self(this);
      const bool Started = MakeDBBackup(*FBackup, *DB, FDM.Clock(), Props.LastBackup, [Self, ADone](bool AOk) {
        if (Self && AOk && Self->FDM.PropertiesHandling())
          Self->FDM.PropertiesHandling()->SetProperties(Self->FDM.CurrentPropertiesRef());
        ADone();
      });
      if (!Started) ADone();
    });
  }
  S.SetOnFinished([this] {
    FFinished = true;
    // What reaches the data module from here on would go with the window.
    FDM.SetTerminating();
    if (FCloseWindow) FCloseWindow();
  });
}
