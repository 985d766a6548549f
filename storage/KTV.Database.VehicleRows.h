#pragma once

// Columns of the eight vehicle tables: where each value comes from (a base
// field of TDataEntry or a row of the ad class's field table), its text form,
// and which operations write or read it.
//
// Every value is written as text and bound as a parameter:
//   flag        "1" / "0"
//   date-time   "yyyy-mm-dd hh:mm:ss" (always ":", whatever the locale)
//   integer     decimal (ordinals and the marketplace code too)
//   money       general format under GermanFormatSettings ("12499,5")
//   coordinate  general format with "." (TDBHandling::FloatToSQL)
//   lines       every line followed by LF (GetLinesText)
//   text        as held; cleaned text without ' ` { }
//   history / reminder  the AsStr() forms
// The listing id is written trimmed.
//
// Per-table rules (how carlabel is written by the update, whether the update
// writes seid and country, how a removal sets IsDeleted) are flags of the
// table, not branches in the operations.

#include "storage/KTV.Database.Helper.h"
#include "core/KTV.Defines.Data.Base.h"

#include <QString>

#include <variant>
#include <vector>

namespace VehicleRows {

// Base fields of TDataEntry that have a column.
enum class TBaseField : uint8_t {
  None, ID, IntID, Date, Picture, Marketplace, URL, Address, Postalcode, Country, City, Telephone, Fax,
  Description, Costs, CarLabel, Offeror, IsMwSt, IsVB, LastUpdate, IsParked, IsDeleted, PicURL, Lat, Lon,
  Distance, SEID, Comments, CommentFlags, HasChanged, PriceHistory, CommentReminder
};

enum class TForm : uint8_t {
  None,
  Flag, DateTime, Integer,
  IntegerText,        // whole number written as text; read back 0 when no integer
  MarketplaceCode, Offeror, Money, Coordinate, Lines, Text,
  CleanedText,        // without ' ` { }
  TextNoApostrophes,  // without '
  History, Reminder, Picture
};

// Operations that write a column.
enum TWriteOp : uint8_t { woInsert = 1, woUpdate = 2, woComment = 4 };
// Readers that fill a field from a column: the parking list, one parked car,
// one row, the unparked car list.
enum TReadOp : uint8_t { roParkingList = 1, roParkingEntry = 2, roDataEntry = 4, roDataEntries = 8 };

struct TVehicleColumn {
  QString Name;                          // column as in the table
  TBaseField Base = TBaseField::None;    // a base field …
  const TDataFieldDesc* Field = nullptr; // … or a row of the class's field table
  TForm Form = TForm::None;              // how it is read (and written by the insert)
  TForm UpdateForm = TForm::None;        // how the full update writes it
  uint8_t Writes = 0;                    // TWriteOp bits
  uint8_t Reads = 0;                     // TReadOp bits
};

struct TVehicleTable {
  TSearchEntryType Type = seFlinkmarkt;
  QString Table;
  // Columns of the insert in insert order, then the ones only other
  // operations write, then read-only ones.
  std::vector<TVehicleColumn> Columns;
  // A removal by record writes the record's own IsDeleted (else "1").
  bool RemoveKeepsOwnDeletedFlag = false;
};

// The table of a vehicle type; null for seFlinkmarkt.
const TVehicleTable* Table(TSearchEntryType AType);
// The column of that name (letter case ignored, as SQLite does), null when the table has none.
const TVehicleColumn* FindColumn(const TVehicleTable& ATable, const QString& AName);

// Text form of a column's value under AForm. Reads URL(), which normalises
// the record's address.
QString ValueText(const TVehicleColumn& AColumn, TForm AForm, TDataEntry& AEntry);

// Statements and their values.
QString InsertSQL(const TVehicleTable& ATable);
TSQLParams InsertParams(const TVehicleTable& ATable, TDataEntry& AEntry);
QString UpdateSQL(const TVehicleTable& ATable, TWriteOp AOp);  // woUpdate or woComment; WHERE id = ?
TSQLParams UpdateParams(const TVehicleTable& ATable, TWriteOp AOp, TDataEntry& AEntry);  // id last

// Reading: the columns a reader fills, as a select list; and filling a
// fresh record from the current row.
QString SelectList(const TVehicleTable& ATable, TReadOp AReader);
// A column the reader needs but the result lacks throws EDatabaseError.
// ANow is the reading handler's "now" (the parking list turns a zero update
// date into ANow - 24 h). TRow is a fully read TResultSet or the current row
// of a statement being stepped (TRowCursor); both read every value alike.
template <typename TRow>
void ReadRow(const TVehicleTable& ATable, TReadOp AReader, const TRow& AResult, TDataEntry& AEntry, TDateTime ANow);
// The same with the result positions of the table's columns looked up once
// (ColumnIndexes) for all rows of a result.
template <typename TRow>
std::vector<int> ColumnIndexes(const TVehicleTable& ATable, TReadOp AReader, const TRow& AResult);
template <typename TRow>
void ReadRow(const TVehicleTable& ATable, TReadOp AReader, const TRow& AResult, TDataEntry& AEntry,
             const std::vector<int>& AIndexes, TDateTime ANow);

}  // namespace VehicleRows
