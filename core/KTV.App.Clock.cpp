/*
 * Reads the steady clock for tick counts and the local wall clock for dates.
 */
#include "core/KTV.App.Clock.h"

#include <chrono>

qint64 TSystemClock::TickMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TDateTime TSystemClock::Now() const {
  // The leading :: picks the free function; a plain Now() would call this method again without
  // end.
  return ::Now();
}
