#pragma once

// Named steps run one after another on the main thread. A step gets a
// "done" callback and calls it at once or later (from a timer, a completion
// callback or a task that reports through the inbox); the next step then
// starts on a later turn of the event loop, so the window paints between
// steps. No step waits inside the event loop, sleeps or processes events.
//
// The names of the steps that ran are kept in Trace() for the callers that
// want to check the order.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TStepSequence final : public QObject {
public:
  // Ends the running step; calling it a second time, or after Abort, does nothing.
  using TDone = std::function<void()>;
  using TStep = std::function<void(const TDone& ADone)>;

  explicit TStepSequence(QObject* AParent = nullptr);

  // A step that finishes when it calls ADone.
  TStepSequence& Add(const QString& AName, TStep AStep);
  // A step that finishes as soon as AWork returns.
  TStepSequence& AddNow(const QString& AName, std::function<void()> AWork);
  // A step that waits AMs milliseconds on a single-shot timer.
  TStepSequence& AddWait(const QString& AName, int AMs);

  // Called once when the last step is done (not after Abort).
  void SetOnFinished(std::function<void()> AOnFinished) { FOnFinished = std::move(AOnFinished); }

  // Starts the first step on the next turn of the event loop.
  void Start();
  // Stops after the running step: its done callback is ignored, no later
  // step runs and the finish callback is not called.
  void Abort();

  bool Running() const { return FRunning; }
  bool Finished() const { return FFinished; }
  // The names of the steps started so far, in order.
  const QStringList& Trace() const { return FTrace; }

private:
  struct TEntry {
    QString Name;
    TStep Step;
  };
  void RunNext();

  std::vector<TEntry> FSteps;
  size_t FNext = 0;
  unsigned FGeneration = 0;  // bumped per step and by Abort: stale done calls are ignored
  bool FRunning = false;
  bool FFinished = false;
  QStringList FTrace;
  std::function<void()> FOnFinished;
};
