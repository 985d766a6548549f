/*
 * Pins down how the regular expression classes match, replace and split, and which faults throw
 * and which just count as no match. TRegExprPattern is the compiled pattern and can be shared,
 * also between threads. TRegExpr works on one text and keeps its state: Exec finds the first
 * match, Match, MatchPos and MatchLen read it, and ExecNext moves on to the next. Its modifiers
 * can be changed between runs and hold from the next run on.
 */
#include "core/KTV.RegExpr.h"
#include "TestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(RegExpr, MatchesAndGroupsWithOneBasedPositions) {
  TRegExpr R(QStringLiteral("KM: ([0-9.]+)"));
  ASSERT_TRUE(R.Exec(QStringLiteral("Für KM: 150.000 km")));
  EXPECT_EQ(R.Match(0), QStringLiteral("KM: 150.000"));
  EXPECT_EQ(R.Match(1), QStringLiteral("150.000"));
  EXPECT_EQ(R.MatchPos(0), 5);  // "Für " is four UTF-16 units
  // The whole match starts at index 4, which is position 5 counted from one. "KM: " takes four
  // more units, so the group starts at 9.
  EXPECT_EQ(R.MatchPos(1), 9);
  EXPECT_EQ(R.MatchLen(1), 7);
  EXPECT_EQ(R.SubExprMatchCount(), 1);
  // A group the pattern does not have is no error: its position is -1 and its text is empty.
  EXPECT_EQ(R.MatchPos(2), -1);
  EXPECT_EQ(R.Match(5), QString());
}

TEST(RegExpr, DollarIsEndOfTextOnly) {
  EXPECT_TRUE(ExecRegExpr(QStringLiteral("abc$"), QStringLiteral("xabc")));
  // A final line break is not the end of the text.
  EXPECT_FALSE(ExecRegExpr(QStringLiteral("abc$"), QStringLiteral("xabc\n")));
  // "$" does not match before an inner line break either, so the text is not treated line by line.
  EXPECT_FALSE(ExecRegExpr(QStringLiteral("abc$"), QStringLiteral("abc\nd")));
}

TEST(RegExpr, CaseInsensitiveFlagAndUmlauts) {
  TRegExpr R(QStringLiteral("händler"));
  EXPECT_FALSE(R.Exec(QStringLiteral("HÄNDLER")));
  // Set after the first Exec has already run with the old value; the next Exec must go by the new
  // one. Ignoring case has to cover Ä and ä as well, not just ASCII letters.
  R.ModifierI = true;
  EXPECT_TRUE(R.Exec(QStringLiteral("Ein HÄNDLER hier")));
  EXPECT_EQ(R.MatchPos(0), 5);
}

// A letter with an umlaut is no \w, the Arabic digit one is no \d and the em space U+2003 is no
// \s.
TEST(RegExpr, ShorthandClassesAreAscii) {
  EXPECT_FALSE(ExecRegExpr(QStringLiteral("^\\w$"), QStringLiteral("ä")));
  EXPECT_TRUE(ExecRegExpr(QStringLiteral("^\\w$"), QStringLiteral("a")));
  EXPECT_FALSE(ExecRegExpr(QStringLiteral("\\d"), QStringLiteral("١")));
  EXPECT_FALSE(ExecRegExpr(QStringLiteral("\\s"), QString(QChar(0x2003))));
}

TEST(RegExpr, DotMatchesLineBreaksByDefault) {
  EXPECT_TRUE(ExecRegExpr(QStringLiteral("a.b"), QStringLiteral("a\nb")));
  TRegExpr R(QStringLiteral("a.b"));
  R.ModifierS = false;
  EXPECT_FALSE(R.Exec(QStringLiteral("a\nb")));
}

