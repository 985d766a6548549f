// The update check inside the data module: the program's registry gives it
// the real handler on the module's jobs, a newer version arrives as the
// signal UpdateFound, and shut-down ends a check in flight without a report.

#include "DataModuleFixture.h"
#include "ServiceFixture.h"
#include "FakeServiceServer.h"
#include "HeldReply.h"
#include "app/KTV.App.OnlineServicesApp.h"
#include "app/KTV.App.UpdateHandler.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <vector>

namespace {

using S = QString;

class UpdateCheck : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    // The fake is reached directly, whatever the environment says.
    UnsetProxyEnvironment();
    ASSERT_FALSE(Server.Origin().isEmpty());
    TServiceConfig::Configure({{S("update"), Server.Origin()}}, {});
    ServicesSeam = &Services;
  }
  void TearDown() override {
    Destroy();
    TDataModuleTest::TearDown();
  }

  // A newer version than the running one that every system takes.
  static QByteArray NewerFile() {
    const TKTVVersion V = KTV::Process::ParseVersion(KTV::Process::GetLocalVersion(true));
    return "[versionsinfo]\nversion=" + QByteArray::number(V.Major + 1) + ".0.0\nurl=https://dl.example/u.zip\n" +
           "[versionsinfoex]\nminosver=0.1\n";
  }

  TFakeServiceServer Server;
  TOnlineServicesApp Services;
};

TEST_F(UpdateCheck, TheDataModulesHandlerSignalsANewerVersionWithTheRecordForTheReceiver) {
  Server.SetReply("GET", UpdateFilePath, TFakeReply{200, "application/octet-stream", NewerFile(), 0});
  TDMMain& M = Create();
  auto* const Handler = dynamic_cast<TUpdateHandlerApp*>(M.UpdateHandler());
  ASSERT_NE(Handler, nullptr);
  // The data module's action sets the handler's own switch.
  EXPECT_FALSE(Handler->Handler().RemindMeLater());
  M.UpdateFlow().acGeneralRemindMeLaterExecute();
  EXPECT_TRUE(Handler->Handler().RemindMeLater());

  std::vector<TUpdateInfo> Found;
  QObject::connect(Handler, &IUpdateHandler::UpdateFound, [&Found](const TUpdateInfo& AInfo) { Found.push_back(AInfo); });
  Handler->DoCheck();
  ASSERT_TRUE(Serve([&] { return !Found.empty(); }, 20000));
  ASSERT_EQ(Found.size(), 1u);
  EXPECT_EQ(Found[0].DownloadURL, S("https://dl.example/u.zip"));
  EXPECT_TRUE(Found[0].AuthKey.isEmpty());
  EXPECT_EQ(Found[0].Port, 0);
  // A second call within the interval asks nothing.
  Handler->DoCheck();
  EXPECT_TRUE(M.ServiceJobs()->WaitAll(20000));
  EXPECT_EQ(Server.RequestCount(), 1);
}

TEST_F(UpdateCheck, ShutDownEndsACheckInFlightWithoutAReport) {
  // The reply comes only after the data module is gone.
  const auto [Held, Responder] = THeldReply::Make(TFakeReply{200, "application/octet-stream", NewerFile(), 0});
  const auto LetAtEnd = qScopeGuard([Held = Held] { Held->Let(); });
  Server.SetResponder("GET", UpdateFilePath, Responder);
  TDMMain& M = Create();
  int Found = 0;
  QObject::connect(M.UpdateHandler(), &IUpdateHandler::UpdateFound, [&Found](const TUpdateInfo&) { ++Found; });
  M.UpdateHandler()->DoCheck();
  ASSERT_TRUE(Server.WaitForRequests(1, 10000));
  Destroy();
  // Cancelled, not waited out: a shut-down that waited for the answer would
  // have ended only after the reply's 30 s.
  EXPECT_FALSE(Held->Answered()) << "the shut-down waited for the answer";
  EXPECT_EQ(Found, 0);
}

}  // namespace
