/*
 * Checks the path from postal code CSV files to the SQLite file that distance lookups read. The
 * parser is tested alone first, then the builder is run on small CSV files written under the
 * test's home path, and its output is read back through SQL. Failed builds are checked for what
 * they leave on disk. The last test builds nothing: it reads the geo.db in the resources
 * directory, so it depends on that file being there and on its exact contents.
 */
#include "tools/GeoDbBuilder.h"
#include "storage/KTV.Database.Geo.h"
#include "core/KTV.Paths.h"
#include "TestSupport.h"

#include <QFileInfo>

namespace {

class GeoDbTool : public TTempHomeTest {};

TEST_F(GeoDbTool, CsvFieldsFollowRfc4180) {
  std::vector<QStringList> R;
  QString Error;
  // The first record ends in CRLF, the second in LF, and the line break inside the quotes ends
  // neither; the final newline adds no third, empty record.
  ASSERT_TRUE(GeoDb::ParseCsv("a,\"b, c\",\"say \"\"hi\"\"\"\r\n\"multi\nline\",,x\n", R, Error)) << Error.toStdString();
  ASSERT_EQ(R.size(), 2u);
  EXPECT_EQ(R[0], (QStringList{QStringLiteral("a"), QStringLiteral("b, c"), QStringLiteral("say \"hi\"")}));
  EXPECT_EQ(R[1], (QStringList{QStringLiteral("multi\nline"), QString(), QStringLiteral("x")}));
  R.clear();
  // Two quoting errors: a quote still open when the input ends, and text straight after a closing
  // quote.
  EXPECT_FALSE(GeoDb::ParseCsv("a,\"open\n", R, Error));
  EXPECT_FALSE(GeoDb::ParseCsv("a,\"b\"c\n", R, Error));
}

TEST_F(GeoDbTool, BuildsMeansPerCode) {
  const QString Csv = HomePath(QStringLiteral("in.csv"));
  // 12345 occurs twice, so its row must hold the means: (48.0 + 49.0) / 2 = 48.5 and (11.0 + 12.0)
  // / 2 = 11.5.
  WriteTestFile(Csv,
                "country_code,zipcode,place,state,latitude,longitude\n"
                "DE,12345,\"Berg, Ober\",Bayern,48.0,11.0\n"
                "DE,12345,Berg Unter,Bayern,49.0,12.0\n"
                "DE,01067,Dresden,Sachsen,51.0547,13.7269\n"
                "AT,1010,Wien,Wien,48.2077,16.3705\n");
  const QString Out = HomePath(QStringLiteral("out/geo.db"));
  QString Error;
  ASSERT_TRUE(GeoDb::BuildGeoDb(Out, {Csv}, Error)) << Error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral(".tmp")));

  TLiteDB DB(Out, QStringLiteral("ReadOnly"));
  TResultSet R;
  // typeof guards the column type: stored as a number, 01067 would lose its leading zero. The
  // query has no ORDER BY, yet the comparison below expects the codes in text order, 1010 before
  // 12345.
  ASSERT_TRUE(DB.GetResult(QStringLiteral("SELECT postalcode, lat, lon, typeof(postalcode) AS t FROM geodata"), R));
  QStringList Rows;
  // arg() prints a double with six significant digits, so 51.0547 compares as written and smaller
  // rounding errors don't show.
  for (; !R.Eof(); R.Next())
    Rows << QStringLiteral("%1 %2 %3 %4")
                .arg(R.FieldAsString(QStringLiteral("postalcode")))
                .arg(R.FieldAsDouble(QStringLiteral("lat")))
                .arg(R.FieldAsDouble(QStringLiteral("lon")))
                .arg(R.FieldAsString(QStringLiteral("t")));
  EXPECT_EQ(Rows, (QStringList{QStringLiteral("01067 51.0547 13.7269 text"), QStringLiteral("1010 48.2077 16.3705 text"),
                               QStringLiteral("12345 48.5 11.5 text")}));
  TResultSet P;
  ASSERT_TRUE(DB.GetResult(QStringLiteral("PRAGMA page_size"), P));
  EXPECT_EQ(P.FieldAsInteger(0), 4096);
  ASSERT_TRUE(DB.GetResult(QStringLiteral("PRAGMA encoding"), P));
  EXPECT_EQ(P.FieldAsString(0), QStringLiteral("UTF-16le"));
}

TEST_F(GeoDbTool, BadInputFailsAndLeavesTheOldFile) {
  const QString Out = HomePath(QStringLiteral("geo.db"));
  WriteTestFile(Out, "previous");
  // In order: no zipcode column, a latitude that is no number, a row one field short, an unclosed
  // quote, and no header at all.
  const struct {
    const char* Name;
    const char* Data;
  } Cases[] = {
      {"noheader.csv", "country_code,code,latitude,longitude\nDE,1,2,3\n"},
      {"badlat.csv", "zipcode,latitude,longitude\n12345,48;0,11.0\n"},
      {"short.csv", "zipcode,latitude,longitude\n12345,48.0\n"},
      {"quote.csv", "zipcode,latitude,longitude\n\"12345,48.0,11.0\n"},
      {"empty.csv", ""},
  };
  for (const auto& C : Cases) {
    const QString In = HomePath(QString::fromUtf8(C.Name));
    WriteTestFile(In, C.Data);
    QString Error;
    EXPECT_FALSE(GeoDb::BuildGeoDb(Out, {In}, Error)) << C.Name;
    EXPECT_FALSE(Error.isEmpty()) << C.Name;
    EXPECT_EQ(ReadTestFile(Out), QByteArray("previous")) << C.Name;
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral(".tmp"))) << C.Name;
  }
  QString Error;
  EXPECT_FALSE(GeoDb::BuildGeoDb(Out, {HomePath(QStringLiteral("missing.csv"))}, Error));
  EXPECT_TRUE(Error.contains(QStringLiteral("missing.csv")));
}

TEST_F(GeoDbTool, ShippedGeoDb) {
  const QString File = GetResourcesDirPath() + QStringLiteral("geo.db");
  ASSERT_TRUE(QFileInfo::exists(File)) << File.toStdString();
  TLiteDB DB(File, QStringLiteral("ReadOnly"));
  TResultSet R;
  ASSERT_TRUE(DB.GetResult(QStringLiteral("SELECT count(*) FROM geodata"), R));
  EXPECT_EQ(R.FieldAsInteger(0), 13031);

  TGeoHandling Geo;
  const struct {
    const char* Code;
    double Lat, Lon;
  } Cases[] = {{"10115", 52.5323, 13.3846}, {"01067", 51.0547, 13.7269}, {"1010", 48.2077, 16.3705}};
  for (const auto& C : Cases) {
    double Lat = 0, Lon = 0;
    ASSERT_TRUE(Geo.GetLatLonFromPLZ(QString::fromUtf8(C.Code), Lat, Lon)) << C.Code;
    EXPECT_NEAR(Lat, C.Lat, 1e-9) << C.Code;
    EXPECT_NEAR(Lon, C.Lon, 1e-9) << C.Code;
  }
  // GetDistance takes both latitudes first, then both longitudes; all four are doubles, so a
  // swapped pair would still compile.
  double LatA = 0, LonA = 0, LatB = 0, LonB = 0;
  ASSERT_TRUE(Geo.GetLatLonFromPLZ(QStringLiteral("10115"), LatA, LonA));
  ASSERT_TRUE(Geo.GetLatLonFromPLZ(QStringLiteral("80331"), LatB, LonB));
  EXPECT_EQ(TGeoHandling::GetDistance(LatA, LatB, LonA, LonB), 506);
}

}  // namespace
