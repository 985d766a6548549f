#include "core/KTV.Log.Writer.h"

#include <QMessageLogContext>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

qint64 SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Keys (lines) whose repeats are counted at most; more start afresh after
// their counts were written.
constexpr std::size_t MaxRepeatKeys = 512;

// Writes all of AData to AFd. Gives up on an error other than an interrupt
// (the reader went away, the descriptor was closed): false then.
bool WriteAll(int AFd, const char* AData, std::size_t ASize) {
  while (ASize > 0) {
    const ssize_t N = ::write(AFd, AData, ASize);
    if (N > 0) {
      AData += N;
      ASize -= std::size_t(N);
      continue;
    }
    if (N < 0 && errno == EINTR) continue;
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the descriptor non-blocking: wait here, on our thread.
      pollfd P{AFd, POLLOUT, 0};
      ::poll(&P, 1, 1000);
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

struct TLogWriter::TState {
  explicit TState(TOptions AOptions) : Options(std::move(AOptions)) {
    if (!Options.ClockMs) Options.ClockMs = SteadyMs;
    if (Options.TickMs <= 0) Options.TickMs = 1000;
  }

  struct TRepeat {
    qint64 Since = 0;
    quint64 HeldBack = 0;
  };

  TOptions Options;
  std::mutex Lock;
  std::condition_variable Wake;     // the writer's thread: lines or stop
  std::condition_variable Written;  // Flush: the queue left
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

  // With Lock held.
  void EnqueueLocked(std::string ALine) {
    ALine.push_back('\n');
    if (PendingBytes + ALine.size() > Options.MaxQueuedBytes) {
      ++Dropped;
      ++DroppedTotal;
      return;
    }
    if (Dropped > 0) NoteDroppedLocked();
    PendingBytes += ALine.size();
    Queue.push_back(std::move(ALine));
    Wake.notify_one();
  }

  // The note is allowed past the bound: it stands for every line dropped.
  void NoteDroppedLocked() {
    std::string Note = DroppedNote(Dropped) + '\n';
    Dropped = 0;
    PendingBytes += Note.size();
    Queue.push_back(std::move(Note));
    Wake.notify_one();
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

    std::unique_lock<std::mutex> Guard(Lock);
    qint64 LastTick = SteadyMs();
    for (;;) {
      Wake.wait_for(Guard, std::chrono::milliseconds(Options.TickMs),
                    [this] { return Stop || !Queue.empty() || Dropped > 0; });
      // The cadence on the real clock, the intervals on the writer's own.
      if (const qint64 Real = SteadyMs(); Real - LastTick >= Options.TickMs) {
        LastTick = Real;
        TickLocked(Options.ClockMs());
      }
      if (Queue.empty() && Dropped > 0) NoteDroppedLocked();
      if (Queue.empty()) {
        if (Stop) break;
        continue;
      }
      std::string Batch;
      while (!Queue.empty() && Batch.size() < 64 * 1024) {
        Batch += Queue.front();
        Queue.pop_front();
      }
      Writing = true;
      Guard.unlock();
      WriteAll(Options.Fd, Batch.data(), Batch.size());
      Guard.lock();
      Writing = false;
      PendingBytes -= Batch.size();
      Written.notify_all();
    }
    Ended = true;
    Written.notify_all();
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

bool TLogWriter::Flush(int ATimeoutMs) {
  TState& S = *FState;
  std::unique_lock<std::mutex> Guard(S.Lock);
  return S.Written.wait_for(Guard, std::chrono::milliseconds(std::max(0, ATimeoutMs)),
                            [&S] { return S.PendingBytes == 0 && S.Dropped == 0; });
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

void Handler(QtMsgType AType, const QMessageLogContext& AContext, const QString& AMessage) {
  const std::shared_ptr<TLogWriter> Writer = CurrentWriter();
  if (!Writer) return;
  const QByteArray Line = qFormatLogMessage(AType, AContext, AMessage).toLocal8Bit();
  const bool Repeatable = AType == QtWarningMsg || AType == QtCriticalMsg;
  Writer->Write(std::string(Line.constData(), std::size_t(Line.size())), Repeatable);
  // Qt ends the process when this returns: the last lines first, bounded.
  if (AType == QtFatalMsg) Writer->Flush(2000);
}

}  // namespace

void InstallLogWriter(TLogWriter::TOptions AOptions) {
  auto Writer = std::make_shared<TLogWriter>(std::move(AOptions));
  TInstalled& I = Installed();
  std::shared_ptr<TLogWriter> Old;
  {
    std::lock_guard<std::mutex> Guard(I.Lock);
    Old = std::exchange(I.Writer, Writer);
  }
  const QtMessageHandler Previous = qInstallMessageHandler(Handler);
  if (Previous != Handler) {
    std::lock_guard<std::mutex> Guard(I.Lock);
    I.Previous = Previous;
  }
  // An end through exit() (the data module's hard end) flushes as well.
  static std::once_flag AtExit;
  std::call_once(AtExit, [] { std::atexit([] { FlushLogWriter(2000); }); });
}

void UninstallLogWriter(int AFlushMs) {
  TInstalled& I = Installed();
  std::shared_ptr<TLogWriter> Writer;
  QtMessageHandler Previous = nullptr;
  {
    std::lock_guard<std::mutex> Guard(I.Lock);
    Writer = std::exchange(I.Writer, nullptr);
    Previous = std::exchange(I.Previous, nullptr);
  }
  qInstallMessageHandler(Previous);
  if (Writer) Writer->Flush(AFlushMs);
}

bool FlushLogWriter(int ATimeoutMs) {
  const std::shared_ptr<TLogWriter> Writer = CurrentWriter();
  return !Writer || Writer->Flush(ATimeoutMs);
}
