// The stand-in data server: script folder, script sequences, quiet stream,
// encodings, the request log, and the program run on its own.

#include "tools/fake-dataserver/TFakeDataServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using ojson = nlohmann::ordered_json;

// Status stays 0 when no reply arrived at all. No HTTP status has that value, so a failed
// connection shows up as a mismatch in each test that compares Status.
struct TResult {
  int Status = 0;
  std::string ContentType;
  std::string Body;
};

// Sends ATarget exactly as given (no encoding by the client).
TResult Fetch(const TFakeDataServer& AServer, const std::string& ATarget, const std::string& AUserAgent = "tester/1") {
  // A new client per call keeps the fetches independent of each other: no kept connection or
  // header carries over from one request to the next.
  httplib::Client Client("127.0.0.1", AServer.Port());
  // With encoding on, the client could rewrite characters such as the raw pipes in the target, and
  // the log test compares the request line byte for byte.
  Client.set_url_encode(false);
  Client.set_connection_timeout(5);
  Client.set_read_timeout(10);
  auto Res = Client.Get(ATarget.c_str(), {{"User-Agent", AUserAgent}});
  TResult R;
  if (!Res) return R;
  R.Status = Res->status;
  R.ContentType = Res->get_header_value("Content-Type");
  R.Body = Res->body;
  return R;
}

// ADt and ALid together select the scripted reply: Target(4, "5") asks for dt=4 and lid=5, which
// the server looks up as 4/5.json or 4/5.script.json. The pipes in p stay unencoded on purpose, so
// the common path runs with raw characters.
std::string Target(int ADt, const std::string& ALid) {
  return "/?cmd=GETDATA&lid=" + ALid + "&dt=" + std::to_string(ADt) + "&p=1|2|&cvt=all&of=json";
}

// Gives each test an empty script folder of its own. The folder belongs to the fixture, so it
// outlives the servers, which are locals of the test bodies. A server sees it only after
// SetScriptFolder(Folder()).
class FakeDataServer : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test writes to a folder
    // that could not be created.
    ASSERT_TRUE(FFolder.isValid());
  }
  void Write(const QString& ARelative, const QByteArray& AData) { WriteTestFile(FFolder.filePath(ARelative), AData); }
  std::string Folder() const { return FFolder.path().toStdString(); }

  QTemporaryDir FFolder;
};

TEST_F(FakeDataServer, StopRightAfterStartNeverHangs) {
  // Fifty servers started and stopped at once, without a request between:
  // a stop that came before the serving loop ran used to be lost, and the
  // join waited forever. The cycles run on a thread of their own so that a
  // hang fails the test instead of holding the whole run.
  struct TShared {
    std::atomic<int> Done{0};
    std::atomic<int> Failed{0};
    std::atomic<int> Answered{0};
  };
  // The thread's lambda copies this pointer, so the counters stay valid even if the test returns
  // first and leaves the thread running.
  auto Shared = std::make_shared<TShared>();
  std::thread Cycles([Shared] {
    for (int I = 0; I < 50; ++I) {
      auto Server = std::make_unique<TFakeDataServer>();
      if (!Server->Start()) ++Shared->Failed;
      // Every tenth one answers once before its stop: Start returned with
      // the server serving.
      if (I % 10 == 0 && Fetch(*Server, Target(1, "0")).Status == 200) ++Shared->Answered;
      Server->Stop();
      Server->Stop();  // a second stop does nothing
      ++Shared->Done;
    }
    // Stop without Start, and the destructor after Stop.
    TFakeDataServer Never;
    Never.Stop();
  });
  // The main thread polls instead of joining, because a join would wait forever on the very hang
  // this test looks for. The loop ends after 50 cycles or one minute.
  QElapsedTimer Timer;
  Timer.start();
  while (Shared->Done.load() < 50 && Timer.elapsed() < 60000)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A std::thread destroyed while still joinable terminates the process, so the detach has to come
  // before FAIL returns from the test.
  if (Shared->Done.load() < 50) {
    Cycles.detach();  // it holds only what Shared keeps alive
    FAIL() << "start and immediate stop hung after " << Shared->Done.load() << " of 50 cycles";
  }
  // Joining first also lets the thread finish its last Stop without Start, which comes after the
  // fiftieth count, and makes the counters final.
  Cycles.join();
  EXPECT_EQ(Shared->Failed.load(), 0);
  // The cycles 0, 10, 20, 30 and 40 each send one request, which makes five answers.
  EXPECT_EQ(Shared->Answered.load(), 5);
}

