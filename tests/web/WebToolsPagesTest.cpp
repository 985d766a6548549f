// The four web tools on the real web engine, shown in the main window's
// sheet stand, against the outside pages faked on 127.0.0.1: the map pages
// are asked for exactly the encoded address, the rail page is filled and
// submitted once after it has loaded (closing it while it loads drops the
// fill with the form), the valuation page is filled after every load in
// the page's order, a page without its frame is left alone, closing a
// sheet frees the form with its browser and profile, and the valuation
// card is the newly opened car.

#include "../gui/MainWindowTestSupport.h"

#include "FakeWebToolPages.h"
#include "PagePainted.h"
#include "gui/KTV.GUI.FormStand.h"
#include "web/KTV.OSX.GUI.Forms.DAT.h"
#include "web/KTV.OSX.GUI.Forms.RailInfo.h"
#include "web/KTV.OSX.GUI.Forms.RouteFinder.h"
#include "web/KTV.OSX.GUI.Forms.ViewLocation.h"
#include "core/KTV.ServiceConfig.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// A local page loads, and the engine answers, within this bound.
constexpr int PageMs = 20000;

// Puts the faked pages and a recording launcher under the main window fixture. A test calls Open
// first, fills a form's fields, and only then shows it, because DoInit works from the fields as
// they stand at that moment. Forms are created without a parent and pass to the sheet stand when
// shown.
class WebToolsPages : public TMainWindowTest {
protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    // Without an origin there is nothing to load from; a fatal failure here makes GoogleTest skip
    // the test body while TearDown still runs.
    ASSERT_FALSE(Pages.Origin().isEmpty());
    // Addresses the sheets open outside the program end up in Launcher->URLs(), where a test can
    // compare them.
    TPlatformServices::SetProcessLauncher(Launcher);
  }
  void TearDown() override {
    // Forms still shown go with the window, before the data module.
    TMainWindowTest::TearDown();
  }
  // The window signed in, the services on the fake pages.
  void Open(bool ADark = false) {
    // Each test calls this itself rather than SetUp, since the theme differs between tests and the
    // language test has to write its file beforehand. The services are set last, but still before
    // any sheet runs DoInit.
    Make(ADark);
    ShowSignedIn();
    Pages.ConfigureServices();
  }
  // Shows AForm in the sheet stand as the row actions do, then DoInit.
  template <class TForm>
  TForm* ShowSheet(TForm* AForm) {
    // The stand's entry is stored in the form before DoInit runs. Anything that must see the load
    // from its start, such as a signal spy, has to exist before this call.
    AForm->FI = W().SheetStand()->Show(AForm);
    AForm->DoInit();
    return AForm;
  }
  // The event loop keeps running while the predicate is polled, so page loads, timers and deferred
  // deletions make progress. The result is false when AMs runs out, so callers have to check it.
  bool WaitFor(const std::function<bool()>& APredicate, int AMs = PageMs) {
    return QTest::qWaitFor(APredicate, AMs);
  }
  // APath is the decoded path without its query. The count covers every request so far, so a test
  // that expects one more has to note the count first.
  int Count(const QByteArray& APath) { return int(Pages.TargetsOf(APath).size()); }
  QVariant Js(TWebToolForm* AForm, const QString& AScript) {
    bool Answered = false;
    QVariant Result;
    // runJavaScript returns at once and delivers its value later through the event loop; waiting
    // for Answered turns that into a plain call. If no answer comes, the expectation fails and the
    // invalid QVariant reads as false or as an empty string in the callers.
    AForm->Browser()->page()->runJavaScript(AScript, [&](const QVariant& AValue) {
      Result = AValue;
      Answered = true;
    });
    EXPECT_TRUE(WaitFor([&] { return Answered; })) << "no answer to " << AScript.toStdString();
    return Result;
  }
  // Waits for the end of the form's current load.
  void WaitLoaded(QSignalSpy& ALoaded) {
    // Looks at the first recorded load only, so every load needs a fresh spy: one that has already
    // counted a load would pass here immediately. A failed ASSERT leaves just this helper, not the
    // calling test.
    ASSERT_TRUE(WaitFor([&] { return ALoaded.count() > 0; })) << "no page within 20 s";
    // The single argument of loadFinished is the engine's success flag.
    EXPECT_TRUE(ALoaded.first().first().toBool());
  }
  QString FrameField(TWebToolForm* AForm, const char* AId) {
    // Reads the live field inside the frame. The script can reach into contentWindow.document only
    // because frame and page share an origin.
    return Js(AForm, QStringLiteral("document.getElementById('sphinx.iFrame').contentWindow.document."
                                    "getElementById('%1').value")
                         .arg(QLatin1String(AId)))
        .toString();
  }

  // A place sheet for "APLZ ACity", whose map page the fake serves.
  TViewLocation* NewPlace(const QString& APLZ, const QString& ACity) {
    auto* Form = new TViewLocation;
    Form->fLocation.PLZ = APLZ;
    Form->fLocation.City = ACity;
    // The served path has to match what the sheet asks for: "12345" and "Köln" give
    // "/maps/place/12345 Köln", with a plain space that is encoded only in the request.
    Pages.ServeMapPage(QStringLiteral("/maps/place/") + APLZ + QLatin1Char(' ') + ACity, APLZ + QLatin1Char(' ') + ACity);
    return Form;
  }
  // The route sheet from 80331 München (the dealer's street is not used) to
  // 10115 Berlin, whose map page the fake serves.
  TRouteFinder* NewRoute() {
    auto* Form = new TRouteFinder;
    Form->fRoute.PLZFrom = QStringLiteral("80331");
    Form->fRoute.CityFrom = QStringLiteral("München");
    Form->fRoute.StreetFrom = QStringLiteral("Marienplatz 1");
    Form->fRoute.PLZTo = QStringLiteral("10115");
    Form->fRoute.CityTo = QStringLiteral("Berlin");
    // The start joins its parts with "+", the destination with a space, and the path ends in a
    // slash. Marienplatz 1 is set on the form but missing here, so an address that included the
    // street would not match.
    Pages.ServeMapPage(QStringLiteral("/maps/dir/80331+München/10115 Berlin/"),
                       QStringLiteral("80331 München → 10115 Berlin"));
    return Form;
  }
  // Shows the sheet and waits for the end of its first load.
  void ShowLoaded(TWebToolForm* AForm) {
    // Created before the sheet is shown, so that the end of a fast load cannot be missed.
    QSignalSpy Loaded(AForm->Browser(), &QWebEngineView::loadFinished);
    ShowSheet(AForm);
    WaitLoaded(Loaded);
  }

  TFakeWebToolPages Pages;
  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
};

