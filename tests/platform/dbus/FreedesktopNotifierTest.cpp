// The desktop notifier against a fake notification server that the test
// registers on the private bus, on a connection of its own (as another
// program would own the name).

#include "platform/KTV.Platform.Notifications.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

namespace {

// Checks what a notifier sends for one alert and how it treats the signals that come back, by
// playing the notification server on a second connection. The fake server records each well-formed
// Notify and hands out ids; the fixture owns it and ShowOne waits until both sides have settled.
// Server and notifier are used from the main thread, so a test has to serve events for calls,
// replies and signals to get through. A server has to be started before the test shows anything,
// except where its absence is the subject.
const QString Name = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

struct TReceived {
  QString AppName;
  uint ReplacesId = 0;
  QString Icon;
  QString Summary;
  QString Body;
  QStringList Actions;
  QVariantMap Hints;
  int Expiry = 0;
};

// Answers GetCapabilities and Notify (ids from 1 up) and emits the
// server's signals on request.
class TFakeNotificationServer final : public QDBusVirtualObject {
public:
  explicit TFakeNotificationServer(const QStringList& ACapabilities)
      : FBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications"))),
        FCapabilities(ACapabilities) {
    // The object is registered before the name, so whoever sees the name finds something answering
    // at the path. The connection name is fixed: a second server made while one lives would share
    // its connection and fail on the occupied path.
    Registered = FBus.isConnected() && FBus.registerVirtualObject(Path, this) && FBus.registerService(Name);
  }
  ~TFakeNotificationServer() override {
    FBus.unregisterService(Name);
    FBus.unregisterObject(Path);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
  }

  QString introspect(const QString&) const override { return QString(); }
  bool handleMessage(const QDBusMessage& AMessage, const QDBusConnection& AConnection) override {
    if (AMessage.member() == QLatin1String("GetCapabilities")) {
      // Wrapped in a QVariant, the list goes out as one string-array argument.
      AConnection.send(AMessage.createReply(QVariant(FCapabilities)));
      return true;
    }
    if (AMessage.member() == QLatin1String("Notify")) {
      const QList<QVariant> A = AMessage.arguments();
      // Any other argument count is left unhandled: nothing is recorded and no id is used up.
      if (A.size() != 8) return false;
      TReceived R;
      R.AppName = A[0].toString();
      R.ReplacesId = A[1].toUInt();
      R.Icon = A[2].toString();
      R.Summary = A[3].toString();
      R.Body = A[4].toString();
      R.Actions = A[5].toStringList();
      // A string-to-variant map arrives still marshalled as a QDBusArgument, so it needs
      // qdbus_cast; the plain conversions above would not unpack it.
      R.Hints = qdbus_cast<QVariantMap>(A[6]);
      R.Expiry = A[7].toInt();
      Received << R;
      // Counted up before use: the first notification gets 1, the second 2, which the tests rely
      // on when they emit signals by id.
      AConnection.send(AMessage.createReply(QVariant::fromValue(uint(++FLastId))));
      return true;
    }
    return false;
  }

  void Emit(const QString& ASignal, const QVariantList& AArguments) {
    QDBusMessage Signal = QDBusMessage::createSignal(Path, Name, ASignal);
    Signal.setArguments(AArguments);
    FBus.send(Signal);
  }

  bool Registered = false;
  QList<TReceived> Received;

private:
  QDBusConnection FBus;
  QStringList FCapabilities;
  uint FLastId = 0;
};

class FreedesktopNotifier : public ::testing::Test {
protected:
  // Runs after the test body, whose local notifiers are gone by then, and frees the name for a
  // test that needs it unowned.
  void TearDown() override { Server.reset(); }
  void StartServer(const QStringList& ACapabilities = {QStringLiteral("actions"), QStringLiteral("body")}) {
    Server = std::make_unique<TFakeNotificationServer>(ACapabilities);
    ASSERT_TRUE(Server->Registered);
  }
  // Shows one notification and waits until the server has it and its id
  // came back.
  void ShowOne(TFreedesktopNotifier& ANotifier, const QString& AIdentifier, const QString& ABody) {
    // Both counts are taken before the call, so this works again with notifications already open:
    // the second use waits for 2 received and 2 open.
    const int Before = Server->Received.size();
    const int OpenBefore = ANotifier.OpenNotifications();
    ANotifier.Notify(AIdentifier, ABody);
    ASSERT_TRUE(ServeEventsUntil([&] { return Server->Received.size() == Before + 1; }, 5000));
    // The server having the call is not enough: a click can be matched to its identifier once the
    // reply with the id was processed.
    ASSERT_TRUE(ServeEventsUntil([&] { return ANotifier.OpenNotifications() == OpenBefore + 1; }, 5000));
  }

