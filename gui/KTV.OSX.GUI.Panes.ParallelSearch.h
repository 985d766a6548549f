#pragma once

// TParallelSearchPane: the work of the parallel-search tab (tParallelSearch)
// on the window's widgets. The dealer starts a one-shot search for cars
// across all marketplaces in the parallel-search form (shown as a sheet,
// TMain::ShowParallelSearchSheet); the form hands its hits to the data
// module (TDMMain::ShowAssetSearch), which fills pdlParallSearchData. Here
// the dealer works on them like on matched vehicles: the row events, the
// toolbar (tbParallelSearch) with its actions (alParallSearch, alPSBrowser)
// and their enabling, the extras popup, the search box, the count label and
// the browser column (what a click shows there: the "parallel search" row
// of KTV.App.BrowserClick).
//
// "The list holds hits" means that it shows at least one row: ClearHits
// takes the shown hits out of view (they stay in the list until the next
// result clears it) and the list counts as empty from then on.
//
// A parked hit stays among the hits, and the parking limit does not apply
// to it.
//
// Owned by TMain. Main thread only.

#include "gui/KTV.App.PaneParts.h"

class QAction;
class QFrame;
class QLabel;
class QWidget;
class TDataEntry;
class TKFZSearchEntry;
class TKTVDataEntry;
class TKTVDataList;
class TKTVExpander;
class TMain;
struct TRowSender;

class TParallelSearchPane final : public TVehicleListPane {
  Q_OBJECT

public:
  // The park button parks its hit this long after the press.
  static constexpr int ParkButtonDelayMs = 50;

  explicit TParallelSearchPane(TMain& AMain);

  // pdlParallSearchData.
  TKTVDataList* List() const;
  // The list shows at least one hit (ClearHits hides those it has).
  bool HoldsHits() const;
  // The shown hits out of view (TKTVDataList::ClearItems) and no selection:
  // the hidden rows stay in the list until the next result replaces them.
  void ClearHits();

  // ---- the data module's hand-over (IShell::ShowParallelSearchCount)
  // The list area enabled and the count label AText.
  void ShowHitsCount(const QString& AText);

  // ---- the menu and the search-masks pane
  // The tab shown and its menu group opened; the hits shown again when
  // there are any, else the form opened without a search.
  void exParallelSearchClick(TKTVExpander* ASender);
  // A saved car search run in the parallel search: after the question
  // "Aktuelle Suche verwerfen?" (only while the list holds hits; No stops),
  // the tab shown, the hits cleared, the search kept as
  // TDMMain::LastParallelSearch and the form opened loaded with it.
  void SearchInAssetSearch(const TKFZSearchEntry& ASearch);
  static QString DiscardSearchText();
  static QString DiscardHitsText();

  // ---- the list's events
  void PSOnItemClick(const TRowSender& ASender);
  void PSOnTelephoneClick(const TRowSender& ASender);
  // Parks the pressed hit ParkButtonDelayMs later, if it is still listed.
  void PSOnParkClick(const TRowSender& ASender);
  // Select the button's row, then run the position, route or rail action.
  void PSOnMapsClick(const TRowSender& ASender);
  void PSOnRouteClick(const TRowSender& ASender);
  void PSOnTrailClick(const TRowSender& ASender);
  void PSSearchOnChange(const QString& AText);

  // ---- actions
  void acPSOpenHPExecute();
  void acPSMakeCallExecute();
  void acPSParkExecute();
  void acPSShowPositionExecute();
  void acPSRouteExecute();
  void acPSRailInfoExecute();
  void acPSSendConfirmationExecute();
  void acPSDATExecute();
  void acPSPrintExecute();
  void acPSExtrasExecute();
  void acPSNewSearchExecute();
  void acPSEditSearchExecute();
  void acPSBrowserBackExecute();
  void acPSBrowserForwardExecute();
  void acPSBrowserRefreshExecute();

  // The enabling rules, after every selection, list and browser-history change.
  void updateActions();

private:
  void BuildActions();
  void BuildWidgets();
  void BindList();
  // Parks AAd into the car parking list; a refused write gets the warning.
  void ParkHit(const TDataEntry& AAd);
  // Selects ASender's row of the list, then runs AAction.
  void SelectAndRun(const TRowSender& ASender, void (TParallelSearchPane::*AAction)());
  void SetAreaEnabled(bool AValue);
  // The caches cleared when the setting MaxCachedVehicles is 30 or less.
  void MaybeClearCaches();
  void HideExtras();

  QWidget* FArea = nullptr;
  QLabel* FCount = nullptr;
  QFrame* FPopExtras = nullptr;
  // Rows of the list ClearHits took out of view, until the list is cleared.
  int FClearedRows = 0;
};
