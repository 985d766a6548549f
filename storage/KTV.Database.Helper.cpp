/*
 * Wraps SQLite: opens and sets up a file, runs SQL text with bound values, and returns rows either
 * copied into a TResultSet or one at a time through a TRowCursor. Both ways describe a column as a
 * TSQLValueView, and the SQLValue functions turn that into text, numbers, dates, flags or bytes by
 * one set of rules. Single statements are prepared once per text, kept by the connection and reset
 * after each run; they have to be finalized before the connection closes. Opening throws
 * EDatabaseError, while the query methods log the error, store its message and answer a failure
 * value.
 */
#include "storage/KTV.Database.Helper.h"

#include "core/CodeSiteLogging.h"

#include <QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <limits>

namespace {

// sqlite3_open_v2 leaves a null handle only when it could not allocate one, hence the fixed text.
QString ErrorText(sqlite3* ADB) {
  if (!ADB) return QStringLiteral("out of memory");
  return QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(ADB)));
}

// Control characters, spaces and semicolons count as blank, a comment does not: "SELECT 1; " has a
// blank tail, "SELECT 1; -- x" has not and is therefore handled as a text of several statements.
bool IsBlankTail(const char16_t* ATail) {
  if (!ATail) return true;
  for (const char16_t* P = ATail; *P; ++P)
    if (*P > u' ' && *P != u';') return false;
  return true;
}

// Primary result code of the connection's last error.
int ErrorCode(sqlite3* ADB) {
  if (!ADB) return SQLITE_NOMEM;
  // An extended code carries its primary code in the low byte: SQLITE_IOERR_READ is 266 (0x10A),
  // and the mask leaves 10, SQLITE_IOERR.
  return sqlite3_extended_errcode(ADB) & 0xFF;
}

// What SQLite may place beside the database under the same name; the mode setting and the removal
// share this list so that they cover the same files.
const char* const CompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// Sets the file to 0600 when it exists with another mode. A failure (a file
// of another user) is logged; SQLite still decides whether it can open it.
void MakeOwnerOnly(const QString& AFileName) {
  const QByteArray Path = QFile::encodeName(AFileName);
  struct stat St {};
  // A missing file is no error here, and directories or devices keep their mode.
  if (::stat(Path.constData(), &St) != 0 || !S_ISREG(St.st_mode)) return;
  // The mask includes the setuid, setgid and sticky bits, so a mode of 04600 is also brought back
  // to 0600.
  if ((St.st_mode & 07777) == 0600) return;
  if (::chmod(Path.constData(), 0600) != 0)
    CodeSite.SendError(QStringLiteral("Cannot restrict the access to '%1'").arg(AFileName));
}

// A missing file is created empty with mode 0600 (set with fchmod, so the
// umask cannot widen or narrow it); SQLite takes an empty file as a new
// database and gives the -journal, -wal and -shm files it creates later the
// same mode.
void CreateOwnerOnly(const QString& AFileName) {
  const QByteArray Path = QFile::encodeName(AFileName);
  // O_EXCL makes the existence test and the creation one step, so the fchmod below only reaches a
  // file that was created here.
  const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (Fd < 0) return;  // exists already (or cannot be made: the open reports it)
  if (::fchmod(Fd, 0600) != 0)
    CodeSite.SendError(QStringLiteral("Cannot restrict the access to '%1'").arg(AFileName));
  ::close(Fd);
}

// The companions have to go with the main file: a journal or WAL left behind could be applied to
// the new database of the same name. A companion that does not exist is simply passed over.
void RemoveDatabaseFiles(const QString& AFileName) {
  QFile::remove(AFileName);
  for (const char* Suffix : CompanionSuffixes) QFile::remove(AFileName + QLatin1String(Suffix));
}

// The names the constructor accepts, in upper case because it compares after toUpper(); "wal" in
// the options is therefore valid.
const QStringList& JournalModes() {
  static const QStringList L = {QStringLiteral("DELETE"), QStringLiteral("TRUNCATE"), QStringLiteral("PERSIST"),
                                QStringLiteral("MEMORY"), QStringLiteral("WAL"), QStringLiteral("OFF")};
  return L;
}

// An empty setting is refused here, unlike an empty journal mode, which leaves the file's mode as
// it is.
const QStringList& SynchronousModes() {
  static const QStringList L = {QStringLiteral("OFF"), QStringLiteral("NORMAL"), QStringLiteral("FULL"),
                                QStringLiteral("EXTRA")};
  return L;
}

}  // namespace

// ---------------------------------------------------------------------------

bool TryDecimalToInt64(const QString& S, qint64& AValue) {
  // Takes an optional sign and ASCII digits, nothing else: "", "-", " 12" and "1.5" fail. AValue
  // is written only on success.
  qsizetype I = 0;
  bool Negative = false;
  if (I < S.size() && (S.at(I) == QLatin1Char('-') || S.at(I) == QLatin1Char('+'))) {
    Negative = S.at(I) == QLatin1Char('-');
    ++I;
  }
  if (I >= S.size()) return false;
  // The negative range reaches one further: 9223372036854775808 is valid after "-" but too large
  // without it.
  const quint64 Limit = Negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                 : quint64(std::numeric_limits<qint64>::max());
  quint64 V = 0;
  for (; I < S.size(); ++I) {
    const char16_t U = S.at(I).unicode();
    if (U < u'0' || U > u'9') return false;
    const quint64 D = U - u'0';
    // Tests V * 10 + D against Limit without overflowing. With the positive limit and V =
    // 922337203685477580, D = 7 gives (Limit - 7) / 10 = V and passes; D = 8 gives
    // 922337203685477579, which is below V, and fails.
    if (V > (Limit - D) / 10) return false;
    V = V * 10 + D;
  }
  // Negated as unsigned, since the smallest value has no positive counterpart in qint64: V = 2^63
  // gives 0 - V = 2^63, which converts to -2^63.
  AValue = Negative ? qint64(0 - V) : qint64(V);
  return true;
}

