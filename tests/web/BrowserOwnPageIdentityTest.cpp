// Whether a click counts as one on the program's own page is decided by the
// page the click really landed on, not by what the program asked for: a web
// page that keeps sending itself to a telephone address (every 20, 50 and
// 100 ms; the engine refuses each) stays on screen a moment after the
// program asked for its own page, and the dealer's clicks on that web page's
// telephone link then reach the question (or nothing), never the launcher
// without "Anrufen". Nor do that page's navigations hold the program's next
// page back: its own page, and a web page, are shown within 3 s of the
// request (the test server answers at once). The clicks go through the X
// server; the pages come from a server on 127.0.0.1.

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

using namespace Qt::Literals::StringLiterals;

namespace {

// How long the program's next page may take, from the request to the page
// shown, while the page before keeps sending itself elsewhere: 3 s, or on a
// machine so busy that the same page after a quiet one takes longer, that
// time and 2 s more (a page held back by the one before waits 15 s and more).
constexpr qint64 NextPageMs = 3000;
constexpr qint64 SlowMachineMarginMs = 2000;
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
    // timer sends it to another telephone address every n ms.
    Server.Server().Get("/loop", [](const httplib::Request& Req, httplib::Response& Res) {
      Res.set_header("Cache-Control", "no-store");
      Res.set_content("<!DOCTYPE html><html><head><meta charset='utf-8'><title>loop</title></head>"
                      "<body style='margin:0'>"
                      "<a id='tel' href='tel:+4930123'"
                      " style='position:absolute;left:0;top:0;display:block;width:400px;height:300px'>Anrufen</a>"
                      "<script>setInterval(function () { location.href = 'tel:+4930999'; }, " +
                          Req.get_param_value("ms") + ");</script></body></html>",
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
  // How long the page titled ATitle takes, asked for after a quiet page, at
  // most: the limit of the same request after the loop page.
  qint64 NextPageLimit(const std::function<void()>& AAsk, const QString& ATitle, const QUrl& AUrl) {
    const QUrl Quiet(Server.URL(u"/next?quiet=%1"_s.arg(++FLoads)));
    Browser->Navigate(Quiet.toString());
    if (!QTest::qWaitFor([&] { return Shows(u"next"_s, Quiet); }, 30000)) return NextPageMs;
    QElapsedTimer Asked;
    Asked.start();
    AAsk();
    if (!QTest::qWaitFor([&] { return Shows(ATitle, AUrl); }, 30000)) return NextPageMs;
    return std::max(NextPageMs, Asked.elapsed() + SlowMachineMarginMs);
  }
  // The loop page of AMs, shown.
  ::testing::AssertionResult LoadLoop(int AMs) {
    const QUrl Loop(Server.URL(u"/loop?ms=%1&load=%2"_s.arg(AMs).arg(++FLoads)));
    Browser->Navigate(Loop.toString());
    if (QTest::qWaitFor([&] { return Browser->title() == u"loop" && Browser->page()->url() == Loop; }, 30000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the loop page is not shown: " << Browser->page()->url().toString().toStdString();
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
};

// Per interval: four times the loop page, the program's own page asked for
// with the dealer's click on the web page's telephone link on its way, and
// two more clicks 300 ms apart. Every click ends in the question, which the
// dealer cancels, or in nothing; the own page is shown within NextPageMs of
// its request.
// The dealer's click on the web page's link just after the request used to
// make the engine drop the own page's load without a word.
TEST_F(BrowserOwnPageIdentity, AWebPageStillOnScreenNeverPassesForTheProgramsOwnNorHoldsItsOwnPage) {
  const QUrl Own = OwnPagesBaseUrl();
  const qint64 Limit = NextPageLimit([&] { Browser->SetHtml(OwnPage, Own); }, u"eigen"_s, Own);
  int Clicks = 0, Questions = 0;
  for (const int Interval : {20, 50, 100}) {
    SCOPED_TRACE("every " + std::to_string(Interval) + " ms");
    for (int Round = 0; Round < 4; ++Round) {
      SCOPED_TRACE("round " + std::to_string(Round));
      ASSERT_TRUE(LoadLoop(Interval));
      QPoint At;
      ASSERT_TRUE(ElementCentre(*Browser, u"#tel"_s, At));
      // The time from the request to the own page shown, looked at every 5 ms.
      QElapsedTimer Asked;
      qint64 ShownAfter = -1;
      QTimer Watch;
      QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (ShownAfter < 0 && Shows(u"eigen"_s, Own)) ShownAfter = Asked.elapsed();
      });
      Watch.start(5);
      // The click is with the X server before the request: it reaches the
      // web page, which the engine still shows.
      ASSERT_TRUE(XTestInput::Click(Browser.get(), Qt::LeftButton, At));
      Asked.start();
      Browser->SetHtml(OwnPage, Own);
      ++Clicks;
      ASSERT_TRUE(CancelQuestion(Questions));
      for (int More = 0; More < 2; ++More) {
        ASSERT_TRUE(XTestInput::Click(Browser.get(), Qt::LeftButton, At));
        ++Clicks;
        ASSERT_TRUE(CancelQuestion(Questions));
      }
      EXPECT_TRUE(QTest::qWaitFor([&] { return ShownAfter >= 0; }, 20000)) << "the own page is not shown";
      EXPECT_GE(ShownAfter, 0);
      EXPECT_LE(ShownAfter, Limit) << "the own page came late";
      EXPECT_TRUE(Browser->ShowsOwnPage());
      EXPECT_TRUE(Launcher->URLs().isEmpty()) << Launcher->URLs().join(u' ').toStdString();
    }
  }
  EXPECT_EQ(Clicks, 36);
  // Nothing went out: every click's question was cancelled.
  EXPECT_TRUE(Launcher->URLs().isEmpty()) << Launcher->URLs().join(u' ').toStdString();
  RecordProperty("questions", Questions);
}

// A web page the dealer asks for while the loop page is shown comes within
// NextPageMs. The loop page's refused navigations, each reported to the
// program, used to keep the engine from it for 4 s at 20 ms and for more
// than 20 s when the engine went to them.
TEST_F(BrowserOwnPageIdentity, AWebPageAskedForMeanwhileIsShownWithinThreeSeconds) {
  const QUrl Next(Server.URL(u"/next"_s));
  const qint64 Limit = NextPageLimit([&] { Browser->Navigate(Next.toString()); }, u"next"_s, Next);
  for (const int Interval : {20, 50, 100}) {
    SCOPED_TRACE("every " + std::to_string(Interval) + " ms");
    ASSERT_TRUE(LoadLoop(Interval));
    QElapsedTimer Asked;
    Asked.start();
    Browser->Navigate(Next.toString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shows(u"next"_s, Next); }, 20000)) << "the web page is not shown";
    EXPECT_LE(Asked.elapsed(), Limit) << "the web page came late";
    EXPECT_FALSE(Browser->ShowsOwnPage());
  }
}

}  // namespace
