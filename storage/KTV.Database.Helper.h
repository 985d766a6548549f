#pragma once

// SQLite access layer: one connection (TLiteDB) and a fully read query result
// (TResultSet), on the SQLite C API.
//
// Rules for every statement run through this layer:
//  - Statement texts hold only fixed table and column names, written in the
//    code (a per-type table is picked from a fixed list by its vehicle type).
//    Values never go into the text: they are passed as TSQLParams and bound
//    to the statement's "?" placeholders in order.
//  - Statements are prepared from UTF-16 (sqlite3_prepare16_v3), texts are
//    bound as UTF-16, so QString data reaches the file unchanged.
//  - A connection keeps each single-statement text it has run prepared, keyed
//    by the text (reset and cleared after every use, finalized when the
//    connection closes). SQLite prepares a kept statement again by itself
//    when the schema changed since (a column added by the upgrade).
//
// Statement operations never let a database error escape: they remember the
// message in LastError, write it as a warning (the same message from the same
// operation once a minute at most: a broken reference file fails on every
// item of every reply) and answer their failure value. Opening is different:
// a file that is missing (read-only mode), damaged, not a database or kept
// locked by another connection beyond the busy time-out makes the constructor
// throw EDatabaseError, so the owner can decide what to do. The exception
// carries SQLite's result code: only a damaged file may be thrown away, a
// busy one holds data that another connection is writing.

#include "core/KTV.Classes.h"
#include "core/KTV.SysUtils.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class EDatabaseError : public Exception {
public:
  explicit EDatabaseError(QString AMessage, int AResultCode = 0)
      : Exception(std::move(AMessage)), FResultCode(AResultCode) {}
  // SQLite's primary result code (SQLITE_BUSY, SQLITE_NOTADB, …); 0 when the
  // failure did not come from SQLite (an unknown option, a missing value).
  int ResultCode() const { return FResultCode; }
  // True when the file is damaged or no database at all (SQLITE_CORRUPT,
  // SQLITE_NOTADB): only then may its owner delete it. A busy or locked file
  // (SQLITE_BUSY, SQLITE_LOCKED) never counts as damaged.
  bool IsDamagedFile() const;

private:
  int FResultCode = 0;
};

// One value bound to a placeholder.
class TSQLParam {
public:
  enum TKind { pkNull, pkText, pkInteger, pkFloat, pkBlob };

  TSQLParam() = default;
  TSQLParam(std::nullptr_t) {}
  TSQLParam(const QString& AValue) : FKind(pkText), FText(AValue) {}
  TSQLParam(const char16_t* AValue) : FKind(pkText), FText(QString::fromUtf16(AValue)) {}
  TSQLParam(const char* AValue) : FKind(pkText), FText(QString::fromUtf8(AValue)) {}
  TSQLParam(int AValue) : FKind(pkInteger), FInteger(AValue) {}
  TSQLParam(qint64 AValue) : FKind(pkInteger), FInteger(AValue) {}
  TSQLParam(double AValue) : FKind(pkFloat), FFloat(AValue) {}
  static TSQLParam Blob(const QByteArray& AValue);

  TKind Kind() const { return FKind; }
  const QString& Text() const { return FText; }
  qint64 Integer() const { return FInteger; }
  double Float() const { return FFloat; }
  const QByteArray& Bytes() const { return FBlob; }

private:
  TKind FKind = pkNull;
  QString FText;
  qint64 FInteger = 0;
  double FFloat = 0;
  QByteArray FBlob;
};

using TSQLParams = std::vector<TSQLParam>;

// How long a connection waits for a file that another connection has locked.
inline constexpr int DefaultBusyTimeout = 8000;

struct TLiteDBOptions {
  // "" keeps SQLite's default journal; otherwise DELETE, TRUNCATE, PERSIST,
  // MEMORY, WAL or OFF. A WAL request that SQLite does not grant fails the open.
  QString JournalMode;
  // OFF, NORMAL, FULL or EXTRA.
  QString Synchronous = QStringLiteral("OFF");
  // How long a statement (and the open itself) waits for a file locked by
  // another connection, in milliseconds. Set before anything reads the file.
  int BusyTimeout = DefaultBusyTimeout;
  // Owner-only access (0600) for the file and its -journal/-wal/-shm
  // companions, whatever the umask: for files that hold the dealer's data.
  // A missing file is created 0600 before SQLite opens it (SQLite gives the
  // companions the main file's mode); an existing file and companions are
  // set to 0600 at the open.
  bool PrivateFiles = false;
  // Pages of WAL after which a commit runs a checkpoint on the committing
  // connection (PRAGMA wal_autocheckpoint); -1 keeps SQLite's default, 0
  // switches it off (the owner checkpoints elsewhere).
  int WalAutoCheckpoint = -1;
  // Bytes a write-ahead log or rollback journal keeps after a checkpoint
  // reset it (PRAGMA journal_size_limit); -1 keeps SQLite's default (no
  // limit: the file stays as large as it ever grew).
  qint64 JournalSizeLimit = -1;
  // Bytes of the file that the connection reads through a memory mapping
  // instead of copying each page into its own page cache (PRAGMA mmap_size);
  // -1 keeps SQLite's default (no mapping). The mapped pages are the
  // system's file cache, shared and reclaimable, not memory of the process.
  qint64 MmapSize = -1;
};

