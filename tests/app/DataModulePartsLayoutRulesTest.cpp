// The main window's layout rules on their own, without the data module and
// without a window: the menu mode switches at the width rule (below 1300
// the narrow pane), the own browser needs a wide screen and a wide window,
// and the re-layout tells a registered layout what to do.

#include "app/KTV.App.MainLayout.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using S = QString;

// Records what the rules tell the window, one line per call.
class TRecordingLayout final : public IMainLayout {
public:
  void SetSideMenuMode(bool APanel) override { Calls << (APanel ? S("panel") : S("pane")); }
  void SetMenuListMargins(int ALeft) override { Calls << S("margins %1").arg(ALeft); }
  void CenterSheet() override { Calls << S("center sheet"); }
  void CenterNotification() override { Calls << S("center notification"); }
  void PlaceNativeTables() override { Calls << S("tables"); }
  int PanesWidth() override { return Panes; }
  bool BrowserColumnsShown() override { return ColumnsShown; }
  void ShowBrowserColumns(int AWidth) override {
    ColumnsShown = true;
    Width = AWidth;
    Calls << S("show columns %1").arg(AWidth);
  }
  void HideBrowserColumns() override {
    ColumnsShown = false;
    Width = -1;
    Calls << S("hide columns");
  }
  void RepaintPanes() override { Calls << S("repaint"); }

  QStringList Calls;
  bool ColumnsShown = false;
  // The columns' width as last shown; -1 hidden.
  int Width = -1;
  // Wide enough for any column unless a test says otherwise.
  int Panes = 100000;
};

struct TRulesRig {
  TRulesRig() {
    TMainLayoutRulesDeps Deps;
    Deps.ScreenWidth = [this] { return Screen; };
    Deps.WindowWidth = [this] { return Window; };
    Deps.UpdateBadges = [this] { ++Badges; };
    Rules = std::make_unique<TMainLayoutRules>(std::move(Deps));
  }
  int Screen = 1920;
  int Window = 1600;
  int Badges = 0;
  std::unique_ptr<TMainLayoutRules> Rules;
};

TEST(DataModuleParts, TheMenuModeSwitchesAtTheWidthRuleAndOnlyWhenItChanges) {
  struct TStep {
    int Window;
    TKTVMenuType Mode;
    const char* Told;  // what the layout was told about the menu; "" nothing
  } Steps[] = {
      {1600, KTVBigMenu, ""},
      {1299, KTVSmallMenu, "pane,margins 0"},
      {1000, KTVSmallMenu, ""},
      {1300, KTVBigMenu, "panel,margins 0"},
      {1301, KTVBigMenu, ""},
      {1299, KTVSmallMenu, "pane,margins 0"},
  };
  TRulesRig Rig;
  TRecordingLayout Layout;
  Rig.Rules->SetMainLayout(&Layout);
  EXPECT_EQ(Rig.Rules->MenuMode(), KTVBigMenu);
  int Switches = 0;
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.Window);
    Layout.Calls.clear();
    Rig.Window = S.Window;
    Rig.Rules->UMAFTER_RESIZE();
    EXPECT_EQ(Rig.Rules->MenuMode(), S.Mode);
    EXPECT_EQ(Rig.Rules->LastRelayoutWidth(), S.Window);
    QStringList Menu;
    for (const QString& Call : Layout.Calls)
      if (Call == u"pane" || Call == u"panel" || Call.startsWith(u"margins")) Menu << Call;
    EXPECT_EQ(Menu.join(u','), QString::fromLatin1(S.Told));
    if (*S.Told) ++Switches;
    // The badges follow every switch, and only a switch.
    EXPECT_EQ(Rig.Badges, Switches);
  }
  EXPECT_EQ(Rig.Rules->Relayouts(), int(std::size(Steps)));
  // Without a layout the mode is kept all the same.
  Rig.Rules->SetMainLayout(nullptr);
  Rig.Window = 1400;
  Rig.Rules->UMAFTER_RESIZE();
  EXPECT_EQ(Rig.Rules->MenuMode(), KTVBigMenu);
}

TEST(DataModuleParts, TheOwnBrowserNeedsAWideScreenAndAWideWindowAndItsColumnsFollow) {
  struct TCase {
    int Screen, Window;
    bool Own;
    const char* Columns;  // what the re-layout does with the browser columns
  } Cases[] = {
      {1199, 2000, false, "hide columns"},
      {1200, 1049, false, "hide columns"},
      {1200, 1050, true, "show columns 50"},
      {2560, 1400, true, "show columns 400"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Screen << " x " << C.Window);
    TRulesRig Rig;
    TRecordingLayout Layout;
    Rig.Screen = C.Screen;
    Rig.Window = C.Window;
    Rig.Rules->OwnBrowserFromScreen();
    EXPECT_EQ(Rig.Rules->OwnBrowserStored(), C.Screen >= 1200) << "at creation the screen alone";
    EXPECT_EQ(Rig.Rules->OwnBrowser(), C.Own);
    EXPECT_EQ(Rig.Rules->OwnBrowserStored(), C.Own);
    Rig.Rules->SetMainLayout(&Layout);
    Rig.Rules->UMAFTER_RESIZE();
    EXPECT_TRUE(Layout.Calls.contains(QString::fromLatin1(C.Columns))) << Layout.Calls.join(u',').toStdString();
    EXPECT_EQ(Layout.Calls.back(), S("repaint"));
    // Shown columns keep their width at the next re-layout.
    Layout.Calls.clear();
    Rig.Rules->UMAFTER_RESIZE();
    EXPECT_EQ(Layout.Calls.filter(u"show columns").size(), 0);
  }
}

