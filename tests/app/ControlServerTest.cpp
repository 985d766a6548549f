// The updater's control server inside the data module: the replies of a turn,
// the commands, the framing, the limits on connections and the binding.
// Clients are QTcpSockets on 127.0.0.1; the server listens on a port the
// system picks (one case on the default port).

#include "ControlTestSupport.h"
#include "DataModuleFixture.h"
#include "LoopbackSockets.h"
#include "services/app/KTV.App.ControlServer.h"

#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <vector>

namespace {

using S = QString;
using B = QByteArray;

class ControlServer : public TDataModuleTest {
protected:
  void TearDown() override {
    Destroy();
    TDataModuleTest::TearDown();
  }
  // The data module with its server listening.
  TDMMain& Listening() {
    TDMMain& M = Create();
    M.UpdateFlow().StartControlServer();
    EXPECT_TRUE(M.UpdateFlow().ControlServerActive());
    EXPECT_NE(M.UpdateFlow().ControlServerPort(), 0);
    return M;
  }
  std::unique_ptr<TControlClient> Connect() {
    auto C = std::make_unique<TControlClient>(quint16(DM().UpdateFlow().ControlServerPort()));
    EXPECT_TRUE(C->WaitConnected());
    return C;
  }
  // AText with "LOWKEY" replaced by the run's key in lower case and "KEY" by the key.
  B WithKey(const char* AText) {
    const S Key = DM().UpdateFlow().ControlServerAuthKey();
    return B(AText).replace("LOWKEY", Key.toLower().toUtf8()).replace("KEY", Key.toUtf8());
  }
};

TEST_F(ControlServer, EachKindOfTextGetsItsReplyAndTheConnectionServesTheGreetingAfterwards) {
  struct TCase {
    const char* Send;
    const char* Reply;
  };
  const TCase Cases[] = {
      {"hello controlserver\n", "ok\r\n"},
      // No line end: one message once the sender is quiet.
      {"  hello controlserver  ", "ok\r\n"},
      {"xx hello controlserver yy\n", "ok\r\n"},
      {"\t\x01 hello controlserver\r\n", "ok\r\n"},
      // Case-sensitive: not the greeting, and no JSON either.
      {"HELLO CONTROLSERVER\n", "12: API error\r\n"},
      {"{bad\n", "12: API error\r\n"},
      {"[1,2]\n", "12: API error\r\n"},
      {"\"text\"\n", "12: API error\r\n"},
      {"{\"authkey\":\"wrong\"}\n", "11: Invalid Auth Key\r\n"},
      {"{\"authkey\":5}\n", "11: Invalid Auth Key\r\n"},
      {"{\"command\":\"shutdown\"}\n", "11: Invalid Auth Key\r\n"},
      {"{\"authkey\":\"KEY \",\"command\":\"shutdown\"}\n", "11: Invalid Auth Key\r\n"},
      {"{\"authkey\":\"LOWKEY\",\"command\":\"shutdown\"}\n", "11: Invalid Auth Key\r\n"},
      // The right key: accepted; what is no command we know changes nothing.
      {"{\"authkey\":\"KEY\",\"command\":\" unknown \"}\n", "10: ok\r\n"},
      {"{\"authkey\":\"KEY\",\"command\":\"SHUTDOWN\"}\n", "10: ok\r\n"},
      {"{\"authkey\":\"KEY\",\"command\":5}\n", "10: ok\r\n11: Invalid Request\r\n"},
      {"{\"authkey\":\"KEY\",\"command\":null}\n", "10: ok\r\n11: Invalid Request\r\n"},
  };
  TDMMain& M = Listening();
  // The lower-case case above must differ from the key.
  ASSERT_NE(M.UpdateFlow().ControlServerAuthKey(), M.UpdateFlow().ControlServerAuthKey().toLower());
  for (const TCase& C : Cases) {
    const S What = S::fromUtf8(C.Send);
    auto Client = Connect();
    Client->Send(WithKey(C.Send));
    EXPECT_EQ(Client->Expect(C.Reply), B(C.Reply)) << What.toStdString();
    Client->Send("hello controlserver\n");
    EXPECT_EQ(Client->Expect("ok\r\n"), B("ok\r\n")) << What.toStdString();
    RunQueued();
    EXPECT_TRUE(M.UpdateFlow().ControlServerActive()) << What.toStdString();
    EXPECT_FALSE(M.ForcedClose()) << What.toStdString();
    EXPECT_FALSE(M.UpdateHandler()->RemindMeLater()) << What.toStdString();
  }
  EXPECT_EQ(Shell.CallCount(S("CloseMainWindow")), 0);
}

TEST_F(ControlServer, AcceptedCommandsActAndStopTheServer) {
  struct TCase {
    const char* Command;  // the member's JSON text; null: no member
    bool Shutdown;
    bool RemindLater;
  };
  const TCase Cases[] = {
      {"\"shutdown\"", true, false},
      {" \"\\tshutdown \"", true, false},
      {"\"remindmelater\"", false, true},
      {"\"quit\"", false, false},
      {"\"\"", false, false},
      {"\"  \"", false, false},
      {nullptr, false, false},
  };
  for (const TCase& C : Cases) {
    const S What = C.Command ? S::fromUtf8(C.Command) : S("(none)");
    TDMMain& M = Listening();
    Shell.ClearCalls();
    auto Client = Connect();
    const B Message = C.Command ? WithKey("{\"authkey\":\"KEY\",\"command\":") + C.Command + "}\n"
                                : WithKey("{\"command2\":1,\"authkey\":\"KEY\"}\n");
    Client->Send(Message);
    EXPECT_EQ(Client->Expect("10: ok\r\n"), B("10: ok\r\n")) << What.toStdString();
    ASSERT_TRUE(ServeEventsUntil([&] { return !M.UpdateFlow().ControlServerActive(); })) << What.toStdString();
    EXPECT_EQ(M.UpdateFlow().ControlServerPort(), 0) << What.toStdString();
    EXPECT_EQ(M.ForcedClose(), C.Shutdown) << What.toStdString();
    EXPECT_EQ(Shell.CallCount(S("CloseMainWindow")), C.Shutdown ? 1 : 0) << What.toStdString();
    EXPECT_EQ(M.UpdateHandler()->RemindMeLater(), C.RemindLater) << What.toStdString();
    // The server's end closes the connection, after the reply was out.
    EXPECT_TRUE(Client->WaitClosed()) << What.toStdString();
    Destroy();
  }
}

// An update handler that, when "remind me later" arrives, looks at what the
// client's socket holds in the system at that moment.
class TPeekingUpdateHandler final : public IUpdateHandler {
public:
  void DoCheck() override {}
  void SetRemindMeLater(bool AValue) override {
    FRemind = AValue;
    char Buffer[64] = {};
    const ssize_t N = ::recv(ClientFd, Buffer, sizeof(Buffer), MSG_PEEK | MSG_DONTWAIT);
    SeenWhenRun = N > 0 ? B(Buffer, int(N)) : B();
  }
  bool RemindMeLater() const override { return FRemind; }
  int ClientFd = -1;
  B SeenWhenRun = "(not run)";

private:
  bool FRemind = false;
};

class TPeekingServices final : public TNullOnlineServices {
public:
  std::unique_ptr<IUpdateHandler> CreateUpdateHandler(TServiceJobs& /*AJobs*/) override {
    auto H = std::make_unique<TPeekingUpdateHandler>();
    Handler = H.get();
    return H;
  }
  TPeekingUpdateHandler* Handler = nullptr;
};

TEST_F(ControlServer, TheReplyIsOutBeforeTheCommandRuns) {
  TPeekingServices Services;
  ServicesSeam = &Services;
  TDMMain& M = Listening();
  QTcpSocket Client;
  Client.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(M.UpdateFlow().ControlServerPort()));
  ASSERT_TRUE(Client.waitForConnected(5000));
  Services.Handler->ClientFd = int(Client.socketDescriptor());
  Client.write(WithKey("{\"authkey\":\"KEY\",\"command\":\"remindmelater\"}\n"));
  Client.flush();
  ASSERT_TRUE(ServeEventsUntil([&] { return !M.UpdateFlow().ControlServerActive(); }));
  EXPECT_TRUE(M.UpdateHandler()->RemindMeLater());
  EXPECT_EQ(Services.Handler->SeenWhenRun, B("10: ok\r\n"));
}

