// A session bus that stops answering (its daemon stopped, as a swapped-out or
// hung bus does) delays the desktop notifications and nothing else: the
// thread that shows them keeps turning, and once the bus runs again the
// notifications come through.

#include "platform/KTV.Platform.Appearance.h"
#include "platform/KTV.Platform.Notifications.h"
#include "platform/KTV.Platform.SystemEvents.h"
#include "TestSupport.h"

#include "../../app/BlockedTime.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

#include <signal.h>

namespace {

const QString Name = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// A bus daemon of the test's own, which the test can stop and resume.
class TPrivateBus {
public:
  TPrivateBus() {
    FDaemon.setProgram(QStringLiteral("dbus-daemon"));
    FDaemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    FDaemon.start();
    if (!FDaemon.waitForStarted(10000)) return;
    QElapsedTimer T;
    T.start();
    while (!FDaemon.canReadLine() && T.elapsed() < 10000) FDaemon.waitForReadyRead(100);
    Address = QString::fromLocal8Bit(FDaemon.readLine()).trimmed();
  }
  ~TPrivateBus() {
    Resume();
    FDaemon.kill();
    FDaemon.waitForFinished(5000);
  }
  void Stop() { ::kill(pid_t(FDaemon.processId()), SIGSTOP); }
  void Resume() {
    if (FDaemon.processId() > 0) ::kill(pid_t(FDaemon.processId()), SIGCONT);
  }
  QString Address;

private:
  QProcess FDaemon;
};

// Owns the notification name on its own connection and answers Notify from
// a thread of its own (ids from 1 up).
class TServer final : public QDBusVirtualObject {
public:
  explicit TServer(const QString& AAddress)
      : FBus(QDBusConnection::connectToBus(AAddress, QStringLiteral("stalled-bus-server"))) {
    moveToThread(&FThread);
    FThread.start();
    Ready = FBus.isConnected() && FBus.registerVirtualObject(Path, this) && FBus.registerService(Name);
  }
  ~TServer() override {
    FBus.unregisterService(Name);
    FBus.unregisterObject(Path);
    FThread.quit();
    FThread.wait();
    QDBusConnection::disconnectFromBus(QStringLiteral("stalled-bus-server"));
  }
  QString introspect(const QString&) const override { return QString(); }
  bool handleMessage(const QDBusMessage& AMessage, const QDBusConnection& AConnection) override {
    if (AMessage.member() == QLatin1String("GetCapabilities")) {
      AConnection.send(AMessage.createReply(QVariant(QStringList{QStringLiteral("actions"), QStringLiteral("body")})));
      return true;
    }
    if (AMessage.member() == QLatin1String("Notify")) {
      AConnection.send(AMessage.createReply(QVariant::fromValue(uint(++Received))));
      return true;
    }
    return false;
  }
  // A click on notification AId, as the server reports it.
  void Click(uint AId) {
    QDBusMessage Signal = QDBusMessage::createSignal(Path, Name, QStringLiteral("ActionInvoked"));
    Signal << AId << QStringLiteral("default");
    FBus.send(Signal);
  }
  bool Ready = false;
  std::atomic<int> Received{0};

private:
  QThread FThread;
  QDBusConnection FBus;
};

// The longest pause of the main thread between the ticks of a 5 ms timer,
// less the time it waited for a processor (a loaded machine does not
// lengthen it; a thread that waits for the bus does).
class TWindowGap : private TThreadTimes {
public:
  TWindowGap() : FLast(FStart) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const TReading Now = Read();
      LongestMs = std::max(LongestMs, Span(FLast, Now, false));
      FLast = Now;
    });
    FTimer.start(5);
  }
  qint64 LongestMs = 0;

private:
  QTimer FTimer;
  TReading FLast;
};

