// What the map, route and rail sheets are given for an ad, and the data
// module's routines of the row actions: the thousands grouping and the ad
// address that is opened.

#include "DataModuleFixture.h"
#include "app/KTV.App.RowActionData.h"
#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.Data.KFZ.h"

#include <gtest/gtest.h>

namespace {

// Only the postal code varies between callers; the city and the coordinates are fixed so that the
// tests can expect them literally. Address, Telephone and Description are left for the tests that
// need them. Tests that dereference the returned pointer on the spot lose the car at the end of
// that statement, so the entry they get back must hold its own values.
std::unique_ptr<TKFZDataEntry> MunichCar(const QString& APostalcode) {
  auto Car = std::make_unique<TKFZDataEntry>();
  Car->IntID = QStringLiteral("7001");
  Car->Postalcode = APostalcode;
  Car->City = QStringLiteral("München");
  Car->Lat = 48.137;
  Car->Lon = 11.575;
  return Car;
}

// Each field differs from MunichCar's, so a route or rail result with its two ends swapped fails.
std::unique_ptr<TProperties> BerlinDealer() {
  auto P = std::make_unique<TProperties>();
  P->Street = QStringLiteral("Hauptstr. 1");
  P->Postalcode = QStringLiteral("10115");
  P->City = QStringLiteral("Berlin");
  P->UserLat = 52.52;
  P->UserLon = 13.405;
  return P;
}

// The cut is made at the dash and not after a fixed length: "AT-1010" gives "1010", where dropping
// two characters would leave "-1010". "D80331" has no dash and stays whole, and an empty code
// stays empty.
TEST(RowActionData, LocationDropsACountryPrefixWithADashOnly) {
  struct TCase {
    const char* Postalcode;
    const char* PLZ;
  } Cases[] = {{"D-80331", "80331"}, {"80331", "80331"}, {"AT-1010", "1010"}, {"D80331", "D80331"}, {"", ""}};
  for (const TCase& C : Cases) {
    const TLocationEntry L = LocationFor(*MunichCar(QString::fromUtf8(C.Postalcode)));
    EXPECT_EQ(L.PLZ, QString::fromUtf8(C.PLZ)) << C.Postalcode;
    EXPECT_EQ(L.Street, QString()) << C.Postalcode;
    EXPECT_EQ(L.City, QStringLiteral("München"));
    EXPECT_DOUBLE_EQ(L.Lat, 48.137);
    EXPECT_DOUBLE_EQ(L.Lon, 11.575);
  }
}

TEST(RowActionData, RouteGoesFromTheDealerToTheAdWithoutAStreetAtTheEnd) {
  // The prefixed code shows that the destination follows the same dash rule as LocationFor:
  // "D-80331" arrives in PLZTo as "80331".
  auto Car = MunichCar(QStringLiteral("D-80331"));
  Car->Address = QStringLiteral("Marienplatz 8");  // the seller's street is not the destination's
  const TRouteEntry R = RouteFor(*Car, *BerlinDealer());
  EXPECT_EQ(R.StreetFrom, QStringLiteral("Hauptstr. 1"));
  EXPECT_EQ(R.PLZFrom, QStringLiteral("10115"));
  EXPECT_EQ(R.CityFrom, QStringLiteral("Berlin"));
  EXPECT_DOUBLE_EQ(R.LatFrom, 52.52);
  EXPECT_DOUBLE_EQ(R.LonFrom, 13.405);
  EXPECT_EQ(R.StreetTo, QString());
  EXPECT_EQ(R.PLZTo, QStringLiteral("80331"));
  EXPECT_EQ(R.CityTo, QStringLiteral("München"));
}

TEST(RowActionData, RailGoesFromTheDealersCityToTheAdsCity) {
  const TRailCities Cities = RailFor(*MunichCar(QStringLiteral("80331")), *BerlinDealer());
  EXPECT_EQ(Cities.From, QStringLiteral("Berlin"));
  EXPECT_EQ(Cities.To, QStringLiteral("München"));
}

class DMMainRowRoutines : public TDataModuleTest {};

// Groups of three are counted from the right of the integer part, and the comma ends that part:
// "12345,67" becomes "12.345,67". A leading minus is not a digit, so "-123456" must not turn into
// "-.123.456". Text that is already grouped, such as "1.234", comes back unchanged.
TEST_F(DMMainRowRoutines, ThouSepGroupsTheIntegerDigitsOnly) {
  struct TCase {
    const char* Text;
    const char* Expected;
  } Cases[] = {{"", ""},
               {"0", "0"},
               {"-", "-"},
               {"1234567", "1.234.567"},
               {"12345,67", "12.345,67"},
               {"999", "999"},
               {"1.234", "1.234"},
               {"1234,5", "1.234,5"},
               {"12345,5", "12.345,5"},
               {"-123456", "-123.456"}};
  for (const TCase& C : Cases)
    EXPECT_EQ(TDMMain::ThouSep(QString::fromUtf8(C.Text)), QString::fromUtf8(C.Expected)) << C.Text;
}

TEST_F(DMMainRowRoutines, GetURLLeavesEveryAddressAsItIs) {
  TDMMain& M = Create();
  auto Car = MunichCar(QStringLiteral("80331"));
  // Young mobile.de ads and the classifieds' mobile host are not rewritten.
  for (const auto& [Market, URL] : {std::pair{mpMobile, "https://suchen.mobile.de/fahrzeuge/details.html?id=1&ts=5"},
                                    std::pair{TMarketPlaces(12), "https://m.kleinanzeigen.example/s-anzeige/1"},
                                    std::pair{mpAutoScout24, "https://www.autoscout24.de/angebote/x"}}) {
    // One car serves all the rounds, so the marketplace has to be set again before each call.
    Car->Marketplace = Market;
    Car->Date = Now();
    EXPECT_EQ(M.GetURL(*Car, QString::fromUtf8(URL)), QString::fromUtf8(URL));
  }
}

TEST_F(DMMainRowRoutines, TheInPlaceRereadsChangeNothingUntilThePagesAreRead) {
  TDMMain& M = Create();
  for (const bool Quoka : {false, true}) {
    auto Car = MunichCar(QStringLiteral("80331"));
    // The "(0)" and the spaces would show any tidying of the number. The car is passed itself and
    // not a copy, so a change made by the reread would be seen here.
    Car->Telephone = {QStringLiteral("089 (0) 1")};
    Car->Description = QStringLiteral("Scheckheft");
    if (Quoka) M.OnlineServices().ReloadQuokaData(*Car);
    else M.OnlineServices().ReloadAS24Data(*Car);
    EXPECT_EQ(Car->Telephone, QStringList{QStringLiteral("089 (0) 1")}) << Quoka;
    EXPECT_EQ(Car->Description, QStringLiteral("Scheckheft")) << Quoka;
  }
}

}  // namespace
