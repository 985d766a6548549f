#pragma once

// The start-up after sign-in. DoInitCreate unlocks and configures the
// window; 500 ms later RunStartup, behind the progress sheet, cleans the
// database up, fills the search-filter and parking lists from the database,
// reads the data-server address, restores the four notification switches,
// shows the overview and starts the result stream and the update check. It
// runs once per program run; a later sign-in only unlocks the window.
//
// RunStartup is a TStepSequence on the main thread: the clean-up runs on
// the background pool with a database connection of its own and the
// sequence goes on when it reports back; the lists fill in slices of at
// most SliceMs per turn of the event loop. Nothing waits inside the event
// loop, sleeps or touches the floating-point environment, so the window
// paints throughout and rounds half to even like every other thread.
//
// Everything goes through the data module and its shell (the main window,
// or the tests' fake). Main thread only.

#include "app/KTV.App.StepSequence.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDMMain;

// The item of the top-offers distance box ("20 km", "50 km", "100 km",
// "200 km", "250 km", "350 km", "450 km", "500 km", "über 500 km") for the
// stored kilometres; a value not in the list selects "100 km".
int DistanceToIndex(int AKilometres);

class TStartupRoutine final : public QObject {
public:
  explicit TStartupRoutine(TDMMain& ADM, QObject* AParent = nullptr);
  ~TStartupRoutine() override;

  // The sign-in is through (the data module's LoginOk, with the settings
  // read again): the window unlocked; the first time also the lists
  // translated and configured, the version label and the top-offers
  // filters set, and RunStartup scheduled StartDelayMs later. The password
  // stays with the data module.
  void DoInitCreate(const QString& AUser, const QString& APassword);
  // Starts the second half (once; later calls do nothing, and so does a
  // call after Abort).
  void RunStartup();
  // The program is closing: no step after the running one starts (so the
  // stream is not started behind the close sequence's back) and the
  // progress sheet goes. Lists that are filling finish their fill.
  void Abort();
  bool Aborted() const { return FAborted; }

  bool AlreadyShowed() const { return fAlreadyShowed; }
  // The user name of the first sign-in (the account reports).
  const QString& TmpUsername() const { return FTmpUsername; }
  bool Running() const { return FSeq && FSeq->Running(); }
  bool Finished() const { return FSeq && FSeq->Finished(); }
  // The names of RunStartup's steps started so far, in order.
  QStringList Trace() const { return FSeq ? FSeq->Trace() : QStringList(); }

  // Bounds, in milliseconds (tests shorten the fixed waits).
  int StartDelayMs = 500;
  int SheetWaitMs = 500;
  // The longest stretch of list filling per turn of the event loop.
  int SliceMs = 8;
  // False: DoInitCreate does not schedule RunStartup (a window that only
  // needs to be signed in, without the start-up's work).
  bool ScheduleRunStartup = true;

private:
  void Build();
  void TranslateLists();
  void AddCleanupStep();
  void AddMaskListSteps();
  void AddParkingListSteps();
  void AddSwitchSteps();
  void Progress(const QString& AName, int APercent, int AMessage);

  TDMMain& FDM;
  QString FTmpUsername;
  bool fAlreadyShowed = false;
  bool FAborted = false;
  std::unique_ptr<TStepSequence> FSeq;
};
