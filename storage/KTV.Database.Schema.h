#pragma once

// Layout of the main database "varnok.pdb": the tables of the vehicle types,
// their columns in the position order of a freshly created file (declared
// type and default), the message table, and the upgrade list that older
// files get appended at the end of their tables.
//
// Every statement of the main database takes its table names from here (a
// fixed list; the names of the vehicle-type tables are those of the type list
// in KTV.VehicleTypes): no table or column name ever comes from outside.

#include "core/KTV.Defines.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace DBSchema {

struct TColumnDef {
  QString Name;
  QString Type;     // declared type: TEXT, INTEGER, BOOLEAN, DATE, FLOAT, BLOB
  QString Default;  // "" for none; else the DEFAULT clause's value
  bool PrimaryKey = false;
  // "Name" TYPE [DEFAULT x], or the id column's full definition.
  QString Definition() const;
};

struct TTableDef {
  QString Name;
  std::vector<TColumnDef> Columns;  // in position order
  const TColumnDef* Column(const QString& AName) const;  // letter case ignored; null when missing
  QStringList ColumnNames() const;
};

// Table suffix of a vehicle type: "" for cars, "_tumbril", … "_bike"; "" for seFlinkmarkt.
QString TableSuffix(TSearchEntryType AType);
// "ktvsearches…" / "ktvdata…" of a vehicle type; "" for seFlinkmarkt (it has no tables).
QString SearchTableName(TSearchEntryType AType);
QString DataTableName(TSearchEntryType AType);

// The 17 tables in creation order: "ktvdata", "messages", "ktvsearches", the
// seven other search tables and the seven other vehicle tables in
// TSearchEntryType order.
const std::vector<TTableDef>& Tables();
// The table of that name (letter case ignored), null when it is not one of ours.
const TTableDef* FindTable(const QString& AName);

// The 16 search and vehicle tables in the order the structure check looks
// for them: "ktvdata", "ktvsearches", the other search tables, the other
// vehicle tables.
QStringList RequiredTableNames();

// CREATE TABLE IF NOT EXISTS statement of a table (identifiers quoted).
QString CreateTableSQL(const TTableDef& ATable);
// Index on the listing id of a vehicle table: "ix_<table>_intid".
QString IntIDIndexName(const QString& ADataTable);
QString CreateIntIDIndexSQL(const QString& ADataTable);
// Index of the parking list on a vehicle table: "ix_<table>_parked", the
// parked rows alone (IsParked = '1', the condition the parking list states in
// its text) by date, newest first. Its order (and the row id that ends every
// index entry) is the order the parking list reads, newest date first and
// equal dates by id, so that query steps through the index instead of
// sorting every row of the table; rows that are not parked (the seen-id
// markers) cost the index nothing. The structure check adds it to every file.
QString ParkingIndexName(const QString& ADataTable);
QString CreateParkingIndexSQL(const QString& ADataTable);

struct TUpgradeEntry {
  QString Table;
  QString Column;
};
// Columns added to older files, in the order they are appended.
const std::vector<TUpgradeEntry>& UpgradeList();

}  // namespace DBSchema
