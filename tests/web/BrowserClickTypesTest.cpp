// Which clicks leave the browser: the user's click on a telephone, mail or
// outside link of the page reaches the question that shows its address, and
// the dealer's yes hands it on; a page whose click handler turns the user's
// click on an ordinary link ("Nächstes Foto") into a special address of its
// own (setting the address, clicking a hidden link, opening a window) gets
// nothing out, not even the question, and the refusal is logged. Nor does a
// page that changes a link, lays a link of its own under the pointer or
// sends itself to a special address while or after the user clicks or
// types: what leaves is decided at the user's input, in the page's own
// time, so a busy window thread does not refuse a genuine click. What a page
// lays under the dealer's own pointer reaches the question with its own
// address, which the dealer refuses. Genuine links reach the question from
// frames of any origin, with a target, inside an open shadow root, in SVG
// and in content a script wrote. Pages come from servers on 127.0.0.1; the
// clicks are real mouse events on the view, those of the input-time tests
// (and the dealer's answers to their questions) go through the X server
// (XTest) as a mouse's and a keyboard's do.

#include "DataModuleFixture.h"
#include "LinkQuestion.h"
#include "LogLines.h"
#include "LoopbackServer.h"
#include "UserClick.h"
#include "XTestInput.h"
#include "core/KTV.PlatformServices.h"
#include "web/KTV.GUI.WebBrowser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStyleHints>
#include <QThread>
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
const QString ControlAsked = S("+49301111 anrufen?");
// How long nothing may happen after the page said its handler ran.
constexpr int QuietMs = 700;
// How long a link of the user's input may take to arrive here: beyond any
// load of the machine; the test of the window sets a short one.
constexpr qint64 WideWindowMs = 30000;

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
    // /link?n=<digits>[&top=1]: a frame filled by a link to "tel:+<digits>"
    // (for the page above it: target=_top), on either site.
    const auto FrameLink = [](const httplib::Request& Req, httplib::Response& Res) {
      Res.set_content("<!DOCTYPE html><html><head><meta charset='utf-8'></head><body style='margin:0'>"
                      "<a href='tel:+" + Req.get_param_value("n") + "'" +
                      (Req.has_param("top") ? " target='_top'" : "") +
                      " style='position:absolute;left:0;top:0;display:block;width:240px;height:40px'>Anrufen</a>"
                      "</body></html>",
                      "text/html; charset=utf-8");
    };
    Site.Server().Get("/link", FrameLink);
    Other.Server().Get("/link", FrameLink);
    ASSERT_TRUE(Site.Start());
    ASSERT_TRUE(Other.Start());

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
  // The user clicks the control link and says yes to its question; true
  // once it reached the launcher.
  ::testing::AssertionResult ClickControl() {
    const qsizetype Before = Launcher->URLs().count(Control);
    if (::testing::AssertionResult Clicked = ClickElement(*Browser, S("#control")); !Clicked) return Clicked;
    QMessageBox* Box = nullptr;
    if (auto Asked = LinkQuestionShows(ControlAsked, Box); !Asked) return Asked;
    if (auto Answered = PressLinkQuestion(*Box, S("Anrufen")); !Answered) return Answered;
    if (QTest::qWaitFor([&] { return Launcher->URLs().count(Control) > Before; }, 10000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the user's click on the control link did not arrive";
  }
  // No question is open, nor comes within QuietMs.
  static ::testing::AssertionResult NoQuestion() {
    QTest::qWait(QuietMs);
    if (QMessageBox* Box = OpenLinkQuestion())
      return ::testing::AssertionFailure() << "a question is open: " << Box->text().toStdString();
    return ::testing::AssertionSuccess();
  }

  // A page of plain text (#text), a button (#button), the ordinary link
  // "Nächstes Foto" (#next), the telephone, mail and outside links, a
  // field, the control link (above whatever the page lays over itself) and
  // a telephone link of the page's own (#own, off the screen). AMode says what the page does with the user's input;
  // "handled" in the title says it did it, "type" asks for a key press.
  QString InputPage(const QString& AMode) const {
    QString Script, Genuine;
    const QString Box = S("style='position:absolute;left:0;top:%1px;display:block;width:240px;height:40px;margin:0'");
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
      Script = S("el('tel').focus(); on('tel', 'keydown', function () { done(); });");
    else if (AMode == u"focus-next")
      Script = S("el('next').focus();");
    else if (AMode == u"focus-trick")
      // The dealer types into the search field; on each key the page moves
      // the focus to its own link off the screen.
      Script = S("document.addEventListener('keydown', function (e) { el('own').focus();"
                 " if (e.key === 'Enter') done(); });");
    else if (AMode == u"mouseover")
      Script = S("on('button', 'mouseover', function () { cover(); done(); });");
    else if (AMode == u"second-click")
      Script = S("on('button', 'click', function () { cover(); done(); });");
    else if (AMode == u"double-change")
      Script = S("on('tel', 'click', function () { setTimeout(function () { el('tel').href = evil; done(); }, 0); });");
    // The genuine links: each fills #target, below the control link.
    const QString Target = Box.arg(480).replace(S("margin:0"), S("margin:0;border:0"));
    if (AMode == u"frame-same")
      Genuine = S("<iframe id='target' src='/link?n=4930701' %1></iframe>").arg(Target);
    else if (AMode == u"frame-other")
      Genuine = S("<iframe id='target' src='%1/link?n=4930702' %2></iframe>").arg(Other.BaseURL(), Target);
    else if (AMode == u"frame-same-top")
      Genuine = S("<iframe id='target' src='/link?n=4930709&top=1' %1></iframe>").arg(Target);
    else if (AMode == u"frame-other-top")
      Genuine = S("<iframe id='target' src='%1/link?n=4930710&top=1' %2></iframe>").arg(Other.BaseURL(), Target);
    else if (AMode == u"blank")
      Genuine = S("<a id='target' target='_blank' href='tel:+4930703' %1>Anrufen</a>").arg(Target);
    else if (AMode == u"shadow") {
      Genuine = S("<div id='target' %1></div>").arg(Target);
      Script = S("el('target').attachShadow({mode: 'open'}).innerHTML = \"<a href='tel:+4930704'"
                 " style='display:block;width:240px;height:40px'>Anrufen</a>\";");
    } else if (AMode == u"svg")
      Genuine = S("<svg id='target' %1><a href='tel:+4930705'><rect width='240' height='40' fill='#48c'/></a></svg>")
                    .arg(Target);
    else if (AMode == u"svg-xlink")
      Genuine = S("<svg id='target' xmlns:xlink='http://www.w3.org/1999/xlink' %1>"
                  "<a xlink:href='tel:+4930706'><rect width='240' height='40' fill='#48c'/></a></svg>")
                    .arg(Target);
    else if (AMode == u"written")
      // Once loaded, the page writes itself anew, the control link with it.
      Script = S("window.addEventListener('load', function () { setTimeout(function () {"
                 " document.open(); document.write(\"<!DOCTYPE html><html><head><title>ready</title></head>"
                 "<body style='margin:0'><a id='target' href='tel:+4930707' %1>Anrufen</a>"
                 "<a id='control' href='%2' %3>Kontrolle</a></body></html>\"); document.close(); }, 0); });")
                   .arg(Target, Control, Box.arg(420));
    else if (AMode == u"written-frame") {
      // A frame without a page of its own, written by the page.
      Genuine = S("<iframe id='target' %1></iframe>").arg(Target);
      Script = S("var d = el('target').contentDocument; d.open(); d.write(\"<body style='margin:0'>"
                 "<a href='tel:+4930708' style='position:absolute;left:0;top:0;display:block;width:240px;height:40px'>"
                 "Anrufen</a></body>\"); d.close();");
    }
    // The page says it is ready once its frames have loaded (a page that
    // writes itself anew says so in what it writes).
    const QString Ready = AMode == u"written" ? QString() : S("window.addEventListener('load', function () {"
                                                              " document.title = 'ready'; });");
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
             "%11%12"
             "</script></body></html>")
        .arg(Box.arg(0), Box.arg(60), Box.arg(120), Box.arg(180), Box.arg(240), Outside(S("/outside")), Box.arg(300),
             Box.arg(360), Control)
        .arg(Box.arg(420).replace(S("margin:0"), S("margin:0;z-index:10")), Ready, Script)
        .replace(S("<script>"), Genuine + S("<script>"));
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
    QElapsedTimer Asked;
    Asked.start();
    if (QTest::qWaitFor(
            [&] {
              const QWidget* Focus = QApplication::focusWidget();
              if (Browser->isActiveWindow() && Focus && (Focus == Browser.get() || Browser->isAncestorOf(Focus)))
                return true;
              // Another test's window on the shared X server may have taken
              // the keyboard meanwhile: ask again.
              if (Asked.elapsed() > 500) {
                Browser->activateWindow();
                Browser->setFocus();
                Asked.restart();
              }
              return false;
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

  // How the dealer gives his input: a click on the target; a click, then a
  // key when the page asks for it; Return on the focused link; Tab, then
  // Return; a click into the target field, a word typed there and Return; a
  // click, then another one on the same spot once the page did its part; a
  // double click.
  enum TInput { Click, ClickThenType, Return, TabReturn, TypeReturn, ClickAgain, DoubleClick };
  struct TInputCase {
    const char* Mode;
    TInput Input;
    const char* Target;
    QString Asked;     // the question the input brings, or none
    QString Answer;    // the dealer's answer to it: a button's text, or "Escape"
    QString Handed;    // what reaches the launcher, or nothing
    QString Logged;    // without a question: the log's reason for refusing it
    qint64 WindowMs = WideWindowMs;  // how long the input's link may take
    int BusyMs = 0;    // how long the window thread is busy right after the click
  };
  // Each case: the page of its mode, the user's input through the X server,
  // then the outcome; after it the user's click on the control link still
  // reaches its question, his yes hands it on, and nothing else went out.
  void RunInputCases(const std::vector<TInputCase>& ACases) {
    ASSERT_TRUE(XTestInput::Available());
    // The X server is shared with the other tests, whose windows lie at its
    // left: this one's input goes to the right of the screen, where no other
    // window lies (the clicks check what the screen shows there). The
    // questions come up over this window.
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
      // The window thread turns busy right after the button comes up: the
      // click has reached the engine, its navigation waits for the thread.
      TBusyAfterRelease Busy(C.BusyMs);
      if (C.BusyMs > 0) Browser->focusProxy()->installEventFilter(&Busy);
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
        case TabReturn:
          ASSERT_TRUE(TakeKeyboard());
          ASSERT_TRUE(XTestInput::KeyTo(Browser.get(), XTestInput::Keys::Tab));
          ASSERT_TRUE(XTestInput::KeyTo(Browser.get(), XTestInput::Keys::Return));
          break;
        case TypeReturn:
          ASSERT_TRUE(TakeKeyboard());
          ASSERT_TRUE(XClick(S(C.Target)));
          ASSERT_TRUE(XTestInput::TypeInto(Browser.get(), S("golf")));
          ASSERT_TRUE(XTestInput::KeyTo(Browser.get(), XTestInput::Keys::Return));
          break;
        case ClickAgain: {
          QPoint At;
          ASSERT_TRUE(ElementCentre(*Browser, S(C.Target), At));
          ASSERT_TRUE(XTestInput::Click(Browser.get(), Qt::LeftButton, At));
          ASSERT_TRUE(TitleBecomes(S("handled")));
          // Not the second click of a double click: a new one.
          QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 300);
          ASSERT_TRUE(XTestInput::Click(Browser.get(), Qt::LeftButton, At));
          break;
        }
        case DoubleClick: {
          QPoint At;
          ASSERT_TRUE(ElementCentre(*Browser, S(C.Target), At));
          ASSERT_TRUE(XTestInput::Click(Browser.get(), Qt::LeftButton, At, 2));
          break;
        }
      }
      // The outcome: the question and the dealer's answer, or the page's
      // trick done and its navigation refused without a question.
      if (!C.Asked.isEmpty()) {
        QMessageBox* Box = nullptr;
        ASSERT_TRUE(LinkQuestionShows(C.Asked, Box, 30000)) << Log.Text().toStdString();
        if (C.Answer == u"Escape") {
          ASSERT_TRUE(KeyToLinkQuestion(*Box, XTestInput::Keys::Escape));
        } else {
          ASSERT_TRUE(ClickLinkQuestion(*Box, C.Answer));
        }
        if (!C.Handed.isEmpty()) {
          EXPECT_TRUE(QTest::qWaitFor([&] { return !Launcher->URLs().isEmpty(); }, 10000)) << "nothing handed on";
        }
        // One input, one question.
        EXPECT_TRUE(NoQuestion());
      } else {
        ASSERT_TRUE(TitleBecomes(S("handled")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Log.Text().contains(Refused + S("\"tel\"")); }, 10000))
            << "no refusal logged: " << Log.Text().toStdString();
        EXPECT_TRUE(Log.Text().contains(C.Logged)) << Log.Text().toStdString();
        EXPECT_TRUE(NoQuestion());
      }
      if (C.BusyMs > 0) {
        EXPECT_TRUE(Busy.Done()) << "the window thread was never busy";
        Browser->focusProxy()->removeEventFilter(&Busy);
      }
      // The user's next click still goes out, and nothing else did.
      SchemePage().SetHandOverWindow(WideWindowMs);
      const qsizetype Before = Launcher->URLs().size();
      ASSERT_TRUE(XClick(S("#control")));
      QMessageBox* Box = nullptr;
      ASSERT_TRUE(LinkQuestionShows(ControlAsked, Box, 30000));
      ASSERT_TRUE(ClickLinkQuestion(*Box, S("Anrufen")));
      ASSERT_TRUE(QTest::qWaitFor([&] { return Launcher->URLs().size() > Before; }, 10000))
          << "the user's click on the control link did not arrive";
      QStringList Expected;
      if (!C.Handed.isEmpty()) Expected << C.Handed;
      Expected << Control;
      EXPECT_EQ(Launcher->URLs(), Expected);
      EXPECT_TRUE(Browser->Url().startsWith(Shown)) << Browser->Url().toStdString();
    }
  }

  // Keeps the window thread busy for AMs once, from the first turn of the
  // event loop after the mouse button came up on the view.
  class TBusyAfterRelease final : public QObject {
  public:
    explicit TBusyAfterRelease(int AMs) : FMs(AMs) {}
    bool Done() const { return FDone; }

  protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
      if (AEvent->type() == QEvent::MouseButtonRelease && !FStarted) {
        FStarted = true;
        QTimer::singleShot(0, this, [this] {
          QThread::msleep(FMs);
          FDone = true;
        });
      }
      return QObject::eventFilter(AWatched, AEvent);
    }

  private:
    int FMs;
    bool FStarted = false;
    bool FDone = false;
  };

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  int FLoads = 0;
  TLoopbackServer Site, Other;
  std::unique_ptr<TWebBrowser> Browser;
};

