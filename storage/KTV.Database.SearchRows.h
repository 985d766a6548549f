#pragma once

// Columns of the saved-search tables and how each one is written and read.
//
// For each of the eight search tables the mapped columns come in the table's
// column order (the layout of DBSchema); each column points either at a
// field of TSearchEntry or at a row of the search class's descriptor table
// (the row whose Column names it). The column kinds decide the encoding:
//
//   text     written as held ("" stays ""), read as text, NULL → ""
//   name     written from Name() (the generated description when unnamed)
//   boolean  written 1/0, read through the value's text: "1" and "Wahr" are true
//   enum     written as the ordinal; 0, 1, 2 read back, anything else keeps the record's value
//   colour   written as the signed 32-bit integer with the colour's bits;
//            NULL, "" or no integer reads as 10996977
//   country  text; "" and NULL read as "Deutschland"
//
// A text column may carry a read rule of its own: "" and NULL read as that
// column's value for "not stored" (the trailer's "axes": "beliebig").
//
// "id" is read only; "IsInit" maps to no field and is never written here.

#include "storage/KTV.Database.Helper.h"
#include "core/KTV.Defines.Searches.Base.h"

#include <QString>

#include <variant>
#include <vector>

namespace SearchRows {

enum class TColumnKind : uint8_t { RowID, Name, Text, Bool, Enum, Colour, Country, Unmapped };

using TColumnMember = std::variant<std::monostate, QString TSearchEntry::*, bool TSearchEntry::*,
                                   TOfferors TSearchEntry::*, TCrashCars TSearchEntry::*, quint32 TSearchEntry::*>;

struct TSearchColumn {
  QString Name;                             // column name as in the table
  TColumnKind Kind = TColumnKind::Unmapped;
  TColumnMember Member;                     // the field (monostate for id, name and IsInit)
  const TSearchFieldDesc* Field = nullptr;  // the descriptor row, null for base fields
  QString EmptyReadsAs;                     // a text column's reading of "" and NULL ("" keeps them)
  bool Writable() const { return Kind != TColumnKind::RowID && Kind != TColumnKind::Unmapped; }
};

// Default colour of a search without a stored colour (00A7CCF1).
constexpr quint32 DefaultHighlightColor = 10996977;
// Read default of an empty "Country".
QString DefaultCountry();

// The columns of the search table of AType in table order ("id" and "IsInit"
// included); empty for seFlinkmarkt.
const std::vector<TSearchColumn>& Columns(TSearchEntryType AType);

// The value written for a column (never for "id" or "IsInit").
TSQLParam Encode(const TSearchColumn& AColumn, const TSearchEntry& AEntry);
// Fills the column's field of AEntry from the current row of AResult (a
// TResultSet or a TRowCursor).
template <typename TRow>
void Decode(const TSearchColumn& AColumn, const TRow& AResult, TSearchEntry& AEntry);

// Statements of a type (fixed names from the schema only).
QString InsertSQL(TSearchEntryType AType);      // every writable column
QString UpdateSQL(TSearchEntryType AType);      // every writable column, WHERE id = ?
QString SelectSQL(TSearchEntryType AType);      // every mapped column, no condition
// Values for InsertSQL / UpdateSQL (without the id).
TSQLParams WriteParams(const TSearchEntry& AEntry);
// Fills AEntry from the current row (every column of its type).
template <typename TRow>
void ReadRow(const TRow& AResult, TSearchEntry& AEntry);

}  // namespace SearchRows
