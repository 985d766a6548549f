#include "core/KTV.Classes.h"
#include "core/KTV.SysUtils.h"
#include "TestSupport.h"

#include <QTimeZone>

#include <cmath>

namespace {

TEST(DateTime, EncodeAndDecode) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), UnixDateDelta);
  EXPECT_DOUBLE_EQ(EncodeDate(2024, 3, 15), 45366.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 3, 15, 12, 0, 0), 45366.5);
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 29), -1.0);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0), EConvertError);

  int Y = 0, M = 0, D = 0, H = 0, N = 0, S = 0, MS = 0;
  DecodeDate(45366.75, Y, M, D);
  DecodeTime(45366.75, H, N, S, MS);
  EXPECT_EQ(QDate(Y, M, D), QDate(2024, 3, 15));
  EXPECT_EQ(QTime(H, N, S, MS), QTime(18, 0));
  // A time a hair before midnight rounds to the next day, not to 24:00.
  DecodeDate(45366.0 + (86400000.0 - 0.4) / 86400000.0, Y, M, D);
  DecodeTime(45366.0 + (86400000.0 - 0.4) / 86400000.0, H, N, S, MS);
  EXPECT_EQ(QDate(Y, M, D), QDate(2024, 3, 16));
  EXPECT_EQ(H, 0);
}

// Every day of the years 1 to 9999 (and the days, months and years around
// them) encodes as QDate counts it, from 1899-12-30; anything QDate refuses,
// or a year outside 1 to 9999, is refused.
TEST(DateTime, EncodeDateCountsEveryDayAsQDate) {
  const qint64 JulianDayOf18991230 = QDate(1899, 12, 30).toJulianDay();
  int Valid = 0;
  for (int Y = -2; Y <= 10001; ++Y)
    for (int M = -1; M <= 13; ++M)
      for (int D = -1; D <= 32; ++D) {
        const QDate Q(Y, M, D);
        const bool Expected = Q.isValid() && Y >= 1 && Y <= 9999;
        TDateTime V = -123456;
        const bool Ok = TryEncodeDate(Y, M, D, V);
        if (Ok != Expected) {
          ADD_FAILURE() << Y << "-" << M << "-" << D << ": " << Ok;
          return;
        }
        if (!Ok) {
          if (V != -123456) ADD_FAILURE() << Y << "-" << M << "-" << D << " changed the value";
          continue;
        }
        ++Valid;
        if (V != double(Q.toJulianDay() - JulianDayOf18991230)) {
          ADD_FAILURE() << Y << "-" << M << "-" << D << ": " << V;
          return;
        }
      }
  EXPECT_EQ(Valid, 3652059);  // the days of 0001-01-01 .. 9999-12-31
}

TEST(DateTime, QDateTimeConversions) {
  const QDateTime Q(QDate(2024, 3, 15), QTime(14, 30, 5), Qt::LocalTime);
  const TDateTime T = QDateTimeToDateTime(Q);
  EXPECT_DOUBLE_EQ(T, EncodeDateTime(2024, 3, 15, 14, 30, 5));
  EXPECT_EQ(DateTimeToQDateTime(T), Q);
  EXPECT_FALSE(DateTimeToQDateTime(0).isValid());
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime()), 0.0);
  // A UTC QDateTime is converted to local time first.
  const QDateTime Utc = Q.toUTC();
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(Utc), T);
  // Now() is the current local time: between two readings of the system
  // clock taken around it (a millisecond either side for the rounding).
  const TDateTime Before = QDateTimeToDateTime(QDateTime::currentDateTime());
  const TDateTime Current = Now();
  const TDateTime After = QDateTimeToDateTime(QDateTime::currentDateTime());
  EXPECT_GE(Current, Before - 0.001 / 86400.0);
  EXPECT_LE(Current, After + 0.001 / 86400.0);
  EXPECT_DOUBLE_EQ(Date(), std::trunc(Now()));
}

TEST(DateTime, UnixTime) {
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1)), 0);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2024, 3, 15, 0, 0, 1)), 1710460801);
  EXPECT_DOUBLE_EQ(UnixToDateTime(1710460801), EncodeDateTime(2024, 3, 15, 0, 0, 1));
  // Local forms go through the machine's time zone.
  const qint64 Secs = 1710513000;
  const TDateTime Local = UnixToDateTime(Secs, false);
  EXPECT_EQ(DateTimeToQDateTime(Local).toSecsSinceEpoch(), Secs);
  EXPECT_EQ(DateTimeToUnix(Local, false), Secs);
}

TEST(DateTime, FixedTexts) {
  const TDateTime T = EncodeDateTime(2024, 3, 5, 7, 8, 9);
  EXPECT_EQ(DateTimeToSQLStr(T), QStringLiteral("2024-03-05 07:08:09"));
  EXPECT_EQ(DateToDottedStr(T), QStringLiteral("05.03.2024"));
  EXPECT_EQ(DateToDottedStr(0), QStringLiteral("30.12.1899"));

  TDateTime R = 0;
  EXPECT_TRUE(TrySQLStrToDateTime(QStringLiteral("2024-03-05 07:08:09"), R));
  EXPECT_DOUBLE_EQ(R, T);
  EXPECT_TRUE(TrySQLStrToDateTime(QStringLiteral("2024-03-05"), R));
  EXPECT_DOUBLE_EQ(R, EncodeDate(2024, 3, 5));
  EXPECT_FALSE(TrySQLStrToDateTime(QStringLiteral("2024-02-30 00:00:00"), R));
  EXPECT_FALSE(TrySQLStrToDateTime(QStringLiteral("05.03.2024"), R));
  EXPECT_FALSE(TrySQLStrToDateTime(QStringLiteral("2024-03-05 25:00:00"), R));

  EXPECT_TRUE(TryDottedStrToDate(QStringLiteral("15.03.2024"), R));
  EXPECT_DOUBLE_EQ(R, EncodeDate(2024, 3, 15));
  EXPECT_FALSE(TryDottedStrToDate(QStringLiteral("15.03.24"), R));
  EXPECT_FALSE(TryDottedStrToDate(QStringLiteral("32.01.2024"), R));
}