class TLiteDB;

// One column value as SQLite holds it; the texts and bytes are borrowed.
struct TSQLValueView {
  int Type = 5;  // SQLITE_NULL
  qint64 Integer = 0;
  double Float = 0;
  const char16_t* Text = nullptr;
  qsizetype TextLength = 0;  // UTF-16 units
  const char* Blob = nullptr;
  qsizetype BlobLength = 0;
};

// The conversions behind the typed accessors of TResultSet and TRowCursor,
// so both read every value alike.
namespace SQLValue {
QString AsString(const TSQLValueView& V, bool ABooleanColumn);
qint64 AsInt64(const TSQLValueView& V);
int AsInteger(const TSQLValueView& V);
double AsDouble(const TSQLValueView& V);
TDateTime AsDateTime(const TSQLValueView& V);
// TLiteDB::SQLBoolToBool of the value as text (a number as AsString writes
// it, a text unit for unit as the view holds it), without building the text
// for a number or a text.
bool AsSQLBool(const TSQLValueView& V, bool ABooleanColumn);
// A text that AsString gives unit for unit (no byte-order mark first).
bool IsPlainText(const TSQLValueView& V);
std::unique_ptr<TMemoryStream> AsBlob(const TSQLValueView& V, bool ABooleanColumn);
bool IsBooleanDeclType(const QString& ADeclType);
}  // namespace SQLValue

// The current row of a statement being stepped (TLiteDB::ReadRows): columns
// are read straight from SQLite, only those the caller asks for. The
// accessors behave exactly as those of TResultSet. Valid only inside the
// callback that received it.
class TRowCursor {
public:
  int FieldCount() const { return int(FNames.size()); }
  const QStringList& FieldNames() const { return FNames; }
  bool FieldExists(const QString& AField) const { return IndexOf(AField) >= 0; }
  // -1 when the result has no column of that name (letter case ignored).
  int IndexOf(const QString& AFieldName) const;

  QString FieldAsString(int AIndex) const;
  QString FieldAsString(const QString& AFieldName) const { return FieldAsString(CheckedIndex(AFieldName)); }
  // The same text as FieldAsString, but a stored text is not copied: the
  // result points into the row and is valid only until the cursor moves on.
  // For reading a value (flags, numbers), never for keeping it.
  QString FieldAsTextView(int AIndex) const;
  // TLiteDB::SQLBoolToBool(FieldAsTextView(AIndex)) without the text: true
  // for "1" and "Wahr" (so for any number but 0 in a column declared
  // BOOLEAN, only 1 elsewhere).
  bool FieldAsSQLBool(int AIndex) const;
  // SetLinesText(FieldAsString(AIndex)), the lines copied straight from the row.
  QStringList FieldAsLines(int AIndex) const;
  int FieldAsInteger(int AIndex) const;
  int FieldAsInteger(const QString& AFieldName) const { return FieldAsInteger(CheckedIndex(AFieldName)); }
  qint64 FieldAsInt64(int AIndex) const;
  qint64 FieldAsInt64(const QString& AFieldName) const { return FieldAsInt64(CheckedIndex(AFieldName)); }
  bool FieldIsNull(int AIndex) const;
  bool FieldIsNull(const QString& AFieldName) const { return FieldIsNull(CheckedIndex(AFieldName)); }
  std::unique_ptr<TMemoryStream> FieldAsBlob(int AIndex) const;
  std::unique_ptr<TMemoryStream> FieldAsBlob(const QString& AFieldName) const {
    return FieldAsBlob(CheckedIndex(AFieldName));
  }
  double FieldAsDouble(int AIndex) const;
  double FieldAsDouble(const QString& AFieldName) const { return FieldAsDouble(CheckedIndex(AFieldName)); }
  TDateTime FieldAsDateTime(int AIndex) const;
  TDateTime FieldAsDateTime(const QString& AFieldName) const { return FieldAsDateTime(CheckedIndex(AFieldName)); }

private:
  friend class TLiteDB;
  // The statement's result columns: names and which are declared BOOLEAN.
  struct TColumns {
    QStringList Names;
    QList<bool> Boolean;
    static TColumns Of(sqlite3_stmt* AStmt);
  };
  TRowCursor(sqlite3_stmt* AStmt, const TColumns& AColumns)
      : FStmt(AStmt), FNames(AColumns.Names), FBoolean(AColumns.Boolean) {}
  int CheckedIndex(const QString& AFieldName) const;
  TSQLValueView View(int AIndex) const;

