#pragma once

// TFakeServiceServer: stands in for one of the online services on
// 127.0.0.1 (a port the OS picks). Requests are routed by method and path
// (without the query) to scripted replies; every request is recorded as it
// arrived. A body sent with "Content-Encoding: deflate" is kept as sent and,
// when it is one complete zlib stream, inflated beside it; otherwise it is
// flagged. Point a service at it with
//   TServiceConfig::Configure({{"search", Server.Origin()}}, {});

#include "LoopbackServer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

struct TFakeReply {
  int Status = 200;
  QByteArray ContentType = "application/json";
  QByteArray Body;
  // Wait before answering; cut short when the server stops.
  int DelayMs = 0;
};

struct TFakeRequest {
  QByteArray Method;
  QByteArray Target;  // path and query as they arrived
  QByteArray Path;    // without the query
  QList<QPair<QByteArray, QByteArray>> Headers;
  // The query's parameters as the server library decodes them (percent
  // escapes, "+" as a blank), ordered by name.
  QList<QPair<QByteArray, QByteArray>> Params;
  QByteArray Body;  // as sent (compressed when it was)
  // With "Content-Encoding: deflate": the data of the zlib stream, or
  // NotZlib when the body is none (raw deflate, gzip, truncated, …).
  std::optional<QByteArray> Inflated;
  bool NotZlib = false;

  // The first header of that name (any case); "" when there is none.
  QByteArray Header(const QByteArray& AName) const;
  // The first parameter of that name (exact case); "" when there is none.
  QByteArray Param(const QByteArray& AName) const;
};

class TFakeServiceServer {
public:
  // Binds and starts; Origin() is empty when no port could be had.
  TFakeServiceServer();
  ~TFakeServiceServer();
  TFakeServiceServer(const TFakeServiceServer&) = delete;
  TFakeServiceServer& operator=(const TFakeServiceServer&) = delete;

  // The replies of one route, one per request; the last one repeats. A route
  // without replies answers 404.
  void SetReplies(const QByteArray& AMethod, const QByteArray& APath, std::vector<TFakeReply> AReplies);
  void SetReply(const QByteArray& AMethod, const QByteArray& APath, TFakeReply AReply) {
    SetReplies(AMethod, APath, {std::move(AReply)});
  }

  // Further response headers of every reply of one route ("Location" of a
  // redirect, …); kept when the route's replies change.
  void SetReplyHeaders(const QByteArray& AMethod, const QByteArray& APath,
                       QList<QPair<QByteArray, QByteArray>> AHeaders);

  // Answers every request of the route through AResponder instead of
  // scripted replies. It runs on the server's thread, after the request has
  // been recorded, one call per request (several at once when requests
  // overlap).
  using TResponder = std::function<TFakeReply(const TFakeRequest& ARequest)>;
  void SetResponder(const QByteArray& AMethod, const QByteArray& APath, TResponder AResponder);

  // "http://127.0.0.1:<port>"
  QString Origin() const;
  int Port() const { return FServer.Port(); }

  // Every request so far, in the order they arrived.
  std::vector<TFakeRequest> Requests() const;
  int RequestCount() const;
  // Waits until at least ACount requests arrived; false after ATimeoutMs.
  bool WaitForRequests(int ACount, int ATimeoutMs) const;

private:
  struct TRoute {
    std::vector<TFakeReply> Replies;
    size_t Next = 0;
    TResponder Responder;
  };

  void Handle(const httplib::Request& ARequest, httplib::Response& AResponse);

  TLoopbackServer FServer;
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  bool FStopping = false;
  std::map<std::pair<QByteArray, QByteArray>, TRoute> FRoutes;
  std::map<std::pair<QByteArray, QByteArray>, QList<QPair<QByteArray, QByteArray>>> FRouteHeaders;
  std::vector<TFakeRequest> FRequests;
};
