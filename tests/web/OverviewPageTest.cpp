// The overview pane's browser on the real web engine, in the signed-in main
// window: without a news service it shows the program's own page and the
// engine never starts a request to the reserved domain ".invalid"; a news
// service whose page fails (a refused connection, an HTTP error status)
// ends on the program's own page as well, not on the engine's error page;
// the own page takes the colours of the appearance.

#include "../gui/MainWindowTestSupport.h"

#include "web/KTV.GUI.WebBrowser.h"
#include "app/KTV.App.OverviewPage.h"
#include "core/KTV.ServiceConfig.h"
#include "LoopbackServer.h"
#include "LoopbackSockets.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <atomic>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString OwnLine = u"Die Neuigkeiten sind zurzeit nicht verfügbar."_s;

// Every request the engine starts, as it starts it (before any name lookup).
class TRequestLog final : public QWebEngineUrlRequestInterceptor {
public:
  void interceptRequest(QWebEngineUrlRequestInfo& AInfo) override {
    std::lock_guard<std::mutex> Guard(FLock);
    FUrls << AInfo.requestUrl();
  }
  void Clear() {
    std::lock_guard<std::mutex> Guard(FLock);
    FUrls.clear();
  }
  QList<QUrl> Urls() {
    std::lock_guard<std::mutex> Guard(FLock);
    return FUrls;
  }
  // The requests to a host under ".invalid", as text.
  QStringList InvalidHosts() {
    QStringList Result;
    for (const QUrl& U : Urls()) {
      const QString Host = U.host().toLower();
      if (Host == u"invalid"_s || Host.endsWith(u".invalid"_s) || Host.endsWith(u".invalid."_s))
        Result << U.toString();
    }
    return Result;
  }

private:
  std::mutex FLock;
  QList<QUrl> FUrls;
};

QColor CssColour(const QString& AText) {
  const QRegularExpressionMatch Rgb = QRegularExpression(u"^rgba?\\((\\d+), *(\\d+), *(\\d+)"_s).match(AText);
  if (!Rgb.hasMatch()) return QColor();
  return QColor(Rgb.captured(1).toInt(), Rgb.captured(2).toInt(), Rgb.captured(3).toInt());
}

class OverviewPage : public TMainWindowTest {
protected:
  void TearDown() override {
    if (FWeb) FWeb->Profile()->setUrlRequestInterceptor(nullptr);
    FWeb = nullptr;
    TMainWindowTest::TearDown();
  }

  // The signed-in window in the appearance ADark with the real browser,
  // whose every request goes to the log.
  void MakeWithEngine(bool ADark) {
    // One browser profile at a time: the window before goes first.
    if (FWindow) {
      FWeb->Profile()->setUrlRequestInterceptor(nullptr);
      FWindow.reset();
      Destroy();
    }
    TServiceConfig::ResetToDefaults();
    FRequests.Clear();
    TMainDeps Deps;
    FWeb = new TWebBrowser;
    FWeb->Profile()->setUrlRequestInterceptor(&FRequests);
    Deps.BrowserWidget = FWeb;
    Deps.Browser = FWeb;
    Make(ADark, Deps);
    ShowSignedIn();
  }

  static QVariant Js(TWebBrowser& ABrowser, const QString& AScript) {
    bool Answered = false;
    QVariant Result;
    ABrowser.page()->runJavaScript(AScript, [&](const QVariant& AValue) {
      Result = AValue;
      Answered = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return Answered; }, 20000)) << "no answer to " << AScript.toStdString();
    return Result;
  }
  QVariant Js(const QString& AScript) { return Js(*FWeb, AScript); }
  // The text the page shows.
  static QString PageText(TWebBrowser& ABrowser) {
    return Js(ABrowser, u"document.body ? document.body.innerText : ''"_s).toString().trimmed();
  }
  QString PageText() { return PageText(*FWeb); }
  // Waits (deadline 20 s) until the browser shows the program's own
  // overview page; false when it shows something else by then.
  static bool EndsOnOwnPage(TWebBrowser& ABrowser) {
    return ServeEventsUntil(
        [&] {
          return IsOwnPageAddress(ABrowser.url()) && !ABrowser.page()->isLoading() && PageText(ABrowser) == OwnLine;
        },
        20000);
  }
  bool EndsOnOwnPage() { return EndsOnOwnPage(*FWeb); }
  static QString Shown(TWebBrowser& ABrowser) {
    return ABrowser.url().toString().left(200) + u" — "_s + PageText(ABrowser).left(300);
  }
  QString Shown() { return Shown(*FWeb); }

  TRequestLog FRequests;
  TWebBrowser* FWeb = nullptr;
};

