// Geocoding against a stand-in service on 127.0.0.1: refused inputs, the
// request's query (coordinates with "." in any locale, the address and key
// as query values), the reply rules of the blocking and background calls,
// redirects, delivery on the main thread only while the context lives, and
// the data module's geocoder adapter with the postal-code reader.

#include "BlockedTime.h"
#include "FakeServiceServer.h"
#include "services/geo/KTV.API.Net.Geolocation.h"
#include "services/app/KTV.App.GeocodeReply.h"
#include "app/KTV.App.Geocoder.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Jobs.h"
#include "core/KTV.SysUtils.h"
#include "ServiceFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QThread>

#include <mutex>
#include <optional>

namespace {

using S = QString;

// The replies are registered under this path, and the coordinate test compares the start of the
// request target with it.
const QByteArray GeoPath = "/maps/api/geocode/json";

// The locality stands before the postal code, so a reader of the postal code must pass over a
// component first. AStatus and APostalCode are inserted unescaped and must not contain quotes.
QByteArray Reply(const char* AStatus, const char* APostalCode = "10115") {
  return QByteArray(R"({"results":[{"address_components":[{"long_name":"Berlin","types":["locality"]},)"
                    R"({"long_name":")") +
         APostalCode + R"(","types":["postal_code"]}],"formatted_address":"Invalidenstr. 1, Berlin",)"
                       R"("geometry":{"location":{"lat":52.5323,"lng":13.3846}}}],"status":")" +
         AStatus + "\"}";
}

// What one callback received, and whether it ran on the application object's thread.
struct TAnswer {
  bool Success = false;
  QString Text;
  bool OnMain = false;
};

class Geocoding : public TServiceFixture {
protected:
  // The jobs object is built on the fixture's inbox and handed over as a plain pointer; the
  // fixture keeps ownership. An empty origin ends the set-up before anything is pointed at the
  // server.
  void SetUp() override {
    TServiceFixture::SetUp();
    ASSERT_FALSE(Server.Origin().isEmpty());
    Point(Server.Origin());
    FJobs = std::make_unique<TServiceJobs>(Inbox());
    TKTVGoogleMapsGeolocation::SetJobs(FJobs.get());
  }
  // The class lets go of the jobs pointer before the jobs are destroyed, so it never holds a
  // dangling one. The format settings and service configuration outlast a test and are put back
  // here, and the base comes last because the jobs were built on its inbox.
  void TearDown() override {
    TKTVGoogleMapsGeolocation::SetJobs(nullptr);
    FJobs.reset();
    ResetDefaultFormatSettings();
    TServiceConfig::ResetToDefaults();
    TServiceFixture::TearDown();
  }
  static void Point(const QString& AOrigin) {
    TServiceConfig::Configure({{S("geocoding"), AOrigin}}, {{S("geocodingkey"), S("k-1")}});
  }
  // A callback that records its one answer.
  TKTVGoogleGeoResult Recorder() {
    // Answer keeps only the latest delivery; Calls is what reveals a second one. The callback
    // captures the fixture, so it must not run after the test object is gone.
    return [this](bool ASuccess, const QString& AText) {
      ++Calls;
      Answer = TAnswer{ASuccess, AText, QThread::currentThread() == QCoreApplication::instance()->thread()};
    };
  }
  // Needs both an answer and no running job, and gives false after 10 s. Calls must be 0
  // beforehand, or an earlier answer would satisfy the first half.
  bool WaitForAnswer() {
    return Inbox().WaitUntil([this] { return Calls > 0 && FJobs->RunningCount() == 0; }, 10000);
  }
  // For tests that expect no callback, where waiting for an answer would only run into the time
  // limit.
  bool WaitIdle() { return Inbox().WaitUntil([this] { return FJobs->RunningCount() == 0; }, 10000); }

  TFakeServiceServer Server;
  std::unique_ptr<TServiceJobs> FJobs;
  QObject Context;
  int Calls = 0;
  std::optional<TAnswer> Answer;
};

