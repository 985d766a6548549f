// The rules of TDMMasks: key characters, range check, power, list and month
// texts, range message. The tables live in tests/masks/support (MaskCases).

#include "masks/KTV.OSX.GUI.DM.Masks.h"
#include "core/KTV.SysUtils.h"
#include "MaskCases.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Calls the static rules of TDMMasks directly, without widgets, and compares the results with
// table rows or fixed values. Where the user's formats could matter, a test makes each of the
// three settings the process-wide default in turn and runs the same rows again, so a result that
// changes with the locale fails. The month tests pass in the day that counts as today instead of
// leaving it to the rule.
class MaskRules : public TTempHomeTest {
protected:
  // The user's number and date formats the rules must not depend on (CI
  // runs under LANG=C; dealers under de-DE).
  static std::vector<TFormatSettings> Settings() {
    // These differ in what the tests need: "," separates decimals under de-DE but not under C.
    return {TFormatSettings::Create(u"de-DE"_s), TFormatSettings::Create(u"en-US"_s),
            TFormatSettings::Create(u"C"_s)};
  }
};

TEST_F(MaskRules, KeyCharactersFollowEachFieldsRule) {
  for (const TKeyCharCase& C : KeyCharCases()) {
    // The trace names the character by its code in at least four hex digits, "0" as U+0030, since
    // many characters would not be readable in the output.
    SCOPED_TRACE(QStringLiteral("U+%1").arg(C.Char.unicode(), 4, 16, QLatin1Char('0')).toStdString());
    EXPECT_EQ(TDMMasks::IsNumberKeyChar(C.Char), C.Number);
    EXPECT_EQ(TDMMasks::IsCheckKeyChar(C.Char), C.Check);
    EXPECT_EQ(TDMMasks::IsFreeTextKeyChar(C.Char), C.FreeText);
    EXPECT_EQ(TDMMasks::IsConditionTermKeyChar(C.Char), C.Condition);
  }
}

TEST_F(MaskRules, NumberFieldsTakeNoCharacterAboveLatin1AndNoOtherDigits) {
  // Every character that is not Backspace or "0".."9" is refused, whatever
  // Unicode says about digits.
  int Taken = 0;
  // The bound is "<" on purpose: a char16_t is never above 0xFFFF, so "<=" would wrap to 0 and
  // loop forever. U+0000 and U+FFFF are therefore not tried.
  for (char16_t U = 1; U < 0xFFFF; ++U) {
    if (!TDMMasks::IsNumberKeyChar(QChar(U))) continue;
    ++Taken;
    EXPECT_TRUE(U == 0x08 || (U >= u'0' && U <= u'9')) << int(U);
  }
  // Ten digits and Backspace. The check in the loop finds a character too many, this count finds
  // one that is missing.
  EXPECT_EQ(Taken, 11);
}

TEST_F(MaskRules, HasLogicalErrorsGivesTheSameRowsUnderEveryNumberFormat) {
  for (const TFormatSettings& FS : Settings()) {
    // Has to come before the rows, because HasLogicalErrors is not given a format and reads the
    // default.
    SetDefaultFormatSettings(FS);
    for (const TRangeCheckCase& C : RangeCheckCases()) {
      SCOPED_TRACE((FS.LocaleName + u": "_s + C.From + u" / "_s + C.To).toStdString());
      EXPECT_EQ(TDMMasks::HasLogicalErrors(C.From, C.To), C.Error);
    }
  }
}

TEST_F(MaskRules, HasLogicalErrorsReadsTheNumberWithTheUsersFormat) {
  // "100,5" against "100,4": decimals under German settings, no number (0
  // against 0) where "," is no decimal separator.
  SetDefaultFormatSettings(TFormatSettings::Create(u"de-DE"_s));
  // From is above To by a decimal only. A rule that compared whole numbers would see 100 against
  // 100 and report nothing.
  EXPECT_TRUE(TDMMasks::HasLogicalErrors(u"100,5"_s, u"100,4"_s));
  SetDefaultFormatSettings(TFormatSettings::Create(u"C"_s));
  EXPECT_FALSE(TDMMasks::HasLogicalErrors(u"100,5"_s, u"100,4"_s));
}

TEST_F(MaskRules, NormalisePowerGivesTheStoredPowerTextOrEntryZero) {
  for (const TPowerCase& C : PowerCases()) {
    SCOPED_TRACE(C.Text.toStdString());
    const std::optional<QString> Power = TDMMasks::NormalisePower(C.Text);
    // Stops the test when only one side has a value, so that C.Expected is read below only where
    // it holds one.
    ASSERT_EQ(Power.has_value(), C.Expected.has_value()) << Power.value_or(u"(entry 0)"_s).toStdString();
    if (Power) {
      EXPECT_EQ(*Power, *C.Expected);
    }
  }
}

