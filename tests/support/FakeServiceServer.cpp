/*
 * Runs a loopback HTTP server whose catch-all handlers lead to Handle, which records the request,
 * looks up its route and sends the reply. Tests fill the routes and read the records while the
 * server's threads run Handle, so FLock guards routes, headers, records and the stop flag.
 * FChanged announces both a new request and the stop. Handle copies what it needs from a route
 * under the lock, and the responder and the delay do not keep the lock held.
 */
#include "FakeServiceServer.h"

#include "core/KTV.Utils.Zlib.h"

#include <chrono>

namespace {

// The server library unpacks compressed request bodies itself (and takes a
// broken or truncated stream as far as it goes). The fake must see the bytes
// as sent, so the header is moved aside before the body is read.
const char* const HiddenEncoding = "X-Fake-Content-Encoding";

}  // namespace

QByteArray TFakeRequest::Header(const QByteArray& AName) const {
  for (const auto& H : Headers)
    if (H.first.compare(AName, Qt::CaseInsensitive) == 0) return H.second;
  return QByteArray();
}

QByteArray TFakeRequest::Param(const QByteArray& AName) const {
  for (const auto& P : Params)
    if (P.first == AName) return P.second;
  return QByteArray();
}

TFakeServiceServer::TFakeServiceServer() {
  httplib::Server& S = FServer.Server();
  S.set_pre_routing_handler([](const httplib::Request& ARequest, httplib::Response&) {
    // The request object belongs to the server's connection and is not
    // const itself; only the handler's view of it is.
    auto& Request = const_cast<httplib::Request&>(ARequest);
    const auto It = Request.headers.find("Content-Encoding");
    if (It != Request.headers.end()) {
      const std::string Value = It->second;
      Request.headers.erase(It);
      Request.headers.emplace(HiddenEncoding, Value);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  const auto Handler = [this](const httplib::Request& ARequest, httplib::Response& AResponse) {
    Handle(ARequest, AResponse);
  };
  S.Get(".*", Handler);
  S.Post(".*", Handler);
  S.Put(".*", Handler);
  S.Delete(".*", Handler);
  S.Patch(".*", Handler);
  S.Options(".*", Handler);
  // Started last, so that no request arrives before the handlers are in place.
  FServer.Start();
}

TFakeServiceServer::~TFakeServiceServer() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    // Set before Stop, so that a reply waiting out its DelayMs wakes and ends its wait early.
    FStopping = true;
  }
  FChanged.notify_all();
  FServer.Stop();
}

void TFakeServiceServer::SetReplies(const QByteArray& AMethod, const QByteArray& APath,
                                    std::vector<TFakeReply> AReplies) {
  std::lock_guard<std::mutex> Guard(FLock);
  // Replaces the whole route: the sequence starts again at the first reply and a responder set
  // earlier is dropped. The method is upper-cased because Handle looks it up as received.
  FRoutes[{AMethod.toUpper(), APath}] = TRoute{std::move(AReplies), 0, {}};
}

void TFakeServiceServer::SetReplyHeaders(const QByteArray& AMethod, const QByteArray& APath,
                                         QList<QPair<QByteArray, QByteArray>> AHeaders) {
  std::lock_guard<std::mutex> Guard(FLock);
  // Replaces the route's earlier list. Headers alone make no route: without replies or a responder
  // the answer is a 404 that leaves them out.
  FRouteHeaders[{AMethod.toUpper(), APath}] = std::move(AHeaders);
}

void TFakeServiceServer::SetResponder(const QByteArray& AMethod, const QByteArray& APath, TResponder AResponder) {
  std::lock_guard<std::mutex> Guard(FLock);
  // An empty AResponder leaves the route with nothing to answer, which gives 404.
  FRoutes[{AMethod.toUpper(), APath}] = TRoute{{}, 0, std::move(AResponder)};
}

QString TFakeServiceServer::Origin() const {
  return FServer.Port() > 0 ? FServer.BaseURL() : QString();
}

std::vector<TFakeRequest> TFakeServiceServer::Requests() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FRequests;
}

