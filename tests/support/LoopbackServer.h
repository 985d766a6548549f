#pragma once

// A small HTTP server on 127.0.0.1 for faking outside services in tests. It
// binds a port the OS picks, serves on its own thread and stops cleanly when
// destroyed.

#include <httplib.h>

#include <QString>

#include <chrono>
#include <string>
#include <thread>

// Binds AServer (plain or TLS) to a port on 127.0.0.1 the OS picks, runs its
// accept loop on AThread and waits until that loop runs: a stop() before that
// would be lost and the join that ends the thread would wait forever. APort
// gets the port (<= 0 when none could be bound).
template <typename TServer>
bool StartOnLoopback(TServer& AServer, std::thread& AThread, int& APort) {
  APort = AServer.bind_to_any_port("127.0.0.1");
  if (APort <= 0) return false;
  AThread = std::thread([&AServer] { AServer.listen_after_bind(); });
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!AServer.is_running() && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return AServer.is_running();
}

class TLoopbackServer {
public:
  TLoopbackServer();
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  // Register handlers before Start().
  httplib::Server& Server() { return FServer; }

  // Binds and starts serving; returns false when no port could be bound.
  bool Start();
  void Stop();

  int Port() const { return FPort; }
  // "http://127.0.0.1:<port>"
  QString BaseURL() const;
  QString URL(const QString& APath) const { return BaseURL() + APath; }

private:
  httplib::Server FServer;
  std::thread FThread;
  int FPort = -1;
};
