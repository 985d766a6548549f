// The browser-column rule of the vehicle panes: one table of clicks over the
// five pane rows (vehicles, parking, parallel search, price ranking, top
// offers), checked against DecideBrowserClick.

#include "app/KTV.App.BrowserClick.h"
#include "core/KTV.Defines.Data.KFZ.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using P = TBrowserClickPage;
using Pane = TBrowserClickPane;

// All ad dates are offsets from this fixed time, so no result depends on the day or hour at which
// the tests run.
const TDateTime Now = EncodeDateTime(2026, 3, 14, 12, 0, 0);
// Every ad in the table gets this address. A row that also passes it as the last address loaded
// describes a second click on the same page.
const QString AdUrl = QStringLiteral("https://ads.example/4711");

// One click and its expected answer: the fields down to LastUrl are inputs, those from Page on are
// expectations. The rows fill the fields by position, so a new or moved field shifts the values of
// every row. Members left off at the end of a row keep the defaults given here.
struct TCase {
  const char* Name;
  Pane APane;
  TMarketPlaces Mp;
  double AgeSeconds;  // negative: a date in the future
  int Width = 1200;
  bool OwnBrowser = true;
  bool Cached = false;
  bool TabActive = true;
  QString LastUrl;
  P Page;
  // A row that expects P::None keeps this default of true, but it is not compared there: the loop
  // checks for a false Load and goes on to the next row first.
  bool Load = true;
  bool Parking = false;
  bool JsOff = false;
};

