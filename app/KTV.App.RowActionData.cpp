/*
 * Copies ad fields and dealer settings into small value records; the functions share no state and
 * don't call each other.
 */
#include "app/KTV.App.RowActionData.h"

#include "storage/KTV.Data.Properties.h"
#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Utils.Misc.Text.h"

TLocationEntry LocationFor(const TDataEntry& AAd) {
  TLocationEntry Location;
  Location.PLZ = KTV::Text::FormatPLZ(AAd.Postalcode);
  Location.City = AAd.City;
  Location.Lat = AAd.Lat;
  Location.Lon = AAd.Lon;
  return Location;
}

TRouteEntry RouteFor(const TDataEntry& AAd, const TProperties& ASettings) {
  TRouteEntry Route;
  Route.StreetFrom = ASettings.Street;
  // Copied as stored; only the ad's postal code goes through FormatPLZ.
  Route.PLZFrom = ASettings.Postalcode;
  Route.CityFrom = ASettings.City;
  Route.LatFrom = ASettings.UserLat;
  Route.LonFrom = ASettings.UserLon;
  Route.PLZTo = KTV::Text::FormatPLZ(AAd.Postalcode);
  Route.CityTo = AAd.City;
  return Route;
}

TRailCities RailFor(const TDataEntry& AAd, const TProperties& ASettings) {
  // Filled by position: both members are QString, so swapped values would still compile and
  // reverse the trip.
  return TRailCities{ASettings.City, AAd.City};
}
