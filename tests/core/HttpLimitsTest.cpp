// What a peer can make one request of the HTTP client cost, and how its
// owner ends one: header texts that would split, reply bodies beyond the
// bound (plain and compressed), slow replies, aborts from another thread,
// connections that never come up, and old TLS versions. Every peer is a fake
// on 127.0.0.1.

#include "core/KTV.Net.HTTP.h"
#include "LoopbackServer.h"
#include "LoopbackSockets.h"
#include "ResidentMemory.h"
#include "TestSupport.h"
#include "TlsTestSupport.h"

#include <openssl/ssl.h>

#include <zlib.h>

#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

qint64 MsSince(TClock::time_point AStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count();
}

// A gzip member of ACopies * AChunkBytes zero bytes. One chunk is compressed
// once and repeated: the full flush after it ends each copy on a byte boundary
// with an empty history, so the copies follow each other as one stream.
QByteArray GzipOfZeros(qint64 AChunkBytes, int ACopies) {
  z_stream Z{};
  if (deflateInit2(&Z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<unsigned char> Zeros(size_t(AChunkBytes), 0);
  std::vector<unsigned char> Out(size_t(AChunkBytes / 100 + 4096));
  auto Run = [&](unsigned char* AIn, size_t ALen, int AFlush) {
    QByteArray Bytes;
    Z.next_in = AIn;
    Z.avail_in = uInt(ALen);
    do {
      Z.next_out = Out.data();
      Z.avail_out = uInt(Out.size());
      deflate(&Z, AFlush);
      Bytes.append(reinterpret_cast<const char*>(Out.data()), qsizetype(Out.size() - Z.avail_out));
    } while (Z.avail_out == 0);
    return Bytes;
  };
  const QByteArray Chunk = Run(Zeros.data(), Zeros.size(), Z_FULL_FLUSH);
  const QByteArray Tail = Run(nullptr, 0, Z_FINISH);
  deflateEnd(&Z);

  const uLong ChunkCrc = crc32(0, Zeros.data(), uInt(Zeros.size()));
  uLong Crc = ChunkCrc;
  for (int I = 1; I < ACopies; ++I) Crc = crc32_combine(Crc, ChunkCrc, z_off_t(AChunkBytes));
  const quint32 Size = quint32(quint64(AChunkBytes) * quint64(ACopies));  // modulo 2^32, as gzip keeps it

  QByteArray Gz("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);
  Gz.reserve(10 + Chunk.size() * ACopies + Tail.size() + 8);
  for (int I = 0; I < ACopies; ++I) Gz += Chunk;
  Gz += Tail;
  for (quint32 V : {quint32(Crc), Size})
    for (int Shift = 0; Shift < 32; Shift += 8) Gz += char((V >> Shift) & 0xff);
  return Gz;
}

// A listener on 127.0.0.1 whose queue of connections not yet taken is full:
// it never accepts, and the kernel drops every further connection attempt,
// so a client's connect neither succeeds nor fails until its time-out.
class TFullBacklogListener {
public:
  TFullBacklogListener() {
    FPort = BindLoopbackSocket(FSock, 0);
    if (FPort == 0) return;
    for (int I = 0; I < 8; ++I) FFillers.push_back(ConnectNonBlocking());
  }
  ~TFullBacklogListener() {
    for (int Fd : FFillers)
      if (Fd >= 0) ::close(Fd);
    if (FSock >= 0) ::close(FSock);
  }
  int Port() const { return FPort; }

  // True when a further connection does not come up within AMs.
  bool ConnectHangs(int AMs) const {
    const int Fd = ConnectNonBlocking();
    if (Fd < 0) return false;
    pollfd P{Fd, POLLOUT, 0};
    const int Ready = ::poll(&P, 1, AMs);
    ::close(Fd);
    return Ready == 0;
  }

private:
  int ConnectNonBlocking() const {
    const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (Fd < 0) return -1;
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    A.sin_port = htons(uint16_t(FPort));
    ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof(A));
    return Fd;
  }

  int FSock = -1;
  int FPort = 0;
  std::vector<int> FFillers;
};

// The peer of most tests: a loopback server with "/ok", whose slow handlers
// wait on Quit (set before the server stops); no proxy from the environment.
// A plain object rather than a fixture: the suites share names with plain
// tests elsewhere.
class TPeer {
public:
  TPeer() {
    for (const char* Name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
      unsetenv(Name);
    }
    Srv.Server().Get("/ok", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("fine", "application/octet-stream");
    });
  }
  ~TPeer() {
    {
      std::lock_guard<std::mutex> Lock(QuitLock);
      Quit = true;
    }
    QuitWake.notify_all();
    Srv.Stop();
  }
  httplib::Server& Server() { return Srv.Server(); }
  bool Start() { return Srv.Start(); }
  QString URL(const char* APath) const { return Srv.URL(QString::fromUtf8(APath)); }
  // Waits AMs on a handler thread; true when the test is ending.
  bool Pause(std::chrono::milliseconds AMs) {
    std::unique_lock<std::mutex> Lock(QuitLock);
    return QuitWake.wait_for(Lock, AMs, [this] { return Quit; });
  }
  // A normal request on AClient works and gives the server's answer.
  void ExpectWorks(TKTVHTTP& AClient) const {
    ASSERT_TRUE(AClient.HTTPMethod(QStringLiteral("GET"), URL("/ok"), true)) << AClient.LastErrorText().toStdString();
    EXPECT_EQ(AClient.ResultCode(), 200);
    EXPECT_EQ(AClient.Document()->Bytes(), QByteArray("fine"));
  }

private:
  // Declared before the server: handlers still running while it stops use them.
  std::mutex QuitLock;
  std::condition_variable QuitWake;
  bool Quit = false;
  TLoopbackServer Srv;
};

// ---------------------------------------------------------------------------
// Header texts

TEST(HeaderValues, LineBreaksAndNulRefuseTheRequestBeforeAnythingIsSent) {
  TPeer P;
  TRawServer Raw("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 2\r\n\r\nok");
  ASSERT_TRUE(Raw.Start());
  const QString Nul = QString(QChar(0));
  const struct {
    const char* What;
    std::function<void(TKTVHTTP&)> Set;
    const char* Method;
  } Cases[] = {
      {"CR LF in a value", [](TKTVHTTP& C) { C.SetRequestHeader("X-A", "1\r\nX-Injected: yes"); }, "GET"},
      {"LF in a value", [](TKTVHTTP& C) { C.SetRequestHeader("X-A", "1\nX-Injected: yes"); }, "GET"},
      {"CR in a value", [](TKTVHTTP& C) { C.SetRequestHeader("X-A", "1\rX-Injected: yes"); }, "GET"},
      {"NUL in a value", [Nul](TKTVHTTP& C) { C.SetRequestHeader("X-A", "1" + Nul + "2"); }, "GET"},
      {"line break ending a value", [](TKTVHTTP& C) { C.SetRequestHeader("X-A", "1\r\n"); }, "GET"},
      {"CR LF in a name", [](TKTVHTTP& C) { C.SetRequestHeader("X-Injected: yes\r\nX-A", "1"); }, "GET"},
      {"NUL in a name", [Nul](TKTVHTTP& C) { C.SetRequestHeader("X-A" + Nul, "1"); }, "GET"},
      {"colon in a name", [](TKTVHTTP& C) { C.SetRequestHeader("Host: evil.invalid\r\nX", "1"); }, "GET"},
      {"colon only in a name", [](TKTVHTTP& C) { C.SetRequestHeader("X-A: b", "1"); }, "GET"},
      {"empty name", [](TKTVHTTP& C) { C.SetRequestHeader("", "1"); }, "GET"},
      {"CR LF in the user agent", [](TKTVHTTP& C) { C.SetUserAgent("Agent\r\nX-Injected: yes"); }, "GET"},
      {"NUL in the user agent", [Nul](TKTVHTTP& C) { C.SetUserAgent("Agent" + Nul + "x"); }, "GET"},
      {"LF in the content type", [](TKTVHTTP& C) { C.SetMimeType("text/xml\nX-Injected: yes"); }, "POST"},
      {"CR LF through the header adapter",
       [](TKTVHTTP& C) { C.Headers()->Add(QStringLiteral("X-Custom: a\r\nX-Injected: yes")); }, "GET"},
      {"CR LF in Accept-Encoding",
       [](TKTVHTTP& C) { C.Headers()->Add(QStringLiteral("Accept-Encoding: gzip\r\nX-Injected: yes")); }, "POST"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TKTVHTTP C;
    Case.Set(C);
    C.Document()->Write(QByteArray("body"));
    EXPECT_FALSE(C.HTTPMethod(QString::fromLatin1(Case.Method), Raw.URL("/h"), true));
    EXPECT_TRUE(C.LastErrorText().startsWith(QStringLiteral("refused: "))) << C.LastErrorText().toStdString();
    EXPECT_EQ(C.ResultCode(), 0);
    EXPECT_EQ(Raw.Connections(), 0);
  }

  // Unusual texts without a line break still go out as they are.
  TKTVHTTP C;
  C.SetRequestHeader(QStringLiteral("X-Tab"), QStringLiteral("a\tb"));
  C.SetRequestHeader(QStringLiteral("X-Umlaut"), QStringLiteral(u"Grüße"));
  C.SetUserAgent(QStringLiteral(u"Agent \u2028 x"));
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), Raw.URL("/h"), true)) << C.LastErrorText().toStdString();
  EXPECT_EQ(Raw.Connections(), 1);
  const std::string Head = Raw.Request();
  EXPECT_NE(Head.find("\r\nX-Tab: a\tb\r\n"), std::string::npos) << Head;
  EXPECT_NE(Head.find("\r\nX-Umlaut: Gr\xc3\xbc\xc3\x9f" "e\r\n"), std::string::npos) << Head;
  EXPECT_NE(Head.find("\r\nUser-Agent: Agent \xe2\x80\xa8 x\r\n"), std::string::npos) << Head;
}

