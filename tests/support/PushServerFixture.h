#pragma once

// TPushServerFixture: the base of the push tests. A fake push server on
// 127.0.0.1 is the "push" service ("pushauthsecret" is "1234"), with a job
// registry on the test's inbox and a context object for its deliveries.

#include "FakeServiceServer.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Jobs.h"
#include "ServiceFixture.h"

#include <QObject>

#include <memory>

class TPushServerFixture : public TServiceFixture {
protected:
  void SetUp() override {
    TServiceFixture::SetUp();
    ASSERT_FALSE(Server.Origin().isEmpty());
    TServiceConfig::Configure({{QStringLiteral("push"), Server.Origin()}},
                              {{QStringLiteral("pushauthsecret"), QStringLiteral("1234")}});
    FJobs = std::make_unique<TServiceJobs>(Inbox());
  }
  void TearDown() override {
    FJobs.reset();
    TServiceFixture::TearDown();
  }
  // Waits until every job has ended and its delivery has run.
  void Settle() { ASSERT_TRUE(Inbox().WaitUntil([this] { return FJobs->RunningCount() == 0; }, 15000)); }
  // Points the push service at a port on which nothing listens any more.
  static void UseClosedPort() {
    QString Origin;
    {
      TFakeServiceServer Gone;
      Origin = Gone.Origin();
    }
    TServiceConfig::Configure({{QStringLiteral("push"), Origin}}, {});
  }

  TFakeServiceServer Server;
  std::unique_ptr<TServiceJobs> FJobs;
  QObject FContext;
};