TEST_F(FakeDataServer, ServesTheFileOfDtAndLid) {
  // The body carries lid 42 while the request asks for lid 0, so the file is chosen by the request
  // and not by its content. The trailing newline and the two-byte ü would reveal a server that
  // parses and rewrites the file.
  const QByteArray Reply("{\"lid\":42,\"items\":[{\"city\":\"M\xC3\xBCnchen\"}]}\n");
  Write("1/0.json", Reply);
  Write("2/0.json", "{\"lid\":7,\"items\":[]}");
  TFakeDataServer Server;
  Server.SetScriptFolder(Folder());
  ASSERT_TRUE(Server.Start());
  ASSERT_GT(Server.Port(), 0);

  const TResult R1 = Fetch(Server, Target(1, "0"));
  EXPECT_EQ(R1.Status, 200);
  EXPECT_EQ(R1.ContentType, "application/json; charset=utf-8");
  EXPECT_EQ(R1.Body, Reply.toStdString());
  // The same file again: a plain file is no sequence.
  EXPECT_EQ(Fetch(Server, Target(1, "0")).Body, Reply.toStdString());
  // Same lid, other dt: the folder name alone decides between the two 0.json files.
  EXPECT_EQ(Fetch(Server, Target(2, "0")).Body, "{\"lid\":7,\"items\":[]}");
}

TEST_F(FakeDataServer, ScriptSequenceRepeatsItsLastEntry) {
  Write("4/5.script.json", R"([
    {"status": 403, "contentType": "text/html", "body": "<html>verboten</html>"},
    {"status": 500, "body": ""},
    {"json": {"lid": 6, "items": []}}
  ])");
  TFakeDataServer Server;
  Server.SetScriptFolder(Folder());
  ASSERT_TRUE(Server.Start());

  struct TExpect {
    int Status;
    const char* ContentType;
    const char* Body;
  };
  // Three script entries answer five requests, so turns 3 and 4 repeat the third entry. The rows
  // also fix the defaults: an entry without a status gives 200, and one without a contentType
  // gives JSON in UTF-8, even with an empty body.
  const TExpect Expected[] = {
      {403, "text/html", "<html>verboten</html>"},
      {500, "application/json; charset=utf-8", ""},
      {200, "application/json; charset=utf-8", "{\"lid\":6,\"items\":[]}"},
      {200, "application/json; charset=utf-8", "{\"lid\":6,\"items\":[]}"},
      {200, "application/json; charset=utf-8", "{\"lid\":6,\"items\":[]}"},
  };
  int Turn = 0;
  for (const TExpect& E : Expected) {
    const TResult R = Fetch(Server, Target(4, "5"));
    EXPECT_EQ(R.Status, E.Status) << "turn " << Turn;
    EXPECT_EQ(R.ContentType, E.ContentType) << "turn " << Turn;
    EXPECT_EQ(R.Body, E.Body) << "turn " << Turn;
    ++Turn;
  }
}

TEST_F(FakeDataServer, InMemoryScriptOverridesTheFolderAndRestarts) {
  Write("1/0.json", "{\"lid\":1}");
  TFakeDataServer Server;
  Server.SetScriptFolder(Folder());
  ASSERT_TRUE(Server.Start());
  // The script is set while the server is already running and still wins over 1/0.json. In the
  // nested braces, {{"lid", 2}} is an object with one pair; with single braces the JSON library
  // would build the array ["lid", 2].
  Server.SetScript(1, "0", ojson::array({ojson{{"json", {{"lid", 2}}}}, ojson{{"json", {{"lid", 3}}}}}));
  EXPECT_EQ(Fetch(Server, Target(1, "0")).Body, "{\"lid\":2}");
  EXPECT_EQ(Fetch(Server, Target(1, "0")).Body, "{\"lid\":3}");
  // Setting a script again starts it from its first entry.
  Server.SetScript(1, "0", ojson{{"json", {{"lid", 9}}}});
  EXPECT_EQ(Fetch(Server, Target(1, "0")).Body, "{\"lid\":9}");
  // Clearing removes the in-memory script, so the folder's file with lid 1 is visible again.
  Server.ClearScripts();
  EXPECT_EQ(Fetch(Server, Target(1, "0")).Body, "{\"lid\":1}");
}

