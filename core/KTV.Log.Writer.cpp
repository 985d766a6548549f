#include "core/KTV.Log.Writer.h"

#include <QMessageLogContext>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<qint64>::is_always_lock_free,
              "the crash handler reads these atomics without a lock");

namespace {

// Keys (lines) whose repeats are counted at most; more start afresh after
// their counts were written.
constexpr std::size_t MaxRepeatKeys = 512;

// What the crash handler writes in one go at most: a pipe takes up to this
// much in one piece as soon as it reports room.
constexpr std::size_t DrainChunk = 4096;

void SleepOneMs() noexcept {
  timespec T{0, 1000000};
  ::nanosleep(&T, nullptr);
}

}  // namespace

qint64 SteadyClockMs() noexcept {
  timespec T{};
  ::clock_gettime(CLOCK_MONOTONIC, &T);
  return qint64(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

struct TLogWriter::TState {
  explicit TState(TOptions AOptions) : Options(std::move(AOptions)) {
    if (!Options.ClockMs) Options.ClockMs = [] { return SteadyClockMs(); };
    if (Options.TickMs <= 0) Options.TickMs = 1000;
    // Room for everything the queue may hold and the notes allowed past its
    // bound.
    RingSize = std::clamp<std::size_t>(Options.MaxQueuedBytes + 64 * 1024, 64 * 1024, 8 * 1024 * 1024);
    Ring = std::make_unique<char[]>(RingSize);
  }

  struct TRepeat {
    qint64 Since = 0;
    quint64 HeldBack = 0;
  };

  TOptions Options;
  std::mutex Lock;
  std::condition_variable Wake;        // the writer's thread: lines or stop
  std::condition_variable WrittenOut;  // Flush: the queue left
  std::deque<std::string> Queue;
  // Bytes queued or in the writer's hands, not yet written.
  std::size_t PendingBytes = 0;
  // Dropped since the last note, and in all.
  quint64 Dropped = 0;
  quint64 DroppedTotal = 0;
  std::unordered_map<std::string, TRepeat> Repeats;
  bool Writing = false;
  bool Stop = false;
  std::atomic<bool> Ended{false};

  // The queue's bytes once more, in the order the writer's thread writes
  // them: Appended counts the bytes put in so far, Written those of them
  // that were written (or let go because the output failed). The bytes in
  // between are at Ring[position % RingSize]. Filled with Lock held; read by
  // WriteQueuedNow without it.
  std::unique_ptr<char[]> Ring;
  std::size_t RingSize = 0;
  std::atomic<std::uint64_t> Appended{0};
  std::atomic<std::uint64_t> Written{0};
  // A write of the writer's thread is under way.
  std::atomic<bool> InFlight{false};
  // The writer's thread (0 until it runs): a crash on that very thread
  // interrupted its write, which never comes back to be waited for.
  std::atomic<pid_t> WriterThread{0};
  // WriteQueuedNow has taken the output over; the writer's thread writes no
  // more.
  std::atomic<bool> Halted{false};
  std::atomic<bool> Draining{false};

  // With Lock held.
  void EnqueueLocked(std::string ALine) {
    ALine.push_back('\n');
    if (PendingBytes + ALine.size() > Options.MaxQueuedBytes) {
      ++Dropped;
      ++DroppedTotal;
      return;
    }
    if (Dropped > 0) NoteDroppedLocked();
    PushLocked(std::move(ALine));
  }

  // The note is allowed past the bound: it stands for every line dropped.
  void NoteDroppedLocked() {
    std::string Note = DroppedNote(Dropped) + '\n';
    Dropped = 0;
    PushLocked(std::move(Note));
  }

  void PushLocked(std::string ALine) {
    const std::uint64_t At = Appended.load(std::memory_order_relaxed);
    for (std::size_t Done = 0; Done < ALine.size();) {
      const std::size_t Offset = std::size_t((At + Done) % RingSize);
      const std::size_t Part = std::min(ALine.size() - Done, RingSize - Offset);
      std::memcpy(Ring.get() + Offset, ALine.data() + Done, Part);
      Done += Part;
    }
    Appended.store(At + ALine.size(), std::memory_order_release);
    PendingBytes += ALine.size();
    Queue.push_back(std::move(ALine));
    Wake.notify_one();
  }

  // The writer's thread: writes ABatch, which starts at Written. Gives up on
  // an error other than an interrupt (the reader went away, the descriptor
  // was closed); the rest is let go. False when the output was taken over
  // meanwhile (what is left of the batch is WriteQueuedNow's).
  bool WriteBatch(const std::string& ABatch) {
    const std::uint64_t Start = Written.load();
    std::uint64_t At = Start;
    const char* Data = ABatch.data();
    std::size_t Left = ABatch.size();
    while (Left > 0) {
      // Either this thread sees the take-over, or the one taking over sees
      // this write under way and waits for it.
      InFlight.store(true);
      if (Halted.load()) {
        InFlight.store(false);
        return false;
      }
      const ssize_t N = ::write(Options.Fd, Data, Left);
      const int Error = errno;
      if (N > 0) {
        At += std::uint64_t(N);
        Written.store(At);
      }
      InFlight.store(false);
      if (N > 0) {
        Data += N;
        Left -= std::size_t(N);
        continue;
      }
      if (N < 0 && Error == EINTR) continue;
      if (N < 0 && (Error == EAGAIN || Error == EWOULDBLOCK)) {
        // Someone made the descriptor non-blocking: wait here, on our thread.
        pollfd P{Options.Fd, POLLOUT, 0};
        ::poll(&P, 1, 1000);
        continue;
      }
      break;
    }
    if (Halted.load()) return false;
    Written.store(Start + ABatch.size());
    return true;
  }

  void TickLocked(qint64 ANow) {
    // The counts in the order their lines were first written.
    std::vector<std::pair<qint64, std::string>> Notes;
    for (auto It = Repeats.begin(); It != Repeats.end();) {
      if (ANow - It->second.Since < Options.RepeatIntervalMs) {
        ++It;
        continue;
      }
      if (It->second.HeldBack > 0)
        Notes.emplace_back(It->second.Since, RepeatNote(It->first, It->second.HeldBack, Options.RepeatIntervalMs));
      It = Repeats.erase(It);
    }
    std::stable_sort(Notes.begin(), Notes.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (auto& Note : Notes) EnqueueLocked(std::move(Note.second));
  }

  void Run() {
    // A reader that went away must not end the process with SIGPIPE: the
    // write fails instead and the lines are let go.
    sigset_t Pipe;
    sigemptyset(&Pipe);
    sigaddset(&Pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &Pipe, nullptr);
    WriterThread.store(pid_t(::gettid()));
    pthread_setname_np(pthread_self(), "varnok-log");

    std::unique_lock<std::mutex> Guard(Lock);
    qint64 LastTick = SteadyClockMs();
    for (;;) {
      Wake.wait_for(Guard, std::chrono::milliseconds(Options.TickMs),
                    [this] { return Stop || !Queue.empty() || Dropped > 0; });
      // The cadence on the real clock, the intervals on the writer's own.
      if (const qint64 Real = SteadyClockMs(); Real - LastTick >= Options.TickMs) {
        LastTick = Real;
        TickLocked(Options.ClockMs());
      }
      if (Queue.empty() && Dropped > 0) NoteDroppedLocked();
      if (Queue.empty()) {
        if (Stop) break;
        continue;
      }
      // The lines are moved out under the lock and joined after it, so that
      // a thread that logs meanwhile never waits for the joining (nor for
      // this thread, should it lose its processor in between).
      std::vector<std::string> Lines;
      std::size_t BatchBytes = 0;
      while (!Queue.empty() && BatchBytes < 64 * 1024) {
        BatchBytes += Queue.front().size();
        Lines.push_back(std::move(Queue.front()));
        Queue.pop_front();
      }
      Writing = true;
      Guard.unlock();
      std::string Batch;
      Batch.reserve(BatchBytes);
      for (const std::string& Line : Lines) Batch += Line;
      const bool Out = WriteBatch(Batch);
      Guard.lock();
      Writing = false;
      if (!Out) {
        // The output was taken over: this thread writes no more.
        Wake.wait(Guard, [this] { return Stop; });
        break;
      }
      PendingBytes -= Batch.size();
      WrittenOut.notify_all();
    }
    Ended = true;
    WrittenOut.notify_all();
  }

  // See TLogWriter::WriteQueuedNow.
  bool WriteQueuedNow(qint64 ADeadlineMs) noexcept {
    if (Draining.exchange(true)) return false;
    Halted.store(true);
    // A write of the writer's thread under way ends (or the deadline
    // passes) before these bytes go, so that nothing is written twice or
    // torn. Called on the writer's thread itself (a crash there), its write
    // was interrupted and waits for this call: nothing to wait for.
    if (pid_t(::gettid()) != WriterThread.load())
      while (InFlight.load() && SteadyClockMs() < ADeadlineMs) SleepOneMs();
    std::uint64_t From = Written.load();
    const std::uint64_t To = Appended.load(std::memory_order_acquire);
    // More than the ring holds was never written: the oldest is gone.
    if (To - From > RingSize) From = To - RingSize;
    // A reader that went away must not end the process with SIGPIPE (nor
    // turn a crash into one): the write fails instead. A SIGPIPE the writes
    // raise is taken back before the mask is.
    sigset_t Pipe, Before, Pending;
    sigemptyset(&Pipe);
    sigaddset(&Pipe, SIGPIPE);
    sigpending(&Pending);
    const bool PipePendingBefore = sigismember(&Pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &Pipe, &Before);
    while (From < To) {
      pollfd P{Options.Fd, POLLOUT, 0};
      const qint64 Left = std::max<qint64>(0, ADeadlineMs - SteadyClockMs());
      const int Ready = ::poll(&P, 1, int(std::min<qint64>(Left, 60000)));
      if (Ready < 0 && errno == EINTR) continue;
      if (Ready <= 0 || (P.revents & (POLLERR | POLLNVAL))) break;
      const std::size_t Offset = std::size_t(From % RingSize);
      const std::size_t Part = std::size_t(std::min<std::uint64_t>({To - From, RingSize - Offset, DrainChunk}));
      const ssize_t N = ::write(Options.Fd, Ring.get() + Offset, Part);
      if (N > 0) {
        From += std::uint64_t(N);
        Written.store(From);
        continue;
      }
      if (N < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      break;
    }
    if (!PipePendingBefore && sigpending(&Pending) == 0 && sigismember(&Pending, SIGPIPE) == 1) {
      const timespec Now{0, 0};
      sigtimedwait(&Pipe, nullptr, &Now);
    }
    pthread_sigmask(SIG_SETMASK, &Before, nullptr);
    Draining.store(false);
    return From >= To;
  }
};

TLogWriter::TLogWriter(TOptions AOptions) : FState(std::make_shared<TState>(std::move(AOptions))) {
  // The thread keeps the state alive: it may outlive this object while it
  // hangs in a write.
  std::thread([State = FState] { State->Run(); }).detach();
}

TLogWriter::~TLogWriter() {
  Flush(1000);
  std::lock_guard<std::mutex> Guard(FState->Lock);
  FState->Stop = true;
  FState->Wake.notify_one();
}

void TLogWriter::Write(const std::string& ALine, bool ARepeatable) {
  TState& S = *FState;
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (ARepeatable) {
    const qint64 Now = S.Options.ClockMs();
    auto It = S.Repeats.find(ALine);
    if (It != S.Repeats.end()) {
      if (Now - It->second.Since < S.Options.RepeatIntervalMs) {
        ++It->second.HeldBack;
        return;
      }
      // Its minute is over and the writer's thread has not noticed yet.
      if (It->second.HeldBack > 0)
        S.EnqueueLocked(RepeatNote(ALine, It->second.HeldBack, S.Options.RepeatIntervalMs));
      It->second = {Now, 0};
    } else {
      if (S.Repeats.size() >= MaxRepeatKeys) {
        for (const auto& [Line, Repeat] : S.Repeats)
          if (Repeat.HeldBack > 0) S.EnqueueLocked(RepeatNote(Line, Repeat.HeldBack, S.Options.RepeatIntervalMs));
        S.Repeats.clear();
      }
      S.Repeats.emplace(ALine, TState::TRepeat{Now, 0});
    }
  }
  S.EnqueueLocked(ALine);
}

void TLogWriter::Tick() {
  TState& S = *FState;
  std::lock_guard<std::mutex> Guard(S.Lock);
  S.TickLocked(S.Options.ClockMs());
}

void TLogWriter::WriteHeldBack() {
  TState& S = *FState;
  std::lock_guard<std::mutex> Guard(S.Lock);
  std::vector<std::pair<qint64, std::string>> Notes;
  for (auto& [Line, Repeat] : S.Repeats) {
    if (Repeat.HeldBack == 0) continue;
    Notes.emplace_back(Repeat.Since, RepeatNote(Line, Repeat.HeldBack, S.Options.RepeatIntervalMs));
    Repeat.HeldBack = 0;
    // The next repeat is written again.
    Repeat.Since = std::numeric_limits<qint64>::min() / 2;
  }
  std::stable_sort(Notes.begin(), Notes.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  for (auto& Note : Notes) S.EnqueueLocked(std::move(Note.second));
}

bool TLogWriter::Flush(int ATimeoutMs) {
  TState& S = *FState;
  std::unique_lock<std::mutex> Guard(S.Lock);
  return S.WrittenOut.wait_for(Guard, std::chrono::milliseconds(std::max(0, ATimeoutMs)), [&S] {
    return (S.PendingBytes == 0 && S.Dropped == 0) || S.Halted.load();
  }) && !S.Halted.load();
}

bool TLogWriter::WriteQueuedNow(qint64 ADeadlineMs) noexcept {
  return FState->WriteQueuedNow(ADeadlineMs);
}

quint64 TLogWriter::DroppedTotal() const {
  std::lock_guard<std::mutex> Guard(FState->Lock);
  return FState->DroppedTotal;
}

std::string TLogWriter::DroppedNote(quint64 ACount) {
  return "varnok: " + std::to_string(ACount) + (ACount == 1 ? " log line was" : " log lines were") +
         " dropped: the error output was not being read";
}

std::string TLogWriter::RepeatNote(const std::string& ALine, quint64 ACount, qint64 AIntervalMs) {
  return ALine + " [repeated " + std::to_string(ACount) + (ACount == 1 ? " time" : " times") + " in " +
         std::to_string(AIntervalMs / 1000) + " s]";
}

// --- the end of the process ----------------------------------------------

namespace {

std::atomic<qint64> GEndDeadlineMs{0};

}  // namespace

void BeginProcessEnd(int ABoundMs) {
  GEndDeadlineMs.store(SteadyClockMs() + std::max(0, ABoundMs));
}

bool ProcessEndBegun() noexcept {
  return GEndDeadlineMs.load() != 0;
}

qint64 ProcessEndDeadlineMs() noexcept {
  return GEndDeadlineMs.load();
}

int ProcessEndRemainingMs() noexcept {
  const qint64 Deadline = GEndDeadlineMs.load();
  if (Deadline == 0) return ProcessEndBoundMs;
  return int(std::clamp<qint64>(Deadline - SteadyClockMs(), 0, std::numeric_limits<int>::max()));
}

// --- the program's handler -------------------------------------------------

namespace {

struct TInstalled {
  std::mutex Lock;
  std::shared_ptr<TLogWriter> Writer;
  QtMessageHandler Previous = nullptr;
};

// Never freed: messages may come while the process's statics go.
TInstalled& Installed() {
  static TInstalled* Value = new TInstalled;
  return *Value;
}

std::shared_ptr<TLogWriter> CurrentWriter() {
  TInstalled& I = Installed();
  std::lock_guard<std::mutex> Guard(I.Lock);
  return I.Writer;
}

// The installed writer as the crash handler finds it: without a lock. Set
// while Installed() holds the writer, cleared before it lets it go.
std::atomic<TLogWriter*> GCrashWriter{nullptr};

void Handler(QtMsgType AType, const QMessageLogContext& AContext, const QString& AMessage) {
  const std::shared_ptr<TLogWriter> Writer = CurrentWriter();
  if (!Writer) return;
  const QByteArray Line = qFormatLogMessage(AType, AContext, AMessage).toLocal8Bit();
  const bool Repeatable = AType == QtWarningMsg || AType == QtCriticalMsg;
  Writer->Write(std::string(Line.constData(), std::size_t(Line.size())), Repeatable);
  // Qt ends the process when this returns: the end begins, and the last
  // lines (with the counts held back) go first, within its bound. What is
  // left then is the crash handler's, as Qt aborts.
  if (AType == QtFatalMsg) {
    if (!ProcessEndBegun()) BeginProcessEnd();
    Writer->WriteHeldBack();
    Writer->Flush(ProcessEndRemainingMs());
  }
}

// --- the crash handler -------------------------------------------------------

const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int CrashSignalCount = int(sizeof(CrashSignals) / sizeof(CrashSignals[0]));

struct TCrashHandling {
  bool Installed = false;
  struct sigaction Previous[CrashSignalCount];
};

TCrashHandling GCrash;
// The thread that is writing after a crash (0: none), and the crash's
// signal. Once set they stay: the process is dying.
std::atomic<pid_t> GCrashingThread{0};
std::atomic<int> GCrashSignal{0};
std::atomic<qint64> GCrashSinceMs{0};

int CrashIndex(int ASignal) {
  for (int I = 0; I < CrashSignalCount; ++I)
    if (CrashSignals[I] == ASignal) return I;
  return -1;
}

// Only async-signal-safe calls from here on.
void OnCrash(int ASignal, siginfo_t* AInfo, void*) {
  const int SavedErrno = errno;
  const pid_t Self = pid_t(::gettid());
  pid_t Expected = 0;
  if (GCrashingThread.compare_exchange_strong(Expected, Self)) {
    GCrashSignal.store(ASignal);
    GCrashSinceMs.store(SteadyClockMs());
    if (TLogWriter* Writer = GCrashWriter.load()) {
      const qint64 Deadline = ProcessEndBegun() ? ProcessEndDeadlineMs() : SteadyClockMs() + ProcessEndBoundMs;
      Writer->WriteQueuedNow(Deadline);
    }
  } else if (Expected != Self) {
    // Another thread crashed first and is writing; it ends the process.
    // Should it not (it hangs), this one goes on after the bound.
    for (int I = 0; I < ProcessEndBoundMs + 1000 && GCrashingThread.load() != 0; ++I) SleepOneMs();
  }
  // The signal's course as it was before this handler: the previous
  // handling in place again, then the signal once more. A fault raised by
  // an instruction comes again by itself when this handler returns (with
  // its address, for a core dump or a sanitizer's report); one that was
  // sent (kill, raise, abort) is sent again, and arrives once this handler
  // has returned.
  if (const int I = CrashIndex(ASignal); I >= 0) ::sigaction(ASignal, &GCrash.Previous[I], nullptr);
  if (!AInfo || AInfo->si_code <= 0) ::raise(ASignal);
  errno = SavedErrno;
}

// An alternate stack for the thread that installs the handler (the main
// thread), so that a stack overflow there still gets its lines written.
void InstallAlternateStack() {
  static char* Stack = nullptr;
  if (Stack) return;
  constexpr std::size_t Size = 64 * 1024;
  Stack = new char[Size];
  stack_t Alternate{};
  Alternate.ss_sp = Stack;
  Alternate.ss_size = Size;
  Alternate.ss_flags = 0;
  ::sigaltstack(&Alternate, nullptr);
}

void InstallCrashHandler() {
  if (GCrash.Installed) return;
  InstallAlternateStack();
  struct sigaction Action {};
  Action.sa_sigaction = OnCrash;
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&Action.sa_mask);
  for (int I = 0; I < CrashSignalCount; ++I) ::sigaction(CrashSignals[I], &Action, &GCrash.Previous[I]);
  GCrash.Installed = true;
}

void UninstallCrashHandler() {
  if (!GCrash.Installed) return;
  for (int I = 0; I < CrashSignalCount; ++I) ::sigaction(CrashSignals[I], &GCrash.Previous[I], nullptr);
  GCrash.Installed = false;
}

}  // namespace

bool WriteQueuedLogNow(qint64 ADeadlineMs) noexcept {
  TLogWriter* Writer = GCrashWriter.load();
  return !Writer || Writer->WriteQueuedNow(ADeadlineMs);
}

bool CrashBeingHandled() noexcept {
  return GCrashingThread.load() != 0;
}

void StayWhileCrashHandled() noexcept {
  if (!CrashBeingHandled()) return;
  const pid_t Self = pid_t(::gettid());
  // The crashing thread itself comes here only from code its handler
  // interrupted; it must go back to its handler, not wait for it.
  if (GCrashingThread.load() == Self) return;
  // The handler is bounded by the end's bound; should it hang all the same,
  // the process still dies of the crash's signal, by its default action.
  const qint64 GiveUpAt = GCrashSinceMs.load() + 2 * ProcessEndBoundMs + 1000;
  while (SteadyClockMs() < GiveUpAt) SleepOneMs();
  const int Signal = GCrashSignal.load();
  if (Signal <= 0) return;
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  ::sigaction(Signal, &Default, nullptr);
  sigset_t One;
  sigemptyset(&One);
  sigaddset(&One, Signal);
  pthread_sigmask(SIG_UNBLOCK, &One, nullptr);
  ::raise(Signal);
  // A signal that cannot end the process (the caller's own doing): the crash
  // still may not end with the code of a clean end.
  ::_exit(128 + Signal);
}

void InstallLogWriter(TLogWriter::TOptions AOptions) {
  auto Writer = std::make_shared<TLogWriter>(std::move(AOptions));
  TInstalled& I = Installed();
  std::shared_ptr<TLogWriter> Old;
  {
    std::lock_guard<std::mutex> Guard(I.Lock);
    Old = std::exchange(I.Writer, Writer);
    GCrashWriter.store(Writer.get());
  }
  const QtMessageHandler Previous = qInstallMessageHandler(Handler);
  if (Previous != Handler) {
    std::lock_guard<std::mutex> Guard(I.Lock);
    I.Previous = Previous;
  }
  InstallCrashHandler();
  // An end through exit() (the data module's hard end) finishes as well,
  // within the end's bound (the one the program's end began, else its own).
  static std::once_flag AtExit;
  std::call_once(AtExit, [] { std::atexit([] { FinishLogWriter(); }); });
}

void UninstallLogWriter(int AFlushMs) {
  TInstalled& I = Installed();
  std::shared_ptr<TLogWriter> Writer;
  QtMessageHandler Previous = nullptr;
  {
    std::lock_guard<std::mutex> Guard(I.Lock);
    GCrashWriter.store(nullptr);
    Writer = std::exchange(I.Writer, nullptr);
    Previous = std::exchange(I.Previous, nullptr);
  }
  UninstallCrashHandler();
  qInstallMessageHandler(Previous);
  if (Writer) Writer->Flush(AFlushMs);
}

bool FlushLogWriter(int ATimeoutMs) {
  const std::shared_ptr<TLogWriter> Writer = CurrentWriter();
  return !Writer || Writer->Flush(ATimeoutMs);
}

bool FinishLogWriter() {
  // A crash being handled has the output; the process dies of it, and the
  // end that called here must not end it first (with the code of a clean
  // end).
  StayWhileCrashHandled();
  if (!ProcessEndBegun()) BeginProcessEnd();
  const std::shared_ptr<TLogWriter> Writer = CurrentWriter();
  if (!Writer) return true;
  Writer->WriteHeldBack();
  bool Written = Writer->Flush(ProcessEndRemainingMs());
  // The output did not take it all in time: what it takes now, no more.
  if (!Written) Written = Writer->WriteQueuedNow(ProcessEndDeadlineMs());
  // The flush gives up at once when a crash takes the output over meanwhile.
  StayWhileCrashHandled();
  return Written;
}
