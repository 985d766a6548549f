#pragma once

// Labels of a saved search and the data server's codes.
//
// TISearchesHandling turns the German labels that a saved search holds
// ("Österreich", "Kombi", "Schaltgetriebe") into the codes of the data
// server, from tables built into the program. The filters and the parallel
// search use it; it reads no file.
//
// TDBSearchesHandling reads the search-vocabulary database "ktvdata.db" in the
// resources folder (read only): the option lists of the search masks and the
// label lookups of the query strings.

#include "core/KTV.Defines.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class TLiteDB;

// One built-in row: key and value as UTF-16 literals.
struct TLabelRow {
  const char16_t* Key;
  const char16_t* Value;
};

// A text-to-text table with exact, case-sensitive keys that keeps the order in
// which its rows were added. Add refuses a key that is already present
// (EListError); nothing removes or changes a row.
class TLabelDictionary {
public:
  TLabelDictionary() = default;

  void Add(const QString& AKey, const QString& AValue);
  void AddRows(const TLabelRow* ARows, size_t ACount);

  bool ContainsKey(const QString& AKey) const { return FIndex.contains(AKey); }
  // False and AValue untouched when AKey is no key.
  bool TryGetValue(const QString& AKey, QString& AValue) const;
  // The value of AKey; the empty text when AKey is no key.
  QString Value(const QString& AKey) const;

  int Count() const { return int(FRows.size()); }
  // Rows in the order in which they were added.
  const std::vector<std::pair<QString, QString>>& Rows() const { return FRows; }

private:
  std::vector<std::pair<QString, QString>> FRows;
  QHash<QString, int> FIndex;
};

// The thirteen built-in tables, in the order in which they are filled.
enum class TLabelTable : uint8_t {
  Countries,
  Colors,
  Fuels,
  CTypes,
  ModelsPKW,
  BuildsPKW,
  BuildsTumbril,
  BuildsTruckSmall,
  BuildsTruckBig,
  BuildsTrailer,
  BuildsTractor,
  BuildsCamper,
  BuildsBike,
};
constexpr int LabelTableCount = 13;

class TISearchesHandling {
public:
  // The rows never change after they are built, so every instance shares one
  // table set, built once (on the first construction, thread-safe).
  TISearchesHandling();
  ~TISearchesHandling();
  TISearchesHandling(const TISearchesHandling&) = delete;
  TISearchesHandling& operator=(const TISearchesHandling&) = delete;

  // "beliebig" in any case: ""; else the code of s, "" for an unknown name.
  QString CountryToID(const QString& s, TSearchEntryType CarType) const;
  QString ColorToID(const QString& s, TSearchEntryType CarType) const;
  QString FuelToID(const QString& s, TSearchEntryType CarType) const;
  // Cars: the climatisation id ("" when unknown); other types: s unchanged.
  QString ClimatisationTypeToID(const QString& s, TSearchEntryType CarType) const;
  // sePKW..seBike: the body-type id of that type's table ("" when unknown);
  // seFlinkmarkt: s unchanged.
  QString BuildToID(const QString& s, TSearchEntryType CarType) const;
  // Cars: the model value of Carlabel + "_" + s ("" when no key); other
  // types: s unchanged.
  QString ModelToID(const QString& Carlabel, const QString& s, TSearchEntryType CarType) const;
  // "beliebig" exactly: "0"; "Schaltgetriebe" exactly: "2"; anything else "1".
  QString GearToID(const QString& s, TSearchEntryType CarType) const;
  // With "kW" (exact case): the first digit run followed directly by a
  // white-space character; else the first digit run; "0" when none.
  QString PowerFromToID(const QString& s, TSearchEntryType CarType) const;
  QString PowerToToID(const QString& s, TSearchEntryType CarType) const;
  // "beliebig" in any case: ""; else the first digit run, "0" when none.
  QString ZipRadiusToID(const QString& s, TSearchEntryType CarType) const;
  // "" or "beliebig" in any case: ""; else the first digit run, "" when none.
  QString EmissionClassToID(const QString& s, TSearchEntryType CarType) const;
  // Total weight in kilograms of a label in tonnes: the first number of the
  // label (digits with an optional "." or "," decimal part) × 1000, rounded
  // half-to-even to whole kilograms. "0" for "", "beliebig" in any case, or a
  // label without a number. «3.5 t» → "3500", «7.49 t» → "7490".
  QString TWToId(const QString& s, TSearchEntryType CarType) const;
  // "" or "beliebig" in any case: ""; else s unchanged.
  QString CCMToId(const QString& s, TSearchEntryType CarType) const;
  QString KMFromToID(const QString& s, TSearchEntryType CarType) const;
  QString KMToToID(const QString& s, TSearchEntryType CarType) const;
  // "beliebig" in any case: "0"; else the first digit run, "1" when none.
  QString DaysOldToID(const QString& s, TSearchEntryType CarType) const;