TEST(HeaderValues, ARefusedRequestKeepsTheClientUsable) {
  TPeer P;
  ASSERT_TRUE(P.Start());
  TKTVHTTP C;
  P.ExpectWorks(C);
  C.SetRequestHeader(QStringLiteral("X-A"), QStringLiteral("1\r\nX-Injected: yes"));
  // Without DoClear the earlier response stays, as with any failed request.
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), P.URL("/ok"), false));
  EXPECT_EQ(C.ResultCode(), 200);
  EXPECT_EQ(C.Document()->Bytes(), QByteArray("fine"));
  EXPECT_EQ(C.LastURL(), P.URL("/ok"));
  C.SetRequestHeader(QStringLiteral("X-A"), QStringLiteral("1"));
  P.ExpectWorks(C);
}

// ---------------------------------------------------------------------------
// Reply bodies

TEST(ReplyBounds, A100MiBReplyIsRefusedAndTheClientWorksOn) {
  TPeer P;
  static const std::string Block(64 * 1024, 'x');
  const size_t Total = size_t(100 * MiB);
  P.Server().Get("/big", [&](const httplib::Request&, httplib::Response& Res) {
    Res.set_content_provider(Total, "application/octet-stream",
                             [](size_t AOffset, size_t ALength, httplib::DataSink& Sink) {
                               (void)AOffset;
                               return Sink.write(Block.data(), std::min(ALength, Block.size()));
                             });
  });
  ASSERT_TRUE(P.Start());

  TKTVHTTP C;
  EXPECT_EQ(C.MaxResponseBytes(), 64 * MiB);
  P.ExpectWorks(C);
  const bool Ok = C.HTTPMethod(QStringLiteral("GET"), P.URL("/big"), false);
  EXPECT_LT(PeakResidentBytes(), MemoryCeiling);
  ASSERT_FALSE(Ok);
  EXPECT_TRUE(C.LastErrorText().contains(QStringLiteral("larger than 67108864 bytes")))
      << C.LastErrorText().toStdString();
  // Nothing of the refused body is kept: the earlier response stays.
  EXPECT_EQ(C.Document()->Bytes(), QByteArray("fine"));
  EXPECT_EQ(C.ResponseBytes(), QByteArray("fine"));
  P.ExpectWorks(C);
  EXPECT_EQ(C.HandleRecreationsForTest(), 0);
}

