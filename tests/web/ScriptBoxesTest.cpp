// The boxes a web page's scripts ask for (alert, confirm, prompt, "leave
// this page?") in the signed-in main window with the real browser: the box
// is the program's own, in German, over the browser only, and names the
// page's host; the program's own page asked for while it is open (as the
// idle pause asks) is on the screen within moments and the box goes with
// the page; the dealer answers with Return or Escape through the X server
// and the program lives on; a click on the car list beside the browser acts
// while a page keeps asking; a page that keeps asking can be stopped.
//
// While a box waits for its answer the engine's call that asked for it is
// on the stack, with an event loop above it: the test's steps therefore run
// from a timer (TSteps), inside whatever event loop runs, not from the
// test's own waits below it.

#include "../gui/MainWindowTestSupport.h"

#include "../display/WindowThreadProbe.h"
#include "ColourEmoji.h"
#include "FakeWebToolPages.h"
#include "LoopbackServer.h"
#include "Screenshot.h"
#include "LogLines.h"
#include "ScriptSteps.h"
#include "XTestInput.h"
#include "gui/KTV.GUI.FormStand.h"
#include "web/KTV.App.WebSheets.h"
#include "web/KTV.GUI.ScriptBox.h"
#include "web/KTV.GUI.WebPage.h"
#include "web/KTV.OSX.GUI.Forms.ViewLocation.h"
#include "web/KTV.GUI.WebBrowser.h"
#include "components/KTV.DataList.CardView.h"
#include "core/KTV.Defines.Data.KFZ.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long the program's own page may take to be on the screen (its content
// shown) after it was asked for while a box was open. A page held back by
// the box never comes at all; a fresh engine page shows in about half a
// second on an idle machine and in several seconds beside two busy loops
// per core.
constexpr int OwnPageMs = 10000;
// How long a web page asked for while a box was open may take: it comes
// from its site again (on a loaded two-core machine several seconds).
constexpr int WebPageMs = 10000;

struct TBoxPage {
  const char* Name;  // the page's path, and the row's name
  TScriptBoxKind Kind;
  const char* Text;  // what the box shows of the page
  // The page's title after the dealer answered with Return and with Escape.
  const char* AfterReturn;
  const char* AfterEscape;
};

const TBoxPage BoxPages[] = {
    {"alert", sbAlert, "Achtung: das Angebot endet heute <b>um 18 Uhr</b>", "answered:alert", "answered:alert"},
    {"confirm", sbConfirm, "Wirklich kaufen?", "answered:true", "answered:false"},
    {"prompt", sbPrompt, "Ihr Name?", "answered:Muster", "answered:null"},
    {"loop", sbAlert, "Meldung", "answered:", "answered:"},
};

// Right-to-left words with combining marks (vowel signs): dearer to shape
// than plain letters.
constexpr const char* MarkedWords = "بِسْمِ ٱللَّٰهِ ٱلرَّحْمَٰنِ ٱلرَّحِيمِ ";

std::string PageHtml(const std::string& AName) {
  std::string Script;
  if (AName == "alert") Script = "alert('Achtung: das Angebot endet heute <b>um 18 Uhr</b>'); document.title = 'answered:alert';";
  else if (AName == "confirm") Script = "var r = confirm('Wirklich kaufen?'); document.title = 'answered:' + r;";
  else if (AName == "prompt") Script = "var r = prompt('Ihr Name?', 'Muster'); document.title = 'answered:' + r;";
  else if (AName == "loop")
    Script = "var n = 0; setInterval(function () { alert('Meldung'); ++n; document.title = 'answered:' + n; }, 200);";
  else if (AName == "leave")
    Script = "addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = ''; });"
             "document.title = 'leave';";
  else if (AName == "next") Script = "document.title = 'next';";
  // Pages that change their address before each box: the boxes are still
  // the one site's.
  else if (AName == "replace")
    Script = "var n = 0; setInterval(function () { ++n; history.replaceState(null, '', '/replace?n=' + n);"
             " alert('Meldung ' + n); document.title = 'answered:' + n; }, 200);";
  else if (AName == "fragment")
    Script = "var n = 0; setInterval(function () { ++n; location.hash = 'n' + n; alert('Meldung ' + n);"
             " document.title = 'answered:' + n; }, 200);";
  // One box per load, then the next address of the site.
  else if (AName == "newaddress")
    Script = "var n = Number(location.search.slice(1)) || 0; alert('Meldung ' + n); document.title = 'answered:' + n;"
             " setTimeout(function () { location.href = '/newaddress?' + (n + 1); }, 300);";
  // A prompt whose default is longer than a box takes (24 rows of 132).
  else if (AName == "longprompt")
    Script = "var r = prompt('Lang?', new Array(5001).join('x') + 'y');"
             " document.title = 'answered:' + (r === null ? 'null' : r.length + ':' + r.slice(-2));";
  // Boxes with 10 MB texts, asked for when the test calls ask(): a message
  // of words on one line, a default of digits without a blank.
  else if (AName == "bigalert" || AName == "bigconfirm" || AName == "bigprompt") {
    const std::string Ask = AName == "bigalert"     ? "alert(big)"
                            : AName == "bigconfirm" ? "confirm(big)"
                                                    : "prompt(big, '0123456789'.repeat(1048576))";
    Script = "var big = 'Angebot '.repeat(1310720);"
             " function ask() { var r = " + Ask + "; window.answer = r;"
             " document.title = 'answered:' + (typeof r === 'string' ? r.length : r); }"
             " document.title = 'ready';";
  }
  // Boxes whose texts are emoji (cars), asked for when the test calls
  // ask(): "emojialert528" a message of 528, "emojiprompt10000" a message
  // and a default of 10000 each.
  else if (AName.rfind("emoji", 0) == 0) {
    const size_t Digits = AName.find_first_of("0123456789");
    const std::string Kind = AName.substr(5, Digits - 5);
    const std::string Count = AName.substr(Digits);
    const std::string Ask = Kind == "alert"     ? "alert(cars)"
                            : Kind == "confirm" ? "confirm(cars)"
                                                : "prompt(cars, cars)";
    Script = "var cars = '\\u{1F697}'.repeat(" + Count + ");"
             " function ask() { var r = " + Ask + "; window.answer = r;"
             " document.title = 'answered:' + (typeof r === 'string' ? r.length : r); }"
             " document.title = 'ready';";
  }
  // A prompt whose message and default are a megabyte of right-to-left
  // words with combining marks each, asked for when the test calls ask().
  else if (AName == "marksprompt") {
    Script = "var words = '" + std::string(MarkedWords) + "'.repeat(1048576 / " +
             std::to_string(QString::fromUtf8(MarkedWords).size()) + ");"
             " function ask() { var r = prompt(words, words); window.answer = r;"
             " document.title = 'answered:' + (typeof r === 'string' ? r.length : r); }"
             " document.title = 'ready';";
  }
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + AName +
         "</title></head><body><h1>Seite</h1><input id='field' style='width:300px;height:40px'><script>" + Script +
         "</script></body></html>";
}

