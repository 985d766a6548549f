// The log writer: a full pipe on standard error never holds the thread that
// logs, lines dropped meanwhile are counted and said, and word-for-word
// repeats of a warning are written once and then counted per interval.

#include "core/CodeSiteLogging.h"
#include "core/KTV.Log.Writer.h"

#include "../app/BlockedTime.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The longest time between two marks on the calling thread, less what it
// waited for a processor: a loaded machine does not lengthen it, a thread
// that hangs in a write does.
class TGapWatch : private TThreadTimes {
public:
  TGapWatch() : FLast(FStart) {}
  void Mark() {
    const TReading Now = Read();
    LongestMs = std::max(LongestMs, Span(FLast, Now, false));
    FLast = Now;
  }
  qint64 LongestMs = 0;

private:
  TReading FLast;
};

// Standard error on a pipe of the test's own for the life of the object; the
// read end is the test's.
class TStderrOnPipe {
public:
  TStderrOnPipe() {
    int Fds[2] = {-1, -1};
    Ok = ::pipe2(Fds, O_CLOEXEC) == 0;
    if (!Ok) return;
    ReadFd = Fds[0];
    FSaved = ::dup(2);
    Ok = FSaved >= 0 && ::dup2(Fds[1], 2) == 2;
    ::close(Fds[1]);
  }
  ~TStderrOnPipe() {
    if (FSaved >= 0) {
      ::dup2(FSaved, 2);
      ::close(FSaved);
    }
    if (ReadFd >= 0) ::close(ReadFd);
  }
  bool Ok = false;
  int ReadFd = -1;

private:
  int FSaved = -1;
};

TEST(LogPipeFull, TenThousandWarningsNeverHoldTheWindowThreadAndTheDropsAreSaid) {
  TStderrOnPipe Stderr;
  ASSERT_TRUE(Stderr.Ok);
  InstallLogWriter();

  // Nobody reads the pipe until the warnings are logged; should logging hang
  // in a write, the pipe is read after 20 s all the same (the gap shows it).
  std::mutex Lock;
  std::condition_variable Cv;
  bool Logged = false;
  std::string Read;
  std::thread Reader([&] {
    {
      std::unique_lock<std::mutex> Guard(Lock);
      Cv.wait_for(Guard, std::chrono::seconds(20), [&] { return Logged; });
    }
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char Buffer[65536];
    while (std::chrono::steady_clock::now() < Deadline) {
      pollfd P{Stderr.ReadFd, POLLIN, 0};
      if (::poll(&P, 1, 100) <= 0) {
        // Quiet: done once the note came.
        if (Read.find("dropped") != std::string::npos) break;
        continue;
      }
      const ssize_t N = ::read(Stderr.ReadFd, Buffer, sizeof Buffer);
      if (N <= 0) break;
      Read.append(Buffer, std::size_t(N));
    }
  });

  const QString Filler(120, QLatin1Char('x'));
  TGapWatch Gaps;
  for (int I = 0; I < 10000; ++I) {
    CodeSite.SendError(QStringLiteral("Warning %1 %2").arg(I).arg(Filler));
    Gaps.Mark();
  }
  {
    std::lock_guard<std::mutex> Guard(Lock);
    Logged = true;
  }
  Cv.notify_all();
  Reader.join();
  UninstallLogWriter(2000);

  EXPECT_LT(Gaps.LongestMs, 100) << "the thread that logs waited for the pipe";

  // Every warning was written or counted in the note, the first ones first.
  const QStringList Lines = QString::fromLocal8Bit(Read.data(), qsizetype(Read.size())).split(QLatin1Char('\n'));
  int Warnings = 0;
  qint64 Dropped = -1;
  static const QRegularExpression Note(QStringLiteral("^varnok: (\\d+) log lines were dropped"));
  for (const QString& L : Lines) {
    if (L.contains(QLatin1String("Warning "))) ++Warnings;
    if (const QRegularExpressionMatch M = Note.match(L); M.hasMatch()) Dropped = M.captured(1).toLongLong();
  }
  ASSERT_FALSE(Lines.isEmpty());
  EXPECT_TRUE(Lines.first().contains(QLatin1String("Warning 0 "))) << Lines.first().toStdString();
  ASSERT_GT(Dropped, 0) << "no line says how many were dropped";
  EXPECT_GT(Warnings, 0);
  EXPECT_EQ(Warnings + Dropped, 10000);
}

// --- repeats on a clock of the test's own ------------------------------------

struct TEvent {
  qint64 AtMs;
  // A line to log; empty: the writer's tick.
  const char* Line;
  bool Repeatable = true;
};

struct TRepeatCase {
  const char* Name;
  std::vector<TEvent> Events;
  std::vector<std::string> Expected;
};

// The file so far; the writer appends meanwhile (O_APPEND), untouched by
// where this reads.
std::string ReadAll(int AFd) {
  std::string Result;
  char Buffer[4096];
  for (ssize_t N; (N = ::pread(AFd, Buffer, sizeof Buffer, off_t(Result.size()))) > 0;)
    Result.append(Buffer, std::size_t(N));
  return Result;
}

