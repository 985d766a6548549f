// Kept statements of a connection: reuse after a schema change, after a
// failed step and after a reader that stopped early, and their end when the
// connection closes.

#include "storage/KTV.Database.Helper.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <stdexcept>

namespace {

// Statements of the connection, and how many of them are still stepping.
struct TOpenStatements {
  int Count = 0;
  int Busy = 0;
};

TOpenStatements OpenStatements(TLiteDB& ADB) {
  TOpenStatements R;
  for (sqlite3_stmt* S = sqlite3_next_stmt(ADB.Handle(), nullptr); S; S = sqlite3_next_stmt(ADB.Handle(), S)) {
    ++R.Count;
    if (sqlite3_stmt_busy(S)) ++R.Busy;
  }
  return R;
}

class StatementCache : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    File = Dir.filePath(QStringLiteral("cache.db"));
    TLiteDBOptions O;
    O.JournalMode = QStringLiteral("WAL");
    DB = std::make_unique<TLiteDB>(File, QStringLiteral("CreateUTF16"), O);
    ASSERT_GE(DB->Exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE)")), 0);
    ASSERT_TRUE(DB->Query(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("eins")}));
  }

  QTemporaryDir Dir;
  QString File;
  std::unique_ptr<TLiteDB> DB;
};

TEST_F(StatementCache, OneStatementPerTextReusedAcrossRuns) {
  const QString Select = QStringLiteral("SELECT name FROM t WHERE id = ?");
  const int Before = OpenStatements(*DB).Count;
  for (int I = 0; I < 50; ++I) {
    TResultSet R;
    ASSERT_TRUE(DB->GetResult(Select, R, {1}));
    ASSERT_EQ(R.RowCount(), 1);
    EXPECT_EQ(R.FieldAsString(0), QStringLiteral("eins"));
  }
  // One kept statement for the text, reset after each run, bound values dropped.
  const TOpenStatements After = OpenStatements(*DB);
  EXPECT_EQ(After.Count, Before + 1);
  EXPECT_EQ(After.Busy, 0);
  EXPECT_EQ(After.Count, DB->CachedStatementCount());
  for (sqlite3_stmt* S = sqlite3_next_stmt(DB->Handle(), nullptr); S; S = sqlite3_next_stmt(DB->Handle(), S))
    for (int P = 1; P <= sqlite3_bind_parameter_count(S); ++P) {
      char* Expanded = sqlite3_expanded_sql(S);
      EXPECT_NE(QString::fromUtf8(Expanded).indexOf(QLatin1String("NULL")), -1) << Expanded;
      sqlite3_free(Expanded);
    }
  // A text of several statements runs too (uncached).
  EXPECT_GE(DB->Exec(QStringLiteral("UPDATE t SET name = 'zwei' WHERE id = 1; UPDATE t SET name = 'eins' WHERE id = 1;")),
            0);
  EXPECT_EQ(OpenStatements(*DB).Busy, 0);
}

TEST_F(StatementCache, ReusedAfterSchemaChangePreparesAgain) {
  const QString Select = QStringLiteral("SELECT * FROM t ORDER BY id");
  TResultSet R;
  ASSERT_TRUE(DB->GetResult(Select, R));
  ASSERT_EQ(R.FieldCount(), 2);
  int RowsSeen = 0, Columns = 0;
  ASSERT_TRUE(DB->ReadRows(Select, {}, [&](const TRowCursor& C) {
    ++RowsSeen;
    Columns = C.FieldCount();
  }));
  ASSERT_EQ(Columns, 2);

  // The upgrade appends a column through another connection: the kept
  // statement finds the schema changed at its next step.
  {
    TLiteDB Other(File, QStringLiteral("CreateUTF16"));
    ASSERT_GE(Other.Exec(QStringLiteral("ALTER TABLE t ADD COLUMN country TEXT DEFAULT 'DE'")), 0) << Other.LastError().toStdString();
  }
  ASSERT_TRUE(DB->GetResult(Select, R)) << DB->LastError().toStdString();
  ASSERT_EQ(R.FieldCount(), 3);
  EXPECT_TRUE(R.FieldExists(QStringLiteral("country")));
  EXPECT_EQ(R.FieldAsString(QStringLiteral("country")), QStringLiteral("DE"));

  // … and through this connection, read by the streaming reader.
  ASSERT_GE(DB->Exec(QStringLiteral("ALTER TABLE t ADD COLUMN city TEXT DEFAULT 'Köln'")), 0);
  QString City, Country;
  ASSERT_TRUE(DB->ReadRows(Select, {}, [&](const TRowCursor& C) {
    Columns = C.FieldCount();
    City = C.FieldAsString(QStringLiteral("city"));
    Country = C.FieldAsString(QStringLiteral("country"));
  })) << DB->LastError().toStdString();
  EXPECT_EQ(Columns, 4);
  EXPECT_EQ(City, QStringLiteral("Köln"));
  EXPECT_EQ(Country, QStringLiteral("DE"));

  // A schema change that leaves the table empty: the column names still follow.
  ASSERT_GE(DB->Exec(QStringLiteral("DELETE FROM t")), 0);
  ASSERT_GE(DB->Exec(QStringLiteral("ALTER TABLE t ADD COLUMN lat REAL")), 0);
  ASSERT_TRUE(DB->GetResult(Select, R));
  EXPECT_EQ(R.RowCount(), 0);
  EXPECT_TRUE(R.FieldExists(QStringLiteral("lat")));
}

