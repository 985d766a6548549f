/*
 * Runs an HTTP server on its own thread, from Start until Stop or destruction.
 */
#include "LoopbackServer.h"

TLoopbackServer::TLoopbackServer() = default;

TLoopbackServer::~TLoopbackServer() {
  Stop();
}

bool TLoopbackServer::Start() {
  return StartOnLoopback(FServer, FThread, FPort);
}

void TLoopbackServer::Stop() {
  // Not joinable before Start or after an earlier Stop, so repeated calls do nothing.
  if (FThread.joinable()) {
    FServer.stop();
    FThread.join();
  }
}

QString TLoopbackServer::BaseURL() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(FPort);
}