TEST(ReplyBounds, AGzipThatUnpacksTo2GiBIsRefusedAndTheClientWorksOn) {
  TPeer P;
  // A control first: the same construction, small, unpacks to exactly its
  // zeros, so the large one is refused for its size and not as broken data.
  const QByteArray Small = GzipOfZeros(1 * MiB, 3);
  const QByteArray Bomb = GzipOfZeros(16 * MiB, 128);
  ASSERT_FALSE(Small.isEmpty());
  ASSERT_FALSE(Bomb.isEmpty());
  EXPECT_LT(Bomb.size(), 3 * MiB) << "the compressed reply stays small";
  for (const auto& [Path, Body] : {std::pair{"/small.gz", &Small}, std::pair{"/bomb.gz", &Bomb}}) {
    const QByteArray* Bytes = Body;
    P.Server().Get(Path, [Bytes](const httplib::Request&, httplib::Response& Res) {
      Res.body.assign(Bytes->constData(), size_t(Bytes->size()));
      Res.set_header("Content-Type", "application/octet-stream");
      Res.set_header("Content-Encoding", "gzip");
    });
  }
  ASSERT_TRUE(P.Start());

  TKTVHTTP C;
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), P.URL("/small.gz"), true)) << C.LastErrorText().toStdString();
  EXPECT_TRUE(C.ResponseBytes() == QByteArray(3 * MiB, '\0')) << C.ResponseBytes().size() << " bytes";

  const bool Ok = C.HTTPMethod(QStringLiteral("GET"), P.URL("/bomb.gz"), true);
  EXPECT_LT(PeakResidentBytes(), MemoryCeiling);
  ASSERT_FALSE(Ok);
  EXPECT_TRUE(C.LastErrorText().contains(QStringLiteral("larger than 67108864 bytes")))
      << C.LastErrorText().toStdString();
  EXPECT_EQ(C.ResultCode(), 0);
  EXPECT_TRUE(C.ResponseBytes().isEmpty());
  P.ExpectWorks(C);
}

