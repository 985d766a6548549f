// The data module's account server: the program's registry hands out the
// account-server client on the data module's jobs, its reports reach the
// server, the platforms report's completion runs once (also when shut-down
// cuts the report short) and the published version becomes UpdateInfo.

#include "DataModuleFixture.h"
#include "FakeAccountServer.h"
#include "HeldReply.h"
#include "app/KTV.App.AccountServer.h"
#include "app/KTV.App.OnlineServicesApp.h"
#include "core/KTV.ServiceConfig.h"
#include "engine/KTV.Statistics.Platforms.h"
#include "core/KTV.Utils.Misc.Process.h"
#include "ServiceFixture.h"

#include <QScopeGuard>

#include <gtest/gtest.h>


namespace {

using S = QString;

class AccountClient : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    // The stand-in on 127.0.0.1 is reached directly, never through a proxy
    // of the environment.
    UnsetProxyEnvironment();
    ASSERT_FALSE(Server.Origin().isEmpty());
    TServiceConfig::Configure({{S("account"), Server.Origin()}}, {});
    ServicesSeam = &Services;
  }

  TAccountServer& Account() {
    auto* Result = dynamic_cast<TAccountServer*>(DM().ServerHandling());
    EXPECT_NE(Result, nullptr);
    return *Result;
  }

  TFakeAccountServer Server;
  TOnlineServicesApp Services;
};

TEST_F(AccountClient, DataModuleReportsThroughTheClientOfTheRegistry) {
  Create();
  int DoneCount = 0;
  DM().ServerHandling()->SetUserVersion(S("max"), KTV::Process::GetLocalVersion(false));
  DM().ServerHandling()->SetUserLang(S("max"), S("Deutsch"));
  DM().ServerHandling()->SetUserPlatformsCount(S("max"), DM().PlatformStatCounter()->AsString(), [&] { ++DoneCount; });
  ASSERT_TRUE(Serve([&] { return DoneCount == 1 && DM().ServiceJobs()->RunningCount() == 0; }));
  ASSERT_EQ(Server.Server().RequestCount(), 3);
  QMap<QByteArray, TFakeRequest> ByCommand;
  for (const TFakeRequest& R : Server.Server().Requests()) ByCommand.insert(R.Param("cmd"), R);
  ASSERT_EQ(ByCommand.keys(), (QList<QByteArray>{"SETUSERLANG", "SETUSERPLATFORMSCOUNT", "SETUSERVERSION"}));
  EXPECT_EQ(ByCommand["SETUSERVERSION"].Param("version"), KTV::Process::GetLocalVersion(false).toUtf8().toBase64());
  EXPECT_EQ(ByCommand["SETUSERLANG"].Param("lang"), QByteArray("Deutsch").toBase64());
  EXPECT_EQ(ByCommand["SETUSERPLATFORMSCOUNT"].Param("platformstats"),
            TPlatformStatHandling().AsString().toUtf8().toBase64());
  // Without a user nothing is sent, and the completion runs at once.
  DM().ServerHandling()->SetUserPlatformsCount(S(), S("1:1"), [&] { ++DoneCount; });
  EXPECT_EQ(DoneCount, 2);
  EXPECT_EQ(DM().ServiceJobs()->RunningCount(), 0);
}

TEST_F(AccountClient, PublishedVersionBecomesUpdateInfo) {
  Create();
  QStringList Versions;
  QObject::connect(DM().ServerHandling(), &IAccountServer::UpdateInfo,
                   [&](const QString& AVersion) { Versions << AVersion; });
  const S Key = TServiceConfig::Key(S("accountkey"));
  Account().Client().DispatchReply(psGETUPDATEINFO, S("k7q2"), TKTVSecurity::EncryptString(Key, S("xxk7q2]]3.7.0.0")));
  Account().Client().DispatchReply(psGETUPDATEINFO, S("k7q2"), TKTVSecurity::EncryptString(Key, S("xxq7k2]]3.7.0.0")));
  EXPECT_EQ(Versions, (QStringList{S("3.7.0.0"), S("ERROR")}));
}

TEST_F(AccountClient, ShutDownCutsAReportShortAndStillEndsItsWait) {
  Create();
  // The report's answer comes only after the data module is gone.
  const auto [Held, Responder] = THeldReply::Make(TFakeReply{200, "text/plain", "", 0});
  const auto LetAtEnd = qScopeGuard([Held = Held] { Held->Let(); });
  Server.Server().SetResponder("GET", "/", Responder);
  int DoneCount = 0;
  DM().ServerHandling()->SetUserPlatformsCount(S("max"), S("1:4"), [&] { ++DoneCount; });
  ASSERT_TRUE(Server.Server().WaitForRequests(1, 10000));
  Destroy();
  // The request was aborted, not waited out: a shut-down that waited for the
  // answer would have ended only after the reply's 30 s.
  EXPECT_FALSE(Held->Answered()) << "the shut-down waited for the answer";
  EXPECT_EQ(DoneCount, 1);
}

}  // namespace
