#pragma once

// A stand-in for the data server: answers "GETDATA" requests (and the
// sale-service command "GETFLINKMARKTDATA") on 127.0.0.1
// from a script folder (and from scripts set in memory by tests), and logs
// every request line as it arrived on the wire.
//
// Script folder layout, per vehicle type number <dt> and cursor <lid>:
//   <dt>/<lid>.json         served as the body, status 200,
//                           "application/json; charset=utf-8"
//   <dt>/<lid>.script.json  a JSON array of reply entries, served one per
//                           request of that (dt, lid); the last one repeats
// A reply entry is an object:
//   "status"       HTTP status (default 200)
//   "contentType"  Content-Type value (default "application/json;
//                  charset=<encoding>"); "" leaves it to cpp-httplib, which
//                  sends "text/plain" with a non-empty body
//   one of "json" (any JSON value, served dumped), "body" (text) or
//   "bodyFile" (a file of the script folder, relative to it)
//   "encoding"     "utf-8" (default) or "windows-1252": the text is sent in
//                  that encoding (a bodyFile without "encoding" is sent as
//                  its bytes)
//   "delayMs"      wait before answering (at most 60000)
// A (dt, lid) without a script is answered with status 200 and
// {"lid": <requested lid>, "items": []}: a quiet stream.
//
// The sale-service command "GETFLINKMARKTDATA" is served the same way from
//   flinkmarkt.json         the body, status 200
//   flinkmarkt.script.json  a JSON array of reply entries, one per request
// (or from SetFlinkmarktScript); without a script it answers [] (no offers).
//
// Other commands and paths answer 404; a GETDATA without a numeric dt or lid
// answers 400.

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

// One request as the server saw it.
struct TFakeRequest {
  std::string Method;
  std::string Target;   // raw request target, never decoded
  std::string Version;  // "HTTP/1.1"
  std::string UserAgent;
  std::vector<std::pair<std::string, std::string>> Headers;  // as received

  // The log line: "<method> <target> <version>\tUA=<user agent>".
  std::string LogLine() const;
  // First header of that name (any case); "" when absent.
  std::string Header(const std::string& AName) const;
  // A query parameter of the target, percent-decoded; nullopt when absent.
  std::optional<std::string> Param(const std::string& AName) const;
};

class TFakeDataServer {
public:
  TFakeDataServer();
  ~TFakeDataServer();
  TFakeDataServer(const TFakeDataServer&) = delete;
  TFakeDataServer& operator=(const TFakeDataServer&) = delete;

  // The folder replies are read from (read at each request, so it may be
  // edited while the server runs). Empty: only in-memory scripts.
  void SetScriptFolder(const std::string& AFolder);
  // Where log lines go besides memory (flushed per line); nullptr: nowhere.
  void SetLogStream(std::ostream* AStream);

  // In-memory script of (dt, lid): one reply entry object, or an array of
  // them (served in order, the last repeating). Takes precedence over the
  // folder. Resets the position of that (dt, lid).
  void SetScript(int ADt, const std::string& ALid, const nlohmann::ordered_json& AEntries);
  // In-memory script of the sale-service command (GETFLINKMARKTDATA), as
  // SetScript; takes precedence over the folder's flinkmarkt files.
  void SetFlinkmarktScript(const nlohmann::ordered_json& AEntries);
  // Drops every in-memory script and every script position.
  void ClearScripts();

  // Binds 127.0.0.1 on APort (0: the OS picks) and serves on a thread of
  // its own; returns once the server loop runs (so a Stop() right after it
  // is never lost). False when the port could not be bound or the loop did
  // not start within 10 s.
  bool Start(int APort = 0);
  // Ends the server loop and joins its thread; safe without Start and twice.
  void Stop();

  int Port() const { return FPort; }
  // "http://127.0.0.1:<port>" and "127.0.0.1:<port>".
  std::string BaseURL() const;
  std::string HostPort() const;

  // Every request so far, in arrival order.
  std::vector<TFakeRequest> Requests() const;
  std::vector<std::string> RequestLines() const;
  size_t RequestCount() const;
  void ClearRequests();
  // Waits until at least ACount requests have arrived; false on time-out.
  bool WaitForRequests(size_t ACount, int ATimeoutMs) const;

  // Builds the answer to one request (public for direct checks).
  struct TReply {
    int Status = 200;
    std::string ContentType;  // "" = cpp-httplib's default
    std::string Body;         // bytes as sent
    int DelayMs = 0;
  };
  TReply Answer(const TFakeRequest& ARequest);

  // Text (UTF-8) to Windows-1252 bytes; a character the code page lacks
  // becomes "?".
  static std::string ToWindows1252(const std::string& AUtf8);

private:
  void Handle(const httplib::Request& AReq, httplib::Response& ARes);
  // The reply of script AKey (in memory) or of the folder's <AStem>.script.json
  // / <AStem>.json; AQuiet when there is none.
  TReply Serve(const std::string& AKey, const std::string& AStem, const TReply& AQuiet);
  std::optional<nlohmann::ordered_json> LoadScript(const std::string& AKey, const std::string& AStem,
                                                   std::string& AError) const;
  TReply ReplyFromEntry(const nlohmann::ordered_json& AEntry) const;
  void Log(const TFakeRequest& ARequest);

  std::unique_ptr<httplib::Server> FServer;
  std::thread FThread;
  std::atomic<bool> FLoopEnded{false};
  int FPort = -1;

  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  std::string FFolder;
  std::ostream* FLog = nullptr;
  std::map<std::string, nlohmann::ordered_json> FScripts;  // "dt/lid" -> reply entries
  std::map<std::string, size_t> FPositions;                 // "dt/lid" -> replies served
  std::vector<TFakeRequest> FRequests;
};
