// The clock seam: the fake moves as the test says, the system clock's tick
// never goes back, and the whole-unit spans between two times are truncated
// absolute differences.

#include "FakeClock.h"
#include "core/KTV.App.Clock.h"
#include "core/KTV.SysUtils.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDateTime>

#include <chrono>
#include <thread>

namespace {

constexpr TDateTime OneSecond = 1.0 / 86400;

TEST(Clock, FakeClockAdvancesBothClocksAndSetMovesTheWallClockAlone) {
  TFakeClock Clock;
  const qint64 Tick0 = Clock.TickMs();
  const TDateTime Now0 = Clock.Now();
  EXPECT_NE(Tick0, 0);
  EXPECT_EQ(Now0, EncodeDateTime(2024, 5, 6, 10, 0, 0));

  Clock.Advance(2500);
  EXPECT_EQ(Clock.TickMs(), Tick0 + 2500);
  EXPECT_EQ(MilliSecondsBetween(Clock.Now(), Now0), 2500);

  Clock.Set(EncodeDateTime(2023, 1, 1, 0, 0, 0));  // the system time goes back a year
  EXPECT_EQ(Clock.TickMs(), Tick0 + 2500);
  EXPECT_EQ(Clock.Now(), EncodeDateTime(2023, 1, 1, 0, 0, 0));

  Clock.Advance(90 * 60 * 1000);
  EXPECT_EQ(Clock.TickMs(), Tick0 + 2500 + 90 * 60 * 1000);
  EXPECT_EQ(Clock.Now(), EncodeDateTime(2023, 1, 1, 1, 30, 0));
}

TEST(Clock, FakeClockNeverGoesBack) {
  TFakeClock Clock;
  const qint64 Tick0 = Clock.TickMs();
  const TDateTime Now0 = Clock.Now();
  EXPECT_NONFATAL_FAILURE(Clock.Advance(-1), "the tick never goes back");
  EXPECT_EQ(Clock.TickMs(), Tick0);
  EXPECT_EQ(Clock.Now(), Now0);
}

TEST(Clock, WholeUnitsBetweenTwoTimesAreTruncatedAbsoluteDifferences) {
  const TDateTime Base = EncodeDateTime(2024, 5, 6, 10, 0, 0);
  enum TUnit { Seconds, Minutes, Hours, Days };
  struct TCase {
    TUnit Unit;
    double SpanSeconds;  // Then - Now
    qint64 Expected;
  };
  const TCase Cases[] = {
      {Seconds, 29.9, 29},  {Seconds, -31, 31},       {Seconds, 0.999, 0},     {Seconds, -0.5, 0},
      {Seconds, 1, 1},      {Minutes, 59.999, 0},     {Minutes, -60, 1},       {Minutes, 5 * 60, 5},
      {Minutes, -299, 4},   {Hours, 3599.9, 0},       {Hours, 3600, 1},        {Hours, -7200.5, 2},
      {Days, 86399.9, 0},   {Days, -86400, 1},        {Days, 3.5 * 86400, 3},  {Seconds, 3 * 86400 + 1, 259201},
  };
  for (const TCase& C : Cases) {
    const TDateTime Then = Base + C.SpanSeconds * OneSecond;
    qint64 Got = -1;
    switch (C.Unit) {
      case Seconds: Got = SecondsBetween(Base, Then); break;
      case Minutes: Got = MinutesBetween(Base, Then); break;
      case Hours: Got = HoursBetween(Base, Then); break;
      case Days: Got = DaysBetween(Base, Then); break;
    }
    EXPECT_EQ(Got, C.Expected) << "unit " << int(C.Unit) << ", span " << C.SpanSeconds << " s";
  }
  // Spans built by TDateTime arithmetic land a hair below the whole unit;
  // they still count as whole units, for every minute of a day.
  for (int M = 1; M <= 1440; ++M) {
    const TDateTime Then = Base - M * (1.0 / 1440);
    ASSERT_EQ(MinutesBetween(Base, Then), M) << M;
    ASSERT_EQ(SecondsBetween(Then, Base), M * 60) << M;
  }
}

TEST(Clock, SystemClockTickNeverDecreasesAndFollowsRealTime) {
  TSystemClock Clock;
  qint64 Last = Clock.TickMs();
  for (int I = 0; I < 200000; ++I) {
    const qint64 T = Clock.TickMs();
    ASSERT_GE(T, Last) << "after " << I << " readings";
    Last = T;
  }
  const qint64 Before = Clock.TickMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A sleep lasts at least as long as asked on the monotonic clock.
  EXPECT_GE(Clock.TickMs() - Before, 20);

  // The wall-clock time lies between two readings of the system's time,
  // however long the thread waits between them.
  const TDateTime WallBefore = QDateTimeToDateTime(QDateTime::currentDateTime());
  const TDateTime Now = Clock.Now();
  const TDateTime WallAfter = QDateTimeToDateTime(QDateTime::currentDateTime());
  EXPECT_LE(WallBefore, Now);
  EXPECT_LE(Now, WallAfter);
}

}  // namespace
