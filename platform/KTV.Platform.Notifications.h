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
// time-out.

#include "core/KTV.PlatformServices.h"

#include <QDBusConnection>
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

  // The bus is connected and a notification server owns its name there (or
  // can be started by the bus).
  bool IsAvailable() override;
  void Notify(const QString& AIdentifier, const QString& ABody) override;
  void SetOnClicked(std::function<void(const QString& AIdentifier)> ACallback) override;

  // Notifications shown and not yet closed (tests, diagnostics).
  int OpenNotifications() const { return int(FIds.size()); }
  // "&", "<" and ">" as entities, for servers that read markup.
  static QString EscapeMarkup(const QString& AText);

private slots:
  void ActionInvoked(uint AId, const QString& AActionKey);
  void NotificationClosed(uint AId, uint AReason);

private:
  void Send(const QString& AIdentifier, const QString& ABody);
  void CapabilitiesArrived(QDBusPendingCallWatcher* AWatcher);

  QDBusConnection FBus;
  QHash<uint, QString> FIds;
  std::function<void(const QString&)> FOnClicked;
  // Unknown until the server answered GetCapabilities.
  std::optional<bool> FBodyMarkup;
  bool FAskingCapabilities = false;
  // Waiting for the capabilities: identifier and body.
  QList<QPair<QString, QString>> FQueued;
};
