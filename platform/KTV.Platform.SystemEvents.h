#pragma once

// The machine's sleep and wake-up, as logind reports them on the system bus:
// org.freedesktop.login1.Manager's PrepareForSleep(true) before the sleep,
// PrepareForSleep(false) after the wake-up. Only the owner of the name
// org.freedesktop.login1 is heard; the same signal from anyone else is not.
//
// The signal is connected without a service name and its sender checked
// against the name's owner as TBusNameOwner follows it: nothing here waits
// for the bus, also not at the start. A signal that comes before the bus
// told who owns the name waits for that answer.
//
// Clock changes are not reported (the program does nothing with them).
// Without a bus (containers, CI) the adapter logs that once and stays silent.
//
// Lives on the main thread; the callbacks run there.

#include "core/KTV.PlatformServices.h"
#include "platform/KTV.Platform.BusName.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QPair>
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
  void PrepareForSleep(bool AStart, const QDBusMessage& AMessage);

private:
  void Deliver(bool AStart);
  void OwnerChanged();

  QDBusConnection FBus;
  bool FListening = false;
  TBusNameOwner* FLogind = nullptr;
  // Heard before the owner was known: sender and argument.
  QList<QPair<QString, bool>> FHeld;
  std::function<void()> FOnSleep;
  std::function<void()> FOnWakeUp;
  std::function<void()> FOnTimeChanged;
};
