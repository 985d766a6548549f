/*
 * Checks the text helpers of KTV::Text against fixed inputs and results: validation, URL and HTML
 * coding, pattern search, splitting, hashes, and number and date conversion. Many tests walk a
 * table and print the input of a failing row, so a new rule usually needs just one more row. Tests
 * that change the service configuration or the default format settings put them back before they
 * end, because that state is shared by the whole process.
 */
#include "core/KTV.RegExpr.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QSet>

namespace {

using S = QString;

// UTF-16 literals let a row hold any character by its escape. S::fromUtf16 reads up to the
// terminating zero, so an input cannot contain a zero character.
struct TBoolCase {
  const char16_t* Input;
  bool Expected;
};

struct TTextCase {
  const char16_t* Input;
  const char16_t* Expected;
};

// The domain needs at least two labels, so "a@b" fails, and a label may not start or end with a
// hyphen, though "b--c" passes. A quoted local part may hold a blank or an escaped quote but no
// carriage return. U+00E4 is accepted before the "@" and refused in the domain.
TEST(MiscText, ValidEmail) {
  const TBoolCase Cases[] = {
      {u"a@b.de", true},        {u"a@b", false},         {u"a@1b.de", false},     {u"a@b.de.", false},
      {u"a..b@c.de", false},    {u"\"a b\"@c.de", true}, {u"", false},            {u"a-b@c-d.de", true},
      {u"a@b-.de", false},      {u"\u00e4@b.de", true},  {u"\u20ac@b.de", false}, {u"a.b@c.d.de", true},
      {u"a@b..de", false},      {u"@b.de", false},       {u"a@b.d-e", true},      {u"a@b.de-", false},
      {u"\"a\\\"b\"@c.de", true}, {u"\"a\rb\"@c.de", false}, {u"a@b.de@c.de", false}, {u"a b@c.de", false},
      {u"a(b)@c.de", false},    {u"a@b.d\u00e4", false}, {u"a@b--c.de", true},    {u"\"a\".\"b\"@c.de", true},
  };
  for (const TBoolCase& C : Cases)
    EXPECT_EQ(KTV::Text::ValidEmail(S::fromUtf16(C.Input)), C.Expected) << S::fromUtf16(C.Input).toStdString();
}

// A leading "Tel.:" in any case and "+49" are skipped, and blanks or hyphens may separate the
// digits. A leading 0 or brackets make the number fail, and "+49 15" has too few digits.
TEST(MiscText, IsMobileNumber) {
  const TBoolCase Cases[] = {
      {u"+491511234567", true},   {u"01511234567", false},    {u"Tel.: +49 1511234567", true},
      {u"tel.:+49-160-12", true}, {u"TEL.:+49 164 1", true},   {u"+49301234567", false},
      {u"", false},               {u"+49 15", false},          {u"1631234", true},
      {u"+49 (151) 1", false},
  };
  for (const TBoolCase& C : Cases)
    EXPECT_EQ(KTV::Text::IsMobileNumber(S::fromUtf16(C.Input)), C.Expected) << S::fromUtf16(C.Input).toStdString();
}

// The first flag wins: with it a blank becomes "+" whatever the second one says. The second alone
// gives "_", neither gives "%20".
TEST(MiscText, URLEncodeFlagsChooseTheBlank) {
  const S Text = S::fromUtf16(u"a b/\u00e4");
  EXPECT_EQ(KTV::Text::URLEncode(Text, true, false), S("a+b%2F%E4"));
  EXPECT_EQ(KTV::Text::URLEncode(Text, true, true), S("a+b%2F%E4"));
  EXPECT_EQ(KTV::Text::URLEncode(Text, false, true), S("a_b%2F%E4"));
  EXPECT_EQ(KTV::Text::URLEncode(Text, false, false), S("a%20b%2F%E4"));
}

// Works on UTF-16 units, not UTF-8 bytes: U+20AC becomes "%20AC", and U+1F600 becomes its two
// surrogates, "%D83D%DE00". "_" is encoded too, so it cannot be confused with a "_" that stands
// for a blank.
TEST(MiscText, URLEncodeCharacters) {
  // "&" and "+" are encoded: a make or model typed by the dealer must not add
  // query parameters.
  const TTextCase Cases[] = {
      {u"\u20ac", u"%20AC"}, {u"&", u"%26"},  {u"+", u"%2B"},   {u"=", u"%3D"},  {u"#", u"%23"},
      {u"?", u"%3F"},        {u"%", u"%25"},  {u"-", u"-"},     {u".", u"."},    {u"_", u"%5F"},
      {u"\n", u"%0A"},       {u"Az09", u"Az09"}, {u"BMW&x=1", u"BMW%26x%3D1"}, {u"", u""},
      {u"\U0001F600", u"%D83D%DE00"},
  };
  for (const TTextCase& C : Cases)
    EXPECT_EQ(KTV::Text::URLEncode(S::fromUtf16(C.Input), false, false), S::fromUtf16(C.Expected))
        << S::fromUtf16(C.Input).toStdString();
}

// Unlike URLEncode this uses UTF-8, so U+00DF becomes "%C3%9F", and it keeps the characters that
// structure an address, such as ":", "/", "?", "&", "=" and "#".
TEST(MiscText, EncodeFullURL) {
  const TTextCase Cases[] = {
      {u"https://h.example/maps/place/Musterstra\u00dfe 5, Berlin",
       u"https://h.example/maps/place/Musterstra%C3%9Fe%205,%20Berlin"},
      {u"https://h.example/a b/c?q=K\u00f6ln Mitte&x=[1]", u"https://h.example/a%20b/c?q=K%C3%B6ln%20Mitte&x=%5B1%5D"},
      {u"https://h.example", u"https://h.example"},
      {u"https://h.example/a*b#c%<>", u"https://h.example/a%2Ab%23c%25%3C%3E"},
      {u"http://127.0.0.1:8080/x?a=b=c?d", u"http://127.0.0.1:8080/x?a=b=c?d"},
  };
  for (const TTextCase& C : Cases)
    EXPECT_EQ(KTV::Text::EncodeFullURL(S::fromUtf16(C.Input)), S::fromUtf16(C.Expected)) << S::fromUtf16(C.Input).toStdString();
}

TEST(MiscText, ExtractRegEx) {
  EXPECT_EQ(KTV::Text::ExtractRegEx(S("id=(\\d+)"), S("ID=42")), S("42"));
  EXPECT_EQ(KTV::Text::ExtractRegEx(S("id=\\d+"), S("ID=42")), S(""));
  EXPECT_EQ(KTV::Text::ExtractRegEx(S("id=(\\d+)"), S("nothing")), S(""));
  // The match comes from the second group. The first took no part, so the result is empty, just as
  // when nothing matches.
  EXPECT_EQ(KTV::Text::ExtractRegEx(S("(a)|(b)"), S("b")), S(""));
  EXPECT_EQ(KTV::Text::ExtractRegEx(S("x(\\d)"), S("x1 x2")), S("1"));
  EXPECT_THROW(KTV::Text::ExtractRegEx(S("("), S("abc")), ERegExpr);
}

TEST(MiscText, IsLike) {
  // An empty pattern is a special case: as a regular expression it would match every text.
  EXPECT_FALSE(KTV::Text::IsLike(S(""), S("abc")));
  EXPECT_TRUE(KTV::Text::IsLike(S("GOLF"), S("vw golf gti")));
  // "%" stands for a run of characters, here "bbb".
  EXPECT_TRUE(KTV::Text::IsLike(S("a%c"), S("xxabbbcxx")));
  // A hyphen in the pattern matches a blank, nothing at all or a hyphen, as these three lines
  // show.
  EXPECT_TRUE(KTV::Text::IsLike(S("c-klasse"), S("Mercedes C Klasse")));
  EXPECT_TRUE(KTV::Text::IsLike(S("c-klasse"), S("Mercedes CKlasse")));
  EXPECT_TRUE(KTV::Text::IsLike(S("c-klasse"), S("Mercedes C-Klasse")));
  EXPECT_FALSE(KTV::Text::IsLike(S("golf"), S("polo")));
  // The text is taken as a pattern: "." matches any character.
  EXPECT_TRUE(KTV::Text::IsLike(S("a.c"), S("abc")));
  EXPECT_THROW(KTV::Text::IsLike(S("("), S("abc")), ERegExpr);
}

// Decoding is a single pass: "&amp;amp;" gives "&amp;", not "&". Names are case-sensitive, and a
// number may lack its semicolon. What cannot be decoded stays as it was, including a lone
// surrogate (55357 is 0xD83D) and a number that is too large.
TEST(MiscText, HtmlDecode) {
  const TTextCase Cases[] = {
      {u"&amp;&lt;&gt;&nbsp;&quot;&#228;", u"&<> \"\u00e4"},
      {u"a & b", u"a & b"},
      {u"&unknown;", u"&unknown;"},
      {u"&#xx;", u"&#xx;"},
      {u"end&", u"end&"},
      {u"&#128512;", u"\U0001F600"},
      {u"&#65", u"A"},
      {u"&AMP;", u"&AMP;"},
      {u"&amp;amp;", u"&amp;"},
      {u"&#;", u"&#;"},
      {u"&#55357;", u"&#55357;"},
      {u"&#99999999999;", u"&#99999999999;"},
      {u"x&#66;y&#67;", u"xByC"},
      {u"", u""},
  };
  for (const TTextCase& C : Cases)
    EXPECT_EQ(KTV::Text::HtmlDecode(S::fromUtf16(C.Input)), S::fromUtf16(C.Expected))
        << S::fromUtf16(C.Input).toStdString();
  // One code point above U+FFFF takes two UTF-16 units, hence size 2.
  EXPECT_EQ(KTV::Text::HtmlDecode(S("&#128512;")).size(), 2);
}

// Limit 0 means no limit; a positive limit caps the number of parts and leaves the rest unsplit in
// the last one; a negative limit gives an empty list. Just one empty part at the end is dropped:
// "a,b,," gives "a", "b" and "". An empty separator returns the text whole, and "." is taken
// literally.
TEST(MiscText, Explode) {
  struct TCase {
    const char* Sep;
    const char* Text;
    int Limit;
    QStringList Expected;
  };
  const TCase Cases[] = {
      {",", "a,b,c", 2, {"a", "b,c"}},
      {",", "a,b,c", 0, {"a", "b", "c"}},
      {",", "a,b,", 0, {"a", "b"}},
      {",", ",a", 0, {"", "a"}},
      {",", "a,,b", 0, {"a", "", "b"}},
      {",", "a,b,,", 0, {"a", "b", ""}},
      {",", "a,b,c", -1, {}},
      {",", "", 0, {}},
      {"", "a,b", 0, {"a,b"}},
      {",", "a,b,c", 1, {"a,b,c"}},
      {",", "a,b,c", 5, {"a", "b", "c"}},
      {"::", "a::b::c", 0, {"a", "b", "c"}},
      {".", "1.2.3.4", 0, {"1", "2", "3", "4"}},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(KTV::Text::Explode(S(C.Sep), S(C.Text), C.Limit), C.Expected)
        << C.Sep << " | " << C.Text << " | " << C.Limit;
}

TEST(MiscText, GetMD5) {
  EXPECT_EQ(KTV::Text::GetMD5(S("")), S("D41D8CD98F00B204E9800998ECF8427E"));
  EXPECT_EQ(KTV::Text::GetMD5(S("abc")), S("900150983CD24FB0D6963F7D28E17F72"));
  // One byte per UTF-16 unit: non-ASCII becomes "?".
  EXPECT_EQ(KTV::Text::GetMD5(S::fromUtf16(u"\u00e4")), S("D1457B72C3FB323A2671125AEF3EAB5D"));
  // Same digest as above: both characters are hashed as "?", so texts that differ only in such
  // characters share one digest.
  EXPECT_EQ(KTV::Text::GetMD5(S::fromUtf16(u"\u20ac")), S("D1457B72C3FB323A2671125AEF3EAB5D"));
}

TEST(MiscText, GenerateAuthCodeUsesTheConfiguredKey) {
  TServiceConfig::Configure({}, {{S("pushauthsecret"), S("1234")}});
  EXPECT_EQ(KTV::Text::GenerateAuthCode(S("max")), S("57706FA603B31CFF14A3009C2FFCF5EF"));
  // Must come before the checks below, which need the default key, and keeps "1234" from reaching
  // later tests.
  TServiceConfig::ResetToDefaults();
  // Spells out the rule: the digest of the key followed directly by the name.
  EXPECT_EQ(KTV::Text::GenerateAuthCode(S("max")),
            KTV::Text::GetMD5(TServiceConfig::Key(S("pushauthsecret")) + S("max")));
  EXPECT_NE(KTV::Text::GenerateAuthCode(S("max")), S("57706FA603B31CFF14A3009C2FFCF5EF"));
}

TEST(MiscText, GenerateUniqueCode) {
  const QRegularExpression Form(S("^[0-9A-F]{8}$"));
  QSet<QString> Seen;
  for (int I = 0; I < 100; ++I) {
    const QString Code = KTV::Text::GenerateUniqueCode();
    EXPECT_TRUE(Form.match(Code).hasMatch()) << Code.toStdString();
    Seen.insert(Code);
  }
  // 32 random bits: 100 draws are not all the same.
  EXPECT_GT(Seen.size(), 90);
}

// The rows fit a factor of about 1.36 with a whole-number result: 75 gives 102, and 1 gives 1. The
// text overload returns "0" for anything but a whole number, so "75,5" is not cut to 75.
TEST(MiscText, GetPSFromKW) {
  const struct {
    int KW;
    const char* PS;
  } Cases[] = {{75, "102"}, {100, "136"}, {0, "0"}, {1, "1"}, {-75, "-102"}, {250, "340"}};
  for (const auto& C : Cases) EXPECT_EQ(KTV::Text::GetPSFromKW(C.KW), S(C.PS)) << C.KW;
  EXPECT_EQ(KTV::Text::GetPSFromKW(S("75")), S("102"));
  EXPECT_EQ(KTV::Text::GetPSFromKW(S("x")), S("0"));
  EXPECT_EQ(KTV::Text::GetPSFromKW(S("")), S("0"));
  EXPECT_EQ(KTV::Text::GetPSFromKW(S("75,5")), S("0"));
}

// Dots between digits are dropped and reading stops after the first number, so "1.2.3" gives 123
// but "a1b2" gives 1. The "T" in "80 Tkm" does not multiply. A value beyond the int range gives 0.
TEST(MiscText, GetKMAsInteger) {
  const struct {
    const char* Text;
    int KM;
  } Cases[] = {{"125.000 km", 125000}, {"ca. 80 Tkm", 80},  {"km", 0},     {"99999999999", 0},
               {"", 0},                {"2147483647", 2147483647}, {"1.2.3", 123}, {"a1b2", 1}};
  for (const auto& C : Cases) EXPECT_EQ(KTV::Text::GetKMAsInteger(S(C.Text)), C.KM) << C.Text;
}

// A prefix is cut only if letters stand before the hyphen; "123-45" and "-12345" stay as they are.
TEST(MiscText, FormatPLZ) {
  const TTextCase Cases[] = {{u"D-12345", u"12345"}, {u"DE-12345", u"12345"}, {u"12345", u"12345"},
                             {u"123-45", u"123-45"}, {u"", u""},               {u"A-1010", u"1010"},
                             {u"-12345", u"-12345"}};
  for (const TTextCase& C : Cases)
    EXPECT_EQ(KTV::Text::FormatPLZ(S::fromUtf16(C.Input)), S::fromUtf16(C.Expected))
        << S::fromUtf16(C.Input).toStdString();
}

// Only the part before the decimal comma is grouped, and the decimals are not padded. The sign
// does not count as a digit, so "-123" gets no separator. Text that is no number comes back
// unchanged, even when it is long enough to be grouped.
TEST(MiscText, ThouSepText) {
  const TTextCase Cases[] = {
      {u"1234567", u"1.234.567"}, {u"1234,56", u"1.234,56"}, {u"1234,5", u"1.234,5"},
      {u"1.234", u"1.234"},       {u"123", u"123"},           {u"-100000", u"-100.000"},
      {u"beliebig", u"beliebig"}, {u"Beliebig", u"Beliebig"}, {u"0", u"0"},
      {u"-", u"-"},               {u"", u""},                 {u"1000", u"1.000"},
      {u"100", u"100"},           {u"-123", u"-123"},         {u"12345678,9", u"12.345.678,9"},
      {u"1,5", u"1,5"},           {u"-1234,56", u"-1.234,56"}, {u"VB", u"VB"},
  };
  for (const TTextCase& C : Cases)
    EXPECT_EQ(KTV::Text::ThouSep(S::fromUtf16(C.Input), QLatin1Char('.')), S::fromUtf16(C.Expected))
        << S::fromUtf16(C.Input).toStdString();
}

TEST(MiscText, ThouSepNumberIgnoresTheUserLocale) {
  const TFormatSettings Settings[] = {GermanFormatSettings, EnglishFormatSettings, TFormatSettings::Create(S("C"))};
  for (const TFormatSettings& FS : Settings) {
    SetDefaultFormatSettings(FS);
    // The null QChar selects "." as separator, and the decimal comma stays under English and "C"
    // settings too.
    EXPECT_EQ(KTV::Text::ThouSep(12499.5, QChar()), S("12.499,5")) << FS.LocaleName.toStdString();
    EXPECT_EQ(KTV::Text::ThouSep(1234.56, QChar()), S("1.234,56")) << FS.LocaleName.toStdString();
    EXPECT_EQ(KTV::Text::ThouSep(-100000.0, QChar()), S("-100.000")) << FS.LocaleName.toStdString();
    EXPECT_EQ(KTV::Text::ThouSep(0.0, QChar()), S("0"));
  }
  // A failed EXPECT does not leave the test, so this line is still reached and later tests get the
  // default settings.
  ResetDefaultFormatSettings();
}

TEST(MiscText, UnixTimeToDateTime) {
  EXPECT_DOUBLE_EQ(KTV::Text::UnixTimeToDateTime(0), EncodeDate(1970, 1, 1));
  // The result counts days: 86400 + 43200 seconds are 1.5 days, which is noon on 2 January.
  EXPECT_DOUBLE_EQ(KTV::Text::UnixTimeToDateTime(86400 + 43200), EncodeDate(1970, 1, 2) + 0.5);
  // The largest unsigned 32-bit value; read as signed it would fall before 1970. The tolerance of
  // 1e-6 days is about 0.09 seconds.
  EXPECT_NEAR(KTV::Text::UnixTimeToDateTime(4294967295u), EncodeDateTime(2106, 2, 7, 6, 28, 15), 1e-6);
}

TEST(MiscText, WriteStringToStream) {
  TMemoryStream Stream;
  Stream.Write(QByteArray("0123456789"));
  Stream.SetPosition(2);
  // The length is given because the bytes contain a zero. Four bytes written at position 2
  // overwrite "2345" and leave the position at 6; the tail "6789" is not cut off.
  KTV::Text::WriteStringToStream(Stream, QByteArray("ab\0c", 4));
  EXPECT_EQ(Stream.Bytes(), QByteArray("01ab\0c6789", 10));
  EXPECT_EQ(Stream.Position(), 6);
  KTV::Text::WriteStringToStream(Stream, QByteArray());
  EXPECT_EQ(Stream.Size(), 10);
}

}  // namespace
