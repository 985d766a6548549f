// The sleep and wake-up adapter: logind's PrepareForSleep on the (here:
// private) bus becomes the sleep and the wake-up callback on the main
// thread; only the owner of org.freedesktop.login1 is heard, and without a
// bus the adapter stays silent.

#include "DBusStandIn.h"
#include "platform/KTV.Platform.SystemEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace {

const QString Path = QStringLiteral("/org/freedesktop/login1");
const QString Manager = QStringLiteral("org.freedesktop.login1.Manager");

struct TRecorder {
  QStringList Calls;
  int OffMainThread = 0;
  void Wire(TLogindSystemEvents& AEvents) {
    auto Record = [this](const char* AName) {
      return [this, AName] {
        Calls << QString::fromLatin1(AName);
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++OffMainThread;
      };
    };
    AEvents.SetOnSleep(Record("sleep"));
    AEvents.SetOnWakeUp(Record("wake-up"));
    AEvents.SetOnTimeChanged(Record("time"));
  }
};

TEST(SystemEvents, PrepareForSleepOfLogindCallsSleepThenWakeUpOnTheMainThread) {
  TDBusStandIn Logind(QStringLiteral("fake-logind"), QStringLiteral("org.freedesktop.login1"));
  ASSERT_TRUE(Logind.Ready());
  TLogindSystemEvents Events(QDBusConnection::sessionBus());
  ASSERT_TRUE(Events.Listening());
  TRecorder R;
  R.Wire(Events);

  ASSERT_TRUE(Logind.Emit(Path, Manager, QStringLiteral("PrepareForSleep"), {true}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return R.Calls.size() == 1; }, 5000));
  ASSERT_TRUE(Logind.Emit(Path, Manager, QStringLiteral("PrepareForSleep"), {false}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return R.Calls.size() == 2; }, 5000));
  EXPECT_EQ(R.Calls, (QStringList{QStringLiteral("sleep"), QStringLiteral("wake-up")}));
  EXPECT_EQ(R.OffMainThread, 0);

  // A removed callback is not called.
  Events.SetOnSleep({});
  ASSERT_TRUE(Logind.Emit(Path, Manager, QStringLiteral("PrepareForSleep"), {true}));
  ASSERT_TRUE(Logind.Emit(Path, Manager, QStringLiteral("PrepareForSleep"), {false}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return R.Calls.size() == 3; }, 5000));
  EXPECT_EQ(R.Calls.last(), QStringLiteral("wake-up"));
}

TEST(SystemEvents, WithoutLogindNothingIsCalledAndAnImpostorIsNotHeard) {
  TLogindSystemEvents Events(QDBusConnection::sessionBus());
  ASSERT_TRUE(Events.Listening());
  TRecorder R;
  R.Wire(Events);
  // The same signal from a connection that does not own logind's name.
  TDBusStandIn Impostor(QStringLiteral("impostor"), QString());
  ASSERT_TRUE(Impostor.Ready());
  ASSERT_TRUE(Impostor.Emit(Path, Manager, QStringLiteral("PrepareForSleep"), {true}));
  QTest::qWait(300);
  EXPECT_TRUE(R.Calls.isEmpty()) << R.Calls.join(u',').toStdString();

  // logind appearing later is heard (the adapter watches the name).
  TDBusStandIn Logind(QStringLiteral("late-logind"), QStringLiteral("org.freedesktop.login1"));
  ASSERT_TRUE(Logind.Ready());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        Logind.Emit(Path, Manager, QStringLiteral("PrepareForSleep"), {false});
        return !R.Calls.isEmpty();
      },
      5000));
  EXPECT_EQ(R.Calls.first(), QStringLiteral("wake-up"));
}

TEST(SystemEvents, WithoutABusTheAdapterStartsSilently) {
  const QDBusConnection None =
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/varnok-bus"), QStringLiteral("no-bus"));
  ASSERT_FALSE(None.isConnected());
  TLogindSystemEvents Events(None);
  EXPECT_FALSE(Events.Listening());
  TRecorder R;
  R.Wire(Events);
  QTest::qWait(100);
  EXPECT_TRUE(R.Calls.isEmpty());
  QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

}  // namespace