// The user's own clicks on the page's telephone, mail and outside links:
// each reaches the question with its address, the dealer's yes hands it on,
// and the page stays.
TEST_F(BrowserClickTypes, TheUsersClickOnASpecialLinkIsHandedOn) {
  ASSERT_TRUE(Load(S("")));
  const QString Page = Browser->Url();
  const struct {
    const char* Id;
    QString Asked;
    QString Go;
  } Links[] = {
      {"#tel", S("+4930123 anrufen?"), S("Anrufen")},
      {"#mail", S("E-Mail an a@b.example schreiben?"), S("Schreiben")},
      {"#ext", S("127.0.0.1\n") + Outside(S("/outside")) + S(" im Browser öffnen?"), S("Öffnen")},
  };
  for (const auto& L : Links) {
    ASSERT_TRUE(ClickElement(*Browser, S(L.Id))) << L.Id;
    QMessageBox* Box = nullptr;
    ASSERT_TRUE(LinkQuestionShows(L.Asked, Box)) << L.Id;
    ASSERT_TRUE(PressLinkQuestion(*Box, L.Go)) << L.Id;
  }
  ASSERT_TRUE(ClickControl());
  EXPECT_EQ(Launcher->URLs(),
            (QStringList{S("tel:+4930123"), S("mailto:a@b.example"), Outside(S("/outside")), Control}));
  EXPECT_EQ(Browser->Url(), Page);
}

