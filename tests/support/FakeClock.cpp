/*
 * Keeps a millisecond tick and a wall-clock time that Advance moves together and Set pulls apart.
 */
#include "FakeClock.h"

#include <gtest/gtest.h>

TFakeClock::TFakeClock() : FTickMs(1'000'000'000), FNow(EncodeDateTime(2024, 5, 6, 10, 0, 0)) {}

void TFakeClock::Set(TDateTime ANow) {
  FNow = ANow;
}

void TFakeClock::Advance(qint64 AMs) {
  if (AMs < 0) {
    ADD_FAILURE() << "TFakeClock::Advance(" << AMs << "): the tick never goes back";
    return;
  }
  FTickMs += AMs;
  // The time counts in days: 43200000 ms adds 0.5, twelve hours.
  FNow += double(AMs) / 86400000.0;
}
