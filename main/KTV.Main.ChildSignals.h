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
// program. The ways the libraries here make a process, and what covers each:
//
//  - fork (libdbus, GLib's spawn, QProcess::startDetached, the engine): a
//    fork handler, run in every child of fork() before the caller's code
//    goes on there, gives the three their default handling back (the
//    program's handler would take a signal meant for the child as a request
//    to close the program) and unblocks them (a caller that puts the mask
//    it saved before the fork back before its exec, as libdbus does,
//    meets the exec functions below);
//  - posix_spawn and posix_spawnp (GLib's spawn when it leaves the
//    descriptors open): the executable defines both, and the libraries'
//    calls reach these; the child starts with the mask the caller asked for,
//    or else the calling thread's, less the three;
//  - a child made by clone or vfork that shares the parent's memory
//    (QProcess::start): no fork handler runs in it, but it calls execve,
//    execv, execvp or execvpe, which the executable defines as well: they
//    give the three their default handling back (in a child) and unblock
//    them just before the real exec, and put both back when it fails.
//
// glibc's system() and popen() reach its posix_spawn inside the C library,
// past these definitions (no library here calls them); the program's own
// callers hold a KTV::Process::TChildSignalMask. The executable exports the
// definitions (main/CMakeLists.txt) so that the dynamic linker binds the
// libraries' calls to them; the real functions are found with
// dlsym(RTLD_NEXT). What runs in a child is async-signal-safe.
//
// For the tests only: with VARNOK_TEST_CHILD_STARTS set to a file name, the
// program starts `sleep` once in each of those ways as soon as its event
// loop runs and writes "<way> <pid>" lines into that file. Nothing of this
// runs without the variable.

class TChildSignals final {
public:
  // Installs the fork handler and finds the real functions. main calls it
  // once, right after blocking the signals, before it makes any thread.
  static void Install();

  TChildSignals() = delete;
};