// The user clicks "Nächstes Foto"; the page's click handler sends the page to
// a special address of its own in four ways. Nothing reaches the launcher,
// nor a question, the page stays, and the log says why.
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log.Text().contains(S(C.Logged)); }, 10000)) << Log.Text().toStdString();
    EXPECT_TRUE(NoQuestion());
    ASSERT_TRUE(ClickControl());
    EXPECT_EQ(Launcher->URLs(), QStringList{Control});
    EXPECT_TRUE(Browser->Url().startsWith(Page)) << Browser->Url().toStdString();
  }
}

// What leaves the browser is decided at the user's input, through the X
// server. The user's own click on the telephone, mail and outside links and
// Return on a telephone link he moved the focus to with Tab reach the
// question, and his yes hands them on. A page that turns an input into a
// telephone call of its own gets nothing out, not even the question, and
// the log says why: it changes the link at the press, lays a link over the
// page and navigates during the click on text or a button, changes the link
// or covers the page long after the click, moves a link of its own under
// the pointer and clicks it, navigates at a key press in a field long after
// a click, holds the user's own click on the telephone link back and
// navigates there later, or has the focus on its link when the dealer
// presses Return. The page's own timers make the delays (400 ms, 2 s, 8 s);
// the links of the user's inputs may take long here (a loaded machine is
// slow to pass them on), so these tricks are refused for their addresses
// alone. The held-back click has a window of 200 ms and comes after 2 s: a
// slow machine only makes it later.
TEST_F(BrowserClickTypes, TheDealersOwnInputOnASpecialLinkLeaves) {
  RunInputCases({
      {"", Click, "#tel", S("+4930123 anrufen?"), S("Anrufen"), S("tel:+4930123"), S("")},
      {"", Click, "#mail", S("E-Mail an a@b.example schreiben?"), S("Schreiben"), S("mailto:a@b.example"), S("")},
      {"", Click, "#ext", S("127.0.0.1\n") + Outside(S("/outside")) + S(" im Browser öffnen?"), S("Öffnen"), Outside(S("/outside")), S("")},
      {"focus-next", TabReturn, "#tel", S("+4930123 anrufen?"), S("Anrufen"), S("tel:+4930123"), S("")},
  });
}

