// The main window's one browser moves between the six browser panes: it
// fills the pane it is placed in, leaves the old one, shows the blank page
// with its cache off, and its loads drive the activity indicator of the tab
// shown, except on the overview's pane. Offscreen, with the placeholder in
// place of the web view.

#include "FakeShell.h"
#include "gui/KTV.GUI.BrowserPlacement.h"
#include "gui/KTV.GUI.PlaceholderBrowser.h"
#include "core/KTV.PlatformServices.h"
#include "DataModuleFixture.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QLayout>
#include <QTest>

#include <memory>

namespace {

// Each test drives one placeholder browser through a placement that knows every pane of a shown
// window, then reads the result back from the browser's parent, address and cache flag, or from
// the calls the fake shell recorded. The panes must be registered before a test places anything,
// because an unregistered pane leaves the browser where it is. Platform services are reset before
// and after every test, so the fake launcher set here does not carry over.
class BrowserPlacement : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    // Kept because the dark appearance test points this variable at another directory; TearDown
    // writes the value back.
    FSavedResources = qgetenv("VARNOK_RESOURCES");
    TPlatformServices::Reset();
    TPlatformServices::SetProcessLauncher(Launcher);
    Window.resize(1000, 600);
    auto* Row = new QHBoxLayout(&Window);
    for (int I = 0; I < TBrowserPlacement::PaneCount; ++I) {
      Panes[I] = new QWidget(&Window);
      Panes[I]->setObjectName(TBrowserPlacement::PaneName(I));
      // The minimum sizes run from 100x200 for pane 0 to 150x300 for pane 5. Together the widths
      // take 750 of the window's 1000 pixels.
      Panes[I]->setMinimumSize(100 + 10 * I, 200 + 20 * I);
      Row->addWidget(Panes[I]);
    }
    Browser = new TPlaceholderBrowser(&Window);
    // The callback reads Dark when it is called, so a test can switch the appearance after SetUp
    // has built the placement.
    Placement = std::make_unique<TBrowserPlacement>(Shell, *Browser, [this] { return Dark; });
    for (int I = 0; I < TBrowserPlacement::PaneCount; ++I) Placement->SetPane(I, Panes[I]);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  }
  void TearDown() override {
    // The placement goes first, while the window, the browser and the shell it was built on still
    // exist.
    Placement.reset();
    qputenv("VARNOK_RESOURCES", FSavedResources);
    TPlatformServices::Reset();
    TTempHomeTest::TearDown();
  }

  // The browser covers the whole of APane once the layouts have run.
  void ExpectFills(QWidget* APane, const char* AWhat) {
    // Activating the layout applies the geometry now instead of on a later event. SetUp gives the
    // panes no layout, so this helper relies on every registered pane having one by now, including
    // panes the browser never visited.
    APane->layout()->activate();
    EXPECT_EQ(Browser->parentWidget(), APane) << AWhat;
    EXPECT_EQ(Browser->geometry(), APane->rect()) << AWhat;
    EXPECT_TRUE(Browser->isVisible()) << AWhat;
    for (QWidget* Other : Panes)
      if (Other != APane) { EXPECT_EQ(Other->layout()->count(), 0) << AWhat << ": still in " << Other->objectName().toStdString(); }
  }

  std::shared_ptr<TFakeLauncher> Launcher = std::make_shared<TFakeLauncher>();
  TFakeShell Shell;
  QWidget Window;
  QWidget* Panes[TBrowserPlacement::PaneCount] = {};
  // Owned through Qt's parent chain: it is a child of the window first and of a pane later, so it
  // is destroyed with the window.
  TPlaceholderBrowser* Browser = nullptr;
  std::unique_ptr<TBrowserPlacement> Placement;
  bool Dark = false;
  QByteArray FSavedResources;
};