bool TryDecimalToInt(const QString& S, int& AValue) {
  // Read with 64 bits first, so "3000000000" is recognised and refused by the range test instead
  // of wrapping to a negative int.
  qint64 V = 0;
  if (!TryDecimalToInt64(S, V) || V < std::numeric_limits<int>::min() || V > std::numeric_limits<int>::max())
    return false;
  AValue = int(V);
  return true;
}

bool EDatabaseError::IsDamagedFile() const {
  // Only these two codes say that the content itself is unusable. A busy, locked or unreadable
  // file must not count, because OpenOrRecreateLiteDB deletes the file on this answer.
  return FResultCode == SQLITE_CORRUPT || FResultCode == SQLITE_NOTADB;
}

TSQLParam TSQLParam::Blob(const QByteArray& AValue) {
  TSQLParam P;
  P.FKind = pkBlob;
  P.FBlob = AValue;
  return P;
}

// ---------------------------------------------------------------------------
// TResultSet

void TResultSet::Close() {
  // With the names gone no column index is valid any more, so reading a field of a closed result
  // throws instead of giving null.
  FActive = false;
  FNames.clear();
  FDeclTypes.clear();
  FRows.clear();
  FRow = 0;
}

QString TResultSet::FieldName(int AIndex) const {
  if (AIndex < 0 || AIndex >= FNames.size())
    throw EDatabaseError(QStringLiteral("Column index %1 out of range").arg(AIndex));
  return FNames.at(AIndex);
}

QString TResultSet::FieldDeclType(int AIndex) const {
  if (AIndex < 0 || AIndex >= FDeclTypes.size())
    throw EDatabaseError(QStringLiteral("Column index %1 out of range").arg(AIndex));
  return FDeclTypes.at(AIndex);
}

int TResultSet::IndexOf(const QString& AFieldName) const {
  // Case is ignored and the first match wins, so of two columns with the same name in a join only
  // the first can be reached by name.
  for (int I = 0; I < FNames.size(); ++I)
    if (FNames.at(I).compare(AFieldName, Qt::CaseInsensitive) == 0) return I;
  return -1;
}

int TResultSet::CheckedIndex(const QString& AFieldName) const {
  const int I = IndexOf(AFieldName);
  if (I < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(AFieldName));
  return I;
}

bool TResultSet::FieldExists(const QString& AField) const {
  return IndexOf(AField) >= 0;
}

const TResultSet::TValue& TResultSet::Value(int AIndex) const {
  if (AIndex < 0 || AIndex >= FNames.size())
    throw EDatabaseError(QStringLiteral("Column index %1 out of range").arg(AIndex));
  // A valid column past the last row, or in a result without rows, reads as this shared empty
  // value; only a wrong column index throws.
  static const TValue Null;
  if (Eof()) return Null;
  return FRows[size_t(FRow)][size_t(AIndex)];
}


// ---------------------------------------------------------------------------
// Value conversions

namespace SQLValue {

// A stored text that reads as its units: QString::fromUtf16 (the text of a
// fully read result) treats a first unit U+FEFF or U+FFFE as a byte-order
// mark (dropped; U+FFFE swaps the bytes of the rest) and copies any other
// text unit by unit.
bool IsPlainText(const TSQLValueView& V) {
  return V.Type == SQLITE_TEXT && !(V.TextLength > 0 && (V.Text[0] == u'\uFEFF' || V.Text[0] == u'\uFFFE'));
}

bool IsBooleanDeclType(const QString& ADeclType) {
  // SQLite has no boolean storage type, so the declared type of the column is the only hint that a
  // stored 0 or 1 is a flag. The whole name must match: "BOOL" is not taken as one.
  return ADeclType.compare(QLatin1String("BOOLEAN"), Qt::CaseInsensitive) == 0;
}

namespace {

QString TextOf(const TSQLValueView& V) {
  // Blob bytes are read as UTF-8, whatever encoding the database uses for its texts.
  if (V.Type == SQLITE_BLOB) return QString::fromUtf8(V.Blob, V.BlobLength);
  // Every text of every row read comes through here: copied as it is unless
  // QString::fromUtf16 would read it otherwise.
  if (!IsPlainText(V)) return QString::fromUtf16(V.Text, V.TextLength);
  return QString(reinterpret_cast<const QChar*>(V.Text), V.TextLength);
}

// The text for a conversion that keeps nothing of it: a stored text is not copied.
QString TransientTextOf(const TSQLValueView& V) {
  if (V.Type == SQLITE_BLOB) return QString::fromUtf8(V.Blob, V.BlobLength);
  // The string points into the buffer behind the view, so it may only be used while the row is
  // current and must not be handed on.
  return QString::fromRawData(reinterpret_cast<const QChar*>(V.Text), V.TextLength);
}

}  // namespace

QString AsString(const TSQLValueView& V, bool ABooleanColumn) {
  // In a BOOLEAN column 0 becomes "Falsch" and any other number "Wahr"; a text stored in such a
  // column comes back unchanged.
  switch (V.Type) {
    case SQLITE_NULL: return QString();
    case SQLITE_INTEGER:
      if (ABooleanColumn) return V.Integer != 0 ? QStringLiteral("Wahr") : QStringLiteral("Falsch");
      return QString::number(V.Integer);
    case SQLITE_FLOAT:
      if (ABooleanColumn) return V.Float != 0 ? QStringLiteral("Wahr") : QStringLiteral("Falsch");
      return FloatToStr(V.Float);
    default: return TextOf(V);
  }
}

qint64 AsInt64(const TSQLValueView& V) {
  switch (V.Type) {
    // -1 stands for null, unreadable text and out-of-range numbers alike, so a stored -1 cannot be
    // told from them; FieldIsNull separates at least the null.
    case SQLITE_NULL: return -1;
    case SQLITE_INTEGER: return V.Integer;
    case SQLITE_FLOAT:
      // The bound lies just below 2^63 (about 9.223e18), so the rounded value fits into qint64.
      // NaN passes no comparison and needs the isfinite test.
      if (!std::isfinite(V.Float) || std::fabs(V.Float) > 9.2e18) return -1;
      return Round(V.Float);
    default: {
      // Texts, and blobs read as text, must be whole decimal numbers: "12" gives 12, "12.5" and "
      // 12" give -1.
      qint64 R = 0;
      return TryDecimalToInt64(TransientTextOf(V), R) ? R : -1;
    }
  }
}

int AsInteger(const TSQLValueView& V) {
  const qint64 R = AsInt64(V);
  // A value outside int is answered as unreadable: 3000000000 gives -1, not a wrapped number.
  if (R < std::numeric_limits<int>::min() || R > std::numeric_limits<int>::max()) return -1;
  return int(R);
}

double AsDouble(const TSQLValueView& V) {
  switch (V.Type) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER: return double(V.Integer);
    case SQLITE_FLOAT: return V.Float;
    default: {
      const QString T = TransientTextOf(V);
      double R = 0;
      // The order counts for a text that both formats can read, such as one whose separator means
      // decimals in one and thousands in the other: the default settings win.
      if (TryStrToFloat(T, R, DefaultFormatSettings())) return R;
      if (TryStrToFloat(T, R, EnglishFormatSettings)) return R;
      return 0;
    }
  }
}

