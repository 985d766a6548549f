#pragma once

// TSystemWatch: what the program does on its own while it runs, driven by
// the desktop and by time rather than by the dealer: the machine's sleep and
// wake-up (the result stream stops and starts again), a change of the
// desktop's appearance (the program follows it), the window's global Escape
// (handed to the window a turn later) and the idle work every 20 s (picture
// caches trimmed, the browser paused while the dealer is away).
//
// It listens on the slots of the platform's appearance and system events
// registered with TPlatformServices when it is made, and clears them when it
// stops. No listener body runs inside the platform's callback: each is
// queued on the main thread (a zero-delay timer of this object), so nothing
// runs once this object has gone, nor once the program is shutting down.
//
// The data module owns the one instance (TDMMain::SystemWatch()), makes it
// first in its creation and stops it first in its shut-down. Main thread only.

#include "core/KTV.SysUtils.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class IAppearance;
class IClock;
class IShell;
class ISystemEvents;
enum TStopMode : uint8_t;

// The result stream as the machine's sleep and wake-up drive it. The data
// module's own (the default) is its StartStream, StopStream and the stream
// owner's IsRunning.
class IStreamControl {
public:
  virtual ~IStreamControl() = default;
  virtual bool IsRunning() = 0;
  virtual void Start(TStopMode AMode) = 0;
  virtual void Stop(TStopMode AMode) = 0;
};

// What the watch needs of the program besides the stream, the shell and the
// clock. Every member must be set.
struct TSystemWatchDeps {
  // When the dealer last pressed a mouse button (the session's tick).
  std::function<TDateTime()> LastUserActivity;
  // Drops cached row pictures of the window's lists (TDMMain::ClearCaches).
  std::function<void(bool AOnlyCurType, bool AOnlyVisible, bool AIgnoreCur)> ClearCaches;
  // Takes the main browser off its page to the pause page.
  std::function<void()> PauseBrowser;
  // The appearance the program shows now (dark or light).
  std::function<bool()> IsDarkMode;
  // Takes the other appearance over and applies its style file.
  std::function<void(bool ADark)> SwitchStyle;
  // True once the shut-down has begun: queued bodies are dropped then.
  std::function<bool()> ShuttingDown;
  // Runs a body; whatever it throws stays inside (the exception handler).
  std::function<void(const std::function<void()>& ABody)> Guard;
};

class TSystemWatch final : public QObject {
public:
  // The idle work's period.
  static constexpr int IdleIntervalMs = 20000;
  // The caches are trimmed at most this often, all of them once the last
  // mouse press is this old (whole minutes).
  static constexpr qint64 CacheTrimMinutes = 3;
  // The browser is paused once the last mouse press is this old.
  static constexpr qint64 BrowserPauseMinutes = 5;

  // Sets the listeners on the registered appearance and system events and
  // prepares the idle timer (not started yet). AStream, AShell and AClock
  // must outlive this object.
  TSystemWatch(IStreamControl& AStream, IShell& AShell, IClock& AClock, TSystemWatchDeps ADeps);
  // Stops (Stop) if that has not happened yet.
  ~TSystemWatch() override;
  TSystemWatch(const TSystemWatch&) = delete;
  TSystemWatch& operator=(const TSystemWatch&) = delete;

  // The idle timer starts; ANow counts as the last trim.
  void StartIdle(TDateTime ANow);
  // The idle timer stops, then the listeners are cleared on the slots they
  // were set on. A second call does nothing.
  void Stop();

  // Appearance changed: a dark setting other than IsDarkMode is taken over,
  // the matching style applied and the window's theme updated (caches
  // cleared); the same setting changes nothing.
  void CheckAppearanceChange();
  // The machine goes to sleep: the whole stream is asked to stop (an error
  // is logged and otherwise ignored); nothing waits for its threads.
  void SystemSleep();
  // The machine woke up: a running stream is stopped, and then the stream
  // starts in every case, also when it did not run before (before sign-in);
  // each type's new thread begins once its previous one has ended.
  void SystemWakeUp();
  // The global Escape, sent by the main window's key handling: queued to
  // the main thread, then the window's DoOnGlobalEsc.
  void GlobalEsc();
  // The idle work, every IdleIntervalMs on tmrIdle(): when 3 whole minutes or
  // more passed since the last trim, the lists' picture caches are trimmed
  // (all of them when the last mouse press is 3 whole minutes old or more,
  // else only rows out of view and never the current lists); when the last
  // mouse press is 5 whole minutes old or more the browser is paused.
  void AppIdle();
  // Repeating, started by StartIdle, stopped first by Stop.
  QTimer& tmrIdle() { return FIdleTimer; }

private:
  // Runs ABody later on the main thread, guarded, unless shut-down began.
  void QueueBody(void (TSystemWatch::*ABody)());
  void GlobalEscBody();

  IStreamControl& FStream;
  IShell& FShell;
  IClock& FClock;
  TSystemWatchDeps FDeps;
  TDateTime FLastCacheClear = 0;
  // The slots subscribed to (cleared on these, whatever is registered then).
  std::shared_ptr<ISystemEvents> FSystemEvents;
  std::shared_ptr<IAppearance> FAppearance;
  QTimer FIdleTimer;
};
