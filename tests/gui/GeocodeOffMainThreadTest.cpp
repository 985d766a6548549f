// The address search and the geocoding requests keep the window answering:
// the request and the reading of its reply run on the service jobs, a whole
// request is bounded by the geocoding time limit (a server that drips one
// byte a second is cut off), a reply nested too deep is refused where it was
// read, a search can be abandoned (the form is idle at once and a late
// answer goes nowhere), and a request the jobs refuse is answered at once.
// The slow and silent servers are a QTcpServer on 127.0.0.1 served by the
// test's own event loop: while the main thread waits for them, they stall.

#include "FakeServiceServer.h"
#include "services/geo/KTV.API.Net.Geolocation.h"
#include "app/KTV.App.Geocoder.h"
#include "gui/KTV.OSX.GUI.Forms.GetLocation.h"
#include "core/KTV.ServiceConfig.h"
#include "services/KTV.Services.Jobs.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <mutex>
#include <thread>
#include <optional>

namespace {

using S = QString;

const QByteArray GeoPath = "/maps/api/geocode/json";
const QString NotFoundText = S("Die eingegebene Adresse scheint nicht korrekt zu sein.");
const QString NoServiceText =
    S("Die Adresssuche antwortet zurzeit nicht. Bitte versuchen Sie es später noch einmal.");

const QByteArray TwoPlaces = R"({"results":[
  {"formatted_address":"Invalidenstraße 1, 10115 Berlin, Deutschland",
   "geometry":{"location":{"lat":52.5323,"lng":13.3846}}},
  {"formatted_address":"Invalidenstraße 1, 04435 Schkeuditz, Deutschland",
   "geometry":{"location":{"lat":51.3975,"lng":12.2211}}}],"status":"OK"})";

// An HTTP peer on 127.0.0.1 that answers every request with a complete
// reply of TwoPlaces, but one byte a second (Drip) or not at all (Silent),
// until FinishAll sends the rest at once.
class TSlowServer final : public QObject {
public:
  enum TMode { Drip, Silent };

  explicit TSlowServer(TMode AMode) : FMode(AMode) {
    FReply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
             QByteArray::number(TwoPlaces.size()) + "\r\nConnection: close\r\n\r\n" + TwoPlaces;
    FServer.listen(QHostAddress::LocalHost);
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* Socket = FServer.nextPendingConnection()) {
        FPeers.push_back({Socket, 0});
        ++FConnections;
      }
    });
    FTicker.setInterval(1000);
    connect(&FTicker, &QTimer::timeout, this, [this] {
      if (FMode != Drip) return;
      for (TPeer& Peer : FPeers)
        if (Peer.Sent < FReply.size() && Peer.Socket->state() == QAbstractSocket::ConnectedState) {
          Peer.Socket->write(FReply.mid(Peer.Sent, 1));
          ++Peer.Sent;
          ++FBytesSent;
        }
    });
    FTicker.start();
  }
  QString Origin() const { return S("http://127.0.0.1:%1").arg(FServer.serverPort()); }
  bool Listening() const { return FServer.isListening(); }
  int Connections() const { return FConnections; }
  int BytesSent() const { return FBytesSent; }
  void FinishAll() {
    for (TPeer& Peer : FPeers)
      if (Peer.Socket->state() == QAbstractSocket::ConnectedState) {
        Peer.Socket->write(FReply.mid(Peer.Sent));
        Peer.Sent = int(FReply.size());
        Peer.Socket->flush();
      }
  }

private:
  struct TPeer {
    QTcpSocket* Socket;
    int Sent;
  };
  TMode FMode;
  QByteArray FReply;
  QTcpServer FServer;
  QTimer FTicker;
  std::vector<TPeer> FPeers;
  int FConnections = 0;
  int FBytesSent = 0;
};

// Counts the turns of the main thread's event loop through a 10 ms timer.
class TTicks {
public:
  TTicks() {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { ++FCount; });
    FTimer.start();
    FClock.start();
  }
  int Count() const { return FCount; }
  double PerSecond() const { return FCount * 1000.0 / double(std::max<qint64>(1, FClock.elapsed())); }
  qint64 ElapsedMs() const { return FClock.elapsed(); }