TEST_F(ControlServer, TheCommandRunsAfterTheTurnsOfItsRead) {
  TDMMain& M = Listening();
  auto Client = Connect();
  // Both messages arrive in one read: the greeting is answered before the
  // queued command stops the server.
  Client->Send(WithKey("{\"authkey\":\"KEY\",\"command\":\"quit\"}\nhello controlserver\n"));
  EXPECT_EQ(Client->Expect("10: ok\r\nok\r\n"), B("10: ok\r\nok\r\n"));
  EXPECT_TRUE(ServeEventsUntil([&] { return !M.UpdateFlow().ControlServerActive(); }));
  EXPECT_TRUE(Client->WaitClosed());
}

TEST_F(ControlServer, MessagesAreLinesWhateverTheReadsCarry) {
  TDMMain& M = Listening();
  // Long enough that no part below counts as a quiet message, however long
  // the machine holds this thread between two parts.
  M.UpdateFlow().ControlServer()->QuietMs = 60000;
  auto Client = Connect();
  // Three messages in one write, empty lines among them (no reply).
  Client->Send("hello controlserver\n\n{bad\r\n \r\n[1]\n");
  EXPECT_EQ(Client->Expect("ok\r\n12: API error\r\n12: API error\r\n"), B("ok\r\n12: API error\r\n12: API error\r\n"));
  // One message in three writes.
  for (const char* Part : {"hel", "lo controls", "erver\r"}) {
    Client->Send(Part);
    EXPECT_EQ(Client->ReceivedWithin(100), B()) << Part;
  }
  Client->Send("\n");
  EXPECT_EQ(Client->Expect("ok\r\n"), B("ok\r\n"));
  // An empty line alone gets nothing.
  Client->Send("\n\r\n   \n");
  EXPECT_EQ(Client->ReceivedWithin(300), B());
}

