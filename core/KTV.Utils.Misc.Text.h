#pragma once

// Texts, numbers and codes: address checks, URL encoding, patterns, HTML
// entities, splitting, MD5 and the companion-app codes, and the number texts
// shown to the dealer. No state; every function may be called from any thread.

#include "core/KTV.Classes.h"
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>


namespace KTV::Text {

// ---- addresses -------------------------------------------------------

// Address check by a small state machine: dot-separated atoms or quoted
// strings before "@", at least two labels after it that begin with a
// letter, hold letters, digits and inner hyphens and are joined by single
// dots. Characters are classified by their UTF-16 code; codes above 255
// belong to no class.
bool ValidEmail(const QString& email);

// True when the number, without "+49", "-", "Tel.:" (any case) and blanks,
// begins with a German mobile prefix. The national form "0151..." is not
// recognised.
bool IsMobileNumber(const QString& s);

// ---- URLs and patterns -------------------------------------------------

// Percent-encodes a query value: a blank becomes "+" (InQueryString), "_"
// (Model) or "%20"; "-", ".", digits and ASCII letters stay; everything
// else (including "&" and "+") becomes "%" and its UTF-16 code in
// upper-case hex, at least two digits ("%E4", "%20AC").
QString URLEncode(const QString& S, bool InQueryString, bool Model);

// Percent-encodes a whole URL: protocol and host stay, path, document and
// query have every byte of their UTF-8 form outside 33..126 and the
// characters * # % < > [ ] encoded as upper-case "%XX".
QString EncodeFullURL(const QString& URL);

// Capture group 1 of the first case-insensitive match of ARegEx in AData;
// "" when there is no match or no group. Throws ERegExpr for a pattern
// that does not compile.
QString ExtractRegEx(const QString& ARegEx, const QString& AData);

// True when SubStr, lower-cased, with "%" as "(.*?)" and "-" as "[-\s]?",
// matches anywhere in Str (case-insensitive). The text is not escaped.
bool IsLike(const QString& SubStr, const QString& Str);

// Decodes &amp; &lt; &gt; &nbsp; &quot; and decimal &#NNN; (the last may
// end at the end of the text). Anything else after "&" is kept as it is.
QString HtmlDecode(const QString& AStr);

// Splits S at Separator. Limit > 0: at most Limit parts, the last one takes
// the rest; 0: no limit; < 0 or an empty S: no parts. One separator at the
// very end gives no empty last part. An empty Separator gives [S].
QStringList Explode(const QString& Separator, const QString& S, int Limit = 0);

// Writes the bytes of S at the stream's position (no length, no terminator).
void WriteStringToStream(TMemoryStream& AStream, const QByteArray& S);

// ---- codes -------------------------------------------------------------

// MD5 of the text, one byte per UTF-16 unit ("?" for codes >= 128), as 32
// upper-case hex digits.
QString GetMD5(const QString& AStr);
// A fresh code of 8 upper-case hex digits: 32 bits of the system's
// secure random generator.
QString GenerateUniqueCode();
// MD5 of the push key ([keys] pushauthsecret) followed by the user name.
QString GenerateAuthCode(const QString& AUserName);

// ---- number texts ------------------------------------------------------

// kW to horsepower: round(kW * 1.35962), half to even.
QString GetPSFromKW(int AValue);
QString GetPSFromKW(const QString& AValue);
// First run of digits after removing every "."; 0 when none or too large.
int GetKMAsInteger(const QString& AKM);
// Removes a leading one- or two-character country prefix with a dash.
QString FormatPLZ(const QString& APLZ);
// Inserts "." between groups of three digits of the integer part; the sign
// and the decimals after "," stay as they are. "beliebig" (any case), "0",
// "-", "" and texts whose integer part is not made of digits come back
// unchanged. cTemp is not used.
QString ThouSep(const QString& sTemp, QChar cTemp = QLatin1Char('.'));
// The number in German format (decimal comma), then grouped as above.
QString ThouSep(double sTemp, QChar cTemp = QLatin1Char('.'));

// 1970-01-01 plus UnixTime seconds, no time-zone conversion.
double UnixTimeToDateTime(uint32_t UnixTime);

}  // namespace KTV::Text
