/*
 * Pins how text and JSON values from incoming items become numbers, dates, marketplace codes and
 * display text. The strict conversions raise EConvertError on malformed text, while the Def
 * variants and the lenient helpers answer with a fixed fallback. The tests rely on the German
 * format settings that the fixture sets up. Two of them switch these settings midway, to separate
 * conversions that follow the user's locale from those that must not. The last test covers the
 * reader that turns a JSON field of whatever type into text or a flag.
 */
#include "engine/KTV.Data.Parser.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

class ParserConvert : public TTempHomeTest {};

TEST_F(ParserConvert, StrNotZero) {
  // The test is a plain text comparison with "0", not a number check: "00", " 0" and even the
  // empty text count as not zero.
  EXPECT_FALSE(StrNotZero(QStringLiteral("0")));
  for (const char* S : {"", "false", "00", "1", " 0", "0 "}) EXPECT_TRUE(StrNotZero(QString::fromLatin1(S))) << S;
}

TEST_F(ParserConvert, StrToFloatSep) {
  // Empty text is a valid 0 even for the strict version, so a missing value does not raise.
  EXPECT_EQ(StrToFloatSep(QString(), QLatin1Char('.')), 0.0);
  EXPECT_EQ(StrToFloatSep(QStringLiteral("48.137154"), QLatin1Char('.')), 48.137154);
  EXPECT_EQ(StrToFloatSep(QStringLiteral("12500,50"), QLatin1Char(',')), 12500.5);
  EXPECT_EQ(StrToFloatSep(QStringLiteral("-11.5"), QLatin1Char('.')), -11.5);
  // The caller's separator is the sole one accepted, and grouping is refused: "1.000,5" with ","
  // fails on its dot instead of reading 1000.5. The same texts give 0.0 through the Def version.
  for (const auto& [S, Sep] : std::vector<std::pair<const char*, char>>{
           {"48,1", '.'}, {"1.000,5", ','}, {"abc", '.'}, {"12500.50", ','}, {"1,000.5", '.'}}) {
    EXPECT_THROW(StrToFloatSep(QString::fromLatin1(S), QLatin1Char(Sep)), EConvertError) << S;
    EXPECT_EQ(StrToFloatSepDef(QString::fromLatin1(S), QLatin1Char(Sep)), 0.0) << S;
  }
  EXPECT_EQ(StrToFloatSepDef(QStringLiteral("48.5"), QLatin1Char('.')), 48.5);
  EXPECT_EQ(StrToFloatSepDef(QString(), QLatin1Char('.')), 0.0);
}

TEST_F(ParserConvert, PlatformToMarketplace) {
  // Anything without a marketplace of its own falls back to 1. That includes 3, 7 and 9, which lie
  // between valid codes, and texts such as "2.0" or " 2" that are no plain whole number.
  for (const char* S : {"3", "x", "", "0", "-2", "18", "1", "7", "9", "100", "2.0", " 2"})
    EXPECT_EQ(PlatformToMarketplace(QString::fromLatin1(S)), 1) << S;
  for (int Code : {2, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17})
    EXPECT_EQ(PlatformToMarketplace(QString::number(Code)), Code) << Code;
}

TEST_F(ParserConvert, ParseItemDate) {
  const TDateTime Expected = EncodeDateTime(2020, 5, 1, 12, 0, 10, 0);
  EXPECT_DOUBLE_EQ(ParseItemDate(QStringLiteral("2020-05-01 12:00:10")), Expected);
  // Slashes and the "T" give the same value as dashes and a blank.
  EXPECT_DOUBLE_EQ(ParseItemDate(QStringLiteral("2020/05/01T12:00:10")), Expected);
  // 0 ms: the value is a whole number of seconds.
  int H = 0, M = 0, S = 0, MS = -1;
  // MS starts at -1, so the check for 0 also proves that DecodeTime wrote it.
  DecodeTime(ParseItemDate(QStringLiteral("2020-05-01 12:00:10")), H, M, S, MS);
  EXPECT_EQ(MS, 0);
  // Field widths are fixed and ranges are checked: "2020-5-1" and a one-digit second fail, as do
  // month 13, February 30 and hour 25. A date without a time is refused too.
  for (const char* T : {"2020-13-01 12:00:00", "2020-5-1 12:00:10", "", "2020-02-30 00:00:00",
                        "2020-05-01 25:00:00", "2020-05-01", "abcd-05-01 12:00:10", "2020-05-01 12:00:1"})
    EXPECT_THROW(ParseItemDate(QString::fromLatin1(T)), EConvertError) << T;
}