TDateTime AsDateTime(const TSQLValueView& V) {
  // A number in a date column is not taken as a day count or a timestamp; it gives 0, the same
  // answer as null or a text that is no SQL date.
  if (V.Type != SQLITE_TEXT) return 0;
  TDateTime R = 0;
  return TrySQLStrToDateTime(TransientTextOf(V), R) ? R : 0;
}

bool AsSQLBool(const TSQLValueView& V, bool ABooleanColumn) {
  switch (V.Type) {
    case SQLITE_NULL: return false;
    // A stored 2 is true in a BOOLEAN column but false in any other, where only 1 counts.
    case SQLITE_INTEGER: return ABooleanColumn ? V.Integer != 0 : V.Integer == 1;
    case SQLITE_TEXT: {
      // Compared in place without a copy and with exact case, by the same two words as
      // SQLBoolToBool.
      const QStringView T(V.Text, V.TextLength);
      return T == QLatin1String("1") || T == QLatin1String("Wahr");
    }
    // Floats and blobs are judged by their text form, so a blob holding the single character "1"
    // is true.
    default: return TLiteDB::SQLBoolToBool(AsString(V, ABooleanColumn));
  }
}

std::unique_ptr<TMemoryStream> AsBlob(const TSQLValueView& V, bool ABooleanColumn) {
  auto Stream = std::make_unique<TMemoryStream>();
  // Null and an empty blob both give an empty stream. Other values are written as their text in
  // UTF-8: the integer 12 becomes the two bytes "12".
  switch (V.Type) {
    case SQLITE_NULL: break;
    case SQLITE_BLOB: Stream->Write(QByteArray(V.Blob, V.BlobLength)); break;
    default: Stream->Write(AsString(V, ABooleanColumn).toUtf8()); break;
  }
  return Stream;
}

}  // namespace SQLValue

// ---------------------------------------------------------------------------
// TResultSet accessors

bool TResultSet::IsBooleanColumn(int AIndex) const {
  // QList::at does no range check in release builds, so the accessors call View first, whose check
  // throws on a bad index.
  return SQLValue::IsBooleanDeclType(FDeclTypes.at(AIndex));
}

TSQLValueView TResultSet::View(int AIndex) const {
  // The text and blob pointers below belong to the stored value; the view is usable only until the
  // result is closed or filled again.
  const TValue& V = Value(AIndex);
  TSQLValueView R;
  R.Type = V.Type;
  R.Integer = V.Integer;
  R.Float = V.Float;
  R.Text = reinterpret_cast<const char16_t*>(V.Text.utf16());
  R.TextLength = V.Text.size();
  R.Blob = V.Blob.constData();
  R.BlobLength = V.Blob.size();
  return R;
}

QString TResultSet::FieldAsString(int AIndex) const {
  const TSQLValueView V = View(AIndex);
  if (V.Type == SQLITE_TEXT) return Value(AIndex).Text;  // shared, not copied
  return SQLValue::AsString(V, IsBooleanColumn(AIndex));
}

QString TResultSet::FieldAsString(const QString& AFieldName) const {
  return FieldAsString(CheckedIndex(AFieldName));
}

qint64 TResultSet::FieldAsInt64(int AIndex) const { return SQLValue::AsInt64(View(AIndex)); }
qint64 TResultSet::FieldAsInt64(const QString& AFieldName) const { return FieldAsInt64(CheckedIndex(AFieldName)); }
bool TResultSet::FieldAsSQLBool(int AIndex) const {
  const TSQLValueView V = View(AIndex);  // checks the position first
  return SQLValue::AsSQLBool(V, IsBooleanColumn(AIndex));
}
int TResultSet::FieldAsInteger(int AIndex) const { return SQLValue::AsInteger(View(AIndex)); }
int TResultSet::FieldAsInteger(const QString& AFieldName) const { return FieldAsInteger(CheckedIndex(AFieldName)); }
bool TResultSet::FieldIsNull(int AIndex) const { return Value(AIndex).Type == SQLITE_NULL; }
bool TResultSet::FieldIsNull(const QString& AFieldName) const { return FieldIsNull(CheckedIndex(AFieldName)); }