TEST_F(FakeDataServer, UnknownCursorIsAQuietStream) {
  TFakeDataServer Server;  // no folder at all
  ASSERT_TRUE(Server.Start());
  // 3000000000 does not fit a signed 32-bit integer and -5 is negative; both must come back digit
  // for digit.
  for (const char* Lid : {"0", "17", "3000000000", "-5"}) {
    const TResult R = Fetch(Server, Target(3, Lid));
    EXPECT_EQ(R.Status, 200) << Lid;
    EXPECT_EQ(R.ContentType, "application/json; charset=utf-8");
    const nlohmann::json J = nlohmann::json::parse(R.Body);
    ASSERT_TRUE(J.is_object());
    // dump() writes a string with its quotes, so this comparison fails for a wrong type as well as
    // for a wrong value.
    EXPECT_EQ(J.at("lid").dump(), Lid);  // a number, unchanged
    EXPECT_TRUE(J.at("items").is_array() && J.at("items").empty());
  }
}

TEST_F(FakeDataServer, SendsWindows1252WhenAsked) {
  // The literal is split before the e because a hex escape takes in every hex digit that follows
  // it: "\x9Fe" would be read as one oversized character. The expected texts below are split for
  // the same reason.
  Write("page.html", "<p>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC</p>");
  TFakeDataServer Server;
  Server.SetScriptFolder(Folder());
  ASSERT_TRUE(Server.Start());
  // The five scripts combine body source, encoding and contentType. Without a contentType the
  // header names the chosen encoding; a given contentType is sent as written, with no charset
  // added, although the body is still converted.
  Server.SetScript(2, "0", ojson{{"json", {{"lid", 1}, {"city", "München"}}}, {"encoding", "windows-1252"}});
  Server.SetScript(2, "1", ojson{{"body", "{\"city\":\"München\"}"}, {"encoding", "windows-1252"}, {"contentType", "application/json"}});
  Server.SetScript(2, "2", ojson{{"body", "{\"city\":\"München\"}"}, {"contentType", ""}});
  Server.SetScript(2, "3", ojson{{"bodyFile", "page.html"}, {"encoding", "windows-1252"}, {"contentType", "text/html"}});
  Server.SetScript(2, "4", ojson{{"bodyFile", "page.html"}, {"contentType", "text/html"}});

  TResult R = Fetch(Server, Target(2, "0"));
  EXPECT_EQ(R.ContentType, "application/json; charset=windows-1252");
  EXPECT_EQ(R.Body, "{\"lid\":1,\"city\":\"M\xFCnchen\"}");
  R = Fetch(Server, Target(2, "1"));
  EXPECT_EQ(R.ContentType, "application/json");
  EXPECT_EQ(R.Body, "{\"city\":\"M\xFCnchen\"}");
  R = Fetch(Server, Target(2, "2"));
  EXPECT_EQ(R.ContentType, "text/plain");  // no charset named
  EXPECT_EQ(R.Body, "{\"city\":\"M\xC3\xBCnchen\"}");
  R = Fetch(Server, Target(2, "3"));
  // Each character becomes one byte: ü from C3 BC to FC, ß from C3 9F to DF, € from E2 82 AC to
  // 80. The euro sign tells Windows-1252 from ISO 8859-1, which has no such character.
  EXPECT_EQ(R.Body, "<p>Gr\xFC\xDF" "e \x80</p>");
  // The same file without an encoding arrives with its UTF-8 bytes unchanged.
  R = Fetch(Server, Target(2, "4"));
  EXPECT_EQ(R.Body, "<p>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC</p>");
}

