#pragma once

// TVehiclesPane: the work of the vehicles tab (tiVehicles) on the window's
// widgets: the row events of the eight vehicle lists, the actions of the
// pane's toolbar and menus (alVehicles, alCarsBrowser) with their enabling,
// the row buttons, the search box, the count label and the browser column
// (what a click shows there: KTV.App.BrowserClick).
//
// "The current list" is the data module's CarsActiveList; while it is
// unset, pDataList counts as current. The handlers the price-ranking and
// top-offers panes share (position, route, rail, confirmation, valuation,
// print, extras) act on this pane's current list whoever calls them.
//
// Owned by TMain. Main thread only.

#include "gui/KTV.App.PaneParts.h"
#include "components/ktvdatalist_fmx.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;
class TMain;
class TKTVDataEntry;

class TVehiclesPane final : public TVehicleListPane {
  Q_OBJECT

public:
  // The row buttons act this long after the press.
  static constexpr int RowButtonDelayMs = 200;
  // The list area is never narrower than this.
  static constexpr int MinListAreaWidth = 800;

  explicit TVehiclesPane(TMain& AMain);

  TKTVDataList* CurrentList() const;
  QMenu* popVehicles() const { return FPopVehicles; }
  QMenu* popCarsDistance() const { return FPopCarsDistance; }

  // ---- the lists' events (bound to all eight lists)
  void VehiclesOnItemClick(const TRowSender& ASender);
  void VehiclesOnDblClick(const TRowSender& ASender);
  void VehiclesOnRemoveClick(const TRowSender& ASender);
  void VehiclesOnParkClick(const TRowSender& ASender);
  void VehiclesOnShowMarketplace(const TRowSender& ASender);
  void VehiclesOnProviderClick(const TRowSender& ASender, int AProvider);
  void VehiclesOnMapsClick(const TRowSender& ASender);
  void VehiclesOnRouteClick(const TRowSender& ASender);
  void VehiclesOnTrailClick(const TRowSender& ASender);
  // "Drucken" in a card's menu: the print view of that card's ad, as the
  // pane's print action shows the selected one's.
  void VehiclesOnPrintClick(const TRowSender& ASender);
  // The ad whose click the page followed left AList (parked, deleted) and
  // no row is selected there now: the browser column shows nothing instead
  // of an ad that is no longer listed (when AList is the current list of
  // the shown tab).
  void VehiclesOnClickedRowGone(TKTVDataList* AList);
  // The count label, when AList is the current list.
  void CarsListChange(TKTVDataList* AList);
  // Binds AList's row events (click, double click, the row buttons, the
  // telephone, marketplace and provider, map, route, rail, the card menu's
  // print, picture and list changes) to the handlers above; the one-card
  // lists of the ranked panes share them.
  void BindRowEvents(TKTVDataList* AList);

  // ---- the pane
  // Keeps pgrpCars at least MinListAreaWidth wide, whichever area was resized.
  void VehiclesOnResize(QWidget* AArea);
  void VehiclesOnExpand();
  void seVehiclesSearchChange(const QString& AText);

  // ---- actions
  void acVehiclesOpenHPExecute();
  void acVehiclesMakeCallExecute();
  void acVehiclesParkExecute();
  void acVehiclesDeleteExecute();
  void acVehiclesParkAllExecute();
  void acVehiclesDeleteAllExecute();
  void acVehiclesShowPositionExecute();
  void acVehiclesRouteExecute();
  void acVehiclesRailInfoExecute();
  void acVehiclesSendConfirmationExecute();
  void acVehiclesDATExecute();
  void acVehiclesPrintExecute();
  void acVehiclesExtrasExecute();
  void acCarsBrowserBackExecute();
  void acCarsBrowserForwardExecute();
  void acCarsBrowserRefreshExecute();

  // The enabling rules, after every selection, list, current-list and
  // browser-history change.
  void updateActions();

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void BuildActions();
  void BuildToolbar();
  void BuildMenus();
  void BindList(TKTVDataList* AList);
  // The parking list of AList's type.
  TKTVDataListModel* ParkingListOf(const TKTVDataList* AList) const;
  // Selects ASender's row in the current list, then runs AAction.
  void SelectAndRun(const TRowSender& ASender, void (TVehiclesPane::*AAction)());

  QMenu* FPopVehicles = nullptr;
  QMenu* FPopCarsDistance = nullptr;
};