std::vector<TCase> Cases() {
  // Rows with Same have the ad's own address as the last one loaded; rows with {} have no last
  // address.
  const QString Same = AdUrl;
  return {
      {"MobileDayOldVehicles", Pane::Vehicles, mpMobile, 86400, 1200, true, false, true, {}, P::Detail},
      {"MobileDayOldParallel", Pane::ParallelSearch, mpMobile, 86400, 1200, true, false, true, {}, P::Detail},
      {"MobileDayOldRanking", Pane::PriceRanking, mpMobile, 86400, 1200, true, false, true, {}, P::Marketplace},
      {"MobileDayOldTopOffers", Pane::TopOffers, mpMobile, 86400, 1200, true, false, true, {}, P::Marketplace},
      {"As24At100Vehicles", Pane::Vehicles, mpAutoScout24, 100, 1200, true, false, true, {}, P::Detail},
      {"As24At100Parallel", Pane::ParallelSearch, mpAutoScout24, 100, 1200, true, false, true, {}, P::Detail},
      {"As24At100Ranking", Pane::PriceRanking, mpAutoScout24, 100, 1200, true, false, true, {}, P::Detail},
      {"As24At119_9Vehicles", Pane::Vehicles, mpAutoScout24, 119.9, 1200, true, false, true, {}, P::Detail},
      {"As24At119_9Parallel", Pane::ParallelSearch, mpAutoScout24, 119.9, 1200, true, false, true, {}, P::Detail},
      {"As24At119_9Ranking", Pane::PriceRanking, mpAutoScout24, 119.9, 1200, true, false, true, {}, P::Detail},
      {"As24At120Vehicles", Pane::Vehicles, mpAutoScout24, 120, 1200, true, false, true, {}, P::Marketplace},
      {"As24At120Parallel", Pane::ParallelSearch, mpAutoScout24, 120, 1200, true, false, true, {}, P::Marketplace},
      {"As24At120Ranking", Pane::PriceRanking, mpAutoScout24, 120, 1200, true, false, true, {}, P::Marketplace},
      {"As24FutureVehicles", Pane::Vehicles, mpAutoScout24, -30, 1200, true, false, true, {}, P::Detail},
      {"As24FutureRanking", Pane::TopOffers, mpAutoScout24, -30, 1200, true, false, true, {}, P::Detail},
      {"OtherMarketplaceYoung", Pane::Vehicles, mpQuoka, 10, 1200, true, false, true, {}, P::Marketplace, true,
       false, true},
      {"CachedVehicles", Pane::Vehicles, mpQuoka, 500, 1200, true, true, true, {}, P::Detail, true, false, true},
      {"CachedParallel", Pane::ParallelSearch, mpAutoScout24, 500, 1200, true, true, true, {}, P::Detail},
      {"CachedRanking", Pane::PriceRanking, mpAutoScout24, 500, 1200, true, true, true, {}, P::Detail},
      {"CachedTopOffers", Pane::TopOffers, mpAutoScout24, 500, 1200, true, true, true, {}, P::Detail},
      {"CachedParking", Pane::Parking, mpAutoScout24, 500, 1200, true, true, true, {}, P::Detail, true, true},
      {"ParkingAlwaysDetail", Pane::Parking, mpAutoScout24, 86400, 1200, true, false, true, {}, P::Detail, true, true},
      {"ParkingQuokaJsOff", Pane::Parking, mpQuoka, 86400, 1200, true, false, true, {}, P::Detail, true, true, true},
      {"ParallelQuokaJsOff", Pane::ParallelSearch, mpQuoka, 86400, 1200, true, false, true, {}, P::Marketplace, true,
       false, true},
      {"RankingQuokaJsUntouched", Pane::PriceRanking, mpQuoka, 86400, 1200, true, false, true, {}, P::Marketplace},
      {"Width1049Vehicles", Pane::Vehicles, mpMobile, 10, 1049, true, false, true, {}, P::None},
      {"Width1050Vehicles", Pane::Vehicles, mpMobile, 10, 1050, true, false, true, {}, P::Detail},
      {"Width1050Parking", Pane::Parking, mpMobile, 10, 1050, true, false, true, {}, P::None},
      {"Width1050Parallel", Pane::ParallelSearch, mpMobile, 10, 1050, true, false, true, {}, P::None},
      {"Width1050Ranking", Pane::PriceRanking, mpMobile, 10, 1050, true, false, true, {}, P::None},
      {"Width1050TopOffers", Pane::TopOffers, mpMobile, 10, 1050, true, false, true, {}, P::None},
      {"Width1051Parking", Pane::Parking, mpMobile, 10, 1051, true, false, true, {}, P::Detail, true, true},
      {"Width1051Parallel", Pane::ParallelSearch, mpMobile, 10, 1051, true, false, true, {}, P::Detail},
      {"Width1051Ranking", Pane::PriceRanking, mpMobile, 10, 1051, true, false, true, {}, P::Detail},
      {"NoOwnBrowserVehicles", Pane::Vehicles, mpMobile, 10, 1200, false, false, true, {}, P::None},
      {"NoOwnBrowserParking", Pane::Parking, mpMobile, 10, 1200, false, false, true, {}, P::None},
      {"NoOwnBrowserParallel", Pane::ParallelSearch, mpMobile, 10, 1200, false, false, true, {}, P::None},
      {"NoOwnBrowserRanking", Pane::PriceRanking, mpMobile, 10, 1200, false, false, true, {}, P::None},
      {"NoOwnBrowserTopOffers", Pane::TopOffers, mpMobile, 10, 1200, false, false, true, {}, P::None},
      {"RankingTabInactive", Pane::PriceRanking, mpMobile, 10, 1200, true, false, false, {}, P::None},
      {"TopOffersTabInactive", Pane::TopOffers, mpMobile, 10, 1200, true, false, false, {}, P::None},
      {"VehiclesTabInactiveStillShown", Pane::Vehicles, mpMobile, 10, 1200, true, false, false, {}, P::Detail},
      {"SameUrlVehiclesMarketplace", Pane::Vehicles, mpAutoScout24, 200, 1200, true, false, true, Same, P::Marketplace,
       false},
      {"SameUrlVehiclesDetailStillLoads", Pane::Vehicles, mpMobile, 200, 1200, true, false, true, Same, P::Detail},
      {"SameUrlRankingMarketplace", Pane::PriceRanking, mpAutoScout24, 200, 1200, true, false, true, Same,
       P::Marketplace, false},
      {"SameUrlRankingDetail", Pane::PriceRanking, mpAutoScout24, 10, 1200, true, false, true, Same, P::Detail, false},
      {"SameUrlParallelLoadsAgain", Pane::ParallelSearch, mpAutoScout24, 200, 1200, true, false, true, Same,
       P::Marketplace},
  };
}