TEST_F(FakeDataServer, LogsTheRawTargetNeverDecoded) {
  TFakeDataServer Server;
  std::ostringstream Log;
  Server.SetLogStream(&Log);
  ASSERT_TRUE(Server.Start());
  // The three targets cover what decoding would change: %7C would become a pipe, and %41+b would
  // become "A b". The second one has raw pipes and an empty cvt.
  const std::string Encoded = "/?cmd=GETDATA&lid=0&dt=1&p=1%7C2%7C10%7C&cvt=all&of=json";
  const std::string Raw = "/?cmd=GETDATA&lid=12&dt=1&p=1|2|&cvt=&of=json";
  const std::string Plus = "/?cmd=GETDATA&lid=0&dt=1&p=%41+b&cvt=all&of=json";
  Fetch(Server, Encoded, "Varnok Zuro Linux 1.2.3 - ABCDEF12");
  Fetch(Server, Raw, "agent two");
  Fetch(Server, Plus, "");
  const std::vector<std::string> Expected = {
      "GET " + Encoded + " HTTP/1.1\tUA=Varnok Zuro Linux 1.2.3 - ABCDEF12",
      "GET " + Raw + " HTTP/1.1\tUA=agent two",
      "GET " + Plus + " HTTP/1.1\tUA=",
  };
  // Waits until the third request is recorded, so the comparisons below do not depend on how the
  // server's thread orders its reply and its record.
  ASSERT_TRUE(Server.WaitForRequests(3, 2000));
  EXPECT_EQ(Server.RequestLines(), Expected);
  EXPECT_EQ(Log.str(), Expected[0] + "\n" + Expected[1] + "\n" + Expected[2] + "\n");
  const std::vector<TFakeRequest> Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 3u);
  EXPECT_EQ(Requests[0].Target, Encoded);
  // Param decodes while Target does not: 1%7C2%7C10%7C in the target reads as "1|2|10|" here.
  EXPECT_EQ(Requests[0].Param("p").value_or("?"), "1|2|10|");
  // The fallback "?" separates a parameter that is present but empty, as here, from one that is
  // missing, which has no value at all.
  EXPECT_EQ(Requests[1].Param("cvt").value_or("?"), "");
  EXPECT_FALSE(Requests[1].Param("missing").has_value());
  Server.ClearRequests();
  EXPECT_EQ(Server.RequestCount(), 0u);
}

TEST_F(FakeDataServer, OtherCommandsAndBadValues) {
  Write("1/0.json", "{}");
  TFakeDataServer Server;
  Server.SetScriptFolder(Folder());
  ASSERT_TRUE(Server.Start());
  struct TCase {
    std::string Target;
    int Status;
  };
  // A wrong path, a missing command or an unknown one gives 404, and the command's case counts. A
  // GETDATA request with a missing or malformed lid or dt gives 400. The lid ..%2F1%2F0 would
  // decode to a path that leads back to an existing file, and it is refused too.
  const TCase Cases[] = {
      {"/?cmd=GETCARDATA&lid=0", 404},
      {"/?cmd=getflinkmarktdata", 404},
      {"/other?cmd=GETFLINKMARKTDATA", 404},
      {"/?cmd=GETFLINKMARKTDATA", 200},
      {"/?lid=0&dt=1", 404},
      {"/other?cmd=GETDATA&lid=0&dt=1", 404},
      {"/?cmd=GETDATA&lid=0", 400},
      {"/?cmd=GETDATA&dt=1", 400},
      {"/?cmd=GETDATA&lid=..%2F1%2F0&dt=1", 400},
      {"/?cmd=GETDATA&lid=0&dt=x", 400},
      {"/?cmd=GETDATA&lid=0&dt=1", 200},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Fetch(Server, C.Target).Status, C.Status) << C.Target;
  // A broken script or a bodyFile outside the folder is reported, not served.
  Write("1/1.script.json", "{\"not\":\"an array\"}");
  EXPECT_EQ(Fetch(Server, Target(1, "1")).Status, 500);
  Server.SetScript(1, "2", ojson{{"bodyFile", "../secret"}});
  EXPECT_EQ(Fetch(Server, Target(1, "2")).Status, 500);
  Server.SetScript(1, "3", ojson{{"json", 1}, {"encoding", "koi8-r"}});
  EXPECT_EQ(Fetch(Server, Target(1, "3")).Status, 500);
  // Refused requests are recorded like served ones: 11 cases plus the three broken scripts make
  // 14.
  EXPECT_EQ(Server.RequestCount(), std::size(Cases) + 3);
}

TEST_F(FakeDataServer, DelayHoldsTheReply) {
  TFakeDataServer Server;
  ASSERT_TRUE(Server.Start());
  Server.SetScript(1, "0", ojson{{"json", {{"lid", 1}}}, {"delayMs", 300}});
  // The timer starts before the request is sent, so the measured time includes the whole delay.
  // Only the lower bound is checked, since a busy machine may take longer.
  QElapsedTimer Timer;
  Timer.start();
  EXPECT_EQ(Fetch(Server, Target(1, "0")).Status, 200);
  EXPECT_GE(Timer.elapsed(), 300);
}

