// The data module's computed properties and operations: the own browser,
// the IPv6 answer that never waits for the network, the day's request
// token, opening an ad, the sign-in hand-over, the forced close and the
// exception handler.

#include "BlockedTime.h"
#include "DataModuleFixture.h"
#include "HeldProbe.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.ServiceConfig.h"
#include "engine/KTV.Statistics.Platforms.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Drives one TDMMain per test through fakes for the clock, the shell, the IPv6 probe and the
// process launcher, and checks both the returned values and the calls that reach the fakes. Time
// moves only when a test advances the fake clock, so the ten-minute rule is checked without
// waiting. Results from the pool and posted callbacks arrive on the main thread only while the
// test serves it, through Serve() or by draining the inbox. Counters of probes and token
// computations tell a cached answer from a fresh one.
class DMMainProperties : public THeldProbeTest {};

// The token as the data server computes it: MD5 over year, day of the year,
// the fixed text and the secret; first 8 hex digits, upper case.
QString ExpectedToken(int AYear, int ADayOfYear, const QString& ASecret) {
  // The parts are joined without separators or leading zeros: 1 January 2024 starts with "20241",
  // 6 May 2024 with "2024127".
  const QString Joined = QString::number(AYear) + QString::number(ADayOfYear) +
                         TServiceConfig::Key(QStringLiteral("datahash")) + ASecret;
  return QString::fromLatin1(QCryptographicHash::hash(Joined.toLatin1(), QCryptographicHash::Md5).toHex().toUpper())
      .left(8);
}

// Both limits are inclusive and both must hold: 1200 by 1050 passes, while one pixel less on
// either side fails however large the other value is.
TEST_F(DMMainProperties, OwnBrowserNeedsAWideScreenAndAWideWindow) {
  struct TCase {
    int Screen, Window;
    bool Expected;
  } Cases[] = {{1199, 2000, false}, {1200, 1049, false}, {1200, 1050, true}, {2560, 1400, true}, {0, 0, false}};
  TDMMain& M = Create();
  for (const TCase& C : Cases) {
    Shell.SetScreenWidth(C.Screen);
    Shell.SetWindowWidth(C.Window);
    EXPECT_EQ(M.LayoutRules().OwnBrowser(), C.Expected) << C.Screen << " x " << C.Window;
    // OwnBrowser() also refreshes the stored answer, so this check has to come after the call
    // above.
    EXPECT_EQ(M.LayoutRules().OwnBrowserStored(), C.Expected) << C.Screen << " x " << C.Window;
  }
}

TEST_F(DMMainProperties, OwnBrowserStartsFromTheScreenWidthAlone) {
  for (const auto& [Screen, Expected] : {std::pair{1199, false}, std::pair{1200, true}}) {
    Shell.SetScreenWidth(Screen);
    // Under the full rule a window of 300 would always give false, so the true expected for a
    // screen of 1200 shows that the window was left out.
    Shell.SetWindowWidth(300);  // not asked at creation
    TDMMain& M = Create();
    EXPECT_EQ(M.LayoutRules().OwnBrowserStored(), Expected) << Screen;
    Destroy();
  }
}

TEST_F(DMMainProperties, HasIPv6AnswersTheCacheAtOnceAndTestsOnThePoolEveryTenMinutes) {
  Probe.SetResult(true);
  // The test started by the creation is held on the pool until the gate
  // opens: a read that waited for it would not come back before the gate
  // gives up.
  TDMMain& M = CreateWithHeldProbe();
  // Without this the reads below could happen before the probe is running, and would not show that
  // they return while it is held.
  ASSERT_TRUE(Gate->WaitEntered());

  // Starts as true so that the false expected below must come from the read itself.
  bool First = true;
  const qint64 BlockedMs = BlockedMsDuring([&] { First = M.HasIPv6(); });
  EXPECT_EQ(Probe.Finished(), 0) << "a read must not wait for the network";
  // Nor wait for it a while: a read waits for nothing.
  EXPECT_LT(BlockedMs, 500) << "a read must not wait for the network";
  EXPECT_FALSE(First);
  for (int I = 0; I < 5; ++I) M.HasIPv6();  // while one runs, no second starts
  Gate->Open();
  // Both conditions are needed: the probe finishes on a pool thread, but its answer counts only
  // once it has reached the main thread.
  ASSERT_TRUE(Serve([&] { return Probe.Finished() == 1 && M.HasIPv6(); }, 10000));
  EXPECT_EQ(Probe.Started(), 1);
  EXPECT_NE(Probe.LastThread(), QThread::currentThread()) << "the test ran on the main thread";
  EXPECT_DOUBLE_EQ(M.LastIPv6Check(), Clock.Now());

  // The next probe would answer differently, so an answer that stays true can only be the cached
  // one.
  Probe.SetResult(false);
  Clock.Advance(9 * 60 * 1000);
  EXPECT_TRUE(M.HasIPv6());
  // The condition is never met, so this serves the main thread for the full 100 ms and gives a
  // wrongly started probe time to show up.
  Serve([] { return false; }, 100);
  EXPECT_EQ(Probe.Started(), 1) << "9 minutes: the cache holds";

  // Makes it 9 + 1 = 10 minutes since the last check. The next read starts the second probe but
  // still returns the old answer.
  Clock.Advance(60 * 1000);
  EXPECT_TRUE(M.HasIPv6()) << "the old answer until the new one arrives";
  ASSERT_TRUE(Serve([&] { return !M.HasIPv6(); }));
  EXPECT_EQ(Probe.Started(), 2);
}

