#include "platform/KTV.Platform.Sound.h"
#include "core/KTV.PlatformServices.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using S = QString;

// A 440 Hz tone, 16-bit mono PCM at 8 kHz; 0.2 s unless told.
QByteArray ShortWave(int AMilliseconds = 200) {
  const int Rate = 8000;
  const int Samples = Rate * AMilliseconds / 1000;
  QByteArray Data;
  QDataStream Out(&Data, QIODevice::WriteOnly);
  Out.setByteOrder(QDataStream::LittleEndian);
  Out.writeRawData("RIFF", 4);
  Out << quint32(36 + Samples * 2);
  Out.writeRawData("WAVEfmt ", 8);
  Out << quint32(16) << quint16(1) << quint16(1) << quint32(Rate) << quint32(Rate * 2) << quint16(2) << quint16(16);
  Out.writeRawData("data", 4);
  Out << quint32(Samples * 2);
  for (int I = 0; I < Samples; ++I) Out << qint16(8000 * std::sin(2 * M_PI * 440 * I / Rate));
  return Data;
}

void ProcessEventsFor(int AMilliseconds, const std::function<bool()>& ADone = nullptr) {
  QElapsedTimer Timer;
  Timer.start();
  while (Timer.elapsed() < AMilliseconds && !(ADone && ADone())) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

class SoundPlayer : public TTempHomeTest {};

// Play only queues the sound to the player's event loop and returns: the
// bounds on its calls below catch a call that sets up or plays the sound
// itself, with room for a loaded machine.
constexpr int PlayReturnsWithinMS = 2000;

// The time a loaded machine may take to set up a media player.
constexpr int SetUpMS = 15000;

// Sounds long enough to be still playing when a test looks at them, on a
// machine where they play in real time as well as on one without an audio
// device, where they may never end on their own.
constexpr int LongSoundMS = 30000;

// The real media library may hang inside a call for good, now and then on a
// loaded machine: the pool then gives that sound thread up after
// GiveUpMS (its logic is tested on a stand-in back end, in
// SoundThreadTest.cpp), and the next sound plays on a new thread. Tests on
// the real back end take that as one of the library's outcomes:
// StartedOrGivenUp waits until APlayer has started ACount sounds, or until
// it gave a thread up. True when the sounds started. False when the pool
// gave a thread up, once it has checked that the next sound (a long tone in
// ANext) then plays, alone: the test has nothing more to check.
bool StartedOrGivenUp(TMediaSoundPlayer& APlayer, int ACount, const QString& ANext) {
  ProcessEventsFor(SetUpMS + TSoundPoolOptions::DefaultGiveUpMS,
                   [&] { return APlayer.StartedCount() >= ACount || APlayer.GivenUpCount() > 0; });
  if (APlayer.GivenUpCount() == 0) {
    EXPECT_EQ(APlayer.StartedCount(), ACount);
    return APlayer.StartedCount() == ACount;
  }
  std::printf("the media library hung in a call; the pool gave its thread up: the next sound must play\n");
  EXPECT_EQ(APlayer.GivenUpCount(), 1);
  EXPECT_EQ(APlayer.PlayingFiles(), QStringList());
  WriteTestFile(ANext, ShortWave(LongSoundMS));
  const int Before = APlayer.StartedCount();
  APlayer.Play(ANext);
  ProcessEventsFor(SetUpMS, [&] { return APlayer.StartedCount() > Before; });
  EXPECT_EQ(APlayer.StartedCount(), Before + 1) << "no sound after the thread was given up";
  EXPECT_EQ(APlayer.PlayingFiles(), QStringList{ANext});
  EXPECT_EQ(APlayer.GivenUpCount(), 1);
  return false;
}

TEST_F(SoundPlayer, MissingFilePlaysNothing) {
  TMediaSoundPlayer Player;
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_NO_THROW(Player.Play(HomePath(S("missing.mp3"))));
  EXPECT_NO_THROW(Player.Play(S("")));
  EXPECT_NO_THROW(Player.Play(HomeDir()));  // a folder
  EXPECT_LT(Timer.elapsed(), PlayReturnsWithinMS);
  ProcessEventsFor(100);
  EXPECT_EQ(Player.StartedCount(), 0);
}

TEST_F(SoundPlayer, ShortWaveStartsAndReturnsAtOnce) {
  const S File = HomePath(S("beep.wav"));
  WriteTestFile(File, ShortWave());
  TMediaSoundPlayer Player;
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_NO_THROW(Player.Play(File));
  EXPECT_LT(Timer.elapsed(), PlayReturnsWithinMS);
  EXPECT_EQ(Player.StartedCount(), 0);  // queued to the event loop
  Timer.restart();
  if (!StartedOrGivenUp(Player, 1, HomePath(S("next.wav")))) return;
  std::printf("first sound set up in %lld ms\n", static_cast<long long>(Timer.elapsed()));
  // Playing again starts a second sound beside the first (each sound plays on
  // its own); garbage with a sound's name raises nothing either.
  WriteTestFile(HomePath(S("broken.mp3")), "not a sound at all");
  Timer.restart();
  EXPECT_NO_THROW(Player.Play(File));
  EXPECT_NO_THROW(Player.Play(HomePath(S("broken.mp3"))));
  EXPECT_LT(Timer.elapsed(), PlayReturnsWithinMS);
  if (!StartedOrGivenUp(Player, 3, HomePath(S("next.wav")))) return;
  ProcessEventsFor(200);
}

TEST_F(SoundPlayer, CallsFromAnotherThreadAreQueuedToThePlayersThread) {
  const S File = HomePath(S("beep.wav"));
  WriteTestFile(File, ShortWave());
  auto Player = std::make_shared<TMediaSoundPlayer>();
  TPlatformServices::SetSoundPlayer(Player);
  qint64 CallTime = -1;
  std::thread Worker([&] {
    QElapsedTimer Timer;
    Timer.start();
    TPlatformServices::SoundPlayer()->Play(File);
    CallTime = Timer.elapsed();
  });
  Worker.join();
  EXPECT_GE(CallTime, 0);
  EXPECT_LT(CallTime, PlayReturnsWithinMS);
  EXPECT_EQ(Player->StartedCount(), 0);  // not yet: it waits for this thread's event loop
  StartedOrGivenUp(*Player, 1, HomePath(S("next.wav")));
  TPlatformServices::Reset();
}

class SoundOverlap : public TTempHomeTest {
protected:
  // Files "<name>.wav" with a long tone, their full paths in the order given.
  QStringList LongSounds(const QStringList& ANames) {
    const QByteArray Wave = ShortWave(LongSoundMS);
    QStringList Files;
    for (const S& Name : ANames) {
      Files << HomePath(Name + S(".wav"));
      WriteTestFile(Files.last(), Wave);
    }
    return Files;
  }

  // Waits until the player has started ACount sounds (setting up a media
  // player can take a second or more on a loaded machine), or has given a
  // sound thread up (StartedOrGivenUp): false then, and the test ends.
  bool WaitForStarts(TMediaSoundPlayer& APlayer, int ACount) {
    return StartedOrGivenUp(APlayer, ACount, HomePath(S("next.wav")));
  }
  // True when the pool gave a sound thread up meanwhile: then the next
  // sound must play (StartedOrGivenUp), and the test ends.
  bool GaveUp(TMediaSoundPlayer& APlayer) {
    return APlayer.GivenUpCount() > 0 && !StartedOrGivenUp(APlayer, APlayer.StartedCount(), HomePath(S("next.wav")));
  }
};

TEST_F(SoundOverlap, TwoSoundsStartedOneAfterTheOtherBothPlay) {
  const QStringList Files = LongSounds({S("first"), S("second")});
  TMediaSoundPlayer Player;
  Player.Play(Files[0]);
  Player.Play(Files[1]);
  if (!WaitForStarts(Player, 2)) return;
  EXPECT_EQ(Player.PlayingFiles(), Files);
  EXPECT_EQ(Player.PlayerCount(), 2);
  EXPECT_EQ(Player.CutOffCount(), 0);
}

TEST_F(SoundOverlap, AFifthSoundStopsOnlyTheOldest) {
  const QStringList Files = LongSounds({S("s1"), S("s2"), S("s3"), S("s4"), S("s5"), S("s6")});
  TMediaSoundPlayer Player;
  for (int I = 0; I < 4; ++I) Player.Play(Files[I]);
  if (!WaitForStarts(Player, 4)) return;
  EXPECT_EQ(Player.PlayingFiles(), Files.mid(0, 4));
  EXPECT_EQ(Player.PlayerCount(), TMediaSoundPlayer::MaxPlayers);
  EXPECT_EQ(Player.CutOffCount(), 0);

  Player.Play(Files[4]);
  if (!WaitForStarts(Player, 5)) return;
  EXPECT_EQ(Player.PlayingFiles(), Files.mid(1, 4));
  EXPECT_EQ(Player.PlayerCount(), TMediaSoundPlayer::MaxPlayers);
  EXPECT_EQ(Player.CutOffCount(), 1);

  // The oldest is the earliest started, not the first player: the one just
  // reused holds the newest sound, so the second sound goes next.
  Player.Play(Files[5]);
  if (!WaitForStarts(Player, 6)) return;
  EXPECT_EQ(Player.PlayingFiles(), Files.mid(2, 4));
  EXPECT_EQ(Player.CutOffCount(), 2);
}

// The real back end, which sends the late reports of one sound: when that
// sound is thrown away (on the pool's sound thread, after its place already
// holds the next sound), its player first sends every report that ends a
// sound, as a player may still send them then.
class TLateReportingBackEnd final : public ISoundBackEnd {
public:
  void SendLateReportsOf(const QString& AFileName) {
    std::lock_guard<std::mutex> Guard(FLock);
    FLateFile = AFileName;
  }
  bool LateReportsSent() const { return FSent.load(); }

  std::unique_ptr<ISound> NewSound(std::function<void()> AOnOver) override {
    return std::make_unique<TSound>(*this, FReal.NewSound(std::move(AOnOver)));
  }

private:
  class TSound final : public ISound {
  public:
    TSound(TLateReportingBackEnd& AOwner, std::unique_ptr<ISound> AReal) : FOwner(AOwner), FReal(std::move(AReal)) {}
    ~TSound() override {
      {
        std::lock_guard<std::mutex> Guard(FOwner.FLock);
        if (FFile.isEmpty() || FFile != FOwner.FLateFile) return;
      }
      QMediaPlayer* const P = static_cast<TQtMediaSound*>(FReal.get())->Player();
      emit P->errorOccurred(QMediaPlayer::ResourceError, S("late"));
      emit P->mediaStatusChanged(QMediaPlayer::EndOfMedia);
      emit P->mediaStatusChanged(QMediaPlayer::InvalidMedia);
      emit P->playbackStateChanged(QMediaPlayer::StoppedState);
      FOwner.FSent.store(true);
    }
    void SetSource(const QString& AFileName) override {
      FFile = AFileName;
      FReal->SetSource(AFileName);
    }
    void Play() override { FReal->Play(); }
    void Stop() override { FReal->Stop(); }
    bool IsPlaying() const override { return FReal->IsPlaying(); }

  private:
    TLateReportingBackEnd& FOwner;
    std::unique_ptr<ISound> FReal;
    QString FFile;
  };

  TQtSoundBackEnd FReal;
  std::mutex FLock;
  QString FLateFile;
  std::atomic<bool> FSent{false};
};

// The media back end can report the end or an error of a sound it was told to
// stop after the sound's place already holds the next one. Such a late report
// must not end the newer sound: each sound has a player of its own, and the
// pool no longer listens to the player of a sound that is over.
TEST_F(SoundOverlap, ALateReportOfTheStoppedSoundLeavesTheNextOnePlaying) {
  const QStringList Files = LongSounds({S("s1"), S("s2"), S("s3"), S("s4"), S("s5"), S("s6")});
  const auto BackEnd = std::make_shared<TLateReportingBackEnd>();
  TSoundPoolOptions Options;
  Options.BackEnd = BackEnd;
  TMediaSoundPlayer Player(Options);
  for (int I = 0; I < 4; ++I) Player.Play(Files[I]);
  if (!WaitForStarts(Player, 4)) return;
  BackEnd->SendLateReportsOf(Files[0]);

  Player.Play(Files[4]);  // cuts off the first sound
  if (!WaitForStarts(Player, 5)) return;
  // Every report that ends a sound, as the first sound's player may still send them.
  ProcessEventsFor(SetUpMS, [&] { return BackEnd->LateReportsSent() || Player.GivenUpCount() > 0; });
  if (GaveUp(Player)) return;
  ASSERT_TRUE(BackEnd->LateReportsSent());
  ProcessEventsFor(200);
  EXPECT_EQ(Player.PlayingFiles(), Files.mid(1, 4));

  // The fifth sound still holds its place: the sixth cuts off the second.
  Player.Play(Files[5]);
  if (!WaitForStarts(Player, 6)) return;
  EXPECT_EQ(Player.PlayingFiles(), Files.mid(2, 4));
  EXPECT_EQ(Player.CutOffCount(), 2);
}

TEST_F(SoundOverlap, APlayerStoppedByTheTimeLimitIsReused) {
  const QStringList Files = LongSounds({S("a"), S("b"), S("c")});
  // Long enough for both sounds to be seen playing on a loaded machine: the
  // limit of the first runs while the second player is set up.
  TMediaSoundPlayer Player(10000);
  Player.Play(Files[0]);
  Player.Play(Files[1]);
  if (!WaitForStarts(Player, 2)) return;
  EXPECT_EQ(Player.PlayingFiles(), Files.mid(0, 2));
  ProcessEventsFor(40000, [&] { return Player.PlayingFiles().isEmpty(); });
  if (GaveUp(Player)) return;
  ASSERT_EQ(Player.PlayingFiles(), QStringList());

  Player.Play(Files[2]);
  if (!WaitForStarts(Player, 3)) return;
  EXPECT_EQ(Player.PlayingFiles(), Files.mid(2, 1));
  EXPECT_EQ(Player.PlayerCount(), 2);
  EXPECT_EQ(Player.CutOffCount(), 0);
}

TEST_F(SoundOverlap, APlayerWhoseSoundFailedIsReused) {
  const QStringList Files = LongSounds({S("a"), S("c")});
  const S Broken = HomePath(S("broken.mp3"));
  WriteTestFile(Broken, "not a sound at all");
  TMediaSoundPlayer Player;
  Player.Play(Broken);
  Player.Play(Files[0]);
  if (!WaitForStarts(Player, 2)) return;
  // The media back end leaves a failed player in the playing state; the pool stops it.
  ProcessEventsFor(15000, [&] { return Player.PlayingFiles() == Files.mid(0, 1) || Player.GivenUpCount() > 0; });
  if (GaveUp(Player)) return;
  ASSERT_EQ(Player.PlayingFiles(), Files.mid(0, 1));

  Player.Play(Files[1]);
  if (!WaitForStarts(Player, 3)) return;
  EXPECT_EQ(Player.PlayingFiles(), Files);
  EXPECT_EQ(Player.PlayerCount(), 2);
  EXPECT_EQ(Player.CutOffCount(), 0);
}

}  // namespace
