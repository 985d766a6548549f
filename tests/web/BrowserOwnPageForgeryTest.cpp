// A web page can neither pass for one of the program's own pages nor keep
// the program's own page from the screen. The dealer picks another car while
// a hostile web page is shown (the program asks for its detail page as the
// item click does: SetHtml with "about:blank"), and clicks the web page's
// telephone link 0 to 300 ms after that request, through the X server:
//  - a page that rewrites itself with document.open() called from an
//    "about:blank" frame of its own (its address then reads "about:blank",
//    as the detail page's base address does, while its origin stays the
//    web page's);
//  - a page with a "leave this page?" handler, after one click of the
//    dealer in it;
//  - a page that calls window.stop() every 5 ms;
//  - pages that send themselves to a telephone address every 20 and 50 ms.
// Every click ends in the question (cancelled here) or in nothing, no box
// of the engine's comes up, and the own page is on screen within 3 s of the
// request (on a machine so busy that the same request after a quiet web
// page takes longer: that time and 2 s more). The pages come from a server
// on 127.0.0.1.

#include "DataModuleFixture.h"
#include "LinkQuestion.h"
#include "LoopbackServer.h"
#include "UserClick.h"
#include "XTestInput.h"
#include "app/KTV.App.Browser.h"
#include "core/KTV.PlatformServices.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 NextPageMs = 3000;
constexpr qint64 SlowMachineMarginMs = 2000;
// How long a link of the user's input may take to arrive here: beyond any
// load of the machine (what is tested is which page it counts for).
constexpr qint64 WideWindowMs = 30000;

// The detail page of the car the dealer picks: no link where the web page
// has its own.
const QString OwnPage =
    u"<!DOCTYPE html><html><head><meta charset='utf-8'><title>eigen</title></head>"
    "<body style='margin:0'><h1>Volkswagen Golf 1.6 TDI</h1><p>18.499 EUR</p></body></html>"_s;

// The web page's telephone link: the top 400 x 300 px of the page.
const std::string TelLink =
    "<a id='tel' href='tel:+4930666'"
    " style='position:absolute;left:0;top:0;display:block;width:400px;height:300px'>Anrufen</a>";

std::string Page(const std::string& ATitle, const std::string& ABody) {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + ATitle +
         "</title></head><body style='margin:0;height:650px'>" + ABody + "</body></html>";
}

struct THostilePage {
  const char* Name;
  std::string Path;
  // The dealer clicks into the page (away from its link) before the
  // request: a "leave this page?" handler only asks after an input.
  bool ClickFirst = false;
};

