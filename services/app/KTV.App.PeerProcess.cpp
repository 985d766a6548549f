#include "services/app/KTV.App.PeerProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace KTV::PeerProcess {

namespace {

// A process started from the updater is looked for this deep and this wide
// at most: an updater has a helper or two, never a tree of hundreds.
constexpr std::size_t MaxTreeProcesses = 64;
// Threads and open files looked at per process: an updater has a few of
// each; a socket beyond them counts as not held.
constexpr std::size_t MaxTasksPerProcess = 1024;
constexpr std::size_t MaxFilesPerProcess = 4096;
// Lines read of /proc/net/tcp and of tcp6 when the kernel cannot be asked.
constexpr std::size_t MaxTableLines = 256 * 1024;
// The kernel answers a question about one socket at once; a question left
// unanswered this long counts as one it cannot answer.
constexpr int KernelAnswerMs = 1000;

// An IPv6 address, or an IPv4 address in its IPv6-mapped form (::ffff:a.b.c.d).
using TAddress = std::array<unsigned char, 16>;

std::atomic<bool> AskTheKernel{true};
// True once the kernel has found a socket: from then on its "no such
// socket" is an answer (before that it may mean a kernel without TCP
// diagnostics, which answers every question so).
std::atomic<bool> KernelFindsSockets{false};

// Closes a descriptor when it goes.
class TFd {
public:
  explicit TFd(int AFd) : FFd(AFd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }

private:
  int FFd;
};

// A whole small /proc file (they report no size); empty when unreadable.
std::string ReadSmallFile(const std::string& APath, std::size_t AMax = 64 * 1024) {
  std::unique_ptr<FILE, int (*)(FILE*)> File(std::fopen(APath.c_str(), "re"), &std::fclose);
  if (!File) return {};
  std::string Text;
  char Chunk[4096];
  while (Text.size() < AMax) {
    const std::size_t N = std::fread(Chunk, 1, sizeof Chunk, File.get());
    if (N == 0) break;
    Text.append(Chunk, N);
  }
  return Text;
}

// AText as a whole number of decimal digits only; false otherwise.
bool ParseNumber(std::string_view AText, quint64& AValue) {
  if (AText.empty() || AText.size() > 19) return false;
  quint64 V = 0;
  for (const char C : AText) {
    if (C < '0' || C > '9') return false;
    V = V * 10 + quint64(C - '0');
  }
  AValue = V;
  return true;
}

// The ids of the processes started from APid (of all its threads).
std::vector<qint64> ChildrenOf(qint64 APid) {
  std::vector<qint64> Result;
  const std::string TaskDir = "/proc/" + std::to_string(APid) + "/task";
  std::unique_ptr<DIR, int (*)(DIR*)> Dir(::opendir(TaskDir.c_str()), &::closedir);
  if (!Dir) return Result;
  std::size_t Tasks = 0;
  while (const dirent* Entry = ::readdir(Dir.get())) {
    quint64 Tid = 0;
    if (!ParseNumber(Entry->d_name, Tid)) continue;
    if (++Tasks > MaxTasksPerProcess) break;
    const std::string Text = ReadSmallFile(TaskDir + "/" + Entry->d_name + "/children");
    std::size_t Pos = 0;
    while (Pos < Text.size()) {
      const std::size_t End = std::min(Text.find_first_of(" \n", Pos), Text.size());
      quint64 Child = 0;
      if (ParseNumber(std::string_view(Text).substr(Pos, End - Pos), Child) && Child > 0)
        Result.push_back(qint64(Child));
      Pos = End + 1;
    }
  }
  return Result;
}

// True when one of the open files of APid is the socket AInode.
bool HoldsSocket(qint64 APid, quint64 AInode) {
  const std::string FdDir = "/proc/" + std::to_string(APid) + "/fd";
  std::unique_ptr<DIR, int (*)(DIR*)> Dir(::opendir(FdDir.c_str()), &::closedir);
  if (!Dir) return false;
  const std::string Wanted = "socket:[" + std::to_string(AInode) + "]";
  const int DirFd = ::dirfd(Dir.get());
  char Link[64];
  std::size_t Files = 0;
  while (const dirent* Entry = ::readdir(Dir.get())) {
    if (Entry->d_name[0] == '.') continue;
    if (++Files > MaxFilesPerProcess) break;
    const ssize_t N = ::readlinkat(DirFd, Entry->d_name, Link, sizeof Link - 1);
    if (N > 0 && std::string_view(Link, std::size_t(N)) == Wanted) return true;
  }
  return false;
}

TAddress AddressOf(const QHostAddress& AAddress) {
  const Q_IPV6ADDR V6 = AAddress.toIPv6Address();
  TAddress Result{};
  std::memcpy(Result.data(), V6.c, 16);
  return Result;
}

bool IsMapped(const TAddress& AAddress) {
  return std::all_of(AAddress.cbegin(), AAddress.cbegin() + 10, [](unsigned char B) { return B == 0; }) &&
         AAddress[10] == 0xff && AAddress[11] == 0xff;
}

// An address as the kernel's socket diagnostics write it (network order):
// four bytes for AF_INET, sixteen for AF_INET6.
TAddress DiagAddress(int AFamily, const quint32 (&AWords)[4]) {
  TAddress Result{};
  if (AFamily == AF_INET) {
    Result[10] = Result[11] = 0xff;
    std::memcpy(Result.data() + 12, &AWords[0], 4);
  } else {
    std::memcpy(Result.data(), AWords, 16);
  }
  return Result;
}

using TAnswer = TKernelReply;

// What one datagram from ASender says to the question ASequence about the
// socket with the ends ALocal:ALocalPort and ARemote:ARemotePort
// (see ReadKernelReply).
TAnswer ReadReply(const char* AData, std::size_t ALength, quint32 ASender, quint32 ASequence, const TAddress& ALocal,
                  quint16 ALocalPort, const TAddress& ARemote, quint16 ARemotePort, quint64& AInode) {
  // Only the kernel answers from port 0; a datagram from another port (a
  // process with the rights to send one) is no answer.
  if (ASender != 0) return TAnswer::NotAnAnswer;
  int Length = int(std::min<std::size_t>(ALength, 1 << 30));
  for (const nlmsghdr* Header = reinterpret_cast<const nlmsghdr*>(AData); NLMSG_OK(Header, Length);
       Header = NLMSG_NEXT(Header, Length)) {
    if (Header->nlmsg_seq != ASequence) continue;
    if (Header->nlmsg_type == NLMSG_ERROR) {
      if (Header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return TAnswer::NoAnswer;
      // The kernel sends the error negated; compared as it comes (negating
      // the most negative number is undefined).
      const int Error = static_cast<const nlmsgerr*>(NLMSG_DATA(Header))->error;
      return Error == -ENOENT ? TAnswer::NoSocket : TAnswer::NoAnswer;
    }
    if (Header->nlmsg_type == NLMSG_DONE) return TAnswer::NoSocket;
    if (Header->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
    if (Header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return TAnswer::NoAnswer;
    const auto* Reply = static_cast<const inet_diag_msg*>(NLMSG_DATA(Header));
    // Only the socket with exactly these ends is the one asked for (a
    // kernel may answer with a socket listening on the local end).
    if (Reply->idiag_family != AF_INET && Reply->idiag_family != AF_INET6) return TAnswer::NoSocket;
    if (ntohs(Reply->id.idiag_sport) != ALocalPort || ntohs(Reply->id.idiag_dport) != ARemotePort ||
        DiagAddress(Reply->idiag_family, Reply->id.idiag_src) != ALocal ||
        DiagAddress(Reply->idiag_family, Reply->id.idiag_dst) != ARemote)
      return TAnswer::NoSocket;
    AInode = Reply->idiag_inode;
    return TAnswer::Found;
  }
  return TAnswer::NotAnAnswer;
}

// Asks the kernel's socket diagnostics for the TCP socket of AFamily whose
// local end is ALocal:ALocalPort and remote end ARemote:ARemotePort: one
// question by the exact ends, which the kernel answers from its table of
// connections by their ends, whatever else the machine holds. Found: AInode
// is its inode (0 for a socket that only waits out its close, which no
// process holds). AF_INET takes IPv4 addresses in their mapped form.
TAnswer AskKernel(int AFamily, const TAddress& ALocal, quint16 ALocalPort, const TAddress& ARemote,
                  quint16 ARemotePort, quint64& AInode) {
  const TFd Fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (Fd.Get() < 0) return TAnswer::NoAnswer;
  static std::atomic<quint32> NextSequence{1};
  const quint32 Sequence = NextSequence.fetch_add(1);

  struct {
    nlmsghdr Header;
    inet_diag_req_v2 Request;
  } Message{};
  Message.Header.nlmsg_len = sizeof Message;
  Message.Header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  Message.Header.nlmsg_flags = NLM_F_REQUEST;
  Message.Header.nlmsg_seq = Sequence;
  Message.Request.sdiag_family = quint8(AFamily);
  Message.Request.sdiag_protocol = IPPROTO_TCP;
  Message.Request.idiag_states = ~0u;
  inet_diag_sockid& Id = Message.Request.id;
  Id.idiag_sport = htons(ALocalPort);
  Id.idiag_dport = htons(ARemotePort);
  const std::size_t Offset = AFamily == AF_INET ? 12 : 0;
  std::memcpy(Id.idiag_src, ALocal.data() + Offset, 16 - Offset);
  std::memcpy(Id.idiag_dst, ARemote.data() + Offset, 16 - Offset);
  Id.idiag_cookie[0] = Id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl Kernel{};
  Kernel.nl_family = AF_NETLINK;
  ssize_t Sent = 0;
  do {
    Sent = ::sendto(Fd.Get(), &Message, sizeof Message, 0, reinterpret_cast<const sockaddr*>(&Kernel), sizeof Kernel);
  } while (Sent < 0 && errno == EINTR);
  if (Sent != ssize_t(sizeof Message)) return TAnswer::NoAnswer;

  QElapsedTimer Clock;
  Clock.start();
  alignas(nlmsghdr) char Buffer[8192];
  for (;;) {
    const qint64 Left = KernelAnswerMs - Clock.elapsed();
    if (Left <= 0) return TAnswer::NoAnswer;
    pollfd Poll{Fd.Get(), POLLIN, 0};
    const int Ready = ::poll(&Poll, 1, int(Left));
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready <= 0) return TAnswer::NoAnswer;
    sockaddr_nl From{};
    socklen_t FromLength = sizeof From;
    const ssize_t Received =
        ::recvfrom(Fd.Get(), Buffer, sizeof Buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&From), &FromLength);
    if (Received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (Received <= 0) return TAnswer::NoAnswer;
    // A sender the socket cannot name is no kernel either.
    const quint32 Sender =
        FromLength >= socklen_t(sizeof From) && From.nl_family == AF_NETLINK ? From.nl_pid : ~quint32(0);
    const TAnswer Answer =
        ReadReply(Buffer, std::size_t(Received), Sender, Sequence, ALocal, ALocalPort, ARemote, ARemotePort, AInode);
    if (Answer != TAnswer::NotAnAnswer) return Answer;
  }
}

// The kernel's answer for the TCP socket with these two ends. An IPv4
// connection's socket may be an IPv4 one or an IPv6 one that reached the
// address in its mapped form: both are asked for.
TAnswer FindByKernel(const TAddress& ALocal, quint16 ALocalPort, const TAddress& ARemote, quint16 ARemotePort,
                     quint64& AInode) {
  std::vector<int> Families{AF_INET6};
  if (IsMapped(ALocal) && IsMapped(ARemote)) Families.insert(Families.begin(), AF_INET);
  TAnswer Result = TAnswer::NoSocket;
  for (const int Family : Families) {
    const TAnswer Answer = AskKernel(Family, ALocal, ALocalPort, ARemote, ARemotePort, AInode);
    if (Answer == TAnswer::Found) {
      KernelFindsSockets.store(true);
      return Answer;
    }
    if (Answer == TAnswer::NoAnswer) Result = Answer;
  }
  return Result;
}

// "0100007F:9D31" (tcp) or 32 hexadecimal digits and a port (tcp6): the
// address as 16 bytes (an IPv4 address in its IPv6-mapped form) and the port.
// The kernel writes each 32-bit word of the address as a number of the
// machine's byte order, so copying the number back gives the address's bytes.
bool ParseEnd(std::string_view AText, TAddress& AAddress, quint16& APort) {
  const std::size_t Colon = AText.find(':');
  if (Colon == std::string_view::npos || (Colon != 8 && Colon != 32) || AText.size() - Colon - 1 != 4) return false;
  AAddress.fill(0);
  const std::size_t Words = Colon / 8;
  unsigned char* Out = Words == 1 ? AAddress.data() + 12 : AAddress.data();
  if (Words == 1) AAddress[10] = AAddress[11] = 0xff;
  for (std::size_t I = 0; I < Words; ++I) {
    char Hex[9] = {};
    std::memcpy(Hex, AText.data() + I * 8, 8);
    char* End = nullptr;
    const quint32 Word = quint32(std::strtoul(Hex, &End, 16));
    if (End != Hex + 8) return false;
    std::memcpy(Out + I * 4, &Word, 4);
  }
  char Port[5] = {};
  std::memcpy(Port, AText.data() + Colon + 1, 4);
  char* End = nullptr;
  const unsigned long P = std::strtoul(Port, &End, 16);
  if (End != Port + 4) return false;
  APort = quint16(P);
  return true;
}

// The inode of the socket with these two ends in the table at APath
// (/proc/net/tcp or tcp6), read up to MaxTableLines; 0 when there is none.
quint64 FindInTable(const char* APath, const TAddress& ALocal, quint16 ALocalPort, const TAddress& ARemote,
                    quint16 ARemotePort) {
  std::unique_ptr<FILE, int (*)(FILE*)> File(std::fopen(APath, "re"), &std::fclose);
  if (!File) return 0;
  char Line[512];
  // The first line names the columns.
  if (!std::fgets(Line, sizeof Line, File.get())) return 0;
  for (std::size_t Lines = 0; Lines < MaxTableLines && std::fgets(Line, sizeof Line, File.get()); ++Lines) {
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
    std::array<std::string_view, 10> Field;
    std::size_t Count = 0;
    const std::string_view Text(Line);
    std::size_t Pos = 0;
    while (Count < Field.size()) {
      Pos = Text.find_first_not_of(" \t\n", Pos);
      if (Pos == std::string_view::npos) break;
      const std::size_t End = std::min(Text.find_first_of(" \t\n", Pos), Text.size());
      Field[Count++] = Text.substr(Pos, End - Pos);
      Pos = End;
    }
    if (Count < Field.size()) continue;
    TAddress Local, Remote;
    quint16 LocalPort = 0, RemotePort = 0;
    if (!ParseEnd(Field[1], Local, LocalPort) || LocalPort != ALocalPort || Local != ALocal) continue;
    if (!ParseEnd(Field[2], Remote, RemotePort) || RemotePort != ARemotePort || Remote != ARemote) continue;
    quint64 Inode = 0;
    if (ParseNumber(Field[9], Inode) && Inode != 0) return Inode;
  }
  return 0;
}

// The inode of the client's socket of a connection this process accepted
// (its local end APeer:APeerPort, its remote end AServer:AServerPort); 0
// when there is none open or it cannot be found.
quint64 PeerInode(const TAddress& APeer, quint16 APeerPort, const TAddress& AServer, quint16 AServerPort) {
  if (AskTheKernel.load()) {
    quint64 Inode = 0;
    switch (FindByKernel(APeer, APeerPort, AServer, AServerPort, Inode)) {
      case TAnswer::Found: return Inode;
      case TAnswer::NoSocket: {
        // The client's socket is gone, unless the kernel cannot find TCP
        // sockets at all: it can when it found one before, or when it finds
        // this connection's other end, which this process holds.
        if (KernelFindsSockets.load()) return 0;
        quint64 Own = 0;
        if (FindByKernel(AServer, AServerPort, APeer, APeerPort, Own) == TAnswer::Found) return 0;
        break;
      }
      case TAnswer::NoAnswer: break;
    }
  }
  // A kernel without socket diagnostics: the tables list every socket.
  for (const char* Table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const quint64 Inode = FindInTable(Table, APeer, APeerPort, AServer, AServerPort);
    if (Inode != 0) return Inode;
  }
  return 0;
}

}  // namespace

TProcessIdentity IdentityOf(qint64 APid) {
  if (APid <= 0) return {};
  const std::string Stat = ReadSmallFile("/proc/" + std::to_string(APid) + "/stat");
  // "pid (name) state ppid ...": the name may hold blanks and brackets, so
  // the fields are counted from the last ")".
  const std::size_t Close = Stat.rfind(')');
  if (Close == std::string::npos) return {};
  std::size_t Pos = Close + 1;
  // Field 3 (the state) is the first after the name; the start time is field 22.
  std::string_view Start;
  for (int FieldNo = 3; FieldNo <= 22; ++FieldNo) {
    Pos = Stat.find_first_not_of(' ', Pos);
    if (Pos == std::string::npos) return {};
    const std::size_t End = std::min(Stat.find(' ', Pos), Stat.size());
    if (FieldNo == 22) Start = std::string_view(Stat).substr(Pos, End - Pos);
    Pos = End;
  }
  TProcessIdentity Result;
  if (!ParseNumber(Start, Result.StartTicks)) return {};
  Result.Pid = APid;
  return Result;
}

bool IsRunning(const TProcessIdentity& AProcess) {
  if (!AProcess.IsValid()) return false;
  const TProcessIdentity Now = IdentityOf(AProcess.Pid);
  return Now.IsValid() && Now.StartTicks == AProcess.StartTicks;
}

bool PeerHeldBy(const QHostAddress& APeer, quint16 APeerPort, const QHostAddress& AServer, quint16 AServerPort,
                const TProcessIdentity& AProcess) {
  if (!IsRunning(AProcess)) return false;
  const quint64 Inode = PeerInode(AddressOf(APeer), APeerPort, AddressOf(AServer), AServerPort);
  if (Inode == 0) return false;
  // The process and those started from it; a process whose parent ended
  // was handed to another parent and is no longer found.
  bool Held = false;
  std::vector<qint64> Tree{AProcess.Pid};
  for (std::size_t I = 0; I < Tree.size() && !Held; ++I) {
    Held = HoldsSocket(Tree[I], Inode);
    if (Held) break;
    for (const qint64 Child : ChildrenOf(Tree[I]))
      if (Tree.size() < MaxTreeProcesses) Tree.push_back(Child);
  }
  // The id may have gone to another process while the tree was read.
  return Held && IsRunning(AProcess);
}

void SetAskKernel(bool AValue) { AskTheKernel.store(AValue); }

TKernelReply ReadKernelReply(const void* AData, std::size_t ALength, quint32 ASender, quint32 ASequence,
                             const QHostAddress& ALocal, quint16 ALocalPort, const QHostAddress& ARemote,
                             quint16 ARemotePort, quint64& AInode) {
  return ReadReply(static_cast<const char*>(AData), ALength, ASender, ASequence, AddressOf(ALocal), ALocalPort,
                   AddressOf(ARemote), ARemotePort, AInode);
}

}  // namespace KTV::PeerProcess
