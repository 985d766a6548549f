#pragma once

// Number and date texts, rounding and the TDateTime value.
//
// TDateTime is a double of days since 1899-12-30 in local time; 0 means "no
// date". All conversions to and from QDateTime live in this unit.
//
// Number and date texts always take a TFormatSettings: GermanFormatSettings
// for what the program stores or exchanges, EnglishFormatSettings for map
// addresses, DefaultFormatSettings() for texts in the user's locale.

#include <QChar>
#include <QDateTime>
#include <QString>

#include <cstdint>

struct TFormatSettings {
  QString LocaleName;          // "de-DE", "en-US", or the system locale's name
  QChar DecimalSeparator = QLatin1Char('.');
  QChar ThousandSeparator = QLatin1Char(',');
  QChar DateSeparator = QLatin1Char('/');
  QChar TimeSeparator = QLatin1Char(':');
  // Qt date/time patterns ("dd.MM.yy", "HH:mm:ss").
  QString ShortDateFormat = QStringLiteral("M/d/yy");
  QString LongTimeFormat = QStringLiteral("HH:mm:ss");

  // Settings of a locale given by its BCP-47 name ("de-DE").
  static TFormatSettings Create(const QString& ALocaleName);
};

// Process-wide settings for "de-DE" and "en-US"; read-only, any thread.
extern const TFormatSettings& GermanFormatSettings;
extern const TFormatSettings& EnglishFormatSettings;

// The user's settings (from the system locale). Tests pin them with
// SetDefaultFormatSettings; call that before worker threads start.
const TFormatSettings& DefaultFormatSettings();
void SetDefaultFormatSettings(const TFormatSettings& ASettings);
void ResetDefaultFormatSettings();

// ---------------------------------------------------------------------------
// Numbers

// General format: up to 15 significant digits, no group separator, exponent
// form ("1E20", "1,5E-7") when the value is too large or too small.
QString FloatToStr(double AValue, const TFormatSettings& AFS = DefaultFormatSettings());
// Fixed number of decimals, no group separator ("12,50").
QString FloatToStrF(double AValue, int ADigits, const TFormatSettings& AFS = DefaultFormatSettings());

// A whole number (AValue rounded by the caller, each rounding as its text
// wants) with AFS's thousands separator between groups of three digits
// ("1.234.567"), none when AFS has no separator; zero has no minus sign.
QString FormatWholeNumber(double AValue, const TFormatSettings& AFS = DefaultFormatSettings());

// Strict: optional blanks around, optional sign, digits with one decimal
// separator of AFS, optional exponent. Group separators are rejected unless
// AAllowThousands is set.
bool TryStrToFloat(const QString& S, double& AValue, const TFormatSettings& AFS = DefaultFormatSettings(),
                   bool AAllowThousands = false);
double StrToFloat(const QString& S, const TFormatSettings& AFS = DefaultFormatSettings());  // throws EConvertError
double StrToFloatDef(const QString& S, double ADefault, const TFormatSettings& AFS = DefaultFormatSettings());

// Decimal integer with an optional sign; "$" or "0x" before hexadecimal digits.
// Stored settings and files hold such texts, so both prefixes stay readable.
bool TryStrToInt(const QString& S, int& AValue);
bool TryStrToInt64(const QString& S, qint64& AValue);
int StrToInt(const QString& S);  // throws EConvertError
int StrToIntDef(const QString& S, int ADefault);
qint64 StrToInt64Def(const QString& S, qint64 ADefault);

// Rounds half to even (banker's rounding): prices and distances shown and
// stored must round the same way everywhere.
qint64 Round(double AValue);

// ---------------------------------------------------------------------------
// TDateTime

using TDateTime = double;

constexpr TDateTime UnixDateDelta = 25569.0;  // 1970-01-01 as TDateTime

TDateTime EncodeDate(int AYear, int AMonth, int ADay);
TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec = 0);
TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMin, int ASec, int AMSec = 0);
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AValue);
bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& AValue);
void DecodeDate(TDateTime AValue, int& AYear, int& AMonth, int& ADay);
void DecodeTime(TDateTime AValue, int& AHour, int& AMin, int& ASec, int& AMSec);

TDateTime Now();
TDateTime Date();
inline TDateTime DateOf(TDateTime AValue) { return double(qint64(AValue)); }
inline TDateTime TimeOf(TDateTime AValue) { return AValue - double(qint64(AValue)); }

// Local time both ways; an invalid QDateTime gives 0 and 0 gives an invalid QDateTime.
QDateTime DateTimeToQDateTime(TDateTime AValue);
TDateTime QDateTimeToDateTime(const QDateTime& AValue);

// Unix seconds. With AIsUTC the TDateTime is taken as UTC (plain arithmetic);
// otherwise as local time.
qint64 DateTimeToUnix(TDateTime AValue, bool AIsUTC = true);
TDateTime UnixToDateTime(qint64 AValue, bool AReturnUTC = true);

// Whole units between two times: the absolute difference, truncated
// (29.9 s are 29 seconds; the order of the arguments does not matter). The
// difference is first rounded to whole milliseconds, so that a span built
// from TDateTime arithmetic (5 minutes = 5 / 1440 days) is not one unit short.
qint64 DaysBetween(TDateTime ANow, TDateTime AThen);
qint64 HoursBetween(TDateTime ANow, TDateTime AThen);
qint64 MinutesBetween(TDateTime ANow, TDateTime AThen);
qint64 SecondsBetween(TDateTime ANow, TDateTime AThen);
qint64 MilliSecondsBetween(TDateTime ANow, TDateTime AThen);

// Fixed texts: "yyyy-mm-dd hh:mm:ss" (database form) and "dd.mm.yyyy".
QString DateTimeToSQLStr(TDateTime AValue);
bool TrySQLStrToDateTime(const QString& S, TDateTime& AValue);  // also takes "yyyy-mm-dd"
QString DateToDottedStr(TDateTime AValue);
bool TryDottedStrToDate(const QString& S, TDateTime& AValue);

// Formats with a Qt pattern ("dd.MM.yyyy HH:mm:ss").
QString FormatDateTime(const QString& APattern, TDateTime AValue);

// Date and time as the program writes them: short date, then a blank and the
// long time; the time is left out when it is exactly midnight.
QString DateToStr(TDateTime AValue, const TFormatSettings& AFS = DefaultFormatSettings());
QString TimeToStr(TDateTime AValue, const TFormatSettings& AFS = DefaultFormatSettings());
QString DateTimeToStr(TDateTime AValue, const TFormatSettings& AFS = DefaultFormatSettings());

// Reads a date (and an optional time "h:m[:s]") in the order of AFS's short
// date format, separated by its date separator. Two-digit years fall into a
// window of 50 years around the current year.
bool TryStrToDateTime(const QString& S, TDateTime& AValue, const TFormatSettings& AFS = DefaultFormatSettings());
bool TryStrToDate(const QString& S, TDateTime& AValue, const TFormatSettings& AFS = DefaultFormatSettings());
