#pragma once

// Postal code -> position, from the read-only geodata file "geo.db" in the
// resources folder (table geodata: postalcode TEXT, lat FLOAT, lon FLOAT),
// and the great-circle distance between two positions in whole kilometres.

#include "storage/KTV.Database.Helper.h"

#include <QString>

#include <memory>

class TGeoHandling {
public:
  // Opens GetResourcesDirPath() + "geo.db" read only. The argument is kept
  // for the callers' habit of passing "ReadOnly"; the file is never created
  // or written. Throws EDatabaseError when the file is missing or damaged.
  explicit TGeoHandling(const QString& AEncoding = QStringLiteral("ReadOnly"));
  // Opens the given file (read only); for tests and tools.
  struct TFile {
    QString Path;
  };
  explicit TGeoHandling(const TFile& AFile);

  // Exact text comparison, no trimming. On a miss or an error the
  // coordinates stay unchanged and the answer is false.
  bool GetLatLonFromPLZ(const QString& Postalcode, double& Lat, double& Lon);

  // Both latitudes first, then both longitudes. A latitude of exactly 0
  // gives 0; so does anything that is not a finite number.
  static int GetDistance(double LatA, double LatB, double LonA, double LonB);

  // Path of the shipped geodata file.
  static QString DefaultFileName();

private:
  std::unique_ptr<TLiteDB> FConnection;
};
