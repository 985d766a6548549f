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
  FBus.connect(ServiceName, ServicePath, ServiceInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(ActionInvoked(uint, QString)));
  FBus.connect(ServiceName, ServicePath, ServiceInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(NotificationClosed(uint, uint)));
}

TFreedesktopNotifier::~TFreedesktopNotifier() {
  if (!FBus.isConnected()) return;
  FBus.disconnect(ServiceName, ServicePath, ServiceInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(ActionInvoked(uint, QString)));
  FBus.disconnect(ServiceName, ServicePath, ServiceInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(NotificationClosed(uint, uint)));
}

bool TFreedesktopNotifier::IsAvailable() {
  if (!FBus.isConnected() || !FBus.interface()) return false;
  // Both ask the bus itself, never the server.
  if (FBus.interface()->isServiceRegistered(ServiceName).value()) return true;
  const QDBusReply<QStringList> Activatable = FBus.interface()->activatableServiceNames();
  return Activatable.isValid() && Activatable.value().contains(ServiceName);
}

void TFreedesktopNotifier::SetOnClicked(std::function<void(const QString&)> ACallback) {
  FOnClicked = std::move(ACallback);
}

QString TFreedesktopNotifier::EscapeMarkup(const QString& AText) {
  QString Result = AText;
  Result.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  Result.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  Result.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return Result;
}

void TFreedesktopNotifier::Notify(const QString& AIdentifier, const QString& ABody) {
  if (!IsAvailable()) return;
  if (FBodyMarkup) {
    Send(AIdentifier, ABody);
    return;
  }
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
    FBodyMarkup = false;
  } else {
    FBodyMarkup = Reply.value().contains(QStringLiteral("body-markup"));
  }
  const auto Queued = std::exchange(FQueued, {});
  for (const auto& Item : Queued) Send(Item.first, Item.second);
}

void TFreedesktopNotifier::Send(const QString& AIdentifier, const QString& ABody) {
  QDBusMessage Call = QDBusMessage::createMethodCall(ServiceName, ServicePath, ServiceInterface, QStringLiteral("Notify"));
  QVariantMap Hints;
  Hints.insert(QStringLiteral("suppress-sound"), true);
  Call << QStringLiteral("Varnok Zuro") << uint(0) << QString() << QString()
       << (FBodyMarkup.value_or(false) ? EscapeMarkup(ABody) : ABody)
       << QStringList{QStringLiteral("default"), QStringLiteral("Öffnen")} << Hints << int(-1);
  auto* Watcher = new QDBusPendingCallWatcher(FBus.asyncCall(Call), this);
  connect(Watcher, &QDBusPendingCallWatcher::finished, this, [this, AIdentifier](QDBusPendingCallWatcher* W) {
    W->deleteLater();
    const QDBusPendingReply<uint> Reply = *W;
    if (Reply.isError()) {
      CodeSite.SendError(QStringLiteral("Notifications: not shown: %1").arg(Reply.error().message()));
      return;
    }
    FIds.insert(Reply.value(), AIdentifier);
  });
}

void TFreedesktopNotifier::ActionInvoked(uint AId, const QString& AActionKey) {
  if (AActionKey != QLatin1String("default")) return;
  const auto It = FIds.constFind(AId);
  if (It == FIds.constEnd()) return;
  const QString Identifier = It.value();
  if (FOnClicked) FOnClicked(Identifier);
}

void TFreedesktopNotifier::NotificationClosed(uint AId, uint) {
  FIds.remove(AId);
}