TEST(BusStalled, TwentyAlertsWhileTheBusIsStoppedForThirtySecondsLeaveTheWindowThreadFree) {
  TPrivateBus Bus;
  ASSERT_FALSE(Bus.Address.isEmpty());
  auto Server = std::make_unique<TServer>(Bus.Address);
  ASSERT_TRUE(Server->Ready);
  QDBusConnection Program = QDBusConnection::connectToBus(Bus.Address, QStringLiteral("stalled-bus-program"));
  ASSERT_TRUE(Program.isConnected());
  {
    TFreedesktopNotifier Notifier(Program);
    ASSERT_TRUE(Notifier.IsAvailable());
    // One as usual: the server answers, the capabilities are known.
    Notifier.Notify(QStringLiteral("0=1"), QStringLiteral("vorher"));
    ASSERT_TRUE(ServeEventsUntil([&] { return Notifier.OpenNotifications() == 1; }, 10000));

    TWindowGap Gap;
    Bus.Stop();
    // Twenty alerts over 30 s, as new ads arrive; given up as soon as the
    // thread was held (the test has failed then; the rest would take 25 s
    // each).
    int Sent = 0;
    QTimer Alerts;
    QObject::connect(&Alerts, &QTimer::timeout, [&] {
      if (Sent >= 20 || Gap.LongestMs > 1000) return;
      ++Sent;
      Notifier.Notify(QStringLiteral("0=%1").arg(100 + Sent), QStringLiteral("während %1").arg(Sent));
    });
    Alerts.start(1450);
    ServeEventsFor(30000);
    Alerts.stop();
    Bus.Resume();
    EXPECT_EQ(Sent, 20);
    EXPECT_LT(Gap.LongestMs, 200) << "the window thread waited for the bus";

    // Running again: what was sent meanwhile arrives, and a new one is shown.
    ASSERT_TRUE(ServeEventsUntil([&] { return Server->Received.load() >= 1 + Sent; }, 20000))
        << Server->Received.load();
    QString Clicked;
    Notifier.SetOnClicked([&](const QString& AIdentifier) { Clicked = AIdentifier; });
    Notifier.Notify(QStringLiteral("0=999"), QStringLiteral("nachher"));
    ASSERT_TRUE(ServeEventsUntil([&] { return Server->Received.load() == 2 + Sent; }, 10000));
    // Its id came back to the notifier: a click on it is answered.
    EXPECT_TRUE(ServeEventsUntil(
        [&] {
          Server->Click(uint(2 + Sent));
          ServeEventsFor(50);
          return Clicked == QLatin1String("0=999");
        },
        10000))
        << Clicked.toStdString();
    EXPECT_LT(Gap.LongestMs, 200);
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("stalled-bus-program"));
  Server.reset();
}

// The adapters are made at start-up on the window thread: made while the
// bus does not answer, none of them waits for it (a signal connected with a
// service name would: the bus is asked for the name's owner). Once the bus
// runs again, they hear the name's owner, and only it.
TEST(BusStalled, AdaptersMadeWhileTheBusIsStoppedDoNotWaitForIt) {
  TPrivateBus Bus;
  ASSERT_FALSE(Bus.Address.isEmpty());
  QDBusConnection Logind = QDBusConnection::connectToBus(Bus.Address, QStringLiteral("stalled-bus-logind"));
  ASSERT_TRUE(Logind.isConnected() && Logind.registerService(QStringLiteral("org.freedesktop.login1")));
  QDBusConnection Impostor = QDBusConnection::connectToBus(Bus.Address, QStringLiteral("stalled-bus-impostor"));
  ASSERT_TRUE(Impostor.isConnected());
  QDBusConnection Program = QDBusConnection::connectToBus(Bus.Address, QStringLiteral("stalled-bus-adapters"));
  ASSERT_TRUE(Program.isConnected());
  {
    TWindowGap Gap;
    Bus.Stop();
    // Stopped for 3 s: long enough to show a wait, short of any time-out.
    QTimer::singleShot(3000, [&] { Bus.Resume(); });
    TLogindSystemEvents Events(Program);
    TDesktopAppearance Appearance(Program);
    TFreedesktopNotifier Notifier(Program);
    QStringList Calls;
    Events.SetOnSleep([&] { Calls << QStringLiteral("sleep"); });
    Events.SetOnWakeUp([&] { Calls << QStringLiteral("wake-up"); });
    ServeEventsFor(3500);
    EXPECT_LT(Gap.LongestMs, 200) << "an adapter waited for the bus";
    auto Send = [](QDBusConnection& AFrom, bool AStart) {
      QDBusMessage Signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("PrepareForSleep"));
      Signal << AStart;
      AFrom.send(Signal);
    };
    // The bus runs again; one round trip on the adapters' connection shows
    // that their subscriptions, sent before it, are in place.
    ASSERT_TRUE(Program.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value());
    Send(Impostor, false);
    Send(Logind, true);
    ASSERT_TRUE(ServeEventsUntil([&] { return !Calls.isEmpty(); }, 10000));
    ServeEventsFor(200);
    EXPECT_EQ(Calls, QStringList{QStringLiteral("sleep")});
    // The notification server is known to be away now, without a wait.
    EXPECT_FALSE(Notifier.IsAvailable());
  }
  for (const char* Name : {"stalled-bus-adapters", "stalled-bus-impostor", "stalled-bus-logind"})
    QDBusConnection::disconnectFromBus(QString::fromLatin1(Name));
}

}  // namespace
