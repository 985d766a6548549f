// The HTTP client against fake servers on 127.0.0.1. No request leaves the
// machine: plain http goes to loopback only, and the few non-loopback URLs
// used here are refused before anything is sent (a stub proxy proves it).

#include "core/KTV.Net.HTTP.h"
#include "LoopbackServer.h"
#include "LoopbackSockets.h"
#include "TestSupport.h"
#include "TlsTestSupport.h"

#include <QElapsedTimer>

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What a fake server saw of one request.
struct TSeenRequest {
  std::string Method;
  // The target as it stood in the request line, with query and percent-encoding, so tests can
  // check exactly what was sent.
  std::string Target;
  std::string Body;
  // A multimap that ignores the case of names: a lookup finds any spelling, and count() shows
  // whether a header was sent twice.
  httplib::Headers Headers;

  bool Has(const char* AName) const { return Headers.find(AName) != Headers.end(); }
  // A missing header and an empty one both give an empty string; Has tells them apart.
  std::string Header(const char* AName) const {
    auto It = Headers.find(AName);
    return It == Headers.end() ? std::string() : It->second;
  }
};

// Collects requests on the server's threads while the test thread reads them, hence the mutex.
// Count and Last go through Seen, which takes the lock; they must not lock as well, since a
// std::mutex cannot be taken twice by one thread.
class TRecorder {
public:
  void Record(const httplib::Request& R) {
    std::lock_guard<std::mutex> Lock(FMutex);
    FSeen.push_back({R.method, R.target, R.body, R.headers});
  }
  // Hands out a copy, so the caller can look at it without holding the lock.
  std::vector<TSeenRequest> Seen() const {
    std::lock_guard<std::mutex> Lock(FMutex);
    return FSeen;
  }
  size_t Count() const { return Seen().size(); }
  // Gives an empty request when nothing was recorded, so a check on it fails instead of reading
  // past the end.
  TSeenRequest Last() const {
    auto S = Seen();
    return S.empty() ? TSeenRequest() : S.back();
  }

private:
  mutable std::mutex FMutex;
  std::vector<TSeenRequest> FSeen;
};

// The bytes include zeros, so its length has to come from sizeof minus the closing zero, not from
// a search for the end of the string.
const char GzipBody[] =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xf3\x48\xcc\xc9\xc9\x57\x48\xaf\xca\x2c\xd0\x51\xf0\xc0\xca\x56\x04"
    "\x00\x0b\x57\x37\x69\x23\x00\x00\x00";
const char GzipPlain[] = "Hallo gzip, Hallo gzip, Hallo gzip!";

// --- fixture

class HttpClient : public ::testing::Test {
protected:
  // Runs once before the first test of the suite, as the environment belongs to the whole process.
  static void SetUpTestSuite() {
    // libcurl reads these when no proxy is set on the client.
    for (const char* Name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
      unsetenv(Name);
    }
  }

  // The handler runs before the response is written, so a request is already in Rec when
  // HTTPMethod returns to the test.
  void SetUp() override {
    // After routing: the body has been read by then.
    Srv.Server().set_post_routing_handler([this](const httplib::Request& R, httplib::Response&) { Rec.Record(R); });
  }

  void Start() { ASSERT_TRUE(Srv.Start()); }
  QString URL(const char* APath) const { return Srv.URL(QString::fromUtf8(APath)); }

  // A stub proxy that answers every request itself and records it.
  void StartProxy() {
    // Answering as Handled before routing means the proxy needs no routes and takes any target.
    // The body has not been read at this point, so ProxyRec shows no request bodies.
    Proxy.Server().set_pre_routing_handler([this](const httplib::Request& R, httplib::Response& Res) {
      ProxyRec.Record(R);
      Res.set_content("via proxy", "application/octet-stream");
      return httplib::Server::HandlerResponse::Handled;
    });
    ASSERT_TRUE(Proxy.Start());
  }
  // Called without user and password it sets both empty, and then no credentials are sent.
  void UseProxy(TKTVHTTP& AClient, const QString& AUser = QString(), const QString& APass = QString()) {
    AClient.SetProxyHost(QStringLiteral("127.0.0.1"));
    AClient.SetProxyPort(QString::number(Proxy.Port()));
    AClient.SetProxyUser(AUser);
    AClient.SetProxyPass(APass);
  }

  // Srv with Rec plays the target server, Proxy with ProxyRec the proxy. Which recorder counted a
  // request shows the way it took.
  TLoopbackServer Srv;
  TRecorder Rec;
  TLoopbackServer Proxy;
  TRecorder ProxyRec;
};

// ---------------------------------------------------------------------------

TEST_F(HttpClient, FixedProfileOfANewClient) {
  Srv.Server().Get("/p", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("ok", "application/octet-stream");
  });
  Start();
  TKTVHTTP C;
  EXPECT_FALSE(C.DoRedirect());
  EXPECT_TRUE(C.UseGZIP());
  EXPECT_FALSE(C.UseIPv6());
  EXPECT_FALSE(C.KeepAlive());
  EXPECT_EQ(C.Timeout(), 8000);
  EXPECT_EQ(C.ConnectTimeoutMs(), 8000);
  EXPECT_EQ(C.ResponseTimeoutMs(), 10000);
  EXPECT_EQ(C.ResultCode(), 0);
  EXPECT_EQ(C.ResultString(), QString());
  EXPECT_EQ(C.Text(), QString());
  // Header names are found whatever their case. The two defaults take the positions 0 and 1, and
  // an unknown name gives -1.
  EXPECT_EQ(C.Headers()->IndexOf(QStringLiteral("ACCEPT-CHARSET")), 0);
  EXPECT_EQ(C.Headers()->IndexOf(QStringLiteral("accept-encoding")), 1);
  EXPECT_EQ(C.Headers()->IndexOf(QStringLiteral("X-None")), -1);

  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/p"), true)) << C.LastErrorText().toStdString();
  const TSeenRequest R = Rec.Last();
  EXPECT_EQ(R.Header("User-Agent"),
            "Mozilla/5.0 (Windows; U; Windows NT 5.1; de; rv:1.8.1.13) Gecko/20080311 Firefox/2.0.0.13");
  EXPECT_EQ(R.Header("Accept-Charset"), "iso-8859-1, utf-8, utf-16, *;q=0.1");
  EXPECT_EQ(R.Header("Accept-Encoding"), "gzip, deflate");
  // KeepAlive() is false here although no Connection header goes out; the header only appears once
  // it has been set.
  EXPECT_FALSE(R.Has("Connection"));
  EXPECT_FALSE(R.Has("Content-Type"));
  EXPECT_EQ(C.ResultCode(), 200);
  EXPECT_EQ(C.ResultString(), QStringLiteral("OK"));
}

TEST_F(HttpClient, MethodIsTrimmedAndUpperCased) {
  Srv.Server().Get("/m", [](const httplib::Request&, httplib::Response& Res) { Res.set_content("m", "text/plain"); });
  Srv.Server().Post("/m", [](const httplib::Request&, httplib::Response& Res) { Res.set_content("p", "text/plain"); });
  Start();
  // Blanks, tabs and line breaks around the name are removed before it is put in upper case:
  // "\tGet\r\n" is sent as GET.
  const struct {
    const char* Method;
    const char* Seen;
  } Cases[] = {{" get ", "GET"}, {"\tGet\r\n", "GET"}, {"post", "POST"}, {" PoSt", "POST"}};
  for (const auto& Case : Cases) {
    TKTVHTTP C;
    // Rec keeps counting over all rows, so each row is checked by the increase of exactly one.
    const size_t Before = Rec.Count();
    EXPECT_TRUE(C.HTTPMethod(QString::fromUtf8(Case.Method), URL("/m"), false)) << Case.Method;
    ASSERT_EQ(Rec.Count(), Before + 1) << Case.Method;
    EXPECT_EQ(Rec.Last().Method, Case.Seen);
    EXPECT_EQ(C.ResultCode(), 200);
  }
}

