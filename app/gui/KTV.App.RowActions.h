#pragma once

// TVehicleRowActions: what the panes do with the selected ad of a list (the
// vehicles, parking, parallel-search, price-ranking and top-offers panes
// call them with their current list): show its place, the route to it or a
// rail connection to its city, value it, prepare its purchase confirmation,
// open it, print it; and, for one row, call its seller and fetch its
// picture.
//
// Every single-ad action does nothing without a list or without a selected
// row with an ad. The ads belong to their lists: a sheet gets a copy, and
// work off the main thread gets a copy made here, or only the row's list
// and listing id.
//
// Main thread only.

#include "KTV.App.ListInstances.h"

#include <QString>

class TDataEntry;
class TKTVDataEntry;
class TKTVDataList;
class TMain;

class TVehicleRowActions {
public:
  explicit TVehicleRowActions(TMain& AMain);

  // The map place, the route from the dealer, the rail connection from the
  // dealer's city: the main browser is parked first (blank page), then the
  // sheet opens with the ad's data.
  void ShowPosition(TKTVDataList* AList);
  void ShowRoute(TKTVDataList* AList);
  void ShowRailInfo(TKTVDataList* AList);
  // The valuation of the selected car of the pane's car list (the first
  // list of AGroup), whichever vehicle type the pane shows: only cars are
  // valued.
  void ShowValuation(TListGroup AGroup);
  // The purchase confirmation of a copy of the ad.
  void ShowConfirmation(TKTVDataList* AList);
  // The ad's page with the desktop's browser, counted for its marketplace;
  // the list then ignores its next click.
  void Open(TKTVDataList* AList);
  // The marketplace's print view of the ad with the desktop's browser.
  void Print(TKTVDataList* AList);

  // The telephone choice for the ad of ARow: with a number the call is
  // placed (TAlerts::MakeCarCall); without one the marketplace page is read
  // again off the main thread, on a copy of the ad: mobile.de as a direct
  // call, AutoScout24 and (car ads only) WebMobil24 without the direct-call
  // question; the numbers come back through the data module and place the
  // call. Any other marketplace, or a row without an ad: nothing.
  static void CallSeller(TKTVDataEntry* ARow);
  // The picture at AURL for ARow: a task of the data module's background
  // pool fetches it and the main thread puts it into the row with the ad's
  // listing id in the row's own list (or drops it when the row has gone);
  // a parked ad's picture also goes into the file cache. Nothing without a
  // row, an ad, a list or a URL.
  static void DownloadPicture(TKTVDataEntry* ARow, const QString& AURL, bool AIsDark);

private:
  // The ad of AList's selected row; null without a list, a selection or an ad.
  static TDataEntry* SelectedAd(const TKTVDataList* AList);

  TMain& FMain;
};