TEST_F(WebToolsPages, TheMapPagesAreAskedForExactlyTheEncodedAddress) {
  Open();
  TViewLocation* Place = NewPlace(QStringLiteral("12345"), QStringLiteral("Köln"));
  ShowLoaded(Place);
  // TargetsOf is asked by decoded path but returns the raw targets: the space arrives as %20 and ö
  // as its UTF-8 bytes C3 B6. Comparing the whole list also proves that the page was asked for
  // once.
  EXPECT_EQ(Pages.TargetsOf("/maps/place/12345 Köln"), QList<QByteArray>{"/maps/place/12345%20K%C3%B6ln"});
  Place->acMainClose->trigger();

  ShowLoaded(NewRoute());
  // "+" stays literal: no re-encoding on the way.
  EXPECT_EQ(Pages.TargetsOf("/maps/dir/80331+München/10115 Berlin/"),
            QList<QByteArray>{"/maps/dir/80331+M%C3%BCnchen/10115%20Berlin/"});
}

TEST_F(WebToolsPages, BackAndNextFollowTheHistoryRefreshIsAlwaysThere) {
  Open();
  TViewLocation* Form = NewPlace(QStringLiteral("50667"), QStringLiteral("Köln"));
  Pages.ServeMapPage(QStringLiteral("/maps/other"), QStringLiteral("Weiter"));
  // Nothing is loaded yet, so there is no history to move in, while refresh is enabled from the
  // start.
  EXPECT_FALSE(Form->acMainBack->isEnabled());
  EXPECT_FALSE(Form->acMainNext->isEnabled());
  EXPECT_TRUE(Form->acMainRefresh->isEnabled());
  ShowLoaded(Form);
  EXPECT_FALSE(Form->acMainBack->isEnabled());
  {
    // Each step gets its own spy in its own block, because WaitLoaded judges the first load a spy
    // has seen.
    QSignalSpy Loaded(Form->Browser(), &QWebEngineView::loadFinished);
    // From outside the page: the engine skips, on the way back, entries a
    // page left by script without the user's doing.
    Form->Browser()->setUrl(QUrl(Pages.Origin() + QStringLiteral("/maps/other")));
    WaitLoaded(Loaded);
  }
  EXPECT_TRUE(Form->acMainBack->isEnabled());
  EXPECT_FALSE(Form->acMainNext->isEnabled());
  {
    QSignalSpy Loaded(Form->Browser(), &QWebEngineView::loadFinished);
    Form->tbbPrevious->click();
    WaitLoaded(Loaded);
  }
  // The view is now on the first of two history entries, which is why back is off and next is on.
  EXPECT_TRUE(Form->Browser()->url().toString().contains(QStringLiteral("/maps/place/")));
  EXPECT_FALSE(Form->acMainBack->isEnabled());
  EXPECT_TRUE(Form->acMainNext->isEnabled());
  EXPECT_TRUE(Form->acMainRefresh->isEnabled());
  // Counted only now, so it does not matter whether going back asked the server again.
  const int Before = Count("/maps/place/50667 Köln");
  {
    QSignalSpy Loaded(Form->Browser(), &QWebEngineView::loadFinished);
    Form->tbbRefresh->click();
    WaitLoaded(Loaded);
  }
  EXPECT_EQ(Count("/maps/place/50667 Köln"), Before + 1) << "refresh asks the page again (no cache)";
}