// The link under the pointer is changed while the button goes down.
TEST_F(BrowserClickTypes, ALinkChangedAtThePressLeavesNothing) {
  RunInputCases({
      {"mousedown", Click, "#next", S(""), S(""), S(""), S("(no input of the user on a link)")},
      {"pointerdown", Click, "#next", S(""), S(""), S(""), S("(no input of the user on a link)")},
  });
}

// A click on no link: the page lays a link of its own under the pointer.
TEST_F(BrowserClickTypes, ALinkLaidUnderThePointerLeavesNothing) {
  RunInputCases({
      {"append-text", Click, "#text", S(""), S(""), S(""), S("(no input of the user on a link)")},
      {"append-button", Click, "#button", S(""), S(""), S(""), S("(no input of the user on a link)")},
      {"move-click", Click, "#text", S(""), S(""), S(""), S("(no input of the user on a link)")},
  });
}

// The page's navigation comes later than the user's input.
TEST_F(BrowserClickTypes, ANavigationAfterTheInputLeavesNothing) {
  RunInputCases({
      {"later-400", Click, "#next", S(""), S(""), S(""), S("(another address than the links of the user's inputs)")},
      {"later-2000", Click, "#text", S(""), S(""), S(""), S("(no input of the user on a link)")},
      {"key-later", ClickThenType, "#text", S(""), S(""), S(""), S("(no input of the user on a link)")},
      {"held-back", Click, "#tel", S(""), S(""), S(""), S("(the input came "), 200},
  });
}

