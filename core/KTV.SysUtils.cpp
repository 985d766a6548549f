/*
 * Converts numbers, dates and times to and from text, and builds the format settings that supply
 * separators and date patterns. A TDateTime is a double: whole days since 1899-12-30, with the
 * time of day as its fraction. Numeric parsers share TryStrToFloat and TryStrToInt64. The date
 * readers are assembled from small cursor helpers (ReadUInt, Expect, ReadTime) that move a
 * position through the text and end in TryEncodeDate and TryEncodeTime, where ranges are checked.
 * On the way out, SplitDateTime rounds to milliseconds and FormatDateTime renders the pattern. The
 * process-wide default settings are the only state changed after start, and DefaultLock guards
 * their selection and replacement.
 */
#include "core/KTV.SysUtils.h"

#include "core/KTV.Classes.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>

namespace {

// Julian day of 1899-12-30, day 0 of TDateTime.
constexpr qint64 JulianDayOfZero = 2415019;
// Divisor and multiplier between a day fraction and milliseconds: half a day is 43200000.
constexpr qint64 MSecsPerDay = 86400000;

QString StripTimeZone(QString APattern) {
  // Qt's long time formats end in " t" (time zone name); the program's time
  // texts never carry one.
  APattern.remove(QLatin1Char('t'));
  // Removing the letter leaves the blank before it, so "HH:mm:ss t" needs the trim to become
  // "HH:mm:ss".
  return APattern.trimmed();
}

// Takes the first character that is neither a letter nor a quote: "dd.MM.yy" gives "." and
// "HH:mm:ss" gives ":". A pattern without such a character gives ADefault.
QChar FirstSeparator(const QString& APattern, QChar ADefault) {
  for (const QChar C : APattern) {
    if (!C.isLetter() && C != QLatin1Char('\'')) return C;
  }
  return ADefault;
}

// Both separators are derived from the patterns stored beside them, so text written with a pattern
// and text read with its separator agree. Change the patterns and separators together.
TFormatSettings FromLocale(const QLocale& ALocale, const QString& AName) {
  TFormatSettings FS;
  FS.LocaleName = AName;
  const QString Dec = ALocale.decimalPoint();
  const QString Grp = ALocale.groupSeparator();
  // The settings hold one character per separator, so only the first one of Qt's text is kept; an
  // empty text falls back to "." here and to "," for thousands.
  FS.DecimalSeparator = Dec.isEmpty() ? QLatin1Char('.') : Dec.at(0);
  FS.ThousandSeparator = Grp.isEmpty() ? QLatin1Char(',') : Grp.at(0);
  QString ShortDate = ALocale.dateFormat(QLocale::ShortFormat);
  // Numeric months only: "d MMM yyyy" of the C locale becomes "d MM yyyy".
  ShortDate.replace(QStringLiteral("MMMM"), QStringLiteral("MM")).replace(QStringLiteral("MMM"), QStringLiteral("MM"));
  FS.ShortDateFormat = ShortDate;
  FS.DateSeparator = FirstSeparator(ShortDate, QLatin1Char('/'));
  FS.LongTimeFormat = StripTimeZone(ALocale.timeFormat(QLocale::LongFormat));
  FS.TimeSeparator = FirstSeparator(FS.LongTimeFormat, QLatin1Char(':'));
  return FS;
}

// A function-local static is built on first call, once even with several threads. Code here that
// runs during start-up can call the function without depending on the namespace-level reference
// being bound already.
const TFormatSettings& GermanInstance() {
  static const TFormatSettings FS = TFormatSettings::Create(QStringLiteral("de-DE"));
  return FS;
}

const TFormatSettings& EnglishInstance() {
  static const TFormatSettings FS = TFormatSettings::Create(QStringLiteral("en-US"));
  return FS;
}

TFormatSettings SystemSettings() {
  const QLocale Sys = QLocale::system();
  if (Sys.language() == QLocale::C) {
    // The POSIX locale has no date conventions worth the name: take en-US.
    TFormatSettings FS = EnglishInstance();
    // Only the name differs from the English settings, so a caller can still tell that the system
    // reported the C locale.
    FS.LocaleName = QStringLiteral("C");
    return FS;
  }
  return FromLocale(Sys, Sys.bcp47Name());
}

std::mutex DefaultLock;
// DefaultOverride wins while it is set. DefaultCached holds the system's settings from their first
// use, so the system locale is not queried on each call.
std::optional<TFormatSettings> DefaultOverride;
std::optional<TFormatSettings> DefaultCached;

}  // namespace