private:
  QTimer FTimer;
  QElapsedTimer FClock;
  int FCount = 0;
};

class GeocodeOffMainThread : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    ASSERT_FALSE(Server.Origin().isEmpty());
    Point(Server.Origin());
    Server.SetReply("GET", GeoPath, {200, "application/json", TwoPlaces});
    TfrGetLocation::SetResultDelay(0);
  }
  void TearDown() override {
    delete Form.data();
    TKTVGoogleMapsGeolocation::SetReadObserver({});
    TKTVGoogleMapsGeolocation::SetTimeLimitMs(5000);
    if (FDM) TKTVGoogleMapsGeolocation::SetJobs(DM().ServiceJobs());
    TfrGetLocation::SetResultDelay(1000);
    TServiceConfig::ResetToDefaults();
    TMainWindowTest::TearDown();
  }
  static void Point(const QString& AOrigin) {
    TServiceConfig::Configure({{S("geocoding"), AOrigin}}, {{S("geocodingkey"), S("k-1")}});
  }
  TfrGetLocation& Open(bool AFromStart) {
    if (!FDM) Create();
    delete Form.data();
    Form = new TfrGetLocation;
    Form->Setup(nullptr, AFromStart);
    Form->open();
    QCoreApplication::processEvents();
    return *Form;
  }
  void StartSearch(const QString& AText = S("Invalidenstraße 1")) {
    Form->txtLocation()->setText(AText);
    Form->DoSearch();
  }
  bool JobsIdle() { return ServeEventsUntil([&] { return DM().ServiceJobs()->RunningCount() == 0; }, 20000); }
  QList<TShownDialog> ShownSince(int ASeen) { return Dialogs.Shown().mid(ASeen); }

  TFakeServiceServer Server;
  QPointer<TfrGetLocation> Form;
};

// The acceptance figure: while the search waits for a server that drips a
// byte a second, the window's event loop turns (a 10 ms timer fires at least
// 50 times a second, half its rate) until the time limit (5 s) ends the
// search with a message. The search from the start used to block the window
// until the server's silence timed out.
TEST_F(GeocodeOffMainThread, DrippingServerLeavesTheWindowTurning) {
  for (const bool FromStart : {true, false}) {
    SCOPED_TRACE(FromStart ? "from the start" : "from the settings");
    TSlowServer Slow(TSlowServer::Drip);
    ASSERT_TRUE(Slow.Listening());
    Point(Slow.Origin());
    Open(FromStart);
    const int Seen = Dialogs.Shown().size();
    Dialogs.QueueAnswer(TDialogButton::Ok);
    TTicks Ticks;
    StartSearch();
    EXPECT_TRUE(Form->Searching());
    EXPECT_FALSE(Form->aniMain()->isHidden());
    ASSERT_TRUE(ServeEventsUntil([&] { return !Form->Searching(); }, 30000));
    const double Rate = Ticks.PerSecond();
    EXPECT_GE(Rate, 50.0) << Ticks.Count() << " ticks in " << Ticks.ElapsedMs() << " ms";
    // The request was really under way, and slow.
    EXPECT_EQ(Slow.Connections(), 1);
    EXPECT_GE(Slow.BytesSent(), 1);
    ASSERT_TRUE(ServePostedSoFar());
    const QList<TShownDialog> Shown = ShownSince(Seen);
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(Shown[0].Kind, TDialogKind::Warning);
    EXPECT_EQ(Shown[0].Text, NoServiceText);
    EXPECT_EQ(Form->lvLocationResult()->topLevelItemCount(), 0);
    EXPECT_TRUE(Form->aniMain()->isHidden());
    ASSERT_TRUE(JobsIdle());
  }
}

