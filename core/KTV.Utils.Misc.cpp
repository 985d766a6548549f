/*
 * Gathers the program's general helpers: text and number routines, folders, the single-instance
 * lock, starting the updater and other programs, reachability tests, thumbnails, the autostart
 * entry and a wait that can keep the window responsive. Two things live on between calls: the
 * instance record, filled by IsKTVRunning and cleared by ReleaseInstance under one mutex, and the
 * ApplicationTerminated flag that ends DelayMS early. The network tests pass a single deadline
 * through name lookup and probe, so a slow lookup leaves less time for the probe. Programs, URLs
 * and sounds go through TPlatformServices, and a service that is not there means that nothing is
 * started.
 */
#include "KTV.Utils.Misc.h"

#include "CodeSiteLogging.h"

#include "KTV.Paths.h"
#include "KTV.PlatformServices.h"
#include "KTV.RegExpr.h"
#include "KTV.ServiceConfig.h"
#include "KTV.SysUtils.h"

#include "KTV.Version.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <netinet/icmp6.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <thread>
#include <vector>
#include <memory>
#include <mutex>

// ===========================================================================
// Addresses

namespace {

// Decides for single UTF-16 units. Everything above 255 is refused, so an address with Cyrillic
// letters or an emoji fails at the first such unit.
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

// A blank and the "@" are allowed here, unlike in an atom, so a quoted part such as "a b@c" can
// stand before the real "@".
bool IsQuotedTextChar(char16_t C) {
  return C <= 255 && C != 34 && C != 13 && C != 92;
}

// Plain ASCII on purpose of the callers: URLEncode keeps these letters unencoded, and ValidEmail
// requires one at the start of each domain label.
bool IsLetter(char16_t C) {
  return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z');
}

bool IsLetterOrDigit(char16_t C) {
  return IsLetter(C) || (C >= u'0' && C <= u'9');
}

// Compared as prefixes after the country code is gone, hence without a leading 0. "1511" and
// "1520" are already covered by "151" and "152", and the order has no influence on the result.
const char* const MobilePrefixes[] = {"151", "1511", "160", "170", "171", "175", "152", "1520",
                                      "162", "172", "173", "174", "157", "163", "177", "178",
                                      "159", "176", "179", "161", "163", "164"};

}  // namespace

// Walks the address once and keeps just the state and the number of domain labels. An empty text
// stays in Begin and is refused by the final test.
bool TMiscUtils::ValidEmail(const QString& email) {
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
      // The character after a backslash is accepted without a class test, which is how a quote can
      // be part of a quoted string.
      case Escaped:
        State = Quoted;
        break;
      // After the closing quote only a dot or the "@" may follow, so text glued to a quoted part
      // is refused.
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
          // Starts at 1 for the first label and grows with each dot, so "x.co.uk" counts 3.
          ++DomainCount;
        } else if (C == u'-') {
          State = Hyphen;
        } else if (IsLetterOrDigit(C)) {
          State = Domain;
        } else {
          return false;
        }
        break;
      // Several hyphens in a row are allowed, but the label has to go on with a letter or digit
      // before a dot or the end.
      case Hyphen:
        if (IsLetterOrDigit(C)) State = Domain;
        else if (C == u'-') State = Hyphen;
        else return false;
        break;
    }
  }
  return State == Domain && DomainCount >= 2;
}

bool TMiscUtils::IsMobileNumber(const QString& s) {
  QString T = s;
  // The removals apply anywhere in the text, not just at its start. "Tel.: +49 170 123" is left as
  // "170123".
  T.remove(QStringLiteral("+49"));
  T.remove(QLatin1Char('-'));
  T.remove(QStringLiteral("Tel.:"), Qt::CaseInsensitive);
  T.remove(QLatin1Char(' '));
  for (const char* Prefix : MobilePrefixes)
    if (T.startsWith(QLatin1String(Prefix))) return true;
  return false;
}

// ===========================================================================
// URLs and patterns