TFormatSettings TFormatSettings::Create(const QString& ALocaleName) {
  // LocaleName keeps the name as requested, even if QLocale settles on another locale for it.
  return FromLocale(QLocale(ALocaleName), ALocaleName);
}

const TFormatSettings& GermanFormatSettings = GermanInstance();
const TFormatSettings& EnglishFormatSettings = EnglishInstance();

const TFormatSettings& DefaultFormatSettings() {
  std::lock_guard<std::mutex> Guard(DefaultLock);
  if (DefaultOverride) return *DefaultOverride;
  if (!DefaultCached) DefaultCached = SystemSettings();
  return *DefaultCached;
}

// The cached system settings stay untouched behind the override.
void SetDefaultFormatSettings(const TFormatSettings& ASettings) {
  std::lock_guard<std::mutex> Guard(DefaultLock);
  DefaultOverride = ASettings;
}

// Clearing the cache as well makes the next DefaultFormatSettings call read the system locale
// anew, instead of returning what was found earlier.
void ResetDefaultFormatSettings() {
  std::lock_guard<std::mutex> Guard(DefaultLock);
  DefaultOverride.reset();
  DefaultCached.reset();
}

// ---------------------------------------------------------------------------
// Numbers

QString FloatToStr(double AValue, const TFormatSettings& AFS) {
  if (std::isnan(AValue)) return QStringLiteral("NAN");
  if (std::isinf(AValue)) return AValue < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  // Zero has no leading digit to place, and this test also catches -0.0, which therefore prints
  // without a sign.
  if (AValue == 0) return QStringLiteral("0");

  // 15 significant digits: d.dddddddddddddde[+-]x
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%.14e", AValue);
  const char* P = Buf;
  const bool Negative = (*P == '-');
  if (Negative) ++P;
  QByteArray Digits;
  // Keeping digits only drops whatever decimal point the C library's locale printed;
  // AFS.DecimalSeparator is put in later. 1234.5 arrives as 1.23450000000000e+03 and, once the
  // trailing zeros are cut, leaves "12345" with Exp10 = 3.
  while (*P && *P != 'e') {
    if (*P >= '0' && *P <= '9') Digits.append(*P);
    ++P;
  }
  const int Exp10 = (*P == 'e') ? std::atoi(P + 1) : 0;
  while (Digits.size() > 1 && Digits.endsWith('0')) Digits.chop(1);

  // Position of the decimal point counted from the first digit.
  const int Exponent = Exp10 + 1;
  QString Result;
  if (Negative) Result += QLatin1Char('-');
  // Plain notation covers Exponent -3 to 15. 0.00012 has Exponent -3 and prints in full, 0.000012
  // has -4 and becomes "1.2E-5" (with "." as separator), and 1e15 has 16 and becomes "1E15".
  if (Exponent > 15 || Exponent < -3) {
    Result += QLatin1Char(Digits.at(0));
    if (Digits.size() > 1) {
      Result += AFS.DecimalSeparator;
      Result += QString::fromLatin1(Digits.mid(1));
    }
    Result += QLatin1Char('E');
    Result += QString::number(Exp10);
  } else if (Exponent <= 0) {
    Result += QLatin1Char('0');
    Result += AFS.DecimalSeparator;
    // A negative Exponent is the number of zeros after the point: 0.00012 gives three of them,
    // then "12".
    Result += QString(-Exponent, QLatin1Char('0'));
    Result += QString::fromLatin1(Digits);
  } else {
    // Fewer digits than places before the point means a whole number whose trailing zeros were
    // cut: 1200 is "12" with Exponent 4 and gets two zeros back. Otherwise the point falls inside
    // the digits, as in "1234" and "5".
    if (Digits.size() <= Exponent) {
      Result += QString::fromLatin1(Digits);
      Result += QString(Exponent - Digits.size(), QLatin1Char('0'));
    } else {
      Result += QString::fromLatin1(Digits.left(Exponent));
      Result += AFS.DecimalSeparator;
      Result += QString::fromLatin1(Digits.mid(Exponent));
    }
  }
  return Result;
}