  // Read access to the built-in rows (tests, the reference-database builder).
  const TLabelDictionary& Table(TLabelTable ATable) const;
  // The body-type table of sePKW..seBike; null for seFlinkmarkt.
  const TLabelDictionary* BuildTable(TSearchEntryType CarType) const;

private:
  const TLabelDictionary& FCountries;
  const TLabelDictionary& FColors;
  const TLabelDictionary& FFuels;
  const TLabelDictionary& FCTypes;
  const TLabelDictionary& FModelsPKW;
  const TLabelDictionary& FBuildsPKW;
  const TLabelDictionary& FBuildsTumbril;
  const TLabelDictionary& FBuildsTruckSmall;
  const TLabelDictionary& FBuildsTruckBig;
  const TLabelDictionary& FBuildsTrailer;
  const TLabelDictionary& FBuildsTractor;
  const TLabelDictionary& FBuildsCamper;
  const TLabelDictionary& FBuildsBike;
};

// Small text rules shared by the label lookups.
namespace LabelRules {
// Lower-cased text equals "beliebig".
bool IsBeliebig(const QString& s);
// The leftmost maximal run of the ASCII digits "0".."9"; "" when there is none.
QString FirstDigitRun(const QString& s);
// The first maximal digit run that is directly followed by a white-space
// character (space, tab, line feed, vertical tab, form feed, carriage return),
// without it; "" when there is none.
QString FirstDigitRunBeforeSpace(const QString& s);
// The power rule of both handlers for a label that contains "kW".
QString PowerFromKWLabel(const QString& s);
// DaysOldToID of both handlers.
QString DaysOld(const QString& s);
}  // namespace LabelRules

// Read-only access to the search-vocabulary database "ktvdata.db".
class TDBSearchesHandling {
public:
  // Opens "ktvdata.db" in the resources folder read only; throws
  // EDatabaseError when it is missing or cannot be opened.
  TDBSearchesHandling();
  virtual ~TDBSearchesHandling();
  TDBSearchesHandling(const TDBSearchesHandling&) = delete;
  TDBSearchesHandling& operator=(const TDBSearchesHandling&) = delete;

  // The connection, owned by this instance.
  std::unique_ptr<TLiteDB> DB;

