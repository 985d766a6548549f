/*
 * Tests the stored text forms of price histories and comment reminders, and the helpers that join,
 * search and split feature lists. The locale tests install a row of Locales() as the default
 * settings before they write or read, so a stored text has to come out the same whatever the
 * user's settings are. Two tests run FromStr against the split-based readers in Reference on the
 * fixed, random and cut texts of ReaderTexts, and compare the dates with SameDate because an
 * unreadable date becomes the current time. The feature list tests are mostly tables of input and
 * expected result, plus one run on several threads.
 */
#include "core/KTV.Defines.Data.Base.h"
#include "core/KTV.Defines.Searches.KFZ.h"
#include "TestSupport.h"

#include <QRandomGenerator>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Dates are counted in days, so one second is 1/86400 of a day. It is the slack on both sides
// where a test expects a date that was read as now.
constexpr double OneSecond = 1.0 / 86400.0;

// Settings the tests run under: each row plays one user locale.
struct TLocaleRow {
  // Printed with a failed check, since the loop runs the same checks for all rows and the message
  // would not show which locale was active.
  const char* Name;
  TFormatSettings Settings;
};

// Returned by value and built anew on each call. The range-for loops below may iterate over the
// result directly, because the temporary lives until the loop ends.
std::vector<TLocaleRow> Locales() {
  return {{"German", GermanFormatSettings},
          {"English", EnglishFormatSettings},
          {"C", TFormatSettings::Create(QStringLiteral("C"))},
          {"French", TFormatSettings::Create(QStringLiteral("fr-FR"))}};
}

// Adds nothing to TTempHomeTest. The class gives its tests a suite name of their own on top of
// that set-up, and so does the next one.
class PriceHistory : public TTempHomeTest {};
class CommentReminder : public TTempHomeTest {};

// Add appends, and AsStr writes price and date with ":" between them and "|" between items. The
// decimal comma and the dotted date with a four-digit year must appear even while the English
// settings are the default.
TEST_F(PriceHistory, AsStrIsTheSameUnderEveryLocale) {
  for (const TLocaleRow& L : Locales()) {
    SetDefaultFormatSettings(L.Settings);
    TPriceHistory H;
    EXPECT_EQ(H.AsStr(), QString()) << L.Name;
    // A whole price is written without decimals and without a group separator, so 12500 does not
    // become 12.500 or 12500,0.
    H.Add(12500, EncodeDate(2024, 3, 15));
    EXPECT_EQ(H.AsStr(), QStringLiteral("12500:15.03.2024")) << L.Name;
    H.Add(11999.5, EncodeDate(2024, 3, 22));
    EXPECT_EQ(H.AsStr(), QStringLiteral("12500:15.03.2024|11999,5:22.03.2024")) << L.Name;
    // The sum is 0.30000000000000004 as a double but has to be written as 0,3, so the text must
    // not show the last binary digits. The time 13:14:15 is dropped too, which leaves 02.01.1999.
    // The item also shows that the order is that of adding, not of the dates.
    H.Add(0.1 + 0.2, EncodeDateTime(1999, 1, 2, 13, 14, 15));
    EXPECT_EQ(H.AsStr(), QStringLiteral("12500:15.03.2024|11999,5:22.03.2024|0,3:02.01.1999")) << L.Name;
  }
}

// The comparisons with EXPECT_EQ are exact. That works because 12500 and 11999.5 have exact binary
// forms and a date without a time is a whole number of days.
TEST_F(PriceHistory, FromStrRoundTripsUnderEveryLocale) {
  for (const TLocaleRow& L : Locales()) {
    SetDefaultFormatSettings(L.Settings);
    TPriceHistory H;
    H.FromStr(QStringLiteral("12500:15.03.2024|11999,5:22.03.2024"));
    ASSERT_EQ(H.Count(), 2) << L.Name;
    EXPECT_EQ(H.Items(0)->Price, 12500.0) << L.Name;
    EXPECT_EQ(H.Items(0)->Date, EncodeDate(2024, 3, 15)) << L.Name;
    EXPECT_EQ(H.Items(1)->Price, 11999.5) << L.Name;
    EXPECT_EQ(H.Items(1)->Date, EncodeDate(2024, 3, 22)) << L.Name;
    // A second trip through text: what was read is written, read again and written again, and both
    // texts must agree. A loss in either direction would show here even if the items above looked
    // right.
    TPriceHistory Again;
    Again.FromStr(H.AsStr());
    EXPECT_EQ(Again.AsStr(), H.AsStr()) << L.Name;
  }
}

