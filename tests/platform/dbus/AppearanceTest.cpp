// The desktop's appearance: the portal's "color-scheme" read over the bus
// (1 dark, 2 light, 0 or no answer: the application palette decides) and
// its changes watched (the portal's SettingChanged of that namespace and
// key, and the application palette).

#include "DBusStandIn.h"
#include "platform/KTV.Platform.Appearance.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QTest>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Settings = QStringLiteral("org.freedesktop.portal.Settings");
const QString Namespace = QStringLiteral("org.freedesktop.appearance");

// The application palette with a dark or a light window colour, put back
// afterwards.
class TPaletteScope {
public:
  explicit TPaletteScope(bool ADark) : FSaved(QGuiApplication::palette()) { Set(ADark); }
  ~TPaletteScope() { QGuiApplication::setPalette(FSaved); }
  static void Set(bool ADark) {
    QPalette P = QGuiApplication::palette();
    P.setColor(QPalette::Window, ADark ? QColor(0x30, 0x30, 0x30) : QColor(0xEF, 0xEF, 0xEF));
    QGuiApplication::setPalette(P);
  }

private:
  QPalette FSaved;
};

QVariant Wrapped(const QVariant& AValue, int ATimes) {
  QVariant V = AValue;
  for (int I = 0; I < ATimes; ++I) V = QVariant::fromValue(QDBusVariant(V));
  return V;
}

QDBusConnection NoBus() {
  return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/varnok-bus"), QStringLiteral("no-bus"));
}

TEST(AppearanceRead, ThePortalDecidesAndZeroLeavesItToThePalette) {
  struct {
    const char* Name;
    uint Answer;
    int Wrapping;  // the older portals wrap the value twice
    bool PaletteDark;
    bool Dark;
  } const Cases[] = {
      {"1: dark over a light palette", 1, 2, false, true},
      {"1, wrapped once", 1, 1, false, true},
      {"2: light over a dark palette", 2, 2, true, false},
      {"0 with a dark palette", 0, 2, true, true},
      {"0 with a light palette", 0, 2, false, false},
  };
  uint Answer = 0;
  int Wrapping = 2;
  QStringList Asked;
  TDBusStandIn Portal(QStringLiteral("portal"), PortalService);
  ASSERT_TRUE(Portal.Ready());
  ASSERT_TRUE(Portal.Serve(PortalPath, [&](const QDBusMessage& ACall) -> QVariantList {
    // Read on the settings interface only; the arguments are checked by the test.
    if (ACall.interface() != Settings || ACall.member() != QStringLiteral("Read")) return {};
    QStringList Args;
    for (const QVariant& A : ACall.arguments()) Args << A.toString();
    Asked = Args;
    return {Wrapped(QVariant::fromValue(Answer), Wrapping)};
  }));
  TDesktopAppearance Appearance(QDBusConnection::sessionBus());
  EXPECT_TRUE(Appearance.CanUseDarkMode());
  for (const auto& C : Cases) {
    Answer = C.Answer;
    Wrapping = C.Wrapping;
    TPaletteScope Palette(C.PaletteDark);
    EXPECT_EQ(Appearance.IsDarkMode(), C.Dark) << C.Name;
    EXPECT_EQ(Asked, (QStringList{Namespace, QStringLiteral("color-scheme")})) << C.Name;
  }
}

// The bounds below are the subject: the palette decides once the portal's
// limit (ReadTimeoutMs) ran out, not at the bus's own 25 s. The margin is
// for a loaded machine.
constexpr int DecidesWithinMs = 5000;