TEST_F(DMMainProperties, AnIPv6TestThatThrowsIsWrittenAndCountsAsNoIPv6) {
  Probe.SetResult(true);
  Probe.SetThrows(true);
  QString Output;
  {
    // Capturing begins before Create() because creation itself starts the probe that throws.
    TStdoutCapture Capture;
    TDMMain& M = Create();
    // A failed probe sets the check time too, which makes it usable as the sign that the probe is
    // over.
    EXPECT_TRUE(Serve([&] { return M.LastIPv6Check() == Clock.Now(); }));
    EXPECT_FALSE(M.HasIPv6());
    Output = Capture.Text();
  }
  EXPECT_EQ(Output, QStringLiteral("Exception: no route ()\n"));
  // The failed test was finished: ten minutes later the next one starts.
  Probe.SetThrows(false);
  Clock.Advance(10 * 60 * 1000);
  // M ended with the block above, but the module lives on in the fixture. This read only starts
  // the new probe; its answer is awaited below.
  DM().HasIPv6();
  ASSERT_TRUE(Serve([&] { return DM().HasIPv6(); }));
  EXPECT_EQ(Probe.Started(), 2);
}

TEST_F(DMMainProperties, DataHashIsTheDaysTokenComputedOncePerServerDay) {
  TDMMain& M = Create();
  const QRegularExpression Form(QStringLiteral("^[0-9A-F]{8}$"));
  // Before sign-in: today (2024-05-06, day 127) without a secret.
  const QString Before = M.DataHash();
  EXPECT_TRUE(Form.match(Before).hasMatch()) << Before.toStdString();
  EXPECT_EQ(Before, ExpectedToken(2024, 127, QString()));
  EXPECT_EQ(M.DataHash(), Before);
  EXPECT_EQ(M.Session().DataHashComputations(), 1);

  // The token follows the server's date from the sign-in, not the local clock: the clock still
  // stands at day 127, the token is now built for day 128.
  M.Session().SetUserData(QStringLiteral("max"), EncodeDate(2024, 5, 7), QStringLiteral("geheim"));
  const QString Next = M.DataHash();
  EXPECT_EQ(Next, ExpectedToken(2024, 128, QStringLiteral("geheim")));
  EXPECT_EQ(M.DataHash(), Next);
  EXPECT_EQ(M.Session().DataHashComputations(), 2);
  // The same server day with another secret (a second sign-in) is another token.
  M.Session().SetUserData(QStringLiteral("max"), EncodeDate(2024, 5, 7) + 0.5, QStringLiteral("anders"));
  EXPECT_EQ(M.DataHash(), ExpectedToken(2024, 128, QStringLiteral("anders")));
  EXPECT_EQ(M.Session().DataHashComputations(), 3);
}