TEST_F(HttpClient, OtherMethodsSendNothingAndAnswerFalse) {
  Srv.Server().Get("/x", [](const httplib::Request&, httplib::Response& Res) { Res.set_content("A", "text/plain"); });
  Start();
  TKTVHTTP C;
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/x"), true));
  ASSERT_EQ(Rec.Count(), 1u);
  // Trimming does not touch the inside, so "G ET" stays an unknown method, and "GETX" is not cut
  // down to GET.
  for (const char* Method : {"PUT", "put", "HEAD", "DELETE", "PATCH", "", "GETX", "G ET"}) {
    EXPECT_FALSE(C.HTTPMethod(QString::fromUtf8(Method), URL("/x"), false)) << Method;
    // Without DoClear the earlier response stays.
    EXPECT_EQ(C.ResultCode(), 200) << Method;
    EXPECT_EQ(C.Text(), QStringLiteral("A")) << Method;
  }
  EXPECT_EQ(Rec.Count(), 1u);
  // Clearing also happens for a method that is not sent: the code drops from 200 to 0 while the
  // server's count stays at 1. LastURL is not part of what is cleared.
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("PUT"), URL("/x"), true));
  EXPECT_EQ(C.ResultCode(), 0);
  EXPECT_EQ(C.LastURL(), URL("/x"));
  EXPECT_EQ(Rec.Count(), 1u);
}

// True means that a response arrived, not that it reports success. Callers have to look at
// ResultCode to tell a 404 from a 200.
TEST_F(HttpClient, ErrorStatusesAnswerTrue) {
  Srv.Server().Get("/404", [](const httplib::Request&, httplib::Response& Res) {
    Res.status = 404;
    Res.set_content("nope", "text/html");
  });
  Srv.Server().Get("/500", [](const httplib::Request&, httplib::Response& Res) {
    Res.status = 500;
    Res.set_content("boom", "text/html");
  });
  Start();
  const struct {
    const char* Path;
    int Code;
    const char* Text;
    const char* Body;
  } Cases[] = {{"/404", 404, "Not Found", "nope"}, {"/500", 500, "Internal Server Error", "boom"}};
  for (const auto& Case : Cases) {
    TKTVHTTP C;
    EXPECT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL(Case.Path), true)) << Case.Path;
    EXPECT_EQ(C.ResultCode(), Case.Code);
    EXPECT_EQ(C.ResultString(), QString::fromUtf8(Case.Text));
    EXPECT_EQ(C.Text(), QString::fromUtf8(Case.Body));
  }
}

TEST_F(HttpClient, RedirectsFollowedOnlyWhenAsked) {
  Srv.Server().Get("/r302", [](const httplib::Request&, httplib::Response& Res) {
    // Marks the first hop, so the checks below can tell which response the headers belong to.
    Res.set_header("X-Hop", "1");
    Res.set_redirect("/target", 302);
  });
  Srv.Server().Get("/target", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("arrived", "text/plain");
  });
  Start();
  {
    TKTVHTTP C;
    EXPECT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/r302"), true));
    EXPECT_EQ(C.ResultCode(), 302);
    EXPECT_EQ(C.ResultString(), QStringLiteral("Found"));
    EXPECT_EQ(C.ResponseHeader(QStringLiteral("x-hop")), QStringLiteral("1"));
    EXPECT_EQ(Rec.Count(), 1u);
  }
  {
    TKTVHTTP C;
    C.SetDoRedirect(true);
    EXPECT_TRUE(C.DoRedirect());
    EXPECT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/r302"), true));
    EXPECT_EQ(C.ResultCode(), 200);
    EXPECT_EQ(C.ResultString(), QStringLiteral("OK"));
    EXPECT_EQ(C.Text(), QStringLiteral("arrived"));
    // The headers are those of the last response only.
    EXPECT_EQ(C.ResponseHeader(QStringLiteral("X-Hop")), QString());
    // One request from the block above, where the 302 was not followed, and two from this one:
    // /r302 and then /target.
    ASSERT_EQ(Rec.Count(), 3u);
    EXPECT_EQ(Rec.Last().Target, "/target");
    // LastURL stays the URL the caller gave.
    EXPECT_EQ(C.LastURL(), URL("/r302"));
  }
}

// After a 302 the client asks again with GET and no body, while a 307 makes it repeat the POST
// with its body. Both methods are registered on /t, so the answer itself tells which one arrived.
TEST_F(HttpClient, RedirectedPostKeepsOrDropsItsBodyByStatus) {
  Srv.Server().Post("/r302", [](const httplib::Request&, httplib::Response& Res) { Res.set_redirect("/t", 302); });
  Srv.Server().Post("/r307", [](const httplib::Request&, httplib::Response& Res) { Res.set_redirect("/t", 307); });
  Srv.Server().Get("/t", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("got GET", "application/octet-stream");
  });
  Srv.Server().Post("/t", [](const httplib::Request& Req, httplib::Response& Res) {
    Res.set_content("got POST " + Req.body, "application/octet-stream");
  });
  Start();
  const struct {
    const char* Path;
    const char* Answer;
  } Cases[] = {{"/r302", "got GET"}, {"/r307", "got POST {\"k\":1}"}};
  for (const auto& Case : Cases) {
    TKTVHTTP C;
    C.SetDoRedirect(true);
    C.SetMimeType(QStringLiteral("application/json"));
    // Document holds the body to send and, after the call, the answer: the JSON written here is
    // replaced by the server's text.
    C.Document()->Write(QByteArray("{\"k\":1}"));
    EXPECT_TRUE(C.HTTPMethod(QStringLiteral("POST"), URL(Case.Path), false)) << Case.Path;
    EXPECT_EQ(C.Document()->Bytes(), QByteArray(Case.Answer)) << Case.Path;
  }
}

TEST_F(HttpClient, RedirectsToPlainHttpOutsideLoopbackAreRefused) {
  Srv.Server().Get("/away", [](const httplib::Request&, httplib::Response& Res) {
    // The .invalid domain is reserved and never resolves, so this target could not be reached even
    // if the client followed it.
    Res.set_redirect("http://example.invalid/x", 302);
  });
  Srv.Server().Get("/ftp", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_redirect("ftp://127.0.0.1/x", 302);
  });
  // Reads the port when the request comes in, because the routes are registered before Start.
  Srv.Server().Get("/local", [this](const httplib::Request&, httplib::Response& Res) {
    Res.set_redirect("http://localhost:" + std::to_string(Srv.Port()) + "/target", 301);
  });
  Srv.Server().Get("/target", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("local", "text/plain");
  });
  Start();
  for (const char* Path : {"/away", "/ftp"}) {
    TKTVHTTP C;
    C.SetDoRedirect(true);
    // A refused target fails the whole call: the result code stays 0 and does not show the 302
    // that was received.
    EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), URL(Path), true)) << Path;
    EXPECT_EQ(C.ResultCode(), 0) << Path;
  }
  TKTVHTTP C;
  C.SetDoRedirect(true);
  EXPECT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/local"), true)) << C.LastErrorText().toStdString();
  EXPECT_EQ(C.Text(), QStringLiteral("local"));
}

TEST_F(HttpClient, EndlessRedirectsFail) {
  Srv.Server().Get("/loop", [](const httplib::Request&, httplib::Response& Res) { Res.set_redirect("/loop", 302); });
  Start();
  TKTVHTTP C;
  C.SetDoRedirect(true);
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), URL("/loop"), true));
  // Pins only that several hops were followed and that a limit below 20 ended them, not the exact
  // limit.
  EXPECT_GT(Rec.Count(), 2u);
  EXPECT_LT(Rec.Count(), 20u);
}

