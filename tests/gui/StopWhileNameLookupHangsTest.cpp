// The result stream's name lookup hangs (an office whose router is up while
// the internet is down): the machine's sleep and the window's close each
// stop the stream without holding the window thread, and after the close the
// process ends within its bound, with the backup and the settings written.
//
// Run in a child process with the stalled lookup preloaded: getaddrinfo for
// the data server's name does not come back for 10 s, so the program's own
// HTTP path (libcurl and its resolver) meets the stall where a real one
// bites. The child is the program as its main routine runs it: the data
// module and the signed-in window, the event loop until the window has
// closed, then the window and the data module go and the process ends as
// the program's does.

#include "core/KTV.Defines.Searches.KFZ.h"
#include "core/KTV.Paths.h"
#include "core/KTV.PlatformServices.h"
#include "engine/KTV.Data.Handling.h"
#include "main/main.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Database.Base.h"
#include "MainWindowTestSupport.h"
#include "StalledLookup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The window thread's longest pause: a 5 ms timer of its event loop, which
// only the window thread can serve. A pause counts the wall-clock time
// between two ticks less the time the thread waited for a processor (the
// scheduler's run-queue time of the thread): what a loaded machine gives to
// others is not the program's, while a thread that blocks (a lock, a wait
// for another thread, a system call) counts in full.
class TWindowThreadProbe {
public:
  TWindowThreadProbe() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    Reset();
    FTimer.start(5);
  }
  void Reset() {
    FClock.start();
    FLast = 0;
    FLastQueued = RunQueueNs();
    FMax = 0;
  }
  qint64 MaxGapMs() {
    Tick();
    return FMax / 1000000;
  }

private:
  // Nanoseconds the calling thread has waited for a processor (0 when the
  // kernel does not say).
  static qint64 RunQueueNs() {
    QFile Stat(u"/proc/thread-self/schedstat"_s);
    if (!Stat.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> Fields = Stat.readAll().simplified().split(' ');
    return Fields.size() >= 2 ? Fields[1].toLongLong() : 0;
  }
  void Tick() {
    const qint64 Now = FClock.nsecsElapsed();
    const qint64 Queued = RunQueueNs();
    FMax = std::max(FMax, (Now - FLast) - std::max<qint64>(0, Queued - FLastQueued));
    FLast = Now;
    FLastQueued = Queued;
  }

  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = 0;
  qint64 FLastQueued = 0;
  qint64 FMax = 0;
};

