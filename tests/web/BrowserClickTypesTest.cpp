// Which clicks leave the browser: the user's click on a telephone, mail or
// outside link of the page is handed on; a page whose click handler turns
// the user's click on an ordinary link ("Nächstes Foto") into a special
// address of its own (setting the address, clicking a hidden link, opening
// a window) gets nothing out, and the refusal is logged; a link inside a
// frame gets nothing out either. Pages come from a server on 127.0.0.1; the
// clicks are real mouse events on the view.

#include "DataModuleFixture.h"
#include "LoopbackServer.h"
#include "UserClick.h"
#include "core/KTV.PlatformServices.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <mutex>

namespace {

using S = QString;

// A link every page carries: once the user's click on it has arrived, every
// click before it has been judged.
const QString Control = S("tel:+49301111");
// How long nothing may happen after the page said its handler ran.
constexpr int QuietMs = 700;

// The program's log lines (all levels of its categories) while it lives.
class TLogLines {
public:
  TLogLines() {
    std::lock_guard<std::mutex> Guard(Lock());
    Lines().clear();
    QLoggingCategory::setFilterRules(S("varnok.*=true"));
    FPrevious = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& AText) {
      std::lock_guard<std::mutex> Guard(Lock());
      Lines() << AText;
    });
  }
  ~TLogLines() {
    qInstallMessageHandler(FPrevious);
    QLoggingCategory::setFilterRules(QString());
  }
  QString Text() const {
    std::lock_guard<std::mutex> Guard(Lock());
    return Lines().join(QLatin1Char('\n'));
  }

private:
  static std::mutex& Lock() {
    static std::mutex M;
    return M;
  }
  static QStringList& Lines() {
    static QStringList L;
    return L;
  }
  QtMessageHandler FPrevious = nullptr;
};

