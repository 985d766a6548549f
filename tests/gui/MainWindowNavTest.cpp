// Navigation of the main window: the vehicle, parking and search-mask
// buttons choose their pane's list (only it shown, the data module's current
// list, the pressed button filled, the search cleared, the count label, the
// browser on the list's history, the new-vehicle count reset), the group
// headers switch panes and groups, the view buttons switch the current
// list's view, the tab change places the browser and the native tables, and
// navigation clears picture caches only while the cache is small.

#include "app/KTV.Browser.History.h"
#include "storage/KTV.Data.Properties.h"
#include "gui/KTV.GUI.BrowserPlacement.h"
#include "core/KTV.ServiceConfig.h"
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

namespace {

// Adds short ways to the widgets and counters that navigation changes, and a recorder for cache
// clearing. The tests call the window's handlers directly for the most part;
// ClicksReachTheirHandlers shows that real clicks arrive there too.
class MainWindowNav : public TMainWindowTest {
protected:
  QLineEdit* VehiclesSearch() { return W().findChild<QLineEdit*>(QStringLiteral("seVehiclesSearch")); }
  QToolButton* Button(const char* AName) { return W().findChild<QToolButton*>(QLatin1String(AName)); }
  // Looked up at each call and not kept, so the tests may use it again after Remake().
  TVehicleCounterMenu& Counter() { return *DM().VehicleCounterMenu(); }
  // How often pDataList was asked to clear its cache (one per ClearCaches
  // that reaches the vehicle lists), and with which kinds.
  QString CacheClears() const { return FClears; }
  // Must be called after Make(), since it connects to the model of an existing list. It watches
  // list 0 of the vehicles only.
  void WatchCacheClears() {
    // The window is the context object of the connection, so the connection ends with the window
    // and the lambda is not called after that.
    QObject::connect(&L(lgVehicles, 0)->Model(), &TKTVDataListModel::CacheClearRequested, &W(),
                     [this](TKTVClearCacheType AType) { FClears += AType == ksClearCacheAll ? u'A' : u'N'; });
  }
  // One letter per request in the order they came: A for clearing everything, N for any other
  // kind. It is never emptied, so "AN" means a full clear followed by a partial one.
  QString FClears;
};

TEST_F(MainWindowNav, CarsButtonChoosesTheListOfItsType) {
  struct {
    // Whether the list that will be chosen has browser history; without any, the browser must end
    // on about:blank.
    bool History;
    // Puts the list into table view beforehand, to see that the view buttons follow the list.
    bool Table;
  } const Cases[] = {{true, false}, {false, false}, {false, true}};
  for (const auto& C : Cases) {
    Remake();
    const std::string What = std::string(C.History ? "with history" : "without history") + (C.Table ? ", table" : "");
    // Three ads in the list to be chosen and one in another, so a count label taken from the wrong
    // list would not show 3.
    AddCars(lgVehicles, 7, 3);
    AddCars(lgVehicles, 2, 1);
    if (C.Table) L(lgVehicles, 7)->SetViewMode(vmKTVTable);
    if (C.History) {
      DM().BrowserHistory()->AddHistoryItem(phtPrevious, QStringLiteral("V:pdlCarsBike"), QStringLiteral("https://a.example/1"));
      // Two entries for the same list: the browser must open the newer one, which ends in 2.
      DM().BrowserHistory()->AddHistoryItem(phtPrevious, QStringLiteral("V:pdlCarsBike"), QStringLiteral("https://a.example/2"));
    }
    // History of a list that is not chosen. It must not appear, which matters most in the rounds
    // where the chosen list has none.
    DM().BrowserHistory()->AddHistoryItem(phtPrevious, QStringLiteral("V:pdlCarsCamper"), QStringLiteral("https://c.example/"));
    // The counts are 5, 3 and 2, ten in all. Choosing the bikes resets their 5, so the group badge
    // must drop to 3 + 2 = 5.
    Counter().IncV(seBike, 5);
    Counter().IncV(sePKW, 3);
    Counter().IncV(seCamper, 2);
    W().UpdateBadges();
    // All eight lists are given a search text, because the click must clear the lists that are not
    // shown as well.
    for (int I = 0; I < 8; ++I) L(lgVehicles, I)->SetSearchText(QStringLiteral("golf"));
    VehiclesSearch()->setText(QStringLiteral("golf"));
    // Marks a different button as pressed, so the test sees that the old mark is removed and not
    // just a new one set.
    W().VehicleButton(3)->SetFill(TMain::PressedButtonFill);
    W().ShowMenu();
    // Starts from another pane with the menu open; the click has to change the tab and close the
    // menu.
    W().SetCurrentTab(tParkingPlace);

    W().CarsOnButtonClick(W().VehicleButton(7));

    EXPECT_EQ(W().CurrentTab(), tiVehicles) << What;
    EXPECT_EQ(ShownLists(lgVehicles), QStringList{QStringLiteral("pdlCarsBike")}) << What;
    for (int I = 0; I < 8; ++I)
      EXPECT_EQ(W().VehicleButton(I)->Fill(), I == 7 ? TMain::PressedButtonFill : 0u) << What << " button " << I;
    // The data module must point to the same model that the shown widget displays, otherwise later
    // actions would work on a hidden list.
    EXPECT_EQ(DM().ListModels().CarsActiveList(), &L(lgVehicles, 7)->Model()) << What;
    for (int I = 0; I < 8; ++I) EXPECT_TRUE(L(lgVehicles, I)->SearchText().isEmpty()) << What << " list " << I;
    EXPECT_TRUE(VehiclesSearch()->text().isEmpty()) << What;
    EXPECT_EQ(W().findChild<QLabel*>(QStringLiteral("lblCarsCount"))->text(), CountText(3)) << What;
    EXPECT_EQ(Counter().VehiclesCount().value(seBike), 0) << What;
    EXPECT_EQ(Counter().VehiclesCount().value(sePKW), 3) << What;
    EXPECT_TRUE(W().VehicleButton(7)->Badge()->isHidden()) << What;
    // Only the chosen type loses its badge; this one still has its 3.
    EXPECT_FALSE(W().VehicleButton(0)->Badge()->isHidden()) << What;
    EXPECT_EQ(W().Expander(1)->BadgeValue(), 5) << What << ": the remaining total";
    EXPECT_EQ(Button("tbVehiclesListTypeKTV")->isChecked(), !C.Table) << What;
    EXPECT_EQ(Button("tbVehiclesListTypeTable")->isChecked(), C.Table) << What;
    EXPECT_EQ(BrowserUrl(), C.History ? QStringLiteral("https://a.example/2") : QStringLiteral("about:blank")) << What;
    EXPECT_FALSE(W().MenuShown()) << What;
  }
}

TEST_F(MainWindowNav, ATagOutsideTheTypesOnlyHighlightsTheButton) {
  Make();
  // Chooses a valid type first, so there is a shown list and a filled button for the odd tag to
  // take away.
  W().CarsOnButtonClick(W().VehicleButton(2));
  Counter().IncV(seTumbril, 4);
  // The tags of the types run from 0 to 7, so 9 matches none. The content of the group is the
  // button's parent and deletes it.
  auto* Odd = new TKTVMenuButton(9, QStringLiteral("?"), W().Expander(1)->Content());
  W().CarsOnButtonClick(Odd);
  EXPECT_EQ(Odd->Fill(), TMain::PressedButtonFill);
  for (int I = 0; I < 8; ++I) EXPECT_EQ(W().VehicleButton(I)->Fill(), 0u) << I;
  EXPECT_TRUE(ShownLists(lgVehicles).isEmpty());
  // Not left on the list chosen before: with no list shown there must be no current one either.
  EXPECT_EQ(DM().ListModels().CarsActiveList(), nullptr);
  EXPECT_EQ(Counter().VehiclesCount().value(seTumbril), 4);
}

TEST_F(MainWindowNav, ParkingButtonChoosesItsListAndResetsNoCount) {
  Make();
  AddCars(lgParking, 2, 2);
  // Both counters of the type are filled. Choosing a vehicle list resets the vehicle count,
  // whereas a parking button must leave both 6 and 3 as they are.
  Counter().IncV(seTruckSmall, 6);
  Counter().IncP(seTruckSmall, 3);
  L(lgVehicles, 1)->SetSearchText(QStringLiteral("x"));
  W().ParkingPlaceOnButtonClick(W().ParkingButton(2));
  EXPECT_EQ(W().CurrentTab(), tParkingPlace);
  EXPECT_EQ(ShownLists(lgParking), QStringList{QStringLiteral("pdlParkingTruckSmall")});
  EXPECT_EQ(DM().ListModels().ParkingActiveList(), &L(lgParking, 2)->Model());
  EXPECT_EQ(W().ParkingButton(2)->Fill(), TMain::PressedButtonFill);
  EXPECT_EQ(W().findChild<QLabel*>(QStringLiteral("lblParkingCount"))->text(), CountText(2));
  EXPECT_EQ(Counter().VehiclesCount().value(seTruckSmall), 6);
  EXPECT_EQ(Counter().ParkingPlaceCount().value(seTruckSmall), 3);
  EXPECT_TRUE(L(lgVehicles, 1)->SearchText().isEmpty()) << "the vehicle search is cleared as well";
}

TEST_F(MainWindowNav, SearchMasksButtonChoosesItsList) {
  Make();
  W().SearchMasksOnButtonClick(W().MaskButton(4));
  EXPECT_EQ(W().CurrentTab(), tSearchMasks);
  EXPECT_EQ(ShownLists(lgMasks), QStringList{QStringLiteral("pdlMasksTrailer")});
  EXPECT_EQ(DM().ListModels().MasksActiveList(), &L(lgMasks, 4)->Model());
  // A second choice in the same pane must replace the first: one list shown, and the earlier
  // button without its fill.
  W().SearchMasksOnButtonClick(W().MaskButton(0));
  EXPECT_EQ(ShownLists(lgMasks), QStringList{QStringLiteral("pdlMasksPKW")});
  EXPECT_EQ(W().MaskButton(4)->Fill(), 0u);
}

TEST_F(MainWindowNav, ViewButtonsSwitchTheCurrentList) {
  Make();
  // Without a current list the buttons change nothing. (The tab alone: opening
  // the vehicles group now makes pDataList current, as its expand handler does.)
  W().SetCurrentTab(tiVehicles);
  W().acVehiclesListTypeTableExecute();
  W().tbParkingListTypeTableClick();
  for (int I = 0; I < 8; ++I) {
    EXPECT_EQ(L(lgVehicles, I)->ViewMode(), vmKTV) << I;
    EXPECT_EQ(L(lgParking, I)->ViewMode(), vmKTV) << I;
  }
  EXPECT_FALSE(VehiclesSearch()->isHidden());

  W().CarsOnButtonClick(W().VehicleButton(5));
  W().acVehiclesListTypeTableExecute();
  EXPECT_EQ(L(lgVehicles, 5)->ViewMode(), vmKTVTable);
  // The search field is hidden while the current list is a table and returns with the other view.
  EXPECT_TRUE(VehiclesSearch()->isHidden());
  EXPECT_TRUE(Button("tbVehiclesListTypeTable")->isChecked());
  // The view belongs to the single list, so the neighbour keeps its own.
  EXPECT_EQ(L(lgVehicles, 4)->ViewMode(), vmKTV);
  W().acVehiclesListTypeKTVExecute();
  EXPECT_EQ(L(lgVehicles, 5)->ViewMode(), vmKTV);
  EXPECT_TRUE(Button("tbVehiclesListTypeKTV")->isChecked());
  EXPECT_FALSE(VehiclesSearch()->isHidden());

  W().ParkingPlaceOnButtonClick(W().ParkingButton(6));
  W().tbParkingListTypeTableClick();
  EXPECT_EQ(L(lgParking, 6)->ViewMode(), vmKTVTable);
  EXPECT_TRUE(W().findChild<QLineEdit*>(QStringLiteral("sePPSearch"))->isHidden());
  // Choosing the list again presses the table button.
  W().ParkingPlaceOnButtonClick(W().ParkingButton(6));
  // The buttons are set from the list's stored view when it is chosen, not from what was pressed
  // last.
  EXPECT_TRUE(Button("tbParkingListTypeTable")->isChecked());
}

TEST_F(MainWindowNav, CloseExpandersOpensOneGroupAndHidesItsBadgeOnly) {
  Make();
  // Two new vehicles and four parked ones give groups 1 and 3 a badge each, so hiding one can be
  // told from hiding both.
  Counter().IncV(seBike, 2);
  Counter().IncP(sePKW, 4);
  W().UpdateBadges();
  W().CloseExpanders(3);
  EXPECT_TRUE(W().Expander(3)->IsExpanded());
  // The badge is hidden while its group is open, since the buttons inside show the single counts.
  EXPECT_FALSE(W().Expander(3)->BadgeShown());
  EXPECT_TRUE(W().Expander(1)->BadgeShown());
  W().CloseExpanders(1);
  for (const int Tag : {0, 1, 2, 3, 4, 5, 6, 7})
    EXPECT_EQ(W().Expander(Tag)->IsExpanded(), Tag == 1) << "group " << Tag;
  EXPECT_FALSE(W().Expander(1)->BadgeShown());
  // Hiding does not empty the badge: the text stays at 2, ready for when the group closes.
  EXPECT_EQ(W().Expander(1)->Badge()->text(), QStringLiteral("2"));
  EXPECT_TRUE(W().Expander(3)->BadgeShown()) << "the other group shows its badge again";
  // No group has the tag -1, so all are closed and none is opened.
  W().CloseExpanders(-1);
  for (const int Tag : {0, 1, 2, 3, 4, 5, 6, 7}) EXPECT_FALSE(W().Expander(Tag)->IsExpanded()) << Tag;
}

TEST_F(MainWindowNav, HeadersSwitchPanesAndGroups) {
  Make();
  // Configured before the headers are clicked, because the overview builds its address from this
  // entry: the base plus "/messages/".
  TServiceConfig::Configure({{QStringLiteral("news"), QStringLiteral("https://news.example.com")}}, {});
  struct {
    std::function<void()> Click;
    TMainTab Tab;
    // Tag of the group that must be open after the click. The overview is the last row, so the
    // browser checks after the loop see its page.
    int Tag;
  } const Cases[] = {
      {[this] { W().VehiclesClick(); }, tiVehicles, 1},   {[this] { W().ParkingPlaceClick(); }, tParkingPlace, 3},
      {[this] { W().MasksClick(); }, tSearchMasks, 4},    {[this] { W().exAuctionsClick(); }, tAuctions, 2},
      {[this] { W().OverviewClick(); }, tiOverview, 0},
  };
  for (const auto& C : Cases) {
    C.Click();
    EXPECT_EQ(W().CurrentTab(), C.Tab) << MainTabName(C.Tab).toStdString();
    EXPECT_TRUE(W().Expander(C.Tag)->IsExpanded()) << MainTabName(C.Tab).toStdString();
  }
  // The overview loads the configured news page into the browser in the
  // overview pane.
  EXPECT_EQ(BrowserUrl(), QStringLiteral("https://news.example.com/messages/"));
  EXPECT_EQ(dynamic_cast<QWidget*>(W().Browser())->parentWidget()->objectName(), QStringLiteral("pBrowserStart"));
  // Opening the overview or auction group gives it its height again.
  W().Expander(0)->SetExpandedHeight(100);
  // The loop left the overview group open. It is closed first so that expanding it is a real
  // change.
  W().CloseExpanders(-1);
  W().Expander(0)->SetIsExpanded(true);
  EXPECT_EQ(W().Expander(0)->ExpandedHeight(), 35);
}

TEST_F(MainWindowNav, TabChangePlacesTheBrowserAndShowsTheCurrentLists) {
  Make();
  const struct {
    TMainTab Tab;
    const char* Pane;
    // Whether the price ranking and top offers tables are shown. Each belongs to one tab and must
    // be hidden in the others.
    bool Ranking, TopOffers;
  } Cases[] = {
      {tiVehicles, "pCarsRight", false, false},       {tParkingPlace, "pParkingRight", false, false},
      {tParallelSearch, "pParallelSearchRight", false, false}, {tPriceRanking, "pPRVehiclesRight", true, false},
      {tiTopOffers, "pTPVehiclesRight", false, true}, {tiOverview, "pBrowserStart", false, false},
  };
  for (const auto& C : Cases) {
    W().SetCurrentTab(C.Tab);
    const std::string What = MainTabName(C.Tab).toStdString();
    // There is one browser for all panes; a tab change moves it, so its parent names the pane that
    // holds it.
    EXPECT_EQ(dynamic_cast<QWidget*>(W().Browser())->parentWidget()->objectName(), QLatin1String(C.Pane)) << What;
    EXPECT_EQ(!W().findChild<QWidget*>(QStringLiteral("nstvPriceRanking"))->isHidden(), C.Ranking) << What;
    EXPECT_EQ(!W().findChild<QWidget*>(QStringLiteral("nstvTopOffers"))->isHidden(), C.TopOffers) << What;
    // The parallel search pane shows its list without a choice of type, hence one list on its own
    // tab and none elsewhere.
    EXPECT_EQ(ShownLists(lgParallSearch).size(), C.Tab == tParallelSearch ? 1 : 0) << What;
  }
  // Before a type is chosen the panes of eight show no list; afterwards the
  // tab change brings the current list back with its history.
  W().SetCurrentTab(tiVehicles);
  EXPECT_TRUE(ShownLists(lgVehicles).isEmpty());
  W().CarsOnButtonClick(W().VehicleButton(6));
  W().ParkingPlaceOnButtonClick(W().ParkingButton(1));
  // Added after the list was chosen, so the browser can reach this address only when the tab
  // change reads the history again.
  DM().BrowserHistory()->AddHistoryItem(phtPrevious, QStringLiteral("V:pdlCarsCamper"), QStringLiteral("https://c.example/"));
  W().SetCurrentTab(tiOverview);
  EXPECT_TRUE(ShownLists(lgVehicles).isEmpty());
  EXPECT_TRUE(ShownLists(lgParking).isEmpty());
  W().SetCurrentTab(tiVehicles);
  EXPECT_EQ(ShownLists(lgVehicles), QStringList{QStringLiteral("pdlCarsCamper")});
  EXPECT_EQ(BrowserUrl(), QStringLiteral("https://c.example/"));
  W().SetCurrentTab(tParkingPlace);
  // Each pane keeps its own current list: going back to the vehicles in between did not change the
  // choice made for parking.
  EXPECT_EQ(ShownLists(lgParking), QStringList{QStringLiteral("pdlParkingTumbril")});
}

TEST_F(MainWindowNav, OpenVehicleListOpensTheGroupAndTheType) {
  Make();
  Counter().IncV(seTrailer, 3);
  Forwarding.OpenVehicleList(seTrailer);
  EXPECT_EQ(W().CurrentTab(), tiVehicles);
  EXPECT_TRUE(W().Expander(1)->IsExpanded());
  EXPECT_EQ(ShownLists(lgVehicles), QStringList{QStringLiteral("pdlCarsTrailer")});
  // The three trailers were the only new vehicles, and opening their list resets them, so the
  // total is 0.
  EXPECT_EQ(Counter().VehiclesCountAll(), 0);
}

TEST_F(MainWindowNav, CachesAreClearedOnlyWhileTheCacheIsSmall) {
  Make();
  WatchCacheClears();
  // 31 is the first value above the limit and 30, used below, the last one at which navigation
  // clears, so the two together pin down the boundary.
  DM().CurrentPropertiesRef().MaxCachedVehicles = 31;
  W().OverviewClick();
  W().VehiclesClick();
  W().ParkingPlaceClick();
  W().exAuctionsClick();
  W().MasksClick();
  W().CarsOnButtonClick(W().VehicleButton(1));
  // None of the six steps above may have asked for a clear, the type button included.
  EXPECT_EQ(CacheClears(), QString()) << "31: never";
  DM().CurrentPropertiesRef().MaxCachedVehicles = 30;
  W().OverviewClick();
  EXPECT_EQ(CacheClears(), QStringLiteral("A")) << "30: the overview clears once, everything";
  W().VehiclesClick();
  // The recorder adds up: the A is from the overview, and the vehicles header contributes just the
  // N.
  EXPECT_EQ(CacheClears(), QStringLiteral("AN")) << "the vehicles header keeps the pictures in view";
  W().MasksClick();
  EXPECT_EQ(CacheClears(), QStringLiteral("AN")) << "the masks header clears nothing";
}

TEST_F(MainWindowNav, ClicksReachTheirHandlers) {
  Make();
  // Real mouse clicks follow, so the window is shown and signed in first; its base layout is
  // disabled before that.
  ShowSignedIn();
  // A type button pressed with the mouse.
  QTest::mouseClick(W().VehicleButton(2), Qt::LeftButton);
  EXPECT_EQ(DM().ListModels().CarsActiveList(), &L(lgVehicles, 2)->Model());
  QTest::mouseClick(W().ParkingButton(5), Qt::LeftButton);
  EXPECT_EQ(DM().ListModels().ParkingActiveList(), &L(lgParking, 5)->Model());
  QTest::mouseClick(W().MaskButton(1), Qt::LeftButton);
  EXPECT_EQ(DM().ListModels().MasksActiveList(), &L(lgMasks, 1)->Model());
  // A group header clicked.
  QWidget* Header = W().Expander(3)->findChild<QWidget*>(QStringLiteral("header"));
  QTest::mouseClick(Header, Qt::LeftButton);
  EXPECT_EQ(W().CurrentTab(), tParkingPlace);
  EXPECT_TRUE(W().Expander(3)->IsExpanded());
  // The view buttons of the vehicles pane.
  W().CarsOnButtonClick(W().VehicleButton(2));
  QTest::mouseClick(Button("tbVehiclesListTypeTable"), Qt::LeftButton);
  EXPECT_EQ(L(lgVehicles, 2)->ViewMode(), vmKTVTable);
  QTest::mouseClick(Button("tbVehiclesListTypeKTV"), Qt::LeftButton);
  EXPECT_EQ(L(lgVehicles, 2)->ViewMode(), vmKTV);
}

TEST_F(MainWindowNav, TheBrowserDrivesTheIndicatorOfTheTabShown) {
  Make();
  const struct {
    TMainTab Tab;
    const char* Indicator;
  } Cases[] = {{tiVehicles, "aniCarsBrowser"},         {tParkingPlace, "aniParkingBrowser"},
               {tParallelSearch, "aniParallelSearch"}, {tPriceRanking, "aniPriceRanking"},
               {tiTopOffers, "aniTopOffers"}};
  for (const auto& C : Cases) {
    QWidget* Indicator = W().findChild<QWidget*>(QLatin1String(C.Indicator));
    ASSERT_NE(Indicator, nullptr) << C.Indicator;
    // The tab is passed with the call and picks the indicator. The loop never changes the window's
    // own tab, so the indicator must react even while another pane is in front.
    Forwarding.SetBrowserActivity(C.Tab, true);
    EXPECT_FALSE(Indicator->isHidden()) << C.Indicator;
    Forwarding.SetBrowserActivity(C.Tab, false);
    // Checked with isHidden, which looks at the indicator itself and is not affected by its pane
    // being out of view.
    EXPECT_TRUE(Indicator->isHidden()) << C.Indicator;
  }
}

}  // namespace
