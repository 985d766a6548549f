#pragma once

// The clock the data module and the windows read time from, so that tests
// can drive waits, throttles and time-outs without waiting.
//
// Every tick count of the program (throttles, waits, "at most every n ms")
// is TickMs(): 64-bit milliseconds on a monotonic clock, which neither wraps
// nor jumps when the system time is changed. Now() is the local wall-clock
// time as a TDateTime, for what is shown or stored.

#include "core/KTV.SysUtils.h"

#include <QtGlobal>

class IClock {
public:
  virtual ~IClock() = default;
  // Milliseconds since an arbitrary start; never decreases. Only differences
  // between two readings mean something.
  virtual qint64 TickMs() const = 0;
  // Local date and time.
  virtual TDateTime Now() const = 0;
};

// The machine's clocks; any thread.
class TSystemClock final : public IClock {
public:
  qint64 TickMs() const override;
  TDateTime Now() const override;
};
