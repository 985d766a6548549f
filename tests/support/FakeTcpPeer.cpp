#include "FakeTcpPeer.h"

#include "LoopbackSockets.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// How often a waiting connection looks at the stop flag.
constexpr int StopPollMs = 20;

}  // namespace

TFakeTcpPeer::TFakeTcpPeer() {
  FPort = BindLoopbackSocket(FListenFd, 16);
  if (FPort == 0) return;
  FAcceptThread = std::thread([this] { Accept(); });
}

TFakeTcpPeer::~TFakeTcpPeer() {
  FStopping = true;
  if (FListenFd >= 0) ::shutdown(FListenFd, SHUT_RDWR);
  if (FAcceptThread.joinable()) FAcceptThread.join();
  if (FListenFd >= 0) ::close(FListenFd);
  // No lock: the accept thread has ended, nothing adds connections any more.
  for (auto& C : FConnections)
    if (C->Thread.joinable()) C->Thread.join();
}

int TFakeTcpPeer::RefusedPort() {
  // Bound and never listening: the kernel refuses every connection there.
  // The socket stays open until the process ends, so that no server of this
  // or a parallel test can be given the port meanwhile. The list outlives
  // every static object (and so stays reachable for the leak checker).
  static std::mutex Lock;
  static auto* const Held = new std::vector<std::unique_ptr<TRefusingPort>>;
  std::lock_guard<std::mutex> Guard(Lock);
  Held->push_back(std::make_unique<TRefusingPort>());
  return Held->back()->Port();
}

void TFakeTcpPeer::SetScripts(std::vector<TTcpScript> AScripts) {
  std::lock_guard<std::mutex> Guard(FLock);
  FScripts = std::move(AScripts);
}

int TFakeTcpPeer::Connections() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return int(FConnections.size());
}

bool TFakeTcpPeer::WaitForConnections(int ACount, int ATimeoutMs) const {
  std::unique_lock<std::mutex> Guard(FLock);
  return FChanged.wait_for(Guard, std::chrono::milliseconds(ATimeoutMs),
                           [&] { return int(FConnections.size()) >= ACount; });
}

bool TFakeTcpPeer::WaitForScriptEnd(int AIndex, int ATimeoutMs) const {
  std::unique_lock<std::mutex> Guard(FLock);
  return FChanged.wait_for(Guard, std::chrono::milliseconds(ATimeoutMs), [&] {
    return AIndex >= 0 && AIndex < int(FConnections.size()) && FConnections[size_t(AIndex)]->Ended;
  });
}

std::vector<QByteArray> TFakeTcpPeer::Received(int AIndex) const {
  std::lock_guard<std::mutex> Guard(FLock);
  if (AIndex < 0 || AIndex >= int(FConnections.size())) return {};
  return FConnections[size_t(AIndex)]->Received;
}

void TFakeTcpPeer::Accept() {
  for (;;) {
    const int Fd = ::accept(FListenFd, nullptr, nullptr);
    if (Fd < 0 || FStopping) {
      if (Fd >= 0) ::close(Fd);
      return;
    }
    std::lock_guard<std::mutex> Guard(FLock);
    TTcpScript Script{TTcpStep::ReadUntilPause()};
    if (!FScripts.empty()) Script = FScripts[std::min(FConnections.size(), FScripts.size() - 1)];
    auto Connection = std::make_unique<TConnection>();
    Connection->Fd = Fd;
    TConnection* C = Connection.get();
    C->Thread = std::thread([this, C, Script] { Play(C, Script); });
    FConnections.push_back(std::move(Connection));
    FChanged.notify_all();
  }
}

bool TFakeTcpPeer::WaitReadable(int AFd, int AMs, bool& AReadable) const {
  AReadable = false;
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
  for (;;) {
    if (FStopping) return false;
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now());
    if (Left.count() <= 0) return true;
    pollfd P{AFd, POLLIN, 0};
    const int N = ::poll(&P, 1, int(std::min<long long>(Left.count(), StopPollMs)));
    if (N > 0) {
      AReadable = true;
      return true;
    }
  }
}

void TFakeTcpPeer::Play(TConnection* AConnection, const TTcpScript& AScript) {
  const int Fd = AConnection->Fd;
  bool Open = true;
  for (const TTcpStep& Step : AScript) {
    if (!Open || FStopping) break;
    if (Step.Kind == TTcpStep::Read) {
      QByteArray Bytes;
      // The first bytes are waited for as long as the connection is open: the
      // pause counts from there, so a client that a loaded machine keeps
      // waiting does not find the step over before it wrote.
      bool Readable = false;
      while (!Readable && WaitReadable(Fd, StopPollMs, Readable)) {
      }
      while (Readable) {
        char Buffer[4096];
        const ssize_t N = ::recv(Fd, Buffer, sizeof(Buffer), 0);
        if (N <= 0) {
          Open = false;  // the client closed (or the connection broke)
          break;
        }
        Bytes.append(Buffer, qsizetype(N));
        if (!WaitReadable(Fd, Step.PauseMs, Readable)) break;
      }
      std::lock_guard<std::mutex> Guard(FLock);
      AConnection->Received.push_back(Bytes);
    } else if (Step.Kind == TTcpStep::Send) {
      ::send(Fd, Step.Bytes.constData(), size_t(Step.Bytes.size()), MSG_NOSIGNAL);
    } else if (Step.Kind == TTcpStep::Silent) {
      // Until the client closes or the peer stops; what arrives is dropped.
      for (;;) {
        bool Readable = false;
        if (!WaitReadable(Fd, StopPollMs, Readable)) break;
        if (!Readable) continue;
        char Buffer[4096];
        if (::recv(Fd, Buffer, sizeof(Buffer), 0) <= 0) break;
      }
      Open = false;
    } else {
      break;
    }
  }
  ::close(Fd);
  {
    std::lock_guard<std::mutex> Guard(FLock);
    AConnection->Ended = true;
  }
  FChanged.notify_all();
}
