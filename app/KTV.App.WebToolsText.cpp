/*
 * Builds plain texts for web pages: addresses joined from a configured service origin and an ad's
 * place data, and scripts that write an ad's values into form fields. The place and route
 * functions encode the finished address as a whole in their last step. ValuationScripts ties the
 * script side together: it first normalises date and mileage, then passes them to the frame script
 * builder, which quotes each value through JSStringLiteral. No state is kept between calls.
 */
#include "app/KTV.App.WebToolsText.h"

#include "core/KTV.Defines.Data.KFZ.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.Utils.Misc.Text.h"

#include <nlohmann/json.hpp>

namespace {

// The coordinates of a place as the map service reads them.
QString Coordinates(double ALat, double ALon) {
  return FloatToStr(ALat, EnglishFormatSettings) + QStringLiteral(", ") + FloatToStr(ALon, EnglishFormatSettings);
}

// The valuation page's own handlers live in the object of its first frame.
const QString PanelHandlers = QStringLiteral("window.frames[0].modelPanelGroup._internal.");

}  // namespace

QString PlaceURL(const TLocationEntry& ALocation) {
  // The postal code alone decides: without it the city is left out too, and latitude 52.5 with
  // longitude 13.4 gives "52.5, 13.4".
  const QString Place = !ALocation.PLZ.isEmpty() ? ALocation.PLZ + QLatin1Char(' ') + ALocation.City
                                                 : Coordinates(ALocation.Lat, ALocation.Lon);
  return KTV::Text::EncodeFullURL(TServiceConfig::Service(QStringLiteral("maps")) + QStringLiteral("/maps/place/") + Place);
}

QString RouteURL(const TRouteEntry& ARoute) {
  const QString Origin = !ARoute.PLZFrom.isEmpty() ? ARoute.PLZFrom + QLatin1Char('+') + ARoute.CityFrom
                                                   : Coordinates(ARoute.LatFrom, ARoute.LonFrom);
  const QString Destination = ARoute.PLZTo + QLatin1Char(' ') + ARoute.CityTo;
  QString URL = TServiceConfig::Service(QStringLiteral("maps")) + QStringLiteral("/maps/dir/") + Origin +
                QLatin1Char('/') + Destination + QLatin1Char('/');
  URL.remove(QStringLiteral("=+"));
  return KTV::Text::EncodeFullURL(URL);
}

QString RailQueryURL() {
  return TServiceConfig::Service(QStringLiteral("railquery")) + QStringLiteral("/bin/query.exe/dn");
}

QString ValuationURL() {
  return TServiceConfig::Service(QStringLiteral("valuation")) + QStringLiteral("/sdvalue/pkwwertclean.php");
}

// The encoder's result already carries its surrounding double quotes, so callers add none. ASCII
// escaping is off, which keeps umlauts readable in the script.
QString JSStringLiteral(const QString& AText) {
  // The JSON encoder escapes what would end or break a string; a lone
  // surrogate (no UTF-8 form) becomes U+FFFD instead of an exception.
  const std::string Encoded = nlohmann::json(AText.toStdString())
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  QString Literal = QString::fromStdString(Encoded);
  // JSON allows the two line separators raw; older script engines end a
  // string at them.
  Literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
  Literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
  return Literal;
}

// AId goes between single quotes unescaped, so pass only fixed ids without quotes or backslashes;
// AValue may hold any text.
QString SetFieldValueScript(const QString& AId, const QString& AValue) {
  return QStringLiteral("document.getElementById('") + AId + QStringLiteral("').value=") + JSStringLiteral(AValue) +
         QLatin1Char(';');
}

QString SetFrameFieldValueScript(const QString& AId, const QString& AValue) {
  return QStringLiteral("document.getElementById('sphinx.iFrame').contentWindow.document.getElementById('") + AId +
         QStringLiteral("').value=") + JSStringLiteral(AValue) + QLatin1Char(';');
}

QString RegistrationDate(const QString& AConstructionYear) {
  QString Date = AConstructionYear;
  const qsizetype Slash = Date.indexOf(QLatin1Char('/'));
  // Only the first slash is replaced; a text without one just gets the prefix, so "2012" gives
  // "01.2012".
  if (Slash >= 0) Date[Slash] = QLatin1Char('.');
  return QStringLiteral("01.") + Date;
}

QString CleanMileage(const QString& AKilometer) {
  QString Mileage = AKilometer;
  Mileage.remove(QLatin1Char('.'));
  Mileage.remove(QStringLiteral(" km"));
  return Mileage;
}

QStringList ValuationScripts(const TKFZDataEntry& ACar) {
  const QString Date = RegistrationDate(ACar.ConstructionYear);
  const QString Mileage = CleanMileage(ACar.Kilometer);
  // Setting a field's value by script fires no change event, so the page's handlers are called
  // explicitly, each after its field is filled because it is handed that element. For "05/2012"
  // and "125.000 km" the fields receive "01.05.2012" and "125000".
  return {
      PanelHandlers + QStringLiteral("resetChapterVehicleData();"),
      PanelHandlers + QStringLiteral("resetChapterSearchTree();"),
      SetFrameFieldValueScript(QStringLiteral("dpRegistrationDate"), Date),
      PanelHandlers +
          QStringLiteral("onChangeRegistrationDate(window.frames[0].document.getElementById('dpRegistrationDate'));"),
      SetFrameFieldValueScript(QStringLiteral("txtMileage"), Mileage),
      SetFrameFieldValueScript(QStringLiteral("cboVehicleType"), QStringLiteral("1")),
      PanelHandlers +
          QStringLiteral("onChangeVehicleType(window.frames[0].document.getElementById('cboVehicleType'));"),
      SetFrameFieldValueScript(QStringLiteral("dpRegistrationDate"), Date),
      SetFrameFieldValueScript(QStringLiteral("txtMileage"), Mileage),
  };
}