void PrintTo(const TBoxPage& APage, std::ostream* AOut) {
  *AOut << APage.Name;
}

class ScriptBoxesBase : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    ASSERT_TRUE(XTestInput::Available());
    Server.Server().Get(R"(/(\w+))", [](const httplib::Request& Req, httplib::Response& Res) {
      Res.set_header("Cache-Control", "no-store");
      Res.set_content(PageHtml(Req.matches[1]), "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Server.Start());
    TMainDeps Deps;
    FWeb = new TWebBrowser;
    Deps.BrowserWidget = FWeb;
    Deps.Browser = FWeb;
    Make(false, Deps);
    ShowSignedIn();
    W().UnlockWindow();
    W().move(0, 0);
    // Wide enough for the browser column beside the car list.
    const int Before = DM().LayoutRules().Relayouts();
    W().resize(1500, 900);
    ASSERT_TRUE(ServeEventsUntil(
        [&] { return W().width() == 1500 && DM().LayoutRules().Relayouts() > Before && !W().RelayoutPending(); },
        15000));
    // A car in the list, chosen by the dealer's click: its detail page in
    // the browser column.
    std::unique_ptr<TDataEntry> Car = std::make_unique<TKFZDataEntry>();
    auto& Kfz = static_cast<TKFZDataEntry&>(*Car);
    Kfz.ID = 1;
    Kfz.IntID = u"441122"_s;
    Kfz.CarLabel = u"Volkswagen Golf 1.4 TSI"_s;
    Kfz.Costs = 12900;
    Kfz.Marketplace = mpMobile;
    Kfz.SetURL(Server.URL(u"/next"_s));
    L(lgVehicles, 0)->AddDataEntry(std::move(Car), dmCars, true);
    W().CarsOnButtonClick(W().VehicleButton(0));
    ASSERT_TRUE(WaitForSettledWindow());
    TKTVDataListView* View = L(lgVehicles, 0)->CardView();
    ASSERT_NE(View, nullptr);
    const QRect R = View->RowRect(0);
    const QPoint Spot(R.left() + 80, R.center().y());
    // The list on the screen first (a busy machine maps it late).
    ASSERT_TRUE(ServeEventsUntil(
        [&] { return QApplication::widgetAt(View->viewport()->mapToGlobal(Spot)) == View->viewport(); }, 15000));
    ASSERT_TRUE(XTestInput::Click(View->viewport(), Qt::LeftButton, Spot));
    ASSERT_TRUE(ServeEventsUntil([this] { return FWeb->isVisible() && FWeb->width() > 300; }, 15000))
        << "no browser column beside the list";
    // The car's detail page is on the screen, and nothing more is on its
    // way (it would take the place of the test's pages).
    ASSERT_TRUE(ServeEventsUntil([this] { return OwnPageShown(); }, 20000)) << "no detail page";
    QThreadPool::globalInstance()->waitForDone();
    ServePostedSoFar();
    ASSERT_TRUE(ServeEventsUntil([this] { return OwnPageShown(); }, 20000)) << "no detail page";
  }
  void TearDown() override {
    TSteps::AnswerEveryBox();
    FWeb = nullptr;
    TMainWindowTest::TearDown();
  }

  QString Url(const char* APath) const { return Server.URL(u"/"_s + QLatin1String(APath)); }
  TScriptBox* Box() const { return FWeb ? FWeb->ScriptBox() : nullptr; }
  bool BoxUp() const { return Box() && Box()->isVisible(); }
  // No box of the program's on the screen at all (of no page).
  static bool NoBoxAnywhere() {
    for (QWidget* W : QApplication::allWidgets())
      if (dynamic_cast<TScriptBox*>(W) && W->isVisible()) return false;
    return true;
  }
  bool OwnPageShown() const {
    return FWeb->ShowsOwnPage() && IsOwnPageAddress(FWeb->url()) && !FWeb->page()->isLoading();
  }

  // The pause page (the program's own page the idle pause asks for) is in
  // the view: its address, and its content, which carries its title (the
  // address alone is the browser's record the moment the page is asked for,
  // before the engine has loaded anything).
  bool PausePageShown() const { return OwnPageShown() && FWeb->title() == u"Seite pausiert"_s; }

  // Steps: the program's own page asked for (as the idle pause asks), on
  // the screen within OwnPageMs, and no box left.
  void OwnPageComes(TSteps& ASteps) {
    auto Asked = std::make_shared<QElapsedTimer>();
    ASteps.Do("the pause page is asked for", [this, Asked] {
      Asked->start();
      DM().BrowserToBlank(true);
    });
    ASteps.Add(
        "the own page is on the screen and no box is left",
        [this, Asked, &ASteps] {
          if (!PausePageShown() || !NoBoxAnywhere()) return false;
          if (Asked->elapsed() > OwnPageMs)
            ASteps.Fail("the own page came " + std::to_string(Asked->elapsed()) + " ms after it was asked for");
          return true;
        },
        OwnPageMs + 2000);
  }

  // Steps: the dealer clicks into the page's field (again, while the page
  // is not yet ready for it) and types AText, until the field holds it.
  void TypeIntoField(TSteps& ASteps, const QString& AText) {
    auto Focused = std::make_shared<QString>();
    auto Value = std::make_shared<QString>();
    auto Since = std::make_shared<QElapsedTimer>();
    ASteps.Add("the dealer clicks into the page's field", [this, &ASteps, Focused, Since] {
      FWeb->page()->runJavaScript(u"document.activeElement ? document.activeElement.id : ''"_s,
                                  [Focused](const QVariant& V) { *Focused = V.toString(); });
      if (*Focused == u"field"_s) return true;
      if (!Since->isValid() || Since->elapsed() > 2000) {
        Since->start();
        if (auto R = XTestInput::ClickAt(FWeb->mapToGlobal(QPoint(160, 100))); !R) ASteps.Fail(R.message());
      }
      return false;
    });
    ASteps.Do("and types", [&ASteps, AText] {
      if (auto R = XTestInput::Type(AText); !R) ASteps.Fail(R.message());
    });
    ASteps.Add("the field holds it", [this, Value, AText] {
      FWeb->page()->runJavaScript(u"document.getElementById('field').value"_s,
                                  [Value](const QVariant& V) { *Value = V.toString(); });
      return Value->endsWith(AText);
    });
  }

  TLoopbackServer Server;
  TWebBrowser* FWeb = nullptr;
};

class ScriptBoxes : public ScriptBoxesBase, public ::testing::WithParamInterface<TBoxPage> {};

TEST_P(ScriptBoxes, TheBoxIsTheProgramsOverTheBrowserAndNeverHoldsTheProgramBack) {
  const TBoxPage Row = GetParam();
  TLogLines Log;
  TSteps S;
  const QString Host = u"127.0.0.1:"_s + QString::number(Server.Port());

  // 1. The page asks; the program's own page comes while the box is up,
  //    and the box goes with the page.
  S.Do("the page is loaded", [&] { FWeb->Navigate(Url(Row.Name)); });
  S.Add("the box is up", [&] { return BoxUp(); });
  S.Add("the box shows the page's text and host", [&] {
    if (!Box()->MessageLabel()->text().startsWith(QLatin1String(Row.Text)))
      S.Fail("text: " + Box()->MessageLabel()->text().toStdString());
    if (!Box()->HostLabel()->text().contains(Host)) S.Fail("host: " + Box()->HostLabel()->text().toStdString());
    // It stands over the browser only, inside it.
    if (Box()->parentWidget() != FWeb || !FWeb->rect().contains(Box()->geometry())) S.Fail("not over the browser");
    if (QApplication::activeModalWidget()) S.Fail("a modal window is open");
    // As the screen shows it.
    const QRect Shown(W().mapToGlobal(QPoint(0, 0)), W().size());
    TScreenshot::Save(QGuiApplication::primaryScreen()->grabWindow(0, Shown.x(), Shown.y(), Shown.width(), Shown.height())
                          .toImage(),
                      QLatin1String(Row.Name));
    return true;
  });
  if (std::string(Row.Name) == "loop") {
    // The rest of the window takes the dealer's clicks while the page asks
    // again and again.
    ClickTaken(S, "a click on the car list beside the browser", [this] { return L(lgVehicles, 0); });
    // The second box offers to stop the page's boxes; the dealer takes it.
    S.Do("the first box answered", [&] { Box()->OkButton()->click(); });
    S.Add("the second box is up and offers to stop the page's boxes", [&] {
      if (!BoxUp()) return false;
      if (!Box()->StopBox()) S.Fail("no way to stop the page's boxes");
      return true;
    });
    S.Do("the dealer stops the page's boxes", [&] {
      if (auto R = XTestInput::Click(Box()->StopBox()); !R) S.Fail(R.message());
    });
    S.Add("ticked", [&] { return Box()->StopBox()->isChecked(); }, 5000);
    auto Answering = std::make_shared<QPointer<TScriptBox>>();
    S.Do("and answers", [&, Answering] {
      *Answering = Box();
      if (auto R = XTestInput::Click(Box()->OkButton()); !R) S.Fail(R.message());
    });
    S.Add("the box is answered", [Answering] { return !*Answering || !(*Answering)->isVisible(); }, 5000);
    auto Quiet = std::make_shared<QElapsedTimer>();
    S.Add("no box comes any more", [&, Quiet] {
      if (!Quiet->isValid()) Quiet->start();
      if (BoxUp()) S.Fail("a box of the page came after the dealer stopped them");
      return Quiet->elapsed() > 1500;
    });
  }
  OwnPageComes(S);

  // 2. The page asks again; the dealer answers with Return, then with
  //    Escape; the page goes on with his answer, and the own page follows.
  for (const uint32_t Key : {XTestInput::Keys::Return, XTestInput::Keys::Escape}) {
    const bool Return = Key == XTestInput::Keys::Return;
    const QString After = QLatin1String(Return ? Row.AfterReturn : Row.AfterEscape);
    S.Do("the page is loaded again", [&] { FWeb->Navigate(Url(Row.Name)); });
    S.Add("its box is up", [&] { return BoxUp(); });
    S.Do("the dealer clicks into the box", [&] {
      if (auto R = XTestInput::Click(Box()->MessageLabel()); !R) S.Fail(R.message());
    });
    S.Add("the box has the keyboard", [&] {
      QWidget* Focus = QApplication::focusWidget();
      return BoxUp() && Focus && (Focus == Box() || Box()->isAncestorOf(Focus));
    }, 5000);
    S.Do(Return ? "Return" : "Escape", [&, Key] {
      if (auto R = XTestInput::KeyTo(Box(), Key); !R) S.Fail(R.message());
    });
    S.Add("the page goes on with the answer", [&, After] {
      return FWeb->title().startsWith(After) && (std::string(Row.Name) == "loop" || !BoxUp());
    });
    OwnPageComes(S);
  }
  ASSERT_TRUE(S.Run()) << Log.Text().right(4000).toStdString();
  // The program's own box, never the engine's.
  EXPECT_TRUE(Log.Text().contains(u"waits for the dealer"_s)) << Log.Text().right(2000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, ScriptBoxes, ::testing::ValuesIn(BoxPages),
                         [](const ::testing::TestParamInfo<TBoxPage>& AInfo) { return std::string(AInfo.param.Name); });

// "Leave this page?" after the dealer typed into the page: the program's
// next web page and its own page come without any question.
class ScriptBoxesLeave : public ScriptBoxesBase {};

TEST_F(ScriptBoxesLeave, TheProgramsLoadsNeverAskWhetherToLeaveAPageTheDealerTypedInto) {
  TLogLines Log;
  TSteps S;
  S.Do("the page is loaded", [&] { FWeb->Navigate(Url("leave")); });
  S.Add("it is shown", [&] { return FWeb->title() == u"leave"_s && !FWeb->page()->isLoading(); });
  TypeIntoField(S, u"Golf"_s);
  auto Asked = std::make_shared<QElapsedTimer>();
  S.Do("the program's next web page", [&, Asked] {
    Asked->start();
    FWeb->Navigate(Url("next"));
  });
  S.Add("is shown without a question", [&, Asked] {
    if (BoxUp() || QApplication::activeModalWidget()) S.Fail("a question came");
    if (FWeb->title() != u"next"_s || FWeb->page()->isLoading()) return false;
    if (Asked->elapsed() > OwnPageMs) S.Fail("the next page came after " + std::to_string(Asked->elapsed()) + " ms");
    return true;
  }, OwnPageMs + 2000);
  S.Do("the page is loaded again", [&] { FWeb->Navigate(Url("leave")); });
  S.Add("and shown", [&] { return FWeb->title() == u"leave"_s && !FWeb->page()->isLoading(); });
  TypeIntoField(S, u"Passat"_s);
  OwnPageComes(S);
  ASSERT_TRUE(S.Run()) << Log.Text().right(4000).toStdString();
  EXPECT_FALSE(Log.Text().contains(u"waits for the dealer"_s));
}

// The dealer's own Back from a page he typed into: the page's question is
// asked, in the program's box; "Abbrechen" keeps him on the page with what
// he typed, "Verlassen" goes back.
TEST_F(ScriptBoxesLeave, TheDealersOwnBackAsksWhetherToLeaveAndHisAnswerHolds) {
  TLogLines Log;
  QToolButton* Back = nullptr;
  for (QToolButton* B : W().findChildren<QToolButton*>())
    if (B->defaultAction() && B->defaultAction()->objectName() == u"acCarsBrowserBack"_s && B->isVisible()) Back = B;
  ASSERT_NE(Back, nullptr);
  TSteps S;
  S.Do("a web page", [&] { FWeb->Navigate(Url("next")); });
  S.Add("shown", [&] { return FWeb->title() == u"next"_s && !FWeb->page()->isLoading(); });
  S.Do("the page that asks before it is left", [&] { FWeb->Navigate(Url("leave")); });
  S.Add("shown", [&] { return FWeb->title() == u"leave"_s && !FWeb->page()->isLoading() && Back->isEnabled(); });
  TypeIntoField(S, u"Golf"_s);
  auto Typed = std::make_shared<QString>();
  const auto Field = [this, Typed] {
    FWeb->page()->runJavaScript(u"document.getElementById('field').value"_s,
                                [Typed](const QVariant& V) { *Typed = V.toString(); });
    return *Typed;
  };
  for (const bool Leave : {false, true}) {
    if (Leave) {
      // The engine asks once per input of the dealer's: he types again.
      TypeIntoField(S, u" GTI"_s);
    }
    S.Do("the dealer clicks Back", [&] {
      if (auto R = XTestInput::Click(Back); !R) S.Fail(R.message());
    });
    auto Waited = std::make_shared<QElapsedTimer>();
    S.Add("the program's box asks whether to leave the page", [&, Waited] {
      if (!Waited->isValid()) Waited->start();
      if (Waited->elapsed() > 20000 && !BoxUp())
        S.Fail("no box: " + std::to_string(Box() != nullptr) + " " + std::to_string(Box() && Box()->isVisible()) +
               " view " + std::to_string(FWeb->isVisible()) + " title " + FWeb->title().toStdString() + " url " +
               FWeb->url().toString().toStdString() + " boxes " + std::to_string(!NoBoxAnywhere()));
      if (!BoxUp()) return false;
      if (!Box()->HostLabel()->text().endsWith(u"verlassen?"_s) || Box()->OkButton()->text() != u"Verlassen"_s)
        S.Fail("box: " + Box()->HostLabel()->text().toStdString());
      return true;
    });
    if (!Leave) {
      S.Do("the dealer clicks into the box", [&] {
        if (auto R = XTestInput::Click(Box()->MessageLabel()); !R) S.Fail(R.message());
      });
      S.Add("the box has the keyboard", [&] {
        QWidget* Focus = QApplication::focusWidget();
        return BoxUp() && Focus && Box()->isAncestorOf(Focus);
      }, 5000);
      auto Answered = std::make_shared<QPointer<TScriptBox>>();
      S.Do("Escape", [&, Answered] {
        *Answered = Box();
        if (auto R = XTestInput::KeyTo(Box(), XTestInput::Keys::Escape); !R) S.Fail(R.message());
      });
      // Once the key has come through (a busy machine's X server hands it
      // on late).
      S.Add("the box goes", [Answered] { return !*Answered || !(*Answered)->isVisible(); }, 5000);
      auto Since = std::make_shared<QElapsedTimer>();
      S.Add("the dealer stays on the page with what he typed", [&, Since] {
        if (!Since->isValid()) Since->start();
        if (BoxUp() || FWeb->title() != u"leave"_s) S.Fail("left the page: " + FWeb->title().toStdString());
        return Since->elapsed() > 1000 && Field() == u"Golf"_s;
      });
    } else {
      S.Do("the dealer clicks \"Verlassen\"", [&] {
        if (auto R = XTestInput::Click(Box()->OkButton()); !R) S.Fail(R.message());
      });
      S.Add("the page before is shown", [&] { return !BoxUp() && FWeb->title() == u"next"_s; });
    }
  }
  ASSERT_TRUE(S.Run()) << Log.Text().right(4000).toStdString();
}

// Whatever comes while a box is open - the dealer's Back or Reload, a web
// page of the program's, the pause - takes the box away with its page and
// is carried out at once; nothing is lost and the program lives on.
class ScriptBoxOrders : public ScriptBoxesBase {
protected:
  QToolButton* Button(const QString& AAction) {
    for (QToolButton* B : W().findChildren<QToolButton*>())
      if (B->defaultAction() && B->defaultAction()->objectName() == AAction && B->isVisible()) return B;
    return nullptr;
  }
};

TEST_F(ScriptBoxOrders, BackReloadAWebPageAndThePauseEachTakeTheBoxAwayAndComeAtOnce) {
  TLogLines Log;
  QToolButton* Back = Button(u"acCarsBrowserBack"_s);
  QToolButton* Reload = Button(u"acCarsBrowserRefresh"_s);
  ASSERT_NE(Back, nullptr);
  ASSERT_NE(Reload, nullptr);
  TSteps S;
  const auto BoxOn = [&](const char* APage) {
    S.Do(std::string("the page ") + APage, [&, APage] { FWeb->Navigate(Url(APage)); });
    S.Add(std::string("its box is up: ") + APage, [&] { return BoxUp(); });
  };
  const auto Shows = [&](const char* ATitle, int AWithinMs) {
    auto Since = std::make_shared<QElapsedTimer>();
    S.Add(std::string("shown within moments: ") + ATitle, [&, ATitle, AWithinMs, Since] {
      if (!Since->isValid()) Since->start();
      if (FWeb->title() != QLatin1String(ATitle) || FWeb->page()->isLoading()) return false;
      if (Since->elapsed() > AWithinMs) S.Fail(std::string(ATitle) + " came after " + std::to_string(Since->elapsed()) + " ms");
      return true;
    }, AWithinMs + 5000);
  };
  S.Do("a web page first", [&] { FWeb->Navigate(Url("next")); });
  Shows("next", 20000);
  // Back while the box is open.
  BoxOn("confirm");
  auto Waited = std::make_shared<QElapsedTimer>();
  S.Add("Back can be clicked", [&, Waited] {
    if (!Waited->isValid()) Waited->start();
    if (Waited->elapsed() > 3000 && !Back->isEnabled())
      S.Fail("Back disabled; browser CanGoBack " + std::to_string(FWeb->CanGoBack()) + " history " +
             std::to_string(FWeb->history()->count()) + " at " + std::to_string(FWeb->history()->currentItemIndex()) +
             " url " + FWeb->url().toString().toStdString());
    return Back->isEnabled();
  });
  S.Do("the dealer clicks Back", [&] {
    if (auto R = XTestInput::Click(Back); !R) S.Fail(R.message());
  });
  Shows("next", WebPageMs);
  S.Add("no box is left", [&] { return NoBoxAnywhere(); });
  // Reload while the box is open: the page asks anew, in a new box (the box
  // before stays up until the click has come through the X server and the
  // engine has taken the page away).
  BoxOn("alert");
  auto Before = std::make_shared<QPointer<TScriptBox>>();
  S.Do("the dealer clicks Reload", [&, Before] {
    *Before = Box();
    if (!*Before) S.Fail("no box before Reload");
    if (auto R = XTestInput::Click(Reload); !R) S.Fail(R.message());
  });
  S.Add("the page asks again, in a new box", [&, Before] {
    // The box before is gone (its pointer cleared), or another box is up.
    return BoxUp() && (!*Before || Box() != Before->data());
  });
  S.Do("the dealer answers", [&] {
    if (!BoxUp()) {
      S.Fail("no box to answer");
      return;
    }
    Box()->OkButton()->click();
  });
  Shows("answered:alert", 20000);
  // A web page of the program's while the box is open.
  BoxOn("prompt");
  S.Do("the program's next web page", [&] { FWeb->Navigate(Url("next")); });
  Shows("next", WebPageMs);
  S.Add("no box is left", [&] { return NoBoxAnywhere(); });
  // The pause while a page keeps asking, then Back to it and the pause again.
  BoxOn("loop");
  OwnPageComes(S);
  S.Add("Back can be clicked", [&] { return Back->isEnabled(); });
  S.Do("the dealer clicks Back", [&] {
    if (auto R = XTestInput::Click(Back); !R) S.Fail(R.message());
  });
  S.Add("the page that keeps asking is back, and asks", [&] { return BoxUp(); });
  OwnPageComes(S);
  ASSERT_TRUE(S.Run()) << Log.Text().right(4000).toStdString();
}

// The stop of a page's boxes belongs to its site (scheme, host, port): a
// page that changes its address before each box (history.replaceState, a
// new fragment) or goes to a new address of its site on each load is
// offered the stop from its second box on, the stop holds while the page
// goes on changing its address, and a page of another site asks again.
struct TStopPage {
  const char* Name;
};

void PrintTo(const TStopPage& APage, std::ostream* AOut) {
  *AOut << APage.Name;
}

class ScriptBoxStop : public ScriptBoxesBase, public ::testing::WithParamInterface<TStopPage> {
protected:
  void SetUp() override {
    ScriptBoxesBase::SetUp();
    if (HasFatalFailure()) return;
    Other.Server().Get("/alert", [](const httplib::Request&, httplib::Response& Res) {
      Res.set_header("Cache-Control", "no-store");
      Res.set_content(PageHtml("alert"), "text/html; charset=utf-8");
    });
    ASSERT_TRUE(Other.Start());
  }
  // The same server's pages are one site; this one, on another port, is
  // another.
  TLoopbackServer Other;
};

TEST_P(ScriptBoxStop, TheStopHoldsForTheSiteWhateverAddressThePageGoesTo) {
  const char* Page = GetParam().Name;
  TLogLines Log;
  TSteps S;
  S.Do("the page is loaded", [&] { FWeb->Navigate(Url(Page)); });
  S.Add("its first box is up, without the stop", [&] {
    if (!BoxUp()) return false;
    if (Box()->StopBox()) S.Fail("the first box offers the stop");
    return true;
  });
  auto First = std::make_shared<QPointer<TScriptBox>>();
  S.Do("the dealer answers", [&, First] {
    *First = Box();
    if (auto R = XTestInput::Click(Box()->OkButton()); !R) S.Fail(R.message());
  });
  auto Second = std::make_shared<QPointer<TScriptBox>>();
  S.Add("the next box is up and offers the stop", [&, First, Second] {
    // The first box goes once the click has come through.
    if (*First && (*First)->isVisible()) return false;
    if (!BoxUp()) return false;
    // The page went to another address of its site before this box.
    if (!Box()->StopBox()) S.Fail("no way to stop the boxes; page at " + FWeb->url().toString().toStdString());
    *Second = Box();
    return true;
  }, 20000);
  S.Do("the dealer stops the site's boxes", [&] {
    if (auto R = XTestInput::Click(Box()->StopBox()); !R) S.Fail(R.message());
  });
  S.Add("ticked", [&] { return BoxUp() && Box()->StopBox()->isChecked(); }, 5000);
  S.Do("and answers", [&] {
    if (auto R = XTestInput::Click(Box()->OkButton()); !R) S.Fail(R.message());
  });
  S.Add("the box is answered", [&, Second] { return !*Second || !(*Second)->isVisible(); }, 5000);
  auto Quiet = std::make_shared<QElapsedTimer>();
  auto TitleAtTick = std::make_shared<QString>();
  S.Add("no box comes while the page goes on changing its address", [&, Quiet, TitleAtTick] {
    if (!Quiet->isValid()) {
      Quiet->start();
      *TitleAtTick = FWeb->title();
    }
    if (BoxUp()) S.Fail("a box came after the dealer stopped them, page at " + FWeb->url().toString().toStdString());
    // The page asked again meanwhile (its boxes were answered unseen).
    return Quiet->elapsed() > 2500 && FWeb->title() != *TitleAtTick;
  }, 20000);
  S.Do("a page of another site", [&] { FWeb->Navigate(Other.URL(u"/alert"_s)); });
  S.Add("asks again", [&] { return BoxUp(); });
  S.Do("the dealer answers", [&] { Box()->OkButton()->click(); });
  ASSERT_TRUE(S.Run()) << Log.Text().right(4000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, ScriptBoxStop,
                         ::testing::Values(TStopPage{"replace"}, TStopPage{"fragment"}, TStopPage{"newaddress"}),
                         [](const ::testing::TestParamInfo<TStopPage>& AInfo) { return std::string(AInfo.param.Name); });

// A prompt's default longer than a box takes comes in as far as a box takes
// it (24 rows of 132 characters); what the dealer leaves in the line goes
// back, the words he adds included.
TEST_F(ScriptBoxesLeave, APromptGivesBackWhatTheLineHolds) {
  TLogLines Log;
  TSteps S;
  constexpr int Kept = TScriptBox::DefaultRows * TScriptBox::RowColumns;
  S.Do("the page is loaded", [&] { FWeb->Navigate(Url("longprompt")); });
  S.Add("its box is up with the line a box takes", [&] {
    if (!BoxUp()) return false;
    if (Box()->Line()->text() != QString(Kept, u'x'))
      S.Fail("the line holds " + std::to_string(Box()->Line()->text().size()) + " characters");
    return true;
  });
  S.Do("the dealer clicks into the line", [&] {
    if (auto R = XTestInput::Click(Box()->Line()); !R) S.Fail(R.message());
  });
  S.Add("it has the keyboard", [&] { return BoxUp() && QApplication::focusWidget() == Box()->Line(); }, 5000);
  S.Do("End", [&] {
    if (auto R = XTestInput::KeyTo(Box()->Line(), XTestInput::Keys::End); !R) S.Fail(R.message());
  });
  S.Add("the cursor is at the end", [&] { return Box()->Line()->cursorPosition() == Kept; }, 5000);
  S.Do("the dealer types", [&] {
    if (auto R = XTestInput::TypeInto(Box()->Line(), u"zy"_s); !R) S.Fail(R.message());
  });
  S.Add("the line holds it", [&] { return Box()->Line()->text().endsWith(u"zy"_s); }, 5000);
  S.Do("Return", [&] {
    if (auto R = XTestInput::KeyTo(Box()->Line(), XTestInput::Keys::Return); !R) S.Fail(R.message());
  });
  S.Add("the page has the line", [&] { return FWeb->title().startsWith(u"answered:"_s); });
  ASSERT_TRUE(S.Run()) << Log.Text().right(4000).toStdString();
  EXPECT_EQ(FWeb->title(), u"answered:%1:zy"_s.arg(Kept + 2));
}

// Boxes with megabytes of text, and boxes full of emoji, in the browser and
// in a map sheet: the box takes what a box shows (the message's 32 rows of
// 132 characters, the default's 24, of which 132 emoji), and the window
// thread is never kept busy for long from the box's coming to the dealer's
// answer by a click into the box (the line), End and Return; the page gets
// what the line shows. The emoji are drawn in the colour emoji
// font a dealer's desktop has, as pictures: with it an emoji costs a
// layout or a paint some fifteen times what a letter costs.
struct TLongRow {
  const char* Name;
  const char* Page;
  bool InSheet;
  TScriptBoxKind Kind;
  // How many emoji the page's message (and a prompt's default) holds; 0:
  // the megabytes of words and digits, or of right-to-left words with marks.
  int Emoji = 0;
  bool Marks = false;
};

void PrintTo(const TLongRow& ARow, std::ostream* AOut) {
  *AOut << ARow.Name;
}

const TLongRow LongRows[] = {
    {"BrowserAlert", "bigalert", false, sbAlert},
    {"BrowserConfirm", "bigconfirm", false, sbConfirm},
    {"BrowserPrompt", "bigprompt", false, sbPrompt},
    {"SheetAlert", "bigalert", true, sbAlert},
    {"SheetConfirm", "bigconfirm", true, sbConfirm},
    {"SheetPrompt", "bigprompt", true, sbPrompt},
    // More emoji than the box takes (32 rows of 66), and fewer.
    {"BrowserEmojiAlert", "emojialert10000", false, sbAlert, 10000},
    {"BrowserEmojiPrompt", "emojiprompt10000", false, sbPrompt, 10000},
    {"BrowserEmojiConfirm528", "emojiconfirm528", false, sbConfirm, 528},
    {"BrowserEmojiAlert132", "emojialert132", false, sbAlert, 132},
    {"SheetEmojiAlert", "emojialert10000", true, sbAlert, 10000},
    {"SheetEmojiPrompt", "emojiprompt10000", true, sbPrompt, 10000},
    {"SheetEmojiPrompt528", "emojiprompt528", true, sbPrompt, 528},
    // Right-to-left words with combining marks.
    {"BrowserMarksPrompt", "marksprompt", false, sbPrompt, 0, true},
    {"SheetMarksPrompt", "marksprompt", true, sbPrompt, 0, true},
};

// From the box's coming to the dealer's answer: the most processor time
// the window thread may spend within one stretch without answering (the
// box's own work, which a busy machine stretches little; it was seconds
// while a box laid its emoji out again and again), and the longest it may
// go without answering at all, its waits for a processor left out (beside
// the box's work its waits for the X server and the web engine, which two
// busy loops per core stretch to a quarter of a second now and then).
constexpr long long BusyMs = 200;
constexpr long long SilenceMs = 1500;

// Runs AOnce when AWatched first gains a child widget.
class TOnFirstChildWidget final : public QObject {
public:
  TOnFirstChildWidget(QObject* AWatched, std::function<void()> AOnce) : FOnce(std::move(AOnce)) {
    AWatched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::ChildAdded && FOnce && static_cast<QChildEvent*>(AEvent)->child()->isWidgetType())
      std::exchange(FOnce, nullptr)();
    return false;
  }

private:
  std::function<void()> FOnce;
};

class ScriptBoxLongTexts : public ScriptBoxesBase, public ::testing::WithParamInterface<TLongRow> {
protected:
  void SetUp() override {
    ScriptBoxesBase::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(Pages.Origin().isEmpty());
    RegisterWebSheets();
    Pages.ConfigureServices();
    for (const TLongRow& Row : LongRows) {
      TFakeReply Reply;
      Reply.ContentType = "text/html; charset=utf-8";
      Reply.Body = QByteArray::fromStdString(PageHtml(Row.Page));
      Pages.Server().SetReply("GET", QByteArray("/maps/place/12345 ") + Row.Page, Reply);
    }
    // Every row meets the colour emoji font, as a dealer's desktop has it.
    const QString Missing = ColourEmoji::Missing(QApplication::font());
    ASSERT_TRUE(Missing.isEmpty()) << Missing.toStdString();
  }

  TFakeWebToolPages Pages;
};

TEST_P(ScriptBoxLongTexts, ABoxTakesWhatABoxShowsAndTheWindowGoesOn) {
  const TLongRow Row = GetParam();
  TLogLines Log;
  QPointer<QWebEngineView> View;
  QPointer<TUrlSchemePage> Page;
  const auto BoxNow = [&]() -> TScriptBox* { return Page ? Page->ScriptBox() : nullptr; };
  const auto BoxShown = [&] { return BoxNow() && BoxNow()->isVisible(); };
  std::unique_ptr<TWindowThreadProbe> Probe;
  auto Shown = std::make_shared<QString>();
  // The window as the screen shows it with the box, written out once the
  // probe has stopped (writing a picture is the test's work, not the
  // window's).
  auto Screen = std::make_shared<QImage>();
  const QString Car = ColourEmoji::Car();
  TSteps S;
  if (Row.InSheet) {
    S.Do("the map sheet", [&] {
      TLocationEntry Place;
      Place.PLZ = u"12345"_s;
      Place.City = QLatin1String(Row.Page);
      W().ShowLocationSheet(Place);
      TStandEntry* Entry = W().DefaultStand()->Find(TViewLocation::staticMetaObject);
      auto* Sheet = Entry ? qobject_cast<TViewLocation*>(Entry->Widget()) : nullptr;
      if (!Sheet) {
        S.Fail("no map sheet");
        return;
      }
      View = Sheet->Browser();
      Page = Sheet->Page();
    });
  } else {
    S.Do("the page in the browser", [&] {
      FWeb->Navigate(Url(Row.Page));
      View = FWeb;
    });
  }
  S.Add("the page is ready", [&] {
    if (!Row.InSheet) Page = dynamic_cast<TUrlSchemePage*>(FWeb->page());
    return View && Page && View->title() == u"ready"_s && !Page->isLoading();
  }, 30000);
  // The probe starts as the box comes (its first widget joins the view),
  // inside the engine's call that asks for it: what the engine does with
  // the page's megabytes before it asks is not the box's.
  std::unique_ptr<TOnFirstChildWidget> Coming;
  S.Do("the page asks", [&] {
    Coming = std::make_unique<TOnFirstChildWidget>(View, [&] { Probe = std::make_unique<TWindowThreadProbe>(5); });
    Page->runJavaScript(u"setTimeout(ask, 0)"_s);
  });
  S.Add("the box is up", [&] {
    if (!BoxShown()) return false;
    if (!Probe) S.Fail("the box came without joining the view");
    return true;
  });
  S.Add("it holds what a box takes", [&] {
    TScriptBox* Box = BoxNow();
    const QString Message = Box->MessageLabel()->text();
    if (Row.Emoji == 0) {
      // 32 rows of the message's words, each ended by a break of the box's.
      const QStringList Rows = Message.split(QLatin1Char('\n'));
      if (Rows.size() != TScriptBox::MessageRows) S.Fail("the message has " + std::to_string(Rows.size()) + " rows");
      const QString Marked = QString::fromUtf8(MarkedWords).repeated(20);
      for (const QString& R : Rows) {
        const QString Kept = R.endsWith(QChar(0x2026)) ? R.chopped(1) : R;
        const bool Words = Row.Marks ? !Kept.isEmpty() && Marked.contains(Kept) : R.startsWith(u"Angebot"_s);
        if (R.size() > TScriptBox::RowColumns || !Words) S.Fail("a row of the message: " + R.left(200).toStdString());
      }
      if (!Message.endsWith(QChar(0x2026))) S.Fail("the message's cut does not show");
    } else {
      // Rows of 66 cars (132 characters: two each), 32 at most, the cut
      // shown after the last.
      constexpr int PerRow = 66, Rows = 32;
      QStringList Expected;
      for (int Kept = 0; Kept < std::min(Row.Emoji, PerRow * Rows); Kept += PerRow)
        Expected += Car.repeated(std::min(PerRow, Row.Emoji - Kept));
      const QString Whole = Expected.join(QLatin1Char('\n')) + (Row.Emoji > PerRow * Rows ? u"\u2026"_s : QString());
      if (Message != Whole)
        S.Fail("the message has " + std::to_string(Message.size()) + " characters in " +
               std::to_string(Message.count(QLatin1Char('\n')) + 1) + " rows, not " + std::to_string(Whole.size()) +
               " in " + std::to_string(Expected.size()));
    }
    // The scrolled field keeps the buttons inside the box, inside the view.
    if (!View->rect().contains(Box->geometry()) || !Box->rect().contains(Box->OkButton()->geometry()))
      S.Fail("the box's buttons are not on it");
    if (Row.Kind == sbPrompt) {
      // Digits and words: as many as the line takes; emoji: 132 of them.
      constexpr int Kept = TScriptBox::DefaultRows * TScriptBox::RowColumns;
      const QString Expected = Row.Emoji ? Car.repeated(std::min(Row.Emoji, 132))
                               : Row.Marks ? QString::fromUtf8(MarkedWords).repeated(Kept / 20 + 1).left(Kept)
                                           : u"0123456789"_s.repeated(Kept / 10 + 1).left(Kept);
      if (Box->Line()->text() != Expected)
        S.Fail("the line holds " + std::to_string(Box->Line()->text().size()) + " characters");
    }
    return true;
  });
  S.Add("the screen shows the box's text", [&] {
    TScriptBox* Box = BoxNow();
    const QRect Field(Box->MessageArea()->mapToGlobal(QPoint(0, 0)), Box->MessageArea()->size());
    const QImage Seen = QGuiApplication::primaryScreen()
                            ->grabWindow(0, Field.x(), Field.y(), Field.width(), Field.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    // The emoji as the colour font draws them (a red car), not as boxes
    // or blanks; the words in the text's colour.
    int Coloured = 0, Dark = 0;
    for (int Y = 0; Y < Seen.height(); ++Y) {
      const auto* Line = reinterpret_cast<const QRgb*>(Seen.constScanLine(Y));
      for (int X = 0; X < Seen.width(); ++X) {
        const int Most = std::max({qRed(Line[X]), qGreen(Line[X]), qBlue(Line[X])});
        const int Least = std::min({qRed(Line[X]), qGreen(Line[X]), qBlue(Line[X])});
        Coloured += Most > 120 && Most - Least > 100;
        Dark += Most < 100;
      }
    }
    const bool Drawn = Row.Emoji ? Coloured > 1000 : Dark > 200;
    if (!Drawn) return false;
    const QRect Whole(W().mapToGlobal(QPoint(0, 0)), W().size());
    *Screen = QGuiApplication::primaryScreen()->grabWindow(0, Whole.x(), Whole.y(), Whole.width(), Whole.height())
                  .toImage();
    return true;
  }, 10000);
  const auto Into = [&]() -> const QWidget* {
    return Row.Kind == sbPrompt ? static_cast<QWidget*>(BoxNow()->Line()) : BoxNow()->MessageLabel();
  };
  S.Add("the box is on the screen", [&] {
    // A busy machine maps and places the window late.
    QPoint At;
    return bool(XTestInput::PointOn(Into(), At));
  });
  S.Do("the dealer clicks into the box", [&] {
    if (auto R = XTestInput::Click(Into()); !R) S.Fail(R.message());
  });
  S.Add("the box has the keyboard", [&] {
    QWidget* Focus = QApplication::focusWidget();
    if (!BoxShown() || !Focus) return false;
    return Row.Kind == sbPrompt ? Focus == BoxNow()->Line() : BoxNow()->isAncestorOf(Focus) || Focus == BoxNow();
  }, 5000);
  if (Row.Kind == sbPrompt) {
    S.Do("End", [&] {
      if (auto R = XTestInput::KeyTo(BoxNow()->Line(), XTestInput::Keys::End); !R) S.Fail(R.message());
    });
    S.Add("the line's cursor is at its end", [&] {
      return BoxNow()->Line()->cursorPosition() == BoxNow()->Line()->text().size();
    }, 5000);
  }
  S.Do("Return", [&, Shown] {
    if (Row.Kind == sbPrompt) *Shown = BoxNow()->Line()->text();
    if (auto R = XTestInput::Key(XTestInput::Keys::Return); !R) S.Fail(R.message());
  });
  S.Add("the page has the answer", [&] { return !BoxShown() && View->title().startsWith(u"answered:"_s); });
  S.Do("the probe stops", [&] { Probe->Stop(); });
  ASSERT_TRUE(S.Run()) << Log.Text().right(4000).toStdString();
  TScreenshot::Save(*Screen, u"long-"_s + QLatin1String(Row.Name));
  std::printf("the window thread's longest silence: %lld ms, the most it worked in one: %lld ms\n",
              Probe->LongestGapMs(), Probe->LongestBusyMs());
  ASSERT_TRUE(Probe->KnowsBusy()) << "the system does not tell the window thread's processor time";
  EXPECT_LE(Probe->LongestBusyMs(), BusyMs) << "the window thread was kept busy: " << Probe->BusyGapsOver(BusyMs);
  EXPECT_LE(Probe->LongestGapMs(), SilenceMs) << "the window thread went silent: " << Probe->GapsOver(SilenceMs);
  const char* Expected = Row.Kind == sbAlert ? "answered:undefined" : Row.Kind == sbConfirm ? "answered:true" : nullptr;
  if (Expected) {
    EXPECT_EQ(View->title(), QLatin1String(Expected));
  } else {
    QString Answer;
    bool Came = false;
    Page->runJavaScript(u"window.answer"_s, [&](const QVariant& V) {
      Answer = V.toString();
      Came = true;
    });
    ASSERT_TRUE(ServeEventsUntil([&] { return Came; }, 10000));
    EXPECT_EQ(Answer.size(), Shown->size());
    EXPECT_TRUE(Answer == *Shown) << "the page did not get what the line showed";
  }
}

INSTANTIATE_TEST_SUITE_P(Where, ScriptBoxLongTexts, ::testing::ValuesIn(LongRows),
                         [](const ::testing::TestParamInfo<TLongRow>& AInfo) { return std::string(AInfo.param.Name); });

// What a box takes of a page's text.
struct TBoundRow {
  const char* Name;
  QString Text;
  int Rows;
  int Columns;
  bool BreakRows;
  QString Expected;
  bool Cut;
  int MostPairs = -1;  // characters beyond the Basic Multilingual Plane kept
};

TEST(ScriptBoxBoundText, RowsOfAPagesTextAsABoxTakesThem) {
  const QString Pair = u"\U0001F697"_s;  // a car: two UTF-16 units
  const TBoundRow Rows[] = {
      {"short text whole", u"Hallo Welt"_s, 2, 5, true, u"Hallo\nWelt"_s, false},
      {"a row ends at its last blank", u"ab cd ef gh"_s, 5, 6, true, u"ab cd\nef gh"_s, false},
      {"a word longer than a row is broken", u"abcdefgh"_s, 5, 3, true, u"abc\ndef\ngh"_s, false},
      {"the page's breaks count as rows", u"a\nb\nc\nd"_s, 2, 10, true, u"a\nb…"_s, true},
      {"a cut shows", u"aaaa bbbb cccc"_s, 2, 4, true, u"aaaa\nbbbb…"_s, true},
      {"a line keeps its characters, no mark", u"abcdefgh"_s, 2, 3, false, u"abcdef"_s, true},
      {"a line keeps the page's breaks", u"ab\ncdefg"_s, 2, 3, false, u"ab\ncde"_s, true},
      {"a pair of surrogates stays whole", u"ab"_s + Pair + u"cd"_s, 1, 3, false, u"ab"_s + Pair, true},
      {"empty", QString(), 3, 3, true, QString(), false},
      {"exactly the rows", u"abc\ndef"_s, 2, 3, true, u"abc\ndef"_s, false},
      {"pairs beyond the most are left out", Pair.repeated(5) + u"x"_s, 3, 10, false, Pair.repeated(2), true, 2},
      {"letters do not count as pairs", u"ab"_s + Pair + u"cd"_s + Pair + u"ef"_s, 2, 20, false,
       u"ab"_s + Pair + u"cd"_s, true, 1},
      {"as many pairs as allowed stay whole", Pair.repeated(2), 1, 10, false, Pair.repeated(2), false, 2},
      {"the last pair kept, with broken rows", Pair.repeated(4), 5, 4, true,
       Pair.repeated(2) + u"\n"_s + Pair + u"…"_s, true, 3},
      {"no pairs allowed", u"a"_s + Pair, 2, 5, false, u"a"_s, true, 0},
  };
  for (const TBoundRow& R : Rows) {
    SCOPED_TRACE(R.Name);
    bool Cut = !R.Cut;
    EXPECT_EQ(TScriptBox::BoundText(R.Text, R.Rows, R.Columns, R.BreakRows, &Cut, R.MostPairs), R.Expected);
    EXPECT_EQ(Cut, R.Cut);
  }
  // A page's megabytes: the box reads only what it keeps.
  const QString Big = u"Angebot "_s.repeated(1310720);
  bool Cut = false;
  const QString Message = TScriptBox::BoundText(Big, TScriptBox::MessageRows, TScriptBox::RowColumns, true, &Cut);
  EXPECT_TRUE(Cut);
  EXPECT_EQ(Message.count(QLatin1Char('\n')), TScriptBox::MessageRows - 1);
  EXPECT_LE(Message.size(), TScriptBox::MessageRows * (TScriptBox::RowColumns + 1));
}

}  // namespace