// Both sides of the length limit: six characters are refused, seven go out. "Köln ä" is six UTF-16
// units but eight UTF-8 bytes, so a count of bytes would let it through. For coordinates, one zero
// is enough to refuse the pair.
TEST_F(Geocoding, RefusedInputsSendNothing) {
  struct TCase {
    const char* Name;
    std::function<QString()> Sync;
    std::function<void(TKTVGoogleGeoResult, QObject*)> Async;
  };
  const std::vector<TCase> Cases = {
      {"six characters", [] { return TKTVGoogleMapsGeolocation::GetFromAddressSync(S("Berlin"), 0); },
       [](TKTVGoogleGeoResult C, QObject* O) { TKTVGoogleMapsGeolocation::GetFromAddress(S("Berlin"), 0, C, O); }},
      {"six UTF-16 units with umlauts", [] { return TKTVGoogleMapsGeolocation::GetFromAddressSync(S("Köln ä"), 0); },
       [](TKTVGoogleGeoResult C, QObject* O) { TKTVGoogleMapsGeolocation::GetFromAddress(S("Köln ä"), 0, C, O); }},
      {"latitude 0", [] { return TKTVGoogleMapsGeolocation::GetFromLatLonSync(0, 11.5755, 0); },
       [](TKTVGoogleGeoResult C, QObject* O) { TKTVGoogleMapsGeolocation::GetFromLatLon(0, 11.5755, 0, C, O); }},
      {"longitude 0", [] { return TKTVGoogleMapsGeolocation::GetFromLatLonSync(48.1374, 0, 0); },
       [](TKTVGoogleGeoResult C, QObject* O) { TKTVGoogleMapsGeolocation::GetFromLatLon(48.1374, 0, 0, C, O); }},
  };
  // A good reply stands ready, so an input that slipped through would show as a result and as a
  // counted request.
  Server.SetReply("GET", GeoPath, {200, "application/json", Reply("OK")});
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Calls = 0;
    Answer.reset();
    EXPECT_EQ(Case.Sync(), S());
    Case.Async(Recorder(), &Context);
    // Answered before the call returned, on the calling thread.
    ASSERT_EQ(Calls, 1);
    EXPECT_FALSE(Answer->Success);
    // "-1" marks a refused input, apart from "0" for no answer and the HTTP status for a server
    // error.
    EXPECT_EQ(Answer->Text, S("-1"));
    EXPECT_EQ(FJobs->RunningCount(), 0);
  }
  EXPECT_EQ(Server.RequestCount(), 0);
  // Seven characters go out.
  TKTVGoogleMapsGeolocation::GetFromAddressSync(S("Berlin1"), 0);
  EXPECT_EQ(Server.RequestCount(), 1);
}

// German settings write a decimal comma, which would turn the pair into "48,1374,11,5755" and make
// it unreadable as two numbers.
TEST_F(Geocoding, CoordinatesUsePointsInEveryLocale) {
  Server.SetReply("GET", GeoPath, {200, "application/json", Reply("OK")});
  for (const char* Locale : {"de-DE", "en-US"}) {
    SCOPED_TRACE(Locale);
    SetDefaultFormatSettings(TFormatSettings::Create(S(Locale)));
    // The server's count runs on over both locales, so each turn checks for one more request than
    // before.
    const int Before = Server.RequestCount();
    EXPECT_FALSE(TKTVGoogleMapsGeolocation::GetFromLatLonSync(48.1374, 11.5755, 0).isEmpty());
    ASSERT_EQ(Server.RequestCount(), Before + 1);
    const TFakeRequest Request = Server.Requests().back();
    EXPECT_TRUE(Request.Target.contains("latlng=48.1374,11.5755")) << Request.Target.constData();
    EXPECT_TRUE(Request.Target.startsWith(GeoPath + "?sensor=false&latlng=")) << Request.Target.constData();
    EXPECT_TRUE(Request.Target.endsWith("&key=k-1")) << Request.Target.constData();
  }
}

// "&", "#" and "+" in a typed address stay part of the address: a URL
// encoded only as a whole would split or cut the query there.
TEST_F(Geocoding, AddressAndKeyAreQueryValues) {
  Server.SetReply("GET", GeoPath, {200, "application/json", Reply("OK")});
  const QString Address = S("Hauptstraße 5, 10115 Berlin & Co #1+2");
  EXPECT_FALSE(TKTVGoogleMapsGeolocation::GetFromAddressSync(Address, 0).isEmpty());
  ASSERT_EQ(Server.RequestCount(), 1);
  const TFakeRequest Request = Server.Requests().front();
  // The encoding is checked on the raw target, before any decoding: "ß" becomes its two UTF-8
  // bytes %C3%9F, "&" %26, "#" %23 and "+" %2B, while the comma stays as it is.
  EXPECT_TRUE(
      Request.Target.contains("address=Hauptstra%C3%9Fe%205,%2010115%20Berlin%20%26%20Co%20%231%2B2&key=k-1"))
      << Request.Target.constData();
  QList<QByteArray> Names;
  for (const auto& Param : Request.Params) Names << Param.first;
  // An unencoded "&" in the address would add a fourth name here, and an unencoded "#" would cut
  // off the key.
  EXPECT_EQ(Names, (QList<QByteArray>{"address", "key", "sensor"}));
  EXPECT_EQ(S::fromUtf8(Request.Param("address")), Address);
  EXPECT_EQ(Request.Param("sensor"), "false");
  EXPECT_EQ(Request.Param("key"), "k-1");
  // A key with query characters arrives as it is set.
  TServiceConfig::Configure({{S("geocoding"), Server.Origin()}}, {{S("geocodingkey"), S("a&b=c+d")}});
  TKTVGoogleMapsGeolocation::GetFromAddressSync(Address, 0);
  ASSERT_EQ(Server.RequestCount(), 2);
  EXPECT_EQ(Server.Requests().back().Param("key"), "a&b=c+d");
  // Letters, digits, "-._~" and the comma pass unchanged; "ä" becomes %C3%A4 and a space %20, not
  // "+".
  EXPECT_EQ(GeoQueryValue(S("aZ09-._~,ä ")), S("aZ09-._~,%C3%A4%20"));
}

