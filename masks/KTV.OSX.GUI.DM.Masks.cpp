/*
 * Converts and checks the texts of a mask without keeping any state besides the compiled patterns.
 * Typed characters pass the key filters, power and month values are brought into their stored
 * form, and stored months are read back into a date with a check mark. Range checks take the
 * numbers out of two such texts and compare them. Input that cannot be read ends in a fixed
 * fallback, such as 0, no value or the current day, and not in an exception.
 */
#include "masks/KTV.OSX.GUI.DM.Masks.h"

#include "core/KTV.Classes.h"
#include "core/KTV.RegExpr.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.Utils.Misc.Text.h"

#include <QStringList>

namespace {

bool IsAsciiDigit(QChar AChar) { return AChar >= QLatin1Char('0') && AChar <= QLatin1Char('9'); }

// The patterns are compiled once; a compiled pattern may be used by any
// thread. They are fixed texts, so a failure to compile is a program error.
std::shared_ptr<const TRegExprPattern> Compile(const QString& AExpression) {
  QString Error;
  auto Compiled = TRegExprPattern::Compile(AExpression, {}, &Error);
  if (!Compiled) throw ERegExpr(QStringLiteral("mask pattern %1: %2").arg(AExpression, Error));
  return Compiled;
}

// "[\d]+\s": the kW number of a power text ("75 " of "75 kW (102 PS)").
const TRegExprPattern& PowerNumberPattern() {
  // A local static is initialised on the first call, safely across threads. If Compile throws, it
  // stays uninitialised and the next call tries again.
  static const auto P = Compile(QStringLiteral("[\\d]+\\s"));
  return *P;
}

// "[\d]+(.)[\d]+": a number with a thousands dot; "." takes any character,
// a line break included.
const TRegExprPattern& DottedNumberPattern() {
  static const auto P = Compile(QStringLiteral("[\\d]+(.)[\\d]+"));
  return *P;
}

const TRegExprPattern& DigitRunPattern() {
  static const auto P = Compile(QStringLiteral("\\d+"));
  return *P;
}

// Takes the number from the first match: "1.500" becomes "1500" and reads 1500, while "75 kW (102
// PS)" matches "75 " by the power pattern and reads 75 after trimming.
double RangeValue(const TRegExprPattern& APattern, const QString& AText) {
  TRegExprMatch M;
  if (!APattern.Match(AText, 0, M)) return 0;
  double Value = 0;
  if (!TryStrToFloat(TDMMasks::RemoveDots(Trim(M.Group(0))), Value, DefaultFormatSettings())) return 0;
  return Value;
}

// One or two ASCII digits, or exactly four for a year.
bool ReadDigits(const QString& AText, int AMinLength, int AMaxLength, int& AValue) {
  // The length limit also bounds the value: four digits give at most 9999, so the sum below cannot
  // overflow.
  if (AText.size() < AMinLength || AText.size() > AMaxLength) return false;
  int Value = 0;
  for (const QChar C : AText) {
    if (!IsAsciiDigit(C)) return false;
    Value = Value * 10 + (C.unicode() - u'0');
  }
  // Written only on success; after a refusal the caller's variable keeps its value.
  AValue = Value;
  return true;
}

}  // namespace

QString TDMMasks::AnyText() { return QStringLiteral("beliebig"); }

bool TDMMasks::IsNumberKeyChar(QChar AChar) { return AChar == QChar(0x0008) || IsAsciiDigit(AChar); }

bool TDMMasks::IsCheckKeyChar(QChar AChar) {
  switch (AChar.unicode()) {
    case u'\'':
    case u'<':
    case u'>':
    case u'`':
    case u'\u00B4':
      return false;
    default:
      return true;
  }
}

bool TDMMasks::IsFreeTextKeyChar(QChar AChar) {
  return IsCheckKeyChar(AChar) && AChar != QLatin1Char('{') && AChar != QLatin1Char('}');
}

bool TDMMasks::IsConditionTermKeyChar(QChar AChar) {
  switch (AChar.unicode()) {
    case u'"':
    case u'\'':
    case u'(':
    case u')':
    case u',':
    case u'.':
    case u':':
    case u'[':
    case u']':
    case u'{':
    case u'}':
      return false;
    default:
      return true;
  }
}

QString TDMMasks::RemoveFreeTextBraces(const QString& AText) {
  QString Result = AText;
  Result.remove(QLatin1Char('{'));
  Result.remove(QLatin1Char('}'));
  return Result;
}

