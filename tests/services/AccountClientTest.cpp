// The account-server client: the query of every request, values that any
// URL decoder gives back as the exact Base64, the reply framing by token,
// and the events against a stand-in server on 127.0.0.1, delivered on the
// main thread and never to a client that has gone.

#include "FakeAccountServer.h"
#include "LoopbackSockets.h"
#include "storage/KTV.Data.Properties.h"
#include "storage/KTV.Defines.Messages.h"
#include "services/account/KTV.Net.Server.Handling.h"
#include "core/KTV.ServiceConfig.h"
#include "engine/KTV.Statistics.Platforms.h"
#include "core/KTV.SysUtils.h"
#include "ServiceFixture.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>

#include <functional>
#include <mutex>
#include <optional>

namespace {

using S = QString;

// Upper limit in milliseconds for a single wait. The waits end as soon as their condition holds,
// so the full ten seconds pass only in a test that is failing.
constexpr int WaitMs = 10000;

// Guards GLogLines. Qt calls the message handler on whatever thread logs, so lines can come from
// job threads while the test thread sets or clears the pointer.
std::mutex GLogLock;
// Target of CaptureLog, null while nothing is captured. It points to a local list of the log test,
// so it has to be cleared under the lock before that list goes out of scope.
QStringList* GLogLines = nullptr;

// Keeps the text alone and passes nothing on to the handler installed before it. With no list set,
// the line is dropped.
void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& AText) {
  std::lock_guard<std::mutex> Guard(GLogLock);
  if (GLogLines) GLogLines->append(AText);
}

// The requests that would put a password into the URL are not offered.
template <class T>
concept OffersGetUpdateInfo = requires(T& C) { C.GetUpdateInfo(S(), S(), S()); };
// A requires-expression over a template parameter turns a missing method into false instead of a
// compile error, which lets a static_assert state that the call does not exist.
template <class T>
concept OffersGetUpdateInfoFile = requires(T& C) { C.GetUpdateInfoFile(); };

class AccountClient : public TServiceFixture {
protected:
  void SetUp() override {
    TServiceFixture::SetUp();
    ASSERT_FALSE(Server.Origin().isEmpty());
    TServiceConfig::Configure({{S("account"), Server.Origin()}}, {{S("accountkey"), Key}});
    // The client is built on a reference to the jobs, so the jobs are made first and, in TearDown,
    // freed last.
    FJobs = std::make_unique<TServiceJobs>(Inbox());
    FClient = std::make_unique<TServerHandling>(*FJobs);
  }
  void TearDown() override {
    // A test may already have freed the client itself. Resetting the empty pointer again does
    // nothing.
    FClient.reset();
    FJobs.reset();
    TServiceFixture::TearDown();
  }

  // Dereferences without a check, so it must not be called once a test has reset FClient.
  TServerHandling& Client() { return *FClient; }
  TServiceJobs& Jobs() { return *FJobs; }
  // Serves the main thread's inbox until APredicate holds.
  bool Serve(const std::function<bool()>& APredicate, int AMs = WaitMs) { return Inbox().WaitUntil(APredicate, AMs); }
  // Idle means that no job is running. It does not promise an empty inbox, so a test that has to
  // rule out a late call drains the inbox afterwards.
  bool ServeUntilIdle() { return Serve([this] { return Jobs().RunningCount() == 0; }); }

  // A reply as the server makes it for AHash.
  S Encrypted(const S& APlain) const { return TKTVSecurity::EncryptString(Key, APlain); }

  // Holds a letter outside ASCII, so encryption and decryption also have to agree on how the key's
  // characters become bytes.
  const S Key = S("Schl\u00FCssel-4711");
  TFakeAccountServer Server;
  std::unique_ptr<TServiceJobs> FJobs;
  std::unique_ptr<TServerHandling> FClient;
};

// Every request, the way it is made and the query it must give with the
// token "abcd".
struct TQueryCase {
  // Printed with a failed expectation, since the cases share one loop and the source position
  // alone would not tell them apart.
  const char* Name;
  TKTVServerCmd Command;
  // The plain texts as BuildAccountQuery takes them. Request passes the same texts through the
  // public method, so the builder and the client are held to one expected query.
  QStringList Params;
  bool Zip;
  std::function<void(TServerHandling&)> Request;
  S Expected;
};