QString TMiscUtils::URLEncode(const QString& S, bool InQueryString, bool Model) {
  QString Result;
  // Room for "%XX" per unit; codes above 255 need more, and the text then simply grows.
  Result.reserve(S.size() * 3);
  for (const QChar Ch : S) {
    const char16_t C = Ch.unicode();
    if (C == u' ') {
      // The three forms of a blank exclude each other, and the query form is tested first.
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

QString TMiscUtils::ExtractRegEx(const QString& ARegEx, const QString& AData) {
  TRegExpr R(ARegEx);
  R.ModifierI = true;
  // No match and a group that captured nothing both reach the caller as an empty text.
  if (!R.Exec(AData)) return QString();
  return R.Match(1);
}

bool TMiscUtils::IsLike(const QString& SubStr, const QString& Str) {
  // An empty pattern would match every text, so an empty search term is answered with false.
  if (SubStr.isEmpty()) return false;
  QString Pattern = QLocale::system().toLower(SubStr);
  // Other pattern characters in the term keep their meaning, so "a.c" also finds "abc".
  Pattern.replace(QLatin1Char('%'), QStringLiteral("(.*?)"));
  Pattern.replace(QLatin1Char('-'), QStringLiteral("[-\\s]?"));
  TRegExpr R(Pattern);
  R.ModifierI = true;
  return R.Exec(Str);
}

QString TMiscUtils::HtmlDecode(const QString& AStr) {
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
        I += 1 + Name.size();
        Done = true;
        break;
      }
    }
    if (!Done && Rest.startsWith(QLatin1Char('#'))) {
      // Digits up to the next ";" or the end of the text.
      const qsizetype Semi = Rest.indexOf(QLatin1Char(';'));
      // Semi counts from the "#", so Semi - 1 is the number of characters between it and the ";".
      // For "#228;" Semi is 4 and the digits are "228".
      const QStringView Digits = Semi < 0 ? Rest.mid(1) : Rest.mid(1, Semi - 1);
      bool AllDigits = !Digits.isEmpty() && Digits.size() <= 7;
      for (const QChar D : Digits)
        if (D < QLatin1Char('0') || D > QLatin1Char('9')) AllDigits = false;
      if (AllDigits) {
        const uint Code = Digits.toUInt();
        const bool Valid = Code > 0 && Code <= 0x10FFFF && !(Code >= 0xD800 && Code <= 0xDFFF);
        if (Valid) {
          // Codes above 0xFFFF need two UTF-16 units, which fromUcs4 produces; "&#128512;" adds a
          // surrogate pair.
          if (Code > 0xFFFF) {
            const char32_t U = Code;
            Result += QString::fromUcs4(&U, 1);
          } else {
            Result += QChar(char16_t(Code));
          }
          // Without a ";" the last 1 is left out: "&#65" at the end of the text advances by 4 and
          // not past the end.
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

QStringList TMiscUtils::Explode(const QString& Separator, const QString& S, int Limit) {
  QStringList Result;
  // The order of these tests decides overlapping cases: an empty text gives no parts even when the
  // separator is empty too.
  if (S.isEmpty() || Limit < 0) return Result;
  if (Separator.isEmpty()) return QStringList{S};
  qsizetype Start = 0;
  while (true) {
    // Limit 1 is true in the first turn already and returns the whole text as one part.
    if (Limit > 0 && Result.size() == Limit - 1) {
      if (Start < S.size()) Result << S.mid(Start);
      break;
    }
    const qsizetype Pos = S.indexOf(Separator, Start);
    if (Pos < 0) {
      if (Start < S.size()) Result << S.mid(Start);
      break;
    }
    Result << S.mid(Start, Pos - Start);
    // Continues behind the complete separator, so one of several characters is not found again
    // inside itself: "aaa" split at "aa" gives "" and "a".
    Start = Pos + Separator.size();
  }
  return Result;
}

// ===========================================================================
// Codes

QString TMiscUtils::GetMD5(const QString& AStr) {
  QByteArray Bytes;
  Bytes.reserve(AStr.size());
  // One byte per UTF-16 unit, so a character outside the basic plane contributes two question
  // marks.
  for (const QChar Ch : AStr) Bytes.append(Ch.unicode() < 128 ? char(Ch.unicode()) : '?');
  return QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString TMiscUtils::GenerateUniqueCode() {
  // The code links a phone to the dealer's push stream: all 32 bits come
  // from the system's secure generator, so it cannot be guessed from the
  // machine or a small range of numbers.
  const quint32 Bits = QRandomGenerator::system()->generate();
  return QStringLiteral("%1").arg(Bits, 8, 16, QLatin1Char('0')).toUpper();
}

QString TMiscUtils::GenerateAuthCode(const QString& AUserName) {
  // The key comes first and the name follows without a separator. Another order would give another
  // code for the same user.
  return GetMD5(TServiceConfig::Key(QStringLiteral("pushauthsecret")) + AUserName);
}

// ===========================================================================
// Number texts

QString TMiscUtils::GetPSFromKW(int AValue) {
  // 75 kW gives 101.9715 and is shown as "102".
  return QString::number(Round(double(AValue) * 1.35962));
}

QString TMiscUtils::GetPSFromKW(const QString& AValue) {
  return GetPSFromKW(StrToIntDef(AValue, 0));
}

int TMiscUtils::GetKMAsInteger(const QString& AKM) {
  QString T = AKM;
  T.remove(QLatin1Char('.'));
  qsizetype I = 0;
  while (I < T.size() && !(T.at(I) >= QLatin1Char('0') && T.at(I) <= QLatin1Char('9'))) ++I;
  // J stops at the first character that is no digit, so "12500,5 km" gives 12500 and the decimals
  // are dropped.
  qsizetype J = I;
  while (J < T.size() && T.at(J) >= QLatin1Char('0') && T.at(J) <= QLatin1Char('9')) ++J;
  if (J == I) return 0;
  int Value = 0;
  // A run too long for an int makes TryStrToInt fail, and 0 is returned instead of a wrapped
  // number.
  return TryStrToInt(T.mid(I, J - I), Value) ? Value : 0;
}

QString TMiscUtils::FormatPLZ(const QString& APLZ) {
  if (APLZ.isEmpty() || !APLZ.contains(QLatin1Char('-'))) return APLZ;
  // "^(.{1,2})-": the longer prefix first, as the greedy pattern would.
  if (APLZ.size() > 2 && APLZ.at(2) == QLatin1Char('-')) return APLZ.mid(3);
  // Reached only when index 2 holds no dash. A dash further back, as in "12345-678", is no country
  // prefix and the text is returned as it came.
  if (APLZ.size() > 1 && APLZ.at(1) == QLatin1Char('-')) return APLZ.mid(2);
  return APLZ;
}

QString TMiscUtils::ThouSep(const QString& sTemp, QChar /*cTemp*/) {
  if (sTemp.isEmpty() || sTemp.compare(QLatin1String("beliebig"), Qt::CaseInsensitive) == 0 ||
      sTemp == QLatin1String("0") || sTemp == QLatin1String("-"))
    return sTemp;
  QString T = sTemp;
  T.remove(QLatin1Char('.'));
  QString Sign;
  // The sign is taken off before grouping; otherwise it would count as a digit place and fail the
  // digit test below.
  if (T.startsWith(QLatin1Char('-')) || T.startsWith(QLatin1Char('+'))) {
    Sign = T.left(1);
    T.remove(0, 1);
  }
  const qsizetype Comma = T.indexOf(QLatin1Char(','));
  QString IntPart = Comma < 0 ? T : T.left(Comma);
  const QString Decimals = Comma < 0 ? QString() : T.mid(Comma);
  // A text such as ",50" has no integer part to group, and the original comes back with its dots
  // untouched.
  if (IntPart.isEmpty()) return sTemp;
  for (const QChar C : IntPart)
    if (C < QLatin1Char('0') || C > QLatin1Char('9')) return sTemp;
  // Pos > 0 keeps a dot from the front: for "123456" a single dot goes in at 3, and the loop stops
  // at 0. "-1234,5" ends as "-1.234,5".
  for (qsizetype Pos = IntPart.size() - 3; Pos > 0; Pos -= 3) IntPart.insert(Pos, QLatin1Char('.'));
  return Sign + IntPart + Decimals;
}

QString TMiscUtils::ThouSep(double sTemp, QChar cTemp) {
  // The German settings matter, because the text version takes every "." for a group mark and
  // removes it.
  return ThouSep(FloatToStr(sTemp, GermanFormatSettings), cTemp);
}

double TMiscUtils::UnixTimeToDateTime(uint32_t UnixTime) {
  // The division is done in double, so the seconds survive as a fraction of the day.
  return UnixDateDelta + double(UnixTime) / 86400.0;
}

// ===========================================================================
// Unit-level routines

namespace {

// Path, document and query encode the same set; "&", "=" and "?" stay.
bool KeepsInURL(uchar B) {
  // Blanks, control bytes and every byte of a multi-byte UTF-8 character lie outside this range
  // and get encoded.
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
    const uchar B = uchar(C);
    if (KeepsInURL(B)) {
      Result += QLatin1Char(char(B));
    } else {
      Result += QLatin1Char('%');
      // High half first, then the low half: "ä" is the two bytes C3 and A4 and becomes "%C3%A4".
      Result += QLatin1Char(Hex[B >> 4]);
      Result += QLatin1Char(Hex[B & 15]);
    }
  }
  return Result;
}

}  // namespace

// Cuts the URL into scheme, host, path, document and query and joins them again after encoding the
// last three. A path "/a b/c d" with the query "x=1 2" comes back as "/a%20b/c%20d?x=1%202", while
// scheme and host are copied as they are.
QString EncodeFullURL(const QString& URL) {
  QString Rest = URL;
  QString Protocol, Host;
  const qsizetype SchemeEnd = Rest.indexOf(QLatin1String("://"));
  if (SchemeEnd > 0) {
    Protocol = Rest.left(SchemeEnd);
    Rest = Rest.mid(SchemeEnd + 3);
    qsizetype HostEnd = Rest.size();
    for (const QChar Stop : {QLatin1Char('/'), QLatin1Char('?')}) {
      const qsizetype P = Rest.indexOf(Stop);
      if (P >= 0 && P < HostEnd) HostEnd = P;
    }
    Host = Rest.left(HostEnd);
    Rest = Rest.mid(HostEnd);
  }
  QString Query;
  bool HasQuery = false;
  // The first "?" divides path and query; later ones belong to the query and stay unencoded.
  const qsizetype QueryStart = Rest.indexOf(QLatin1Char('?'));
  if (QueryStart >= 0) {
    HasQuery = true;
    Query = Rest.mid(QueryStart + 1);
    Rest = Rest.left(QueryStart);
  }
  const qsizetype LastSlash = Rest.lastIndexOf(QLatin1Char('/'));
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

// ===========================================================================
// Program folders and files

QString TMiscUtils::GetSpecialFolder(int /*AFolder*/) {
  // AFolder is not looked at; each request gets the same base folder.
  return GetDataBaseDir();
}

QString TMiscUtils::GetKTVDir() {
  return GetKTVDirPath();
}

QString TMiscUtils::GetKTVTempDir() {
  return GetKTVTempDirPath();
}

QString TMiscUtils::GetKTVDBFile() {
  return GetKTVDBFilePath();
}

QString TMiscUtils::GetKTVBackupDir() {
  return GetKTVBackupDirPath();
}

QString TMiscUtils::GetKTVCacheDir() {
  return GetKTVCacheDirPath();
}

QString TMiscUtils::GetKTVFilesDir() {
  return GetKTVFilesDirPath();
}

// Names the file for the next backup and rotates the older ones, so it changes files and should be
// called once per backup. The first call gives "backup.pdb". With that file present the answer is
// "backup2.pdb". With both present, the second one replaces the first, and "backup2.pdb" is free
// again.
QString TMiscUtils::GetKTVBackupFile() {
  const QString B = GetKTVBackupDir() + QStringLiteral("backup");
  const QString First = B + QStringLiteral(".pdb");
  const QString Second = B + QStringLiteral("2.pdb");
  if (!QFileInfo::exists(First)) return First;
  if (QFileInfo::exists(Second)) {
    // The old file has to go first, because QFile::rename does not overwrite an existing target.
    QFile::remove(First);
    QFile::rename(Second, First);
    return Second;
  }
  return Second;
}

QString TMiscUtils::GetResourcesDir(const QString& ASubFolder) {
  return GetResourcesDirPath(ASubFolder);
}

QString TMiscUtils::GetAppsDirectory() {
  return QStringLiteral("/usr/share/applications");
}

// Appends to FileList without clearing it. Files of subfolders come before those of the folder
// itself, hidden ones are included, and the order within a folder is whatever the file system
// gives.
void TMiscUtils::FindAllFiles(QStringList& FileList, const QString& RootFolder, const QString& Mask, bool Recurse) {
  const QString R = IncludeTrailingPathDelimiter(RootFolder);
  QDir Dir(R);
  if (Recurse) {
    for (const QString& Name : Dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                              QDir::NoSort))
      FindAllFiles(FileList, R + Name, Mask, true);
  }
  for (const QString& Name :
       Dir.entryList(QStringList{Mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
    FileList << R + Name;
}

void TMiscUtils::FindAllFiles2(QStringList& FileList, const QString& RootFolder, const QString& Mask, bool Recurse) {
  const QString R = IncludeTrailingPathDelimiter(RootFolder);
  QDir Dir(R);
  if (Recurse) {
    for (const QString& Name : Dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                              QDir::NoSort))
      FindAllFiles(FileList, R + Name, Mask, true);
  }
  // Appends names without their folder and without the last four characters, so "photo.jpg"
  // becomes "photo". The lower bound of 0 turns a name shorter than four characters into an empty
  // text.
  for (const QString& Name :
       Dir.entryList(QStringList{Mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
    FileList << Name.left(qMax<qsizetype>(0, Name.size() - 4));
}

// ===========================================================================
// Versions

QString TMiscUtils::GetLocalVersion(bool HideAttach) {
  QString Result = QStringLiteral(VARNOK_VERSION_STRING);
  if (!HideAttach) Result += QStringLiteral(" (Linux64)");
  return Result.trimmed();
}

QString TMiscUtils::GetVersion() {
  return GetLocalVersion(true);
}

QString TMiscUtils::GetAppVersion(const QString& /*sFile*/) {
  return QString();
}

TKTVVersion TMiscUtils::ParseVersion(const QString& Version) {
  TKTVVersion Result;
  if (Version.isEmpty() || !Version.contains(QLatin1Char('.'))) return Result;
  QString Text = Version;
  const qsizetype Blank = Text.indexOf(QLatin1Char(' '));
  // Cuts off the platform suffix before splitting; otherwise the last part would read "12
  // (Linux64)" and count as 0.
  if (Blank >= 0) Text = Text.left(Blank + 1);
  const QStringList Parts = Explode(QStringLiteral("."), Trim(Text));
  int32_t* const Fields[4] = {&Result.Major, &Result.Minor, &Result.Patch, &Result.Build};
  for (int I = 0; I < 4 && I < Parts.size(); ++I) {
    int Value = 0;
    *Fields[I] = TryStrToInt(Parts.at(I), Value) ? Value : 0;
  }
  return Result;
}

bool TMiscUtils::IsVersionText(const QString& AText) {
  // ^[0-9]+(\.[0-9]+){0,3}$ without a pattern engine: no "$" before a
  // final line break, no digits of other scripts.
  const QStringList Parts = AText.split(QLatin1Char('.'));
  if (Parts.size() > 4) return false;
  for (const QString& Part : Parts) {
    // Catches "1..2", a dot at either end and the empty text, since split answers an empty text
    // with one empty part.
    if (Part.isEmpty()) return false;
    for (const QChar C : Part)
      if (C < QLatin1Char('0') || C > QLatin1Char('9')) return false;
  }
  return true;
}

// ===========================================================================
// Single instance

namespace {

// What the process holds as first instance. A LockFile that is set means that this process owns
// the lock, and IsKTVRunning sets it last. Lock guards all other fields and is not recursive, so
// no code may call back into these routines while holding it.
struct TInstanceState {
  std::mutex Lock;
  std::unique_ptr<QLockFile> LockFile;
  // The application object owns the server as its child, so it may be gone before ReleaseInstance
  // runs; the QPointer is then null and nothing is deleted twice.
  QPointer<QLocalServer> Server;
  std::function<void()> OnRestore;
};

// Created at first use, so it is ready even for a caller that runs during static initialisation.
TInstanceState& Instance() {
  static TInstanceState S;
  return S;
}

// The lock and the socket lie in the user's runtime folder, or, when there is
// none or it is not private (a "runtime-<user>" folder in the shared
// temporary folder can belong to someone else), in the private run folder
// below the program folder. Never in a shared folder: another user could take
// the names first and keep the program from starting. "" when neither folder
// is private.
QString InstanceBasePath() {
  QString Dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QString RuntimeProblem =
      Dir.isEmpty() ? QStringLiteral("no runtime folder") : PrivateDirProblem(Dir);
  // PrivateDirProblem answers with a reason, so an empty text means that the runtime folder can be
  // used.
  if (!RuntimeProblem.isEmpty()) {
    QString Reason;
    Dir = GetKTVRunDirPath(&Reason);
    if (Dir.isEmpty()) {
      CodeSite.SendError(QStringLiteral("Single instance: %1, and the own folder is not usable: %2")
                             .arg(RuntimeProblem, Reason));
      return QString();
    }
  }
  // Both starts have to arrive at the same path, because the first one creates ".lock" and ".sock"
  // from it and the second one looks for them there.
  return IncludeTrailingPathDelimiter(Dir) + TMiscUtils::InstanceIdentifier();
}

// Copies the callback under the mutex and runs it after the mutex is released. A callback that
// calls SetOnRestoreRequested or ReleaseInstance would otherwise block on the lock its own thread
// holds.
void RunRestoreCallback() {
  std::function<void()> Callback;
  {
    std::lock_guard<std::mutex> Guard(Instance().Lock);
    Callback = Instance().OnRestore;
  }
  if (Callback) Callback();
}

// Reads one line from a second start. The bytes may arrive in pieces, so they are gathered in a
// buffer that the handler keeps alive together with the socket's connection.
void ServeConnection(QLocalSocket* ASocket) {
  auto Buffer = std::make_shared<QByteArray>();
  QObject::connect(ASocket, &QLocalSocket::readyRead, ASocket, [ASocket, Buffer] {
    Buffer->append(ASocket->readAll());
    // The request is 8 bytes long, so a sender that passes 64 bytes is cut off and the buffer
    // stays small.
    if (Buffer->size() > 64) {
      ASocket->abort();
      return;
    }
    if (Buffer->contains('\n')) {
      // Any other line is ignored, and the connection is closed all the same.
      if (Buffer->trimmed() == "restore") RunRestoreCallback();
      ASocket->disconnectFromServer();
    }
  });
  // deleteLater and not delete, because the signal can be raised from within the socket's own
  // handler above.
  QObject::connect(ASocket, &QLocalSocket::disconnected, ASocket, &QObject::deleteLater);
}

}  // namespace

QString TMiscUtils::InstanceIdentifier() {
  return QStringLiteral("de.varnok.zuro.desktop");
}

// Takes the lock first and opens the socket only as its owner. The mutex is held throughout, so
// two threads cannot both try to become the first instance. A second call in the same process
// finds LockFile set and answers false at once.
bool TMiscUtils::IsKTVRunning() {
  TInstanceState& S = Instance();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (S.LockFile) return false;  // this process is the first instance
  const QString Base = InstanceBasePath();
  // No private folder for the lock: run alone (logged above).
  if (Base.isEmpty()) return false;
  auto LockFile = std::make_unique<QLockFile>(Base + QStringLiteral(".lock"));
  // Age never makes a lock stale; a lock whose process is gone is taken over.
  LockFile->setStaleLockTime(0);
  // A timeout of 0 means one try without waiting, so a second start gets its answer immediately.
  if (!LockFile->tryLock(0)) {
    if (LockFile->error() == QLockFile::LockFailedError) return true;
    // The lock could not be written at all (no runtime folder): run alone.
    return false;
  }
  const QString ServerName = Base + QStringLiteral(".sock");
  // Must come after the lock was won: before that, the socket file could belong to a running
  // instance, which would then no longer be reachable.
  QLocalServer::removeServer(ServerName);  // a leftover of a crashed instance
  // The application as parent ties the listener to the main thread's event loop, which delivers
  // the connections.
  auto* Server = new QLocalServer(QCoreApplication::instance());
  Server->setSocketOptions(QLocalServer::UserAccessOption);
  if (Server->listen(ServerName)) {
    QObject::connect(Server, &QLocalServer::newConnection, Server, [Server] {
      while (QLocalSocket* Socket = Server->nextPendingConnection()) ServeConnection(Socket);
    });
    S.Server = Server;
  } else {
    // Without a listener the process is still the first instance and keeps the lock; it just
    // cannot be asked to come to the front.
    delete Server;
  }
  // Moving the lock into the record keeps it for the life of the process; as a local object it
  // would be released on return.
  S.LockFile = std::move(LockFile);
  return false;
}

// Uses blocking waits and so needs no event loop, which suits a second start that ends right
// afterwards. It can take about 4.5 seconds in the worst case: 2000 ms to connect, 2000 ms to
// write and 500 ms for the other side to hang up.
bool TMiscUtils::RestoreKTV() {
  const QString Base = InstanceBasePath();
  if (Base.isEmpty()) return false;
  QLocalSocket Socket;
  Socket.connectToServer(Base + QStringLiteral(".sock"));
  if (!Socket.waitForConnected(2000)) return false;
  Socket.write("restore\n");
  const bool Written = Socket.waitForBytesWritten(2000);
  // Gives the first instance time to read the line and close. The result does not depend on it:
  // true means that the bytes were written, not that a window appeared.
  if (Socket.state() == QLocalSocket::ConnectedState) Socket.waitForDisconnected(500);
  return Written;
}

void TMiscUtils::SetOnRestoreRequested(std::function<void()> ACallback) {
  std::lock_guard<std::mutex> Guard(Instance().Lock);
  Instance().OnRestore = std::move(ACallback);
}

// Safe to repeat, since a missing server and an empty lock are both accepted. The restore callback
// stays set.
void TMiscUtils::ReleaseInstance() {
  TInstanceState& S = Instance();
  std::lock_guard<std::mutex> Guard(S.Lock);
  // The listener goes before the lock. In the other order a new first instance could already have
  // created its socket under the same name, and closing ours would remove that file.
  if (S.Server) {
    S.Server->close();
    delete S.Server.data();
  }
  S.LockFile.reset();
}

// ===========================================================================
// Start checks and other programs

bool TMiscUtils::IsStartFromDMG() {
  QString Exe;
  if (QCoreApplication::instance()) Exe = QCoreApplication::applicationFilePath();
  // Covers a call made before the application object exists.
  if (Exe.isEmpty()) Exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  return IsStartFromDMG(Exe);
}

bool TMiscUtils::IsStartFromDMG(const QString& AExePath, const QString& AMarkerDir) {
  // 9 is the length of "/Volumes/"; the comparison is case-sensitive and needs the slash at the
  // end.
  if (AExePath.left(9) != QLatin1String("/Volumes/")) return false;
  const QString Dir = AMarkerDir.isEmpty() ? QFileInfo(AExePath).absolutePath() : AMarkerDir;
  return !QFileInfo::exists(IncludeTrailingPathDelimiter(Dir) + QStringLiteral("ignorerun"));
}

void TMiscUtils::StartUpdater(const TUpdateInfo& AUpdateInfo) {
  StartUpdater(AUpdateInfo, GetExecutableDirPath());
}

void TMiscUtils::StartUpdater(const TUpdateInfo& AUpdateInfo, const QString& AExeDir) {
  const auto Launcher = TPlatformServices::ProcessLauncher();
  if (!Launcher) return;
  // All three are tested before anything is put together, so one bad text stops the start as a
  // whole. The log line shows at most 100 characters of it.
  for (const QString* Version : {&AUpdateInfo.NewVersion, &AUpdateInfo.MinOSVer, &AUpdateInfo.MinVer}) {
    if (IsVersionText(*Version)) continue;
    CodeSite.SendError(QStringLiteral("Update: the updater is not started, \"%1\" is no version").arg(Version->left(100)));
    return;
  }
  const QString ExeDir = IncludeTrailingPathDelimiter(AExeDir);
  QString Program = ExeDir + QStringLiteral("AutoUpdate.app");
  // A folder cannot be executed itself, so its AppRun is started; a plain file of that name is
  // started directly.
  if (QFileInfo(Program).isDir()) Program += QStringLiteral("/AppRun");
  // The key stays out of the argument list (every local user can read that);
  // the updater takes it from its environment.
  const QStringList Arguments = {AUpdateInfo.NewVersion,   AUpdateInfo.LocalVersion, AUpdateInfo.DownloadURL,
                                 AUpdateInfo.ChangelogURL, ExeDir,                   QString(),
                                 QString::number(AUpdateInfo.Port), AUpdateInfo.MinOSVer, AUpdateInfo.MinVer,
                                 AUpdateInfo.DownloadURLNew};
  // The arguments go by position: the empty sixth one holds the key's place, so that the port
  // stays the seventh.
  Launcher->StartDetached(Program, Arguments, {{QStringLiteral("VARNOK_UPDATE_AUTHKEY"), AUpdateInfo.AuthKey}});
}

// Goes through folder choice, ownership, signature and start in this order, and the first failed
// step ends it with false. The first existing name is the only candidate: if it fails a check, the
// remaining names are not tried.
bool TMiscUtils::StartRemoteTool() {
  // Three names in this order; the first folder that exists is the candidate.
  const QString Base = IncludeTrailingPathDelimiter(GetKTVFilesDir());
  QString P;
  for (const char* Name : {"TeamViewer QuickSupport", "TeamViewer QuickSupport.app", "TeamViewerQS.app"}) {
    if (QFileInfo(Base + QLatin1String(Name)).isDir()) {
      P = Base + QLatin1String(Name);
      break;
    }
  }
  if (P.isEmpty()) return false;
  // Only a tree that no one but the user can have changed since it was
  // checked: the files folder and every entry below it owned by the user
  // and writable by no one else, no links.
  struct stat St {};
  // cleanPath takes off the trailing slash. With it, lstat would follow a symbolic link and report
  // the folder behind it instead of the link.
  if (::lstat(QFile::encodeName(QDir::cleanPath(Base)).constData(), &St) != 0 || !S_ISDIR(St.st_mode) ||
      St.st_uid != PrivateOwnerUid() || (St.st_mode & (S_IWGRP | S_IWOTH))) {
    CodeSite.SendError(QStringLiteral("Remote support: not started, the files folder is not the user's own: ") + Base);
    return false;
  }
  // Comes before the signature check, so that what Verify reads can no longer be altered by
  // another user between check and start.
  const QString Problem = OwnTreeProblem(P);
  if (!Problem.isEmpty()) {
    CodeSite.SendError(QStringLiteral("Remote support: not started: ") + Problem);
    return false;
  }
  // Only a folder whose signed manifest verifies is ever started.
  const auto Check = TPlatformServices::CodeSignatureCheck();
  // A missing check service counts as a failed check.
  if (!Check || !Check->Verify(P)) return false;
  const auto Launcher = TPlatformServices::ProcessLauncher();
  if (!Launcher) return false;
  return Launcher->StartDetached(P + QStringLiteral("/AppRun"), {});
}

// ===========================================================================
// Network tests

namespace {

using TClock = std::chrono::steady_clock;

// The bound at 0 is essential: poll takes a negative timeout as "wait without end", so a deadline
// already passed would otherwise hang the caller.
int RemainingMS(TClock::time_point ADeadline) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - TClock::now()).count();
  return Left > 0 ? int(Left) : 0;
}

// Two lists kept in step: Lengths[I] is the real size of Addresses[I], which connect and sendto
// need because IPv4 and IPv6 addresses differ in length.
struct TResolved {
  std::vector<sockaddr_storage> Addresses;
  std::vector<socklen_t> Lengths;
};

// Shared between the caller and the lookup thread through a shared_ptr, so it lives until the
// later of the two is done, even if the caller gave up long before.
struct TLookup {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  TResolved Result;
};

// Copies the addresses out, because the list is freed right after the call. An entry too big for
// sockaddr_storage is skipped, so the copy cannot run over its end.
void CollectAddresses(addrinfo* AList, TResolved& AOut) {
  for (addrinfo* A = AList; A; A = A->ai_next) {
    if (A->ai_addrlen > sizeof(sockaddr_storage)) continue;
    sockaddr_storage Storage{};
    std::memcpy(&Storage, A->ai_addr, A->ai_addrlen);
    AOut.Addresses.push_back(Storage);
    AOut.Lengths.push_back(socklen_t(A->ai_addrlen));
  }
}

// Resolves AHost for AFamily (AF_INET, AF_INET6 or AF_UNSPEC) with APort,
// giving up at ADeadline. A numeric address needs no lookup; a name is looked
// up on a helper thread so that a slow resolver cannot hold the caller past
// its deadline (the helper finishes on its own later).
bool ResolveWithin(const QString& AHost, int AFamily, int APort, TClock::time_point ADeadline, TResolved& AOut) {
  const QByteArray Host = AHost.trimmed().toUtf8();
  // Refuses a port outside 1 to 65535 before any lookup, also where the caller goes on to send an
  // echo that uses no port.
  if (Host.isEmpty() || APort <= 0 || APort > 65535) return false;
  const QByteArray Port = QByteArray::number(APort);
  addrinfo Hints{};
  Hints.ai_family = AFamily;
  // Asking for stream sockets gives one entry per address; without it the same address would come
  // back once for each socket type.
  Hints.ai_socktype = SOCK_STREAM;
  Hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* List = nullptr;
  if (getaddrinfo(Host.constData(), Port.constData(), &Hints, &List) == 0) {
    CollectAddresses(List, AOut);
    freeaddrinfo(List);
    return !AOut.Addresses.empty();
  }
  // A numeric address of the other family: no name lookup for it.
  {
    // Example: an IPv4 literal asked for AF_INET6 fails in the numeric call above and ends here,
    // instead of being sent to a name server.
    in6_addr V6;
    in_addr V4;
    if (inet_pton(AF_INET, Host.constData(), &V4) == 1 || inet_pton(AF_INET6, Host.constData(), &V6) == 1)
      return false;
  }
  auto Lookup = std::make_shared<TLookup>();
  // Everything the thread uses is captured by value. References to the caller's variables would
  // dangle once the caller returns at its deadline.
  std::thread([Lookup, Host, Port, AFamily] {
    addrinfo Hints{};
    Hints.ai_family = AFamily;
    Hints.ai_socktype = SOCK_STREAM;
    Hints.ai_flags = AI_NUMERICSERV;
    addrinfo* List = nullptr;
    TResolved Result;
    if (getaddrinfo(Host.constData(), Port.constData(), &Hints, &List) == 0) {
      CollectAddresses(List, Result);
      freeaddrinfo(List);
    }
    // The slow lookup ran without the mutex; it is taken only to store the result, so the caller
    // can wake up at its deadline.
    std::lock_guard<std::mutex> Guard(Lookup->Lock);
    Lookup->Result = std::move(Result);
    Lookup->Finished = true;
    Lookup->Done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> Guard(Lookup->Lock);
  // The predicate covers a lookup that ended before the wait began as well as a wake-up without
  // cause. On a timeout AOut stays untouched.
  if (!Lookup->Done.wait_until(Guard, ADeadline, [&] { return Lookup->Finished; })) return false;
  AOut = std::move(Lookup->Result);
  return !AOut.Addresses.empty();
}

// Owns one descriptor and closes it on every way out of the functions below. Copying is forbidden
// because two owners would close the same number twice, and -1 from a failed socket call is left
// alone.
class TSocket {
public:
  explicit TSocket(int AFD) : FD(AFD) {}
  ~TSocket() {
    if (FD >= 0) ::close(FD);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int FD;
};

// Non-blocking connect to one address, waiting until ADeadline.
bool ConnectWithin(const sockaddr_storage& AAddress, socklen_t ALength, TClock::time_point ADeadline) {
  TSocket Socket(::socket(AAddress.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (Socket.FD < 0) return false;
  if (::connect(Socket.FD, reinterpret_cast<const sockaddr*>(&AAddress), ALength) == 0) return true;
  // EINPROGRESS is the normal answer of a non-blocking connect; any other error is final.
  if (errno != EINPROGRESS) return false;
  while (true) {
    pollfd P{Socket.FD, POLLOUT, 0};
    const int Ready = ::poll(&P, 1, RemainingMS(ADeadline));
    // A signal interrupted the wait. The next turn computes the remaining time anew, so
    // interruptions do not extend the deadline.
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready <= 0) return false;
    int Error = 0;
    socklen_t Len = sizeof(Error);
    // The socket becomes writable after a failed connect too, so only SO_ERROR tells whether the
    // connection stands.
    if (::getsockopt(Socket.FD, SOL_SOCKET, SO_ERROR, &Error, &Len) != 0) return false;
    return Error == 0;
  }
}

// Tries the addresses one after the other under the common deadline. A refused address costs
// little and leaves time for the next, whereas one that stays silent can use up the rest.
bool ConnectAnyWithin(const TResolved& AAddresses, TClock::time_point ADeadline) {
  for (size_t I = 0; I < AAddresses.Addresses.size(); ++I) {
    if (RemainingMS(ADeadline) <= 0) return false;
    if (ConnectWithin(AAddresses.Addresses[I], AAddresses.Lengths[I], ADeadline)) return true;
  }
  return false;
}

// SocketRefused means that the system did not let us send an echo, which says nothing about the
// network; IsOnline then falls back to a TCP connect.
enum class TEchoResult { Reply, NoReply, SocketRefused };

// One ICMP echo over an unprivileged ping socket; the kernel fills in the
// identifier and the checksum and hands us only replies to this socket.
TEchoResult EchoWithin(const sockaddr_storage& AAddress, socklen_t ALength, TClock::time_point ADeadline) {
  const bool V6 = AAddress.ss_family == AF_INET6;
  TSocket Socket(::socket(AAddress.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          V6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP)));
  if (Socket.FD < 0) return TEchoResult::SocketRefused;
  // The upper bound is exclusive, so the number lies between 1 and 65534. It tells the reply to
  // this request from others.
  const uint16_t Sequence = uint16_t(QRandomGenerator::global()->bounded(1, 65535));
  // 8 bytes of ICMP header and 8 bytes of payload. Type is byte 0, and the sequence number fills
  // bytes 6 and 7 with the high byte first: 0x1234 is stored as 0x12, 0x34.
  unsigned char Packet[16] = {};
  Packet[0] = V6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
  Packet[6] = uchar(Sequence >> 8);
  Packet[7] = uchar(Sequence & 0xFF);
  std::memcpy(Packet + 8, "varnok\0\0", 8);
  if (::sendto(Socket.FD, Packet, sizeof(Packet), 0, reinterpret_cast<const sockaddr*>(&AAddress), ALength) < 0)
    return errno == EACCES || errno == EPERM ? TEchoResult::SocketRefused : TEchoResult::NoReply;
  while (true) {
    pollfd P{Socket.FD, POLLIN, 0};
    const int Ready = ::poll(&P, 1, RemainingMS(ADeadline));
    if (Ready < 0 && errno == EINTR) continue;
    if (Ready <= 0) return TEchoResult::NoReply;
    unsigned char Reply[1500];
    const ssize_t Got = ::recv(Socket.FD, Reply, sizeof(Reply), 0);
    if (Got < 0) {
      // Readiness can turn out to be empty on a non-blocking socket; that is no failure, and the
      // loop waits again within the deadline.
      if (errno == EAGAIN || errno == EINTR) continue;
      return TEchoResult::NoReply;
    }
    const unsigned char ReplyType = V6 ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY;
    // Data from a ping socket starts with the ICMP header, so the same offsets apply as in the
    // request. Anything shorter, of another type or with another sequence number is passed over.
    if (Got >= 8 && Reply[0] == ReplyType && Reply[6] == Packet[6] && Reply[7] == Packet[7])
      return TEchoResult::Reply;
  }
}

int DefaultPortOf(const QString& AOrigin) {
  return AOrigin.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ? 80 : 443;
}

}  // namespace

bool TMiscUtils::IsOnline() {
  const QString Origin = TServiceConfig::Service(QStringLiteral("onlinecheck"));
  QString Host;
  int Port = 0;
  // An origin that cannot be split counts as offline.
  if (!TServiceConfig::SplitOrigin(Origin, Host, Port, DefaultPortOf(Origin))) return false;
  return IsOnline(Host, Port);
}

bool TMiscUtils::IsOnline(const QString& AHost, int APort) {
  try {
    // The 2 seconds cover lookup and probe together: after a lookup of 1500 ms, 500 ms are left
    // for the echo.
    const TClock::time_point Deadline = TClock::now() + std::chrono::milliseconds(2000);
    TResolved Addresses;
    if (!ResolveWithin(AHost, AF_UNSPEC, APort, Deadline, Addresses)) return false;
    // The echo goes to the first IPv4 address (else the first one); the reply is what counts.
    size_t Target = 0;
    for (size_t I = 0; I < Addresses.Addresses.size(); ++I) {
      if (Addresses.Addresses[I].ss_family == AF_INET) {
        Target = I;
        break;
      }
    }
    switch (EchoWithin(Addresses.Addresses[Target], Addresses.Lengths[Target], Deadline)) {
      case TEchoResult::Reply:
        return true;
      case TEchoResult::NoReply:
        return false;
      // The one case in which APort is really connected to. A missing echo reply, by contrast, is
      // final and is not checked again by TCP.
      case TEchoResult::SocketRefused:
        return ConnectAnyWithin(Addresses, Deadline);
    }
  } catch (...) {
    CodeSite.SendExceptionThrottled(QStringLiteral("Testing the connection"));
  }
  return false;
}

bool TMiscUtils::HasIPv6() {
  QString Host;
  int Port = 0;
  if (!TServiceConfig::SplitOrigin(TServiceConfig::Service(QStringLiteral("ipv6probe")), Host, Port, 80)) return false;
  return HasIPv6(Host, Port);
}

bool TMiscUtils::HasIPv6(const QString& AHost, int APort) {
  try {
    const TClock::time_point Deadline = TClock::now() + std::chrono::milliseconds(1500);
    TResolved Addresses;
    // Limited to AF_INET6, so a host that has only IPv4 addresses answers false without a
    // connection attempt.
    if (!ResolveWithin(AHost, AF_INET6, APort, Deadline, Addresses)) return false;
    return ConnectAnyWithin(Addresses, Deadline);
  } catch (...) {
    CodeSite.SendExceptionThrottled(QStringLiteral("Testing IPv6"));
  }
  return false;
}

// ===========================================================================
// Pictures

namespace {

// https anywhere; plain http to loopback hosts only, and only for configured
// addresses; no other scheme.
bool IsFetchableAddress(const QUrl& AURL, TAddressOrigin AOrigin) {
  if (!AURL.isValid() || AURL.host().isEmpty()) return false;
  const QString Scheme = AURL.scheme().toLower();
  if (Scheme == QLatin1String("https")) return true;
  // The origin decides about plain http: even a loopback address is refused unless it comes from
  // the configuration.
  if (Scheme != QLatin1String("http") || AOrigin != aoConfigured) return false;
  const QString Host = AURL.host();
  if (Host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress Address;
  // setAddress accepts numeric addresses only, so a host name other than "localhost" fails here
  // without a lookup.
  return Address.setAddress(Host) && Address.isLoopback();
}

QByteArray EncodeJPEG(const QImage& AImage, int AQuality) {
  QByteArray Data;
  QBuffer Buffer(&Data);
  Buffer.open(QIODevice::WriteOnly);
  // The buffer writes straight into Data, and a null picture is tested first, so an empty result
  // cannot be returned as a picture.
  if (AImage.isNull() || !AImage.save(&Buffer, "JPEG", AQuality))
    throw Exception(QStringLiteral("The picture could not be encoded as JPEG (%1 x %2)")
                        .arg(AImage.width())
                        .arg(AImage.height()));
  return Data;
}

}  // namespace

bool TMiscUtils::IsFetchableURL(const QString& AURL, TAddressOrigin AOrigin) {
  return IsFetchableAddress(QUrl(AURL), AOrigin);
}

bool TMiscUtils::DownloadJPGToBitmap(const QString& URL, QImage& ABitmap, int Height, int Width,
                                     TAddressOrigin AOrigin) {
  try {
    const QUrl Address(URL);
    // Tested before any request is made, so a refused address causes no network traffic.
    if (!IsFetchableAddress(Address, AOrigin)) return false;
    QNetworkAccessManager Manager;
    QNetworkRequest Request{Address};
    // Every hop is checked like the first one.
    Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    Request.setTransferTimeout(30000);
    // Declared after Manager and therefore destroyed before it, which is the order needed because
    // the manager is the reply's parent.
    std::unique_ptr<QNetworkReply> Reply(Manager.get(Request));
    QNetworkReply* const R = Reply.get();
    // Under this policy a redirect waits for redirectAllowed. Aborting ends the reply with an
    // error, so the loop below is left and the method returns false.
    QObject::connect(R, &QNetworkReply::redirected, R, [R, AOrigin](const QUrl& ATarget) {
      if (IsFetchableAddress(ATarget, AOrigin)) emit R->redirectAllowed();
      else R->abort();
    });
    QEventLoop Loop;
    QObject::connect(R, &QNetworkReply::finished, &Loop, &QEventLoop::quit);
    // Waits in a local event loop, so other events of this thread are handled meanwhile and
    // callers must expect that. If the reply had finished already, quit would come before exec and
    // the loop would not end.
    if (!Reply->isFinished()) Loop.exec();
    if (Reply->error() != QNetworkReply::NoError) return false;
    QImage Picture;
    if (!Picture.loadFromData(Reply->readAll())) return false;
    // Without a height the picture gets 70 pixels in height, and a given Width is not used.
    if (Height > 0) ResizeBitmap(Picture, Height, Width);
    else ResizeBitmap(Picture, 70, 0);
    // Assigned at the very end, so ABitmap keeps its old picture when any step fails, including an
    // exception from ResizeBitmap.
    ABitmap = Picture;
    return true;
  } catch (...) {
    CodeSite.SendExceptionThrottled(QStringLiteral("Downloading a picture"));
    return false;
  }
}

// Fits the picture into the box with its proportions kept, then sends it through JPEG at quality
// 50, which also drops transparency. Bit is replaced only after everything succeeded.
void TMiscUtils::ResizeBitmap(QImage& Bit, int Height, int Width) {
  if (Bit.isNull()) throw Exception(QStringLiteral("No picture to resize"));
  // Stands for "no limit" on a side that is not given. 800 x 600 with height 70 and no width
  // becomes 93 x 70. Smaller pictures are enlarged in the same way.
  const int Huge = std::numeric_limits<int>::max() / 4;
  const QSize Box(Width > 0 ? Width : Huge, Height > 0 ? Height : Huge);
  QImage Thumb = (Width > 0 || Height > 0) ? Bit.scaled(Box, Qt::KeepAspectRatio, Qt::SmoothTransformation) : Bit;
  QImage Loaded;
  if (!Loaded.loadFromData(EncodeJPEG(Thumb, 50), "JPEG"))
    throw Exception(QStringLiteral("The thumbnail could not be read back"));
  Bit = Loaded;
}

void TMiscUtils::ResizeBitmapToJPGStream(const QImage& Bit, TMemoryStream& AStream, int Height, int Width,
                                         bool AIsDark) {
  if (Width <= 0 || Height <= 0)
    throw Exception(QStringLiteral("Invalid thumbnail size %1 x %2").arg(Width).arg(Height));
  // The canvas has exactly the requested size and no alpha channel, so transparent parts of the
  // picture show the fill colour.
  QImage Canvas(Width, Height, QImage::Format_RGB32);
  Canvas.fill(AIsDark ? QColor(0xA9, 0xA9, 0xA9) : QColor(0xFF, 0xFF, 0xFF));
  if (!Bit.isNull() && Bit.width() > 0 && Bit.height() > 0) {
    // The smaller factor makes both sides fit. A 100 x 100 picture on a 200 x 100 canvas gets a
    // scale of 1 and is drawn at x = 50, with a bar on each side.
    const double Scale = std::min(double(Width) / Bit.width(), double(Height) / Bit.height());
    const double W = Bit.width() * Scale;
    const double H = Bit.height() * Scale;
    // The painter ends with this block, before the canvas is encoded below.
    QPainter Painter(&Canvas);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Painter.setOpacity(1.0);
    Painter.drawImage(QRectF((Width - W) / 2.0, (Height - H) / 2.0, W, H), Bit);
  }
  AStream.Write(EncodeJPEG(Canvas, 70));
  // Leaves the stream at its start, ready for reading.
  AStream.SetPosition(0);
}

bool TMiscUtils::IsBMP(TMemoryStream& Stream) {
  // Like IsJPEG, leaves the position at 0 whatever it was before, so a caller in the middle of
  // reading has to restore it.
  Stream.SetPosition(0);
  return Stream.Bytes().startsWith("BM");
}

bool TMiscUtils::IsJPEG(TMemoryStream& Stream) {
  Stream.SetPosition(0);
  // Compares the opening bytes only; a damaged picture with a proper beginning still answers true.
  return Stream.Bytes().startsWith("\xFF\xD8\xFF");
}

// ===========================================================================
// Other programs, sounds, user, screen

void TMiscUtils::OpenURL(const QString& AURL) {
  if (const auto Launcher = TPlatformServices::ProcessLauncher()) Launcher->OpenURL(AURL);
}

void TMiscUtils::Exec(const QString& AType, const QString& ACmd, const QString& AParam) {
  const auto Launcher = TPlatformServices::ProcessLauncher();
  if (!Launcher) return;
  // Splits at blanks and knows no quotes, so a word that contains a blank cannot be passed through
  // ACmd. AParam is appended whole and may contain blanks.
  QStringList Arguments = ACmd.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  Arguments << AParam;
  Launcher->StartDetached(AType, Arguments);
}

void TMiscUtils::PlaySound(const QString& AFileName, bool ARessource) {
  if (AFileName.isEmpty()) return;
  // The file name is attached directly, so the folder text has to end with a slash.
  const QString Path = ARessource ? GetResourcesDir(QStringLiteral("Sounds")) + AFileName : AFileName;
  const QFileInfo Info(Path);
  // A missing or unreadable sound is skipped silently.
  if (!Info.isFile() || !Info.isReadable()) return;
  if (const auto Player = TPlatformServices::SoundPlayer()) Player->Play(Info.absoluteFilePath());
}

QString TMiscUtils::GetUsername() {
  // The account database first: the environment is whatever the starter
  // passed on and may name anybody.
  passwd Entry{};
  passwd* Found = nullptr;
  // The strings that Entry points to are stored in this buffer, so it has to live until the name
  // has been copied.
  std::vector<char> Buffer(16384);
  if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found && Found->pw_name &&
      Found->pw_name[0] != '\0')
    return QString::fromLocal8Bit(Found->pw_name);
  return qEnvironmentVariable("USER");
}

double TMiscUtils::GetScreenScale() {
  // A program without a graphical application object has no screens to ask and gets 1.0.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 1.0;
  const QScreen* Screen = QGuiApplication::primaryScreen();
  return Screen ? Screen->devicePixelRatio() : 1.0;
}

// ===========================================================================
// Start at log-in

namespace {

// The name desktops know the program by: its menu entry, its icon and its
// autostart entry share it.
const QString DesktopId = QStringLiteral("varnok-zuro");

QString AutostartDir() {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as every desktop does.
  QString Config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (Config.isEmpty() || !QDir::isAbsolutePath(Config)) Config = QDir::homePath() + QStringLiteral("/.config");
  return QDir::cleanPath(Config + QStringLiteral("/autostart"));
}

// Takes the error number as an argument, so errno has to be read before another call can change
// it.
QString ErrnoText(int AError) {
  return QString::fromLocal8Bit(std::strerror(AError));
}

// Logs and answers false, so that callers can fail with a single return statement.
bool AutorunFailed(const QString& AWhat, const QString& AWhy) {
  CodeSite.SendError(QStringLiteral("Start at log-in: %1: %2").arg(AWhat, AWhy));
  return false;
}

}  // namespace

QString TMiscUtils::AutorunFileName() {
  return AutostartDir() + QLatin1Char('/') + DesktopId + QStringLiteral(".desktop");
}

// Writes one argument for the Exec key in three layers: quotes where a reserved character needs
// them, "%%" for a percent sign, and the escaping of the file format. A path with a blank is put
// in quotes, and "a$b" ends up in the file as "a\\$b" with quotes around it.
QString TMiscUtils::QuoteExecArgument(const QString& AArgument) {
  static const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  static const QString EscapedInQuotes = QStringLiteral("\"`$\\");
  // An empty argument needs quotes as well, or it would vanish from the command line.
  bool Quoted = AArgument.isEmpty();
  for (const QChar C : AArgument)
    if (Reserved.contains(C)) Quoted = true;
  QString Argument;
  if (Quoted) Argument += QLatin1Char('"');
  for (const QChar C : AArgument) {
    // A single "%" would start a field code in an Exec line; doubled it stands for itself.
    if (C == QLatin1Char('%')) {
      Argument += QStringLiteral("%%");
      continue;
    }
    if (Quoted && EscapedInQuotes.contains(C)) Argument += QLatin1Char('\\');
    Argument += C;
  }
  if (Quoted) Argument += QLatin1Char('"');
  // The key's value is a string: its own escaping comes on top, so one
  // backslash of the argument ends up as four in the file.
  Argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return Argument;
}

QString TMiscUtils::AutorunEntryText(const QString& AExePath) {
  // An empty result is the refusal, and SetAutorun turns it into a log line. A relative path is
  // refused because the desktop's working folder at log-in is not ours.
  if (AExePath.isEmpty() || !QDir::isAbsolutePath(AExePath)) return QString();
  // The entry is read line by line, so a line break in the path would end the Exec line early.
  for (const QChar C : AExePath)
    if (C.unicode() < 0x20 || C.unicode() == 0x7F || C == QChar::ReplacementCharacter) return QString();
  // A file name that is no valid UTF-8 would not name the same file again.
  if (QFile::decodeName(QFile::encodeName(AExePath)) != AExePath) return QString();
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Varnok Zuro\n"
                        "Exec=") +
         QuoteExecArgument(AExePath) +
         QStringLiteral("\n"
                        "Icon=") +
         DesktopId +
         QStringLiteral("\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n");
}

bool TMiscUtils::SetAutorun() {
  // The kernel's link, not QCoreApplication::applicationFilePath(): a save
  // may run on any thread, and that one caches without a lock.
  QString Exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  // An update that replaced the file while the program ran leaves the link
  // as "<path> (deleted)"; the path itself starts the new version.
  const QString Deleted = QStringLiteral(" (deleted)");
  // The suffix is cut only if no file really bears that name: "/opt/app (deleted)" becomes
  // "/opt/app".
  if (Exe.endsWith(Deleted) && !QFileInfo::exists(Exe)) Exe.chop(Deleted.size());
  return SetAutorun(Exe);
}

// Checks the path, creates the folder, writes a temporary file and renames it into place. Each
// failure leaves an existing entry as it was and logs its reason.
bool TMiscUtils::SetAutorun(const QString& AExePath) {
  const QString Target = AutorunFileName();
  const QString Text = AutorunEntryText(AExePath);
  if (Text.isEmpty())
    return AutorunFailed(QStringLiteral("no autostart entry for the program path"),
                         QStringLiteral("the path is not absolute or holds characters an entry cannot name"));
  const QString Dir = AutostartDir();
  if (!QDir().mkpath(Dir)) return AutorunFailed(QStringLiteral("cannot create ") + Dir, ErrnoText(errno));

  // Written beside the entry and renamed over it: the desktop never reads a
  // half-written entry, and a symbolic link in its place is replaced rather
  // than followed.
  QTemporaryFile Temp(Dir + QLatin1Char('/') + QLatin1Char('.') + DesktopId + QStringLiteral(".desktop.XXXXXX"));
  if (!Temp.open()) return AutorunFailed(QStringLiteral("cannot write into ") + Dir, Temp.errorString());
  const QByteArray Bytes = Text.toUtf8();
  // The flush hands Qt's buffered bytes to the system; without it the fsync below could miss them.
  if (Temp.write(Bytes) != Bytes.size() || !Temp.flush())
    return AutorunFailed(QStringLiteral("cannot write ") + Temp.fileName(), Temp.errorString());
  // QTemporaryFile creates files for the owner alone, so the usual mode of an entry is set here.
  // The fsync before the rename keeps a power failure from leaving an empty entry under the final
  // name.
  if (::fchmod(Temp.handle(), 0644) != 0 || ::fsync(Temp.handle()) != 0)
    return AutorunFailed(QStringLiteral("cannot write ") + Temp.fileName(), ErrnoText(errno));
  Temp.close();
  if (::rename(QFile::encodeName(Temp.fileName()).constData(), QFile::encodeName(Target).constData()) != 0)
    return AutorunFailed(QStringLiteral("cannot write ") + Target, ErrnoText(errno));
  // Only now, so that each earlier return still deletes the temporary file. After the rename there
  // is nothing left to delete under the temporary name.
  Temp.setAutoRemove(false);
  return true;
}

bool TMiscUtils::RemoveAutorun() {
  // An entry or folder that does not exist counts as removed, so the call can be repeated. A
  // folder in place of the entry makes unlink fail and is reported.
  const QString Target = AutorunFileName();
  // unlink, not a recursive removal: a folder of that name is not ours, and
  // a symbolic link goes without what it points to.
  if (::unlink(QFile::encodeName(Target).constData()) == 0 || errno == ENOENT || errno == ENOTDIR) return true;
  return AutorunFailed(QStringLiteral("cannot remove ") + Target, ErrnoText(errno));
}

// ===========================================================================
// Waiting

std::atomic<bool> ApplicationTerminated{false};

// Measures against a running clock and does not add up the slices, so time spent on events counts
// as waiting. 25 ms without events take about three sleeps of 10, 10 and 5 ms.
void DelayMS(int milliseconds, bool processMessages) {
  if (milliseconds <= 0) return;
  QElapsedTimer Timer;
  Timer.start();
  qint64 Remaining = milliseconds;
  while (Remaining > 0) {
    // Handlers run inside this call and may re-enter the caller. One of them may also end the
    // program, which is why the flag is tested right after it.
    if (processMessages && QCoreApplication::instance()) QCoreApplication::processEvents();
    if (ApplicationTerminated.load()) break;
    Remaining = milliseconds - Timer.elapsed();
    if (Remaining <= 0) break;
    // The last slice is shortened to what is left, so the wait does not run a full 10 ms over its
    // end.
    QThread::msleep(ulong(std::min<qint64>(10, Remaining)));
    if (ApplicationTerminated.load()) break;
    Remaining = milliseconds - Timer.elapsed();
  }
}
