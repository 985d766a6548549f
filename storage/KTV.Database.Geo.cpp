/*
 * Finds the coordinates of a postal code in a read-only SQLite file and works out distances
 * between two positions. Both constructors end in the one taking a TFile, which opens the
 * connection that look-ups reuse; the distance calculation is static and needs no file.
 */
#include "storage/KTV.Database.Geo.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Paths.h"
#include "core/KTV.SysUtils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TGeoHandling::TGeoHandling(const QString& /*AEncoding*/)
    : TGeoHandling(TFile{DefaultFileName()}) {}

TGeoHandling::TGeoHandling(const TFile& AFile)
    : FConnection(std::make_unique<TLiteDB>(AFile.Path, QStringLiteral("ReadOnly"))) {}

QString TGeoHandling::DefaultFileName() {
  return GetResourcesDirPath() + QStringLiteral("geo.db");
}

bool TGeoHandling::GetLatLonFromPLZ(const QString& Postalcode, double& Lat, double& Lon) {
  try {
    TResultSet R;
    if (!FConnection->GetResult(QStringLiteral("SELECT lat, lon FROM geodata WHERE postalcode = ? LIMIT 1"), R,
                                {Postalcode}))
      return false;
    if (R.RowCount() == 0) return false;
    Lat = R.FieldAsDouble(QStringLiteral("lat"));
    Lon = R.FieldAsDouble(QStringLiteral("lon"));
    return true;
  } catch (const Exception& E) {
    CodeSite.SendErrorThrottled(QStringLiteral("Postal code look-up: ") + E.Message());
    return false;
  }
}

int TGeoHandling::GetDistance(double LatA, double LatB, double LonA, double LonB) {
  // Only the latitudes are tested: a longitude of 0 is an ordinary position and is calculated.
  if (LatA == 0 || LatB == 0) return 0;
  constexpr double ToRad = std::numbers::pi / 180.0;
  const double A = LatA * ToRad, B = LatB * ToRad;
  const double DLon = (LonB - LonA) * ToRad;
  double X = std::sin(A) * std::sin(B) + std::cos(A) * std::cos(B) * std::cos(DLon);
  if (!std::isfinite(X)) return 0;
  X = std::clamp(X, -1.0, 1.0);  // rounding can push identical positions past 1
  // The arc in radians times the earth radius in kilometres: one degree of latitude apart gives
  // 0.017453 * 6380 = 111.35, so 111.
  const double Distance = std::acos(X) * 6380.0;
  if (!std::isfinite(Distance)) return 0;
  return int(Round(Distance));
}
