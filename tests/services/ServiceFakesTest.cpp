// The stand-ins the online services' tests talk to: the HTTP service fake
// (routes, scripted replies, recorded requests, deflate bodies) and the TCP
// peer (scripts per connection, refused ports).

#include "FakeServiceServer.h"
#include "FakeTcpPeer.h"
#include "core/KTV.Net.HTTP.h"
#include "core/KTV.Utils.Zlib.h"
#include "ServiceFixture.h"
#include "ZlibTestSupport.h"

#include <QTcpSocket>

namespace {

using S = QString;

class ServiceFakes : public TServiceFixture {};

// Posts ABody with the given Content-Encoding ("" for none) to AURL.
bool PostBody(const QString& AURL, const QByteArray& ABody, const QString& AEncoding) {
  // A fresh client per call, so a Content-Encoding set for one post cannot carry over to the next.
  TKTVHTTP Client;
  Client.SetMimeType(S("application/json"));
  if (!AEncoding.isEmpty()) Client.SetRequestHeader(S("Content-Encoding"), AEncoding);
  Client.Document()->SetBytes(ABody);
  return Client.HTTPMethod(S("POST"), AURL, false);
}

TEST_F(ServiceFakes, TheServiceFakeRecordsBodiesAsSentAndInflatesZlibStreams) {
  TFakeServiceServer Server;
  Server.SetReply("POST", "/send", {200, "text/plain", "OK", 0});
  const QByteArray Json = QStringLiteral(u"{\"mailcontent\":\"Grüße\"}").toUtf8();
  const QByteArray Zlib = ZlibCompress(Json);
  // Negative window bits give raw deflate: no zlib header and no Adler-32 trailer.
  const QByteArray Raw = CompressWithWindow(Json, -15);
  // The Adler-32 trailer has four bytes, so cutting three leaves the compressed data whole and
  // only the checksum incomplete.
  const QByteArray Truncated = Zlib.left(Zlib.size() - 3);
  ASSERT_TRUE(PostBody(Server.Origin() + S("/send"), Zlib, S("deflate")));
  ASSERT_TRUE(PostBody(Server.Origin() + S("/send"), Raw, S("deflate")));
  ASSERT_TRUE(PostBody(Server.Origin() + S("/send"), Truncated, S("deflate")));
  ASSERT_TRUE(PostBody(Server.Origin() + S("/send"), Json, S()));

  const std::vector<TFakeRequest> R = Server.Requests();
  ASSERT_EQ(R.size(), 4u);
  EXPECT_EQ(R[0].Body, Zlib);
  ASSERT_TRUE(R[0].Inflated.has_value());
  EXPECT_EQ(*R[0].Inflated, Json);
  EXPECT_FALSE(R[0].NotZlib);
  EXPECT_EQ(R[0].Header("content-encoding"), QByteArray("deflate"));
  EXPECT_EQ(R[0].Header("Content-Type"), QByteArray("application/json"));
  for (const size_t I : {size_t(1), size_t(2)}) {
    EXPECT_TRUE(R[I].NotZlib) << I;
    EXPECT_FALSE(R[I].Inflated.has_value()) << I;
  }
  EXPECT_EQ(R[1].Body, Raw);
  EXPECT_EQ(R[2].Body, Truncated);
  EXPECT_EQ(R[3].Body, Json);
  // NotZlib marks a failed inflate, not just any body that is no zlib stream: plain JSON sent
  // without Content-Encoding leaves it false.
  EXPECT_FALSE(R[3].NotZlib);
  EXPECT_FALSE(R[3].Inflated.has_value());
}

TEST_F(ServiceFakes, TheServiceFakeRoutesByMethodAndPathAndRepeatsTheLastReply) {
  TFakeServiceServer Server;
  // The query takes no part in the match, so "/getip/x?a=1|2" uses up the first reply and the next
  // two GETs both get the 503.
  Server.SetReplies("GET", "/getip/x", {{200, "text/plain", "first", 0}, {503, "text/plain", "busy", 0}});
  TKTVHTTP Client;
  const struct {
    const char* Method;
    const char* Target;
    int Status;
    const char* Body;
  } Expected[] = {
      {"GET", "/getip/x?a=1|2", 200, "first"},
      {"GET", "/getip/x", 503, "busy"},
      {"GET", "/getip/x", 503, "busy"},
      {"POST", "/getip/x", 404, "no route"},
      {"GET", "/getip/y", 404, "no route"},
  };
  for (const auto& E : Expected) {
    // A 404 or 503 is still a completed request: HTTPMethod returns true and the status is in
    // ResultCode.
    ASSERT_TRUE(Client.HTTPMethod(S::fromLatin1(E.Method), Server.Origin() + S::fromLatin1(E.Target), true));
    EXPECT_EQ(Client.ResultCode(), E.Status) << E.Target;
    EXPECT_EQ(Client.Text(), S::fromLatin1(E.Body)) << E.Target;
  }
  const std::vector<TFakeRequest> R = Server.Requests();
  // Requests that matched no route are recorded too, hence all five.
  ASSERT_EQ(R.size(), std::size(Expected));
  // The target as it arrived (the client sends "|" as "%7C"), the path without the query.
  EXPECT_EQ(R[0].Target, QByteArray("/getip/x?a=1%7C2"));
  EXPECT_EQ(R[0].Path, QByteArray("/getip/x"));
  EXPECT_EQ(R[3].Method, QByteArray("POST"));
}

// A blocking client for the TCP peer.
struct TTcpClient {
  QTcpSocket Socket;
  bool Connect(int APort) {
    Socket.connectToHost(S("127.0.0.1"), quint16(APort));
    return Socket.waitForConnected(5000);
  }
  // Reads until ABytes bytes came or nothing came for AMs.
  QByteArray Read(qsizetype ABytes, int AMs) {
    // Takes what is already buffered first, because waitForReadyRead only reports new data. AMs
    // bounds each wait, not the whole read.
    QByteArray All = Socket.readAll();
    while (All.size() < ABytes && Socket.waitForReadyRead(AMs)) All += Socket.readAll();
    return All;
  }
};

TEST_F(ServiceFakes, TheTcpPeerPlaysItsScriptPerConnection) {
  TFakeTcpPeer Peer;
  ASSERT_GT(Peer.Port(), 0);
  Peer.SetScripts({
      {TTcpStep::ReadUntilPause(1000), TTcpStep::Answer("{\"cmd\":\"ok\"}\n"), TTcpStep::ReadUntilPause(1000),
       TTcpStep::CloseNow()},
      {TTcpStep::StaySilent()},
      {TTcpStep::CloseNow()},
  });
  // First connection: two reads around one answer.
  {
    TTcpClient C;
    ASSERT_TRUE(C.Connect(Peer.Port()));
    C.Socket.write("{\"cmd\":\"call\"}");
    C.Socket.flush();
    C.Socket.waitForBytesWritten(1000);
    const QByteArray Answer("{\"cmd\":\"ok\"}\n");
    // Reading the whole answer before sending "bye" keeps the two messages apart: the peer has
    // then finished its first read step, so "bye" becomes the second entry.
    EXPECT_EQ(C.Read(Answer.size(), 5000), Answer);
    C.Socket.write("bye");
    C.Socket.waitForBytesWritten(1000);
    ASSERT_TRUE(Peer.WaitForScriptEnd(0, 5000));
    EXPECT_EQ(Peer.Received(0), (std::vector<QByteArray>{"{\"cmd\":\"call\"}", "bye"}));
  }
  // Second: silence, the connection stays open.
  {
    TTcpClient C;
    ASSERT_TRUE(C.Connect(Peer.Port()));
    C.Socket.write("hello?");
    C.Socket.waitForBytesWritten(1000);
    EXPECT_TRUE(C.Read(1, 300).isEmpty());
    EXPECT_EQ(C.Socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_FALSE(Peer.WaitForScriptEnd(1, 50));
  }
  // Third and every later one: closed at once.
  for (int I = 0; I < 2; ++I) {
    TTcpClient C;
    ASSERT_TRUE(C.Connect(Peer.Port()));
    // waitForDisconnected returns false when the socket is already closed, so the state is checked
    // as well.
    EXPECT_TRUE(C.Socket.waitForDisconnected(5000) || C.Socket.state() == QAbstractSocket::UnconnectedState);
  }
  // One, one and two connections from the blocks above; the fourth reused the last script.
  EXPECT_EQ(Peer.Connections(), 4);
  // The refused port refuses.
  TTcpClient Refused;
  EXPECT_FALSE(Refused.Connect(TFakeTcpPeer::RefusedPort()));
  // The error code tells a refusal from a connect that merely timed out.
  EXPECT_EQ(Refused.Socket.error(), QAbstractSocket::ConnectionRefusedError);
}

}  // namespace
