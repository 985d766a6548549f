/*
 * Holds the rows that pair an input of a mask rule with the result expected of it. Each table is a
 * function-local static, built on the first call and then returned by const reference, so callers
 * share one copy. Rows are filled by position: their values must follow the field order of the
 * struct in the header, where swapped neighbours of the same type would still compile.
 */
#include "MaskCases.h"

using namespace Qt::Literals::StringLiterals;

// An error is expected just when the number read from the lower bound is strictly greater than the
// one read from the upper; equal bounds pass. "99" against "10" shows the reading rule: taken
// literally it would be an error, but both read 0.
const std::vector<TRangeCheckCase>& RangeCheckCases() {
  static const std::vector<TRangeCheckCase> Cases = {
      // "1.500" and "1500" are both 1500.
      {u"1.500"_s, u"1000"_s, true},
      {u"1500"_s, u"1000"_s, true},
      {u"1.500"_s, u"1500"_s, false},
      {u"1500"_s, u"1.500"_s, false},
      {u"1000"_s, u"1.500"_s, false},
      // "beliebig" and numbers shorter than three characters read 0.
      {u"beliebig"_s, u"50"_s, false},
      {u"50"_s, u"beliebig"_s, false},
      {u"99"_s, u"10"_s, false},
      {u"100"_s, u"99"_s, true},
      {u"10.000"_s, u"5.000"_s, true},
      {u"5.000"_s, u"5.000"_s, false},
      {u"150.000"_s, u"100.000"_s, true},
      {u"100.000"_s, u"150.000"_s, false},
      // Power texts: the kW number, chosen by "kW" in the lower bound.
      {u"75 kW (102 PS)"_s, u"60 kW (82 PS)"_s, true},
      {u"75 kW (102 PS)"_s, u"beliebig"_s, true},
      {u"50 kW (68 PS)"_s, u"90 kW (122 PS)"_s, false},
      {u"75 kW (102 PS)"_s, u"75 kW (102 PS)"_s, false},
      // The pattern comes from the lower bound alone: "5.000" against a
      // power text reads its first three-digit run (102).
      {u"5.000"_s, u"75 kW (102 PS)"_s, true},
      // "kW" is case-sensitive: "kw" reads 109 against 100 by the dotted
      // pattern (by the kW pattern it would be 80 against 100).
      {u"80 kw (109 PS)"_s, u"100 kW (136 PS)"_s, true},
      // "." of the dotted pattern takes a line break: the match "1\n500"
      // does not convert and reads 0 (not 500).
      {u"1\n500"_s, u"100"_s, false},
      // Digits of other scripts are no digits.
      {u"\u0661\u0665\u0660\u0660"_s, u"100"_s, false},
  };
  return Cases;
}

// The first run of ASCII digits counts, so a sign or letters before it are skipped and leading
// zeros vanish. The PS figures fit kW times 1.35962, rounded: 75 gives 101.97 and so 102. The kW
// number must lie between 1 and 2147483647, the largest 32-bit int; its PS figure, 2919761716, no
// longer fits that type.
const std::vector<TPowerCase>& PowerCases() {
  static const std::vector<TPowerCase> Cases = {
      {u"100"_s, u"100 kW (136 PS)"_s},
      {u"75 kW (102 PS)"_s, u"75 kW (102 PS)"_s},
      {u"75"_s, u"75 kW (102 PS)"_s},
      {u"x75y"_s, u"75 kW (102 PS)"_s},
      {u"0075"_s, u"75 kW (102 PS)"_s},
      {u"-5"_s, u"5 kW (7 PS)"_s},
      {u"1"_s, u"1 kW (1 PS)"_s},
      {u"2147483647"_s, u"2147483647 kW (2919761716 PS)"_s},
      {u"abc"_s, std::nullopt},
      {u""_s, std::nullopt},
      {u"0"_s, std::nullopt},
      {u"beliebig"_s, std::nullopt},
      {u"2147483648"_s, std::nullopt},
      {u"99999999999"_s, std::nullopt},
      {u"\u0667\u0665"_s, std::nullopt},
  };
  return Cases;
}

// The brackets fall away, a comma becomes ";" and a blank after it is dropped, so the first two
// rows store alike.
const std::vector<TMultiTextCase>& MultiToKTVTextCases() {
  static const std::vector<TMultiTextCase> Cases = {
      {u"[Diesel, Benzin]"_s, u"Diesel;Benzin"_s},
      {u"[Diesel,Benzin]"_s, u"Diesel;Benzin"_s},
      {u"[beliebig]"_s, u"beliebig"_s},
      {u"[]"_s, u""_s},
      // Why masks no longer store through it: a label with a comma splits.
      {u"[Kombi, Kleinbus bis 9 Sitze]"_s, u"Kombi;Kleinbus bis 9 Sitze"_s},
  };
  return Cases;
}

// The day is lost and the month takes two digits: 17 March 2015 gives "03/2015". Unchecked, the
// date has no influence.
const std::vector<TMonthToStoredCase>& MonthToStoredCases() {
  static const std::vector<TMonthToStoredCase> Cases = {
      {QDate(2015, 3, 17), true, u"03/2015"_s},
      {QDate(2015, 3, 17), false, u"beliebig"_s},
      {QDate(2018, 12, 1), true, u"12/2018"_s},
      {QDate(2018, 12, 1), false, u"beliebig"_s},
  };
  return Cases;
}