QString FloatToStrF(double AValue, int ADigits, const TFormatSettings& AFS) {
  if (ADigits < 0) ADigits = 0;
  if (ADigits > 18) ADigits = 18;
  // to_chars, not printf: the C library's numeric locale (taken from the
  // user's environment at program start) must not change the separator.
  char Buf[512];
  // The rounding works on the exact binary value, so 2.675 with two digits gives 2.67, because the
  // stored double lies just below 2.675. The largest double has 309 digits before the point, so
  // sign, point and 18 decimals still fit the buffer.
  const auto End = std::to_chars(Buf, Buf + sizeof Buf, AValue, std::chars_format::fixed, ADigits);
  if (End.ec != std::errc()) return FloatToStr(AValue, AFS);
  QString Result = QString::fromLatin1(Buf, End.ptr - Buf);
  Result.replace(QLatin1Char('.'), AFS.DecimalSeparator);
  if (Result.startsWith(QLatin1Char('-'))) {
    // "-0,00" reads as zero.
    bool AllZero = true;
    for (qsizetype I = 1; I < Result.size(); ++I)
      if (Result.at(I).isDigit() && Result.at(I) != QLatin1Char('0')) AllZero = false;
    if (AllZero) Result.remove(0, 1);
  }
  return Result;
}

QString FormatWholeNumber(double AValue, const TFormatSettings& AFS) {
  QString Digits = QString::number(AValue, 'f', 0);
  bool Negative = Digits.startsWith(QLatin1Char('-'));
  if (Negative) Digits.remove(0, 1);
  // A small negative value rounds to zero and must not come out as "-0".
  if (Digits == QLatin1String("0")) Negative = false;
  QString Result;
  Result.reserve(Digits.size() + Digits.size() / 3 + 1);
  const qsizetype N = Digits.size();
  for (qsizetype I = 0; I < N; ++I) {
    // A separator goes in wherever the number of digits still to come is a multiple of three: with
    // seven digits that is before index 1 and index 4, so 1234567 becomes "1.234.567" in German
    // settings. A null ThousandSeparator turns grouping off.
    if (I > 0 && (N - I) % 3 == 0 && !AFS.ThousandSeparator.isNull()) Result += AFS.ThousandSeparator;
    Result += Digits.at(I);
  }
  return Negative ? QLatin1Char('-') + Result : Result;
}

// Rewrites the text into the plain ASCII form from_chars expects, then takes either the exact
// short cut or from_chars. The whole trimmed text must be consumed, and AValue is written only on
// success.
bool TryStrToFloat(const QString& S, double& AValue, const TFormatSettings& AFS, bool AAllowThousands) {
  const QString T = Trim(S);
  if (T.isEmpty()) return false;
  std::string Ascii;
  Ascii.reserve(size_t(T.size()));
  qsizetype I = 0;
  if (T.at(0) == QLatin1Char('+') || T.at(0) == QLatin1Char('-')) {
    // A leading "+" is skipped and not copied, because from_chars rejects it. The "+" of an
    // exponent is allowed there and is copied further down.
    if (T.at(0) == QLatin1Char('-')) Ascii.push_back('-');
    ++I;
  }
  int Digits = 0;
  int Decimals = 0;
  quint64 Mantissa = 0;  // all digits read as one whole number (while it fits)
  bool SeenDecimal = false;
  for (; I < T.size(); ++I) {
    const QChar C = T.at(I);
    if (C >= QLatin1Char('0') && C <= QLatin1Char('9')) {
      Ascii.push_back(char(C.unicode()));
      // Nineteen digits always fit in a quint64; later ones are counted but no longer added, which
      // is harmless because the mantissa is used for 15 digits at most.
      if (++Digits <= 19) Mantissa = Mantissa * 10 + quint64(C.unicode() - u'0');
      if (SeenDecimal) ++Decimals;
    } else if (C == AFS.DecimalSeparator && !SeenDecimal) {
      SeenDecimal = true;
      if (Digits == 0) Ascii.push_back('0');  // ",5" reads as 0,5
      Ascii.push_back('.');
    } else if (AAllowThousands && !SeenDecimal && C == AFS.ThousandSeparator && Digits > 0) {
      // Thousand separators are dropped without checking the group size; they only need a digit
      // before them and no decimal separator yet. The decimal separator is tested first, so it
      // wins if both settings hold the same character.
      continue;
    } else {
      break;
    }
  }
  if (Digits == 0) return false;
  // Up to 15 digits and no exponent: the mantissa and the power of ten are
  // exact doubles, so their quotient is the correctly rounded value, the one
  // from_chars finds (prices and amounts are read this way, row by row).
  if (I == T.size() && Digits <= 15 && (!SeenDecimal || Decimals > 0)) {
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // "12,5" gives Mantissa 125 and Decimals 1, so 125 / 10 = 12.5. Decimals cannot exceed Digits,
    // which keeps the index inside the table.
    const double V = double(Mantissa) / PowersOfTen[Decimals];
    AValue = Ascii.front() == '-' ? -V : V;
    return true;
  }
  if (I < T.size()) {
    const QChar C = T.at(I);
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
    // An "e" needs at least one digit after it, and nothing may follow those digits.
    if (ExpDigits == 0 || I < T.size()) return false;
  }
  double V = 0;
  const auto R = std::from_chars(Ascii.data(), Ascii.data() + Ascii.size(), V);
  // An out-of-range value such as 1e400 fails here and is not turned into infinity.
  if (R.ec != std::errc() || R.ptr != Ascii.data() + Ascii.size()) return false;
  AValue = V;
  return true;
}