// The same rows through the class methods and through the data module's
// adapter: the answer of the blocking and of the background call.
TEST_F(Geocoding, ReplyRules) {
  struct TCase {
    const char* Name;
    int Status;
    QByteArray Body;
    bool Success;
    QString AsyncText;  // "<body>" for the reply itself
  };
  // Success needs HTTP 200, JSON and the status OK together. The HTML row contains the word OK and
  // the 500 row a complete good body, yet both fail.
  const std::vector<TCase> Cases = {
      {"ok", 200, Reply("OK"), true, S("<body>")},
      {"zero results", 200, Reply("ZERO_RESULTS"), false, S()},
      {"no JSON", 200, "<html>OK</html>", false, S()},
      {"server error", 500, Reply("OK"), false, S("500")},
  };
  // The adapter is bound to its context here, so its background calls take none.
  TGeocoderApp Adapter(Context);
  for (const TCase& Case : Cases) {
    for (const bool ThroughAdapter : {false, true}) {
      SCOPED_TRACE(std::string(Case.Name) + (ThroughAdapter ? " (adapter)" : ""));
      Server.SetReply("GET", GeoPath, {Case.Status, "application/json", Case.Body});
      const QString Expected = Case.AsyncText == S("<body>") ? S::fromUtf8(Case.Body) : Case.AsyncText;
      const QString Sync = ThroughAdapter ? Adapter.GetFromLatLonSync(52.5323, 13.3846, 0)
                                          : TKTVGoogleMapsGeolocation::GetFromLatLonSync(52.5323, 13.3846, 0);
      // The blocking call gives an empty string for each kind of failure; only the background call
      // passes on the 500.
      EXPECT_EQ(Sync, Case.Success ? S::fromUtf8(Case.Body) : S());
      // Cleared for each run, or the wait below would be satisfied by the answer of the run
      // before.
      Calls = 0;
      Answer.reset();
      if (ThroughAdapter) Adapter.GetFromLatLon(52.5323, 13.3846, 0, Recorder());
      else TKTVGoogleMapsGeolocation::GetFromLatLon(52.5323, 13.3846, 0, Recorder(), &Context);
      EXPECT_EQ(Calls, 0);  // later, not inside the call
      ASSERT_TRUE(WaitForAnswer());
      EXPECT_EQ(Calls, 1);
      EXPECT_EQ(Answer->Success, Case.Success);
      EXPECT_EQ(Answer->Text, Expected);
      EXPECT_TRUE(Answer->OnMain);
    }
  }
  // The address variant follows the same rules.
  Server.SetReply("GET", GeoPath, {500, "application/json", Reply("OK")});
  Calls = 0;
  TKTVGoogleMapsGeolocation::GetFromAddress(S("Hauptstraße 5, Berlin"), 0, Recorder(), &Context);
  ASSERT_TRUE(WaitForAnswer());
  EXPECT_EQ(Answer->Text, S("500"));
}

// Listening and closing again yields a local port that nothing listens on, so the connection fails
// without any reply. Both kinds of call run while the log is captured.
TEST_F(Geocoding, NoAnswerGivesZeroAndLeavesNoKeyInTheLog) {
  QTcpServer Closed;
  ASSERT_TRUE(Closed.listen(QHostAddress::LocalHost));
  const quint16 Port = Closed.serverPort();
  Closed.close();
  Point(S("http://127.0.0.1:%1").arg(Port));
  // A Qt message handler is a plain function and can't capture locals, so the list is reached
  // through statics. The lock is needed because the worker may log while the main thread does.
  static std::mutex Lock;
  static QStringList* Lines = nullptr;
  QStringList Captured;
  Lines = &Captured;
  QLoggingCategory::setFilterRules(S("varnok.*=true"));
  const QtMessageHandler Previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& AText) {
    std::lock_guard<std::mutex> Guard(Lock);
    if (Lines) Lines->append(AText);
  });
  EXPECT_EQ(TKTVGoogleMapsGeolocation::GetFromAddressSync(S("Hauptstraße 5, Berlin"), 0), S());
  TKTVGoogleMapsGeolocation::GetFromLatLon(48.1374, 11.5755, 0, Recorder(), &Context);
  // The outcome is kept and asserted only after the clean-up: an early return here would leave the
  // handler installed with a pointer to the dead Captured.
  const bool Answered = WaitForAnswer();
  qInstallMessageHandler(Previous);
  QLoggingCategory::setFilterRules(QString());
  {
    std::lock_guard<std::mutex> Guard(Lock);
    // A handler call still under way on another thread finds null under the lock and writes
    // nothing.
    Lines = nullptr;
  }
  ASSERT_TRUE(Answered);
  EXPECT_FALSE(Answer->Success);
  EXPECT_EQ(Answer->Text, S("0"));
  EXPECT_FALSE(Captured.isEmpty());  // the failure left a trace
  for (const QString& Line : Captured) EXPECT_FALSE(Line.contains(S("k-1"))) << Line.toStdString();
}

