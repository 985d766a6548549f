#pragma once

// The worlds of the user-interface benchmarks (a data module, often with the
// main window) are made at a benchmark's first run and kept for its later
// runs. The program allows one data module at a time, so the world of one
// benchmark is freed before another benchmark makes its own: all benchmarks
// run in one process. The last world goes while the application still
// exists (its timers and pool belong to it).

#include <QCoreApplication>

#include <functional>

namespace BenchWorlds {

struct TSlot {
  const void* Kind = nullptr;
  std::function<void()> Free;
};

inline TSlot& Current() {
  static TSlot Slot;
  return Slot;
}

inline void FreeCurrent() {
  TSlot& Slot = Current();
  if (Slot.Free) Slot.Free();
  Slot = TSlot();
}

}  // namespace BenchWorlds

// The world of type T, made (after freeing another benchmark's world) when
// it is not the current one; AReady runs once on a new world.
template <class T>
T& BenchWorld(const std::function<void(T&)>& AReady = {}) {
  static int Kind = 0;
  static T* World = nullptr;
  static const bool Registered = [] {
    qAddPostRoutine(&BenchWorlds::FreeCurrent);
    return true;
  }();
  (void)Registered;
  BenchWorlds::TSlot& Slot = BenchWorlds::Current();
  if (Slot.Kind != &Kind) {
    BenchWorlds::FreeCurrent();
    World = new T;
    Slot.Kind = &Kind;
    Slot.Free = [] {
      delete World;
      World = nullptr;
    };
    if (AReady) AReady(*World);
  }
  return *World;
}
