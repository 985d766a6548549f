// The pages of the web-tool sheets (map, route, rail, valuation) are the
// program's pages, with the main browser's rules, in the signed-in window
// with the real engine and real clicks through the X server:
//  - a page that asks for a box every 200 ms gets the program's own box over
//    the sheet's view, never a window of the engine's; the sheet's
//    "Schließen" takes the dealer's click, and then the car list does;
//  - a box open while the sheet goes - its "Schließen", the next web tool,
//    the window's CloseAllSheets, the close without question (a signal's),
//    the forced close (the updater's) - never crashes the program: the
//    sheet goes, the box with it, and the program goes on (or ends, for
//    the closes);
//  - a sheet deleted at once inside its box's wait leaves its page to the
//    engine's call, which the page outlives until it has returned;
//  - the box of a sheet's page takes the keyboard from the sheet: Return,
//    Escape and Space answer it, and the sheet stays (SheetScriptBoxKeys);
//    it holds the sheet's keyboard whenever the sheet's window is active,
//    also after the settings or "Über" in front of it as it came, gives it
//    back to the control it was on once answered (SheetScriptBoxKeysBack),
//    and keeps Tab and Shift+Tab among its controls (SheetScriptBoxKeysRound);
//  - a telephone and a mail link clicked in a sheet are asked about first
//    (nothing is handed over before the dealer's yes); a link of any other
//    scheme the engine does not load is refused and logged.

#include "../gui/MainWindowTestSupport.h"

#include "FakeWebToolPages.h"
#include "LinkQuestion.h"
#include "LogLines.h"
#include "ScriptSteps.h"
#include "UserClick.h"
#include "XTestInput.h"
#include "gui/KTV.GUI.FormStand.h"
#include "web/KTV.App.WebSheets.h"
#include "web/KTV.GUI.ScriptBox.h"
#include "web/KTV.GUI.WebPage.h"
#include "web/KTV.OSX.GUI.Forms.RouteFinder.h"
#include "web/KTV.OSX.GUI.Forms.ViewLocation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineView>

#include <atomic>
#include <memory>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

// A page asking for a box every 200 ms, and a page of special links.
QByteArray AlertLoopPage() {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Karte</title></head><body><h1>Karte</h1>"
         "<script>var n = 0; setInterval(function () { alert('Meldung ' + (++n)); }, 200);</script></body></html>";
}
// A page that, once ask() is called, asks "Weiter?" and again 300 ms after
// each answer, and shows the answers in its title.
QByteArray QuestionsPage() {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>answers:</title></head><body><h1>Karte</h1>"
         "<script>var answers = []; function ask() { answers.push(confirm('Weiter?'));"
         " document.title = 'answers:' + answers.join(','); setTimeout(ask, 300); }"
         "</script></body></html>";
}
QByteArray LinksPage() {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Links</title>"
         "<style>a { display: block; margin: 24px; padding: 12px; font-size: 24px; }</style></head><body>"
         "<a id='tel' href='tel:+49301234567'>Anrufen</a>"
         "<a id='mail' href='mailto:haendler@example.com'>Mail</a>"
         "<a id='foo' href='foo:bar'>Foo</a>"
         "<a id='ssh' href='ssh://haendler@example.com'>SSH</a>"
         "</body></html>";
}

TFakeReply Html(const QByteArray& ABody) {
  TFakeReply R;
  R.ContentType = "text/html; charset=utf-8";
  R.Body = ABody;
  return R;
}

// Any window of the engine's or another modal one on the screen.
bool AnyOtherWindow(QWidget* AMain) {
  if (QApplication::activeModalWidget()) return true;
  for (QWidget* Top : QApplication::topLevelWidgets())
    if (Top != AMain && Top->isVisible() && (qobject_cast<QMessageBox*>(Top) || qobject_cast<QDialog*>(Top)))
      return true;
  return false;
}

bool NoBoxAnywhere() {
  for (QWidget* W : QApplication::allWidgets())
    if (dynamic_cast<TScriptBox*>(W) && W->isVisible()) return false;
  return true;
}