// The program on its own, with the example folder: the first stdout line
// names the port, a request is answered from the folder and logged.
TEST_F(FakeDataServer, ProgramServesTheExampleFolder) {
  const QString LogPath = HomePath("fds.log");
  QProcess Program;
  // Port 0 lets the system pick a free port, so parallel runs do not collide; the program has to
  // report the port it got.
  Program.start(QStringLiteral(VARNOK_FAKE_DATASERVER_EXE),
                {"--port", "0", "--script", QStringLiteral(VARNOK_FAKE_DATASERVER_EXAMPLES "/basic"), "--log", LogPath});
  ASSERT_TRUE(Program.waitForStarted(5000));
  QByteArray First;
  QElapsedTimer Timer;
  Timer.start();
  // Output of a process can arrive in pieces, so the parts are collected until the first line is
  // complete or ten seconds have passed.
  while (!First.contains('\n') && Timer.elapsed() < 10000) {
    Program.waitForReadyRead(200);
    First += Program.readAllStandardOutput();
  }
  ASSERT_TRUE(First.startsWith("LISTENING ")) << First.constData();
  // "LISTENING " is ten characters long. For "LISTENING 40123\n" the newline is at index 15, so
  // five characters from index 10 are read, giving 40123.
  const int Port = First.mid(10, First.indexOf('\n') - 10).trimmed().toInt();
  ASSERT_GT(Port, 0);

  httplib::Client Client("127.0.0.1", Port);
  Client.set_url_encode(false);
  const std::string Raw = "/?cmd=GETDATA&lid=0&dt=1&p=1|2|&cvt=all&of=json";
  auto Res = Client.Get(Raw.c_str(), {{"User-Agent", "curl/8"}});
  ASSERT_TRUE(Res);
  EXPECT_EQ(Res->status, 200);
  const nlohmann::json J = nlohmann::json::parse(Res->body);
  EXPECT_EQ(J.at("lid"), 1000);
  EXPECT_EQ(J.at("items").size(), 120u);
  // The 403 run of the truck type.
  auto Forbidden = Client.Get("/?cmd=GETDATA&lid=0&dt=4&p=&cvt=all&of=json");
  ASSERT_TRUE(Forbidden);
  EXPECT_EQ(Forbidden->status, 403);
  // A body without an opening brace cannot hold a JSON object, so the refusal looks like an error
  // page and not like data.
  EXPECT_EQ(Forbidden->body.find('{'), std::string::npos);

  // On Unix this sends SIGTERM, whose default action would count as a crash exit. The checks below
  // therefore require the program to handle the signal and end with code 0.
  Program.terminate();
  ASSERT_TRUE(Program.waitForFinished(5000));
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Program.exitCode(), 0);
  // The log is read only after the program has ended, when everything it wrote has reached the
  // file. Only the start is compared, because the truck request follows the first line.
  const QByteArray Log = ReadTestFile(LogPath);
  EXPECT_TRUE(Log.startsWith(QByteArray("GET ") + Raw.c_str() + " HTTP/1.1\tUA=curl/8\n")) << Log.constData();
}

TEST_F(FakeDataServer, ProgramRefusesBadOptions) {
  // In order: a port that is no number, a missing value, an unknown option, and a port above
  // 65535. A program that accepted one of them would keep serving and fail the wait below.
  for (const QStringList& Args : {QStringList{"--port", "x"}, QStringList{"--port"}, QStringList{"--bogus", "1"},
                                  QStringList{"--port", "70000"}}) {
    QProcess Program;
    Program.start(QStringLiteral(VARNOK_FAKE_DATASERVER_EXE), Args);
    ASSERT_TRUE(Program.waitForFinished(5000));
    EXPECT_EQ(Program.exitCode(), 2) << Args.join(' ').toStdString();
    // Nothing on stdout means that a caller waiting for the LISTENING line never reads a port from
    // a failed start.
    EXPECT_TRUE(Program.readAllStandardOutput().isEmpty());
  }
}

