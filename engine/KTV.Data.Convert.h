#pragma once

// Codes and marketplace wordings turned into the program's German labels.
//
// TIConvertHandling: the numeric ids of the data server's items -> labels,
// from tables built into the program (read only after construction; all
// instances share one table set).
//
// TConvertHandling: a marketplace's wording -> the program's wording, looked
// up in the label-conversion database "ktvc.db" of the resources folder. The
// file is opened read only and never created: without the file, or without a
// table, every lookup returns its input.

#include "engine/KTV.Data.Searches.h"

#include <QString>

#include <memory>

class TLiteDB;

// The six built-in id-to-label tables, in the order in which they are filled.
enum class TConvertTable : uint8_t {
  Fuels,
  Colors,
  BodyTypePKW,
  BodyTypeTruckSmall,
  BodyTypeTruckBig,
  BodyTypeTractor,
};
constexpr int ConvertTableCount = 6;

class TIConvertHandling {
public:
  TIConvertHandling();
  ~TIConvertHandling();
  TIConvertHandling(const TIConvertHandling&) = delete;
  TIConvertHandling& operator=(const TIConvertHandling&) = delete;

  // The label of the id; "" for an id that is no key, "-" for "0".
  QString ConvertFuel(const QString& Value) const;
  QString ConvertBodyColor(const QString& Value) const;
  // IsMobileCar does not change the result.
  QString ConvertBodyType(const QString& Value, bool IsMobileCar) const;
  QString ConvertBodyTypeTruckSmall(const QString& Value) const;
  QString ConvertBodyTypeTruckBig(const QString& Value) const;
  QString ConvertBodyTypeTractor(const QString& Value) const;
  // "1" "Automatik", "2" "Schaltgetriebe", anything else "-".
  QString ConvertGearingType(const QString& Value) const;
  // "1" "Fernverkehr", "2" "Nahverkehr", anything else "-".
  QString ConvertDrivingCab(const QString& Value) const;

  // Read access to the built-in rows (tests).
  const TLabelDictionary& Table(TConvertTable ATable) const;

private:
  const TLabelDictionary& FFuels;
  const TLabelDictionary& FColors;
  const TLabelDictionary& FBodyTypePKW;
  const TLabelDictionary& FBodyTypeTruckSmall;
  const TLabelDictionary& FBodyTypeTruckBig;
  const TLabelDictionary& FBodyTypeTractor;
};

class TConvertHandling {
public:
  // Opens "ktvc.db" of the resources folder read only when it exists; a
  // missing file leaves the instance without a connection (nothing is
  // created). Throws EDatabaseError when the file exists but cannot be opened.
  TConvertHandling();
  ~TConvertHandling();
  TConvertHandling(const TConvertHandling&) = delete;
  TConvertHandling& operator=(const TConvertHandling&) = delete;

  // Each returns the "value" of the first row of its table whose "name" is
  // Value; Value unchanged when there is none, the table is missing or the
  // query fails.
  QString ConvertBodyColor(const QString& Value);
  QString ConvertBodyType(const QString& Value, bool IsMobileCar);
  QString ConvertBuildTruckSmall(const QString& Value);
  QString ConvertBuildTruckBig(const QString& Value);
  QString ConvertBuildTractor(const QString& Value);
  QString ConvertFuel(const QString& Value);
  QString ConvertGearingType(const QString& Value);
  QString ConvertUsageState(const QString& Value);
  QString ConvertDrivingCab(const QString& Value);
  QString ConvertEmissionClass(const QString& Value);

  // True when "ktvc.db" was found and opened.
  bool IsConnected() const { return DB != nullptr; }

  // Many lookups in a row (a whole reply): one read transaction holds the
  // file's shared lock from the first lookup to EndBatch, so SQLite locks and
  // checks the file once instead of at every lookup. The answers are those of
  // single lookups. A second BeginBatch, or EndBatch outside a batch, does
  // nothing; the destructor ends an open batch.
  void BeginBatch();
  void EndBatch();

  // The ten table names, in the order of the operations above.
  static const QStringList& TableNames();

private:
  QString Lookup(const QString& ATable, const QString& Value);

  std::unique_ptr<TLiteDB> DB;
  bool FInBatch = false;
};

// BeginBatch for the lifetime of the object.
class TConvertBatch {
public:
  explicit TConvertBatch(TConvertHandling& AHandling) : FHandling(AHandling) { FHandling.BeginBatch(); }
  ~TConvertBatch() { FHandling.EndBatch(); }
  TConvertBatch(const TConvertBatch&) = delete;
  TConvertBatch& operator=(const TConvertBatch&) = delete;

private:
  TConvertHandling& FHandling;
};
