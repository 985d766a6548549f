#pragma once

// TFakeDownloadServer: serves files for download tests on 127.0.0.1 (a port
// the OS picks): per path a status and a body, sent with a Content-Length or
// chunked without one, as fast as possible or at a set rate. HEAD requests
// get the headers of the GET. Every request is counted by method and path.

#include "LoopbackServer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

struct TDownloadRoute {
  int Status = 200;
  QByteArray Body;
  // Without a Content-Length (chunked transfer coding).
  bool Chunked = false;
  // Bytes per second; 0: as fast as the connection takes them.
  qint64 BytesPerSecond = 0;
};

class TFakeDownloadServer {
public:
  TFakeDownloadServer();
  ~TFakeDownloadServer();
  TFakeDownloadServer(const TFakeDownloadServer&) = delete;
  TFakeDownloadServer& operator=(const TFakeDownloadServer&) = delete;

  // A path without a route answers 404.
  void SetRoute(const QByteArray& APath, TDownloadRoute ARoute);

  // "http://127.0.0.1:<port>"; empty when no port could be had.
  QString Origin() const;
  QString URL(const QByteArray& APath) const { return Origin() + QString::fromLatin1(APath); }

  // Requests that arrived for APath with AMethod ("GET", "HEAD").
  int Count(const QByteArray& AMethod, const QByteArray& APath) const;

private:
  void Handle(const httplib::Request& ARequest, httplib::Response& AResponse);

  TLoopbackServer FServer;
  std::atomic<bool> FStopping{false};
  mutable std::mutex FLock;
  std::map<QByteArray, TDownloadRoute> FRoutes;
  std::map<std::pair<QByteArray, QByteArray>, int> FCounts;
};
