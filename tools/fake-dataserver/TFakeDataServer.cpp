/*
 * A scripted HTTP server on the loopback address that records requests and plays back prepared
 * replies. Handle logs a request, Answer checks its command and parameters, and Serve picks the
 * next entry of the matching script, which ReplyFromEntry turns into a reply. Scripts come from
 * memory or, failing that, from files in the script folder; without either a quiet default reply
 * goes out. Server threads and callers share the scripts, positions, folder and request list under
 * FLock, which is held just for short steps and not while a reply is delayed.
 */
#include "tools/fake-dataserver/TFakeDataServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Code points of the bytes 0x80..0x9F in Windows-1252; the five codes the
// code page leaves open stand for the control character of the same value.
const char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Compares ASCII header names without regard to case. The size test must come first, because
// std::equal reads as many characters from B as A has. The casts keep negative char values away
// from tolower, where they would be undefined.
bool IEquals(const std::string& A, const std::string& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}

// A decimal integer, optionally negative, at most 20 digits: safe as a file
// name part and as a JSON number.
bool IsIntegerText(const std::string& S) {
  size_t I = (!S.empty() && S[0] == '-') ? 1 : 0;
  if (I >= S.size() || S.size() - I > 20) return false;
  for (; I < S.size(); ++I)
    if (S[I] < '0' || S[I] > '9') return false;
  return true;
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Decodes %XX and turns + into a space. A percent sign without two hex digits behind it stays as
// it is: "a%2Gb" is unchanged, while "a%20b" becomes "a b".
std::string PercentDecode(const std::string& S) {
  std::string Out;
  Out.reserve(S.size());
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] == '%' && I + 2 < S.size()) {
      const int H = HexValue(S[I + 1]), L = HexValue(S[I + 2]);
      if (H >= 0 && L >= 0) {
        Out.push_back(static_cast<char>(H * 16 + L));
        I += 2;
        continue;
      }
    }
    Out.push_back(S[I] == '+' ? ' ' : S[I]);
  }
  return Out;
}

bool ReadFileBytes(const fs::path& APath, std::string& AOut) {
  std::ifstream In(APath, std::ios::binary);
  if (!In) return false;
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  AOut = Buffer.str();
  return true;
}

std::string Key(int ADt, const std::string& ALid) {
  return std::to_string(ADt) + "/" + ALid;
}

// The script key of the sale-service offers (no "dt/lid" key looks like it).
const std::string FlinkmarktKey = "flinkmarkt";

