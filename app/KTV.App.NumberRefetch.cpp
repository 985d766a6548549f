/*
 * Starts the re-read of one ad as a job and passes the numbers that come back to the data module's
 * alerts handling. StartRefetch picks the marketplace class and how its job is started; whatever
 * keeps a job from starting ends in NotLoadedLater. LiveModule is asked again at every stage,
 * because the data module may begin its shut-down between a start and its answer.
 */
#include "app/KTV.App.NumberRefetch.h"

#include "core/CodeSiteLogging.h"
#include "app/KTV.App.OnlineServicesApp.h"
#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "services/KTV.Services.Jobs.h"
#include "app/KTV.App.Alerts.h"
#include "app/KTV.App.WindowContext.h"

#include <QMetaObject>
#include <QPointer>

namespace {

// The data module while it takes reports: not during its shut-down.
IWindowContext* LiveModule() {
  IWindowContext* const Module = WindowContext();
  return Module && !Module->Terminating() ? Module : nullptr;
}

// AFn, run only while the data module takes reports.
std::function<void()> WhileLive(std::function<void()> AFn) {
  // An empty function stays empty, so that tests such as "if (OnNotLoaded)" still work; a wrapper
  // around it would always test true. The live check happens when the result is called, not when
  // it is wrapped.
  if (!AFn) return {};
  return [AFn = std::move(AFn)] {
    if (LiveModule()) AFn();
  };
}

void LogFailure(TRefetchKind AKind, const QString& AWhat) {
  CodeSite.SendError(QStringLiteral("Re-read (%1): %2").arg(RefetchKindName(AKind), AWhat));
}

}  // namespace

void TNumberRefetchApp::NotLoadedLater(std::function<void()> AOnNotLoaded) {
  if (!AOnNotLoaded) return;
  // The queued call has FContext as its receiver, so Qt discards it if that object is destroyed
  // first. The caller has returned to the event loop before the report runs.
  QMetaObject::invokeMethod(&FContext, WhileLive(std::move(AOnNotLoaded)), Qt::QueuedConnection);
}

void TNumberRefetchApp::StartRefetch(TRefetchKind AKind, std::unique_ptr<TDataEntry> AEntry, bool AIsDirectCall,
                                     std::function<void()> AOnNotLoaded) {
  IWindowContext* const Module = LiveModule();
  TServiceJobs* const Jobs = Module ? Module->ServiceJobs() : nullptr;
  // With a live module but no jobs or no entry, the report does arrive. With no live module it is
  // queued too, but WhileLive normally swallows it.
  if (!Jobs || !AEntry) {
    NotLoadedLater(std::move(AOnNotLoaded));
    return;
  }
  // AOnNotLoaded is copied, not moved, because the last line of this method still needs it when
  // nothing was started.
  const std::function<void()> OnNotLoaded = WhileLive(AOnNotLoaded);
  bool Started = false;
  try {
    switch (AKind) {
      case TRefetchKind::rkAutoScout24:
      case TRefetchKind::rkQuoka: {
        // Made here: they read the current settings.
        std::shared_ptr<TReloadDataset> Reread;
        // Start captures the concrete object by shared_ptr, which keeps it alive after this method
        // returns; Reread is only the common handle for setting the callback.
        std::function<void(const TJobToken&)> Start;
        if (AKind == TRefetchKind::rkAutoScout24) {
          auto AS = std::make_shared<TASReloadDataset>(*Jobs, *this, *AEntry, true, AIsDirectCall);
          Start = [AS](const TJobToken& AToken) { AS->Start(&AToken); };
          Reread = AS;
        } else {
          auto Q = std::make_shared<TQReloadDataset>(*Jobs, *this, *AEntry, true, AIsDirectCall);
          Start = [Q](const TJobToken& AToken) { Q->Start(&AToken); };
          Reread = Q;
        }
        // The callback must be set before Run, since a worker may begin the job at once.
        Reread->SetOnDidntLoad(OnNotLoaded);
        Started = Jobs->Run(jpDefault, std::move(Start));
        break;
      }
      case TRefetchKind::rkMobile: {
        // Shared ownership keeps the lambda copyable, as std::function requires, and keeps the
        // entry alive until the job has used it.
        std::shared_ptr<TDataEntry> Entry(std::move(AEntry));
        // QPointer turns null when the context is destroyed, so the job does not hold a dangling
        // pointer.
        const QPointer<QObject> Context(&FContext);
        Started =
            Jobs->Run(jpDefault, [this, Jobs, Context, Entry, AIsDirectCall, OnNotLoaded](const TJobToken& AToken) {
              // Made in the job: the stored settings are read from disk. The
              // context it reads cannot go while a job of the data module runs.
              std::unique_ptr<TMobileReloadDataset> Reread;
              // The outer try covers only the queuing of this job. By the time this code runs
              // Started may already be true, so a failure in here has to be reported from here,
              // and through RunOnMain because the job is on a worker.
              try {
                Reread = std::make_unique<TMobileReloadDataset>(*Jobs, *this, *Entry, AIsDirectCall);
              } catch (const std::exception& E) {
                LogFailure(TRefetchKind::rkMobile, QString::fromUtf8(E.what()));
                if (OnNotLoaded) Jobs->RunOnMain(Context, OnNotLoaded);
                return;
              }
              Reread->SetOnDidntLoad(OnNotLoaded);
              Reread->Start(&AToken);
            });
        break;
      }
      case TRefetchKind::rkWebMobil24: {
        // An entry of another type gives null; the break then leaves Started false and the
        // not-loaded report follows below.
        auto* const Car = dynamic_cast<TKFZDataEntry*>(AEntry.get());
        if (!Car) {
          LogFailure(AKind, QStringLiteral("only car ads are read again"));
          break;
        }
        TWebMobil24ReloadDataset Reread(*Jobs, *this, *Car, true, AIsDirectCall);
        Reread.SetOnDidntLoad(OnNotLoaded);
        Started = Reread.Start();
        break;
      }
    }
  } catch (const std::exception& E) {
    // Started is assigned last in each case, so an exception leaves it false and the report below
    // still goes out.
    LogFailure(AKind, QString::fromUtf8(E.what()));
  }
  // The unwrapped callback is passed, as NotLoadedLater adds the live check itself.
  if (!Started) NotLoadedLater(AOnNotLoaded);
}

void TNumberRefetchApp::UMNUMBER_RELOADED(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify,
                                          const QString& AData) {
  // If no live module is left, the notification is dropped and freed with its unique_ptr.
  if (IWindowContext* const Module = LiveModule()) Module->AlertsHandling().UMNUMBER_RELOADED(std::move(AThreadNotify), AData);
}

void TNumberRefetchApp::UMNUMBER_RELOADED_DIRECTCALL(std::unique_ptr<TNumberReloadThreadNotify> AThreadNotify,
                                                     const QString& AData) {
  if (IWindowContext* const Module = LiveModule())
    Module->AlertsHandling().UMNUMBER_RELOADED_DIRECTCALL(std::move(AThreadNotify), AData);
}

void TOnlineServicesApp::StartRefetch(TRefetchKind AKind, std::unique_ptr<TDataEntry> AEntry, bool AIsDirectCall,
                                      std::function<void()> AOnNotLoaded) {
  FNumberRefetch.StartRefetch(AKind, std::move(AEntry), AIsDirectCall, std::move(AOnNotLoaded));
}