class BrowserClickTypes : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    TPlatformServices::SetProcessLauncher(Launcher);

    // /photos?mode=<what the click handler does on "Nächstes Foto">
    Site.Server().Get("/photos", [this](const httplib::Request& Req, httplib::Response& Res) {
      Res.set_content(PhotosPage(QString::fromStdString(Req.get_param_value("mode"))).toStdString(),
                      "text/html; charset=utf-8");
    });
    // A frame of the same site filled by a telephone link.
    Site.Server().Get("/inner", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_content("<!DOCTYPE html><html><head><meta charset='utf-8'></head><body style='margin:0'>"
                      "<a id='m' href='tel:+4930999'"
                      " style='position:absolute;left:0;top:0;display:block;width:300px;height:100px'>Anrufen</a>"
                      "<script>window.addEventListener('load', function () { parent.postMessage('ready', '*'); });"
                      "</script></body></html>",
                      "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Site.Start());

    Browser = std::make_unique<TWebBrowser>();
    Browser->resize(420, 760);
    Browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Browser.get()));
  }
  void TearDown() override {
    Browser.reset();
    TDataModuleTest::TearDown();
  }

  QString Outside(const QString& APath) const { return S("http://127.0.0.1:%1%2").arg(Site.Port()).arg(APath); }

  // A gallery page: the ordinary link "Nächstes Foto" (#next), three special
  // links, a hidden mail link, the control link and a frame. With a mode, a
  // click handler of the document answers a click on #next by sending the
  // page to a special address of its own, then titles the page "handled".
  QString PhotosPage(const QString& AMode) const {
    QString Handler;
    if (AMode == u"href") Handler = S("location.href = 'tel:+4930666';");
    else if (AMode == u"assign") Handler = S("location.assign('mailto:evil@b.example');");
    else if (AMode == u"extern") Handler = S("location.href = 'extern:%1';").arg(Outside(S("/evil")));
    else if (AMode == u"hidden") Handler = S("document.getElementById('hidden').click();");
    else if (AMode == u"open") Handler = S("window.open('mailto:open@b.example');");
    const QString Link = S("style='position:absolute;left:0;top:%1px;display:block;width:200px;height:40px'");
    return S("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Fotos</title></head>"
             "<body style='margin:0'>"
             "<a id='next' href='#foto2' %1>Nächstes Foto</a>"
             "<a id='tel' href='tel:+4930123' %2>Anrufen</a>"
             "<a id='mail' href='mailto:a@b.example' %3>Schreiben</a>"
             "<a id='ext' href='extern:%4' %5>Im Browser öffnen</a>"
             "<a id='hidden' href='mailto:hidden@b.example' style='display:none'>versteckt</a>"
             "<a id='control' href='%6' %7>Kontrolle</a>"
             "<iframe id='frame' src='/inner'"
             " style='position:absolute;left:0;top:400px;width:300px;height:100px;border:0'></iframe>"
             "<script>"
             "window.addEventListener('message', function (e) { document.title = 'frame:' + e.data; });"
             "document.addEventListener('click', function (e) {"
             " if (e.target.id !== 'next' || '%8' === '') return;"
             " e.preventDefault(); %9 document.title = 'handled'; });"
             "</script></body></html>")
        .arg(Link.arg(0), Link.arg(60), Link.arg(120), Outside(S("/outside")), Link.arg(180), Control, Link.arg(240),
             AMode, Handler);
  }

  ::testing::AssertionResult Load(const QString& AMode) {
    QSignalSpy Loaded(Browser.get(), &QWebEngineView::loadFinished);
    Browser->Navigate(Site.URL(S("/photos?mode=") + AMode));
    if (!QTest::qWaitFor([&] { return Loaded.count() > 0; }, 20000))
      return ::testing::AssertionFailure() << "no page within 20 s";
    return TitleBecomes(S("frame:ready"));
  }
  ::testing::AssertionResult TitleBecomes(const QString& ATitle) {
    if (QTest::qWaitFor([&] { return Browser->title() == ATitle; }, 10000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "title still \"" << Browser->title().toStdString() << "\", not \""
                                         << ATitle.toStdString() << "\"";
  }
  // The user clicks the control link; true once it reached the launcher.
  ::testing::AssertionResult ClickControl() {
    const qsizetype Before = Launcher->URLs().count(Control);
    if (::testing::AssertionResult Clicked = ClickElement(*Browser, S("#control")); !Clicked) return Clicked;
    if (QTest::qWaitFor([&] { return Launcher->URLs().count(Control) > Before; }, 10000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the user's click on the control link did not arrive";
  }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TLoopbackServer Site;
  std::unique_ptr<TWebBrowser> Browser;
};

// The user's own clicks on the page's telephone, mail and outside links:
// each reaches the launcher, and the page stays.
TEST_F(BrowserClickTypes, TheUsersClickOnASpecialLinkIsHandedOn) {
  ASSERT_TRUE(Load(S("")));
  const QString Page = Browser->Url();
  for (const char* Id : {"#tel", "#mail", "#ext"}) ASSERT_TRUE(ClickElement(*Browser, S(Id))) << Id;
  ASSERT_TRUE(ClickControl());
  EXPECT_EQ(Launcher->URLs(),
            (QStringList{S("tel:+4930123"), S("mailto:a@b.example"), Outside(S("/outside")), Control}));
  EXPECT_EQ(Browser->Url(), Page);
}

// The user clicks "Nächstes Foto"; the page's click handler sends the page to
// a special address of its own in four ways. Nothing reaches the launcher,
// the page stays, and the log says why.
TEST_F(BrowserClickTypes, AScriptsNavigationDuringTheUsersClickIsRefusedAndLogged) {
  const struct {
    const char* Mode;
    const char* Logged;
  } Cases[] = {
      {"href", "a script's navigation, not the link the user clicked), scheme: \"tel\""},
      {"assign", "a script's navigation, not the link the user clicked), scheme: \"mailto\""},
      {"extern", "a script's navigation, not the link the user clicked), scheme: \"extern\""},
      {"hidden", "a script's navigation, not the link the user clicked), scheme: \"mailto\""},
      {"open", "new window asked for by the page refused"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Mode);
    Launcher = std::make_shared<TFakeLauncher>();
    TPlatformServices::SetProcessLauncher(Launcher);
    ASSERT_TRUE(Load(S(C.Mode)));
    const QString Page = Browser->Url();
    TLogLines Log;
    ASSERT_TRUE(ClickElement(*Browser, S("#next")));
    ASSERT_TRUE(TitleBecomes(S("handled")));
    QTest::qWait(QuietMs);
    ASSERT_TRUE(ClickControl());
    EXPECT_EQ(Launcher->URLs(), QStringList{Control});
    EXPECT_TRUE(Browser->Url().startsWith(Page)) << Browser->Url().toStdString();
    EXPECT_TRUE(Log.Text().contains(S(C.Logged))) << Log.Text().toStdString();
  }
}

// The user's click on a telephone link inside a frame of the page (the same
// site): nothing leaves, and the log says why.
TEST_F(BrowserClickTypes, ALinkInsideAFrameIsRefused) {
  ASSERT_TRUE(Load(S("")));
  TLogLines Log;
  QPoint Frame;
  ASSERT_TRUE(ElementCentre(*Browser, S("#frame"), Frame));
  ASSERT_TRUE(ClickAt(*Browser, Frame));
  QTest::qWait(QuietMs);
  ASSERT_TRUE(ClickControl());
  EXPECT_EQ(Launcher->URLs(), QStringList{Control});
  EXPECT_TRUE(Log.Text().contains(S("from a frame), scheme: \"tel\""))) << Log.Text().toStdString();
}

}  // namespace