TEST_F(WebToolsPages, RailIsFilledAndSubmittedOnceAfterItsPageLoaded) {
  Open();
  auto* Form = new TRailInfo;
  // The quote marks check that a name containing them reaches the form and the query unchanged.
  Form->fCityFrom = QStringLiteral("Bad \"Ems\"");
  Form->fCityTo = QStringLiteral("München");
  // Sees two loads in this test: the form page, then the result page opened by the submit.
  QSignalSpy Loaded(Form->Browser(), &QWebEngineView::loadFinished);
  ShowSheet(Form);
  ASSERT_TRUE(WaitFor([&] { return Count("/bin/query.exe/result") > 0; })) << "no submit within 20 s";
  const QList<QByteArray> Submits = Pages.TargetsOf("/bin/query.exe/result");
  // Keeps what follows the question mark. Without one, indexOf gives -1 and the whole target would
  // be kept.
  const QByteArray Query = Submits.first().mid(Submits.first().indexOf('?') + 1);
  const QMap<QString, QString> Fields = TFakeWebToolPages::FormFields(Query);
  EXPECT_EQ(Fields.value(QStringLiteral("locS0")), QStringLiteral("Bad \"Ems\""));
  EXPECT_EQ(Fields.value(QStringLiteral("locZ0")), QStringLiteral("München"));
  // The result page that the submit loads fills nothing.
  ASSERT_TRUE(WaitFor([&] { return Loaded.count() > 1; })) << "the result page did not load";
  // A second submit that must not happen cannot be waited for, so it is given two seconds to show
  // up before the counts are checked.
  QTest::qWait(2000);
  EXPECT_EQ(Count("/bin/query.exe/result"), 1);
  EXPECT_EQ(Count("/bin/query.exe/dn"), 1);
  EXPECT_FALSE(Form->FillPending());
}

