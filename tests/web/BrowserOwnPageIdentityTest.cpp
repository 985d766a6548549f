// Whether a click counts as one on the program's own page is decided by the
// page the click really landed on, not by what the program asked for: a web
// page that keeps sending itself to a telephone address (every 20, 50 and
// 100 ms; the engine refuses each) stays on screen a moment after the
// program asked for its own page, and the dealer's clicks on that web page's
// telephone link then reach the question (or nothing), never the launcher
// without "Anrufen". Nor do that page's navigations hold the program's next
// page back: its own page, and a web page, are shown within 3 s of the
// request (the test server answers at once), or on a busy machine within
// twice what the same request takes from the same page without its timer,
// just before and just after. The clicks go through the X server; the pages
// come from a server on 127.0.0.1.

#include "DataModuleFixture.h"
#include "LinkQuestion.h"
#include "LoopbackServer.h"
#include "UserClick.h"
#include "XTestInput.h"
#include "app/KTV.App.Browser.h"
#include "core/KTV.PlatformServices.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long the program's next page may take, from the request to the page
// shown, while the page before keeps sending itself elsewhere: NextPageMs,
// or on a machine so busy that the same request made the same way from the
// same page without its timer takes more than half of that,
// SlowMachineFactor times what that took. The quiet request is made just
// before and just after each request from the loop page, and the dearer of
// the two counts: the load of the machine at that moment is in it. From
// the loop page and from the quiet one a request takes the same (the own
// page 0.1 to 0.3 s, a web page 0.8 to 3 s, on an idle machine and beside
// three busy loops per core alike); a page held back by the loop page
// comes after 15 s, or not at all.
constexpr qint64 NextPageMs = 3000;
constexpr qint64 SlowMachineFactor = 2;
// How long the next page is waited for: beyond any limit that can pass.
constexpr int NextPageWaitMs = 30000;
// How long a link of the user's input may take to arrive here: beyond any
// load of the machine.
constexpr qint64 WideWindowMs = 30000;

// The program's own page: no link where the web page has its own.
const QString OwnPage =
    u"<!DOCTYPE html><html><head><meta charset='utf-8'><title>eigen</title></head>"
    "<body style='margin:0'><h1>Volkswagen Golf 1.6 TDI</h1><p>18.499 EUR</p></body></html>"_s;

