// The control server's four places: blanks keep no connection open, and a
// newcomer takes the place of the connection that has gone longest without
// the key since it connected, so a local user without the key cannot lock
// the updater out. The
// server runs on its own (port picked by the system) on a clock the test
// moves; its idle rule is run by CloseIdleConnections after each move.

#include "ControlTestSupport.h"
#include "services/app/KTV.App.ControlServer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace {

using B = QByteArray;

constexpr int IdleMs = 30000;
const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

class ControlServerSlots : public ::testing::Test {
protected:
  void SetUp() override {
    Server.SetClock([this] { return NowMs; });
    Server.SetOnCommand([this](const nlohmann::json& AObject) { Commands.push_back(AObject.dump()); });
    Server.SetActive(true);
    ASSERT_TRUE(Server.Active());
    ASSERT_EQ(Server.IdleTimeoutMs, IdleMs);
  }
  // A client; with a place free, one the server has taken on.
  std::unique_ptr<TControlClient> Connect() {
    const int Before = Server.ConnectionCount();
    auto C = std::make_unique<TControlClient>(Server.Port());
    EXPECT_TRUE(C->WaitConnected());
    if (Before < TControlServer::MaxConnections) {
      EXPECT_TRUE(ServeEventsUntil([&] { return Server.ConnectionCount() > Before; }));
    }
    return C;
  }
  // Four connections that greet (so they are served) and then send blanks only.
  std::vector<std::unique_ptr<TControlClient>> FourWithoutKey() {
    std::vector<std::unique_ptr<TControlClient>> Clients;
    for (int I = 0; I < TControlServer::MaxConnections; ++I) {
      Clients.push_back(Connect());
      Clients.back()->Send("hello controlserver\n");
      EXPECT_EQ(Clients.back()->Expect("ok\r\n"), B("ok\r\n")) << I;
    }
    EXPECT_EQ(Server.ConnectionCount(), TControlServer::MaxConnections);
    return Clients;
  }
  // Each client sends a blank line; the server has read them all before this
  // returns (a greeting after them is answered).
  void SendBlanks(std::vector<std::unique_ptr<TControlClient>>& AClients, const B& ABlank = " \r\n") {
    for (auto& C : AClients) C->Send(ABlank);
    ServeEventsFor(50);
  }
  // The clock moved on by AMs, then the idle rule.
  void Pass(int AMs) {
    NowMs += AMs;
    Server.CloseIdleConnections();
  }
  B Keyed(const char* ACommand) {
    return B("{\"authkey\":\"") + Key.toUtf8() + "\",\"command\":\"" + ACommand + "\"}\n";
  }

  qint64 NowMs = 1000000;
  TControlServer Server{Key, 0};
  std::vector<std::string> Commands;
};