TFakeDataServer::TReply PlainReply(int AStatus, const std::string& AText) {
  TFakeDataServer::TReply R;
  R.Status = AStatus;
  R.ContentType = "text/plain; charset=utf-8";
  R.Body = AText;
  return R;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string TFakeDataServer::ToWindows1252(const std::string& AUtf8) {
  // Decodes one UTF-8 sequence per round and writes one byte for it. For the euro sign, E2 82 AC
  // gives code point 0x20AC, which is entry 0 of Cp1252High and so becomes byte 0x80. A code point
  // that the code page lacks becomes a single question mark.
  std::string Out;
  Out.reserve(AUtf8.size());
  size_t I = 0;
  while (I < AUtf8.size()) {
    const unsigned char B = static_cast<unsigned char>(AUtf8[I]);
    uint32_t Cp = 0;
    size_t Len = 1;
    if (B < 0x80) {
      Cp = B;
    } else if ((B & 0xE0) == 0xC0) {
      Cp = B & 0x1F;
      Len = 2;
    } else if ((B & 0xF0) == 0xE0) {
      Cp = B & 0x0F;
      Len = 3;
    } else if ((B & 0xF8) == 0xF0) {
      Cp = B & 0x07;
      Len = 4;
    } else {
      Out.push_back('?');
      ++I;
      continue;
    }
    bool Ok = I + Len <= AUtf8.size();
    for (size_t K = 1; Ok && K < Len; ++K) {
      const unsigned char C = static_cast<unsigned char>(AUtf8[I + K]);
      if ((C & 0xC0) != 0x80) Ok = false;
      Cp = (Cp << 6) | (C & 0x3F);
    }
    if (!Ok) {
      Out.push_back('?');
      ++I;
      continue;
    }
    I += Len;
    // These code points have the same value in Windows-1252. The range 0x80 to 0x9F goes through
    // the table instead.
    if (Cp < 0x80 || (Cp >= 0xA0 && Cp <= 0xFF)) {
      Out.push_back(static_cast<char>(Cp));
      continue;
    }
    char Mapped = '?';
    for (int K = 0; K < 32; ++K) {
      if (Cp1252High[K] == Cp) {
        Mapped = static_cast<char>(0x80 + K);
        break;
      }
    }
    Out.push_back(Mapped);
  }
  return Out;
}

// ---------------------------------------------------------------------------

std::string TFakeRequest::LogLine() const {
  return Method + " " + Target + " " + Version + "\tUA=" + UserAgent;
}

// Returns the value of the first header with this name, ignoring case. A missing header and an
// empty one both give an empty string.
std::string TFakeRequest::Header(const std::string& AName) const {
  for (const auto& [Name, Value] : Headers)
    if (IEquals(Name, AName)) return Value;
  return std::string();
}

// Searches the raw query and returns the first match. A name without "=" gives an empty string, a
// missing name gives nullopt; Answer relies on that difference when it tests for presence.
std::optional<std::string> TFakeRequest::Param(const std::string& AName) const {
  const size_t Q = Target.find('?');
  if (Q == std::string::npos) return std::nullopt;
  const std::string Query = Target.substr(Q + 1);
  size_t Pos = 0;
  while (Pos <= Query.size()) {
    size_t End = Query.find('&', Pos);
    if (End == std::string::npos) End = Query.size();
    const std::string Pair = Query.substr(Pos, End - Pos);
    const size_t Eq = Pair.find('=');
    // Decoding comes after the split at & and =, so an encoded %26 or %3D inside a value does not
    // cut it short.
    const std::string Name = PercentDecode(Pair.substr(0, Eq));
    if (Name == AName) return Eq == std::string::npos ? std::string() : PercentDecode(Pair.substr(Eq + 1));
    Pos = End + 1;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------

TFakeDataServer::TFakeDataServer() : FServer(std::make_unique<httplib::Server>()) {
  // The handler keeps this pointer, so the object must stay at its address while the server runs.
  // POST is routed here as well, so such a request is logged before Answer turns it down with 404.
  auto Handler = [this](const httplib::Request& Req, httplib::Response& Res) { Handle(Req, Res); };
  FServer->Get(".*", Handler);
  FServer->Post(".*", Handler);
}

// The thread must be joined before the members go: it uses them, and destroying a joinable
// std::thread ends the program.
TFakeDataServer::~TFakeDataServer() {
  Stop();
}

void TFakeDataServer::SetScriptFolder(const std::string& AFolder) {
  std::lock_guard<std::mutex> Guard(FLock);
  FFolder = AFolder;
}

// The stream is not owned. It must outlive its use by Log, or be replaced with a null pointer,
// which turns the output off.
void TFakeDataServer::SetLogStream(std::ostream* AStream) {
  std::lock_guard<std::mutex> Guard(FLock);
  FLog = AStream;
}

// Replaces the script for this pair and resets its position, so the next request gets the first
// entry. A single object is wrapped into an array of one. An empty array is kept and means the
// quiet reply, even if the folder has a file for the pair.
void TFakeDataServer::SetScript(int ADt, const std::string& ALid, const nlohmann::ordered_json& AEntries) {
  std::lock_guard<std::mutex> Guard(FLock);
  const std::string K = Key(ADt, ALid);
  FScripts[K] = AEntries.is_array() ? AEntries : nlohmann::ordered_json::array({AEntries});
  FPositions.erase(K);
}

void TFakeDataServer::SetFlinkmarktScript(const nlohmann::ordered_json& AEntries) {
  std::lock_guard<std::mutex> Guard(FLock);
  FScripts[FlinkmarktKey] = AEntries.is_array() ? AEntries : nlohmann::ordered_json::array({AEntries});
  FPositions.erase(FlinkmarktKey);
}

void TFakeDataServer::ClearScripts() {
  std::lock_guard<std::mutex> Guard(FLock);
  FScripts.clear();
  FPositions.clear();
}

// Port 0 lets the system choose a free port, which BaseURL and HostPort then report. Returns false
// if a thread from an earlier Start has not been joined by Stop, if binding fails, or if the loop
// is not running when the wait ends.
bool TFakeDataServer::Start(int APort) {
  if (FThread.joinable()) return false;
  FPort = APort == 0 ? FServer->bind_to_any_port("127.0.0.1") : (FServer->bind_to_port("127.0.0.1", APort) ? APort : -1);
  if (FPort <= 0) return false;
  // Must be reset before the thread starts; a true left from an earlier run would end the wait
  // below at once.
  FLoopEnded.store(false);
  FThread = std::thread([this] {
    FServer->listen_after_bind();
    FLoopEnded.store(true);
  });
  // The socket listens already, but cpp-httplib drops a stop() that comes
  // before its serving loop runs: wait (bounded) until the loop runs.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!FServer->is_running() && !FLoopEnded.load() && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return FServer->is_running();
}

void TFakeDataServer::Stop() {
  if (!FThread.joinable()) return;
  // Only a running loop can take the stop; a loop that has not begun yet
  // soon will (or its thread ends without one), so wait for either.
  while (!FServer->is_running() && !FLoopEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  FServer->stop();
  FThread.join();
}

std::string TFakeDataServer::BaseURL() const {
  return "http://" + HostPort();
}

std::string TFakeDataServer::HostPort() const {
  return "127.0.0.1:" + std::to_string(FPort);
}

// Returns a copy, so the caller can read it without the lock while further requests arrive.
std::vector<TFakeRequest> TFakeDataServer::Requests() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FRequests;
}

std::vector<std::string> TFakeDataServer::RequestLines() const {
  std::lock_guard<std::mutex> Guard(FLock);
  std::vector<std::string> Lines;
  Lines.reserve(FRequests.size());
  for (const TFakeRequest& R : FRequests) Lines.push_back(R.LogLine());
  return Lines;
}

size_t TFakeDataServer::RequestCount() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FRequests.size();
}

void TFakeDataServer::ClearRequests() {
  std::lock_guard<std::mutex> Guard(FLock);
  FRequests.clear();
}

// Returns at once if the count is already reached, otherwise false after the timeout. The wait
// releases FLock, which lets Log add requests meanwhile. The count starts again from zero after
// ClearRequests.
bool TFakeDataServer::WaitForRequests(size_t ACount, int ATimeoutMs) const {
  std::unique_lock<std::mutex> Guard(FLock);
  return FChanged.wait_for(Guard, std::chrono::milliseconds(ATimeoutMs), [&] { return FRequests.size() >= ACount; });
}

void TFakeDataServer::Log(const TFakeRequest& ARequest) {
  std::lock_guard<std::mutex> Guard(FLock);
  FRequests.push_back(ARequest);
  if (FLog) {
    *FLog << ARequest.LogLine() << '\n';
    FLog->flush();
  }
  FChanged.notify_all();
}

void TFakeDataServer::Handle(const httplib::Request& AReq, httplib::Response& ARes) {
  TFakeRequest R;
  R.Method = AReq.method;
  R.Target = AReq.target;
  R.Version = AReq.version;
  R.UserAgent = AReq.get_header_value("User-Agent");
  for (const auto& [Name, Value] : AReq.headers) R.Headers.emplace_back(Name, Value);
  // Logged before the answer is made and before any delay, so WaitForRequests can return while the
  // client is still waiting for its reply.
  Log(R);

  const TReply Reply = Answer(R);
  if (Reply.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Reply.DelayMs));
  ARes.status = Reply.Status;
  ARes.body = Reply.Body;
  if (!Reply.ContentType.empty()) ARes.set_header("Content-Type", Reply.ContentType);
}

TFakeDataServer::TReply TFakeDataServer::Answer(const TFakeRequest& ARequest) {
  const std::string Path = ARequest.Target.substr(0, ARequest.Target.find('?'));
  const std::optional<std::string> Cmd = ARequest.Param("cmd");
  if (ARequest.Method != "GET" || Path != "/" || !Cmd) return PlainReply(404, "unknown command\n");
  if (*Cmd == "GETFLINKMARKTDATA") {
    // The sale-service offers: one reply for everybody, no parameters.
    TReply Quiet;
    Quiet.ContentType = "application/json; charset=utf-8";
    Quiet.Body = "[]";
    return Serve(FlinkmarktKey, "flinkmarkt", Quiet);
  }
  if (*Cmd != "GETDATA") return PlainReply(404, "unknown command\n");

  const std::optional<std::string> Dt = ARequest.Param("dt");
  const std::optional<std::string> Lid = ARequest.Param("lid");
  // The limit of nine characters keeps std::stoi in range: at most 999999999, below the int
  // maximum of 2147483647.
  if (!Dt || !Lid || !IsIntegerText(*Dt) || !IsIntegerText(*Lid) || Dt->size() > 9)
    return PlainReply(400, "dt and lid must be integers\n");
  const int DtValue = std::stoi(*Dt);

  TReply Quiet;
  Quiet.ContentType = "application/json; charset=utf-8";
  Quiet.Body = "{\"lid\":" + *Lid + ",\"items\":[]}";
  // The number form of dt drops leading zeros, so dt=007 finds the script set for 7. The text of
  // lid is used as it came, so 05 and 5 are different keys.
  return Serve(Key(DtValue, *Lid), std::to_string(DtValue) + "/" + *Lid, Quiet);
}

TFakeDataServer::TReply TFakeDataServer::Serve(const std::string& AKey, const std::string& AStem,
                                               const TReply& AQuiet) {
  std::string Error;
  // Called without FLock held, as LoadScript and ReplyFromEntry lock it themselves and a
  // std::mutex must not be locked twice by one thread.
  const std::optional<nlohmann::ordered_json> Entries = LoadScript(AKey, AStem, Error);
  if (!Error.empty()) return PlainReply(500, "script error: " + Error + "\n");
  if (!Entries) return AQuiet;

  size_t Index = 0;
  {
    // Choosing and counting under one lock gives parallel requests successive positions. The last
    // entry repeats: with three entries, five requests get 0, 1, 2, 2, 2. LoadScript returns no
    // empty array, so size() - 1 cannot wrap around.
    std::lock_guard<std::mutex> Guard(FLock);
    size_t& Served = FPositions[AKey];
    Index = std::min(Served, Entries->size() - 1);
    ++Served;
  }
  try {
    return ReplyFromEntry((*Entries)[Index]);
  } catch (const std::exception& E) {
    return PlainReply(500, std::string("script error: ") + E.what() + "\n");
  }
}

// Looks in memory first, then for the .script.json file, then for the plain .json file. Files are
// read anew for each request, so an edit shows in the next reply. Nullopt with an empty AError
// means there is no script; with a text in AError it means a broken one.
std::optional<nlohmann::ordered_json> TFakeDataServer::LoadScript(const std::string& AKey, const std::string& AStem,
                                                                 std::string& AError) const {
  std::string Folder;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    const auto It = FScripts.find(AKey);
    if (It != FScripts.end()) return It->second.empty() ? std::nullopt : std::optional(It->second);
    Folder = FFolder;
  }
  if (Folder.empty()) return std::nullopt;

  // AStem is made of checked numbers or a fixed name only.
  const fs::path Base = fs::path(Folder) / AStem;
  std::string Text;
  if (ReadFileBytes(fs::path(Base.string() + ".script.json"), Text)) {
    // The last argument turns parse exceptions off; bad JSON comes back as a discarded value,
    // tested next.
    nlohmann::ordered_json Entries = nlohmann::ordered_json::parse(Text, nullptr, false);
    if (Entries.is_discarded() || !Entries.is_array() || Entries.empty()) {
      AError = AStem + ".script.json is no non-empty JSON array";
      return std::nullopt;
    }
    return Entries;
  }
  if (ReadFileBytes(fs::path(Base.string() + ".json"), Text)) {
    // Served as it is: "rawBody" is the internal form of a plain reply file.
    nlohmann::ordered_json Entry;
    Entry["contentType"] = "application/json; charset=utf-8";
    Entry["rawBody"] = Text;
    return nlohmann::ordered_json::array({Entry});
  }
  return std::nullopt;
}