// A silent and a dripping server both end in the time-limit error after the
// limit (300 ms here), well before either server would have given up; the
// old text callback reads it as "no answer" ("0").
TEST_F(GeocodeOffMainThread, TheTimeLimitBoundsTheWholeRequest) {
  Create();
  TKTVGoogleMapsGeolocation::SetTimeLimitMs(300);
  for (const TSlowServer::TMode Mode : {TSlowServer::Silent, TSlowServer::Drip}) {
    SCOPED_TRACE(Mode == TSlowServer::Silent ? "silent" : "dripping");
    TSlowServer Slow(Mode);
    ASSERT_TRUE(Slow.Listening());
    Point(Slow.Origin());
    QObject Context;
    std::optional<TGeoReply> Reply;
    TKTVGoogleMapsGeolocation::SearchAddress(
        S("Invalidenstraße 1"), [&](const TGeoReply& AReply) { Reply = AReply; }, &Context);
    std::optional<std::pair<bool, QString>> Text;
    TKTVGoogleMapsGeolocation::GetFromLatLon(
        52.5323, 13.3846, 0, [&](bool ASuccess, const QString& AText) { Text = {ASuccess, AText}; }, &Context);
    // The servers alone would keep the requests open for a minute.
    ASSERT_TRUE(ServeEventsUntil([&] { return Reply && Text; }, 8000));
    EXPECT_EQ(Reply->Outcome, TGeoOutcome::TimeLimit) << Reply->ErrorText().toStdString();
    EXPECT_FALSE(Reply->Ok());
    EXPECT_TRUE(Reply->Places.empty());
    EXPECT_EQ(Text->first, false);
    EXPECT_EQ(Text->second, S("0"));
    EXPECT_EQ(Slow.Connections(), 2);
    ASSERT_TRUE(JobsIdle());
  }
}

// The cancel button of the busy panel abandons the search at once: the form
// is idle and takes the next search; the answer that comes later (the server
// then sends its whole reply) is dropped. Closing or freeing the form while
// it searches drops the answer as well.
TEST_F(GeocodeOffMainThread, AbandonedSearchLeavesTheFormUsable) {
  struct TCase {
    const char* Name;
    std::function<void(QPointer<TfrGetLocation>&)> Leave;
    bool Stays;  // the form is still open afterwards
  };
  const std::vector<TCase> Cases = {
      {"cancel button",
       [](QPointer<TfrGetLocation>& F) {
         auto* Cancel = F->findChild<QPushButton*>(S("pcmdCancelSearch"));
         ASSERT_NE(Cancel, nullptr);
         EXPECT_TRUE(Cancel->isVisible());
         EXPECT_EQ(Cancel->text(), S("Abbrechen"));
         Cancel->click();
       },
       true},
      {"form closed", [](QPointer<TfrGetLocation>& F) { F->pcmdAbort()->click(); }, true},
      {"form freed", [](QPointer<TfrGetLocation>& F) { delete F.data(); }, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TKTVGoogleMapsGeolocation::SetTimeLimitMs(60000);
    TSlowServer Slow(TSlowServer::Drip);
    ASSERT_TRUE(Slow.Listening());
    Point(Slow.Origin());
    Open(true);
    const int Seen = Dialogs.Shown().size();
    StartSearch();
    ASSERT_TRUE(Form->Searching());
    auto* Text = Form->findChild<QLabel*>(S("lblSearching"));
    ASSERT_NE(Text, nullptr);
    EXPECT_TRUE(Text->isVisible());
    EXPECT_EQ(Text->text(), S("Suche läuft …"));
    ASSERT_TRUE(ServeEventsUntil([&] { return Slow.BytesSent() >= 1; }, 20000));
    if (&Case == &Cases.front()) {
      Form->move(0, 0);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.data()));
      TScreenshot::Save(*Form, S("searching"));
    }
    Case.Leave(Form);
    if (HasFatalFailure()) return;
    if (Form) {
      EXPECT_FALSE(Form->Searching());
      EXPECT_TRUE(Form->aniMain()->isHidden());
      EXPECT_TRUE(Form->txtLocation()->isEnabled());
    }
    // The whole reply now: the job ends, its answer goes nowhere.
    Slow.FinishAll();
    ASSERT_TRUE(JobsIdle());
    ASSERT_TRUE(ServePostedSoFar());
    EXPECT_TRUE(ShownSince(Seen).isEmpty());
    if (!Case.Stays) {
      EXPECT_TRUE(Form.isNull());
      continue;
    }
    ASSERT_FALSE(Form.isNull());
    EXPECT_EQ(Form->lvLocationResult()->topLevelItemCount(), 0);
    EXPECT_FALSE(Form->Searching());
    if (Form->isVisible()) {
      // Usable: the next search fills the tree.
      Point(Server.Origin());
      StartSearch();
      ASSERT_TRUE(ServeEventsUntil([&] { return !Form->Searching(); }, 20000));
      EXPECT_EQ(Form->lvLocationResult()->topLevelItemCount(), 2);
      EXPECT_TRUE(ShownSince(Seen).isEmpty());
    }
  }
}