TEST_F(DMMainProperties, DataHashTakesItsFixedTextFromTheKeysSetting) {
  TServiceConfig::Configure({}, {{QStringLiteral("datahash"), QStringLiteral("QUJDREVGR0hJSktM")}});
  TDMMain& M = Create();
  M.Session().SetUserData(QStringLiteral("max"), EncodeDate(2024, 1, 1), QStringLiteral("s"));
  // Year 2024, day 1, the configured text as it stands and the secret "s". It is written out
  // because ExpectedToken() asks TServiceConfig itself and could not show that the setting was
  // used.
  const QString Joined = QStringLiteral("20241QUJDREVGR0hJSktMs");
  const QString Configured = M.DataHash();
  EXPECT_EQ(Configured, QString::fromLatin1(
                            QCryptographicHash::hash(Joined.toLatin1(), QCryptographicHash::Md5).toHex().toUpper().left(8)));
  // Back to the built-in text: another token for the same day and secret.
  TServiceConfig::ResetToDefaults();
  // Hands over the same day and secret once more, so that the configured text is the only input
  // that differs from the first token.
  M.Session().SetUserData(QStringLiteral("max"), EncodeDate(2024, 1, 1), QStringLiteral("s"));
  EXPECT_NE(M.DataHash(), Configured);
  EXPECT_EQ(M.DataHash(), ExpectedToken(2024, 1, QStringLiteral("s")));
}

TEST_F(DMMainProperties, DataHashReadByFourThreadsWhileTheServerDateChangesGivesWholeTokens) {
  TDMMain& M = Create();
  const TDateTime DayA = EncodeDate(2024, 3, 1), DayB = EncodeDate(2024, 3, 2);
  // Only matching pairs are allowed: day 127 without a secret from before the first sign-in, day
  // 61 (31 + 29 + 1) with "a", and day 62 with "bb". A token mixing day 61 with "bb" would come
  // from a half-finished change and is not in the set.
  const QSet<QString> Allowed = {ExpectedToken(2024, 127, QString()), ExpectedToken(2024, 61, QStringLiteral("a")),
                                 ExpectedToken(2024, 62, QStringLiteral("bb"))};
  std::atomic<bool> Stop{false};
  // One set per thread, all created before the threads start, so the readers need no lock of their
  // own and the main thread reads the sets only after joining.
  std::vector<QSet<QString>> Seen(4);
  std::vector<std::thread> Readers;
  for (int I = 0; I < 4; ++I)
    Readers.emplace_back([&, I] {
      while (!Stop) Seen[I].insert(M.DataHash());
    });
  QElapsedTimer Timer;
  Timer.start();
  bool UseA = true;
  while (Timer.elapsed() < 300) {
    if (UseA) M.Session().SetUserData(QStringLiteral("max"), DayA, QStringLiteral("a"));
    else M.Session().SetUserData(QStringLiteral("max"), DayB, QStringLiteral("bb"));
    UseA = !UseA;
  }
  // Must be set before the joins, since the readers loop until they see it.
  Stop = true;
  for (auto& T : Readers) T.join();
  for (int I = 0; I < 4; ++I)
    for (const QString& Token : Seen[I]) EXPECT_TRUE(Allowed.contains(Token)) << I << ": " << Token.toStdString();
}

TEST_F(DMMainProperties, ShowCarDetailsOpensTheAdsAddressAndCountsTheVisit) {
  auto Launcher = std::make_shared<TFakeLauncher>();
  // Registered before the ad is opened, so the address lands in the fake's list instead of
  // starting a browser.
  TPlatformServices::SetProcessLauncher(Launcher);
  TDMMain& M = Create();
  TKFZDataEntry Ad;
  Ad.Marketplace = mpAutoScout24;
  Ad.SetURL(QStringLiteral("https://www.autoscout24.de/angebote/audi-a4-123"));
  Ad.Date = Clock.Now();
  const QString Address = Ad.URL();
  M.ShowCarDetails(Ad);
  // The same ad opened again counts again: visits are counted per opening, not per ad.
  M.ShowCarDetails(Ad);
  EXPECT_EQ(Launcher->URLs(), (QStringList{Address, Address}));
  EXPECT_EQ(M.PlatformStatCounter()->GetStats(mpAutoScout24), 2);
  EXPECT_EQ(M.PlatformStatCounter()->GetStats(mpMobile), 0);
}

// Covers desktop and mobile forms of the addresses, with and without a query part. Neither the
// host nor the parameters may be rewritten for the ad's marketplace.
TEST_F(DMMainProperties, GetURLReturnsTheAddressUnchanged) {
  TDMMain& M = Create();
  struct TCase {
    TMarketPlaces Marketplace;
    const char* URL;
  } Cases[] = {
      {mpMobile, "https://suchen.mobile.de/fahrzeuge/details.html?id=123&ts=1"},
      {mpMobile, "https://m.mobile.de/auto-inserat/123.html"},
      {mpEbayKleinanzeigen, "https://m.kleinanzeigen.de/s-anzeige/golf/123"},
      {mpEbayKleinanzeigen, "https://www.kleinanzeigen.de/s-anzeige/golf/123"},
  };
  for (const TCase& C : Cases) {
    TKFZDataEntry Ad;
    Ad.Marketplace = C.Marketplace;
    Ad.Date = Clock.Now();
    EXPECT_EQ(M.GetURL(Ad, QString::fromLatin1(C.URL)), QString::fromLatin1(C.URL));
  }
}

