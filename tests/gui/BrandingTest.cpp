// The edition labels and the branding switch: "branding.dll" beside the
// program switches the brand replacement of the message texts on and is
// never loaded; the logo comes from "app.png" only when it exists; the form
// settings read and write nothing.

#include "gui/KTV.GUI.ComponentHandling.h"
#include "app/KTV.GUI.Translation.h"
#include "app/KTV.GUI.Utils.Branding.h"
#include "gui/KTV.GUI.Utils.LaUtils.h"
#include "DataModuleFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <dlfcn.h>
#include <zlib.h>

namespace {

// The fixture's resources folder (VARNOK_RESOURCES) and a program folder of
// its own for the brand's file.
class Branding : public TDataModuleTest {
protected:
  void SetUp() override {
    TDataModuleTest::SetUp();
    QDir().mkpath(BrandFolder());
    WriteTestFile(LanguageFile(), "[msg]\n5=KTV meldet: Varnok Zuro und VarnokZuro sind bereit.\n");
  }
  QString BrandFolder() const { return HomePath(QStringLiteral("program")); }
  QString BrandFile() const { return BrandFolder() + QStringLiteral("/branding.dll"); }
  QString LanguageFile() const { return ResourcesDir() + QStringLiteral("/lang/Deutsch.lng"); }
  static QPixmap Filled(QColor AColor, int ASize) {
    QPixmap P(ASize, ASize);
    P.fill(AColor);
    return P;
  }
};

TEST_F(Branding, TheBrandsFileSwitchesTheReplacementOfTheProductNames) {
  const struct {
    bool File;
    const char* Text;
  } Cases[] = {{false, "KTV meldet: Varnok Zuro und VarnokZuro sind bereit."}, {true, " meldet:  und  sind bereit."}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    QFile::remove(BrandFile());
    if (C.File) WriteTestFile(BrandFile(), QByteArray());
    EXPECT_EQ(TBrandingUtils::BrandingAvailable(BrandFolder()), C.File);
    EXPECT_EQ(TBrandingUtils(BrandFolder()).FilePresent(), C.File);
    const TTranslationHandling T(LanguageFile(), BrandFolder());
    EXPECT_EQ(T.GetMSG(5), QString::fromUtf8(C.Text));
  }
  // A folder of that name is no brand.
  QFile::remove(BrandFile());
  QDir().mkpath(BrandFile());
  EXPECT_FALSE(TBrandingUtils::BrandingAvailable(BrandFolder()));
  // The brand's names are empty.
  EXPECT_EQ(TBrandingUtils(BrandFolder()).Str1(), QString());
  EXPECT_EQ(TBrandingUtils(BrandFolder()).Str2(), QString());
}

TEST_F(Branding, TheBrandsFileIsNeverLoaded) {
  // A real shared object under the brand's name: loading it would map it.
  Dl_info Info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &Info), 0);
  ASSERT_TRUE(QFile::copy(QFile::decodeName(Info.dli_fname), BrandFile()));
  const TBrandingUtils Brand(BrandFolder());
  EXPECT_TRUE(Brand.FilePresent());
  const TTranslationHandling T(LanguageFile(), BrandFolder());
  EXPECT_FALSE(T.GetMSG(5).contains(QStringLiteral("KTV")));
  const QByteArray Maps = ReadTestFile(QStringLiteral("/proc/self/maps"));
  ASSERT_FALSE(Maps.isEmpty());
  EXPECT_FALSE(Maps.contains("branding.dll")) << Maps.constData();
}

TEST_F(Branding, EditionLabels) {
  EXPECT_TRUE(TLabeling::IsVarnok());
  EXPECT_FALSE(TLabeling::IsKTV());
  EXPECT_EQ(TLabeling::GetAppIdent(true), QStringLiteral("Varnok Zuro - Autosuchmaschine"));
  EXPECT_EQ(TLabeling::GetAppIdent(false), QStringLiteral("Varnok Zuro"));
  QLabel Label(QStringLiteral("Entwurf"));
  TLabeling::FormatAppIdent(&Label, false);
  EXPECT_EQ(Label.text(), QStringLiteral("Varnok Zuro"));
  TLabeling::FormatAppIdent(&Label, true);
  EXPECT_EQ(Label.text(), QStringLiteral("Varnok Zuro - Autosuchmaschine"));
  TLabeling::FormatAppIdent(nullptr, true);
}

TEST_F(Branding, TheLogoComesFromAppPngOnlyWhenItExists) {
  const QString Logo = ResourcesDir() + QStringLiteral("/app.png");
  for (const bool Present : {false, true}) {
    SCOPED_TRACE(Present);
    QFile::remove(Logo);
    if (Present) { ASSERT_TRUE(Filled(Qt::red, 12).save(Logo)); }
    QLabel Label;
    Label.setPixmap(Filled(Qt::blue, 5));
    QPixmap Bitmap = Filled(Qt::blue, 5);
    TLabeling::GetAppLogo(&Label);
    TLabeling::GetAppLogo(Bitmap);
    for (const QPixmap& P : {Label.pixmap(), Bitmap}) {
      EXPECT_EQ(P.width(), Present ? 12 : 5);
      EXPECT_EQ(P.toImage().pixelColor(0, 0), Present ? QColor(Qt::red) : QColor(Qt::blue));
    }
  }
  // A broken file keeps the picture as well.
  WriteTestFile(Logo, "not a picture");
  QPixmap Bitmap = Filled(Qt::blue, 5);
  TLabeling::GetAppLogo(Bitmap);
  EXPECT_EQ(Bitmap.width(), 5);
}

TEST_F(Branding, TheFormSettingsReadAndWriteNothing) {
  const QString File = HomePath(QStringLiteral("forms.ini"));
  QWidget Form;
  new QLineEdit(QStringLiteral("Text"), new QWidget(&Form));
  {
    TComponentHandling Handling(File);
    Handling.SaveSettings(&Form);
    Handling.LoadSettings(&Form);
  }
  EXPECT_FALSE(QFile::exists(File));
  WriteTestFile(File, "[Form]\nwidth=10\n");
  {
    TComponentHandling Handling(File);
    Handling.SaveSettings(&Form);
    Handling.LoadSettings(&Form);
  }
  EXPECT_EQ(ReadTestFile(File), QByteArray("[Form]\nwidth=10\n"));
  EXPECT_EQ(Form.findChild<QLineEdit*>()->text(), QStringLiteral("Text"));
}

}  // namespace
