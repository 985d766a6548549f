/*
 * Checks the lookup of coordinates by postal code and the distance calculation between two
 * positions. The lookup tests build small SQLite files in a temporary home and open them by file
 * name, while the distance tests call a static function and need no database. In both halves bad
 * input has a quiet answer: a failed lookup returns false and a distance that can't be computed is
 * 0. A missing database file, however, throws from the constructor.
 */
#include "storage/KTV.Database.Geo.h"
#include "TestSupport.h"

#include <QFileInfo>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

class GeoHandling : public TTempHomeTest {
protected:
  // The database is closed when this returns, so the lookup object opens a finished file. Codes
  // are stored as TEXT, which keeps the leading zero of "01067".
  QString Fixture() {
    const QString File = HomePath(QStringLiteral("geo-fixture.db"));
    TLiteDB DB(File, QStringLiteral("CreateUTF16"));
    DB.Exec(QStringLiteral("CREATE TABLE geodata (postalcode TEXT PRIMARY KEY, lat FLOAT, lon FLOAT)"));
    DB.Exec(QStringLiteral("INSERT INTO geodata VALUES (?, ?, ?)"), {QStringLiteral("12345"), 52.25, 13.5});
    DB.Exec(QStringLiteral("INSERT INTO geodata VALUES (?, ?, ?)"), {QStringLiteral("01067"), 51.0547, 13.7269});
    return File;
  }
};

TEST_F(GeoHandling, LooksUpExactCodes) {
  TGeoHandling Geo(TGeoHandling::TFile{Fixture()});
  double Lat = 1, Lon = 2;
  EXPECT_TRUE(Geo.GetLatLonFromPLZ(QStringLiteral("12345"), Lat, Lon));
  EXPECT_DOUBLE_EQ(Lat, 52.25);
  EXPECT_DOUBLE_EQ(Lon, 13.5);
  EXPECT_TRUE(Geo.GetLatLonFromPLZ(QStringLiteral("01067"), Lat, Lon));
  EXPECT_DOUBLE_EQ(Lat, 51.0547);

  // The code has to match exactly: blanks are not trimmed, "1067" does not find "01067", and
  // quotes stay part of the searched value.
  for (const char* Miss : {"12345 ", " 12345", "1067", "", "99999", "12345' OR '1'='1"}) {
    // Marker values set anew for each miss show that a failed lookup leaves the caller's variables
    // untouched.
    Lat = 7;
    Lon = 8;
    EXPECT_FALSE(Geo.GetLatLonFromPLZ(QString::fromUtf8(Miss), Lat, Lon)) << Miss;
    EXPECT_EQ(Lat, 7.0) << Miss;
    EXPECT_EQ(Lon, 8.0) << Miss;
  }
}

TEST_F(GeoHandling, ABrokenTableAnswersFalse) {
  const QString File = HomePath(QStringLiteral("other.db"));
  // The temporary database closes at the end of this statement. It leaves a valid file without the
  // geodata table, so opening succeeds and the failure first shows in the lookup.
  TLiteDB(File, QStringLiteral("CreateUTF16")).Exec(QStringLiteral("CREATE TABLE x (a TEXT)"));
  TGeoHandling Geo(TGeoHandling::TFile{File});
  double Lat = 3, Lon = 4;
  EXPECT_FALSE(Geo.GetLatLonFromPLZ(QStringLiteral("12345"), Lat, Lon));
  EXPECT_EQ(Lat, 3.0);
}

TEST_F(GeoHandling, MissingFileThrowsAndCreatesNothing) {
  const QString Missing = HomePath(QStringLiteral("res/geo.db"));
  EXPECT_THROW(TGeoHandling(TGeoHandling::TFile{Missing}), EDatabaseError);
  EXPECT_FALSE(QFileInfo::exists(Missing));

  // The variable is process-wide and is put back at the end. The checks in between are EXPECTs,
  // which carry on after a failure, so the restore is still reached.
  const QByteArray Saved = qgetenv("VARNOK_RESOURCES");
  qputenv("VARNOK_RESOURCES", HomePath(QStringLiteral("res")).toUtf8());
  EXPECT_EQ(TGeoHandling::DefaultFileName(), Missing);
  EXPECT_THROW(TGeoHandling(QStringLiteral("ReadOnly")), EDatabaseError);
  EXPECT_FALSE(QFileInfo::exists(Missing));
  qputenv("VARNOK_RESOURCES", Saved);
}

TEST_F(GeoHandling, Distances) {
  const struct {
    // Both latitudes come before both longitudes, the same order as the arguments of GetDistance.
    double LatA, LatB, LonA, LonB;
    int Km;
  } Cases[] = {
      {48, 49, 11, 11, 111},         // one degree of latitude: 6380 * pi / 180 = 111.35
      {0, 49, 11, 12, 0},            // a latitude of exactly 0
      {48, 0, 11, 12, 0},
      {52.5323, 48.1345, 13.3846, 11.571, 506},
      {48.5, 48.5, 11.25, 11.25, 0},
      {-33.9, 51.5, 18.4, -0.1, 9680},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TGeoHandling::GetDistance(C.LatA, C.LatB, C.LonA, C.LonB), C.Km)
        << C.LatA << "/" << C.LonA << " - " << C.LatB << "/" << C.LonB;
  EXPECT_EQ(TGeoHandling::GetDistance(std::nan(""), 48, 11, 11), 0);
  EXPECT_EQ(TGeoHandling::GetDistance(48, 49, std::numeric_limits<double>::infinity(), 11), 0);
}

TEST_F(GeoHandling, IdenticalPositionsWhereTheCosineSumExceedsOne) {
  // find a latitude at which sin^2 + cos^2 rounds above 1 in double arithmetic
  double Found = 0;
  for (int I = 1; I < 9000 && Found == 0; ++I) {
    const double Lat = I / 100.0;
    const double A = Lat * std::numbers::pi / 180.0;
    if (std::sin(A) * std::sin(A) + std::cos(A) * std::cos(A) * std::cos(0.0) > 1.0) Found = Lat;
  }
  // Without such a latitude the final check would pass without testing the rounding case, so the
  // test stops here.
  ASSERT_NE(Found, 0.0);
  // Shows the danger: a sum just above 1 makes acos return NaN, although two equal positions must
  // give 0.
  EXPECT_TRUE(std::isnan(std::acos(1.0 + 1e-15)));
  EXPECT_EQ(TGeoHandling::GetDistance(Found, Found, 10.0, 10.0), 0);
}

}  // namespace