  sqlite3_stmt* FStmt;
  QStringList FNames;  // shared with the connection's copy
  QList<bool> FBoolean;
};

// The rows of one query, read completely when the query is opened, so no
// statement stays open while the caller walks them.
class TResultSet {
public:
  TResultSet() = default;

  bool Active() const { return FActive; }
  void Close();

  // Row navigation; accessors read the current row.
  void First() { FRow = 0; }
  void Next() { if (FRow < qint64(FRows.size())) ++FRow; }
  bool Eof() const { return FRow >= qint64(FRows.size()); }
  qint64 RowCount() const { return qint64(FRows.size()); }
  qint64 RecNo() const { return FRow; }

  int FieldCount() const { return int(FNames.size()); }
  QString FieldName(int AIndex) const;
  // Declared type of a column ("TEXT", "BOOLEAN", …; "" for an expression).
  QString FieldDeclType(int AIndex) const;
  const QStringList& FieldNames() const { return FNames; }

  // True when the result has a column of that name (letter case ignored).
  // Never throws.
  bool FieldExists(const QString& AField) const;

  // Accessors by 0-based position or by name (letter case ignored). An unknown
  // name or position throws EDatabaseError. Without a current row every
  // column reads as NULL.
  //
  // AsString: NULL gives ""; a column declared BOOLEAN gives "Wahr" for a
  // non-zero number and "Falsch" for 0 (a stored text is given unchanged);
  // floats are written in the general format of the default settings.
  QString FieldAsString(int AIndex) const;
  QString FieldAsString(const QString& AFieldName) const;
  // FieldAsString (texts are shared, not copied); the row readers take
  // TResultSet and TRowCursor alike.
  QString FieldAsTextView(int AIndex) const { return FieldAsString(AIndex); }
  // TLiteDB::SQLBoolToBool(FieldAsString(AIndex)) without the text.
  bool FieldAsSQLBool(int AIndex) const;
  // SetLinesText(FieldAsString(AIndex)).
  QStringList FieldAsLines(int AIndex) const { return SetLinesText(FieldAsString(AIndex)); }
  // NULL and texts that are no decimal integer give -1.
  int FieldAsInteger(int AIndex) const;
  int FieldAsInteger(const QString& AFieldName) const;
  // As FieldAsInteger, 64 bits.
  qint64 FieldAsInt64(int AIndex) const;
  qint64 FieldAsInt64(const QString& AFieldName) const;
  bool FieldIsNull(int AIndex) const;
  bool FieldIsNull(const QString& AFieldName) const;
  // A new stream with a copy of the bytes (position at the end of the data);
  // NULL gives an empty stream.
  std::unique_ptr<TMemoryStream> FieldAsBlob(int AIndex) const;
  std::unique_ptr<TMemoryStream> FieldAsBlob(const QString& AFieldName) const;
  // NULL gives 0; texts are read with the default settings, then with ".".
  double FieldAsDouble(int AIndex) const;
  double FieldAsDouble(const QString& AFieldName) const;
  // Reads "yyyy-mm-dd hh:mm:ss" and "yyyy-mm-dd" as local time; NULL and
  // anything else give 0.
  TDateTime FieldAsDateTime(int AIndex) const;
  TDateTime FieldAsDateTime(const QString& AFieldName) const;

private:
  friend class TLiteDB;

  struct TValue {
    int Type = 5;  // SQLITE_NULL
    qint64 Integer = 0;
    double Float = 0;
    QString Text;
    QByteArray Blob;
  };

  int IndexOf(const QString& AFieldName) const;  // -1 when missing
  int CheckedIndex(const QString& AFieldName) const;
  const TValue& Value(int AIndex) const;
  bool IsBooleanColumn(int AIndex) const;

  TSQLValueView View(int AIndex) const;

  bool FActive = false;
  QStringList FNames;
  QStringList FDeclTypes;
  std::vector<std::vector<TValue>> FRows;
  qint64 FRow = 0;
};

class TLiteDB {
public:
  // AEncoding: "CreateUTF16" opens for reading and writing and creates a
  // missing file (a new file gets UTF-16 text); "ReadOnly" opens read only
  // and never creates. The connection is used by one thread at a time (each
  // thread owns its own), so it is opened without SQLite's per-call mutex
  // (SQLITE_OPEN_NOMUTEX): sharing one between threads is not allowed.
  // Throws EDatabaseError when the file cannot be opened
  // or is not a database.
  TLiteDB(const QString& FileName, const QString& AEncoding, const TLiteDBOptions& AOptions = {});
  ~TLiteDB();
  TLiteDB(const TLiteDB&) = delete;
  TLiteDB& operator=(const TLiteDB&) = delete;

