/*
 * Turns a click on a vehicle row into a plain value that says which page to show and how to
 * prepare the browser. BrowserClickRule supplies the pane's fixed row, and DecideBrowserClick
 * combines it with the ad, the time and the window state. Nothing is stored between clicks, so the
 * caller has to keep the last address and pass it back in.
 */
#include "app/KTV.App.BrowserClick.h"

#include "core/KTV.Defines.Data.Base.h"

const TBrowserClickRule& BrowserClickRule(TBrowserClickPane APane) {
  static const TBrowserClickRule Vehicles = [] {
    TBrowserClickRule R;
    R.MinWindowWidth = 1050;
    R.MobileAlwaysDetail = true;
    R.LastUrlForMarketplace = true;
    R.RecordHistory = true;
    R.QuokaJavaScriptOff = true;
    return R;
  }();
  static const TBrowserClickRule Parking = [] {
    TBrowserClickRule R;
    R.MinWindowWidth = 1051;
    R.AlwaysDetail = true;
    R.ParkingVariant = true;
    R.QuokaJavaScriptOff = true;
    return R;
  }();
  static const TBrowserClickRule Parallel = [] {
    TBrowserClickRule R;
    R.MinWindowWidth = 1051;
    R.StopLoadFirst = true;
    R.MobileAlwaysDetail = true;
    R.QuokaJavaScriptOff = true;
    return R;
  }();
  // Both pages check the last address here, so a second click on the same ad loads nothing.
  static const TBrowserClickRule Ranked = [] {
    TBrowserClickRule R;
    R.MinWindowWidth = 1051;
    R.NeedsTabActive = true;
    R.LastUrlForMarketplace = true;
    R.LastUrlForDetail = true;
    return R;
  }();
  switch (APane) {
    case TBrowserClickPane::Vehicles: return Vehicles;
    case TBrowserClickPane::Parking: return Parking;
    case TBrowserClickPane::ParallelSearch: return Parallel;
    case TBrowserClickPane::PriceRanking:
    case TBrowserClickPane::TopOffers: return Ranked;
  }
  return Vehicles;
}

qint64 AdAgeSeconds(TDateTime AAdDate, TDateTime ANow) {
  // A date ahead of the clock gives age 0, so such an ad counts as fresh.
  if (AAdDate >= ANow) return 0;
  return SecondsBetween(ANow, AAdDate);
}

TBrowserClickDecision DecideBrowserClick(const TBrowserClickRule& ARule, TDataEntry* AAd, TDateTime ANow,
                                         int AWindowWidth, bool AOwnBrowser, bool AUseCachedView, bool ATabActive,
                                         const QString& ALastUrl) {
  TBrowserClickDecision D;
  // An early return leaves Page at None and every flag false, so a load in progress is not stopped
  // either.
  if (!AAd || !AOwnBrowser || AWindowWidth < ARule.MinWindowWidth) return D;
  if (ARule.NeedsTabActive && !ATabActive) return D;

  const TMarketPlaces Mp = AAd->Marketplace;
  // With the default limit, 119 seconds still gives the detail page and 120 does not.
  const bool Fresh = (Mp == mpMobile || Mp == mpAutoScout24) && AdAgeSeconds(AAd->Date, ANow) <= ARule.FreshDetailMaxAge;
  const bool Detail = ARule.AlwaysDetail || AUseCachedView || (ARule.MobileAlwaysDetail && Mp == mpMobile) || Fresh;
  D.Page = Detail ? TBrowserClickPage::Detail : TBrowserClickPage::Marketplace;
  D.ParkingVariant = Detail && ARule.ParkingVariant;
  // Set for every ad of the pane, so the next other ad turns JavaScript on again after a Quoka ad.
  D.SetJavaScript = ARule.QuokaJavaScriptOff;
  D.JavaScriptOff = ARule.QuokaJavaScriptOff && Mp == mpQuoka;
  D.StopLoadFirst = ARule.StopLoadFirst;

  const bool UsesLastUrl = Detail ? ARule.LastUrlForDetail : ARule.LastUrlForMarketplace;
  if (UsesLastUrl) {
    const QString Url = AAd->URL();
    D.Load = Url != ALastUrl;
    D.UpdateLastUrl = D.Load;
  } else {
    D.Load = true;
  }
  D.RecordHistory = D.Load && !Detail && ARule.RecordHistory;
  return D;
}
