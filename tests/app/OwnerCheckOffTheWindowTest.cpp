// Who holds the other end of a control-server connection is found out off
// the window thread, and without reading every socket of the machine: a
// local program can fill the machine's TCP tables with tens of thousands of
// closed connections (each lingers for a minute), and each connection that
// comes while an updater is named must still cost the window thread next to
// nothing. The updater is still told apart from the others (IPv4 and
// IPv6-mapped peers); a slow answer delays only its own connection; a peer
// that closes, and a server that stops or goes, while an answer is on its
// way leave nothing behind.

#include "ControlTestSupport.h"
#include "LoopbackSockets.h"
#include "services/app/KTV.App.ControlServer.h"
#include "services/app/KTV.App.PeerProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using B = QByteArray;

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
// Other sockets in the machine's TCP tables while the connections come.
constexpr int OtherSockets = 18000;
// Connections in all: the updater's two and the others.
constexpr int Connections = 50;
// What they may cost the window thread in all, in its own processor time:
// this, or on a busy machine three times what the same connections cost it
// with no updater named (no owner check at all), measured beside them.
// Taking in a connection and answering its greeting costs well under a
// millisecond; reading the machine's tables cost about 100 ms per connection.
constexpr qint64 WindowBudgetUs = 50000;
constexpr int QuietFactor = 3;

// The processor time of the calling thread, in microseconds: time the
// machine gave to other threads and processes does not count.
qint64 ThreadCpuUs() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return qint64(T.tv_sec) * 1000000 + T.tv_nsec / 1000;
}

// Serves the window thread's events until APredicate holds or AMs have
// passed, asleep in the event loop in between (a wait that spins would
// count as the thread's own work).
bool WaitServing(const std::function<bool()>& APredicate, int AMs = 30000) {
  if (APredicate()) return true;
  QEventLoop Loop;
  QElapsedTimer Clock;
  Clock.start();
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
    if (APredicate() || Clock.elapsed() > AMs) Loop.quit();
  });
  Poll.start(5);
  Loop.exec();
  return APredicate();
}

// The sockets the machine's TCP tables list now.
int SocketsInTables() {
  int Count = 0;
  for (const char* Table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    FILE* File = std::fopen(Table, "re");
    if (!File) continue;
    char Line[512];
    // The first line names the columns.
    for (int Lines = 0; std::fgets(Line, sizeof Line, File); ++Lines) Count += Lines > 0 ? 1 : 0;
    std::fclose(File);
  }
  return Count;
}

// A raw TCP socket of AFamily connected to APort on 127.0.0.1 (as
// ::ffff:127.0.0.1 for AF_INET6: an IPv6 socket reaching the IPv4 address);
// -1 when that failed.
int ConnectLoopback(int AFamily, quint16 APort) {
  const int Fd = ::socket(AFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return -1;
  int Result = -1;
  if (AFamily == AF_INET) {
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(APort);
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Result = ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A);
  } else {
    sockaddr_in6 A{};
    A.sin6_family = AF_INET6;
    A.sin6_port = htons(APort);
    ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &A.sin6_addr);
    Result = ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A);
  }
  if (Result != 0) {
    ::close(Fd);
    return -1;
  }
  return Fd;
}