std::unique_ptr<TMemoryStream> TResultSet::FieldAsBlob(int AIndex) const {
  const TSQLValueView V = View(AIndex);  // checks the position first
  return SQLValue::AsBlob(V, IsBooleanColumn(AIndex));
}

std::unique_ptr<TMemoryStream> TResultSet::FieldAsBlob(const QString& AFieldName) const {
  return FieldAsBlob(CheckedIndex(AFieldName));
}

double TResultSet::FieldAsDouble(int AIndex) const { return SQLValue::AsDouble(View(AIndex)); }
double TResultSet::FieldAsDouble(const QString& AFieldName) const { return FieldAsDouble(CheckedIndex(AFieldName)); }
TDateTime TResultSet::FieldAsDateTime(int AIndex) const { return SQLValue::AsDateTime(View(AIndex)); }
TDateTime TResultSet::FieldAsDateTime(const QString& AFieldName) const {
  return FieldAsDateTime(CheckedIndex(AFieldName));
}

// ---------------------------------------------------------------------------
// TRowCursor

namespace {

QString ColumnName(sqlite3_stmt* AStmt, int AColumn) {
  return QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_name16(AStmt, AColumn)));
}

QString ColumnDeclType(sqlite3_stmt* AStmt, int AColumn) {
  const void* Decl = sqlite3_column_decltype16(AStmt, AColumn);
  // Expressions such as count(*) have no declared type; the empty text then means that the column
  // is not boolean.
  return Decl ? QString::fromUtf16(static_cast<const char16_t*>(Decl)) : QString();
}

}  // namespace

TRowCursor::TColumns TRowCursor::TColumns::Of(sqlite3_stmt* AStmt) {
  // The boolean test is made once per preparation here, so reading a row compares no type names.
  TColumns R;
  const int Columns = sqlite3_column_count(AStmt);
  R.Names.reserve(Columns);
  R.Boolean.reserve(Columns);
  for (int C = 0; C < Columns; ++C) {
    R.Names << ColumnName(AStmt, C);
    R.Boolean << SQLValue::IsBooleanDeclType(ColumnDeclType(AStmt, C));
  }
  return R;
}

int TRowCursor::IndexOf(const QString& AFieldName) const {
  for (int I = 0; I < FNames.size(); ++I)
    if (FNames.at(I).compare(AFieldName, Qt::CaseInsensitive) == 0) return I;
  return -1;
}

int TRowCursor::CheckedIndex(const QString& AFieldName) const {
  const int I = IndexOf(AFieldName);
  if (I < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(AFieldName));
  return I;
}

TSQLValueView TRowCursor::View(int AIndex) const {
  if (AIndex < 0 || AIndex >= FNames.size())
    throw EDatabaseError(QStringLiteral("Column index %1 out of range").arg(AIndex));
  // Text and blob pointers in the view belong to SQLite and end with the next step or reset of the
  // statement.
  TSQLValueView V;
  // The column's value is looked up once and its parts read from it (the
  // sqlite3_column_* calls would each look it up again). The cursor's
  // connection belongs to this thread alone, so reading that value directly
  // is safe. The type first: the text and blob reads below must not convert
  // the value.
  sqlite3_value* Value = sqlite3_column_value(FStmt, AIndex);
  V.Type = sqlite3_value_type(Value);
  switch (V.Type) {
    case SQLITE_INTEGER: V.Integer = sqlite3_value_int64(Value); break;
    case SQLITE_FLOAT: V.Float = sqlite3_value_double(Value); break;
    case SQLITE_TEXT:
      // The text must be fetched before its length: the UTF-16 request may convert the value, and
      // the byte count then refers to that form. Two bytes make one unit.
      V.Text = static_cast<const char16_t*>(sqlite3_value_text16(Value));
      V.TextLength = sqlite3_value_bytes16(Value) / 2;
      break;
    case SQLITE_BLOB:
      V.Blob = static_cast<const char*>(sqlite3_value_blob(Value));
      V.BlobLength = sqlite3_value_bytes(Value);
      break;
    default: break;
  }
  return V;
}

QString TRowCursor::FieldAsString(int AIndex) const {
  const TSQLValueView V = View(AIndex);  // checks the position first
  return SQLValue::AsString(V, FBoolean.at(AIndex));
}
QString TRowCursor::FieldAsTextView(int AIndex) const {
  const TSQLValueView V = View(AIndex);
  // Not copied: the string, and copies made of it, point into the current row and must not be kept
  // after the row callback. Unlike in FieldAsString, a leading byte-order mark stays in the text.
  if (V.Type == SQLITE_TEXT) return QString::fromRawData(reinterpret_cast<const QChar*>(V.Text), V.TextLength);
  return SQLValue::AsString(V, FBoolean.at(AIndex));
}

bool TRowCursor::FieldAsSQLBool(int AIndex) const {
  const TSQLValueView V = View(AIndex);  // checks the position first
  return SQLValue::AsSQLBool(V, FBoolean.at(AIndex));
}
QStringList TRowCursor::FieldAsLines(int AIndex) const {
  const TSQLValueView V = View(AIndex);  // checks the position first
  // A text that reads as its units is split in place: the lines are the
  // only copies.
  if (SQLValue::IsPlainText(V)) return SetLinesText(QStringView(V.Text, V.TextLength));
  return SetLinesText(SQLValue::AsString(V, FBoolean.at(AIndex)));
}
int TRowCursor::FieldAsInteger(int AIndex) const { return SQLValue::AsInteger(View(AIndex)); }
qint64 TRowCursor::FieldAsInt64(int AIndex) const { return SQLValue::AsInt64(View(AIndex)); }
bool TRowCursor::FieldIsNull(int AIndex) const { return View(AIndex).Type == SQLITE_NULL; }
std::unique_ptr<TMemoryStream> TRowCursor::FieldAsBlob(int AIndex) const {
  const TSQLValueView V = View(AIndex);  // checks the position first
  return SQLValue::AsBlob(V, FBoolean.at(AIndex));
}
double TRowCursor::FieldAsDouble(int AIndex) const { return SQLValue::AsDouble(View(AIndex)); }
TDateTime TRowCursor::FieldAsDateTime(int AIndex) const { return SQLValue::AsDateTime(View(AIndex)); }