// The requests are stored as functions that outlive this call, which is why the platforms case
// captures Stats by value. A reference would dangle once the vector is returned.
std::vector<TQueryCase> QueryCases() {
  // Taken from an object that has counted nothing, so the text and its Base64 in the table are
  // constant. Its 63 bytes divide by three, hence no %3D at the end.
  const S Stats = TPlatformStatHandling().AsString();
  return {
      {"version", psSETUSERVERSION, {S("max"), S("3.6.0.0 (Linux64)")}, false,
       [](TServerHandling& C) { C.SetUserVersion(S("max"), S("3.6.0.0 (Linux64)")); },
       S("/?hash=abcd&cmd=SETUSERVERSION&name=bWF4&version=My42LjAuMCAoTGludXg2NCk%3D")},
      {"lang", psSETUSERLANG, {S("m\u00FCller"), S("Deutsch")}, false,
       [](TServerHandling& C) { C.SetUserLang(S("m\u00FCller"), S("Deutsch")); },
       S("/?hash=abcd&cmd=SETUSERLANG&name=bcO8bGxlcg%3D%3D&lang=RGV1dHNjaA%3D%3D")},
      {"platforms", psSETUSERPLATFORMSCOUNT, {S("max"), Stats}, false,
       [Stats](TServerHandling& C) { C.SetUserPlatformsCount(S("max"), Stats); },
       S("/?hash=abcd&cmd=SETUSERPLATFORMSCOUNT&name=bWF4&platformstats="
         "MTowLDI6MCwzOjAsNDowLDEwOjAsNTowLDY6MCwxMTowLDEyOjAsMTM6MCwxNDowLDE1OjAsMTY6MCwxNzow")},
      {"download", psGETDOWNLOADURL, {}, false, [](TServerHandling& C) { C.GetDownloadURL(false); },
       S("/?hash=abcd&cmd=GETDOWNLOADURL&name=&pass=&hwid=")},
      {"download zip", psGETDOWNLOADURL, {}, true, [](TServerHandling& C) { C.GetDownloadURL(true); },
       S("/?hash=abcd&cmd=GETDOWNLOADURL&name=&pass=&hwid=&zip=1")},
      {"message ids", psGETSERVERMESSAGES, {S("max")}, false,
       [](TServerHandling& C) { C.GetServerMessagesResult(S("max")); },
       S("/?hash=abcd&cmd=GETSERVERMESSAGESRESULT&name=bWF4")},
      {"message", psGETSERVERMSG, {S("max"), S("17")}, false,
       [](TServerHandling& C) { C.GetServerMSGResult(S("max"), S("17")); },
       S("/?hash=abcd&cmd=GETSERVERMSGRESULT&name=bWF4&msgid=MTc%3D")},
  };
}

TEST_F(AccountClient, QueryOfEveryCommandWithItsKeysValuesAndToken) {
  // The counter text of a fresh statistics object: 63 characters, 84 in
  // Base64, beyond the 76 after which StrToBase64 breaks the line.
  ASSERT_EQ(TPlatformStatHandling().AsString().size(), 63);
  // Checks the builder alone, with a fixed token and no network. The next test sends the same
  // cases through the client.
  for (const TQueryCase& C : QueryCases())
    EXPECT_EQ(BuildAccountQuery(C.Command, S("abcd"), C.Params, C.Zip), C.Expected) << C.Name;
  // The keys the table sends empty stay empty whatever is given, and "&zip=1"
  // belongs to the download address alone.
  EXPECT_EQ(BuildAccountQuery(psGETDOWNLOADURL, S("abcd"), {S("u"), S("p"), S("h")}),
            S("/?hash=abcd&cmd=GETDOWNLOADURL&name=&pass=&hwid="));
  // Name and password are sent here, but the third value is dropped: "h" is given and hwid stays
  // empty.
  EXPECT_EQ(BuildAccountQuery(psGETUPDATEINFOFILE, S("abcd"), {S("u"), S("p"), S("h")}),
            S("/?hash=abcd&cmd=GETUPDATEINFOFILE&name=dQ%3D%3D&pass=cA%3D%3D&hwid="));
  // The sister command uses all three values, so "h" appears as aA%3D%3D.
  EXPECT_EQ(BuildAccountQuery(psGETUPDATEINFO, S("abcd"), {S("u"), S("p"), S("h")}),
            S("/?hash=abcd&cmd=GETUPDATEINFO&name=dQ%3D%3D&pass=cA%3D%3D&hwid=aA%3D%3D"));
  // The zip flag is set for a command that has no such option, and the query must come out as if
  // it were not.
  EXPECT_EQ(BuildAccountQuery(psSETUSERLANG, S("abcd"), {S("max"), S("x")}, true),
            S("/?hash=abcd&cmd=SETUSERLANG&name=bWF4&lang=eA%3D%3D"));
}

