// The sound pool keeps the window thread free of the media back end: a call
// into the back end that never returns (as GStreamer's deadlocks do) costs
// the window nothing, its sound thread is given up after the limit, the next
// sound plays on a new thread, and closing waits for no more than its bound.

#include "platform/KTV.Platform.Sound.h"
#include "core/KTV.PlatformServices.h"
#include "Heartbeat.h"
#include "TestSupport.h"
#include "WarningCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using S = QString;
using namespace std::chrono_literals;

enum class TCall { Make, SetSource, Play, Stop, Delete };

// Threads by a number of their own (a thread id is used again once its
// thread has ended), and which of them have ended.
std::atomic<int> GThreads{0};
std::mutex GEndedLock;
std::set<int> GEnded;

// The calling thread's number; its end is noted.
int ThisThread() {
  struct TProbe {
    const int Number = ++GThreads;
    ~TProbe() {
      std::lock_guard<std::mutex> Guard(GEndedLock);
      GEnded.insert(Number);
    }
  };
  thread_local TProbe Probe;
  return Probe.Number;
}

bool HasEnded(int AThread) {
  std::lock_guard<std::mutex> Guard(GEndedLock);
  return GEnded.count(AThread) > 0;
}

// A media back end that records every call (which sound, which file, which
// thread) and lets one call of one file hang until the test releases it. A
// stop reports the stopped sound from inside the call, as Qt's player does.
class TStandInBackEnd final : public ISoundBackEnd {
public:
  struct TRecord {
    int Sound;
    TCall Call;
    QString File;
    int Thread;
  };

  void HangIn(TCall ACall, const QString& AFileName) {
    std::lock_guard<std::mutex> Guard(FLock);
    FHangCall = ACall;
    FHangFile = AFileName;
  }
  // The hanging call (and any later one that would hang) returns.
  void Release() {
    std::lock_guard<std::mutex> Guard(FLock);
    FReleased = true;
    FChanged.notify_all();
  }
  bool IsHanging() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FHanging;
  }
  int HungThread() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FHungThread;
  }
  // The thread object of the thread that hangs.
  QThread* HungQThread() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FHungQThread;
  }
  std::vector<TRecord> Records() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FRecords;
  }
  // The records of ACall for AFileName.
  std::vector<TRecord> Calls(TCall ACall, const QString& AFileName) const {
    std::vector<TRecord> Result;
    for (const TRecord& R : Records())
      if (R.Call == ACall && R.File == AFileName) Result.push_back(R);
    return Result;
  }

  std::unique_ptr<ISound> NewSound(std::function<void()> AOnOver) override {
    int Id = 0;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      Id = ++FSounds;
    }
    Record(Id, TCall::Make, QString());
    return std::make_unique<TSound>(*this, Id, std::move(AOnOver));
  }

private:
  class TSound final : public ISound {
  public:
    TSound(TStandInBackEnd& AOwner, int AId, std::function<void()> AOnOver)
        : FOwner(AOwner), FId(AId), FOnOver(std::move(AOnOver)) {}
    ~TSound() override { FOwner.Record(FId, TCall::Delete, FFile); }
    void SetSource(const QString& AFileName) override {
      FFile = AFileName;
      FOwner.Record(FId, TCall::SetSource, FFile);
    }
    void Play() override {
      FOwner.Record(FId, TCall::Play, FFile);
      FPlaying = true;
    }
    void Stop() override {
      FOwner.Record(FId, TCall::Stop, FFile);
      if (!FPlaying) return;
      FPlaying = false;
      FOnOver();
    }
    bool IsPlaying() const override { return FPlaying; }

  private:
    TStandInBackEnd& FOwner;
    int FId;
    std::function<void()> FOnOver;
    QString FFile;
    bool FPlaying = false;
  };

  // Records the call, then hangs when it is the one to hang.
  void Record(int ASound, TCall ACall, const QString& AFileName) {
    const int Thread = ThisThread();
    std::unique_lock<std::mutex> Guard(FLock);
    FRecords.push_back({ASound, ACall, AFileName, Thread});
    if (FReleased || ACall != FHangCall || AFileName != FHangFile || FHangFile.isEmpty()) return;
    FHanging = true;
    FHungThread = Thread;
    FHungQThread = QThread::currentThread();
    FChanged.wait(Guard, [this] { return FReleased; });
    FHanging = false;
  }

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<TRecord> FRecords;
  int FSounds = 0;
  TCall FHangCall = TCall::Make;
  QString FHangFile;
  bool FReleased = false;
  bool FHanging = false;
  int FHungThread = 0;
  QThread* FHungQThread = nullptr;
};