TEST(ReplyBounds, TheBoundCountsTheBodyAfterDecoding) {
  TPeer P;
  const QByteArray Zeros1000 = GzipOfZeros(1000, 1);
  const QByteArray Zeros1001 = GzipOfZeros(1001, 1);
  ASSERT_LT(Zeros1001.size(), 100);
  const struct {
    const char* Path;
    std::string Body;
    const char* Encoding;  // nullptr: none
    bool Chunked;
    qsizetype Taken;  // the body kept; -1: refused
  } Cases[] = {
      {"/p999", std::string(999, 'a'), nullptr, false, 999},
      {"/p1000", std::string(1000, 'a'), nullptr, false, 1000},
      {"/p1001", std::string(1001, 'a'), nullptr, false, -1},
      {"/c1000", std::string(1000, 'a'), nullptr, true, 1000},
      {"/c1001", std::string(1001, 'a'), nullptr, true, -1},
      {"/g1000", Zeros1000.toStdString(), "gzip", false, 1000},
      {"/g1001", Zeros1001.toStdString(), "gzip", false, -1},
  };
  for (const auto& Case : Cases) {
    const auto* Row = &Case;
    P.Server().Get(Case.Path, [Row](const httplib::Request&, httplib::Response& Res) {
      if (Row->Encoding) Res.set_header("Content-Encoding", Row->Encoding);
      if (!Row->Chunked) {
        Res.body = Row->Body;
        Res.set_header("Content-Type", "application/octet-stream");
        return;
      }
      Res.set_chunked_content_provider("application/octet-stream", [Row](size_t AOffset, httplib::DataSink& Sink) {
        if (AOffset >= Row->Body.size()) {
          Sink.done();
          return true;
        }
        return Sink.write(Row->Body.data() + AOffset, std::min<size_t>(300, Row->Body.size() - AOffset));
      });
    });
  }
  ASSERT_TRUE(P.Start());
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    TKTVHTTP C;
    C.SetMaxResponseBytes(1000);
    EXPECT_EQ(C.MaxResponseBytes(), 1000);
    const bool Ok = C.HTTPMethod(QStringLiteral("GET"), P.URL(Case.Path), true);
    EXPECT_EQ(Ok, Case.Taken >= 0) << C.LastErrorText().toStdString();
    if (Case.Taken >= 0) {
      EXPECT_EQ(C.ResponseBytes().size(), Case.Taken);
    } else {
      EXPECT_TRUE(C.LastErrorText().contains(QStringLiteral("larger than 1000 bytes")))
          << C.LastErrorText().toStdString();
      EXPECT_TRUE(C.ResponseBytes().isEmpty());
    }
  }
}

