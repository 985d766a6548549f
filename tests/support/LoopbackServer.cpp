#include "LoopbackServer.h"

TLoopbackServer::TLoopbackServer() = default;

TLoopbackServer::~TLoopbackServer() {
  Stop();
}

bool TLoopbackServer::Start() {
  FPort = FServer.bind_to_any_port("127.0.0.1");
  if (FPort <= 0) return false;
  FThread = std::thread([this] { FServer.listen_after_bind(); });
  // Accepting starts once listen_after_bind runs; the socket is already
  // bound and listening, so clients may connect right away.
  return true;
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
