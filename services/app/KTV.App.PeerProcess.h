#pragma once

// Which local process holds the other end of a loopback TCP connection.
// The control server uses it to tell the updater the program started from
// any other local program, so that no other program can take the updater's
// place. Linux only, read from /proc: the connection's two ends lead to the
// peer socket's inode in /proc/net/tcp (or tcp6), and a process holds that
// socket when one of its /proc/<pid>/fd links reads "socket:[inode]".
//
// Every answer fails safe: whatever cannot be read (no /proc, a process of
// another user, a process gone meanwhile) counts as "not held by that
// process". Nothing here blocks: /proc answers from the kernel's memory.
// Any thread; no state.

#include <QHostAddress>
#include <QtGlobal>

// A process as it was started: its id and the time it started (clock ticks
// after boot, field 22 of /proc/<pid>/stat). An id alone could be a later
// process that got the same id after the first one ended; the start time
// tells them apart.
struct TProcessIdentity {
  qint64 Pid = 0;
  quint64 StartTicks = 0;
  bool IsValid() const { return Pid > 0; }
};

namespace KTV::PeerProcess {

// The live process APid as it runs now; invalid when there is none or it
// cannot be read.
TProcessIdentity IdentityOf(qint64 APid);
// True while the very process AProcess (same id, same start) runs.
bool IsRunning(const TProcessIdentity& AProcess);
// True when the socket whose local end is APeer:APeerPort and whose remote
// end is AServer:AServerPort (the client's end of a connection this process
// accepted) is held by AProcess or by a process started from it (its
// children and their children, as long as AProcess runs). False when
// AProcess is invalid or has ended, and whenever anything cannot be read.
bool PeerHeldBy(const QHostAddress& APeer, quint16 APeerPort, const QHostAddress& AServer, quint16 AServerPort,
                const TProcessIdentity& AProcess);

}  // namespace KTV::PeerProcess