double StrToFloat(const QString& S, const TFormatSettings& AFS) {
  double V = 0;
  if (!TryStrToFloat(S, V, AFS)) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
  return V;
}

double StrToFloatDef(const QString& S, double ADefault, const TFormatSettings& AFS) {
  double V = 0;
  return TryStrToFloat(S, V, AFS) ? V : ADefault;
}

// Accepts a sign, then decimal digits, or hexadecimal ones after "$" or "0x": "$FF" is 255 and
// "-$10" is -16. AValue changes only on success.
bool TryStrToInt64(const QString& S, qint64& AValue) {
  // Leading blanks are skipped, trailing ones are not: " 12" is a number,
  // "12 " is not.
  qsizetype I = 0;
  while (I < S.size() && S.at(I) == QLatin1Char(' ')) ++I;
  bool Negative = false;
  if (I < S.size() && (S.at(I) == QLatin1Char('+') || S.at(I) == QLatin1Char('-'))) {
    Negative = S.at(I) == QLatin1Char('-');
    ++I;
  }
  int Base = 10;
  if (I < S.size() && S.at(I) == QLatin1Char('$')) {
    Base = 16;
    ++I;
  } else if (I + 1 < S.size() && S.at(I) == QLatin1Char('0') &&
             (S.at(I + 1) == QLatin1Char('x') || S.at(I + 1) == QLatin1Char('X'))) {
    Base = 16;
    I += 2;
  }
  // Catches empty or blank text, a lone sign and a bare prefix such as "0x".
  if (I >= S.size()) return false;
  quint64 V = 0;
  // The negative range reaches one further than the positive one, so the limit depends on the
  // sign.
  const quint64 Limit = Negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                 : quint64(std::numeric_limits<qint64>::max());
  for (; I < S.size(); ++I) {
    const char16_t U = S.at(I).unicode();
    int D = -1;
    if (U >= u'0' && U <= u'9') D = U - u'0';
    else if (Base == 16 && U >= u'a' && U <= u'f') D = U - u'a' + 10;
    else if (Base == 16 && U >= u'A' && U <= u'F') D = U - u'A' + 10;
    if (D < 0 || D >= Base) return false;
    // Tests before multiplying, so V can never wrap. For 9223372036854775808, V is
    // 922337203685477580 when the last digit 8 arrives: the positive limit allows only ...579 and
    // refuses, the negative limit allows ...580 and accepts. Hexadecimal values obey the same
    // limits, so sixteen F digits are refused and do not become -1.
    if (V > (Limit - quint64(D)) / quint64(Base)) return false;
    V = V * quint64(Base) + quint64(D);
  }
  // Negating in unsigned arithmetic also works for the smallest qint64, whose magnitude has no
  // positive signed counterpart.
  AValue = Negative ? qint64(0 - V) : qint64(V);
  return true;
}

bool TryStrToInt(const QString& S, int& AValue) {
  qint64 V = 0;
  if (!TryStrToInt64(S, V) || V < std::numeric_limits<int>::min() || V > std::numeric_limits<int>::max()) return false;
  AValue = int(V);
  return true;
}

int StrToInt(const QString& S) {
  int V = 0;
  if (!TryStrToInt(S, V)) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
  return V;
}

int StrToIntDef(const QString& S, int ADefault) {
  int V = 0;
  return TryStrToInt(S, V) ? V : ADefault;
}

qint64 StrToInt64Def(const QString& S, qint64 ADefault) {
  qint64 V = 0;
  return TryStrToInt64(S, V) ? V : ADefault;
}

