// No log line ever holds a password or an account name: settings round trips
// (with a reachable and with an unreachable credential store) and requests
// through an authenticating proxy run with every logging category on.

#include "FakeCredentialStore.h"
#include "KTV.Data.Properties.h"
#include "KTV.Net.HTTP.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <mutex>
#include <vector>

namespace {

std::mutex GLock;
QStringList* GLines = nullptr;

void Capture(QtMsgType, const QMessageLogContext& AContext, const QString& AText) {
  std::lock_guard<std::mutex> Guard(GLock);
  if (GLines) GLines->append(QString::fromUtf8(AContext.category ? AContext.category : "") + QStringLiteral(": ") + AText);
}

const QString SAccount = QStringLiteral("haendler-k7q");
const QString SPassword = QStringLiteral("Pw-3x9!vZ");
const QString SProxyUser = QStringLiteral("proxy-nutzer-r2");
const QString SProxyPassword = QStringLiteral("Px-8k2?wQ");

class Diagnostics : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    GLines = &Lines;
    FOld = qInstallMessageHandler(Capture);
    QLoggingCategory::setFilterRules(QStringLiteral("varnok.*=true"));
  }
  void TearDown() override {
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(FOld);
    {
      std::lock_guard<std::mutex> Guard(GLock);
      GLines = nullptr;
    }
    TTempHomeTest::TearDown();
  }
  void ExpectNoSecretLogged() {
    std::lock_guard<std::mutex> Guard(GLock);
    for (const QString& Line : Lines)
      for (const QString& Secret : {SAccount, SPassword, SProxyUser, SProxyPassword})
        EXPECT_FALSE(Line.contains(Secret)) << Line.toStdString();
  }
  QStringList Lines;

private:
  QtMessageHandler FOld = nullptr;
};

TEST_F(Diagnostics, SettingsRoundTripsLogNoSecret) {
  TFakeCredentialStoreScope Credentials;
  for (bool Available : {true, false}) {
    SCOPED_TRACE(Available);
    Credentials.Store().SetAvailable(Available);
    TPropertiesHandling Store;
    TLoginData Login;
    ASSERT_TRUE(Store.GetLoginData(Login));
    Login.Username = SAccount;
    Login.Password = SPassword;
    Login.SavePassword = true;
    EXPECT_EQ(Store.SetLoginData(Login), Available);

    TProperties P;
    ASSERT_TRUE(Store.GetProperties(P, true));
    P.SetUseProxyServer(true);
    P.ProxyServer = QStringLiteral("127.0.0.1");
    P.ProxyPort = 3128;
    P.UseProxyAuth = true;
    P.ProxyUsername = SProxyUser;
    P.ProxyPassword = SProxyPassword;
    EXPECT_EQ(Store.SetProperties(P), Available);

    TPropertiesHandling Reader;
    TLoginData Back;
    ASSERT_TRUE(Reader.GetLoginData(Back));
    TProperties PBack;
    ASSERT_TRUE(Reader.GetProperties(PBack, true));
    if (Available) {
      EXPECT_EQ(Back.Password, SPassword);
      EXPECT_EQ(PBack.ProxyPassword, SProxyPassword);
    }
  }
  // The unreachable store did leave a trace, only without the secrets.
  EXPECT_FALSE(Lines.isEmpty());
  ExpectNoSecretLogged();
}

TEST_F(Diagnostics, RequestsThroughAnAuthenticatingProxyLogNoSecret) {
  TKTVHTTP Client;
  Client.SetProxyHost(QStringLiteral("127.0.0.1"));
  Client.SetProxyPort(QStringLiteral("1"));  // nothing listens there
  Client.SetProxyUser(SProxyUser);
  Client.SetProxyPass(SProxyPassword);
  Client.SetRequestHeader(QStringLiteral("Authorization"), QStringLiteral("Basic ") + SPassword);
  EXPECT_FALSE(Client.HTTPMethod(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:1/?user=") + SAccount, true));
  // A refused request names why, never the value it refused.
  Client.SetRequestHeader(QStringLiteral("Authorization"), SPassword + QStringLiteral("\r\nX: 1"));
  EXPECT_FALSE(Client.HTTPMethod(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:1/"), true));
  EXPECT_FALSE(Lines.isEmpty());
  ExpectNoSecretLogged();
}

}  // namespace