TEST_F(BrowserPlacement, PaneThreeIsTheParallelSearchPaneAndTheBrowserFillsIt) {
  Browser->Navigate(QStringLiteral("https://a.example/x"));
  // The cache must be on beforehand, or the check for false after the placement would prove
  // nothing.
  ASSERT_TRUE(Browser->CacheEnabled());
  Placement->PlaceBrowser(3);
  EXPECT_EQ(Browser->parentWidget()->objectName(), QStringLiteral("pParallelSearchRight"));
  ExpectFills(Panes[3], "pane 3");
  EXPECT_EQ(Browser->Url(), QStringLiteral("about:blank"));
  EXPECT_FALSE(Browser->CacheEnabled());
  EXPECT_EQ(Placement->CurrentPane(), 3);
  TScreenshot::Save(Window);
}

TEST_F(BrowserPlacement, EveryPaneTakesTheSameBrowserInTurn) {
  const char* const Names[] = {"pBrowserStart",    "pCarsRight",       "pParkingRight",
                               "pParallelSearchRight", "pPRVehiclesRight", "pTPVehiclesRight"};
  // A QPointer turns null when its object is deleted, so the comparison in the loop fails if a
  // move replaces the browser instead of reparenting it.
  QPointer<TPlaceholderBrowser> Same(Browser);
  // After going up through all panes the order returns to 1 and 0, so panes that were already left
  // once are entered again.
  for (const int Pane : {0, 1, 2, 3, 4, 5, 1, 0}) {
    Browser->Navigate(QStringLiteral("https://a.example/%1").arg(Pane));
    Placement->PlaceBrowser(Pane);
    ASSERT_EQ(Same.data(), Browser);
    EXPECT_EQ(Browser->parentWidget()->objectName(), QLatin1String(Names[Pane]));
    ExpectFills(Panes[Pane], Names[Pane]);
    EXPECT_EQ(Browser->Url(), QStringLiteral("about:blank")) << Names[Pane];
  }
}

TEST_F(BrowserPlacement, APaneNumberOutsideTheSixChangesNothing) {
  Placement->PlaceBrowser(2);
  Browser->Navigate(QStringLiteral("https://a.example/x"));
  // Placing in pane 2 switched the cache off. Turning it on again makes a rejected placement that
  // still touched the browser visible.
  Browser->SetCacheEnabled(true);
  // 6 is the first number past the last pane and -1 lies just below the first.
  for (const int Pane : {9, 6, -1}) {
    Placement->PlaceBrowser(Pane);
    EXPECT_EQ(Browser->parentWidget(), Panes[2]) << Pane;
    EXPECT_EQ(Browser->Url(), QStringLiteral("https://a.example/x")) << Pane;
    EXPECT_TRUE(Browser->CacheEnabled()) << Pane;
    EXPECT_EQ(Placement->CurrentPane(), 2) << Pane;
  }
  // A pane the window never registered changes nothing either.
  TBrowserPlacement Bare(Shell, *Browser, [] { return false; });
  // Pane 1 is a valid number, so only the missing SetPane call can stop this placement.
  Bare.PlaceBrowser(1);
  EXPECT_EQ(Browser->parentWidget(), Panes[2]);
}

TEST_F(BrowserPlacement, ALoadDrivesTheIndicatorOfTheTabShown) {
  // Pane and tab are varied separately: pane 1 reports for tiVehicles but not for tSearchMasks,
  // and pane 0 stays silent even with tiVehicles shown.
  struct TCase {
    int Pane;
    TMainTab Tab;
    QStringList Calls;
  } Cases[] = {
      {1, tiVehicles, {QStringLiteral("SetBrowserActivity(tiVehicles, true)"), QStringLiteral("SetBrowserActivity(tiVehicles, false)")}},
      {2, tParkingPlace, {QStringLiteral("SetBrowserActivity(tParkingPlace, true)"), QStringLiteral("SetBrowserActivity(tParkingPlace, false)")}},
      {3, tParallelSearch, {QStringLiteral("SetBrowserActivity(tParallelSearch, true)"), QStringLiteral("SetBrowserActivity(tParallelSearch, false)")}},
      {4, tPriceRanking, {QStringLiteral("SetBrowserActivity(tPriceRanking, true)"), QStringLiteral("SetBrowserActivity(tPriceRanking, false)")}},
      {5, tiTopOffers, {QStringLiteral("SetBrowserActivity(tiTopOffers, true)"), QStringLiteral("SetBrowserActivity(tiTopOffers, false)")}},
      {1, tSearchMasks, {}},  // a tab without an indicator
      {1, tiOverview, {}},
      {0, tiOverview, {}},    // the overview's pane: no activity at all
      {0, tiVehicles, {}},
  };
  for (const TCase& C : Cases) {
    Shell.SetCurrentTab(C.Tab);
    Placement->PlaceBrowser(C.Pane);
    // Cleared after the placement, so that only calls from the navigation below are compared and
    // none from selecting the tab or loading the blank page.
    Shell.ClearCalls();
    Browser->Navigate(QStringLiteral("https://a.example/x"));
    EXPECT_EQ(Shell.Calls(), C.Calls) << "pane " << C.Pane << ", " << MainTabName(C.Tab).toStdString();
  }
}