TEST_F(ParserConvert, FormatKilometer) {
  // The fixture pins the default settings to German.
  EXPECT_EQ(FormatKilometer(QStringLiteral("123456")), QStringLiteral("123.456"));
  EXPECT_EQ(FormatKilometer(QStringLiteral("1234567")), QStringLiteral("1.234.567"));
  EXPECT_EQ(FormatKilometer(QStringLiteral("999")), QStringLiteral("999"));
  EXPECT_EQ(FormatKilometer(QStringLiteral("0")), QStringLiteral("0"));
  // The fraction is dropped from the output: 1000,4 is shown as 1.000.
  EXPECT_EQ(FormatKilometer(QStringLiteral("1000,4")), QStringLiteral("1.000"));
  // An empty mileage stays empty and does not become "0".
  EXPECT_EQ(FormatKilometer(QString()), QString());
  EXPECT_THROW(FormatKilometer(QStringLiteral("abc")), EConvertError);
  EXPECT_THROW(FormatKilometer(QStringLiteral("1000.5")), EConvertError);  // "." is no German decimal
  // Under English settings the separator follows.
  SetDefaultFormatSettings(EnglishFormatSettings);
  EXPECT_EQ(FormatKilometer(QStringLiteral("123456")), QStringLiteral("123,456"));
}

TEST_F(ParserConvert, PowerToPS) {
  // One kW is about 1.35962 PS, rounded to a whole number: 110 gives 149.56, so 150, and 75 gives
  // 101.97, so 102. Text that is no whole number, "110.5" included, yields "0".
  EXPECT_EQ(PowerToPS(QStringLiteral("110")), QStringLiteral("150"));
  EXPECT_EQ(PowerToPS(QStringLiteral("75")), QStringLiteral("102"));
  EXPECT_EQ(PowerToPS(QString()), QStringLiteral("0"));
  EXPECT_EQ(PowerToPS(QStringLiteral("abc")), QStringLiteral("0"));
  EXPECT_EQ(PowerToPS(QStringLiteral("110.5")), QStringLiteral("0"));
}

TEST_F(ParserConvert, CleanTelephone) {
  // Only the first "+49" is cut, wherever it stands, and the blank after it stays.
  EXPECT_EQ(CleanTelephone(QStringLiteral("+49 123 4567")), QStringLiteral(" 123 4567"));
  EXPECT_EQ(CleanTelephone(QStringLiteral("+49+49 1")), QStringLiteral("+49 1"));
  EXPECT_EQ(CleanTelephone(QStringLiteral("0171 +49")), QStringLiteral("0171 "));
  EXPECT_EQ(CleanTelephone(QStringLiteral("+49")), QString());
  EXPECT_EQ(CleanTelephone(QStringLiteral("0049 1")), QStringLiteral("0049 1"));
}

