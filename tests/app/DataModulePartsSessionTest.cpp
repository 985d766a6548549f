// The session state on its own: switches, last addresses, the ticks of the
// last events and the day's request token. No data module, no database.

#include "FakeClock.h"
#include "app/KTV.App.SessionState.h"
#include "core/KTV.ServiceConfig.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSet>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The token as the data server computes it: MD5 over year, day of the year,
// the fixed text and the secret; first 8 hex digits, upper case.
QString ServerToken(int AYear, int ADayOfYear, const QString& ASecret) {
  const QString Joined = QString::number(AYear) + QString::number(ADayOfYear) +
                         TServiceConfig::Key(QStringLiteral("datahash")) + ASecret;
  return QString::fromLatin1(QCryptographicHash::hash(Joined.toUtf8(), QCryptographicHash::Md5).toHex().toUpper())
      .left(8);
}

TEST(DataModuleParts, SessionEachSwitchSetterChangesItsOwnSwitchOnly) {
  struct TSwitch {
    const char* Name;
    void (TSessionState::*Set)(bool);
    bool (TSessionState::*Get)() const;
  };
  const TSwitch Switches[] = {
      {"hints", &TSessionState::SetHintsStatus, &TSessionState::ShowHints},
      {"sounds", &TSessionState::SetSoundsStatus, &TSessionState::EnableSounds},
      {"mails", &TSessionState::SetMailsStatus, &TSessionState::EnableMails},
      {"push", &TSessionState::SetEnableAppNotify, &TSessionState::EnableAppNotify},
      {"direct call", &TSessionState::SetDirectCallStatus, &TSessionState::DirectCallStatus},
      {"can direct call", &TSessionState::SetCanDirectCall, &TSessionState::CanDirectCall},
  };
  for (const TSwitch& On : Switches) {
    for (const bool Value : {true, false}) {
      TSessionState S;
      for (const TSwitch& Other : Switches) (S.*Other.Set)(!Value);
      (S.*On.Set)(Value);
      for (const TSwitch& Other : Switches)
        EXPECT_EQ((S.*Other.Get)(), &Other == &On ? Value : !Value) << On.Name << " set to " << Value << ", read "
                                                                     << Other.Name;
    }
  }
}

TEST(DataModuleParts, SessionKeepsTheLastAddressOfEachPaneApart) {
  struct TPane {
    const char* Name;
    void (TSessionState::*Set)(const QString&);
    const QString& (TSessionState::*Get)() const;
  };
  const TPane Panes[] = {
      {"vehicles", &TSessionState::SetLastCarsUrl, &TSessionState::LastCarsUrl},
      {"parking", &TSessionState::SetLastParkingUrl, &TSessionState::LastParkingUrl},
      {"price ranking", &TSessionState::SetLastRankedCarsUrl, &TSessionState::LastRankedCarsUrl},
      {"top offers", &TSessionState::SetLastTopOffersUrl, &TSessionState::LastTopOffersUrl},
      {"main browser", &TSessionState::SetLastUrl, &TSessionState::LastUrl},
  };
  TSessionState S;
  for (const TPane& P : Panes) EXPECT_TRUE((S.*P.Get)().isEmpty()) << P.Name;
  for (const TPane& P : Panes) (S.*P.Set)(QStringLiteral("https://ads.example/") + QLatin1String(P.Name));
  for (const TPane& P : Panes)
    EXPECT_EQ((S.*P.Get)(), QStringLiteral("https://ads.example/") + QLatin1String(P.Name)) << P.Name;
}

TEST(DataModuleParts, SessionResetTicksStartsEveryThrottleAtTheTick) {
  TSessionState S;
  S.SetLastSound(1);
  S.SetLastCountUpdate(2);
  S.SetLastParkingCheck(3);
  S.SetLastTooMany(4);
  S.SetLastUserActivity(5.5);
  S.SetLastBadgeValue(6);
  const qint64 Tick = 10'000'000;
  S.ResetTicks(Tick);
  EXPECT_EQ(S.LastSound(), Tick);
  EXPECT_EQ(S.LastCountUpdate(), Tick);
  EXPECT_EQ(S.LastNewCar(), Tick);
  EXPECT_EQ(S.LastParkingNotify(), Tick);
  EXPECT_EQ(S.LastParkingNotifyID(), -1);
  // Never checked: the first refresh of the parking place is allowed.
  EXPECT_EQ(S.LastParkingCheck(), 0);
  // The first server message goes through at once.
  EXPECT_EQ(S.LastMSGNotify(), Tick - 600000);
  // What the reset does not own stays.
  EXPECT_EQ(S.LastTooMany(), 4);
  EXPECT_DOUBLE_EQ(S.LastUserActivity(), 5.5);
  EXPECT_EQ(S.LastBadgeValue(), 6);
}

