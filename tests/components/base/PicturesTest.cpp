// The interface pictures the build renders into its resources folder: every
// file the cards and rows name exists, is a PNG and has its size.

#include "core/KTV.Utils.Misc.Files.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace {

struct TPicture {
  const char* Name;  // without extension: a pair "_x1.png" / "_x2.png"
  int Width;
  int Height;
};

// Listed here, not read from the build's list: a picture dropped from the
// list must fail this test.
const TPicture Pictures[] = {
    {"infonew", 35, 20},
    {"privat_de", 48, 15},
    {"entrydel_normal", 24, 24},
    {"entrypark_normal", 24, 24},
    {"entrytel_normal", 24, 24},
    {"price_cheap.png", 48, 15},
    {"price_ok.png", 48, 15},
    {"price_expansive.png", 48, 15},
    {"enable_masks.png", 16, 16},
    {"mailnotify_masks.png", 16, 16},
    {"appnotify_masks.png", 16, 16},
    {"directcall_masks.png", 16, 16},
    {"platzhalter_de.png", 104, 68},
    {"platzhalter_en.png", 104, 68},
    {"platzhalter_no.png", 104, 68},
    {"platzhalter_no_en.png", 104, 68},
    {"checkbox_checked.png", 16, 16},
    {"checkbox_disabled.png", 16, 16},
    {"mobile_logo", 72, 36},
    {"autoscout24_logo", 72, 36},
    {"quoka_logo.png", 72, 36},
    {"ebay_logo", 72, 36},
    {"fahrzeugverwaltung_logo.png", 72, 36},
    {"autode_logo.png", 72, 36},
    {"ebaykleinanzeigen_logo", 72, 36},
    {"marktde_logo.png", 72, 36},
    {"truckscout24_logo", 72, 36},
    {"willhabenat_logo", 72, 36},
    {"gebrauchtwagenat_logo", 72, 36},
};

void ExpectPicture(const QString& APath, int AWidth, int AHeight) {
  SCOPED_TRACE(APath.toStdString());
  ASSERT_TRUE(QFileInfo(APath).isFile());
  QImageReader Reader(APath);
  EXPECT_EQ(Reader.format(), QByteArray("png"));
  const QImage Picture = Reader.read();
  ASSERT_FALSE(Picture.isNull()) << Reader.errorString().toStdString();
  EXPECT_EQ(Picture.size(), QSize(AWidth, AHeight));
  // Something is drawn: not every pixel is transparent.
  bool Drawn = false;
  for (int Y = 0; Y < Picture.height() && !Drawn; ++Y)
    for (int X = 0; X < Picture.width() && !Drawn; ++X) Drawn = qAlpha(Picture.pixel(X, Y)) > 0;
  EXPECT_TRUE(Drawn);
}

TEST(Pictures, EveryNamedPictureIsBuiltInItsSize) {
  const QString Dir = KTV::Files::GetResourcesDir();
  int Files = 0;
  for (const TPicture& P : Pictures) {
    const QString Name = QString::fromLatin1(P.Name);
    if (Name.endsWith(QLatin1String(".png"))) {
      ExpectPicture(Dir + Name, P.Width, P.Height);
      ++Files;
    } else {
      ExpectPicture(Dir + Name + QStringLiteral("_x1.png"), P.Width, P.Height);
      ExpectPicture(Dir + Name + QStringLiteral("_x2.png"), 2 * P.Width, 2 * P.Height);
      Files += 2;
    }
  }
  EXPECT_EQ(Files, 41);
}

// The badges of different marketplaces differ (each carries its own name).
TEST(Pictures, MarketplaceBadgesCarryDifferentNames) {
  const QString Dir = KTV::Files::GetResourcesDir();
  const QImage Quoka(Dir + QStringLiteral("quoka_logo.png"));
  const QImage AutoDe(Dir + QStringLiteral("autode_logo.png"));
  const QImage Mobile(Dir + QStringLiteral("mobile_logo_x1.png"));
  ASSERT_FALSE(Quoka.isNull());
  ASSERT_FALSE(AutoDe.isNull());
  EXPECT_NE(Quoka, AutoDe);
  EXPECT_NE(Quoka.convertToFormat(QImage::Format_ARGB32), Mobile.convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
