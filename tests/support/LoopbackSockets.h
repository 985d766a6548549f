#pragma once

// Raw TCP peers on 127.0.0.1 for the cases an ordinary server library does not
// make: ports that refuse, listeners that never answer, fixed answer bytes.
// Every one binds a port the OS picks, except THeldPort, which holds a fixed
// one.

#include <gtest/gtest.h>

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Makes a TCP socket bound to 127.0.0.1 on a port the OS picks and, unless
// ABacklog is negative, listening with that backlog. Returns the port, 0 when
// a step failed. AFd gets the socket either way (-1 when none was made); the
// caller closes it.
inline int BindLoopbackSocket(int& AFd, int ABacklog) {
  AFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Len = sizeof(A);
  if (AFd < 0 || ::bind(AFd, reinterpret_cast<sockaddr*>(&A), sizeof(A)) != 0 ||
      (ABacklog >= 0 && ::listen(AFd, ABacklog) != 0) || ::getsockname(AFd, reinterpret_cast<sockaddr*>(&A), &Len) != 0)
    return 0;
  return ntohs(A.sin_port);
}

// A fixed port that a test needs free, held for the test's time. A port in
// the system's range of ports it picks itself (32768-60999) can be given to
// any socket of the machine meanwhile: a server of a test running beside
// (listening on a port the OS picks) or a connection's own port. Held: a
// socket bound to the port on every address, with SO_REUSEADDR and never
// listening, so that connections there are refused and the system gives the
// port to nobody else; a server of the test's own that sets SO_REUSEADDR
// (QTcpServer does) can still listen there, and so can another test that
// holds it too. While something else listens there (or holds it without
// SO_REUSEADDR), it waits, up to ATimeoutMs; Held() says whether it holds it.
class THeldPort {
public:
  explicit THeldPort(quint16 APort, int ATimeoutMs = 60000) : FPort(APort) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    for (;;) {
      FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const int On = 1;
      sockaddr_in A{};
      A.sin_family = AF_INET;
      A.sin_addr.s_addr = htonl(INADDR_ANY);
      A.sin_port = htons(APort);
      if (FFd >= 0 && ::setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On) == 0 &&
          ::bind(FFd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0)
        return;
      FError = errno;
      if (FFd >= 0) ::close(FFd);
      FFd = -1;
      if (FError != EADDRINUSE || std::chrono::steady_clock::now() >= Deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~THeldPort() {
    if (FFd >= 0) ::close(FFd);
  }
  THeldPort(const THeldPort&) = delete;
  THeldPort& operator=(const THeldPort&) = delete;

  ::testing::AssertionResult Held() const {
    if (FFd >= 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "port " << FPort << " could not be held: " << std::strerror(FError);
  }

private:
  quint16 FPort;
  int FFd = -1;
  int FError = 0;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening.
class TRefusingPort {
public:
  TRefusingPort() { FPort = BindLoopbackSocket(FSock, -1); }
  ~TRefusingPort() {
    if (FSock >= 0) ::close(FSock);
  }
  TRefusingPort(const TRefusingPort&) = delete;
  TRefusingPort& operator=(const TRefusingPort&) = delete;
  int Port() const { return FPort; }

private:
  int FSock = -1;
  int FPort = 0;
};

// A listener on 127.0.0.1 that never accepts: the kernel completes the
// connections of its backlog, the request is sent, and no answer ever comes.
class TSilentListener {
public:
  TSilentListener() { FPort = BindLoopbackSocket(FFd, 64); }
  ~TSilentListener() {
    if (FFd >= 0) ::close(FFd);
  }
  TSilentListener(const TSilentListener&) = delete;
  TSilentListener& operator=(const TSilentListener&) = delete;
  int Port() const { return FPort; }

private:
  int FFd = -1;
  int FPort = 0;
};

// A listener on 127.0.0.1 that takes every connection and never answers.
class TSilentServer {
public:
  TSilentServer() {
    FPort = BindLoopbackSocket(FSock, 8);
    if (FPort == 0) return;
    FThread = std::thread([this] {
      for (;;) {
        const int Conn = ::accept(FSock, nullptr, nullptr);
        if (Conn < 0) return;
        std::lock_guard<std::mutex> Lock(FMutex);
        FConnections.push_back(Conn);
      }
    });
  }
  ~TSilentServer() {
    if (FSock >= 0) ::shutdown(FSock, SHUT_RDWR);
    if (FThread.joinable()) FThread.join();
    if (FSock >= 0) ::close(FSock);
    for (int Conn : FConnections) ::close(Conn);
  }
  TSilentServer(const TSilentServer&) = delete;
  TSilentServer& operator=(const TSilentServer&) = delete;
  int Port() const { return FPort; }
  size_t Connections() const {
    std::lock_guard<std::mutex> Lock(FMutex);
    return FConnections.size();
  }

private:
  int FSock = -1;
  int FPort = 0;
  std::thread FThread;
  mutable std::mutex FMutex;
  std::vector<int> FConnections;
};

// A server that answers every connection with fixed bytes and keeps the raw
// request head: for answers an ordinary server library would not send.
class TRawServer {
public:
  explicit TRawServer(std::string AResponse) : FResponse(std::move(AResponse)) {}
  ~TRawServer() {
    if (FSock >= 0) ::shutdown(FSock, SHUT_RDWR);
    if (FThread.joinable()) FThread.join();
    if (FSock >= 0) ::close(FSock);
  }
  TRawServer(const TRawServer&) = delete;
  TRawServer& operator=(const TRawServer&) = delete;
  bool Start() {
    FPort = BindLoopbackSocket(FSock, 8);
    if (FPort == 0) return false;
    FThread = std::thread([this] { Serve(); });
    return true;
  }
  QString URL(const char* APath) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(APath); }
  std::string Request() const {
    std::lock_guard<std::mutex> Lock(FMutex);
    return FRequest;
  }
  // Connections accepted so far.
  int Connections() const { return FConnections.load(); }

private:
  void Serve() {
    for (;;) {
      const int Conn = ::accept(FSock, nullptr, nullptr);
      if (Conn < 0) return;
      ++FConnections;
      std::string Head;
      char Buf[4096];
      while (Head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t N = ::recv(Conn, Buf, sizeof(Buf), 0);
        if (N <= 0) break;
        Head.append(Buf, size_t(N));
      }
      {
        std::lock_guard<std::mutex> Lock(FMutex);
        FRequest = Head;
      }
      ::send(Conn, FResponse.data(), FResponse.size(), MSG_NOSIGNAL);
      ::close(Conn);
    }
  }

  std::string FResponse;
  int FSock = -1;
  int FPort = 0;
  std::thread FThread;
  std::atomic<int> FConnections{0};
  mutable std::mutex FMutex;
  std::string FRequest;
};
