// The built-in browser on the real web engine: sites see a phone, the pause
// page's link leads back through the data module, special links go to the
// launcher after the dealer's yes to their question while the page stays
// where it is, and the dark blank page is dark. Links are clicked as the user does, with real mouse events. Pages
// come from a server on 127.0.0.1.

#include "DataModuleFixture.h"
#include "app/KTV.App.Browser.h"
#include "web/KTV.GUI.WebBrowser.h"
#include "core/KTV.Paths.h"
#include "core/KTV.PlatformServices.h"
#include "LinkQuestion.h"
#include "LoopbackServer.h"
#include "PagePainted.h"
#include "Screenshot.h"
#include "UserClick.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>

#include <atomic>
#include <mutex>

namespace {

// The phone's user agent as sites must see it, written out here on purpose.
const char* const Phone =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 11_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/11.0 Mobile/15E148 Safari/604.1";

class BrowserSmoke : public TDataModuleTest {
protected:
  void SetUp() override {
    const QString Shipped = GetResourcesDirPath(QStringLiteral("templates"));
    TDataModuleTest::SetUp();
    for (const char* Name : {"pause.html", "pause_dark.html", "blank_dark.html"}) {
      QFile File(Shipped + QLatin1String(Name));
      ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Name;
      WriteTestFile(ResourcesDir() + QStringLiteral("/templates/") + QLatin1String(Name), File.readAll());
    }
    TPlatformServices::SetProcessLauncher(Launcher);

    Server.Server().Get(R"(/(\w+))", [this](const httplib::Request& Req, httplib::Response& Res) {
      {
        std::lock_guard<std::mutex> Guard(Lock);
        Agents << QString::fromStdString(Req.get_header_value("User-Agent"));
        Hits << QString::fromStdString(Req.path);
      }
      const std::string Name = Req.matches[1];
      // Pages a cache may keep for an hour.
      if (Name.rfind("cacheable", 0) == 0) Res.set_header("Cache-Control", "max-age=3600");
      std::string Body = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + Name + "</title></head><body>";
      if (Name == "links") {
        const std::string Base = Server.BaseURL().toStdString();
        Body += "<a id='mail' href='mailto:a@b.example'>Mail</a> <a id='tel' href='tel:+4930123'>Tel</a> "
                "<a id='ext' href='extern:" + Base + "/outside'>Extern</a> "
                "<a id='file' href='file:///etc/passwd'>Datei</a> "
                "<a id='next' href='" + Base + "/next?to=mailto:a@b.example'>Weiter</a>";
      } else {
        Body += "<h1>" + Name + "</h1>";
      }
      Body += "</body></html>";
      Res.set_content(Body, "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Server.Start());

    Browser = std::make_unique<TWebBrowser>();
    Browser->resize(420, 700);
    Browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Browser.get()));
  }
  void TearDown() override {
    Browser.reset();
    TDataModuleTest::TearDown();
  }

  // Runs AStep and waits for the load it causes.
  void LoadWith(const std::function<void()>& AStep) {
    QSignalSpy Loaded(Browser.get(), &QWebEngineView::loadFinished);
    AStep();
    // The bound is what is tested: a local page loads within 20 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Loaded.count() > 0; }, 20000)) << "no page within 20 s";
  }
  // Runs AStep and waits until the page titled ATitle has loaded. A click
  // may cause loads of its own before the page it leads to (a special link
  // starts a load that the browser cancels): any end of a load is not yet
  // the page.
  void LoadPage(const std::function<void()>& AStep, const QString& ATitle) {
    AStep();
    // The bound is what is tested: a local page loads within 20 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Browser->title() == ATitle && !Browser->page()->isLoading(); }, 20000))
        << "no page \"" << ATitle.toStdString() << "\" within 20 s; shown: " << Browser->title().toStdString();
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
  int HitsOf(const QString& APath) {
    std::lock_guard<std::mutex> Guard(Lock);
    return int(Hits.count(APath));
  }
  QStringList SeenAgents() {
    std::lock_guard<std::mutex> Guard(Lock);
    return Agents;
  }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TLoopbackServer Server;
  std::mutex Lock;
  QStringList Agents, Hits;
  std::unique_ptr<TWebBrowser> Browser;
};

TEST_F(BrowserSmoke, SitesSeeAPhone) {
  EXPECT_EQ(Browser->Profile()->storageName(), QStringLiteral("browser"));
  EXPECT_TRUE(Browser->Profile()->persistentStoragePath().startsWith(GetDataBaseDir() + QStringLiteral("/browser")));
  EXPECT_TRUE(Browser->CacheEnabled());

  LoadWith([&] { Browser->Navigate(Server.URL(QStringLiteral("/start"))); });
  EXPECT_EQ(Js(QStringLiteral("navigator.userAgent")).toString(), QLatin1String(Phone));
  ASSERT_FALSE(SeenAgents().isEmpty());
  EXPECT_EQ(SeenAgents().first(), QLatin1String(Phone));

  Browser->SetCacheEnabled(false);
  EXPECT_FALSE(Browser->CacheEnabled());
}

// With the cache on, a page that may be kept comes from the cache on the
// next visit; with the cache off, every visit fetches it from the site.
TEST_F(BrowserSmoke, WithTheCacheOffEveryVisitFetchesThePageAgain) {
  struct TCase {
    bool Cache;
    const char* Page;
    int Fetches;  // of the page, for two visits
  };
  for (const TCase& C : {TCase{true, "cacheableon", 1}, TCase{false, "cacheableoff", 2}}) {
    SCOPED_TRACE(C.Cache ? "cache on" : "cache off");
    Browser->SetCacheEnabled(C.Cache);
    EXPECT_EQ(Browser->CacheEnabled(), C.Cache);
    const QString Page = QString::fromLatin1(C.Page);
    for (const QString& Visit : {Page, QStringLiteral("start"), Page})
      LoadPage([&] { Browser->Navigate(Server.URL(u'/' + Visit)); }, Visit);
    EXPECT_EQ(HitsOf(u'/' + Page), C.Fetches);
  }
}

TEST_F(BrowserSmoke, ThePausePageLinkRunsTheRestoreAndIsNotLoaded) {
  int Restores = 0;
  Browser->SetRestoreHandler([&] { ++Restores; });
  QString Page;
  ASSERT_TRUE(ReadTemplatePage(QStringLiteral("pause.html"), Page));
  LoadWith([&] { Browser->SetHtml(Page, OwnPagesBaseUrl()); });
  EXPECT_EQ(Browser->Url(), QStringLiteral("file:///"));
  EXPECT_EQ(Browser->title(), QStringLiteral("Seite pausiert"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ViewShowsPaintedPage(*Browser); }, 15000)) << "the page was not painted";
  TScreenshot::Save(*Browser, QStringLiteral("pause"));

  QStringList Urls;
  QObject Context;  // ends the connection with this test's locals
  QObject::connect(Browser.get(), &QWebEngineView::urlChanged, &Context, [&](const QUrl& AUrl) { Urls << AUrl.toString(); });
  ASSERT_TRUE(ClickElement(*Browser, QStringLiteral("a")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Restores > 0; }, 10000)) << "the restore did not run";
  QTest::qWait(300);
  EXPECT_EQ(Restores, 1);
  EXPECT_EQ(Browser->Url(), QStringLiteral("file:///"));
  EXPECT_TRUE(Urls.isEmpty()) << Urls.join(u"; ").toStdString();
  EXPECT_TRUE(Launcher->URLs().isEmpty());
}

// The whole way with the data module: a page, the pause, the link, the page
// again.
TEST_F(BrowserSmoke, TheDataModulePausesAndRestoresTheBrowser) {
  TDMMain& M = Create();
  Shell.SetBrowser(Browser.get());
  Shell.SetCurrentTab(tiVehicles);
  const QString Ad = Server.URL(QStringLiteral("/ad"));
  LoadWith([&] { Browser->Navigate(Ad); });
  ASSERT_EQ(Browser->Url(), Ad);

  LoadWith([&] { M.BrowserToBlank(true); });
  EXPECT_EQ(M.Session().LastUrl(), Ad);
  EXPECT_EQ(Browser->Url(), QStringLiteral("file:///"));
  EXPECT_EQ(Browser->title(), QStringLiteral("Seite pausiert"));

  // The link's own navigation is cancelled; the restore then loads the page.
  LoadPage([&] { ASSERT_TRUE(ClickElement(*Browser, QStringLiteral("a"))); }, QStringLiteral("ad"));
  EXPECT_EQ(Browser->Url(), Ad);
  EXPECT_EQ(HitsOf(QStringLiteral("/ad")), 2);
}

TEST_F(BrowserSmoke, SpecialLinksGoToTheLauncherAndThePageStays) {
  const QString Links = Server.URL(QStringLiteral("/links"));
  LoadWith([&] { Browser->Navigate(Links); });
  QStringList Expected;
  const struct {
    const char* Id;
    QString Asked;  // the question the click brings
    QString Go;     // the dealer's yes to it
    QString Handed;
  } Clicks[] = {
      {"mail", QStringLiteral("E-Mail an a@b.example schreiben?"), QStringLiteral("Schreiben"),
       QStringLiteral("mailto:a@b.example")},
      {"tel", QStringLiteral("+4930123 anrufen?"), QStringLiteral("Anrufen"), QStringLiteral("tel:+4930123")},
      {"ext", QStringLiteral("127.0.0.1\n") + Server.URL(QStringLiteral("/outside")) + QStringLiteral(" im Browser öffnen?"), QStringLiteral("Öffnen"),
       Server.URL(QStringLiteral("/outside"))},
      {"file", QString(), QString(), QString()},
  };
  for (const auto& C : Clicks) {
    ASSERT_TRUE(ClickElement(*Browser, QStringLiteral("#%1").arg(QLatin1String(C.Id))));
    if (!C.Asked.isEmpty()) {
      QMessageBox* Box = nullptr;
      ASSERT_TRUE(LinkQuestionShows(C.Asked, Box)) << C.Id;
      EXPECT_TRUE(Launcher->URLs() == Expected) << C.Id << ": handed on before the dealer's yes";
      ASSERT_TRUE(PressLinkQuestion(*Box, C.Go)) << C.Id;
    }
    if (!C.Handed.isEmpty()) {
      Expected << C.Handed;
      EXPECT_TRUE(QTest::qWaitFor([&] { return Launcher->URLs().size() == Expected.size(); }, 10000)) << C.Id;
    }
    QTest::qWait(300);
    EXPECT_EQ(Launcher->URLs(), Expected) << C.Id;
    EXPECT_EQ(Browser->Url(), Links) << C.Id;
    EXPECT_EQ(OpenLinkQuestion(), nullptr) << C.Id;
  }
  EXPECT_EQ(HitsOf(QStringLiteral("/outside")), 0);

  // The program's own navigation to a local file is refused as well.
  Browser->Navigate(QStringLiteral("file:///etc/passwd"));
  QTest::qWait(300);
  EXPECT_EQ(Browser->Url(), Links);

  // "mailto:" inside an ordinary address: the page is loaded, nothing handed out.
  LoadWith([&] { ASSERT_TRUE(ClickElement(*Browser, QStringLiteral("#next"))); });
  EXPECT_EQ(Browser->Url(), Server.URL(QStringLiteral("/next?to=mailto:a@b.example")));
  EXPECT_EQ(Launcher->URLs(), Expected);
}

TEST_F(BrowserSmoke, TheDarkBlankPageIsDark) {
  LoadWith([&] { Browser->ShowAboutBlank(true); });
  EXPECT_EQ(Browser->Url(), QStringLiteral("file:///"));
  const QString Background = Js(QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString();
  const QRegularExpressionMatch Rgb =
      QRegularExpression(QStringLiteral(R"(^rgba?\((\d+), *(\d+), *(\d+))")).match(Background);
  ASSERT_TRUE(Rgb.hasMatch()) << Background.toStdString();
  const QColor Colour(Rgb.captured(1).toInt(), Rgb.captured(2).toInt(), Rgb.captured(3).toInt());
  EXPECT_LT(Colour.lightness(), 60) << Background.toStdString();

  QString Page;
  ASSERT_TRUE(ReadTemplatePage(QStringLiteral("pause_dark.html"), Page));
  LoadWith([&] { Browser->SetHtml(Page, OwnPagesBaseUrl()); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ViewShowsPaintedPage(*Browser); }, 15000)) << "the page was not painted";
  TScreenshot::Save(*Browser, QStringLiteral("pause_dark"));

  LoadWith([&] { Browser->ShowAboutBlank(false); });
  EXPECT_EQ(Browser->Url(), QStringLiteral("about:blank"));
}

}  // namespace
