#include "platform/KTV.Platform.Sound.h"

#include "core/CodeSiteLogging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

qint64 SteadyMS() {
  using namespace std::chrono;
  // Never 0, which stands for "no call in flight".
  return std::max<qint64>(1, duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

qint64 SteadyUS() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The calling thread's own processor time.
qint64 ThreadCpuUS() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return qint64(T.tv_sec) * 1000000 + T.tv_nsec / 1000;
}

void KeepLongest(std::atomic<qint64>& ALongest, qint64 AValue) {
  qint64 Longest = ALongest.load();
  while (AValue > Longest && !ALongest.compare_exchange_weak(Longest, AValue)) {
  }
}

}  // namespace

// What the pool shares with every sound thread it made, also with one given
// up that outlives the pool.
struct TMediaSoundPlayer::TShared {
  std::atomic<int> Started{0};
  std::atomic<int> CutOff{0};
  std::atomic<int> GivenUp{0};
  std::atomic<qint64> LongestWindowCallUS{0};
  std::atomic<qint64> LongestWindowCallCpuUS{0};
  // Published by the current sound thread.
  mutable std::mutex Lock;
  QStringList Playing;
  int Places = 0;
};

// One sound thread's state, shared by the pool and the thread.
struct TMediaSoundPlayer::TThreadState {
  // When the media call in flight began (SteadyMS); 0: none.
  std::atomic<qint64> CallSince{0};
  // Requests queued, sounds in places and sounds still to be deleted: the
  // watchdog runs while there is any.
  std::atomic<int> Work{0};
  // The pool closes: queued sounds are not started any more.
  std::atomic<bool> Closing{false};
  // The pool gave the thread up: it publishes nothing more and ends.
  std::atomic<bool> GivenUp{false};
};

// Times one of the pool's calls on its own thread.
class TMediaSoundPlayer::TWindowCall {
public:
  explicit TWindowCall(TShared& AShared) : FShared(AShared), FStart(SteadyUS()), FStartCpu(ThreadCpuUS()) {}
  ~TWindowCall() {
    KeepLongest(FShared.LongestWindowCallUS, SteadyUS() - FStart);
    KeepLongest(FShared.LongestWindowCallCpuUS, ThreadCpuUS() - FStartCpu);
  }
  TWindowCall(const TWindowCall&) = delete;
  TWindowCall& operator=(const TWindowCall&) = delete;

private:
  TShared& FShared;
  qint64 FStart;
  qint64 FStartCpu;
};

// The places and their sounds; lives on its sound thread, and every media
// call goes through Call, which the pool's watchdog watches.
class TMediaSoundPlayer::TWorker final : public QObject {
public:
  TWorker(std::shared_ptr<TShared> AShared, std::shared_ptr<TThreadState> AState,
          std::shared_ptr<ISoundBackEnd> ABackEnd, int AMaxPlayMS)
      : FShared(std::move(AShared)), FState(std::move(AState)), FBackEnd(std::move(ABackEnd)), FMaxPlayMS(AMaxPlayMS) {
    FSlots.reserve(MaxPlayers);
  }

  // One queued sound.
  void Start(const QString& AFileName);
  // The pool closes: the sounds go, and the thread ends.
  void Close() {
    ReleaseAll();
    QThread::currentThread()->quit();
  }
  // Stops and deletes every sound; the last thing the thread does.
  void ReleaseAll();

private:
  struct TSlot {
    std::unique_ptr<ISoundBackEnd::ISound> Sound;  // only while the place holds a sound
    QTimer* Limit = nullptr;
    QString File;
    quint64 Serial = 0;  // start order; the smallest busy one is the oldest sound
    bool Busy = false;
  };

  // Runs AWork, a media call, with the watchdog looking on. False when it
  // did not run, or returned to a thread that was given up meanwhile: then
  // the thread ends as soon as its callers have returned. With AEvenWhenEnding
  // it runs on a thread that is ending, too (the sounds are released so).
  template <class F>
  bool Call(F&& AWork, bool AEvenWhenEnding = false);
  bool Holds(size_t AIndex, quint64 ASerial) const {
    return AIndex < FSlots.size() && FSlots[AIndex].Busy && FSlots[AIndex].Serial == ASerial;
  }
  size_t TakeSlot();
  size_t AddSlot();
  void Over(size_t AIndex, quint64 ASerial);
  void Finish(size_t AIndex);
  void DeleteRetired();
  void Publish();

  std::shared_ptr<TShared> FShared;
  std::shared_ptr<TThreadState> FState;
  std::shared_ptr<ISoundBackEnd> FBackEnd;
  int FMaxPlayMS;
  std::vector<TSlot> FSlots;
  // Sounds over, deleted by a queued call: a sound may end from inside its
  // own calls and reports.
  std::vector<std::unique_ptr<ISoundBackEnd::ISound>> FRetired;
  quint64 FSerial = 0;
  int FDepth = 0;  // media calls in progress (a report can come from inside one)
  bool FEnding = false;
};

