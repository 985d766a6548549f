// The idle work: every 20 s the data module trims the lists' picture caches
// when 3 whole minutes passed since the last trim (everything when the last
// mouse press is 3 whole minutes old, else only rows out of view and never
// the current lists), and pauses the browser when the last mouse press is
// 5 whole minutes old; minutes are whole and truncated, on the data
// module's clock.

#include "DataModuleFixture.h"
#include "FakeBrowser.h"
#include "app/KTV.App.ListInstances.h"
#include "components/base/KTV.DataList.Model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

namespace {

constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;

class IdleWork : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    WriteTestFile(ResourcesDir() + QStringLiteral("/templates/pause.html"), "<p>Pause</p>");
    Shell.SetBrowser(&Browser);
    Create();
    RecordCacheClears(DM().ListModels(), Cleared);
    DM().ListModels().SetCarsActiveList(DM().ListModels().List(lgVehicles, 2));
    DM().ListModels().SetParkingActiveList(DM().ListModels().List(lgParking, 5));
  }
  // Which lists were cleared and how: "25 A", "23 N" (count and kind), "" for none.
  QString Trimmed() const {
    if (Cleared.isEmpty()) return QString();
    QString Kinds;
    for (const QString& K : Cleared) Kinds += K;
    Kinds.remove(QRegularExpression(QStringLiteral("(.)(?=\\1)")));
    return QStringLiteral("%1 %2").arg(Cleared.size()).arg(Kinds);
  }
  // Sets the last mouse press AMs before now, then runs the idle work.
  void RunAfter(qint64 AMouseAgoMs) {
    DM().Session().SetLastUserActivity(Clock.Now() - double(AMouseAgoMs) / (24.0 * 3600 * 1000));
    Cleared.clear();
    Browser.ClearCalls();
    DM().SystemWatch().AppIdle();
  }
  TFakeBrowser Browser;
  QMap<QString, QString> Cleared;
};

TEST_F(IdleWork, CachesAreTrimmedAfterThreeWholeMinutesByTheLastMousePress) {
  Browser.SetUrl(QStringLiteral("https://a.example/x"));
  struct {
    const char* Name;
    qint64 SinceTrimMs;  // clock moved since the last trim
    qint64 MouseAgoMs;
    QString Trimmed;
  } const Cases[] = {
      // Mouse 1 min ago: all but the current vehicle and parking lists, rows out of view.
      {"trim due, dealer active", 3 * Minute, 1 * Minute, QStringLiteral("23 N")},
      {"trim not due (2 min 59 s)", 3 * Minute - Second, 1 * Minute, QString()},
      {"trim due, mouse 3 min ago", 3 * Minute, 3 * Minute, QStringLiteral("25 A")},
      {"trim due, mouse 2 min 59 s ago", 3 * Minute, 3 * Minute - Second, QStringLiteral("23 N")},
      {"trim 2 min after the last", 2 * Minute, 4 * Minute, QString()},
  };
  for (const auto& C : Cases) {
    // Each case starts right after a trim.
    Clock.Advance(3 * Minute);
    RunAfter(0);
    Clock.Advance(C.SinceTrimMs);
    RunAfter(C.MouseAgoMs);
    EXPECT_EQ(Trimmed(), C.Trimmed) << C.Name;
    if (C.Trimmed == QLatin1String("23 N")) {
      EXPECT_FALSE(Cleared.contains(QStringLiteral("pdlCarsTruckSmall"))) << C.Name;
      EXPECT_FALSE(Cleared.contains(QStringLiteral("pdlParkingTractor"))) << C.Name;
    }
  }
  // A trim resets the count: the next idle turn 20 s later trims nothing.
  Clock.Advance(3 * Minute);
  RunAfter(1 * Minute);
  ASSERT_FALSE(Trimmed().isEmpty());
  Clock.Advance(20 * Second);
  RunAfter(1 * Minute);
  EXPECT_EQ(Trimmed(), QString());
}

TEST_F(IdleWork, TheBrowserPausesAfterFiveWholeMinutesButNotOnTheOverview) {
  const QString Page = QStringLiteral("https://a.example/x");
  struct {
    const char* Name;
    TMainTab Tab;
    qint64 MouseAgoMs;
    bool Paused;
  } const Cases[] = {
      {"vehicles tab, 5 min", tiVehicles, 5 * Minute, true},
      {"vehicles tab, 4 min 59 s", tiVehicles, 5 * Minute - Second, false},
      {"parking tab, 7 min", tParkingPlace, 7 * Minute, true},
      {"overview tab, 5 min", tiOverview, 5 * Minute, false},
  };
  for (const auto& C : Cases) {
    Shell.SetCurrentTab(C.Tab);
    Browser.SetUrl(Page);
    RunAfter(C.MouseAgoMs);
    EXPECT_EQ(Browser.Calls(), C.Paused ? QStringList{QStringLiteral("SetHtml(file:///)")} : QStringList()) << C.Name;
    if (C.Paused) { EXPECT_EQ(Browser.LastHtml(), QStringLiteral("<p>Pause</p>")) << C.Name; }
    if (C.Paused) { EXPECT_EQ(DM().Session().LastUrl(), Page) << C.Name; }
  }
}

TEST_F(IdleWork, TheTimerRepeatsEveryTwentySecondsAndRunsTheWork) {
  EXPECT_TRUE(DM().SystemWatch().tmrIdle().isActive());
  EXPECT_FALSE(DM().SystemWatch().tmrIdle().isSingleShot());
  EXPECT_EQ(DM().SystemWatch().tmrIdle().interval(), 20000);
  // The timer runs the idle work: driven faster here.
  Browser.SetUrl(QStringLiteral("https://a.example/x"));
  DM().Session().SetLastUserActivity(Clock.Now() - 6.0 / 1440.0);
  Clock.Advance(3 * Minute);
  DM().SystemWatch().tmrIdle().setInterval(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Cleared.isEmpty() && !Browser.Calls().isEmpty(); }, 5000));
  EXPECT_EQ(Trimmed(), QStringLiteral("25 A"));
}

}  // namespace
