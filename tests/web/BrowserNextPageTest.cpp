// The dealer's next page goes out at once, whatever the browser still loads:
// the program's own detail page whose picture the marketplace holds back, a
// slow web page, a web page the dealer went to from the detail page, and
// navigations for which the engine reports no load of their own (a
// "#fragment" of the page shown, an answer without content, a download) all
// give way to the next page without the browser's guard for a load that
// never ends. The browser's record of the program's own page follows the
// engine: a link or Back taken from the detail page while it loads leaves
// it, and the dealer's idle pause then pauses the web page shown. A news
// service that answers without content ends on the overview's own page.
// Pages come from a server on 127.0.0.1 that holds back what a case asks it
// to hold; the dealer's click goes through the X server.

#include "DataModuleFixture.h"
#include "LoopbackServer.h"
#include "UserClick.h"
#include "WarningCapture.h"
#include "XTestInput.h"
#include "app/KTV.App.Browser.h"
#include "app/KTV.App.OverviewPage.h"
#include "app/KTV.App.SystemWatch.h"
#include "components/base/KTV.Defines.Data.Helper.Detail.h"
#include "core/KTV.Defines.Data.Helper.h"
#include "core/KTV.Paths.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.ServiceConfig.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

// The line the browser writes when its guard lets a load go out because the
// engine never reported the end of the load before.
const QString GuardLine = u"no end of the load before reported within"_s;
// How long the server holds back what it holds: far beyond the guard, so
// that a page shown while it holds came neither from its answer nor from
// the guard.
constexpr int HoldMs = 30000;
// How long a page shown from 127.0.0.1 may take on a loaded machine; below
// HoldMs, so that a page that had to wait for the held answer is not shown
// by then.
constexpr int ShowMs = 25000;

// A one-pixel picture.
const QByteArray Png = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