class BrowserOwnPageIdentity : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    TPlatformServices::SetProcessLauncher(Launcher);

    // /loop?ms=<n>: a page whose telephone link covers its top, and whose
    // timer sends it to another telephone address every n ms; with ms=0 the
    // same page without the timer.
    Server.Server().Get("/loop", [](const httplib::Request& Req, httplib::Response& Res) {
      const std::string Ms = std::to_string(std::stoi(Req.get_param_value("ms")));
      Res.set_header("Cache-Control", "no-store");
      Res.set_content("<!DOCTYPE html><html><head><meta charset='utf-8'><title>loop</title></head>"
                      "<body style='margin:0'>"
                      "<a id='tel' href='tel:+4930123'"
                      " style='position:absolute;left:0;top:0;display:block;width:400px;height:300px'>Anrufen</a>" +
                          (Ms == "0" ? std::string()
                                     : "<script>setInterval(function () { location.href = 'tel:+4930999'; }, " + Ms +
                                           ");</script>") +
                          "</body></html>",
                      "text/html; charset=utf-8");
    });
    Server.Server().Get("/next", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_header("Cache-Control", "no-store");
      Res.set_content("<!DOCTYPE html><html><head><meta charset='utf-8'><title>next</title></head>"
                      "<body><h1>Opel Astra</h1></body></html>",
                      "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Server.Start());

    Browser = std::make_unique<TWebBrowser>();
    SchemePage().SetHandOverWindow(WideWindowMs);
    Browser->resize(420, 700);
    Browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Browser.get()));
    // The X server is shared with the other tests, whose windows lie at its
    // left: the clicks go to the right of the screen.
    ASSERT_TRUE(XTestInput::Available());
    const QPoint Place(1120, 100);
    Browser->move(Place);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Browser->pos() == Place; }, 10000)) << "the window did not move";
    Browser->raise();
    Browser->activateWindow();
  }
  void TearDown() override {
    RecordProperty("times_ms", FTimes);
    Browser.reset();
    TDataModuleTest::TearDown();
  }

  TUrlSchemePage& SchemePage() { return *static_cast<TUrlSchemePage*>(Browser->page()); }

  // The browser shows the page titled ATitle (at AUrl; the program's own
  // page, asked for with the base address of the own pages, at an address
  // of their own scheme) and loads nothing more.
  bool Shows(const QString& ATitle, const QUrl& AUrl) const {
    const QUrl Shown = Browser->page()->url();
    const bool At = AUrl == OwnPagesBaseUrl() ? IsOwnPageAddress(Shown) : Shown == AUrl;
    return Browser->title() == ATitle && At && !Browser->page()->isLoading();
  }
  // The loop page of AMs (0: without its timer), shown.
  ::testing::AssertionResult LoadLoop(int AMs) {
    const QUrl Loop(Server.URL(u"/loop?ms=%1&load=%2"_s.arg(AMs).arg(++FLoads)));
    Browser->Navigate(Loop.toString());
    if (QTest::qWaitFor([&] { return Browser->title() == u"loop" && Browser->page()->url() == Loop; }, 30000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the loop page is not shown: " << Browser->page()->url().toString().toStdString();
  }
  // The loop page of AInterval (0: without its timer) is loaded, the
  // dealer's click on its telephone link is with the X server, and the
  // program asks for its own page; AMoreClicks more clicks follow, 300 ms
  // apart, and each click's question (CancelQuestion) is cancelled. AMs:
  // the time from the request to the own page shown, looked at every 5 ms.
  ::testing::AssertionResult OwnPageWithClicks(int AInterval, int AMoreClicks, int& AQuestions, qint64& AMs) {
    const QUrl Own = OwnPagesBaseUrl();
    if (auto Loaded = LoadLoop(AInterval); !Loaded) return Loaded;
    QPoint At;
    if (auto Found = ElementCentre(*Browser, u"#tel"_s, At); !Found) return Found;
    QElapsedTimer Asked;
    qint64 ShownAfter = -1;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
      if (ShownAfter < 0 && Shows(u"eigen"_s, Own)) ShownAfter = Asked.elapsed();
    });
    Watch.start(5);
    // The click is with the X server before the request: it reaches the
    // web page, which the engine still shows.
    if (auto Clicked = XTestInput::Click(Browser.get(), Qt::LeftButton, At); !Clicked) return Clicked;
    Asked.start();
    Browser->SetHtml(OwnPage, Own);
    if (auto Cancelled = CancelQuestion(AQuestions); !Cancelled) return Cancelled;
    for (int More = 0; More < AMoreClicks; ++More) {
      if (auto Clicked = XTestInput::Click(Browser.get(), Qt::LeftButton, At); !Clicked) return Clicked;
      if (auto Cancelled = CancelQuestion(AQuestions); !Cancelled) return Cancelled;
    }
    if (!QTest::qWaitFor([&] { return ShownAfter >= 0; }, NextPageWaitMs))
      return ::testing::AssertionFailure() << "the own page is not shown within " << NextPageWaitMs << " ms, asked for from "
                                           << (AInterval > 0 ? "the loop page" : "the page without its timer");
    AMs = ShownAfter;
    Note(AInterval > 0 ? "from the loop" : "quiet", AMs);
    return ::testing::AssertionSuccess();
  }
  // The time from the request AAsk to the page titled ATitle (at AUrl)
  // shown, made as from the loop page, from the same page without its
  // timer: what the request costs the machine as it is now.
  ::testing::AssertionResult QuietRequestMs(const std::function<void()>& AAsk, const QString& ATitle,
                                            const QUrl& AUrl, qint64& AMs) {
    if (auto Loaded = LoadLoop(0); !Loaded) return Loaded;
    QElapsedTimer Asked;
    Asked.start();
    AAsk();
    if (!QTest::qWaitFor([&] { return Shows(ATitle, AUrl); }, NextPageWaitMs))
      return ::testing::AssertionFailure() << ATitle.toStdString() << " is not shown within " << NextPageWaitMs
                                           << " ms, asked for from the page without its timer";
    AMs = Asked.elapsed();
    Note("quiet", AMs);
    return ::testing::AssertionSuccess();
  }
  // The most a request from the loop page may take, between requests from
  // the quiet page that took ABefore and AAfter.
  static qint64 NextPageLimit(qint64 ABefore, qint64 AAfter) {
    return std::max(NextPageMs, SlowMachineFactor * std::max(ABefore, AAfter));
  }
  // What the requests took, in their order, for the test's record.
  void Note(const char* AWhat, qint64 AMs) {
    if (!FTimes.empty()) FTimes += ", ";
    FTimes += AWhat;
    FTimes += ' ';
    FTimes += std::to_string(AMs);
  }
  // The question that a click brought, if any, answered "Abbrechen": it
  // asks about the web page's own link, nothing else.
  ::testing::AssertionResult CancelQuestion(int& AQuestions) {
    QTest::qWait(300);
    QMessageBox* Box = OpenLinkQuestion();
    if (!Box) return ::testing::AssertionSuccess();
    ++AQuestions;
    if (Box->text() != u"+4930123 anrufen?")
      return ::testing::AssertionFailure() << "the question asks \"" << Box->text().toStdString() << "\"";
    return ClickLinkQuestion(*Box, u"Abbrechen"_s);
  }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TLoopbackServer Server;
  std::unique_ptr<TWebBrowser> Browser;
  int FLoads = 0;
  std::string FTimes;
};