// The content type is compared as a whole and with its case. Exactly "text/html" keeps the body
// out of Document, while "text/html; charset=utf-8" or "Text/HTML" lets it in. An empty body is
// not copied even for an image. Text and GetText give the body in either case.
TEST_F(HttpClient, GetCopiesIntoDocumentByContentType) {
  const struct {
    const char* Type;  // nullptr: no Content-Type header
    const char* Body;
    bool Copied;
  } Cases[] = {
      {"text/html", "<p>Seite</p>", false},
      {"text/plain", "plain", false},
      {"application/json", "{}", false},
      {"application/javascript", "var a;", false},
      {"text/html; charset=utf-8", "<p>Grün</p>", true},
      {"Text/HTML", "<p>upper</p>", true},
      {"application/JSON", "{}", true},
      {"image/jpeg", "\xff\xd8\xff\xe0JPEG", true},
      {"image/jpeg", "", false},
  };
  int Index = 0;
  for (const auto& Case : Cases) {
    const std::string Path = "/d" + std::to_string(Index++);
    const std::string Body = Case.Body;
    const char* Type = Case.Type;
    // Body and Type are captured by value, since the handler runs after this loop and its locals
    // are gone.
    Srv.Server().Get(Path, [Body, Type](const httplib::Request&, httplib::Response& Res) {
      // Sets the body directly, because set_content would also set a content type.
      Res.body = Body;
      if (Type) Res.set_header("Content-Type", Type);
    });
  }
  Start();
  // Counts from 0 again so that row and path match the registration loop: the first row is /d0 in
  // both.
  Index = 0;
  for (const auto& Case : Cases) {
    const std::string Path = "/d" + std::to_string(Index++);
    const std::string What = std::string(Case.Type ? Case.Type : "(none)") + " / " + Case.Body;
    TKTVHTTP C;
    // Old content that tells three outcomes apart: replaced by the body, cleared, or left alone.
    C.Document()->Write(QByteArray("old"));
    // With DoClear the old Document goes in any case.
    ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL(Path.c_str()), true)) << What;
    EXPECT_EQ(C.Document()->Bytes(), Case.Copied ? QByteArray(Case.Body) : QByteArray()) << What;
    EXPECT_EQ(C.Document()->Position(), 0) << What;
    EXPECT_EQ(C.Text(), QString::fromUtf8(Case.Body)) << What;
    EXPECT_EQ(C.GetText(TKTVTextEncoding::UTF8, false), QString::fromUtf8(Case.Body)) << What;

    // Without DoClear and without a copy, Document keeps its content.
    TKTVHTTP K;
    K.Document()->Write(QByteArray("old"));
    ASSERT_TRUE(K.HTTPMethod(QStringLiteral("GET"), URL(Path.c_str()), false)) << What;
    EXPECT_EQ(K.Document()->Bytes(), Case.Copied ? QByteArray(Case.Body) : QByteArray("old")) << What;
  }
}

// The raw server sends its text as it stands, so status lines can be tested that the server
// library would not write. In the first row the 100 is followed by a 201: code, text and headers
// come from the 201 alone. A status line without a reason gives an empty text, and the blank after
// "Very Custom Text" is trimmed.
TEST_F(HttpClient, OnlyTheLastStatusLineCounts) {
  const struct {
    const char* Answer;
    int Code;
    const char* Text;
    const char* Body;
    bool Copied;
  } Cases[] = {
      {"HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\n"
       "HTTP/1.1 201 Created\r\nX-Final: 1\r\nContent-Length: 2\r\n\r\nhi",
       201, "Created", "hi", true},
      {"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nhi", 200, "", "hi", true},
      {"HTTP/1.1 299 Very Custom Text \r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nhi", 299,
       "Very Custom Text", "hi", false},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 404, "Not Found", "", false},
  };
  for (const auto& Case : Cases) {
    TRawServer Raw(Case.Answer);
    ASSERT_TRUE(Raw.Start());
    TKTVHTTP C;
    ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), Raw.URL("/s"), true)) << C.LastErrorText().toStdString();
    // A backward search from position 0 can only match at the start, so this tests that the
    // request begins with that line.
    EXPECT_EQ(Raw.Request().rfind("GET /s HTTP/1.1\r\n", 0), 0u) << Raw.Request();
    EXPECT_EQ(C.ResultCode(), Case.Code) << Case.Answer;
    EXPECT_EQ(C.ResultString(), QString::fromUtf8(Case.Text)) << Case.Answer;
    EXPECT_EQ(C.Text(), QString::fromUtf8(Case.Body)) << Case.Answer;
    EXPECT_EQ(C.Document()->Bytes(), Case.Copied ? QByteArray(Case.Body) : QByteArray()) << Case.Answer;
    EXPECT_EQ(C.ResponseHeader(QStringLiteral("X-Early")), QString());
  }
}

TEST_F(HttpClient, PostSendsDocumentAndTakesTheAnswer) {
  Srv.Server().Post("/api", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("{\"answer\":42}", "application/json");
  });
  Srv.Server().Post("/empty", [](const httplib::Request&, httplib::Response& Res) { Res.status = 204; });
  Start();
  TKTVHTTP C;
  C.SetMimeType(QStringLiteral("application/json"));
  EXPECT_EQ(C.MimeType(), QStringLiteral("application/json"));
  C.Document()->Write(QByteArray("{\"q\":\"ä\"}"));
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("POST"), URL("/api"), false)) << C.LastErrorText().toStdString();
  // A copy of the recorded request, so later requests in this test do not change it.
  const TSeenRequest R = Rec.Last();
  EXPECT_EQ(R.Method, "POST");
  EXPECT_EQ(R.Body, "{\"q\":\"ä\"}");
  EXPECT_EQ(R.Header("Content-Type"), "application/json");
  // libcurl can announce a body with "Expect: 100-continue" and wait for the go-ahead; the client
  // must not send that header.
  EXPECT_FALSE(R.Has("Expect"));
  // A POST takes over an application/json answer, which the same type on a GET would not do.
  EXPECT_EQ(C.Document()->Bytes(), QByteArray("{\"answer\":42}"));
  // The position is back at the start, so a caller can read the answer without seeking.
  EXPECT_EQ(C.Document()->Position(), 0);
  EXPECT_EQ(C.GetText(TKTVTextEncoding::UTF8, true), QStringLiteral("{\"answer\":42}"));

  // An empty answer leaves Document as it was.
  TKTVHTTP E;
  E.SetMimeType(QStringLiteral("text/xml"));
  E.Document()->Write(QByteArray("<x/>"));
  ASSERT_TRUE(E.HTTPMethod(QStringLiteral("POST"), URL("/empty"), false));
  EXPECT_EQ(E.ResultCode(), 204);
  EXPECT_EQ(E.Document()->Bytes(), QByteArray("<x/>"));

  // A body without a chosen type goes without a Content-Type.
  TKTVHTTP U;
  U.Document()->Write(QByteArray("raw"));
  ASSERT_TRUE(U.HTTPMethod(QStringLiteral("POST"), URL("/api"), false));
  EXPECT_EQ(Rec.Last().Body, "raw");
  EXPECT_FALSE(Rec.Last().Has("Content-Type"));
}