// A give-up limit that keeps the tests short; the default is 20 s.
constexpr int TestGiveUpMS = 400;
// Time a loaded machine may take beyond a bound of the pool's own.
constexpr qint64 MarginMS = 1000;

class SoundKeepsTheWindowFree : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    FBackEnd = std::make_shared<TStandInBackEnd>();
    // Should the window thread itself ever hang in a call of the back end,
    // this releases it after a while, so that the test fails instead of
    // hanging (the window thread then served no event for that long).
    FLastTick.store(NowMS());
    FBeat.OnTick = [this](qint64) { FLastTick.store(NowMS()); };
    FRescuer = std::thread([this] {
      while (!FDone.load()) {
        std::this_thread::sleep_for(50ms);
        if (FWatch.load() && NowMS() - FLastTick.load() > 5000 && !FStuck.exchange(true)) FBackEnd->Release();
      }
    });
  }
  void TearDown() override {
    // A thread given up comes back once its call returns, and ends.
    FBackEnd->Release();
    FDone.store(true);
    FRescuer.join();
    EXPECT_FALSE(FStuck.load()) << "the window thread served no event for seconds";
    TTempHomeTest::TearDown();
  }

  static qint64 NowMS() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  TSoundPoolOptions Options(int AGiveUpMS = TestGiveUpMS) const {
    TSoundPoolOptions Result;
    Result.BackEnd = FBackEnd;
    Result.GiveUpMS = AGiveUpMS;
    return Result;
  }

  // Files that exist (the stand-in does not read them), full paths in the order given.
  QStringList Sounds(const QStringList& ANames) {
    QStringList Files;
    for (const S& Name : ANames) {
      Files << HomePath(Name + S(".wav"));
      WriteTestFile(Files.last(), "RIFF");
    }
    return Files;
  }

  static int GiveUpLines(const TWarningCapture& ALog) {
    int Count = 0;
    for (const S& Line : ALog.Taken())
      if (Line.contains(S("sound thread")) && Line.contains(S("given up"))) ++Count;
    return Count;
  }

  // After a hang: the pool gives the hung thread up within its limit, the
  // next sound plays on a new thread, the window thread kept serving its
  // events throughout, one line tells, and the pool goes at once.
  void ExpectTheNextSoundOnANewThread(std::unique_ptr<TMediaSoundPlayer> APool, const TWarningCapture& ALog,
                                      const QString& ANext, int AStartedBefore) {
    ASSERT_TRUE(ServeEventsUntil([&] { return FBackEnd->IsHanging(); }));
    const int Hung = FBackEnd->HungThread();
    ASSERT_TRUE(ServeEventsUntil([&] { return APool->GivenUpCount() == 1; }, 10000));
    EXPECT_TRUE(FBackEnd->IsHanging()) << "given up while the call still hangs";
    EXPECT_EQ(APool->PlayingFiles(), QStringList());
    EXPECT_EQ(APool->PlayerCount(), 0);

    APool->Play(ANext);
    ASSERT_TRUE(ServeEventsUntil([&] { return APool->StartedCount() == AStartedBefore + 1; }));
    const auto NextPlays = FBackEnd->Calls(TCall::Play, ANext);
    ASSERT_EQ(NextPlays.size(), 1u);
    EXPECT_NE(NextPlays[0].Thread, Hung) << "the next sound waited for the hung thread";
    EXPECT_EQ(APool->PlayingFiles(), QStringList{ANext});
    EXPECT_EQ(APool->GivenUpCount(), 1);
    for (const auto& R : FBackEnd->Records())
      EXPECT_NE(R.Thread, ThisThread()) << "a media call on the window thread";
    EXPECT_EQ(GiveUpLines(ALog), 1) << ALog.Taken().join(S("\n")).toStdString();

    // The new thread closes at once; the one given up is not waited for.
    QElapsedTimer Timer;
    Timer.start();
    APool.reset();
    EXPECT_LT(Timer.elapsed(), TSoundPoolOptions::DefaultCloseWaitMS + MarginMS);
    EXPECT_TRUE(FBackEnd->IsHanging());
    EXPECT_EQ(FBackEnd->Calls(TCall::Delete, ANext).size(), 1u) << "the new thread's sound was not released";
    EXPECT_LT(FBeat.MaxGap, 100) << "the window thread was held";
    EXPECT_GT(FBeat.Ticks, 0);

    // The call returns at last: the thread given up ends by itself.
    FBackEnd->Release();
    EXPECT_TRUE(ServeEventsUntil([&] { return HasEnded(Hung); }));
    EXPECT_EQ(GiveUpLines(ALog), 1);
  }

  // Off while the window thread waits on purpose (for a death test's child).
  void Watch(bool AOn) {
    FLastTick.store(NowMS());
    FWatch.store(AOn);
  }

  std::shared_ptr<TStandInBackEnd> FBackEnd;
  THeartbeat FBeat;

