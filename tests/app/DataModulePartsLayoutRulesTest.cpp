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
    Calls << S("show columns %1").arg(AWidth);
  }
  void HideBrowserColumns() override {
    ColumnsShown = false;
    Calls << S("hide columns");
  }
  void RepaintPanes() override { Calls << S("repaint"); }

  QStringList Calls;
  bool ColumnsShown = false;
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

// A list beside a browser column keeps the width of a card: the column
// gives way as the window narrows and takes its own width back (never more)
// as it grows again.
TEST(CardListWidth, TheBrowserColumnGivesWayToTheListAndTakesItsWidthBack) {
  struct TStep {
    int Window;
    const char* Columns;  // what the layout is told about the columns; "" nothing
    int Width;            // the columns' width afterwards; -1 hidden
  } Steps[] = {
      {1600, "show columns 600", 600},
      {1500, "show columns 500", 500},  // 1307 beside the full menu
      {1300, "show columns 300", 300},  // 1107 beside the full menu
      {1299, "show columns 456", 456},  // the narrow pane leaves 1263
      {1100, "show columns 257", 257},
      {1050, "show columns 207", 207},
      {1300, "show columns 300", 300},
      {1600, "show columns 600", 600},  // back to its own width
      {1900, "", 600},                  // and not wider
      {1049, "hide columns", -1},
      {1300, "show columns 300", 300},  // appears anew with the new width
      {1700, "", 300},
  };
  TRulesRig Rig;
  TRecordingLayout Layout;
  Rig.Rules->SetMainLayout(&Layout);
  for (const TStep& St : Steps) {
    SCOPED_TRACE(St.Window);
    Layout.Calls.clear();
    Rig.Window = St.Window;
    // The panes beside the menu's place that the re-layout's menu mode gives.
    Layout.Panes = St.Window - (St.Window < TMainLayoutRules::BigMenuMinWindow ? 36 : 193);
    Rig.Rules->UMAFTER_RESIZE();
    EXPECT_EQ(Layout.Calls.filter(u"columns").join(u','), QString::fromLatin1(St.Columns));
    EXPECT_EQ(Layout.ColumnsShown, St.Width >= 0);
    if (St.Width >= 0) {
      EXPECT_GE(Layout.Panes - St.Width, TMainLayoutRules::CardListMinWidth);
    }
  }
  // Panes narrower than a card leave the column nothing.
  EXPECT_EQ(Rig.Rules->BrowserColumnWidthFor(700), 0);
}

}  // namespace
