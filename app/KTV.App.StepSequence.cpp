/*
 * Start, RunNext and the done callback form a loop through zero-delay timers: each step's callback
 * queues the RunNext that starts its successor, and the RunNext that finds no step left reports
 * the finish. FGeneration ties each queued call to the step it was made for, so bumping it is
 * enough for Abort to cut the chain.
 */
#include "app/KTV.App.StepSequence.h"

#include <QTimer>

TStepSequence::TStepSequence(QObject* AParent) : QObject(AParent) {}

TStepSequence& TStepSequence::Add(const QString& AName, TStep AStep) {
  FSteps.push_back({AName, std::move(AStep)});
  return *this;
}

TStepSequence& TStepSequence::AddNow(const QString& AName, std::function<void()> AWork) {
  return Add(AName, [Work = std::move(AWork)](const TDone& ADone) {
    Work();
    ADone();
  });
}

TStepSequence& TStepSequence::AddWait(const QString& AName, int AMs) {
  return Add(AName, [this, AMs](const TDone& ADone) { QTimer::singleShot(AMs, this, ADone); });
}

void TStepSequence::Start() {
  if (FRunning || FFinished) return;
  FRunning = true;
  FNext = 0;
  const unsigned Gen = ++FGeneration;
  QTimer::singleShot(0, this, [this, Gen] {
    if (Gen == FGeneration) RunNext();
  });
}

void TStepSequence::Abort() {
  ++FGeneration;
  FRunning = false;
}

void TStepSequence::RunNext() {
  if (FNext >= FSteps.size()) {
    FRunning = false;
    FFinished = true;
    if (FOnFinished) FOnFinished();
    return;
  }
  const TEntry& E = FSteps[FNext++];
  FTrace << E.Name;
  const unsigned Gen = ++FGeneration;
  QPointer<TStepSequence> Self(this);
  auto Called = std::make_shared<bool>(false);
  TDone Done = [Self, Gen, Called] {
    // Until the queued RunNext bumps FGeneration, a second call still has a matching Gen; Called
    // is what stops it from queuing another step.
    if (!Self || *Called || Gen != Self->FGeneration) return;
    *Called = true;
    // The next step starts on a later turn, never inside the caller's stack.
    QTimer::singleShot(0, Self.data(), [Self, Gen] {
      if (Self && Gen == Self->FGeneration) Self->RunNext();
    });
  };
  E.Step(Done);
}