class WebToolSheetPages : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    ASSERT_TRUE(XTestInput::Available());
    ASSERT_FALSE(Pages.Origin().isEmpty());
    TPlatformServices::SetProcessLauncher(Launcher);
    RegisterWebSheets();
    Make(false);
    ShowSignedIn();
    W().UnlockWindow();
    W().move(0, 0);
    W().resize(1500, 900);
    Pages.ConfigureServices();
    Pages.Server().SetReply("GET", "/maps/place/12345 Alarm", Html(AlertLoopPage()));
    Pages.Server().SetReply("GET", "/maps/place/12345 Links", Html(LinksPage()));
    Pages.Server().SetResponder("GET", "/maps/place/12345 Fragen", [Loads = FQuestionLoads](const TFakeRequest&) {
      ++*Loads;
      return Html(QuestionsPage());
    });
    Pages.ServeMapPage(u"/maps/dir/80331+München/10115 Berlin/"_s, u"Route"_s);
    AddCars(lgVehicles, 0, 1);
    W().CarsOnButtonClick(W().VehicleButton(0));
    ASSERT_TRUE(WaitForSettledWindow());
  }
  void TearDown() override {
    TSteps::AnswerEveryBox();
    TMainWindowTest::TearDown();
  }

  // The place sheet for "12345 ACity", as the row action opens it.
  TViewLocation* OpenPlace(const QString& ACity) {
    TLocationEntry Place;
    Place.PLZ = u"12345"_s;
    Place.City = ACity;
    W().ShowLocationSheet(Place);
    TStandEntry* Entry = W().DefaultStand()->Find(TViewLocation::staticMetaObject);
    return Entry ? qobject_cast<TViewLocation*>(Entry->Widget()) : nullptr;
  }
  // Steps: the program goes on; the sheet opens again, its page asks
  // again, and the sheet closes.
  void ProgramGoesOn(TSteps& S) {
    auto Next = std::make_shared<QPointer<TViewLocation>>();
    S.Do("the sheet is opened again", [this, Next] { *Next = OpenPlace(u"Alarm"_s); });
    S.Add("its page's box is up", [Next] { return BoxUp(*Next); });
    S.Do("and the sheet closed", [Next] { (*Next)->acMainClose->trigger(); });
    S.Add("gone", [Next] { return Next->isNull() && NoBoxAnywhere(); });
  }
  static TScriptBox* BoxOf(TWebToolForm* AForm) { return AForm && AForm->Page() ? AForm->Page()->ScriptBox() : nullptr; }
  static bool BoxUp(TWebToolForm* AForm) { return BoxOf(AForm) && BoxOf(AForm)->isVisible(); }

  TFakeWebToolPages Pages;
  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  // How often the questions page was loaded.
  std::shared_ptr<std::atomic<int>> FQuestionLoads = std::make_shared<std::atomic<int>>(0);
};

TEST_F(WebToolSheetPages, AnAlertLoopInAMapSheetLeavesTheSheetsCloseAndThenTheCarListToTheDealer) {
  TLogLines Log;
  QPointer<TViewLocation> Sheet = OpenPlace(u"Alarm"_s);
  ASSERT_NE(Sheet, nullptr);
  TSteps S;
  S.Add("the page's box is up", [&] { return BoxUp(Sheet); });
  S.Add("it is the program's own, over the sheet's view only", [&] {
    if (BoxOf(Sheet)->parentWidget() != Sheet->Browser()) S.Fail("the box is not over the sheet's view");
    if (!Sheet->Browser()->rect().contains(BoxOf(Sheet)->geometry())) S.Fail("the box lies outside the view");
    if (AnyOtherWindow(&W())) S.Fail("a window of the engine's or another modal one is open");
    return true;
  });
  S.Do("the dealer answers", [&] {
    if (auto R = XTestInput::Click(BoxOf(Sheet)->OkButton()); !R) S.Fail(R.message());
  });
  S.Add("the next box offers to stop the page's boxes", [&] {
    if (!BoxUp(Sheet) || !BoxOf(Sheet)->StopBox()) return false;
    if (AnyOtherWindow(&W())) S.Fail("a window of the engine's or another modal one is open");
    return true;
  });
  S.Do("the dealer clicks \"Schließen\" of the sheet", [&] {
    if (auto R = XTestInput::Click(Sheet->tbbClose); !R) S.Fail(R.message());
  });
  S.Add("the sheet and its box are gone", [&] {
    return !W().DefaultStand()->Find(TViewLocation::staticMetaObject) && NoBoxAnywhere();
  });
  ClickTaken(S, "a click on the car list", [this] { return L(lgVehicles, 0); });
  ASSERT_TRUE(S.Run()) << Log.Text().right(4000).toStdString();
  EXPECT_TRUE(Log.Text().contains(u"waits for the dealer"_s)) << Log.Text().right(2000).toStdString();
  EXPECT_TRUE(W().isVisible());
}

// The ways a sheet goes while its page's box waits for the dealer.
enum TSheetGoes { sgCloseButton, sgNextTool, sgCloseAllSheets, sgCloseWithoutQuestion, sgForcedClose };

struct TGoesRow {
  const char* Name;
  TSheetGoes Way;
};

void PrintTo(const TGoesRow& ARow, std::ostream* AOut) {
  *AOut << ARow.Name;
}

class WebToolSheetPagesGo : public WebToolSheetPages, public ::testing::WithParamInterface<TGoesRow> {};

