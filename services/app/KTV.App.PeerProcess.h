#pragma once

// Which local process holds the other end of a loopback TCP connection.
// The control server uses it to tell the updater the program started from
// any other local program, so that no other program can take the updater's
// place. Linux only. The kernel is asked for the one socket with the
// connection's two ends (the socket diagnostics of netlink, as `ss` asks):
// its answer gives that socket's inode, and a process holds the socket when
// one of its /proc/<pid>/fd links reads "socket:[inode]". The cost does not
// grow with the sockets of the machine: the kernel finds the socket by its
// ends, and only the named process and those it started are looked at.
//
// Where the kernel cannot answer such questions (no socket diagnostics in
// it), the socket is looked for in /proc/net/tcp and tcp6 instead, which
// costs time in proportion to the machine's sockets (and is read up to a
// bound): that is why a check belongs on a worker thread.
//
// Every answer fails safe: whatever cannot be read or found (no /proc, a
// process of another user, a process gone meanwhile, a peer that closed)
// counts as "not held by that process". Nothing here waits on another
// process; a question to the kernel gets its answer within a second or is
// taken as unanswered. Not for the window thread: the control server runs
// PeerHeldBy on a worker. Any thread; no state but whether the kernel has
// answered before.

#include <QHostAddress>
#include <QtGlobal>

#include <cstddef>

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
// children and their children, as long as AProcess runs). An IPv4 client's
// socket may be an IPv6 one that reached the IPv4 address in its mapped
// form (::ffff:a.b.c.d); both are found. False when AProcess is invalid or
// has ended, when the client's socket is gone (closed, or only waiting out
// its close), and whenever anything cannot be read.
bool PeerHeldBy(const QHostAddress& APeer, quint16 APeerPort, const QHostAddress& AServer, quint16 AServerPort,
                const TProcessIdentity& AProcess);

// What the kernel's socket diagnostics said to one question: the socket was
// found, there is no such socket, or no usable answer came (an error, a reply
// cut short); NotAnAnswer: the datagram holds no answer to this question
// (another question's, or one not sent by the kernel), so the look-up waits
// on for the kernel's.
enum class TKernelReply { Found, NoSocket, NoAnswer, NotAnAnswer };

// Tests: what one datagram of ALength bytes, received from the netlink port
// ASender (0: the kernel), says to the question ASequence about the socket
// with the local end ALocal:ALocalPort and the remote end ARemote:ARemotePort.
// Found: AInode is the socket's inode.
TKernelReply ReadKernelReply(const void* AData, std::size_t ALength, quint32 ASender, quint32 ASequence,
                             const QHostAddress& ALocal, quint16 ALocalPort, const QHostAddress& ARemote,
                             quint16 ARemotePort, quint64& AInode);

// Tests: false makes every look-up of a socket take the way through
// /proc/net/tcp and tcp6, as on a kernel without socket diagnostics.
void SetAskKernel(bool AValue);

}  // namespace KTV::PeerProcess
