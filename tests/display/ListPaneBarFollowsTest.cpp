// What a list pane's toolbar offers follows what the pane shows, on a real
// X server with real clicks and keys:
//
// - ListSearchBoxAfterTable: each vehicle type has its own list, in card or
//   table view of its own. The search box belongs to the card view: when
//   the car list is switched to "Tabelle", the van and motorcycle lists,
//   still in card view, keep it (on the screen, taking what the dealer
//   types), and the car list, chosen again, shows its table without it.
// - BrowserButtonsWithoutBrowser: "Zurück", "Vorwärts" and "Neu laden" move
//   the browser of the pane's column. Where the window is too narrow for
//   that column (1024 wide) they go with it, as the other panes' browser
//   buttons do, and nothing of them can be clicked; the window wide again,
//   they come back and move the browser.
//
// In the vehicles and the parking pane.

#include "ListPaneDisplayTest.h"

#include "Screenshot.h"
#include "gui/KTV.GUI.MainNavigation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// The menu entry of a list of the pane (its vehicle type's tag).
TKTVMenuButton* TypeButton(TMain& AWindow, TListGroup AGroup, int ATag) {
  return AGroup == lgVehicles ? AWindow.VehicleButton(ATag) : AWindow.ParkingButton(ATag);
}

// The actions of a pane's browser buttons.
struct TBrowserButtons {
  TListGroup Group;
  const char* Back;
  const char* Forward;
  const char* Reload;
};

const TBrowserButtons BrowserButtonsOf[] = {
    {lgVehicles, "acCarsBrowserBack", "acCarsBrowserForward", "acCarsBrowserRefresh"},
    {lgParking, "acPPBrowserBack", "acPPBrowserForward", "acPPBrowserRefresh"},
};

}  // namespace

class ListPaneBarFollows : public TListPaneDisplayTest {
protected:
  // The pane shown at 1600 x 1000, the car list chosen by a click on its
  // menu entry.
  void Open(const TPaneBar& APane) {
    Start(Appearances[0]);
    Resize(1600, 1000);
    ShowPane(APane);
    // The pane's group of the side menu open, as the dealer opened it.
    TKTVExpander* Group = W().Expander(APane.Group == lgVehicles ? 1 : 3);
    ASSERT_NE(Group, nullptr);
    if (!Group->IsExpanded()) Group->SetIsExpanded(true);
    ASSERT_TRUE(ServeEventsUntil([&] { return TypeButton(W(), APane.Group, sePKW)->isVisible(); }, SettleMs));
    Settle();
    ChooseList(APane, sePKW);
  }
  // The list of type ATag chosen by a click on its entry in the side menu.
  void ChooseList(const TPaneBar& APane, int ATag) {
    TKTVMenuButton* Entry = TypeButton(W(), APane.Group, ATag);
    ASSERT_NE(Entry, nullptr);
    Click(Entry);
    ASSERT_TRUE(ServeEventsUntil([&] { return L(APane.Group, ATag)->isVisible(); }, SettleMs))
        << "the click on the menu entry did not show list " << ATag;
  }
  void Shot(const QString& AName) {
    TScreenshot::Save(W().grab().toImage(), AName);
  }
};

class ListSearchBoxAfterTable : public ListPaneBarFollows {};

TEST_F(ListSearchBoxAfterTable, CardListsKeepTheirSearchBoxWhenTheCarListShowsItsTable) {
  // The car list goes to its table; the van and motorcycle lists stay cards.
  const int CardLists[] = {seTruckSmall, seBike};
  for (const TPaneBar& P : PaneBars) {
    SCOPED_TRACE(P.Bar);
    Open(P);
    auto* Search = Named<QLineEdit>(P.Search);
    auto* CardsButton = Named<QToolButton>(P.Cards);
    auto* TableButton = Named<QToolButton>(P.Table);
    ASSERT_NE(Search, nullptr);
    ASSERT_NE(CardsButton, nullptr);
    ASSERT_NE(TableButton, nullptr);
    ASSERT_TRUE(Search->isVisible()) << "the car list in card view has no search box";

    Click(TableButton);
    ASSERT_EQ(L(P.Group, sePKW)->ViewMode(), vmKTVTable) << "the click on \"Tabelle\" did not switch";
    EXPECT_FALSE(Search->isVisible()) << "the table view shows the search box";

    for (const int Tag : CardLists) {
      SCOPED_TRACE(Tag);
      ChooseList(P, Tag);
      TKTVDataList* List = L(P.Group, Tag);
      ASSERT_EQ(List->ViewMode(), vmKTV);
      EXPECT_TRUE(CardsButton->isChecked()) << "\"Karten\" is not pressed for a list in card view";
      EXPECT_TRUE(Search->isVisible()) << "the search box went from a list in card view";
      Shot(u"%1-list-%2-after-table"_s.arg(QLatin1String(P.Bar)).arg(Tag));
      // The dealer clicks into it and types: the list he sees searches.
      if (!Search->isVisible()) continue;
      Click(Search);
      const QString Text = u"golf%1"_s.arg(Tag);
      ASSERT_TRUE(XTestInput::TypeInto(Search, Text));
      EXPECT_TRUE(ServeEventsUntil(
          [&] { return Search->text().endsWith(Text) && List->SearchText() == Search->text(); }, SettleMs))
          << "the box reads \"" << Search->text().toStdString() << "\", the list searches for \""
          << List->SearchText().toStdString() << "\"";
    }

    // Back to the car list: its table, without the search box.
    ChooseList(P, sePKW);
    EXPECT_EQ(L(P.Group, sePKW)->ViewMode(), vmKTVTable);
    EXPECT_TRUE(TableButton->isChecked());
    EXPECT_FALSE(Search->isVisible()) << "the car list's table shows the search box";
    // And its cards again: the search box comes back.
    Click(CardsButton);
    EXPECT_EQ(L(P.Group, sePKW)->ViewMode(), vmKTV);
    EXPECT_TRUE(Search->isVisible());
  }
}