// Runs the worker's event loop; afterwards the worker releases its sounds
// and goes, on this thread.
class TMediaSoundPlayer::TSoundThread final : public QThread {
public:
  explicit TSoundThread(TWorker* AWorker) : FWorker(AWorker) { setObjectName(QStringLiteral("Sound")); }

protected:
  void run() override {
    exec();
    try {
      FWorker->ReleaseAll();
    } catch (...) {
      CodeSite.SendExceptionThrottled(QStringLiteral("Releasing the sounds"));
    }
    delete FWorker;
  }

private:
  TWorker* FWorker;
};

template <class F>
bool TMediaSoundPlayer::TWorker::Call(F&& AWork, bool AEvenWhenEnding) {
  if (FEnding && !AEvenWhenEnding) return false;
  struct TInFlight {
    TWorker& W;
    explicit TInFlight(TWorker& AW) : W(AW) {
      if (W.FDepth++ == 0) W.FState->CallSince.store(SteadyMS());
    }
    ~TInFlight() {
      if (--W.FDepth == 0) W.FState->CallSince.store(0);
    }
  };
  {
    const TInFlight InFlight(*this);
    AWork();
  }
  if (FState->GivenUp.load() && !FEnding) {
    FEnding = true;
    QThread::currentThread()->quit();
  }
  return !FEnding || AEvenWhenEnding;
}

void TMediaSoundPlayer::TWorker::Start(const QString& AFileName) {
  struct TDone {
    TThreadState& S;
    ~TDone() { --S.Work; }
  } const Done{*FState};
  if (FEnding || FState->Closing.load()) return;
  size_t Index = FSlots.size();
  quint64 Serial = 0;
  try {
    const QFileInfo Info(AFileName);
    if (!Info.isFile() || !Info.isReadable()) return;
    Index = TakeSlot();
    if (FEnding) return;
    TSlot& Slot = FSlots[Index];
    ++FState->Work;  // the place is busy
    Slot.Busy = true;
    Slot.Serial = Serial = ++FSerial;
    Slot.File = AFileName;
    ISoundBackEnd::ISound* Sound = nullptr;
    if (!Call([&] {
          Slot.Sound = FBackEnd->NewSound([this, Index, Serial] { Over(Index, Serial); });
          Sound = Slot.Sound.get();
        }))
      return;
    // A failure reported while starting frees the place at once; the sound
    // itself is only deleted later, so it stays valid in here.
    if (!Call([&] { Sound->SetSource(Info.absoluteFilePath()); })) return;
    if (Holds(Index, Serial) && !Call([&] { Sound->Play(); })) return;
    if (Holds(Index, Serial)) Slot.Limit->start(FMaxPlayMS);
    // Published first: whoever sees the count sees the sound among the playing.
    Publish();
    ++FShared->Started;
  } catch (...) {
    // A sound is never worth an error for the caller; it leaves a trace.
    CodeSite.SendExceptionThrottled(QStringLiteral("Playing a sound"));
    if (Holds(Index, Serial)) Finish(Index);
  }
}

// A free place (made when there are fewer than MaxPlayers), else the place of
// the oldest sound, which is stopped.
size_t TMediaSoundPlayer::TWorker::TakeSlot() {
  for (size_t I = 0; I < FSlots.size(); ++I)
    if (!FSlots[I].Busy) return I;
  if (FSlots.size() < static_cast<size_t>(MaxPlayers)) return AddSlot();
  const auto Oldest = std::min_element(FSlots.begin(), FSlots.end(),
                                       [](const TSlot& A, const TSlot& B) { return A.Serial < B.Serial; });
  const size_t Index = static_cast<size_t>(Oldest - FSlots.begin());
  ++FShared->CutOff;
  Finish(Index);
  return Index;
}

size_t TMediaSoundPlayer::TWorker::AddSlot() {
  const size_t Index = FSlots.size();
  TSlot Slot;
  Slot.Limit = new QTimer(this);
  Slot.Limit->setSingleShot(true);
  // Places are only ever appended (the vector's room is reserved up front),
  // so an index stays valid for the lifetime of this worker.
  QObject::connect(Slot.Limit, &QTimer::timeout, this, [this, Index] {
    if (FEnding) return;
    try {
      Finish(Index);
    } catch (...) {
      CodeSite.SendExceptionThrottled(QStringLiteral("Ending a sound"));
    }
  });
  FSlots.push_back(std::move(Slot));
  Publish();
  return Index;
}