// Makes loopback connections and closes them, the client's end first, until
// the machine's TCP tables list at least ATarget sockets: each leaves its
// client's end waiting out its close for a minute (TIME_WAIT) and holds no
// descriptor. Half of them IPv4 (127.0.0.1), half IPv6 (::1); four threads,
// each with a listener of its own, so that no destination runs short of
// ports. Sockets made by an earlier test within the minute count too.
bool FillTables(int ATarget) {
  for (int Round = 0; Round < 4; ++Round) {
    const int Missing = ATarget - SocketsInTables();
    if (Missing <= 0) return true;
    std::vector<std::thread> Threads;
    for (int T = 0; T < 4; ++T) {
      Threads.emplace_back([T, Count = Missing / 4 + 64] {
        const bool V6 = T % 2 == 1;
        const int Listener = ::socket(V6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage Address{};
        socklen_t Length = 0;
        if (V6) {
          auto& A = reinterpret_cast<sockaddr_in6&>(Address);
          A.sin6_family = AF_INET6;
          A.sin6_addr = in6addr_loopback;
          Length = sizeof A;
        } else {
          auto& A = reinterpret_cast<sockaddr_in&>(Address);
          A.sin_family = AF_INET;
          A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          Length = sizeof A;
        }
        if (Listener < 0 || ::bind(Listener, reinterpret_cast<sockaddr*>(&Address), Length) != 0 ||
            ::listen(Listener, 64) != 0 ||
            ::getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
          if (Listener >= 0) ::close(Listener);
          return;
        }
        for (int I = 0; I < Count; ++I) {
          const int Client = ::socket(V6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
          if (Client < 0) break;
          if (::connect(Client, reinterpret_cast<sockaddr*>(&Address), Length) != 0) {
            ::close(Client);
            break;
          }
          const int Accepted = ::accept(Listener, nullptr, nullptr);
          ::close(Client);
          if (Accepted >= 0) ::close(Accepted);
        }
        ::close(Listener);
      });
    }
    for (auto& Thread : Threads) Thread.join();
  }
  return SocketsInTables() >= ATarget;
}

// Reads up to "\r\n" from AFd within AMs; what came, "closed" when the
// server closed the connection first.
std::string ReadLine(int AFd, int AMs = 10000) {
  std::string Text;
  QElapsedTimer Clock;
  Clock.start();
  while (Text.find("\r\n") == std::string::npos) {
    const qint64 Left = AMs - Clock.elapsed();
    if (Left <= 0) break;
    pollfd P{AFd, POLLIN, 0};
    if (::poll(&P, 1, int(Left)) <= 0) continue;
    char Chunk[256];
    const ssize_t N = ::recv(AFd, Chunk, sizeof Chunk, 0);
    if (N <= 0) return Text + "closed";
    Text.append(Chunk, std::size_t(N));
  }
  return Text;
}

bool SendAll(int AFd, const std::string& AText) {
  return ::send(AFd, AText.data(), AText.size(), MSG_NOSIGNAL) == ssize_t(AText.size());
}

// The updater the program started: a separate process (bash with its
// /dev/tcp connections) that, once it reads a line, connects twice, over
// IPv4 and from an IPv6 socket to the IPv4-mapped address, greets on both
// and prints the replies; it ends when its input ends.
const char* const UpdaterScript = R"(trap '' PIPE
IFS= read -r Go || exit 3
exec 3<>"/dev/tcp/127.0.0.1/$1" || { echo 'no ipv4 connection'; exit 2; }
exec 4<>"/dev/tcp/::ffff:127.0.0.1/$1" || { echo 'no mapped connection'; exit 2; }
printf 'hello controlserver\n' >&3
printf 'hello controlserver\n' >&4
IFS= read -r A <&3 || A=closed
IFS= read -r M <&4 || M=closed
printf 'ipv4 %s\nmapped %s\n' "${A%$'\r'}" "${M%$'\r'}"
IFS= read -r Go
)";

// Connections of this process (none of them the updater's) from a thread
// of their own, one after the other, ACount in all: open ones that greet
// and wait for the answer (IPv4, and IPv6 to the mapped address), and ones
// that greet and close at once (both ways too). The open ones stay open
// (unless the server closes them) until this goes.
class TOtherConnections {
public:
  TOtherConnections(quint16 APort, int ACount) {
    FThread = std::thread([this, APort, ACount] {
      enum TKind { kIPv4, kMapped, kIPv4Closed, kMappedClosed };
      for (int I = 0; I < ACount; ++I) {
        const TKind Kind = TKind(I % 4);
        const int Fd = ConnectLoopback(Kind == kIPv4 || Kind == kIPv4Closed ? AF_INET : AF_INET6, APort);
        if (Fd < 0) continue;
        ++Made;
        SendAll(Fd, "hello controlserver\n");
        if (Kind == kIPv4Closed || Kind == kMappedClosed) {
          ::close(Fd);
          continue;
        }
        if (ReadLine(Fd) == "ok\r\n") ++Answered;
        FOpen.push_back(Fd);
      }
      Done = true;
    });
  }
  ~TOtherConnections() {
    FThread.join();
    for (const int Fd : FOpen) ::close(Fd);
  }
  std::atomic<bool> Done{false};
  std::atomic<int> Made{0}, Answered{0};

private:
  std::vector<int> FOpen;
  std::thread FThread;
};

// A budget of the window thread's processor time: it holds in the optimised
// build, not in one made slow on purpose by sanitizers, whose run leaves it
// out (label "budget").
TEST(OwnerCheckOffTheWindow, FiftyConnectionsBesideEighteenThousandSocketsCostTheWindowThreadUnder50ms) {
  ASSERT_TRUE(FillTables(OtherSockets)) << SocketsInTables() << " sockets in the tables";
  TControlServer Server{Key, 0};
  Server.SetActive(true);
  ASSERT_TRUE(Server.Active());

  QProcess Updater;
  Updater.start(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromUtf8(UpdaterScript),
                                         QStringLiteral("updater"), QString::number(Server.Port())});
  ASSERT_TRUE(Updater.waitForStarted(10000)) << Updater.errorString().toStdString();
  Server.SetUpdaterProcess(Updater.processId());

  // A few connections first, not counted: the first run of a code path in
  // a process costs once (symbols are bound, pages faulted in, and after
  // the updater's start every page this process writes is copied once).
  {
    TOtherConnections WarmUp(Server.Port(), 4);
    ASSERT_TRUE(WaitServing([&] { return WarmUp.Done && Server.CheckingCount() == 0; }));
    EXPECT_EQ(WarmUp.Answered, 2);
  }

  // The window thread's work for the other connections when no updater is
  // named: taken in and answered with no check. The machine's load slows
  // both alike (a busy machine makes every wake-up of the thread dearer).
  const auto QuietCost = [&]() -> qint64 {
    Server.SetUpdaterProcess(0);
    const qint64 Start = ThreadCpuUs();
    TOtherConnections Quiet(Server.Port(), Connections - 2);
    const bool Done = WaitServing([&] { return Quiet.Done.load(); });
    const qint64 Cost = ThreadCpuUs() - Start;
    Server.SetUpdaterProcess(Updater.processId());
    return Done ? Cost : 0;
  };
  const qint64 QuietBefore = QuietCost();

  QByteArray Output;
  const qint64 Before = ThreadCpuUs();
  Updater.write("go\n");
  // The other 48 while the updater makes its two.
  TOtherConnections Others(Server.Port(), Connections - 2);
  const bool Served = WaitServing([&] {
    Output += Updater.readAllStandardOutput();
    return Others.Done && Output.contains("mapped ") && Server.CheckingCount() == 0;
  });
  qint64 Cost = ThreadCpuUs() - Before;
  ASSERT_TRUE(Served) << Output.toStdString();
  qint64 Quiet = std::max(QuietBefore, QuietCost());
  qint64 Budget = std::max(WindowBudgetUs, QuietFactor * Quiet);
  // A cost over the budget is measured again, twice at most, with as many
  // connections checked (the updater still named), each beside a fresh
  // quiet twin: a moment the machine took from the thread (its pages
  // copied after a fork elsewhere) is not the work. Reading the tables on
  // the window thread is over the budget every time.
  for (int Attempt = 1; Cost >= Budget && Attempt < 3; ++Attempt) {
    const qint64 Start = ThreadCpuUs();
    TOtherConnections Again(Server.Port(), Connections - 2);
    ASSERT_TRUE(WaitServing([&] { return Again.Done && Server.CheckingCount() == 0; }));
    Cost = std::min(Cost, ThreadCpuUs() - Start);
    Quiet = std::max(Quiet, QuietCost());
    Budget = std::max(WindowBudgetUs, QuietFactor * Quiet);
  }

  RecordProperty("WindowThreadMicroseconds", int(Cost));
  RecordProperty("QuietMicroseconds", int(Quiet));
  std::printf("the window thread worked %.1f ms for %d connections (%.1f ms without an updater named)\n",
              double(Cost) / 1000, Connections, double(Quiet) / 1000);
  EXPECT_LT(Cost, Budget) << "the window thread worked " << Cost / 1000 << " ms for " << Connections
                          << " connections, " << Quiet / 1000 << " ms without an updater named";
  EXPECT_EQ(Others.Made, Connections - 2);
  EXPECT_EQ(Others.Answered, (Connections - 2) / 2);
  // Both of the updater's connections were told apart from the others.
  EXPECT_TRUE(Output.contains("ipv4 ok\n")) << Output.toStdString();
  EXPECT_TRUE(Output.contains("mapped ok\n")) << Output.toStdString();
  EXPECT_EQ(Server.UpdaterConnectionCount(), 2);
  EXPECT_LE(Server.ConnectionCount() - Server.UpdaterConnectionCount(), TControlServer::MaxConnections);
  // The connections met the full tables.
  EXPECT_GE(SocketsInTables(), OtherSockets);
  Updater.closeWriteChannel();
  EXPECT_TRUE(Updater.state() == QProcess::NotRunning || Updater.waitForFinished(10000));
}

