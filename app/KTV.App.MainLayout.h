#pragma once

// IMainLayout: the main window's layout as the layout rules
// (TMainLayoutRules::UMAFTER_RESIZE) and menu modes (SetBigMenu,
// SetSmallMenu) drive it. The rules decide what changes from the window's
// and the screen's width; the window moves its widgets. The main window
// registers itself with TMainLayoutRules::SetMainLayout while it exists;
// without one the rules only keep their menu mode.
//
// Main thread only.

#include <functional>

class IMainLayout {
public:
  virtual ~IMainLayout() = default;

  // The side menu as a panel of 193 beside the panes (APanel), or as the
  // navigation pane: collapsed to its 36 pixels of icons, 193 wide over the
  // panes while it is shown.
  virtual void SetSideMenuMode(bool APanel) = 0;
  // The left margin of the lists of the vehicles, auction, parking and
  // parallel-search groups (their inner bounds updated).
  virtual void SetMenuListMargins(int ALeft) = 0;
  // The form the default stand shows, and the notification stand's frame,
  // laid out again for the base layout's size (nothing when none shows).
  virtual void CenterSheet() = 0;
  virtual void CenterNotification() = 0;
  // The two native tables at the side menu's right edge, over their data
  // areas.
  virtual void PlaceNativeTables() = 0;
  // The width the panes have beside the side menu's place: what a list
  // pane's list and its browser column share.
  virtual int PanesWidth() = 0;
  // The five browser columns: the vehicles column is shown; shows all five
  // AWidth wide (or gives the shown ones that width) with their activity
  // indicators and button groups; hides all five (width 12) and the button
  // groups.
  virtual bool BrowserColumnsShown() = 0;
  virtual void ShowBrowserColumns(int AWidth) = 0;
  virtual void HideBrowserColumns() = 0;
  // The pane stack painted again.
  virtual void RepaintPanes() = 0;
};

// Menu mode of the main window: the full panel or the narrow icon pane.
using TKTVMenuType = int;
inline constexpr TKTVMenuType KTVBigMenu = 0;
inline constexpr TKTVMenuType KTVSmallMenu = 1;

// What the layout rules read of the window besides its layout, and the one
// thing they tell it: the badges follow the menu mode. All three are needed.
struct TMainLayoutRulesDeps {
  std::function<int()> ScreenWidth;
  std::function<int()> WindowWidth;
  std::function<void()> UpdateBadges;
};

// TMainLayoutRules: the rules of the main window's layout, decided from the
// screen's and the window's width, without a widget: the menu mode for the
// window's width, whether the window holds its own browser, and the
// re-layout after a resize. The data module owns the one instance
// (TDMMain::LayoutRules()). Main thread only.
class TMainLayoutRules final {
public:
  // Below this window width the side menu becomes the narrow pane.
  static constexpr int BigMenuMinWindow = 1300;
  // The browser columns get what the window has beyond this width.
  static constexpr int BrowserColumnsOffset = 1000;
  // The dealer does not drag the columns narrower than this: the detail
  // page's card still shows whole.
  static constexpr int DealerColumnsMinWidth = 300;
  // A list beside a browser column keeps at least this width: the width
  // of a card (the list's width in the window's design size, 1000 less the
  // full menu's 193), at which a card shows its data, its marketplace logo
  // and its buttons.
  static constexpr int CardListMinWidth = 807;
  // The main window gets its own browser from these widths on.
  static constexpr int OwnBrowserMinScreen = 1200;
  static constexpr int OwnBrowserMinWindow = 1050;

  explicit TMainLayoutRules(TMainLayoutRulesDeps ADeps);
  TMainLayoutRules(const TMainLayoutRules&) = delete;
  TMainLayoutRules& operator=(const TMainLayoutRules&) = delete;

  // The main window's layout (it registers itself; null detaches).
  void SetMainLayout(IMainLayout* ALayout) { FMainLayout = ALayout; }
  IMainLayout* MainLayout() const { return FMainLayout; }

  // The re-layout after the window's size changed (the window calls it 200
  // ms after the first of a burst of resizes): the menu mode for the
  // window's width at this moment (below 1300 the narrow pane), the shown
  // sheet and notification frame centred again, the native tables placed,
  // the browser columns shown or hidden, the panes repainted.
  //
  // While the own browser holds, the columns show with the width they would
  // have had if the window had started at its present size: window width -
  // 1000, or the dealer's own width once he has dragged one; whatever size
  // the window had before does not count. Only the lists come first: where
  // the panes leave a list less than CardListMinWidth beside its column,
  // the column gives way (down to nothing).
  void UMAFTER_RESIZE();
  // The columns' width for panes APanesWidth wide at the present window
  // width, and the width they would take where nothing makes them give way
  // (the dealer's, else window width - 1000 of the last re-layout).
  int BrowserColumnWidthFor(int APanesWidth) const;
  int BrowserColumnsWidth() const;
  // The width the dealer dragged the columns to (0: none, the window's
  // width decides). Setting it (at least DealerColumnsMinWidth) lays shown
  // columns out again at once, within what fits; 0 gives the decision
  // back to the window's width. The width shown afterwards is returned
  // (0 while the columns are hidden).
  int DealerColumnsWidth() const { return FDealerColumnsWidth; }
  int SetDealerColumnsWidth(int AWidth);
  // The side menu as the full panel, respectively the narrow navigation
  // pane; nothing when it is in that mode already. Both clear the lists'
  // left margins and redraw the badges (the narrow pane has no type badges).
  void SetBigMenu();
  void SetSmallMenu();
  TKTVMenuType MenuMode() const { return FMenuMode; }
  // Set by the window's layout when it switches the side menu's mode.
  void SetMenuMode(TKTVMenuType AValue) { FMenuMode = AValue; }
  // Passed on to the layout (nothing without one).
  void CenterSheet();
  void CenterNotification();

  // False on a screen narrower than 1200; otherwise a window at least 1050
  // wide. Computed at every read and kept for OwnBrowserStored.
  bool OwnBrowser();
  bool OwnBrowserStored() const { return FOwnBrowser; }
  // The stored answer from the screen's width alone (the data module's
  // creation, before the window has a size).
  void OwnBrowserFromScreen();

  // How many re-layouts ran and the window width the last one read
  // (diagnostics and tests).
  int Relayouts() const { return FRelayouts; }
  int LastRelayoutWidth() const { return FLastRelayoutWidth; }

private:
  // The side menu in AMode (nothing when it is in it): its widths and kind,
  // the stored mode, the lists' margins, the badges (which follow the mode).
  void ChangeMenuMode(TKTVMenuType AMode);

  TMainLayoutRulesDeps FDeps;
  IMainLayout* FMainLayout = nullptr;
  TKTVMenuType FMenuMode = KTVBigMenu;
  bool FOwnBrowser = false;
  // The columns for the present size: hidden, or shown with the width
  // their rule gives.
  void LayOutColumns();

  // The dealer's width of the columns (0: none) and the width they were
  // last shown with (0 while hidden).
  int FDealerColumnsWidth = 0;
  int FColumnsShownWidth = 0;
  int FRelayouts = 0;
  int FLastRelayoutWidth = 0;
};