// A list beside a browser column keeps the width of a card; apart from
// that the column has, after every resize, the width a start at that size
// gives it (window width - 1000), whatever width the window had before.
TEST(CardListWidth, TheBrowserColumnHasTheWidthOfAStartAtEachSizeAndGivesWayToTheList) {
  struct TStep {
    int Window;
    int Panes;            // 0: the panes the menu mode leaves
    const char* Columns;  // what the layout is told about the columns; "" nothing
    int Width;            // the columns' width afterwards; -1 hidden
  } Steps[] = {
      {1600, 0, "show columns 600", 600},
      {1500, 0, "show columns 500", 500},
      {1300, 0, "show columns 300", 300},
      {1299, 0, "show columns 299", 299},  // the narrow pane leaves 1263, more than that takes
      {1100, 0, "show columns 100", 100},
      {1050, 0, "show columns 50", 50},
      {1300, 0, "show columns 300", 300},  // wider again: a start at 1300
      {1600, 0, "show columns 600", 600},
      {1900, 0, "show columns 900", 900},  // wider than it ever was
      {1900, 0, "", 900},                  // the same size: nothing to do
      {1049, 0, "hide columns", -1},
      {1060, 0, "show columns 60", 60},
      {1700, 0, "show columns 700", 700},  // not the narrow width it appeared with
      {1600, 1200, "show columns 393", 393},  // the panes narrower: the list keeps a card's width
      {1600, 700, "show columns 0", 0},       // narrower than a card: the column gives way whole
      {1600, 0, "show columns 600", 600},
  };
  TRulesRig Rig;
  TRecordingLayout Layout;
  Rig.Rules->SetMainLayout(&Layout);
  for (const TStep& St : Steps) {
    SCOPED_TRACE(testing::Message() << St.Window << " / " << St.Panes);
    Layout.Calls.clear();
    Rig.Window = St.Window;
    // The panes beside the menu's place that the re-layout's menu mode gives.
    Layout.Panes = St.Panes ? St.Panes : St.Window - (St.Window < TMainLayoutRules::BigMenuMinWindow ? 36 : 193);
    Rig.Rules->UMAFTER_RESIZE();
    EXPECT_EQ(Layout.Calls.filter(u"columns").join(u','), QString::fromLatin1(St.Columns));
    EXPECT_EQ(Layout.ColumnsShown, St.Width >= 0);
    if (St.Width > 0) {
      EXPECT_GE(Layout.Panes - St.Width, TMainLayoutRules::CardListMinWidth);
    }
  }
  // Panes narrower than a card leave the column nothing.
  EXPECT_EQ(Rig.Rules->BrowserColumnWidthFor(700), 0);
}

// The width the dealer drags the columns to: at least the least width, at
// most what fits when he drags; kept through every resize within what fits
// then, and back when it fits again; 0 gives the width back to the window.
TEST(CardListWidth, TheDealersWidthIsKeptWithinWhatFits) {
  TRulesRig Rig;
  TRecordingLayout Layout;
  Rig.Rules->SetMainLayout(&Layout);
  const auto Relayout = [&](int AWindow) {
    Rig.Window = AWindow;
    Layout.Panes = AWindow - (AWindow < TMainLayoutRules::BigMenuMinWindow ? 36 : 193);
    Layout.Calls.clear();
    Rig.Rules->UMAFTER_RESIZE();
  };
  // Hidden columns take a width all the same; nothing is shown.
  Relayout(900);
  EXPECT_EQ(Rig.Rules->SetDealerColumnsWidth(480), 0);
  EXPECT_EQ(Rig.Rules->DealerColumnsWidth(), 480);
  EXPECT_FALSE(Layout.ColumnsShown);
  Relayout(1600);
  EXPECT_EQ(Layout.Calls.filter(u"columns").join(u','), QStringLiteral("show columns 480"));
  const struct {
    int Dragged;  // what the drag asks for
    int Kept;     // the dealer's width kept
    int Shown;
  } Drags[] = {
      {450, 450, 450},
      {120, TMainLayoutRules::DealerColumnsMinWidth, TMainLayoutRules::DealerColumnsMinWidth},
      {2000, 600, 600},  // what fits beside a card's width of list at 1600
      {520, 520, 520},
  };
  for (const auto& D : Drags) {
    SCOPED_TRACE(D.Dragged);
    Layout.Calls.clear();
    EXPECT_EQ(Rig.Rules->SetDealerColumnsWidth(D.Dragged), D.Shown);
    EXPECT_EQ(Rig.Rules->DealerColumnsWidth(), D.Kept);
    EXPECT_EQ(Layout.Calls, QStringList{QStringLiteral("show columns %1").arg(D.Shown)});
  }
  const struct {
    int Window;
    int Shown;  // -1 hidden
  } Sizes[] = {{1400, 400}, {1000, -1}, {1100, 257}, {1300, 300}, {1800, 520}, {1600, 520}};
  for (const auto& S : Sizes) {
    SCOPED_TRACE(S.Window);
    Relayout(S.Window);
    EXPECT_EQ(Layout.Width, S.Shown);
    EXPECT_EQ(Layout.ColumnsShown, S.Shown >= 0);
  }
  // Given back: the window's width decides again.
  Layout.Calls.clear();
  EXPECT_EQ(Rig.Rules->SetDealerColumnsWidth(0), 600);
  EXPECT_EQ(Rig.Rules->DealerColumnsWidth(), 0);
  Relayout(1450);
  EXPECT_EQ(Layout.Calls.filter(u"columns").join(u','), QStringLiteral("show columns 450"));
}

}  // namespace
