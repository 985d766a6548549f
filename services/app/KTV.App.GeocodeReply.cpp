/*
 * Parses reply text as UTF-8 JSON and leaves the search to GeoPostalCode.
 */
#include "services/app/KTV.App.GeocodeReply.h"

#include "services/geo/KTV.API.Net.Geolocation.h"
#include "core/KTV.Defines.Data.Json.h"

#include <nlohmann/json.hpp>

QString PostalCodeFromReply(const QString& AJsonText) {
  // A named local keeps the bytes alive while the parser reads through constData().
  const QByteArray Utf8 = AJsonText.toUtf8();
  return GeoPostalCode(ParseJsonBytesOrDiscarded(Utf8.constData(), size_t(Utf8.size())));
}
