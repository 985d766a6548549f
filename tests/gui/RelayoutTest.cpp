// The re-layout after resizes: one per burst, 200 ms after its first
// resize, with the size of that moment; the menu mode at 1300; the browser
// columns after the own-browser rule (screen width through the window's
// shell); the native tables and the lists beside the side menu.

#include "gui/KTV.GUI.SideMenu.h"
#include "MainWindowTestSupport.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QElapsedTimer>
#include <QLayout>
#include <QProgressBar>
#include <QTest>

namespace {

class Relayout : public TMainWindowTest {
protected:
  // The signed-in window on a screen AScreen wide, laid out once.
  void Open(int AScreen = 1920) {
    ScreenWidth = AScreen;
    TMainDeps Deps;
    Deps.ScreenWidth = [this] { return ScreenWidth; };
    Make(false, Deps);
    ShowSignedIn();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !W().RelayoutPending(); }, 3000));
  }
  // The window's frame AWidth wide (the shell's window width), then the
  // re-layout it starts.
  void FrameWidth(int AWidth, int AHeight = 700) {
    const int Before = DM().LayoutRules().Relayouts();
    W().resize(AWidth - (W().frameGeometry().width() - W().width()), AHeight);
    QCoreApplication::processEvents();
    ASSERT_EQ(W().WindowWidth(), AWidth);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DM().LayoutRules().Relayouts() > Before; }, 3000)) << AWidth;
    QCoreApplication::processEvents();
  }
  TVehicleCounterMenu& Counter() { return *DM().VehicleCounterMenu(); }
  QWidget* Named(const char* AName) { return W().findChild<QWidget*>(QLatin1String(AName)); }
  // The columns' state: "hidden 12" or "shown <width>", the same for all five.
  QString Columns() {
    QStringList States;
    for (const char* Name : {"pCarsRight", "pParkingRight", "pParallelSearchRight", "pPRVehiclesRight", "pTPVehiclesRight"})
      States << QStringLiteral("%1 %2").arg(Named(Name)->isHidden() ? "hidden" : "shown").arg(Named(Name)->width());
    States.removeDuplicates();
    return States.join(QLatin1Char('/'));
  }
  int ScreenWidth = 1920;
};

TEST_F(Relayout, TheMenuModeChangesAt1300) {
  Open();
  Counter().IncV(sePKW, 4);
  W().UpdateBadges();
  const struct {
    int Width;
    TKTVMenuType Mode;
    int MenuWidth;
  } Cases[] = {{1299, KTVSmallMenu, 36}, {1300, KTVBigMenu, 193}, {1299, KTVSmallMenu, 36}, {1500, KTVBigMenu, 193}};
  for (const auto& C : Cases) {
    FrameWidth(C.Width);
    EXPECT_EQ(DM().LayoutRules().MenuMode(), C.Mode) << C.Width;
    EXPECT_EQ(W().SideMenu()->Mode(), C.Mode == KTVBigMenu ? TSideMenu::Panel : TSideMenu::NavigationPane) << C.Width;
    EXPECT_EQ(W().SideMenu()->width(), C.MenuWidth) << C.Width;
    EXPECT_EQ(Named("mvMainSlot")->width(), C.MenuWidth) << C.Width;
    // The panes start where the menu's place ends.
    EXPECT_EQ(Named("tcMain")->x(), C.MenuWidth) << C.Width;
    EXPECT_EQ(Named("lblWelcome")->mapTo(&W(), QPoint(0, 0)).x(), Named("tcMain")->x() + Named("lblWelcome")->x()) << C.Width;
    // The narrow pane has no per-type badges.
    EXPECT_EQ(W().VehicleButton(0)->Badge()->isHidden(), C.Mode == KTVSmallMenu) << C.Width;
    for (const char* Group : {"pgrpCars", "pgrpAuctions", "pgrpParkingPlace", "pgrpParallelSearch"})
      EXPECT_EQ(Named(Group)->layout()->contentsMargins().left(), 0) << C.Width << " " << Group;
  }
  // The panes move with the mode at once, before the event loop runs again:
  // the tables placed next in the re-layout read the panes' new size.
  DM().LayoutRules().SetSmallMenu();
  EXPECT_EQ(Named("tcMain")->x(), 36);
  DM().LayoutRules().SetBigMenu();
  EXPECT_EQ(Named("tcMain")->x(), 193);
  DM().LayoutRules().SetSmallMenu();
  QCoreApplication::processEvents();
  TScreenshot::Save(W(), QStringLiteral("narrow"));
}

