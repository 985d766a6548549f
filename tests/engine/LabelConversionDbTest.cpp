// TConvertHandling on ktvc.db files built by the test; the file is only read
// and never created.

#include "engine/KTV.Data.Convert.h"
#include "RefDbFixture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class LabelConversionDb : public TResourcesDirTest {
protected:
  // Every table but "usagestate", each with one row "in" -> "<table>:out".
  void BuildFixture() {
    auto DB = CreateDb(QStringLiteral("ktvc.db"));
    for (const QString& T : TConvertHandling::TableNames()) {
      // Leaving this table out lets the tests see what a lookup does when its table does not
      // exist.
      if (T == u"usagestate") continue;
      Exec(*DB, QStringLiteral("CREATE TABLE ") + T + QStringLiteral(" (name TEXT, value TEXT);"));
      // The value carries the name of its table, so a conversion that reads the wrong one shows
      // up: "in" must give "fuel:out" from fuel and "bodytype:out" from bodytype.
      Exec(*DB, QStringLiteral("INSERT INTO ") + T + QStringLiteral(" (name, value) VALUES (?, ?);"),
           {QStringLiteral("in"), T + QStringLiteral(":out")});
    }
    // "Super E10" goes in twice with different values to show which row a lookup takes, so the
    // order of the rows matters here. "Diesel's" puts an apostrophe into a key; as a bound value
    // it needs no escaping.
    Exec(*DB, QStringLiteral("INSERT INTO fuel (name, value) VALUES (?, ?), (?, ?), (?, ?);"),
         {QStringLiteral("Super E10"), QStringLiteral("Benzin"), QStringLiteral("Diesel's"), QStringLiteral("Diesel"),
          QStringLiteral("Super E10"), QStringLiteral("second row")});
  }

  // Hashes the whole content, so two digests can stand for a byte by byte comparison of the file.
  // A file that cannot be opened gives an empty array.
  QByteArray FileDigest(const QString& APath) {
    QFile F(APath);
    if (!F.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(F.readAll(), QCryptographicHash::Sha256);
  }
};

using TConv = QString (*)(TConvertHandling&, const QString&);

// Pairs each conversion with the table it has to read. The tests build the expected value from
// Table, so the name must be spelled as in TableNames(). ConvertBodyType stands here with true
// only; the call with false is checked separately.
const struct {
  const char* Table;
  TConv Op;
} Operations[] = {
    {"bodycolor", [](TConvertHandling& C, const QString& V) { return C.ConvertBodyColor(V); }},
    {"bodytype", [](TConvertHandling& C, const QString& V) { return C.ConvertBodyType(V, true); }},
    {"build_trucksmall", [](TConvertHandling& C, const QString& V) { return C.ConvertBuildTruckSmall(V); }},
    {"build_truckbig", [](TConvertHandling& C, const QString& V) { return C.ConvertBuildTruckBig(V); }},
    {"build_tractor", [](TConvertHandling& C, const QString& V) { return C.ConvertBuildTractor(V); }},
    {"fuel", [](TConvertHandling& C, const QString& V) { return C.ConvertFuel(V); }},
    {"gearingtype", [](TConvertHandling& C, const QString& V) { return C.ConvertGearingType(V); }},
    {"usagestate", [](TConvertHandling& C, const QString& V) { return C.ConvertUsageState(V); }},
    {"drivingcab", [](TConvertHandling& C, const QString& V) { return C.ConvertDrivingCab(V); }},
    {"emissionclass", [](TConvertHandling& C, const QString& V) { return C.ConvertEmissionClass(V); }},
};

}  // namespace

TEST_F(LabelConversionDb, EachOperationReadsItsOwnTable) {
  BuildFixture();
  TConvertHandling C;
  ASSERT_TRUE(C.IsConnected());
  for (const auto& Op : Operations) {
    const QString Table = QString::fromLatin1(Op.Table);
    // The fixture has no usagestate table, so that conversion must hand "in" back unchanged, while
    // the others find their row.
    const QString Expected = Table == u"usagestate" ? QStringLiteral("in") : Table + QStringLiteral(":out");
    EXPECT_EQ(Op.Op(C, QStringLiteral("in")), Expected) << Op.Table;
    EXPECT_EQ(Op.Op(C, QStringLiteral("missing")), u"missing") << Op.Table;
    // QString compares null and empty as equal, so this accepts either as the answer to a null
    // input.
    EXPECT_EQ(Op.Op(C, QString()), QString()) << Op.Table;
  }
  // Both values of the flag must end in the same table.
  EXPECT_EQ(C.ConvertBodyType(QStringLiteral("in"), false), u"bodytype:out");
}

TEST_F(LabelConversionDb, HitMissAndApostrophe) {
  BuildFixture();
  TConvertHandling C;
  // Inputs without a row must come back as they went in. The last one would match every row if it
  // were pasted into the SQL text, and would then give some label instead of itself.
  const struct {
    const char16_t* In;
    const char16_t* Out;
  } Cases[] = {
      {u"Super E10", u"Benzin"},  // first row wins
      {u"Diesel's", u"Diesel"},
      {u"super e10", u"super e10"},  // exact, case-sensitive
      {u"Elektro", u"Elektro"},
      {u"x' OR '1'='1", u"x' OR '1'='1"},
  };
  for (const auto& K : Cases)
    EXPECT_EQ(C.ConvertFuel(QString::fromUtf16(K.In)), QString::fromUtf16(K.Out))
        << QString::fromUtf16(K.In).toStdString();
}

