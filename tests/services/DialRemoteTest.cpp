// The companion-app dial: the request to the phone over TCP (a TFakeTcpPeer
// plays the phone), the fall-backs to the relay (a TFakeServiceServer), the
// bounded re-sync of the phone's address and the reports to the main thread.
// The suite shares its name with the pairing wire tests, which use no
// fixture: each test here makes its own TDialScene.

#include "FakeServiceServer.h"
#include "FakeTcpPeer.h"
#include "LoopbackSockets.h"
#include "services/telecom/KTV.API.Telecommunication.KTVRemote.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.Threads.Inbox.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace {

using S = QString;

const S DialJson = QString::fromUtf16(u"{\"intid\":\"7\",\"carlabel\":\"Grüße\",\"price\":\"100\",\"phone\":\"0171 12345\","
                     u"\"pairingcode\":\"PC\"}");

// One call of the reports interface. Fields that a kind does not carry keep their defaults (no
// host, index -1, no code). The defaulted comparison includes OnMainThread, so a test that
// compares whole lists checks the thread as well.
struct TReport {
  S Kind;
  S Host;
  int Index = -1;
  S Code;
  bool OnMainThread = false;
  bool operator==(const TReport&) const = default;
};

// The recorder outlives its context on purpose: after DropContext a report that still arrived
// would be recorded and fail the test instead of touching a dead object. The list has no lock, so
// only one thread may report at a time.
class TRecordingReports final : public IDialReports {
public:
  // The recorder keeps ownership. The pointer is null once DropContext has run.
  QObject* Context() override { return FContext.get(); }
  void InvalidPairingCode() override { Add({S("invalid"), {}, -1, {}}); }
  void CouldNotConnect() override { Add({S("unreachable"), {}, -1, {}}); }
  void GotNewIP(const QString& AHost, int AProfileIndex, const QString& AConnectionCode) override {
    Add({S("newip"), AHost, AProfileIndex, AConnectionCode});
  }
  void DropContext() { FContext.reset(); }
  int Count(const char* AKind) const {
    int N = 0;
    // The comparison yields 0 or 1, which is added up.
    for (const TReport& R : Reports) N += R.Kind == S::fromLatin1(AKind);
    return N;
  }
  std::vector<TReport> Reports;

private:
  void Add(TReport AReport) {
    // The thread is noted at the moment of the call, replacing the default false that the callers
    // above pass in.
    AReport.OnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    Reports.push_back(std::move(AReport));
  }
  std::unique_ptr<QObject> FContext = std::make_unique<QObject>();
};

