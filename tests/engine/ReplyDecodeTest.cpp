// Decoding of data-server reply bodies and the data-server address rule.

#include "engine/KTV.Net.DataServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The same word in two encodings: ü takes the two bytes C3 BC in UTF-8 and the single byte FC in
// Windows-1252. FC can never occur in UTF-8, so the second form forces the fallback. A hex escape
// swallows every hex digit after it; that works here because "n" is none.
const QByteArray MuenchenUtf8("M\xC3\xBCnchen");
const QByteArray MuenchenCp1252("M\xFCnchen");
const QString Muenchen = QStringLiteral(u"München");

// ContentType is the whole header value, not just the charset; Name is printed when a case fails.
struct TDecodeCase {
  const char* Name;
  QByteArray Bytes;
  QString ContentType;
  QString Expected;
};

TEST(ReplyDecode, DecodesByCharsetWithFallback) {
  // A declared Windows-1252, or one of the aliases listed here, is decided by the header alone.
  // Otherwise the bytes are read as UTF-8 if they are valid and as Windows-1252 if not:
  // "M\xFCnchen" declared as utf-8 is invalid there, so FC becomes ü after all. Latin-1 and ASCII
  // count as aliases, which is why byte 80 reads as € under us-ascii.
  const TDecodeCase Cases[] = {
      TDecodeCase{"Utf8NoCharset", MuenchenUtf8, "application/json", Muenchen},
      TDecodeCase{"Utf8NoContentType", MuenchenUtf8, "", Muenchen},
      TDecodeCase{"Cp1252NoCharset", MuenchenCp1252, "application/json", Muenchen},
      TDecodeCase{"Cp1252DeclaredUtf8", MuenchenCp1252, "application/json; charset=utf-8", Muenchen},
      TDecodeCase{"Cp1252Declared", MuenchenCp1252, "application/json; charset=windows-1252", Muenchen},
      TDecodeCase{"Cp1252DeclaredUpperQuoted", MuenchenCp1252, "text/html;Charset=\"Windows-1252\"", Muenchen},
      TDecodeCase{"Cp1252Alias", MuenchenCp1252, "text/plain; charset=cp1252", Muenchen},
      TDecodeCase{"Latin1Alias", MuenchenCp1252, "text/plain; charset=iso-8859-1", Muenchen},
      TDecodeCase{"Latin1Short", MuenchenCp1252, "text/plain; charset=latin1", Muenchen},
      TDecodeCase{"AsciiReadAsCp1252", QByteArray("\x80"), "text/plain; charset=us-ascii", QStringLiteral(u"€")},
      // The charset decides: UTF-8 bytes declared as Windows-1252 stay two characters.
      TDecodeCase{"Utf8DeclaredCp1252", MuenchenUtf8, "application/json; charset=windows-1252",
                  QStringLiteral(u"MÃ¼nchen")},
      TDecodeCase{"EuroByte", QByteArray("\x80"), "application/json", QStringLiteral(u"€")},
      TDecodeCase{"OpenCodeStaysControl", QByteArray("\x81\x9D"), "text/plain; charset=windows-1252",
                  QString(QChar(0x81)) + QChar(0x9D)},
      TDecodeCase{"UnknownCharsetIsUtf8", MuenchenUtf8, "application/json; charset=koi8-r", Muenchen},
      TDecodeCase{"UnknownCharsetFallback", MuenchenCp1252, "application/json; charset=koi8-r", Muenchen},
      TDecodeCase{"OtherParameterIgnored", MuenchenUtf8, "application/json; boundary=x; charset=utf-8",
                  Muenchen},
      TDecodeCase{"Empty", QByteArray(), "application/json", QString()},
      TDecodeCase{"FourByteUtf8", QByteArray("\xF0\x9F\x9A\x97"), "", QString::fromUtf8("\xF0\x9F\x9A\x97")},
  };
  for (const TDecodeCase& C : Cases) EXPECT_EQ(DecodeReplyBody(C.Bytes, C.ContentType), C.Expected) << C.Name;
}

