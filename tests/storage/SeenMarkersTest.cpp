/*
 * Exercises the markers of ads already seen: storing and looking up listing ids, deleting markers
 * by age, clearing a flag and shrinking the database file. The clock is fixed at Pinned through
 * the database context, so ages counted back from it fall exactly on the intended side of a limit.
 * Tests that need a certain age or parked flag insert rows by plain SQL, because AddIntID stamps
 * the current time and leaves the flag at 0.
 */
#include "storage/KTV.Database.Base.h"
#include "storage/KTV.Database.Utils.h"
#include "core/KTV.Paths.h"
#include "TestSupport.h"

#include <QFileInfo>

namespace {

const TDateTime Pinned = EncodeDateTime(2024, 3, 15, 12, 0, 0);

// Opens the database before each test and closes it before the base class cleans up.
class SeenMarkers : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    H = std::make_unique<TDBHandling>(true, TDBContext{nullptr, [] { return Pinned; }});
    // A fatal failure here makes GoogleTest skip the test body, so the tests use H without
    // checking it.
    ASSERT_TRUE(H->Connected());
  }
  void TearDown() override {
    H.reset();
    TTempHomeTest::TearDown();
  }
  // The table name and condition go into the SQL as text, since neither can be bound as a
  // parameter. The default condition 1 is true for every row.
  qint64 Count(const QString& ATable, const QString& AWhere = QStringLiteral("1")) {
    TResultSet R;
    EXPECT_TRUE(H->DB->GetResult(QStringLiteral("SELECT count(*) FROM \"%1\" WHERE %2").arg(ATable, AWhere), R));
    return R.FieldAsInt64(0);
  }
  // A row with the given listing id, date text (null for none) and parked flag.
  void Row(const QString& ATable, const QString& AIntID, const TSQLParam& ADate, bool AParked = false) {
    // Exec returns the number of rows changed, so 1 means stored. A failed ASSERT only leaves this
    // helper; the calling test runs on.
    ASSERT_EQ(H->DB->Exec(QStringLiteral("INSERT INTO \"%1\" (IntID, date, IsParked) VALUES (?, ?, ?)").arg(ATable),
                          {AIntID, ADate, TLiteDB::BoolToSQLBool(AParked)}),
              1)
        << H->DB->LastError().toStdString();
  }
  // A TDateTime counts in days, hence the division: Ago(47) is 2024-03-13 13:00:00.
  static QString Ago(double AHours) { return DateTimeToSQLStr(Pinned - AHours / 24.0); }
  // Measures the main file only. Data still in the write-ahead log does not count until a
  // checkpoint.
  static qint64 FileSize() { return QFileInfo(GetKTVDBFilePath()).size(); }

  std::unique_ptr<TDBHandling> H;
};

TEST_F(SeenMarkers, AddIntIDStoresTheTrimmedIdAndNow) {
  // Starts at a value no row can get, so the check below proves that the call set it.
  int Id = -5;
  EXPECT_TRUE(H->AddIntID(QStringLiteral("123 "), Id, sePKW));
  TResultSet R;
  ASSERT_TRUE(H->DB->GetResult(QStringLiteral("SELECT * FROM ktvdata"), R));
  ASSERT_EQ(R.RowCount(), 1);
  EXPECT_EQ(Id, R.FieldAsInteger(QStringLiteral("id")));
  EXPECT_GT(Id, 0);
  EXPECT_EQ(R.FieldAsString(QStringLiteral("IntID")), QStringLiteral("123"));
  EXPECT_EQ(R.FieldAsString(QStringLiteral("date")), QStringLiteral("2024-03-15 12:00:00"));
  EXPECT_EQ(R.FieldAsInteger(QStringLiteral("IsParked")), 0);
  EXPECT_EQ(R.FieldAsInteger(QStringLiteral("IsDeleted")), 0);
  // The same column reads as 0 when taken as an integer and as a German word when taken as text.
  EXPECT_EQ(R.FieldAsString(QStringLiteral("IsParked")), QStringLiteral("Falsch"));

  int Second = 0;
  EXPECT_TRUE(H->AddIntID(QStringLiteral("\t456"), Second, seBike));
  EXPECT_EQ(Count(QStringLiteral("ktvdata_bike"), QStringLiteral("IntID = '456'")), 1);
  EXPECT_EQ(Count(QStringLiteral("ktvdata")), 1);
}

