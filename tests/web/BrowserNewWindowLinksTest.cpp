// A link that asks for a window of its own (target="_blank") in the browser,
// which has one view: the dealer's click on a seller's web link loads it in
// that view; under every rule of a link - a link to one of the program's
// own pages is refused, a telephone link is asked about first - and a window
// the page asks for by itself (a timer) opens nothing. Real clicks through
// the X server on pages of a server on 127.0.0.1.

#include "DataModuleFixture.h"
#include "LinkQuestion.h"
#include "LogLines.h"
#include "LoopbackServer.h"
#include "UserClick.h"
#include "XTestInput.h"
#include "core/KTV.PlatformServices.h"
#include "gui/KTV.GUI.Dialogs.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

class BrowserNewWindowLinks : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    ASSERT_TRUE(XTestInput::Available());
    TPlatformServices::SetProcessLauncher(Launcher);
    Site.Server().Get("/links", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_header("Cache-Control", "no-store");
      Res.set_content(
          "<!DOCTYPE html><html><head><meta charset='utf-8'><title>links</title>"
          "<style>a { display: block; margin: 18px; padding: 10px; font-size: 22px; }</style></head><body>"
          "<a id='web' href='/seller' target='_blank'>Zum Anbieter</a>"
          "<a id='own' href='varnok://page/1' target='_blank'>Eigene Seite</a>"
          "<a id='tel' href='tel:+4930123456' target='_blank'>Anrufen</a>"
          "<script>setTimeout(function () { window.open('/popup'); }, 300);</script>"
          "</body></html>",
          "text/html; charset=utf-8");
    });
    for (const char* Path : {"/seller", "/popup"})
      Site.Server().Get(Path, [Path](const httplib::Request&, httplib::Response& Res) {
        Res.set_content(std::string("<!DOCTYPE html><html><head><title>") + (Path + 1) + "</title></head><body>" +
                            (Path + 1) + "</body></html>",
                        "text/html; charset=utf-8");
      });
    ASSERT_TRUE(Site.Start());
    Browser = std::make_unique<TWebBrowser>();
    Browser->SetHandOverWindow(30000);
    Browser->resize(420, 760);
    Browser->move(Place);
    Browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Browser.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Browser->pos() == Place; }, 10000)) << "the window did not move";
  }
  void TearDown() override {
    CloseOpenDialogs();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Browser.reset();
    TDataModuleTest::TearDown();
  }
  ::testing::AssertionResult LoadLinks() {
    Browser->Navigate(Site.URL(u"/links"_s));
    if (!QTest::qWaitFor([&] { return Browser->title() == u"links"_s && !Browser->page()->isLoading(); }, 20000))
      return ::testing::AssertionFailure() << "the links page did not come, title " << Browser->title().toStdString();
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult ClickLink(const char* AId) {
    QPoint Spot;
    if (auto Found = ElementCentre(*Browser, u"#"_s + QLatin1String(AId), Spot); !Found) return Found;
    return XTestInput::ClickAt(Browser->mapToGlobal(Spot));
  }

  const QPoint Place{1120, 100};
  TLoopbackServer Site;
  std::unique_ptr<TWebBrowser> Browser;
  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
};

TEST_F(BrowserNewWindowLinks, TheDealersLinkLoadsInTheViewUnderTheRulesOfEveryLink) {
  TLogLines Log;
  ASSERT_TRUE(LoadLinks());
  // The page's own window, asked for by a timer: nothing opens or loads.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Log.Text().contains(u"new window asked for by the page refused"_s); }, 10000))
      << Log.Text().right(2000).toStdString();
  EXPECT_EQ(Browser->title(), u"links"_s);

  // One of the program's own pages: refused.
  ASSERT_TRUE(ClickLink("own"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Log.Text().contains(u"refused, scheme: \"varnok\""_s); }, 10000))
      << Log.Text().right(2000).toStdString();
  QTest::qWait(300);
  EXPECT_EQ(Browser->title(), u"links"_s);

  // A telephone link: asked about, nothing handed over on "Abbrechen".
  ASSERT_TRUE(ClickLink("tel"));
  ASSERT_TRUE(QTest::qWaitFor([] { return OpenLinkQuestion() != nullptr; }, 10000)) << "no question";
  EXPECT_TRUE(OpenLinkQuestion()->text().contains(u"+4930123456"_s)) << OpenLinkQuestion()->text().toStdString();
  ASSERT_TRUE(ClickLinkQuestion(*OpenLinkQuestion(), u"Abbrechen"_s));
  EXPECT_TRUE(Launcher->URLs().isEmpty());

  // The seller's web link: loaded in the view.
  ASSERT_TRUE(ClickLink("web"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Browser->title() == u"seller"_s && !Browser->page()->isLoading(); }, 20000))
      << "the seller's page did not come: " << Log.Text().right(2000).toStdString();
  EXPECT_TRUE(Browser->CanGoBack());
  EXPECT_EQ(Browser->Url(), Site.URL(u"/seller"_s));
  EXPECT_FALSE(Browser->ShowsOwnPage());
  EXPECT_TRUE(Launcher->URLs().isEmpty());
}

}  // namespace