// A fixed day keeps the rows independent of the clock. Being the 17th, it also differs from every
// date read out of a stored text, which falls on the 1st.
QDate StoredToMonthToday() { return QDate(2024, 6, 17); }

// Exactly "beliebig" unchecks the field; "Beliebig" is already an unreadable text, and those give
// today with the field checked. A year alone means its January. "0000" has the right form but
// fails as a date, since QDate knows no year 0.
const std::vector<TStoredToMonthCase>& StoredToMonthCases() {
  static const std::vector<TStoredToMonthCase> Cases = {
      {u"beliebig"_s, QDate(), false},
      {u"2015"_s, QDate(2015, 1, 1), true},
      {u"1999"_s, QDate(1999, 1, 1), true},
      {u"03/2015"_s, QDate(2015, 3, 1), true},
      {u"3/2015"_s, QDate(2015, 3, 1), true},
      {u"12/2018"_s, QDate(2018, 12, 1), true},
      // "$" of "^\d{4}$" would let a final line break through.
      {u"2015\n"_s, QDate(), true},
      {u"xx"_s, QDate(), true},
      {u"Beliebig"_s, QDate(), true},
      {u"13/2015"_s, QDate(), true},
      {u"03/15"_s, QDate(), true},
      {u" 2015"_s, QDate(), true},
      {u"03/2015/1"_s, QDate(), true},
      {u"0000"_s, QDate(), true},
      {u"\u0662\u0660\u0661\u0665"_s, QDate(), true},
      {u""_s, QDate(), true},
  };
  return Cases;
}

// Days do not count: 1 to 31 March 2015 is one month and is refused, while 31 March to 1 April
// passes. The last row guards the year's precedence, as February 2016 is later than March 2015
// despite the smaller month number.
const std::vector<TMonthOrderCase>& MonthOrderCases() {
  static const std::vector<TMonthOrderCase> Cases = {
      {QDate(2015, 3, 1), QDate(2015, 3, 31), true},
      {QDate(2015, 3, 31), QDate(2015, 3, 1), true},
      {QDate(2018, 5, 1), QDate(2015, 3, 1), true},
      {QDate(2015, 3, 1), QDate(2018, 5, 1), false},
      {QDate(2015, 3, 31), QDate(2015, 4, 1), false},
      {QDate(2015, 12, 31), QDate(2016, 1, 1), false},
      {QDate(2016, 1, 1), QDate(2015, 12, 31), true},
      {QDate(2016, 2, 1), QDate(2015, 3, 1), true},
  };
  return Cases;
}

// The first "%s" alone gives way to the label in single quotes. A "%s" inside the label is not
// replaced again, "%1" stays as it is, and a text without "%s" comes back unchanged.
const std::vector<TRangeMessageCase>& RangeMessageCases() {
  static const std::vector<TRangeMessageCase> Cases = {
      {u"Bitte prüfen Sie %s und %s"_s, u"Preis"_s, u"Bitte prüfen Sie 'Preis' und %s"_s},
      {u"%s"_s, u"Preis"_s, u"'Preis'"_s},
      {u"Wert %1 bei %s"_s, u"Leistung"_s, u"Wert %1 bei 'Leistung'"_s},
      {u"%s und %s"_s, u"a%sb"_s, u"'a%sb' und %s"_s},
      {u"ohne Platzhalter"_s, u"Preis"_s, u"ohne Platzhalter"_s},
  };
  return Cases;
}

// No rule's set simply contains the next: "<" passes the condition rule alone, "{" the check rule
// alone, and "'" none. Backspace (0x0008) passes all four, and besides it the number rule takes
// ASCII digits only.
const std::vector<TKeyCharCase>& KeyCharCases() {
  // Char, number, check, free text, condition term.
  static const std::vector<TKeyCharCase> Cases = {
      {QChar(u'0'), true, true, true, true},
      {QChar(u'5'), true, true, true, true},
      {QChar(u'9'), true, true, true, true},
      {QChar(0x0008), true, true, true, true},
      {QChar(u'a'), false, true, true, true},
      {QChar(u'Z'), false, true, true, true},
      {QChar(u' '), false, true, true, true},
      {QChar(u'-'), false, true, true, true},
      {QChar(u'.'), false, true, true, false},
      {QChar(u','), false, true, true, false},
      {QChar(u':'), false, true, true, false},
      {QChar(u'\''), false, false, false, false},
      {QChar(u'"'), false, true, true, false},
      {QChar(u'<'), false, false, false, true},
      {QChar(u'>'), false, false, false, true},
      {QChar(u'`'), false, false, false, true},
      {QChar(0x00B4), false, false, false, true},
      {QChar(u'{'), false, true, false, false},
      {QChar(u'}'), false, true, false, false},
      {QChar(u'('), false, true, true, false},
      {QChar(u')'), false, true, true, false},
      {QChar(u'['), false, true, true, false},
      {QChar(u']'), false, true, true, false},
      {QChar(0x00E4), false, true, true, true},  // ä
      {QChar(0x20AC), false, true, true, true},  // €
      {QChar(0x0663), false, true, true, true},  // Arabic-Indic three
      {QChar(0xFF11), false, true, true, true},  // full-width one
      {QChar(0x00B2), false, true, true, true},  // superscript two
  };
  return Cases;
}
