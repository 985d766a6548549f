// Special links belong to the user, not to the page: a page's script (a
// timer setting "location", a script clicking a link, also inside a frame of
// another site) reaches neither the launcher nor the program, not even the
// question, while the user's own click on the same link does, after the
// dealer's yes to the question that shows its address. The restore link
// works on the program's own pages only. Pages come from two servers on
// 127.0.0.1, two ports and so two origins.

#include "DataModuleFixture.h"
#include "app/KTV.App.Browser.h"
#include "web/KTV.GUI.WebBrowser.h"
#include "core/KTV.PlatformServices.h"
#include "LinkQuestion.h"
#include "LoopbackServer.h"
#include "UserClick.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A link every page carries beside the one under test: once the user's click
// on it has arrived, every click before it has been judged.
const QString Control = QStringLiteral("tel:+49301111");

// How long nothing may happen after a page said that its script ran.
constexpr int QuietMs = 700;

// How long a link of the user's input may take to arrive here: beyond any
// load of the machine (a special link is handed on at once otherwise).
constexpr qint64 WideWindowMs = 30000;

QString HtmlText(const QString& AText) {
  return AText.toHtmlEscaped();
}

// A page with the link under test (#link), the control link (#control) and a
// script that, after a moment, sends the main frame to AHref itself and then
// says so in the title ("tried").
QString TimerPage(const QString& AHref) {
  return QStringLiteral(
             "<!DOCTYPE html><html><head><meta charset='utf-8'><title>wartet</title></head>"
             "<body style='margin:0'>"
             "<p><a id='link' href='%1' style='display:block;width:200px;height:40px'>Link</a></p>"
             "<p><a id='control' href='%2' style='display:block;width:200px;height:40px'>Kontrolle</a></p>"
             "<script>setTimeout(function () { location.href = '%1';"
             " setTimeout(function () { document.title = 'tried'; }, 0); }, 50);</script>"
             "</body></html>")
      .arg(HtmlText(AHref), HtmlText(Control));
}

