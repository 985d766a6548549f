#pragma once

// A clock the test moves by hand.

#include "core/KTV.App.Clock.h"

class TFakeClock final : public IClock {
public:
  // Starts at a tick far from 0 (code must not take 0 for "never") and at
  // 2024-05-06 10:00:00 local time.
  TFakeClock();

  qint64 TickMs() const override { return FTickMs; }
  TDateTime Now() const override { return FNow; }

  // Sets the wall-clock time alone, as when the system time is changed: the
  // tick does not move.
  void Set(TDateTime ANow);
  // Moves both clocks forward by AMs milliseconds. A negative step fails the
  // test (the tick never goes back) and changes nothing.
  void Advance(qint64 AMs);

private:
  qint64 FTickMs;
  TDateTime FNow;
};