// The example folder holds what the README promises.
TEST_F(FakeDataServer, AnswersTheSaleServiceCommand) {
  const std::string Offers = "[{\"intid\":\"1\",\"description\":\"M\xC3\xBCnchen\"}]";
  const std::string Offer = "/?cmd=GETFLINKMARKTDATA";
  TFakeDataServer Server;
  Server.SetScriptFolder(Folder());
  ASSERT_TRUE(Server.Start());
  // No script: no offers.
  TResult R = Fetch(Server, Offer);
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.ContentType, "application/json; charset=utf-8");
  EXPECT_EQ(R.Body, "[]");
  // The folder's file, as it is.
  Write("flinkmarkt.json", QByteArray::fromStdString(Offers));
  R = Fetch(Server, Offer);
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.ContentType, "application/json; charset=utf-8");
  EXPECT_EQ(R.Body, Offers);
  // A script sequence takes precedence over the plain file; its last reply repeats.
  Write("flinkmarkt.script.json", "[{\"status\":503,\"body\":\"busy\"},{\"json\":{\"items\":[]}}]");
  Server.ClearScripts();  // the plain file's request counted as served
  // The sequence starts with its 503 and then stays on the second entry, although flinkmarkt.json
  // still lies beside it.
  EXPECT_EQ(Fetch(Server, Offer).Status, 503);
  EXPECT_EQ(Fetch(Server, Offer).Body, "{\"items\":[]}");
  EXPECT_EQ(Fetch(Server, Offer).Body, "{\"items\":[]}");
  // GETDATA scripts and the offers do not share positions or files.
  EXPECT_EQ(Fetch(Server, Target(1, "0")).Body, "{\"lid\":0,\"items\":[]}");
  // In memory before the folder; Windows-1252 when asked.
  Server.SetFlinkmarktScript(ojson{{"json", ojson::array({ojson{{"description", "M\xC3\xBCnchen"}}})},
                                   {"encoding", "windows-1252"}});
  R = Fetch(Server, Offer);
  EXPECT_EQ(R.ContentType, "application/json; charset=windows-1252");
  EXPECT_EQ(R.Body, "[{\"description\":\"M\xFCnchen\"}]");
  // Without this the in-memory script would go on answering and the broken file below would never
  // be read.
  Server.ClearScripts();
  // A broken script is reported, not served.
  Write("flinkmarkt.script.json", "{}");
  // The valid flinkmarkt.json is still in the folder, but a broken script does not fall back to
  // it; the reply names the file at fault instead.
  R = Fetch(Server, Offer);
  EXPECT_EQ(R.Status, 500);
  EXPECT_NE(R.Body.find("flinkmarkt.script.json"), std::string::npos) << R.Body;
  const std::vector<std::string> Lines = Server.RequestLines();
  // One request without a script, one for the plain file, three for the sequence, one GETDATA, one
  // in Windows-1252 and one for the broken script.
  ASSERT_EQ(Lines.size(), 8u);
  EXPECT_EQ(Lines[0], "GET /?cmd=GETFLINKMARKTDATA HTTP/1.1\tUA=tester/1");
}

TEST_F(FakeDataServer, ExampleFolderIsConsistent) {
  const QString Base = QStringLiteral(VARNOK_FAKE_DATASERVER_EXAMPLES "/basic/");
  const nlohmann::json Car = nlohmann::json::parse(ReadTestFile(Base + "1/0.json").toStdString());
  ASSERT_EQ(Car.at("items").size(), 120u);
  const nlohmann::json Searches = nlohmann::json::parse(ReadTestFile(Base + "searches.json").toStdString());
  ASSERT_EQ(Searches.at("KFZ").size(), 1u);
  const nlohmann::json& CarSearch = Searches.at("KFZ").at(0);
  // Bounds and prices are stored as JSON strings, so both are converted before they are compared
  // as numbers.
  const int Limit = std::stoi(CarSearch.at("CostsTo").get<std::string>());
  int Matches = 0;
  for (const auto& Item : Car.at("items"))
    if (Item.at("manufacturer") == CarSearch.at("CarLabel") && std::stoi(Item.at("price").get<std::string>()) <= Limit)
      ++Matches;
  // The take-over test in FilterCacheTest.cpp also expects three ads from this folder, for BMW up
  // to 20000, so a change to the example items can break both tests.
  EXPECT_EQ(Matches, 3);
  const nlohmann::json Trailer = nlohmann::json::parse(ReadTestFile(Base + "2/0.json").toStdString());
  EXPECT_GT(Trailer.at("items").size(), 0u);
  const nlohmann::json Run = nlohmann::json::parse(ReadTestFile(Base + "4/0.script.json").toStdString());
  ASSERT_TRUE(Run.is_array());
  // The last entry of a sequence repeats, so once this run reaches its end every further truck
  // request gets the 403.
  EXPECT_EQ(Run.back().at("status"), 403);
  const nlohmann::json Offers = nlohmann::json::parse(ReadTestFile(Base + "flinkmarkt.json").toStdString());
  EXPECT_EQ(Offers.at("items").size(), 3u);
}

}  // namespace