// A reply nested 100,000 levels deep is refused by the thread that read it,
// a service job, never the main thread, with an error that says why; the
// form tells the dealer the address was not found and is idle again.
TEST_F(GeocodeOffMainThread, DeepReplyIsRefusedOnTheWorker) {
  const int Depth = 100000;
  const QByteArray Deep = "{\"results\":" + QByteArray(Depth, '[') + QByteArray(Depth, ']') + ",\"status\":\"OK\"}";
  Server.SetReply("GET", GeoPath, {200, "application/json", Deep});
  struct TRead {
    bool OnMain;
    TGeoOutcome Outcome;
    QString Error;
  };
  std::mutex Lock;
  std::vector<TRead> Reads;
  TKTVGoogleMapsGeolocation::SetReadObserver([&](const TGeoReply& AReply) {
    std::lock_guard<std::mutex> Guard(Lock);
    Reads.push_back({QThread::currentThread() == QCoreApplication::instance()->thread(), AReply.Outcome,
                     AReply.ErrorText()});
  });
  for (const bool FromStart : {true, false}) {
    SCOPED_TRACE(FromStart ? "from the start" : "from the settings");
    Open(FromStart);
    const int Seen = Dialogs.Shown().size();
    Dialogs.QueueAnswer(TDialogButton::Ok);
    StartSearch();
    ASSERT_TRUE(ServeEventsUntil([&] { return !Form->Searching(); }, 20000));
    ASSERT_TRUE(ServePostedSoFar());
    {
      std::lock_guard<std::mutex> Guard(Lock);
      ASSERT_EQ(Reads.size(), 1u);
      EXPECT_FALSE(Reads[0].OnMain);
      EXPECT_EQ(Reads[0].Outcome, TGeoOutcome::TooDeep);
      EXPECT_TRUE(Reads[0].Error.contains(S("nests deeper than 64 levels"))) << Reads[0].Error.toStdString();
      Reads.clear();
    }
    const QList<TShownDialog> Shown = ShownSince(Seen);
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(Shown[0].Text, NotFoundText);
    EXPECT_EQ(Form->lvLocationResult()->topLevelItemCount(), 0);
    ASSERT_TRUE(JobsIdle());
  }
  // At the limit the reply still reads (a result nested 64 levels deep).
  const QByteArray AtLimit = R"({"results":[{"formatted_address":"Invalidenstraße 1","x":)" + QByteArray(61, '[') +
                             QByteArray(61, ']') + R"(,"geometry":{"location":{"lat":52.5,"lng":13.4}}}],"status":"OK"})";
  const TGeoReply Reply = ReadGeoReply(200, AtLimit);
  EXPECT_EQ(Reply.Outcome, TGeoOutcome::Ok);
  ASSERT_EQ(Reply.Places.size(), 1u);
  EXPECT_EQ(Reply.Places[0].Address, S("Invalidenstraße 1"));
  EXPECT_EQ(ReadGeoReply(200, "{\"results\":[{\"x\":" + QByteArray(62, '[') + QByteArray(62, ']') + "}]}").Outcome,
            TGeoOutcome::TooDeep);
}

