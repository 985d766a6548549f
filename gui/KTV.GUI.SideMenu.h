#pragma once

// TSideMenu: the main window's side menu (mvMain) with its two modes.
//
//  - Panel: 193 pixels wide beside the panes, always shown.
//  - Navigation pane: collapsed to its 36 pixels of icons beside the panes;
//    shown, it widens to 193 over the panes and narrows again when hidden.
//
// The menu lies over its parent (the row of menu and panes) at the left
// edge and over the whole height; the place it takes in the row is the
// slot widget, as wide as the collapsed pane or the panel, so that widening
// the shown pane covers the panes instead of pushing them. Its width
// changes through a short animation; StartShowing and StartHiding come
// when a change starts, Hidden when the menu is narrow again. Widening and
// narrowing never resize the window.
//
// Main thread only.

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

class TSideMenu final : public QWidget {
  Q_OBJECT

public:
  enum TMode { Panel, NavigationPane };
  static constexpr int DefaultWidth = 193;
  static constexpr int DefaultCollapsedWidth = 36;
  // The length of the width animation.
  static constexpr int AnimationMs = 150;

  // AParent: the widget the menu lies over; ASlot: its place in the row
  // (both not owned; ASlot is a child of AParent in its layout).
  TSideMenu(QWidget* AParent, QWidget* ASlot);

  TMode Mode() const { return FMode; }
  // Sets the mode and the widths; the menu is not shown afterwards (the
  // panel is always as wide as Width).
  void SetMode(TMode AMode, int AWidth = DefaultWidth, int ACollapsedWidth = DefaultCollapsedWidth);
  int MenuWidth() const { return FWidth; }
  int CollapsedWidth() const { return FCollapsedWidth; }
  // The width the menu takes now (animations included).
  int CurrentWidth() const { return width(); }

  // Shown: the navigation pane is (or widens to be) 193 wide; in panel mode
  // the flag alone changes.
  bool IsShown() const { return FShown; }
  void ShowMenu();
  void HideMenu();
  bool Animating() const;

signals:
  void StartShowing();
  void StartHiding();
  void Hidden();

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  // The window's fill: the shown pane covers the panes below it.
  void paintEvent(QPaintEvent* AEvent) override;

private:
  void Place(int AWidth);
  void AnimateTo(int AWidth, bool AHiding);

  QPointer<QWidget> FSlot;
  TMode FMode = Panel;
  int FWidth = DefaultWidth;
  int FCollapsedWidth = DefaultCollapsedWidth;
  bool FShown = false;
  QVariantAnimation* FAnimation = nullptr;
};
