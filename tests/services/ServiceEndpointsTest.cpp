// Where the online services' requests go: origins from the configuration,
// the fixed ports of the protocols, the keys of the table, and that no key
// value reaches a log line or an error text.

#include "core/CodeSiteLogging.h"
#include "core/KTV.Net.HTTP.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Config.h"
#include "ServiceFixture.h"

#include <QLoggingCategory>
#include <QMap>
#include <QStringList>

#include <mutex>

namespace {

using S = QString;

// The services the online features name.
const char* const ServiceNames[] = {"mailrelay", "push",        "dialrelay",   "search",   "account",
                                    "update",    "topoffers",   "marketvalue", "geocoding"};

class ServiceEndpoints : public TServiceFixture {};

TEST_F(ServiceEndpoints, EveryServiceNameAnswersItsReservedDefault) {
  for (const char* Name : ServiceNames) {
    EXPECT_EQ(TServiceConfig::Service(S::fromLatin1(Name)), S("https://%1.varnok.invalid").arg(S::fromLatin1(Name)));
    EXPECT_FALSE(IsServiceConfigured(S::fromLatin1(Name))) << Name;
  }
}

TEST_F(ServiceEndpoints, UrlFromOriginFixedPortAndPath) {
  const struct {
    const char* Configured;  // origin of the service, "" for none
    const char* Name;
    const char* Path;
    int FixedPort;
    const char* Expected;
  } Cases[] = {
      {"", "search", "/search", 93, "https://search.varnok.invalid:93/search"},
      {"https://s.example", "search", "/search", 93, "https://s.example:93/search"},
      {"https://s.example:8443", "search", "/search", 93, "https://s.example:8443/search"},
      {"http://127.0.0.1:5123", "search", "/search", 93, "http://127.0.0.1:5123/search"},
      // refused (plain http to another host): the default stays
      {"http://s.example", "search", "/search", 93, "https://search.varnok.invalid:93/search"},
      {"", "dialrelay", "/getip/x", 442, "https://dialrelay.varnok.invalid:442/getip/x"},
      {"https://relay.example/", "dialrelay", "/send", 442, "https://relay.example:442/send"},
      // the colons of an IPv6 address name no port
      {"https://[2001:db8::1]", "dialrelay", "/send", 442, "https://[2001:db8::1]:442/send"},
      {"https://[2001:db8::1]:9442", "dialrelay", "/send", 442, "https://[2001:db8::1]:9442/send"},
      // no fixed port: the origin as it stands
      {"", "account", "/report", 0, "https://account.varnok.invalid/report"},
      {"https://a.example", "account", "/report", 0, "https://a.example/report"},
  };
  for (const auto& C : Cases) {
    QMap<S, S> Services;
    if (*C.Configured) Services.insert(S::fromLatin1(C.Name), S::fromLatin1(C.Configured));
    TServiceConfig::Configure(Services, {});
    EXPECT_EQ(ServiceURL(S::fromLatin1(C.Name), S::fromLatin1(C.Path), C.FixedPort), S::fromLatin1(C.Expected))
        << C.Configured << " " << C.Name;
  }
}

TEST_F(ServiceEndpoints, ConfiguredOnlyWhileAnAcceptedOriginStands) {
  EXPECT_FALSE(IsServiceConfigured(S("search")));
  TServiceConfig::Configure({{S("search"), S("https://s.example")}, {S("push"), S("http://p.example")}}, {});
  EXPECT_TRUE(IsServiceConfigured(S("search")));
  EXPECT_TRUE(IsServiceConfigured(S("SEARCH")));
  EXPECT_FALSE(IsServiceConfigured(S("push")));  // refused origin
  EXPECT_FALSE(IsServiceConfigured(S("account")));
  TServiceConfig::ResetToDefaults();
  EXPECT_FALSE(IsServiceConfigured(S("search")));
}

TEST_F(ServiceEndpoints, TheServicesKeysHaveDefaultsAndTakeConfiguredValues) {
  const QStringList Known = TServiceConfig::KnownKeys();
  for (const char* Name : {"mailrelaysecret", "sysinfosecret", "geocodingkey"})
    EXPECT_TRUE(Known.contains(S::fromLatin1(Name))) << Name;
  // The relay's two fixed texts are fixed defaults of their own; the
  // geocoding key has none.
  const S Mail = TServiceConfig::Key(S("mailrelaysecret"));
  const S SysInfo = TServiceConfig::Key(S("sysinfosecret"));
  EXPECT_FALSE(Mail.isEmpty());
  EXPECT_FALSE(SysInfo.isEmpty());
  EXPECT_NE(Mail, SysInfo);
  EXPECT_EQ(TServiceConfig::Key(S("geocodingkey")), S(""));

  TServiceConfig::Configure({}, {{S("MailRelaySecret"), S("m-1")}, {S("sysinfosecret"), S("s-2")},
                                 {S("geocodingkey"), S("g-3")}});
  EXPECT_EQ(TServiceConfig::Key(S("mailrelaysecret")), S("m-1"));
  EXPECT_EQ(TServiceConfig::Key(S("sysinfosecret")), S("s-2"));
  EXPECT_EQ(TServiceConfig::Key(S("geocodingkey")), S("g-3"));
  TServiceConfig::ResetToDefaults();
  EXPECT_EQ(TServiceConfig::Key(S("mailrelaysecret")), Mail);
}

// --- key values stay out of log lines and error texts

std::mutex GLogLock;
QStringList* GLogLines = nullptr;

void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& AText) {
  std::lock_guard<std::mutex> Guard(GLogLock);
  if (GLogLines) GLogLines->append(AText);
}

