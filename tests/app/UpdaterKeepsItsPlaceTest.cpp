// A local user without the key tries to keep the updater out of the control
// server. First: four connections that greet every 0.2 s, and one more
// connection every 0.5 s; the updater comes in, greets, and sends its keyed
// command more than a second later; its command must be answered "10: ok"
// and run. Then the harder attack: connections that connect again at once
// whenever the server closes them, against the updater the program started,
// a separate process that greets and sends its keyed command after a pause.
// The server runs on its own (port picked by the system) on a clock the test
// moves in steps of 100 ms; every step serves the event loop until each
// message of that step has been answered, so the order of events is fixed.

#include "ControlTestSupport.h"
#include "services/app/KTV.App.ControlServer.h"
#include "services/app/KTV.App.PeerProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QProcessEnvironment>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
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

// The harder attack and the updater's pause (ms) before its keyed command.
struct TFloodCase {
  int Attackers;
  int PauseMs;
};

class UpdaterKeepsItsPlace : public ::testing::TestWithParam<TFloodCase> {};

// The flood's passes during the updater's pause (each connection it lost
// comes back on every pass); the clock moves the pause in as many steps.
constexpr int PausePasses = 10;

TEST_F(UpdaterKeepsItsPlace, ItsKeyedCommandGets10OkWhileConnectionsWithoutTheKeyGreetAndComeAllTheTime) {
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

// Connections without the key that connect again at once whenever the
// server closes them, each greeting once it is in.
class TReconnectingAttack {
public:
  TReconnectingAttack(TControlServer& AServer, int ACount) : FServer(AServer), FClients(std::size_t(ACount)) {}

  // One pass: every closed (or not yet made) connection is made again and
  // greets; on a greeting step every open one greets too.
  void Pass(bool AGreet) {
    for (auto& C : FClients) {
      if (!C || C->Gone()) {
        C = std::make_unique<TControlClient>(FServer.Port());
        C->WaitConnected();
        ++FConnects;
        Greet(*C);
      } else if (AGreet) {
        Greet(*C);
      }
    }
  }
  int Connects() const { return FConnects; }

private:
  void Greet(TControlClient& AClient) {
    if (AClient.Gone()) return;
    AClient.Send("hello controlserver\n");
    AClient.Expect("ok\r\n");
  }

  TControlServer& FServer;
  std::vector<std::unique_ptr<TControlClient>> FClients;
  int FConnects = 0;
};

// The updater the program started: a separate process (bash with its
// /dev/tcp connection) that takes the key from its environment as the real
// one does, greets, waits for a line on its input, sends its keyed command
// and prints each reply it gets ("closed" when the server closed it).
const char* const UpdaterScript = R"(trap '' PIPE
exec 3<>"/dev/tcp/127.0.0.1/$1" || { echo 'no connection'; exit 2; }
printf 'hello controlserver\n' >&3
IFS= read -r Line <&3 || Line=closed
printf 'greeted %s\n' "${Line%$'\r'}"
IFS= read -r Go || exit 3
printf '{"authkey":"%s","command":"remindmelater"}\n' "$VARNOK_UPDATE_AUTHKEY" >&3
IFS= read -r Line <&3 || Line=closed
printf 'answer %s\n' "${Line%$'\r'}"
)";

