/*
 * Checks, encodes, splits and reformats texts and derives codes and numbers from them, keeping
 * nothing between calls. The scanners walk the UTF-16 units of their input, whereas EncodeFullURL
 * works on UTF-8 bytes, so the two URL encoders give different results for a letter such as "ä".
 * Input that cannot be used is mostly answered with a plain value: false, 0, an empty list or the
 * unchanged text. The overloads for PS values and thousands separators convert their argument and
 * hand it to the main version.
 */
#include "core/KTV.Utils.Misc.Text.h"

#include "core/KTV.Classes.h"
#include "core/KTV.RegExpr.h"
#include "core/KTV.ServiceConfig.h"
#include "core/KTV.SysUtils.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRandomGenerator>

namespace KTV::Text {

// ===========================================================================
// Addresses

namespace {

// Blanks and control codes lie below 33 and are refused together with 127. Latin-1 letters such as
// "ü" (252) pass, and the listed characters are left out because they structure an address.
bool IsAtomChar(char16_t C) {
  if (C < 33 || C > 255 || C == 127) return false;
  switch (C) {
    case u'(': case u')': case u'<': case u'>': case u'@': case u',': case u';':
    case u':': case u'\\': case u'/': case u'"': case u'.': case u'[': case u']':
      return false;
    default:
      return true;
  }
}

// Quote (34) and backslash (92) are left out because ValidEmail gives them their own transitions
// and tests them before it asks here. A carriage return (13) ends the check with false.
bool IsQuotedTextChar(char16_t C) {
  return C <= 255 && C != 34 && C != 13 && C != 92;
}

bool IsLetter(char16_t C) {
  return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z');
}

bool IsLetterOrDigit(char16_t C) {
  return IsLetter(C) || (C >= u'0' && C <= u'9');
}

const char* const MobilePrefixes[] = {"151", "1511", "160", "170", "171", "175", "152", "1520",
                                      "162", "172", "173", "174", "157", "163", "177", "178",
                                      "159", "176", "179", "161", "163", "164"};

}  // namespace

// One pass with one state, leaving at the first character the state does not allow. "a.b@x-1.de"
// runs Atom, LocalDot, Atom, DomainStart, Domain, Hyphen, Domain, DomainStart, Domain and ends
// with two labels, so it is accepted.
bool ValidEmail(const QString& email) {
  enum TState { Begin, Atom, Quoted, Escaped, QuoteEnd, LocalDot, DomainStart, Domain, Hyphen };
  TState State = Begin;
  int DomainCount = 1;
  for (const QChar Ch : email) {
    const char16_t C = Ch.unicode();
    switch (State) {
      case Begin:
        if (IsAtomChar(C)) State = Atom;
        else if (C == u'"') State = Quoted;
        else return false;
        break;
      case Atom:
        if (C == u'@') State = DomainStart;
        else if (C == u'.') State = LocalDot;
        else if (IsAtomChar(C)) State = Atom;
        else return false;
        break;
      case Quoted:
        if (C == u'\\') State = Escaped;
        else if (C == u'"') State = QuoteEnd;
        else if (IsQuotedTextChar(C)) State = Quoted;
        else return false;
        break;
      case Escaped:
        // Whatever follows a backslash is taken unseen, so an escaped quote does not close the
        // string.
        State = Quoted;
        break;
      case QuoteEnd:
        if (C == u'@') State = DomainStart;
        else if (C == u'.') State = LocalDot;
        else return false;
        break;
      case LocalDot:
        if (IsAtomChar(C)) State = Atom;
        else if (C == u'"') State = Quoted;
        else return false;
        break;
      case DomainStart:
        if (IsLetter(C)) State = Domain;
        else return false;
        break;
      case Domain:
        if (C == u'.') {
          State = DomainStart;
          ++DomainCount;
        } else if (C == u'-') {
          State = Hyphen;
        } else if (IsLetterOrDigit(C)) {
          State = Domain;
        } else {
          return false;
        }
        break;
      case Hyphen:
        if (IsLetterOrDigit(C)) State = Domain;
        else if (C == u'-') State = Hyphen;
        else return false;
        break;
    }
  }
  return State == Domain && DomainCount >= 2;
}

bool IsMobileNumber(const QString& s) {
  QString T = s;
  T.remove(QStringLiteral("+49"));
  T.remove(QLatin1Char('-'));
  T.remove(QStringLiteral("Tel.:"), Qt::CaseInsensitive);
  T.remove(QLatin1Char(' '));
  // Only the beginning is compared, neither length nor the remaining characters. "+49 151-234" is
  // reduced to "151234" and matches "151".
  for (const char* Prefix : MobilePrefixes)
    if (T.startsWith(QLatin1String(Prefix))) return true;
  return false;
}

// ===========================================================================
// URLs and patterns

QString URLEncode(const QString& S, bool InQueryString, bool Model) {
  QString Result;
  Result.reserve(S.size() * 3);
  for (const QChar Ch : S) {
    const char16_t C = Ch.unicode();
    if (C == u' ') {
      // InQueryString wins when both flags are set.
      Result += InQueryString ? QStringLiteral("+") : Model ? QStringLiteral("_") : QStringLiteral("%20");
    } else if (C == u'-' || C == u'.' || (C >= u'0' && C <= u'9') || IsLetter(C)) {
      Result += Ch;
    } else {
      // "&" and "+" are encoded too: a dealer's text must not add parameters.
      Result += QLatin1Char('%') + QStringLiteral("%1").arg(uint(C), 2, 16, QLatin1Char('0')).toUpper();
    }
  }
  return Result;
}

QString ExtractRegEx(const QString& ARegEx, const QString& AData) {
  TRegExpr R(ARegEx);
  R.ModifierI = true;
  if (!R.Exec(AData)) return QString();
  // The group is read only after a successful Exec, since R holds a match only then.
  return R.Match(1);
}

bool IsLike(const QString& SubStr, const QString& Str) {
  if (SubStr.isEmpty()) return false;
  QString Pattern = QLocale::system().toLower(SubStr);
  // The wildcards become pattern parts here: "golf-7%tdi" turns into "golf[-\s]?7(.*?)tdi", which
  // finds "Golf 7 Variant TDI" as well as "Golf7 TDI".
  Pattern.replace(QLatin1Char('%'), QStringLiteral("(.*?)"));
  Pattern.replace(QLatin1Char('-'), QStringLiteral("[-\\s]?"));
  TRegExpr R(Pattern);
  R.ModifierI = true;
  return R.Exec(Str);
}

QString HtmlDecode(const QString& AStr) {
  // The names include their ";", so "&amp" without it is no match and stays as typed.
  static const struct {
    const char16_t* Name;
    char16_t Char;
  } Named[] = {{u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}, {u"nbsp;", u' '}, {u"quot;", u'"'}};

  QString Result;
  Result.reserve(AStr.size());
  const qsizetype N = AStr.size();
  qsizetype I = 0;
  while (I < N) {
    const QChar Ch = AStr.at(I);
    if (Ch != QLatin1Char('&')) {
      Result += Ch;
      ++I;
      continue;
    }
    const QStringView Rest = QStringView(AStr).mid(I + 1);
    bool Done = false;
    for (const auto& E : Named) {
      const QStringView Name(E.Name);
      if (Rest.startsWith(Name)) {
        Result += QChar(E.Char);
        // Skips the "&" and the whole name. The decoded character is not looked at again, so
        // "&amp;lt;" gives "&lt;" and not "<".
        I += 1 + Name.size();
        Done = true;
        break;
      }
    }
    if (!Done && Rest.startsWith(QLatin1Char('#'))) {
      // Digits up to the next ";" or the end of the text.
      const qsizetype Semi = Rest.indexOf(QLatin1Char(';'));
      const QStringView Digits = Semi < 0 ? Rest.mid(1) : Rest.mid(1, Semi - 1);
      // Seven digits are enough for the highest code point, 1114111, and keep toUInt far from
      // overflowing.
      bool AllDigits = !Digits.isEmpty() && Digits.size() <= 7;
      for (const QChar D : Digits)
        if (D < QLatin1Char('0') || D > QLatin1Char('9')) AllDigits = false;
      if (AllDigits) {
        const uint Code = Digits.toUInt();
        // Zero, surrogate codes and values above the Unicode range are refused; the text then
        // stays as it was.
        const bool Valid = Code > 0 && Code <= 0x10FFFF && !(Code >= 0xD800 && Code <= 0xDFFF);
        if (Valid) {
          if (Code > 0xFFFF) {
            const char32_t U = Code;
            Result += QString::fromUcs4(&U, 1);
          } else {
            Result += QChar(char16_t(Code));
          }
          // Steps over "&", "#", the digits and the ";" if there was one: "&#65;" advances by 1 +
          // 1 + 2 + 1 = 5.
          I += 1 + 1 + Digits.size() + (Semi < 0 ? 0 : 1);
          Done = true;
        }
      }
    }
    if (!Done) {
      // Not an entity we know: the "&" stays as it is.
      Result += Ch;
      ++I;
    }
  }
  return Result;
}

QStringList Explode(const QString& Separator, const QString& S, int Limit) {
  QStringList Result;
  if (S.isEmpty() || Limit < 0) return Result;
  if (Separator.isEmpty()) return QStringList{S};
  qsizetype Start = 0;
  while (true) {
    // One part is still free here, and it takes the unsplit rest. With "," and Limit 2, "a,b,c"
    // gives "a" and "b,c".
    if (Limit > 0 && Result.size() == Limit - 1) {
      if (Start < S.size()) Result << S.mid(Start);
      break;
    }
    const qsizetype Pos = S.indexOf(Separator, Start);
    if (Pos < 0) {
      // Nothing is added when the text ended with a separator, so "a,,b," gives "a", "" and "b".
      if (Start < S.size()) Result << S.mid(Start);
      break;
    }
    Result << S.mid(Start, Pos - Start);
    Start = Pos + Separator.size();
  }
  return Result;
}

// ===========================================================================
// Codes

QString GetMD5(const QString& AStr) {
  QByteArray Bytes;
  Bytes.reserve(AStr.size());
  for (const QChar Ch : AStr) Bytes.append(Ch.unicode() < 128 ? char(Ch.unicode()) : '?');
  return QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString GenerateUniqueCode() {
  // The code links a phone to the dealer's push stream: all 32 bits come
  // from the system's secure generator, so it cannot be guessed from the
  // machine or a small range of numbers.
  const quint32 Bits = QRandomGenerator::system()->generate();
  // Padding with zeros keeps the length at 8 for small values too: 0x1A2B becomes "00001A2B".
  return QStringLiteral("%1").arg(Bits, 8, 16, QLatin1Char('0')).toUpper();
}

QString GenerateAuthCode(const QString& AUserName) {
  return GetMD5(TServiceConfig::Key(QStringLiteral("pushauthsecret")) + AUserName);
}

// ===========================================================================
// Number texts

QString GetPSFromKW(int AValue) {
  // 100 kW gives 135.962 and so "136".
  return QString::number(Round(double(AValue) * 1.35962));
}

QString GetPSFromKW(const QString& AValue) {
  // A text that is no whole number counts as 0 kW and gives "0".
  return GetPSFromKW(StrToIntDef(AValue, 0));
}

int GetKMAsInteger(const QString& AKM) {
  QString T = AKM;
  // The dots go first so that a grouped number is one run of digits: "ca. 12.500 km" becomes "ca
  // 12500 km" and gives 12500.
  T.remove(QLatin1Char('.'));
  qsizetype I = 0;
  while (I < T.size() && !(T.at(I) >= QLatin1Char('0') && T.at(I) <= QLatin1Char('9'))) ++I;
  qsizetype J = I;
  while (J < T.size() && T.at(J) >= QLatin1Char('0') && T.at(J) <= QLatin1Char('9')) ++J;
  if (J == I) return 0;
  int Value = 0;
  return TryStrToInt(T.mid(I, J - I), Value) ? Value : 0;
}

QString FormatPLZ(const QString& APLZ) {
  if (APLZ.isEmpty() || !APLZ.contains(QLatin1Char('-'))) return APLZ;
  // "^(.{1,2})-": the longer prefix first, as the greedy pattern would.
  if (APLZ.size() > 2 && APLZ.at(2) == QLatin1Char('-')) return APLZ.mid(3);
  // "D-80331" has its dash at index 1 and gives "80331"; "CH-8001" was already cut after index 2.
  if (APLZ.size() > 1 && APLZ.at(1) == QLatin1Char('-')) return APLZ.mid(2);
  return APLZ;
}

QString ThouSep(const QString& sTemp, QChar /*cTemp*/) {
  if (sTemp.isEmpty() || sTemp.compare(QLatin1String("beliebig"), Qt::CaseInsensitive) == 0 ||
      sTemp == QLatin1String("0") || sTemp == QLatin1String("-"))
    return sTemp;
  QString T = sTemp;
  // Existing dots are dropped before grouping, so a text that is already grouped does not get them
  // twice.
  T.remove(QLatin1Char('.'));
  QString Sign;
  if (T.startsWith(QLatin1Char('-')) || T.startsWith(QLatin1Char('+'))) {
    Sign = T.left(1);
    T.remove(0, 1);
  }
  const qsizetype Comma = T.indexOf(QLatin1Char(','));
  QString IntPart = Comma < 0 ? T : T.left(Comma);
  const QString Decimals = Comma < 0 ? QString() : T.mid(Comma);
  if (IntPart.isEmpty()) return sTemp;
  for (const QChar C : IntPart)
    if (C < QLatin1Char('0') || C > QLatin1Char('9')) return sTemp;
  // Works from the right, so an insertion does not shift the positions still to come. "1234567"
  // gets dots at 4 and then at 1, giving "1.234.567".
  for (qsizetype Pos = IntPart.size() - 3; Pos > 0; Pos -= 3) IntPart.insert(Pos, QLatin1Char('.'));
  return Sign + IntPart + Decimals;
}

QString ThouSep(double sTemp, QChar cTemp) {
  return ThouSep(FloatToStr(sTemp, GermanFormatSettings), cTemp);
}

double UnixTimeToDateTime(uint32_t UnixTime) {
  // The whole part counts days and the fraction is the time of day: 43200 seconds add 0.5, which
  // is noon.
  return UnixDateDelta + double(UnixTime) / 86400.0;
}

// ===========================================================================
// Whole URLs and streams

namespace {

// Path, document and query encode the same set; "&", "=" and "?" stay.
bool KeepsInURL(uchar B) {
  // Expects a URL that is not encoded yet, because "%" is in the list below: "%20" would come out
  // as "%2520".
  if (B < 33 || B > 126) return false;
  switch (B) {
    case '*': case '#': case '%': case '<': case '>': case '[': case ']':
      return false;
    default:
      return true;
  }
}

QString PercentEncode(const QString& AText) {
  static const char Hex[] = "0123456789ABCDEF";
  QString Result;
  for (const char C : AText.toUtf8()) {
    // The unsigned form is needed for the table index: a signed char above 127 would be negative
    // and shift to a negative index.
    const uchar B = uchar(C);
    if (KeepsInURL(B)) {
      Result += QLatin1Char(char(B));
    } else {
      Result += QLatin1Char('%');
      Result += QLatin1Char(Hex[B >> 4]);
      Result += QLatin1Char(Hex[B & 15]);
    }
  }
  return Result;
}

}  // namespace

QString EncodeFullURL(const QString& URL) {
  QString Rest = URL;
  QString Protocol, Host;
  const qsizetype SchemeEnd = Rest.indexOf(QLatin1String("://"));
  // Without a scheme, or with nothing before "://", the whole text is treated as path and query
  // and gets encoded.
  if (SchemeEnd > 0) {
    Protocol = Rest.left(SchemeEnd);
    Rest = Rest.mid(SchemeEnd + 3);
    qsizetype HostEnd = Rest.size();
    // The host ends at whichever of "/" and "?" comes first, so a query directly after the host is
    // not taken for part of it.
    for (const QChar Stop : {QLatin1Char('/'), QLatin1Char('?')}) {
      const qsizetype P = Rest.indexOf(Stop);
      if (P >= 0 && P < HostEnd) HostEnd = P;
    }
    Host = Rest.left(HostEnd);
    Rest = Rest.mid(HostEnd);
  }
  QString Query;
  bool HasQuery = false;
  const qsizetype QueryStart = Rest.indexOf(QLatin1Char('?'));
  if (QueryStart >= 0) {
    // Remembers the "?" separately, so that an empty query keeps it.
    HasQuery = true;
    Query = Rest.mid(QueryStart + 1);
    Rest = Rest.left(QueryStart);
  }
  const qsizetype LastSlash = Rest.lastIndexOf(QLatin1Char('/'));
  // Without a slash LastSlash is -1, which makes the path empty and the document the whole rest.
  const QString Path = Rest.left(LastSlash + 1);
  const QString Document = Rest.mid(LastSlash + 1);

  QString Result;
  if (SchemeEnd > 0) Result = Protocol + QLatin1String("://") + Host;
  Result += PercentEncode(Path) + PercentEncode(Document);
  if (HasQuery) Result += QLatin1Char('?') + PercentEncode(Query);
  return Result;
}

void WriteStringToStream(TMemoryStream& AStream, const QByteArray& S) {
  if (!S.isEmpty()) AStream.Write(S);
}

}  // namespace KTV::Text
