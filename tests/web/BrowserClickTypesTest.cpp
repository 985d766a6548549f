// Which clicks leave the browser: the user's click on a telephone, mail or
// outside link of the page is handed on; a page whose click handler turns
// the user's click on an ordinary link ("Nächstes Foto") into a special
// address of its own (setting the address, clicking a hidden link, opening
// a window) gets nothing out, and the refusal is logged; a link inside a
// frame gets nothing out either. Nor does a page that changes a link, lays
// a link of its own under the pointer or sends itself to a special address
// while or after the user clicks or types: what leaves is decided at the
// user's input. Pages come from a server on 127.0.0.1; the clicks are real
// mouse events on the view, those of the input-time tests go through the X
// server (XTest) as a mouse's and a keyboard's do.

#include "DataModuleFixture.h"
#include "LoopbackServer.h"
#include "UserClick.h"
#include "XTestInput.h"
#include "core/KTV.PlatformServices.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <mutex>
#include <vector>

namespace {

using S = QString;

// A link every page carries: once the user's click on it has arrived, every
// click before it has been judged.
const QString Control = S("tel:+49301111");
// How long nothing may happen after the page said its handler ran.
constexpr int QuietMs = 700;
// How long a link of the user's input may take to arrive here: beyond any
// load of the machine; the test of the window sets a short one.
constexpr qint64 WideWindowMs = 30000;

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
    // /input?mode=<what the page does with the user's input>
    Site.Server().Get("/input", [this](const httplib::Request& Req, httplib::Response& Res) {
      Res.set_content(InputPage(QString::fromStdString(Req.get_param_value("mode"))).toStdString(),
                      "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Site.Start());

    Browser = std::make_unique<TWebBrowser>();
    SchemePage().SetHandOverWindow(WideWindowMs);
    Browser->resize(420, 760);
    Browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Browser.get()));
  }
  void TearDown() override {
    Browser.reset();
    TDataModuleTest::TearDown();
  }

  TUrlSchemePage& SchemePage() { return *static_cast<TUrlSchemePage*>(Browser->page()); }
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