TEST_F(Relayout, TheCollapsedPaneShowsTheGroupIconsAlone) {
  Open();
  DM().VehicleCounterMenu()->IncV(sePKW, 7);
  W().UpdateBadges();
  QWidget* Groups = Named("lMenu");
  for (const int Width : {1299, 1300}) {
    FrameWidth(Width);
    const bool Collapsed = Width < 1300;
    // The groups keep the panel's width: captions and badges are cut off
    // beyond the icons instead of squeezed into them.
    EXPECT_EQ(Groups->width(), 193) << Width;
    QLabel* Badge = W().Expander(1)->Badge();
    ASSERT_FALSE(Badge->isHidden()) << Width;
    EXPECT_GE(Badge->mapTo(W().SideMenu(), QPoint(0, 0)).x(), 36) << Width;
    EXPECT_EQ(Groups->styleSheet().contains(QLatin1String("transparent")), Collapsed) << Width;
  }
  FrameWidth(1299);
  W().ShowMenu();
  EXPECT_FALSE(Named("lMenu")->styleSheet().contains(QLatin1String("transparent"))) << "shown: captions readable";
}

TEST_F(Relayout, ABurstOfResizesRelaysOutOnce200MsAfterItsFirst) {
  // Timed against the window's own timer, so a slow or loaded machine cannot
  // turn a late resize into a false failure: the wait runs from the first
  // resize and later ones never lengthen it.
  Open();
  const int Before = DM().LayoutRules().Relayouts();
  const int Extra = W().frameGeometry().width() - W().width();
  // Clock runs from a point at or after the start of the current wait; Ran
  // is how long that wait had already run then, read from the timer itself
  // (at least: the read comes after the clock's start). Clock + Ran is never
  // less than the wait's true age, so "never early" cannot fail on a machine
  // that was slow between the resize and the clock.
  QElapsedTimer Clock;
  qint64 Ran = 0;
  const auto WaitBegun = [&] {
    Clock.start();
    QCoreApplication::processEvents();
    ASSERT_TRUE(W().RelayoutPending());
    const int Remaining = W().RelayoutRemainingMs();
    Ran = Remaining < 0 ? 200 : 200 - Remaining;
  };
  W().resize(1100 - Extra, 700);
  WaitBegun();
  int Restarts = 0;  // waits begun anew because the first one had run out
  int FirstOfWait = 0;
  for (int I = 1; I < 10; ++I) {
    QTest::qWait(15);
    const bool Waiting = W().RelayoutRemainingMs() >= 0;
    W().resize(1100 + 20 * I - Extra, 700);
    if (!Waiting) {
      ++Restarts;
      FirstOfWait = I;
      WaitBegun();
      continue;
    }
    QCoreApplication::processEvents();
    // The clock is read before the timer: the wait's age then is at least
    // Now, so a wait that was not lengthened has at most 200 - Now left.
    const qint64 Now = Clock.elapsed();
    const int Remaining = W().RelayoutRemainingMs();
    if (Remaining < 0) continue;  // it ran during this turn
    EXPECT_LE(Remaining, std::max<qint64>(0, 200 - Now) + 2) << "resize " << I << " lengthened the wait begun by resize "
                                                             << FirstOfWait;
  }
  qint64 FiredAt = -1;
  const int Target = Before + 1 + Restarts;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (FiredAt < 0 && DM().LayoutRules().Relayouts() >= Target) FiredAt = Clock.elapsed() + Ran;
        return FiredAt >= 0;
      },
      5000));
  // Never early (the timer counts whole milliseconds), and one re-layout per wait.
  EXPECT_GE(FiredAt, 199);
  QTest::qWait(300);
  EXPECT_EQ(DM().LayoutRules().Relayouts(), Target);
  // The size when the timer fired: the last of the burst.
  EXPECT_EQ(DM().LayoutRules().LastRelayoutWidth(), 1100 + 20 * 9);
}

