// The two card skins and the check entry value type.

#include "components/base/defines_ktvcheck_fmx.h"
#include "components/base/ktvdatalist_skins.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

// Checks the colours of the light and dark card skins and the copying of check entries. A table
// pairs a pointer to member with the value expected in each skin, so one loop holds the shared
// SkinLight and SkinDark objects and freshly built ones against the same numbers. Two colours are
// then read through QColor to prove their channel order. The last tests drive TCheckEntry::Assign
// with a matching source, with another TPersistent class and with null.
struct TSkinCase {
  const char* Field;
  quint32 TKTVListSkin::*Member;
  quint32 Light;
  quint32 Dark;
};

// Six fields in two skins make the twelve colours. A further skin field is checked only once it
// has a row here.
const TSkinCase SkinCases[] = {
    {"FBaseHeaderColor", &TKTVListSkin::FBaseHeaderColor, 0xFFF5F5F5, 0xFF2E2D2D},
    {"FGeneralTextColor", &TKTVListSkin::FGeneralTextColor, 0xFF383838, 0xFFA9A9A9},
    {"FGeneralTextColor2", &TKTVListSkin::FGeneralTextColor2, 0xFF8A5A00, 0xFFFDEC38},
    {"FGeneralTextColor3", &TKTVListSkin::FGeneralTextColor3, 0xFF5D5858, 0xFFB0ACAC},
    {"FPriceChangedTextColor", &TKTVListSkin::FPriceChangedTextColor, 0xFFFF0000, 0xFFFF6B6B},
    {"FGeneralDataColor", &TKTVListSkin::FGeneralDataColor, 0xFF000000, 0xFFFFFFFF},
};

TEST(ListSkins, TheProcessSkinsAndTheirClassesHoldTheTwelveColours) {
  const TKTVListSkinLight Light;
  const TKTVListSkinDark Dark;
  for (const TSkinCase& C : SkinCases) {
    SCOPED_TRACE(C.Field);
    EXPECT_EQ(SkinLight.*C.Member, C.Light);
    EXPECT_EQ(SkinDark.*C.Member, C.Dark);
    EXPECT_EQ(Light.*C.Member, C.Light);
    EXPECT_EQ(Dark.*C.Member, C.Dark);
  }
  EXPECT_NE(&SkinLight, &SkinDark);
}

TEST(ListSkins, ChangedPriceIsRedAndTelephoneAmberOrYellowInTheirSkins) {
  // Opaque colours once read as ARGB: a lighter red and the yellow on dark,
  // pure red and a dark amber on light.
  EXPECT_EQ(QColor::fromRgba(SkinLight.FPriceChangedTextColor), QColor(255, 0, 0, 255));
  // fromRgba keeps the alpha byte: 0xFFFF6B6B splits into alpha 0xFF, red 0xFF, green 0x6B and
  // blue 0x6B.
  EXPECT_EQ(QColor::fromRgba(SkinDark.FPriceChangedTextColor), QColor(0xFF, 0x6B, 0x6B, 255));
  EXPECT_EQ(QColor::fromRgba(SkinLight.FGeneralTextColor2), QColor(0x8A, 0x5A, 0x00, 255));
  EXPECT_EQ(QColor::fromRgba(SkinDark.FGeneralTextColor2), QColor(0xFD, 0xEC, 0x38, 255));
}

TEST(ListSkins, AssignOfACheckEntryCopiesAllFourValues) {
  // Each case differs from the target's start values in every field, so a
  // field left out of the copy shows.
  struct TCase {
    TCheckEntry Source;
  };
  for (const TCase& C : {TCase{TCheckEntry(QStringLiteral("Schiebedach"), true, false, true)},
                         TCase{TCheckEntry(QStringLiteral("Unfallwagen"), false, true, true)},
                         TCase{TCheckEntry(QString(), true, true, false)}}) {
    SCOPED_TRACE(C.Source.Text.toStdString());
    // The flags start inverted: for "Schiebedach" with true, false, true the target begins as
    // false, true, false.
    TCheckEntry Target(QStringLiteral("alt"), !C.Source.Checked, !C.Source.Disabled, !C.Source.DoBreak);
    TCheckEntry Source(C.Source.Text, C.Source.Checked, C.Source.Disabled, C.Source.DoBreak);
    Target.Assign(&Source);
    EXPECT_EQ(Target.Text, C.Source.Text);
    EXPECT_EQ(Target.Checked, C.Source.Checked);
    EXPECT_EQ(Target.Disabled, C.Source.Disabled);
    EXPECT_EQ(Target.DoBreak, C.Source.DoBreak);
  }
}

TEST(ListSkins, AssignOfAnotherClassOrOfNothingThrowsAndChangesNothing) {
  class TOther : public TPersistent {
  public:
    QString ClassName() const override { return QStringLiteral("TOther"); }
  };
  TCheckEntry Target(QStringLiteral("ABS"), true, false, true);
  TOther Other;
  EXPECT_THROW(Target.Assign(&Other), EConvertError);
  // Null is refused with the same exception as a foreign class. The values are compared after both
  // throws, so neither attempt may write a field before it fails.
  EXPECT_THROW(Target.Assign(nullptr), EConvertError);
  EXPECT_EQ(Target.Text, QStringLiteral("ABS"));
  EXPECT_TRUE(Target.Checked);
  EXPECT_FALSE(Target.Disabled);
  EXPECT_TRUE(Target.DoBreak);
}

}  // namespace