class BrowserNextPage : public TDataModuleTest {
protected:
  void SetUp() override {
    const QString Shipped = GetResourcesDirPath(u"templates"_s);
    TDataModuleTest::SetUp();
    for (const char* Name : {"0.html", "pause.html", "pause_dark.html", "blank_dark.html", "news_unavailable.html"}) {
      QFile File(Shipped + QLatin1String(Name));
      ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Name;
      WriteTestFile(ResourcesDir() + u"/templates/"_s + QLatin1String(Name), File.readAll());
    }
    TPlatformServices::SetProcessLauncher(Launcher);

    // The ad's picture, held back while Hold is on ("?free": never).
    Server.Server().Get("/pic.png", [this](const httplib::Request& Req, httplib::Response& Res) {
      if (!Req.has_param("free")) HoldIfAsked();
      Res.set_header("Cache-Control", "no-store");
      Res.set_content(Png.constData(), size_t(Png.size()), "image/png");
    });
    // /page/<name>: a page titled <name> with a link onwards, which the
    // server holds back while Hold is on and <name> starts with "slow".
    Server.Server().Get(R"(/page/(\w+))", [this](const httplib::Request& Req, httplib::Response& Res) {
      const std::string Name = Req.matches[1];
      if (Name.rfind("slow", 0) == 0) HoldIfAsked();
      Count(Req.path);
      Res.set_header("Cache-Control", "no-store");
      Res.set_content(PageText(Name, std::string()), "text/html; charset=utf-8");
    });
    // /pictured/<name>: a web page with the ad's picture.
    Server.Server().Get(R"(/pictured/(\w+))", [this](const httplib::Request& Req, httplib::Response& Res) {
      Count(Req.path);
      Res.set_header("Cache-Control", "no-store");
      Res.set_content(PageText(Req.matches[1], "<img src='/pic.png' width='100' height='100'>"),
                      "text/html; charset=utf-8");
    });
    // A long page with a part further down.
    Server.Server().Get("/long", [this](const httplib::Request& Req, httplib::Response& Res) {
      Count(Req.path);
      Res.set_content(PageText("long", "<div style='height:3000px'></div><h2 id='part2'>Teil 2</h2>"),
                      "text/html; charset=utf-8");
    });
    // An answer without content, and a download.
    Server.Server().Get("/nocontent", [this](const httplib::Request& Req, httplib::Response& Res) {
      Count(Req.path);
      Res.status = 204;
    });
    Server.Server().Get("/download", [this](const httplib::Request& Req, httplib::Response& Res) {
      Count(Req.path);
      Res.set_header("Content-Disposition", "attachment; filename=\"fahrzeug.bin\"");
      Res.set_content(std::string(2048, 'x'), "application/octet-stream");
    });
    // The news service: its messages page answers as NewsAnswer says.
    Server.Server().Get("/messages/", [this](const httplib::Request& Req, httplib::Response& Res) {
      Count(Req.path);
      if (News() == u"nocontent") {
        Res.status = 204;
      } else {
        Res.set_header("Content-Disposition", "attachment; filename=\"news.bin\"");
        Res.set_content(std::string(2048, 'x'), "application/octet-stream");
      }
    });
    ASSERT_TRUE(Server.Start());

    Browser = std::make_unique<TWebBrowser>();
    Browser->resize(420, 700);
    Browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Browser.get()));
  }
  void TearDown() override {
    ReleaseHeld();
    Browser.reset();
    TServiceConfig::ResetToDefaults();
    TDataModuleTest::TearDown();
  }

  static std::string PageText(const std::string& AName, const std::string& ABody) {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + AName + "</title></head><body>" +
           "<h1>" + AName + "</h1><p><a id='onward' href='/page/onward'>Weiter</a></p>" + ABody + "</body></html>";
  }

  // Called on the server's thread: holds the answer back while Hold is on,
  // until the test lets it go or HoldMs passed.
  void HoldIfAsked() {
    std::unique_lock<std::mutex> Guard(Lock);
    if (!Hold) return;
    ++Held;
    const int Generation = FGeneration;
    Changed.notify_all();
    Changed.wait_for(Guard, std::chrono::milliseconds(HoldMs), [&] { return FGeneration != Generation; });
    --Held;
    Changed.notify_all();
  }
  void Count(const std::string& APath) {
    std::lock_guard<std::mutex> Guard(Lock);
    ++Hits[QString::fromStdString(APath)];
  }
  int HitsOf(const QString& APath) {
    std::lock_guard<std::mutex> Guard(Lock);
    return Hits.value(APath);
  }
  int HeldNow() {
    std::lock_guard<std::mutex> Guard(Lock);
    return Held;
  }
  QString News() {
    std::lock_guard<std::mutex> Guard(Lock);
    return NewsAnswer;
  }
  void SetNews(const QString& AAnswer) {
    std::lock_guard<std::mutex> Guard(Lock);
    NewsAnswer = AAnswer;
  }
  void SetHold(bool AHold) {
    std::lock_guard<std::mutex> Guard(Lock);
    Hold = AHold;
  }
  // Lets everything held go, and holds nothing more.
  void ReleaseHeld() {
    std::unique_lock<std::mutex> Guard(Lock);
    Hold = false;
    ++FGeneration;
    Changed.notify_all();
    Changed.wait_for(Guard, std::chrono::seconds(10), [&] { return Held == 0; });
  }
  // Waits until the server holds an answer back.
  ::testing::AssertionResult ServerHolds() {
    if (QTest::qWaitFor([&] { return HeldNow() > 0; }, 20000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the server was not asked for what it holds";
  }

  // The detail page of the car ALabel on the marketplace page AAd, whose
  // picture the server holds while Hold is on (unless AFreePicture).
  QString DetailPage(const QString& AAd, const QString& ALabel = u"Volkswagen Golf 1.6 TDI"_s,
                     bool AFreePicture = false) const {
    std::unique_ptr<TDataEntry> E = NewDataEntry(sePKW);
    E->Marketplace = mpMobile;
    E->SetURL(AAd);
    E->PicURL = Server.URL(AFreePicture ? u"/pic.png?free=1"_s : u"/pic.png"_s);
    E->Costs = 18499;
    if (auto* Car = dynamic_cast<TKFZDataEntry*>(E.get())) Car->CarLabel = ALabel;
    return RenderDataEntryHTML(*E, false, false);
  }
  // The browser shows the page titled ATitle and loads nothing more.
  bool Shows(const QString& ATitle) const { return Browser->title() == ATitle && !Browser->page()->isLoading(); }
  ::testing::AssertionResult WaitShown(const QString& ATitle, int AMs = ShowMs) {
    if (QTest::qWaitFor([&] { return Shows(ATitle); }, AMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not shown within " << AMs << " ms: \"" << ATitle.toStdString()
                                         << "\"; shown: \"" << Browser->title().toStdString() << "\" at "
                                         << Browser->url().toString().toStdString()
                                         << (Browser->page()->isLoading() ? " (loading)" : "");
  }
  QString PageText() {
    bool Answered = false;
    QString Text;
    Browser->page()->toPlainText([&](const QString& AText) {
      Text = AText;
      Answered = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return Answered; }, 20000)) << "no page text";
    return Text.trimmed();
  }
  QVariant Js(const QString& AScript) {
    bool Answered = false;
    QVariant Result;
    Browser->page()->runJavaScript(AScript, [&](const QVariant& AValue) {
      Result = AValue;
      Answered = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return Answered; }, 20000)) << "no answer to " << AScript.toStdString();
    return Result;
  }
  // AAskNext asks for the next page while the browser is busy: its page,
  // titled ANext, is shown without the guard's help (and, with AWhileHeld,
  // while the server still holds back what it holds).
  void ExpectNextPageAtOnce(const std::function<void()>& AAskNext, const QString& ANext, bool AWhileHeld) {
    TWarningCapture Warnings;
    AAskNext();
    EXPECT_TRUE(WaitShown(ANext));
    if (AWhileHeld) {
      EXPECT_GT(HeldNow(), 0) << "the page came only after the held answer";
    }
    EXPECT_FALSE(Warnings.Taken().join(u'\n').contains(GuardLine)) << Warnings.Taken().join(u'\n').toStdString();
  }
  // The window at the right of the shared X server's screen, where no other
  // test's window lies, for the clicks through the X server.
  ::testing::AssertionResult PlaceForClicks() {
    if (::testing::AssertionResult Available = XTestInput::Available(); !Available) return Available;
    const QPoint Place(1120, 100);
    Browser->move(Place);
    if (!QTest::qWaitFor([&] { return Browser->pos() == Place; }, 10000))
      return ::testing::AssertionFailure() << "the window did not move";
    Browser->raise();
    Browser->activateWindow();
    return ::testing::AssertionSuccess();
  }
  // A click through the X server at the middle of ASelector.
  ::testing::AssertionResult XClick(const QString& ASelector) {
    QPoint At;
    if (::testing::AssertionResult Found = ElementCentre(*Browser, ASelector, At); !Found) return Found;
    return XTestInput::Click(Browser.get(), Qt::LeftButton, At);
  }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TLoopbackServer Server;
  std::mutex Lock;
  std::condition_variable Changed;
  bool Hold = false;
  int Held = 0;
  int FGeneration = 0;
  QMap<QString, int> Hits;
  QString NewsAnswer;  // how the news page answers
  std::unique_ptr<TWebBrowser> Browser;
};

// The detail page loads the ad's picture from the marketplace; the server
// holds it back. The dealer's next car, a web page or another detail page,
// is shown while the picture is still held.
TEST_F(BrowserNextPage, AnOwnPageWhosePictureIsHeldBackGivesWayToTheNextPageAtOnce) {
  struct TCase {
    const char* Name;
    std::function<void()> AskNext;
    QString Shown;  // the next page's title
    QString Url;    // and what the browser answers for it
    bool Own;
  };
  const QString Next = Server.URL(u"/page/next"_s);
  const TCase Cases[] = {
      // A row click on a web page: the blank page, then the page.
      {"a web page",
       [&] {
         Browser->ShowAboutBlank(false);
         Browser->Navigate(Next);
       },
       u"next"_s, Next, false},
      {"another detail page", [&] { Browser->SetHtml(DetailPage(Next, u"Opel Astra"_s, true), QUrl(u"about:blank"_s)); },
       u"Opel Astra"_s, u"about:blank"_s, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Browser->Navigate(Server.URL(u"/page/before"_s));
    ASSERT_TRUE(WaitShown(u"before"_s));
    SetHold(true);
    QElapsedTimer Asked;
    Asked.start();
    Browser->SetHtml(DetailPage(Server.URL(u"/page/ad"_s)), QUrl(u"about:blank"_s));
    ASSERT_TRUE(ServerHolds());
    // The next car, 300 ms after the detail page at the earliest.
    if (Asked.elapsed() < 300) QTest::qWait(int(300 - Asked.elapsed()));
    ExpectNextPageAtOnce(C.AskNext, C.Shown, true);
    EXPECT_EQ(Browser->Url(), C.Url);
    EXPECT_EQ(Browser->ShowsOwnPage(), C.Own);
    ReleaseHeld();
  }
}

// A slow web page: the page itself held back, a web page whose picture is
// held back, and a slow page the dealer went back to from the detail page
// while its picture loaded. Each gives way to the next page at once.
TEST_F(BrowserNextPage, ASlowWebPageGivesWayToTheNextPageAtOnce) {
  const QString Next = Server.URL(u"/page/next"_s);
  const auto AskNext = [&] {
    Browser->ShowAboutBlank(false);
    Browser->Navigate(Next);
  };

  {
    SCOPED_TRACE("the page held back");
    SetHold(true);
    Browser->Navigate(Server.URL(u"/page/slowone"_s));
    ASSERT_TRUE(ServerHolds());
    QTest::qWait(300);
    ExpectNextPageAtOnce(AskNext, u"next"_s, true);
    EXPECT_EQ(Browser->Url(), Next);
    ReleaseHeld();
  }
  {
    SCOPED_TRACE("its picture held back");
    SetHold(true);
    Browser->Navigate(Server.URL(u"/pictured/slowpic"_s));
    ASSERT_TRUE(ServerHolds());
    QTest::qWait(300);
    ExpectNextPageAtOnce(AskNext, u"next"_s, true);
    EXPECT_EQ(Browser->Url(), Next);
    ReleaseHeld();
  }
  {
    SCOPED_TRACE("a slow page gone back to from the detail page");
    const QString Slow = Server.URL(u"/page/slowback"_s);
    Browser->Navigate(Slow);
    ASSERT_TRUE(WaitShown(u"slowback"_s));
    SetHold(true);
    Browser->SetHtml(DetailPage(Slow), QUrl(u"about:blank"_s));
    ASSERT_TRUE(ServerHolds());
    ASSERT_TRUE(Browser->CanGoBack());
    Browser->GoBack();
    // The picture and the page are held now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return HeldNow() >= 2; }, 20000)) << "the page was not asked again";
    ExpectNextPageAtOnce(AskNext, u"next"_s, true);
    EXPECT_EQ(Browser->Url(), Next);
    EXPECT_FALSE(Browser->ShowsOwnPage());
    ReleaseHeld();
  }
}

// The dealer leaves the detail page while its picture loads, by its link to
// the ad's page (clicked through the X server) or by Back: the browser
// no longer calls the page its own, answers the engine's address, and the
// idle pause then remembers that page and shows the pause page.
TEST_F(BrowserNextPage, ALinkOrBackTakenFromAnOwnPageWhileItLoadsLeavesTheOwnPage) {
  ASSERT_TRUE(PlaceForClicks());
  TDMMain& M = Create();
  Shell.SetBrowser(Browser.get());
  Shell.SetCurrentTab(tiVehicles);

  struct TCase {
    const char* Name;
    bool Back;
  };
  for (const TCase& C : {TCase{"the ad's link", false}, TCase{"Back", true}}) {
    SCOPED_TRACE(C.Name);
    const QString Before = Server.URL(u"/page/before"_s);
    const QString Ad = Server.URL(u"/page/ad"_s);
    Browser->Navigate(Before);
    ASSERT_TRUE(WaitShown(u"before"_s));
    SetHold(true);
    Browser->SetHtml(DetailPage(Ad), QUrl(u"about:blank"_s));
    ASSERT_TRUE(ServerHolds());
    ASSERT_TRUE(Browser->ShowsOwnPage());

    const QString Left = C.Back ? Before : Ad;
    if (C.Back) {
      ASSERT_TRUE(Browser->CanGoBack());
      Browser->GoBack();
    } else {
      ASSERT_TRUE(XClick(u".note a"_s));
    }
    ASSERT_TRUE(WaitShown(C.Back ? u"before"_s : u"ad"_s));
    EXPECT_FALSE(Browser->ShowsOwnPage());
    EXPECT_EQ(Browser->Url(), Left);
    ReleaseHeld();

    // The dealer is away: the idle work pauses the browser.
    M.Session().SetLastUserActivity(Clock.Now() - 6.0 / (24 * 60));
    M.SystemWatch().AppIdle();
    EXPECT_TRUE(WaitShown(u"Seite pausiert"_s));
    EXPECT_EQ(M.Session().LastUrl(), Left);
    EXPECT_TRUE(Browser->ShowsOwnPage());
    M.Session().SetLastUrl(QString());
    // The dealer is back: the idle timer's next round must not pause the
    // browser again in the middle of the next case.
    M.Session().SetLastUserActivity(Clock.Now());
  }
}

// The engine reports no load of its own for a "#fragment" of the page shown,
// and ends a page that answers without content, or as a download, without
// a page: none of them holds the next page back.
TEST_F(BrowserNextPage, NavigationsWithoutAPageOfTheirOwnDoNotHoldTheNextPage) {
  struct TCase {
    const char* Name;
    QString Address;
    QString Asked;  // the path the server must have seen
  };
  const TCase Cases[] = {
      {"a #fragment of the page shown", Server.URL(u"/long#part2"_s), {}},
      {"no content (204)", Server.URL(u"/nocontent"_s), u"/nocontent"_s},
      {"a download", Server.URL(u"/download"_s), u"/download"_s},
  };
  const QString Long = Server.URL(u"/long"_s);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Browser->Navigate(Long);
    ASSERT_TRUE(WaitShown(u"long"_s));
    const int Before = C.Asked.isEmpty() ? 0 : HitsOf(C.Asked);
    Browser->Navigate(C.Address);
    if (C.Asked.isEmpty()) {
      // The page moved to its part: the engine did what it does for it.
      ASSERT_TRUE(QTest::qWaitFor([&] { return Js(u"location.hash"_s).toString() == u"#part2"; }, 20000));
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return HitsOf(C.Asked) > Before; }, 20000)) << "not asked";
    }
    QTest::qWait(300);
    // The browser answers what the engine shows: the page and its part, or
    // the page before, which stays.
    EXPECT_EQ(Browser->Url(), Browser->page()->url().toString());
    EXPECT_EQ(Browser->title(), u"long"_s);
    const QString Next = Server.URL(u"/page/next"_s);
    ExpectNextPageAtOnce([&] { Browser->Navigate(Next); }, u"next"_s, false);
    EXPECT_EQ(Browser->Url(), Next);
  }
}

