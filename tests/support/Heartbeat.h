#pragma once

// THeartbeat: a 1 ms timer on the main thread that measures its longest
// pause (MaxGap, in milliseconds) while the test serves the event loop:
// work that holds the main thread shows up as a long gap. A pause is counted
// in the main thread's own processor time: what the thread worked between
// two ticks is what held it, while the time a loaded machine gave the
// processor to another thread or process is not.

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

class THeartbeat {
public:
  THeartbeat() {
    FLast = ThreadMs();
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const qint64 T = ThreadMs();
      if (OnTick) OnTick(T - FLast);
      MaxGap = std::max(MaxGap, T - FLast);
      FLast = T;
      ++Ticks;
    });
    FTimer.start(1);
  }
  qint64 MaxGap = 0;
  int Ticks = 0;
  // Called at every tick with the pause that ended there, before it counts.
  std::function<void(qint64 AGap)> OnTick;

  // The processor time of the calling thread, in milliseconds.
  static qint64 ThreadMs() {
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return qint64(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
  }

private:
  QTimer FTimer;
  qint64 FLast = 0;
};
