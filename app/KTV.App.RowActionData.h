#pragma once

// What the map, route and rail sheets are given for one ad of a list,
// built without any widget: the place of the seller, the route from the
// dealer to it and the two cities of a rail query. The dealer's side comes
// from the settings. Postal codes go through KTV::Text::FormatPLZ, so a
// country prefix with a dash ("D-80331") is dropped and "80331" stays.

#include "core/KTV.Defines.h"

#include <QString>

class TDataEntry;
class TProperties;

// The two cities of a rail query.
struct TRailCities {
  QString From;
  QString To;
};

// The seller's place: postal code, no street, city and coordinates of the ad.
TLocationEntry LocationFor(const TDataEntry& AAd);
// From the dealer's street, postal code, city and position (the settings'
// Street, Postalcode, City, UserLat, UserLon) to the ad's postal code and
// city; the destination has no street.
TRouteEntry RouteFor(const TDataEntry& AAd, const TProperties& ASettings);
// From the dealer's city to the ad's city.
TRailCities RailFor(const TDataEntry& AAd, const TProperties& ASettings);