TEST_F(ControlServer, AFifthConnectionIsClosedAtOnceWhileFourWithTheKeyAreServed) {
  TDMMain& M = Listening();
  std::vector<std::unique_ptr<TControlClient>> Clients;
  for (int I = 0; I < TControlServer::MaxConnections; ++I) {
    Clients.push_back(Connect());
    // The key with a command the program does not know: accepted, nothing done.
    Clients.back()->Send(WithKey("{\"authkey\":\"KEY\",\"command\":\"unknown\"}\n"));
    EXPECT_EQ(Clients.back()->Expect("10: ok\r\n"), B("10: ok\r\n")) << I;
  }
  TControlClient Fifth{quint16(M.UpdateFlow().ControlServerPort())};
  Fifth.Send("hello controlserver\n");
  EXPECT_TRUE(Fifth.WaitClosed());
  EXPECT_EQ(Fifth.ReceivedWithin(0), B());
  for (auto& C : Clients) {
    C->Send("hello controlserver\n");
    EXPECT_EQ(C->Expect("ok\r\n"), B("ok\r\n"));
  }
  // A place that becomes free is taken again.
  Clients.front()->Close();
  ASSERT_TRUE(ServeEventsUntil([&] { return M.UpdateFlow().ControlServer()->ConnectionCount() < TControlServer::MaxConnections; }));
  auto Next = Connect();
  Next->Send("hello controlserver\n");
  EXPECT_EQ(Next->Expect("ok\r\n"), B("ok\r\n"));
}

