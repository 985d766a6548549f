// The step sequence: order and trace, steps that finish later, no step run
// inside another's stack, stale and repeated done calls ignored, abort.

#include "app/KTV.App.StepSequence.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

// Step "b" parks its done callback in Held, so the sequence stays at "b" until the test calls it.
// Log holds what the step bodies did, Trace() what the sequence itself recorded.
TEST(StepSequence, RunsStepsInOrderAcrossLaterCompletionsAndRecordsTheirNames) {
  TStepSequence S;
  QStringList Log;
  TStepSequence::TDone Held;
  S.AddNow(QStringLiteral("a"), [&] { Log << QStringLiteral("a"); })
      .Add(QStringLiteral("b"),
           [&](const TStepSequence::TDone& D) {
             Log << QStringLiteral("b");
             Held = D;  // finishes only when the test says so
           })
      .AddWait(QStringLiteral("wait"), 20)
      .AddNow(QStringLiteral("c"), [&] { Log << QStringLiteral("c"); });
  bool Finished = false;
  S.SetOnFinished([&] { Finished = true; });
  S.Start();
  EXPECT_TRUE(Log.isEmpty()) << "the first step starts on a later turn";
  ASSERT_TRUE(ServeEventsUntil([&] { return bool(Held); }));
  // Gives a sequence that wrongly moves on without the done call time to show it; the trace must
  // still end at "b".
  ServeEventsFor(30);
  EXPECT_EQ(S.Trace(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_FALSE(Finished);
  Held();
  Held();  // a second call does not skip a step
  ASSERT_TRUE(ServeEventsUntil([&] { return Finished; }));
  // "wait" has no body, so it shows up only here: four names in the trace against three entries in
  // Log.
  EXPECT_EQ(S.Trace(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("wait"),
                                    QStringLiteral("c")}));
  EXPECT_EQ(Log, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(StepSequence, NextStepNeverRunsInsideTheCallersStack) {
  TStepSequence S;
  int Depth = 0;
  bool NestedRun = false;
  S.Add(QStringLiteral("one"),
        [&](const TStepSequence::TDone& D) {
          // Depth is 1 only while D() is on the stack. If D() ran step "two" directly, that step
          // would see 1 and set NestedRun; from a later turn it sees 0.
          ++Depth;
          D();
          --Depth;
        })
      .AddNow(QStringLiteral("two"), [&] { NestedRun = Depth != 0; });
  bool Finished = false;
  S.SetOnFinished([&] { Finished = true; });
  S.Start();
  ASSERT_TRUE(ServeEventsUntil([&] { return Finished; }));
  EXPECT_FALSE(NestedRun);
}

TEST(StepSequence, AbortStopsAfterTheRunningStepAndIgnoresItsDone) {
  TStepSequence S;
  TStepSequence::TDone Held;
  bool SecondRan = false, Finished = false;
  S.Add(QStringLiteral("one"), [&](const TStepSequence::TDone& D) { Held = D; })
      .AddNow(QStringLiteral("two"), [&] { SecondRan = true; });
  S.SetOnFinished([&] { Finished = true; });
  S.Start();
  ASSERT_TRUE(ServeEventsUntil([&] { return bool(Held); }));
  S.Abort();
  Held();
  // That something does not happen cannot be waited for with a condition, so events are served for
  // a fixed span before the checks.
  ServeEventsFor(30);
  EXPECT_FALSE(SecondRan);
  EXPECT_FALSE(Finished);
  EXPECT_FALSE(S.Running());
  // The aborted step stays in the trace, although its done call came too late to count.
  EXPECT_EQ(S.Trace(), QStringList{QStringLiteral("one")});
}

}  // namespace