// Builds a reply from one script entry and throws on invalid values, which Serve turns into a 500.
// If several body fields are present, rawBody wins, then json, body and bodyFile; with none of
// them the body is empty.
TFakeDataServer::TReply TFakeDataServer::ReplyFromEntry(const nlohmann::ordered_json& AEntry) const {
  if (!AEntry.is_object()) throw std::runtime_error("a reply entry must be an object");
  TReply R;
  R.Status = AEntry.value("status", 200);
  if (R.Status < 100 || R.Status > 599) throw std::runtime_error("status out of range");

  const std::string Encoding = AEntry.value("encoding", std::string());
  if (!Encoding.empty() && Encoding != "utf-8" && Encoding != "windows-1252")
    throw std::runtime_error("encoding must be utf-8 or windows-1252");
  const bool Cp1252 = Encoding == "windows-1252";

  // A given contentType is sent unchanged and does not influence the conversion of the body, which
  // depends on encoding alone.
  if (AEntry.contains("contentType"))
    R.ContentType = AEntry.at("contentType").get<std::string>();
  else
    R.ContentType = std::string("application/json; charset=") + (Cp1252 ? "windows-1252" : "utf-8");

  std::string Text;
  bool Raw = false;
  if (AEntry.contains("rawBody")) {
    Text = AEntry.at("rawBody").get<std::string>();
    Raw = true;
  } else if (AEntry.contains("json")) {
    Text = AEntry.at("json").dump();
  } else if (AEntry.contains("body")) {
    Text = AEntry.at("body").get<std::string>();
  } else if (AEntry.contains("bodyFile")) {
    std::string Folder;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      Folder = FFolder;
    }
    const std::string Name = AEntry.at("bodyFile").get<std::string>();
    const fs::path Rel(Name);
    // Refuses any name containing "..", even inside a longer name such as "a..b", so that the path
    // stays below the script folder.
    if (Folder.empty() || Rel.is_absolute() || Name.find("..") != std::string::npos)
      throw std::runtime_error("bodyFile must name a file inside the script folder");
    if (!ReadFileBytes(fs::path(Folder) / Rel, Text)) throw std::runtime_error("bodyFile not readable: " + Name);
    // Without an encoding the file's bytes go out untouched. With windows-1252 the file is read as
    // UTF-8 and converted, like body and json.
    Raw = Encoding.empty();
  }
  R.Body = (Cp1252 && !Raw) ? ToWindows1252(Text) : Text;

  const int Delay = AEntry.value("delayMs", 0);
  // Limits the delay to one minute: -5 becomes 0 and 90000 becomes 60000.
  R.DelayMs = std::clamp(Delay, 0, 60000);
  return R;
}
