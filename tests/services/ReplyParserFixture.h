#pragma once

// The search-reply and record-string parser tests: a temporary resources
// folder (VARNOK_RESOURCES) with a small ktvc.db and geo.db built by the
// test, German default settings and the time zone pinned to Europe/Berlin.

#include "FixedTimeZone.h"
#include "KTV.Data.Convert.h"
#include "KTV.Database.Helper.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

class TReplyParserTest : public TTempHomeTest {
 protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    FZone = std::make_unique<TFixedTimeZone>("Europe/Berlin");
    ASSERT_TRUE(FResources.isValid());
    FHad = qEnvironmentVariableIsSet("VARNOK_RESOURCES");
    FSaved = qgetenv("VARNOK_RESOURCES");
    qputenv("VARNOK_RESOURCES", FResources.path().toUtf8());
    WriteLabels();
    WriteGeodata();
  }
  void TearDown() override {
    if (FHad)
      qputenv("VARNOK_RESOURCES", FSaved);
    else
      qunsetenv("VARNOK_RESOURCES");
    FZone.reset();
    TTempHomeTest::TearDown();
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
  void WriteGeodata() {
    TLiteDB DB(Resource("geo.db"), QStringLiteral("CreateUTF16"));
    ASSERT_GE(DB.Exec(QStringLiteral("CREATE TABLE geodata (postalcode TEXT PRIMARY KEY, lat FLOAT, lon FLOAT)")), 0);
    ASSERT_EQ(DB.Exec(QStringLiteral("INSERT INTO geodata VALUES (?, ?, ?)"), {"10115", 52.53, 13.38}), 1);
  }

 private:
  QTemporaryDir FResources;
  std::unique_ptr<TFixedTimeZone> FZone;
  QByteArray FSaved;
  bool FHad = false;
};
