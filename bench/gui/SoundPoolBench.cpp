// The sound pool with the real media back end (Qt Multimedia on GStreamer):
// several thousand sounds started one after the other, as the program starts
// a sound for a match, alternating the program's default chime (Alert.mp3)
// and a WAV file of the same length, while a busy loop runs on every core.
// Each sound gets a media player of its own; with four sounds playing, each
// start also stops the oldest one, so every media call the pool makes (a new
// player, setSource, play, stop, deleting) runs thousands of times. Without
// an audio device a sound never ends on its own: the starts cut the older
// sounds off, as on a busy day.
//
// What it reports: the longest the window thread spent in one of the pool's
// calls (its own measure: queueing a sound, the watchdog), the longest a
// Play call took as the caller saw it, the window thread's longest pause
// in its own processor time (a 1 ms timer), the sound threads given up
// because a media call did not return within 20 s, and how long closing the
// pool took. The argument is the number of sounds (VARNOK_BENCH_SOUNDS sets
// another); the run stops early after six minutes (or 0.2 s a sound, when
// that is longer) and says how many it started.

#include "platform/KTV.Platform.Sound.h"
#include "core/KTV.Utils.Misc.Files.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// 0.8 s of two tones, 16-bit mono PCM at 44.1 kHz, as the chime.
QByteArray ChimeWave() {
  const int Rate = 44100;
  const int Samples = Rate * 8 / 10;
  QByteArray Data;
  QDataStream Out(&Data, QIODevice::WriteOnly);
  Out.setByteOrder(QDataStream::LittleEndian);
  Out.writeRawData("RIFF", 4);
  Out << quint32(36 + Samples * 2);
  Out.writeRawData("WAVEfmt ", 8);
  Out << quint32(16) << quint16(1) << quint16(1) << quint32(Rate) << quint32(Rate * 2) << quint16(2) << quint16(16);
  Out.writeRawData("data", 4);
  Out << quint32(Samples * 2);
  for (int I = 0; I < Samples; ++I) {
    const double Hz = I < Rate * 3 / 10 ? 880.0 : 1320.0;
    Out << qint16(12000 * std::sin(2 * M_PI * Hz * I / Rate));
  }
  return Data;
}

qint64 ThreadCpuMS() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return qint64(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

// A busy loop on every core while it lives.
class TBusyCores {
public:
  TBusyCores() {
    const unsigned Cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned I = 0; I < Cores; ++I)
      FThreads.emplace_back([this] {
        volatile quint64 X = 0;
        while (!FStop.load(std::memory_order_relaxed)) X = X * 6364136223846793005ULL + 1;
      });
  }
  ~TBusyCores() {
    FStop.store(true);
    for (std::thread& T : FThreads) T.join();
  }
  int Count() const { return int(FThreads.size()); }

private:
  std::atomic<bool> FStop{false};
  std::vector<std::thread> FThreads;
};

