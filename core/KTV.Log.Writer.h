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

#include <QtGlobal>

#include <condition_variable>
#include <cstddef>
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
  // Waits until everything queued so far has been written (the note on
  // dropped lines too), at most ATimeoutMs. True when it was.
  bool Flush(int ATimeoutMs);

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
// TLogWriter on AOptions.Fd (standard error). A fatal message waits up to two
// seconds for the queue to leave before Qt ends the process. Called once at
// start; the writer then stays for the whole run.
void InstallLogWriter(TLogWriter::TOptions AOptions = {});
// Puts back the handler that was there before and ends the writer (after a
// flush of at most AFlushMs). For tests.
void UninstallLogWriter(int AFlushMs = 1000);
// Waits until the installed writer has written what was queued, at most
// ATimeoutMs; true at once without one. Called at the end of the program.
bool FlushLogWriter(int ATimeoutMs);
