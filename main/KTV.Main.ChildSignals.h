#pragma once

// TChildSignals: every program this process starts, by its own code or by a
// library it uses, starts with SIGTERM, SIGHUP and SIGINT unblocked.
//
// The program keeps the three blocked in every thread but the one that takes
// them (TEndSignals), and a new process inherits the blocked mask of the
// thread that made it and keeps it across exec. A helper that a library
// starts on its own (the session bus that libdbus launches on an X display
// without one, GStreamer's plug-in scanner, the browser engine's helpers)
// would then never end on the SIGTERM of a log-out and would outlive the
// program. The ways a process is made, and what covers each:
//
//  - fork (libdbus, GLib's spawn, QProcess::startDetached, the engine): a
//    fork handler, run in every child of fork() before the caller's code
//    goes on there, gives the three their default handling back (the
//    program's handler would take a signal meant for the child as a request
//    to close the program) and unblocks them;
//  - the exec functions: the executable defines execve, execv, execvp,
//    execvpe, execl, execle, execlp, fexecve and execveat. They give the
//    three their default handling back (in a child) and unblock them just
//    before the real exec, and put both back when it fails. They cover a
//    child that no fork handler ran in (one of vfork, or of clone sharing
//    the memory, as QProcess::start makes it) and a child whose caller puts
//    the mask it saved before the fork back before its exec (libdbus does).
//    The C library's own execl, execle, execlp, fexecve and execveat call
//    its internal exec, past the definitions of the others: the executable's
//    execl, execle and execlp build their argument vector on the stack and
//    call the real execve or execvp, its fexecve and execveat the real ones;
//  - posix_spawn and posix_spawnp (GLib's spawn when it leaves the
//    descriptors open): the executable defines both; the child starts with
//    the mask the caller asked for, or else the calling thread's, less the
//    three;
//  - system and popen (Mesa's software renderer calls popen): the C library
//    starts their shell with its internal posix_spawn, past the definitions
//    above, and gives it the calling thread's mask (system: the mask from
//    before it blocked SIGCHLD for its wait). The executable defines both:
//    once the program's handler of the three is installed (TEndSignals),
//    they unblock them in the calling thread for the time of the real call
//    and put its mask back after; a signal that comes meanwhile is taken
//    there by the program's handler. (Before, a signal in that moment would
//    end the program by its default action: they stay blocked, and the shell
//    inherits them so.) (The program's own starts set
//    the child's signals themselves: core/KTV.Utils.Misc.ChildStart.h.)
//
// Each of these also gives the child SIGPIPE's default where a library has
// set it to be ignored process-wide since the program's start
// (TPipeSignal::Restore, main/KTV.Main.PipeSignal.h).
//
// Out of reach is a library that execs by a system call of its own
// (syscall(SYS_execve), or clone and exec in its own assembly) instead of a
// function of the C library: its child keeps the three blocked if no fork
// handler ran in it (one made by a clone or vfork system call) or if the
// library put a blocked mask back after fork. So is a call of _IO_popen,
// the C library's old name of popen.
//
// The libraries' calls reach these definitions because the executable's
// dynamic symbol table holds them (main/CMakeLists.txt); the real functions
// are found with dlsym(RTLD_NEXT). What runs in a child is async-signal-safe.
// main/CMakeLists.txt builds this unit once for the program and for the test
// program that starts a child in each of these ways (tests/gui/child-starts).

class TChildSignals final {
public:
  // Installs the fork handler and finds the real functions. main calls it
  // once, right after blocking the signals, before it makes any thread.
  static void Install();

  TChildSignals() = delete;
};
