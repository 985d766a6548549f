// The card painter's picture cache: a picture is loaded once and shared, a
// missing file is not remembered, and pictures without extension take the
// suffix of the screen scale.

#include "CardTestSupport.h"

#include <QFile>

namespace {

// Drives the painter's picture lookups with small files written into the test's resource folder.
// The GetImage form with one argument returns the cached picture itself or null, while the form
// with an output picture reports success and fills the caller's object. The tests add, remove or
// replace files between calls; pointer identity, picture size and CachedCount then tell whether a
// result came from the cache or from disk.
class PictureCache : public TCardPainterTest {};

TEST_F(PictureCache, AMissingFileIsNullAndFoundOnceItExists) {
  const QString Path = Resource(QStringLiteral("later.png"));
  EXPECT_EQ(Painter->GetImage(Path), nullptr);
  EXPECT_EQ(Painter->CachedCount(), 0);
  QImage Out(3, 3, QImage::Format_ARGB32);
  Out.fill(Qt::blue);
  EXPECT_FALSE(Painter->GetImage(Path, Out));
  EXPECT_EQ(Out.size(), QSize(3, 3)) << "a miss leaves the caller's picture unchanged";
  EXPECT_EQ(Out.pixelColor(1, 1), QColor(Qt::blue));

  WritePicture(QStringLiteral("later.png"), 7, 5, Qt::green);
  const QImage* Found = Painter->GetImage(Path);
  ASSERT_NE(Found, nullptr);
  EXPECT_EQ(Found->size(), QSize(7, 5));
  EXPECT_TRUE(Painter->GetImage(Path, Out));
  EXPECT_EQ(Out.size(), QSize(7, 5));
  EXPECT_EQ(Out.pixelColor(2, 2), QColor(Qt::green));
}

TEST_F(PictureCache, OnePathIsLoadedOnceAndShared) {
  WritePicture(QStringLiteral("once.png"), 6, 6, Qt::red);
  const QString Path = Resource(QStringLiteral("once.png"));
  const QImage* First = Painter->GetImage(Path);
  ASSERT_NE(First, nullptr);
  // Gone from disk and replaced: a second load would see neither.
  ASSERT_TRUE(QFile::remove(Path));
  const QImage* Second = Painter->GetImage(Path);
  EXPECT_EQ(Second, First);
  WritePicture(QStringLiteral("once.png"), 9, 9, Qt::green);
  // The file on disk is now 9 x 9, yet the 6 x 6 picture comes back: a cached path is not compared
  // with the disk again.
  EXPECT_EQ(Painter->GetImage(Path)->size(), QSize(6, 6));
  EXPECT_EQ(Painter->CachedCount(), 1);
  // Another path is another picture.
  WritePicture(QStringLiteral("other.png"), 2, 2);
  EXPECT_NE(Painter->GetImage(Resource(QStringLiteral("other.png"))), First);
  EXPECT_EQ(Painter->CachedCount(), 2);
}

TEST_F(PictureCache, AFileThatIsNoPictureIsNotCached) {
  WriteTestFile(Resource(QStringLiteral("broken.png")), "not a png");
  EXPECT_EQ(Painter->GetImage(Resource(QStringLiteral("broken.png"))), nullptr);
  // A file that cannot be decoded counts as a miss, just like one that does not exist.
  EXPECT_EQ(Painter->CachedCount(), 0);
}

TEST_F(PictureCache, TheScaleChoosesTheSuffix) {
  WritePicture(QStringLiteral("icon_x1.png"), 10, 10);
  WritePicture(QStringLiteral("icon_x2.png"), 20, 20);
  const QString Stem = Resource(QStringLiteral("icon"));
  struct TCase {
    double Scale;
    int Size;
    const char* File;
  };
  // Only a scale of exactly 1.0 takes "_x1". Even 0.5 and 1.0000001 take "_x2", so the comparison
  // neither rounds nor uses a threshold.
  for (const TCase& C : {TCase{1.0, 10, "icon_x1.png"}, TCase{1.25, 20, "icon_x2.png"}, TCase{2.0, 20, "icon_x2.png"},
                         TCase{0.5, 20, "icon_x2.png"}, TCase{1.0000001, 20, "icon_x2.png"}}) {
    SCOPED_TRACE(C.Scale);
    // AutoSize must not influence which file is loaded, so both values expect the same width.
    for (const bool AutoSize : {false, true}) {
      const QImage* Found = Painter->GetImageWithScale(Stem, AutoSize, C.Scale);
      ASSERT_NE(Found, nullptr);
      EXPECT_EQ(Found->width(), C.Size);
    }
    EXPECT_EQ(TDataPainter::ScaledFileName(Stem, C.Scale), Resource(QLatin1String(C.File)));
  }
  EXPECT_EQ(Painter->GetImageWithScale(Resource(QStringLiteral("none")), false, 1.0), nullptr);
}

}  // namespace