// A connection of a listener of this test: the client's end and the
// accepted end.
struct TLoopbackConnection {
  int Client = -1;  // -1: made by another process
  int Accepted = -1;
  QHostAddress Peer, Server;
  quint16 PeerPort = 0, ServerPort = 0;
};

bool Ends(int AAccepted, TLoopbackConnection& AConnection) {
  sockaddr_storage A{};
  socklen_t L = sizeof A;
  if (::getpeername(AAccepted, reinterpret_cast<sockaddr*>(&A), &L) != 0) return false;
  AConnection.Peer.setAddress(reinterpret_cast<sockaddr*>(&A));
  AConnection.PeerPort = ntohs(reinterpret_cast<sockaddr_in&>(A).sin_port);
  L = sizeof A;
  if (::getsockname(AAccepted, reinterpret_cast<sockaddr*>(&A), &L) != 0) return false;
  AConnection.Server.setAddress(reinterpret_cast<sockaddr*>(&A));
  AConnection.ServerPort = ntohs(reinterpret_cast<sockaddr_in&>(A).sin_port);
  AConnection.Accepted = AAccepted;
  return true;
}

// The updater's two connections (IPv4, and IPv6 to the mapped address) and
// two of this process's, to a listener of the test, with the processes
// whose they are. Opened by OpenConnections; the updater ends when this goes.
struct TFourConnections {
  ~TFourConnections() {
    for (const TLoopbackConnection* C : {&UpdaterIPv4, &UpdaterMapped, &OwnIPv4, &OwnMapped}) {
      if (C->Client >= 0) ::close(C->Client);
      if (C->Accepted >= 0) ::close(C->Accepted);
    }
    if (Listener >= 0) ::close(Listener);
    if (Updater.state() != QProcess::NotRunning) {
      Updater.closeWriteChannel();
      Updater.waitForFinished(10000);
    }
  }
  QProcess Updater;
  int Listener = -1;
  TLoopbackConnection UpdaterIPv4, UpdaterMapped, OwnIPv4, OwnMapped;
  TProcessIdentity UpdaterProcess, Self;
};