// Expectations that follow from the pane alone, or from pane, page and load together, are computed
// in the loop instead of being columns. A change to a pane's rule may therefore need a change here
// as well as in the rows.
TEST(BrowserClickRule, TableOverThePanes) {
  for (const TCase& C : Cases()) {
    // The checks below print only values, so this adds the row's name to each failure.
    SCOPED_TRACE(C.Name);
    TKFZDataEntry Ad;
    Ad.Marketplace = C.Mp;
    Ad.SetURL(AdUrl);
    // A TDateTime counts days, so seconds are divided by 86400. An age of 86400 puts the date
    // exactly one day before Now, and -30 puts it half a minute after Now.
    Ad.Date = Now - C.AgeSeconds / 86400.0;
    const TBrowserClickRule& Rule = BrowserClickRule(C.APane);
    const TBrowserClickDecision D =
        DecideBrowserClick(Rule, &Ad, Now, C.Width, C.OwnBrowser, C.Cached, C.TabActive, C.LastUrl);
    EXPECT_EQ(D.Page, C.Page);
    // When no page is shown the decision must have no side effects either: nothing loads, and
    // neither the last address nor the history changes.
    if (C.Page == P::None) {
      EXPECT_FALSE(D.Load);
      EXPECT_FALSE(D.UpdateLastUrl);
      EXPECT_FALSE(D.RecordHistory);
      continue;
    }
    // Load is false only in rows where the last address equals the ad's. The parallel pane loads
    // again even then, and so does the vehicles pane for a detail page.
    EXPECT_EQ(D.Load, C.Load);
    EXPECT_EQ(D.ParkingVariant, C.Parking);
    EXPECT_EQ(D.JavaScriptOff, C.JsOff);
    // Ranking and top offers leave the JavaScript setting alone. That is why a Quoka ad expects
    // JsOff in the parallel pane but not in the ranking pane.
    EXPECT_EQ(D.SetJavaScript, C.APane != Pane::PriceRanking && C.APane != Pane::TopOffers);
    EXPECT_EQ(D.StopLoadFirst, C.APane == Pane::ParallelSearch);
    // Only the vehicles pane records the marketplace pages it loads.
    EXPECT_EQ(D.RecordHistory, C.APane == Pane::Vehicles && C.Page == P::Marketplace && C.Load);
    // The last address is kept only where a repeated click may be skipped. Ranking and top offers
    // keep it for both kinds of page, the vehicles pane only for marketplace pages. So the same
    // address at 200 seconds is skipped for an AutoScout24 ad in the vehicles pane, yet loads for
    // an mpMobile ad, which opens its detail page.
    const bool KeepsLastUrl = C.APane == Pane::PriceRanking || C.APane == Pane::TopOffers ||
                              (C.APane == Pane::Vehicles && C.Page == P::Marketplace);
    EXPECT_EQ(D.UpdateLastUrl, KeepsLastUrl && C.Load);
  }
}

// Width, browser, cache and tab would all allow a page here, so the missing ad alone must lead to
// the default decision.
TEST(BrowserClickRule, NoAdShowsNothing) {
  const TBrowserClickDecision D =
      DecideBrowserClick(BrowserClickRule(Pane::Vehicles), nullptr, Now, 1200, true, true, true, QString());
  EXPECT_EQ(D, TBrowserClickDecision());
}

// The age is cut, not rounded: 119.9 seconds count as 119 and so stay below the limit of 120. A
// date in the future counts as age 0, not as a negative one.
TEST(BrowserClickRule, AgeTruncatesToWholeSeconds) {
  const struct {
    double Seconds;
    qint64 Age;
  } Ages[] = {{0, 0}, {0.999, 0}, {119.9, 119}, {120, 120}, {-30, 0}, {86400.5, 86400}};
  // Subtracting a fraction of a day from a date can miss the exact second by a tiny amount. The
  // 120 case therefore fails if the function merely cuts off a difference that came out just below
  // 120.
  for (const auto& A : Ages) EXPECT_EQ(AdAgeSeconds(Now - A.Seconds / 86400.0, Now), A.Age) << A.Seconds;
}

}  // namespace