void SoundPoolRealSounds(benchmark::State& AState) {
  // VARNOK_BENCH_SOUNDS sets another number of sounds for a longer run; the
  // time limit then grows with it.
  const int Sounds = qEnvironmentVariableIsSet("VARNOK_BENCH_SOUNDS") ? qEnvironmentVariableIntValue("VARNOK_BENCH_SOUNDS")
                                                                     : int(AState.range(0));
  const qint64 BudgetMS = std::max<qint64>(6 * 60 * 1000, qint64(Sounds) * 200);
  QTemporaryDir Dir;
  const QString Wave = Dir.filePath(QStringLiteral("chime.wav"));
  {
    QFile F(Wave);
    if (!F.open(QIODevice::WriteOnly) || F.write(ChimeWave()) <= 0) {
      AState.SkipWithError("cannot write the WAV file");
      return;
    }
  }
  const QString Chime = KTV::Files::GetResourcesDir(QStringLiteral("Sounds")) + QStringLiteral("Alert.mp3");
  if (!QFileInfo(Chime).isFile()) {
    AState.SkipWithError("no Alert.mp3 in the resources");
    return;
  }
  const QString Files[] = {Chime, Wave};

  for (auto _ : AState) {
    TBusyCores Busy;
    auto Pool = std::make_unique<TMediaSoundPlayer>();
    // The window thread's longest pause, in its own processor time.
    qint64 LastCpu = ThreadCpuMS();
    qint64 LongestCpuGap = 0;
    QTimer Beat;
    QObject::connect(&Beat, &QTimer::timeout, [&] {
      const qint64 Now = ThreadCpuMS();
      LongestCpuGap = std::max(LongestCpuGap, Now - LastCpu);
      LastCpu = Now;
    });
    Beat.start(1);

    QElapsedTimer Run;
    Run.start();
    qint64 LongestPlayNs = 0;
    int Posted = 0;
    int GivenUpSeen = 0;
    qint64 LastProgressMS = 0;
    int LastStarted = 0;
    bool Stalled = false;
    // Two sounds queued ahead at most, as the program, which starts one per
    // match, never floods the pool; requests queued to a thread given up
    // are lost with it.
    while (Pool->StartedCount() < Sounds && Run.elapsed() < BudgetMS) {
      if (Pool->GivenUpCount() != GivenUpSeen) {
        GivenUpSeen = Pool->GivenUpCount();
        Posted = Pool->StartedCount();
      }
      if (Posted - Pool->StartedCount() < 2 && Posted < Sounds) {
        QElapsedTimer Call;
        Call.start();
        Pool->Play(Files[Posted % 2]);
        LongestPlayNs = std::max(LongestPlayNs, Call.nsecsElapsed());
        ++Posted;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      if (Pool->StartedCount() != LastStarted) {
        LastStarted = Pool->StartedCount();
        LastProgressMS = Run.elapsed();
      } else if (Run.elapsed() - LastProgressMS > 60000) {
        Stalled = true;  // not even a new thread within a minute
        break;
      }
      QThread::usleep(200);
    }
    const double RunS = double(Run.elapsed()) / 1000.0;
    const int Started = Pool->StartedCount();
    const qint64 LongestWindowUS = Pool->LongestWindowCallUS();
    const qint64 LongestWindowCpuUS = Pool->LongestWindowCallCpuUS();
    QElapsedTimer Close;
    Close.start();
    const int CutOff = Pool->CutOffCount();
    Pool.reset();
    const double CloseMS = double(Close.nsecsElapsed()) / 1e6;
    AState.SetIterationTime(RunS);

    AState.counters["sounds"] = Started;
    AState.counters["given_up"] = GivenUpSeen;
    AState.counters["cut_off"] = CutOff;
    AState.counters["longest_window_call_us"] = double(LongestWindowUS);
    AState.counters["longest_window_call_cpu_us"] = double(LongestWindowCpuUS);
    AState.counters["longest_play_call_us"] = double(LongestPlayNs) / 1000.0;
    AState.counters["window_cpu_gap_ms"] = double(LongestCpuGap);
    AState.counters["close_ms"] = CloseMS;
    AState.counters["busy_cores"] = Busy.Count();
    // The figures are the counters above; standard output carries only
    // what the benchmark library writes (JSON stays JSON), so the line for
    // a reader goes to standard error.
    std::fprintf(stderr,
                 "sound pool: %d sounds in %.1f s (%d cut off) beside %d busy cores; window thread: longest pool "
                 "call %lld us (%lld us of its own processor time), longest Play as the caller saw it %.0f us, "
                 "longest pause %lld ms of its own processor time; sound threads given up: %d; closing took "
                 "%.1f ms\n",
                 Started, RunS, CutOff, Busy.Count(), static_cast<long long>(LongestWindowUS),
                 static_cast<long long>(LongestWindowCpuUS), double(LongestPlayNs) / 1000.0,
                 static_cast<long long>(LongestCpuGap), GivenUpSeen, CloseMS);
    if (Stalled) AState.SkipWithError("no sound started for a minute");
  }
}
BENCHMARK(SoundPoolRealSounds)->Arg(3000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
