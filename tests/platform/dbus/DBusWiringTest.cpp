// The D-Bus adapters' tests run on a private session bus of their own
// (dbus-run-session): nothing of the desktop's bus is seen, and a name the
// test registers is visible to every other connection on it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace {

TEST(DBusWiring, ThePrivateBusIsConnectedAndShowsARegisteredName) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
  QDBusConnection Bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(Bus.isConnected()) << Bus.lastError().message().toStdString();

  // A second connection looks at the bus as another program would.
  QDBusConnection Probe = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe"));
  ASSERT_TRUE(Probe.isConnected());
  auto WellKnownNames = [&] {
    QStringList Names;
    for (const QString& N : Probe.interface()->registeredServiceNames().value())
      if (!N.startsWith(QLatin1Char(':'))) Names << N;
    Names.sort();
    return Names;
  };
  // A private bus: only the bus itself has a name (a desktop's bus has many).
  EXPECT_EQ(WellKnownNames(), QStringList{QStringLiteral("org.freedesktop.DBus")});

  const QString Name = QStringLiteral("org.varnokzuro.DBusWiring");
  ASSERT_TRUE(Bus.registerService(Name)) << Bus.lastError().message().toStdString();
  EXPECT_TRUE(Probe.interface()->isServiceRegistered(Name).value());
  EXPECT_EQ(Probe.interface()->serviceOwner(Name).value(), Bus.baseService());
  EXPECT_EQ(WellKnownNames(), (QStringList{QStringLiteral("org.freedesktop.DBus"), Name}));

  ASSERT_TRUE(Bus.unregisterService(Name));
  EXPECT_FALSE(Probe.interface()->isServiceRegistered(Name).value());
  QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
}

}  // namespace