TEST_F(SeenMarkers, EntryAlreadyExistsTrims) {
  EXPECT_FALSE(H->EntryAlreadyExists(QStringLiteral("123"), sePKW));  // empty table
  int Id = 0;
  ASSERT_TRUE(H->AddIntID(QStringLiteral("123 "), Id, sePKW));
  // The probe is trimmed like the stored id, tabs and line breaks included.
  for (const char* Probe : {"123", " 123 ", "123\t", "\r\n123"})
    EXPECT_TRUE(H->EntryAlreadyExists(QString::fromLatin1(Probe), sePKW)) << Probe;
  // The last probe would match every row if it were pasted into the SQL; it must count as an
  // ordinary id.
  for (const char* Probe : {"1234", "12", "", "123' OR '1'='1"})
    EXPECT_FALSE(H->EntryAlreadyExists(QString::fromLatin1(Probe), sePKW)) << Probe;
  // Each service looks only in its own table, and one without a marker table answers false.
  EXPECT_FALSE(H->EntryAlreadyExists(QStringLiteral("123"), seTumbril));
  EXPECT_FALSE(H->EntryAlreadyExists(QStringLiteral("123"), seFlinkmarkt));
}

TEST_F(SeenMarkers, FailedInsertGivesIdZero) {
  int Id = 0;
  ASSERT_TRUE(H->AddIntID(QStringLiteral("1"), Id, sePKW));
  ASSERT_GT(Id, 0);
  // The trigger makes SQLite refuse every insert into the car table.
  ASSERT_EQ(H->DB->Exec(QStringLiteral("CREATE TRIGGER no_more BEFORE INSERT ON ktvdata BEGIN SELECT RAISE(ABORT, 'refused'); END")), 0);
  // 99 plays an id left from an earlier call; a failure must replace it with 0 so that it cannot
  // be taken for the new row.
  Id = 99;
  EXPECT_FALSE(H->AddIntID(QStringLiteral("2"), Id, sePKW));
  EXPECT_EQ(Id, 0);
  Id = 99;
  EXPECT_FALSE(H->AddIntID(QStringLiteral("3"), Id, seFlinkmarkt));
  EXPECT_EQ(Id, 0);
}

// Car markers expire somewhere between 47 and 49 hours, truck markers between 13 and 15 days, so a
// truck of 49 hours stays. Parked rows stay although they are past the limit, and so does a row
// without a date.
TEST_F(SeenMarkers, DeleteOldDataByAge) {
  Row("ktvdata", "car47", Ago(47));
  Row("ktvdata", "car49", Ago(49));
  Row("ktvdata", "parked", Ago(24 * 30), true);
  Row("ktvdata", "nodate", nullptr);
  Row("ktvdata_truckbig", "truck13d", Ago(13 * 24));
  Row("ktvdata_truckbig", "truck15d", Ago(15 * 24));
  Row("ktvdata_truckbig", "truck49", Ago(49));
  Row("ktvdata_bike", "bike15d", Ago(15 * 24));
  Row("ktvdata_bike", "bikeparked", Ago(15 * 24), true);
  EXPECT_TRUE(H->DeleteOldData());
  // The names are appended table by table, so the expected list follows the order of the loop.
  QStringList Left;
  for (const char* T : {"ktvdata", "ktvdata_truckbig", "ktvdata_bike"})
    H->DB->GetResultsAsStrings(QStringLiteral("SELECT IntID FROM \"%1\" ORDER BY id").arg(QLatin1String(T)), Left);
  EXPECT_EQ(Left, (QStringList{"car47", "parked", "nodate", "truck13d", "truck49", "bikeparked"}));
  // SQLite refuses BEGIN inside a transaction, so success proves that none is open.
  EXPECT_EQ(H->DB->Exec(QStringLiteral("BEGIN")), 0);  // no transaction left open
  H->DB->Exec(QStringLiteral("COMMIT"));
}

