/*
 * Checks how numbers become text and text becomes numbers under German and English separators,
 * along with integer parsing and rounding. Most tests walk a table of inputs and expected results.
 * The float parser is also compared bit for bit with a plain second implementation in Reference,
 * over fixed and pseudo-random texts. The default format settings are shared state: the one test
 * that replaces them resets them, and the other float tests pass their settings explicitly.
 */
#include "core/KTV.Classes.h"
#include "core/KTV.SysUtils.h"
#include "TestSupport.h"

#include <QRandomGenerator>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

TEST(FormatSettings, GermanAndEnglishSeparators) {
  EXPECT_EQ(GermanFormatSettings.DecimalSeparator, QLatin1Char(','));
  EXPECT_EQ(GermanFormatSettings.ThousandSeparator, QLatin1Char('.'));
  EXPECT_EQ(GermanFormatSettings.DateSeparator, QLatin1Char('.'));
  EXPECT_EQ(GermanFormatSettings.ShortDateFormat, QStringLiteral("dd.MM.yy"));
  EXPECT_EQ(GermanFormatSettings.LongTimeFormat, QStringLiteral("HH:mm:ss"));
  EXPECT_EQ(EnglishFormatSettings.DecimalSeparator, QLatin1Char('.'));
  EXPECT_EQ(EnglishFormatSettings.ThousandSeparator, QLatin1Char(','));
  EXPECT_EQ(FloatToStr(1.5, GermanFormatSettings), QStringLiteral("1,5"));
  EXPECT_EQ(FloatToStr(1.5, EnglishFormatSettings), QStringLiteral("1.5"));
}

TEST(FormatSettings, DefaultIsInjectable) {
  SetDefaultFormatSettings(GermanFormatSettings);
  EXPECT_EQ(FloatToStr(2.25), QStringLiteral("2,25"));
  SetDefaultFormatSettings(EnglishFormatSettings);
  EXPECT_EQ(FloatToStr(2.25), QStringLiteral("2.25"));
  // The checks above are EXPECTs, which do not leave the test on failure, so this reset is reached
  // and later code does not inherit the English settings.
  ResetDefaultFormatSettings();
  // Whatever the machine's locale, the default has numeric dates.
  EXPECT_FALSE(DefaultFormatSettings().ShortDateFormat.contains(QStringLiteral("MMM")));
}

struct FloatCase {
  double Value;
  const char* German;
  const char* English;
};

TEST(FormatSettings, FloatToStrGeneralFormat) {
  const FloatCase Cases[] = {
      {0.1 + 0.2, "0,3", "0.3"},
      {12499.5, "12499,5", "12499.5"},
      {11999.5, "11999,5", "11999.5"},
      {12500, "12500", "12500"},
      {0, "0", "0"},
      {-0.0, "0", "0"},
      {-3.75, "-3,75", "-3.75"},
      {1e20, "1E20", "1E20"},
      {1.5e-7, "1,5E-7", "1.5E-7"},
      {1e15, "1E15", "1E15"},
      {1e14, "100000000000000", "100000000000000"},
      {123456789012345.0, "123456789012345", "123456789012345"},
      {0.0001, "0,0001", "0.0001"},
      {0.00001, "1E-5", "1E-5"},
      {1.0 / 3.0, "0,333333333333333", "0.333333333333333"},
      {2.0 / 3.0, "0,666666666666667", "0.666666666666667"},
      {48.137154, "48,137154", "48.137154"},
  };
  for (const FloatCase& C : Cases) {
    EXPECT_EQ(FloatToStr(C.Value, GermanFormatSettings), QString::fromUtf8(C.German)) << C.Value;
    EXPECT_EQ(FloatToStr(C.Value, EnglishFormatSettings), QString::fromUtf8(C.English)) << C.Value;
  }
}

// The number of decimals is fixed and no group separators are added. A value that rounds to zero
// drops its minus: -0.001 with two decimals gives 0,00.
TEST(FormatSettings, FloatToStrF) {
  EXPECT_EQ(FloatToStrF(12.5, 2, GermanFormatSettings), QStringLiteral("12,50"));
  EXPECT_EQ(FloatToStrF(1234567.891, 1, EnglishFormatSettings), QStringLiteral("1234567.9"));
  EXPECT_EQ(FloatToStrF(-0.001, 2, GermanFormatSettings), QStringLiteral("0,00"));
}