// A report of the back end: it ends the sound only while that sound still
// holds its place.
void TMediaSoundPlayer::TWorker::Over(size_t AIndex, quint64 ASerial) {
  if (FEnding || !Holds(AIndex, ASerial)) return;
  try {
    Finish(AIndex);
  } catch (...) {
    CodeSite.SendExceptionThrottled(QStringLiteral("Ending a sound"));
  }
}

void TMediaSoundPlayer::TWorker::Finish(size_t AIndex) {
  TSlot& Slot = FSlots[AIndex];
  if (!Slot.Busy) return;
  Slot.Busy = false;
  Slot.Limit->stop();
  if (std::unique_ptr<ISoundBackEnd::ISound> Sound = std::move(Slot.Sound)) {
    ISoundBackEnd::ISound* const S = Sound.get();
    ++FState->Work;  // to be deleted
    FRetired.push_back(std::move(Sound));
    if (FRetired.size() == 1) QMetaObject::invokeMethod(this, [this] { DeleteRetired(); }, Qt::QueuedConnection);
    --FState->Work;  // the place is free
    // Its own report of the stop comes with a serial that is over: ignored.
    if (!Call([S] { S->Stop(); })) return;
  } else {
    --FState->Work;
  }
  Publish();
}

void TMediaSoundPlayer::TWorker::DeleteRetired() {
  while (!FRetired.empty() && !FEnding) {
    std::unique_ptr<ISoundBackEnd::ISound> Sound = std::move(FRetired.back());
    FRetired.pop_back();
    Call([&Sound] { Sound.reset(); });
    --FState->Work;
  }
}

void TMediaSoundPlayer::TWorker::ReleaseAll() {
  for (TSlot& Slot : FSlots) {
    Slot.Busy = false;
    if (Slot.Limit) Slot.Limit->stop();
    if (!Slot.Sound) continue;
    ISoundBackEnd::ISound* const S = Slot.Sound.get();
    FRetired.push_back(std::move(Slot.Sound));
    Call([S] { S->Stop(); }, true);
  }
  while (!FRetired.empty()) {
    std::unique_ptr<ISoundBackEnd::ISound> Sound = std::move(FRetired.back());
    FRetired.pop_back();
    Call([&Sound] { Sound.reset(); }, true);
  }
  Publish();
}

void TMediaSoundPlayer::TWorker::Publish() {
  std::map<quint64, QString> Playing;
  for (const TSlot& Slot : FSlots) {
    if (!Slot.Busy || !Slot.Sound) continue;
    bool IsPlaying = false;
    if (!Call([&] { IsPlaying = Slot.Sound->IsPlaying(); })) return;
    if (IsPlaying) Playing.emplace(Slot.Serial, Slot.File);
  }
  QStringList Files;
  for (const auto& [Serial, File] : Playing) Files << File;
  std::lock_guard<std::mutex> Guard(FShared->Lock);
  // Checked under the lock that the pool clears the published state with.
  if (FState->GivenUp.load()) return;
  FShared->Playing = Files;
  FShared->Places = static_cast<int>(FSlots.size());
}

// ---------------------------------------------------------------------------

TMediaSoundPlayer::TMediaSoundPlayer(int AMaxPlayMS)
    : TMediaSoundPlayer([AMaxPlayMS] {
        TSoundPoolOptions Options;
        Options.MaxPlayMS = AMaxPlayMS;
        return Options;
      }()) {}

TMediaSoundPlayer::TMediaSoundPlayer(TSoundPoolOptions AOptions)
    : FOptions(std::move(AOptions)), FShared(std::make_shared<TShared>()) {
  if (!FOptions.BackEnd) FOptions.BackEnd = std::make_shared<TQtSoundBackEnd>();
  // A tenth of the limit, at most a second: a hang is seen soon after the
  // limit, and an idle pool's watchdog does not run at all.
  FWatch.setInterval(std::clamp(FOptions.GiveUpMS / 10, 1, 1000));
  QObject::connect(&FWatch, &QTimer::timeout, this, [this] { Watch(); });
  // The program keeps its pool until the process ends: its sounds stop, and
  // its thread ends, when the event loop does.
  if (QCoreApplication* App = QCoreApplication::instance())
    QObject::connect(App, &QCoreApplication::aboutToQuit, this, [this] { Close(); });
}

TMediaSoundPlayer::~TMediaSoundPlayer() {
  Close();
}

void TMediaSoundPlayer::Play(const QString& AFileName) {
  const TWindowCall Timed(*FShared);
  // Always queued, also from the pool's own thread: the caller may be any
  // thread, and the current sound thread is the pool thread's business.
  QPointer<TMediaSoundPlayer> Self(this);
  QMetaObject::invokeMethod(
      this,
      [Self, AFileName] {
        if (Self) Self->PlayHere(AFileName);
      },
      Qt::QueuedConnection);
}

