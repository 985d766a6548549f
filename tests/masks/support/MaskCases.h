#pragma once

// Case tables of the mask rules, one per function of TDMMasks. The mask
// tests run them against the functions; the tests of the mask forms run the
// same rows through the forms' fields.

#include <QChar>
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

struct TRangeCheckCase {
  QString From;
  QString To;
  bool Error;  // HasLogicalErrors(From, To)
};
// Rows that give the same result under German, English and C number formats.
const std::vector<TRangeCheckCase>& RangeCheckCases();

struct TPowerCase {
  QString Text;
  std::optional<QString> Expected;  // nullopt: entry 0 is selected
};
const std::vector<TPowerCase>& PowerCases();

struct TMultiTextCase {
  QString Display;
  QString Stored;
};
const std::vector<TMultiTextCase>& MultiToKTVTextCases();

struct TMonthToStoredCase {
  QDate Date;
  bool Checked;
  QString Stored;
};
const std::vector<TMonthToStoredCase>& MonthToStoredCases();

// Read with StoredToMonthToday as today.
struct TStoredToMonthCase {
  QString Stored;
  QDate Date;  // an invalid date stands for today
  bool Checked;
};
QDate StoredToMonthToday();
const std::vector<TStoredToMonthCase>& StoredToMonthCases();

struct TMonthOrderCase {
  QDate From;
  QDate To;
  bool NotBefore;  // MonthNotBefore(From, To): the masks refuse the range
};
const std::vector<TMonthOrderCase>& MonthOrderCases();

struct TRangeMessageCase {
  QString Text;
  QString Label;
  QString Message;
};
const std::vector<TRangeMessageCase>& RangeMessageCases();

// Whether each character rule takes a character.
struct TKeyCharCase {
  QChar Char;
  bool Number;     // IsNumberKeyChar
  bool Check;      // IsCheckKeyChar
  bool FreeText;   // IsFreeTextKeyChar
  bool Condition;  // IsConditionTermKeyChar
};
const std::vector<TKeyCharCase>& KeyCharCases();
