/*
 * Finds out whether a host can be reached within a fixed time, and decides whether an address may
 * be fetched at all. A probe sets one deadline at its start and passes it through name resolution,
 * echo and connection, so time spent in one step is missing in the next. IsOnline tries an ICMP
 * echo and turns to TCP only when the ping socket is refused; HasIPv6 goes straight to TCP. The
 * fetch rule judges the address text alone and looks up no names.
 */
#include "core/KTV.Utils.Misc.Net.h"

#include "core/CodeSiteLogging.h"

#include "core/KTV.ServiceConfig.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QUrl>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace KTV::Net {

// ===========================================================================
// Network tests

namespace {

using TClock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait without limit". Less than one
// whole millisecond left already counts as 0.
int RemainingMS(TClock::time_point ADeadline) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - TClock::now()).count();
  return Left > 0 ? int(Left) : 0;
}

// Two parallel lists: Lengths[I] belongs to Addresses[I], so both must grow together, as in
// CollectAddresses.
struct TResolved {
  std::vector<sockaddr_storage> Addresses;
  std::vector<socklen_t> Lengths;
};

// Shared by the waiting caller and the detached resolver thread through a shared_ptr, so it lives
// until the later of the two lets go. Lock guards Finished and Result.
struct TLookup {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  TResolved Result;
};

void CollectAddresses(addrinfo* AList, TResolved& AOut) {
  for (addrinfo* A = AList; A; A = A->ai_next) {
    // An entry larger than the storage would be copied past its end.
    if (A->ai_addrlen > sizeof(sockaddr_storage)) continue;
    sockaddr_storage Storage{};
    std::memcpy(&Storage, A->ai_addr, A->ai_addrlen);
    AOut.Addresses.push_back(Storage);
    AOut.Lengths.push_back(socklen_t(A->ai_addrlen));
  }
}

