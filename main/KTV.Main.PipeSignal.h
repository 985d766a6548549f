#pragma once

// TPipeSignal: a write into a pipe or socket whose reader has gone fails
// (EPIPE) instead of ending the process.
//
// The program writes its start lines to standard output and its log to
// standard error. Started as `varnok | less`, the reader may be gone before
// the program's first line (the pager was quit) or go while the program
// runs; the kernel then sends SIGPIPE to the thread that writes, whose
// default action ends the process. A desktop program does not end because
// the reader of its output went away: the line is lost and the program goes
// on. (The log writer blocks SIGPIPE in its own thread as well; with
// standard error alone gone, the program lived before.)
//
// The signal is caught by a handler that does nothing, not ignored: across
// exec a caught signal returns to its default handling, an ignored one stays
// ignored. So every program the process starts, by its own code or by a
// library's (the desktop's opener, a shell of popen, the session bus that
// libdbus launches), has SIGPIPE in its default handling, as a program
// started from a shell has it, and one whose reader goes ends as it should.
// The program's own starts set every signal of their programs to its default
// anyway (core/KTV.Utils.Misc.ChildStart.h).
//
// A SIGPIPE that the program's starter ignored stays ignored: the program
// lives on after a broken pipe either way, and the starter asked for it to
// be ignored below it. (Only the default handling is replaced.)
//
// A library may set SIGPIPE to be ignored later, process-wide: GLib's GIO
// does when its socket class is first used (libsecret's bus, at the start).
// The program then still lives after a broken pipe, but a program started
// after that by a library would inherit the ignore. So the starts that
// TChildSignals stands before (main/KTV.Main.ChildSignals.h: the fork
// handler, the exec, spawn, system and popen functions) put the handler back
// first (Restore); for a library the handler does what the ignore did.
//
// The handler touches nothing (not errno either), so it is async-signal-safe
// and may run in any thread, also in a child of fork or vfork before its
// exec. It is installed with SA_RESTART: a SIGPIPE sent by kill does not cut
// a call of another thread short with EINTR.

class TPipeSignal final {
public:
  // Installs the handler where SIGPIPE has its default handling. main calls
  // it first thing, before anything is written and before any library
  // starts a program.
  static void Install();

  // Puts the handler back where SIGPIPE has been set to be ignored since
  // Install put it in (nothing where Install did not). Async-signal-safe;
  // errno stays.
  static void Restore();

  TPipeSignal() = delete;
};