TEST_F(AccountClient, EveryRequestReachesTheServerInItsQueryFormWithAFreshToken) {
  QStringList Tokens;
  int Sent = 0;
  // The cases go out one at a time, each waiting for its request to arrive. That is what makes the
  // last recorded request the one of the current case.
  for (const TQueryCase& C : QueryCases()) {
    C.Request(Client());
    ++Sent;
    ASSERT_TRUE(Server.Server().WaitForRequests(Sent, WaitMs)) << C.Name;
    const TFakeRequest R = Server.Server().Requests().back();
    const S Token = QString::fromUtf8(R.Param("hash"));
    ASSERT_EQ(Token.size(), 4) << C.Name;
    // The token is random, so its characters are checked against the table it is drawn from
    // instead of against a fixed text.
    for (const QChar Ch : Token) EXPECT_TRUE(QByteArray(TKTVHash::TokenTable).contains(char(Ch.unicode()))) << C.Name;
    Tokens << Token;
    EXPECT_EQ(R.Method, QByteArray("GET"));
    S Target = QString::fromUtf8(R.Target);
    ASSERT_TRUE(Target.startsWith(S("/?hash=") + Token + S("&"))) << C.Name;
    // Replaces "/?hash=" (7 characters) and the token (4), 11 in all, with the fixed token. The
    // rest can then be compared with the table as it stands.
    Target.replace(0, 11, S("/?hash=abcd"));
    EXPECT_EQ(Target, C.Expected) << C.Name;
  }
  ASSERT_TRUE(ServeUntilIdle());
  // Drawn anew for each request (seven equal draws of 37^4 would be a fault).
  Tokens.removeDuplicates();
  // More than one distinct token is enough. Demanding seven different ones would fail now and
  // then, because two of seven random draws may coincide.
  EXPECT_GT(Tokens.size(), 1);
}

TEST_F(AccountClient, ServerDecodesEveryValueToTheExactBase64InOneLine) {
  // "+", "/" and "=" in the Base64, and a value past 76 Base64 characters.
  const S Long = TPlatformStatHandling().AsString() + S(",\u00FF?\u00DCber>?");
  // The first text encodes to w5xiZXI+Pw== and the second to w78/, so between them they bring "+",
  // "/" and "=". Long is 74 bytes and gives 100 Base64 characters, past the point where a line
  // break could be inserted.
  for (const S& Text : {S("\u00DCber>?"), S("\u00FF?"), Long}) {
    // Computed with Qt and not with the client's own helper, so an error in that helper cannot
    // hide in the expected value.
    const QByteArray Base64 = Text.toUtf8().toBase64();
    const S Value = AccountQueryValue(Text);
    EXPECT_FALSE(Value.contains(QLatin1Char('\r')) || Value.contains(QLatin1Char('\n'))) << Text.toStdString();
    // A raw "+" in a query is read as a blank by form decoders, which would corrupt the Base64.
    // The three special characters must therefore arrive percent-encoded.
    EXPECT_FALSE(Value.contains(QRegularExpression(S("[+/=]")))) << Text.toStdString();
    const int Before = Server.Server().RequestCount();
    // The same text goes into both parameters, so one request covers both keys.
    Client().SetUserVersion(Text, Text);
    ASSERT_TRUE(Server.Server().WaitForRequests(Before + 1, WaitMs)) << Text.toStdString();
    const TFakeRequest R = Server.Server().Requests().back();
    EXPECT_EQ(R.Param("name"), Base64) << Text.toStdString();
    EXPECT_EQ(R.Param("version"), Base64) << Text.toStdString();
  }
  ASSERT_TRUE(ServeUntilIdle());
}