int TFakeServiceServer::RequestCount() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return int(FRequests.size());
}

// Counts from the server's start, not from this call: after 3 requests, waiting for one more takes
// ACount 4. Returns at once when the count is already reached.
bool TFakeServiceServer::WaitForRequests(int ACount, int ATimeoutMs) const {
  std::unique_lock<std::mutex> Guard(FLock);
  return FChanged.wait_for(Guard, std::chrono::milliseconds(ATimeoutMs),
                           [&] { return int(FRequests.size()) >= ACount; });
}

void TFakeServiceServer::Handle(const httplib::Request& ARequest, httplib::Response& AResponse) {
  TFakeRequest R;
  R.Method = QByteArray::fromStdString(ARequest.method);
  R.Target = QByteArray::fromStdString(ARequest.target);
  R.Path = QByteArray::fromStdString(ARequest.path);
  R.Body = QByteArray::fromStdString(ARequest.body);
  for (const auto& P : ARequest.params)
    R.Params.append({QByteArray::fromStdString(P.first), QByteArray::fromStdString(P.second)});
  bool Deflate = false;
  for (const auto& H : ARequest.headers) {
    QByteArray Name = QByteArray::fromStdString(H.first);
    if (Name.compare(HiddenEncoding, Qt::CaseInsensitive) == 0) {
      Name = "Content-Encoding";
      // Only deflate is unpacked; with another encoding such as gzip, Inflated stays empty and
      // NotZlib false.
      Deflate = QByteArray::fromStdString(H.second).trimmed().compare("deflate", Qt::CaseInsensitive) == 0;
    }
    R.Headers.append({Name, QByteArray::fromStdString(H.second)});
  }
  if (Deflate) {
    R.Inflated = ZlibInflate(R.Body);
    R.NotZlib = !R.Inflated.has_value();
  }

  TFakeReply Reply;
  QList<QPair<QByteArray, QByteArray>> Headers;
  bool Routed = false;
  TResponder Responder;
  TFakeRequest Recorded;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    // Recorded before routing, so requests that end in 404 are kept too.
    FRequests.push_back(std::move(R));
    const std::pair<QByteArray, QByteArray> Key{QByteArray::fromStdString(ARequest.method),
                                                QByteArray::fromStdString(ARequest.path)};
    const auto HeadersIt = FRouteHeaders.find(Key);
    if (HeadersIt != FRouteHeaders.end()) Headers = HeadersIt->second;
    const auto It = FRoutes.find(Key);
    if (It != FRoutes.end() && It->second.Responder) {
      // Responder and request are copied so that the call can run outside the lock. It may then
      // call Requests or SetReplies without a deadlock, and another request growing FRequests
      // cannot invalidate its argument.
      Responder = It->second.Responder;
      Recorded = FRequests.back();
      Routed = true;
    } else if (It != FRoutes.end() && !It->second.Replies.empty()) {
      TRoute& Route = It->second;
      // With two replies, Next 0 and 1 give the first and second; Next 2 gives min(2, 1) = 1, the
      // second again.
      Reply = Route.Replies[std::min(Route.Next, Route.Replies.size() - 1)];
      ++Route.Next;
      Routed = true;
    }
  }
  // Waiters wake before the responder and the delay, so a test can act while the reply is still
  // pending.
  FChanged.notify_all();
  if (Responder) Reply = Responder(Recorded);
  if (!Routed) {
    AResponse.status = 404;
    AResponse.set_content("no route", "text/plain");
    return;
  }
  if (Reply.DelayMs > 0) {
    std::unique_lock<std::mutex> Guard(FLock);
    // New requests notify FChanged as well; the predicate makes the wait go on unless the server
    // is stopping.
    FChanged.wait_for(Guard, std::chrono::milliseconds(Reply.DelayMs), [this] { return FStopping; });
  }
  AResponse.status = Reply.Status;
  for (const auto& H : Headers) AResponse.set_header(H.first.toStdString(), H.second.toStdString());
  AResponse.set_content(Reply.Body.toStdString(), Reply.ContentType.toStdString());
}
