#pragma once

// A small HTTP server on 127.0.0.1 for faking outside services in tests. It
// binds a port the OS picks, serves on its own thread and stops cleanly when
// destroyed.

#include <httplib.h>

#include <QString>

#include <string>
#include <thread>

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