TEST_F(AccountClient, ReportWithAnEmptyTextSendsNothingAndStartsNoJob) {
  struct TCase {
    const char* Name;
    std::function<void(TServerHandling&)> Request;
  };
  int DoneCount = 0;
  QThread* DoneOn = nullptr;
  // Captures the counters by reference. That is sound here because no job may start, so nothing
  // can call it after the test has ended.
  const auto Done = [&] {
    ++DoneCount;
    DoneOn = QThread::currentThread();
  };
  const TCase Cases[] = {
      {"version, no user", [](TServerHandling& C) { C.SetUserVersion(S(), S("3.6")); }},
      {"version, no version", [](TServerHandling& C) { C.SetUserVersion(S("max"), S()); }},
      {"lang, no user", [](TServerHandling& C) { C.SetUserLang(S(), S("Deutsch")); }},
      {"lang, no language", [](TServerHandling& C) { C.SetUserLang(S("max"), S()); }},
      {"platforms, no user", [&](TServerHandling& C) { C.SetUserPlatformsCount(S(), S("1:2"), Done); }},
      {"platforms, no text", [&](TServerHandling& C) { C.SetUserPlatformsCount(S("max"), S(), Done); }},
  };
  for (const TCase& C : Cases) {
    C.Request(Client());
    // Checked right after the call, before the inbox is served or time passes, so a job that had
    // started would most likely still be counted.
    EXPECT_EQ(Jobs().RunningCount(), 0) << C.Name;
  }
  // Without a request the completion runs at once, on the caller's thread.
  EXPECT_EQ(DoneCount, 2);
  // The inbox has not been served up to this point, so the two completions can only have run
  // inside the calls themselves.
  EXPECT_EQ(DoneOn, QThread::currentThread());
  // A full report after them is the first and only request the server sees.
  Client().SetUserLang(S("max"), S("Deutsch"));
  // Also the check on the six calls before it: a request that one of them had sent would raise the
  // count above one or stand in front of this one.
  ASSERT_TRUE(Server.Server().WaitForRequests(1, WaitMs));
  ASSERT_TRUE(ServeUntilIdle());
  ASSERT_EQ(Server.Server().RequestCount(), 1);
  EXPECT_EQ(Server.Server().Requests().front().Param("cmd"), QByteArray("SETUSERLANG"));
}

TEST_F(AccountClient, ReplyIsTakenOnlyWhenItCarriesTheRequestsToken) {
  struct TCase {
    const char* Plain;
    // An empty text is a valid answer and differs from no answer: "xxabcd]]" must deliver "", not
    // the error.
    std::optional<const char*> Data;  // none: the reply is an error
  };
  // With a separator, the token is the text from the third character up to the first "]]".
  // "xabcd]]data" thus yields "bcd" and fails, and "xxabcdx]]data" yields "abcdx" and fails.
  // Without a separator the whole text is compared, so "abcd" passes and "abce" does not.
  const TCase Cases[] = {
      {"xxabcd]]data", "data"},
      {"xxabcd]]a]]b", "a]]b"},  // only the first "]]" separates
      {"abcd", "abcd"},          // no "]]": token and data at once
      {"YZabcd]]data", "data"},  // the two opening characters are not examined
      {"xxabcd]]", ""},
      {"abce", std::nullopt},
      {"xxabce]]data", std::nullopt},
      {"xxABCD]]data", std::nullopt},  // compared case-sensitively
      {"xabcd]]data", std::nullopt},   // the token starts at the third character
      {"xxabcdx]]data", std::nullopt},
      {"", std::nullopt},
  };
  QStringList Got;
  // This event hands its text on unchanged, which makes it the plainest view of what the framing
  // let through.
  Client().OnGetDownloadURL = [&](const S& AURL) { Got << AURL; };
  for (const TCase& C : Cases) {
    Got.clear();
    // Called directly on the test thread, without server or job. The event fires before the call
    // returns, so Got can be compared at once.
    Client().DispatchReply(psGETDOWNLOADURL, S("abcd"), Encrypted(S(C.Plain)));
    EXPECT_EQ(Got, QStringList{C.Data ? S(*C.Data) : S("ERROR")}) << C.Plain;
  }
  // An unencrypted reply does not decrypt to its token.
  Got.clear();
  // The framing and the token are right but the text was not encrypted. Decrypting it yields
  // something else, and the reply must be refused.
  Client().DispatchReply(psGETDOWNLOADURL, S("abcd"), S("xxabcd]]data"));
  EXPECT_EQ(Got, QStringList{S("ERROR")});
}