TEST_F(ParserConvert, WholeNumbers) {
  // The default -1 marks a refusal: no blanks, separators, hex or exponent forms, and nothing
  // beyond the 32-bit limits. The lowest int is written as -2147483647 - 1 because 2147483648 does
  // not fit an int literal.
  const struct {
    const char* Text;
    int Expected;
  } Cases[] = {{"5000", 5000}, {"+5", 5}, {"-17", -17}, {"0", 0}, {"2147483647", 2147483647},
               {"-2147483648", -2147483647 - 1}, {"5000.50", -1}, {"5.000", -1}, {" 5", -1}, {"5 ", -1},
               {"", -1}, {"2147483648", -1}, {"-2147483649", -1}, {"+", -1}, {"-", -1}, {"0x10", -1},
               {"$10", -1}, {"1e3", -1}, {"٣", -1}};
  // fromUtf8 is needed for the Arabic digit, which must be refused although Unicode classes it as
  // a digit.
  for (const auto& C : Cases) EXPECT_EQ(StrToWholeDef(QString::fromUtf8(C.Text), -1), C.Expected) << C.Text;
  EXPECT_EQ(StrToWhole64Def(QStringLiteral("3000000000"), -1), 3000000000LL);
  // One above the 64-bit maximum gives the default; the minimum itself is still valid.
  EXPECT_EQ(StrToWhole64Def(QStringLiteral("9223372036854775808"), -1), -1);
  EXPECT_EQ(StrToWhole64Def(QStringLiteral("-9223372036854775808"), -1), std::numeric_limits<qint64>::min());
}

TEST_F(ParserConvert, ItemReader) {
  const nlohmann::json Item = nlohmann::json::parse(R"({
    "id": 3000000000, "big": 18446744073709551615, "neg": -42, "price": 12500.0, "lat": 48.137154,
    "flag": true, "off": false, "none": null, "text": "Golf GTI", "obj": {"a": 1}, "arr": [1, 2],
    "ctype": 2, "ctypetext": "2", "ctypetrue": "true", "ctypezero": 0, "ctypebool": true, "small": 0.0001
  })");
  const TItemReader R(Item);
  EXPECT_EQ(R.Text("id"), QStringLiteral("3000000000"));
  // This is the largest unsigned 64-bit value, so it must not pass through a signed integer or a
  // double.
  EXPECT_EQ(R.Text("big"), QStringLiteral("18446744073709551615"));
  EXPECT_EQ(R.Text("neg"), QStringLiteral("-42"));
  // The JSON number is 12500.0, but a whole float is written without its fraction.
  EXPECT_EQ(R.Text("price"), QStringLiteral("12500"));
  EXPECT_EQ(R.Text("lat"), QStringLiteral("48.137154"));
  EXPECT_EQ(R.Text("small"), QStringLiteral("0.0001"));
  EXPECT_EQ(R.Text("flag"), QStringLiteral("true"));
  EXPECT_EQ(R.Text("off"), QStringLiteral("false"));
  EXPECT_EQ(R.Text("none"), QString());
  EXPECT_EQ(R.Text("missing"), QString());
  EXPECT_EQ(R.Text("text"), QStringLiteral("Golf GTI"));
  // Objects and arrays have no text form and raise, unlike null or a missing key, which read as
  // empty.
  EXPECT_THROW(R.Text("obj"), EItemValueError);
  EXPECT_THROW(R.Text("arr"), EItemValueError);
  // The float text does not depend on the user's settings.
  SetDefaultFormatSettings(GermanFormatSettings);
  EXPECT_EQ(R.Text("lat"), QStringLiteral("48.137154"));

  // A number counts when it is not 0, but a text counts here as "true" and not as "2". Unlike
  // Text, an object gives false instead of raising.
  EXPECT_TRUE(R.CTypeBool("ctype"));
  EXPECT_FALSE(R.CTypeBool("ctypetext"));
  EXPECT_TRUE(R.CTypeBool("ctypetrue"));
  EXPECT_FALSE(R.CTypeBool("ctypezero"));
  EXPECT_TRUE(R.CTypeBool("ctypebool"));
  EXPECT_FALSE(R.CTypeBool("missing"));
  EXPECT_FALSE(R.CTypeBool("obj"));
}

}  // namespace
