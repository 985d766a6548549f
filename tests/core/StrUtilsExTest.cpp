#include "core/StrUtilsEx.h"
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

// The standard replace as the reference, for replace-all and first-only.
QString ReferenceReplace(const QString& AText, const QString& AOld, const QString& ANew, TReplaceFlags AFlags) {
  const Qt::CaseSensitivity Cs = (AFlags & rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  QString Result = AText;
  if (AFlags & rfReplaceAll) return Result.replace(AOld, ANew, Cs);
  const qsizetype Index = AText.indexOf(AOld, 0, Cs);
  if (Index >= 0) Result.replace(Index, AOld.size(), ANew);
  return Result;
}

// Random texts from small alphabets, where overlapping candidates, adjacent
// matches and near misses are frequent, against the standard replace: every
// flag combination, replacements of equal, shorter, longer and empty length,
// and texts long enough for the block-wise candidate scan and its tail. The
// ignore-case alphabets only hold characters whose case mapping is 1:1.
TEST(StrUtilsEx, RandomTextsAgreeWithQStringReplace) {
  enum TNewLen { nlEqual, nlShorter, nlLonger, nlEmpty };
  const struct {
    const char* Alphabet;  // text and pattern characters
    int MaxText;
    int MinOld, MaxOld;
    TNewLen NewLen;
    TReplaceFlags Flags;
  } Rows[] = {
      {"ab", 60, 1, 4, nlEqual, rfReplaceAll},
      {"ab", 60, 2, 5, nlShorter, rfReplaceAll},
      {"aab", 60, 1, 3, nlLonger, rfReplaceAll},
      {"ab ", 60, 1, 3, nlEmpty, rfReplaceAll},
      {"ab", 60, 1, 4, nlEqual, 0},
      {"abc", 60, 2, 4, nlLonger, 0},
      {"ab", 40, 1, 3, nlEmpty, 0},
      {"aAbBäÄ-", 60, 1, 4, nlEqual, rfReplaceAll | rfIgnoreCase},
      {"aAbBäÄ-", 60, 2, 4, nlShorter, rfReplaceAll | rfIgnoreCase},
      {"aAbB1", 60, 1, 3, nlLonger, rfReplaceAll | rfIgnoreCase},
      {"aAäÄ", 60, 1, 3, nlEmpty, rfReplaceAll | rfIgnoreCase},
      {"aAbB", 60, 1, 4, nlEqual, rfIgnoreCase},
      {"aAbBüÜ", 60, 2, 4, nlLonger, rfIgnoreCase},
      {"-.1", 40, 1, 3, nlEqual, rfReplaceAll | rfIgnoreCase},  // no letters: exact search
      {"aaaab", 300, 9, 12, nlLonger, rfReplaceAll},             // long near misses
      {"aaaAAb", 300, 9, 12, nlShorter, rfReplaceAll | rfIgnoreCase},
  };
  QRandomGenerator Rng(20261214);
  int Cases = 0, Changed = 0;
  for (const auto& Row : Rows) {
    const QString Alphabet = QString::fromUtf8(Row.Alphabet);
    auto RandomText = [&](int ALen) {
      QString T;
      for (int I = 0; I < ALen; ++I) T += Alphabet.at(Rng.bounded(qsizetype(Alphabet.size())));
      return T;
    };
    for (int Round = 0; Round < 250; ++Round) {
      const QString Old = RandomText(int(Rng.bounded(Row.MinOld, Row.MaxOld + 1)));
      // Seed some copies of the pattern so that matches are not left to chance.
      QString Text = RandomText(int(Rng.bounded(0, Row.MaxText + 1)));
      for (int K = int(Rng.bounded(0, 4)); K > 0; --K) Text.insert(Rng.bounded(Text.size() + 1), Old);
      const int NewSize = Row.NewLen == nlEqual     ? int(Old.size())
                          : Row.NewLen == nlShorter ? int(Rng.bounded(0, int(Old.size())))
                          : Row.NewLen == nlLonger  ? int(Old.size() + Rng.bounded(1, 6))
                                                    : 0;
      QString New;
      for (int I = 0; I < NewSize; ++I) New += QChar(u'0' + Rng.bounded(10));
      const QString Expected = ReferenceReplace(Text, Old, New, Row.Flags);
      ASSERT_EQ(FastStringReplace(Text, Old, New, Row.Flags), Expected)
          << Row.Alphabet << " flags " << Row.Flags << ": \"" << Text.toStdString() << "\" / \""
          << Old.toStdString() << "\" -> \"" << New.toStdString() << "\"";
      ++Cases;
      Changed += Expected != Text;
    }
  }
  EXPECT_EQ(Cases, 4000);
  EXPECT_GT(Changed, 3000);  // most cases really replace something
}

// A text of near misses long enough that the candidate scan hands over to the
// linear searcher in the middle: matches before and after the hand-over.
TEST(StrUtilsEx, LongNearMissesAgreeWithQStringReplace) {
  for (TReplaceFlags Flags : {TReplaceFlags(rfReplaceAll), TReplaceFlags(rfReplaceAll | rfIgnoreCase)}) {
    const QString Old = QStringLiteral("aaaaaaabaaaaaaaa");  // every start in a run of a is a candidate
    QString Text = QStringLiteral("x") + Old + QStringLiteral("x");
    for (int I = 0; I < 4000; ++I) Text += (I % 997 == 0) ? Old : QStringLiteral("aaaaaaaa");
    Text += Old;
    if (Flags & rfIgnoreCase) Text = Text.left(20000) + Text.mid(20000).toUpper();
    for (const QString& New : {QStringLiteral("XXXXXXXXXXXXXXXX"), QStringLiteral("Y"), QStringLiteral("ZZZZZZZZZZZZZZZZZZZZZZ")})
      EXPECT_EQ(FastStringReplace(Text, Old, New, Flags), ReferenceReplace(Text, Old, New, Flags)) << Flags << " " << New.size();
  }
  // Dense matches between the near misses, so that the hand-over also falls
  // on a block that holds a match; short and long patterns.
  QRandomGenerator Rng(77);
  for (const QString& Old : {QStringLiteral("aaaabaaa"), QStringLiteral("aaaaaaabaaaaaaaa")}) {
    for (int Round = 0; Round < 40; ++Round) {
      QString Text;
      while (Text.size() < 6000) {
        Text += QString(int(Rng.bounded(0, 24)), QLatin1Char('a'));
        Text += Old;
      }
      const TReplaceFlags Flags = Round % 2 ? rfReplaceAll | rfIgnoreCase : rfReplaceAll;
      if (Flags & rfIgnoreCase) Text = Text.toUpper();
      const QString Same = QString(Old.size(), QLatin1Char('#'));
      ASSERT_EQ(FastStringReplace(Text, Old, Same, Flags), ReferenceReplace(Text, Old, Same, Flags)) << Round;
      ASSERT_EQ(FastStringReplace(Text, Old, QStringLiteral("#"), Flags),
                ReferenceReplace(Text, Old, QStringLiteral("#"), Flags)) << Round;
    }
  }
}

// Longer replacements grow one buffer: a cluster of matches at the start of a
// long text must neither change the result nor leave it holding many times
// the room it needs.
TEST(StrUtilsEx, LongerReplacementKeepsItsRoomNearItsSize) {
  const QString Long = QString(100, QLatin1Char('L'));
  for (int Cluster : {1, 17, 40, 300}) {
    const QString Text = QString(Cluster, QLatin1Char('x')) + QString(100000, QLatin1Char('-')) + QStringLiteral("x");
    const QString Result = FastStringReplace(Text, QStringLiteral("x"), Long, rfReplaceAll);
    EXPECT_EQ(Result, ReferenceReplace(Text, QStringLiteral("x"), Long, rfReplaceAll)) << Cluster;
    EXPECT_LE(Result.capacity(), 2 * Result.size()) << Cluster;
  }
}

}  // namespace

