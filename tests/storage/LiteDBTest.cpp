/*
 * Pins down the behaviour of the SQLite wrapper: opening and its options, the results of
 * statements, typed field access, integrity checks and locking. Tests open a database file in a
 * temporary home, run statements on it and read the outcome through a result set or the last error
 * text. Connections opened within one test share the same file, which the reopening and locking
 * tests depend on. Opening problems throw, whereas failing statements report through return
 * values, so the tests treat the two separately.
 */
#include "storage/KTV.Database.Helper.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

namespace {

class LiteDB : public TTempHomeTest {
protected:
  QString DBFile() const { return HomePath(QStringLiteral("test.db")); }
  // The pointer lets a test close the connection at a chosen moment with reset. Calling this twice
  // gives two independent connections to the same file.
  std::unique_ptr<TLiteDB> Open(const TLiteDBOptions& AOptions = {}) {
    return std::make_unique<TLiteDB>(DBFile(), QStringLiteral("CreateUTF16"), AOptions);
  }
  static QByteArray RandomBytes(int ACount) {
    QByteArray B(ACount, '\0');
    for (char& C : B) C = char(QRandomGenerator::global()->bounded(256));
    return B;
  }
  // The text "<no row>" keeps an empty result apart from a row that holds an empty string.
  static QString One(TLiteDB& ADB, const QString& AQuery) {
    TResultSet R;
    EXPECT_TRUE(ADB.GetResult(AQuery, R)) << ADB.LastError().toStdString();
    return R.Eof() ? QStringLiteral("<no row>") : R.FieldAsString(0);
  }
};

TEST_F(LiteDB, NewFileIsUtf16) {
  auto DB = Open();
  EXPECT_EQ(One(*DB, QStringLiteral("PRAGMA encoding")), QStringLiteral("UTF-16le"));
  // False is no failure here: creating a table changes no rows. The count from sqlite_master after
  // reopening proves that the table was made.
  EXPECT_TRUE(DB->Query(QStringLiteral("CREATE TABLE t (a TEXT)")) == false);
  DB.reset();
  // reopening keeps the encoding and the table
  auto Again = Open();
  EXPECT_EQ(One(*Again, QStringLiteral("PRAGMA encoding")), QStringLiteral("UTF-16le"));
  EXPECT_EQ(One(*Again, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 't'")), QStringLiteral("1"));
}

TEST_F(LiteDB, OpenFailuresThrowFromTheConstructor) {
  EXPECT_THROW(TLiteDB(DBFile(), QStringLiteral("ReadOnly")), EDatabaseError);
  // A read-only open of a missing file must not leave an empty database behind.
  EXPECT_FALSE(QFileInfo::exists(DBFile()));

  // Random bytes are no SQLite database. Even the creating mode throws and does not replace the
  // file, so a caller that wants a fresh one has to handle the exception itself.
  WriteTestFile(DBFile(), RandomBytes(8192));
  EXPECT_THROW(TLiteDB(DBFile(), QStringLiteral("CreateUTF16")), EDatabaseError);
  EXPECT_THROW(TLiteDB(DBFile(), QStringLiteral("ReadOnly")), EDatabaseError);
  EXPECT_THROW(TLiteDB(HomePath(QStringLiteral("x.db")), QStringLiteral("Whatever")), EDatabaseError);
}

TEST_F(LiteDB, ReadOnlyRefusesWrites) {
  // The temporary connection closes at the end of the statement, so the read-only one below finds
  // the table already stored.
  Open()->Exec(QStringLiteral("CREATE TABLE t (a TEXT)"));
  TLiteDB RO(DBFile(), QStringLiteral("ReadOnly"));
  EXPECT_EQ(RO.Exec(QStringLiteral("INSERT INTO t VALUES (?)"), {QStringLiteral("x")}), -1);
  EXPECT_FALSE(RO.LastError().isEmpty());
}

TEST_F(LiteDB, WalRequestIsGranted) {
  TLiteDBOptions O;
  O.JournalMode = QStringLiteral("WAL");
  O.Synchronous = QStringLiteral("NORMAL");
  auto DB = Open(O);
  // SQLite reports the journal mode in lower case and the synchronous level as a number, where
  // NORMAL is 1.
  EXPECT_EQ(One(*DB, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
  EXPECT_EQ(One(*DB, QStringLiteral("PRAGMA synchronous")), QStringLiteral("1"));
  EXPECT_EQ(One(*DB, QStringLiteral("PRAGMA encoding")), QStringLiteral("UTF-16le"));
  TLiteDBOptions Bad;
  // The option accepts no arbitrary SQL: a text with a second statement in it makes the
  // constructor throw.
  Bad.Synchronous = QStringLiteral("OFF; DROP TABLE t");
  EXPECT_THROW(Open(Bad), EDatabaseError);
}

TEST_F(LiteDB, QueryAnswersTrueOnlyWhenRowsChanged) {
  auto DB = Open();
  EXPECT_FALSE(DB->Query(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT)")));
  EXPECT_TRUE(DB->Query(QStringLiteral("INSERT INTO t (a) VALUES (?)"), {QStringLiteral("x")}));
  // the DDL right after an insert must not inherit the insert's change count
  EXPECT_FALSE(DB->Query(QStringLiteral("CREATE TABLE u (b TEXT)")));
  // A valid update that matches no row also answers false. The empty LastError below is what tells
  // this from a failed statement.
  EXPECT_FALSE(DB->Query(QStringLiteral("UPDATE t SET a = 'y' WHERE id = 99")));
  EXPECT_TRUE(DB->QueryW(QStringLiteral("UPDATE t SET a = 'y' WHERE id = 1")));
  EXPECT_TRUE(DB->LastError().isEmpty());

  EXPECT_FALSE(DB->Query(QStringLiteral("INSERT INTO nope VALUES (1)")));
  const QString Err = DB->LastError();
  EXPECT_TRUE(Err.contains(QStringLiteral("nope"))) << Err.toStdString();
  EXPECT_TRUE(DB->Query(QStringLiteral("INSERT INTO t (a) VALUES ('z')")));
  // Success does not clear the error text. LastError therefore says something about a statement
  // only when that statement failed.
  EXPECT_EQ(DB->LastError(), Err);
}

TEST_F(LiteDB, ExecCountsChangedRows) {
  auto DB = Open();
  EXPECT_EQ(DB->Exec(QStringLiteral("CREATE TABLE t (a INTEGER)")), 0);
  for (int I = 0; I < 3; ++I) EXPECT_EQ(DB->Exec(QStringLiteral("INSERT INTO t VALUES (?)"), {I}), 1);
  EXPECT_EQ(DB->Exec(QStringLiteral("UPDATE t SET a = a + 10")), 3);
  // The update before changed 3 rows, so the 0 here shows that a schema statement does not report
  // the earlier count.
  EXPECT_EQ(DB->Exec(QStringLiteral("CREATE INDEX ix ON t (a)")), 0);
  EXPECT_EQ(DB->Exec(QStringLiteral("SELEKT 1")), -1);
  EXPECT_FALSE(DB->LastError().isEmpty());
  // value count must fit the placeholders
  EXPECT_EQ(DB->Exec(QStringLiteral("INSERT INTO t VALUES (?)")), -1);
  // Too many values are refused just like too few. The final count of 3 proves that neither
  // statement inserted a row.
  EXPECT_EQ(DB->Exec(QStringLiteral("INSERT INTO t VALUES (?)"), {1, 2}), -1);
  EXPECT_EQ(One(*DB, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3"));
}

TEST_F(LiteDB, LastInsertId) {
  auto DB = Open();
  DB->Exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT NOT NULL)"));
  DB->Exec(QStringLiteral("INSERT INTO t (a) VALUES ('a')"));
  DB->Exec(QStringLiteral("INSERT INTO t (a) VALUES ('b')"));
  EXPECT_EQ(DB->GetLastInsertID(), 2);
  // a failed insert keeps the earlier id: callers must not trust it then
  EXPECT_EQ(DB->Exec(QStringLiteral("INSERT INTO t (a) VALUES (NULL)")), -1);
  EXPECT_EQ(DB->LastInsertID(), 2);
}

TEST_F(LiteDB, GetResultsAsStringsAppends) {
  auto DB = Open();
  DB->Exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT)"));
  for (const char* V : {"one", "two", "three"}) DB->Exec(QStringLiteral("INSERT INTO t (a) VALUES (?)"), {V});
  // The list starts with an entry of its own because results are appended to it; a caller that
  // wants the new rows alone must clear it first.
  QStringList L = {QStringLiteral("keep")};
  EXPECT_TRUE(DB->GetResultsAsStrings(QStringLiteral("SELECT a FROM t ORDER BY id"), L));
  EXPECT_EQ(L, (QStringList{QStringLiteral("keep"), QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
  // A failed query returns false and leaves the list at its 4 entries (1 kept, 3 read). A query
  // without rows also adds nothing but returns true, so the return value separates the two.
  EXPECT_FALSE(DB->GetResultsAsStrings(QStringLiteral("SELECT a FROM missing"), L));
  EXPECT_EQ(L.size(), 4);
  EXPECT_TRUE(DB->GetResultsAsStrings(QStringLiteral("SELECT a FROM t WHERE id > 10"), L));
  EXPECT_EQ(L.size(), 4);
}

TEST_F(LiteDB, FieldAsIntegerRules) {
  auto DB = Open();
  DB->Exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
  // Each entry is the parameter list of one insert, with nullptr for NULL. Text converts as a
  // whole or not at all: "12abc" gives -1, not 12, and 99999999999 gives -1 because it exceeds the
  // 32-bit limit of 2147483647. A stored -1 would therefore look the same as an unusable value.
  const TSQLParams Values[] = {{nullptr}, {QStringLiteral("abc")}, {QStringLiteral("")}, {QStringLiteral("12")},
                               {QStringLiteral("-7")}, {QStringLiteral("12abc")}, {QStringLiteral("99999999999")}};
  const int Expected[] = {-1, -1, -1, 12, -7, -1, -1};
  for (const auto& P : Values) DB->Exec(QStringLiteral("INSERT INTO t (v) VALUES (?)"), P);
  TResultSet R;
  ASSERT_TRUE(DB->GetResult(QStringLiteral("SELECT v FROM t ORDER BY id"), R));
  ASSERT_EQ(R.RowCount(), 7);
  for (int I = 0; !R.Eof(); R.Next(), ++I) {
    EXPECT_EQ(R.FieldAsInteger(0), Expected[I]) << "row " << I;
    // The column is named "v"; asking for "V" shows that names match regardless of case.
    EXPECT_EQ(R.FieldAsInteger(QStringLiteral("V")), Expected[I]) << "row " << I;
  }
  // The loop has run past the last row, so the cursor must go back before the NULL in the first
  // row can be read.
  R.First();
  EXPECT_TRUE(R.FieldIsNull(0));
  EXPECT_EQ(R.FieldAsDouble(0), 0.0);
  EXPECT_EQ(R.FieldAsString(0), QString());
}

TEST_F(LiteDB, BooleanColumnsReadAsGermanWords) {
  auto DB = Open();
  // Both columns receive the same values. Just the one declared BOOLEAN is translated to words, so
  // the declared type decides and not the content.
  DB->Exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, b BOOLEAN DEFAULT 0, n INTEGER)"));
  // "1"/"0" bound as text get numeric affinity in a BOOLEAN column
  for (const char* V : {"1", "0", "Wahr"}) DB->Exec(QStringLiteral("INSERT INTO t (b, n) VALUES (?, ?)"), {V, V});
  TResultSet R;
  ASSERT_TRUE(DB->GetResult(QStringLiteral("SELECT b, n FROM t ORDER BY id"), R));
  QStringList Got, Plain;
  for (; !R.Eof(); R.Next()) {
    Got << R.FieldAsString(QStringLiteral("b"));
    Plain << R.FieldAsString(QStringLiteral("n"));
  }
  EXPECT_EQ(Got, (QStringList{QStringLiteral("Wahr"), QStringLiteral("Falsch"), QStringLiteral("Wahr")}));
  EXPECT_EQ(Plain, (QStringList{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("Wahr")}));
}

TEST_F(LiteDB, SQLBoolTexts) {
  // The comparison is exact: "wahr" in lower case and " 1" with a leading blank both count as
  // false.
  const struct {
    const char* Text;
    bool Value;
  } Cases[] = {{"Wahr", true}, {"1", true}, {"wahr", false}, {"True", false}, {"0", false}, {"", false},
               {"Falsch", false}, {" 1", false}};
  for (const auto& C : Cases) EXPECT_EQ(TLiteDB::SQLBoolToBool(QString::fromUtf8(C.Text)), C.Value) << C.Text;
  EXPECT_EQ(TLiteDB::BoolToSQLBool(true), QStringLiteral("1"));
  EXPECT_EQ(TLiteDB::BoolToSQLBool(false), QStringLiteral("0"));
  // The result already includes the outer quotes, so callers must not add their own.
  EXPECT_EQ(TLiteDB::EscapeVal(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
}

TEST_F(LiteDB, BlobsDatesAndTexts) {
  auto DB = Open();
  DB->Exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, b BLOB, d DATE, s TEXT, f FLOAT)"));
  // The length is given explicitly because the data starts with a zero byte, at which a plain C
  // string would end.
  const QByteArray Bytes("\x00\x01\xff\x10", 4);
  // Bound as a parameter, this text is mere data. It must come back unchanged, and the last check
  // of the test confirms that the table still exists.
  const QString Evil = QStringLiteral("'); DROP TABLE t; -- Grüße €");
  EXPECT_TRUE(DB->Query(QStringLiteral("INSERT INTO t (b, d, s, f) VALUES (?, ?, ?, ?)"),
                        {TSQLParam::Blob(Bytes), QStringLiteral("2024-03-15"), Evil, QStringLiteral("48.25")}));
  EXPECT_TRUE(DB->Query(QStringLiteral("INSERT INTO t (b, d, s) VALUES (NULL, ?, NULL)"),
                        {QStringLiteral("2024-03-15 13:45:10")}));
  // The day-first notation is stored as it is but not understood as a date, so the third row reads
  // as 0.0 below.
  EXPECT_TRUE(DB->Query(QStringLiteral("INSERT INTO t (d) VALUES (?)"), {QStringLiteral("15.03.2024")}));
  TResultSet R;
  ASSERT_TRUE(DB->GetResult(QStringLiteral("SELECT * FROM t ORDER BY id"), R));
  ASSERT_EQ(R.RowCount(), 3);
  EXPECT_EQ(R.FieldAsBlob(QStringLiteral("b"))->Bytes(), Bytes);
  // The blob stream stands at its end, after 4 bytes, so a reader has to rewind it first.
  EXPECT_EQ(R.FieldAsBlob(1)->Position(), 4);
  EXPECT_EQ(R.FieldAsDateTime(QStringLiteral("d")), EncodeDate(2024, 3, 15));
  EXPECT_EQ(R.FieldAsString(QStringLiteral("s")), Evil);
  EXPECT_DOUBLE_EQ(R.FieldAsDouble(QStringLiteral("f")), 48.25);  // stored as REAL by affinity
  R.Next();
  // A NULL blob still yields a stream object, one of size 0, so callers get no null pointer for
  // it.
  auto Empty = R.FieldAsBlob(QStringLiteral("b"));
  ASSERT_TRUE(Empty);
  EXPECT_EQ(Empty->Size(), 0);
  // The time of day is the fraction of a day: 13:45:10 is 49510 seconds, and 49510 / 86400 is
  // about 0.573.
  EXPECT_DOUBLE_EQ(R.FieldAsDateTime(QStringLiteral("d")), EncodeDateTime(2024, 3, 15, 13, 45, 10));
  R.Next();
  EXPECT_EQ(R.FieldAsDateTime(QStringLiteral("d")), 0.0);
  R.Next();
  EXPECT_TRUE(R.Eof());
  EXPECT_EQ(One(*DB, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 't'")), QStringLiteral("1"));
}

TEST_F(LiteDB, UnknownColumnsThrowExceptFieldExists) {
  auto DB = Open();
  DB->Exec(QStringLiteral("CREATE TABLE t (Alpha TEXT)"));
  DB->Exec(QStringLiteral("INSERT INTO t VALUES ('x')"));
  TResultSet R;
  ASSERT_TRUE(DB->GetResult(QStringLiteral("SELECT * FROM t"), R));
  EXPECT_TRUE(R.FieldExists(QStringLiteral("alpha")));
  EXPECT_FALSE(R.FieldExists(QStringLiteral("nope")));
  EXPECT_THROW(R.FieldAsString(QStringLiteral("nope")), EDatabaseError);
  // The result has one column, so 0 is the sole valid index; 1 and -1 both throw.
  EXPECT_THROW(R.FieldAsInteger(1), EDatabaseError);
  EXPECT_THROW(R.FieldAsBlob(-1), EDatabaseError);
  EXPECT_EQ(R.FieldAsString(QStringLiteral("ALPHA")), QStringLiteral("x"));
  // a failing GetResult leaves the result closed
  EXPECT_FALSE(DB->GetResult(QStringLiteral("SELECT * FROM gone"), R));
  EXPECT_FALSE(R.Active());
  EXPECT_EQ(R.RowCount(), 0);
}

TEST_F(LiteDB, CheckIntegrety) {
  auto DB = Open();
  DB->Exec(QStringLiteral("CREATE TABLE t (a TEXT)"));
  EXPECT_TRUE(DB->CheckIntegrety());
}

TEST_F(LiteDB, CheckIntegretyReportsADamagedFile) {
  // An index whose stored order no longer matches its definition: the report
  // reads "row 1 missing from index ix_ok", a line that contains "ok" but is
  // not the healthy answer.
  {
    auto DB = Open();
    DB->Exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    DB->Exec(QStringLiteral("CREATE INDEX ix_ok ON t (a)"));
    // These rows enter the index in ascending order. Once the stored definition says DESC, that
    // order contradicts it, which is the damage to be found.
    for (int I = 0; I < 20; ++I) DB->Exec(QStringLiteral("INSERT INTO t VALUES (?)"), {I});
    DB->Exec(QStringLiteral("PRAGMA writable_schema = ON"));
    ASSERT_EQ(DB->Exec(QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE INDEX ix_ok ON t (a DESC)' "
                                      "WHERE name = 'ix_ok'")),
              1);
  }
  auto DB = Open();
  // Confirms first that the report really contains "ok". Otherwise the next check would not show
  // that a mere substring search is too weak.
  EXPECT_TRUE(One(*DB, QStringLiteral("pragma integrity_check")).contains(QStringLiteral("ok")));
  EXPECT_FALSE(DB->CheckIntegrety());
}

TEST_F(LiteDB, BusyWriteWaitsForTheTimeout) {
  EXPECT_EQ(TLiteDBOptions{}.BusyTimeout, 8000);
  auto Default = Open();
  EXPECT_EQ(Default->BusyTimeout(), 8000);
  EXPECT_EQ(One(*Default, QStringLiteral("PRAGMA busy_timeout")), QStringLiteral("8000"));
  Default->Exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));

  // The timeout is in milliseconds; a short one keeps the wait measurable without slowing the
  // test.
  TLiteDBOptions Short;
  Short.BusyTimeout = 300;
  auto First = Open(Short);
  auto Holder = Open();
  // BEGIN IMMEDIATE takes the write lock at once, without a write of its own, and holds it until
  // the COMMIT below.
  ASSERT_EQ(Holder->Exec(QStringLiteral("BEGIN IMMEDIATE")), 0);
  QElapsedTimer T;
  T.start();
  EXPECT_EQ(First->Exec(QStringLiteral("INSERT INTO t VALUES (1)")), -1);
  // The bound lies 10 ms below the timeout to leave room for timer rounding. An earlier return
  // would mean that the write did not wait.
  EXPECT_GE(T.elapsed(), 290);
  EXPECT_FALSE(First->Query(QStringLiteral("INSERT INTO t VALUES (2)")));
  EXPECT_TRUE(First->LastError().contains(QStringLiteral("locked"))) << First->LastError().toStdString();
  Holder->Exec(QStringLiteral("COMMIT"));
  // The same connection can write again once the lock is released, so a timeout does not spoil it.
  EXPECT_TRUE(First->Query(QStringLiteral("INSERT INTO t VALUES (3)")));
}

}  // namespace