TEST_F(Relayout, TheBrowserColumnsAppearOnceAndVanishWithTheOwnBrowser) {
  Open(1199);
  for (const int Width : {1050, 1400, 1800}) {
    FrameWidth(Width);
    EXPECT_EQ(Columns(), QStringLiteral("hidden 12")) << "screen 1199, window " << Width;
  }
  ScreenWidth = 1200;
  const struct {
    int Width;
    const char* Columns;
  } Steps[] = {{1050, "shown 50"}, {1200, "shown 200"}, {1049, "hidden 12"}, {1100, "shown 100"}};
  for (const auto& S : Steps) {
    FrameWidth(S.Width);
    EXPECT_EQ(Columns(), QLatin1String(S.Columns)) << S.Width;
    const bool Shown = !Named("pCarsRight")->isHidden();
    for (const char* Buttons : {"lCarsButtons3", "lParkingPlaceButtons2", "lPSButtons3", "lPRButtons3", "Layout14"})
      EXPECT_EQ(!Named(Buttons)->isHidden(), Shown) << S.Width << " " << Buttons;
    if (!Shown) continue;
    for (const auto& [Column, Indicator] : {std::pair{"pCarsRight", "aniCarsBrowser"}, std::pair{"pParkingRight", "aniParkingBrowser"},
                                            std::pair{"pParallelSearchRight", "aniParallelSearch"},
                                            std::pair{"pPRVehiclesRight", "aniPriceRanking"},
                                            std::pair{"pTPVehiclesRight", "aniTopOffers"}}) {
      QWidget* C = Named(Column);
      const QPoint At = Named(Indicator)->mapTo(C->parentWidget(), QPoint(0, 0));
      EXPECT_EQ(At.x(), C->x() + C->width() - 28) << S.Width << " " << Indicator;
    }
  }
  W().CarsOnButtonClick(W().VehicleButton(0));
  // The vehicles pane's own browser in its column (the pane shows it).
  W().Browser()->Navigate(QStringLiteral("https://www.example.org/"));
  W().Browser()->SetShown(true);
  QCoreApplication::processEvents();
  TScreenshot::Save(W(), QStringLiteral("columns"));
}

TEST_F(Relayout, TheNativeTablesAndListsFollowTheSideMenu) {
  Open();
  FrameWidth(1400);
  W().SetCurrentTab(tPriceRanking);
  QCoreApplication::processEvents();
  QWidget* Ranking = Named("nstvPriceRanking");
  QWidget* Top = Named("nstvTopOffers");
  QWidget* RankingArea = Named("pPRgrpData");
  QWidget* TopArea = Named("pTPgrpData");
  const int ListHeight = L(lgRankedCars, 0)->height();
  for (QWidget* T : {Ranking, Top}) {
    EXPECT_EQ(T->x(), 194);
    EXPECT_EQ(T->y(), 57);
  }
  EXPECT_EQ(Ranking->width(), RankingArea->width());
  EXPECT_EQ(Ranking->height(), RankingArea->height() - ListHeight);
  EXPECT_EQ(Top->width(), TopArea->width());
  // The table covers the data area above the one-card list.
  EXPECT_EQ(Ranking->mapTo(&W(), QPoint(0, 0)).y(), RankingArea->mapTo(&W(), QPoint(0, 0)).y());

  FrameWidth(1200);
  const int Full = RankingArea->width();
  EXPECT_EQ(Ranking->x(), 37) << "narrow pane, collapsed";
  // Shown over the panes: lists and tables make room.
  W().ShowMenu();
  for (const char* Group : {"pgrpCars", "pgrpAuctions", "pgrpParkingPlace", "pgrpParallelSearch"})
    EXPECT_EQ(Named(Group)->layout()->contentsMargins().left(), 157) << Group;
  EXPECT_FALSE(Named("reOverviewTmp")->isHidden());
  for (QWidget* T : {Ranking, Top}) EXPECT_EQ(T->geometry().topLeft(), QPoint(194, 57));
  EXPECT_EQ(Ranking->width(), Full - 157);
  ASSERT_TRUE(QTest::qWaitFor([this] { return W().SideMenu()->width() == 193; }, 2000));
  W().SetCurrentTab(tiVehicles);
  AddCars(lgVehicles, 0, 2);
  W().CarsOnButtonClick(W().VehicleButton(0));
  // The click hides the menu again; a picture of it shown first.
  W().ShowMenu();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !W().SideMenu()->Animating(); }, 2000));
  TScreenshot::Save(W(), QStringLiteral("menu_shown"));

  W().HideMenu();
  EXPECT_TRUE(Named("reOverviewTmp")->isHidden());
  for (QWidget* T : {Ranking, Top}) EXPECT_EQ(T->geometry().topLeft(), QPoint(37, 57));
  EXPECT_EQ(Ranking->width(), Full);
  // The margins go only once the menu is narrow again.
  EXPECT_EQ(Named("pgrpCars")->layout()->contentsMargins().left(), 157);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Named("pgrpCars")->layout()->contentsMargins().left() == 0; }, 2000));
  EXPECT_EQ(W().SideMenu()->width(), 36);
  EXPECT_EQ(L(lgVehicles, 0)->x(), 0);
  QCoreApplication::processEvents();
  TScreenshot::Save(W(), QStringLiteral("menu_hidden"));
}

