#pragma once

// The machine's sleep and wake-up, as logind reports them on the system bus:
// org.freedesktop.login1.Manager's PrepareForSleep(true) before the sleep,
// PrepareForSleep(false) after the wake-up. Only the owner of the name
// org.freedesktop.login1 is heard; the same signal from anyone else is not.
//
// Clock changes are not reported (the program does nothing with them).
// Without a bus (containers, CI) the adapter logs that once and stays silent.
//
// Lives on the main thread; the callbacks run there.

#include "core/KTV.PlatformServices.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

class TLogindSystemEvents final : public QObject, public ISystemEvents {
  Q_OBJECT

public:
  // ABus: the system bus in the program; tests hand in their private bus.
  explicit TLogindSystemEvents(QDBusConnection ABus = QDBusConnection::systemBus());
  ~TLogindSystemEvents() override;

  void SetOnSleep(std::function<void()> ACallback) override { FOnSleep = std::move(ACallback); }
  void SetOnWakeUp(std::function<void()> ACallback) override { FOnWakeUp = std::move(ACallback); }
  // Never called: nothing reports clock changes here.
  void SetOnTimeChanged(std::function<void()> ACallback) override { FOnTimeChanged = std::move(ACallback); }

  // True when the adapter listens (a bus was there and took the match).
  bool Listening() const { return FListening; }

private slots:
  void PrepareForSleep(bool AStart);

private:
  QDBusConnection FBus;
  bool FListening = false;
  std::function<void()> FOnSleep;
  std::function<void()> FOnWakeUp;
  std::function<void()> FOnTimeChanged;
};