TEST_F(HttpClient, PostSendsFormLinesUrlEncoded) {
  Srv.Server().Post("/form", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("danke", "text/html");
  });
  Start();
  const struct {
    // Each line is split at its first "=" and both halves are percent-encoded: "x=1=2" becomes
    // x=1%3D2, and a blank becomes %20 rather than a plus. A line without "=" gets one, so "solo"
    // is sent as "solo=".
    QStringList Lines;
    const char* Body;
  } Cases[] = {
      {{QStringLiteral("a=1"), QStringLiteral("b=ä")}, "a=1&b=%C3%A4"},
      {{QStringLiteral("q=a b&c"), QStringLiteral("x=1=2")}, "q=a%20b%26c&x=1%3D2"},
      {{QStringLiteral("solo"), QStringLiteral("e=")}, "solo=&e="},
      {{}, ""},
  };
  for (const auto& Case : Cases) {
    TKTVHTTP C;
    C.SetMimeType(QStringLiteral("application/json"));  // a form is always sent as a form
    C.Document()->Write(QByteArray("not sent"));
    // The list wins over Document as soon as it is passed, even when empty: the last row sends an
    // empty body, not "not sent".
    ASSERT_TRUE(C.HTTPMethod(QStringLiteral("POST"), URL("/form"), false, &Case.Lines));
    const TSeenRequest R = Rec.Last();
    EXPECT_EQ(R.Body, Case.Body);
    EXPECT_EQ(R.Header("Content-Type"), "application/x-www-form-urlencoded");
    // A POST copies a non-empty answer whatever its type.
    EXPECT_EQ(C.Document()->Bytes(), QByteArray("danke"));
  }
}

TEST_F(HttpClient, BarsAfterTheQuestionMarkAreEncoded) {
  // The server library reads the path as a regular expression, so the bar is escaped to stand for
  // itself.
  Srv.Server().Get(R"(/x\|y)", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("bar", "text/plain");
  });
  Srv.Server().Get(R"(/a\|b)", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("bar", "text/plain");
  });
  Start();
  // Only bars behind the first question mark are encoded. In "/x|y?a=1|2|3" the path keeps its bar
  // and the two in the query become %7C; a second question mark stays as it is.
  const struct {
    const char* Given;
    const char* Sent;
  } Cases[] = {
      {"/x|y?a=1|2|3", "/x|y?a=1%7C2%7C3"},
      {"/a|b", "/a|b"},
      {"/x|y?q=a|b&r=|", "/x|y?q=a%7Cb&r=%7C"},
      {"/x|y?a=1?b=|", "/x|y?a=1?b=%7C"},
  };
  for (const auto& Case : Cases) {
    TKTVHTTP C;
    const QString Url = URL(Case.Given);
    ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), Url, true)) << Case.Given << C.LastErrorText().toStdString();
    EXPECT_EQ(Rec.Last().Target, Case.Sent);
    // LastURL gives back the caller's text, not the encoded form that was sent.
    EXPECT_EQ(C.LastURL(), Url);
  }
}

TEST_F(HttpClient, GzipAnswersAreDecodedOnlyWithUseGZIP) {
  Srv.Server().Get("/gz", [](const httplib::Request&, httplib::Response& Res) {
    // The length is given explicitly because the body contains zero bytes.
    Res.body.assign(GzipBody, sizeof(GzipBody) - 1);
    Res.set_header("Content-Type", "application/octet-stream");
    Res.set_header("Content-Encoding", "gzip");
  });
  Start();
  TKTVHTTP On;
  ASSERT_TRUE(On.HTTPMethod(QStringLiteral("GET"), URL("/gz"), true)) << On.LastErrorText().toStdString();
  EXPECT_EQ(Rec.Last().Header("Accept-Encoding"), "gzip, deflate");
  EXPECT_EQ(On.Document()->Bytes(), QByteArray(GzipPlain));
  EXPECT_EQ(On.Text(), QString::fromLatin1(GzipPlain));

  // Off: the header goes out empty (the raw server shows the exact line) and
  // the body arrives as sent.
  TRawServer Raw("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Encoding: gzip\r\n"
                 "Content-Length: " + std::to_string(sizeof(GzipBody) - 1) + "\r\n\r\n" +
                 std::string(GzipBody, sizeof(GzipBody) - 1));
  ASSERT_TRUE(Raw.Start());
  TKTVHTTP Off;
  Off.SetUseGZIP(false);
  EXPECT_FALSE(Off.UseGZIP());
  ASSERT_TRUE(Off.HTTPMethod(QStringLiteral("GET"), Raw.URL("/gz"), true)) << Off.LastErrorText().toStdString();
  EXPECT_NE(Raw.Request().find("\r\nAccept-Encoding:\r\n"), std::string::npos) << Raw.Request();
  EXPECT_EQ(Off.Document()->Bytes(), QByteArray(GzipBody, sizeof(GzipBody) - 1));

  // Switching back on restores the header and the decoding.
  Off.SetUseGZIP(true);
  // Same client and same server as before, so the request checked below is the one from this
  // second call.
  ASSERT_TRUE(Off.HTTPMethod(QStringLiteral("GET"), Raw.URL("/gz"), true));
  EXPECT_NE(Raw.Request().find("\r\nAccept-Encoding: gzip, deflate\r\n"), std::string::npos) << Raw.Request();
  // Announced once, not by the library a second time.
  const std::string Head = Raw.Request();
  // The first and the last place are the same only if the name occurs once.
  EXPECT_EQ(Head.find("Accept-Encoding"), Head.rfind("Accept-Encoding")) << Head;
  EXPECT_EQ(Off.Document()->Bytes(), QByteArray(GzipPlain));
}

// A zlib stream ("deflate" in HTTP) of one stored block: no compressor
// needed, still a stream the client has to unwrap.
std::string StoredDeflate(const std::string& APlain) {
  // The two-byte zlib header, which a client has to skip before it reaches the block.
  std::string Out("\x78\x01", 2);
  Out += '\x01';  // final block, stored
  // The length field of a stored block has 16 bits, so APlain may hold at most 65535 bytes.
  const auto Len = uint16_t(APlain.size());
  // The length goes out low byte first, followed by its complement as a check. For 29 bytes that
  // is 1d 00 e2 ff.
  Out += char(Len & 0xff);
  Out += char(Len >> 8);
  Out += char(~Len & 0xff);
  Out += char((~Len >> 8) & 0xff);
  Out += APlain;
  // Adler-32 of the plain text: A sums the bytes starting from 1, B sums the values of A, both
  // modulo 65521. For the single letter "a" both are 98, which gives 00620062.
  uint32_t A = 1, B = 0;
  for (unsigned char Ch : APlain) {
    A = (A + Ch) % 65521;
    B = (B + A) % 65521;
  }
  const uint32_t Adler = (B << 16) | A;
  // The checksum is stored high byte first, the other way round from the block length above.
  for (int Shift = 24; Shift >= 0; Shift -= 8) Out += char((Adler >> Shift) & 0xff);
  return Out;
}

// Asks the libcurl in use at run time, as Brotli support is optional there.
bool CurlDecodesBrotli() { return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_BROTLI) != 0; }

TEST_F(HttpClient, CallerAcceptEncodingIsSentAsGivenAndTheAnswerDecoded) {
  const std::string Plain = "Preis: 12.345 EUR – Händlerangebot. " + std::string(400, 'x');
  Srv.Server().Get("/page", [&Plain](const httplib::Request&, httplib::Response& Res) {
    // The server library compresses by the request's Accept-Encoding
    // (br before gzip).
    Res.set_content(Plain, "text/plain; charset=utf-8");
  });
  Start();
  const bool Br = CurlDecodesBrotli();
  // The caller's own header decides, not UseGZIP: the first two rows differ only in that switch
  // and expect the same line sent and the same coding back.
  const struct {
    const char* Line;  // as a caller hands it to the header adapter
    bool UseGZIP;
    const char* Sent;
    const char* Coding;  // what the server answered with
  } Cases[] = {
      {"Accept-Encoding: gzip, deflate, br", false, "gzip, deflate, br", "br"},
      {"Accept-Encoding: gzip, deflate, br", true, "gzip, deflate, br", "br"},
      {"Accept-Encoding: br", false, "br", "br"},
      {"Accept-Encoding: gzip", false, "gzip", "gzip"},
      {"Accept-Encoding: gzip;q=1.0, identity;q=0.5", false, "gzip;q=1.0, identity;q=0.5", "gzip"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Line + std::string(Case.UseGZIP ? " / UseGZIP on" : " / UseGZIP off"));
    // Without Brotli in libcurl these rows could not be decoded, so they are skipped; the gzip
    // rows still run.
    if (!Br && std::string(Case.Coding) == "br") continue;
    TKTVHTTP C;
    C.SetUseGZIP(Case.UseGZIP);
    C.Headers()->Add(QString::fromLatin1(Case.Line));
    ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/page"), true)) << C.LastErrorText().toStdString();
    const auto Seen = Rec.Last();
    // Exactly one header: the added line replaces the client's default instead of joining it.
    EXPECT_EQ(Seen.Headers.count("Accept-Encoding"), 1u);
    EXPECT_EQ(Seen.Header("Accept-Encoding"), Case.Sent);
    // The reply really was compressed, and the caller gets the page text.
    EXPECT_EQ(C.ResponseHeader(QStringLiteral("Content-Encoding")), QString::fromLatin1(Case.Coding));
    EXPECT_EQ(C.Text(), QString::fromStdString(Plain));
    EXPECT_EQ(C.Document()->Bytes(), QByteArray::fromStdString(Plain));
  }
}