// The relay, an inbox and jobs for the main thread, the relay's address in
// the configuration; the configuration is back at its defaults afterwards.
struct TDialScene {
  // The proxy variables are removed for the whole process and not put back, so that a proxy set on
  // the machine cannot come between the dial and the relay on loopback.
  TDialScene() {
    for (const char* Name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(Name);
    // Reset first, then configure: the relay's address is then the only setting that differs from
    // the defaults, whatever an earlier test left behind.
    TServiceConfig::ResetToDefaults();
    TServiceConfig::Configure({{S("dialrelay"), Relay.Origin()}}, {});
    // Every scene accepts the fall-back request. Tests that re-sync add their own answers for GET.
    Relay.SetReply("POST", "/send", {200, "text/plain", "OK", 0});
  }
  ~TDialScene() {
    // Left to the members' own order, the jobs would go after Reports, Phone and Relay, which a
    // running dial still uses. Ending them here first, and closing the inbox they were built on
    // second, keeps all of that alive long enough.
    Jobs.reset();
    Inbox.Close();
    TServiceConfig::ResetToDefaults();
  }

  // Runs one dial directly on this thread.
  int Dial(const S& AHost, const S& APort, int AMode, bool AReSync = false, const S& ACode = S("C"),
           const S& AJson = DialJson, TDialTimeouts ATimeouts = {1000, 800}) {
    // Execute is called as a plain method, so the dial is over when it returns and its results can
    // be read without waiting. The 4 is the profile index that a "newip" report must bring back.
    TKTVRemoteDialThread Thread(*Jobs, Reports, AHost, APort, ACode, AJson, AMode, 4, AReSync);
    // Must come before Execute, which does the whole dial in one call.
    Thread.SetTimeouts(ATimeouts);
    Thread.Execute();
    // The dial object ends with this method, so the last host it used is kept for the test.
    LastHost = Thread.Host();
    return Thread.Attempts();
  }
  // Copies the requests with this method in the order the relay lists them, so tests can look at
  // the n-th GET or POST.
  std::vector<TFakeRequest> Requests(const char* AMethod) const {
    std::vector<TFakeRequest> Result;
    for (const TFakeRequest& R : Relay.Requests())
      if (R.Method == AMethod) Result.push_back(R);
    return Result;
  }
  S PeerPort() const { return S::number(Phone.Port()); }

  TMainThreadInbox Inbox;
  // Built on Inbox, which therefore has to be declared before it.
  std::unique_ptr<TServiceJobs> Jobs = std::make_unique<TServiceJobs>(Inbox);
  TFakeServiceServer Relay;
  TFakeTcpPeer Phone;
  TRecordingReports Reports;
  S LastHost;
};

// Anything but plain digits gives 40500: a blank or a sign spoils the text even where a lenient
// number parser would take it. Leading zeros are fine ("00080" is 80), and the limits are 1 and
// 65535, so 0 and 65536 fall back.
TEST(DialProtocol, PortTextIsDecimalDigitsWithinRangeOr40500) {
  const struct {
    const char* Text;
    quint16 Port;
  } Cases[] = {{"abc", 40500},   {"", 40500},       {"70000", 40500}, {" 1", 40500},  {"1 ", 40500},
               {"0", 40500},     {"-1", 40500},     {"+80", 40500},   {"65536", 40500}, {"4040a", 40500},
               {"40400", 40400}, {"65535", 65535},  {"1", 1},         {"00080", 80},  {"99999999999", 40500}};
  for (const auto& C : Cases) EXPECT_EQ(DialPortFromText(S::fromLatin1(C.Text)), C.Port) << C.Text;
  EXPECT_EQ(DialPortFromText(QString::fromUtf16(u"\u0664\u0660\u0665\u0660\u0660")), 40500);  // other digits do not count
}

TEST(DialProtocol, RelayAddressRepliesAreCheckedBeforeUse) {
  const S Label63 = S(63, u'a');
  // Three labels of 63 with their dots are 3 * 64 = 192 characters, and 61 more make 253, the
  // longest name accepted. Adding one 'b' gives 254 while the last label has only 62, so that case
  // fails on the total length alone.
  const S Name253 = (Label63 + u'.') + (Label63 + u'.') + (Label63 + u'.') + S(61, u'b');
  ASSERT_EQ(Name253.size(), 253);
  const struct {
    S Reply;
    std::optional<S> Address;
  } Cases[] = {
      {S("127.0.0.2"), S("127.0.0.2")},
      {S(" \t127.0.0.2\r\n"), S("127.0.0.2")},
      {S("::1"), S("::1")},
      {S("2001:db8::7"), S("2001:db8::7")},
      {S("phone-1.lan"), S("phone-1.lan")},
      {Label63, Label63},
      {Name253, Name253},
      {S("{\"error\":1}"), std::nullopt},
      {S("127.0.0.2{"), std::nullopt},
      {S("evil/../x"), std::nullopt},
      {S(""), std::nullopt},
      {S(" \r\n"), std::nullopt},
      {Name253 + u'b', std::nullopt},
      {Label63 + u'a', std::nullopt},
      {S("-a.lan"), std::nullopt},
      {S("a-.lan"), std::nullopt},
      {S("a..lan"), std::nullopt},
      {S("lan."), std::nullopt},
      {S("a_b"), std::nullopt},
      {QString::fromUtf16(u"grüße.de"), std::nullopt},
      {S("fe80::1%eth0"), std::nullopt},
      {S("1.2.3.4 x"), std::nullopt},
      {S("a;rm -rf"), std::nullopt},
  };
  // White space around a reply is trimmed before the check, white space inside it is refused. A
  // reply that fails gives no address at all, not a repaired one.
  for (const auto& C : Cases) EXPECT_EQ(DialAddressFromReply(C.Reply), C.Address) << C.Reply.toStdString();
}

TEST(DialProtocol, PhoneAnsweringOkEndsTheDialAndGetsTheSevenBitRequest) {
  TDialScene Scene;
  Scene.Phone.SetScripts({{TTcpStep::ReadUntilPause(150), TTcpStep::Answer("OK\r\n")}});
  // Re-sync is switched on here and must still cause no request to the relay, because the phone
  // answers.
  EXPECT_EQ(Scene.Dial(S("127.0.0.1"), Scene.PeerPort(), 0, true, S("C"), DialJson, {1000, 5000}), 1);
  // The dial can return before the phone has finished its script, so the test waits for the end
  // before it reads what arrived.
  ASSERT_TRUE(Scene.Phone.WaitForScriptEnd(0, 5000));
  QByteArray Received;
  // TCP keeps no message borders: the request may arrive in several pieces and is compared as a
  // whole.
  for (const QByteArray& Part : Scene.Phone.Received(0)) Received += Part;
  // The bytes are exactly the JSON text, with no line end or length added.
  EXPECT_EQ(Received, QByteArray("{\"intid\":\"7\",\"carlabel\":\"Gr??e\",\"price\":\"100\",\"phone\":\"0171 12345\","
                                 "\"pairingcode\":\"PC\"}"));
  EXPECT_EQ(Scene.Relay.RequestCount(), 0);
  EXPECT_TRUE(Scene.Reports.Reports.empty());
}

TEST(DialProtocol, SevenBitFormHasOneQuestionMarkPerUtf16Unit) {
  EXPECT_EQ(DialSevenBit(QString::fromUtf16(u"Grüße")), QByteArray("Gr??e"));
  // U+1F600 takes two UTF-16 units, a surrogate pair, and so becomes two question marks. U+007F is
  // the last character that passes unchanged.
  EXPECT_EQ(DialSevenBit(QString::fromUtf16(u"a\U0001F600b\u007F")), QByteArray("a??b\x7F"));
}

// A connection that stays open without a full line counts as a phone that was reached, so the
// relay is left alone. One that closes before the line is complete, or a line that grows too long,
// sends the dial to the relay.
TEST(DialProtocol, ThePhonesReplyLineDecidesTheOutcome) {
  // The longest reply line still accepted, without its line end. One more byte is too much even if
  // no line end follows: the last case goes to the relay, whereas a short unfinished line does
  // not.
  const QByteArray Longest(MaxDialReplyLine, 'x');
  const struct {
    const char* Name;
    TTcpScript Script;
    int RelayPosts;
    // The number of "invalid" reports expected. "11:" in the first line causes one; the same text
    // on a second line, or in a line that never ends, causes none.
    int Invalid;
  } Cases[] = {
      {"ok", {TTcpStep::ReadUntilPause(100), TTcpStep::Answer("OK\r\n"), TTcpStep::StaySilent()}, 0, 0},
      {"refused code", {TTcpStep::ReadUntilPause(100), TTcpStep::Answer("E 11: wrong\n"), TTcpStep::StaySilent()}, 0,
       1},
      {"code at the end", {TTcpStep::ReadUntilPause(100), TTcpStep::Answer("E11:\r\n")}, 0, 1},
      {"only the first line", {TTcpStep::ReadUntilPause(100), TTcpStep::Answer("OK\n11:\n"), TTcpStep::StaySilent()},
       0, 0},
      {"silent", {TTcpStep::ReadUntilPause(100), TTcpStep::StaySilent()}, 0, 0},
      {"half a line, silent", {TTcpStep::ReadUntilPause(100), TTcpStep::Answer("E 11:"), TTcpStep::StaySilent()}, 0,
       0},
      {"closed before the line", {TTcpStep::ReadUntilPause(100), TTcpStep::Answer("E 11: wr"), TTcpStep::CloseNow()},
       1, 0},
      {"closed at once", {TTcpStep::CloseNow()}, 1, 0},
      {"longest line", {TTcpStep::ReadUntilPause(100), TTcpStep::Answer(Longest + "\n"), TTcpStep::StaySilent()}, 0,
       0},
      {"too long", {TTcpStep::ReadUntilPause(100), TTcpStep::Answer(Longest + "x11:\n"), TTcpStep::StaySilent()}, 1,
       0},
      {"too long, silent", {TTcpStep::ReadUntilPause(100), TTcpStep::Answer(Longest + "x"), TTcpStep::StaySilent()},
       1, 0},
  };
  for (const auto& C : Cases) {
    TDialScene Scene;
    Scene.Phone.SetScripts({C.Script});
    // The phone answers a tenth of a second after the request; the read
    // time-out leaves room for a loaded machine to run it.
    EXPECT_EQ(Scene.Dial(S("127.0.0.1"), Scene.PeerPort(), 0, false, S("C"), DialJson, {1000, 3000}), 1) << C.Name;
    EXPECT_EQ(int(Scene.Requests("POST").size()), C.RelayPosts) << C.Name;
    // Together with the count of POSTs this shows that the relay got no other kind of request.
    EXPECT_EQ(Scene.Relay.RequestCount(), C.RelayPosts) << C.Name;
    EXPECT_EQ(Scene.Reports.Count("invalid"), C.Invalid) << C.Name;
    // The total equals the "invalid" count, so no report of another kind came either.
    EXPECT_EQ(int(Scene.Reports.Reports.size()), C.Invalid) << C.Name;
    // The phone is not dialled a second time, not even after it has closed the connection.
    EXPECT_EQ(Scene.Phone.Connections(), 1) << C.Name;
  }
}

TEST(DialProtocol, ASilentPhoneIsWaitedForTheWholeReadTimeOutAndCounts) {
  TDialScene Scene;
  Scene.Phone.SetScripts({{TTcpStep::ReadUntilPause(100), TTcpStep::StaySilent()}});
  QElapsedTimer Clock;
  Clock.start();
  // The default time-outs are used here instead of the shortened ones of the other tests.
  Scene.Dial(S("127.0.0.1"), Scene.PeerPort(), 0, false, S("C"), DialJson, TDialTimeouts{});
  // The read time-out is what is tested: 2500 ms from the connection on.
  EXPECT_GE(Clock.elapsed(), 2400);
  EXPECT_EQ(Scene.Relay.RequestCount(), 0);
  EXPECT_TRUE(Scene.Reports.Reports.empty());
}

TEST(DialProtocol, TheRelayGetsCodeAndTheDialObjectInItsKeyOrder) {
  TDialScene Scene;
  Scene.Phone.SetScripts({{TTcpStep::CloseNow()}});
  // The keys are out of alphabetical order on both levels: nlohmann's default object type would
  // sort them, and the relay's body would then differ from the expected text.
  const S Json = QString::fromUtf16(u"{\"zeta\":\"Grüße\",\"alpha\":1,\"mid\":{\"b\":1,\"a\":[true,null]},\"pairingcode\":\"PC\"}");
  Scene.Dial(S("127.0.0.1"), Scene.PeerPort(), 0, false, QString::fromUtf16(u"C/ä"), Json);
  const std::vector<TFakeRequest> Posts = Scene.Requests("POST");
  ASSERT_EQ(Posts.size(), 1u);
  EXPECT_EQ(Posts[0].Target, QByteArray("/send"));
  // The code stands in the body as it is, slash included; only in the path of a re-sync is it
  // percent-encoded. The letters stay UTF-8 here, unlike in the request to the phone.
  EXPECT_EQ(Posts[0].Body, QString::fromUtf16(u"{\"code\":\"C/ä\",\"data\":{\"zeta\":\"Grüße\",\"alpha\":1,\"mid\":{\"b\":1,\"a\":[true,"
                              u"null]},\"pairingcode\":\"PC\"}}")
                               .toUtf8());
  EXPECT_EQ(Posts[0].Header("Content-Type"), QByteArray("application/json; charset=utf-8"));
  EXPECT_EQ(Posts[0].Header("User-Agent"), QByteArray("Varnok Zuro"));
  EXPECT_EQ(Scene.Relay.RequestCount(), 1);
}

// Mode 0 turns to the relay when the phone refuses, mode 1 reports "unreachable" instead, and
// modes 2 and -1 go to the relay without trying the phone. Text that is not a JSON object ends the
// dial with nothing sent and nothing reported.
TEST(DialProtocol, TheModeDecidesTheFallBack) {
  const int Refused = TFakeTcpPeer::RefusedPort();
  const struct {
    const char* Name;
    int Mode;
    // Whether the dial is pointed at the scene's phone. Where it is, zero connections prove that
    // the phone was skipped although it would have answered.
    bool Listening;
    // Null stands for DialJson.
    const char* Json;
    int Connections;
    int RelayPosts;
    int Unreachable;
  } Cases[] = {
      {"mode 0, refused", 0, false, nullptr, 0, 1, 0},
      {"mode 1, refused", 1, false, nullptr, 0, 0, 1},
      {"mode 2", 2, true, nullptr, 0, 1, 0},
      {"mode -1", -1, true, nullptr, 0, 1, 0},
      {"mode 0, not an object", 0, false, "[1,2]", 0, 0, 0},
      {"mode 2, no JSON", 2, true, "{\"a\":", 0, 0, 0},
  };
  for (const auto& C : Cases) {
    TDialScene Scene;
    Scene.Phone.SetScripts({{TTcpStep::ReadUntilPause(100), TTcpStep::Answer("OK\n")}});
    const S Port = C.Listening ? Scene.PeerPort() : S::number(Refused);
    Scene.Dial(S("127.0.0.1"), Port, C.Mode, false, S("C"), C.Json ? S::fromUtf8(C.Json) : DialJson);
    EXPECT_EQ(Scene.Phone.Connections(), C.Connections) << C.Name;
    EXPECT_EQ(int(Scene.Requests("POST").size()), C.RelayPosts) << C.Name;
    EXPECT_EQ(Scene.Relay.RequestCount(), C.RelayPosts) << C.Name;
    EXPECT_EQ(Scene.Reports.Count("unreachable"), C.Unreachable) << C.Name;
    EXPECT_EQ(int(Scene.Reports.Reports.size()), C.Unreachable) << C.Name;
  }
}

// The re-sync asks the relay only for port text "40400": the phone is
// then looked for on port 40400 of 127.0.0.1 and of the addresses the relay
// names, where nothing may listen. Both ports lie in the range the system
// gives out itself (to the fake servers of tests running beside): held for
// the test's time.
struct TReSyncPorts {
  THeldPort Port40400{40400};
  THeldPort Port40500{40500};
  // Both are needed: the re-sync dials 40400, and port texts such as " 40400" end up at 40500.
  bool Held() const { return Port40400.Held() && Port40500.Held(); }
};

TEST(DialProtocol, ReSyncTakesANewAddressOnceAndThenFallsBack) {
  const TReSyncPorts Ports;
  // A port in use says nothing about the dial, so the test is skipped, not failed.
  if (!Ports.Held()) GTEST_SKIP() << "something listens on port 40400 or 40500 of this machine";
  for (const int Mode : {0, 1}) {
    TDialScene Scene;
    // The first answer names a new address. The second names the same one, with a line end that is
    // trimmed off, and so ends the re-sync: two dials, one "newip".
    Scene.Relay.SetReplies("GET", "/getip/C",
                           {{200, "text/plain", "127.0.0.2", 0}, {200, "text/plain", "127.0.0.2\n", 0}});
    EXPECT_EQ(Scene.Dial(S("127.0.0.1"), S("40400"), Mode, true), 2) << Mode;
    EXPECT_EQ(Scene.LastHost, S("127.0.0.2"));
    // Both modes report the new address with the index and code given to Dial. After that mode 0
    // posts to the relay and reports nothing more, while mode 1 reports the failure.
    const std::vector<TReport> Expected =
        Mode == 0 ? std::vector<TReport>{{S("newip"), S("127.0.0.2"), 4, S("C"), true}}
                  : std::vector<TReport>{{S("newip"), S("127.0.0.2"), 4, S("C"), true}, {S("unreachable"), {}, -1, {}, true}};
    EXPECT_EQ(Scene.Reports.Reports, Expected) << Mode;
    const std::vector<TFakeRequest> Gets = Scene.Requests("GET");
    ASSERT_EQ(Gets.size(), 2u) << Mode;
    EXPECT_EQ(Gets[0].Target, QByteArray("/getip/C"));
    EXPECT_EQ(Gets[0].Header("User-Agent"), QByteArray("Varnok Zuro"));
    EXPECT_EQ(int(Scene.Requests("POST").size()), Mode == 0 ? 1 : 0) << Mode;
  }
}

TEST(DialProtocol, ARelayAlternatingAddressesIsFollowedAtMostThreeTimes) {
  const TReSyncPorts Ports;
  if (!Ports.Held()) GTEST_SKIP() << "something listens on port 40400 or 40500 of this machine";
  TDialScene Scene;
  // The responder holds a share of the counter, so it stays valid as long as the relay keeps the
  // function, and it is atomic so that the count is right whichever thread answers.
  auto Asked = std::make_shared<std::atomic<int>>(0);
  Scene.Relay.SetResponder("GET", "/getip/C", [Asked](const TFakeRequest&) {
    return TFakeReply{200, "text/plain", ((*Asked)++ % 2) ? "127.0.0.3" : "127.0.0.2", 0};
  });
  EXPECT_EQ(Scene.Dial(S("127.0.0.1"), S("40400"), 0, true), 1 + MaxDialNewAddresses);
  EXPECT_EQ(Scene.Reports.Count("newip"), MaxDialNewAddresses);
  EXPECT_EQ(int(Scene.Reports.Reports.size()), MaxDialNewAddresses);
  // An upper bound only: whether the dial asks once more after its last new address is left open.
  EXPECT_LE(int(Scene.Requests("GET").size()), MaxDialNewAddresses + 1);
  EXPECT_EQ(int(Scene.Requests("POST").size()), 1);
}

TEST(DialProtocol, OnlyAValidDifferentAddressFromTheRelayCounts) {
  const TReSyncPorts Ports;
  if (!Ports.Held()) GTEST_SKIP() << "something listens on port 40400 or 40500 of this machine";
  // Each case ends after one dial. The address just tried is not new, a 404 is ignored although
  // its body is a good address, and so is a reply of over 8000 bytes that trimming would make
  // valid. For the last two the port text is not exactly "40400", so the relay is not even asked.
  const struct {
    const char* Port;
    TFakeReply Reply;
    int Queries;
  } Cases[] = {
      {"40400", {200, "application/json", "{\"error\":1}", 0}, 1},
      {"40400", {200, "text/plain", "evil/../x", 0}, 1},
      {"40400", {200, "text/plain", "", 0}, 1},
      {"40400", {200, "text/plain", "127.0.0.1", 0}, 1},
      {"40400", {404, "text/plain", "127.0.0.2", 0}, 1},
      {"40400", {200, "text/plain", QByteArray(8000, ' ') + "127.0.0.2", 0}, 1},
      {" 40400", {200, "text/plain", "127.0.0.2", 0}, 0},
      {"40500", {200, "text/plain", "127.0.0.2", 0}, 0},
  };
  for (const auto& C : Cases) {
    TDialScene Scene;
    Scene.Relay.SetReply("GET", "/getip/C", C.Reply);
    EXPECT_EQ(Scene.Dial(S("127.0.0.1"), S::fromLatin1(C.Port), 0, true), 1) << C.Reply.Body.left(20).constData();
    EXPECT_TRUE(Scene.Reports.Reports.empty()) << C.Reply.Body.left(20).constData();
    EXPECT_EQ(int(Scene.Requests("GET").size()), C.Queries) << C.Port;
    // Mode 0 still delivers the dial through the relay in each of these cases.
    EXPECT_EQ(int(Scene.Requests("POST").size()), 1) << C.Port;
  }
}

TEST(DialProtocol, TheCodeIsOnePercentEncodedPathSegment) {
  const TReSyncPorts Ports;
  if (!Ports.Held()) GTEST_SKIP() << "something listens on port 40400 or 40500 of this machine";
  // Letters, digits and "-._~" stay as they are. The rest is escaped byte by byte in UTF-8, so one
  // "ä" becomes "%C3%A4".
  EXPECT_EQ(DialPercentEncoded(QString::fromUtf16(u"a/b c?#%ä-._~Z9")), S("a%2Fb%20c%3F%23%25%C3%A4-._~Z9"));
  TDialScene Scene;
  Scene.Dial(S("127.0.0.1"), S("40400"), 1, true, S("a/b c"));
  const std::vector<TFakeRequest> Gets = Scene.Requests("GET");
  ASSERT_EQ(Gets.size(), 1u);
  // An unescaped slash would split the code into two path segments and ask for something else.
  EXPECT_EQ(Gets[0].Target, QByteArray("/getip/a%2Fb%20c"));
}

TEST(DialProtocol, AStartedDialReportsOnTheMainThreadAndNotAfterItsContextWent) {
  const int Refused = TFakeTcpPeer::RefusedPort();
  {
    TDialScene Scene;
    TKTVRemoteDialHandling Handling(*Scene.Jobs);
    Handling.SetTimeouts({1000, 800});
    // The 1 is the mode that reports a refused phone instead of turning to the relay, and the 0 is
    // the profile index.
    ASSERT_TRUE(Handling.MakeCall(S("127.0.0.1"), S::number(Refused), S("C"), DialJson, 1, 0, false, Scene.Reports));
    // The job and its report are both through when this returns, so the list can be compared right
    // away.
    ASSERT_TRUE(Scene.Jobs->WaitAll(10000));
    const std::vector<TReport> Expected{{S("unreachable"), {}, -1, {}, true}};
    EXPECT_EQ(Scene.Reports.Reports, Expected);
  }
  {
    TDialScene Scene;
    {
      // The starter goes at once; the job keeps what it needs.
      TKTVRemoteDialHandling Handling(*Scene.Jobs);
      ASSERT_TRUE(
          Handling.MakeCall(S("127.0.0.1"), S::number(Refused), S("C"), DialJson, 1, 0, false, Scene.Reports));
    }
    // The report can only run while this thread serves its inbox: by then
    // the context is gone.
    Scene.Reports.DropContext();
    ASSERT_TRUE(Scene.Jobs->WaitAll(10000));
    EXPECT_TRUE(Scene.Reports.Reports.empty());
  }
}

}  // namespace
