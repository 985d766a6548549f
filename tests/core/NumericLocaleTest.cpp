#include "core/KTV.SysUtils.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

// Number texts must not depend on the C library's numeric locale: a Qt
// program on Linux takes LC_NUMERIC from the user's environment, and a German
// desktop would otherwise turn every "." into ",". The fixture builds a small
// locale with "," as its decimal point (localedef, no shell) and switches the
// process to it for the test.
class NumericLocale : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    const QString Source = FDir.filePath(QStringLiteral("comma.src"));
    {
      QFile F(Source);
      ASSERT_TRUE(F.open(QIODevice::WriteOnly));
      F.write("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3\nEND LC_NUMERIC\n");
    }
    QProcess Build;
    Build.start(QStringLiteral("localedef"),
                {QStringLiteral("-c"), QStringLiteral("-i"), Source, FDir.filePath(QStringLiteral("xx_COMMA"))});
    if (!Build.waitForFinished(30000)) GTEST_SKIP() << "localedef not available";
    const char* Old = std::setlocale(LC_NUMERIC, nullptr);
    FOldLocale = Old ? Old : "C";
    const QByteArray OldPath = qgetenv("LOCPATH");
    FHadPath = qEnvironmentVariableIsSet("LOCPATH");
    FOldPath = OldPath;
    qputenv("LOCPATH", QFile::encodeName(FDir.path()));
    if (!std::setlocale(LC_NUMERIC, "xx_COMMA")) GTEST_SKIP() << "comma locale could not be built";
    FSwitched = true;
    char Probe[16];
    std::snprintf(Probe, sizeof Probe, "%.1f", 1.5);
    ASSERT_STREQ(Probe, "1,5") << "the C library did not take the comma locale";
  }

  void TearDown() override {
    if (FSwitched) std::setlocale(LC_NUMERIC, FOldLocale.c_str());
    if (FHadPath) qputenv("LOCPATH", FOldPath);
    else qunsetenv("LOCPATH");
  }

private:
  QTemporaryDir FDir;
  std::string FOldLocale;
  QByteArray FOldPath;
  bool FHadPath = false;
  bool FSwitched = false;
};

struct TFixedCase {
  double Value;
  int Digits;
  const char* English;
  const char* German;
};

TEST_F(NumericLocale, FloatTextsKeepTheirSeparator) {
  const TFixedCase Cases[] = {
      {12.5, 2, "12.50", "12,50"},
      {1234567.891, 1, "1234567.9", "1234567,9"},
      {-0.001, 2, "0.00", "0,00"},
      {-3.25, 1, "-3.2", "-3,2"},
      {7, 0, "7", "7"},
  };
  for (const TFixedCase& C : Cases) {
    EXPECT_EQ(FloatToStrF(C.Value, C.Digits, EnglishFormatSettings), QString::fromLatin1(C.English)) << C.Value;
    EXPECT_EQ(FloatToStrF(C.Value, C.Digits, GermanFormatSettings), QString::fromLatin1(C.German)) << C.Value;
  }
  EXPECT_EQ(FloatToStr(1.5, EnglishFormatSettings), QStringLiteral("1.5"));
  EXPECT_EQ(FloatToStr(1.5, GermanFormatSettings), QStringLiteral("1,5"));
  EXPECT_EQ(FloatToStr(1e20, EnglishFormatSettings), QStringLiteral("1E20"));
  double V = 0;
  EXPECT_TRUE(TryStrToFloat(QStringLiteral("2.75"), V, EnglishFormatSettings));
  EXPECT_EQ(V, 2.75);
  EXPECT_TRUE(TryStrToFloat(QStringLiteral("2,75"), V, GermanFormatSettings));
  EXPECT_EQ(V, 2.75);
}

}  // namespace