  std::unique_ptr<TFakeNotificationServer> Server;
};

TEST_F(FreedesktopNotifier, NotifyReachesTheServerWithoutTitleAndSound) {
  StartServer();
  TFreedesktopNotifier Notifier;
  ASSERT_TRUE(Notifier.IsAvailable());
  ShowOne(Notifier, QStringLiteral("0=4711"), QStringLiteral("Golf <b> & Co EZ: 05/2015"));
  const TReceived& R = Server->Received.front();
  EXPECT_EQ(R.AppName, QStringLiteral("Varnok Zuro"));
  EXPECT_EQ(R.ReplacesId, 0u);
  EXPECT_TRUE(R.Icon.isEmpty());
  EXPECT_TRUE(R.Summary.isEmpty());
  // No markup announced: the body as it is.
  EXPECT_EQ(R.Body, QStringLiteral("Golf <b> & Co EZ: 05/2015"));
  // Actions are pairs of key and label; the key is what ActionInvoked carries back.
  EXPECT_EQ(R.Actions, (QStringList{QStringLiteral("default"), QStringLiteral("Öffnen")}));
  // A missing hint would give an invalid QVariant, which does not equal true.
  EXPECT_EQ(R.Hints.value(QStringLiteral("suppress-sound")), QVariant(true));
  // -1 leaves the display time to the server.
  EXPECT_EQ(R.Expiry, -1);
}

TEST_F(FreedesktopNotifier, BodyIsEscapedWhenTheServerReadsMarkup) {
  StartServer({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")});
  TFreedesktopNotifier Notifier;
  ShowOne(Notifier, QStringLiteral("0=1"), QStringLiteral("<b>Golf</b> & <i>mehr</i>"));
  EXPECT_EQ(Server->Received.front().Body, QStringLiteral("&lt;b&gt;Golf&lt;/b&gt; &amp; &lt;i&gt;mehr&lt;/i&gt;"));
}

TEST_F(FreedesktopNotifier, OnlyItsOwnIdsAreAnsweredOnTheMainThread) {
  StartServer();
  TFreedesktopNotifier Notifier;
  QStringList Clicked;
  bool OnMainThread = true;
  Notifier.SetOnClicked([&](const QString& AIdentifier) {
    Clicked << AIdentifier;
    OnMainThread = OnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  ShowOne(Notifier, QStringLiteral("0=4711"), QStringLiteral("eins"));
  ShowOne(Notifier, QStringLiteral("7=12"), QStringLiteral("zwei"));

  // Another program's notification (id 99), another action of ours, then
  // our second and first notification.
  Server->Emit(QStringLiteral("ActionInvoked"), {uint(99), QStringLiteral("default")});
  // Id 1 is open here, so this shows that the action key is checked as well as the id.
  Server->Emit(QStringLiteral("ActionInvoked"), {uint(1), QStringLiteral("other")});
  // Clicked in reverse order of showing, so the expected 7=12 before 0=4711 proves the lookup goes
  // by id.
  Server->Emit(QStringLiteral("ActionInvoked"), {uint(2), QStringLiteral("default")});
  Server->Emit(QStringLiteral("ActionInvoked"), {uint(1), QStringLiteral("default")});
  ASSERT_TRUE(ServeEventsUntil([&] { return Clicked.size() >= 2; }, 5000));
  // Leaves time for a surplus callback to show up in the exact comparison below.
  ServeEventsFor(100);
  EXPECT_EQ(Clicked, (QStringList{QStringLiteral("7=12"), QStringLiteral("0=4711")}));
  EXPECT_TRUE(OnMainThread);

  // Closed: the id is forgotten, a server that reuses it is another's.
  Server->Emit(QStringLiteral("NotificationClosed"), {uint(1), uint(2)});
  ASSERT_TRUE(ServeEventsUntil([&] { return Notifier.OpenNotifications() == 1; }, 5000));
  Server->Emit(QStringLiteral("ActionInvoked"), {uint(1), QStringLiteral("default")});
  // Nothing is expected to happen, so there is no condition to wait for, just a fixed time.
  ServeEventsFor(200);
  EXPECT_EQ(Clicked.size(), 2);
}

TEST_F(FreedesktopNotifier, WithoutServerItIsNotAvailableAndDoesNothing) {
  TFreedesktopNotifier Notifier;
  EXPECT_FALSE(Notifier.IsAvailable());
  EXPECT_NO_THROW(Notifier.Notify(QStringLiteral("0=1"), QStringLiteral("x")));
  ServeEventsFor(100);
  EXPECT_EQ(Notifier.OpenNotifications(), 0);

  // No bus at all: the same.
  TFreedesktopNotifier Unconnected(QDBusConnection(QStringLiteral("no-such-connection")));
  EXPECT_FALSE(Unconnected.IsAvailable());
  EXPECT_NO_THROW(Unconnected.Notify(QStringLiteral("0=1"), QStringLiteral("x")));
}

}  // namespace
