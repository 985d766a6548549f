#pragma once

// THeartbeat: a 1 ms timer on the main thread that measures its longest
// pause (MaxGap, in milliseconds) while the test serves the event loop:
// work that holds the main thread shows up as a long gap.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

class THeartbeat {
public:
  THeartbeat() {
    FClock.start();
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const qint64 T = FClock.elapsed();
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

private:
  QElapsedTimer FClock;
  QTimer FTimer;
  qint64 FLast = 0;
};
