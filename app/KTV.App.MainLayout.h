#pragma once

// IMainLayout: the main window's layout as the data module's re-layout
// (TDMMain::UMAFTER_RESIZE) and menu modes (SetBigMenu, SetSmallMenu) drive
// it. The data module decides what changes from the window's and the
// screen's width (IShell::WindowWidth, ScreenWidth); the window moves its
// widgets. The main window registers itself with TDMMain::SetMainLayout
// while it exists; without one the data module only keeps its menu mode.
//
// Main thread only.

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
  // The five browser columns: the vehicles column is shown; shows all five
  // AWidth wide with their activity indicators and button groups; hides
  // all five (width 12) and the button groups.
  virtual bool BrowserColumnsShown() = 0;
  virtual void ShowBrowserColumns(int AWidth) = 0;
  virtual void HideBrowserColumns() = 0;
  // The pane stack painted again.
  virtual void RepaintPanes() = 0;
};
