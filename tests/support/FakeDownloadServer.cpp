/*
 * Handle counts each request and copies its route under FLock, then gives httplib a content
 * provider. httplib calls that provider with a growing offset, and each call writes one piece once
 * WaitUntilDue says its time has come. FStopping is the flag through which the destructor ends
 * paced bodies early.
 */
#include "FakeDownloadServer.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

// One piece of a body per write; small enough that a paced body flows evenly.
constexpr size_t PieceBytes = 16 * 1024;

// Sleeps until APaced bytes are due at ARate bytes per second since AStart;
// false when the server stops meanwhile.
bool WaitUntilDue(qint64 ASent, qint64 ARate, std::chrono::steady_clock::time_point AStart,
                  const std::atomic<bool>& AStopping) {
  if (ARate <= 0) return !AStopping;
  // Due times count from the start of the body, not from the last piece, so late wake-ups do not
  // add up. At 65536 bytes per second the first 16384 bytes are due after 250 ms, the next after
  // 500 ms.
  const auto Due = AStart + std::chrono::milliseconds(ASent * 1000 / ARate);
  while (std::chrono::steady_clock::now() < Due) {
    if (AStopping) return false;
    // Short naps keep the wait responsive to AStopping even when the due time is far off.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return !AStopping;
}

}  // namespace

TFakeDownloadServer::TFakeDownloadServer() {
  auto Handler = [this](const httplib::Request& ARequest, httplib::Response& AResponse) { Handle(ARequest, AResponse); };
  FServer.Server().Get(".*", Handler);  // HEAD requests come here as well
  FServer.Start();
}

TFakeDownloadServer::~TFakeDownloadServer() {
  // Must be set before Stop, or a slowly paced body would go on sending while the server shuts
  // down.
  FStopping = true;
  FServer.Stop();
}

void TFakeDownloadServer::SetRoute(const QByteArray& APath, TDownloadRoute ARoute) {
  std::lock_guard<std::mutex> Lock(FLock);
  FRoutes[APath] = std::move(ARoute);
}

QString TFakeDownloadServer::Origin() const {
  return FServer.Port() > 0 ? FServer.BaseURL() : QString();
}

int TFakeDownloadServer::Count(const QByteArray& AMethod, const QByteArray& APath) const {
  std::lock_guard<std::mutex> Lock(FLock);
  const auto It = FCounts.find({AMethod, APath});
  return It == FCounts.end() ? 0 : It->second;
}

void TFakeDownloadServer::Handle(const httplib::Request& ARequest, httplib::Response& AResponse) {
  const QByteArray Path = QByteArray::fromStdString(ARequest.path);
  TDownloadRoute Route;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    // Counted before the route lookup, so requests answered with 404 count as well.
    ++FCounts[{QByteArray::fromStdString(ARequest.method), Path}];
    const auto It = FRoutes.find(Path);
    if (It == FRoutes.end()) {
      AResponse.status = 404;
      AResponse.set_content("no such file", "text/plain");
      return;
    }
    // Copied so that the lock is not held during the transfer; a later SetRoute affects new
    // requests only.
    Route = It->second;
  }
  AResponse.status = Route.Status;
  // The providers run after Handle has returned, so they share ownership of the body and start
  // time instead of referring to locals.
  auto Body = std::make_shared<QByteArray>(Route.Body);
  const auto Start = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  const qint64 Rate = Route.BytesPerSecond;
  std::atomic<bool>& Stopping = FStopping;
  auto Send = [Body, Start, Rate, &Stopping](size_t AOffset, httplib::DataSink& ASink) {
    if (AOffset == 0) *Start = std::chrono::steady_clock::now();
    if (AOffset >= size_t(Body->size())) return true;
    // The last piece is shorter: 40000 bytes go out as 16384, 16384 and 7232.
    const size_t N = std::min(PieceBytes, size_t(Body->size()) - AOffset);
    // Returning false makes httplib abandon the transfer.
    if (!WaitUntilDue(qint64(AOffset + N), Rate, *Start, Stopping)) return false;
    return ASink.write(Body->constData() + AOffset, N);
  };
  if (Route.Chunked) {
    AResponse.set_chunked_content_provider("application/zip", [Body, Send](size_t AOffset, httplib::DataSink& ASink) {
      if (AOffset >= size_t(Body->size())) {
        // Without a length httplib cannot tell where the body ends, so done() has to close it.
        ASink.done();
        return true;
      }
      return Send(AOffset, ASink);
    });
  } else {
    AResponse.set_content_provider(size_t(Body->size()), "application/zip",
                                   [Send](size_t AOffset, size_t, httplib::DataSink& ASink) { return Send(AOffset, ASink); });
  }
}
