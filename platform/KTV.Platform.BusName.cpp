#include "platform/KTV.Platform.BusName.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

TBusNameOwner::TBusNameOwner(const QDBusConnection& ABus, const QString& AName, int AQueryTimeoutMs, QObject* AParent)
    : QObject(AParent) {
  if (!ABus.isConnected()) {
    FOwner = QString();
    return;
  }
  // The watcher first: a change after the query's answer comes after it.
  FWatcher = new QDBusServiceWatcher(AName, ABus, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(FWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& ANewOwner) {
            // Newer than any answer still out.
            FQuery.reset();
            Set(ANewOwner);
          });
  const QString Bus = QStringLiteral("org.freedesktop.DBus");
  QDBusMessage Ask =
      QDBusMessage::createMethodCall(Bus, QStringLiteral("/org/freedesktop/DBus"), Bus, QStringLiteral("GetNameOwner"));
  Ask << AName;
  QDBusConnection Connection = ABus;
  FQuery = Connection.asyncCall(Ask, AQueryTimeoutMs);
  connect(new QDBusPendingCallWatcher(*FQuery, this), &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* W) {
            W->deleteLater();
            Answered(*W);
          });
}

void TBusNameOwner::WaitForFirstAnswer() {
  if (!FQuery) return;
  QDBusPendingCall Call = *FQuery;
  Call.waitForFinished();
  Answered(Call);
}

void TBusNameOwner::Answered(const QDBusPendingCall& ACall) {
  // Only the first answer counts, and none after the watcher spoke.
  if (!FQuery) return;
  FQuery.reset();
  const QDBusPendingReply<QString> Reply = ACall;
  // "Nobody owns it" is an error answer; so is none in time: nobody, until
  // the watcher says otherwise.
  Set(Reply.isError() ? QString() : Reply.value());
}

void TBusNameOwner::Set(const QString& AOwner) {
  FOwner = AOwner;
  if (const std::function<void()> Callback = FOnChanged) Callback();
}