// Follows the current floating-point rounding mode; the default one takes halves to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
qint64 Round(double AValue) {
  return qint64(std::nearbyint(AValue));
}

// ---------------------------------------------------------------------------
// TDateTime

bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AValue) {
  // The proleptic Gregorian calendar QDate counts in, worked out directly:
  // every stored date of every row read comes through here.
  if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1) return false;
  static constexpr int MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool Leap = (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
  if (ADay > MonthDays[AMonth - 1] + (AMonth == 2 && Leap ? 1 : 0)) return false;
  // Days since 0000-03-01 in 400-year eras (a year counted from March, so the
  // leap day ends it), then moved to days since 1899-12-30.
  const int Y = AYear - (AMonth <= 2 ? 1 : 0);
  const int Era = Y / 400;
  const int YearOfEra = Y - Era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April,
  // 61 for May. February comes last, so its varying length shifts no other month.
  const int DayOfYear = (153 * (AMonth > 2 ? AMonth - 3 : AMonth + 9) + 2) / 5 + ADay - 1;
  const int DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  constexpr qint64 DaysTo18991230 = 693899;  // 0000-03-01 .. 1899-12-30
  // For 1900-01-01, Y is 1899, Era 4, YearOfEra 299 and DayOfYear 306. DayOfEra is then 109135 +
  // 74 - 2 + 306 = 109513, and 584388 + 109513 - 693899 = 2.
  AValue = double(qint64(Era) * 146097 + DayOfEra - DaysTo18991230);
  return true;
}

// The result is at least 0 and below 1, for example 0.75 for 18:00. Hour 24 and second 60 are
// refused.
bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& AValue) {
  if (AHour < 0 || AHour > 23 || AMin < 0 || AMin > 59 || ASec < 0 || ASec > 59 || AMSec < 0 || AMSec > 999)
    return false;
  AValue = double(((qint64(AHour) * 60 + AMin) * 60 + ASec) * 1000 + AMSec) / double(MSecsPerDay);
  return true;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay) {
  TDateTime V = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, V)) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  return V;
}

TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec) {
  TDateTime V = 0;
  if (!TryEncodeTime(AHour, AMin, ASec, AMSec, V)) throw EConvertError(QStringLiteral("Invalid argument to time encode"));
  return V;
}

TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMin, int ASec, int AMSec) {
  const TDateTime D = EncodeDate(AYear, AMonth, ADay);
  const TDateTime T = EncodeTime(AHour, AMin, ASec, AMSec);
  // The fraction is read back by its absolute value, so for days below zero the time is
  // subtracted: 1899-12-29 06:00 is -1.25, not -0.75.
  return D >= 0 ? D + T : D - T;
}

namespace {

// Splits into whole days and milliseconds of the day, rounding to the
// millisecond (a time of 23:59:59.9996 rolls over to the next day).
void SplitDateTime(TDateTime AValue, qint64& ADays, qint64& AMSecs) {
  ADays = qint64(AValue);  // truncates towards zero
  const double Frac = std::fabs(AValue - double(ADays));
  AMSecs = Round(Frac * double(MSecsPerDay));
  // Rounding can reach a full 86400000 ms, which is no valid time of day. A value just below 2
  // thus becomes day 2 at 0 ms.
  if (AMSecs >= MSecsPerDay) {
    AMSecs -= MSecsPerDay;
    ADays += AValue >= 0 ? 1 : -1;
  }
}

}  // namespace

void DecodeDate(TDateTime AValue, int& AYear, int& AMonth, int& ADay) {
  qint64 Days = 0, MSecs = 0;
  SplitDateTime(AValue, Days, MSecs);
  QDate::fromJulianDay(Days + JulianDayOfZero).getDate(&AYear, &AMonth, &ADay);
}

void DecodeTime(TDateTime AValue, int& AHour, int& AMin, int& ASec, int& AMSec) {
  qint64 Days = 0, MSecs = 0;
  SplitDateTime(AValue, Days, MSecs);
  AHour = int(MSecs / 3600000);
  AMin = int(MSecs / 60000 % 60);
  ASec = int(MSecs / 1000 % 60);
  AMSec = int(MSecs % 1000);
}

