#include "LoopbackServer.h"

#include <chrono>

TLoopbackServer::TLoopbackServer() = default;

TLoopbackServer::~TLoopbackServer() {
  Stop();
}

bool TLoopbackServer::Start() {
  FPort = FServer.bind_to_any_port("127.0.0.1");
  if (FPort <= 0) return false;
  FThread = std::thread([this] { FServer.listen_after_bind(); });
  // Wait until the server loop runs: a stop() before that would be lost and
  // the join in Stop() would wait forever.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!FServer.is_running() && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return FServer.is_running();
}

void TLoopbackServer::Stop() {
  if (FThread.joinable()) {
    FServer.stop();
    FThread.join();
  }
}

QString TLoopbackServer::BaseURL() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(FPort);
}