// The position dialogs get the postal code of a reverse lookup read on the
// job that made the request (once; the main thread parses nothing), through
// both calls of the data module's geocoder; a reply nested too deep is
// refused there as a failure.
TEST_F(GeocodeOffMainThread, PostalCodeIsReadOnTheWorker) {
  Create();
  const QByteArray WithCode = R"({"results":[{"address_components":[{"long_name":"10115","types":["postal_code"]}]}],)"
                              R"("status":"OK"})";
  const QByteArray Deep = "{\"results\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + ",\"status\":\"OK\"}";
  std::mutex Lock;
  std::vector<std::pair<bool, TGeoOutcome>> Reads;  // on the main thread, outcome
  TKTVGoogleMapsGeolocation::SetReadObserver([&](const TGeoReply& AReply) {
    std::lock_guard<std::mutex> Guard(Lock);
    Reads.push_back({QThread::currentThread() == QCoreApplication::instance()->thread(), AReply.Outcome});
  });
  QObject Context;
  TGeocoderApp Geocoder(Context);
  struct TCase {
    const char* Name;
    QByteArray Body;
    bool Ok;
    QString PostalCode;
    TGeoOutcome Outcome;
  };
  const std::vector<TCase> Cases = {
      {"postal code", WithCode, true, S("10115"), TGeoOutcome::Ok},
      {"nested too deep", Deep, false, S(), TGeoOutcome::TooDeep},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Server.SetReply("GET", GeoPath, {200, "application/json", Case.Body});
    std::optional<std::pair<bool, QString>> Async;
    Geocoder.GetPostalCode(52.53, 13.38, [&](bool AOk, const QString& ACode) { Async = {AOk, ACode}; });
    ASSERT_TRUE(ServeEventsUntil([&] { return Async.has_value(); }, 20000));
    EXPECT_EQ(Async->first, Case.Ok);
    EXPECT_EQ(Async->second, Case.PostalCode);
    std::pair<bool, QString> Sync;
    std::thread Worker([&] { Sync = Geocoder.GetPostalCodeSync(52.53, 13.38); });
    Worker.join();
    EXPECT_EQ(Sync.first, Case.Ok);
    EXPECT_EQ(Sync.second, Case.PostalCode);
    std::lock_guard<std::mutex> Guard(Lock);
    ASSERT_EQ(Reads.size(), 2u);
    for (const auto& Read : Reads) {
      EXPECT_FALSE(Read.first);
      EXPECT_EQ(Read.second, Case.Outcome);
    }
    Reads.clear();
  }
  ASSERT_TRUE(JobsIdle());
}

// Jobs that take no more work (shut down) answer the search at once: the
// form leaves its busy state and says the search is not possible; the text
// callback gets "0". Nothing went out.
TEST_F(GeocodeOffMainThread, RefusedJobAnswersAtOnce) {
  Create();
  TServiceJobs Closed(*DM().Inbox());
  Closed.Close();
  TKTVGoogleMapsGeolocation::SetJobs(&Closed);
  for (const bool FromStart : {true, false}) {
    SCOPED_TRACE(FromStart ? "from the start" : "from the settings");
    Open(FromStart);
    const int Seen = Dialogs.Shown().size();
    Dialogs.QueueAnswer(TDialogButton::Ok);
    StartSearch();
    EXPECT_FALSE(Form->Searching());
    EXPECT_TRUE(Form->aniMain()->isHidden());
    ASSERT_TRUE(ServePostedSoFar());
    const QList<TShownDialog> Shown = ShownSince(Seen);
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(Shown[0].Kind, TDialogKind::Warning);
    EXPECT_EQ(Shown[0].Text, NoServiceText);
  }
  QObject Context;
  std::optional<std::pair<bool, QString>> Text;
  TKTVGoogleMapsGeolocation::GetFromLatLon(
      52.5323, 13.3846, 0, [&](bool ASuccess, const QString& AText) { Text = {ASuccess, AText}; }, &Context);
  ASSERT_TRUE(Text.has_value());
  EXPECT_FALSE(Text->first);
  EXPECT_EQ(Text->second, S("0"));
  EXPECT_EQ(Server.RequestCount(), 0);
  EXPECT_EQ(Closed.RunningCount(), 0);
}

}  // namespace
