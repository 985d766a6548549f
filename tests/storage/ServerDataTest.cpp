/*
 * Checks how the server addresses are read from and written to server.ini, and how the same file
 * feeds the service configuration. Tests prepare the file by hand and read it through a new
 * TServerDataHandling. New values reach the disk only when the object that took them is destroyed,
 * so inner scopes decide when the file is checked. The service configuration is static and
 * outlives a test, so the teardown resets it.
 */
#include "FakeCredentialStore.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Paths.h"
#include "core/KTV.ServiceConfig.h"
#include "TestSupport.h"

#include <QFile>

#include <sys/stat.h>

namespace {

class ServerData : public TTempHomeTest {
protected:
  void TearDown() override {
    TServiceConfig::ResetToDefaults();
    TTempHomeTest::TearDown();
  }
  // The name is appended directly, so the directory path has to end with a separator.
  static QString ServerFile() { return GetKTVDirPath() + QStringLiteral("server.ini"); }
};

TEST_F(ServerData, NoServerIniGivesTheDefaultHost) {
  {
    // Freed before the file check, because that is when writing takes place: reading alone must
    // not create the file.
    TServerDataHandling Store;
    TServerData D;
    ASSERT_TRUE(Store.GetServerData(D));
    EXPECT_EQ(D.Server, QStringLiteral("data.varnok.invalid"));
    EXPECT_EQ(D.Alternative, QStringLiteral("data.varnok.invalid"));
  }
  EXPECT_FALSE(QFile::exists(ServerFile()));
}

// A stored address that contains the retired name is replaced whole, port included:
// a.retired.example:8080 becomes the plain default. An empty retired name needs its own rule, as
// every text contains the empty string.
TEST_F(ServerData, RetiredHostsReadAsTheDefault) {
  const struct {
    const char* Retired;
    const char* Stored;
    const char* Expected;
  } Cases[] = {
      {"retired.example", "a.retired.example:8080", "data.varnok.invalid"},
      {"retired.example", "retired.example", "data.varnok.invalid"},
      {"retired.example", "Retired.Example", "Retired.Example"},  // case-sensitive
      {"retired.example", "other.example:81", "other.example:81"},
      {"", "a.retired.example:8080", "a.retired.example:8080"},  // empty: nothing replaced
  };
  for (const auto& C : Cases) {
    WriteTestFile(ServerFile(), QByteArray("[serverdata]\nserver=") + C.Stored + "\nalternative=" + C.Stored + "\n");
    TServerDataHandling Store(QStringLiteral("data.varnok.invalid"), QLatin1String(C.Retired));
    TServerData D;
    ASSERT_TRUE(Store.GetServerData(D));
    EXPECT_EQ(D.Server, QLatin1String(C.Expected)) << C.Stored;
    EXPECT_EQ(D.Alternative, QLatin1String(C.Expected)) << C.Stored;
  }
  // The two addresses are judged separately, and the replacement is the default given to the
  // constructor.
  WriteTestFile(ServerFile(), "[serverdata]\nserver=x.retired.example\nalternative=alt.example\n");
  TServerDataHandling Store(QStringLiteral("default.example"), QStringLiteral("retired.example"));
  TServerData D;
  ASSERT_TRUE(Store.GetServerData(D));
  EXPECT_EQ(D.Server, QStringLiteral("default.example"));
  EXPECT_EQ(D.Alternative, QStringLiteral("alt.example"));
}

TEST_F(ServerData, WrittenWhenFreedAfterASet) {
  WriteTestFile(ServerFile(), "[services]\naccount=https://account.example\n");
  {
    TServerDataHandling Store;
    TServerData D;
    D.Server = QStringLiteral("127.0.0.1:8080");
    D.Alternative = QStringLiteral("backup.example");
    ASSERT_TRUE(Store.SetServerData(D));
    // Still the old content: SetServerData only keeps the values in memory.
    EXPECT_EQ(ReadTestFile(ServerFile()), QByteArray("[services]\naccount=https://account.example\n"));
  }
  // The section that was there before survives, and the new one follows after a blank line.
  EXPECT_EQ(ReadTestFile(ServerFile()),
            QByteArray("[services]\naccount=https://account.example\n\n[serverdata]\nserver=127.0.0.1:8080\n"
                       "alternative=backup.example\n"));
  struct stat St {};
  // The mask drops the file type bits; what remains must allow reading and writing to the owner
  // alone.
  ASSERT_EQ(::stat(QFile::encodeName(ServerFile()).constData(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  TServerDataHandling Reader;
  TServerData D;
  ASSERT_TRUE(Reader.GetServerData(D));
  EXPECT_EQ(D.Server, QStringLiteral("127.0.0.1:8080"));
  EXPECT_EQ(D.Alternative, QStringLiteral("backup.example"));
}

TEST_F(ServerData, LoadServiceConfigHandsOverServicesAndKeys) {
  // Rules out that the value is already set, which would make the last check meaningless.
  EXPECT_NE(TServiceConfig::Key(QStringLiteral("pushauthsecret")), QStringLiteral("9999"));
  // The name is written in mixed case and looked up in lower case, so case must not matter.
  WriteTestFile(ServerFile(), "[services]\nIPv6Probe=http://127.0.0.1:9\n[keys]\npushauthsecret=9999\n");
  TServerDataHandling::LoadServiceConfig();
  EXPECT_EQ(TServiceConfig::Service(QStringLiteral("ipv6probe")), QStringLiteral("http://127.0.0.1:9"));
  EXPECT_EQ(TServiceConfig::Key(QStringLiteral("pushauthsecret")), QStringLiteral("9999"));
}

}  // namespace