TEST_F(HttpClient, CallerAcceptEncodingGoesOutOnceExactlyAsGiven) {
  const std::string Plain = "Hallo deflate, Hallo deflate!";
  const std::string Deflated = StoredDeflate(Plain);
  const std::string Gzipped(GzipBody, sizeof(GzipBody) - 1);
  // Pairs each coding with its compressed body and the text that must come out. The raw server
  // sends these bytes whatever the request announces, so deflate gets tested as well.
  const struct {
    std::string Coding;
    std::string Body;
    std::string Plain;
  } Answers[] = {
      {"deflate", Deflated, Plain},
      {"gzip", Gzipped, GzipPlain},
  };
  for (const auto& Answer : Answers) {
    // Both codings run with UseGZIP off and on, four combinations in all, because the caller's
    // header has to lead to decoding in each.
    for (bool UseGZIP : {false, true}) {
      SCOPED_TRACE(Answer.Coding + (UseGZIP ? " / UseGZIP on" : " / UseGZIP off"));
      TRawServer Raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: " + Answer.Coding +
                     "\r\nContent-Length: " + std::to_string(Answer.Body.size()) + "\r\n\r\n" + Answer.Body);
      ASSERT_TRUE(Raw.Start());
      TKTVHTTP C;
      C.SetUseGZIP(UseGZIP);
      C.Headers()->Add(QStringLiteral("Accept-Encoding: gzip, deflate, br"));
      ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), Raw.URL("/p"), true)) << C.LastErrorText().toStdString();
      const std::string Head = Raw.Request();
      // The line breaks on both sides make this a match of the whole header line, with nothing
      // before or behind the given value.
      const auto At = Head.find("\r\nAccept-Encoding: gzip, deflate, br\r\n");
      EXPECT_NE(At, std::string::npos) << Head;
      EXPECT_EQ(Head.find("Accept-Encoding"), Head.rfind("Accept-Encoding")) << Head;
      // A page (text/html) stays out of Document; its text is the plain page.
      EXPECT_EQ(C.Text(), QString::fromStdString(Answer.Plain));
      EXPECT_TRUE(C.Document()->Bytes().isEmpty());
    }
  }
  // An empty announcement with UseGZIP off still hands over the bytes as sent.
  TRawServer Raw("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Encoding: deflate\r\n"
                 "Content-Length: " +
                 std::to_string(Deflated.size()) + "\r\n\r\n" + Deflated);
  ASSERT_TRUE(Raw.Start());
  TKTVHTTP C;
  C.SetUseGZIP(false);
  // Replaces the default announcement with an empty one; the answer then stays compressed although
  // it is marked as deflate.
  C.Headers()->Add(QStringLiteral("Accept-Encoding: "));
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), Raw.URL("/p"), true)) << C.LastErrorText().toStdString();
  EXPECT_NE(Raw.Request().find("\r\nAccept-Encoding:\r\n"), std::string::npos) << Raw.Request();
  EXPECT_EQ(C.Document()->Bytes(), QByteArray::fromStdString(Deflated));
}

TEST_F(HttpClient, KeepAliveMaxRedirectsAndTimeouts) {
  Srv.Server().Get("/k", [](const httplib::Request&, httplib::Response& Res) { Res.set_content("k", "text/plain"); });
  Start();
  for (bool Value : {true, false}) {
    TKTVHTTP C;
    C.SetKeepAlive(Value);
    EXPECT_FALSE(C.KeepAlive()) << Value;
    ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/k"), true));
    EXPECT_EQ(Rec.Last().Header("Connection"), "Close") << Value;
  }
  // Once a Connection header is set, KeepAlive() is false only for the exact text "Close". The
  // comparison is case-sensitive, so "close" counts as true, as does an empty value.
  const struct {
    const char* Value;
    bool KeepAlive;
  } Reads[] = {{"keep-alive", true}, {"close", true}, {"Close", false}, {"", true}};
  for (const auto& Read : Reads) {
    TKTVHTTP C;
    C.SetRequestHeader(QStringLiteral("Connection"), QString::fromUtf8(Read.Value));
    EXPECT_EQ(C.KeepAlive(), Read.KeepAlive) << Read.Value;
  }

  TKTVHTTP C;
  for (int Value : {2, 5, 10}) {
    C.SetMaxRedirects(Value);
    EXPECT_EQ(C.MaxRedirects(), 0);
  }
  C.SetKeepAliveTimeout(30);
  EXPECT_EQ(C.KeepAliveTimeout(), 0);
  // SetTimeout moves the time-out for connecting; the one for the response stays at its 10000 ms.
  C.SetTimeout(7000);
  EXPECT_EQ(C.Timeout(), 7000);
  EXPECT_EQ(C.ConnectTimeoutMs(), 7000);
  EXPECT_EQ(C.ResponseTimeoutMs(), 10000);
  C.SetUseIPv6(true);
  EXPECT_TRUE(C.UseIPv6());
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/k"), true));
}

TEST_F(HttpClient, HeaderLinesBecomeClientSettings) {
  Srv.Server().Get("/h", [](const httplib::Request&, httplib::Response& Res) { Res.set_content("h", "text/plain"); });
  Start();
  // What a header line turns into. Values are put in lower case, and so are names without a row of
  // their own. Such a custom line needs a colon followed by a blank, so "x-novalue:v" adds
  // nothing, while "Content-Type:text/xml" works without it. The known text is searched for
  // anywhere in the line: "X-Content-Typed: a" matches content-type, and the rest, "ed: a",
  // becomes the value.
  const struct {
    const char* Line;
    const char* Name;   // header the request must carry (nullptr: none expected)
    const char* Value;
    const char* Absent; // header the request must not carry
  } Cases[] = {
      {"Pragma: no-cache", nullptr, nullptr, "Pragma"},
      {"Cache-Control: x", nullptr, nullptr, "Cache-Control"},
      {"Accept-Language: DE-de", "Accept-Language", "de-de", nullptr},
      {"User-Agent: Mozilla/5.0", "User-Agent", "mozilla/5.0", nullptr},
      {"X-Custom: Abc", "x-custom", "abc", nullptr},
      {"Content-Type:text/xml", "Content-Type", "text/xml", nullptr},
      {"Content-Type: Application/JSON", "Content-Type", "application/json", nullptr},
      {"Accept: Text/HTML", "Accept", "text/html", nullptr},
      {"Accept-Encoding: Identity", "Accept-Encoding", "identity", nullptr},
      {"Upgrade-Insecure-Requests: 1", "upgrade-insecure-requests", "1", nullptr},
      {"Authority: Www.Example.Invalid", "authority", "www.example.invalid", nullptr},
      // A name holding a test text is taken by that row, the value by the rule.
      {"X-Content-Typed: a", "Content-Type", "ed: a", "x-content-typed"},
      {"NoSeparator", nullptr, nullptr, "noseparator"},
      {"x-novalue:v", nullptr, nullptr, "x-novalue"},
  };
  for (const auto& Case : Cases) {
    TKTVHTTP C;
    // A snapshot of the header list; a line that is ignored has to leave it exactly as it was.
    const auto Before = C.RequestHeaders();
    C.Headers()->Add(QString::fromUtf8(Case.Line));
    if (!Case.Name) {
      EXPECT_EQ(C.RequestHeaders(), Before) << Case.Line;
    }
    ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/h"), true)) << Case.Line;
    const TSeenRequest R = Rec.Last();
    if (Case.Name) {
      EXPECT_EQ(R.Header(Case.Name), Case.Value) << Case.Line;
      // The name goes out as set (custom names in lower case).
      bool ExactName = false;
      // The map's own lookup ignores case, so the spelling has to be compared name by name.
      for (const auto& H : R.Headers) ExactName |= H.first == Case.Name;
      EXPECT_TRUE(ExactName) << Case.Line;
    }
    if (Case.Absent) {
      EXPECT_FALSE(R.Has(Case.Absent)) << Case.Line;
    }
  }

  TKTVHTTP C;
  // A header line reaches the same settings as the client's own setters, so the getters show it
  // too, in lower case.
  C.Headers()->Add(QStringLiteral("Content-Type:text/xml"));
  EXPECT_EQ(C.MimeType(), QStringLiteral("text/xml"));
  C.Headers()->Add(QStringLiteral("User-Agent: Mozilla/5.0"));
  EXPECT_EQ(C.UserAgent(), QStringLiteral("mozilla/5.0"));
}

