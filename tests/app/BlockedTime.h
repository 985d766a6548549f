#pragma once

// Times of the calling thread that a busy machine does not stretch. The time
// that passes splits into what the thread ran, what it waited for a
// processor (the part a loaded machine lengthens) and what it gave the
// processor away by itself (a sleep, a wait for a lock, a thread, a timer or
// the network: "blocked"). Linux tells the first two in
// /proc/thread-self/schedstat (nanoseconds); where the system does not tell,
// the whole time that passed counts (no less than either answer).

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

class TThreadTimes {
public:
  TThreadTimes() : FStart(Read()) {}

  // Since construction: the time that passed less the time the thread waited
  // for a processor, in milliseconds. What the same work takes on an idle
  // machine, as long as the thread waits for no other thread (whose waits for
  // a processor would count).
  qint64 OwnMs() const { return Span(FStart, Read(), false); }

protected:
  struct TTimes {
    long long RanNs = 0;
    long long WaitedNs = 0;
    bool Known = false;
  };
  // The thread's times just before and just after the clock: a span's times
  // are taken from before its start to after its end, so that what the
  // thread ran or waited while they were read never adds to an answer.
  struct TReading {
    TTimes Before;
    long long ClockNs = 0;
    TTimes After;
  };
  static TTimes Times() {
    TTimes T;
    std::ifstream File("/proc/thread-self/schedstat");
    T.Known = bool(File >> T.RanNs >> T.WaitedNs);
    return T;
  }
  static TReading Read() {
    TReading R;
    R.Before = Times();
    R.ClockNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
    R.After = Times();
    return R;
  }
  // From AFrom to ATo in milliseconds: the time that passed less the waits
  // for a processor, and less what the thread ran too when ABlocked.
  static qint64 Span(const TReading& AFrom, const TReading& ATo, bool ABlocked) {
    long long Ns = ATo.ClockNs - AFrom.ClockNs;
    if (AFrom.Before.Known && ATo.After.Known) {
      Ns -= ATo.After.WaitedNs - AFrom.Before.WaitedNs;
      if (ABlocked) Ns -= ATo.After.RanNs - AFrom.Before.RanNs;
    }
    return std::max<long long>(0, Ns) / 1000000;
  }

  TReading FStart;
};

// The longest time the thread was blocked between two calls of Mark.
class TBlockedWatch : private TThreadTimes {
public:
  TBlockedWatch() : FLast(FStart) {}

  // The time blocked since the last Mark (or construction), in milliseconds;
  // also kept in LongestMs when it is the longest so far. On the watched
  // thread.
  qint64 Mark() {
    const TReading Now = Read();
    const qint64 Ms = Span(FLast, Now, true);
    FLast = Now;
    LongestMs = std::max(LongestMs, Ms);
    return Ms;
  }

  qint64 LongestMs = 0;

private:
  TReading FLast;
};

// The time the calling thread was blocked while AStep ran, in milliseconds.
inline qint64 BlockedMsDuring(const std::function<void()>& AStep) {
  TBlockedWatch Watch;
  AStep();
  return Watch.Mark();
}