TEST_F(BrowserPlacement, PlacingAgainConnectsTheLoadsOnceAndLeavingForTheOverviewDisconnectsThem) {
  Shell.SetCurrentTab(tiVehicles);
  Placement->PlaceBrowser(1);
  // If each of the four placements added its own connection, the one navigation below would record
  // eight calls instead of two.
  Placement->PlaceBrowser(1);
  Placement->PlaceBrowser(2);
  Placement->PlaceBrowser(1);
  Shell.ClearCalls();
  Browser->Navigate(QStringLiteral("https://a.example/x"));
  EXPECT_EQ(Shell.Calls(), (QStringList{QStringLiteral("SetBrowserActivity(tiVehicles, true)"),
                                        QStringLiteral("SetBrowserActivity(tiVehicles, false)")}));
  // The tab shown is still tiVehicles, so the silence that follows comes from the pane and not
  // from the tab.
  Placement->PlaceBrowser(0);
  Shell.ClearCalls();
  Browser->Navigate(QStringLiteral("https://a.example/y"));
  EXPECT_TRUE(Shell.Calls().isEmpty()) << Shell.Calls().join(u"; ").toStdString();
}

TEST_F(BrowserPlacement, InDarkAppearanceThePlacementShowsTheDarkBlankPage) {
  Dark = true;
  Browser->Navigate(QStringLiteral("https://a.example/x"));
  Placement->PlaceBrowser(4);
  // The build tree's resources hold blank_dark.html.
  EXPECT_EQ(Browser->Url(), QStringLiteral("file:///"));

  // Without the file the browser stays as it was.
  qputenv("VARNOK_RESOURCES", QFile::encodeName(HomePath(QStringLiteral("no-resources"))));
  Browser->Navigate(QStringLiteral("https://a.example/y"));
  Placement->PlaceBrowser(5);
  EXPECT_EQ(Browser->Url(), QStringLiteral("https://a.example/y"));
  // The move still takes place without the file; only the loading of the blank page is skipped.
  EXPECT_EQ(Browser->parentWidget(), Panes[5]);
}

TEST_F(BrowserPlacement, ThePlaceholderJudgesItsNavigationsLikeTheWebView) {
  Placement->PlaceBrowser(1);
  int Restores = 0;
  Browser->SetRestoreHandler([&] { ++Restores; });
  Browser->Navigate(QStringLiteral("https://a.example/x"));
  // Each address takes its own route: doapp:DoRestore runs the restore handler, mailto: reaches
  // the launcher whole, extern: reaches it with the prefix cut off, and file: goes nowhere. None
  // of them replaces the page shown.
  for (const char* Special : {"doapp:DoRestore", "mailto:a@b.example", "extern:https://b.example/", "file:///etc/passwd"})
    Browser->Navigate(QString::fromLatin1(Special));
  EXPECT_EQ(Browser->Url(), QStringLiteral("https://a.example/x"));
  EXPECT_EQ(Browser->ShownText(), QStringLiteral("https://a.example/x"));
  EXPECT_EQ(Restores, 1);
  // Comparing the whole list also proves that neither the doapp: nor the file: address was passed
  // to the launcher.
  EXPECT_EQ(Launcher->URLs(), (QStringList{QStringLiteral("mailto:a@b.example"), QStringLiteral("https://b.example/")}));
}

}  // namespace