TEST_F(HttpClient, HeadersClearKeepsEarlierHeaders) {
  Srv.Server().Get("/h", [](const httplib::Request&, httplib::Response& Res) { Res.set_content("h", "text/plain"); });
  Start();
  TKTVHTTP C;
  C.Headers()->Add(QStringLiteral("X-A: 1"));
  C.Headers()->Add(QStringLiteral("Accept-Language: de"));
  // Neither Clear nor Remove takes anything out of the client: the headers added before still go
  // out with the request below.
  C.Headers()->Clear();
  C.Headers()->Remove(0);
  C.Headers()->Add(QStringLiteral("X-B: 2"));
  C.Headers()->Add(QStringLiteral("x-a: 3"));
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/h"), true));
  const TSeenRequest R = Rec.Last();
  EXPECT_EQ(R.Header("x-a"), "3");
  EXPECT_EQ(R.Headers.count("x-a"), 1u);
  EXPECT_EQ(R.Header("x-b"), "2");
  EXPECT_EQ(R.Header("Accept-Language"), "de");
  // The two defaults hold 0 and 1, so X-A is 2, Accept-Language 3 and X-B 4. Adding "x-a: 3"
  // changed the value in place and kept its position.
  EXPECT_EQ(C.Headers()->IndexOf(QStringLiteral("X-A")), 2);
  EXPECT_EQ(C.Headers()->IndexOf(QStringLiteral("accept-language")), 3);
  EXPECT_EQ(C.Headers()->IndexOf(QStringLiteral("x-b")), 4);
}

TEST_F(HttpClient, GetHeaderGivesOnlyTheDate) {
  Srv.Server().Get("/date", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_header("Date", "Mon, 14 Dec 2026 06:00:00 GMT");
    Res.set_header("Server", "fake");
    Res.set_content("d", "text/plain");
  });
  Start();
  TKTVHTTP C;
  // Before any response there is no date, and the answer is an empty string.
  EXPECT_EQ(C.Headers()->GetHeader(QStringLiteral("date")), QString());
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/date"), true));
  for (const char* Name : {"date", "DATE", "Date", "dAtE"}) {
    EXPECT_EQ(C.Headers()->GetHeader(QString::fromUtf8(Name)), QStringLiteral("Mon, 14 Dec 2026 06:00:00 GMT"))
        << Name;
  }
  // The response does carry Server and Content-Type, yet they are not given out here; "dates"
  // shows that the name has to match whole.
  for (const char* Name : {"server", "Content-Type", "", "dates"}) {
    EXPECT_EQ(C.Headers()->GetHeader(QString::fromUtf8(Name)), QString()) << Name;
  }
  // DoClear drops the response, and with it the date.
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("PUT"), URL("/date"), true));
  // The PUT was not sent, so the date is gone through the clearing alone and not through a newer
  // response.
  EXPECT_EQ(C.Headers()->GetHeader(QStringLiteral("date")), QString());
}

TEST_F(HttpClient, ProxyApplyRule) {
  // A proxy is applied once host and port are both non-empty. The port may have a leading blank,
  // but a trailing one or any other character that is no digit makes it fall back to 8080: " 3128"
  // gives 3128, "3128 " gives 8080.
  const struct {
    const char* Host;
    const char* Port;
    bool Applied;
    int AppliedPort;
  } Cases[] = {
      {"127.0.0.1", "abc", true, 8080},
      {"127.0.0.1", "3128", true, 3128},
      {"127.0.0.1", " 3128", true, 3128},
      {"127.0.0.1", "3128 ", true, 8080},
      {"127.0.0.1", "31.28", true, 8080},
      {"127.0.0.1", "", false, 0},
      {"", "3128", false, 0},
  };
  for (const auto& Case : Cases) {
    TKTVHTTP C;
    C.SetProxyHost(QString::fromUtf8(Case.Host));
    C.SetProxyPort(QString::fromUtf8(Case.Port));
    // The getters return the text as given, also where the proxy is not applied or the port falls
    // back.
    EXPECT_EQ(C.ProxyHost(), QString::fromUtf8(Case.Host));
    EXPECT_EQ(C.ProxyPort(), QString::fromUtf8(Case.Port));
    const TKTVAppliedProxy P = C.AppliedProxy();
    EXPECT_EQ(P.Applied, Case.Applied) << Case.Host << ":" << Case.Port;
    if (Case.Applied) {
      EXPECT_EQ(P.Host, QString::fromUtf8(Case.Host));
      EXPECT_EQ(P.Port, Case.AppliedPort) << Case.Port;
    }
  }
  // Later setters re-apply; an empty host or port leaves the proxy in force.
  TKTVHTTP C;
  C.SetProxyHost(QStringLiteral("proxy.invalid"));
  C.SetProxyPort(QStringLiteral("3128"));
  C.SetProxyUser(QStringLiteral("hans"));
  C.SetProxyPass(QStringLiteral("geheim"));
  EXPECT_EQ(C.AppliedProxy().User, QStringLiteral("hans"));
  // With the host empty nothing is applied any more. The new user is stored and ProxyUser returns
  // it, but the proxy in force keeps host, port and the user "hans".
  C.SetProxyHost(QString());
  C.SetProxyUser(QStringLiteral("other"));
  EXPECT_EQ(C.ProxyUser(), QStringLiteral("other"));
  EXPECT_EQ(C.AppliedProxy().Host, QStringLiteral("proxy.invalid"));
  EXPECT_EQ(C.AppliedProxy().User, QStringLiteral("hans"));
  EXPECT_EQ(C.AppliedProxy().Port, 3128);
}

