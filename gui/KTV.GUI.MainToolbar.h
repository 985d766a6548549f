#pragma once

// TMainToolbar: the main window's commands. It makes the window's actions
// (children of the window, found by their names: "acShowProperties",
// "acSounds", …), the toolbar "ntMain" with the logo, the four
// notification switches and the help and about commands, and the menu bar.
// What the actions run is wired by the window; the Quit action closes it.
//
// The toolbar's items by index (SetToolbarIcon and SetToolbarTip count
// them): 0 logo, 1 settings, 2 system status, 3 space, 4 direct call,
// 5 sounds, 6 space, 7 app notification, 8 mail notification, 9 stretch,
// 10 help, 11 about.
//
// Main thread only. The switches' icons read the data module's flags
// (DMMain() must exist for UpdateSwitchIcons).

#include <QString>

class QMainWindow;
class QToolBar;
class TBitmapContainer;

class TMainToolbar final {
public:
  // AWindow takes the actions, the toolbar and the menu bar; APictures
  // (kept by the window) holds the toolbar's pictures: "settings",
  // "system", "help", "about", and "0" to "7" for the switches (even: on,
  // odd: off; mail 0/1, direct call 2/3, sounds 4/5, app 6/7).
  TMainToolbar(QMainWindow& AWindow, const TBitmapContainer& APictures);

  // In this order: the actions first, the menu bar last.
  void BuildActions();
  void BuildToolbar();
  void BuildMenuBar();
  // Each switch shows the icon of its state.
  void UpdateSwitchIcons();
  // Item AItem of the toolbar shows picture AIndex ("0" to "7"); an item
  // outside the toolbar changes nothing.
  void SetToolbarIcon(int AItem, int AIndex);
  void SetToolbarTip(int AItem, const QString& ATip);
  QToolBar* ToolBar() const { return FToolBar; }

private:
  template <class T>
  T* Named(const char* AName) const;

  QMainWindow& FWindow;
  const TBitmapContainer& FMainVnk;
  QToolBar* FToolBar = nullptr;
};