// Closing the sheet while its page still loads: DoInit has returned at once
// (no waiting loop), the form goes, and the page's late end fills nothing.
TEST_F(WebToolsPages, ClosingTheRailSheetWhileItsPageLoadsDropsTheFill) {
  Open();
  // Holds the page back for a second, so that the close below falls into the load.
  Pages.SetRailPageDelayMs(1000);
  QPointer<TRailInfo> Form = new TRailInfo;
  Form->fCityFrom = QStringLiteral("Bonn");
  Form->fCityTo = QStringLiteral("Köln");
  ShowSheet(Form.data());
  EXPECT_TRUE(Form->FillPending()) << "DoInit waited for the page";
  // Once the request has reached the fake server, the load is truly under way when the sheet is
  // closed.
  ASSERT_TRUE(WaitFor([&] { return Count("/bin/query.exe/dn") > 0; }));
  // Taken before the close, since the form can no longer be asked for its profile afterwards.
  QPointer<QWebEngineProfile> Profile = Form->Profile();
  Form->acMainClose->trigger();
  ASSERT_TRUE(WaitFor([&] { return Form.isNull(); }, 5000)) << "the form was not freed";
  EXPECT_TRUE(Profile.isNull()) << "the form's profile outlived it";
  EXPECT_TRUE(W().SheetStand()->Entries().isEmpty());
  // Twice the page's delay of 1000 ms, so a late answer would have arrived and a leftover fill
  // would have submitted by now.
  QTest::qWait(2000);
  EXPECT_EQ(Count("/bin/query.exe/result"), 0);
}

TEST_F(WebToolsPages, ValuationIsFilledAfterEveryLoadInThePagesOrder) {
  Open();
  auto* Form = new TDAT;
  // The fill runs from this timer after a load; 50 ms keeps the test short.
  Form->tmrDoDAT->setInterval(50);
  Form->fEntry->CarLabel = QStringLiteral("Skoda Octavia Combi 2.0 TDI");
  // The fill turns the month into its first day, "05/2012" to "01.05.2012", and strips the mileage
  // "125.000 km" down to "125000".
  Form->fEntry->ConstructionYear = QStringLiteral("05/2012");
  Form->fEntry->Kilometer = QStringLiteral("125.000 km");
  ShowSheet(Form);
  ASSERT_TRUE(WaitFor([&] { return Count("/record") > 0; })) << "the frame reported nothing within 20 s";
  // The order matters because the vehicle type's handler, called last, clears fields that were
  // filled before it.
  const QStringList Order{QStringLiteral("resetChapterVehicleData"), QStringLiteral("resetChapterSearchTree"),
                          QStringLiteral("onChangeRegistrationDate"), QStringLiteral("onChangeVehicleType")};
  QStringList Calls;
  QMap<QString, QString> Fields;
  ASSERT_TRUE(Pages.LastRecord(Calls, Fields));
  EXPECT_EQ(Calls, Order);
  // The type's handler emptied date and mileage; they were set again.
  EXPECT_EQ(FrameField(Form, "dpRegistrationDate"), QStringLiteral("01.05.2012"));
  EXPECT_EQ(FrameField(Form, "txtMileage"), QStringLiteral("125000"));
  EXPECT_EQ(FrameField(Form, "cboVehicleType"), QStringLiteral("1"));
  EXPECT_EQ(Fields.value(QStringLiteral("dpRegistrationDate")), QStringLiteral("01.05.2012"));
  EXPECT_EQ(Fields.value(QStringLiteral("txtMileage")), QStringLiteral("125000"));

  // The page loaded again: filled again, once.
  Form->Browser()->reload();
  ASSERT_TRUE(WaitFor([&] { return Count("/record") > 1; })) << "no fill after the reload";
  ASSERT_TRUE(Pages.LastRecord(Calls, Fields));
  EXPECT_EQ(Calls, Order);
  // One second is twenty timer intervals of 50 ms, so a timer that kept filling would have
  // produced a third record.
  QTest::qWait(1000);
  EXPECT_EQ(Count("/record"), 2);
}