TEST_F(HttpClient, RequestsGoThroughTheAppliedProxy) {
  StartProxy();
  Start();
  TKTVHTTP C;
  UseProxy(C, QStringLiteral("hans"), QStringLiteral("geheim"));
  // Names the real server behind the proxy, so Rec would count the request if it went there
  // directly.
  const QString Target = QStringLiteral("http://127.0.0.1:%1/x?a=1").arg(Srv.Port());
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), Target, true)) << C.LastErrorText().toStdString();
  ASSERT_EQ(ProxyRec.Count(), 1u);
  // A plain http request reaches a proxy with the complete URL as its target, not just the path.
  EXPECT_EQ(ProxyRec.Last().Target, Target.toStdString());
  EXPECT_EQ(ProxyRec.Last().Header("Proxy-Authorization"),
            "Basic " + QByteArray("hans:geheim").toBase64().toStdString());
  EXPECT_EQ(C.Document()->Bytes(), QByteArray("via proxy"));
  // The target server saw nothing, so a loopback address is no exception to the use of the proxy.
  EXPECT_EQ(Rec.Count(), 0u);

  // An empty host afterwards keeps the proxy.
  C.SetProxyHost(QString());
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), Target, true));
  EXPECT_EQ(ProxyRec.Count(), 2u);
  EXPECT_EQ(Rec.Count(), 0u);

  // Without user name no credentials are sent.
  TKTVHTTP N;
  UseProxy(N);
  ASSERT_TRUE(N.HTTPMethod(QStringLiteral("GET"), Target, true));
  EXPECT_FALSE(ProxyRec.Last().Has("Proxy-Authorization"));
}

TEST_F(HttpClient, PlainHttpOnlyToLoopback) {
  StartProxy();
  // Refused before anything is sent: the proxy would see any attempt.
  for (const char* Url : {"http://example.invalid/", "http://10.0.0.1/", "http://127.0.0.1.example.invalid/",
                          "http://127.0.0.1@example.invalid/", "http://[2001:db8::1]/", "http://0.0.0.0/",
                          "ftp://127.0.0.1/", "file:///etc/hostname", "127.0.0.1/x", "gopher://127.0.0.1/",
                          "http://local host/", ""}) {
    TKTVHTTP C;
    UseProxy(C);
    EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), QString::fromUtf8(Url), true)) << Url;
    EXPECT_FALSE(C.HTTPMethod(QStringLiteral("POST"), QString::fromUtf8(Url), true)) << Url;
    // LastURL is set even for a request that is refused.
    EXPECT_EQ(C.LastURL(), QString::fromUtf8(Url));
    EXPECT_EQ(C.ResultCode(), 0);
  }
  EXPECT_EQ(ProxyRec.Count(), 0u);
  // Loopback forms pass (and reach the proxy, which answers for them).
  size_t Expected = 0;
  // The whole 127 range counts as loopback, as do localhost and ::1, and scheme and host may be in
  // upper case.
  for (const char* Url : {"http://127.0.0.1:9/a", "http://127.5.6.7:9/b", "http://localhost:9/c",
                          "http://LOCALHOST:9/d", "http://[::1]:9/e", "HTTP://127.0.0.1:9/f"}) {
    TKTVHTTP C;
    UseProxy(C);
    EXPECT_TRUE(C.HTTPMethod(QStringLiteral("GET"), QString::fromUtf8(Url), true))
        << Url << " " << C.LastErrorText().toStdString();
    // Raises the expected count with each URL, so every one has to reach the proxy exactly once.
    EXPECT_EQ(ProxyRec.Count(), ++Expected) << Url;
  }
}

TEST_F(HttpClient, SelfSignedCertificateIsRefused) {
  TSelfSigned Cert;
  ASSERT_TRUE(Cert.Key && Cert.Cert && !Cert.Pem.isEmpty());
  TLoopbackTlsServer Tls(Cert.Cert, Cert.Key);
  Tls.Server().Get("/s", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("secret", "text/plain");
  });
  ASSERT_TRUE(Tls.Start());
  // Uses the address and not localhost, because the certificate is matched against the host in the
  // URL.
  const QString Url = QStringLiteral("https://127.0.0.1:%1/s").arg(Tls.Port());

  TKTVHTTP C;
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), Url, true));
  // A failed TLS handshake leaves no trace of a response: no code and no text.
  EXPECT_EQ(C.ResultCode(), 0);
  EXPECT_EQ(C.Text(), QString());

  // The server itself works: trusting its certificate lets the request pass...
  TKTVHTTP T;
  T.SetCACertsForTest(Cert.Pem);
  EXPECT_TRUE(T.HTTPMethod(QStringLiteral("GET"), Url, true)) << T.LastErrorText().toStdString();
  EXPECT_EQ(T.Text(), QStringLiteral("secret"));
  // ...but only under the name the certificate was made for.
  TKTVHTTP H;
  H.SetCACertsForTest(Cert.Pem);
  // Same server, same port and a trusted certificate, so only the host name can be the reason for
  // the refusal.
  EXPECT_FALSE(H.HTTPMethod(QStringLiteral("GET"), QStringLiteral("https://localhost:%1/s").arg(Tls.Port()), true));
}

TEST_F(HttpClient, RedirectFromHttpsMayNotFallBackToPlainHttp) {
  Srv.Server().Get("/target", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("plain", "text/plain");
  });
  Start();
  TSelfSigned Cert;
  ASSERT_TRUE(Cert.Key && Cert.Cert);
  TLoopbackTlsServer Tls(Cert.Cert, Cert.Key);
  // Taken after Start, when the port is known, and copied into the handler.
  const std::string Plain = Srv.URL(QStringLiteral("/target")).toStdString();
  Tls.Server().Get("/down", [Plain](const httplib::Request&, httplib::Response& Res) { Res.set_redirect(Plain, 302); });
  Tls.Server().Get("/stay", [](const httplib::Request&, httplib::Response& Res) { Res.set_redirect("/end", 302); });
  Tls.Server().Get("/end", [](const httplib::Request&, httplib::Response& Res) { Res.set_content("tls", "text/plain"); });
  ASSERT_TRUE(Tls.Start());

  TKTVHTTP C;
  C.SetCACertsForTest(Cert.Pem);
  C.SetDoRedirect(true);
  // The target is on loopback, where a plain first request is allowed. Coming from https the
  // client still refuses it, and Rec shows that nothing was sent there.
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), QStringLiteral("https://127.0.0.1:%1/down").arg(Tls.Port()), true));
  EXPECT_EQ(Rec.Count(), 0u);
  // The relative target stays on https and is followed, which shows that it is not redirects in
  // general that fail here.
  EXPECT_TRUE(C.HTTPMethod(QStringLiteral("GET"), QStringLiteral("https://127.0.0.1:%1/stay").arg(Tls.Port()), true))
      << C.LastErrorText().toStdString();
  EXPECT_EQ(C.Text(), QStringLiteral("tls"));
}

TEST_F(HttpClient, FailedTransferKeepsThePreviousResponse) {
  Srv.Server().Get("/ok", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content("first", "application/octet-stream");
  });
  Start();
  TRefusingPort Closed;
  ASSERT_GT(Closed.Port(), 0);
  const QString Dead = QStringLiteral("http://127.0.0.1:%1/").arg(Closed.Port());
  TKTVHTTP C;
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/ok"), true));
  // Without DoClear a failed transfer changes only LastURL and the error text; code, text and
  // Document still belong to the last answer that arrived.
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), Dead, false));
  EXPECT_FALSE(C.LastErrorText().isEmpty());
  EXPECT_EQ(C.ResultCode(), 200);
  EXPECT_EQ(C.Text(), QStringLiteral("first"));
  EXPECT_EQ(C.Document()->Bytes(), QByteArray("first"));
  EXPECT_EQ(C.LastURL(), Dead);

  // With DoClear the old response is gone although no new one took its place.
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), Dead, true));
  EXPECT_EQ(C.ResultCode(), 0);
  EXPECT_EQ(C.ResultString(), QString());
  EXPECT_EQ(C.Text(), QString());
  EXPECT_EQ(C.Document()->Size(), 0);
}

