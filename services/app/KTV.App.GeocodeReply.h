#pragma once

// The postal code of a reverse-geocoding reply (the JSON text the geocoding
// service answers for a position). No widget, no network: both location
// lookups (settings dialog and postal-code dialog) read their answer here.

#include <QString>

// The "long_name" of the first address component whose "types" array starts
// with "postal_code", searching "results" in order and each result's
// "address_components" in order. A component that merely lists
// "postal_code" later in its types is not taken. "" when no component
// matches or the text is no JSON object; members of the wrong type are
// skipped.
QString PostalCodeFromReply(const QString& AJsonText);
