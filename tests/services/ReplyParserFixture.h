#pragma once

// The search-reply and record-string parser tests: a temporary resources
// folder (VARNOK_RESOURCES) with a small ktvc.db and geo.db built by the
// test, German default settings and the time zone pinned to Europe/Berlin.
// TReplyResources is the folder alone, for the tests of the reply's callers.

#include "FixedTimeZone.h"
#include "engine/KTV.Data.Convert.h"
#include "storage/KTV.Database.Helper.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>

// The temporary resources folder with the two reference databases.
class TReplyResources {
 public:
  struct TGeoRow {
    const char* PostalCode;
    double Lat;
    double Lon;
  };

  // Points VARNOK_RESOURCES at the folder; Uninstall puts the old value back.
  void Install() {
    ASSERT_TRUE(FResources.isValid());
    FHad = qEnvironmentVariableIsSet("VARNOK_RESOURCES");
    FSaved = qgetenv("VARNOK_RESOURCES");
    qputenv("VARNOK_RESOURCES", FResources.path().toUtf8());
  }
  void Uninstall() {
    if (FHad)
      qputenv("VARNOK_RESOURCES", FSaved);
    else
      qunsetenv("VARNOK_RESOURCES");
  }

  QString Resource(const char* AName) const { return FResources.path() + u'/' + QLatin1String(AName); }

  // Every table of ktvc.db; a few codes with labels. "K1" means something
  // else as driving cab and as emission class, so a swapped lookup shows.
  void WriteLabels() {
    TLiteDB DB(Resource("ktvc.db"), QStringLiteral("CreateUTF16"));
    for (const QString& T : TConvertHandling::TableNames())
      ASSERT_GE(DB.Exec(QStringLiteral("CREATE TABLE ") + T + QStringLiteral(" (name TEXT, value TEXT)")), 0);
    const char* Rows[][3] = {{"fuel", "1", "Benzin"},
                             {"bodycolor", "9", "Schwarz"},
                             {"gearingtype", "M", "Schaltgetriebe"},
                             {"bodytype", "L", "Limousine"},
                             {"drivingcab", "K1", "Nahverkehr"},
                             {"emissionclass", "K1", "Euro 5"},
                             {"build_trucksmall", "B", "Kastenwagen"},
                             {"build_truckbig", "B", "Pritsche"},
                             {"build_tractor", "B", "Standard"}};
    for (const auto& R : Rows)
      ASSERT_EQ(
          DB.Exec(QStringLiteral("INSERT INTO %1 (name, value) VALUES (?, ?)").arg(QLatin1String(R[0])), {R[1], R[2]}),
          1);
  }
  void WriteGeodata(std::initializer_list<TGeoRow> ARows = {{"10115", 52.53, 13.38}}) {
    TLiteDB DB(Resource("geo.db"), QStringLiteral("CreateUTF16"));
    ASSERT_GE(DB.Exec(QStringLiteral("CREATE TABLE geodata (postalcode TEXT PRIMARY KEY, lat FLOAT, lon FLOAT)")), 0);
    for (const TGeoRow& R : ARows)
      ASSERT_EQ(DB.Exec(QStringLiteral("INSERT INTO geodata VALUES (?, ?, ?)"), {R.PostalCode, R.Lat, R.Lon}), 1);
  }

 private:
  QTemporaryDir FResources;
  QByteArray FSaved;
  bool FHad = false;
};

class TReplyParserTest : public TTempHomeTest {
 protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    FZone = std::make_unique<TFixedTimeZone>("Europe/Berlin");
    FResources.Install();
    if (HasFatalFailure()) return;
    FResources.WriteLabels();
    FResources.WriteGeodata();
  }
  void TearDown() override {
    FResources.Uninstall();
    FZone.reset();
    TTempHomeTest::TearDown();
  }

  QString Resource(const char* AName) const { return FResources.Resource(AName); }

 private:
  TReplyResources FResources;
  std::unique_ptr<TFixedTimeZone> FZone;
};
