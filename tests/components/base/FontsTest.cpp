// The program's fonts: the Helvetica-metric family when it is installed, in
// device-independent pixels, never points.

#include "components/base/KTV.GUI.Fonts.h"

#include "ColourEmoji.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>

namespace {

TEST(Fonts, TheFamilyIsLiberationSansAndSubstitutesDoNotCountAsInstalled) {
  EXPECT_EQ(TKTVFonts::Family(), QStringLiteral("Liberation Sans"));
  EXPECT_TRUE(TKTVFonts::IsInstalled(QStringLiteral("Liberation Sans")));
  EXPECT_TRUE(TKTVFonts::IsInstalled(QStringLiteral("DejaVu Sans")));
  // fontconfig answers these with a substitute.
  EXPECT_FALSE(TKTVFonts::IsInstalled(QStringLiteral("Helvetica Neue")));
  EXPECT_FALSE(TKTVFonts::IsInstalled(QStringLiteral("Helvetica-Bold")));
  EXPECT_FALSE(TKTVFonts::IsInstalled(QStringLiteral("No Such Family 4711")));
}

TEST(Fonts, AFontHasTheAskedPixelSizeAndStyle) {
  struct TCase {
    int PixelSize;
    bool Bold;
    bool Italic;
  };
  for (const TCase& C : {TCase{14, true, false}, TCase{11, false, false}, TCase{12, false, true},
                         TCase{24, true, true}, TCase{9, false, false}}) {
    const QFont F = TKTVFonts::Font(C.PixelSize, C.Bold, C.Italic);
    SCOPED_TRACE(testing::Message() << C.PixelSize << " px, bold " << C.Bold << ", italic " << C.Italic);
    EXPECT_EQ(F.pixelSize(), C.PixelSize);
    EXPECT_EQ(F.pointSize(), -1) << "sizes are pixels, not points";
    EXPECT_EQ(F.bold(), C.Bold);
    EXPECT_EQ(F.italic(), C.Italic);
    // What is really drawn with.
    const QFontInfo Info(F);
    EXPECT_EQ(Info.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(Info.pixelSize(), C.PixelSize);
    EXPECT_EQ(Info.bold(), C.Bold);
    EXPECT_EQ(Info.italic(), C.Italic);
  }
}

TEST(Fonts, TextWidthsScaleWithThePixelSizeAndBoldIsWider) {
  const QString Text = QStringLiteral("Mercedes-Benz Sprinter 316 CDI, 1. Hand");
  const double Regular14 = QFontMetricsF(TKTVFonts::Font(14)).horizontalAdvance(Text);
  const double Bold14 = QFontMetricsF(TKTVFonts::Font(14, true)).horizontalAdvance(Text);
  const double Regular28 = QFontMetricsF(TKTVFonts::Font(28)).horizontalAdvance(Text);
  EXPECT_GT(Regular14, 100.0);
  EXPECT_GT(Bold14, Regular14 * 1.03);
  EXPECT_NEAR(Regular28 / Regular14, 2.0, 0.06);
}

TEST(Fonts, TheApplicationFontIsOfTheProgramsFamily) {
  const QFont App = TKTVFonts::ApplicationFont();
  EXPECT_EQ(QFontInfo(App).family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(QFontInfo(QFont()).family(), QStringLiteral("Liberation Sans")) << "the test main sets it";
}

// The tests meet the colour emoji font a dealer's desktop has: fontconfig
// falls back to it for the emoji the program's family lacks, under the
// tests' own HOME and XDG folders.
TEST(Fonts, EmojiAreDrawnInTheColourEmojiFont) {
  const QString Missing = ColourEmoji::Missing(TKTVFonts::ApplicationFont());
  EXPECT_TRUE(Missing.isEmpty()) << Missing.toStdString();
  EXPECT_EQ(ColourEmoji::DrawnIn(QStringLiteral("Golf"), TKTVFonts::ApplicationFont()), TKTVFonts::Family());
}

}  // namespace