bool TDMMasks::HasLogicalErrors(const QString& AFrom, const QString& ATo) {
  const TRegExprPattern& P =
      AFrom.contains(QStringLiteral("kW"), Qt::CaseSensitive) ? PowerNumberPattern() : DottedNumberPattern();
  // Equal bounds pass. "100 kW (136 PS)" against "75 kW (102 PS)" compares 100 with 75 and gives
  // true.
  return RangeValue(P, AFrom) > RangeValue(P, ATo);
}

std::optional<QString> TDMMasks::NormalisePower(const QString& AText) {
  if (AText.isEmpty()) return std::nullopt;
  TRegExprMatch M;
  if (!DigitRunPattern().Match(AText, 0, M)) return std::nullopt;
  int KW = 0;
  // A digit run too large for an int fails to convert and is refused like a missing number.
  if (!TryStrToInt(M.Group(0), KW) || KW <= 0) return std::nullopt;
  const QString PS = KTV::Text::GetPSFromKW(KW);
  // The PS value arrives as text and is parsed only to detect 0; the text itself goes into the
  // result.
  qint64 PSValue = 0;
  if (!TryStrToInt64(PS, PSValue) || PSValue == 0) return std::nullopt;
  return QString::number(KW) + QStringLiteral(" kW (") + PS + QStringLiteral(" PS)");
}

QString TDMMasks::RemoveDots(const QString& AStr) {
  QString Result = AStr;
  Result.remove(QLatin1Char('.'));
  return Result;
}

QString TDMMasks::MultiToKTVText(const QString& AText) {
  QString Result = AText;
  Result.remove(QLatin1Char('['));
  Result.remove(QLatin1Char(']'));
  // Has to come before the plain comma, or a blank would stay behind each semicolon: "[A, B]"
  // becomes "A;B", not "A; B".
  Result.replace(QStringLiteral(", "), QStringLiteral(";"));
  Result.replace(QLatin1Char(','), QLatin1Char(';'));
  return Result;
}

QString TDMMasks::MonthToStored(const QDate& ADate, bool AChecked) {
  if (!AChecked || !ADate.isValid()) return AnyText();
  // The day is dropped, so 17 March 2015 is stored as "03/2015" and loads again as 1 March.
  return QStringLiteral("%1/%2").arg(ADate.month(), 2, 10, QLatin1Char('0')).arg(ADate.year(), 4, 10, QLatin1Char('0'));
}

TMaskMonth TDMMasks::StoredToMonth(const QString& AStored, const QDate& AToday) {
  if (AStored == AnyText()) return {AToday, false};
  int Year = 0;
  // Tested before the split, because "01/2015" would have only two parts and fall through to
  // AToday.
  if (ReadDigits(AStored, 4, 4, Year)) {
    // A bare year is 1 January of that year, whatever the user's date format.
    const QDate D(Year, 1, 1);
    // Four digits need not be a valid year: QDate has no year 0, so "0000" gives AToday.
    return {D.isValid() ? D : AToday, true};
  }
  // The prefix supplies the day: "03/2015" becomes "01/03/2015", three parts, and reads as 1 March
  // 2015. A text that already has a day yields four parts and is not accepted.
  const QStringList Parts = (QStringLiteral("01/") + AStored).split(QLatin1Char('/'));
  int Day = 0, Month = 0;
  if (Parts.size() == 3 && ReadDigits(Parts.at(0), 1, 2, Day) && ReadDigits(Parts.at(1), 1, 2, Month) &&
      ReadDigits(Parts.at(2), 4, 4, Year)) {
    const QDate D(Year, Month, Day);
    if (D.isValid()) return {D, true};
  }
  // Unreadable text, such as month 13, keeps the box checked, so the field still shows a set
  // bound, now at the current month.
  return {AToday, true};
}

bool TDMMasks::MonthNotBefore(const QDate& AFrom, const QDate& ATo) {
  // Months count only within the same year: 12/2014 is before 01/2015 although 12 is greater than
  // 1.
  if (AFrom.year() != ATo.year()) return AFrom.year() > ATo.year();
  return AFrom.month() >= ATo.month();
}

QString TDMMasks::RangeMessage(const QString& AText, const QString& ALabel) {
  const qsizetype Pos = AText.indexOf(QStringLiteral("%s"));
  if (Pos < 0) return AText;
  QString Result = AText;
  // Replaces by position, so a "%s" inside ALabel is not expanded in turn.
  Result.replace(Pos, 2, QLatin1Char('\'') + ALabel + QLatin1Char('\''));
  return Result;
}