private:
  std::atomic<qint64> FLastTick{0};
  std::atomic<bool> FDone{false};
  std::atomic<bool> FStuck{false};
  std::atomic<bool> FWatch{true};
  std::thread FRescuer;
};

TEST_F(SoundKeepsTheWindowFree, AStartThatNeverReturns) {
  const QStringList Files = Sounds({S("first"), S("hang"), S("queued"), S("next")});
  FBackEnd->HangIn(TCall::SetSource, Files[1]);
  TWarningCapture Log;
  auto Pool = std::make_unique<TMediaSoundPlayer>(Options());
  Pool->Play(Files[0]);
  ASSERT_TRUE(ServeEventsUntil([&] { return Pool->StartedCount() == 1; }));
  Pool->Play(Files[1]);
  ASSERT_TRUE(ServeEventsUntil([&] { return FBackEnd->IsHanging(); }));
  Pool->Play(Files[2]);  // queued behind the call that hangs
  ExpectTheNextSoundOnANewThread(std::move(Pool), Log, Files[3], 1);
  // The thread given up started nothing after its hang.
  EXPECT_TRUE(FBackEnd->Calls(TCall::Play, Files[1]).empty());
  EXPECT_TRUE(FBackEnd->Calls(TCall::SetSource, Files[2]).empty());
  EXPECT_TRUE(FBackEnd->Calls(TCall::Play, Files[2]).empty());
}

TEST_F(SoundKeepsTheWindowFree, AStopThatNeverReturns) {
  const QStringList Files = Sounds({S("s1"), S("s2"), S("s3"), S("s4"), S("s5"), S("next")});
  FBackEnd->HangIn(TCall::Stop, Files[0]);
  TWarningCapture Log;
  auto Pool = std::make_unique<TMediaSoundPlayer>(Options());
  for (int I = 0; I < 4; ++I) Pool->Play(Files[I]);
  ASSERT_TRUE(ServeEventsUntil([&] { return Pool->StartedCount() == 4; }));
  EXPECT_EQ(Pool->PlayingFiles(), Files.mid(0, 4));
  Pool->Play(Files[4]);  // stops the oldest sound, and that stop hangs
  ExpectTheNextSoundOnANewThread(std::move(Pool), Log, Files[5], 4);
  EXPECT_EQ(FBackEnd->Calls(TCall::Stop, Files[0]).size(), 1u);
  EXPECT_TRUE(FBackEnd->Calls(TCall::Play, Files[4]).empty());
}

// The pool goes while a call hangs that is not yet given up: it waits for
// the sound thread no longer than its close bound, and leaves it behind.
TEST_F(SoundKeepsTheWindowFree, ClosingWaitsForAHungThreadNoLongerThanItsBound) {
  const QStringList Files = Sounds({S("first"), S("hang")});
  FBackEnd->HangIn(TCall::SetSource, Files[1]);
  TWarningCapture Log;
  auto Pool = std::make_unique<TMediaSoundPlayer>(Options(TSoundPoolOptions::DefaultGiveUpMS));
  Pool->Play(Files[0]);
  Pool->Play(Files[1]);
  ASSERT_TRUE(ServeEventsUntil([&] { return FBackEnd->IsHanging(); }));
  const int Hung = FBackEnd->HungThread();
  QElapsedTimer Timer;
  Timer.start();
  Pool.reset();
  const qint64 Took = Timer.elapsed();
  std::printf("closing took %lld ms\n", static_cast<long long>(Took));
  EXPECT_LT(Took, TSoundPoolOptions::DefaultCloseWaitMS + MarginMS);
  EXPECT_EQ(GiveUpLines(Log), 1) << Log.Taken().join(S("\n")).toStdString();
  EXPECT_TRUE(FBackEnd->IsHanging());

  FBackEnd->Release();
  EXPECT_TRUE(ServeEventsUntil([&] { return HasEnded(Hung); }));
  EXPECT_TRUE(FBackEnd->Calls(TCall::Play, Files[1]).empty());
  // Once back, it released its sounds on its own thread.
  EXPECT_EQ(FBackEnd->Calls(TCall::Delete, Files[0]).size(), 1u);
  EXPECT_EQ(FBackEnd->Calls(TCall::Delete, Files[1]).size(), 1u);
}