void OpenConnections(TFourConnections& AThem) {
  int& Listener = AThem.Listener;
  const int Port = BindLoopbackSocket(Listener, 16);
  ASSERT_NE(Port, 0);
  const auto Accept = [&](TLoopbackConnection& AConnection) {
    pollfd P{Listener, POLLIN, 0};
    if (::poll(&P, 1, 10000) <= 0) return false;
    const int Fd = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
    return Fd >= 0 && Ends(Fd, AConnection);
  };

  QProcess& Updater = AThem.Updater;
  Updater.start(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromUtf8(UpdaterScript),
                                         QStringLiteral("updater"), QString::number(Port)});
  ASSERT_TRUE(Updater.waitForStarted(10000));
  Updater.write("go\n");
  ASSERT_TRUE(Updater.waitForBytesWritten(10000));
  // The updater connects over IPv4 first, then from IPv6.
  ASSERT_TRUE(Accept(AThem.UpdaterIPv4));
  ASSERT_TRUE(Accept(AThem.UpdaterMapped));
  AThem.OwnIPv4.Client = ConnectLoopback(AF_INET, quint16(Port));
  ASSERT_TRUE(Accept(AThem.OwnIPv4));
  AThem.OwnMapped.Client = ConnectLoopback(AF_INET6, quint16(Port));
  ASSERT_TRUE(Accept(AThem.OwnMapped));

  AThem.UpdaterProcess = KTV::PeerProcess::IdentityOf(Updater.processId());
  AThem.Self = KTV::PeerProcess::IdentityOf(QCoreApplication::applicationPid());
  ASSERT_TRUE(AThem.UpdaterProcess.IsValid());
  ASSERT_TRUE(AThem.Self.IsValid());
  ASSERT_EQ(AThem.UpdaterMapped.Peer, QHostAddress(QStringLiteral("127.0.0.1")));
}

