/*
 * Checks TServiceConfig, which maps service names to origins and key names to texts and is reached
 * through static calls alone. Configure takes both lists, lookups fall back to defaults for what
 * was not accepted, and ResetToDefaults drops the configuration. Because this state is shared by
 * the whole process, the tests run in a fixture that resets it. The last test reads and replaces
 * the configuration from several threads at once.
 */
#include "core/KTV.ServiceConfig.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <vector>

namespace {

using S = QString;

// Resets on both sides of each test: before, so that nothing left by earlier code counts, and
// after, so that later tests in the same process find the defaults.
class ServiceConfig : public ::testing::Test {
protected:
  void SetUp() override { TServiceConfig::ResetToDefaults(); }
  void TearDown() override { TServiceConfig::ResetToDefaults(); }
};

// The default origin is built from the service name in lower case, so "Account" and "account" lead
// to the same host. The top-level domain "invalid" is reserved and never resolves.
TEST_F(ServiceConfig, UnconfiguredNamesUseTheReservedDomain) {
  EXPECT_EQ(TServiceConfig::Service(S("onlinecheck")), S("https://onlinecheck.varnok.invalid"));
  EXPECT_EQ(TServiceConfig::Service(S("ipv6probe")), S("https://ipv6probe.varnok.invalid"));
  EXPECT_EQ(TServiceConfig::Service(S("Account")), S("https://account.varnok.invalid"));
}

// https is accepted for any of the hosts tried, plain http only for the local machine: localhost
// in any case, the 127 block and the IPv6 loopback. The host must match as a whole, so a longer
// name that merely begins with localhost is refused. A port or a bare trailing slash is fine; a
// path, a query or user data is not.
TEST_F(ServiceConfig, AcceptedAndRefusedOrigins) {
  const struct {
    const char* Origin;
    bool Accepted;
  } Cases[] = {
      {"http://127.0.0.1:8080", true},  {"https://s.example", true},     {"http://s.example", false},
      {"http://localhost:1234", true},  {"http://LOCALHOST", true},      {"http://[::1]:99", true},
      {"http://127.8.9.10", true},      {"http://128.0.0.1", false},     {"ftp://s.example", false},
      {"https://s.example/path", false}, {"https://s.example/", true},   {"https://u:p@s.example", false},
      {"https://s.example?x=1", false}, {"s.example", false},            {"", false},
      {"http://10.0.0.1", false},       {"https://", false},             {"https://s.example:8443", true},
      {"http://localhost.s.example", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(TServiceConfig::IsAcceptedOrigin(S(C.Origin)), C.Accepted) << C.Origin;
}

// Entries are judged one by one, so the refused mail origin does not stop the other two. The
// trailing slash is cut from the push origin, and its name is found in lower case although it was
// configured as "Push".
TEST_F(ServiceConfig, ConfigureKeepsTheDefaultForARefusedOrigin) {
  TServiceConfig::Configure({{S("account"), S("http://127.0.0.1:8080")},
                             {S("Push"), S("https://s.example/")},
                             {S("mail"), S("http://s.example")}},
                            {});
  EXPECT_EQ(TServiceConfig::Service(S("account")), S("http://127.0.0.1:8080"));
  EXPECT_EQ(TServiceConfig::Service(S("push")), S("https://s.example"));
  EXPECT_EQ(TServiceConfig::Service(S("mail")), S("https://mail.varnok.invalid"));
  TServiceConfig::ResetToDefaults();
  EXPECT_EQ(TServiceConfig::Service(S("account")), S("https://account.varnok.invalid"));
}

TEST_F(ServiceConfig, KeysHaveDefaultsInTheirStatedForm) {
  EXPECT_TRUE(QRegularExpression(S("^[0-9]{4}$")).match(TServiceConfig::Key(S("pushauthsecret"))).hasMatch());
  EXPECT_TRUE(QRegularExpression(S("^[0-9A-F]{8}$")).match(TServiceConfig::Key(S("accountkey"))).hasMatch());
  EXPECT_EQ(TServiceConfig::Key(S("remotetoolkey")), S(""));
  EXPECT_EQ(TServiceConfig::Key(S("nosuchkey")), S(""));
  EXPECT_TRUE(QRegularExpression(S("^[A-Za-z0-9+/]{16}$")).match(TServiceConfig::Key(S("datahash"))).hasMatch());
  EXPECT_TRUE(QRegularExpression(S("^[A-Z]{7}$")).match(TServiceConfig::Key(S("dialtetherpassword"))).hasMatch());
  // The request token's fixed text joined the table as its fourth key, the
  // dial pairing's tethering password as its fifth.
  // The mail relay's two fixed texts and the geocoding key followed.
  EXPECT_EQ(TServiceConfig::KnownKeys(),
            QStringList({S("pushauthsecret"), S("accountkey"), S("remotetoolkey"), S("datahash"),
                         S("dialtetherpassword"), S("mailrelaysecret"), S("sysinfosecret"), S("geocodingkey")}));
}

TEST_F(ServiceConfig, ConfiguredKeysReplaceDefaultsCaseInsensitively) {
  // Read before Configure, so that the last check can compare with the default without spelling it
  // out.
  const S Default = TServiceConfig::Key(S("accountkey"));
  TServiceConfig::Configure({}, {{S("AccountKey"), S("00112233")}, {S("unknown"), S("x")}});
  EXPECT_EQ(TServiceConfig::Key(S("accountkey")), S("00112233"));
  EXPECT_EQ(TServiceConfig::Key(S("ACCOUNTKEY")), S("00112233"));
  // A name outside the known keys is ignored, not added.
  EXPECT_EQ(TServiceConfig::Key(S("unknown")), S(""));
  // A later configuration replaces the whole earlier one.
  TServiceConfig::Configure({}, {});
  EXPECT_EQ(TServiceConfig::Key(S("accountkey")), Default);
}

// The last argument is the port used when the origin names none; the 8080 in the second origin
// wins over the 80 passed in. The brackets around an IPv6 host are removed.
TEST_F(ServiceConfig, SplitOrigin) {
  S Host;
  int Port = 0;
  ASSERT_TRUE(TServiceConfig::SplitOrigin(S("https://s.example"), Host, Port, 443));
  EXPECT_EQ(Host, S("s.example"));
  EXPECT_EQ(Port, 443);
  ASSERT_TRUE(TServiceConfig::SplitOrigin(S("http://[::1]:8080"), Host, Port, 80));
  EXPECT_EQ(Host, S("::1"));
  EXPECT_EQ(Port, 8080);
  EXPECT_FALSE(TServiceConfig::SplitOrigin(S("nonsense"), Host, Port, 80));
}

// Four threads read while this one switches 2000 times between the default and one configured
// origin. A reader may see either value, but never a mixture or an empty text.
TEST_F(ServiceConfig, ReadersAndAWriterRunTogether) {
  std::atomic<bool> Stop{false};
  std::atomic<int> Bad{0};
  std::vector<QThread*> Readers;
  for (int I = 0; I < 4; ++I) {
    Readers.push_back(QThread::create([&] {
      while (!Stop) {
        const S V = TServiceConfig::Service(S("account"));
        if (V != S("https://account.varnok.invalid") && V != S("https://a.example")) ++Bad;
      }
    }));
    Readers.back()->start();
  }
  for (int I = 0; I < 2000; ++I) {
    if (I % 2) TServiceConfig::Configure({{S("account"), S("https://a.example")}}, {});
    else TServiceConfig::ResetToDefaults();
  }
  // Must come before wait(), or the readers would loop on and wait() would not return. The threads
  // have to finish here because they use Stop and Bad by reference, and a QThread must not be
  // deleted while it runs.
  Stop = true;
  for (QThread* T : Readers) {
    T->wait();
    delete T;
  }
  EXPECT_EQ(Bad, 0);
}

}  // namespace
