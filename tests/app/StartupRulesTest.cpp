// Rules of the start-up that need no window: the distance box's item for the
// stored kilometres, and the main thread's rounding (half to even, the
// floating-point environment untouched) after the start-up's steps.

#include "KTV.App.Startup.h"
#include "KTV.App.StepSequence.h"
#include "KTV.SysUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <thread>

namespace {

TEST(StartupSequence, DistanceToIndexMapsTheStoredKilometresToTheBoxItem) {
  struct TCase {
    int Km;
    int Index;
  };
  for (const TCase& C : {TCase{20, 0}, TCase{50, 1}, TCase{100, 2}, TCase{200, 3}, TCase{250, 4}, TCase{350, 5},
                         TCase{450, 6}, TCase{500, 7}, TCase{9000, 8}, TCase{77, 2}, TCase{0, 2}, TCase{-20, 2},
                         TCase{501, 2}})
    EXPECT_EQ(DistanceToIndex(C.Km), C.Index) << C.Km << " km";
}

// What the main thread computes with the current floating-point environment.
struct TRoundings {
  qint64 R21, R25, R35, RMinus21;
  QString Printed;
  double Parsed;
  int Mode;
};

TRoundings Measure() {
  TRoundings R;
  R.R21 = Round(2.1);
  R.R25 = Round(2.5);
  R.R35 = Round(3.5);
  R.RMinus21 = Round(-2.1);
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%.2f", 0.125);  // 0.12 to nearest, 0.13 upward
  R.Printed = QString::fromLatin1(Buf);
  R.Parsed = std::strtod("0.1", nullptr);
  R.Mode = std::fegetround();
  return R;
}

TEST(MainThreadRounding, StaysToNearestAcrossAStepSequenceAndMatchesOtherThreads) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  // The start-up's steps run as a step sequence on the main thread; none of
  // them touches the floating-point environment.
  TStepSequence S;
  S.AddNow(QStringLiteral("one"), [] {}).AddWait(QStringLiteral("wait"), 5).AddNow(QStringLiteral("two"), [] {});
  bool Done = false;
  S.SetOnFinished([&] { Done = true; });
  S.Start();
  ASSERT_TRUE(ServeEventsUntil([&] { return Done; }));

  const TRoundings Main = Measure();
  TRoundings Other{};
  std::thread T([&] { Other = Measure(); });
  T.join();
  EXPECT_EQ(Main.Mode, FE_TONEAREST);
  EXPECT_EQ(Main.R21, 2);
  EXPECT_EQ(Main.R25, 2);  // half to even
  EXPECT_EQ(Main.R35, 4);
  EXPECT_EQ(Main.RMinus21, -2);
  EXPECT_EQ(Main.Printed, QStringLiteral("0.12"));
  EXPECT_EQ(Main.R21, Other.R21);
  EXPECT_EQ(Main.R25, Other.R25);
  EXPECT_EQ(Main.Printed, Other.Printed);
  EXPECT_EQ(Main.Parsed, Other.Parsed);
}

}  // namespace