class TLogCapture {
public:
  TLogCapture() {
    std::lock_guard<std::mutex> Guard(GLogLock);
    GLogLines = &FLines;
    FOld = qInstallMessageHandler(CaptureLog);
    QLoggingCategory::setFilterRules(QStringLiteral("varnok.*=true"));
  }
  ~TLogCapture() {
    qInstallMessageHandler(FOld);
    std::lock_guard<std::mutex> Guard(GLogLock);
    GLogLines = nullptr;
  }
  QStringList Lines() const {
    std::lock_guard<std::mutex> Guard(GLogLock);
    return FLines;
  }

private:
  QStringList FLines;
  QtMessageHandler FOld = nullptr;
};

TEST_F(ServiceEndpoints, AConfiguredKeyReachesNoLogLineAndNoErrorText) {
  const S Secret = S("Zk4-secret-7Qw");
  TLogCapture Log;
  // Every key of the table, and one name the table does not know, carry the
  // value; a refused origin makes sure the configuration does write lines.
  QMap<S, S> Keys;
  for (const S& Name : TServiceConfig::KnownKeys()) Keys.insert(Name, Secret);
  Keys.insert(S("geocodingkee"), Secret);
  TServiceConfig::Configure({{S("geocoding"), S("http://g.example")}}, Keys);
  for (const S& Name : TServiceConfig::KnownKeys()) ASSERT_EQ(TServiceConfig::Key(Name), Secret) << Name.toStdString();

  // A request that carries the key in its address and cannot be sent (the
  // service is not configured), and one refused for its header.
  TKTVHTTP Client;
  const S URL = ServiceURL(S("geocoding"), S("/maps/api/geocode/json?sensor=false&key=") + Secret);
  EXPECT_FALSE(Client.HTTPMethod(S("GET"), URL, true));
  const S ErrorAfterInvalid = Client.LastErrorText();
  Client.SetRequestHeader(S("X-Key"), Secret + S("\r\nX-Other: 1"));
  EXPECT_FALSE(Client.HTTPMethod(S("GET"), S("https://g.example/"), true));
  const S ErrorAfterHeader = Client.LastErrorText();

  const QStringList Lines = Log.Lines();
  ASSERT_TRUE(Lines.join(QLatin1Char('\n')).contains(S("http://g.example"))) << "the configuration wrote nothing";
  ASSERT_TRUE(Lines.join(QLatin1Char('\n')).contains(S("geocodingkee")));
  for (const S& Line : Lines) EXPECT_FALSE(Line.contains(Secret)) << Line.toStdString();
  EXPECT_FALSE(ErrorAfterInvalid.isEmpty());
  EXPECT_FALSE(ErrorAfterInvalid.contains(Secret)) << ErrorAfterInvalid.toStdString();
  EXPECT_FALSE(ErrorAfterHeader.isEmpty());
  EXPECT_FALSE(ErrorAfterHeader.contains(Secret)) << ErrorAfterHeader.toStdString();
}

}  // namespace