TEST_F(Relayout, AResizeHidesTheShownMenuWithoutARelayoutOfItsOwn) {
  Open();
  FrameWidth(1200);
  W().ShowMenu();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !W().SideMenu()->Animating(); }, 2000));
  const int Before = DM().LayoutRules().Relayouts();
  FrameWidth(1210);
  EXPECT_FALSE(W().MenuShown());
  ASSERT_TRUE(QTest::qWaitFor([this] { return W().SideMenu()->width() == 36; }, 2000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return DM().LayoutRules().Relayouts() >= Before + 1; }, 15000))
      << "the resize's re-layout did not run";
  // Nothing more: the menu's slide back started no re-layout of its own.
  QTest::qWait(400);
  EXPECT_EQ(DM().LayoutRules().Relayouts(), Before + 1) << "the menu's animation resized nothing";
}

}  // namespace

namespace {

// The side menu alone: which events its modes report, and in what order.
TEST(SideMenuEvents, TheNavigationPaneReportsItsSlidesThePanelNothing) {
  QWidget Row;
  Row.resize(800, 500);
  auto* Slot = new QWidget(&Row);
  auto* Menu = new TSideMenu(&Row, Slot);
  QStringList Events;
  QObject::connect(Menu, &TSideMenu::StartShowing, [&] { Events << QStringLiteral("StartShowing:") + QString::number(Menu->width()); });
  QObject::connect(Menu, &TSideMenu::StartHiding, [&] { Events << QStringLiteral("StartHiding:") + QString::number(Menu->width()); });
  QObject::connect(Menu, &TSideMenu::Hidden, [&] { Events << QStringLiteral("Hidden:") + QString::number(Menu->width()); });
  Row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Row));

  Menu->ShowMenu();
  Menu->HideMenu();
  EXPECT_TRUE(Events.isEmpty()) << "the panel does not slide";
  EXPECT_EQ(Menu->width(), 193);
  EXPECT_EQ(Menu->height(), 500);

  Menu->SetMode(TSideMenu::NavigationPane);
  EXPECT_EQ(Menu->width(), 36);
  EXPECT_EQ(Slot->width(), 36);
  Menu->ShowMenu();
  Menu->ShowMenu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Menu->Animating(); }, 2000));
  EXPECT_EQ(Menu->width(), 193);
  EXPECT_EQ(Slot->width(), 36) << "it widens over the panes";
  Menu->HideMenu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Events.size() == 3; }, 2000));
  EXPECT_EQ(Events, (QStringList{QStringLiteral("StartShowing:36"), QStringLiteral("StartHiding:193"), QStringLiteral("Hidden:36")}));
  Row.resize(800, 620);
  EXPECT_EQ(Menu->height(), 620) << "over the row's whole height";
}

}  // namespace