TEST(ReplyBounds, AHandleLeftInAnotherTransferIsMadeAnew) {
  TPeer P;
  ASSERT_TRUE(P.Start());
  TKTVHTTP C;
  P.ExpectWorks(C);
  // The state an exception unwinding through libcurl used to leave behind:
  // the handle still belongs to a transfer that never ended.
  C.AttachHandleElsewhereForTest();
  P.ExpectWorks(C);
  EXPECT_EQ(C.HandleRecreationsForTest(), 1);
  P.ExpectWorks(C);
  EXPECT_EQ(C.HandleRecreationsForTest(), 1);
}

// ---------------------------------------------------------------------------
// Slow replies

// Handlers of the slow-reply tests.
void AddSlowHandlers(TPeer& P) {
  TPeer* Peer = &P;
  // Two bytes every 1.5 s: fast enough for the time-without-data rule, so
  // only an overall limit ends it (after 30 s at most, the test's bound).
  P.Server().Get("/drip", [Peer](const httplib::Request&, httplib::Response& Res) {
    Res.set_chunked_content_provider("application/octet-stream", [Peer](size_t AOffset, httplib::DataSink& Sink) {
      if (AOffset >= 40) {
        Sink.done();
        return true;
      }
      if (AOffset > 0 && Peer->Pause(1500ms)) return false;
      return Sink.write("ab", 2);
    });
  });
  // Each hop answers after 800 ms with a redirect to the next one.
  P.Server().Get(R"(/hop(\d+))", [Peer](const httplib::Request& Req, httplib::Response& Res) {
    if (Peer->Pause(800ms)) return;
    const int N = std::stoi(Req.matches[1].str());
    if (N >= 6) {
      Res.set_content("end", "application/octet-stream");
      return;
    }
    Res.set_redirect("/hop" + std::to_string(N + 1), 302);
  });
}

TEST(SlowReply, ADrippingReplyEndsAtTheOverallTimeout) {
  TPeer P;
  AddSlowHandlers(P);
  ASSERT_TRUE(P.Start());
  TKTVHTTP C;
  EXPECT_EQ(C.RequestTimeoutMs(), 60000);
  C.SetRequestTimeoutMs(2000);
  EXPECT_EQ(C.RequestTimeoutMs(), 2000);
  const auto Begin = TClock::now();
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), P.URL("/drip"), true));
  const qint64 Elapsed = MsSince(Begin);
  EXPECT_GE(Elapsed, 1900);
  // The bound is the subject: the drip alone would last about 30 s. Five
  // times the limit leaves room for a loaded machine.
  EXPECT_LT(Elapsed, 10000);
  EXPECT_EQ(C.ResultCode(), 0);
  EXPECT_TRUE(C.ResponseBytes().isEmpty());
  P.ExpectWorks(C);
}