// The streaming reader's column names and BOOLEAN columns belong to one
// preparation of the kept statement: a rename (same number of columns) and a
// table made anew with another declared type show at the next run.
TEST_F(StatementCache, StreamedColumnsFollowEveryPreparation) {
  ASSERT_GE(DB->Exec(QStringLiteral("CREATE TABLE w (a BOOLEAN, b TEXT)")), 0);
  ASSERT_TRUE(DB->Query(QStringLiteral("INSERT INTO w VALUES (1, 'x')")));
  const QString Select = QStringLiteral("SELECT * FROM w");
  const auto Read = [&](QStringList& ANames, QString& AFirst) {
    return DB->ReadRows(Select, {}, [&](const TRowCursor& C) {
      ANames = C.FieldNames();
      AFirst = C.FieldAsString(0);
    });
  };
  QStringList Names;
  QString First;
  for (int Run = 0; Run < 2; ++Run) {
    ASSERT_TRUE(Read(Names, First)) << DB->LastError().toStdString();
    EXPECT_EQ(Names, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(First, QStringLiteral("Wahr"));
  }
  ASSERT_GE(DB->Exec(QStringLiteral("ALTER TABLE w RENAME COLUMN a TO c")), 0) << DB->LastError().toStdString();
  ASSERT_TRUE(Read(Names, First)) << DB->LastError().toStdString();
  EXPECT_EQ(Names, (QStringList{QStringLiteral("c"), QStringLiteral("b")}));
  EXPECT_EQ(First, QStringLiteral("Wahr"));
  ASSERT_GE(DB->Exec(QStringLiteral("DROP TABLE w")), 0);
  ASSERT_GE(DB->Exec(QStringLiteral("CREATE TABLE w (c INTEGER, b TEXT)")), 0);
  ASSERT_TRUE(DB->Query(QStringLiteral("INSERT INTO w VALUES (1, 'x')")));
  ASSERT_TRUE(Read(Names, First)) << DB->LastError().toStdString();
  EXPECT_EQ(Names, (QStringList{QStringLiteral("c"), QStringLiteral("b")}));
  EXPECT_EQ(First, QStringLiteral("1"));
}

TEST_F(StatementCache, FailedStepResetsTheStatement) {
  const QString Insert = QStringLiteral("INSERT INTO t (name) VALUES (?)");
  EXPECT_FALSE(DB->Query(Insert, {QStringLiteral("eins")}));  // UNIQUE
  EXPECT_NE(DB->LastError().indexOf(QLatin1String("UNIQUE")), -1) << DB->LastError().toStdString();
  EXPECT_EQ(OpenStatements(*DB).Busy, 0);
  EXPECT_TRUE(DB->Query(Insert, {QStringLiteral("zwei")}));
  EXPECT_EQ(DB->Exec(Insert, {QStringLiteral("zwei")}), -1);
  EXPECT_EQ(DB->Exec(Insert, {QStringLiteral("drei")}), 1);

  // Too few values: the bind fails before the step; the next run is whole.
  EXPECT_FALSE(DB->Query(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {7}));
  EXPECT_TRUE(DB->Query(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {7, QStringLiteral("sieben")}));

  // A reader stopped by its caller after the first row leaves no statement
  // stepping (a VACUUM would fail with statements in progress).
  const QString Select = QStringLiteral("SELECT name FROM t ORDER BY id");
  int Seen = 0;
  EXPECT_THROW(DB->ReadRows(Select, {}, [&](const TRowCursor&) {
    ++Seen;
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(Seen, 1);
  EXPECT_EQ(OpenStatements(*DB).Busy, 0);
  EXPECT_EQ(DB->Exec(QStringLiteral("VACUUM")), 0) << DB->LastError().toStdString();
  QStringList Names;
  ASSERT_TRUE(DB->ReadRows(Select, {}, [&](const TRowCursor& C) { Names << C.FieldAsString(0); }));
  EXPECT_EQ(Names, (QStringList{QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei"),
                                QStringLiteral("sieben")}));
}

TEST_F(StatementCache, StreamedRowsReadAsTheFullyReadResult) {
  ASSERT_GE(DB->Exec(QStringLiteral("CREATE TABLE v (f BOOLEAN, n INTEGER, r REAL, s TEXT, b BLOB, z TEXT)")), 0);
  ASSERT_TRUE(DB->Query(QStringLiteral("INSERT INTO v VALUES (1, 42, 2.5, '12', ?, NULL)"),
                        {TSQLParam::Blob(QByteArray("\0\1x", 3))}));
  ASSERT_TRUE(DB->Query(QStringLiteral("INSERT INTO v VALUES (0, 'abc', '7,25', '2024-03-01 10:20:30', 'txt', 5)")));
  const QString Select = QStringLiteral("SELECT * FROM v ORDER BY rowid");
  TResultSet R;
  ASSERT_TRUE(DB->GetResult(Select, R));
  int Row = 0;
  ASSERT_TRUE(DB->ReadRows(Select, {}, [&](const TRowCursor& C) {
    ASSERT_EQ(C.FieldNames(), R.FieldNames());
    for (int I = 0; I < C.FieldCount(); ++I) {
      SCOPED_TRACE(testing::Message() << "row " << Row << " column " << I);
      EXPECT_EQ(C.FieldAsString(I), R.FieldAsString(I));
      EXPECT_EQ(C.FieldAsTextView(I), R.FieldAsString(I));
      EXPECT_EQ(C.FieldAsInteger(I), R.FieldAsInteger(I));
      EXPECT_EQ(C.FieldAsInt64(I), R.FieldAsInt64(I));
      EXPECT_EQ(C.FieldAsDouble(I), R.FieldAsDouble(I));
      EXPECT_EQ(C.FieldAsDateTime(I), R.FieldAsDateTime(I));
      EXPECT_EQ(C.FieldIsNull(I), R.FieldIsNull(I));
      EXPECT_EQ(C.FieldAsBlob(I)->Bytes(), R.FieldAsBlob(I)->Bytes());
    }
    EXPECT_EQ(C.FieldAsString(QStringLiteral("F")), Row == 0 ? QStringLiteral("Wahr") : QStringLiteral("Falsch"));
    EXPECT_THROW(C.FieldAsString(QStringLiteral("nope")), EDatabaseError);
    EXPECT_THROW(C.FieldAsBlob(-1), EDatabaseError);
    EXPECT_THROW(C.FieldAsString(6), EDatabaseError);
    ++Row;
    R.Next();
  }));
  EXPECT_EQ(Row, 2);
  // A failing query: false, the message kept, the callback never called.
  EXPECT_FALSE(DB->ReadRows(QStringLiteral("SELECT * FROM gone"), {}, [&](const TRowCursor&) { ++Row; }));
  EXPECT_NE(DB->LastError().indexOf(QLatin1String("gone")), -1);
  EXPECT_FALSE(DB->ReadRows(Select, {1}, [&](const TRowCursor&) { ++Row; }));
  EXPECT_EQ(Row, 2);
}

TEST_F(StatementCache, CloseFinalizesEveryStatement) {
  TResultSet R;
  ASSERT_TRUE(DB->GetResult(QStringLiteral("SELECT * FROM t"), R));
  ASSERT_TRUE(DB->Query(QStringLiteral("UPDATE t SET name = ? WHERE id = ?"), {QStringLiteral("x"), 1}));
  ASSERT_TRUE(DB->ReadRows(QStringLiteral("SELECT count(*) FROM t"), {}, [](const TRowCursor&) {}));
  ASSERT_GE(OpenStatements(*DB).Count, 3);

  DB->ClearStatementCache();
  EXPECT_EQ(OpenStatements(*DB).Count, 0);
  EXPECT_EQ(DB->CachedStatementCount(), 0);
  // Prepared again on the next use.
  ASSERT_TRUE(DB->GetResult(QStringLiteral("SELECT * FROM t"), R));
  EXPECT_EQ(R.RowCount(), 1);
  ASSERT_GE(OpenStatements(*DB).Count, 1);

  // sqlite3_close fails while a statement is left: true means none was.
  EXPECT_TRUE(DB->Close());
  EXPECT_EQ(DB->Handle(), nullptr);
  EXPECT_FALSE(DB->Query(QStringLiteral("UPDATE t SET name = 'y'")));
  EXPECT_FALSE(DB->GetResult(QStringLiteral("SELECT * FROM t"), R));
  EXPECT_FALSE(DB->ReadRows(QStringLiteral("SELECT * FROM t"), {}, [](const TRowCursor&) {}));
}

}  // namespace