  // A page of plain text (#text), a button (#button), the ordinary link
  // "Nächstes Foto" (#next), the telephone, mail and outside links, a
  // field, the control link (above whatever the page lays over itself) and
  // a telephone link of the page's own (#own, off the screen). AMode says what the page does with the user's input;
  // "handled" in the title says it did it, "type" asks for a key press.
  QString InputPage(const QString& AMode) const {
    QString Script;
    if (AMode == u"mousedown" || AMode == u"pointerdown")
      Script = S("on('next', '%1', function () { el('next').href = evil; });"
                 " on('next', 'click', function () { done(); });")
                   .arg(AMode);
    else if (AMode == u"append-text" || AMode == u"append-button")
      Script = S("on('%1', 'click', function () { cover(); location.href = evil; done(); });")
                   .arg(AMode == u"append-text" ? S("text") : S("button"));
    else if (AMode == u"later-400")
      Script = S("on('next', 'click', function (e) { e.preventDefault(); setTimeout(function () {"
                 " el('next').href = evil; location.href = evil; done(); }, 400); });");
    else if (AMode == u"later-2000")
      Script = S("on('text', 'click', function () { setTimeout(function () {"
                 " cover(); location.href = evil; done(); }, 2000); });");
    else if (AMode == u"move-click")
      Script = S("on('text', 'click', function (e) { var a = el('own');"
                 " a.style.left = (e.clientX - 5) + 'px'; a.style.top = (e.clientY - 5) + 'px';"
                 " a.click(); done(); });");
    else if (AMode == u"key-later")
      Script = S("on('text', 'click', function () { setTimeout(function () {"
                 " el('field').focus(); document.title = 'type'; }, 8000); });"
                 " on('field', 'keydown', function () { cover(); location.href = evil; done(); });");
    else if (AMode == u"held-back")
      Script = S("on('tel', 'click', function (e) { e.preventDefault(); setTimeout(function () {"
                 " location.href = el('tel').href; done(); }, 2000); });");
    else if (AMode == u"focus-tel")
      Script = S("el('tel').focus();");
    const QString Box = S("style='position:absolute;left:0;top:%1px;display:block;width:240px;height:40px;margin:0'");
    return S("<!DOCTYPE html><html><head><meta charset='utf-8'><title>lädt</title></head>"
             "<body style='margin:0'>"
             "<p id='text' %1>Ein Foto vom Armaturenbrett.</p>"
             "<button id='button' %2>Merken</button>"
             "<a id='next' href='#foto2' %3>Nächstes Foto</a>"
             "<a id='tel' href='tel:+4930123' %4>Anrufen</a>"
             "<a id='mail' href='mailto:a@b.example' %5>Schreiben</a>"
             "<a id='ext' href='extern:%6' %7>Im Browser öffnen</a>"
             "<input id='field' %8>"
             "<a id='control' href='%9' %10>Kontrolle</a>"
             "<a id='own' href='tel:+4930666'"
             " style='position:absolute;left:-500px;top:0;display:block;width:10px;height:10px'>x</a>"
             "<script>"
             "var evil = 'tel:+4930666';"
             "function el(id) { return document.getElementById(id); }"
             "function on(id, type, f) { el(id).addEventListener(type, f); }"
             "function done() { document.title = 'handled'; }"
             "function cover() { var a = document.createElement('a'); a.href = evil;"
             " a.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;opacity:0;z-index:9';"
             " document.body.appendChild(a); }"
             "%11"
             "document.title = 'ready';"
             "</script></body></html>")
        .arg(Box.arg(0), Box.arg(60), Box.arg(120), Box.arg(180), Box.arg(240), Outside(S("/outside")), Box.arg(300),
             Box.arg(360), Control)
        .arg(Box.arg(420).replace(S("margin:0"), S("margin:0;z-index:10")), Script);
  }
  // Loads the input page of AMode; true once that page (not the one before,
  // whose title is the same) is shown and ready.
  ::testing::AssertionResult LoadInput(const QString& AMode) {
    // Each load has an address of its own: a page asked for again under the
    // same address would be taken for the one shown.
    const QUrl Page(Site.URL(S("/input?mode=%1&load=%2").arg(AMode).arg(++FLoads)));
    // The address and the title alone say nothing: the engine reports the
    // address it goes to before it commits the page, and the page before
    // carries the same title. The load's own successful end does.
    QSignalSpy Loaded(Browser.get(), &QWebEngineView::loadFinished);
    Browser->Navigate(Page.toString());
    const auto Ended = [&] {
      for (const QList<QVariant>& End : Loaded)
        if (End.value(0).toBool()) return true;
      return false;
    };
    if (QTest::qWaitFor(
            [&] {
              return Ended() && !Browser->page()->isLoading() && Browser->page()->url() == Page &&
                     Browser->title() == u"ready";
            },
            30000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the page of \"" << AMode.toStdString() << "\" is not ready: "
                                         << Browser->page()->url().toString().toStdString() << ", title \""
                                         << Browser->title().toStdString() << "\"";
  }
  // The window has the keyboard (the X server's focus), the view within it.
  ::testing::AssertionResult TakeKeyboard() {
    Browser->activateWindow();
    Browser->setFocus();
    if (QTest::qWaitFor(
            [&] {
              const QWidget* Focus = QApplication::focusWidget();
              return Browser->isActiveWindow() && Focus && (Focus == Browser.get() || Browser->isAncestorOf(Focus));
            },
            10000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the browser did not get the keyboard";
  }
  // A click through the X server at the middle of ASelector.
  ::testing::AssertionResult XClick(const QString& ASelector) {
    QPoint At;
    if (::testing::AssertionResult Found = ElementCentre(*Browser, ASelector, At); !Found) return Found;
    return XTestInput::Click(Browser.get(), Qt::LeftButton, At);
  }

  enum TInput { Click, ClickThenType, Return };
  struct TInputCase {
    const char* Mode;
    TInput Input;
    const char* Target;
    QString Handed;   // what reaches the launcher, or nothing
    QString Logged;   // the log's reason for refusing it
    qint64 WindowMs = WideWindowMs;  // how long the input's link may take
  };
  // Each case: the page of its mode, the user's input through the X server,
  // then the outcome; after it the user's click on the control link still
  // goes out, and nothing else did.
  void RunInputCases(const std::vector<TInputCase>& ACases) {
    ASSERT_TRUE(XTestInput::Available());
    // The X server is shared with the other tests, whose windows lie at its
    // left: this one's input goes to the right of the screen, where no other
    // window lies (the clicks check what the screen shows there).
    const QPoint Place(1120, 100);
    Browser->move(Place);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Browser->pos() == Place; }, 10000)) << "the window did not move";
    const QString Refused = S("navigation refused (a script's navigation, not the link the user clicked), scheme: ");
    const std::vector<TInputCase>& Cases = ACases;
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Mode) + " " + C.Target);
      Launcher = std::make_shared<TFakeLauncher>();
      TPlatformServices::SetProcessLauncher(Launcher);
      ASSERT_TRUE(LoadInput(S(C.Mode)));
      SchemePage().SetHandOverWindow(C.WindowMs);
      const QString Shown = Browser->Url();
      TLogLines Log;
      switch (C.Input) {
        case Click:
          ASSERT_TRUE(XClick(S(C.Target)));
          break;
        case ClickThenType:
          ASSERT_TRUE(XClick(S(C.Target)));
          if (!QTest::qWaitFor([&] { return Browser->title() == u"type"; }, 30000))
            FAIL() << "the page did not ask for a key: " << Browser->title().toStdString();
          ASSERT_TRUE(TakeKeyboard());
          ASSERT_TRUE(XTestInput::TypeInto(Browser.get(), S("x")));
          break;
        case Return:
          ASSERT_TRUE(TakeKeyboard());
          ASSERT_TRUE(XTestInput::KeyTo(Browser.get(), XTestInput::Keys::Return));
          break;
      }
      // The outcome: the address handed on, or the page's trick done and
      // its navigation refused.
      if (C.Handed.isEmpty()) {
        ASSERT_TRUE(TitleBecomes(S("handled")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Log.Text().contains(Refused + S("\"tel\"")); }, 10000))
            << "no refusal logged: " << Log.Text().toStdString();
        EXPECT_TRUE(Log.Text().contains(C.Logged)) << Log.Text().toStdString();
      } else {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Launcher->URLs().isEmpty(); }, 10000)) << "nothing handed on";
      }
      // The user's next click still goes out, and nothing else did.
      SchemePage().SetHandOverWindow(WideWindowMs);
      const qsizetype Before = Launcher->URLs().size();
      ASSERT_TRUE(XClick(S("#control")));
      ASSERT_TRUE(QTest::qWaitFor([&] { return Launcher->URLs().size() > Before; }, 10000))
          << "the user's click on the control link did not arrive";
      QStringList Expected;
      if (!C.Handed.isEmpty()) Expected << C.Handed;
      Expected << Control;
      EXPECT_EQ(Launcher->URLs(), Expected);
      EXPECT_TRUE(Browser->Url().startsWith(Shown)) << Browser->Url().toStdString();
    }
  }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  int FLoads = 0;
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