TEST(AppearanceRead, WithoutAPortalOrAnAnswerThePaletteDecidesAfterTheReadLimit) {
  TDBusStandIn Silent(QStringLiteral("silent-portal"), PortalService);
  ASSERT_TRUE(Silent.Ready());
  // It takes the call and never answers.
  ASSERT_TRUE(Silent.Serve(PortalPath, [](const QDBusMessage&) { return QVariantList(); }));
  const QDBusConnection Without = NoBus();
  ASSERT_FALSE(Without.isConnected());
  for (const bool Dark : {true, false}) {
    TPaletteScope Palette(Dark);
    {
      TDesktopAppearance Appearance(QDBusConnection::sessionBus());
      QElapsedTimer T;
      T.start();
      EXPECT_EQ(Appearance.IsDarkMode(), Dark) << "portal silent";
      EXPECT_LT(T.elapsed(), DecidesWithinMs) << "portal silent";
      EXPECT_GE(T.elapsed(), TDesktopAppearance::ReadTimeoutMs - 50) << "the limit was waited for";
    }
    {
      TDesktopAppearance Appearance(Without);
      QElapsedTimer T;
      T.start();
      EXPECT_TRUE(Appearance.CanUseDarkMode());
      EXPECT_EQ(Appearance.IsDarkMode(), Dark) << "no bus";
      EXPECT_LT(T.elapsed(), DecidesWithinMs) << "no bus";
    }
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST(AppearanceRead, WithoutThePortalOnTheBusThePaletteDecidesAtOnce) {
  for (const bool Dark : {true, false}) {
    TPaletteScope Palette(Dark);
    TDesktopAppearance Appearance(QDBusConnection::sessionBus());
    QElapsedTimer T;
    T.start();
    EXPECT_EQ(Appearance.ReadPortalColorScheme(), -1);
    EXPECT_EQ(Appearance.IsDarkMode(), Dark);
    EXPECT_LT(T.elapsed(), DecidesWithinMs);
  }
}

TEST(AppearanceWatch, ThePortalsColorSchemeChangeCallsBackOtherSettingsDoNot) {
  TDBusStandIn Portal(QStringLiteral("watched-portal"), PortalService);
  ASSERT_TRUE(Portal.Ready());
  TDesktopAppearance Appearance(QDBusConnection::sessionBus());
  int Changes = 0;
  Appearance.SetOnChanged([&] { ++Changes; });
  auto Send = [&](const QString& ANamespace, const QString& AKey) {
    return Portal.Emit(PortalPath, Settings, QStringLiteral("SettingChanged"),
                       {ANamespace, AKey, Wrapped(QVariant::fromValue(uint(1)), 1)});
  };
  // Broadcast for every namespace and key: only ours counts. The bus keeps
  // the order of one sender, so the last one arriving shows the others were
  // delivered before it.
  ASSERT_TRUE(Send(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")));
  ASSERT_TRUE(Send(Namespace, QStringLiteral("accent-color")));
  ASSERT_TRUE(Send(Namespace, QStringLiteral("color-scheme")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Changes > 0; }, 5000));
  QTest::qWait(100);
  EXPECT_EQ(Changes, 1);

  // The same signal from a connection that is not the portal is not heard.
  TDBusStandIn Impostor(QStringLiteral("impostor-portal"), QString());
  ASSERT_TRUE(Impostor.Emit(PortalPath, Settings, QStringLiteral("SettingChanged"),
                            {Namespace, QStringLiteral("color-scheme"), Wrapped(QVariant::fromValue(uint(2)), 1)}));
  ASSERT_TRUE(Send(Namespace, QStringLiteral("color-scheme")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Changes == 2; }, 5000));
  QTest::qWait(100);
  EXPECT_EQ(Changes, 2);

  // No callback: nothing happens.
  Appearance.SetOnChanged({});
  ASSERT_TRUE(Send(Namespace, QStringLiteral("color-scheme")));
  QTest::qWait(100);
  EXPECT_EQ(Changes, 2);
}

TEST(AppearanceWatch, APaletteChangeCallsBackAlsoWithoutABus) {
  TPaletteScope Palette(false);
  const QDBusConnection Without = NoBus();
  ASSERT_FALSE(Without.isConnected());
  for (const bool WithBus : {false, true}) {
    TDesktopAppearance Appearance(WithBus ? QDBusConnection::sessionBus() : Without);
    int Changes = 0;
    Appearance.SetOnChanged([&] { ++Changes; });
    TPaletteScope::Set(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Changes > 0; }, 2000)) << (WithBus ? "bus" : "no bus");
    EXPECT_TRUE(Appearance.IsDarkMode());
    TPaletteScope::Set(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Changes > 1; }, 2000)) << (WithBus ? "bus" : "no bus");
    EXPECT_FALSE(Appearance.IsDarkMode());
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

}  // namespace