TEST(DateTime, LocaleTexts) {
  const TDateTime T = EncodeDateTime(2024, 3, 15, 14, 30, 0);
  EXPECT_EQ(DateTimeToStr(T, GermanFormatSettings), QStringLiteral("15.03.24 14:30:00"));
  // Midnight leaves the time out.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 15), GermanFormatSettings), QStringLiteral("15.03.24"));
  EXPECT_EQ(DateToStr(T, EnglishFormatSettings), QStringLiteral("3/15/24"));

  const struct {
    const char* Text;
    bool German;
    bool Ok;
    TDateTime Expected;
  } Cases[] = {
      {"15.03.2024", true, true, EncodeDate(2024, 3, 15)},
      {"15.03.24", true, true, EncodeDate(2024, 3, 15)},
      {"15.03.2024 14:30:00", true, true, T},
      {"15.03.2024 14:30", true, true, T},
      {"3/15/2024 2:30:00 PM", false, true, T},
      {"3/15/24", false, true, EncodeDate(2024, 3, 15)},
      {"15/03/2024", true, false, 0},
      {"31.02.2024", true, false, 0},
      {"15.03.2024 14", true, false, 0},
      {"xx", true, false, 0},
      {"", true, false, 0},
  };
  for (const auto& C : Cases) {
    TDateTime R = -1;
    const TFormatSettings& FS = C.German ? GermanFormatSettings : EnglishFormatSettings;
    EXPECT_EQ(TryStrToDateTime(QString::fromUtf8(C.Text), R, FS), C.Ok) << C.Text;
    if (C.Ok) {
      EXPECT_NEAR(R, C.Expected, 1e-9) << C.Text;
    }
  }
}

// Day, month and year are read in the order the short date pattern names
// them first; a pattern that lacks one of them reads month, day, year.
TEST(DateTime, DateOrderComesFromTheShortDatePattern) {
  const struct {
    const char* Pattern;
    const char* Text;  // "-" separates
    bool Ok;
    int Y, M, D;
  } Cases[] = {
      {"dd.MM.yyyy", "05-03-2024", true, 2024, 3, 5},
      {"d.M.yy", "5-3-2024", true, 2024, 3, 5},
      {"yyyy-MM-dd", "2024-03-05", true, 2024, 3, 5},
      {"yy-dd-MM", "2024-05-03", true, 2024, 3, 5},
      {"M/d/yy", "3-5-2024", true, 2024, 3, 5},
      {"MMM d, yyyy", "3-5-2024", true, 2024, 3, 5},
      {"dd.dd.MM.yyyy", "05-03-2024", true, 2024, 3, 5},  // a repeated letter counts once
      {"MM-yyyy", "03-05-2024", true, 2024, 3, 5},        // no day: month, day, year
      {"dd-MM", "03-05-2024", true, 2024, 3, 5},          // no year: the same
      {"", "03-05-2024", true, 2024, 3, 5},
      {"dd.MM.yyyy", "2024-03-05", false, 0, 0, 0},        // four digits where the day belongs
      {"yyyy-MM-dd", "05-03-2024", false, 0, 0, 0},
      {"dd-MM-yyyy", "31-02-2024", false, 0, 0, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Pattern << " / " << C.Text);
    TFormatSettings FS = GermanFormatSettings;
    FS.ShortDateFormat = QString::fromLatin1(C.Pattern);
    FS.DateSeparator = QLatin1Char('-');
    TDateTime R = -1;
    ASSERT_EQ(TryStrToDate(QString::fromLatin1(C.Text), R, FS), C.Ok);
    if (C.Ok) {
      EXPECT_EQ(R, EncodeDate(C.Y, C.M, C.D));
    }
    R = -1;
    EXPECT_EQ(TryStrToDateTime(QString::fromLatin1(C.Text) + QStringLiteral(" 10:20"), R, FS), C.Ok);
    if (C.Ok) {
      EXPECT_EQ(R, EncodeDateTime(C.Y, C.M, C.D, 10, 20, 0));
    }
  }
}

TEST(DateTime, TwoDigitYearWindow) {
  // 50 years around the current year: the year 50 years back is still in the
  // window, one more year back moves to the next century.
  const int Current = QDate::currentDate().year();
  const int Back = Current - 50;
  TDateTime R = 0;
  ASSERT_TRUE(TryStrToDate(QStringLiteral("01.01.%1").arg(Back % 100, 2, 10, QLatin1Char('0')), R,
                           GermanFormatSettings));
  int Y = 0, M = 0, D = 0;
  DecodeDate(R, Y, M, D);
  EXPECT_EQ(Y, Back);
  ASSERT_TRUE(TryStrToDate(QStringLiteral("01.01.%1").arg((Back - 1) % 100, 2, 10, QLatin1Char('0')), R,
                           GermanFormatSettings));
  DecodeDate(R, Y, M, D);
  EXPECT_EQ(Y, Back - 1 + 100);
}

}  // namespace
