/*
 * Checks the RC4 cipher, its Base64 string form, the response decryption built on it, the random
 * four-character tokens and the Base64 and hex text helpers. Fixed cipher texts pin the formats;
 * round trips cover texts too long to list. The response test changes static service configuration
 * and resets it halfway, because its second half depends on the defaults.
 */
#include "core/KTV.Classes.h"
#include "storage/KTV.Data.Security.h"
#include "core/KTV.ServiceConfig.h"
#include "TestSupport.h"

#include <QSet>

namespace {

using S = QString;

TEST(Security, RC4KnownAnswer) {
  // 64-bit key 01..08, first 16 key-stream bytes.
  const QByteArray Key = QByteArray::fromHex("0102030405060708");
  // RC4 XORs the key stream onto the data, so encrypting zero bytes yields the key stream itself.
  EXPECT_EQ(TKTVSecurity::RC4(Key, QByteArray(16, '\0')).toHex(' '),
            QByteArray("97 ab 8a 1b f0 af b9 61 32 f2 f6 72 58 da 15 a8"));
  EXPECT_EQ(TKTVSecurity::RC4(QByteArray("Key"), QByteArray("Plaintext")).toHex(),
            QByteArray("bbf316e8d940af0ad3"));
  EXPECT_THROW(TKTVSecurity::RC4(QByteArray(), QByteArray("x")), EConvertError);
}

TEST(Security, EncryptAndDecryptString) {
  const struct {
    const char16_t* Key;
    const char16_t* Plain;
    const char* Cipher;
  } Cases[] = {
      {u"Key", u"Plaintext", "u/MW6NlArwrT"},
      {u"0A1B2C3D", u"Gr\u00fc\u00dfe", "lIIYgXyr2g=="},
  };
  for (const auto& C : Cases) {
    // Both values of the flag must give the same result.
    for (const bool Flag : {true, false}) {
      EXPECT_EQ(TKTVSecurity::EncryptString(S::fromUtf16(C.Key), S::fromUtf16(C.Plain), Flag), S(C.Cipher));
      EXPECT_EQ(TKTVSecurity::DecryptString(S::fromUtf16(C.Key), S(C.Cipher), Flag), S::fromUtf16(C.Plain));
    }
  }
  EXPECT_EQ(TKTVSecurity::EncryptString(S("k"), S("")), S(""));
  EXPECT_EQ(TKTVSecurity::DecryptString(S("k"), S("")), S(""));
  // An empty text needs no key.
  EXPECT_EQ(TKTVSecurity::DecryptString(S(""), S("")), S(""));
  // The key is the text's bytes, not hex-decoded: another key text, another result.
  EXPECT_NE(TKTVSecurity::EncryptString(S("0a1b2c3d"), S::fromUtf16(u"Gr\u00fc\u00dfe")), S("lIIYgXyr2g=="));
  // A long text goes through without line breaks.
  const S Long(200, QLatin1Char('x'));
  // 200 bytes become 268 Base64 characters, well past the 76 at which StrToBase64 starts a new
  // line.
  const S Cipher = TKTVSecurity::EncryptString(S("k"), Long);
  EXPECT_FALSE(Cipher.contains(QLatin1Char('\n')));
  EXPECT_EQ(TKTVSecurity::DecryptString(S("k"), Cipher), Long);
}

TEST(Security, DecryptResponseUsesTheConfiguredKey) {
  // Same key as in the second case above, so its cipher text can be reused here.
  TServiceConfig::Configure({}, {{S("accountkey"), S("0A1B2C3D")}});
  EXPECT_EQ(TKTVHash::DecryptResponse(S("lIIYgXyr2g==")), S::fromUtf16(u"Gr\u00fc\u00dfe"));
  // With the default key back, a fresh encryption must round-trip and the old cipher text must no
  // longer decrypt.
  TServiceConfig::ResetToDefaults();
  const S Key = TServiceConfig::Key(S("accountkey"));
  EXPECT_EQ(TKTVHash::DecryptResponse(TKTVSecurity::EncryptString(Key, S("OK|1|2"))), S("OK|1|2"));
  EXPECT_NE(TKTVHash::DecryptResponse(S("lIIYgXyr2g==")), S::fromUtf16(u"Gr\u00fc\u00dfe"));
  EXPECT_EQ(TKTVHash::DecryptResponse(S("")), S(""));
}

TEST(Security, GenerateHash) {
  const S Table = S::fromLatin1(TKTVHash::TokenTable);
  ASSERT_EQ(Table.size(), 37);
  QSet<QChar> Distinct;
  for (const QChar C : Table) {
    EXPECT_TRUE((C >= QLatin1Char('a') && C <= QLatin1Char('z')) || (C >= QLatin1Char('0') && C <= QLatin1Char('9')));
    Distinct.insert(C);
  }
  // Only 36 different characters pass the range check, so 37 entries must contain a repeat.
  EXPECT_LT(Distinct.size(), 37);  // some characters are listed twice
  QSet<QChar> Drawn;
  QSet<QString> Tokens;
  for (int I = 0; I < 1000; ++I) {
    const S Token = TKTVHash::GenerateHash();
    ASSERT_EQ(Token.size(), 4);
    for (const QChar C : Token) {
      EXPECT_TRUE(Table.contains(C)) << Token.toStdString();
      Drawn.insert(C);
    }
    Tokens.insert(Token);
  }
  // With even draws, 4000 characters practically cannot miss a table entry, and among 37^4 =
  // 1874161 possible draws very few of the 1000 tokens should coincide.
  EXPECT_EQ(Drawn.size(), Distinct.size());
  EXPECT_GT(Tokens.size(), 900);
}

TEST(Security, StrToBase64BreaksLinesAfter76Characters) {
  // 57 bytes are 19 groups of three, giving 19 * 4 = 76 characters: one full line with no break
  // after it. One byte more gives 80 characters, so 4 move to a second line.
  const S Text57(57, QLatin1Char('a'));
  const S Encoded57 = StrToBase64(Text57);
  EXPECT_EQ(Encoded57.size(), 76);
  EXPECT_FALSE(Encoded57.contains(QLatin1Char('\n')));
  const S Text58(58, QLatin1Char('a'));
  const S Encoded58 = StrToBase64(Text58);
  EXPECT_EQ(Encoded58.indexOf(S("\r\n")), 76);
  EXPECT_EQ(Encoded58.count(S("\r\n")), 1);
  EXPECT_EQ(Base64ToStr(Encoded58), Text58);
  const S Long = S::fromUtf16(u"\u00c4rger ") .repeated(40);
  const S EncodedLong = StrToBase64(Long);
  for (const S& Line : EncodedLong.split(S("\r\n"))) EXPECT_LE(Line.size(), 76);
  EXPECT_EQ(EncodedLong.split(S("\r\n")).first().size(), 76);
  EXPECT_EQ(Base64ToStr(EncodedLong), Long);
  EXPECT_EQ(StrToBase64(S::fromUtf16(u"\u00e4")), S("w6Q="));
  EXPECT_EQ(StrToBase64(S("")), S(""));
  EXPECT_EQ(Base64ToStr(S("")), S(""));
  // A bare line feed inside a group of four is skipped too.
  EXPECT_EQ(Base64ToStr(S("YW\nJj")), S("abc"));
}

TEST(Security, HexHelpers) {
  EXPECT_EQ(TKTVSecurity::StrToHex(S("AB")), S(" 41 42"));
  EXPECT_EQ(TKTVSecurity::StrToHex(S("")), S(""));
  // Works on UTF-16 units, with at least two upper-case digits each and a space in front.
  EXPECT_EQ(TKTVSecurity::StrToHex(S::fromUtf16(u"\n\u00ff\u20ac")), S(" 0A FF 20AC"));
  // Output stops at the first null character, even though the string is three long.
  EXPECT_EQ(TKTVSecurity::StrToHex(S::fromUtf16(u"a\0b", 3)), S(" 61"));
  // An odd last digit is dropped: 41 gives A, the single 4 nothing.
  EXPECT_EQ(TKTVSecurity::HexToStr(S("414")), S("A"));
  EXPECT_EQ(TKTVSecurity::HexToStr(S("4142")), S("AB"));
  // Each pair is one character code, not a UTF-8 byte.
  EXPECT_EQ(TKTVSecurity::HexToStr(S("e4")), S::fromUtf16(u"\u00e4"));
  EXPECT_EQ(TKTVSecurity::HexToStr(S("")), S(""));
  EXPECT_THROW(TKTVSecurity::HexToStr(S("4G")), EConvertError);
  // Spaces are refused, so StrToHex output cannot be passed back as it is.
  EXPECT_THROW(TKTVSecurity::HexToStr(S("41 42")), EConvertError);
  // A sign must be refused as well, although many number parsers would accept it.
  EXPECT_THROW(TKTVSecurity::HexToStr(S("+1")), EConvertError);
}

}  // namespace
