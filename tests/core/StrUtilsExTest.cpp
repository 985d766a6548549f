#include "StrUtilsEx.h"
#include "TestSupport.h"

#include <QRandomGenerator>

namespace {

TEST(StrUtilsEx, FastPosEx) {
  const struct {
    const char* Sub;
    const char* Text;
    int Offset;
    int Expected;
  } Cases[] = {
      {"ab", "abcab", 1, 1},
      {"ab", "abcab", 2, 4},
      {"ab", "abcab", 4, 4},
      {"ab", "abcab", 5, 0},   // rest shorter than the pattern
      {"b", "abcab", 5, 5},    // one character at the last position
      {"b", "abcab", 6, 0},
      {"", "abc", 1, 0},
      {"a", "", 1, 0},
      {"a", "abc", 0, 0},
      {"a", "abc", -3, 0},
      {"abcd", "abc", 1, 0},
      {"ü", "Grün grün", 1, 3},
      {"grün", "Grün grün", 1, 6},
      {"aab", "aaaab", 1, 3},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(FastPosEx(QString::fromUtf8(C.Sub), QString::fromUtf8(C.Text), C.Offset), C.Expected)
        << C.Sub << " in " << C.Text << " from " << C.Offset;
  }
}

TEST(StrUtilsEx, FastStringReplace) {
  const TReplaceFlags All = rfReplaceAll;
  const TReplaceFlags AllIC = rfReplaceAll | rfIgnoreCase;
  const struct {
    const char* Text;
    const char* Old;
    const char* New;
    TReplaceFlags Flags;
    const char* Expected;
  } Cases[] = {
      {"aaa", "aa", "X", All, "Xa"},                 // no overlap, third letter kept
      {"abcabc", "b", "", All, "acac"},              // empty replacement deletes
      {"abc", "", "X", All, "abc"},                  // empty pattern: unchanged
      {"", "a", "b", All, ""},
      {"a-b-c", "-", "+", 0, "a+b-c"},               // first only without replace-all
      {"a-b-c", "-", "--", All, "a--b--c"},          // longer
      {"a--b--c", "--", "-", All, "a-b-c"},          // shorter
      {"Auto AUTO auto", "auto", "Kfz", AllIC, "Kfz Kfz Kfz"},
      {"Auto AUTO auto", "auto", "Kfz", All, "Auto AUTO Kfz"},
      {"xYz abc XYZ", "xyz", "123", AllIC, "123 abc 123"},  // outside matches keep their case
      {"1.000.000", ".", "", AllIC, "1000000"},      // no letters: exact search
      {"Straße STRASSE straße", "straße", "Str.", AllIC, "Str. STRASSE Str."},
      {"Maße Masse", "MASSE", "X", AllIC, "Maße X"},  // ß is compared as is, never as SS
      {"Größe grösse", "GRÖSSE", "x", AllIC, "Größe x"},
      {"ÄÖÜ äöü", "äöü", "-", AllIC, "- -"},
      {"abc", "abcd", "x", All, "abc"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(FastStringReplace(QString::fromUtf8(C.Text), QString::fromUtf8(C.Old), QString::fromUtf8(C.New),
                                C.Flags),
              QString::fromUtf8(C.Expected))
        << C.Text << " / " << C.Old;
  }
}

// Against the standard replace on random texts over a small alphabet, where
// overlaps and adjacent matches are frequent.
TEST(StrUtilsEx, AgreesWithQStringReplace) {
  QRandomGenerator Rng(1234);
  const QString Alphabet = QStringLiteral("abAB ä");
  for (int Round = 0; Round < 500; ++Round) {
    QString Text, Old, New;
    const int TextLen = int(Rng.bounded(0, 40));
    for (int I = 0; I < TextLen; ++I) Text += Alphabet.at(Rng.bounded(qsizetype(Alphabet.size())));
    const int OldLen = int(Rng.bounded(1, 4));
    for (int I = 0; I < OldLen; ++I) Old += Alphabet.at(Rng.bounded(qsizetype(Alphabet.size())));
    const int NewLen = int(Rng.bounded(0, 5));
    for (int I = 0; I < NewLen; ++I) New += QChar(u'0' + Rng.bounded(10));

    QString Expected = Text;
    Expected.replace(Old, New, Qt::CaseSensitive);
    EXPECT_EQ(FastStringReplace(Text, Old, New, rfReplaceAll), Expected) << Text.toStdString();

    QString ExpectedIC = Text;
    ExpectedIC.replace(Old, New, Qt::CaseInsensitive);
    EXPECT_EQ(FastStringReplace(Text, Old, New, rfReplaceAll | rfIgnoreCase), ExpectedIC) << Text.toStdString();
  }
}

}  // namespace