TEST_P(WebToolSheetPagesGo, ASheetWhosePageWaitsForItsBoxGoesWithoutACrash) {
  const TGoesRow Row = GetParam();
  TLogLines Log;
  QPointer<TViewLocation> Sheet = OpenPlace(u"Alarm"_s);
  ASSERT_NE(Sheet, nullptr);
  QPointer<QWebEngineView> View = Sheet->Browser();
  QPointer<TUrlSchemePage> Page = Sheet->Page();
  TSteps S;
  S.Add("the page's box is up", [&] { return BoxUp(Sheet); });
  S.Do(Row.Name, [&] {
    switch (Row.Way) {
      case sgCloseButton:
        if (auto R = XTestInput::Click(Sheet->tbbClose); !R) S.Fail(R.message());
        break;
      case sgNextTool: {
        TRouteEntry Route;
        Route.PLZFrom = u"80331"_s;
        Route.CityFrom = u"München"_s;
        Route.PLZTo = u"10115"_s;
        Route.CityTo = u"Berlin"_s;
        W().ShowRouteSheet(Route);
        break;
      }
      case sgCloseAllSheets: W().CloseAllSheets(); break;
      case sgCloseWithoutQuestion: DM().CloseWithoutQuestion(); break;
      case sgForcedClose: DM().ForceClose(); break;
    }
  });
  S.Add("the sheet, its view and its box are gone", [&] { return !Sheet && !View && NoBoxAnywhere(); });
  if (Row.Way == sgCloseWithoutQuestion || Row.Way == sgForcedClose) {
    S.Add("the window closes", [&] { return !W().isVisible(); }, 30000);
  } else if (Row.Way == sgNextTool) {
    S.Add("the route sheet shows its page", [&] {
      TStandEntry* Entry = W().DefaultStand()->Find(TRouteFinder::staticMetaObject);
      auto* Route = Entry ? qobject_cast<TRouteFinder*>(Entry->Widget()) : nullptr;
      return Route && Route->Browser()->title() == u"Karte"_s && !Route->Browser()->page()->isLoading();
    });
  } else {
    ProgramGoesOn(S);
  }
  ASSERT_TRUE(S.Run()) << Log.Text().right(4000).toStdString();
  // Whatever waited in the engine's call has returned by now, and the page
  // is gone with it.
  EXPECT_TRUE(ServeEventsUntil([&] { return Page.isNull(); }, 5000)) << "the sheet's engine page stayed";
}

INSTANTIATE_TEST_SUITE_P(Ways, WebToolSheetPagesGo,
                         ::testing::Values(TGoesRow{"CloseButton", sgCloseButton}, TGoesRow{"NextTool", sgNextTool},
                                           TGoesRow{"CloseAllSheets", sgCloseAllSheets},
                                           TGoesRow{"CloseWithoutQuestion", sgCloseWithoutQuestion},
                                           TGoesRow{"ForcedClose", sgForcedClose}),
                         [](const ::testing::TestParamInfo<TGoesRow>& AInfo) { return std::string(AInfo.param.Name); });

// Whatever deletes a sheet while its page's box waits (the engine's call
// that asked for the box is on the stack, inside the box's wait) leaves the
// page to go once that call has returned: the sheet and its view go at
// once, the page (with its profile) just after, and the program goes on.
TEST_F(WebToolSheetPages, ASheetDeletedWhileItsPageWaitsForItsBoxLeavesThePageToItsCall) {
  TLogLines Log;
  QPointer<TViewLocation> Sheet = OpenPlace(u"Alarm"_s);
  ASSERT_NE(Sheet, nullptr);
  QPointer<TUrlSchemePage> Page = Sheet->Page();
  struct TAtDeletion {
    bool Seen = false;
    bool PageThere = false;
    bool InCall = false;
  };
  auto At = std::make_shared<TAtDeletion>();
  TSteps S;
  S.Add("the page's box is up", [&] { return BoxUp(Sheet); });
  S.Do("the sheet is deleted at once, inside the box's wait", [&, At] {
    if (!Page || !Page->InEngineCall()) S.Fail("the page's box does not wait in the engine's call");
    QObject::connect(Sheet.data(), &QObject::destroyed, [At, Page] {
      At->Seen = true;
      At->PageThere = !Page.isNull();
      At->InCall = Page && Page->InEngineCall();
    });
    delete Sheet.data();
  });
  S.Add("the sheet and its box are gone", [&] {
    return !Sheet && !W().DefaultStand()->Find(TViewLocation::staticMetaObject) && NoBoxAnywhere();
  });
  S.Add("the page goes once the engine's call has returned", [&] { return Page.isNull(); }, 10000);
  ProgramGoesOn(S);
  ASSERT_TRUE(S.Run()) << Log.Text().right(4000).toStdString();
  ASSERT_TRUE(At->Seen);
  // When the sheet went, its page was still there, inside the engine's call.
  EXPECT_TRUE(At->PageThere) << "the page was deleted with the sheet, under the engine's call into it";
  EXPECT_TRUE(At->InCall);
  EXPECT_TRUE(W().isVisible());
}

// A box of a sheet's page takes the keyboard from the sheet's toolbar:
// Return answers it as its default button does, Escape as "Abbrechen", and
// Space presses the box's focused button, not the sheet's "Aktualisieren";
// the sheet stays open and its page is not loaded again.
class SheetScriptBoxKeys : public WebToolSheetPages {};