// Per interval: four times the loop page, the program's own page asked for
// with the dealer's click on the web page's telephone link on its way, and
// two more clicks 300 ms apart. Every click ends in the question, which the
// dealer cancels, or in nothing; the own page is shown within the limit of
// NextPageLimit of its request, beside the same request with the click on
// its way from the page without its timer.
// The dealer's click on the web page's link just after the request used to
// make the engine drop the own page's load without a word.
TEST_F(BrowserOwnPageIdentity, AWebPageStillOnScreenNeverPassesForTheProgramsOwnNorHoldsItsOwnPage) {
  int Questions = 0, QuietQuestions = 0;
  qint64 Before = 0;
  ASSERT_TRUE(OwnPageWithClicks(0, 0, QuietQuestions, Before));
  for (const int Interval : {20, 50, 100}) {
    SCOPED_TRACE("every " + std::to_string(Interval) + " ms");
    for (int Round = 0; Round < 4; ++Round) {
      SCOPED_TRACE("round " + std::to_string(Round));
      qint64 Took = 0;
      ASSERT_TRUE(OwnPageWithClicks(Interval, 2, Questions, Took));
      EXPECT_TRUE(Browser->ShowsOwnPage());
      EXPECT_TRUE(Launcher->URLs().isEmpty()) << Launcher->URLs().join(u' ').toStdString();
      qint64 After = 0;
      ASSERT_TRUE(OwnPageWithClicks(0, 0, QuietQuestions, After));
      EXPECT_LE(Took, NextPageLimit(Before, After))
          << "the own page came late; from the quiet page it took " << Before << " ms before and " << After
          << " ms after";
      Before = After;
    }
  }
  // Nothing went out: every click's question was cancelled.
  EXPECT_TRUE(Launcher->URLs().isEmpty()) << Launcher->URLs().join(u' ').toStdString();
  RecordProperty("questions", Questions);
}

// A web page the dealer asks for while the loop page is shown comes within
// the limit of NextPageLimit. The loop page's refused navigations, each
// reported to the program, used to keep the engine from it for 4 s at 20 ms
// and for more than 20 s when the engine went to them.
TEST_F(BrowserOwnPageIdentity, AWebPageAskedForMeanwhileIsShownWithinThreeSeconds) {
  const QUrl Next(Server.URL(u"/next"_s));
  const auto AskNext = [&] { Browser->Navigate(Next.toString()); };
  qint64 Before = 0;
  ASSERT_TRUE(QuietRequestMs(AskNext, u"next"_s, Next, Before));
  for (const int Interval : {20, 50, 100}) {
    SCOPED_TRACE("every " + std::to_string(Interval) + " ms");
    ASSERT_TRUE(LoadLoop(Interval));
    QElapsedTimer Asked;
    Asked.start();
    AskNext();
    const bool Shown = QTest::qWaitFor([&] { return Shows(u"next"_s, Next); }, NextPageWaitMs);
    const qint64 Took = Asked.elapsed();
    Note("from the loop", Took);
    EXPECT_TRUE(Shown) << "the web page is not shown within " << NextPageWaitMs << " ms";
    if (!Shown) continue;
    EXPECT_FALSE(Browser->ShowsOwnPage());
    qint64 After = 0;
    ASSERT_TRUE(QuietRequestMs(AskNext, u"next"_s, Next, After));
    EXPECT_LE(Took, NextPageLimit(Before, After))
        << "the web page came late; from the quiet page it took " << Before << " ms before and " << After
        << " ms after";
    Before = After;
  }
}

}  // namespace