// ---------------------------------------------------------------------------
// TLiteDB

TLiteDB::TLiteDB(const QString& FileName, const QString& AEncoding, const TLiteDBOptions& AOptions)
    : FFileName(FileName), FOptions(AOptions) {
  int Flags = 0;
  const bool Create = AEncoding.compare(QLatin1String("CreateUTF16"), Qt::CaseInsensitive) == 0;
  // NOMUTEX switches off SQLite's own locking of the connection, so it must not be used by two
  // threads at the same time.
  if (Create) Flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
  else if (AEncoding.compare(QLatin1String("ReadOnly"), Qt::CaseInsensitive) == 0)
    Flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
  else
    throw EDatabaseError(QStringLiteral("Unknown open mode '%1'").arg(AEncoding));

  const QString Journal = FOptions.JournalMode.toUpper();
  const QString Sync = FOptions.Synchronous.toUpper();
  if (!Journal.isEmpty() && !JournalModes().contains(Journal))
    throw EDatabaseError(QStringLiteral("Unknown journal mode '%1'").arg(FOptions.JournalMode));
  if (!SynchronousModes().contains(Sync))
    throw EDatabaseError(QStringLiteral("Unknown synchronous setting '%1'").arg(FOptions.Synchronous));

  // Has to come before sqlite3_open_v2, which would create a missing file with the mode the umask
  // allows. The first call handles a missing file, the second an existing one.
  if (FOptions.PrivateFiles && Create) {
    CreateOwnerOnly(FileName);
    MakeOwnerOnly(FileName);
  }

  const QByteArray Path = QFile::encodeName(FileName);
  const int RC = sqlite3_open_v2(Path.constData(), &FDB, Flags, nullptr);
  // A failed open usually still returns a handle that holds the error text; Fail reads it and then
  // closes the handle.
  if (RC != SQLITE_OK) Fail(QStringLiteral("Cannot open '%1'").arg(FileName));
  // From here on sqlite3_step returns extended codes as well, which is why codes are masked with
  // 0xFF before they go into an exception.
  sqlite3_extended_result_codes(FDB, 1);
  // Before the first statement: the pragmas below already read the file, and
  // a file that another connection is writing must make them wait, not fail.
  sqlite3_busy_timeout(FDB, FOptions.BusyTimeout);

  try {
    // The text encoding can only be chosen before anything is written to a
    // new file; on an existing file SQLite ignores it.
    if (Create) Run(QStringLiteral("PRAGMA encoding = 'UTF-16'"), {}, nullptr);
    Run(QStringLiteral("PRAGMA locking_mode = NORMAL"), {}, nullptr);
    Run(QStringLiteral("PRAGMA synchronous = ") + Sync, {}, nullptr);
    // In these three options a negative number keeps SQLite's default, while 0 is sent: for
    // wal_autocheckpoint it switches automatic checkpoints off.
    if (FOptions.WalAutoCheckpoint >= 0)
      Run(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(FOptions.WalAutoCheckpoint), {}, nullptr);
    if (FOptions.JournalSizeLimit >= 0)
      Run(QStringLiteral("PRAGMA journal_size_limit = %1").arg(FOptions.JournalSizeLimit), {}, nullptr);
    if (FOptions.MmapSize >= 0) Run(QStringLiteral("PRAGMA mmap_size = %1").arg(FOptions.MmapSize), {}, nullptr);
    if (!Journal.isEmpty()) {
      // SQLite does not fail when it cannot grant a journal mode but answers the one in force: an
      // in-memory database asked for WAL answers "memory". Only the comparison shows that.
      TResultSet R;
      Run(QStringLiteral("PRAGMA journal_mode = ") + Journal, {}, &R);
      const QString Granted = R.Eof() ? QString() : R.FieldAsString(0);
      if (Granted.compare(Journal, Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("Journal mode %1 not available (got '%2')").arg(Journal, Granted));
    }
    // Opening succeeds on any file; the first read tells whether it is a database.
    TResultSet Probe;
    Run(QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, &Probe);
  } catch (const EDatabaseError& E) {
    // The destructor does not run for a constructor that throws, so the handle is released here.
    // The result code travels on in the new exception because OpenOrRecreateLiteDB decides by it.
    ClearStatementCache();
    sqlite3_close_v2(FDB);
    FDB = nullptr;
    throw EDatabaseError(QStringLiteral("Cannot open '%1': %2").arg(FileName, E.Message()), E.ResultCode());
  }
  // Companions left by an earlier run (or by a program that knew nothing of
  // the rule) follow the main file.
  if (FOptions.PrivateFiles && Create) {
    MakeOwnerOnly(FileName);
    for (const char* Suffix : CompanionSuffixes) MakeOwnerOnly(FileName + QLatin1String(Suffix));
  }
}

TLiteDB::~TLiteDB() {
  Close();
}

void TLiteDB::ClearStatementCache() {
  for (sqlite3_stmt* S : std::as_const(FStatements)) sqlite3_finalize(S);
  FStatements.clear();
  // Keyed by statement address, so it has to be emptied together with the statements: a later
  // statement could get a freed address and would then be read with foreign column names.
  FColumns.clear();
}

bool TLiteDB::Close() {
  // Statements still kept would make sqlite3_close refuse with SQLITE_BUSY.
  ClearStatementCache();
  if (!FDB) return true;
  // sqlite3_close (not _v2): a statement still open is a leak of ours, and
  // the connection then stays open rather than closing behind our back.
  const int RC = sqlite3_close(FDB);
  if (RC != SQLITE_OK) {
    CodeSite.SendError(QStringLiteral("Closing '%1' left statements open; closed when they end").arg(FFileName));
    sqlite3_close_v2(FDB);
  }
  // The handle is given up in both cases, so later queries find no connection and answer their
  // failure values; a second Close() answers true.
  FDB = nullptr;
  return RC == SQLITE_OK;
}

void TLiteDB::Fail(const QString& AContext) {
  // Text and code live in the connection and must be read before it is closed.
  const QString Msg = AContext + QStringLiteral(": ") + ErrorText(FDB);
  const int Code = ErrorCode(FDB);
  if (FDB) {
    ClearStatementCache();
    sqlite3_close_v2(FDB);
    FDB = nullptr;
  }
  throw EDatabaseError(Msg, Code);
}

namespace {

// Many texts differ only in their number of placeholders (CheckIntIDs):
// beyond this many kept statements the cache starts anew.
constexpr qsizetype MaxCachedStatements = 200;

// Resets a statement (and drops its bound values) when a run ends, also by
// an exception: a kept statement must hold no read transaction and no copy
// of a value until its next use.
struct TStatementUse {
  sqlite3_stmt* S;
  bool Kept;
  ~TStatementUse() {
    if (Kept) {
      // sqlite3_reset repeats the error of the last step, which has been reported already, so its
      // result is ignored. It keeps the bound values; those need the second call.
      sqlite3_reset(S);
      sqlite3_clear_bindings(S);
    } else {
      sqlite3_finalize(S);
    }
  }
};

}  // namespace

sqlite3_stmt* TLiteDB::CachedStatement(const QString& AQuery) {
  // The exact text is the key. Null comes back for an empty text, for several statements and for a
  // comment after the first one: Run then prepares piece by piece, ReadRows refuses. The cache
  // owns what is returned, so callers reset it but do not finalize it.
  if (sqlite3_stmt* S = FStatements.value(AQuery)) return S;
  sqlite3_stmt* Stmt = nullptr;
  const void* Tail = nullptr;
  // The length is in bytes, two per UTF-16 unit. The persistent flag tells SQLite that the
  // statement will be kept for long and used often.
  if (sqlite3_prepare16_v3(FDB, AQuery.utf16(), int(AQuery.size() * 2), SQLITE_PREPARE_PERSISTENT, &Stmt, &Tail) !=
      SQLITE_OK) {
    const QString Msg = ErrorText(FDB);
    const int Code = ErrorCode(FDB);
    sqlite3_finalize(Stmt);
    throw EDatabaseError(Msg, Code);
  }
  if (!Stmt || !IsBlankTail(static_cast<const char16_t*>(Tail))) {
    sqlite3_finalize(Stmt);
    return nullptr;
  }
  // The new statement is inserted only after this, so the clearing cannot finalize it.
  if (FStatements.size() >= MaxCachedStatements) ClearStatementCache();
  FStatements.insert(AQuery, Stmt);
  return Stmt;
}

void TLiteDB::Bind(sqlite3_stmt* Stmt, const TSQLParams& AParams, size_t& NextParam) {
  // NextParam runs on across the statements of one text: with two placeholders in the first and
  // one in the second, they take values 0 and 1, then value 2.
  const int Count = sqlite3_bind_parameter_count(Stmt);
  for (int I = 1; I <= Count; ++I) {
    if (NextParam >= AParams.size()) throw EDatabaseError(QStringLiteral("Statement needs more values than were given"));
    const TSQLParam& P = AParams[NextParam++];
    int RC = SQLITE_OK;
    switch (P.Kind()) {
      case TSQLParam::pkNull: RC = sqlite3_bind_null(Stmt, I); break;
      case TSQLParam::pkText:
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement does not depend on how
        // long AParams lives.
        RC = sqlite3_bind_text16(Stmt, I, P.Text().utf16(), int(P.Text().size() * 2), SQLITE_TRANSIENT);
        break;
      case TSQLParam::pkInteger: RC = sqlite3_bind_int64(Stmt, I, P.Integer()); break;
      case TSQLParam::pkFloat: RC = sqlite3_bind_double(Stmt, I, P.Float()); break;
      case TSQLParam::pkBlob:
        RC = sqlite3_bind_blob(Stmt, I, P.Bytes().constData(), int(P.Bytes().size()), SQLITE_TRANSIENT);
        break;
    }
    if (RC != SQLITE_OK) throw EDatabaseError(ErrorText(FDB), RC & 0xFF);
  }
}

void TLiteDB::Run(const QString& AQuery, const TSQLParams& AParams, TResultSet* ARows) {
  // A single statement comes from the cache and takes one turn of the loop; otherwise each turn
  // prepares one statement and moves Sql to the text behind it. ARows ends up with the rows of the
  // last statement that has columns.
  sqlite3_stmt* Kept = CachedStatement(AQuery);
  const char16_t* Sql = reinterpret_cast<const char16_t*>(AQuery.utf16());
  size_t NextParam = 0;
  bool Any = false;
  while (Kept || (Sql && !IsBlankTail(Sql))) {
    sqlite3_stmt* Stmt = Kept;
    const bool IsKept = Kept != nullptr;
    if (IsKept) {
      // With Sql and Kept both null the loop ends after this turn, and the check for surplus
      // values below treats this statement as the last one.
      Sql = nullptr;
      Kept = nullptr;
    } else {
      const void* Tail = nullptr;
      if (sqlite3_prepare16_v3(FDB, Sql, -1, 0, &Stmt, &Tail) != SQLITE_OK) {
        const QString Msg = ErrorText(FDB);
        const int Code = ErrorCode(FDB);
        sqlite3_finalize(Stmt);
        throw EDatabaseError(Msg, Code);
      }
      Sql = static_cast<const char16_t*>(Tail);
      if (!Stmt) continue;  // only a comment or blanks
    }
    Any = true;
    const TStatementUse Use{Stmt, IsKept};

    Bind(Stmt, AParams, NextParam);
    // Tested before the first step, so surplus values keep the last statement from running;
    // earlier statements of the text have already taken effect unless the caller's transaction
    // undoes them.
    if ((!Sql || IsBlankTail(Sql)) && NextParam != AParams.size())
      throw EDatabaseError(QStringLiteral("More values given than the statement takes"));

    const int Columns = sqlite3_column_count(Stmt);
    const bool Collect = ARows && Columns > 0;
    if (Collect) ARows->Close();
    // A kept statement that SQLite prepares again at its first step (the
    // schema changed since) may have other columns then: names are read
    // again after that step.
    auto ReadNames = [&] {
      ARows->FNames.clear();
      ARows->FDeclTypes.clear();
      for (int C = 0; C < sqlite3_column_count(Stmt); ++C) {
        ARows->FNames << ColumnName(Stmt, C);
        ARows->FDeclTypes << ColumnDeclType(Stmt, C);
      }
    };
    // Starts as true when no rows are collected, so names are not read then.
    bool Named = !Collect;
    for (;;) {
      const int RC = sqlite3_step(Stmt);
      if (RC == SQLITE_DONE) break;
      if (RC != SQLITE_ROW) throw EDatabaseError(ErrorText(FDB), RC & 0xFF);
      if (!Collect) continue;
      if (!Named) ReadNames();
      Named = true;
      const int Count = int(ARows->FNames.size());
      std::vector<TResultSet::TValue> Row(static_cast<size_t>(Count));
      for (int C = 0; C < Count; ++C) {
        TResultSet::TValue& V = Row[size_t(C)];
        V.Type = sqlite3_column_type(Stmt, C);
        switch (V.Type) {
          case SQLITE_INTEGER: V.Integer = sqlite3_column_int64(Stmt, C); break;
          case SQLITE_FLOAT: V.Float = sqlite3_column_double(Stmt, C); break;
          case SQLITE_TEXT: {
            const auto* T = static_cast<const char16_t*>(sqlite3_column_text16(Stmt, C));
            // Copied because SQLite's buffer ends with the next step; fromUtf16 also drops a
            // leading byte-order mark here.
            V.Text = QString::fromUtf16(T, sqlite3_column_bytes16(Stmt, C) / 2);
            break;
          }
          case SQLITE_BLOB: {
            const auto* B = static_cast<const char*>(sqlite3_column_blob(Stmt, C));
            V.Blob = QByteArray(B, sqlite3_column_bytes(Stmt, C));
            break;
          }
          default: break;
        }
      }
      ARows->FRows.push_back(std::move(Row));
    }
    // Without any row the loop has read no names; reading them now lets FieldExists and FieldName
    // work on an empty result.
    if (!Named && sqlite3_column_count(Stmt) > 0) ReadNames();
    if (Collect) ARows->FActive = true;
  }
  if (!Any) throw EDatabaseError(QStringLiteral("Empty statement"));
  // Catches surplus values when a comment follows the last statement: the check in the loop still
  // saw text ahead and could not know that it was the last.
  if (NextParam != AParams.size()) throw EDatabaseError(QStringLiteral("More values given than the statement takes"));
  if (ARows && !ARows->FActive) ARows->FActive = true;  // a statement without columns: empty result
  // Puts the result on its first row, so callers such as GetLatLonFromPLZ can read fields without
  // calling First().
  if (ARows) ARows->FRow = 0;
}

bool TLiteDB::ReadRows(const QString& AQuery, const TSQLParams& AParams,
                       const std::function<void(const TRowCursor&)>& AOnRow) {
  // Rows go to the callback one by one and are not collected. When a later step fails the answer
  // is false, but the rows already delivered stay delivered.
  if (!FDB) return false;
  sqlite3_stmt* Stmt = nullptr;
  bool Kept = true;
  try {
    Stmt = CachedStatement(AQuery);
    if (!Stmt) throw EDatabaseError(QStringLiteral("Rows are read from one statement only"));
    size_t NextParam = 0;
    Bind(Stmt, AParams, NextParam);
    if (NextParam != AParams.size()) throw EDatabaseError(QStringLiteral("More values given than the statement takes"));
  } catch (const EDatabaseError& E) {
    // The TStatementUse guard does not exist yet at this point, so values bound before the failure
    // are dropped by hand.
    if (Stmt) {
      sqlite3_reset(Stmt);
      sqlite3_clear_bindings(Stmt);
    }
    CodeSite.SendErrorThrottled(E.Message());
    SetError(E.Message());
    return false;
  }
  const TStatementUse Use{Stmt, Kept};
  std::optional<TRowCursor> Cursor;
  for (;;) {
    const int RC = sqlite3_step(Stmt);
    if (RC == SQLITE_DONE) return true;
    if (RC != SQLITE_ROW) {
      const QString Msg = ErrorText(FDB);
      CodeSite.SendErrorThrottled(Msg);
      SetError(Msg);
      return false;
    }
    // Column names after the first step: a statement that SQLite prepared
    // again after a schema change has its new columns then. They are read
    // once per preparation of the kept statement.
    if (!Cursor) {
      TKeptColumns& K = FColumns[Stmt];
      // SQLite counts how often it prepared the statement again by itself; an unchanged count
      // means the kept names still hold. The last argument 0 leaves the counter running, as a
      // reset would hide a later change.
      const int Reprepared = sqlite3_stmt_status(Stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
      if (K.Reprepared != Reprepared) {
        K.Columns = TRowCursor::TColumns::Of(Stmt);
        K.Reprepared = Reprepared;
      }
      Cursor.emplace(TRowCursor(Stmt, K.Columns));
    }
    // The statement is in use until the loop ends, so the callback must not run the same query
    // text on this connection. An exception it throws passes to the caller after the guard has
    // reset the statement.
    AOnRow(*Cursor);
  }
}

bool TLiteDB::Query(const QString& AQuery, const TSQLParams& AParams) {
  if (!FDB) return false;
  try {
    const sqlite3_int64 Before = sqlite3_total_changes64(FDB);
    Run(AQuery, AParams, nullptr);
    // True means that rows changed. An UPDATE that matches no row answers false just like an
    // error; Exec tells the two apart with 0 and -1.
    return sqlite3_total_changes64(FDB) > Before;
  } catch (const EDatabaseError& E) {
    CodeSite.SendErrorThrottled(E.Message());
    SetError(E.Message());
    return false;
  }
}

bool TLiteDB::GetResult(const QString& AQuery, TResultSet& AResult, const TSQLParams& AParams) {
  // Emptied before anything else, so that no failure leaves the rows of an earlier query to be
  // taken for the answer.
  AResult.Close();
  if (!FDB) return false;
  try {
    Run(AQuery, AParams, &AResult);
    return true;
  } catch (const EDatabaseError& E) {
    CodeSite.SendErrorThrottled(E.Message());
    // Run may have collected rows before the step that failed; a partial result is not handed out.
    AResult.Close();
    SetError(E.Message());
    return false;
  }
}

bool TLiteDB::GetResultsAsStrings(const QString& AQuery, QStringList& AResult, const TSQLParams& AParams) {
  // Takes the first column only and appends behind what AResult already holds; a null becomes an
  // empty string, so the number of added entries matches the rows read.
  TResultSet R;
  if (!GetResult(AQuery, R, AParams)) return false;
  for (R.First(); !R.Eof(); R.Next()) {
    try {
      AResult << R.FieldAsString(0);
    } catch (const EDatabaseError& E) {
      CodeSite.SendErrorThrottled(E.Message());
      SetError(E.Message());
    }
  }
  return true;
}

int TLiteDB::Exec(const QString& AQuery, const TSQLParams& AParams) {
  if (!FDB) return -1;
  try {
    const sqlite3_int64 Before = sqlite3_total_changes64(FDB);
    Run(AQuery, AParams, nullptr);
    const sqlite3_int64 Changed = sqlite3_total_changes64(FDB) - Before;
    // Covers all statements of the text, rows changed by triggers included. The cap keeps a huge
    // count from turning negative and looking like the failure value -1.
    return Changed > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(Changed);
  } catch (const EDatabaseError& E) {
    CodeSite.SendErrorThrottled(E.Message());
    SetError(E.Message());
    return -1;
  }
}

qint64 TLiteDB::GetLastInsertID() const {
  // 0 already means that this connection has inserted nothing yet, so a missing connection throws.
  // A failed insert leaves the previous id in place: check the insert's own answer before using
  // this one.
  if (!FDB) throw EDatabaseError(QStringLiteral("No connection"));
  return sqlite3_last_insert_rowid(FDB);
}

void TLiteDB::Vacuum() {
  // SQLite refuses VACUUM inside a transaction. Exec logs such a failure and stores its message,
  // but the caller gets no answer.
  Exec(QStringLiteral("VACUUM;"));
}

bool TLiteDB::CheckIntegrety() {
  TResultSet R;
  if (!GetResult(QStringLiteral("pragma integrity_check;"), R)) return false;
  if (R.Eof()) return false;
  try {
    // An intact file gives a single row "ok"; otherwise the rows describe the problems found, so
    // the first row is enough to decide.
    return R.FieldAsString(0) == QLatin1String("ok");
  } catch (const EDatabaseError& E) {
    CodeSite.SendErrorThrottled(E.Message());
    SetError(E.Message());
    return false;
  }
}

QString TLiteDB::BoolToSQLBool(bool AValue) {
  return AValue ? QStringLiteral("1") : QStringLiteral("0");
}

bool TLiteDB::SQLBoolToBool(const QString& AValue) {
  // Both forms occur: "1" is what BoolToSQLBool writes, "Wahr" is what AsString gives for a
  // BOOLEAN column. Any other text, "true" included, is false.
  return AValue == QLatin1String("Wahr") || AValue == QLatin1String("1");
}

QString TLiteDB::EscapeVal(const QString& AValue) {
  QString R = AValue;
  // Doubling the quote is all an SQL text literal needs; a backslash has no special meaning.
  // O'Neil becomes 'O''Neil', with the outer quotes included, so callers add none.
  R.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + R + QLatin1Char('\'');
}

// ---------------------------------------------------------------------------

std::unique_ptr<TLiteDB> OpenOrRecreateLiteDB(const QString& AFileName, const TLiteDBOptions& AOptions) {
  try {
    return std::make_unique<TLiteDB>(AFileName, QStringLiteral("CreateUTF16"), AOptions);
  } catch (const EDatabaseError& E) {
    // A file that is locked, not permitted or on a failing disk is left alone and the error goes
    // to the caller.
    if (!E.IsDamagedFile()) {
      CodeSite.SendError(E.Message());
      throw;
    }
    CodeSite.SendError(QStringLiteral("Damaged database file made anew: ") + E.Message());
  }
  // The failed constructor has closed its handle by now, so this program's attempt no longer holds
  // the files. The old content is lost; if the second opening fails too, its exception goes to the
  // caller and nothing is tried again.
  RemoveDatabaseFiles(AFileName);
  return std::make_unique<TLiteDB>(AFileName, QStringLiteral("CreateUTF16"), AOptions);
}