TEST_F(AccountClient, EachReplyGoesToTheEventOfItsCommandAndReportsToNone) {
  // The update-information rows stay for replies, but nothing sends their
  // password-carrying requests.
  static_assert(!OffersGetUpdateInfo<TServerHandling>);
  static_assert(!OffersGetUpdateInfoFile<TServerHandling>);
  // (The checks see such a request where one exists.)
  struct TWithBoth {
    // Proves that the two checks can come out true. If they asked for a wrong name or signature
    // they would be false for every class, and the assertions above would hold without meaning
    // anything.
    void GetUpdateInfo(const S&, const S&, const S&) {}
    void GetUpdateInfoFile() {}
  };
  static_assert(OffersGetUpdateInfo<TWithBoth> && OffersGetUpdateInfoFile<TWithBoth>);
  QStringList Calls;
  Client().OnGetUpdateInfo = [&](const S& A) { Calls << S("info:") + A; };
  Client().OnGetUpdateInfoFile = [&](const S& A) { Calls << S("file:") + A; };
  Client().OnGetDownloadURL = [&](const S& A) { Calls << S("url:") + A; };
  Client().OnGetServerMessagesResult = [&](const QStringList& A) { Calls << S("ids:") + A.join(S(",")); };
  // The message event reports an error as a null pointer, not as the text "ERROR", so the pointer
  // is tested before a field is read.
  Client().OnGetServerMSGResult = [&](const TMessageEntry* A) { Calls << S("msg:") + (A ? A->MSGID : S("null")); };
  const S Good = Encrypted(S("xxabcd]]7|x"));
  const S Bad = Encrypted(S("xxdcba]]7|x"));
  // Each text joins the call for the good reply and the call for the bad one. The bar in "7|x"
  // belongs to the data: the id list splits it into 7 and x, the message takes 7 as its id, and
  // the other events pass it on whole. Reports have no event, so their text is empty.
  const std::pair<TKTVServerCmd, const char*> Cases[] = {
      {psGETUPDATEINFO, "info:7|x|info:ERROR"},
      {psGETUPDATEINFOFILE, "file:7|x|file:ERROR"},
      {psGETDOWNLOADURL, "url:7|x|url:ERROR"},
      {psGETSERVERMESSAGES, "ids:7,x|ids:ERROR"},
      {psGETSERVERMSG, "msg:7|msg:null"},
      {psSETUSERVERSION, ""},
      {psSETUSERLANG, ""},
      {psSETUSERPLATFORMSCOUNT, ""},
  };
  for (const auto& [Command, Expected] : Cases) {
    Calls.clear();
    Client().DispatchReply(Command, S("abcd"), Good);
    Client().DispatchReply(Command, S("abcd"), Bad);
    EXPECT_EQ(Calls.join(S("|")), S(Expected)) << Command;
  }
  // An event that is not set is not called (and nothing breaks).
  TServerHandling Bare(Jobs());
  for (const auto& [Command, Expected] : Cases) Bare.DispatchReply(Command, S("abcd"), Good);
}

TEST_F(AccountClient, DownloadAddressArrivesOnTheMainThreadOnlyWithTheRequestsToken) {
  // The data stays the same for every case. SetAnswer changes only the form in which the server
  // wraps it, so a difference in the result comes from the framing.
  Server.SetData("GETDOWNLOADURL", S("https://dl.example/x"));
  struct TCase {
    const char* Name;
    TFakeAccountServer::TAnswer Answer;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"good", TFakeAccountServer::faData, "https://dl.example/x"},
      {"wrong token", TFakeAccountServer::faWrongToken, "ERROR"},
      {"plain text", TFakeAccountServer::faPlainText, "ERROR"},
      {"nothing", TFakeAccountServer::faNothing, "ERROR"},
  };
  QStringList Got;
  QThread* On = nullptr;
  Client().OnGetDownloadURL = [&](const S& AURL) {
    Got << AURL;
    On = QThread::currentThread();
  };
  int Requests = 0;
  for (const TCase& C : Cases) {
    Got.clear();
    On = nullptr;
    Server.SetAnswer(C.Answer);
    Client().GetDownloadURL(true);
    ASSERT_TRUE(Serve([&] { return !Got.isEmpty(); })) << C.Name;
    // Waiting for the jobs as well gives a second event or a repeated request the time to appear
    // before the counts are compared.
    ASSERT_TRUE(ServeUntilIdle());
    EXPECT_EQ(Got, QStringList{S(C.Expected)}) << C.Name;
    EXPECT_EQ(On, QThread::currentThread()) << C.Name;
    // One GET, no retry after a failed reply.
    EXPECT_EQ(Server.Server().RequestCount(), ++Requests) << C.Name;
  }
}