void TMediaSoundPlayer::PlayHere(const QString& AFileName) {
  const TWindowCall Timed(*FShared);
  if (FClosed) return;
  if (!FWorker) StartThread();
  ++FState->Work;
  TWorker* const Worker = FWorker;
  QMetaObject::invokeMethod(Worker, [Worker, AFileName] { Worker->Start(AFileName); }, Qt::QueuedConnection);
  if (!FWatch.isActive()) FWatch.start();
}

void TMediaSoundPlayer::StartThread() {
  FState = std::make_shared<TThreadState>();
  FWorker = new TWorker(FShared, FState, FOptions.BackEnd, FOptions.MaxPlayMS);
  // No parent: the thread object must never be deleted while it runs.
  auto* Thread = new TSoundThread(FWorker);
  FWorker->moveToThread(Thread);
  Thread->start();
  FThread = Thread;
}

void TMediaSoundPlayer::Watch() {
  const TWindowCall Timed(*FShared);
  if (!FState) {
    FWatch.stop();
    return;
  }
  const qint64 Since = FState->CallSince.load();
  if (Since != 0 && SteadyMS() - Since >= FOptions.GiveUpMS) {
    GiveUp(QStringLiteral("Sound: a media call has not returned for %1 s; its sound thread is given up, "
                          "the next sound starts on a new one")
               .arg(FOptions.GiveUpMS / 1000.0));
    return;
  }
  // Read after the call: work is counted down only once its calls returned.
  if (Since == 0 && FState->Work.load() == 0) FWatch.stop();
}

// The current thread is left to itself: nothing waits for it, and its
// thread object goes once it has ended on its own. Its call may return at any
// moment, also while this runs: so its end is listened for before the thread
// learns that it is given up. A thread that closing had asked to end may have
// ended already, its "finished" sent before anyone listened: it is deleted
// here (at its very end it is only leaving its run, which never hangs), and
// with it a deleteLater that "finished" may have queued meanwhile.
void TMediaSoundPlayer::GiveUp(const QString& AMessage) {
  QThread* const Thread = std::exchange(FThread, nullptr);
  QObject::connect(Thread, &QThread::finished, Thread, &QObject::deleteLater);
  FState->GivenUp.store(true);
  {
    std::lock_guard<std::mutex> Guard(FShared->Lock);
    FShared->Playing.clear();
    FShared->Places = 0;
  }
  ++FShared->GivenUp;
  CodeSite.SendError(AMessage);
  if (Thread->isFinished() && Thread->wait(QDeadlineTimer(FOptions.CloseWaitMS))) delete Thread;
  FWorker = nullptr;
  FState.reset();
  FWatch.stop();
}

void TMediaSoundPlayer::Close() {
  if (FClosed) return;
  FClosed = true;
  FWatch.stop();
  if (!FThread) return;
  const qint64 Since = FState->CallSince.load();
  if (Since != 0 && SteadyMS() - Since >= FOptions.GiveUpMS) {
    GiveUp(QStringLiteral("Sound: a media call has not returned for %1 s; its sound thread is given up")
               .arg(FOptions.GiveUpMS / 1000.0));
    return;
  }
  FState->Closing.store(true);
  TWorker* const Worker = FWorker;
  QMetaObject::invokeMethod(Worker, [Worker] { Worker->Close(); }, Qt::QueuedConnection);
  if (FThread->wait(QDeadlineTimer(FOptions.CloseWaitMS))) {
    delete FThread;
    FThread = nullptr;
    FWorker = nullptr;
    FState.reset();
    return;
  }
  GiveUp(QStringLiteral("Sound: the sound thread has not ended within %1 ms of closing; it is given up")
             .arg(FOptions.CloseWaitMS));
}

int TMediaSoundPlayer::StartedCount() const {
  return FShared->Started.load();
}

int TMediaSoundPlayer::PlayerCount() const {
  std::lock_guard<std::mutex> Guard(FShared->Lock);
  return FShared->Places;
}

int TMediaSoundPlayer::CutOffCount() const {
  return FShared->CutOff.load();
}

int TMediaSoundPlayer::GivenUpCount() const {
  return FShared->GivenUp.load();
}

QStringList TMediaSoundPlayer::PlayingFiles() const {
  std::lock_guard<std::mutex> Guard(FShared->Lock);
  return FShared->Playing;
}

qint64 TMediaSoundPlayer::LongestWindowCallUS() const {
  return FShared->LongestWindowCallUS.load();
}

qint64 TMediaSoundPlayer::LongestWindowCallCpuUS() const {
  return FShared->LongestWindowCallCpuUS.load();
}