struct ParseCase {
  const char* Text;
  bool German;  // else English
  bool Ok;
  // Only compared when Ok is true; refused rows carry a 0 that nothing reads.
  double Value;
};

TEST(FormatSettings, FormatWholeNumberGroupsDigits) {
  TFormatSettings NoGroups = GermanFormatSettings;
  // A null character as separator switches grouping off, so 1234567 stays in one piece.
  NoGroups.ThousandSeparator = QChar();
  const struct {
    double Value;
    // A pointer, so that a row can also name the local NoGroups.
    const TFormatSettings* FS;
    const char* Expected;
  } Cases[] = {
      {1234567, &GermanFormatSettings, "1.234.567"}, {999, &GermanFormatSettings, "999"},
      {1000, &GermanFormatSettings, "1.000"},        {-1234, &GermanFormatSettings, "-1.234"},
      {-0.0, &GermanFormatSettings, "0"},            {0, &GermanFormatSettings, "0"},
      {1234567, &EnglishFormatSettings, "1,234,567"}, {1234567, &NoGroups, "1234567"},
      {1e20, &GermanFormatSettings, "100.000.000.000.000.000.000"},
  };
  // The row with 1e20 lies beyond a 64-bit integer, which ends near 9.2e18, so the digits cannot
  // come from a cast to qint64.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Expected);
    EXPECT_EQ(FormatWholeNumber(C.Value, *C.FS), QString::fromLatin1(C.Expected));
  }
}

TEST(FormatSettings, StrToFloatIsStrict) {
  const ParseCase Cases[] = {
      {"48,5", true, true, 48.5},
      {"48.5", true, false, 0},      // a point is no German decimal separator
      {"48.5", false, true, 48.5},
      {"48,5", false, false, 0},     // nor a comma an English one
      {"1.234,5", true, false, 0},   // group separators are rejected
      {"  -7,25  ", true, true, -7.25},
      {"+3", true, true, 3},
      {",5", true, true, 0.5},
      {"5,", true, true, 5},
      {"1E20", true, true, 1e20},
      {"1,5E-7", true, true, 1.5e-7},
      {"1e", true, false, 0},
      {"", true, false, 0},
      {" ", true, false, 0},
      {"-", true, false, 0},
      {",", true, false, 0},
      {"12a", true, false, 0},
      {"1,2,3", true, false, 0},
      {"١٢", true, false, 0},  // only ASCII digits
  };
  for (const ParseCase& C : Cases) {
    double V = -1;
    const TFormatSettings& FS = C.German ? GermanFormatSettings : EnglishFormatSettings;
    EXPECT_EQ(TryStrToFloat(QString::fromUtf8(C.Text), V, FS), C.Ok) << C.Text;
    if (C.Ok) {
      EXPECT_DOUBLE_EQ(V, C.Value) << C.Text;
    }
    // The same text goes through the variant with a default: -99 comes back exactly where
    // TryStrToFloat refuses.
    EXPECT_DOUBLE_EQ(StrToFloatDef(QString::fromUtf8(C.Text), -99, FS), C.Ok ? C.Value : -99) << C.Text;
  }
  double V = 0;
  // The last argument permits group separators, so the text refused in the table above now reads
  // as 1234.5.
  EXPECT_TRUE(TryStrToFloat(QStringLiteral("1.234,5"), V, GermanFormatSettings, true));
  EXPECT_DOUBLE_EQ(V, 1234.5);
  EXPECT_THROW(StrToFloat(QStringLiteral("48.5"), GermanFormatSettings), EConvertError);
}