struct TCheckCase {
  const char* Name;
  const TLoopbackConnection& Connection;
  const TProcessIdentity& Process;
  bool Held;
};

std::vector<TCheckCase> CheckCases(const TFourConnections& AThem) {
  return {
      {"the updater's IPv4 connection, the updater", AThem.UpdaterIPv4, AThem.UpdaterProcess, true},
      {"the updater's IPv6-mapped connection, the updater", AThem.UpdaterMapped, AThem.UpdaterProcess, true},
      {"this process's IPv4 connection, the updater", AThem.OwnIPv4, AThem.UpdaterProcess, false},
      {"this process's IPv6-mapped connection, the updater", AThem.OwnMapped, AThem.UpdaterProcess, false},
      {"this process's IPv4 connection, this process", AThem.OwnIPv4, AThem.Self, true},
      {"this process's IPv6-mapped connection, this process", AThem.OwnMapped, AThem.Self, true},
  };
}

bool Check(const TLoopbackConnection& C, const TProcessIdentity& AProcess) {
  return KTV::PeerProcess::PeerHeldBy(C.Peer, C.PeerPort, C.Server, C.ServerPort, AProcess);
}

// The check itself asks for the one socket: 48 checks beside eighteen
// thousand other sockets cost the thread that runs them under 50 ms in all
// (reading the tables cost about 100 ms each), and give the right answers
// all the while. A budget of processor time: it holds in the optimised
// build, not in one made slow on purpose by sanitizers, whose run leaves it
// out (label "budget").
TEST(OwnerCheckOffTheWindow, FortyEightChecksBesideEighteenThousandSocketsCostTheirThreadUnder50ms) {
  ASSERT_TRUE(FillTables(OtherSockets)) << SocketsInTables() << " sockets in the tables";
  TFourConnections Them;
  OpenConnections(Them);
  if (HasFatalFailure()) return;
  const std::vector<TCheckCase> Cases = CheckCases(Them);
  const qint64 Before = ThreadCpuUs();
  for (int Round = 0; Round < 8; ++Round)
    for (const auto& C : Cases) EXPECT_EQ(Check(C.Connection, C.Process), C.Held) << C.Name;
  const qint64 Cost = ThreadCpuUs() - Before;
  RecordProperty("CheckMicroseconds", int(Cost));
  std::printf("48 checks took %.1f ms of their thread\n", double(Cost) / 1000);
  EXPECT_LT(Cost, 50000) << "48 checks took " << Cost / 1000 << " ms of this thread's processor time";
}

// The answers beside full tables: the updater's IPv4 and IPv6-mapped
// connections are its own, this process's are not; a closed peer is
// nobody's. The same answers where the kernel cannot be asked and the
// tables are read instead.
TEST(OwnerCheckOffTheWindow, TheCheckAsksForTheOneSocketAndKnowsWhoseItIs) {
  ASSERT_TRUE(FillTables(OtherSockets)) << SocketsInTables() << " sockets in the tables";
  TFourConnections Them;
  OpenConnections(Them);
  if (HasFatalFailure()) return;
  const std::vector<TCheckCase> Cases = CheckCases(Them);
  for (int Round = 0; Round < 8; ++Round)
    for (const auto& C : Cases) EXPECT_EQ(Check(C.Connection, C.Process), C.Held) << C.Name;
  TLoopbackConnection &OwnIPv4 = Them.OwnIPv4, &OwnMapped = Them.OwnMapped;
  const TProcessIdentity& Self = Them.Self;

  // Where the kernel cannot be asked, the tables give the same answers.
  KTV::PeerProcess::SetAskKernel(false);
  for (const auto& C : Cases) EXPECT_EQ(Check(C.Connection, C.Process), C.Held) << "from the tables: " << C.Name;
  KTV::PeerProcess::SetAskKernel(true);

  // A peer that closed is nobody's, whether its end is gone or lingers.
  for (TLoopbackConnection* C : {&OwnIPv4, &OwnMapped}) {
    ::close(std::exchange(C->Client, -1));
    ::close(std::exchange(C->Accepted, -1));
    EXPECT_FALSE(Check(*C, Self)) << C->Peer.toString().toStdString() << ":" << C->PeerPort;
  }
  ::close(std::exchange(Them.UpdaterIPv4.Accepted, -1));
  ::close(std::exchange(Them.UpdaterMapped.Accepted, -1));
  ::close(std::exchange(Them.Listener, -1));
  Them.Updater.closeWriteChannel();
  EXPECT_TRUE(Them.Updater.state() == QProcess::NotRunning || Them.Updater.waitForFinished(10000));
}