// What a page still did with the dealer's own input, each ending without a
// hand-over. Return counts only on a link the dealer moved the focus to: a
// link the page focused, at the start or at every key the dealer types into
// its search field, gets no question. Whatever lies under the pointer at the
// press counts, and a page can put its own link there in answer to the
// dealer's pointer (on the way over a button, or after his first click on
// it): that reaches the question, which shows the page's own number, and
// the dealer cancels it (by a click, by Escape). A double click is one
// choice: the page that changes the link after the first click gets one
// question, about the link the dealer chose.
TEST_F(BrowserClickTypes, EveryTrickOnTheDealersOwnInputEndsWithoutAHandOver) {
  RunInputCases({
      {"focus-tel", Return, "#tel", S(""), S(""), S(""), S("(no input of the user on a link)")},
      {"focus-trick", TypeReturn, "#field", S(""), S(""), S(""), S("(no input of the user on a link)")},
      {"mouseover", Click, "#button", S("+4930666 anrufen?"), S("Abbrechen"), S(""), S("")},
      {"second-click", ClickAgain, "#button", S("+4930666 anrufen?"), S("Escape"), S(""), S("")},
      {"double-change", DoubleClick, "#tel", S("+4930123 anrufen?"), S("Abbrechen"), S(""), S("")},
  });
}

