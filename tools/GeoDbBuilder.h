#pragma once

// Builds the geodata file geo.db from postal-code lists (CSV, UTF-8,
// RFC 4180: fields in double quotes may hold commas and line breaks, "" is a
// quote). Columns are found by their header names zipcode, latitude and
// longitude. The result has one row per postal code with the mean position of
// its rows: geodata(postalcode TEXT PRIMARY KEY, lat FLOAT, lon FLOAT).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace GeoDb {

// Splits CSV text into records of fields. False with AError on a quote that
// is never closed or text after a closing quote.
bool ParseCsv(const QByteArray& AUtf8, std::vector<QStringList>& ARecords, QString& AError);

struct TSum {
  double Lat = 0;
  double Lon = 0;
  int Count = 0;
};

// Adds the rows of one CSV file to ASums. AName names the file in errors.
bool CollectFile(const QString& AName, const QByteArray& AUtf8, std::map<QString, TSum>& ASums, QString& AError);

// Reads the CSV files and writes AOutFile (through a temporary file that is
// renamed at the end, so a failure leaves no half file). False with AError.
bool BuildGeoDb(const QString& AOutFile, const QStringList& ACsvFiles, QString& AError);

}  // namespace GeoDb