TEST_F(ControlServer, AFifthConnectionTakesThePlaceOfTheOneLongestWithoutTheKey) {
  TDMMain& M = Listening();
  qint64 Now = 0;
  M.UpdateFlow().ControlServer()->SetClock([&Now] { return Now; });
  std::vector<std::unique_ptr<TControlClient>> Clients;
  for (int I = 0; I < TControlServer::MaxConnections; ++I) {
    Now += 1000;
    Clients.push_back(Connect());
    Clients.back()->Send("hello controlserver\n");
    EXPECT_EQ(Clients.back()->Expect("ok\r\n"), B("ok\r\n")) << I;
  }
  // The first speaks again; talking keeps no place: it came first, it goes.
  Now += 1000;
  Clients[0]->Send("hello controlserver\n");
  EXPECT_EQ(Clients[0]->Expect("ok\r\n"), B("ok\r\n"));
  auto Fifth = Connect();
  Fifth->Send(WithKey("{\"authkey\":\"KEY\",\"command\":\"unknown\"}\n"));
  EXPECT_EQ(Fifth->Expect("10: ok\r\n"), B("10: ok\r\n"));
  EXPECT_TRUE(Clients[0]->WaitClosed());
  EXPECT_EQ(Clients[0]->ReceivedWithin(0), B());
  for (int I : {1, 2, 3}) {
    Clients[size_t(I)]->Send("hello controlserver\n");
    EXPECT_EQ(Clients[size_t(I)]->Expect("ok\r\n"), B("ok\r\n")) << I;
  }
}

TEST_F(ControlServer, ThreeWrongKeysOnOneConnectionCloseIt) {
  Listening();
  auto Client = Connect();
  const B Wrong = "{\"authkey\":\"0123456789ABCDEF0123456789ABCDEF\",\"command\":\"shutdown\"}\n";
  for (int I = 0; I < 2; ++I) {
    Client->Send(Wrong);
    EXPECT_EQ(Client->Expect("11: Invalid Auth Key\r\n"), B("11: Invalid Auth Key\r\n"));
    // The greeting between them does not count, nor reset.
    Client->Send("hello controlserver\n");
    EXPECT_EQ(Client->Expect("ok\r\n"), B("ok\r\n"));
  }
  EXPECT_FALSE(Client->Gone());
  Client->Send(Wrong);
  EXPECT_EQ(Client->Expect("11: Invalid Auth Key\r\n"), B("11: Invalid Auth Key\r\n"));
  EXPECT_TRUE(Client->WaitClosed());
  // Another connection starts afresh, and the server listens on.
  EXPECT_TRUE(DM().UpdateFlow().ControlServerActive());
  auto Other = Connect();
  Other->Send(Wrong);
  EXPECT_EQ(Other->Expect("11: Invalid Auth Key\r\n"), B("11: Invalid Auth Key\r\n"));
  EXPECT_FALSE(Other->WaitClosed(300));
}

TEST_F(ControlServer, AMessageOverTheLimitIsRefusedAndItsConnectionClosed) {
  struct TCase {
    qsizetype Bytes;  // of the message, without its line end
    bool LineEnd;
    const char* Reply;
    bool Closed;
  };
  const TCase Cases[] = {
      {TControlServer::MaxMessageBytes, true, "ok\r\n", false},
      {TControlServer::MaxMessageBytes + 1, true, "11: Invalid Request\r\n", true},
      {70 * 1024, false, "11: Invalid Request\r\n", true},
  };
  TDMMain& M = Listening();
  // No quiet message in the middle of a large write, however long the
  // machine holds this thread between its pieces.
  M.UpdateFlow().ControlServer()->QuietMs = 60000;
  for (const TCase& C : Cases) {
    const B Greeting = "hello controlserver";
    const B Message = B(C.Bytes - Greeting.size(), ' ') + Greeting;
    auto Client = Connect();
    Client->Send(Message + (C.LineEnd ? "\n" : ""));
    EXPECT_EQ(Client->Expect(C.Reply), B(C.Reply)) << C.Bytes;
    EXPECT_EQ(Client->WaitClosed(C.Closed ? 5000 : 300), C.Closed) << C.Bytes;
  }
  EXPECT_TRUE(M.UpdateFlow().ControlServerActive());
}