TEST_F(PriceHistory, FromStrReadsTextsOfEarlierVersions) {
  // Written under the user's locale with two-digit years.
  SetDefaultFormatSettings(EnglishFormatSettings);
  TPriceHistory H;
  // The settings are chosen for each piece and not for the whole text. "11999.5" and "3/22/24" do
  // not fit the stored German form and are read with the English defaults, while "15.03.24" in the
  // same text fits the stored form. The year 24 becomes 2024 both ways.
  H.FromStr(QStringLiteral("11999.5:3/22/24|12500:15.03.24"));
  ASSERT_EQ(H.Count(), 2);
  EXPECT_EQ(H.Items(0)->Price, 11999.5);
  EXPECT_EQ(H.Items(0)->Date, EncodeDate(2024, 3, 22));
  EXPECT_EQ(H.Items(1)->Price, 12500.0);
  EXPECT_EQ(H.Items(1)->Date, EncodeDate(2024, 3, 15));
}

// An item counts when ":" splits it into at least two pieces. "7:" gives none, because an empty
// last piece is dropped and one piece is left. A price that cannot be read becomes 0 and a date
// that cannot be read becomes now, but the item itself is kept. Pieces after the second are
// ignored.
TEST_F(PriceHistory, FromStrEdgeCases) {
  // Taken once before the loop, so it is a lower bound for the current time read in whichever row
  // falls back to it.
  const TDateTime Before = Now();
  const struct {
    const char* Text;
    // With 0 here the two fields below are not looked at.
    int Count;
    double FirstPrice;
    double FirstDate;  // -1: now
  } Cases[] = {
      {"", 0, 0, 0},
      {"|", 0, 0, 0},
      {"a|", 0, 0, 0},
      {"a", 0, 0, 0},
      {"12500:15.03.2024|", 1, 12500, EncodeDate(2024, 3, 15)},
      {"|12500:15.03.2024", 1, 12500, EncodeDate(2024, 3, 15)},
      {"12,5:xx", 1, 12.5, -1},
      {"x:15.03.2024", 1, 0, EncodeDate(2024, 3, 15)},
      {"1.234,5:15.03.2024", 1, 0, EncodeDate(2024, 3, 15)},  // no group separators
      {"7:15.03.2024:junk", 1, 7, EncodeDate(2024, 3, 15)},
      {"7:", 0, 0, 0},
  };
  for (const auto& C : Cases) {
    TPriceHistory H;
    H.FromStr(QString::fromUtf8(C.Text));
    ASSERT_EQ(H.Count(), C.Count) << C.Text;
    // Without items there is no Items(0) to check; asking for it would throw EListError.
    if (C.Count == 0) continue;
    EXPECT_EQ(H.Items(0)->Price, C.FirstPrice) << C.Text;
    // The marker -1 is the one negative value in the table. The real dates lie after 30.12.1899,
    // day 0, and are therefore positive.
    if (C.FirstDate < 0) {
      EXPECT_GE(H.Items(0)->Date, Before - OneSecond) << C.Text;
      EXPECT_LE(H.Items(0)->Date, Now() + OneSecond) << C.Text;
    } else {
      EXPECT_EQ(H.Items(0)->Date, C.FirstDate) << C.Text;
    }
  }
}