// An owner check that the test holds: its first call waits until the test
// lets it go (or 20 s have passed) and then answers AFirst; later calls
// answer ALater at once. Calls and returns are counted. It must outlive the
// server that calls it: on its way it lets its first call go and waits for
// the calls to return.
class THeldCheck {
public:
  explicit THeldCheck(bool AFirst, bool ALater = false) : FFirst(AFirst), FLater(ALater) {}
  ~THeldCheck() {
    Release();
    std::unique_lock<std::mutex> Lock(FLock);
    FChanged.wait_for(Lock, std::chrono::seconds(20), [this] { return FReturns == FCalls; });
  }

  TControlServer::TOwnerCheck Check() {
    return [this](const QHostAddress&, quint16, const QHostAddress&, quint16, const TProcessIdentity&) {
      std::unique_lock<std::mutex> Lock(FLock);
      const bool First = FCalls++ == 0;
      if (First) FChanged.wait_for(Lock, std::chrono::seconds(20), [this] { return FReleased; });
      ++FReturns;
      FChanged.notify_all();
      return First ? FFirst : FLater;
    };
  }
  void Release() {
    const std::lock_guard<std::mutex> Lock(FLock);
    FReleased = true;
    FChanged.notify_all();
  }
  int Calls() {
    const std::lock_guard<std::mutex> Lock(FLock);
    return FCalls;
  }
  int Returns() {
    const std::lock_guard<std::mutex> Lock(FLock);
    return FReturns;
  }

private:
  const bool FFirst;
  const bool FLater;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FReleased = false;
  int FCalls = 0;
  int FReturns = 0;
};

// While the first connection's answer does not come, later connections are
// taken in and served; the first waits unserved, and gets its place and
// its answer when its check answers.
TEST(OwnerCheckOffTheWindow, ASlowAnswerDelaysOnlyItsOwnConnection) {
  // The first check is held and says "the updater's"; the rest answer
  // "another's" at once.
  THeldCheck Held(true, false);
  TControlServer Server{Key, 0};
  Server.SetActive(true);
  ASSERT_TRUE(Server.Active());
  Server.SetOwnerCheck(Held.Check());
  Server.SetUpdaterProcess(QCoreApplication::applicationPid());

  TControlClient Slow(Server.Port());
  Slow.Send("hello controlserver\n");
  ASSERT_TRUE(ServeEventsUntil([&] { return Held.Calls() >= 1; }));
  for (int I = 0; I < 3; ++I) {
    TControlClient Other(Server.Port());
    Other.Send("hello controlserver\n");
    EXPECT_EQ(Other.Expect("ok\r\n"), B("ok\r\n")) << I;
  }
  EXPECT_EQ(Server.CheckingCount(), 1);
  EXPECT_EQ(Server.UpdaterConnectionCount(), 0);
  EXPECT_EQ(Slow.ReceivedWithin(50), B());
  Held.Release();
  EXPECT_EQ(Slow.Expect("ok\r\n"), B("ok\r\n"));
  EXPECT_EQ(Server.CheckingCount(), 0);
  EXPECT_EQ(Server.UpdaterConnectionCount(), 1);
}