TEST_F(SheetScriptBoxKeys, ReturnEscapeAndSpaceGoToTheBoxAndTheSheetStays) {
  TLogLines Log;
  QPointer<TViewLocation> Sheet = OpenPlace(u"Fragen"_s);
  ASSERT_NE(Sheet, nullptr);
  struct TKeyRow {
    const char* Name;
    uint32_t Key;
    const char* Answers;  // the page's title after it
  };
  const TKeyRow Keys[] = {{"Return", XTestInput::Keys::Return, "answers:true"},
                          {"Escape", XTestInput::Keys::Escape, "answers:true,false"},
                          {"Space", XTestInput::Keys::Space, "answers:true,false,true"}};
  TSteps S;
  // The toolbar's free end, where a click takes no button.
  const auto Free = [&] { return QPoint(Sheet->tbTop->width() - 8, Sheet->tbTop->height() / 2); };
  S.Add("the page is shown, the sheet on the screen", [&] {
    // A busy machine maps and places the window late.
    const QWidget* There = QApplication::widgetAt(Sheet->tbTop->mapToGlobal(Free()));
    return Sheet->Browser()->title() == u"answers:"_s && !Sheet->Page()->isLoading() &&
           (There == Sheet->tbTop || Sheet->tbTop->isAncestorOf(There));
  });
  // The dealer's click on the toolbar beside its buttons brings the window
  // his keyboard, which the sheet keeps on its toolbar.
  S.Do("the dealer clicks on the sheet's toolbar beside its buttons", [&] {
    if (auto R = XTestInput::Click(Sheet->tbTop, Qt::LeftButton, Free()); !R) S.Fail(R.message());
  });
  S.Add("the sheet's toolbar has the keyboard", [&] {
    QWidget* Focus = QApplication::focusWidget();
    return QApplication::activeWindow() == &W() && Focus && Sheet->tbTop->isAncestorOf(Focus);
  }, 5000);
  S.Do("the page asks", [&] { Sheet->Page()->runJavaScript(u"ask()"_s); });
  auto Answered = std::make_shared<QPointer<TScriptBox>>();
  for (const TKeyRow& Row : Keys) {
    const std::string Name = Row.Name;
    S.Add(Name + ": the next box is up", [&, Answered] { return BoxUp(Sheet) && BoxOf(Sheet) != *Answered; });
    S.Add(Name + ": the box has the keyboard", [&] {
      QWidget* Focus = QApplication::focusWidget();
      return Focus && BoxOf(Sheet) && (Focus == BoxOf(Sheet) || BoxOf(Sheet)->isAncestorOf(Focus));
    }, 5000);
    S.Do(Name, [&, Answered, Key = Row.Key] {
      *Answered = BoxOf(Sheet);
      if (auto R = XTestInput::KeyTo(BoxOf(Sheet), Key); !R) S.Fail(R.message());
    });
    S.Add(Name + ": the page has the answer, the sheet stays", [&, Answers = QLatin1String(Row.Answers)] {
      if (!Sheet || !W().DefaultStand()->Find(TViewLocation::staticMetaObject)) {
        S.Fail("the sheet was closed");
        return true;
      }
      return Sheet->Browser()->title() == Answers;
    }, 10000);
    S.Add(Name + ": the page was not loaded again", [&] {
      if (FQuestionLoads->load() != 1) S.Fail("the page was loaded " + std::to_string(FQuestionLoads->load()) + " times");
      return true;
    });
  }
  ASSERT_TRUE(S.Run()) << Log.Text().right(4000).toStdString();
  EXPECT_TRUE(Sheet && Sheet->isVisible());
}

// The keyboard's way to a sheet's box and back, with real keys and clicks:
// while the box is up the sheet's keyboard is the box's whenever the
// sheet's window is active, also once the dealer comes back from another
// window of the program that was in front as the box came (whose typing the
// box leaves alone); Tab and Shift+Tab go round the box's controls; and
// after the answer the keyboard is back on the control it was on before
// the box came.
class SheetScriptBoxKeysBase : public WebToolSheetPages {
protected:
  void SetUp() override {
    WebToolSheetPages::SetUp();
    if (HasFatalFailure()) return;
    // One question each time the test calls ask() (a confirm) or askLine()
    // (a prompt); the title shows the answers so far.
    Pages.Server().SetResponder("GET", "/maps/place/12345 Einmal", [Loads = FOnceLoads](const TFakeRequest&) {
      ++*Loads;
      return Html("<!DOCTYPE html><html><head><meta charset='utf-8'><title>answers:</title></head><body>"
                  "<h1>Karte</h1><script>var answers = [];"
                  " function tell() { document.title = 'answers:' + answers.join(','); }"
                  " function ask() { answers.push(confirm('Weiter?')); tell(); }"
                  " function askLine() { var v = prompt('Wohin?', 'Berlin'); answers.push(v === null ? 'null' : v);"
                  " tell(); }</script></body></html>");
    });
  }