// The stored texts as the readers took them apart with SplitText (each
// piece copied out), kept here to hold the in-place readers to the same
// results: stored form first (German numbers, any year length), then the
// fallback settings, "now" for a date that neither reads.
namespace Reference {

// Sets the separators and patterns one by one on top of the German settings, so the reference does
// not depend on what GermanFormatSettings holds for them.
TFormatSettings Stored() {
  TFormatSettings S = GermanFormatSettings;
  S.DecimalSeparator = QLatin1Char(',');
  S.ThousandSeparator = QLatin1Char('.');
  S.DateSeparator = QLatin1Char('.');
  S.TimeSeparator = QLatin1Char(':');
  S.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
  S.LongTimeFormat = QStringLiteral("HH:mm:ss");
  return S;
}

// Appends to AItems and does not clear it, as FromStr appends to a history. An empty text adds
// nothing.
void PriceHistoryFromStr(std::vector<std::pair<double, TDateTime>>& AItems, const QString& AStr,
                         const TFormatSettings& AFallback) {
  if (AStr.isEmpty()) return;
  for (const QString& Item : SplitText(QStringLiteral("|"), AStr)) {
    const QStringList Pieces = SplitText(QStringLiteral(":"), Item);
    // SplitText drops an empty last piece, so "7:" arrives here as the single piece "7" and is
    // skipped, and so is ":".
    if (Pieces.size() < 2) continue;
    double Price = 0;
    // The stored form is tried first and AFallback only when that fails. Whatever the failed tries
    // left in Price is overwritten with 0, so "x:15.03.2024" still gives an item, with price 0.
    if (!TryStrToFloat(Pieces.at(0), Price, Stored()) && !TryStrToFloat(Pieces.at(0), Price, AFallback)) Price = 0;
    TDateTime Date = 0;
    // The clock is read at this point, so the reference and the tested reader get slightly
    // different times for the same text. The callers compare such dates with SameDate for that
    // reason.
    if (!TryStrToDate(Pieces.at(1), Date, Stored()) && !TryStrToDate(Pieces.at(1), Date, AFallback)) Date = Now();
    AItems.emplace_back(Price, Date);
  }
}

// AEnabled and AWhen go in and out: a text that is empty or has no "|" leaves both as the caller
// set them, which the comparing test relies on.
void CommentReminderFromStr(bool& AEnabled, TDateTime& AWhen, const QString& AStr, const TFormatSettings& AFallback) {
  if (AStr.isEmpty() || !AStr.contains(QLatin1Char('|'))) return;
  const QStringList Pieces = SplitText(QStringLiteral("|"), AStr);
  int Number = 0;
  // An integer in the first piece means on unless it is 0, so both -1 and 1 switch the reminder
  // on. Without an integer, "true" in any case is the one word for on, and "ja" or an empty piece
  // means off. Trim lets " -1 " count as -1.
  AEnabled = !Pieces.isEmpty() && (TryStrToInt(Trim(Pieces.at(0)), Number)
                                       ? Number != 0
                                       : Trim(Pieces.at(0)).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
  // Reached by texts such as "-1|", whose empty last piece SplitText drops. The flag has already
  // been set by then, so the reminder is on and dated now.
  if (Pieces.size() < 2) {
    AWhen = Now();
    return;
  }
  // The time of day is optional in the stored form: "15.03.2024" alone reads as midnight of that
  // day.
  if (!TryStrToDateTime(Pieces.at(1), AWhen, Stored()) && !TryStrToDateTime(Pieces.at(1), AWhen, AFallback))
    AWhen = Now();
}

}  // namespace Reference

// Texts for the readers: the stored forms, the cuts at every separator
// (empty pieces, separators at the ends, extra pieces), forms of other
// locales, and random texts of the characters that matter.
QStringList ReaderTexts(const QStringList& AFixed) {
  QStringList Texts = AFixed;
  // The fixed seed yields the same 4000 texts on every run, so a failing text comes up again.
  QRandomGenerator Random(20240315);
  // Digits are 10 of the 22 characters, so a bit less than half of what is drawn are digits, and
  // the rest are separators, signs, blanks, exponent letters and one letter that is part of no
  // number here.
  const QString Alphabet = QStringLiteral("0123456789|:.,/- eE+x\t");
  for (int I = 0; I < 4000; ++I) {
    QString T;
    // The upper bound is exclusive: lengths run from 0 to 23, so empty texts can turn up as well.
    const int Length = int(Random.bounded(24));
    for (int K = 0; K < Length; ++K) T += Alphabet.at(int(Random.bounded(Alphabet.size())));
    Texts << T;
  }
  // Stored forms with one piece cut or doubled.
  for (const QString& F : AFixed)
    for (qsizetype K = 0; K <= F.size(); ++K) {
      // The first text is cut after K characters, the second repeats the character before the cut.
      // For "7:1" and K = 2 that gives "7:" and "7::1". At K = 0 there is no character before the
      // cut, so the start is held at 0 and the second text is the unchanged original.
      Texts << F.left(K) << F.left(K) + F.mid(K - 1 < 0 ? 0 : K - 1);
    }
  return Texts;
}

// Equal, or both "now" (a date read as now lies between the two clock readings).
bool SameDate(TDateTime A, TDateTime B, TDateTime ABefore, TDateTime AAfter) {
  if (A == B) return true;
  // Both dates have to lie in the window. If one reader fell back to now while the other took a
  // date from the text, that date lies outside it and the check fails.
  return A >= ABefore && A <= AAfter && B >= ABefore && B <= AAfter;
}

TEST_F(PriceHistory, FromStrReadsWhatTheSplitPiecesRead) {
  const QStringList Fixed = {
      QStringLiteral("12500:15.03.2024|11999,5:22.03.2024"),
      QStringLiteral("13000:01.03.2024|12800,5:08.03.2024|0,3:02.01.1999"),
      QStringLiteral("11999.5:3/22/24|12500:15.03.24"),
      QStringLiteral("-7:1.2.0100||:|a:b:|7:15.03.2024:junk|7:|:15.03.2024|8::|9:: 15.03.2024"),
      QStringLiteral(" 12,5 : 15.03.2024 |1E3:15.3.24|1,5e-2:31.12.9999|,5:29.02.2023|5,:29.02.2024"),
      QStringLiteral("1.234,5:15.03.2024|1,234.5:3/15/2024|12500:2024-03-15|\u00A012500:15.03.2024"),
  };
  // Passed to FromStr as its second argument, so the readers are tried with several fallbacks
  // without changing the default settings.
  const TFormatSettings Fallbacks[] = {GermanFormatSettings, EnglishFormatSettings,
                                       TFormatSettings::Create(QStringLiteral("fr-FR"))};
  for (const TFormatSettings& Fallback : Fallbacks) {
    SCOPED_TRACE(Fallback.LocaleName.toStdString());
    for (const QString& Text : ReaderTexts(Fixed)) {
      // Before and After enclose both parses. A clock reading moved between them would push a date
      // read as now out of the window.
      const TDateTime Before = Now();
      std::vector<std::pair<double, TDateTime>> Expected;
      Reference::PriceHistoryFromStr(Expected, Text, Fallback);
      TPriceHistory H;
      H.FromStr(Text, Fallback);
      const TDateTime After = Now();
      // Must stop the test on a mismatch, because the loop below indexes Expected with positions
      // from H.
      ASSERT_EQ(H.Count(), int(Expected.size())) << Text.toStdString();
      for (int I = 0; I < H.Count(); ++I) {
        // Exact on purpose: both readers have to arrive at the same double, not at a close one.
        EXPECT_EQ(H.Items(I)->Price, Expected[size_t(I)].first) << Text.toStdString() << " item " << I;
        EXPECT_TRUE(SameDate(H.Items(I)->Date, Expected[size_t(I)].second, Before, After))
            << Text.toStdString() << " item " << I;
      }
    }
  }
}

TEST_F(PriceHistory, FromStrAndAssignAppend) {
  const QString Text = QStringLiteral("12500:15.03.2024|11999,5:22.03.2024");
  TPriceHistory H;
  H.FromStr(Text);
  // The second call adds to the first, so two items become four and the text is the same pair
  // twice.
  H.FromStr(Text);
  EXPECT_EQ(H.Count(), 4);
  EXPECT_EQ(H.AsStr(), Text + QLatin1Char('|') + Text);

  TPriceHistory Target;
  Target.Add(1, EncodeDate(2020, 1, 1));
  TPriceHistory Source;
  Source.FromStr(Text);
  // Assign appends as FromStr does: the one item already there stays first and two more follow,
  // which makes three. The source keeps its own two.
  Target.Assign(&Source);
  EXPECT_EQ(Target.AsStr(), QStringLiteral("1:01.01.2020|") + Text);
  EXPECT_EQ(Source.Count(), 2);
  EXPECT_NE(Target.Items(1), Source.Items(0)) << "copies, not shared items";

  // Three items become six. Copying from itself, the list grows while it is being read, so the
  // copy has to go by the number of items it had at the start; following the growing end would
  // never finish.
  Target.Assign(&Target);
  EXPECT_EQ(Target.Count(), 6);

  // An object of a class that Assign cannot take from and a null pointer both end in
  // EConvertError, and the six items stay as they were.
  TKFZSearchEntry Other;
  EXPECT_THROW(Target.Assign(&Other), EConvertError);
  EXPECT_THROW(Target.Assign(nullptr), EConvertError);
  EXPECT_EQ(Target.Count(), 6);
}

TEST_F(PriceHistory, ItemsRemoveAndReplace) {
  TPriceHistory H;
  H.Add(1, 1);
  H.Add(2, 2);
  H.Add(3, 3);
  // Remove ignores an index outside 0 to Count() - 1, here -1 and 3, whereas Items throws
  // EListError for the same two values.
  H.Remove(-1);
  H.Remove(H.Count());
  EXPECT_EQ(H.Count(), 3);
  EXPECT_THROW(H.Items(H.Count()), EListError);
  EXPECT_THROW(H.Items(-1), EListError);
  // Takes out the item with price 2, so the one with price 3 moves from index 2 to index 1.
  H.Remove(1);
  ASSERT_EQ(H.Count(), 2);
  EXPECT_EQ(H.Items(1)->Price, 3.0);
  // The list takes over the new item and puts it in place of the old one, which is why the test
  // does not delete it and the count stays at 2.
  H.SetItem(0, new TPriceItem(9, 9));
  EXPECT_EQ(H.Items(0)->Price, 9.0);
  EXPECT_EQ(H.Count(), 2);
  // Index 2 is one past the end, so SetItem throws. Ownership has not passed to the list in that
  // case, and the caller must delete the item itself.
  TPriceItem* Stray = new TPriceItem(5, 5);
  EXPECT_THROW(H.SetItem(2, Stray), EListError);
  delete Stray;
  H.SetItem(1, H.Items(1));  // same item: kept, not freed
  EXPECT_EQ(H.Items(1)->Price, 3.0);
  H.Clear();
  EXPECT_EQ(H.Count(), 0);
  EXPECT_EQ(H.AsStr(), QString());
}

TEST_F(CommentReminder, AsStrUnderEveryLocale) {
  for (const TLocaleRow& L : Locales()) {
    SetDefaultFormatSettings(L.Settings);
    TCommentReminder R;
    EXPECT_FALSE(R.Enabled);
    // A fresh reminder is off and has the date value 0, which is 30.12.1899 in this day count.
    EXPECT_EQ(R.AsStr(), QStringLiteral("0|30.12.1899")) << L.Name;
    R.Enabled = true;
    // True is written as -1 and false as 0. The time follows the date after a blank, with seconds
    // even when they are zero.
    R.RemindDateTime = EncodeDateTime(2024, 3, 15, 14, 30, 0);
    EXPECT_EQ(R.AsStr(), QStringLiteral("-1|15.03.2024 14:30:00")) << L.Name;
    // A time of exactly midnight is left out of the text.
    R.RemindDateTime = EncodeDate(2024, 3, 15);
    EXPECT_EQ(R.AsStr(), QStringLiteral("-1|15.03.2024")) << L.Name;
    R.Enabled = false;
    // One second past midnight is enough to bring the time back, so the part is dropped for
    // 00:00:00 alone.
    R.RemindDateTime = EncodeDateTime(2024, 12, 31, 0, 0, 1);
    EXPECT_EQ(R.AsStr(), QStringLiteral("0|31.12.2024 00:00:01")) << L.Name;

    TCommentReminder Back;
    Back.FromStr(QStringLiteral("-1|15.03.2024 14:30:00"));
    EXPECT_TRUE(Back.Enabled) << L.Name;
    EXPECT_EQ(Back.RemindDateTime, EncodeDateTime(2024, 3, 15, 14, 30, 0)) << L.Name;
  }
}

TEST_F(CommentReminder, FromStr) {
  const TDateTime Before = Now();
  const struct {
    const char* Text;
    bool Enabled;
    double When;  // -1: now
  } Cases[] = {
      {"-1|15.03.2024 14:30:00", true, EncodeDateTime(2024, 3, 15, 14, 30, 0)},
      {"0|15.03.2024", false, EncodeDate(2024, 3, 15)},
      {"1|15.03.24 08:05", true, EncodeDateTime(2024, 3, 15, 8, 5, 0)},
      {"True|15.03.2024", true, EncodeDate(2024, 3, 15)},
      {"false|15.03.2024", false, EncodeDate(2024, 3, 15)},
      {"ja|15.03.2024", false, EncodeDate(2024, 3, 15)},
      {"-1|", true, -1},
      {"-1|morgen", true, -1},
      {"|15.03.2024", false, EncodeDate(2024, 3, 15)},
      {"-1|3/15/2024 2:30:00 PM", true, -1},  // am/pm is no form we read
  };
  for (const auto& C : Cases) {
    TCommentReminder R;
    // Starts from the opposite of the expected flag, and the next line from a date no row expects,
    // so a field that FromStr failed to set cannot pass by chance.
    R.Enabled = !C.Enabled;
    R.RemindDateTime = 12345;
    R.FromStr(QString::fromUtf8(C.Text));
    EXPECT_EQ(R.Enabled, C.Enabled) << C.Text;
    if (C.When < 0) {
      EXPECT_GE(R.RemindDateTime, Before - OneSecond) << C.Text;
      EXPECT_LE(R.RemindDateTime, Now() + OneSecond) << C.Text;
    } else {
      EXPECT_EQ(R.RemindDateTime, C.When) << C.Text;
    }
  }
  // Without a "|" the text is no reminder and both fields keep their values. That holds for "-1"
  // too, although it would be a valid flag in front of a separator.
  for (const char* Unchanged : {"abc", "", "-1"}) {
    TCommentReminder R;
    R.Enabled = true;
    R.RemindDateTime = 12345;
    R.FromStr(QString::fromUtf8(Unchanged));
    EXPECT_TRUE(R.Enabled) << Unchanged;
    EXPECT_EQ(R.RemindDateTime, 12345.0) << Unchanged;
  }
}

TEST_F(CommentReminder, FromStrReadsWhatTheSplitPiecesRead) {
  const QStringList Fixed = {
      QStringLiteral("-1|15.03.2024 14:30:00"),
      QStringLiteral("0|30.12.1899"),
      QStringLiteral("1|15.03.24 08:05|junk"),
      QStringLiteral(" -1 |3/15/24 14:30:00"),
      QStringLiteral("True|15.03.2024|"),
      QStringLiteral("$1F|15.03.2024  14:30|"),
      QStringLiteral("0x0|31.12.2024 23:59:59.5"),
      QStringLiteral("-1||15.03.2024"),
      QStringLiteral("|15.03.2024"),
      QStringLiteral("-1|"),
      QStringLiteral("||"),
      QStringLiteral("|"),
  };
  const TFormatSettings Fallbacks[] = {GermanFormatSettings, EnglishFormatSettings};
  for (const TFormatSettings& Fallback : Fallbacks) {
    SCOPED_TRACE(Fallback.LocaleName.toStdString());
    for (const QString& Text : ReaderTexts(Fixed)) {
      // A text without "|" leaves the flag alone. Running each text from both starting values
      // tells a kept flag from one that was set to that value.
      for (const bool Was : {false, true}) {
        const TDateTime Before = Now();
        bool ExpectedEnabled = Was;
        // The same start as in the tested object below, so a text that changes nothing leaves both
        // at 12345 and SameDate accepts them as equal.
        TDateTime ExpectedWhen = 12345;
        Reference::CommentReminderFromStr(ExpectedEnabled, ExpectedWhen, Text, Fallback);
        TCommentReminder R;
        R.Enabled = Was;
        R.RemindDateTime = 12345;
        R.FromStr(Text, Fallback);
        const TDateTime After = Now();
        EXPECT_EQ(R.Enabled, ExpectedEnabled) << Text.toStdString();
        EXPECT_TRUE(SameDate(R.RemindDateTime, ExpectedWhen, Before, After)) << Text.toStdString();
      }
    }
  }
}

TEST_F(CommentReminder, FromStrReadsUserLocaleTextsOfEarlierVersions) {
  SetDefaultFormatSettings(EnglishFormatSettings);
  TCommentReminder R;
  // "3/15/24" does not fit the stored form, so the English defaults read the date. The time is
  // given in 24-hour form; one with PM would not be read and the date would become now.
  R.FromStr(QStringLiteral("-1|3/15/24 14:30:00"));
  EXPECT_TRUE(R.Enabled);
  EXPECT_EQ(R.RemindDateTime, EncodeDateTime(2024, 3, 15, 14, 30, 0));
}

TEST_F(CommentReminder, Assign) {
  TCommentReminder A;
  A.Enabled = true;
  A.RemindDateTime = EncodeDate(2024, 1, 2);
  TCommentReminder B;
  // Overwrites both fields, unlike Assign of a price history, which appends.
  B.Assign(&A);
  EXPECT_TRUE(B.Enabled);
  EXPECT_EQ(B.RemindDateTime, A.RemindDateTime);
  TPriceHistory H;
  EXPECT_THROW(B.Assign(&H), EConvertError);
}

TEST(FeatureList, JoinAndAdd) {
  EXPECT_EQ(JoinFeatureList({}), QString());
  EXPECT_EQ(JoinFeatureList({QStringLiteral("a")}), QStringLiteral("a"));
  // Empty entries are joined like others and leave their separator behind, so three entries always
  // give two separators.
  EXPECT_EQ(JoinFeatureList({QStringLiteral("a"), QString(), QStringLiteral("b")}), QStringLiteral("a, , b"));
  EXPECT_EQ(JoinFeatureList({QString(), QString()}), QStringLiteral(", "));
  QStringList L;
  AddFeatureIf(L, QStringLiteral("ABS"), true);
  AddFeatureIf(L, QStringLiteral("ESP"), false);
  // The condition alone decides: an empty text is added when it is true.
  AddFeatureIf(L, QString(), true);
  EXPECT_EQ(L, QStringList({QStringLiteral("ABS"), QString()}));
}

// The number must be followed by exactly one blank or tab and an upper-case "PS"; "150PS", two
// blanks and "90 ps" find nothing. What follows PS does not matter, as "1500 PSx" shows, and of
// two numbers the first wins.
TEST(FeatureList, ExtractHorsePower) {
  const struct {
    const char* Power;
    const char* Expected;
  } Cases[] = {
      {"150 PS", "150"},        {"150PS", ""},           {"110 kW (150 PS)", "150"}, {"n/a", ""},
      {"", ""},                 {"150\tPS", "150"},      {"150  PS", ""},            {"90 ps", ""},
      {"75 PS / 100 PS", "75"}, {"1500 PSx", "1500"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ExtractHorsePower(QString::fromUtf8(C.Power)), QString::fromUtf8(C.Expected)) << C.Power;
}

// The label must be followed by a blank, so "KM:150" finds nothing. The value ends before the next
// blank or comma: "KM: 150.000 km" gives "150.000" and "KM: , EZ: " gives an empty value. If a
// label occurs twice, the first one counts.
TEST(FeatureList, ExtractLabelValue) {
  // Used by the last check alone; the rows of the table carry a Text member of their own.
  const QString Text = QStringLiteral("KM: 150.000 km, EZ: 03/2015");
  const struct {
    const char* Label;
    const char* Text;
    const char* Expected;
  } Cases[] = {
      {"KM:", "KM: 150.000 km, EZ: 03/2015", "150.000"},
      {"EZ:", "KM: 150.000 km, EZ: 03/2015", "03/2015"},
      {"TV:", "KM: 150.000 km, EZ: 03/2015", ""},
      {"KM:", "KM: , EZ: ", ""},
      {"KM:", "KM:150", ""},
      {"EZ:", "EZ: 1/2, EZ: 3/4", "1/2"},
      {"K.:", "KX: 12", "KX: 12"},  // "." matches any character; only the literal label is removed
      {"km:", "KM: 150", ""},   // case-sensitive
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ExtractLabelValue(QString::fromUtf8(C.Label), QString::fromUtf8(C.Text)), QString::fromUtf8(C.Expected))
        << C.Label << " in " << C.Text;
  EXPECT_EQ(ExtractLabelValue(QStringLiteral("(("), Text), QString()) << "a label that is no pattern finds nothing";
}

// The rows fit three places where a word counts: at the start of the text, right before a comma,
// and at the very end. The character in front is not looked at, so "XABS," counts for ABS, while
// "Klima ABS Navi" fits none of the three. A "." in the word matches any character, as in
// "StxHeizy".
TEST(FeatureList, HasFeatureWord) {
  const struct {
    const char* Word;
    const char* Text;
    bool Expected;
  } Cases[] = {
      {"ABS", "ABS, Klima", true},
      {"ABS", "Klima, XABS, Navi", true},
      {"ABS", "Klima, ABS", true},
      {"ABS", "Klima ABS Navi", false},
      {"ABS", "ABS", true},
      {"ABS", "", false},
      {"ABS", "abs, Klima", false},
      {"ABS", "Klima, ABS\n", false},  // "$" is the very end of the text
      {"St.Heiz.", "StxHeizy", true},
      {"St.Heiz.", "Klima, St.Heiz., Navi", true},
      {"MwSt. Ausw.", "KM: 1, EZ: 2, MwSt. Ausw., ABS", true},
      {"Schiebetür", "AHK, Schiebetür", true},
      {"Navi", "Klima, Navigation", false},
      {"Navi", "Navigation", true},  // the start of the text is enough
      {"Kat", "Katalysator, ABS", true},  // at the start of the text
  };
  for (const auto& C : Cases)
    EXPECT_EQ(HasFeatureWord(QString::fromUtf8(C.Word), QString::fromUtf8(C.Text)), C.Expected)
        << C.Word << " in " << C.Text;
}

TEST(FeatureList, PatternsAreSharedBetweenThreads) {
  std::vector<std::thread> Threads;
  // Atomic because all threads add to it. Its value is checked once, after they have ended.
  std::atomic<int> Wrong{0};
  for (int T = 0; T < 4; ++T) {
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 2000; ++I) {
        // There are 50 different words and 30 labels for 8000 rounds, so the same patterns come up
        // again and again in all threads. Adding T shifts the threads against each other: in round
        // 0 they ask for W0, W1, W2 and W3.
        const QString Word = QStringLiteral("W%1").arg((I + T) % 50);
        if (!HasFeatureWord(Word, QStringLiteral("x, ") + Word)) ++Wrong;
        if (ExtractLabelValue(QStringLiteral("L%1:").arg(I % 30), QStringLiteral("L%1: 12/3").arg(I % 30)) !=
            QStringLiteral("12/3"))
          ++Wrong;
      }
    });
  }
  // The threads hold references to Wrong, and destroying a std::thread that has not been joined
  // ends the program.
  for (auto& Th : Threads) Th.join();
  EXPECT_EQ(Wrong.load(), 0);
}

// Each separator closes a piece, even an empty one, but what follows the last separator is added
// only if it is not empty. So "a||" gives "a" and an empty piece, and "|" gives one empty piece.
// An empty separator returns the whole text as one piece.
TEST(FeatureList, SplitText) {
  const struct {
    const char* Sep;
    const char* Text;
    QStringList Expected;
  } Cases[] = {
      {"|", "", {}},
      {"", "abc", {"abc"}},
      {"|", "|a", {"", "a"}},
      {"|", "a||b", {"a", "", "b"}},
      {"|", "a|", {"a"}},
      {"|", "|", {""}},
      {"|", "a||", {"a", ""}},
      {"|", "abc", {"abc"}},
      {", ", "a, b,c", {"a", "b,c"}},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(SplitText(QString::fromUtf8(C.Sep), QString::fromUtf8(C.Text)), C.Expected) << C.Sep << " / " << C.Text;
}

}  // namespace