TEST_P(UpdaterKeepsItsPlace, TheUpdaterStartedByTheProgramGets10OkWhileConnectionsWithoutTheKeyReconnectAtOnce) {
  const TFloodCase Case = GetParam();
  qint64 NowMs = 1000000;
  TControlServer Server{Key, 0};
  Server.SetClock([&NowMs] { return NowMs; });
  std::vector<std::string> Commands;
  Server.SetOnCommand([&Commands](const nlohmann::json& AObject) { Commands.push_back(AObject.dump()); });
  Server.SetActive(true);
  ASSERT_TRUE(Server.Active());

  // The attack holds every place it can get before the updater comes.
  TReconnectingAttack Attack(Server, Case.Attackers);
  Attack.Pass(false);
  ASSERT_EQ(Server.ConnectionCount(), TControlServer::MaxConnections);

  QProcess Updater;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(QStringLiteral("VARNOK_UPDATE_AUTHKEY"), Key);
  Updater.setProcessEnvironment(Environment);
  Updater.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QString::fromUtf8(UpdaterScript), QStringLiteral("updater"),
                 QString::number(Server.Port())});
  // Named as the program names the updater it started: right after the start.
  Server.SetUpdaterProcess(Updater.processId());
  ASSERT_TRUE(Updater.waitForStarted(10000)) << Updater.errorString().toStdString();
  QByteArray Output;
  const auto Said = [&](const QByteArray& AWhat) {
    return ServeEventsUntil(
        [&] {
          Output += Updater.readAllStandardOutput();
          return Output.contains(AWhat) || Updater.state() == QProcess::NotRunning;
        },
        10000) &&
           Output.contains(AWhat);
  };
  ASSERT_TRUE(Said("greeted ")) << Output.toStdString();
  EXPECT_TRUE(Output.contains("greeted ok\n")) << Output.toStdString();
  EXPECT_EQ(Server.UpdaterConnectionCount(), 1);

  // The pause, in PausePasses steps of the clock: the attack goes on, its
  // closed connections come back at once.
  const int ConnectsBefore = Attack.Connects();
  for (int Pass = 1; Pass <= PausePasses; ++Pass) {
    NowMs += Case.PauseMs / PausePasses;
    Server.CloseIdleConnections();
    Attack.Pass(Pass % 2 == 0);
    // No more than the usual places for the other connections.
    ASSERT_EQ(Server.ConnectionCount() - Server.UpdaterConnectionCount(), TControlServer::MaxConnections);
  }
  EXPECT_EQ(Server.UpdaterConnectionCount(), 1);
  Updater.write("go\n");
  // The attack goes on while the command travels.
  bool Answered = false;
  for (int Pass = 0; Pass < 50 && !Answered; ++Pass) {
    NowMs += Case.PauseMs / PausePasses;
    Attack.Pass(true);
    Answered = Said("answer ");
  }
  EXPECT_TRUE(Output.contains("answer 10: ok\n")) << Output.toStdString();
  ASSERT_TRUE(ServeEventsUntil([&] { return !Commands.empty(); }, 5000));
  ASSERT_EQ(Commands.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(Commands.front()).value("command", ""), "remindmelater");
  // The attack ran all along and held every place but the updater's; with
  // more connections than places, its connections were closed for newcomers
  // and came back, at least once on every pass.
  EXPECT_EQ(Server.ConnectionCount() - Server.UpdaterConnectionCount(), TControlServer::MaxConnections);
  if (Case.Attackers > TControlServer::MaxConnections) {
    EXPECT_GE(Attack.Connects() - ConnectsBefore, PausePasses);
  }
  Updater.closeWriteChannel();
  EXPECT_TRUE(Updater.state() == QProcess::NotRunning || Updater.waitForFinished(10000));
}