  // Kept for callers that bracket their writes; they do nothing (every
  // statement runs in SQLite's own automatic transaction). Real transactions
  // are run as statements ("BEGIN IMMEDIATE" / "COMMIT") through Exec.
  void StartTransaction() {}
  void Commit() {}

  // True only when the statement changed at least one row.
  bool Query(const QString& AQuery, const TSQLParams& AParams = {});
  bool QueryW(const QString& AQuery, const TSQLParams& AParams = {}) { return Query(AQuery, AParams); }
  // Runs the query and reads all rows into AResult (open on its first row).
  bool GetResult(const QString& AQuery, TResultSet& AResult, const TSQLParams& AParams = {});
  // Steps the query (one statement) and calls AOnRow for every row, in order, with the row
  // read straight from the statement (nothing is copied that the callback
  // does not read). False when the query could not run or stepping failed
  // (LastError holds why); rows handed over before stay handed over. An
  // exception from AOnRow ends the walk and passes to the caller.
  bool ReadRows(const QString& AQuery, const TSQLParams& AParams, const std::function<void(const TRowCursor&)>& AOnRow);
  // Appends column 0 of every row to AResult; false when the query failed.
  bool GetResultsAsStrings(const QString& AQuery, QStringList& AResult, const TSQLParams& AParams = {});
  // Rows changed by the statement(s); -1 on an error.
  int Exec(const QString& AQuery, const TSQLParams& AParams = {});
  qint64 GetLastInsertID() const;
  qint64 LastInsertID() const { return GetLastInsertID(); }
  void Vacuum();
  // True only when the integrity report is exactly "ok".
  bool CheckIntegrety();

  static QString BoolToSQLBool(bool AValue);
  static bool SQLBoolToBool(const QString& AValue);
  // The value as an SQL text literal. The program itself binds values instead.
  static QString EscapeVal(const QString& AValue);

  // Message of the last error; overwritten by each error, never cleared.
  const QString& LastError() const { return FLastError; }
  const QString& FileName() const { return FFileName; }
  int BusyTimeout() const { return FOptions.BusyTimeout; }
  // The raw connection, for the online backup.
  sqlite3* Handle() const { return FDB; }

  // Finalizes every kept statement (they are prepared again on their next use).
  void ClearStatementCache();
  int CachedStatementCount() const { return int(FStatements.size()); }
  // Finalizes the kept statements and closes the connection; true when SQLite
  // closed it (no statement was left open). Every later operation answers
  // its failure value. The destructor calls it.
  bool Close();

  // Called by nothing in the layer; kept for owners that want to trace.
  std::function<void(TLiteDB* Sender, QString& AQuery)> OnBeforeQuery;

private:
  // Runs every statement of AQuery; rows of the last statement that returns
  // rows go to ARows when given. Throws EDatabaseError.
  void Run(const QString& AQuery, const TSQLParams& AParams, TResultSet* ARows);
  // The kept statement of a single-statement text, prepared and kept on
  // first use; null for a text of several statements (run uncached).
  sqlite3_stmt* CachedStatement(const QString& AQuery);
  void Bind(sqlite3_stmt* AStmt, const TSQLParams& AParams, size_t& ANextParam);
  void SetError(const QString& AMessage) { FLastError = AMessage; }
  [[noreturn]] void Fail(const QString& AContext);

  sqlite3* FDB = nullptr;
  QString FFileName;
  TLiteDBOptions FOptions;
  QString FLastError;
  QHash<QString, sqlite3_stmt*> FStatements;
  // Result columns of kept statements that ReadRows stepped, with SQLite's
  // count of automatic re-preparations they were read at: a statement
  // prepared again after a schema change (a column added by the upgrade)
  // has its columns read again.
  struct TKeptColumns {
    int Reprepared = -1;
    TRowCursor::TColumns Columns;
  };
  QHash<sqlite3_stmt*, TKeptColumns> FColumns;
};

// Opens a file the program can build again from nothing (the price history,
// the picture cache's index) with "CreateUTF16". A file that is damaged or no
// database (EDatabaseError::IsDamagedFile) is deleted with its -journal, -wal
// and -shm files and made anew; that is logged. Every other failure, above all
// a file that another connection keeps locked beyond the busy time-out,
// leaves the files as they are and throws EDatabaseError; so does a second
// failure after the file was made anew.
std::unique_ptr<TLiteDB> OpenOrRecreateLiteDB(const QString& AFileName, const TLiteDBOptions& AOptions = {});

// Strict decimal integer: optional "-"/"+", then digits only, within 32 bits.
bool TryDecimalToInt(const QString& S, int& AValue);
bool TryDecimalToInt64(const QString& S, qint64& AValue);