TEST_F(ControlServer, AConnectionThatSendsNothingForTheIdleTimeIsClosed) {
  TDMMain& M = Listening();
  TControlServer& Server = *M.UpdateFlow().ControlServer();
  // The server's clock is the test's; the idle rule runs after each move.
  qint64 Now = 0;
  Server.SetClock([&Now] { return Now; });
  const int IdleMs = Server.IdleTimeoutMs;
  auto Pass = [&](int AMs) {
    Now += AMs;
    Server.CloseIdleConnections();
  };
  auto Silent = Connect();
  auto Talking = Connect();
  ASSERT_TRUE(ServeEventsUntil([&] { return Server.ConnectionCount() == 2; }));
  // Talking sends something 1 ms before each idle time is up: each message
  // starts its time anew. The server drops a connection at once (its count
  // shows it); the client sees the close once the events are served.
  qint64 LastTalk = 0;
  auto Talk = [&] {
    Talking->Send("hello controlserver\n");
    EXPECT_EQ(Talking->Expect("ok\r\n"), B("ok\r\n"));
    LastTalk = Now;
  };
  for (int Round = 0; Round < 3; ++Round) {
    Pass(int(LastTalk + IdleMs - 1 - Now));
    EXPECT_EQ(Server.ConnectionCount(), Round == 0 ? 2 : 1) << Round;
    Talk();
    if (Round == 0) {
      Pass(1);
      EXPECT_EQ(Server.ConnectionCount(), 1);
      EXPECT_TRUE(Silent->WaitClosed()) << "the silent connection goes at its idle time";
    }
  }
  EXPECT_FALSE(Talking->Gone());
  // Quiet now, it goes as well, at its idle time and not before.
  Pass(IdleMs - 1);
  EXPECT_EQ(Server.ConnectionCount(), 1);
  Pass(1);
  EXPECT_EQ(Server.ConnectionCount(), 0);
  EXPECT_TRUE(Talking->WaitClosed());
  EXPECT_TRUE(M.UpdateFlow().ControlServerActive());
}

TEST_F(ControlServer, ItListensOn127001OnlyAndReportsItsPortWhileActive) {
  TDMMain& M = Create();
  EXPECT_FALSE(M.UpdateFlow().ControlServerActive());
  EXPECT_EQ(M.UpdateFlow().ControlServerPort(), 0);
  M.UpdateFlow().StartControlServer();
  ASSERT_TRUE(M.UpdateFlow().ControlServerActive());
  const quint16 Port = quint16(M.UpdateFlow().ControlServerPort());
  EXPECT_EQ(M.UpdateFlow().ControlServer()->Address(), QHostAddress(QHostAddress::LocalHost));
  // Every other address of this machine refuses.
  for (const QHostAddress& A : QNetworkInterface::allAddresses()) {
    if (A.isLoopback() || A.protocol() != QAbstractSocket::IPv4Protocol) continue;
    TControlClient Outside(Port, A);
    EXPECT_FALSE(Outside.WaitConnected(1000)) << A.toString().toStdString();
  }
  // Setting the current value changes nothing.
  M.UpdateFlow().SetControlServerActive(true);
  EXPECT_EQ(M.UpdateFlow().ControlServerPort(), Port);
  M.UpdateFlow().StopControlServer();
  EXPECT_FALSE(M.UpdateFlow().ControlServerActive());
  EXPECT_EQ(M.UpdateFlow().ControlServerPort(), 0);
  M.UpdateFlow().StopControlServer();
  EXPECT_FALSE(M.UpdateFlow().ControlServerActive());
}

TEST_F(ControlServer, OnTheDefaultPortItReports40241) {
  // 40241 lies in the range the system gives out itself: held for the
  // test's time, so that no socket of a test beside gets it; the server
  // listens there all the same.
  const THeldPort Held(TControlServer::DefaultPort);
  if (!Held.Held()) GTEST_SKIP() << "port 40241 is taken on this machine";
  ControlServerPort = TControlServer::DefaultPort;
  TDMMain& M = Create();
  EXPECT_EQ(M.UpdateFlow().ControlServerPort(), 0);
  M.UpdateFlow().StartControlServer();
  ASSERT_TRUE(M.UpdateFlow().ControlServerActive());
  EXPECT_EQ(M.UpdateFlow().ControlServerPort(), 40241);
  M.UpdateFlow().StopControlServer();
  EXPECT_EQ(M.UpdateFlow().ControlServerPort(), 0);
}

