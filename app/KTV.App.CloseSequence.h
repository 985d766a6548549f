#pragma once

// What closing the main window does before the window goes: ask (unless the
// close is forced), stop the e-mail timer, report the marketplace counts to
// the account server (waiting for the answer at most ReportWaitMs), give up
// the picture downloads and the parking check and wait for the background
// pool's running tasks, ask the result stream to stop (without waiting for
// its threads: the data module collects them at its end, within a bound),
// and back the database up once a day (not on a forced close). The close at
// the session's end (TDMMain::CloseWithoutQuestion) asks nothing and backs
// up as the asked one does. Every wait is a timer or a callback of
// a TStepSequence, so the window keeps painting; the window closes for real
// when the sequence calls ACloseWindow.

#include "services/app/KTV.App.DBBackup.h"
#include "app/KTV.App.StepSequence.h"

#include <QObject>

#include <functional>
#include <memory>

class TDMMain;

class TCloseSequence final : public QObject {
public:
  // ACloseWindow closes the window for real (CloseQuery answers true from then on).
  TCloseSequence(TDMMain& ADM, std::function<void()> ACloseWindow, QObject* AParent = nullptr);
  ~TCloseSequence() override;

  // The window's close request: true when the window may close now (the
  // sequence has ended), false when it is refused. The first refused request
  // starts the sequence; a request while it runs is refused and ignored.
  bool CloseQuery();

  bool Running() const { return FSeq && FSeq->Running(); }
  bool Finished() const { return FFinished; }
  // The names of the steps of the last run, in order.
  QStringList Trace() const { return FSeq ? FSeq->Trace() : QStringList(); }
  // Whether the account server's answer came before the wait ran out.
  bool ReportAnswered() const { return FReportAnswered; }

  // Bounds, in milliseconds (tests shorten the fixed waits).
  int ConfirmWaitMs = 500;
  int StopWaitMs = 500;
  int ReportWaitMs = 2000;
  // How long the sequence waits at most for the background pool's tasks.
  int PoolWaitMs = 10000;

  // Called once the close is decided (after "Yes", or at once when forced),
  // before anything is stopped: the window gives up a start-up still running.
  std::function<void()> OnLeaving;

private:
  void Build();

  TDMMain& FDM;
  std::function<void()> FCloseWindow;
  std::unique_ptr<TStepSequence> FSeq;
  std::unique_ptr<TDBBackup> FBackup;
  bool FFinished = false;
  bool FReportAnswered = false;
};
