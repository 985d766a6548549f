#pragma once

// TBusNameOwner: who owns a well-known name on a message bus, followed
// without ever waiting for the bus.
//
// A QDBusConnection::connect with a service name asks the bus for the name's
// owner and waits for the answer (up to the bus's 25 s time-out when the bus
// hangs). The adapters connect their signals without a service name instead
// and ask this object whether a signal came from the name's owner. It learns
// the owner from one query at the start (not waited for) and from the bus's
// NameOwnerChanged through a service watcher afterwards.
//
// Main thread (the thread it was made in).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDBusServiceWatcher;

class TBusNameOwner final : public QObject {
  Q_OBJECT
public:
  // AQueryTimeoutMs: the time-out of the query at the start.
  TBusNameOwner(const QDBusConnection& ABus, const QString& AName, int AQueryTimeoutMs = 5000,
                QObject* AParent = nullptr);

  // The owner's unique name, empty when nobody owns the name; nothing while
  // the first answer is still out.
  std::optional<QString> Owner() const { return FOwner; }
  // The message came from the name's current owner.
  bool IsFrom(const QDBusMessage& AMessage) const {
    return FOwner && !FOwner->isEmpty() && AMessage.service() == *FOwner;
  }
  // Waits for the first answer, at most the query's time-out. Only for
  // start-up, before the window shows.
  void WaitForFirstAnswer();
  // Called when the owner became known or changed.
  void SetOnChanged(std::function<void()> ACallback) { FOnChanged = std::move(ACallback); }

private:
  void Answered(const QDBusPendingCall& ACall);
  void Set(const QString& AOwner);

  QDBusServiceWatcher* FWatcher = nullptr;
  std::optional<QString> FOwner;
  std::optional<QDBusPendingCall> FQuery;
  std::function<void()> FOnChanged;
};