TEST_F(ControlServer, APortThatIsTakenLeavesTheServerInactive) {
  QTcpServer Taken;
  ASSERT_TRUE(Taken.listen(QHostAddress(QHostAddress::LocalHost), 0));
  ControlServerPort = Taken.serverPort();
  TDMMain& M = Create();
  M.UpdateFlow().StartControlServer();
  EXPECT_FALSE(M.UpdateFlow().ControlServerActive());
  EXPECT_EQ(M.UpdateFlow().ControlServerPort(), 0);
}

TEST_F(ControlServer, TheShutDownOfTheDataModuleStopsTheServer) {
  TDMMain& M = Listening();
  auto Client = Connect();
  Client->Send("hello controlserver\n");
  EXPECT_EQ(Client->Expect("ok\r\n"), B("ok\r\n"));
  const quint16 Port = quint16(M.UpdateFlow().ControlServerPort());
  Destroy();
  EXPECT_TRUE(Client->WaitClosed());
  TControlClient Late(Port);
  EXPECT_TRUE(Late.WaitClosed());
}

TEST_F(ControlServer, TheKeyIs128RandomBitsInUpperCaseHex) {
  static const QRegularExpression Hex(QStringLiteral("^[0-9A-F]{32}$"));
  QSet<S> Keys;
  for (int I = 0; I < 200; ++I) {
    const S Key = TControlServer::NewAuthKey();
    EXPECT_TRUE(Hex.match(Key).hasMatch()) << Key.toStdString();
    Keys.insert(Key);
  }
  // A key made from the time and a digit would repeat within one second.
  EXPECT_EQ(Keys.size(), 200);
  // Two runs at the same moment get different keys; a run keeps its key.
  const S First = Create().UpdateFlow().ControlServerAuthKey();
  EXPECT_EQ(DM().UpdateFlow().ControlServerAuthKey(), First);
  EXPECT_TRUE(Hex.match(First).hasMatch()) << First.toStdString();
  Destroy();
  EXPECT_NE(Create().UpdateFlow().ControlServerAuthKey(), First);
}

TEST_F(ControlServer, KeysCompareExactly) {
  struct TCase {
    const char* A;
    const char* B;
    bool Same;
  };
  const TCase Cases[] = {
      {"ABCDEF", "ABCDEF", true},  {"", "", true},
      {"ABCDEF", "XBCDEF", false}, {"ABCDEF", "ABCDEX", false},
      {"ABCDEF", "ABCDE", false},  {"ABCDE", "ABCDEF", false},
      {"ABCDEF", "abcdef", false}, {"", "A", false},
  };
  for (const TCase& C : Cases) EXPECT_EQ(TControlServer::SameKey(B(C.A), B(C.B)), C.Same) << C.A << " / " << C.B;
  // A trailing zero byte is a difference too.
  EXPECT_FALSE(TControlServer::SameKey(B("AB\0", 3), B("AB")));
}

TEST_F(ControlServer, NeitherTheKeyNorAReceivedKeyIsLogged) {
  TLogLines Log;
  TDMMain& M = Listening();
  const S Key = M.UpdateFlow().ControlServerAuthKey();
  {
    auto Client = Connect();
    for (int I = 0; I < 3; ++I) {
      Client->Send("{\"authkey\":\"WRONGKEY4711\"}\n");
      Client->Expect("11: Invalid Auth Key\r\n");
    }
    EXPECT_TRUE(Client->WaitClosed());
  }
  auto Client = Connect();
  Client->Send(WithKey("{\"authkey\":\"KEY\",\"command\":\"quit\"}\n"));
  EXPECT_EQ(Client->Expect("10: ok\r\n"), B("10: ok\r\n"));
  ServeEventsUntil([&] { return !M.UpdateFlow().ControlServerActive(); });
  const S All = Log.Text();
  // The server did log (the filter is on).
  EXPECT_TRUE(All.contains(S("ControlServer"))) << All.toStdString();
  EXPECT_FALSE(All.contains(Key));
  EXPECT_FALSE(All.contains(S("WRONGKEY4711")));
}

}  // namespace