TEST(SlowReply, TheOverallTimeoutSpansRedirects) {
  TPeer P;
  AddSlowHandlers(P);
  ASSERT_TRUE(P.Start());
  TKTVHTTP C;
  C.SetDoRedirect(true);
  C.SetRequestTimeoutMs(2000);
  // Every hop is well inside 2 s; the chain is not.
  const auto Begin = TClock::now();
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), P.URL("/hop1"), true));
  const qint64 Elapsed = MsSince(Begin);
  EXPECT_GE(Elapsed, 1900);
  // The bound is the subject (the chain alone takes about 5 s); five times
  // the limit leaves room for a loaded machine.
  EXPECT_LT(Elapsed, 10000);

  // With room enough the chain arrives.
  TKTVHTTP Patient;
  Patient.SetDoRedirect(true);
  ASSERT_TRUE(Patient.HTTPMethod(QStringLiteral("GET"), P.URL("/hop5"), true)) << Patient.LastErrorText().toStdString();
  EXPECT_EQ(Patient.Document()->Bytes(), QByteArray("end"));
}

// ---------------------------------------------------------------------------
// Aborts by the owner

TEST(StopAbort, ARequestWithoutAnswerEndsSoonAfterTheCheckTurns) {
  TPeer P;
  TSilentServer Silent;
  ASSERT_GT(Silent.Port(), 0);
  std::atomic<bool> Stop{false};
  std::atomic<qint64> TurnedAt{0};
  TKTVHTTP C;
  C.SetAbortCheck([&Stop] { return Stop.load(); });
  const auto Begin = TClock::now();
  std::thread Owner([&] {
    std::this_thread::sleep_for(200ms);
    TurnedAt.store(MsSince(Begin));
    Stop.store(true);
  });
  const bool Ok = C.HTTPMethod(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/x").arg(Silent.Port()), true);
  const qint64 EndedAt = MsSince(Begin);
  Owner.join();
  EXPECT_FALSE(Ok);
  EXPECT_GE(EndedAt, TurnedAt.load());
  // The stop latency is the subject: the check is asked every 50 ms, and
  // without it the request would end only at the client's own 10 s without
  // data. The margin is for a loaded machine.
  EXPECT_LT(EndedAt - TurnedAt.load(), 2000);
  EXPECT_EQ(Silent.Connections(), 1u);
  EXPECT_EQ(C.LastErrorText(), QStringLiteral("transfer aborted by its owner"));
}

TEST(StopAbort, NothingOfAnAbortedBodyIsKept) {
  TPeer P;
  P.Server().Get("/partial", [&P](const httplib::Request&, httplib::Response& Res) {
    Res.set_chunked_content_provider("application/octet-stream", [&P](size_t AOffset, httplib::DataSink& Sink) {
      if (AOffset == 0) return Sink.write("partial body", 12);
      P.Pause(60s);
      return false;
    });
  });
  ASSERT_TRUE(P.Start());
  for (bool DoClear : {false, true}) {
    SCOPED_TRACE(DoClear ? "DoClear" : "no DoClear");
    std::atomic<bool> Stop{false};
    TKTVHTTP C;
    C.SetAbortCheck([&Stop] { return Stop.load(); });
    P.ExpectWorks(C);
    std::thread Owner([&] {
      std::this_thread::sleep_for(300ms);
      Stop.store(true);
    });
    const auto Begin = TClock::now();
    EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), P.URL("/partial"), DoClear));
    // Ended by the owner (its error text), not by the peer, which holds the
    // rest back for a minute; the bound only catches a hang.
    EXPECT_LT(MsSince(Begin), 20000);
    EXPECT_EQ(C.LastErrorText(), QStringLiteral("transfer aborted by its owner"));
    Owner.join();
    if (DoClear) {
      EXPECT_EQ(C.ResultCode(), 0);
      EXPECT_TRUE(C.ResponseBytes().isEmpty());
      EXPECT_TRUE(C.Document()->Bytes().isEmpty());
    } else {
      EXPECT_EQ(C.ResultCode(), 200);
      EXPECT_EQ(C.ResponseBytes(), QByteArray("fine"));
      EXPECT_EQ(C.Document()->Bytes(), QByteArray("fine"));
    }
    // Once the owner lets go, the same client works.
    Stop.store(false);
    P.ExpectWorks(C);
  }
}