// A peer that closed before its answer came is no updater, even when the
// answer says so, and takes no place; what it sent is served (a keyed
// command runs).
TEST(OwnerCheckOffTheWindow, APeerThatClosedBeforeItsAnswerIsNoUpdaterAndHoldsNoPlace) {
  const struct {
    const char* Name;
    B Sent;
    bool Runs;
  } Cases[] = {
      {"nothing", B(), false},
      {"a greeting", B("hello controlserver\n"), false},
      {"a keyed command", B("{\"authkey\":\"") + Key.toUtf8() + "\",\"command\":\"remindmelater\"}\n", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    THeldCheck Held(true);
    TControlServer Server{Key, 0};
    std::vector<std::string> Commands;
    Server.SetOnCommand([&Commands](const nlohmann::json& AObject) { Commands.push_back(AObject.dump()); });
    Server.SetActive(true);
    ASSERT_TRUE(Server.Active());
    Server.SetOwnerCheck(Held.Check());
    Server.SetUpdaterProcess(QCoreApplication::applicationPid());

    const int Fd = ConnectLoopback(AF_INET, Server.Port());
    ASSERT_GE(Fd, 0);
    if (!C.Sent.isEmpty()) {
      ASSERT_TRUE(SendAll(Fd, C.Sent.toStdString()));
    }
    ::shutdown(Fd, SHUT_WR);
    ASSERT_TRUE(ServeEventsUntil([&] { return Held.Calls() == 1; }));
    // The server's end has seen the close (and closed too) once this end
    // reads the end of the stream.
    ASSERT_TRUE(ServeEventsUntil([&] {
      char Byte;
      return ::recv(Fd, &Byte, 1, MSG_DONTWAIT) == 0;
    }));
    EXPECT_EQ(Server.CheckingCount(), 1);
    Held.Release();
    ASSERT_TRUE(ServeEventsUntil([&] { return Server.CheckingCount() == 0; }));
    EXPECT_EQ(Server.ConnectionCount(), 0);
    EXPECT_EQ(Server.UpdaterConnectionCount(), 0);
    if (C.Runs) {
      ASSERT_TRUE(ServeEventsUntil([&] { return !Commands.empty(); }, 5000));
      EXPECT_EQ(nlohmann::json::parse(Commands.front()).value("command", ""), "remindmelater");
    } else {
      ServeEventsFor(50);
      EXPECT_TRUE(Commands.empty());
    }
    ::close(Fd);
  }
}

// Stopping the server, or letting it go, while a check runs neither waits
// for the check nor takes its late answer: the connection is closed, and
// a server listening again names its updater anew.
TEST(OwnerCheckOffTheWindow, AServerThatStopsOrGoesWhileACheckRunsNeitherWaitsNorTakesTheLateAnswer) {
  for (const bool Goes : {false, true}) {
    SCOPED_TRACE(Goes ? "goes" : "stops");
    THeldCheck Held(true);
    auto Server = std::make_unique<TControlServer>(Key, 0);
    Server->SetActive(true);
    ASSERT_TRUE(Server->Active());
    Server->SetOwnerCheck(Held.Check());
    Server->SetUpdaterProcess(QCoreApplication::applicationPid());
    TControlClient Client(Server->Port());
    Client.Send("hello controlserver\n");
    ASSERT_TRUE(ServeEventsUntil([&] { return Held.Calls() == 1; }));
    if (Goes) Server.reset();
    else Server->SetActive(false);
    // Back before the check has answered: nothing waited for it.
    EXPECT_EQ(Held.Returns(), 0);
    EXPECT_TRUE(Client.WaitClosed());
    Held.Release();
    ASSERT_TRUE(ServeEventsUntil([&] { return Held.Returns() == 1; }));
    // The late answer comes to nothing.
    ServeEventsFor(50);
    if (Goes) continue;
    EXPECT_EQ(Server->CheckingCount(), 0);
    EXPECT_EQ(Server->ConnectionCount(), 0);
    // Listening again: no updater is named, so no check runs.
    Server->SetActive(true);
    ASSERT_TRUE(Server->Active());
    TControlClient Next(Server->Port());
    Next.Send("hello controlserver\n");
    EXPECT_EQ(Next.Expect("ok\r\n"), B("ok\r\n"));
    EXPECT_EQ(Held.Calls(), 1);
    EXPECT_EQ(Server->ConnectionCount(), 1);
  }
}

}  // namespace