TEST_F(WebToolsPages, AValuationPageWithoutItsFrameIsLeftAlone) {
  Open();
  Pages.SetValuationWithoutFrame();
  auto* Form = new TDAT;
  Form->tmrDoDAT->setInterval(50);
  Form->fEntry->ConstructionYear = QStringLiteral("05/2012");
  Form->fEntry->Kilometer = QStringLiteral("125.000 km");
  QSignalSpy Loaded(Form->Browser(), &QWebEngineView::loadFinished);
  // Proves that the fill was attempted. Without it, the zero counts below could simply mean that
  // the test looked too early.
  QSignalSpy Fired(Form->tmrDoDAT, &QTimer::timeout);
  ShowSheet(Form);
  WaitLoaded(Loaded);
  ASSERT_TRUE(WaitFor([&] { return Fired.count() > 0; })) << "the fill never ran";
  QTest::qWait(1000);
  EXPECT_EQ(Count("/record"), 0);
  EXPECT_EQ(Count("/sdvalue/frame.html"), 0);
  EXPECT_TRUE(Dialogs.Shown().isEmpty());
  // The page is as it came, and the sheet still works.
  EXPECT_EQ(Js(Form, QStringLiteral("document.body.innerText.indexOf('nicht erreichbar') >= 0")).toBool(), true);
  EXPECT_TRUE(W().SheetStand()->Find(TDAT::staticMetaObject));
}

TEST_F(WebToolsPages, AReopenedValuationSheetShowsTheNewCarAlone) {
  Open();
  QPointer<TDAT> First = ShowSheet(new TDAT);
  First->fEntry->CarLabel = QStringLiteral("Opel Corsa");
  First->DoInit();  // again, for the car set after the show
  // DoInit has run twice on this form, once in ShowSheet and once above, yet there is one row: a
  // repeated call replaces the card instead of adding another.
  ASSERT_EQ(First->pdlData->RowCount(), 1);
  First->acMainClose->trigger();
  ASSERT_TRUE(WaitFor([&] { return First.isNull(); }, 5000));

  auto* Second = new TDAT;
  Second->fEntry->CarLabel = QStringLiteral("Ford Focus Turnier");
  Second->fEntry->SetURL(QStringLiteral("https://www.example.de/fahrzeuge/details.html?id=4711"));
  ShowSheet(Second);
  ASSERT_EQ(Second->pdlData->RowCount(), 1);
  TKTVDataEntry* Row = Second->pdlData->Items()[0]->TagObject();
  ASSERT_NE(Row, nullptr);
  ASSERT_NE(Row->CarsData(), nullptr);
  EXPECT_EQ(Row->CarsData()->CarLabel, QStringLiteral("Ford Focus Turnier"));
  EXPECT_NE(Row->CarsData(), Second->fEntry.get()) << "the row must own a copy";
  EXPECT_EQ(W().SheetStand()->Entries().size(), 1);

  // The card's marketplace and provider clicks open the ad outside.
  emit Second->pdlData->OnShowMarketplaceClick(TRowSender{Second->pdlData, Row, 0, rskRowModel});
  emit Second->pdlData->OnProviderClick(TRowSender{Second->pdlData, Row, 0, rskRowModel}, 1);
  emit Second->pdlData->OnShowMarketplaceClick(TRowSender{Second->pdlData, nullptr, -1, rskList});
  // Three clicks, two addresses: both clicks on the row open the ad, while the one without a row
  // (nullptr, index -1) opens nothing.
  EXPECT_EQ(Launcher->URLs(), QStringList(2, Row->CarsData()->URL()));
}

TEST_F(WebToolsPages, TheValuationCardTakesItsCaptionsFromTheLanguageFile) {
  // Written before Open, so the file is in place when the window and its data module are made.
  WriteTestFile(ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"),
                QStringLiteral("[datalist]\n1=Erstzulassung\n2=Laufleistung\n").toUtf8());
  Open();
  ASSERT_NE(DM().TranslationHandling(), nullptr);
  // Never shown, so the captions must already be set by the constructor. For the same reason no
  // stand owns the form, and the test deletes it.
  auto* Form = new TDAT;
  EXPECT_EQ(Form->pdlData->Translation().EZ, QStringLiteral("Erstzulassung"));
  EXPECT_EQ(Form->pdlData->Translation().KM, QStringLiteral("Laufleistung"));
  ASSERT_NE(Form->pdlData->CardView(), nullptr);
  EXPECT_EQ(Form->pdlData->CardView()->Translation().EZ, QStringLiteral("Erstzulassung")) << "the view kept old captions";
  delete Form;
}

