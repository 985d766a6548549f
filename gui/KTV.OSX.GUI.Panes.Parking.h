#pragma once

// TParkingPane: the work of the parking tab (tParkingPlace) on the window's
// widgets: the row events of the eight parking lists, the actions of the
// pane's toolbar and menus (alParkingPlace, alPPBrowser) with their
// enabling, the row's delete button, the removal of the vehicles whose ads
// are gone, the refresh (at most once per RefreshIntervalMs), the search
// box and the browser column.
//
// "The current list" is the data module's ParkingActiveList; while it is
// unset, pdlParkingPKW counts as current.
//
// Owned by TMain. Main thread only.

#include "gui/KTV.App.PaneParts.h"
#include "components/ktvdatalist_fmx.h"

#include <QObject>
#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QWidget;
class TMain;

class TParkingPane final : public TVehicleListPane {
  Q_OBJECT

public:
  // The row's delete button acts this long after the press.
  static constexpr int RowButtonDelayMs = 200;
  // The list area is never narrower than this.
  static constexpr int MinListAreaWidth = 800;
  // The refresh runs at most once in this time.
  static constexpr qint64 RefreshIntervalMs = 30000;

  // True when a refresh at ANow may run after the one at ALast (0: never).
  static bool RefreshAllowed(qint64 ALast, qint64 ANow) { return ALast == 0 || ANow - ALast >= RefreshIntervalMs; }

  explicit TParkingPane(TMain& AMain);

  TKTVDataList* CurrentList() const;
  QMenu* popParkingPlace() const { return FPopParkingPlace; }
  QMenu* popParkingPlaceDistance() const { return FPopParkingPlaceDistance; }

  // ---- the lists' events (bound to all eight parking lists)
  void ParkingPlaceOnItemClick(const TRowSender& ASender);
  void ParkingOnDblClick(const TRowSender& ASender);
  // The pressed row is named by its list and listing id; RowButtonDelayMs
  // later it is removed (marked in the database, its cached picture gone)
  // when it is still in that list.
  void ParkingPlaceRemoveClick(const TRowSender& ASender);
  void ParkingPlaceOnShowMarketplaceClick(const TRowSender& ASender);
  void ParkingPlaceOnProviderClick(const TRowSender& ASender, int AProvider);
  void ParkingPlaceOnMapsClick(const TRowSender& ASender);
  void ParkingPlaceOnRouteClick(const TRowSender& ASender);
  void ParkingPlaceOnTrailClick(const TRowSender& ASender);
  // "Drucken" in a card's menu: the print view of that card's ad, as the
  // pane's print action shows the selected one's.
  void ParkingPlaceOnPrintClick(const TRowSender& ASender);
  // The vehicle whose click the page followed left AList and no row is
  // selected there now: the browser column shows nothing (when AList is the
  // current parking list of the shown tab).
  void ParkingOnClickedRowGone(TKTVDataList* AList);
  // Writes the count label from the current list: every row added to or
  // removed from a parking list (parked from any pane, deleted, cleared)
  // comes through here.
  void ParkingListChanged();

  // ---- the pane
  void ParkingPlaceOnResize(QWidget* AArea);
  void ParkingPlaceOnExpand();
  void sePPSearchChange(const QString& AText);

  // ---- actions
  void acParkingPlaceOpenHPExecute();
  void acParkingPlaceMakeCallExecute();
  void acParkingPlaceDeleteExecute();
  void acParkingPlaceDeleteAllExecute();
  void acParkingPlaceDeleteOldExecute();
  void acParkingPlaceRefreshExecute();
  void acParkingPlaceShowPositionExecute();
  void acParkingPlaceRouteExecute();
  void acParkingPlaceRailInfoExecute();
  void acParkingPlaceDATExecute();
  void acParkingPlaceSendConfirmationExecute();
  void acParkingPlacePrintExecute();
  void acParkingPlaceExtrasExecute();
  void acPPBrowserBackExecute();
  void acPPBrowserForwardExecute();
  void acPPBrowserRefreshExecute();

  // The refresh's check: the parked ads of the current list are re-checked
  // on their marketplaces (TParkingCheck); its progress shows in the label
  // "lblParkingCheck" beside the count, the ads proven gone get their mark
  // (the card greyed, as every ad gone from its marketplace), changed prices
  // their new value (shown red).
  void CheckParkedAds();
  // The check's label: "Prüfe geparkte Fahrzeuge 3/12 …" while it runs,
  // its outcome afterwards ("12 geprüft, 2 nicht mehr verfügbar").
  void ShowCheckProgress(int ADone, int ATotal);
  void ShowCheckFinished(int AGone, int ATotal);
  // Once no check runs, its outcome goes as soon as the checked list gains
  // or loses a row or another type's list is shown: "4 geprüft" never
  // stands beside a list of three.
  void ForgetCheckResult();

  // The enabling rules; when the refresh is disabled, a timer runs them
  // again at the end of the interval.
  void updateActions();

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void BuildActions();
  void BuildToolbar();
  void BuildMenus();
  void BindList(TKTVDataList* AList);
  void SelectAndRun(const TRowSender& ASender, void (TParkingPane::*AAction)());

  QMenu* FPopParkingPlace = nullptr;
  QMenu* FPopParkingPlaceDistance = nullptr;
  QTimer* FRefreshTimer = nullptr;
  QPointer<QLabel> FCountLabel;
  QPointer<QLabel> FCheckLabel;
  // The list the last check ran on, while its outcome is shown.
  QPointer<TKTVDataList> FCheckedList;
  // Its rows when the outcome was shown.
  int FCheckedRows = -1;
};
