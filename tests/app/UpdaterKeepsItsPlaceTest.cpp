// A local user without the key tries to keep the updater out of the control
// server: four connections that greet every 0.2 s, and one more connection
// every 0.5 s. The updater comes in, greets, and sends its keyed command more
// than a second later; its command must be answered "10: ok" and run. The
// server runs on its own (port picked by the system) on a clock the test
// moves in steps of 100 ms; every step serves the event loop until each
// message of that step has been answered, so the order of events is fixed.

#include "ControlTestSupport.h"
#include "services/app/KTV.App.ControlServer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace {

using B = QByteArray;

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
constexpr int StepMs = 100;
constexpr int GreetEveryMs = 200;
constexpr int NewcomerEveryMs = 500;
// The updater's pause between its greeting and its keyed command.
constexpr int UpdaterPauseMs = 1200;

class TAttack {
public:
  explicit TAttack(TControlServer& AServer) : FServer(AServer) {}

  // One more connection without the key; it greets once it is in.
  void Newcomer() {
    auto C = std::make_unique<TControlClient>(FServer.Port());
    C->WaitConnected();
    Greet(*C);
    ++FNewcomers;
    FClients.push_back(std::move(C));
  }
  // Every connection of the attack that is still open greets.
  void GreetAll() {
    for (auto& C : FClients) Greet(*C);
  }
  int Open() const {
    int N = 0;
    for (const auto& C : FClients) N += C->Gone() ? 0 : 1;
    return N;
  }
  int Newcomers() const { return FNewcomers; }

private:
  // A closed connection takes nothing; an open one is answered before the
  // next step.
  void Greet(TControlClient& AClient) {
    if (AClient.Gone()) return;
    AClient.Send("hello controlserver\n");
    AClient.Expect("ok\r\n");
  }

  TControlServer& FServer;
  std::vector<std::unique_ptr<TControlClient>> FClients;
  int FNewcomers = 0;
};

TEST(UpdaterKeepsItsPlace, ItsKeyedCommandGets10OkWhileConnectionsWithoutTheKeyGreetAndComeAllTheTime) {
  // When the updater comes, counted from the start of the attack: on a
  // newcomer's step and on each step between two newcomers.
  for (const int Arrival : {2000, 2100, 2200, 2300, 2400}) {
    SCOPED_TRACE(Arrival);
    qint64 NowMs = 1000000;
    TControlServer Server{Key, 0};
    Server.SetClock([&NowMs] { return NowMs; });
    std::vector<std::string> Commands;
    Server.SetOnCommand([&Commands](const nlohmann::json& AObject) { Commands.push_back(AObject.dump()); });
    Server.SetActive(true);
    ASSERT_TRUE(Server.Active());

    TAttack Attack(Server);
    for (int I = 0; I < TControlServer::MaxConnections; ++I) Attack.Newcomer();
    ASSERT_EQ(Server.ConnectionCount(), TControlServer::MaxConnections);

    std::unique_ptr<TControlClient> Updater;
    B Answer;
    for (int T = StepMs; T <= Arrival + UpdaterPauseMs; T += StepMs) {
      NowMs += StepMs;
      Server.CloseIdleConnections();
      if (T % GreetEveryMs == 0) Attack.GreetAll();
      if (T % NewcomerEveryMs == 0) Attack.Newcomer();
      if (T == Arrival) {
        Updater = std::make_unique<TControlClient>(Server.Port());
        ASSERT_TRUE(Updater->WaitConnected());
        Updater->Send("hello controlserver\n");
        ASSERT_EQ(Updater->Expect("ok\r\n"), B("ok\r\n"));
      }
      if (T == Arrival + UpdaterPauseMs) {
        Updater->Send("{\"authkey\":\"" + Key.toUtf8() + "\",\"command\":\"remindmelater\"}\n");
        Answer = Updater->Expect("10: ok\r\n");
      }
    }
    EXPECT_EQ(Answer, B("10: ok\r\n"));
    ASSERT_TRUE(ServeEventsUntil([&] { return !Commands.empty(); }, 2000));
    ASSERT_EQ(Commands.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(Commands.front()).value("command", ""), "remindmelater");
    // The attack ran all along: its newcomers kept coming in, in place of
    // its own older connections.
    EXPECT_GE(Attack.Newcomers(), TControlServer::MaxConnections + (Arrival + UpdaterPauseMs) / NewcomerEveryMs);
    EXPECT_EQ(Attack.Open(), TControlServer::MaxConnections - 1);
    EXPECT_FALSE(Updater->Gone());
  }
}

}  // namespace