namespace {

// Replace-all with a replacement of another length, on texts with a few up to
// some hundred thousand matches (dense, as in a long page of listings), with
// and without case: the result equals the standard replace and is one block
// of exactly its own size (the matches are found before it is allocated, so
// no growing, copying or giving back room). Last, thousands of matches among
// near misses, where the search hands over to its linear searcher midway.
TEST(StrUtilsEx, ManyMatchesGiveTheExactResultInOneBlock) {
  const struct {
    int Matches;
    int Gap;  // filler units between two matches
  } Rows[] = {{1, 5}, {1023, 3}, {1024, 0}, {1025, 7}, {2048, 1}, {2049, 4}, {5000, 2}, {104857, 2}, {3000, 200}};
  for (const auto& Row : Rows)
    for (bool IgnoreCase : {false, true})
      for (const QString& New : {QStringLiteral("Kraftfahrzeuge"), QStringLiteral("Kfz"), QString()}) {
        QString Text = QStringLiteral("Anfang ");
        for (int I = 0; I < Row.Matches; ++I) {
          Text += QString(Row.Gap, QLatin1Char(I % 2 ? 'k' : 'e'));
          Text += IgnoreCase && I % 3 == 1 ? QStringLiteral("FAHRzeug") : QStringLiteral("Fahrzeug");
        }
        Text += QStringLiteral(" Ende");
        const QString Old = IgnoreCase ? QStringLiteral("fahrZEUG") : QStringLiteral("Fahrzeug");
        const TReplaceFlags Flags = rfReplaceAll | (IgnoreCase ? rfIgnoreCase : 0u);
        const QString Result = FastStringReplace(Text, Old, New, Flags);
        const QString Expected = ReferenceReplace(Text, Old, New, Flags);
        ASSERT_EQ(Result.size(), Text.size() + qsizetype(Row.Matches) * (New.size() - Old.size()));
        ASSERT_EQ(Result, Expected) << Row.Matches << " " << IgnoreCase << " " << New.size();
        EXPECT_EQ(Result.capacity(), Result.size()) << Row.Matches << " " << IgnoreCase << " " << New.size();
      }
  const QString Old = QStringLiteral("aaaabaaa");
  QString Text;
  for (int I = 0; I < 3000; ++I) Text += QString(I % 23, QLatin1Char('a')) + Old;
  for (TReplaceFlags Flags : {TReplaceFlags(rfReplaceAll), TReplaceFlags(rfReplaceAll | rfIgnoreCase)})
    for (const QString& New : {QStringLiteral("#"), QStringLiteral("<aaaabaaa>")}) {
      const QString Input = (Flags & rfIgnoreCase) ? Text.left(9000) + Text.mid(9000).toUpper() : Text;
      const QString Result = FastStringReplace(Input, Old, New, Flags);
      ASSERT_EQ(Result, ReferenceReplace(Input, Old, New, Flags)) << Flags << " " << New.size();
      EXPECT_EQ(Result.capacity(), Result.size());
    }
}

}  // namespace