TEST_F(LabelConversionDb, NeverChangesTheFile) {
  BuildFixture();
  const QString Path = ResourcePath(QStringLiteral("ktvc.db"));
  const QByteArray Before = FileDigest(Path);
  // The time is kept beside the digest because rewriting the same bytes would leave the digest
  // equal but could still move the time.
  const QDateTime Modified = QFileInfo(Path).lastModified();
  {
    // The converter lives in its own block, so it is destroyed before the checks and they also
    // cover whatever closing the file does.
    TConvertHandling C;
    for (const auto& Op : Operations) Op.Op(C, QStringLiteral("in"));
  }
  EXPECT_EQ(FileDigest(Path), Before);
  EXPECT_EQ(QFileInfo(Path).lastModified(), Modified);
  // The exact list also rules out a second file left beside the database.
  EXPECT_EQ(QDir(ResourcesDir()).entryList(QDir::Files), QStringList{QStringLiteral("ktvc.db")});
}

TEST_F(LabelConversionDb, MissingFileReturnsInputAndCreatesNothing) {
  // Makes sure the directory starts without the file; otherwise the checks below would prove
  // nothing.
  ASSERT_FALSE(QFileInfo::exists(ResourcePath(QStringLiteral("ktvc.db"))));
  {
    TConvertHandling C;
    EXPECT_FALSE(C.IsConnected());
    for (const auto& Op : Operations) {
      EXPECT_EQ(Op.Op(C, QStringLiteral("in")), u"in") << Op.Table;
      // A label outside ASCII must survive the way through unchanged as well.
      EXPECT_EQ(Op.Op(C, QStringLiteral("Weiß")), u"Weiß") << Op.Table;
    }
  }
  EXPECT_FALSE(QFileInfo::exists(ResourcePath(QStringLiteral("ktvc.db"))));
  // Hidden files are listed too, so the directory must be free of files altogether, not just of
  // ktvc.db.
  EXPECT_TRUE(QDir(ResourcesDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(LabelConversionDb, EmptyDatabaseWithoutTablesReturnsInput) {
  // A valid database file with none of the tables.
  {
    // DB goes out of scope at the end of the block, before the converter opens the same file.
    auto DB = CreateDb(QStringLiteral("ktvc.db"));
    Exec(*DB, QStringLiteral("CREATE TABLE other (a TEXT);"));
  }
  TConvertHandling C;
  // Being connected depends on the file, not on its tables: here it is true although every lookup
  // misses its table.
  EXPECT_TRUE(C.IsConnected());
  for (const auto& Op : Operations) EXPECT_EQ(Op.Op(C, QStringLiteral("in")), u"in") << Op.Table;
}

TEST_F(LabelConversionDb, FileThatIsNoDatabaseRaises) {
  WriteTestFile(ResourcePath(QStringLiteral("ktvc.db")), QByteArray("this is not a database file, just text"));
  // Unlike a missing file, which leaves the converter unconnected but usable, a file with foreign
  // content makes the constructor throw.
  EXPECT_THROW(TConvertHandling C, EDatabaseError);
}

// A batch holds the file's shared lock from its first lookup to its end:
// a writer waits meanwhile and gets through afterwards; the answers inside
// the batch are those of single lookups.
TEST_F(LabelConversionDb, BatchHoldsTheFileUntilItsEnd) {
  BuildFixture();
  TConvertHandling C;
  TLiteDBOptions Quick;
  // Keeps the wait short, since the first insert below is meant to run into the lock and give up.
  Quick.BusyTimeout = 50;
  TLiteDB Writer(ResourcePath(QStringLiteral("ktvc.db")), QStringLiteral("CreateUTF16"), Quick);
  const QString Insert = QStringLiteral("INSERT INTO fuel (name, value) VALUES ('x', 'y');");
  {
    const TConvertBatch Batch(C);
    // The lookups have to come before the write attempt, because the lock is taken by the first
    // lookup and not by the start of the batch.
    EXPECT_EQ(C.ConvertFuel(QStringLiteral("Super E10")), u"Benzin");
    EXPECT_EQ(C.ConvertFuel(QStringLiteral("missing")), u"missing");
    for (const auto& Op : Operations) {
      if (QLatin1String(Op.Table) == u"usagestate") continue;  // no such table in the fixture
      EXPECT_EQ(Op.Op(C, QStringLiteral("in")), QString::fromLatin1(Op.Table) + QStringLiteral(":out")) << Op.Table;
    }
    EXPECT_EQ(Writer.Exec(Insert), -1);  // the batch's read lock keeps the writer out
    // Begins do not nest: although two were made, the single end of Batch must release the lock,
    // or the insert after the block would fail.
    C.BeginBatch();                      // a second begin changes nothing
  }
  // The same statement that gave -1 under the lock now reports its one inserted row.
  EXPECT_EQ(Writer.Exec(Insert), 1);
  // The converter must see the row written after its batch, so it may not answer from what it read
  // earlier.
  EXPECT_EQ(C.ConvertFuel(QStringLiteral("x")), u"y");
  C.EndBatch();  // outside a batch: nothing
  EXPECT_EQ(C.ConvertFuel(QStringLiteral("Diesel's")), u"Diesel");
}