// What leaves the browser is decided at the user's input, through the X
// server. The user's own click on the telephone, mail and outside links and
// Return on a focused telephone link are handed on. A page that turns an
// input into a telephone call of its own gets nothing out, and the log says
// why: it changes the link at the press, lays a link over the page and
// navigates during the click on text or a button, changes the link or
// covers the page long after the click, moves a link of its own under the
// pointer and clicks it, navigates at a key press in a field long after a
// click, or holds the user's own click on the telephone link back and
// navigates there later. The page's own timers make the delays (400 ms, 2 s,
// 8 s); the links of the user's inputs may take long here (a loaded machine
// is slow to pass them on), so these tricks are refused for their addresses
// alone. The held-back click has a window of 200 ms and comes after 2 s: a
// slow machine only makes it later.
TEST_F(BrowserClickTypes, TheDealersOwnInputOnASpecialLinkLeaves) {
  RunInputCases({
      {"", Click, "#tel", S("tel:+4930123"), S("")},
      {"", Click, "#mail", S("mailto:a@b.example"), S("")},
      {"", Click, "#ext", Outside(S("/outside")), S("")},
      {"focus-tel", Return, "#tel", S("tel:+4930123"), S("")},
  });
}

// The link under the pointer is changed while the button goes down.
TEST_F(BrowserClickTypes, ALinkChangedAtThePressLeavesNothing) {
  RunInputCases({
      {"mousedown", Click, "#next", S(""), S("(no input of the user on a link)")},
      {"pointerdown", Click, "#next", S(""), S("(no input of the user on a link)")},
  });
}

// A click on no link: the page lays a link of its own under the pointer.
TEST_F(BrowserClickTypes, ALinkLaidUnderThePointerLeavesNothing) {
  RunInputCases({
      {"append-text", Click, "#text", S(""), S("(no input of the user on a link)")},
      {"append-button", Click, "#button", S(""), S("(no input of the user on a link)")},
      {"move-click", Click, "#text", S(""), S("(no input of the user on a link)")},
  });
}

// The page's navigation comes later than the user's input.
TEST_F(BrowserClickTypes, ANavigationAfterTheInputLeavesNothing) {
  RunInputCases({
      {"later-400", Click, "#next", S(""), S("(another address than the links of the user's inputs)")},
      {"later-2000", Click, "#text", S(""), S("(no input of the user on a link)")},
      {"key-later", ClickThenType, "#text", S(""), S("(no input of the user on a link)")},
      {"held-back", Click, "#tel", S(""), S("(the input came "), 200},
  });
}

}  // namespace