TEST(StopAbort, AStopAskedBeforeTheRequestSendsNothing) {
  TPeer P;
  TRawServer Raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  ASSERT_TRUE(Raw.Start());
  TKTVHTTP C;
  C.SetAbortCheck([] { return true; });
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), Raw.URL("/x"), true));
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("POST"), Raw.URL("/x"), true));
  EXPECT_EQ(Raw.Connections(), 0);
  EXPECT_EQ(C.LastErrorText(), QStringLiteral("transfer aborted by its owner"));
  C.SetAbortCheck({});
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), Raw.URL("/x"), true)) << C.LastErrorText().toStdString();
  EXPECT_EQ(Raw.Connections(), 1);
}

TEST(StopAbort, ACheckThatThrowsAbortsAndTheClientWorksOn) {
  TPeer P;
  TSilentServer Silent;
  ASSERT_GT(Silent.Port(), 0);
  ASSERT_TRUE(P.Start());
  for (const bool BadAlloc : {false, true}) {
    SCOPED_TRACE(BadAlloc ? "bad_alloc" : "runtime_error");
    std::atomic<int> Calls{0};
    TKTVHTTP C;
    // Throws once the transfer runs (the first question comes before it).
    C.SetAbortCheck([&Calls, BadAlloc] {
      if (++Calls < 3) return false;
      if (BadAlloc) throw std::bad_alloc();
      throw std::runtime_error("check broke");
    });
    const auto Begin = TClock::now();
    EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/x").arg(Silent.Port()), true));
    // Ended by the check (its error text below); the bound only catches a hang.
    EXPECT_LT(MsSince(Begin), 20000);
    EXPECT_TRUE(C.LastErrorText().startsWith(QStringLiteral("transfer aborted: the abort check failed")))
        << C.LastErrorText().toStdString();
    if (!BadAlloc) {
      EXPECT_TRUE(C.LastErrorText().endsWith(QStringLiteral("check broke")));
    }
    C.SetAbortCheck({});
    P.ExpectWorks(C);
  }
}

// ---------------------------------------------------------------------------
// Connections that never come up

TEST(ConnectTimeout, AConnectionThatNeverComesUpFailsAtTheConnectTimeout) {
  TPeer P;
  TFullBacklogListener Listener;
  ASSERT_GT(Listener.Port(), 0);
  ASSERT_TRUE(Listener.ConnectHangs(300)) << "the listener's queue must be full for this test";
  TKTVHTTP C;
  C.SetTimeout(500);
  // Far beyond the connect time-out: only that one can end the request early.
  C.SetRequestTimeoutMs(30000);
  const auto Begin = TClock::now();
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/x").arg(Listener.Port()), true));
  const qint64 Elapsed = MsSince(Begin);
  EXPECT_GE(Elapsed, 450);
  // The bound is the subject: it tells the connect time-out from the request
  // time-out, with room for a loaded machine.
  EXPECT_LT(Elapsed, 10000);
  EXPECT_EQ(C.ResultCode(), 0);
}

// ---------------------------------------------------------------------------
// TLS versions