// Decimal texts read exactly as the whole text handed to std::from_chars
// reads them (the result bit for bit, and what is refused), also where the
// short texts take the quick way: many digits, decimals, signs, zeros, group
// separators, exponents, blanks and stray characters, under German and
// English separators.
namespace Reference {

// Copies the text into plain ASCII with a point as decimal separator and lets std::from_chars read
// the copy. AValue is written only on success; the comparison below relies on that.
bool TryStrToFloat(const QString& S, double& AValue, const TFormatSettings& AFS, bool AAllowThousands) {
  const QString T = Trim(S);
  if (T.isEmpty()) return false;
  std::string Ascii;
  qsizetype I = 0;
  if (T.at(0) == QLatin1Char('+') || T.at(0) == QLatin1Char('-')) {
    // A minus is passed on, while a plus is dropped because std::from_chars accepts no leading
    // plus.
    if (T.at(0) == QLatin1Char('-')) Ascii.push_back('-');
    ++I;
  }
  int Digits = 0;
  bool SeenDecimal = false;
  for (; I < T.size(); ++I) {
    const QChar C = T.at(I);
    // Compares with '0' to '9' instead of asking for any Unicode digit, so Arabic digits end the
    // number here.
    if (C >= QLatin1Char('0') && C <= QLatin1Char('9')) {
      Ascii.push_back(char(C.unicode()));
      ++Digits;
    } else if (C == AFS.DecimalSeparator && !SeenDecimal) {
      SeenDecimal = true;
      // Turns ",5" into "0.5". Digits stays 0, so a lone "," is still refused below.
      if (Digits == 0) Ascii.push_back('0');
      Ascii.push_back('.');
    } else if (AAllowThousands && !SeenDecimal && C == AFS.ThousandSeparator && Digits > 0) {
      // Group separators are skipped between the first digit and the decimal separator, whatever
      // the size of the groups: under German settings "1.2.3" reads as 123.
      continue;
    } else {
      break;
    }
  }
  if (Digits == 0) return false;
  if (I < T.size()) {
    const QChar C = T.at(I);
    // After the digits only an exponent may follow; any other character refuses the whole text.
    if (C != QLatin1Char('e') && C != QLatin1Char('E')) return false;
    Ascii.push_back('e');
    ++I;
    if (I < T.size() && (T.at(I) == QLatin1Char('+') || T.at(I) == QLatin1Char('-'))) {
      Ascii.push_back(char(T.at(I).unicode()));
      ++I;
    }
    int ExpDigits = 0;
    for (; I < T.size() && T.at(I) >= QLatin1Char('0') && T.at(I) <= QLatin1Char('9'); ++I) {
      Ascii.push_back(char(T.at(I).unicode()));
      ++ExpDigits;
    }
    // An exponent needs at least one digit and has to end the text, so "1e" and "1e5x" are both
    // refused.
    if (ExpDigits == 0 || I < T.size()) return false;
  }
  double V = 0;
  const auto R = std::from_chars(Ascii.data(), Ascii.data() + Ascii.size(), V);
  // An out-of-range value such as 1e400 is reported through ec and refused; the pointer check
  // makes sure the whole copy was read.
  if (R.ec != std::errc() || R.ptr != Ascii.data() + Ascii.size()) return false;
  AValue = V;
  return true;
}

}  // namespace Reference

