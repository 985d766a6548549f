#include "storage/KTV.Data.CredentialStore.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <thread>

namespace {

class Keychain : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    FHadBus = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    FBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  void TearDown() override {
    if (FHadBus) qputenv("DBUS_SESSION_BUS_ADDRESS", FBus);
    else qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    TTempHomeTest::TearDown();
  }

private:
  bool FHadBus = false;
  QByteArray FBus;
};

TEST_F(Keychain, UnreachableBusMeansNotAvailable) {
  qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + HomePath(QStringLiteral("no-bus"))));
  TKeychainCredentialStore Store;
  QElapsedTimer Timer;
  Timer.start();
  // The bounds are the subject: no call hangs. A call ends at the store's
  // 5 s limit at the latest, and once one ran out the store asks no more;
  // the margins are for a loaded machine.
  EXPECT_FALSE(Store.IsAvailable());
  EXPECT_LT(Timer.elapsed(), 10000);
  std::optional<QString> Value;
  EXPECT_NO_THROW(Value = Store.Read(CredentialAccountPassword));
  EXPECT_FALSE(Value.has_value());
  EXPECT_FALSE(Store.Write(CredentialAccountPassword, QStringLiteral("secret")));
  EXPECT_FALSE(Store.Remove(CredentialAccountPassword));
  EXPECT_LT(Timer.elapsed(), 15000);
}

TEST_F(Keychain, NoSessionBusNamedMeansNotAvailableWithoutLaunchingOne) {
  // Nothing names a bus (no address, no bus socket in the runtime folder).
  // With a display the D-Bus library would launch a bus through
  // "dbus-launch"; a stand-in on PATH records whether anything tried.
  const QString Bin = HomePath(QStringLiteral("bin"));
  WriteTestFile(Bin + QStringLiteral("/dbus-launch"), "#!/bin/sh\ntouch \"$HOME/launched\"\nexit 1\n");
  QFile::setPermissions(Bin + QStringLiteral("/dbus-launch"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QByteArray SavedPath = qgetenv("PATH");
  const bool HadDisplay = qEnvironmentVariableIsSet("DISPLAY");
  const QByteArray SavedDisplay = qgetenv("DISPLAY");
  qputenv("PATH", QFile::encodeName(Bin) + ":" + SavedPath);
  qputenv("DISPLAY", ":97");
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");

  TKeychainCredentialStore Store;
  QElapsedTimer Timer;
  Timer.start();
  const bool Available = Store.IsAvailable();
  const bool Read = Store.Read(CredentialProxyPassword).has_value();
  const bool Written = Store.Write(CredentialProxyPassword, QStringLiteral("x"));
  const qint64 Elapsed = Timer.elapsed();

  qputenv("PATH", SavedPath);
  if (HadDisplay) qputenv("DISPLAY", SavedDisplay);
  else qunsetenv("DISPLAY");

  EXPECT_FALSE(Available);
  EXPECT_FALSE(Read);
  EXPECT_FALSE(Written);
  // Not asked at all: no call waits for an answer, which would run into the
  // store's 5 s limit (the bound leaves room for a loaded machine).
  EXPECT_LT(Elapsed, 4000);
  EXPECT_FALSE(QFile::exists(HomePath(QStringLiteral("launched")))) << "a session bus was launched";
}

// Runs the test below inside its own session bus with an unlocked keyring
// (temporary HOME, no display), bounded by a time-out.
TEST_F(Keychain, RoundTripInPrivateKeyring) {
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.remove(QStringLiteral("DISPLAY"));
  Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  Env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  Env.insert(QStringLiteral("VARNOK_KEYRING_SESSION"), QStringLiteral("1"));
  QProcess P;
  P.setProcessEnvironment(Env);
  P.setProcessChannelMode(QProcess::MergedChannels);
  P.start(QStringLiteral("dbus-run-session"),
          {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
           QStringLiteral("printf 'test-keyring' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 "
                          "&& exec \"$0\" --gtest_also_run_disabled_tests "
                          "--gtest_filter=Keychain.DISABLED_InsidePrivateKeyring"),
           QCoreApplication::applicationFilePath()});
  ASSERT_TRUE(P.waitForStarted(10000)) << "dbus-run-session missing";
  const bool Finished = P.waitForFinished(60000);
  if (!Finished) {
    P.kill();
    P.waitForFinished(5000);
  }
  const QByteArray Output = P.readAll();
  ASSERT_TRUE(Finished) << Output.toStdString();
  EXPECT_EQ(P.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(P.exitCode(), 0) << Output.toStdString();
  EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
}

TEST_F(Keychain, DISABLED_InsidePrivateKeyring) {
  if (qgetenv("VARNOK_KEYRING_SESSION") != "1") GTEST_SKIP() << "runs inside RoundTripInPrivateKeyring only";
  TKeychainCredentialStore Store;
  ASSERT_TRUE(Store.IsAvailable());
  EXPECT_FALSE(Store.Read(CredentialAccountPassword).has_value());
  ASSERT_TRUE(Store.Write(CredentialAccountPassword, QStringLiteral("geheim ä €")));
  ASSERT_TRUE(Store.Write(CredentialProxyPassword, QStringLiteral("proxy")));
  EXPECT_EQ(Store.Read(CredentialAccountPassword), std::optional<QString>(QStringLiteral("geheim ä €")));
  ASSERT_TRUE(Store.Write(CredentialAccountPassword, QStringLiteral("zwei")));
  EXPECT_EQ(Store.Read(CredentialAccountPassword), std::optional<QString>(QStringLiteral("zwei")));
  EXPECT_TRUE(Store.Remove(CredentialAccountPassword));
  EXPECT_FALSE(Store.Read(CredentialAccountPassword).has_value());
  EXPECT_TRUE(Store.Remove(CredentialAccountPassword));  // nothing left to remove is fine
  EXPECT_EQ(Store.Read(CredentialProxyPassword), std::optional<QString>(QStringLiteral("proxy")));

  // Another service name sees none of it.
  TKeychainCredentialStore Other(QStringLiteral("varnok-zuro-other"));
  EXPECT_FALSE(Other.Read(CredentialProxyPassword).has_value());

  // A worker thread without an event loop uses the store too.
  std::optional<QString> FromThread;
  std::thread Worker([&] { FromThread = Store.Read(CredentialProxyPassword); });
  Worker.join();
  EXPECT_EQ(FromThread, std::optional<QString>(QStringLiteral("proxy")));
}

}  // namespace