TEST_F(AccountClient, ClosedPortGivesTheErrorForms) {
  // Held bound for the whole test, never listening: refused, and no other
  // server can take the port meanwhile.
  TRefusingPort Refusing;
  const int ClosedPort = Refusing.Port();
  ASSERT_GT(ClosedPort, 0);
  // Changes the address after the client was built, so the test also relies on the client looking
  // up the address for each request and not keeping it from construction.
  TServiceConfig::Configure({{S("account"), S("http://127.0.0.1:%1").arg(ClosedPort)}}, {{S("accountkey"), Key}});
  QStringList Got;
  std::optional<QStringList> Ids;
  // Optional, so that "no event yet" can be told from an event that brought a message.
  std::optional<bool> MessageNull;
  Client().OnGetDownloadURL = [&](const S& A) { Got << A; };
  Client().OnGetServerMessagesResult = [&](const QStringList& A) { Ids = A; };
  Client().OnGetServerMSGResult = [&](const TMessageEntry* A) { MessageNull = A == nullptr; };
  Client().GetDownloadURL(false);
  Client().GetServerMessagesResult(S("max"));
  Client().GetServerMSGResult(S("max"), S("17"));
  // MessageNull is tested for having a value here, not for being true. What it holds is checked
  // further down.
  ASSERT_TRUE(Serve([&] { return !Got.isEmpty() && Ids && MessageNull; }));
  EXPECT_EQ(Got, QStringList{S("ERROR")});
  EXPECT_EQ(*Ids, QStringList{S("ERROR")});
  EXPECT_TRUE(*MessageNull);
  EXPECT_EQ(Server.Server().RequestCount(), 0);
}

TEST_F(AccountClient, MessageIdsAreTheTextsBetweenBars) {
  // A bar at the end closes the last text and does not open an empty one, so "a|b|" gives two ids.
  // Empty texts in front or in the middle are kept, and an empty reply gives no id at all.
  const std::pair<const char*, QStringList> Cases[] = {
      {"a|b|", {S("a"), S("b")}},
      {"a||b", {S("a"), S(), S("b")}},
      {"|a", {S(), S("a")}},
      {"", {}},
  };
  std::optional<QStringList> Ids;
  Client().OnGetServerMessagesResult = [&](const QStringList& A) { Ids = A; };
  for (const auto& [Data, Expected] : Cases) {
    Server.SetData("GETSERVERMESSAGESRESULT", S(Data));
    Ids.reset();
    Client().GetServerMessagesResult(S("max"));
    ASSERT_TRUE(Serve([&] { return Ids.has_value(); })) << Data;
    EXPECT_EQ(*Ids, Expected) << Data;
  }
  Server.SetAnswer(TFakeAccountServer::faWrongToken);
  Ids.reset();
  Client().GetServerMessagesResult(S("max"));
  ASSERT_TRUE(Serve([&] { return Ids.has_value(); }));
  // The error is a list with the one entry "ERROR". An empty list means that there are no
  // messages, so the two must not be mixed up.
  EXPECT_EQ(*Ids, QStringList{S("ERROR")});
  ASSERT_TRUE(ServeUntilIdle());
}

TEST_F(AccountClient, MessageIsFilledFromItsFieldsWithServerLineBreaks) {
  struct TSeen {
    // The start values differ from what a filled message must show. An ID of 0 can then only have
    // come from the entry.
    bool Null = true;
    S MSGID, Subject, UserMessage;
    qint32 ID = -1;
    TDateTime Date = 0;
  };
  std::optional<TSeen> Seen;
  Client().OnGetServerMSGResult = [&](const TMessageEntry* A) {
    TSeen V;
    // Copies the fields inside the event, so the test does not depend on the entry living longer
    // than the call. The order in the braces has to follow the member order of TSeen.
    if (A) V = {false, A->MSGID, A->Subject, A->UserMessage, A->ID, A->Date};
    Seen = V;
  };
  const auto Ask = [&] {
    Seen.reset();
    Client().GetServerMSGResult(S("max"), S("17"));
    return Serve([&] { return Seen.has_value(); });
  };

  // The doubled backslash puts the two characters "\" and "n" into the reply, not a line feed. The
  // client turns them into a line feed followed by a carriage return, in that order.
  Server.SetData("GETSERVERMSGRESULT", S("17|Betreff|Satz 1.\\nSatz 2."));
  // The reply carries no date. The entry gets the client's own time, which is why it is bracketed
  // by two readings of the clock.
  const TDateTime Before = Now();
  ASSERT_TRUE(Ask());
  const TDateTime After = Now();
  ASSERT_FALSE(Seen->Null);
  EXPECT_EQ(Seen->MSGID, S("17"));
  EXPECT_EQ(Seen->Subject, S("Betreff"));
  EXPECT_EQ(Seen->UserMessage, S("Satz 1.\n\rSatz 2."));
  EXPECT_EQ(Seen->ID, 0);
  EXPECT_GE(Seen->Date, Before);
  EXPECT_LE(Seen->Date, After);

  // Fewer than three fields leave the rest empty.
  Server.SetData("GETSERVERMSGRESULT", S("18|Nur\\nBetreff"));
  ASSERT_TRUE(Ask());
  ASSERT_FALSE(Seen->Null);
  EXPECT_EQ(Seen->MSGID, S("18"));
  EXPECT_EQ(Seen->Subject, S("Nur\n\rBetreff"));
  EXPECT_EQ(Seen->UserMessage, S());

  Server.SetAnswer(TFakeAccountServer::faNothing);
  ASSERT_TRUE(Ask());
  EXPECT_TRUE(Seen->Null);
  ASSERT_TRUE(ServeUntilIdle());
}