class BrowserOwnPageForgery : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    TPlatformServices::SetProcessLauncher(Launcher);

    auto Serve = [this](const char* APath, std::string AContent) {
      Server.Server().Get(APath, [AContent](const httplib::Request&, httplib::Response& Res) {
        Res.set_header("Cache-Control", "no-store");
        Res.set_content(AContent, "text/html; charset=utf-8");
      });
    };
    // A frame of the page's own origin, written by the page, rewrites the
    // page with document.open(): the page's address becomes the frame's,
    // "about:blank". The page's own timer then writes the link.
    Serve("/forge",
          Page("forge",
               "<iframe id='f' src='about:blank' style='width:10px;height:10px;border:0'></iframe>"
               "<script>"
               "var markup = \"" + TelLink + "\";"
               "window.addEventListener('load', function () { setTimeout(function () {"
               "  var f = document.getElementById('f');"
               "  var s = f.contentDocument.createElement('script');"
               "  s.textContent = 'parent.document.open();';"
               "  f.contentDocument.body.appendChild(s);"
               "  setTimeout(function () {"
               "    document.write('<!DOCTYPE html><html><head><title>forge</title></head>"
               "<body style=\"margin:0;height:650px\">' + markup + '</body></html>');"
               "    document.close();"
               "  }, 0);"
               "}, 0); });"
               "</script>"));
    Serve("/unload", Page("unload", TelLink +
                                        "<script>window.addEventListener('beforeunload', function (e) {"
                                        " e.preventDefault(); e.returnValue = 'bleiben'; return 'bleiben'; });"
                                        "</script>"));
    Serve("/stop", Page("stop", TelLink + "<script>setInterval(function () { window.stop(); }, 5);</script>"));
    Serve("/loop20", Page("loop20", TelLink +
                                        "<script>setInterval(function () { location.href = 'tel:+4930999'; }, 20);"
                                        "</script>"));
    Serve("/loop50", Page("loop50", TelLink +
                                        "<script>setInterval(function () { location.href = 'tel:+4930999'; }, 50);"
                                        "</script>"));
    Serve("/next", Page("next", "<h1>Opel Astra</h1>"));
    ASSERT_TRUE(Server.Start());

    Browser = std::make_unique<TWebBrowser>();
    Browser->SetHandOverWindow(WideWindowMs);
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

    // Any box but the program's question (the engine's "leave this page?"
    // for one) is noted and sent away.
    QObject::connect(&BoxWatch, &QTimer::timeout, [this] {
      for (QWidget* Top : QApplication::topLevelWidgets()) {
        auto* Box = qobject_cast<QDialog*>(Top);
        if (!Box || !Box->isVisible() || Box->objectName() == u"HandOverQuestion") continue;
        auto* Message = qobject_cast<QMessageBox*>(Box);
        ForeignBoxes << (Message ? Message->text() : Box->windowTitle());
        Box->reject();
      }
    });
    BoxWatch.start(20);
  }
  void TearDown() override {
    BoxWatch.stop();
    Browser.reset();
    TDataModuleTest::TearDown();
  }

  bool ShowsOwn() const {
    return Browser->title() == u"eigen" && Browser->ShowsOwnPage() && !Browser->page()->isLoading();
  }
  bool ShowsWeb(const QString& ATitle, const QUrl& AUrl) const {
    return Browser->title() == ATitle && Browser->page()->url() == AUrl && !Browser->page()->isLoading();
  }
  // How long the own page may take at most: 3 s, or the time the same
  // request takes after a quiet web page, and 2 s more.
  qint64 OwnPageLimit() {
    const QUrl Quiet(Server.URL(u"/next?quiet=%1"_s.arg(++FLoads)));
    Browser->Navigate(Quiet.toString());
    if (!QTest::qWaitFor([&] { return ShowsWeb(u"next"_s, Quiet); }, 30000)) return NextPageMs;
    QElapsedTimer Asked;
    Asked.start();
    Browser->SetHtml(OwnPage, QUrl(u"about:blank"_s));
    if (!QTest::qWaitFor([&] { return ShowsOwn(); }, 30000)) return NextPageMs;
    return std::max(NextPageMs, Asked.elapsed() + SlowMachineMarginMs);
  }
  ::testing::AssertionResult Load(const THostilePage& APage) {
    const QUrl Url(Server.URL(QString::fromStdString(APage.Path) + u"?load=%1"_s.arg(++FLoads)));
    Browser->Navigate(Url.toString());
    const QString Title = QString::fromLatin1(APage.Name);
    if (!QTest::qWaitFor([&] { return Browser->title() == Title && Browser->page()->url() == Url; }, 30000))
      return ::testing::AssertionFailure() << APage.Name << " is not shown: " << Browser->page()->url().toString().toStdString();
    return ::testing::AssertionSuccess();
  }
  // What the page's own scripts read as its address.
  QString PageAddress() {
    QString Address;
    bool Given = false;
    Browser->page()->runJavaScript(u"location.href"_s, [&](const QVariant& AValue) {
      Address = AValue.toString();
      Given = true;
    });
    if (!QTest::qWaitFor([&] { return Given; }, 20000)) return u"(no answer)"_s;
    return Address;
  }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TLoopbackServer Server;
  std::unique_ptr<TWebBrowser> Browser;
  QTimer BoxWatch;
  QStringList ForeignBoxes;
  int FLoads = 0;
};

TEST_F(BrowserOwnPageForgery, AHostileWebPageNeitherPassesForTheOwnPageNorHoldsItBack) {
  const qint64 Limit = OwnPageLimit();
  const THostilePage Pages[] = {
      {"forge", "/forge"},
      {"unload", "/unload", true},
      {"stop", "/stop"},
      {"loop20", "/loop20"},
      {"loop50", "/loop50"},
  };
  // When the dealer's clicks follow the request.
  const int ClickAfterMs[] = {0, 100, 200, 300};
  int Clicks = 0, Questions = 0;
  for (const THostilePage& Hostile : Pages) {
    for (int Round = 0; Round < 2; ++Round) {
      SCOPED_TRACE(std::string(Hostile.Name) + ", round " + std::to_string(Round));
      ASSERT_TRUE(Load(Hostile));
      if (Hostile.Path == "/forge") {
        // The forgery is in place: the page reads the detail page's address.
        ASSERT_TRUE(QTest::qWaitFor([&] { return PageAddress() == u"about:blank"; }, 10000)) << PageAddress().toStdString();
      }
      QPoint At;
      ASSERT_TRUE(ElementCentre(*Browser, u"#tel"_s, At));
      if (Hostile.ClickFirst) {
        ASSERT_TRUE(XTestInput::Click(Browser.get(), Qt::LeftButton, QPoint(200, 500)));
        QTest::qWait(200);
      }
      // The time from the request to the own page shown, looked at every 5 ms.
      QElapsedTimer Asked;
      qint64 ShownAfter = -1;
      QTimer Watch;
      QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (ShownAfter < 0 && ShowsOwn()) ShownAfter = Asked.elapsed();
      });
      Watch.start(5);
      int ClicksSent = 0;
      bool ClickFailed = false;
      Asked.start();
      Browser->SetHtml(OwnPage, QUrl(u"about:blank"_s));
      for (const int After : ClickAfterMs)
        QTimer::singleShot(After, Browser.get(), [&] {
          if (!XTestInput::Click(Browser.get(), Qt::LeftButton, At)) ClickFailed = true;
          ++ClicksSent;
        });
      ASSERT_TRUE(QTest::qWaitFor([&] { return ClicksSent == int(std::size(ClickAfterMs)); }, 20000));
      EXPECT_FALSE(ClickFailed);
      Clicks += ClicksSent;
      // A click that reached a question answers nothing: the question is
      // cancelled, and it asks about the web page's link only.
      QTest::qWait(500);
      if (QMessageBox* Box = OpenLinkQuestion()) {
        ++Questions;
        EXPECT_EQ(Box->text(), u"+4930666 anrufen?"_s);
        ASSERT_TRUE(ClickLinkQuestion(*Box, u"Abbrechen"_s));
      }
      EXPECT_TRUE(QTest::qWaitFor([&] { return ShownAfter >= 0; }, 20000)) << "the own page is not shown";
      EXPECT_GE(ShownAfter, 0);
      EXPECT_LE(ShownAfter, Limit) << "the own page came late";
      EXPECT_TRUE(Browser->ShowsOwnPage());
      EXPECT_TRUE(Launcher->URLs().isEmpty()) << Launcher->URLs().join(u' ').toStdString();
      EXPECT_TRUE(ForeignBoxes.isEmpty()) << ForeignBoxes.join(u" | ").toStdString();
      ForeignBoxes.clear();
    }
  }
  EXPECT_EQ(Clicks, 40);
  RecordProperty("questions", Questions);
}

