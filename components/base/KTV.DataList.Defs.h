#pragma once

// The enumerations of the list control, shared by its model, its views and
// the card painter.

// How a list shows its rows: cards of saved searches, cards of ads, or the
// table of ads with a detail card under it.
enum TViewMode { vmKTVSearches, vmKTV, vmKTVTable };

// What a list holds; the row model (check entries) and the painter decide by it.
// dmParallel: the results of the search across all marketplaces;
// dmFlinkmarkt: the offers of the sale service.
enum TDataMode { dmCars, dmSearches, dmParallel, dmFlinkmarkt };

// Colour theme of a list.
enum TKTVDataListTheme { pdtLight, pdtDark };

// What a list's cache clearing drops: every cached row picture, or those of
// rows not in view.
enum TKTVClearCacheType { ksClearCacheAll, ksClearCacheNonVisible };

// Sort direction of the table view.
enum TKTVSortDirection { sdAscending, sdDescending };

// True for the two modes that show cards (every mode but the table).
constexpr bool IsCardViewMode(TViewMode AMode) {
  return AMode == vmKTVSearches || AMode == vmKTV;
}