TEST_F(MaskRules, ListTextHelpers) {
  for (const TMultiTextCase& C : MultiToKTVTextCases()) {
    SCOPED_TRACE(C.Display.toStdString());
    EXPECT_EQ(TDMMasks::MultiToKTVText(C.Display), C.Stored);
  }
  // All dots go, not just the first, and a text without dots comes back unchanged.
  EXPECT_EQ(TDMMasks::RemoveDots(u"1.500.000"_s), u"1500000"_s);
  EXPECT_EQ(TDMMasks::RemoveDots(u"beliebig"_s), u"beliebig"_s);
  // Braces are removed one by one, not as pairs: the last "{" has no partner and goes too.
  EXPECT_EQ(TDMMasks::RemoveFreeTextBraces(u"{a}b{"_s), u"ab"_s);
  EXPECT_EQ(TDMMasks::AnyText(), u"beliebig"_s);
}

TEST_F(MaskRules, MonthToStoredWritesMonthSlashYearOrBeliebig) {
  for (const TFormatSettings& FS : Settings()) {
    SetDefaultFormatSettings(FS);
    for (const TMonthToStoredCase& C : MonthToStoredCases()) {
      SCOPED_TRACE((FS.LocaleName + u": "_s + C.Date.toString(Qt::ISODate)).toStdString());
      EXPECT_EQ(TDMMasks::MonthToStored(C.Date, C.Checked), C.Stored);
    }
  }
}

TEST_F(MaskRules, StoredToMonthReadsBareYearsUnderEveryDateFormat) {
  // A bare year used to go through the platform's date format and became
  // today's month outside German settings; it is 1 January of that year.
  const QDate Today = StoredToMonthToday();
  for (const TFormatSettings& FS : Settings()) {
    SetDefaultFormatSettings(FS);
    for (const TStoredToMonthCase& C : StoredToMonthCases()) {
      SCOPED_TRACE((FS.LocaleName + u": \""_s + C.Stored + u"\""_s).toStdString());
      const TMaskMonth Month = TDMMasks::StoredToMonth(C.Stored, Today);
      // An invalid date in a row means that the stored text gives no month; the rule must then
      // answer with the day passed in as Today.
      EXPECT_EQ(Month.Date, C.Date.isValid() ? C.Date : Today);
      EXPECT_EQ(Month.Checked, C.Checked);
    }
  }
}

TEST_F(MaskRules, MonthTextsRoundTrip) {
  const QDate Today = StoredToMonthToday();
  // Each date is the first of its month, because the stored text keeps only month and year and
  // another day could not come back.
  for (const QDate D : {QDate(2015, 3, 1), QDate(1999, 12, 1), QDate(2024, 1, 1), QDate(2030, 10, 1)}) {
    SCOPED_TRACE(D.toString(Qt::ISODate).toStdString());
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(TDMMasks::StoredToMonth(TDMMasks::MonthToStored(D, true), Today), (TMaskMonth{D, true}));
  }
  // An unchecked month does not store its date, so March 2015 is lost and Today comes back,
  // unchecked.
  EXPECT_EQ(TDMMasks::StoredToMonth(TDMMasks::MonthToStored(QDate(2015, 3, 1), false), Today),
            (TMaskMonth{Today, false}));
}

TEST_F(MaskRules, MonthNotBeforeComparesMonthsNotDays) {
  for (const TMonthOrderCase& C : MonthOrderCases()) {
    // Shows both dates with their days, so a failing pair that differs only in the day can be
    // recognised.
    SCOPED_TRACE((C.From.toString(Qt::ISODate) + u" / "_s + C.To.toString(Qt::ISODate)).toStdString());
    EXPECT_EQ(TDMMasks::MonthNotBefore(C.From, C.To), C.NotBefore);
  }
}

TEST_F(MaskRules, RangeMessageFillsTheFirstPlaceholderOnly) {
  // Each row holds the complete expected message, so the text around the inserted label is
  // compared as well.
  for (const TRangeMessageCase& C : RangeMessageCases()) {
    SCOPED_TRACE(C.Text.toStdString());
    EXPECT_EQ(TDMMasks::RangeMessage(C.Text, C.Label), C.Message);
  }
}

}  // namespace