// With Substitute on, $& stands for the whole match, $1 or ${1} for a group, and a backslash makes
// the dollar sign literal; with it off the template is inserted as it is. A group that took no
// part gives nothing: "(a)|(b)" on "ab" yields "[]" and then "[b]". An empty pattern matches
// before each character and at the end.
TEST(RegExpr, ReplaceTemplates) {
  const struct {
    const char* Pattern;
    const char* Input;
    const char* Template;
    bool Substitute;
    const char* Expected;
  } Cases[] = {
      {"[0-9]+", "a1b22c333", "<$&>", true, "a<1>b<22>c<333>"},
      {"([a-z])([0-9])", "a1 b2", "$2$1", true, "1a 2b"},
      {"([a-z])([0-9])", "a1 b2", "${2}-${1}", true, "1-a 2-b"},
      {"[0-9]+", "a1b2", "<$&>", false, "a<$&>b<$&>"},
      {"x", "axbx", "\\$1", true, "a$1b$1"},
      {"(a)|(b)", "ab", "[$2]", true, "[][b]"},
      {"z", "abc", "!", true, "abc"},
      {"", "ab", "-", true, "-a-b-"},
      {"ä", "Bär Äpfel", "ae", true, "Baer Äpfel"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(ReplaceRegExpr(QString::fromUtf8(C.Pattern), QString::fromUtf8(C.Input), QString::fromUtf8(C.Template),
                             C.Substitute),
              QString::fromUtf8(C.Expected))
        << C.Pattern << " / " << C.Input;
  }
}

TEST(RegExpr, ExecNextWalksAllMatches) {
  TRegExpr R(QStringLiteral("[0-9]+"));
  QStringList Found;
  if (R.Exec(QStringLiteral("1, 22, 333"))) {
    // Exec has already found the first match, so it is taken before ExecNext is called; a plain
    // while loop on ExecNext would lose "1".
    do Found << R.Match(0);
    while (R.ExecNext());
  }
  EXPECT_EQ(Found, (QStringList{QStringLiteral("1"), QStringLiteral("22"), QStringLiteral("333")}));
  EXPECT_EQ(TRegExpr(QStringLiteral(",\\s*")).Split(QStringLiteral("a, b,c")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(RegExpr, RunsOnASharedCompiledPattern) {
  TRegExprOptions Options;
  Options.IgnoreCase = true;
  Options.DotAll = false;
  auto P = TRegExprPattern::Compile(QStringLiteral("tel: (.+)"), Options);
  ASSERT_NE(P, nullptr);
  // The object takes its expression and modifiers from the compiled pattern, so they can be read
  // back below.
  TRegExpr R(P);
  EXPECT_EQ(R.Expression, QStringLiteral("tel: (.+)"));
  EXPECT_TRUE(R.ModifierI);
  EXPECT_FALSE(R.ModifierS);
  QStringList Found;
  // DotAll is off, so "(.+)" stops at the line break and the second number is a match of its own.
  if (R.Exec(QStringLiteral("TEL: 030\nTel: 0171"))) {
    do Found << R.Match(1);
    while (R.ExecNext());
  }
  EXPECT_EQ(Found, (QStringList{QStringLiteral("030"), QStringLiteral("0171")}));
  // Changed modifiers compile anew: "." now crosses the line break.
  R.ModifierS = true;
  ASSERT_TRUE(R.Exec(QStringLiteral("TEL: 030\nx")));
  EXPECT_EQ(R.Match(1), QStringLiteral("030\nx"));
}

// The validity of a subject is checked once per text; a text changed in
// place (same size, same buffer when nothing else shares it) is a new text
// and checked again.
TEST(RegExpr, ChangedSubjectIsCheckedAgain) {
  TRegExpr R(QStringLiteral("b"));
  QString Subject = QStringLiteral("xa");
  Subject += QLatin1Char('c');  // a buffer of its own
  // Moved and not copied, so nothing else shares the buffer and the writes below change it in
  // place.
  R.InputString = std::move(Subject);
  EXPECT_FALSE(R.ExecPos(1));  // checked and found valid, but no match
  R.InputString[1] = QChar(0xD800);  // lone surrogate
  // Now the text does contain the "b" the pattern looks for, so the false result below can come
  // only from the broken character before it.
  R.InputString[2] = QLatin1Char('b');
  EXPECT_FALSE(R.ExecPos(1));
  R.InputString[1] = QLatin1Char('a');
  EXPECT_TRUE(R.ExecPos(1));
  EXPECT_EQ(R.MatchPos(0), 3);
}

// With JIT code and in the interpreter: the same matches, the match limit
// holds in both, and a lazy scan across a megabyte of text finds its end.
TEST(RegExpr, JitAndInterpreterAgree) {
  auto Catastrophic = TRegExprPattern::Compile(QStringLiteral("^(a+)+$"));
  auto Lazy = TRegExprPattern::Compile(QStringLiteral("<b>(.*?)</b>"));
  ASSERT_NE(Catastrophic, nullptr);
  ASSERT_NE(Lazy, nullptr);
  // Makes sure the first round of the loop really runs JIT code; otherwise both rounds would test
  // the interpreter.
  EXPECT_TRUE(Lazy->IsJitCompiled());
  const QString Long = QStringLiteral("<b>") + QString(1 << 20, QLatin1Char('x')) + QStringLiteral("\n</b>");
  for (const bool Jit : {true, false}) {
    SCOPED_TRACE(Jit ? "JIT" : "interpreter");
    // A static switch that is not tied to one pattern, so it is turned on again after the loop.
    TRegExprPattern::SetJitEnabled(Jit);
    EXPECT_FALSE(Catastrophic->IsMatch(QString(40, QLatin1Char('a')) + QLatin1Char('!')));
    EXPECT_TRUE(Catastrophic->IsMatch(QString(40, QLatin1Char('a'))));
    TRegExprMatch M;
    ASSERT_TRUE(Lazy->Match(Long, 0, M, true));
    // The group holds 1048576 letters and the line break before the closing tag, which "." matches
    // by default.
    EXPECT_EQ(M.Lengths[1], (1 << 20) + 1);
    // Past the limit: three megabytes of lazy steps are no match.
    const QString TooLong = QStringLiteral("<b>") + QString(3 << 20, QLatin1Char('x')) + QStringLiteral("</b>");
    // This text would match if the scan ran to its end, so the false result shows that the limit
    // took effect.
    EXPECT_FALSE(Lazy->IsMatch(TooLong));
  }
  TRegExprPattern::SetJitEnabled(true);
}

TEST(RegExpr, BadPatternThrowsAndCompileReportsError) {
  TRegExpr R(QStringLiteral("(unclosed"));
  // A bad pattern may be given to the constructor; the exception comes with the first Exec.
  // Compile does not throw but returns null and fills the error text.
  EXPECT_THROW(R.Exec(QStringLiteral("x")), ERegExpr);
  QString Error;
  EXPECT_EQ(TRegExprPattern::Compile(QStringLiteral("a[b"), {}, &Error), nullptr);
  EXPECT_FALSE(Error.isEmpty());
}

TEST(RegExpr, MatchLimitCountsAsNoMatch) {
  // Catastrophic backtracking: nested quantifiers against a long non-match.
  auto P = TRegExprPattern::Compile(QStringLiteral("^(a+)+$"));
  ASSERT_NE(P, nullptr);
  // Forty letters can be divided into groups in 2^39 ways, and the "!" makes each of them fail.
  // The limit has to end the search with a plain false; without the "!" the first attempt
  // succeeds.
  const QString Subject = QString(40, QLatin1Char('a')) + QLatin1Char('!');
  EXPECT_FALSE(P->IsMatch(Subject));
  EXPECT_TRUE(P->IsMatch(QString(40, QLatin1Char('a'))));
}

TEST(RegExpr, InvalidUtf16SubjectIsNoMatch) {
  auto P = TRegExprPattern::Compile(QStringLiteral("a"));
  QString Broken = QStringLiteral("xa");
  Broken.append(QChar(0xD800));  // lone surrogate
  // The "a" stands before the broken character and would match, but the subject is checked as a
  // whole.
  EXPECT_FALSE(P->IsMatch(Broken));
}

TEST(RegExpr, OnePatternManyThreads) {
  auto P = TRegExprPattern::Compile(QStringLiteral("KM: ([0-9.]+)"), TRegExprOptions{true});
  ASSERT_NE(P, nullptr);
  std::atomic<int> Failures{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T) {
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 2000; ++I) {
        // The ranges of the threads do not overlap: thread 0 uses 0 to 1999, thread 3 uses 300000
        // to 301999. A group that came from another thread's text would therefore differ from
        // Value.
        const QString Value = QString::number(T * 100000 + I);
        // Each round has its own match data; the pattern is what the threads share.
        TRegExprMatch M;
        if (!P->Match(QStringLiteral("x km: ") + Value + QStringLiteral(" y"), 0, M) || M.Group(1) != Value)
          ++Failures;
      }
    });
  }
  for (auto& Th : Threads) Th.join();
  EXPECT_EQ(Failures.load(), 0);
}

}  // namespace
