/*
 * Shows notifications over D-Bus and turns a click back into the identifier its caller gave.
 * Notify holds bodies in a queue until the server has said whether it reads markup; Send then puts
 * them out, and each reply files the server's id with the identifier in FIds. ActionInvoked looks
 * ids up there and NotificationClosed removes them, both only for messages from the owner that
 * FServer follows. Replies arrive through the event loop; only IsAvailable blocks. Without a
 * connected bus FServer stays null, so the connection is tested before it is used.
 */
#include "platform/KTV.Platform.Notifications.h"

#include "core/CodeSiteLogging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString ServicePath = QStringLiteral("/org/freedesktop/Notifications");
const QString ServiceInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

TFreedesktopNotifier::TFreedesktopNotifier(const QDBusConnection& ABus, QObject* AParent) : QObject(AParent), FBus(ABus) {
  if (!FBus.isConnected()) return;
  // Without a service name: a connect with one would ask the bus for its
  // owner and wait for the answer. The owner is followed here instead.
  FBus.connect(QString(), ServicePath, ServiceInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(ActionInvoked(uint, QString, QDBusMessage)));
  // The trailing QDBusMessage in the slot's signature makes Qt pass the message itself, from which
  // IsFrom reads the sender.
  FBus.connect(QString(), ServicePath, ServiceInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(NotificationClosed(uint, uint, QDBusMessage)));
  FServer = new TBusNameOwner(FBus, ServiceName, InitialQueryTimeoutMs, this);
  // Whether the bus could start a server, asked once and not waited for.
  const QString Bus = QStringLiteral("org.freedesktop.DBus");
  const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
  FActivatableQuery = FBus.asyncCall(
      QDBusMessage::createMethodCall(Bus, BusPath, Bus, QStringLiteral("ListActivatableNames")), InitialQueryTimeoutMs);
  connect(new QDBusPendingCallWatcher(*FActivatableQuery, this), &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* W) {
            W->deleteLater();
            ActivatableArrived(*W);
          });
}

TFreedesktopNotifier::~TFreedesktopNotifier() {
  if (!FBus.isConnected()) return;
  FBus.disconnect(QString(), ServicePath, ServiceInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(ActionInvoked(uint, QString, QDBusMessage)));
  FBus.disconnect(QString(), ServicePath, ServiceInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(NotificationClosed(uint, uint, QDBusMessage)));
}

void TFreedesktopNotifier::ActivatableArrived(const QDBusPendingCall& ACall) {
  // The same answer can come twice, from IsAvailable's wait and later from the watcher; the reset
  // query turns the second into a no-op.
  if (!FActivatableQuery) return;
  FActivatableQuery.reset();
  const QDBusPendingReply<QStringList> Reply = ACall;
  // An error counts as a known "cannot be started", not as unknown.
  FActivatable = !Reply.isError() && Reply.value().contains(ServiceName);
}

bool TFreedesktopNotifier::IsAvailable() {
  if (!FBus.isConnected()) return false;
  // Before the first answers: waited for, each within its own time-out.
  FServer->WaitForFirstAnswer();
  // Both queries went out together in the constructor, so their time-outs run side by side while
  // they are waited for in turn.
  if (FActivatableQuery) {
    const QDBusPendingCall Call = *FActivatableQuery;
    QDBusPendingCall(Call).waitForFinished();
    ActivatableArrived(Call);
  }
  return !FServer->Owner().value_or(QString()).isEmpty() || FActivatable.value_or(false);
}

void TFreedesktopNotifier::SetOnClicked(std::function<void(const QString&)> ACallback) {
  FOnClicked = std::move(ACallback);
}

QString TFreedesktopNotifier::EscapeMarkup(const QString& AText) {
  QString Result = AText;
  // The ampersand goes first; replaced last, it would also hit the entities just written and turn
  // "&lt;" into "&amp;lt;".
  Result.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  Result.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  Result.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return Result;
}

