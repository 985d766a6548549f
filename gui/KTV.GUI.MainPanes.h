#pragma once

// TMainPanes: the main window's frame below the toolbar and the eight
// panes in it. The layers: "lRoot" (the central widget) holds the base
// layout "lBase" (disabled until sign-in) and the sign-in area "lLogin"
// over it; the base holds "pMain", the row of side menu and the page stack
// "tcMain". The pages in tab order (TMainTab): overview, vehicles,
// auctions, parking place, search filters, parallel search, price ranking,
// top offers; each list pane has its group layout for the list controls
// ("pgrpCars", …), the vehicles and parking panes their toolbars (search
// box, view buttons, count, Extras), the panes with a browser their hidden
// browser column. The price-ranking and top-offers tables lie beside the
// menu over the panes (hidden until their tab shows). Then the Extras
// popups, whose labels run the window's actions, and the status bar.
//
// It only builds: the window wires what the widgets do and keeps the
// lists, the stands and the layout rules.
//
// Main thread only.

#include "app/KTV.App.Shell.h"

#include <array>

class QLabel;
class QLineEdit;
class QFrame;
class QMainWindow;
class QObject;
class QStackedWidget;
class QToolButton;
class QWidget;

class TMainPanes final {
public:
  // AWindow takes the frame, the popups and the status bar; its actions
  // (the Extras labels' commands) exist already.
  explicit TMainPanes(QMainWindow& AWindow);

  // In this order: the layers and the main panel; then (after the side menu
  // has been built into the main panel) the page stack beside the menu's
  // slot; the Extras popups; the panes; the status bar.
  void BuildFrame();
  void BuildPageStack(QWidget* AMenuSlot);
  void BuildExtrasPopups();
  void BuildPanes();
  void BuildStatusBar();

  QWidget* Root() const { return FRoot; }
  QWidget* Base() const { return FBase; }
  QWidget* Login() const { return FLogin; }
  QWidget* MainPanel() const { return FMainPanel; }
  QStackedWidget* Tabs() const { return FTabs; }
  QWidget* Pane(TMainTab ATab) const { return FPanes[ATab]; }
  QLineEdit* VehiclesSearch() const { return FVehiclesSearch; }
  QToolButton* VehiclesKTV() const { return FVehiclesKTV; }
  QToolButton* VehiclesTable() const { return FVehiclesTable; }
  QLabel* CarsCount() const { return FCarsCount; }
  QLineEdit* ParkingSearch() const { return FParkingSearch; }
  QToolButton* ParkingKTV() const { return FParkingKTV; }
  QToolButton* ParkingTable() const { return FParkingTable; }
  QLabel* ParkingCount() const { return FParkingCount; }
  QWidget* PriceRankingTable() const { return FPriceRankingTable; }
  QWidget* TopOffersTable() const { return FTopOffersTable; }
  QLabel* StatusCount() const { return FStatusCount; }
  QLabel* StatusFiltered() const { return FStatusFiltered; }
  QLabel* Connection() const { return FConnection; }

private:
  QWidget* AddPane(TMainTab ATab, const char* AName);
  QWidget* BrowserColumn(QWidget* APane, const char* AColumn, const char* AIndicator, const char* AButtons);
  QToolButton* ExtrasButton(QWidget* AParent, const char* AName, QFrame* APopup);
  template <class T>
  T* Named(const char* AName) const;

  QMainWindow& FWindow;
  QWidget* FRoot = nullptr;
  QWidget* FBase = nullptr;
  QWidget* FLogin = nullptr;
  QWidget* FMainPanel = nullptr;
  QStackedWidget* FTabs = nullptr;
  std::array<QWidget*, 8> FPanes{};
  QLineEdit* FVehiclesSearch = nullptr;
  QToolButton* FVehiclesKTV = nullptr;
  QToolButton* FVehiclesTable = nullptr;
  QLabel* FCarsCount = nullptr;
  QLineEdit* FParkingSearch = nullptr;
  QToolButton* FParkingKTV = nullptr;
  QToolButton* FParkingTable = nullptr;
  QLabel* FParkingCount = nullptr;
  QWidget* FPriceRankingTable = nullptr;
  QWidget* FTopOffersTable = nullptr;
  QLabel* FStatusCount = nullptr;
  QLabel* FStatusFiltered = nullptr;
  QLabel* FConnection = nullptr;
};
