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

#include <QDialog>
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