// Resolves AHost for AFamily (AF_INET, AF_INET6 or AF_UNSPEC) with APort,
// giving up at ADeadline. A numeric address needs no lookup; a name is looked
// up on a helper thread so that a slow resolver cannot hold the caller past
// its deadline (the helper finishes on its own later).
bool ResolveWithin(const QString& AHost, int AFamily, int APort, TClock::time_point ADeadline, TResolved& AOut) {
  const QByteArray Host = AHost.trimmed().toUtf8();
  if (Host.isEmpty() || APort <= 0 || APort > 65535) return false;
  const QByteArray Port = QByteArray::number(APort);
  addrinfo Hints{};
  Hints.ai_family = AFamily;
  Hints.ai_socktype = SOCK_STREAM;
  // With AI_NUMERICHOST getaddrinfo only parses the text and asks no name server, so this call can
  // run on the caller's own thread.
  Hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* List = nullptr;
  if (getaddrinfo(Host.constData(), Port.constData(), &Hints, &List) == 0) {
    CollectAddresses(List, AOut);
    freeaddrinfo(List);
    return !AOut.Addresses.empty();
  }
  // A numeric address of the other family: no name lookup for it.
  {
    in6_addr V6;
    in_addr V4;
    if (inet_pton(AF_INET, Host.constData(), &V4) == 1 || inet_pton(AF_INET6, Host.constData(), &V6) == 1)
      return false;
  }
  auto Lookup = std::make_shared<TLookup>();
  // Everything is captured by value, since the caller may have returned at its deadline while the
  // lookup still runs.
  std::thread([Lookup, Host, Port, AFamily] {
    addrinfo Hints{};
    Hints.ai_family = AFamily;
    Hints.ai_socktype = SOCK_STREAM;
    Hints.ai_flags = AI_NUMERICSERV;
    addrinfo* List = nullptr;
    // The lookup fills a local result without holding Lock. The caller needs that mutex to come
    // back from its wait, so holding it during getaddrinfo would defeat the deadline.
    TResolved Result;
    if (getaddrinfo(Host.constData(), Port.constData(), &Hints, &List) == 0) {
      CollectAddresses(List, Result);
      freeaddrinfo(List);
    }
    std::lock_guard<std::mutex> Guard(Lookup->Lock);
    Lookup->Result = std::move(Result);
    Lookup->Finished = true;
    Lookup->Done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> Guard(Lookup->Lock);
  // The predicate covers a thread that finished before the wait began as well as spurious wakeups.
  // On a timeout AOut stays unchanged; a failed lookup arrives as finished with an empty list and
  // gives false below.
  if (!Lookup->Done.wait_until(Guard, ADeadline, [&] { return Lookup->Finished; })) return false;
  AOut = std::move(Lookup->Result);
  return !AOut.Addresses.empty();
}

// Owns one descriptor and closes it on every way out of a function. Copying is forbidden because
// two owners would close the same number twice; a negative FD means there is nothing to close.
class TSocket {
public:
  explicit TSocket(int AFD) : FD(AFD) {}
  ~TSocket() {
    if (FD >= 0) ::close(FD);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int FD;
};

// Non-blocking connect to one address, waiting until ADeadline.
bool ConnectWithin(const sockaddr_storage& AAddress, socklen_t ALength, TClock::time_point ADeadline) {
  TSocket Socket(::socket(AAddress.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (Socket.FD < 0) return false;
  if (::connect(Socket.FD, reinterpret_cast<const sockaddr*>(&AAddress), ALength) == 0) return true;
  // EINPROGRESS is the normal answer of a non-blocking connect; other errors are final for this
  // address.
  if (errno != EINPROGRESS) return false;
  while (true) {
    pollfd P{Socket.FD, POLLOUT, 0};
    const int Ready = ::poll(&P, 1, RemainingMS(ADeadline));
    // A signal only interrupted the wait; the next round computes the remaining time anew, so the
    // deadline does not move.
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready <= 0) return false;
    // The socket becomes writable after a failed connect too; only SO_ERROR tells the two apart,
    // with 0 for a connection.
    int Error = 0;
    socklen_t Len = sizeof(Error);
    if (::getsockopt(Socket.FD, SOL_SOCKET, SO_ERROR, &Error, &Len) != 0) return false;
    return Error == 0;
  }
}

bool ConnectAnyWithin(const TResolved& AAddresses, TClock::time_point ADeadline) {
  for (size_t I = 0; I < AAddresses.Addresses.size(); ++I) {
    // All addresses share the one deadline; once it has passed, the rest are not tried.
    if (RemainingMS(ADeadline) <= 0) return false;
    if (ConnectWithin(AAddresses.Addresses[I], AAddresses.Lengths[I], ADeadline)) return true;
  }
  return false;
}

// SocketRefused is kept apart from NoReply because only it lets IsOnline go on to a TCP
// connection.
enum class TEchoResult { Reply, NoReply, SocketRefused };

// One ICMP echo over an unprivileged ping socket; the kernel fills in the
// identifier and the checksum and hands us only replies to this socket.
TEchoResult EchoWithin(const sockaddr_storage& AAddress, socklen_t ALength, TClock::time_point ADeadline) {
  const bool V6 = AAddress.ss_family == AF_INET6;
  TSocket Socket(::socket(AAddress.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          V6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP)));
  if (Socket.FD < 0) return TEchoResult::SocketRefused;
  const uint16_t Sequence = uint16_t(QRandomGenerator::global()->bounded(1, 65535));
  // Eight header bytes and eight of payload. The code, checksum and identifier bytes stay zero
  // here.
  unsigned char Packet[16] = {};
  Packet[0] = V6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
  // High byte first, the network order. Example: sequence 0x1234 is stored as 0x12, 0x34.
  Packet[6] = uchar(Sequence >> 8);
  Packet[7] = uchar(Sequence & 0xFF);
  std::memcpy(Packet + 8, "varnok\0\0", 8);
  if (::sendto(Socket.FD, Packet, sizeof(Packet), 0, reinterpret_cast<const sockaddr*>(&AAddress), ALength) < 0)
    return errno == EACCES || errno == EPERM ? TEchoResult::SocketRefused : TEchoResult::NoReply;
  while (true) {
    pollfd P{Socket.FD, POLLIN, 0};
    const int Ready = ::poll(&P, 1, RemainingMS(ADeadline));
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready <= 0) return TEchoResult::NoReply;
    unsigned char Reply[1500];
    const ssize_t Got = ::recv(Socket.FD, Reply, sizeof(Reply), 0);
    if (Got < 0) {
      // Readiness without a packet to read is no failure; the loop waits again for the time left.
      if (errno == EAGAIN || errno == EINTR) continue;
      return TEchoResult::NoReply;
    }
    const unsigned char ReplyType = V6 ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY;
    // The first eight bytes are the echo header, so a shorter packet cannot be compared. One with
    // another type or sequence is dropped and the wait goes on.
    if (Got >= 8 && Reply[0] == ReplyType && Reply[6] == Packet[6] && Reply[7] == Packet[7])
      return TEchoResult::Reply;
  }
}

int DefaultPortOf(const QString& AOrigin) {
  return AOrigin.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ? 80 : 443;
}

}  // namespace

bool IsOnline() {
  const QString Origin = TServiceConfig::Service(QStringLiteral("onlinecheck"));
  QString Host;
  int Port = 0;
  if (!TServiceConfig::SplitOrigin(Origin, Host, Port, DefaultPortOf(Origin))) return false;
  return IsOnline(Host, Port);
}

bool IsOnline(const QString& AHost, int APort) {
  try {
    const TClock::time_point Deadline = TClock::now() + std::chrono::milliseconds(2000);
    TResolved Addresses;
    if (!ResolveWithin(AHost, AF_UNSPEC, APort, Deadline, Addresses)) return false;
    // The echo goes to the first IPv4 address (else the first one); the reply is what counts.
    size_t Target = 0;
    for (size_t I = 0; I < Addresses.Addresses.size(); ++I) {
      if (Addresses.Addresses[I].ss_family == AF_INET) {
        Target = I;
        break;
      }
    }
    // ResolveWithin returned true, so the list is not empty and index 0 is valid even when no IPv4
    // address was found.
    switch (EchoWithin(Addresses.Addresses[Target], Addresses.Lengths[Target], Deadline)) {
      case TEchoResult::Reply:
        return true;
      case TEchoResult::NoReply:
        return false;
      case TEchoResult::SocketRefused:
        // The fallback tries every resolved address, not just the echo's target, in the time the
        // refused socket left over.
        return ConnectAnyWithin(Addresses, Deadline);
    }
  } catch (...) {
    CodeSite.SendExceptionThrottled(QStringLiteral("Testing the connection"));
  }
  return false;
}

bool HasIPv6() {
  QString Host;
  int Port = 0;
  if (!TServiceConfig::SplitOrigin(TServiceConfig::Service(QStringLiteral("ipv6probe")), Host, Port, 80)) return false;
  return HasIPv6(Host, Port);
}

bool HasIPv6(const QString& AHost, int APort) {
  try {
    const TClock::time_point Deadline = TClock::now() + std::chrono::milliseconds(1500);
    TResolved Addresses;
    // AF_INET6 keeps IPv4 addresses out of the list, so a connection below can only have gone over
    // IPv6.
    if (!ResolveWithin(AHost, AF_INET6, APort, Deadline, Addresses)) return false;
    return ConnectAnyWithin(Addresses, Deadline);
  } catch (...) {
    CodeSite.SendExceptionThrottled(QStringLiteral("Testing IPv6"));
  }
  return false;
}

// ===========================================================================
// Addresses to fetch

// https anywhere; plain http to loopback hosts only, and only for configured
// addresses; no other scheme.
bool IsFetchableURL(const QUrl& AURL, TAddressOrigin AOrigin) {
  if (!AURL.isValid() || AURL.host().isEmpty()) return false;
  const QString Scheme = AURL.scheme().toLower();
  if (Scheme == QLatin1String("https")) return true;
  if (Scheme != QLatin1String("http") || AOrigin != aoConfigured) return false;
  const QString Host = AURL.host();
  if (Host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress Address;
  // setAddress accepts numeric addresses only and does no lookup: a name other than "localhost" is
  // refused for http even if it would resolve to 127.0.0.1.
  return Address.setAddress(Host) && Address.isLoopback();
}

bool IsFetchableURL(const QString& AURL, TAddressOrigin AOrigin) {
  return IsFetchableURL(QUrl(AURL), AOrigin);
}

}  // namespace KTV::Net