TEST(ReplyDecode, ValidUtf8Table) {
  struct TCase {
    QByteArray Bytes;
    bool Valid;
  };
  // The refused rows sit right at the limits. ED A0 80 would decode to U+D800, the first
  // surrogate; F4 90 80 80 to U+110000, one past the last code point; E0 80 AF to 2F, which fits
  // in one byte. The last row shows that the whole buffer counts, not just its start.
  const TCase Cases[] = {
      {QByteArray("plain"), true},
      {QByteArray("\xE2\x82\xAC"), true},         // €
      {QByteArray("\xF4\x8F\xBF\xBF"), true},     // U+10FFFF
      {QByteArray("\xC3"), false},                // cut off
      {QByteArray("\xE2\x82"), false},            // cut off
      {QByteArray("\xC0\x80"), false},            // overlong NUL
      {QByteArray("\xC1\xBF"), false},            // overlong
      {QByteArray("\xE0\x80\xAF"), false},        // overlong "/"
      {QByteArray("\xED\xA0\x80"), false},        // surrogate
      {QByteArray("\xF4\x90\x80\x80"), false},    // above U+10FFFF
      {QByteArray("\xF5\x80\x80\x80"), false},    // no such lead byte
      {QByteArray("\x80"), false},                // lone continuation
      {QByteArray("M\xFCnchen"), false},          // Windows-1252 text
      {QByteArray("\xC3\xBC\xC3"), false},        // valid start, cut-off end
  };
  for (const TCase& C : Cases) EXPECT_EQ(IsValidUtf8(C.Bytes), C.Valid) << C.Bytes.toHex().constData();
}

TEST(ReplyDecode, Windows1252RoundTripsEveryByte) {
  QByteArray All;
  // Appended in order, so that the position of a character in the decoded text equals its byte
  // value.
  for (int B = 0; B < 256; ++B) All.append(char(B));
  const QString Text = DecodeWindows1252(All);
  // Each byte must give exactly one character; the positions read below depend on it.
  ASSERT_EQ(Text.size(), 256);
  // Windows-1252 departs from Latin-1 only between 80 and 9F, and these are the two ends of that
  // range. From A0 on, byte and code point agree, as FC shows.
  EXPECT_EQ(Text.at(0x80), QChar(0x20AC));
  EXPECT_EQ(Text.at(0x9F), QChar(0x0178));
  EXPECT_EQ(Text.at(0xFC), QChar(0x00FC));
  // Works for all 256 bytes only because codes the page leaves open, such as 81, are decoded to
  // the control character of the same number and not to a replacement character.
  EXPECT_EQ(EncodeWindows1252(Text), All);
  // A character outside the code page cannot be sent.
  EXPECT_EQ(EncodeWindows1252(QStringLiteral(u"a\u0100b")), QByteArray("a?b"));
}

// The result is in lower case, without quotes or surrounding blanks, and empty when there is no
// charset parameter, so callers can compare it directly.
TEST(ReplyDecode, CharsetParameter) {
  EXPECT_EQ(ContentTypeCharset("application/json; charset=UTF-8"), "utf-8");
  EXPECT_EQ(ContentTypeCharset("application/json;charset = \"Windows-1252\" "), "windows-1252");
  EXPECT_EQ(ContentTypeCharset("application/json"), "");
  EXPECT_EQ(ContentTypeCharset("charset=utf-8"), "");  // the media type is no parameter
  EXPECT_EQ(ContentTypeCharset(""), "");
}

TEST(ReplyDecode, DataServerBaseURLTable) {
  struct TCase {
    const char* Text;
    const char* Expected;  // nullptr: refused
  };
  const TCase Cases[] = {
      {"host", "https://host"},
      {"host:8443", "https://host:8443"},
      {"https://host", "https://host"},
      {"https://host:8443/", "https://host:8443"},
      {"  data.example.org  ", "https://data.example.org"},
      {"127.0.0.1:18080", "http://127.0.0.1:18080"},
      {"127.8.9.10", "http://127.8.9.10"},
      {"localhost", "http://localhost"},
      {"LocalHost:5", "http://LocalHost:5"},
      {"[::1]:9", "http://[::1]:9"},
      {"http://127.0.0.1:9", "http://127.0.0.1:9"},
      {"http://localhost:9/", "http://localhost:9"},
      {"https://127.0.0.1:9", "https://127.0.0.1:9"},
      {"http://example.org", nullptr},
      {"http://192.0.2.1", nullptr},
      {"http://128.0.0.1", nullptr},
      {"ftp://x", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"host/path", nullptr},
      {"https://host/path", nullptr},
      {"https://user@host", nullptr},
      {"host:port", nullptr},
      {"https://host/?cmd=x", nullptr},
  };
  for (const TCase& C : Cases) {
    const std::optional<QString> Base = DataServerBaseURL(QString::fromUtf8(C.Text));
    if (C.Expected == nullptr) {
      EXPECT_FALSE(Base.has_value()) << C.Text << " -> " << (Base ? Base->toStdString() : "");
    } else {
      // Fatal, because the next line dereferences the result.
      ASSERT_TRUE(Base.has_value()) << C.Text;
      EXPECT_EQ(*Base, QString::fromUtf8(C.Expected)) << C.Text;
    }
  }
}

}  // namespace
