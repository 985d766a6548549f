#pragma once

// TBrowserPlacement: moves the main window's one browser between the panes
// that show it (PlaceBrowser) and drives the activity indicator of the pane
// it is in.
//
// Panes, by number: 0 pBrowserStart (overview), 1 pCarsRight (vehicles),
// 2 pParkingRight (parking place), 3 pParallelSearchRight (parallel
// search), 4 pPRVehiclesRight (price ranking), 5 pTPVehiclesRight (top
// offers). The main window registers the six containers once.
//
// A placement shows the blank page, turns the browser's cache off, moves the
// browser (the same widget, never a new one) into the container, where it
// fills the area of the container's layout (the list panes' columns keep a
// strip at their left edge for the dealer's handle), and connects its loads to the activity indicators:
// in panes 1 to 5 a load that starts makes the indicator of the tab shown
// (IShell::CurrentTab, BrowserActivityIndicator) visible and running, one
// that finishes hides and stops it; tabs without an indicator get nothing.
// In pane 0 the loads are not connected. Another pane number, or a pane with
// no container, changes nothing.
//
// Main thread only.

#include "app/KTV.App.Browser.h"
#include "app/KTV.App.Shell.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class TBrowserPlacement final : public QObject {
public:
  static constexpr int PaneCount = 6;
  // The container names of the panes ("pBrowserStart", … "pTPVehiclesRight");
  // empty outside 0 to 5.
  static QString PaneName(int APane);

  // ABrowser must be a widget (the web view or the placeholder); it is not
  // owned. AIsDark tells the blank page's appearance; default: the data
  // module's IsDarkMode (light without a data module).
  TBrowserPlacement(IShell& AShell, IBrowserView& ABrowser, std::function<bool()> AIsDark = {},
                    QObject* AParent = nullptr);
  ~TBrowserPlacement() override;

  // Registers the container of pane APane (0 to 5); a container that gets
  // no layout of its own receives one without margins.
  void SetPane(int APane, QWidget* AContainer);
  QWidget* Pane(int APane) const;

  void PlaceBrowser(int APane);
  // The pane the browser was placed in last; -1 before the first placement.
  int CurrentPane() const { return FCurrentPane; }

private:
  void OnLoadStarted();
  void OnLoadFinished();
  void StopIndicator();
  void Disconnect();

  IShell& FShell;
  IBrowserView& FBrowser;
  QPointer<QWidget> FWidget;
  std::function<bool()> FIsDark;
  std::array<QPointer<QWidget>, PaneCount> FPanes;
  int FCurrentPane = -1;
  QMetaObject::Connection FStarted, FFinished;
  // The tab whose indicator runs, or -1.
  int FRunningTab = -1;
};