TEST(LogRepeats, TheFirstIsWrittenThenACountPerInterval) {
  const std::vector<TRepeatCase> Cases = {
      {"repeats within the minute: one count when it is over",
       {{0, "W: down"}, {10000, "W: down"}, {20000, "W: down"}, {59999, "W: down"}, {59999, ""}, {60000, ""}},
       {"W: down", "W: down [repeated 3 times in 60 s]"}},
      {"after the count a repeat is written again and starts a new minute",
       {{0, "W: down"}, {1000, "W: down"}, {60000, ""}, {61000, "W: down"}, {62000, "W: down"}, {121000, ""}},
       {"W: down", "W: down [repeated 1 time in 60 s]", "W: down", "W: down [repeated 1 time in 60 s]"}},
      {"a minute without repeats gives no count",
       {{0, "W: once"}, {60000, ""}, {70000, "W: once"}},
       {"W: once", "W: once"}},
      {"a repeat after the minute before the tick: count, then the line",
       {{0, "W: down"}, {5000, "W: down"}, {5000, "W: down"}, {60000, "W: down"}},
       {"W: down", "W: down [repeated 2 times in 60 s]", "W: down"}},
      {"different lines are counted apart",
       {{0, "W: a"}, {1, "W: b"}, {2, "W: a"}, {3, "W: a"}, {4, "W: b"}, {60001, ""}},
       {"W: a", "W: b", "W: a [repeated 2 times in 60 s]", "W: b [repeated 1 time in 60 s]"}},
      {"debug and info lines are all written",
       {{0, "D: x", false}, {1, "D: x", false}, {2, "D: x", false}},
       {"D: x", "D: x", "D: x"}},
  };
  for (const TRepeatCase& C : Cases) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const int Fd = ::open(QFile::encodeName(Dir.filePath(QStringLiteral("log"))).constData(),
                          O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(Fd, 0);
    std::atomic<qint64> Now{1000000};
    {
      TLogWriter::TOptions Options;
      Options.Fd = Fd;
      Options.ClockMs = [&Now] { return Now.load(); };
      // The test ticks; the writer's thread does not in the meantime.
      Options.TickMs = 24 * 3600 * 1000;
      TLogWriter Writer(Options);
      for (const TEvent& E : C.Events) {
        Now = 1000000 + E.AtMs;
        if (*E.Line) Writer.Write(E.Line, E.Repeatable);
        else Writer.Tick();
      }
      ASSERT_TRUE(Writer.Flush(5000)) << C.Name;
    }
    std::vector<std::string> Got;
    const std::string Text = ReadAll(Fd);
    ::close(Fd);
    for (size_t From = 0; From < Text.size();) {
      const size_t End = Text.find('\n', From);
      Got.push_back(Text.substr(From, End - From));
      From = End == std::string::npos ? Text.size() : End + 1;
    }
    EXPECT_EQ(Got, C.Expected) << C.Name;
  }
}

// Through the program's handler: the line as Qt writes it (category and
// text), a warning repeated at once is held back, and the count comes when
// the interval is over.
TEST(LogRepeats, TheProgramsHandlerWritesQtsFormAndHoldsBackRepeats) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const int Fd =
      ::open(QFile::encodeName(Dir.filePath(QStringLiteral("log"))).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(Fd, 0);
  std::atomic<qint64> Now{5000};
  TLogWriter::TOptions Options;
  Options.Fd = Fd;
  Options.ClockMs = [&Now] { return Now.load(); };
  Options.TickMs = 20;
  InstallLogWriter(Options);
  for (int I = 0; I < 50; ++I) CodeSite.SendError(QStringLiteral("Notifications: not shown: no reply"));
  qWarning("plain %d", 7);
  qInfo("info lines are not counted");
  qInfo("info lines are not counted");
  Now = 5000 + 60000;
  // The writer's own thread notices the interval's end.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string Text;
  while (std::chrono::steady_clock::now() < Deadline) {
    ASSERT_TRUE(FlushLogWriter(5000));
    Text = ReadAll(Fd);
    if (Text.find("repeated") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  UninstallLogWriter(2000);
  ::close(Fd);
  const QString Log = QString::fromLocal8Bit(Text.data(), qsizetype(Text.size()));
  EXPECT_EQ(Log.count(QLatin1String("Notifications: not shown: no reply")), 2) << Log.toStdString();
  EXPECT_TRUE(Log.startsWith(QLatin1String("varnok.core: Notifications: not shown: no reply (LogWriterTest.cpp:")))
      << Log.toStdString();
  EXPECT_TRUE(Log.contains(QLatin1String("[repeated 49 times in 60 s]"))) << Log.toStdString();
  EXPECT_TRUE(Log.contains(QLatin1String("\nplain 7\n"))) << Log.toStdString();
  EXPECT_EQ(Log.count(QLatin1String("info lines are not counted")), 2) << Log.toStdString();
}

}  // namespace