  static bool InBox(TWebToolForm* AForm) {
    QWidget* Focus = QApplication::focusWidget();
    TScriptBox* Box = BoxOf(AForm);
    return Focus && Box && (Focus == Box || Box->isAncestorOf(Focus));
  }
  static std::string NameOf(const QWidget* AWidget) {
    if (!AWidget) return "nowhere";
    return AWidget->metaObject()->className() + std::string(" \"") + AWidget->objectName().toStdString() + "\"";
  }

  // Steps: the sheet's page is shown, the sheet on the screen, and the
  // dealer's click on its toolbar beside the buttons gives the window his
  // keyboard, which the sheet keeps on its first button, "Aktualisieren".
  void SheetInFront(TSteps& S, const QPointer<TViewLocation>& ASheet) {
    // The toolbar's free end, where a click takes no button.
    const auto Free = [ASheet] { return QPoint(ASheet->tbTop->width() - 8, ASheet->tbTop->height() / 2); };
    S.Add("the page is shown, the sheet on the screen", [ASheet, Free] {
      const QWidget* There = QApplication::widgetAt(ASheet->tbTop->mapToGlobal(Free()));
      return ASheet->Browser()->title() == u"answers:"_s && !ASheet->Page()->isLoading() &&
             (There == ASheet->tbTop || ASheet->tbTop->isAncestorOf(There));
    });
    S.Do("the dealer clicks on the sheet's toolbar beside its buttons", [&S, ASheet, Free] {
      if (auto R = XTestInput::Click(ASheet->tbTop, Qt::LeftButton, Free()); !R) S.Fail(R.message());
    });
    S.Add("\"Aktualisieren\" has the keyboard", [this, ASheet] {
      return QApplication::activeWindow() == &W() && QApplication::focusWidget() == ASheet->tbbRefresh;
    }, 5000);
  }

  // Steps: the dealer clicks into the sheet's page below its box, and the
  // page's widget has taken the press (and with it whatever it does to the
  // keyboard).
  static void ClickIntoPageBelowBox(TSteps& S, const QPointer<TViewLocation>& ASheet, const std::string& AName) {
    struct TPresses final : QObject {
      bool eventFilter(QObject* AObject, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::MouseButtonPress && On && AObject == On) ++Count;
        return false;
      }
      QPointer<QWidget> On;
      int Count = 0;
    };
    auto Presses = std::make_shared<std::unique_ptr<TPresses>>();
    S.Do(AName, [&S, ASheet, Presses] {
      // The view shows the page in a widget of the engine's that covers it.
      QWidget* Page = ASheet->Browser()->focusProxy();
      TScriptBox* Box = BoxOf(ASheet);
      if (!Page || !Box) {
        S.Fail("no page's widget or no box");
        return;
      }
      *Presses = std::make_unique<TPresses>();
      (*Presses)->On = Page;
      qApp->installEventFilter(Presses->get());
      const int Top = Page->mapFrom(ASheet->Browser(), QPoint(0, Box->geometry().bottom() + 1)).y();
      const QPoint Below(Page->width() / 2, Top + (Page->height() - Top) / 2);
      if (auto R = XTestInput::Click(Page, Qt::LeftButton, Below); !R) S.Fail(R.message());
    });
    S.Add(AName + ": taken", [Presses] { return *Presses && (*Presses)->Count > 0; }, 5000);
    S.Do(AName + ": its counter goes", [Presses] { Presses->reset(); });
  }

  std::shared_ptr<std::atomic<int>> FOnceLoads = std::make_shared<std::atomic<int>>(0);
};

// Where the dealer's keyboard is in the sheet as its page asks.
enum TKeyboardAt { kaRefresh, kaClose, kaPage };
// The window of the program in front of the sheet's as the box comes.
enum TInFront { ifNone, ifSettings, ifAbout };

struct TBackRow {
  const char* Name;
  TInFront Front;
  TKeyboardAt At;
  uint32_t Key;  // that answers the box
};

void PrintTo(const TBackRow& ARow, std::ostream* AOut) {
  *AOut << ARow.Name;
}

class SheetScriptBoxKeysBack : public SheetScriptBoxKeysBase, public ::testing::WithParamInterface<TBackRow> {};