QDateTime DateTimeToQDateTime(TDateTime AValue) {
  // 0 stands for "no date" and maps to an invalid QDateTime; QDateTimeToDateTime turns an invalid
  // one back into 0.
  if (AValue == 0) return QDateTime();
  qint64 Days = 0, MSecs = 0;
  SplitDateTime(AValue, Days, MSecs);
  return QDateTime(QDate::fromJulianDay(Days + JulianDayOfZero), QTime::fromMSecsSinceStartOfDay(int(MSecs)),
                   Qt::LocalTime);
}

TDateTime QDateTimeToDateTime(const QDateTime& AValue) {
  if (!AValue.isValid()) return 0;
  // A TDateTime carries no time zone, so the value is moved to local time before its date and time
  // are taken.
  const QDateTime Local = AValue.toLocalTime();
  const double Days = double(Local.date().toJulianDay() - JulianDayOfZero);
  const double Frac = double(Local.time().msecsSinceStartOfDay()) / double(MSecsPerDay);
  return Days >= 0 ? Days + Frac : Days - Frac;
}

TDateTime Now() {
  return QDateTimeToDateTime(QDateTime::currentDateTime());
}

qint64 MilliSecondsBetween(TDateTime ANow, TDateTime AThen) {
  // Rounding to whole milliseconds comes first because a difference of one second may come out as
  // a hair under 1000 ms, which SecondsBetween would otherwise cut to 0. The order of the two
  // arguments does not matter.
  return qint64(std::llround(std::fabs(ANow - AThen) * 86400000.0));
}

qint64 SecondsBetween(TDateTime ANow, TDateTime AThen) {
  return MilliSecondsBetween(ANow, AThen) / 1000;
}

qint64 MinutesBetween(TDateTime ANow, TDateTime AThen) {
  return MilliSecondsBetween(ANow, AThen) / 60000;
}

qint64 HoursBetween(TDateTime ANow, TDateTime AThen) {
  return MilliSecondsBetween(ANow, AThen) / 3600000;
}

qint64 DaysBetween(TDateTime ANow, TDateTime AThen) {
  // Counts full 24-hour spans, not calendar days: from 23:00 to 01:00 the next day gives 0.
  return MilliSecondsBetween(ANow, AThen) / 86400000;
}

TDateTime Date() {
  return DateOf(Now());
}

qint64 DateTimeToUnix(TDateTime AValue, bool AIsUTC) {
  // UTC values need arithmetic only. Local ones go through QDateTime, which applies the time zone
  // offset in force on that date.
  if (AIsUTC) return Round((AValue - UnixDateDelta) * 86400.0);
  return DateTimeToQDateTime(AValue).toSecsSinceEpoch();
}

TDateTime UnixToDateTime(qint64 AValue, bool AReturnUTC) {
  if (AReturnUTC) return double(AValue) / 86400.0 + UnixDateDelta;
  return QDateTimeToDateTime(QDateTime::fromSecsSinceEpoch(AValue, Qt::LocalTime));
}

QString FormatDateTime(const QString& APattern, TDateTime AValue) {
  qint64 Days = 0, MSecs = 0;
  SplitDateTime(AValue, Days, MSecs);
  // Formatted from date and time directly, so that 0 still reads 30.12.1899
  // and a local time that does not exist (daylight saving) keeps its text.
  const QDate D = QDate::fromJulianDay(Days + JulianDayOfZero);
  const QTime T = QTime::fromMSecsSinceStartOfDay(int(MSecs));
  // The C locale keeps names and digits independent of the user's settings. Labelling the value
  // UTC converts nothing; it only keeps daylight saving out of the formatting.
  return QLocale::c().toString(QDateTime(D, T, Qt::UTC), APattern);
}

QString DateTimeToSQLStr(TDateTime AValue) {
  return FormatDateTime(QStringLiteral("yyyy-MM-dd HH:mm:ss"), AValue);
}