TEST(FormatSettings, StrToFloatReadsAsFromChars) {
  QStringList Texts = {
      QStringLiteral("0,1"), QStringLiteral("0,3"), QStringLiteral("-0"), QStringLiteral("-0,0"), QStringLiteral("5,"),
      QStringLiteral(",5"), QStringLiteral("-,5"), QStringLiteral("+7"), QStringLiteral("12499,5"),
      QStringLiteral("123456789012345"), QStringLiteral("1234567890123456"), QStringLiteral("9007199254740993"),
      QStringLiteral("1234567890,12345"), QStringLiteral("0,000000000000001"), QStringLiteral("0,0000000000000001"),
      QStringLiteral("000000000000001,5"), QStringLiteral("99999999999999,9"), QStringLiteral("0,123456789012345"),
      QStringLiteral("1.234,5"), QStringLiteral("1,5E-7"), QStringLiteral("1e400"), QStringLiteral(" 12,5 "),
      QStringLiteral("12,5x"), QStringLiteral("12 5"), QStringLiteral("1.2.3"), QStringLiteral(""),
  };
  // A fixed seed gives the same texts on each run, so a mismatch can be reproduced.
  QRandomGenerator Random(7);
  // 0 and 9 each appear four times, which makes runs of zeros and nines more frequent.
  const QString Alphabet = QStringLiteral("0123456789000999,.-+eE x");
  for (int I = 0; I < 200000; ++I) {
    QString T;
    const int Length = 1 + int(Random.bounded(22));
    // The last four characters are plain digits two times out of three, so fewer texts are refused
    // merely for a stray ending.
    for (int K = 0; K < Length; ++K)
      T += K < Length - 4 || Random.bounded(3) == 0 ? Alphabet.at(int(Random.bounded(Alphabet.size())))
                                                   : QChar(u'0' + Random.bounded(10));
    Texts << T;
  }
  // Well-formed numbers around the quick way's limits: up to 18 digits,
  // either separator anywhere, leading and trailing zeros, a sign.
  for (int I = 0; I < 200000; ++I) {
    QString T = Random.bounded(4) == 0 ? QStringLiteral("-") : QString();
    const int Length = 1 + int(Random.bounded(18));
    // Runs from 0 to Length + 1, but the loop only reaches values below Length. With three digits,
    // 0 to 2 place a separator and 3 or 4 leave a whole number.
    const int Separator = int(Random.bounded(Length + 2));
    for (int K = 0; K < Length; ++K) {
      if (K == Separator) T += Random.bounded(2) ? QLatin1Char(',') : QLatin1Char('.');
      // A third of the digits are forced to zero, which with the drawn zeros makes about four in
      // ten.
      T += QChar(u'0' + (Random.bounded(3) == 0 ? 0 : Random.bounded(10)));
    }
    Texts << T;
  }
  for (const TFormatSettings& FS : {GermanFormatSettings, EnglishFormatSettings})
    for (const bool Thousands : {false, true})
      for (const QString& T : Texts) {
        // Both start at the same value, so a refused text also has to leave the output untouched
        // to compare equal.
        double Expected = 0.25, Got = 0.25;
        const bool ExpectedOk = Reference::TryStrToFloat(T, Expected, FS, Thousands);
        const bool Ok = TryStrToFloat(T, Got, FS, Thousands);
        // Comparing bytes tells -0.0 from 0.0, which the == operator would call equal.
        if (Ok != ExpectedOk || std::memcmp(&Got, &Expected, sizeof Got) != 0) {
          ADD_FAILURE() << T.toStdString() << " (" << FS.LocaleName.toStdString() << ", " << Thousands << "): " << Ok
                        << " " << Got << ", expected " << ExpectedOk << " " << Expected;
          // Stops at the first mismatch instead of reporting up to some 1.6 million comparisons.
          return;
        }
      }
}

TEST(FormatSettings, FloatTextRoundTrip) {
  // Each value has at most 15 significant digits, as many as FloatToStr keeps, so the text loses
  // nothing.
  for (double X : {0.1, 12499.5, -3.25, 1e20, 1.5e-7, 987654.321}) {
    for (const TFormatSettings* FS : {&GermanFormatSettings, &EnglishFormatSettings}) {
      EXPECT_DOUBLE_EQ(StrToFloat(FloatToStr(X, *FS), *FS), X);
    }
  }
}

// A leading blank is accepted and a trailing one is not; hexadecimal is read after $ or 0x.
// 2147483648 is one past the largest int and gives the default, while the smallest int still
// reads.
TEST(FormatSettings, StrToIntDef) {
  const struct {
    const char* Text;
    int Expected;
  } Cases[] = {
      {"42", 42}, {"-17", -17}, {"+5", 5}, {" 8", 8}, {"8 ", -1}, {"", -1}, {"4.5", -1},
      {"2147483647", 2147483647}, {"2147483648", -1}, {"-2147483648", std::numeric_limits<int>::min()},
      {"$1F", 31}, {"0x10", 16}, {"1.000", -1}, {"abc", -1},
  };
  for (const auto& C : Cases) EXPECT_EQ(StrToIntDef(QString::fromUtf8(C.Text), -1), C.Expected) << C.Text;
  EXPECT_THROW(StrToInt(QStringLiteral("x")), EConvertError);
  EXPECT_EQ(StrToInt64Def(QStringLiteral("9000000000"), 0), 9000000000LL);
}

// Exact halves go to the even neighbour: 102.5 gives 102 and 103.5 gives 104, and the negative
// side mirrors this. Other values go to the nearest whole number.
TEST(FormatSettings, RoundIsHalfToEven) {
  const struct {
    double Value;
    qint64 Expected;
  } Cases[] = {
      {102.5, 102}, {103.5, 104}, {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
      {2.4999, 2}, {2.5001, 3}, {1e12 + 0.5, 1000000000000LL},
  };
  for (const auto& C : Cases) EXPECT_EQ(Round(C.Value), C.Expected) << C.Value;
}

}  // namespace