TEST_F(ControlServerSlots, BlanksKeepNoConnectionOpenButAnyOtherTextDoes) {
  struct TCase {
    const char* Name;
    B Every10s;  // sent every 10 s, 20 s long
    bool OpenAfterIdleTimeFromStart;
  };
  const TCase Cases[] = {
      {"blank line", " \r\n", false},
      {"empty lines", "\n\n\r\n", false},
      {"tabs and control characters", "\t\x01\x1f\n", false},
      {"greeting", "hello controlserver\n", true},
      {"a wrong text", "{bad\n", true},
      {"half a message", "{", true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Client = Connect();
    // A connection that says nothing at all, beside it.
    auto Silent = Connect();
    for (int Round = 0; Round < 2; ++Round) {
      Pass(10000);
      Client->Send(C.Every10s);
      Client->ReceivedWithin(50);
    }
    // 30 s after the connection, 10 s after the last text.
    Pass(10000);
    EXPECT_TRUE(Silent->WaitClosed());
    EXPECT_EQ(!Client->WaitClosed(C.OpenAfterIdleTimeFromStart ? 300 : 5000), C.OpenAfterIdleTimeFromStart);
    if (C.OpenAfterIdleTimeFromStart) {
      // A full idle time after its last text it goes too.
      Pass(IdleMs - 10000 - 1);
      EXPECT_FALSE(Client->WaitClosed(200));
      Pass(1);
      EXPECT_TRUE(Client->WaitClosed());
    }
    ASSERT_TRUE(ServeEventsUntil([&] { return Server.ConnectionCount() == 0; }));
  }
}

TEST_F(ControlServerSlots, FourConnectionsSendingOnlyBlanksAreClosedAfterTheIdleTime) {
  auto Clients = FourWithoutKey();
  // A blank every 10 s, as if to keep the places.
  for (int Round = 0; Round < 2; ++Round) {
    Pass(10000);
    SendBlanks(Clients);
    for (auto& C : Clients) EXPECT_FALSE(C->Gone()) << Round;
  }
  Pass(9999);  // 29.999 s after the greetings
  for (auto& C : Clients) EXPECT_FALSE(C->WaitClosed(0));
  SendBlanks(Clients);
  Pass(1);
  for (auto& C : Clients) EXPECT_TRUE(C->WaitClosed());
  EXPECT_TRUE(ServeEventsUntil([&] { return Server.ConnectionCount() == 0; }));
  // The places are free: the updater gets in.
  auto Updater = Connect();
  Updater->Send(Keyed("remindmelater"));
  EXPECT_EQ(Updater->Expect("10: ok\r\n"), B("10: ok\r\n"));
}

TEST_F(ControlServerSlots, WithFourPlacesTakenWithoutTheKeyTheUpdaterTakesThePlaceOfTheFirstToCome) {
  auto Clients = FourWithoutKey();
  // Each speaks once more, 1 s apart, the first among them: talking keeps
  // no place.
  for (int I : {0, 1, 3}) {
    Pass(1000);
    Clients[size_t(I)]->Send("hello controlserver\n");
    EXPECT_EQ(Clients[size_t(I)]->Expect("ok\r\n"), B("ok\r\n")) << I;
  }
  Pass(1000);
  SendBlanks(Clients);
  // The updater greets without the key and sends its command later, within the idle time.
  auto Updater = Connect();
  Updater->Send("hello controlserver\n");
  EXPECT_EQ(Updater->Expect("ok\r\n"), B("ok\r\n"));
  EXPECT_TRUE(Clients[0]->WaitClosed());
  EXPECT_EQ(Clients[0]->ReceivedWithin(0), B());
  for (int I : {1, 2, 3}) EXPECT_FALSE(Clients[size_t(I)]->Gone()) << I;
  EXPECT_EQ(Server.ConnectionCount(), TControlServer::MaxConnections);
  Pass(IdleMs - 1);
  Updater->Send(Keyed("remindmelater"));
  EXPECT_EQ(Updater->Expect("10: ok\r\n"), B("10: ok\r\n"));
  ASSERT_TRUE(ServeEventsUntil([&] { return !Commands.empty(); }));
  EXPECT_EQ(Commands.size(), 1u);
  // The others spoke last before the updater's greeting: the idle rule has closed them.
  for (int I : {1, 2, 3}) EXPECT_TRUE(Clients[size_t(I)]->WaitClosed()) << I;
}

TEST_F(ControlServerSlots, AFifthConnectionWithTheKeyGets10OkWhileFourWithoutItSendBlanks) {
  auto Clients = FourWithoutKey();
  for (int Round = 0; Round < 3; ++Round) {
    Pass(5000);
    SendBlanks(Clients);
  }
  auto Updater = Connect();
  Updater->Send(Keyed("remindmelater"));
  EXPECT_EQ(Updater->Expect("10: ok\r\n"), B("10: ok\r\n"));
  // The first connection (all equally idle; it came first) made the place.
  EXPECT_TRUE(Clients[0]->WaitClosed());
  int Open = 0;
  for (auto& C : Clients) Open += C->Gone() ? 0 : 1;
  EXPECT_EQ(Open, TControlServer::MaxConnections - 1);
}

TEST_F(ControlServerSlots, ConnectionsThatSentTheKeyKeepTheirPlaces) {
  std::vector<std::unique_ptr<TControlClient>> Clients;
  for (int I = 0; I < TControlServer::MaxConnections; ++I) {
    Clients.push_back(Connect());
    // The key with a command this server does not know: accepted, nothing done.
    Clients.back()->Send(Keyed("unknown"));
    EXPECT_EQ(Clients.back()->Expect("10: ok\r\n"), B("10: ok\r\n")) << I;
  }
  Pass(IdleMs - 1);
  TControlClient Fifth{Server.Port()};
  Fifth.Send("hello controlserver\n");
  EXPECT_TRUE(Fifth.WaitClosed());
  EXPECT_EQ(Fifth.ReceivedWithin(0), B());
  for (auto& C : Clients) EXPECT_FALSE(C->Gone());
  // With one place without the key, that place goes to the newcomer.
  Clients[1]->Close();
  ASSERT_TRUE(ServeEventsUntil([&] { return Server.ConnectionCount() < TControlServer::MaxConnections; }));
  auto NoKey = Connect();
  NoKey->Send("hello controlserver\n");
  EXPECT_EQ(NoKey->Expect("ok\r\n"), B("ok\r\n"));
  auto Sixth = Connect();
  Sixth->Send("hello controlserver\n");
  EXPECT_EQ(Sixth->Expect("ok\r\n"), B("ok\r\n"));
  EXPECT_TRUE(NoKey->WaitClosed());
  for (int I : {0, 2, 3}) EXPECT_FALSE(Clients[size_t(I)]->Gone()) << I;
}

TEST_F(ControlServerSlots, TheIdleTimerClosesByTheClockAndStartsAgainWhenItFiresEarly) {
  Server.IdleTimeoutMs = 200;
  auto Client = Connect();
  // The timer fires after 200 ms of wall clock, but by the server's clock no
  // time has passed: the connection stays, its timer runs again.
  EXPECT_FALSE(Client->WaitClosed(600));
  NowMs += 200;
  // The next firing of the timer closes it without any call of the test.
  EXPECT_TRUE(Client->WaitClosed());
}

}  // namespace
