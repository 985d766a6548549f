#pragma once

// A seller's telephone number as the program shows and dials it.
//
// Ads store their numbers in the forms their sources give: "+49 171 1432667",
// "0171/1432667", "0043 1 234", "49 (0)30 1234" from a marketplace page,
// "49012 345" from the marketplace that sends no country code, and
// " 167 8210839" after the reply parser has taken the "+49" off. The stored
// form stays as it is; every place that shows a number (card, detail card,
// detail page, purchase confirmation) and every hand-over to a telephone
// (the "tel:" and "callto:" links, the dealer's own program, the companion
// phone app) reads it through the functions below, so that a dealer sees
// and dials one number, one a telephone can call:
//
//  - "+" or "00" begins an international number; blanks after the "+" go.
//  - A number that begins with "49" carries the German country code.
//  - A number that begins with a single "0" is a national number of the
//    ad's country (Austria for the Austrian marketplaces, else Germany).
//  - Any other number lost its "+49" to the reply parser: it is German.
//  - The first "(0)" (the trunk zero written beside a country code) goes,
//    and so does a "0" right after the German country code: "+49 0171"
//    reaches nobody.
//
// The number is the run of digits, blanks and "/-.()" at the start of the
// text (after a leading "+"); what follows is a note and no part of it. A
// text that does not begin with a number ("auf Anfrage", markup) is shown
// trimmed as it is and never dialled.

#include "core/KTV.Defines.h"

#include <QString>

// How a number is handed to a telephone.
enum class TDialForm {
  dfInternational,  // "+491711432667"
  dfLandCode,       // "00491711432667": the country code with "00", as the setting "use the country code" asks
  dfNational,       // "01711432667" for a German number, an international one otherwise
};

// The country code of a national number of an ad from AMarketplace: "43"
// for the Austrian marketplaces, "49" for every other.
QString TelephoneCountryCode(int AMarketplace);

// The number as shown: "+" and the country code, then the rest as the
// source wrote it ("0171/1432667" -> "+49 171/1432667"). "" stays "".
QString ShownTelephone(const QString& ANumber, int AMarketplace = mpMobile);

// The number as dialled: only its digits, led by "+", "00" or (national)
// "0". "" for a text without a digit.
QString DialledTelephone(const QString& ANumber, TDialForm AForm, int AMarketplace = mpMobile);
