#include "storage/KTV.Database.PriceHistory.h"
#include "core/KTV.Paths.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace {

class PriceHistoryFile : public TTempHomeTest {};

TEST_F(PriceHistoryFile, ExtractVID) {
  const struct {
    int PID;
    const char* URL;
    int VID;
  } Cases[] = {
      {1, "https://example.invalid/auto/details/123456789.html", 123456789},
      {1, "https://example.invalid/show?id=42&x=1", 42},
      {1, "https://example.invalid/fahrzeug/9999999999.html", 0},  // beyond 32 bits
      {1, "https://example.invalid/nothing", 0},
      {12, "https://example.invalid/s-anzeige/some-title/1234567890-216-1234", 1234567890},
      {12, "https://example.invalid/s-anzeige/no-number", 0},
      {5, "https://example.invalid/a12b345", 12345},
      {5, "https://example.invalid/", 0},
      {3, "https://example.invalid/details/123456789.html", 0},
      {3, "", 0},
      {2, "https://example.invalid/angebote?id=123", 123},
      {2, "https://example.invalid/angebote?id=abc", 0},
      {2, "https://example.invalid/angebote/classified/987654", 987654},
      {2, "https://example.invalid/angebote?ehid=5", 0},
      {2, "https://example.invalid/angebote?id=12&x=1", 0},  // the group runs to the end
      {1, "https://example.invalid/details/123456789.HTML", 0},  // case-sensitive
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TDBPriceHistory::ExtractVID(C.PID, QString::fromUtf8(C.URL)), C.VID) << C.PID << " " << C.URL;
}

TEST_F(PriceHistoryFile, FreshFileAndLookup) {
  TDBPriceHistory P(1);
  const QString File = GetKTVDirPath() + QStringLiteral("stat/1.dat");
  EXPECT_EQ(TDBPriceHistory::FileName(1), File);
  EXPECT_TRUE(QFileInfo::exists(File));
  EXPECT_EQ(P.GetOldPrice(42, 1), 0.0);
  ASSERT_EQ(P.DB().Exec(QStringLiteral("INSERT INTO stats (pid, vid, price) VALUES (?, ?, ?)"), {1, 42, 9999.5}), 1);
  ASSERT_EQ(P.DB().Exec(QStringLiteral("INSERT INTO stats (pid, vid, price) VALUES (?, ?, ?)"), {2, 43, 100.0}), 1);
  EXPECT_EQ(P.GetOldPrice(42, 1), 9999.5);
  EXPECT_EQ(P.GetOldPrice(42, 2), 0.0);  // other marketplace
  EXPECT_EQ(P.GetOldPrice(43, 2), 100.0);
  // the column default of "last" is today's date
  TResultSet R;
  ASSERT_TRUE(P.DB().GetResult(QStringLiteral("SELECT last FROM stats WHERE vid = 42"), R));
  EXPECT_GT(R.FieldAsDateTime(QStringLiteral("last")), 0.0);
}

TEST_F(PriceHistoryFile, TwoObjectsLeaveOneTableAndOneIndex) {
  TDBPriceHistory A(1);
  TDBPriceHistory B(1);
  QStringList Names;
  ASSERT_TRUE(B.DB().GetResultsAsStrings(
      QStringLiteral("SELECT type || ':' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"), Names));
  EXPECT_EQ(Names, (QStringList{QStringLiteral("index:IDX_ID"), QStringLiteral("table:stats")}));
  TResultSet R;
  ASSERT_TRUE(B.DB().GetResult(QStringLiteral("PRAGMA table_info(stats)"), R));
  QStringList Cols;
  for (; !R.Eof(); R.Next())
    Cols << R.FieldAsString(QStringLiteral("name")) + QLatin1Char(' ') + R.FieldAsString(QStringLiteral("type")) +
                QLatin1Char(' ') + R.FieldAsString(QStringLiteral("notnull")) + QLatin1Char(' ') +
                R.FieldAsString(QStringLiteral("dflt_value"));
  EXPECT_EQ(Cols, (QStringList{QStringLiteral("id INTEGER 1 "), QStringLiteral("last DATE 0 CURRENT_DATE"),
                               QStringLiteral("pid INTEGER 1 "), QStringLiteral("vid INTEGER 1 "),
                               QStringLiteral("price FLOAT 0 0")}));
}

TEST_F(PriceHistoryFile, DamagedFileIsReplaced) {
  const QString File = GetKTVDirPath() + QStringLiteral("stat/1.dat");
  QByteArray Junk(4096, '\0');
  for (char& C : Junk) C = char(QRandomGenerator::global()->bounded(256));
  WriteTestFile(File, Junk);
  TDBPriceHistory P(1);
  EXPECT_EQ(P.GetOldPrice(1, 1), 0.0);
  EXPECT_NE(ReadTestFile(File).left(16), Junk.left(16));
  EXPECT_TRUE(ReadTestFile(File).startsWith("SQLite format 3"));
  EXPECT_TRUE(P.DB().LastError().isEmpty());
}

}  // namespace