TEST_P(SheetScriptBoxKeysBack, TheBoxHasTheSheetsKeyboardAndGivesItBackAfterTheAnswer) {
  const TBackRow Row = GetParam();
  TLogLines Log;
  QPointer<TViewLocation> Sheet = OpenPlace(u"Einmal"_s);
  ASSERT_NE(Sheet, nullptr);
  TSteps S;
  SheetInFront(S, Sheet);
  if (Row.At == kaClose) {
    S.Do("the dealer's Tab", [&] {
      if (auto R = XTestInput::KeyTo(Sheet->tbbRefresh, XTestInput::Keys::Tab); !R) S.Fail(R.message());
    });
    S.Add("\"Schließen\" has the keyboard", [&] { return QApplication::focusWidget() == Sheet->tbbClose; }, 5000);
  } else if (Row.At == kaPage) {
    S.Do("the dealer clicks into the page", [&] {
      // The view shows the page in a widget of the engine's that covers it.
      QWidget* Page = Sheet->Browser()->focusProxy() ? Sheet->Browser()->focusProxy() : Sheet->Browser();
      if (auto R = XTestInput::Click(Page); !R) S.Fail(R.message());
    });
    S.Add("the page has the keyboard", [&] {
      QWidget* Focus = QApplication::focusWidget();
      return Focus && Sheet->Browser()->isAncestorOf(Focus);
    }, 5000);
  }
  auto Before = std::make_shared<QPointer<QWidget>>();
  S.Do("where the keyboard is, noted", [Before] { *Before = QApplication::focusWidget(); });
  auto Front = std::make_shared<QPointer<QWidget>>();
  if (Row.Front != ifNone) {
    const char* Action = Row.Front == ifSettings ? "acShowProperties" : "acShowAbout";
    const char* Form = Row.Front == ifSettings ? "frProperties" : "FormAbout";
    S.Do(std::string("the dealer clicks ") + Action + " in the window's toolbar", [&, Action] {
      auto* Bar = W().findChild<QToolBar*>(u"ntMain"_s);
      QWidget* Button = Bar ? Bar->widgetForAction(W().findChild<QAction*>(QLatin1String(Action))) : nullptr;
      if (auto R = XTestInput::Click(Button); !R) S.Fail(R.message());
    });
    S.Add(std::string(Form) + " has the keyboard", [Front, Form] {
      QWidget* Active = QApplication::activeWindow();
      if (!Active || Active->objectName() != QLatin1String(Form)) return false;
      *Front = Active;
      return true;
    }, 10000);
  }
  S.Do("the page asks", [&] { Sheet->Page()->runJavaScript(u"ask()"_s); });
  S.Add("the box is up", [&] { return BoxUp(Sheet); });
  if (Row.Front != ifNone) {
    S.Add("the dealer's typing stays in the window in front", [&, Front] {
      QWidget* Focus = QApplication::focusWidget();
      if (!*Front || QApplication::activeWindow() != *Front || (Focus && !(*Front)->isAncestorOf(Focus)))
        S.Fail("the keyboard went to " + NameOf(Focus));
      return true;
    });
    S.Do("the dealer closes the window in front by its Escape", [&, Front] {
      if (QApplication::activeWindow() != *Front) S.Fail("the window in front is no longer active");
      else if (auto R = XTestInput::Key(XTestInput::Keys::Escape); !R) S.Fail(R.message());
    });
    S.Add("the window in front is gone", [Front] { return Front->isNull() || !(*Front)->isVisible(); }, 10000);
    // The dealer raises the sheet's window (without a window manager no one
    // else would); his click beside the toolbar's buttons takes no control.
    S.Do("the dealer clicks on the sheet's toolbar beside its buttons", [&] {
      const QPoint Free(Sheet->tbTop->width() - 8, Sheet->tbTop->height() / 2);
      if (auto R = XTestInput::Click(Sheet->tbTop, Qt::LeftButton, Free); !R) S.Fail(R.message());
    });
  }
  S.Add("the box has the keyboard in the active window", [&] {
    return QApplication::activeWindow() == &W() && InBox(Sheet);
  }, 5000);
  S.Do("the dealer answers by his key", [&] {
    if (auto R = XTestInput::KeyTo(BoxOf(Sheet), Row.Key); !R) S.Fail(R.message());
  });
  const QString Answers = Row.Key == XTestInput::Keys::Escape ? u"answers:false"_s : u"answers:true"_s;
  S.Add("the page has the answer, the sheet stays", [&] {
    if (!Sheet || !W().DefaultStand()->Find(TViewLocation::staticMetaObject)) {
      S.Fail("the sheet was closed");
      return true;
    }
    return Sheet->Browser()->title() == Answers && !BoxUp(Sheet);
  }, 10000);
  S.Add("the keyboard is back where it was", [&, Before] {
    return *Before && QApplication::focusWidget() == *Before;
  }, 5000);
  S.Add("the page was loaded once", [&] {
    if (FOnceLoads->load() != 1) S.Fail("the page was loaded " + std::to_string(FOnceLoads->load()) + " times");
    return true;
  });
  const ::testing::AssertionResult Ran = S.Run();
  ASSERT_TRUE(Ran) << "the keyboard is on " << NameOf(QApplication::focusWidget()) << "\n"
                   << Log.Text().right(4000).toStdString();
  EXPECT_TRUE(Sheet && Sheet->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SheetScriptBoxKeysBack,
    ::testing::Values(TBackRow{"Refresh_Return", ifNone, kaRefresh, XTestInput::Keys::Return},
                      TBackRow{"Close_Escape", ifNone, kaClose, XTestInput::Keys::Escape},
                      TBackRow{"Page_Return", ifNone, kaPage, XTestInput::Keys::Return},
                      TBackRow{"BehindSettings_Refresh_Return", ifSettings, kaRefresh, XTestInput::Keys::Return},
                      TBackRow{"BehindSettings_Close_Escape", ifSettings, kaClose, XTestInput::Keys::Escape},
                      TBackRow{"BehindSettings_Page_Escape", ifSettings, kaPage, XTestInput::Keys::Escape},
                      TBackRow{"BehindAbout_Refresh_Escape", ifAbout, kaRefresh, XTestInput::Keys::Escape},
                      TBackRow{"BehindAbout_Page_Return", ifAbout, kaPage, XTestInput::Keys::Return}),
    [](const ::testing::TestParamInfo<TBackRow>& AInfo) { return std::string(AInfo.param.Name); });

struct TRoundRow {
  const char* Name;
  const char* Ask;  // the page's function that asks
  bool Back;        // Shift+Tab
};

void PrintTo(const TRoundRow& ARow, std::ostream* AOut) {
  *AOut << ARow.Name;
}

class SheetScriptBoxKeysRound : public SheetScriptBoxKeysBase, public ::testing::WithParamInterface<TRoundRow> {};

// From each control of the box, Tab (Shift+Tab) goes to the next (the one
// before) in the box: the line, the tick box that stops the page's boxes
// (from the page's second box on), "Abbrechen", "OK", and round; never to
// the sheet's toolbar or the page. A click into the page leaves the
// keyboard on the box's control it was on.
TEST_P(SheetScriptBoxKeysRound, TabAndShiftTabGoRoundTheBoxsControls) {
  const TRoundRow Row = GetParam();
  const bool Prompt = QLatin1String(Row.Ask) == QLatin1String("askLine()");
  TLogLines Log;
  QPointer<TViewLocation> Sheet = OpenPlace(u"Einmal"_s);
  ASSERT_NE(Sheet, nullptr);
  TSteps S;
  SheetInFront(S, Sheet);
  struct TBoxRow {
    const char* Name;
    uint32_t Key;
    const char* Answers;
  };
  const TBoxRow Boxes[] = {{"first box", XTestInput::Keys::Return, Prompt ? "answers:Berlin" : "answers:true"},
                           {"second box", XTestInput::Keys::Escape, Prompt ? "answers:Berlin,null" : "answers:true,false"}};
  // The box's controls in their order, and which of them has the keyboard.
  auto Controls = std::make_shared<QList<QPointer<QWidget>>>();
  auto At = std::make_shared<qsizetype>(0);
  const Qt::KeyboardModifiers Modifiers = Row.Back ? Qt::ShiftModifier : Qt::NoModifier;
  for (const TBoxRow& Box : Boxes) {
    const std::string Name = Box.Name;
    S.Do(Name + ": the page asks", [&, Ask = QLatin1String(Row.Ask)] { Sheet->Page()->runJavaScript(Ask); });
    S.Add(Name + ": up, with the keyboard", [&, Controls, At] {
      TScriptBox* Up = BoxOf(Sheet);
      if (!BoxUp(Sheet) || !InBox(Sheet)) return false;
      Controls->clear();
      for (QWidget* C : {static_cast<QWidget*>(Up->Line()), static_cast<QWidget*>(Up->StopBox()),
                         static_cast<QWidget*>(Up->CancelButton()), static_cast<QWidget*>(Up->OkButton())})
        if (C) Controls->append(C);
      *At = Controls->indexOf(QApplication::focusWidget());
      if (*At < 0) S.Fail("the keyboard is on " + NameOf(QApplication::focusWidget()));
      return true;
    }, 20000);
    S.Add(Name + ": it has the controls the test walks", [&, Controls, Prompt, Second = &Box != &Boxes[0]] {
      if (Controls->size() != 2 + int(Prompt) + int(Second)) S.Fail("the box has " + std::to_string(Controls->size()) + " controls");
      return true;
    });
    // As many keys as the box has controls: from each one, and round to
    // the first again (at most four: the line, the tick box, two buttons).
    for (int Press = 0; Press < 4; ++Press) {
      const std::string Step = Name + ": " + (Row.Back ? "Shift+Tab " : "Tab ") + std::to_string(Press + 1);
      auto Next = std::make_shared<qsizetype>(-1);
      S.Do(Step, [&, Controls, At, Next, Press, Modifiers] {
        if (Press >= Controls->size()) return;
        const qsizetype N = Controls->size();
        *Next = (*At + (Row.Back ? N - 1 : 1)) % N;
        if (auto R = XTestInput::KeyTo(Controls->at(*At), XTestInput::Keys::Tab, Modifiers); !R) S.Fail(R.message());
      });
      S.Add(Step + ": the keyboard goes to the box's next control", [&, Controls, At, Next, Press] {
        if (Press >= Controls->size()) return true;
        QWidget* Focus = QApplication::focusWidget();
        if (Focus == Controls->at(*Next)) {
          *At = *Next;
          return true;
        }
        if (Focus && Focus != Controls->at(*At)) S.Fail("the keyboard went from " + NameOf(Controls->at(*At)) + " to " + NameOf(Focus));
        return false;
      }, 5000);
      if (Press == 0) {
        // A click into the page (which waits for the answer) leaves the
        // keyboard on the box's control.
        ClickIntoPageBelowBox(S, Sheet, Name + ": the dealer clicks into the page below the box");
        S.Add(Name + ": the keyboard stays on the box's control", [&, Controls, At] {
          if (QApplication::focusWidget() != Controls->at(*At))
            S.Fail("the keyboard went from " + NameOf(Controls->at(*At)) + " to " + NameOf(QApplication::focusWidget()));
          return true;
        });
      }
    }
    S.Add(Name + ": round to where it began, the sheet stays", [&] {
      if (!Sheet || !W().DefaultStand()->Find(TViewLocation::staticMetaObject)) S.Fail("the sheet was closed");
      return true;
    });
    S.Do(Name + ": the dealer answers by his key", [&, Key = Box.Key] {
      if (auto R = XTestInput::KeyTo(BoxOf(Sheet), Key); !R) S.Fail(R.message());
    });
    S.Add(Name + ": the page has the answer, \"Aktualisieren\" the keyboard", [&, Answers = QLatin1String(Box.Answers)] {
      if (!Sheet) {
        S.Fail("the sheet was closed");
        return true;
      }
      return Sheet->Browser()->title() == Answers && QApplication::focusWidget() == Sheet->tbbRefresh;
    }, 10000);
  }
  S.Add("the page was loaded once", [&] {
    if (FOnceLoads->load() != 1) S.Fail("the page was loaded " + std::to_string(FOnceLoads->load()) + " times");
    return true;
  });
  const ::testing::AssertionResult Ran = S.Run();
  ASSERT_TRUE(Ran) << "the keyboard is on " << NameOf(QApplication::focusWidget()) << "\n"
                   << Log.Text().right(4000).toStdString();
  EXPECT_TRUE(Sheet && Sheet->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Boxes, SheetScriptBoxKeysRound,
                         ::testing::Values(TRoundRow{"Confirm_Tab", "ask()", false},
                                           TRoundRow{"Confirm_ShiftTab", "ask()", true},
                                           TRoundRow{"Prompt_Tab", "askLine()", false},
                                           TRoundRow{"Prompt_ShiftTab", "askLine()", true}),
                         [](const ::testing::TestParamInfo<TRoundRow>& AInfo) { return std::string(AInfo.param.Name); });

// Telephone and mail links are asked about; any other scheme is refused.
TEST_F(WebToolSheetPages, SpecialLinksAreAskedAboutAndOtherSchemesRefused) {
  TLogLines Log;
  QPointer<TViewLocation> Sheet = OpenPlace(u"Links"_s);
  ASSERT_NE(Sheet, nullptr);
  QWebEngineView& View = *Sheet->Browser();
  ASSERT_TRUE(ServeEventsUntil([&] { return View.title() == u"Links"_s && !View.page()->isLoading(); }, 20000));
  const auto ClickLink = [&](const char* AId) -> ::testing::AssertionResult {
    QPoint Spot;
    if (auto Found = ElementCentre(View, u"#"_s + QLatin1String(AId), Spot); !Found) return Found;
    return XTestInput::ClickAt(View.mapToGlobal(Spot));
  };
  struct TAsked {
    const char* Id;
    const char* Shows;  // a part of the question's text
  };
  for (const TAsked Link : {TAsked{"tel", "+49301234567"}, TAsked{"mail", "haendler@example.com"}}) {
    SCOPED_TRACE(Link.Id);
    ASSERT_TRUE(ClickLink(Link.Id));
    ASSERT_TRUE(QTest::qWaitFor([] { return OpenLinkQuestion() != nullptr; }, 10000)) << "no question";
    QMessageBox* Box = OpenLinkQuestion();
    EXPECT_TRUE(Box->text().contains(QLatin1String(Link.Shows))) << Box->text().toStdString();
    // Nothing left before the dealer's answer, and nothing after his no.
    EXPECT_TRUE(Launcher->URLs().isEmpty());
    ASSERT_TRUE(ClickLinkQuestion(*Box, u"Abbrechen"_s));
    EXPECT_TRUE(Launcher->URLs().isEmpty());
  }
  for (const char* Id : {"foo", "ssh"}) {
    SCOPED_TRACE(Id);
    ASSERT_TRUE(ClickLink(Id));
    ASSERT_TRUE(ServeEventsUntil(
        [&] {
          return Log.Text().contains(
              QRegularExpression(u"refused[^\n]*scheme: \""_s + QLatin1String(Id) + u"\""_s));
        },
        10000))
        << "no refusal logged: " << Log.Text().right(2000).toStdString();
    ServeEventsFor(300);
    EXPECT_EQ(OpenLinkQuestion(), nullptr);
    EXPECT_TRUE(Launcher->URLs().isEmpty());
    EXPECT_EQ(View.title(), u"Links"_s);
  }
  EXPECT_TRUE(Launcher->Starts().empty());
}

}  // namespace
