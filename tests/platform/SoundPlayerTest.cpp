#include "KTV.Platform.Sound.h"
#include "KTV.PlatformServices.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

using S = QString;

// 0.2 s of a 440 Hz tone, 16-bit mono PCM at 8 kHz.
QByteArray ShortWave() {
  const int Rate = 8000;
  const int Samples = Rate / 5;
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

TEST_F(SoundPlayer, MissingFilePlaysNothing) {
  TMediaSoundPlayer Player;
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_NO_THROW(Player.Play(HomePath(S("missing.mp3"))));
  EXPECT_NO_THROW(Player.Play(S("")));
  EXPECT_NO_THROW(Player.Play(HomeDir()));  // a folder
  EXPECT_LT(Timer.elapsed(), 200);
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
  EXPECT_LT(Timer.elapsed(), 100);
  EXPECT_EQ(Player.StartedCount(), 0);  // queued to the event loop
  Timer.restart();
  ProcessEventsFor(2000, [&] { return Player.StartedCount() == 1; });
  EXPECT_EQ(Player.StartedCount(), 1);
  std::printf("first sound set up in %lld ms\n", static_cast<long long>(Timer.elapsed()));
  // Playing again restarts it; garbage with a sound's name raises nothing either.
  WriteTestFile(HomePath(S("broken.mp3")), "not a sound at all");
  Timer.restart();
  EXPECT_NO_THROW(Player.Play(File));
  EXPECT_NO_THROW(Player.Play(HomePath(S("broken.mp3"))));
  EXPECT_LT(Timer.elapsed(), 100);
  ProcessEventsFor(2000, [&] { return Player.StartedCount() == 3; });
  EXPECT_EQ(Player.StartedCount(), 3);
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
  EXPECT_LT(CallTime, 100);
  EXPECT_EQ(Player->StartedCount(), 0);  // not yet: it waits for this thread's event loop
  ProcessEventsFor(2000, [&] { return Player->StartedCount() == 1; });
  EXPECT_EQ(Player->StartedCount(), 1);
  TPlatformServices::Reset();
}

}  // namespace
