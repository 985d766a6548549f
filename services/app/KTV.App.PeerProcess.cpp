#include "services/app/KTV.App.PeerProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace KTV::PeerProcess {

namespace {

// A process started from the updater is looked for this deep and this wide
// at most: an updater has a helper or two, never a tree of hundreds.
constexpr std::size_t MaxTreeProcesses = 64;

using TAddress = std::array<unsigned char, 16>;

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
  while (const dirent* Entry = ::readdir(Dir.get())) {
    quint64 Tid = 0;
    if (!ParseNumber(Entry->d_name, Tid)) continue;
    const std::string Text = ReadSmallFile(TaskDir + "/" + Entry->d_name + "/children");
    std::size_t Pos = 0;
    while (Pos < Text.size()) {
      const std::size_t End = std::min(Text.find_first_of(" \n", Pos), Text.size());
      quint64 Child = 0;
      if (ParseNumber(std::string_view(Text).substr(Pos, End - Pos), Child) && Child > 0) Result.push_back(qint64(Child));
      Pos = End + 1;
    }
  }
  return Result;
}

// The inodes of the sockets that APid holds open.
void SocketsOf(qint64 APid, std::set<quint64>& AInodes) {
  const std::string FdDir = "/proc/" + std::to_string(APid) + "/fd";
  std::unique_ptr<DIR, int (*)(DIR*)> Dir(::opendir(FdDir.c_str()), &::closedir);
  if (!Dir) return;
  const int DirFd = ::dirfd(Dir.get());
  char Link[64];
  while (const dirent* Entry = ::readdir(Dir.get())) {
    if (Entry->d_name[0] == '.') continue;
    const ssize_t N = ::readlinkat(DirFd, Entry->d_name, Link, sizeof Link - 1);
    if (N <= 0) continue;
    const std::string_view Target(Link, std::size_t(N));
    constexpr std::string_view Prefix = "socket:[";
    if (Target.size() <= Prefix.size() + 1 || Target.substr(0, Prefix.size()) != Prefix || Target.back() != ']')
      continue;
    quint64 Inode = 0;
    if (ParseNumber(Target.substr(Prefix.size(), Target.size() - Prefix.size() - 1), Inode)) AInodes.insert(Inode);
  }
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

TAddress AddressOf(const QHostAddress& AAddress) {
  const Q_IPV6ADDR V6 = AAddress.toIPv6Address();
  TAddress Result{};
  std::memcpy(Result.data(), V6.c, 16);
  return Result;
}

// The inode of the socket with these two ends in the table at APath
// (/proc/net/tcp or tcp6); 0 when there is none.
quint64 FindSocket(const char* APath, const TAddress& ALocal, quint16 ALocalPort, const TAddress& ARemote,
                   quint16 ARemotePort) {
  std::unique_ptr<FILE, int (*)(FILE*)> File(std::fopen(APath, "re"), &std::fclose);
  if (!File) return 0;
  char Line[512];
  // The first line names the columns.
  if (!std::fgets(Line, sizeof Line, File.get())) return 0;
  while (std::fgets(Line, sizeof Line, File.get())) {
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
  // The sockets of the process and of those started from it; a process
  // whose parent ended was handed to another parent and is no longer found.
  std::set<quint64> Inodes;
  std::vector<qint64> Tree{AProcess.Pid};
  for (std::size_t I = 0; I < Tree.size(); ++I) {
    SocketsOf(Tree[I], Inodes);
    for (const qint64 Child : ChildrenOf(Tree[I]))
      if (Tree.size() < MaxTreeProcesses) Tree.push_back(Child);
  }
  if (Inodes.empty()) return false;
  // The id may have gone to another process while the tree was read.
  if (!IsRunning(AProcess)) return false;
  const TAddress Peer = AddressOf(APeer), Server = AddressOf(AServer);
  for (const char* Table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const quint64 Inode = FindSocket(Table, Peer, APeerPort, Server, AServerPort);
    if (Inode != 0) return Inodes.count(Inode) != 0;
  }
  return false;
}

}  // namespace KTV::PeerProcess