TEST_F(SeenMarkers, DeleteOldDataGoesOnAfterAFailure) {
  Row("ktvdata", "car49", Ago(49));
  // The trigger fires per deleted row, so this table needs an overdue row for the failure to
  // happen.
  Row("ktvdata_bike", "bike15d", Ago(15 * 24));
  // a table whose rows cannot be deleted: reported, and the other tables are still cleaned
  ASSERT_EQ(H->DB->Exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON ktvdata_bike BEGIN SELECT RAISE(ABORT, 'kept'); END")), 0);
  // One failing table makes the whole result false, but the deletions in the car table are kept.
  EXPECT_FALSE(H->DeleteOldData());
  EXPECT_EQ(Count(QStringLiteral("ktvdata")), 0);  // statements after a failure still ran
  EXPECT_EQ(Count(QStringLiteral("ktvdata_bike")), 1);
}

TEST_F(SeenMarkers, ResetParkingTouchesOnlyCars) {
  Row("ktvdata", "a", Ago(1));
  Row("ktvdata_bike", "b", Ago(1));
  H->DB->Exec(QStringLiteral("UPDATE ktvdata SET IsDeleted = '1'"));
  H->DB->Exec(QStringLiteral("UPDATE ktvdata_bike SET IsDeleted = '1'"));
  // The flag checked here is IsDeleted; the bike row, set the same way, must keep its 1.
  EXPECT_TRUE(H->ResetParking());
  EXPECT_EQ(Count(QStringLiteral("ktvdata"), QStringLiteral("IsDeleted = 0")), 1);
  EXPECT_EQ(Count(QStringLiteral("ktvdata_bike"), QStringLiteral("IsDeleted = 1")), 1);
}

TEST_F(SeenMarkers, CleanShrinksTheFile) {
  // One transaction for all 10000 rows avoids a commit for each.
  ASSERT_EQ(H->DB->Exec(QStringLiteral("BEGIN")), 0);
  const QString Old = Ago(100);
  for (int I = 0; I < 10000; ++I)
    H->DB->Exec(QStringLiteral("INSERT INTO ktvdata (IntID, date, description) VALUES (?, ?, ?)"),
                {QString::number(1000000 + I), Old, QStringLiteral("Beschreibung %1 ").arg(I).repeated(4)});
  ASSERT_EQ(H->DB->Exec(QStringLiteral("COMMIT")), 0);
  Row("ktvdata", "fresh", Ago(1));
  // Moves the logged pages into the main file, so that its size covers all rows.
  H->DB->Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  const qint64 Before = FileSize();
  ASSERT_EQ(Count(QStringLiteral("ktvdata")), 10001);
  // Deleting rows in SQLite by itself only leaves free pages in the file. The size check below
  // therefore fails unless Start also gives that space back.
  TDBClean().Start(*H);
  H->DB->Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  EXPECT_EQ(Count(QStringLiteral("ktvdata")), 1);
  EXPECT_LT(FileSize(), Before / 4) << Before;
}

TEST_F(SeenMarkers, CleanWithoutConnectionDoesNothing) {
  H.reset();
  // 4096 letters are no SQLite database, so opening must fail. The log files of the closed
  // database are removed so that they cannot be applied to this one.
  WriteTestFile(GetKTVDBFilePath(), QByteArray(4096, 'x'));
  for (const char* S : {"-wal", "-shm"}) QFile::remove(GetKTVDBFilePath() + QLatin1String(S));
  TDBHandling Broken(true);
  ASSERT_FALSE(Broken.Connected());
  TDBClean().Start(Broken);
  // Byte for byte the same: without a connection the file must neither be repaired nor replaced.
  EXPECT_EQ(ReadTestFile(GetKTVDBFilePath()), QByteArray(4096, 'x'));
}

}  // namespace