// The overview's news page answers without content, or with a download:
// the overview shows its own page, as it does when the news page fails.
TEST_F(BrowserNextPage, ANewsPageWithoutContentEndsOnTheOverviewsOwnPage) {
  const QString OwnLine = u"Die Neuigkeiten sind zurzeit nicht verfügbar."_s;
  for (const char* Answer : {"nocontent", "download"}) {
    SCOPED_TRACE(Answer);
    SetNews(QString::fromLatin1(Answer));
    TServiceConfig::Configure({{u"news"_s, Server.BaseURL()}}, {});
    Browser->Navigate(Server.URL(u"/page/before"_s));
    ASSERT_TRUE(WaitShown(u"before"_s));
    const int Before = HitsOf(u"/messages/"_s);
    TOverviewPage Overview(*Browser, [] { return false; }, [] { return true; });
    Overview.Show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return HitsOf(u"/messages/"_s) > Before; }, 20000))
        << "the news page was not asked for";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          // (The address of a page on its way is there before its text.)
          return IsOwnPageAddress(Browser->page()->url()) && !Browser->page()->isLoading() && PageText() == OwnLine;
        },
        20000))
        << "shown: " << Browser->url().toString().toStdString();
    EXPECT_EQ(PageText(), OwnLine);
    EXPECT_TRUE(Browser->ShowsOwnPage());
    EXPECT_EQ(Browser->Url(), u"file:///"_s);
  }
}

}  // namespace
