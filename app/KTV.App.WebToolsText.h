#pragma once

// The texts of the four web tools (map place, route, rail connection,
// vehicle valuation): the page addresses built from an ad and the scripts
// that fill the outside pages' forms. No widget, no browser: the web forms
// load and run what these functions build.
//
// Addresses: the origins come from TServiceConfig ("maps", "railquery",
// "valuation"), which takes plain http for loopback hosts only; the whole
// address is percent-encoded by EncodeFullURL, so hand it to the browser
// unchanged (QUrl::fromEncoded in strict mode). Coordinates are written with
// EnglishFormatSettings ("." as decimal point) whatever the user's locale.
//
// Scripts: every value taken from an ad becomes a complete JavaScript string
// literal (JSStringLiteral), so no city name, year or mileage text can end
// the string and run as code. Field ids are fixed texts of the program.

#include "core/KTV.Defines.h"

#include <QString>
#include <QStringList>

class TKFZDataEntry;

// The map service's place page of ALocation: "PLZ City", or "Lat, Lon"
// when the postal code is empty.
QString PlaceURL(const TLocationEntry& ALocation);
// The map service's route page from the dealer to the seller: origin
// "PLZFrom+CityFrom" (or "LatFrom, LonFrom" without a postal code),
// destination "PLZTo CityTo"; the streets are not used; every "=+" is
// removed from the address before it is encoded.
QString RouteURL(const TRouteEntry& ARoute);
// The rail-query page and the valuation page.
QString RailQueryURL();
QString ValuationURL();

// AText as a double-quoted JavaScript string literal: backslash, double
// quote and every control character escaped (JSON string rules), and the
// line separators U+2028 and U+2029 as \u2028 and \u2029. Other characters
// stay as they are.
QString JSStringLiteral(const QString& AText);
// document.getElementById('<AId>').value=<literal of AValue>;
QString SetFieldValueScript(const QString& AId, const QString& AValue);
// The same for a field inside the valuation page's frame "sphinx.iFrame".
QString SetFrameFieldValueScript(const QString& AId, const QString& AValue);

// "01." + the construction year with its first "/" made "." ("05/2012" →
// "01.05.2012").
QString RegistrationDate(const QString& AConstructionYear);
// The mileage without every "." and every " km" ("125.000 km" → "125000").
QString CleanMileage(const QString& AKilometer);
// The scripts that fill the valuation page for ACar, in the order they must
// run: both chapter resets, the registration date and its change handler,
// the mileage, the vehicle type "1" and its change handler, then date and
// mileage once more (the type's change handler empties them).
QStringList ValuationScripts(const TKFZDataEntry& ACar);