void TFreedesktopNotifier::Notify(const QString& AIdentifier, const QString& ABody) {
  if (!FBus.isConnected()) return;
  // Known to be away: nothing to send. Not known yet: sent all the same; the
  // bus answers with an error when nobody takes it.
  const std::optional<QString> Owner = FServer ? FServer->Owner() : std::nullopt;
  if (Owner && Owner->isEmpty() && FActivatable && !*FActivatable) return;
  // Tests whether the answer is known, not what it is: a known false sends directly too.
  if (FBodyMarkup) {
    Send(AIdentifier, ABody);
    return;
  }
  // Three calls before the reply make one GetCapabilities query and three entries, sent in their
  // order once it arrives.
  FQueued.append({AIdentifier, ABody});
  if (FAskingCapabilities) return;
  FAskingCapabilities = true;
  const QDBusMessage Ask =
      QDBusMessage::createMethodCall(ServiceName, ServicePath, ServiceInterface, QStringLiteral("GetCapabilities"));
  auto* Watcher = new QDBusPendingCallWatcher(FBus.asyncCall(Ask), this);
  connect(Watcher, &QDBusPendingCallWatcher::finished, this, &TFreedesktopNotifier::CapabilitiesArrived);
}

void TFreedesktopNotifier::CapabilitiesArrived(QDBusPendingCallWatcher* AWatcher) {
  AWatcher->deleteLater();
  const QDBusPendingReply<QStringList> Reply = *AWatcher;
  FAskingCapabilities = false;
  if (Reply.isError()) {
    CodeSite.SendError(QStringLiteral("Notifications: no capabilities: %1").arg(Reply.error().message()));
    // A failed query is taken as "no markup", so the queued bodies go out as they are instead of
    // waiting on.
    FBodyMarkup = false;
  } else {
    FBodyMarkup = Reply.value().contains(QStringLiteral("body-markup"));
  }
  // Taken out of the member before sending. FBodyMarkup is set by now, so a new Notify goes
  // straight to Send.
  const auto Queued = std::exchange(FQueued, {});
  for (const auto& Item : Queued) Send(Item.first, Item.second);
}

void TFreedesktopNotifier::Send(const QString& AIdentifier, const QString& ABody) {
  QDBusMessage Call = QDBusMessage::createMethodCall(ServiceName, ServicePath, ServiceInterface, QStringLiteral("Notify"));
  QVariantMap Hints;
  Hints.insert(QStringLiteral("suppress-sound"), true);
  // The arguments go by position and type: the uint 0 replaces no earlier notification, the int -1
  // leaves the display time to the server. Actions are pairs of key and label, and "default" is
  // the key ActionInvoked compares with.
  Call << QStringLiteral("Varnok Zuro") << uint(0) << QString() << QString()
       << (FBodyMarkup.value_or(false) ? EscapeMarkup(ABody) : ABody)
       << QStringList{QStringLiteral("default"), QStringLiteral("Öffnen")} << Hints << int(-1);
  auto* Watcher = new QDBusPendingCallWatcher(FBus.asyncCall(Call), this);
  // The identifier is captured by value because the id only comes with the reply; with several
  // calls in flight each keeps its own.
  connect(Watcher, &QDBusPendingCallWatcher::finished, this, [this, AIdentifier](QDBusPendingCallWatcher* W) {
    W->deleteLater();
    const QDBusPendingReply<uint> Reply = *W;
    if (Reply.isError()) {
      // A server that fails every time would write this for every ad.
      CodeSite.SendErrorThrottled(QStringLiteral("Notifications: not shown: %1").arg(Reply.error().message()));
      return;
    }
    FIds.insert(Reply.value(), AIdentifier);
  });
}

void TFreedesktopNotifier::ActionInvoked(uint AId, const QString& AActionKey, const QDBusMessage& AMessage) {
  if (AActionKey != QLatin1String("default") || !FServer->IsFrom(AMessage)) return;
  const auto It = FIds.constFind(AId);
  if (It == FIds.constEnd()) return;
  // Copied before the callback, which may run code that changes FIds and so invalidates the
  // iterator. The entry itself stays until the server reports the notification closed.
  const QString Identifier = It.value();
  if (FOnClicked) FOnClicked(Identifier);
}

// The reason is ignored: expired or dismissed, the id must go, or a reused one would lead a click
// to the wrong identifier.
void TFreedesktopNotifier::NotificationClosed(uint AId, uint, const QDBusMessage& AMessage) {
  if (!FServer->IsFrom(AMessage)) return;
  FIds.remove(AId);
}