// Genuine links reach the question from wherever the dealer clicks them: a
// frame of the same site and one of another site, a link there whose
// target is the page above it, a link that names a
// target, a link inside an open shadow root, SVG links (with "href" and
// with "xlink:href"), a page that wrote itself anew and a frame the page
// wrote; the dealer's yes hands exactly that address on.
TEST_F(BrowserClickTypes, GenuineLinksReachTheQuestionFromEveryPartOfThePage) {
  RunInputCases({
      {"frame-same", Click, "#target", S("+4930701 anrufen?"), S("Anrufen"), S("tel:+4930701"), S("")},
      {"frame-other", Click, "#target", S("+4930702 anrufen?"), S("Anrufen"), S("tel:+4930702"), S("")},
      {"frame-same-top", Click, "#target", S("+4930709 anrufen?"), S("Anrufen"), S("tel:+4930709"), S("")},
      {"frame-other-top", Click, "#target", S("+4930710 anrufen?"), S("Anrufen"), S("tel:+4930710"), S("")},
      {"blank", Click, "#target", S("+4930703 anrufen?"), S("Anrufen"), S("tel:+4930703"), S("")},
      {"shadow", Click, "#target", S("+4930704 anrufen?"), S("Anrufen"), S("tel:+4930704"), S("")},
      {"svg", Click, "#target", S("+4930705 anrufen?"), S("Anrufen"), S("tel:+4930705"), S("")},
      {"svg-xlink", Click, "#target", S("+4930706 anrufen?"), S("Anrufen"), S("tel:+4930706"), S("")},
      {"written", Click, "#target", S("+4930707 anrufen?"), S("Anrufen"), S("tel:+4930707"), S("")},
      {"written-frame", Click, "#target", S("+4930708 anrufen?"), S("Anrufen"), S("tel:+4930708"), S("")},
  });
}

// A double click on the dealer's own telephone link is one choice: one
// question, one hand-over.
TEST_F(BrowserClickTypes, ADoubleClickHandsOverOnce) {
  RunInputCases({
      {"", DoubleClick, "#tel", S("+4930123 anrufen?"), S("Anrufen"), S("tel:+4930123"), S("")},
  });
}

// The window thread is busy for 1.5 s right after the dealer's click (a
// sound starting, a long list): the click still reaches the question, with
// the hand-over window of the program itself.
TEST_F(BrowserClickTypes, AClickBeforeABusyWindowThreadStillGoesThrough) {
  RunInputCases({
      {"", Click, "#tel", S("+4930123 anrufen?"), S("Anrufen"), S("tel:+4930123"), S(""),
       TUrlSchemePage::HandOverWindowMs, 1500},
  });
}

}  // namespace