class BrowserButtonsWithoutBrowser : public ListPaneBarFollows {
protected:
  // The pane's toolbar button for the action AName (none: null).
  QToolButton* BarButton(const TPaneBar& APane, const char* AName) {
    for (QToolButton* B : Named(APane.Bar)->findChildren<QToolButton*>())
      if (B->defaultAction() && B->defaultAction()->objectName() == QLatin1String(AName)) return B;
    return nullptr;
  }
  TPaneBrowser& Browser() { return *static_cast<TPaneBrowser*>(W().Browser()); }
};

TEST_F(BrowserButtonsWithoutBrowser, GoWithTheColumnAndComeBackWithIt) {
  for (const TPaneBar& P : PaneBars) {
    SCOPED_TRACE(P.Bar);
    const TBrowserButtons& Names = BrowserButtonsOf[P.Group == lgVehicles ? 0 : 1];
    Open(P);
    QWidget* Column = Named(P.Group == lgVehicles ? "pCarsRight" : "pParkingRight");
    ASSERT_NE(Column, nullptr);
    ASSERT_TRUE(Column->isVisible()) << "no browser column at 1600";
    // The browser has pages behind and ahead of it.
    Browser().SetCanGo(true, true);
    Settle();
    QToolButton* Buttons[] = {BarButton(P, Names.Back), BarButton(P, Names.Forward), BarButton(P, Names.Reload)};
    const char* Calls[] = {"GoBack()", "GoForward()", "Reload()"};
    for (QToolButton* B : Buttons) ASSERT_NE(B, nullptr);

    // Beside the column: each button moves the browser.
    const auto EveryButtonMovesTheBrowser = [&](const char* AWhen) {
      for (int I = 0; I < 3; ++I) {
        SCOPED_TRACE(Calls[I]);
        ASSERT_TRUE(Buttons[I]->isVisible() && Buttons[I]->isEnabled()) << AWhen;
        Browser().Calls.clear();
        Click(Buttons[I]);
        EXPECT_EQ(Browser().Calls, QStringList{QLatin1String(Calls[I])}) << AWhen;
      }
    };
    EveryButtonMovesTheBrowser("beside the column");

    // 1024 wide: no column, and nothing of the buttons to click.
    Resize(1024, 740);
    ASSERT_TRUE(Column->isHidden()) << "a browser column at 1024";
    Shot(u"%1-1024"_s.arg(QLatin1String(P.Bar)));
    Browser().Calls.clear();
    for (int I = 0; I < 3; ++I) {
      SCOPED_TRACE(Calls[I]);
      QToolButton* B = Buttons[I];
      EXPECT_TRUE(!B->isVisible() || !B->isEnabled())
          << "\"" << B->defaultAction()->text().toStdString() << "\" is offered without a browser at "
          << Str(ScreenRect(B));
      // What a dealer's click there reaches.
      if (B->isVisible() && B->isEnabled()) {
        QPoint At;
        if (XTestInput::PointOn(B, At)) {
          TReleaseCounter Releases;
          ASSERT_TRUE(XTestInput::ClickAt(At));
          ServeEventsUntil([&] { return Releases.Count > 0; }, SettleMs);
          Settle();
        }
      }
    }
    EXPECT_TRUE(Browser().Calls.isEmpty()) << "clicks moved the browser nobody sees: "
                                           << Browser().Calls.join(u", "_s).toStdString();

    // Wide again: the column and its buttons are back.
    Resize(1600, 1000);
    ASSERT_TRUE(Column->isVisible());
    EveryButtonMovesTheBrowser("the window wide again");
  }
}