TEST(DataModuleParts, SessionDataHashIsTodaysBeforeSignInAndTheServerDaysAfter) {
  TServiceConfig::ResetToDefaults();
  TFakeClock Clock;  // 2024-05-06: day 127
  TSessionState S;
  EXPECT_EQ(S.DataHash(Clock), ServerToken(2024, 127, QString()));
  EXPECT_EQ(S.DataHash(Clock), ServerToken(2024, 127, QString()));
  EXPECT_EQ(S.DataHashComputations(), 1);
  // Before sign-in the clock's day counts: the next day is another token.
  Clock.Advance(24 * 3600 * 1000);
  EXPECT_EQ(S.DataHash(Clock), ServerToken(2024, 128, QString()));
  EXPECT_EQ(S.DataHashComputations(), 2);

  S.SetCredentials(QStringLiteral("max"), QStringLiteral("Passwort"));
  S.SetUserData(QStringLiteral("Max GmbH"), EncodeDate(2024, 2, 1), QStringLiteral("geheim"));
  EXPECT_EQ(S.DataHash(Clock), ServerToken(2024, 32, QStringLiteral("geheim")));
  // After sign-in the server's date counts, not the clock.
  Clock.Advance(3 * 24 * 3600 * 1000);
  EXPECT_EQ(S.DataHash(Clock), ServerToken(2024, 32, QStringLiteral("geheim")));
  EXPECT_EQ(S.DataHashComputations(), 3);
  // The same server day with another secret is another token.
  S.SetUserData(QStringLiteral("Max GmbH"), EncodeDate(2024, 2, 1) + 0.5, QStringLiteral("anders"));
  EXPECT_EQ(S.DataHash(Clock), ServerToken(2024, 32, QStringLiteral("anders")));
  EXPECT_EQ(S.DataHashComputations(), 4);

  const TDMUserData User = S.UserData();
  EXPECT_EQ(User.Name, QStringLiteral("Max GmbH"));
  EXPECT_EQ(User.Secret, QStringLiteral("anders"));
  EXPECT_EQ(S.TUsername(), QStringLiteral("max"));
  EXPECT_EQ(S.TPassword(), QStringLiteral("Passwort"));
}

TEST(DataModuleParts, SessionDataHashReadByFourThreadsWhileTheUserChangesGivesWholeTokens) {
  TServiceConfig::ResetToDefaults();
  TFakeClock Clock;
  TSessionState S;
  const TDateTime DayA = EncodeDate(2024, 3, 1), DayB = EncodeDate(2024, 3, 2);
  const QSet<QString> Allowed = {ServerToken(2024, 127, QString()), ServerToken(2024, 61, QStringLiteral("a")),
                                 ServerToken(2024, 62, QStringLiteral("bb"))};
  std::atomic<bool> Stop{false};
  std::vector<QSet<QString>> Seen(4);
  std::vector<TDMUserData> Users(4);
  std::vector<std::atomic<int>> Reads(4);
  std::vector<std::thread> Readers;
  for (int I = 0; I < 4; ++I)
    Readers.emplace_back([&, I] {
      while (!Stop) {
        ++Reads[I];
        Seen[I].insert(S.DataHash(Clock));
        // A user read at the same time is one whole user, never a mix.
        const TDMUserData User = S.UserData();
        if (User.ServerDate != 0 && ((User.ServerDate == DayA) != (User.Secret == QLatin1String("a"))))
          Users[I] = User;
      }
    });
  // The user changes until every reader has read a few thousand times
  // beside it, however slowly the machine schedules them (a deadline of
  // seconds only keeps a stuck reader from hanging the test).
  auto ReadEnough = [&] {
    for (const std::atomic<int>& R : Reads)
      if (R < 2000) return false;
    return true;
  };
  QElapsedTimer Timer;
  Timer.start();
  bool UseA = true;
  while (!ReadEnough() && Timer.elapsed() < 20000) {
    if (UseA) S.SetUserData(QStringLiteral("max"), DayA, QStringLiteral("a"));
    else S.SetUserData(QStringLiteral("max"), DayB, QStringLiteral("bb"));
    UseA = !UseA;
  }
  Stop = true;
  for (auto& T : Readers) T.join();
  EXPECT_TRUE(ReadEnough()) << "the readers did not get to run within 20 s";
  for (int I = 0; I < 4; ++I) {
    for (const QString& Token : Seen[I]) EXPECT_TRUE(Allowed.contains(Token)) << I << ": " << Token.toStdString();
    EXPECT_EQ(Users[I].ServerDate, 0) << I << ": a mixed user was read";
  }
}

}  // namespace