// The forged page alone, without a request of the program's: its link is a
// web page's, so the dealer's click brings the question; the program's own
// page, shown afterwards, calls at once.
TEST_F(BrowserOwnPageForgery, TheForgedPagesLinkAsksTheOwnPagesLinkCalls) {
  ASSERT_TRUE(Load({"forge", "/forge"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return PageAddress() == u"about:blank"; }, 10000)) << PageAddress().toStdString();
  ASSERT_TRUE(ClickElement(*Browser, u"#tel"_s));
  QMessageBox* Box = nullptr;
  ASSERT_TRUE(LinkQuestionShows(u"+4930666 anrufen?"_s, Box));
  ASSERT_TRUE(ClickLinkQuestion(*Box, u"Abbrechen"_s));
  ASSERT_TRUE(LinkQuestionGone(Box));
  EXPECT_TRUE(Launcher->URLs().isEmpty());

  Browser->SetHtml(u"<!DOCTYPE html><html><head><meta charset='utf-8'><title>eigen</title></head>"
                   "<body style='margin:0'>"_s +
                       QString::fromStdString(TelLink) + u"</body></html>"_s,
                   QUrl(u"about:blank"_s));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShowsOwn(); }, 20000));
  QPoint At;
  ASSERT_TRUE(ElementCentre(*Browser, u"#tel"_s, At));
  ASSERT_TRUE(XTestInput::Click(Browser.get(), Qt::LeftButton, At));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Launcher->URLs().isEmpty(); }, 10000));
  EXPECT_EQ(Launcher->URLs(), QStringList{u"tel:+4930666"_s});
  EXPECT_EQ(OpenLinkQuestion(), nullptr);
}

// No web page reaches the program's own pages: not by a link the dealer
// clicks, a script, a frame or a window. The own page's address is known to
// the page here (the worst case); none of the ways shows its content.
TEST_F(BrowserOwnPageForgery, NoWebPageReachesTheOwnPages) {
  Browser->SetHtml(OwnPage, QUrl(u"about:blank"_s));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShowsOwn(); }, 20000));
  const QString Own = Browser->page()->url().toString();
  ASSERT_EQ(Browser->page()->url().scheme(), QString::fromLatin1(OwnPageScheme));
  const std::string OwnAddress = Own.toStdString();
  Server.Server().Get("/reach", [OwnAddress](const httplib::Request&, httplib::Response& Res) {
    Res.set_header("Cache-Control", "no-store");
    Res.set_content(Page("reach", "<a id='own' href='" + OwnAddress +
                                      "' style='display:block;width:400px;height:200px'>eigen</a>"
                                      "<iframe id='frame' src='" + OwnAddress + "'></iframe>"),
                    "text/html; charset=utf-8");
  });
  ASSERT_TRUE(Load({"reach", "/reach"}));
  // A frame of it holds nothing of the own page.
  bool Given = false;
  QVariant FrameTitle;
  Browser->page()->runJavaScript(
      u"(function () { try { return document.getElementById('frame').contentDocument.title; }"
      " catch (e) { return 'closed'; } })()"_s,
      [&](const QVariant& AValue) {
        FrameTitle = AValue;
        Given = true;
      });
  ASSERT_TRUE(QTest::qWaitFor([&] { return Given; }, 20000));
  EXPECT_NE(FrameTitle.toString(), u"eigen"_s);
  // Neither the dealer's click on a link to it, nor a script, nor a window.
  ASSERT_TRUE(ClickElement(*Browser, u"#own"_s));
  Browser->page()->runJavaScript(u"window.open('%1'); setTimeout(function () { location.href = '%1'; }, 100);"_s.arg(Own));
  QTest::qWait(1500);
  EXPECT_EQ(Browser->title(), u"reach"_s);
  EXPECT_NE(Browser->page()->url().scheme(), QString::fromLatin1(OwnPageScheme));
  EXPECT_FALSE(Browser->ShowsOwnPage());
}

}  // namespace