namespace {

// Stops after AMaxDigits and leaves further digits in place, so "123" read with two digits yields
// 12 and the caller's next Expect meets "3". The callers ask for four digits at most, so V cannot
// overflow. ADigits is set even when no digit was found.
bool ReadUInt(const QString& S, qsizetype& APos, int AMaxDigits, int& AValue, int* ADigits = nullptr) {
  int N = 0;
  int V = 0;
  while (APos < S.size() && N < AMaxDigits && S.at(APos) >= QLatin1Char('0') && S.at(APos) <= QLatin1Char('9')) {
    V = V * 10 + (S.at(APos).unicode() - '0');
    ++APos;
    ++N;
  }
  if (ADigits) *ADigits = N;
  if (N == 0) return false;
  AValue = V;
  return true;
}

// The position moves only on a match, so the function serves for required characters as well as
// for probing optional parts.
bool Expect(const QString& S, qsizetype& APos, QChar C) {
  if (APos < S.size() && S.at(APos) == C) {
    ++APos;
    return true;
  }
  return false;
}

// Places the year in the hundred years that begin 50 years before the current one. If the current
// year is 2025 the window starts at 1975: 75 gives 1975, while 74 first gives 1974 and is moved to
// 2074.
int ExpandTwoDigitYear(int AYear) {
  const int CurrentYear = QDate::currentDate().year();
  const int CenturyBase = CurrentYear - 50;
  int Year = AYear + CenturyBase / 100 * 100;
  if (Year < CenturyBase) Year += 100;
  return Year;
}

// Reads "h:m[:s[.zzz]]" from APos to the end of S.
bool ReadTime(const QString& S, qsizetype APos, QChar ASep, TDateTime& ATime) {
  int H = 0, M = 0, Sec = 0, MS = 0;
  if (!ReadUInt(S, APos, 2, H) || !Expect(S, APos, ASep) || !ReadUInt(S, APos, 2, M)) return false;
  if (Expect(S, APos, ASep)) {
    if (!ReadUInt(S, APos, 2, Sec)) return false;
    if (Expect(S, APos, QLatin1Char('.'))) {
      int Digits = 0;
      // The digits are a decimal fraction, so short ones are scaled up afterwards: ".5" reads as 5
      // with one digit and becomes 500 ms. A fourth digit stays unread and makes the whole text
      // fail.
      if (!ReadUInt(S, APos, 3, MS, &Digits)) return false;
      while (Digits++ < 3) MS *= 10;
    }
  }
  while (APos < S.size() && S.at(APos).unicode() <= 32) ++APos;
  // 12-hour texts ("1:05:00 PM").
  if (S.size() - APos == 2) {
    // "PM" adds twelve hours except at 12, and "AM" turns 12 into 0: "12:05 AM" is 00:05. Any
    // other two characters left over are refused.
    const QString AmPm = S.mid(APos).toUpper();
    if (AmPm == QLatin1String("PM") && H < 12) H += 12;
    else if (AmPm == QLatin1String("AM") && H == 12) H = 0;
    else if (AmPm != QLatin1String("AM") && AmPm != QLatin1String("PM")) return false;
    APos = S.size();
  }
  if (APos != S.size()) return false;
  return TryEncodeTime(H, M, Sec, MS, ATime);
}

}  // namespace

// Reads "yyyy-MM-dd", optionally followed by one blank or "T" and a time. Month and day may have a
// single digit. A zone suffix such as "Z" is left over after the time and makes the text fail.
bool TrySQLStrToDateTime(const QString& S, TDateTime& AValue) {
  const QString T = Trim(S);
  qsizetype P = 0;
  int Y = 0, Mo = 0, D = 0;
  if (!ReadUInt(T, P, 4, Y) || !Expect(T, P, QLatin1Char('-')) || !ReadUInt(T, P, 2, Mo) ||
      !Expect(T, P, QLatin1Char('-')) || !ReadUInt(T, P, 2, D))
    return false;
  TDateTime Dt = 0;
  if (!TryEncodeDate(Y, Mo, D, Dt)) return false;
  TDateTime Tm = 0;
  if (P < T.size()) {
    if (T.at(P) != QLatin1Char(' ') && T.at(P) != QLatin1Char('T')) return false;
    if (!ReadTime(T, P + 1, QLatin1Char(':'), Tm)) return false;
  }
  AValue = Dt + Tm;
  return true;
}

QString DateToDottedStr(TDateTime AValue) {
  return FormatDateTime(QStringLiteral("dd.MM.yyyy"), AValue);
}

bool TryDottedStrToDate(const QString& S, TDateTime& AValue) {
  const QString T = Trim(S);
  qsizetype P = 0;
  int Y = 0, Mo = 0, D = 0, YDigits = 0;
  // The year must be written with four digits, so "05.03.24" is refused here and no century is
  // guessed.
  if (!ReadUInt(T, P, 2, D) || !Expect(T, P, QLatin1Char('.')) || !ReadUInt(T, P, 2, Mo) ||
      !Expect(T, P, QLatin1Char('.')) || !ReadUInt(T, P, 4, Y, &YDigits) || P != T.size() || YDigits != 4)
    return false;
  return TryEncodeDate(Y, Mo, D, AValue);
}