TEST_F(AccountClient, ReportsFireNoEventAndThePlatformsCompletionRunsOnceOnTheMainThread) {
  int Events = 0;
  Client().OnGetUpdateInfo = [&](const S&) { ++Events; };
  Client().OnGetUpdateInfoFile = [&](const S&) { ++Events; };
  Client().OnGetDownloadURL = [&](const S&) { ++Events; };
  Client().OnGetServerMessagesResult = [&](const QStringList&) { ++Events; };
  Client().OnGetServerMSGResult = [&](const TMessageEntry*) { ++Events; };
  int DoneCount = 0;
  QThread* DoneOn = nullptr;
  // The report is slow: the completion waits for its end.
  Server.SetDelayMs("SETUSERPLATFORMSCOUNT", 300);
  Client().SetUserVersion(S("max"), S("3.6.0.0 (Linux64)"));
  Client().SetUserLang(S("max"), S("Deutsch"));
  Client().SetUserPlatformsCount(S("max"), S("1:3,2:0"), [&] {
    ++DoneCount;
    DoneOn = QThread::currentThread();
  });
  // The request is still held up by its delay, and the inbox has not been served, so the
  // completion cannot have run unless it was called too early.
  EXPECT_EQ(DoneCount, 0);
  ASSERT_TRUE(Server.Server().WaitForRequests(3, WaitMs));
  ASSERT_TRUE(ServeUntilIdle());
  // Delivers whatever is still queued, so a second completion or a stray event would be counted
  // before the checks.
  Inbox().Drain();
  EXPECT_EQ(DoneCount, 1);
  EXPECT_EQ(DoneOn, QThread::currentThread());
  EXPECT_EQ(Events, 0);
}

TEST_F(AccountClient, OverlappingRepliesAreMatchedByTheirOwnTokens) {
  // The first request is answered last: its reply is held until the second
  // one's has been taken.
  Server.SetData("GETDOWNLOADURL", S("https://dl.example/slow"));
  Server.SetData("GETSERVERMESSAGESRESULT", S("5|6"));
  Server.Hold("GETDOWNLOADURL");
  QStringList Order;
  Client().OnGetDownloadURL = [&](const S& A) { Order << A; };
  Client().OnGetServerMessagesResult = [&](const QStringList& A) { Order << A.join(S(",")); };
  Client().GetDownloadURL(false);
  Client().GetServerMessagesResult(S("max"));
  ASSERT_TRUE(Server.Server().WaitForRequests(2, WaitMs));
  // Kept in a variable so that the held reply is released before anything is asserted. An
  // assertion that left the test here would leave the first request waiting while TearDown frees
  // the jobs.
  const bool SecondFirst = Serve([&] { return !Order.isEmpty(); });
  Server.Release("GETDOWNLOADURL");
  ASSERT_TRUE(SecondFirst);
  ASSERT_TRUE(Serve([&] { return Order.size() == 2; }));
  EXPECT_EQ(Order, (QStringList{S("5,6"), S("https://dl.example/slow")}));
}