// The program registers its pool for the whole run; when its event loop ends
// while a media call hangs, it is over within the close bound and the
// process ends normally, the hung thread still in its call.
TEST_F(SoundKeepsTheWindowFree, TheProgramClosesWhileAMediaCallHangs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QStringList Files = Sounds({S("hang")});
  // This thread waits for the child without serving events; the child's own
  // window thread is watched in the child.
  Watch(false);
  EXPECT_EXIT(
      {
        Watch(true);
        // Should anything hang for good, the process ends with another code.
        std::thread([] {
          std::this_thread::sleep_for(60s);
          _exit(4);
        }).detach();
        FBackEnd->HangIn(TCall::SetSource, Files[0]);
        TSoundPoolOptions Program;
        Program.BackEnd = FBackEnd;
        // As the program registers it: deleted on the window thread, and not
        // at all once the application object is gone.
        auto* const Pool = new TMediaSoundPlayer(Program);
        TPlatformServices::SetSoundPlayer(std::shared_ptr<TMediaSoundPlayer>(Pool, [](TMediaSoundPlayer* P) {
          if (QCoreApplication::instance()) P->deleteLater();
        }));
        TPlatformServices::SoundPlayer()->Play(Files[0]);
        if (!ServeEventsUntil([&] { return FBackEnd->IsHanging(); })) std::exit(5);
        QElapsedTimer Timer;
        Timer.start();
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        const qint64 Took = Timer.elapsed();
        std::fprintf(stderr, "the event loop ended %lld ms after the quit\n", static_cast<long long>(Took));
        // The end of the loop closed the pool, which gave the hung thread up.
        if (Pool->GivenUpCount() != 1) std::exit(6);
        std::exit(Took < TSoundPoolOptions::DefaultCloseWaitMS + MarginMS ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "the event loop ended [0-9]+ ms after the quit");
}

// The pool's places on the stand-in back end, which never hangs: the tests
// on the real back end (SoundPlayerTest.cpp) accept a library that hangs as
// one of its outcomes, so the pool's own logic is held here. A fifth sound
// stops only the oldest, and the oldest is the earliest started, not the
// first place.
TEST_F(SoundKeepsTheWindowFree, AFifthSoundStopsOnlyTheOldestOnTheStandIn) {
  const QStringList Files = Sounds({S("s1"), S("s2"), S("s3"), S("s4"), S("s5"), S("s6")});
  TMediaSoundPlayer Pool(Options());
  for (int I = 0; I < 4; ++I) Pool.Play(Files[I]);
  ASSERT_TRUE(ServeEventsUntil([&] { return Pool.StartedCount() == 4; }));
  EXPECT_EQ(Pool.PlayingFiles(), Files.mid(0, 4));
  EXPECT_EQ(Pool.PlayerCount(), TMediaSoundPlayer::MaxPlayers);
  EXPECT_EQ(Pool.CutOffCount(), 0);

  Pool.Play(Files[4]);
  ASSERT_TRUE(ServeEventsUntil([&] { return Pool.StartedCount() == 5; }));
  EXPECT_EQ(Pool.PlayingFiles(), Files.mid(1, 4));
  EXPECT_EQ(Pool.PlayerCount(), TMediaSoundPlayer::MaxPlayers);
  EXPECT_EQ(Pool.CutOffCount(), 1);
  EXPECT_EQ(FBackEnd->Calls(TCall::Stop, Files[0]).size(), 1u);

  Pool.Play(Files[5]);
  ASSERT_TRUE(ServeEventsUntil([&] { return Pool.StartedCount() == 6; }));
  EXPECT_EQ(Pool.PlayingFiles(), Files.mid(2, 4));
  EXPECT_EQ(Pool.CutOffCount(), 2);
  EXPECT_EQ(FBackEnd->Calls(TCall::Stop, Files[1]).size(), 1u);
  for (int I = 2; I < 6; ++I) EXPECT_TRUE(FBackEnd->Calls(TCall::Stop, Files[I]).empty()) << I;
  EXPECT_EQ(Pool.GivenUpCount(), 0);
}

// A hung call may return at any moment, also just while the pool gives its
// thread up: whenever it returns, the thread ends and its thread object is
// deleted. The race is made certain by returning the call from inside the
// give-up's own log line and letting the thread end there, before the pool
// goes on.
class SoundGiveUpRace : public SoundKeepsTheWindowFree {
protected:
  // While it lives, a give-up line releases the hung call and waits for
  // its thread to end before the line returns.
  class TReleaseInTheLine {
  public:
    TReleaseInTheLine(TStandInBackEnd& ABackEnd, int AHung) {
      std::lock_guard<std::mutex> Guard(Lock());
      Current() = this;
      FBackEnd = &ABackEnd;
      FHung = AHung;
      FPrevious = qInstallMessageHandler(&Handler);
    }
    ~TReleaseInTheLine() {
      qInstallMessageHandler(FPrevious);
      std::lock_guard<std::mutex> Guard(Lock());
      Current() = nullptr;
    }
    TReleaseInTheLine(const TReleaseInTheLine&) = delete;
    TReleaseInTheLine& operator=(const TReleaseInTheLine&) = delete;
    // Give-up lines that ended with the hung thread ended.
    std::atomic<int> EndedInTheLine{0};

  private:
    static std::mutex& Lock() {
      static std::mutex M;
      return M;
    }
    static TReleaseInTheLine*& Current() {
      static TReleaseInTheLine* C = nullptr;
      return C;
    }
    static void Handler(QtMsgType AType, const QMessageLogContext& AContext, const QString& AText) {
      TReleaseInTheLine* Self = nullptr;
      {
        std::lock_guard<std::mutex> Guard(Lock());
        Self = Current();
      }
      if (!Self) return;
      if (Self->FPrevious) Self->FPrevious(AType, AContext, AText);
      if (!AText.contains(S("sound thread")) || !AText.contains(S("given up"))) return;
      Self->FBackEnd->Release();
      const auto Until = std::chrono::steady_clock::now() + 10s;
      while (!HasEnded(Self->FHung) && std::chrono::steady_clock::now() < Until) std::this_thread::sleep_for(1ms);
      if (HasEnded(Self->FHung)) ++Self->EndedInTheLine;
    }
    TStandInBackEnd* FBackEnd = nullptr;
    int FHung = 0;
    QtMessageHandler FPrevious = nullptr;
  };
};

TEST_F(SoundGiveUpRace, TheThreadObjectGoesWheneverTheHungCallReturns) {
  enum class TWhen { InTheWatchdogsLine, InTheClosingLine, AfterTheGiveUp };
  const struct {
    const char* Name;
    TWhen When;
  } Cases[] = {
      {"the call returns while the watchdog gives the thread up", TWhen::InTheWatchdogsLine},
      {"the call returns while closing gives the thread up after its wait", TWhen::InTheClosingLine},
      {"the call returns after the thread was given up", TWhen::AfterTheGiveUp},
  };
  int Round = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const QStringList Files = Sounds({S("hang%1").arg(++Round)});
    auto BackEnd = std::make_shared<TStandInBackEnd>();
    BackEnd->HangIn(TCall::SetSource, Files[0]);
    TSoundPoolOptions Options;
    Options.BackEnd = BackEnd;
    // Closing gives the thread up after its wait, not the watchdog.
    Options.GiveUpMS = C.When == TWhen::InTheClosingLine ? TSoundPoolOptions::DefaultGiveUpMS : TestGiveUpMS;
    Options.CloseWaitMS = 300;
    auto Pool = std::make_unique<TMediaSoundPlayer>(Options);
    Pool->Play(Files[0]);
    ASSERT_TRUE(ServeEventsUntil([&] { return BackEnd->IsHanging(); }));
    const int Hung = BackEnd->HungThread();
    auto Gone = std::make_shared<std::atomic<bool>>(false);
    // The thread object lives on this thread and is deleted here, if at all.
    QObject::connect(BackEnd->HungQThread(), &QObject::destroyed, [Gone] { Gone->store(true); });

    {
      std::unique_ptr<TReleaseInTheLine> Release;
      if (C.When != TWhen::AfterTheGiveUp) Release = std::make_unique<TReleaseInTheLine>(*BackEnd, Hung);
      if (C.When == TWhen::InTheClosingLine) {
        Pool.reset();
      } else {
        ASSERT_TRUE(ServeEventsUntil([&] { return Pool->GivenUpCount() == 1; }));
      }
      if (Release) {
        EXPECT_EQ(Release->EndedInTheLine.load(), 1) << "the thread did not end inside the line";
      }
    }
    if (C.When == TWhen::AfterTheGiveUp) {
      BackEnd->Release();
      EXPECT_TRUE(ServeEventsUntil([&] { return HasEnded(Hung); }));
    }
    EXPECT_TRUE(ServeEventsUntil([&] { return Gone->load(); }, 5000)) << "the given-up thread's object was left behind";
    EXPECT_TRUE(HasEnded(Hung));
    Pool.reset();
    BackEnd->Release();
  }
}

}  // namespace