QString DateToStr(TDateTime AValue, const TFormatSettings& AFS) {
  return FormatDateTime(AFS.ShortDateFormat, AValue);
}

QString TimeToStr(TDateTime AValue, const TFormatSettings& AFS) {
  return FormatDateTime(AFS.LongTimeFormat, AValue);
}

QString DateTimeToStr(TDateTime AValue, const TFormatSettings& AFS) {
  qint64 Days = 0, MSecs = 0;
  SplitDateTime(AValue, Days, MSecs);
  QString Result = DateToStr(AValue, AFS);
  // Midnight shows as the date alone. The test uses the rounded milliseconds, so a remainder that
  // rounds to zero adds no "00:00:00".
  if (MSecs != 0) Result += QLatin1Char(' ') + TimeToStr(AValue, AFS);
  return Result;
}

namespace {

// Order of day, month and year in a short date pattern: "dd.MM.yy" -> "DMY";
// "MDY" when the pattern lacks one of them. Every date text read goes
// through here (the stored price histories of a whole parking list), so it
// is worked out in place, without building a text.
struct TDateOrder {
  char Part[3];
};

// Notes each of the three letters at its first appearance and skips repeats and separators:
// "yyyy-MM-dd" gives Y, M, D. It returns as soon as the third is found.
TDateOrder DateOrder(const QString& APattern) {
  TDateOrder Order{};
  int Found = 0;
  for (const QChar C : APattern) {
    char K;
    if (C == QLatin1Char('d')) K = 'D';
    else if (C == QLatin1Char('M')) K = 'M';
    else if (C == QLatin1Char('y')) K = 'Y';
    else continue;
    bool Seen = false;
    for (int I = 0; I < Found; ++I) Seen = Seen || Order.Part[I] == K;
    if (!Seen) Order.Part[Found++] = K;
    if (Found == 3) return Order;
  }
  return TDateOrder{{'M', 'D', 'Y'}};
}

// Leaves P just behind the date, so TryStrToDateTime can read a time from there while TryStrToDate
// insists on the end of the text.
bool ReadDatePart(const QString& S, qsizetype& P, const TFormatSettings& AFS, TDateTime& ADate) {
  const TDateOrder Order = DateOrder(AFS.ShortDateFormat);
  int Parts[3] = {0, 0, 0};
  int Digits[3] = {0, 0, 0};
  for (int I = 0; I < 3; ++I) {
    if (I > 0 && !Expect(S, P, AFS.DateSeparator)) return false;
    if (!ReadUInt(S, P, Order.Part[I] == 'Y' ? 4 : 2, Parts[I], &Digits[I])) return false;
  }
  int Y = 0, M = 0, D = 0;
  for (int I = 0; I < 3; ++I) {
    if (Order.Part[I] == 'Y') {
      Y = Parts[I];
      // The number of digits typed decides, not the value: "24" is expanded to a full year, while
      // "0024" stays the year 24.
      if (Digits[I] <= 2) Y = ExpandTwoDigitYear(Y);
    } else if (Order.Part[I] == 'M') {
      M = Parts[I];
    } else {
      D = Parts[I];
    }
  }
  return TryEncodeDate(Y, M, D, ADate);
}

}  // namespace

bool TryStrToDate(const QString& S, TDateTime& AValue, const TFormatSettings& AFS) {
  const QString T = Trim(S);
  qsizetype P = 0;
  TDateTime D = 0;
  if (!ReadDatePart(T, P, AFS, D) || P != T.size()) return false;
  AValue = D;
  return true;
}

bool TryStrToDateTime(const QString& S, TDateTime& AValue, const TFormatSettings& AFS) {
  const QString T = Trim(S);
  qsizetype P = 0;
  TDateTime D = 0;
  if (!ReadDatePart(T, P, AFS, D)) return false;
  TDateTime Tm = 0;
  if (P < T.size()) {
    // Only blanks may part date and time here; the "T" that TrySQLStrToDateTime takes is refused.
    if (T.at(P) != QLatin1Char(' ')) return false;
    while (P < T.size() && T.at(P) == QLatin1Char(' ')) ++P;
    if (!ReadTime(T, P, AFS.TimeSeparator, Tm)) return false;
  }
  // The same sign rule as in EncodeDateTime: below day 0 the time is subtracted, so that
  // SplitDateTime finds it again.
  AValue = D >= 0 ? D + Tm : D - Tm;
  return true;
}