TEST_F(DMMainProperties, LoginOkReadsTheSettingsAgainAndHandsTheAccountToTheStartUp) {
  TDMMain& M = Create();
  ASSERT_EQ(M.CurrentProperties().MaxCars(), 3000);
  WriteConfig("[advanced]\nmaxcars=500\n");
  // Writing the file changes nothing by itself; the 500 takes effect only when LoginOk() reads the
  // settings again.
  EXPECT_EQ(M.CurrentProperties().MaxCars(), 3000);
  Shell.ClearCalls();
  M.LoginOk(QStringLiteral("max"), QStringLiteral("Pa55wort"));
  EXPECT_EQ(M.CurrentProperties().MaxCars(), 500);
  EXPECT_EQ(M.Session().TUsername(), QStringLiteral("max"));
  EXPECT_EQ(Shell.Calls(), QStringList{QStringLiteral("DoInitCreate(max, ***)")});
  // The recorded call shows the password masked, so this counter is what proves that it was handed
  // over.
  EXPECT_EQ(Shell.PasswordsReceived(), 1);
  EXPECT_FALSE(Shell.Calls().join(QString()).contains(QStringLiteral("Pa55wort")));

  // The start-up routine replaces the handler.
  QStringList Received;
  M.SetStartupHandler([&](const QString& AUser, const QString& APassword) { Received << AUser << APassword; });
  M.LoginOk(QStringLiteral("eva"), QStringLiteral("x"));
  EXPECT_EQ(Received, (QStringList{QStringLiteral("eva"), QStringLiteral("x")}));
  // Still the one call from the first sign-in: a handler that has been set takes the place of the
  // shell's start-up and does not run in addition to it.
  EXPECT_EQ(Shell.Calls().size(), 1);
}

TEST_F(DMMainProperties, DoHaltAndTheShutdownActionCloseWithoutConfirmation) {
  for (const bool Action : {false, true}) {
    // Each way of closing gets a new module, because the flag under test must start out false.
    TDMMain& M = Create();
    Shell.ClearCalls();
    EXPECT_FALSE(M.ForcedClose());
    Action ? M.acGeneralShutdownAppExecute() : M.DoHalt();
    EXPECT_TRUE(M.ForcedClose()) << Action;
    // The sheets close first; the window's close sequence follows.
    EXPECT_EQ(Shell.Calls(), (QStringList{QStringLiteral("CloseAllSheets()"), QStringLiteral("CloseMainWindow()")}))
        << Action;
    Destroy();
  }
}

TEST_F(DMMainProperties, AnExceptionInAPostedCallbackIsWrittenAndTheNextCallbackRuns) {
  TDMMain& M = Create();
  bool NextRan = false;
  QString Output;
  {
    TStdoutCapture Capture;
    ASSERT_TRUE(M.PostToMain([] { throw std::runtime_error("boom"); }));
    ASSERT_TRUE(M.PostToMain([&] { NextRan = true; }));
    // Posting only queues the callbacks. Both run here in order, and the exception of the first
    // must not leave Drain(), or the second would stay unserved.
    M.Inbox()->Drain();
    Output = Capture.Text();
  }
  EXPECT_EQ(Output, QStringLiteral("Exception: boom ()\n"));
  EXPECT_TRUE(NextRan);
}

// Each flag is set both ways, so a setter without effect would fail one of the two rounds whatever
// the starting value is.
TEST_F(DMMainProperties, TheSwitchSettersSetTheirFlags) {
  TDMMain& M = Create();
  M.Session().SetSoundsStatus(false);
  M.Session().SetHintsStatus(true);
  M.Session().SetDirectCallStatus(true);
  EXPECT_FALSE(M.Session().EnableSounds());
  EXPECT_TRUE(M.Session().ShowHints());
  EXPECT_TRUE(M.Session().DirectCallStatus());
  M.Session().SetSoundsStatus(true);
  M.Session().SetHintsStatus(false);
  M.Session().SetDirectCallStatus(false);
  EXPECT_TRUE(M.Session().EnableSounds());
  EXPECT_FALSE(M.Session().ShowHints());
  EXPECT_FALSE(M.Session().DirectCallStatus());
}

}  // namespace
