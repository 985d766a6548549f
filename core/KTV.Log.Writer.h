#pragma once

// The way the program's log lines leave the process.
//
// Qt writes a message to standard error on the thread that logs it; when
// nobody reads that pipe (a launcher that keeps it open and never drains it)
// the write blocks once the pipe is full, and the logging thread with it -
// the window thread too. Here the logging thread only hands the line to a
// bounded queue; a thread of the writer's own does the writing. While the
// queue is full lines are dropped and counted, and once the output takes
// lines again a line says how many were lost.
//
// Warnings and errors that repeat word for word (a service that fails on
// every item) are written once; the repeats within the next minute are
// counted, and when the minute is over one line gives their number. The
// next repeat after that is written again and starts a new minute.
//
// The writer's thread touches nothing of Qt: it may still be blocked in a
// write while the process ends.
//
// What is queued is kept a second time, as the very bytes the writer's
// thread is to write, in a ring allocated with the writer: a crash handler
// (which may neither allocate nor take a lock the crashed thread could hold)
// writes from there what has not left yet (WriteQueuedNow); on the writer's
// own thread it does not wait for the write it interrupted. The program's
// writer installs such a handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT; after writing it lets the signal take the course it had before
// (by default: the process ends with that signal and leaves its core dump).
//
// The end of the process has one bound for all of its waits (the prints
// still being sent, the last log lines, the flush when exit runs):
// ProcessEndBoundMs from the moment the end begins (BeginProcessEnd).

#include <QtGlobal>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class TLogWriter {
public:
  struct TOptions {
    // Where the lines go (not closed by the writer).
    int Fd = 2;
    // Bytes waiting or being written at most; more lines are dropped.
    std::size_t MaxQueuedBytes = 256 * 1024;
    // The time over which repeats of a line are counted instead of written.
    qint64 RepeatIntervalMs = 60000;
    // Milliseconds on a steady clock; empty: the process's own. Called on
    // the logging threads and on the writer's thread.
    std::function<qint64()> ClockMs;
    // How often the writer's thread looks for repeats whose minute is over.
    int TickMs = 1000;
  };

  explicit TLogWriter(TOptions AOptions);
  TLogWriter() : TLogWriter(TOptions()) {}
  // Waits up to a second for the queue to leave, then ends the writer's
  // thread; a thread still blocked in a write is left to end on its own.
  ~TLogWriter();
  TLogWriter(const TLogWriter&) = delete;
  TLogWriter& operator=(const TLogWriter&) = delete;

  // Queues ALine (without its line feed). ARepeatable: a warning or an error,
  // whose word-for-word repeats are counted instead of written. Never waits
  // for the output; any thread.
  void Write(const std::string& ALine, bool ARepeatable);
  // Writes the counts of repeats whose interval is over. The writer's thread
  // calls it every TickMs; tests with their own clock call it too.
  void Tick();
  // Queues the counts of all repeats held back so far, whether their
  // interval is over or not (the end of the process), in the order their
  // lines were first written; the next repeat of a line is written again.
  void WriteHeldBack();
  // Waits until everything queued so far has been written (the note on
  // dropped lines too), at most ATimeoutMs. True when it was. False at once
  // once WriteQueuedNow has taken the output over.
  bool Flush(int ATimeoutMs);
  // Writes what is queued and has not been written yet straight to the
  // output, on the calling thread, and takes the output over: the writer's
  // thread writes nothing from then on (lines queued later are written by
  // the next call). Waits for a write of the writer's thread that is under
  // way and for the output to take bytes at most until ADeadlineMs (the
  // steady clock's milliseconds, as SteadyClockMs); 0 or a time past: only
  // what the output takes at once. True when everything was written.
  // Async-signal-safe: no allocation, no lock; a second call while one runs
  // returns false at once.
  bool WriteQueuedNow(qint64 ADeadlineMs) noexcept;

  // Lines dropped so far because the queue was full.
  quint64 DroppedTotal() const;

  // The line that tells how many lines were dropped.
  static std::string DroppedNote(quint64 ACount);
  // The line that tells how often ALine repeated within the interval.
  static std::string RepeatNote(const std::string& ALine, quint64 ACount, qint64 AIntervalMs);

private:
  struct TState;
  std::shared_ptr<TState> FState;
};

// The program's writer: a Qt message handler that formats every message as
// Qt's own handler does (QT_MESSAGE_PATTERN applies) and hands it to a
// TLogWriter on AOptions.Fd (standard error), and the crash handler above
// (with an alternate signal stack for the calling thread, so that a stack
// overflow there is written too). A fatal message begins the end of the
// process and waits within its bound for the queue to leave (the counts held
// back too) before Qt ends the process. An end through exit() finishes the
// writer as well (FinishLogWriter). Called once at start; the writer then
// stays for the whole run.
void InstallLogWriter(TLogWriter::TOptions AOptions = {});
// Puts back the message handler and the crash signals' handling that were
// there before and ends the writer (after a flush of at most AFlushMs). For
// tests.
void UninstallLogWriter(int AFlushMs = 1000);
// Waits until the installed writer has written what was queued, at most
// ATimeoutMs; true at once without one.
bool FlushLogWriter(int ATimeoutMs);
// The last lines at the end of the process: the counts held back are
// queued, the queue is waited for until the end's deadline, and what is left
// then goes out as far as the output takes it at once (WriteQueuedNow).
// Begins the end when it has not begun. True when everything was written
// (at once without a writer).
bool FinishLogWriter();

// Writes what the installed writer has queued straight to its output, as
// far as the output takes it until ADeadlineMs (TLogWriter::WriteQueuedNow):
// for an end at once, in a signal's handler too. True when everything was
// written (at once without a writer). Async-signal-safe.
bool WriteQueuedLogNow(qint64 ADeadlineMs) noexcept;

// Whether a crash is being handled: its lines are being written, and the
// process then dies of the crash's signal. Async-signal-safe.
bool CrashBeingHandled() noexcept;
// While a crash is being handled (on another thread), waits for the process
// to die of it: whatever ends the process otherwise (the program's end, a
// second close signal) calls this first, so that a crash never ends with
// the code of a clean end. Should the handler not end the process within
// twice the end's bound and a second, the crash's signal ends it by its
// default action. Returns at once when no crash is being handled.
// Async-signal-safe.
void StayWhileCrashHandled() noexcept;

// The steady clock in milliseconds (CLOCK_MONOTONIC; async-signal-safe).
qint64 SteadyClockMs() noexcept;
// The bound of the end of the process, for all of its waits together.
constexpr int ProcessEndBoundMs = 2000;
// The end of the process begins now: its deadline is ABoundMs from now (a
// later call sets it anew: a main routine run again in the same process
// ends again).
void BeginProcessEnd(int ABoundMs = ProcessEndBoundMs);
// Whether the end has begun, its deadline (steady clock, 0 before it began)
// and the milliseconds left until then (0 when it has passed; the whole
// bound before the end began). Async-signal-safe.
bool ProcessEndBegun() noexcept;
qint64 ProcessEndDeadlineMs() noexcept;
int ProcessEndRemainingMs() noexcept;