TEST_F(HttpClient, GetTextDecodesUtf8AndWindows1252) {
  TKTVHTTP C;
  EXPECT_EQ(C.GetText(TKTVTextEncoding::UTF8, false), QString());
  EXPECT_EQ(C.GetText(TKTVTextEncoding::ANSI, false), QString());
  // The same bytes read differently by encoding: E2 82 AC C3 A4 are two characters in UTF-8 and
  // five in Windows-1252. The five values that Windows-1252 leaves undefined, such as 81, come out
  // as the control characters of the same number.
  const struct {
    QByteArray Bytes;
    TKTVTextEncoding Encoding;
    QString Text;
  } Cases[] = {
      {QByteArray("\x80\xE4"), TKTVTextEncoding::ANSI, QStringLiteral(u"€ä")},
      {QByteArray("\x8A\x9F\x99\x85\x96"), TKTVTextEncoding::ANSI, QStringLiteral(u"ŠŸ™…–")},
      {QByteArray("\x81\x8D\x8F\x90\x9D"), TKTVTextEncoding::ANSI, QStringLiteral(u"\u0081\u008D\u008F\u0090\u009D")},
      {QByteArray("A\xA0\xFF\xDF"), TKTVTextEncoding::ANSI, QStringLiteral(u"A\u00A0ÿß")},
      {QByteArray("\xE2\x82\xAC\xC3\xA4"), TKTVTextEncoding::UTF8, QStringLiteral(u"€ä")},
      {QByteArray("\xE2\x82\xAC\xC3\xA4"), TKTVTextEncoding::ANSI, QStringLiteral(u"â‚¬Ã¤")},
  };
  for (const auto& Case : Cases) {
    // Each row starts from an empty Document, so nothing of the previous bytes is decoded with it.
    C.Document()->Clear();
    C.Document()->Write(Case.Bytes);
    // The whole Document counts, whatever its position.
    EXPECT_EQ(C.GetText(Case.Encoding, true), Case.Text) << Case.Bytes.toHex().toStdString();
  }
}

TEST_F(HttpClient, ResponseTimeoutIsTimeWithoutData) {
  // Let the test hold the silent handler and release it later; Release is read and written only
  // under M.
  std::mutex M;
  std::condition_variable Cv;
  bool Release = false;
  Srv.Server().Get("/silent", [&](const httplib::Request&, httplib::Response& Res) {
    std::unique_lock<std::mutex> Lock(M);
    // Waits for Release and not just for a wake-up. The minute is an upper limit, so that the
    // server thread ends even if the test never releases it.
    Cv.wait_for(Lock, 60s, [&] { return Release; });
    Res.set_content("late", "text/plain");
  });
  Srv.Server().Get("/drip", [](const httplib::Request&, httplib::Response& Res) {
    // The library calls this again and again with the number of bytes sent so far. Each call adds
    // one letter, and at 16 it closes the body.
    Res.set_chunked_content_provider("application/octet-stream", [](size_t Offset, httplib::DataSink& Sink) {
      if (Offset >= 16) {
        Sink.done();
        return true;
      }
      // A byte every 250 ms: a gap far inside the 2 s without data, also
      // when a loaded machine wakes the thread late.
      std::this_thread::sleep_for(250ms);
      static const char Drip[] = "abcdefghijklmnop";
      Sink.write(&Drip[Offset], 1);
      return true;
    });
  });
  Start();

  TKTVHTTP C;
  // Shortens the 10 s default so that the test does not have to wait that long.
  C.SetResponseTimeoutForTest(2000);
  EXPECT_EQ(C.ResponseTimeoutMs(), 2000);
  QElapsedTimer Clock;
  Clock.start();
  EXPECT_FALSE(C.HTTPMethod(QStringLiteral("GET"), URL("/silent"), true));
  const qint64 Elapsed = Clock.elapsed();
  // The time-out is the subject: after the 2 s without data and well before
  // the peer's minute (the ceiling leaves room for a loaded machine).
  EXPECT_LT(Elapsed, 10000);
  // Somewhat under the 2000 ms set, which leaves room for how the time is measured.
  EXPECT_GE(Elapsed, 1500);
  {
    // Lets the waiting handler finish at once, so the server can shut down without sitting out the
    // minute.
    std::lock_guard<std::mutex> Lock(M);
    Release = true;
  }
  Cv.notify_all();

  TKTVHTTP D;
  D.SetResponseTimeoutForTest(2000);
  Clock.restart();
  EXPECT_TRUE(D.HTTPMethod(QStringLiteral("GET"), URL("/drip"), true)) << D.LastErrorText().toStdString();
  // Sixteen pauses of 250 ms make about 4 s, twice the time-out, yet no single gap comes near it.
  // A limit on the whole transfer would fail here.
  EXPECT_GE(Clock.elapsed(), 3000);  // longer in all than the time without data
  EXPECT_EQ(D.Document()->Bytes(), QByteArray("abcdefghijklmnop"));
}

TEST_F(HttpClient, ClientsWorkInParallelThreads) {
  // The answer repeats the number from the path, so a thread would notice a response meant for
  // another one.
  Srv.Server().Get(R"(/t(\d+))", [](const httplib::Request& Req, httplib::Response& Res) {
    Res.set_content(QByteArray("n").append(Req.matches[1].str().c_str()).toStdString(), "application/octet-stream");
  });
  Start();
  std::vector<std::thread> Threads;
  // Sized before the threads start. Each thread changes only its own element, which needs no lock
  // as long as the vector does not grow.
  std::vector<int> Good(6, 0);
  for (int T = 0; T < 6; ++T) {
    // T is captured by value because the loop goes on counting while the thread runs.
    Threads.emplace_back([&, T] {
      // Each thread has a client of its own, used for five requests in a row; only the server is
      // shared.
      TKTVHTTP C;
      for (int I = 0; I < 5; ++I) {
        const QString Url = Srv.URL(QStringLiteral("/t%1").arg(T));
        if (C.HTTPMethod(QStringLiteral("GET"), Url, true) &&
            C.Document()->Bytes() == QByteArray("n") + QByteArray::number(T))
          ++Good[T];
      }
    });
  }
  // The counts may be read only after all threads have ended.
  for (auto& Th : Threads) Th.join();
  for (int T = 0; T < 6; ++T) EXPECT_EQ(Good[T], 5) << T;
}

}  // namespace

namespace {

// The body and Content-Type of the last response as received: bytes that are
// no valid UTF-8 come back unchanged, and a response without a body gives none.
TEST_F(HttpClient, ResponseBytesAndContentTypeOfTheLastResponse) {
  QByteArray AllBytes;
  // Every byte value once, including zero and many that are no valid UTF-8 in this order.
  for (int I = 0; I < 256; ++I) AllBytes.append(char(I));
  Srv.Server().Get("/bytes", [&](const httplib::Request&, httplib::Response& Res) {
    // The length is passed along because the first byte is already a zero.
    Res.set_content(std::string(AllBytes.constData(), size_t(AllBytes.size())), "text/plain; charset=windows-1252");
  });
  Srv.Server().Get("/empty", [](const httplib::Request&, httplib::Response& Res) { Res.status = 204; });
  Start();
  TKTVHTTP C;
  EXPECT_EQ(C.ResponseBytes(), QByteArray());
  EXPECT_EQ(C.ResponseContentType(), QString());
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/bytes"), true)) << C.LastErrorText().toStdString();
  EXPECT_EQ(C.ResponseBytes(), AllBytes);
  EXPECT_EQ(C.ResponseContentType(), QStringLiteral("text/plain; charset=windows-1252"));
  // A second response on the same client, without body or type: both have to come back empty
  // instead of showing the values of /bytes.
  ASSERT_TRUE(C.HTTPMethod(QStringLiteral("GET"), URL("/empty"), true)) << C.LastErrorText().toStdString();
  EXPECT_EQ(C.ResultCode(), 204);
  EXPECT_EQ(C.ResponseBytes(), QByteArray());
  EXPECT_EQ(C.ResponseContentType(), QString());
}

}  // namespace
