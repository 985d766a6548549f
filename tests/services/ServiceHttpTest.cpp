// What the HTTP client adds for the online services: a caller's own bound
// on reply bodies, no request at all to an unconfigured service (".invalid"),
// and the rule for addresses that come from outside data.

#include "FakeServiceServer.h"
#include "FakeTcpPeer.h"
#include "core/KTV.Net.HTTP.h"
#include "ServiceFixture.h"

#include <QElapsedTimer>

namespace {

using S = QString;

constexpr qint64 MiB = 1024 * 1024;

class HttpLimits : public TServiceFixture {};

TEST_F(HttpLimits, ABodyAboveTheCallersBoundFailsAndNothingOfItIsKept) {
  TFakeServiceServer Server;
  ASSERT_FALSE(Server.Origin().isEmpty());
  const struct {
    qint64 BodyBytes;
    qint64 MaxBodyBytes;       // the caller's bound; 0: none
    qint64 MaxResponseBytes;   // the client's general bound; 0: left as made
    bool Ok;
  } Cases[] = {
      {2 * MiB, 1 * MiB, 0, false},
      {1 * MiB + 1, 1 * MiB, 0, false},
      {1 * MiB, 1 * MiB, 0, true},
      {512 * 1024, 1 * MiB, 0, true},
      {2 * MiB, 0, 0, true},
      // the caller's bound never raises the general one
      {4000, 1 * MiB, 2000, false},
  };
  int Index = 0;
  for (const auto& C : Cases) {
    const QByteArray Path = "/body" + QByteArray::number(Index++);
    const QByteArray Body(C.BodyBytes, 'b');
    Server.SetReply("GET", Path, {200, "application/octet-stream", Body, 0});
    Server.SetReply("GET", "/small", {200, "application/octet-stream", "earlier", 0});
    TKTVHTTP Client;
    if (C.MaxBodyBytes > 0) Client.SetMaxBodyBytes(C.MaxBodyBytes);
    if (C.MaxResponseBytes > 0) Client.SetMaxResponseBytes(C.MaxResponseBytes);
    ASSERT_TRUE(Client.HTTPMethod(S("GET"), Server.Origin() + S("/small"), true));
    ASSERT_EQ(Client.Document()->Bytes(), QByteArray("earlier"));

    const bool Ok = Client.HTTPMethod(S("GET"), Server.Origin() + S::fromLatin1(Path), true);
    EXPECT_EQ(Ok, C.Ok) << C.BodyBytes << " bytes, bound " << C.MaxBodyBytes;
    if (C.Ok) {
      EXPECT_EQ(Client.Document()->Bytes(), Body);
    } else {
      EXPECT_TRUE(Client.Document()->Bytes().isEmpty());
      EXPECT_TRUE(Client.ResponseBytes().isEmpty());
      EXPECT_TRUE(Client.Text().isEmpty());
      EXPECT_EQ(Client.ResultCode(), 0);
    }
  }
  // Every request reached the server: the bound is on what comes back.
  EXPECT_EQ(Server.RequestCount(), 2 * int(std::size(Cases)));
}

TEST_F(HttpLimits, AReservedInvalidHostFailsAtOnceAndSendsNothing) {
  // The client's proxy is a TCP peer that records every connection: whatever
  // the client sends goes there (an https address as CONNECT), and no name
  // is looked up for the address itself.
  TFakeTcpPeer Proxy;
  ASSERT_GT(Proxy.Port(), 0);
  Proxy.SetScripts({{TTcpStep::ReadUntilPause(100), TTcpStep::CloseNow()}});
  const auto ViaProxy = [&Proxy](TKTVHTTP& AClient) {
    AClient.SetProxyHost(S("127.0.0.1"));
    AClient.SetProxyPort(S::number(Proxy.Port()));
  };
  // An ordinary name through the proxy reaches the peer, so its silence
  // below means something.
  {
    TKTVHTTP Probe;
    ViaProxy(Probe);
    EXPECT_FALSE(Probe.HTTPMethod(S("GET"), S("https://pics.example/a.jpg"), true));
    ASSERT_TRUE(Proxy.WaitForScriptEnd(0, 10000));
    ASSERT_EQ(Proxy.Received(0).size(), 1u);
    EXPECT_TRUE(Proxy.Received(0)[0].startsWith("CONNECT pics.example:443")) << Proxy.Received(0)[0].toStdString();
  }
  const struct {
    const char* Method;
    const char* URL;
  } Cases[] = {
      {"GET", "https://x.invalid/"},
      {"POST", "https://search.varnok.invalid:93/search"},
      {"GET", "https://A.Varnok.INVALID./x?key=1"},
      {"GET", "https://invalid/"},
  };
  for (const auto& C : Cases) {
    TKTVHTTP Client;
    ViaProxy(Client);
    Client.Document()->SetBytes("{}");
    QElapsedTimer Timer;
    Timer.start();
    EXPECT_FALSE(Client.HTTPMethod(S::fromLatin1(C.Method), S::fromLatin1(C.URL), false)) << C.URL;
    EXPECT_EQ(Client.ResultCode(), 0);
    // No lookup and no connection: far below any time-out (the margin is for
    // a loaded machine).
    EXPECT_LT(Timer.elapsed(), 3000) << C.URL;
  }
  // A name that merely ends in the word is sent.
  TKTVHTTP Client;
  ViaProxy(Client);
  Client.HTTPMethod(S("GET"), S("https://notinvalid/"), true);
  ASSERT_TRUE(Proxy.WaitForScriptEnd(1, 10000));
  EXPECT_TRUE(Proxy.Received(1).at(0).startsWith("CONNECT notinvalid:443")) << Proxy.Received(1).at(0).toStdString();
  EXPECT_EQ(Proxy.Connections(), 2);
}

TEST_F(HttpLimits, FetchableAddressesFromOutsideData) {
  const struct {
    const char* In;
    const char* Out;
  } Cases[] = {
      {"http://127.0.0.1:9/a", "http://127.0.0.1:9/a"},
      {"http://localhost/a", "http://localhost/a"},
      {"http://[::1]:8/a", "http://[::1]:8/a"},
      {"http://pics.example/a.jpg", "https://pics.example/a.jpg"},
      {"HTTP://pics.example", "https://pics.example"},
      {"http://pics.example?u=http://127.0.0.1/", "https://pics.example?u=http://127.0.0.1/"},
      {"http://127.0.0.1.pics.example/a", "https://127.0.0.1.pics.example/a"},
      {"HTTPS://a.example/", "HTTPS://a.example/"},
      {"https://a.example/x?y=1#z", "https://a.example/x?y=1#z"},
      {"file:///etc/passwd", ""},
      {"ftp://a/b", ""},
      {"javascript:x", ""},
      {"data:image/png;base64,AAAA", ""},
      {"a.jpg", ""},
      {"//pics.example/a.jpg", ""},
      {"http:/pics.example/a.jpg", ""},
      {"https://", ""},
      {"http:///etc/passwd", ""},
      {"", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(FetchableURL(S::fromLatin1(C.In)), S::fromLatin1(C.Out)) << C.In;
}

}  // namespace