TEST_F(OverviewPage, WithoutANewsServiceTheOverviewShowsTheOwnPageAndNoInvalidHostIsAsked) {
  for (const bool Dark : {false, true}) {
    SCOPED_TRACE(Dark ? "dark" : "light");
    MakeWithEngine(Dark);
    W().OverviewClick();
    ASSERT_EQ(W().CurrentTab(), tiOverview);
    EXPECT_TRUE(EndsOnOwnPage()) << Shown().toStdString();
    EXPECT_EQ(Js(u"document.documentElement.lang"_s).toString(), u"de"_s);
    EXPECT_TRUE(Js(u"document.querySelector('svg') !== null"_s).toBool()) << "the logo";
    // A wrong request would have started by now: the page is shown.
    EXPECT_EQ(FRequests.InvalidHosts(), QStringList());
    TScreenshot::Save(W(), Dark ? u"dark"_s : u"light"_s);
  }
}

TEST_F(OverviewPage, ANewsPageThatFailsEndsOnTheOwnPage) {
  // A port that refuses: held bound for the whole test, never listening, so
  // that no other server can take it meanwhile.
  TRefusingPort RefusingPort;
  const int Refusing = RefusingPort.Port();
  ASSERT_GT(Refusing, 0);
  // A server that answers every page with an error status and a page of its own.
  std::atomic<int> Hits{0};
  TLoopbackServer Failing;
  Failing.Server().Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& Res) {
    ++Hits;
    Res.status = 500;
    Res.set_content("<!DOCTYPE html><html><body><h1>Interner Serverfehler</h1></body></html>",
                    "text/html; charset=utf-8");
  });
  ASSERT_TRUE(Failing.Start());

  struct TCase {
    const char* Name;
    QString Origin;
  };
  const TCase Cases[] = {
      {"refused connection", u"http://127.0.0.1:%1"_s.arg(Refusing)},
      {"HTTP status 500", Failing.BaseURL()},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    MakeWithEngine(false);
    TServiceConfig::Configure({{u"news"_s, C.Origin}}, {});
    const int HitsBefore = Hits;
    QSignalSpy Finished(FWeb, &QWebEngineView::loadFinished);
    W().OverviewClick();
    // The news page is asked for and fails first.
    const QString News = C.Origin + u"/messages/"_s;
    ASSERT_TRUE(ServeEventsUntil(
        [&] {
          for (const QList<QVariant>& Args : Finished)
            if (!Args.first().toBool()) return true;
          return false;
        },
        20000))
        << "the news page did not fail: " << Shown().toStdString();
    EXPECT_TRUE(FRequests.Urls().contains(QUrl(News))) << "the configured news page was asked for";
    if (C.Origin == Failing.BaseURL()) {
      EXPECT_GT(Hits - HitsBefore, 0);
    }
    EXPECT_TRUE(EndsOnOwnPage()) << Shown().toStdString();
    TScreenshot::Save(W(), QString::fromLatin1(C.Name).replace(u' ', u'_'));
  }
}