qint64 MonotonicMs() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return qint64(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

// The window thread's bound, as the issue of the stalled stream sets it.
constexpr qint64 GapBoundMs = 200;
// From the close request to the end of the process: the close sequence's own
// waits (500 ms twice, the account server's answer at most 2 s) and the data
// module's end; a close that waited for the lookup would take its 10 s.
constexpr qint64 ProcessEndBoundMs = 6000;

const char* const StampVariable = "VARNOK_TEST_CLOSE_STAMP";

class StopWhileNameLookupHangs : public TMainWindowTest {
public:
  // The child's whole run; ends the process.
  [[noreturn]] void RunTheProgramAndClose() {
    // Should anything hang for good, the child ends with another code.
    std::thread([] {
      std::this_thread::sleep_for(120s);
      std::_Exit(4);
    }).detach();
    const auto Fail = [](int ACode, const char* AWhat) {
      std::fprintf(stderr, "failed: %s\n", AWhat);
      std::fflush(stderr);
      std::_Exit(ACode);
    };
    // The data server under the stalled name (https: not a loopback host).
    WriteTestFile(TServerDataHandling::ServerIniFileName(), "[serverdata]\nserver=data.lookup-stalls.test\n");
    auto Events = std::make_shared<TFakeSystemEvents>();
    TPlatformServices::SetSystemEvents(Events);
    Make();
    ShowSignedIn();
    if (HasFatalFailure()) Fail(10, "the window did not show");
    // One active car search, so the car thread asks the server.
    TKFZSearchEntry Search;
    Search.IsActive = true;
    Search.CarLabel = u"Alle"_s;
    Search.Model = u"Alle"_s;
    int ID = 0;
    if (!DM().DBHandling()->AddSearchEntry(Search, ID)) Fail(11, "no search");
    TDataHandlingAll& Stream = *DM().DataHandling();
    Stream.UpdateSearchEntries(smAll);
    DM().StartStream(smAll);
    if (!ServeEventsUntil([] { return TStalledLookup::LookupsBegun() >= 1; }, 30000))
      Fail(5, "the stalled lookup did not begin (is the preload in place?)");
    ServeEventsUntil([] { return false; }, 300);

    // The machine goes to sleep while the lookup hangs.
    TWindowThreadProbe Probe;
    Events->Sleep();
    if (!ServeEventsUntil([&] { return !Stream.IsRunning(); }, 30000)) Fail(12, "the sleep did not stop the stream");
    ServeEventsUntil([] { return false; }, 500);
    const qint64 SleepGap = Probe.MaxGapMs();

    // It wakes up; the new car thread's lookup hangs again.
    Events->WakeUp();
    if (!ServeEventsUntil([&] { return TStalledLookup::LookupsBegun() >= 2; }, 30000))
      Fail(13, "no lookup after the wake-up");
    ServeEventsUntil([] { return false; }, 300);

    // The dealer closes the window and answers Yes; the event loop ends
    // once the window has closed, as in the program.
    QFile Stamp(QString::fromLocal8Bit(qgetenv(StampVariable)));
    if (!Stamp.open(QIODevice::WriteOnly) || Stamp.write(QByteArray::number(MonotonicMs())) <= 0) Fail(14, "stamp");
    Stamp.close();
    Dialogs.QueueAnswer(TDialogButton::Yes);
    Probe.Reset();
    QTimer::singleShot(0, &W(), [this] { W().close(); });
    QCoreApplication::exec();
    const qint64 CloseGap = Probe.MaxGapMs();

    // The main routine's end: the window, then the data module.
    FWindow.reset();
    Destroy();
    // Nothing that the database or the settings hold was lost on the way:
    // the close made its backup and wrote the settings.
    const bool BackedUp = !QDir(GetKTVBackupDirPath()).entryList(QDir::Files).isEmpty();
    const bool Saved = ReadConfig()->LastBackup != 0;
    std::fprintf(stderr, "sleep: longest gap %lld ms; close: longest gap %lld ms; backup %d; settings %d\n",
                 static_cast<long long>(SleepGap), static_cast<long long>(CloseGap), int(BackedUp), int(Saved));
    std::fflush(stderr);
    EndProgramProcess(SleepGap < GapBoundMs && CloseGap < GapBoundMs && BackedUp && Saved ? 0 : 3);
  }
};

// Runs the program in a child with the lookups of the data server's name
// stalled AStallMs, closes it, and gives the time from the close request to
// the end of the process (-1 when the child did not reach the close). The
// child's own checks: the window thread's gaps, the backup, the settings.
qint64 CloseWithTheLookupStalled(StopWhileNameLookupHangs& ATest, int AStallMs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TStalledLookup Stalled(u"data.lookup-stalls.test"_s, AStallMs);
  // The child inherits the stamp's name (it runs the test's body again).
  if (!qEnvironmentVariableIsSet(StampVariable))
    qputenv(StampVariable, (QDir::tempPath() + u"/varnok-close-stamp-%1"_s.arg(QCoreApplication::applicationPid()))
                               .toLocal8Bit());
  const QString StampFile = QString::fromLocal8Bit(qgetenv(StampVariable));
  QFile::remove(StampFile);
  EXPECT_EXIT(ATest.RunTheProgramAndClose(), ::testing::ExitedWithCode(0),
              "sleep: longest gap [0-9]+ ms; close: longest gap [0-9]+ ms; backup 1; settings 1");
  // The child has ended: reaped by the death test.
  const qint64 Ended = MonotonicMs();
  const QByteArray Stamp = ReadTestFile(StampFile);
  QFile::remove(StampFile);
  qunsetenv(StampVariable);
  if (Stamp.isEmpty()) return -1;
  const qint64 Took = Ended - Stamp.toLongLong();
  std::printf("the process ended %lld ms after the close request\n", static_cast<long long>(Took));
  return Took;
}

// The program's bound for its end. Wall-clock time that includes the close's
// own work, so it means something in the optimised build only: labelled
// "budget", which the sanitizer run leaves out.
TEST_F(StopWhileNameLookupHangs, SleepAndCloseLeaveTheWindowFreeAndTheProcessEndsInItsBound) {
  const qint64 Took = CloseWithTheLookupStalled(*this, 10000);
  ASSERT_GE(Took, 0) << "the child did not reach the close";
  // The bound is the subject; see ProcessEndBoundMs.
  EXPECT_LT(Took, ProcessEndBoundMs);
}

// The same, whatever the build and the machine's speed: a lookup that does
// not come back for a minute. A close that waited for it would end no sooner
// than the minute is over (the lookup began a moment before the close); one
// that leaves it ends within the program's few seconds, many times less than
// half of it even instrumented on a busy machine.
TEST_F(StopWhileNameLookupHangs, SleepAndCloseNeverWaitForALookupThatDoesNotComeBack) {
  constexpr int StallMs = 60000;
  const qint64 Took = CloseWithTheLookupStalled(*this, StallMs);
  ASSERT_GE(Took, 0) << "the child did not reach the close";
  EXPECT_LT(Took, StallMs / 2);
}

}  // namespace
