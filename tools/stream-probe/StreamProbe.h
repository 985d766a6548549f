#pragma once

// The pieces of stream-probe, the headless runner of the result stream: its
// options, the searches file, its own stream context and the printing
// receiver. main.cpp wires them to a TDataHandlingAll.

#include "engine/KTV.Data.Handling.h"
#include "engine/KTV.Data.ListStreamContext.h"
#include "engine/KTV.Data.StreamReceiver.h"
#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Geo.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

// A fault of the arguments or of an input file: a message and exit code 2.
class EProbeError : public std::runtime_error {
public:
  explicit EProbeError(const QString& AMessage) : std::runtime_error(AMessage.toStdString()) {}
};

struct TProbeOptions {
  QString Server;
  QString SearchesFile;  // --searches
  QString DBFolder;      // --db
  QString GeoFile;       // --geo (with --db)
  int Seconds = 10;
  int View = 0;
  std::optional<double> Lat;
  std::optional<double> Lon;
  QList<int> Marketplaces = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};  // switch positions that are on
  bool Verbose = false;
  bool Help = false;
};

// Throws EProbeError naming the fault.
TProbeOptions ParseProbeArguments(const QStringList& AArguments);
QString ProbeUsage();

// The searches and postal codes of a searches file, in one of two forms:
//   {"searches": [{"type": "sePKW", "ID": 1, "CarLabel": "Audi", …}, …],
//    "postalcodes": {"10115": [52.53, 13.38], …}}
// or one array per vehicle type under "KFZ", "Tumbril", … "Bike" (or the
// enumeration names "sePKW" … "seBike"). Properties go by their names: the
// shared ones through the probe's own table, the rest through the search
// class's descriptor table. A search without "IsActive" is active.
class TProbeSearches {
public:
  // Throws EProbeError (naming the key) for anything it cannot take.
  void LoadFromFile(const QString& AFileName);
  void LoadFromText(const QByteArray& AText);

  TSearchLists Lists;
  QHash<QString, QPair<double, double>> PostalCodes;

  int Count() const;
};

// The vehicle type of "sePKW" … "seBike" or "KFZ" … "Bike"; nullopt otherwise.
std::optional<TSearchEntryType> ProbeTypeFromName(const QString& AName);
// "sePKW" … "seFlinkmarkt".
QString ProbeTypeName(TSearchEntryType AType);
// "teStopped", "te403Limit", "teError", "teAddressRefused".
QString ProbeEndReasonName(TThreadEndReason AReason);

// The probe's stream context: the settings defaults plus the options, a fixed
// token, IPv6 off, and the searches from the file (its lists) or from a main
// database.
class TProbeContext : public TListStreamContext {
public:
  // Reads the settings defaults (in the probe's own home), applies the
  // options, and opens the searches file or the database and geodata.
  // Throws EProbeError when an input cannot be used.
  explicit TProbeContext(const TProbeOptions& AOptions);
  ~TProbeContext() override;

  const TProperties& CurrentProperties() const override { return *FProperties; }
  QString DataHash() const override { return QStringLiteral("PROBE001"); }
  bool HasIPv6() const override { return false; }
  void GetServerData(TServerData& AData) const override;
  bool GetLatLonFromPLZ(const QString& APostalcode, double& Lat, double& Lon) override;

  TProperties& Properties() { return *FProperties; }

protected:
  // From the database when one was given (an unreadable table throws
  // EProbeError), else copies of the file's searches.
  bool GetSearchEntriesOf(TSearchEntryType AType, _TObjectlist<TSearchEntry>& Entries, bool OnlyActive) override;

private:

  TProbeOptions FOptions;
  std::unique_ptr<TProperties> FProperties;
  TProbeSearches FSearches;
  std::unique_ptr<TDBHandling> FDB;
  std::unique_ptr<TGeoHandling> FGeo;
};

// Prints one line per event to AOut, flushed per line.
class TPrintingReceiver : public IStreamReceiver, public IStreamEndReceiver {
public:
  TPrintingReceiver(FILE* AOut, bool AVerbose) : FOut(AOut), FVerbose(AVerbose) {}

  void UMCOUNT_NOTIFY(std::unique_ptr<TCountThreadNotify> CountNotify) override;
  void UMNEW_DATA_ENTRY(const _TObjectlist<TParserData>& ADataList) override;
  void UMNEW_DATA_ENTRY_FLINKMARKT(std::unique_ptr<TFlinkMarktDataEntry> DataEntry) override;
  void UMTHREAD_ENDED(TSearchEntryType AVehicleType, TThreadEndReason AReason) override;

  void Line(const QString& AText);

private:
  FILE* FOut;
  bool FVerbose;
};