// Whose a connection is: the updater's only while the very process that was
// named (or one it started) holds its other end; anything else, and
// whatever cannot be found out, shares the other places.
TEST_F(UpdaterKeepsItsPlace, AConnectionIsTheUpdatersOnlyWhenTheNamedProcessOrItsChildHoldsIt) {
  // Holds a connection to the port in $1 (in a child process when $2 is
  // "child") until its input ends.
  const QString Holder = QStringLiteral(R"(hold() { exec 3<>"/dev/tcp/127.0.0.1/$1" && echo in && read -r Go; }
if [ "$2" = child ]; then ( hold "$1" ); else hold "$1"; fi
)");
  enum TNamed { kHolder, kNone, kEnded, kOther };
  const struct {
    const char* Name;
    TNamed Named;
    bool Child;
    bool Updaters;
  } Cases[] = {
      {"the holder", kHolder, false, true},
      {"the holder, whose child holds the connection", kHolder, true, true},
      {"nobody", kNone, false, false},
      {"a process that has ended", kEnded, false, false},
      {"another running process", kOther, false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TControlServer Server{Key, 0};
    Server.SetActive(true);
    ASSERT_TRUE(Server.Active());
    QProcess Hold, Other;
    Hold.start(QStringLiteral("bash"), {QStringLiteral("-c"), Holder, QStringLiteral("holder"),
                                        QString::number(Server.Port()), QLatin1String(C.Child ? "child" : "")});
    Other.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("read -r Go")});
    ASSERT_TRUE(Hold.waitForStarted(10000));
    ASSERT_TRUE(Other.waitForStarted(10000));
    qint64 Ended = 0;
    {
      QProcess Short;
      Short.start(QStringLiteral("true"), {});
      ASSERT_TRUE(Short.waitForStarted(10000));
      Ended = Short.processId();
      ASSERT_TRUE(Short.waitForFinished(10000));
    }
    switch (C.Named) {
      case kHolder: Server.SetUpdaterProcess(Hold.processId()); break;
      case kNone: Server.SetUpdaterProcess(0); break;
      case kEnded: Server.SetUpdaterProcess(Ended); break;
      case kOther: Server.SetUpdaterProcess(Other.processId()); break;
    }
    QByteArray Output;
    ASSERT_TRUE(ServeEventsUntil(
        [&] {
          Output += Hold.readAllStandardOutput();
          return Output.contains("in\n") && Server.ConnectionCount() == 1;
        },
        10000))
        << Output.toStdString();
    EXPECT_EQ(Server.UpdaterConnectionCount(), C.Updaters ? 1 : 0);
    Hold.closeWriteChannel();
    Other.closeWriteChannel();
    EXPECT_TRUE(Hold.state() == QProcess::NotRunning || Hold.waitForFinished(10000));
    EXPECT_TRUE(Other.state() == QProcess::NotRunning || Other.waitForFinished(10000));
  }
}

// A process id alone is not the process: the same id with another start
// time (a later process that got the id of one that ended) holds nothing.
TEST_F(UpdaterKeepsItsPlace, AnIdOfAnotherStartHoldsNothing) {
  QTcpServer Listener;
  ASSERT_TRUE(Listener.listen(QHostAddress(QHostAddress::LocalHost), 0));
  TControlClient Client(Listener.serverPort());
  ASSERT_TRUE(ServeEventsUntil([&] { return Listener.hasPendingConnections(); }, 10000));
  std::unique_ptr<QTcpSocket> Accepted(Listener.nextPendingConnection());
  ASSERT_TRUE(Accepted);
  const TProcessIdentity Self = KTV::PeerProcess::IdentityOf(QCoreApplication::applicationPid());
  ASSERT_TRUE(Self.IsValid());
  const auto HeldBy = [&](const TProcessIdentity& AProcess) {
    return KTV::PeerProcess::PeerHeldBy(Accepted->peerAddress(), Accepted->peerPort(), Accepted->localAddress(),
                                        Accepted->localPort(), AProcess);
  };
  EXPECT_TRUE(HeldBy(Self));
  EXPECT_FALSE(HeldBy(TProcessIdentity{Self.Pid, Self.StartTicks + 1}));
  EXPECT_FALSE(HeldBy(TProcessIdentity{}));
  // The server's own end is no peer's end.
  EXPECT_FALSE(KTV::PeerProcess::PeerHeldBy(Accepted->localAddress(), Accepted->localPort(), Accepted->peerAddress(),
                                            Accepted->peerPort() + 1, Self));
}

INSTANTIATE_TEST_SUITE_P(, UpdaterKeepsItsPlace,
                         ::testing::Values(TFloodCase{4, 800}, TFloodCase{4, 8000}, TFloodCase{16, 800},
                                           TFloodCase{16, 8000}),
                         [](const ::testing::TestParamInfo<TFloodCase>& AInfo) {
                           return std::to_string(AInfo.param.Attackers) + "Reconnecting" +
                                  std::to_string(AInfo.param.PauseMs) + "msPause";
                         });

}  // namespace