// Each call costs two requests, the first path and then "/moved", so the blocking and the
// background call make four together.
TEST_F(Geocoding, RedirectIsFollowed) {
  Server.SetReply("GET", GeoPath, {302, "text/plain", "moved"});
  Server.SetReplyHeaders("GET", GeoPath, {{"Location", "/moved"}});
  Server.SetReply("GET", "/moved", {200, "application/json", Reply("OK")});
  EXPECT_EQ(TKTVGoogleMapsGeolocation::GetFromLatLonSync(48.1374, 11.5755, 0), S::fromUtf8(Reply("OK")));
  TKTVGoogleMapsGeolocation::GetFromLatLon(48.1374, 11.5755, 0, Recorder(), &Context);
  ASSERT_TRUE(WaitForAnswer());
  EXPECT_TRUE(Answer->Success);
  EXPECT_EQ(Server.RequestCount(), 4);
}

TEST_F(Geocoding, GoneContextGetsNoCallback) {
  Server.SetReply("GET", GeoPath, {200, "application/json", Reply("OK"), 300});
  auto* Form = new QObject;
  TKTVGoogleMapsGeolocation::GetFromLatLon(48.1374, 11.5755, 0, Recorder(), Form);
  // The context is deleted only once the request has reached the server, so the job is already
  // under way when its receiver goes.
  ASSERT_TRUE(Server.WaitForRequests(1, 5000));
  delete Form;
  ASSERT_TRUE(WaitIdle());
  // Lets a delivery that is still queued run, so that the zero below does not merely mean it was
  // not yet processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(Calls, 0);
}

// The delay runs on the worker: the call returns at once and the answer
// comes after it.
TEST_F(Geocoding, DelayRunsOnTheWorker) {
  Server.SetReply("GET", GeoPath, {200, "application/json", Reply("OK")});
  constexpr int DelayMs = 1000;
  QElapsedTimer Timer;
  // Started before the call, so the elapsed time covers the whole delay: the call itself must
  // block for less than 500 ms, the answer must take at least 1000.
  Timer.start();
  const qint64 BlockedMs = BlockedMsDuring(
      [&] { TKTVGoogleMapsGeolocation::GetFromLatLon(48.1374, 11.5755, DelayMs, Recorder(), &Context); });
  // The call hands the work over and waits for nothing of that length (a
  // lock of the pool's for a moment at most).
  EXPECT_LT(BlockedMs, DelayMs / 2) << "the call waited";
  EXPECT_EQ(Calls, 0);
  ASSERT_TRUE(WaitForAnswer());
  EXPECT_GE(Timer.elapsed(), DelayMs);
  EXPECT_TRUE(Answer->Success);
}

TEST_F(Geocoding, AdapterReplyReadsAsPostalCode) {
  // 80331 differs from the helper's default 10115, so a match must come from this reply.
  Server.SetReply("GET", GeoPath, {200, "application/json", Reply("OK", "80331")});
  TGeocoderApp Adapter(Context);
  EXPECT_EQ(PostalCodeFromReply(Adapter.GetFromLatLonSync(48.1374, 11.5755, 0)), S("80331"));
  Adapter.GetFromLatLon(48.1374, 11.5755, 0, Recorder());
  ASSERT_TRUE(WaitForAnswer());
  EXPECT_EQ(PostalCodeFromReply(Answer->Text), S("80331"));
  // The adapter's deliveries stop with its context.
  Server.SetReply("GET", GeoPath, {200, "application/json", Reply("OK"), 300});
  Calls = 0;
  {
    // The adapter and its context both end with this block, right after the call; the recorder
    // belongs to the fixture and would still count a late delivery.
    QObject ShortLived;
    TGeocoderApp Gone(ShortLived);
    Gone.GetFromLatLon(48.1374, 11.5755, 0, Recorder());
  }
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Calls, 0);
}

}  // namespace