TEST_F(WebToolsPages, EachSheetHasItsFrameAndFreesItsBrowser) {
  Open();
  // One row per sheet. Navigation is false for the valuation sheet, whose back action is null; its
  // navigation buttons are therefore not touched below.
  const struct {
    QWidget* (*Create)(QWidget*);
    const char* Class;
    const char* Caption;
    QSize Size;
    bool Navigation;
  } Sheets[] = {
      {CreateViewLocation, "TViewLocation", "Varnok - Standortanzeige", {864, 537}, true},
      {CreateRouteFinder, "TRouteFinder", "Varnok - Route planen", {864, 537}, true},
      {CreateRailInfo, "TRailInfo", "Varnok - Bahn Verbindungsauskunft", {844, 537}, true},
      {CreateDAT, "TDAT", "Varnok - DAT Gebrachtfahrzeugwertung", {814, 671}, false},
  };
  for (const auto& S : Sheets) {
    // The factories return a plain QWidget, so the cast gives null for a form of another kind and
    // the assertion stops the test there.
    QPointer<TWebToolForm> Form = qobject_cast<TWebToolForm*>(S.Create(nullptr));
    ASSERT_TRUE(Form) << S.Class;
    EXPECT_STREQ(Form->metaObject()->className(), S.Class);
    EXPECT_EQ(Form->windowTitle(), QString::fromUtf8(S.Caption));
    EXPECT_EQ(Form->sizeHint(), S.Size) << S.Class;
    EXPECT_TRUE(Form->Profile()->isOffTheRecord()) << S.Class;
    EXPECT_EQ(Form->Profile()->httpCacheType(), QWebEngineProfile::NoCache) << S.Class;
    EXPECT_EQ(Form->Browser()->page()->profile(), Form->Profile()) << S.Class;
    EXPECT_EQ(Form->Browser()->parentWidget(), Form->pBrowser) << S.Class;
    EXPECT_FALSE(Form->tbbClose->icon().isNull()) << S.Class << ": vnkclose.png";
    EXPECT_EQ(Form->tbbClose->defaultAction(), Form->acMainClose);
    EXPECT_EQ(Form->acMainBack != nullptr, S.Navigation) << S.Class;
    if (S.Navigation) {
      for (QToolButton* B : {Form->tbbPrevious, Form->tbbNext, Form->tbbRefresh})
        EXPECT_FALSE(B->icon().isNull()) << S.Class << ": " << B->objectName().toStdString();
      EXPECT_EQ(Form->tbbPrevious->defaultAction(), Form->acMainBack);
      EXPECT_EQ(Form->tbbNext->defaultAction(), Form->acMainNext);
      EXPECT_EQ(Form->tbbRefresh->defaultAction(), Form->acMainRefresh);
    }
    EXPECT_TRUE(Form->tbTop->styleSheet().contains(QStringLiteral("#c4c2c2"))) << S.Class;
    EXPECT_TRUE(Form->tbbClose->styleSheet().contains(QStringLiteral("#ffe1e0e0"))) << S.Class << ": light buttons";

    // Guarded pointers to the form's parts, taken while it lives; they turn null when the objects
    // are destroyed.
    QPointer<QWebEngineView> Browser = Form->Browser();
    QPointer<QWebEnginePage> Page = Form->Browser()->page();
    QPointer<QWebEngineProfile> Profile = Form->Profile();
    // Shown without DoInit, as only ownership and closing matter here.
    Form->FI = W().SheetStand()->Show(Form);
    ASSERT_TRUE(Form->FI);
    EXPECT_EQ(Form->FI->Widget(), Form.data());
    Form->acMainClose->trigger();
    // The entry leaves the stand during the trigger itself, whereas the form is deleted later from
    // the event loop and has to be waited for.
    EXPECT_TRUE(W().SheetStand()->Entries().isEmpty()) << S.Class << ": the stand entry stayed";
    ASSERT_TRUE(WaitFor([&] { return Form.isNull(); }, 5000)) << S.Class << ": the form was not freed";
    EXPECT_TRUE(Browser.isNull() && Page.isNull() && Profile.isNull()) << S.Class;
  }
}