TEST_F(AccountClient, ClientFreedBeforeTheReplyGetsNoEvent) {
  Server.SetData("GETDOWNLOADURL", S("https://dl.example/x"));
  Server.SetDelayMs("GETDOWNLOADURL", 300);
  bool Called = false;
  int DoneCount = 0;
  Client().OnGetDownloadURL = [&](const S&) { Called = true; };
  Client().GetDownloadURL(false);
  Client().SetUserPlatformsCount(S("max"), S("1:1"), [&] { ++DoneCount; });
  // Both requests have reached the server, so the client is freed with its jobs under way and not
  // before they began.
  ASSERT_TRUE(Server.Server().WaitForRequests(2, WaitMs));
  FClient.reset();
  ASSERT_TRUE(Jobs().WaitAll(WaitMs));
  // Delivers what the finished jobs may have queued. Calls meant for the freed client have to be
  // dropped at this point, and that includes the completion of the report.
  Inbox().Drain();
  EXPECT_FALSE(Called);
  EXPECT_EQ(DoneCount, 0);
}

TEST_F(AccountClient, ConfiguredKeyAndAccountNameAppearInNoLogLine) {
  QStringList Lines;
  {
    std::lock_guard<std::mutex> Guard(GLogLock);
    GLogLines = &Lines;
  }
  const QtMessageHandler Old = qInstallMessageHandler(CaptureLog);
  // Switches on every level of these categories. With the detailed lines off, the search below
  // could pass just because nothing was written.
  QLoggingCategory::setFilterRules(S("varnok.*=true"));
  const S User = S("h\u00E4ndler-kunde-0815");
  // Counts calls and not their contents, since the answer form is changed while the first request
  // may still be under way.
  int Replies = 0;
  Client().OnGetDownloadURL = [&](const S&) { ++Replies; };
  Client().OnGetServerMSGResult = [&](const TMessageEntry*) { ++Replies; };
  Server.SetData("GETDOWNLOADURL", S("https://dl.example/x"));
  Client().GetDownloadURL(false);
  Client().SetUserVersion(User, S("3.6"));
  Server.SetAnswer(TFakeAccountServer::faWrongToken);
  Client().GetServerMSGResult(User, S("17"));
  // Stored instead of asserted, so that the filter, the handler and the list pointer are put back
  // before the test can return early.
  const bool Served = Serve([&] { return Replies == 2; }) && ServeUntilIdle();
  QLoggingCategory::setFilterRules(QString());
  qInstallMessageHandler(Old);
  {
    std::lock_guard<std::mutex> Guard(GLogLock);
    GLogLines = nullptr;
  }
  ASSERT_TRUE(Served);
  const S Log = Lines.join(QLatin1Char('\n'));
  // The requests and the failed one left their lines.
  EXPECT_TRUE(Log.contains(S("GETSERVERMSGRESULT"))) << Log.toStdString();
  // Looks for the name as plain text, as Base64 and as it stands in the URL. The last two differ
  // because the name's 19 bytes give a Base64 text ending in "==".
  for (const S& Secret : {Key, User, QString::fromLatin1(User.toUtf8().toBase64()), AccountQueryValue(User)})
    EXPECT_FALSE(Log.contains(Secret)) << Secret.toStdString() << "\n" << Log.toStdString();
}

TEST_F(AccountClient, RequestJobTakesItsSettingsAndConnectTimeOut) {
  TDownloadData Data;
  Data.Command = psGETSERVERMSG;
  Data.Hash = S("k2m9");
  Data.Get = S("/?hash=k2m9");
  Data.ResponseData = S("old");
  for (const bool Enable : {false, true})
    for (const bool Has : {false, true}) {
      TProperties P;
      P.EnableIPv6 = Enable;
      // The job is only built here and never run, so no request goes out.
      TServerDownload D(Data, P, Has);
      // The setting and the third argument must both be true: of the four combinations, one gives
      // IPv6.
      EXPECT_EQ(D.HTTP().UseIPv6(), Enable && Has) << Enable << Has;
      EXPECT_EQ(D.HTTP().Timeout(), 8000);
      EXPECT_EQ(D.DownloadData().Command, psGETSERVERMSG);
      EXPECT_EQ(D.DownloadData().Hash, S("k2m9"));
      EXPECT_EQ(D.DownloadData().Get, S("/?hash=k2m9"));
      EXPECT_EQ(D.DownloadData().ResponseData, S("old"));
      // The job keeps its own copy of the settings.
      EXPECT_NE(&D.Properties(), &P);
      EXPECT_EQ(D.Properties().EnableIPv6, Enable);
    }
}

}  // namespace