class BrowserLinkGesture : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    TPlatformServices::SetProcessLauncher(Launcher);

    // /timer?to=<address>: TimerPage for that address.
    Site.Server().Get("/timer", [](const httplib::Request& Req, httplib::Response& Res) {
      Res.set_content(TimerPage(QString::fromStdString(Req.get_param_value("to"))).toStdString(),
                      "text/html; charset=utf-8");
    });
    // A page of the site with a frame of the other site and the same mail
    // link as the frame has; the frame's message goes to the title.
    Site.Server().Get("/framed", [this](const httplib::Request&, httplib::Response& Res) {
      const std::string Body =
          "<!DOCTYPE html><html><head><meta charset='utf-8'><title>wartet</title></head>"
          "<body style='margin:0'>"
          "<iframe id='frame' src='" + Other.URL(QStringLiteral("/inner")).toStdString() + "'"
          " style='position:absolute;left:0;top:0;width:300px;height:120px;border:0'></iframe>"
          "<a id='link' href='mailto:a@b.example'"
          " style='position:absolute;left:0;top:200px;display:block;width:200px;height:40px'>Mail</a>"
          "<a id='control' href='" + Control.toStdString() + "'"
          " style='position:absolute;left:0;top:300px;display:block;width:200px;height:40px'>Kontrolle</a>"
          "<script>window.addEventListener('message', function (e) { document.title = 'frame:' + e.data; });"
          "</script></body></html>";
      Res.set_content(Body, "text/html; charset=utf-8");
    });
    // The other site's frame: its mail link, clicked by its own script.
    Other.Server().Get("/inner", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content(
          "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body style='margin:0'>"
          "<a id='m' href='mailto:a@b.example'"
          " style='position:absolute;left:0;top:0;display:block;width:200px;height:60px'>Mail</a>"
          "<script>window.addEventListener('load', function () {"
          " document.getElementById('m').click(); parent.postMessage('clicked', '*'); });</script>"
          "</body></html>",
          "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Site.Start());
    ASSERT_TRUE(Other.Start());

    Browser = std::make_unique<TWebBrowser>();
    Browser->SetRestoreHandler([this] { ++Restores; });
    // The user's links arrive on a loaded machine too.
    static_cast<TUrlSchemePage*>(Browser->page())->SetHandOverWindow(WideWindowMs);
    Browser->resize(420, 700);
    Browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Browser.get()));
  }
  void TearDown() override {
    Browser.reset();
    TDataModuleTest::TearDown();
  }

  // Runs AStep and waits for the load it causes.
  ::testing::AssertionResult LoadWith(const std::function<void()>& AStep) {
    QSignalSpy Loaded(Browser.get(), &QWebEngineView::loadFinished);
    AStep();
    if (!QTest::qWaitFor([&] { return Loaded.count() > 0; }, 20000))
      return ::testing::AssertionFailure() << "no page within 20 s";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult TitleBecomes(const QString& ATitle) {
    if (QTest::qWaitFor([&] { return Browser->title() == ATitle; }, 10000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "title still \"" << Browser->title().toStdString() << "\", not \""
                                         << ATitle.toStdString() << "\"";
  }
  // The user clicks the control link and, on a site's page, says yes to
  // its question (the program's own pages ask nothing); true once it
  // reached the launcher.
  ::testing::AssertionResult ClickControl(bool AOwnPage = false) {
    const qsizetype Before = Launcher->URLs().count(Control);
    if (::testing::AssertionResult Clicked = ClickElement(*Browser, QStringLiteral("#control")); !Clicked)
      return Clicked;
    if (!AOwnPage) {
      QMessageBox* Box = nullptr;
      if (auto Asked = LinkQuestionShows(QStringLiteral("+49301111 anrufen?"), Box); !Asked) return Asked;
      if (auto Answered = PressLinkQuestion(*Box, QStringLiteral("Anrufen")); !Answered) return Answered;
    }
    if (QTest::qWaitFor([&] { return Launcher->URLs().count(Control) > Before; }, 10000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the user's click on the control link did not arrive";
  }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TLoopbackServer Site, Other;
  std::unique_ptr<TWebBrowser> Browser;
  int Restores = 0;
};

// A timer sets the main frame's address to a special link: nothing leaves
// the browser, no question comes and the page stays. The user's click on
// the same link then does what the link is for, on a site after the
// dealer's yes to its question or, for the restore link, on the program's
// own page; the restore link of a site stays refused even then.
TEST_F(BrowserLinkGesture, AScriptedNavigationReachesNothingButTheUsersClickDoes) {
  const QString Outside = QStringLiteral("http://127.0.0.1:%1/outside").arg(Site.Port());
  const struct {
    const char* Name;
    bool OwnPage;     // shown by the program from text, else loaded from the site
    QString Href;     // the link under test
    QString Asked;    // the question the user's click brings, or none
    QString Go;       // the dealer's yes to it
    QString Handed;   // what the user's click hands to the launcher
    int Restores;     // what the user's click runs
  } Cases[] = {
      {"telephone on a site", false, QStringLiteral("tel:+4930123"), QStringLiteral("+4930123 anrufen?"),
       QStringLiteral("Anrufen"), QStringLiteral("tel:+4930123"), 0},
      {"mail on a site", false, QStringLiteral("mailto:a@b.example"), QStringLiteral("E-Mail an a@b.example schreiben?"),
       QStringLiteral("Schreiben"), QStringLiteral("mailto:a@b.example"), 0},
      {"outside browser from a site", false, QStringLiteral("extern:") + Outside,
       QStringLiteral("127.0.0.1\n") + Outside + QStringLiteral(" im Browser öffnen?"), QStringLiteral("Öffnen"), Outside, 0},
      {"restore from a site", false, QStringLiteral("doapp:DoRestore"), QString(), QString(), QString(), 0},
      {"restore on the program's own page", true, QStringLiteral("doapp:DoRestore"), QString(), QString(), QString(), 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Launcher = std::make_shared<TFakeLauncher>();
    TPlatformServices::SetProcessLauncher(Launcher);
    Restores = 0;

    const QString Page = Site.URL(QStringLiteral("/timer?to=") + QString::fromLatin1(QUrl::toPercentEncoding(C.Href)));
    if (C.OwnPage)
      ASSERT_TRUE(LoadWith([&] { Browser->SetHtml(TimerPage(C.Href), OwnPagesBaseUrl()); }));
    else
      ASSERT_TRUE(LoadWith([&] { Browser->Navigate(Page); }));
    const QString Shown = Browser->Url();
    ASSERT_EQ(Shown, C.OwnPage ? QStringLiteral("file:///") : Page);

    ASSERT_TRUE(TitleBecomes(QStringLiteral("tried")));
    QTest::qWait(QuietMs);
    EXPECT_EQ(Launcher->URLs(), QStringList());
    EXPECT_EQ(Restores, 0);
    EXPECT_EQ(Browser->Url(), Shown);
    EXPECT_EQ(OpenLinkQuestion(), nullptr);

    ASSERT_TRUE(ClickElement(*Browser, QStringLiteral("#link")));
    if (!C.Asked.isEmpty()) {
      QMessageBox* Box = nullptr;
      ASSERT_TRUE(LinkQuestionShows(C.Asked, Box));
      ASSERT_TRUE(PressLinkQuestion(*Box, C.Go));
    }
    ASSERT_TRUE(ClickControl(C.OwnPage));
    EXPECT_EQ(OpenLinkQuestion(), nullptr);
    QStringList Expected;
    if (!C.Handed.isEmpty()) Expected << C.Handed;
    Expected << Control;
    EXPECT_EQ(Launcher->URLs(), Expected);
    EXPECT_EQ(Restores, C.Restores);
    EXPECT_EQ(Browser->Url(), Shown);
  }
}

// A frame of another site clicks its mail link by script: nothing, not even
// the question. The user's click on that link inside the frame reaches the
// question with its address (a frame's link is the user's choice as well),
// and the dealer's "Abbrechen" hands nothing on. The user's click on the
// same link in the page and his yes: the mail program gets it.
TEST_F(BrowserLinkGesture, AFrameOfAnotherSiteReachesNothingOnItsOwn) {
  const QString Page = Site.URL(QStringLiteral("/framed"));
  ASSERT_TRUE(LoadWith([&] { Browser->Navigate(Page); }));
  ASSERT_TRUE(TitleBecomes(QStringLiteral("frame:clicked")));
  QTest::qWait(QuietMs);
  EXPECT_EQ(Launcher->URLs(), QStringList());
  EXPECT_EQ(Browser->Url(), Page);
  EXPECT_EQ(OpenLinkQuestion(), nullptr);

  // The frame sits at the page's top left corner, its link at the frame's.
  QPoint Frame;
  ASSERT_TRUE(ElementCentre(*Browser, QStringLiteral("#frame"), Frame));
  ASSERT_TRUE(ClickAt(*Browser, Frame - QPoint(150, 60) + QPoint(100, 30)));
  QMessageBox* Box = nullptr;
  ASSERT_TRUE(LinkQuestionShows(QStringLiteral("E-Mail an a@b.example schreiben?"), Box));
  ASSERT_TRUE(PressLinkQuestion(*Box, QStringLiteral("Abbrechen")));
  ASSERT_TRUE(ClickControl());
  EXPECT_EQ(Launcher->URLs(), QStringList{Control});

  ASSERT_TRUE(ClickElement(*Browser, QStringLiteral("#link")));
  ASSERT_TRUE(LinkQuestionShows(QStringLiteral("E-Mail an a@b.example schreiben?"), Box));
  ASSERT_TRUE(PressLinkQuestion(*Box, QStringLiteral("Schreiben")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Launcher->URLs().size() == 2; }, 10000)) << "the user's click did not arrive";
  EXPECT_EQ(Launcher->URLs(), (QStringList{Control, QStringLiteral("mailto:a@b.example")}));
  EXPECT_EQ(Browser->Url(), Page);
  EXPECT_EQ(Restores, 0);
}

}  // namespace