TEST_F(WebToolsPages, DarkSheetsHaveTheDarkToolbar) {
  Open(true);
  auto* Form = new TDAT;
  // The toolbar colours are checked before the sheet is shown, the list's theme only after DoInit.
  EXPECT_TRUE(Form->tbTop->styleSheet().contains(QStringLiteral("#494747")));
  EXPECT_TRUE(Form->tbbClose->styleSheet().contains(QStringLiteral("#ff737272")));
  ShowSheet(Form);
  EXPECT_EQ(Form->pdlData->Theme(), pdtDark);
  delete Form;
}

TEST_F(WebToolsPages, Screenshot) {
  for (const bool Dark : {false, true}) {
    Open(Dark);
    const QString Theme = Dark ? QStringLiteral("dark") : QStringLiteral("light");
    // Shows a sheet, waits until AReady holds and the page is visible, saves the picture and
    // closes the sheet. A failed ASSERT leaves the lambda only, so the remaining sheets are still
    // tried.
    auto Shoot = [&](TWebToolForm* AForm, const QString& AName, const std::function<bool()>& AReady) {
      ShowSheet(AForm);
      ASSERT_TRUE(WaitFor(AReady)) << AName.toStdString();
      // The sheet has slid in and its page is painted.
      ASSERT_TRUE(WaitForSettledWindow()) << AName.toStdString() << ": the sheet did not settle";
      ASSERT_TRUE(WaitFor([&] { return ViewShowsPaintedPage(*AForm->Browser()); }, 15000))
          << AName.toStdString() << ": the page was not painted";
      TScreenshot::Save(W(), AName + QLatin1Char('.') + Theme);
      AForm->acMainClose->trigger();
      // The stand has to be empty before the next sheet opens, or the next picture could still
      // show this one.
      ASSERT_TRUE(WaitFor([&] { return W().SheetStand()->Entries().isEmpty(); }, 5000));
    };
    for (TWebToolForm* Form : std::initializer_list<TWebToolForm*>{
             NewPlace(QStringLiteral("12345"), QStringLiteral("Köln")), NewRoute()}) {
      QSignalSpy Loaded(Form->Browser(), &QWebEngineView::loadFinished);
      // mid(1) drops the leading T of the class name: TViewLocation is saved as
      // "ViewLocation.light" or "ViewLocation.dark".
      Shoot(Form, QString::fromLatin1(Form->metaObject()->className()).mid(1), [&] { return Loaded.count() > 0; });
    }
    {
      auto* Form = new TRailInfo;
      Form->fCityFrom = QStringLiteral("Bad \"Ems\"");
      Form->fCityTo = QStringLiteral("München");
      QSignalSpy Loaded(Form->Browser(), &QWebEngineView::loadFinished);
      // The fake pages live through both themes, so in the dark pass the count already includes
      // the light pass; only a rise above it shows that this form submitted.
      const int Before = Count("/bin/query.exe/result");
      Shoot(Form, QStringLiteral("RailInfo"),
            [&] { return Count("/bin/query.exe/result") > Before && Loaded.count() > 1; });
    }
    {
      auto* Form = new TDAT;
      Form->tmrDoDAT->setInterval(50);
      Form->fEntry->Assign(ListCar(7, QStringLiteral("Skoda Octavia Combi 2.0 TDI")).get());
      // Set after Assign, which would otherwise overwrite both values with those of the list car.
      Form->fEntry->ConstructionYear = QStringLiteral("05/2012");
      Form->fEntry->Kilometer = QStringLiteral("125.000 km");
      const int Before = Count("/record");
      Shoot(Form, QStringLiteral("DAT"), [&] { return Count("/record") > Before; });
    }
    // Takes everything down between the two passes, the window first, so that the next Open builds
    // a new one in the other theme and configures the services again from their defaults.
    FWindow.reset();
    Destroy();
    TServiceConfig::ResetToDefaults();
  }
}

}  // namespace
