#pragma once

// What a click on a vehicle row shows in the browser column of a pane: the
// rendered detail page, the marketplace's own page, or nothing, and how the
// browser is prepared for it. The panes differ in a few points (the window
// width they need, whether their tab must be active, which page a young ad
// gets, whether they remember the last address and record history); each
// pane's differences live in one row of BrowserClickRule, and
// DecideBrowserClick applies a row without touching any widget.
//
// Any thread; no state.

#include "core/KTV.SysUtils.h"

#include <QString>

class TDataEntry;

enum class TBrowserClickPane { Vehicles, Parking, ParallelSearch, PriceRanking, TopOffers };

enum class TBrowserClickPage { None, Detail, Marketplace };

// One pane's row.
struct TBrowserClickRule {
  // The main window must be at least this wide (1050 for "≥ 1050", 1051 for
  // "≥ 1051" and "> 1050").
  int MinWindowWidth = 1050;
  // The pane's tab must be the active one.
  bool NeedsTabActive = false;
  // The browser stops the load in progress before it is given the page.
  bool StopLoadFirst = false;
  // Every ad gets the detail page (with the parking variant of it).
  bool AlwaysDetail = false;
  bool ParkingVariant = false;
  // mobile.de ads get the detail page whatever their age.
  bool MobileAlwaysDetail = false;
  // mobile.de and AutoScout24 ads at most this many whole seconds old get
  // the detail page.
  qint64 FreshDetailMaxAge = 119;
  // Which page is loaded only when the ad's address differs from the pane's
  // last address (which then takes it); the others load on every click.
  bool LastUrlForMarketplace = false;
  bool LastUrlForDetail = false;
  // A marketplace page that is loaded is recorded in the browser history.
  bool RecordHistory = false;
  // JavaScript is off for Quoka ads (and on for all others); without it the
  // pane leaves JavaScript as it is.
  bool QuokaJavaScriptOff = false;
};

const TBrowserClickRule& BrowserClickRule(TBrowserClickPane APane);

struct TBrowserClickDecision {
  TBrowserClickPage Page = TBrowserClickPage::None;
  // False when the page is the one already shown (the ad's address is the
  // pane's last address): the browser is left as it is.
  bool Load = false;
  bool ParkingVariant = false;
  // Set JavaScript before loading: off (JavaScriptOff) or on. Unset: leave it.
  bool SetJavaScript = false;
  bool JavaScriptOff = false;
  bool StopLoadFirst = false;
  bool RecordHistory = false;
  // The pane's last address takes the ad's address.
  bool UpdateLastUrl = false;

  bool operator==(const TBrowserClickDecision&) const = default;
};

// The ad's age in whole seconds at ANow (truncated; a date after ANow is 0).
qint64 AdAgeSeconds(TDateTime AAdDate, TDateTime ANow);

// The decision for a click on a row with the ad AAd (null: no row or no
// list, nothing is shown; URL() may normalise its stored address). AOwnBrowser is TMainLayoutRules::OwnBrowser(); ALastUrl
// the pane's last address, compared by exact text with the ad's URL().
TBrowserClickDecision DecideBrowserClick(const TBrowserClickRule& ARule, TDataEntry* AAd, TDateTime ANow,
                                         int AWindowWidth, bool AOwnBrowser, bool AUseCachedView, bool ATabActive,
                                         const QString& ALastUrl);