// A TLS server on 127.0.0.1 that speaks only the protocol versions from
// AMin to AMax, with every cipher its library has.
class TVersionedTlsServer : public TLoopbackTlsServer {
public:
  TVersionedTlsServer(X509* ACert, EVP_PKEY* AKey, int AMin, int AMax)
      : TLoopbackTlsServer([=](SSL_CTX& Ctx) {
          return SSL_CTX_use_certificate(&Ctx, ACert) == 1 && SSL_CTX_use_PrivateKey(&Ctx, AKey) == 1 &&
                 SSL_CTX_set_min_proto_version(&Ctx, AMin) == 1 && SSL_CTX_set_max_proto_version(&Ctx, AMax) == 1 &&
                 SSL_CTX_set_cipher_list(&Ctx, "DEFAULT@SECLEVEL=0") == 1;
        }) {}
};

// The protocol version a plain OpenSSL client willing to speak TLS 1.0 and 1.1
// agrees on with the server at APort (0 when the handshake fails).
int HandshakeVersionAllowingOldTls(int APort) {
  SSL_CTX* Ctx = SSL_CTX_new(TLS_client_method());
  if (!Ctx) return 0;
  SSL_CTX_set_min_proto_version(Ctx, TLS1_VERSION);
  SSL_CTX_set_cipher_list(Ctx, "DEFAULT@SECLEVEL=0");
  SSL_CTX_set_verify(Ctx, SSL_VERIFY_NONE, nullptr);
  int Version = 0;
  const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  A.sin_port = htons(uint16_t(APort));
  if (Fd >= 0 && ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof(A)) == 0) {
    SSL* S = SSL_new(Ctx);
    SSL_set_fd(S, Fd);
    if (SSL_connect(S) == 1) {
      Version = SSL_version(S);
      SSL_shutdown(S);
    }
    SSL_free(S);
  }
  if (Fd >= 0) ::close(Fd);
  SSL_CTX_free(Ctx);
  return Version;
}

TEST(TlsVersion, ServersBelowTls12AreRefused) {
  TPeer P;
  TSelfSigned Cert;
  ASSERT_TRUE(Cert.Key && Cert.Cert && !Cert.Pem.isEmpty());
  const struct {
    int Max;
    const char* Name;
  } Old[] = {{TLS1_1_VERSION, "TLS 1.1"}, {TLS1_VERSION, "TLS 1.0"}};
  for (const auto& Case : Old) {
    SCOPED_TRACE(Case.Name);
    TVersionedTlsServer Tls(Cert.Cert, Cert.Key, TLS1_VERSION, Case.Max);
    Tls.Server().Get("/s", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("old", "application/octet-stream");
    });
    ASSERT_TRUE(Tls.Start());
    // The server works for a client that still speaks its version...
    ASSERT_EQ(HandshakeVersionAllowingOldTls(Tls.Port()), Case.Max);
    // ...and ours, trusting its certificate on a system whose TLS library
    // still allows every old cipher, refuses it.
    TKTVHTTP C;
    C.SetCACertsForTest(Cert.Pem);
    C.SetCipherListForTest("DEFAULT@SECLEVEL=0");
    EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), Tls.URL("/s"), true));
    EXPECT_EQ(C.ResultCode(), 0);
    EXPECT_TRUE(C.ResponseBytes().isEmpty());
  }
}

TEST(TlsVersion, Tls12AndLaterAreTaken) {
  TPeer P;
  TSelfSigned Cert;
  ASSERT_TRUE(Cert.Key && Cert.Cert && !Cert.Pem.isEmpty());
  for (int Version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    SCOPED_TRACE(Version);
    TVersionedTlsServer Tls(Cert.Cert, Cert.Key, Version, Version);
    Tls.Server().Get("/s", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("current", "application/octet-stream");
    });
    ASSERT_TRUE(Tls.Start());
    for (const bool OldCiphers : {false, true}) {
      TKTVHTTP C;
      C.SetCACertsForTest(Cert.Pem);
      if (OldCiphers) C.SetCipherListForTest("DEFAULT@SECLEVEL=0");
      ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), Tls.URL("/s"), true)) << C.LastErrorText().toStdString();
      EXPECT_EQ(C.Document()->Bytes(), QByteArray("current"));
    }
  }
}

}  // namespace
