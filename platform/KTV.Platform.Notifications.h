#pragma once

// TFreedesktopNotifier: desktop notifications through the notification
// server of the user's message bus (org.freedesktop.Notifications).
//
// Every notification carries one action, "default", so that a click on it
// comes back as ActionInvoked with that key; the server broadcasts those
// signals for every program's notifications, so only ids this object got
// back from its own Notify calls are answered, and an id is forgotten when
// the server reports it closed (servers reuse ids). Bodies are escaped when
// the server reads markup: ad texts come from outside.
//
// Main thread only. No call waits for the server: a server living in the
// same process (the tests' fake) would otherwise block until the bus's
// time-out. Nor does a notification wait for the bus: whether a server owns
// the name is followed by a service watcher (plus one query at the start),
// and every call goes out without waiting for its answer, so a bus that
// stalls delays the notifications and nothing else. The signals are heard
// from the name's current owner only.

#include "core/KTV.PlatformServices.h"
#include "platform/KTV.Platform.BusName.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <optional>

class QDBusPendingCallWatcher;

class TFreedesktopNotifier final : public QObject, public INotifier {
  Q_OBJECT
public:
  // ABus: the connection to talk on (the session bus by default).
  explicit TFreedesktopNotifier(const QDBusConnection& ABus = QDBusConnection::sessionBus(), QObject* AParent = nullptr);
  ~TFreedesktopNotifier() override;

  // How long the first IsAvailable waits at most for the bus to say whether
  // a server is there (made once at start-up, before the window shows).
  static constexpr int InitialQueryTimeoutMs = 1000;

  // The bus is connected and a notification server owns its name there (or
  // can be started by the bus). Answered from what the watcher knows; only
  // before the first answers came does it wait for them, at most
  // InitialQueryTimeoutMs.
  bool IsAvailable() override;
  void Notify(const QString& AIdentifier, const QString& ABody) override;
  void SetOnClicked(std::function<void(const QString& AIdentifier)> ACallback) override;

  // Notifications shown and not yet closed (tests, diagnostics).
  int OpenNotifications() const { return int(FIds.size()); }
  // "&", "<" and ">" as entities, for servers that read markup.
  static QString EscapeMarkup(const QString& AText);

private slots:
  void ActionInvoked(uint AId, const QString& AActionKey, const QDBusMessage& AMessage);
  void NotificationClosed(uint AId, uint AReason, const QDBusMessage& AMessage);

private:
  void Send(const QString& AIdentifier, const QString& ABody);
  void CapabilitiesArrived(QDBusPendingCallWatcher* AWatcher);
  void ActivatableArrived(const QDBusPendingCall& ACall);

  QDBusConnection FBus;
  // The server's name's owner.
  TBusNameOwner* FServer = nullptr;
  // Whether the bus can start a server; unknown until it answered.
  std::optional<bool> FActivatable;
  std::optional<QDBusPendingCall> FActivatableQuery;
  QHash<uint, QString> FIds;
  std::function<void(const QString&)> FOnClicked;
  // Unknown until the server answered GetCapabilities.
  std::optional<bool> FBodyMarkup;
  bool FAskingCapabilities = false;
  // Waiting for the capabilities: identifier and body.
  QList<QPair<QString, QString>> FQueued;
};