  // List readers: each appends one line per row to List, never clears it and
  // never reports an error (a failed query appends nothing).
  void ReadCarlabels(QStringList& List, TSearchEntryType CarType, bool AOrderByName);
  void ReadModelsFromLabel(const QString& CarLabel, QStringList& List, TSearchEntryType CarType,
                           bool IsParallel, bool AUseAlphabeticalModelSort);
  void ReadBuild(QStringList& List, TSearchEntryType CarType);
  void ReadCategories(QStringList& List, TSearchEntryType CarType);
  void ReadFuel(QStringList& List, TSearchEntryType CarType);
  void ReadCostsFrom(QStringList& List, TSearchEntryType CarType);
  void ReadCostsTo(QStringList& List, TSearchEntryType CarType);
  void ReadKilometerFrom(QStringList& List, TSearchEntryType CarType);
  void ReadKilometerTo(QStringList& List, TSearchEntryType CarType);
  void ReadPowerFrom(QStringList& List, TSearchEntryType CarType);
  void ReadPowerTo(QStringList& List, TSearchEntryType CarType);
  void ReadPostalRadius(QStringList& List, TSearchEntryType CarType);
  void ReadOfferor(QStringList& List, TSearchEntryType CarType);
  void ReadCrashCars(QStringList& List, TSearchEntryType CarType);
  void ReadColors(QStringList& List, TSearchEntryType CarType);
  void ReadGears(QStringList& List, TSearchEntryType CarType);
  void ReadAxes(QStringList& List, TSearchEntryType CarType);
  void ReadCAFrom(QStringList& List, TSearchEntryType CarType);
  void ReadCATo(QStringList& List, TSearchEntryType CarType);
  void ReadTWFrom(QStringList& List, TSearchEntryType CarType);
  void ReadTWTo(QStringList& List, TSearchEntryType CarType);
  void ReadEmissonClass(QStringList& List, TSearchEntryType CarType);
  void ReadClimatisationTypes(QStringList& List, TSearchEntryType CarType);
  void ReadCountries(QStringList& List, TSearchEntryType CarType);
  void ReadDaysOld(QStringList& List, TSearchEntryType CarType);
  void ReadSortingFilter(QStringList& List, TSearchEntryType CarType);
  void ReadConstructionYearFrom(QStringList& List, TSearchEntryType CarType);
  void ReadConstructionYearTo(QStringList& List, TSearchEntryType CarType);

  // Label lookups: "" when nothing is found or the query fails.
  QString CarlabelToID(const QString& s, TSearchEntryType CarType);
  QString ModelToID(const QString& Carlabel, const QString& s, TSearchEntryType CarType,
                    bool FromParalell);
  QString CostsFromToID(const QString& s, TSearchEntryType CarType);
  QString CostsToToID(const QString& s, TSearchEntryType CarType);
  QString KMFromToID(const QString& s, TSearchEntryType CarType);
  QString KMToToID(const QString& s, TSearchEntryType CarType);
  QString PowerFromToID(const QString& s, TSearchEntryType CarType);
  QString PowerToToID(const QString& s, TSearchEntryType CarType);
  QString CYFromToID(const QString& s, TSearchEntryType CarType);
  QString CYToToID(const QString& s, TSearchEntryType CarType);
  QString FuelToID(const QString& s, TSearchEntryType CarType);
  QString GearToID(const QString& s, TSearchEntryType CarType);
  QString ColorToID(const QString& s, TSearchEntryType CarType);
  QString ZipRadiusToID(const QString& s, TSearchEntryType CarType);
  QString BuildToID(const QString& s, TSearchEntryType CarType);
  QString CategoryToID(const QString& s, TSearchEntryType CarType);
  QString TWFromToID(const QString& s, TSearchEntryType CarType);
  QString TWToToID(const QString& s, TSearchEntryType CarType);
  QString CAFromToID(const QString& s, TSearchEntryType CarType);
  QString CAToToID(const QString& s, TSearchEntryType CarType);
  QString AxesToID(const QString& s, TSearchEntryType CarType);
  QString EmissionClassToID(const QString& s, TSearchEntryType CarType);
  QString CountryToID(const QString& s, TSearchEntryType CarType);
  QString DaysOldToID(const QString& s, TSearchEntryType CarType);

  // The table-name prefix of a vehicle type ("pkw", "tumbril", …); "" for
  // seFlinkmarkt.
  static QString GetTablePrefix(TSearchEntryType CarType);

private:
  // "SELECT name FROM <table> ORDER BY ID;" appended to List.
  void ReadTable(const QString& ATable, QStringList& List);
  // "beliebig" in any case gives "" without a query; else the value of the
  // first row whose name is s.
  QString GetValueByName(const QString& ATable, const QString& s);
  // The value of the first row whose name is s; "" when none or on error.
  QString LookupValue(const QString& ATable, const QString& s);
};
