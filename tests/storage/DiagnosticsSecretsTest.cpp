// No log line ever holds a password or an account name: settings round trips
// (with a reachable and with an unreachable credential store) and requests
// through an authenticating proxy run with every logging category on. And an
// error that storage catches and answers with a failure value leaves a
// warning in the storage category that names it.

#include "FakeCredentialStore.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Helper.h"
#include "core/KTV.Net.HTTP.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>

#include <functional>
#include <mutex>
#include <vector>

namespace {

// Guards the two pointers and the lists behind them, since Qt may call a message handler from any
// thread.
std::mutex GLock;
QStringList* GLines = nullptr;
std::vector<QtMsgType>* GTypes = nullptr;

// Stores a message as "<category>: <text>" and its type at the same index of the second list.
// While no fixture is set up GLines is null and the message is dropped; a null category counts as
// an empty one.
void Capture(QtMsgType AType, const QMessageLogContext& AContext, const QString& AText) {
  std::lock_guard<std::mutex> Guard(GLock);
  if (!GLines) return;
  GLines->append(QString::fromUtf8(AContext.category ? AContext.category : "") + QStringLiteral(": ") + AText);
  GTypes->push_back(AType);
}

const QString SAccount = QStringLiteral("haendler-k7q");
const QString SPassword = QStringLiteral("Pw-3x9!vZ");
const QString SProxyUser = QStringLiteral("proxy-nutzer-r2");
const QString SProxyPassword = QStringLiteral("Px-8k2?wQ");

// Fixture that puts Capture in place of the current Qt message handler for the length of a test
// and collects the lines in its own members.
class Diagnostics : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    // The pointers are set before Capture is installed, so its first message already finds the
    // lists.
    GLines = &Lines;
    GTypes = &Types;
    FOld = qInstallMessageHandler(Capture);
    // Switches on the categories whose names begin with "varnok.", debug level included.
    QLoggingCategory::setFilterRules(QStringLiteral("varnok.*=true"));
  }
  void TearDown() override {
    QLoggingCategory::setFilterRules(QString());
    // The old handler comes back first. Clearing the pointers under GLock then waits for a call
    // that is still writing and turns a later one into a no-op, so none touches Lines after the
    // fixture is gone.
    qInstallMessageHandler(FOld);
    {
      std::lock_guard<std::mutex> Guard(GLock);
      GLines = nullptr;
      GTypes = nullptr;
    }
    TTempHomeTest::TearDown();
  }
  void ExpectNoSecretLogged() {
    std::lock_guard<std::mutex> Guard(GLock);
    for (const QString& Line : Lines)
      for (const QString& Secret : {SAccount, SPassword, SProxyUser, SProxyPassword})
        EXPECT_FALSE(Line.contains(Secret)) << Line.toStdString();
  }
  // The warning lines so far ("<category>: <text>"), and forgets all lines.
  QStringList TakeWarnings() {
    std::lock_guard<std::mutex> Guard(GLock);
    QStringList Result;
    // Lines and Types run in step: with the types debug, warning, debug only Lines[1] is returned.
    // Both are cleared together, or later indices would no longer match.
    for (qsizetype I = 0; I < Lines.size(); ++I)
      if (Types[size_t(I)] == QtWarningMsg) Result << Lines[I];
    Lines.clear();
    Types.clear();
    return Result;
  }
  QStringList Lines;
  std::vector<QtMsgType> Types;

private:
  QtMessageHandler FOld = nullptr;
};

TEST_F(Diagnostics, SettingsRoundTripsLogNoSecret) {
  TFakeCredentialStoreScope Credentials;
  // With the store unreachable both setters are expected to answer false, yet the reads must still
  // succeed.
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
    // The passwords are compared only where the store could take them; in the other round the
    // successful reads are enough.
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
  // The password goes in through a header and the account name through the URL below, so both ways
  // are covered next to the proxy login.
  Client.SetRequestHeader(QStringLiteral("Authorization"), QStringLiteral("Basic ") + SPassword);
  EXPECT_FALSE(Client.HTTPMethod(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:1/?user=") + SAccount, true));
  // A refused request names why, never the value it refused.
  Client.SetRequestHeader(QStringLiteral("Authorization"), SPassword + QStringLiteral("\r\nX: 1"));
  EXPECT_FALSE(Client.HTTPMethod(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:1/"), true));
  // An empty log would let the search for secrets pass without proving anything.
  EXPECT_FALSE(Lines.isEmpty());
  ExpectNoSecretLogged();
}

TEST_F(Diagnostics, SwallowedStorageErrorsLeaveAWarningNamingThem) {
  TFakeCredentialStoreScope Credentials;
  // A resources folder whose geodata file is no database.
  WriteTestFile(HomePath(QStringLiteral("res/geo.db")), QByteArray("no database, only text", 22));
  TLiteDB Store(HomePath(QStringLiteral("plain.db")), QStringLiteral("CreateUTF16"));
  struct TCase {
    const char* Name;
    std::function<bool()> Run;  // the operation
    bool Answer;                // what it answers
    QString Expected;           // what the warning names
  } const Cases[] = {
      {"statement on a missing table",
       [&] {
         TResultSet R;
         return Store.GetResult(QStringLiteral("SELECT * FROM diagnostics_missing"), R);
       },
       false, QStringLiteral("no such table: diagnostics_missing")},
      {"dealer's position from a damaged geodata file",
       [&] {
         // Had keeps an unset variable apart from one set to nothing, as qgetenv answers an empty
         // array for both.
         const bool Had = qEnvironmentVariableIsSet("VARNOK_RESOURCES");
         const QByteArray Saved = qgetenv("VARNOK_RESOURCES");
         qputenv("VARNOK_RESOURCES", QFile::encodeName(HomePath(QStringLiteral("res"))));
         TPropertiesHandling Settings;
         TProperties P;
         const bool Ok = Settings.GetProperties(P, /*AIgnoreGeo=*/false);
         if (Had) qputenv("VARNOK_RESOURCES", Saved);
         else qunsetenv("VARNOK_RESOURCES");
         // The settings themselves were read; only the position stays 0, 0.
         return Ok && P.UserLat == 0 && P.UserLon == 0;
       },
       true, QStringLiteral("Looking up the dealer's position: EDatabaseError: Cannot open")},
      {"settings read while the credential store throws",
       [&] {
         Credentials.Store().SetThrowing("keyring broke down");
         TPropertiesHandling Settings;
         TProperties P;
         // Geodata is ignored here, so the position lookup cannot add a warning of its own.
         const bool Ok = Settings.GetProperties(P, true);
         Credentials.Store().SetThrowing({});
         return Ok;
       },
       false, QStringLiteral("Reading the settings: std::runtime_error: keyring broke down")},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Drops what the setup or the previous case logged, so the count below belongs to this case
    // alone.
    TakeWarnings();
    EXPECT_EQ(C.Run(), C.Answer);
    const QStringList Warnings = TakeWarnings();
    // Exactly one warning is wanted. The checks further down read Warnings[0], which an empty list
    // does not have, so a wrong count skips to the next case.
    if (Warnings.size() != 1) {
      ADD_FAILURE() << Warnings.size() << " warnings:\n" << Warnings.join(u'\n').toStdString();
      continue;
    }
    // Capture put the category in front of the text, so this prefix shows where the warning was
    // logged.
    EXPECT_TRUE(Warnings[0].startsWith(QStringLiteral("varnok.storage: "))) << Warnings[0].toStdString();
    EXPECT_TRUE(Warnings[0].contains(C.Expected)) << Warnings[0].toStdString();
  }
}

}  // namespace
