// Downloads of the HTTP client: HEAD, a body streamed into a file, progress
// and its abort, against a fake server on 127.0.0.1.

#include "FakeDownloadServer.h"
#include "core/KTV.Net.HTTP.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

using TOutcome = TKTVHTTP::TDownloadOutcome;

// Bytes that differ from position to position, so a lost or doubled piece shows.
QByteArray PatternBytes(qint64 ASize) {
  // Left uninitialized because the loop below writes each of the ASize bytes; a size of 0 gives an
  // empty array.
  QByteArray Result(ASize, Qt::Uninitialized);
  // The state must not start at zero: shifts and XORs of zero stay zero, and each byte would be
  // the same. The fixed start makes each run produce the same bytes, and a shorter pattern is a
  // prefix of a longer one.
  quint32 X = 2463534242u;
  for (qint64 I = 0; I < ASize; ++I) {
    X ^= X << 13;
    X ^= X >> 17;
    X ^= X << 5;
    Result[I] = char(X & 0xff);
  }
  return Result;
}

constexpr qint64 MiB = 1024 * 1024;

class HttpDownload : public ::testing::Test {
protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without a server
  // address or a writable directory.
  void SetUp() override {
    ASSERT_FALSE(Server.Origin().isEmpty());
    ASSERT_TRUE(Dir.isValid());
  }

  TFakeDownloadServer Server;
  QTemporaryDir Dir;
};

TEST_F(HttpDownload, FiveMegabytesArriveWholeInTheFile) {
  const QByteArray Body = PatternBytes(5 * MiB);
  for (const bool Chunked : {false, true}) {
    SCOPED_TRACE(Chunked ? "chunked" : "with length");
    Server.SetRoute("/f.zip", {200, Body, Chunked, 0});
    // Each pass writes to its own file, so the chunked pass cannot succeed on bytes left by the
    // pass with a length.
    QFile File(Dir.filePath(Chunked ? QStringLiteral("c.bin") : QStringLiteral("l.bin")));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    std::vector<std::pair<qint64, qint64>> Calls;
    TKTVHTTP Client;
    const auto Result = Client.Download(Server.URL("/f.zip"), File, [&Calls](qint64 ANow, qint64 ATotal) {
      Calls.emplace_back(ANow, ATotal);
      return true;
    });
    // Closing flushes what QFile still buffers; the file is read back by name below and could
    // otherwise look short.
    File.close();
    EXPECT_EQ(Result.Outcome, TOutcome::Completed);
    EXPECT_EQ(Result.StatusCode, 200);
    EXPECT_EQ(Result.Bytes, Body.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two 5 MiB arrays.
    EXPECT_TRUE(ReadTestFile(File.fileName()) == Body);
    // The body stays out of the client's memory.
    EXPECT_TRUE(Client.ResponseBytes().isEmpty());
    // Must be fatal: Calls.back() below is undefined on an empty vector.
    ASSERT_FALSE(Calls.empty());
    for (size_t I = 1; I < Calls.size(); ++I) EXPECT_GE(Calls[I].first, Calls[I - 1].first);
    const qint64 LastTotal = Calls.back().second;
    // A chunked answer announces no length, so the total is reported as -1; the other pass reports
    // 5242880.
    EXPECT_EQ(LastTotal, Chunked ? -1 : Body.size());
  }
}

TEST_F(HttpDownload, ProgressAnsweringFalseAbortsTheTransfer) {
  const QByteArray Body = PatternBytes(5 * MiB);
  // Paced, so that the answer comes while most of the body is still to come.
  Server.SetRoute("/f.zip", {200, Body, false, 8 * MiB});
  QBuffer Sink;
  Sink.open(QIODevice::WriteOnly);
  TKTVHTTP Client;
  qint64 LastSeen = 0;
  // LastSeen is stored before the answer is given, so it ends as the count that caused the abort:
  // 1048575 would continue, 1048576 stops.
  const auto Result = Client.Download(Server.URL("/f.zip"), Sink, [&LastSeen](qint64 ANow, qint64) {
    LastSeen = ANow;
    return ANow < MiB;
  });
  EXPECT_EQ(Result.Outcome, TOutcome::Aborted);
  EXPECT_GE(LastSeen, MiB);
  EXPECT_LT(Sink.size(), Body.size());
  // After an abort, Bytes still counts the part already written to the sink.
  EXPECT_EQ(Result.Bytes, Sink.size());
  // The client is usable again afterwards.
  Server.SetRoute("/small", {200, "abc", false, 0});
  QBuffer Again;
  Again.open(QIODevice::WriteOnly);
  EXPECT_EQ(Client.Download(Server.URL("/small"), Again).Outcome, TOutcome::Completed);
  EXPECT_EQ(Again.data(), QByteArray("abc"));
}

TEST_F(HttpDownload, OtherStatusesAndFailuresWriteNothing) {
  // The body is not empty on purpose: an empty sink then shows that the error page was held back.
  Server.SetRoute("/gone", {410, "error page", false, 0});
  struct TCase {
    const char* Name;
    QString URL;
    TOutcome Outcome;
    int Status;
  };
  const TCase Cases[] = {
      {"no route", Server.URL("/missing.zip"), TOutcome::Status, 404},
      {"410 with a body", Server.URL("/gone"), TOutcome::Status, 410},
      // Same address rules as every request: plain http only to loopback.
      {"plain http elsewhere", QStringLiteral("http://example.com/f.zip"), TOutcome::Failed, 0},
      {"reserved name", QStringLiteral("https://remotesupport.varnok.invalid/f.zip"), TOutcome::Failed, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    QBuffer Sink;
    Sink.open(QIODevice::WriteOnly);
    TKTVHTTP Client;
    const auto Result = Client.Download(C.URL, Sink);
    EXPECT_EQ(Result.Outcome, C.Outcome);
    // Status 0 goes with Failed, where no HTTP answer was received.
    EXPECT_EQ(Result.StatusCode, C.Status);
    EXPECT_EQ(Sink.size(), 0);
  }
}

TEST_F(HttpDownload, HeadReadsTheLengthOrMinusOne) {
  Server.SetRoute("/len.zip", {200, PatternBytes(123457), false, 0});
  Server.SetRoute("/chunked.zip", {200, PatternBytes(5000), true, 0});
  TKTVHTTP Client;
  const auto WithLength = Client.Head(Server.URL("/len.zip"));
  EXPECT_TRUE(WithLength.Ok);
  EXPECT_EQ(WithLength.StatusCode, 200);
  EXPECT_EQ(WithLength.ContentLength, 123457);
  const auto Without = Client.Head(Server.URL("/chunked.zip"));
  EXPECT_TRUE(Without.Ok);
  // An unknown length is no failure: Ok stays true.
  EXPECT_EQ(Without.ContentLength, -1);
  const auto Missing = Client.Head(Server.URL("/nothing"));
  EXPECT_EQ(Missing.StatusCode, 404);
  const auto Refused = Client.Head(QStringLiteral("http://example.com/f.zip"));
  EXPECT_FALSE(Refused.Ok);
  // A refused request gives -1 as well, so only Ok tells it apart from a chunked answer.
  EXPECT_EQ(Refused.ContentLength, -1);
  // HEAD asks for no body: the server saw HEAD, never a GET.
  EXPECT_EQ(Server.Count("HEAD", "/len.zip"), 1);
  EXPECT_EQ(Server.Count("GET", "/len.zip"), 0);
}

}  // namespace