TEST_F(OverviewPage, TheOwnPageTakesTheColoursOfTheAppearance) {
  QColor Background[2], Text[2];
  for (const bool Dark : {false, true}) {
    SCOPED_TRACE(Dark ? "dark" : "light");
    MakeWithEngine(Dark);
    W().OverviewClick();
    ASSERT_TRUE(EndsOnOwnPage()) << Shown().toStdString();
    EXPECT_EQ(Js(u"getComputedStyle(document.documentElement).colorScheme"_s).toString(),
              Dark ? u"dark"_s : u"light"_s);
    Background[Dark] = CssColour(Js(u"getComputedStyle(document.body).backgroundColor"_s).toString());
    Text[Dark] = CssColour(Js(u"getComputedStyle(document.querySelector('p')).color"_s).toString());
    ASSERT_TRUE(Background[Dark].isValid() && Text[Dark].isValid());
  }
  // Light: a light ground under dark text; dark the other way round.
  EXPECT_GT(Background[0].lightness(), 200) << Background[0].name().toStdString();
  EXPECT_LT(Text[0].lightness(), 120) << Text[0].name().toStdString();
  EXPECT_LT(Background[1].lightness(), 60) << Background[1].name().toStdString();
  EXPECT_GT(Text[1].lightness(), 120) << Text[1].name().toStdString();
}

// A browser on screen that has shown nothing yet is asked for its blank
// page (as placing it in a pane does) and, 50 ms later, for the overview:
// the program's own page, or a news page that cannot be loaded. The engine
// would still load the blank page then. Whatever it did with that, the
// overview ends on the own page, shown under the own page's address.
TEST_F(OverviewPage, AFreshBrowserAskedForTheOverviewWhileItsFirstPageLoadsEndsOnTheOwnPage) {
  TRefusingPort RefusingPort;
  const int Refusing = RefusingPort.Port();
  ASSERT_GT(Refusing, 0);
  TLoopbackServer Failing;
  Failing.Server().Get(R"(/.*)", [](const httplib::Request&, httplib::Response& Res) {
    Res.status = 500;
    Res.set_content("<!DOCTYPE html><html><body><h1>Interner Serverfehler</h1></body></html>",
                    "text/html; charset=utf-8");
  });
  ASSERT_TRUE(Failing.Start());

  struct TCase {
    const char* Name;
    bool Dark;
    QString News;  // the news service's origin; empty: none configured
  };
  const TCase Cases[] = {
      {"own page, light", false, {}},
      {"own page, dark", true, {}},
      {"refused news page, light", false, u"http://127.0.0.1:%1"_s.arg(Refusing)},
      {"refused news page, dark", true, u"http://127.0.0.1:%1"_s.arg(Refusing)},
      {"news page with status 500", false, Failing.BaseURL()},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TServiceConfig::ResetToDefaults();
    if (!C.News.isEmpty()) TServiceConfig::Configure({{u"news"_s, C.News}}, {});
    FRequests.Clear();
    auto Browser = std::make_unique<TWebBrowser>();
    Browser->Profile()->setUrlRequestInterceptor(&FRequests);
    Browser->resize(600, 500);
    Browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Browser.get()));
    TOverviewPage Overview(*Browser, [&C] { return C.Dark; }, [] { return true; });

    bool Asked = false;
    bool EngineBusy = false;
    QObject Context;  // ends the timer with this case
    const auto AskOverview = [&] {
      if (Asked) return;
      Asked = true;
      EngineBusy = Browser->page()->isLoading();
      Overview.Show();
    };
    QTimer::singleShot(50, &Context, AskOverview);
    Browser->ShowAboutBlank(C.Dark);
    ASSERT_TRUE(ServeEventsUntil([&] { return Asked; }, 20000));

    EXPECT_TRUE(EndsOnOwnPage(*Browser)) << Shown(*Browser).toStdString()
                                         << (EngineBusy ? " (asked while the engine loaded)" : "");
    // The program knows the page as its own, by the address it gave it.
    EXPECT_EQ(Browser->Url(), u"file:///"_s);
    if (!C.News.isEmpty()) {
      EXPECT_TRUE(FRequests.Urls().contains(QUrl(C.News + u"/messages/"_s))) << "the news page was asked for";
    }
    Browser->Profile()->setUrlRequestInterceptor(nullptr);
  }
}

}  // namespace
