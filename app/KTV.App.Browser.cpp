#include "app/KTV.App.Browser.h"

#include "core/KTV.Paths.h"
#include "core/KTV.Utils.Misc.Process.h"

#include <QFile>
#include <QStringDecoder>
#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

namespace {

Q_LOGGING_CATEGORY(lcBrowser, "varnok.app.browser", QtWarningMsg)

const QString ExternPrefix = QStringLiteral("extern:");

TNavigationDecision Refuse() {
  return {naRefuse, QString()};
}

// The web address behind "extern:" (ARest: what follows it, escaped as the
// web engine hands it on) as a web browser reads it. A host written in
// Unicode comes escaped ("https://m%C3%BCller.de/"): its escapes are
// decoded, as web browsers do with a host, so that it is read as the name
// it stands for (and leaves in its ASCII form). A host whose escapes stand
// for anything but the letters, digits, "-" and "." of a host name (a "/",
// an "@", a ":", a byte that is no UTF-8) is no web address: invalid, as
// is ARest when it is none.
QUrl ExternTarget(const QString& ARest) {
  const qsizetype Slashes = ARest.indexOf(QStringLiteral("://"));
  if (Slashes <= 0) return QUrl(ARest, QUrl::StrictMode);
  const qsizetype Start = Slashes + 3;
  qsizetype End = Start;
  while (End < ARest.size() && ARest[End] != u'/' && ARest[End] != u'?' && ARest[End] != u'#' && ARest[End] != u'\\')
    ++End;
  // The host is the authority without its port; with a user name or an
  // address of IPv6 in brackets, nothing is decoded (the first is refused
  // before, the second has no escapes of a name).
  const QStringView Authority = QStringView(ARest).sliced(Start, End - Start);
  if (!Authority.contains(u'%') || Authority.contains(u'@') || Authority.startsWith(u'['))
    return QUrl(ARest, QUrl::StrictMode);
  qsizetype HostEnd = End;
  if (const qsizetype Colon = Authority.lastIndexOf(u':'); Colon >= 0) HostEnd = Start + Colon;
  const QByteArray Bytes = QByteArray::fromPercentEncoding(ARest.sliced(Start, HostEnd - Start).toLatin1());
  QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString Host = Decoder(Bytes);
  if (Decoder.hasError()) return QUrl();
  for (const QChar C : Host) {
    const char16_t U = C.unicode();
    const bool InName = (U >= u'a' && U <= u'z') || (U >= u'A' && U <= u'Z') || (U >= u'0' && U <= u'9') || U == u'-' ||
                        U == u'.' || U >= 0x80;
    if (!InName) return QUrl();
  }
  return QUrl(ARest.left(Start) + Host + ARest.sliced(HostEnd), QUrl::StrictMode);
}

}  // namespace

const QString PhoneUserAgent = QStringLiteral(
    "Mozilla/5.0 (iPhone; CPU iPhone OS 11_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/11.0 Mobile/15E148 Safari/604.1");

QUrl OwnPagesBaseUrl() {
  return QUrl(QStringLiteral("file:///"));
}

bool ReadTemplatePage(const QString& AName, QString& AText) {
  QFile File(GetResourcesDirPath(QStringLiteral("templates")) + AName);
  if (!File.open(QIODevice::ReadOnly)) {
    qCWarning(lcBrowser) << "page not readable:" << File.fileName();
    return false;
  }
  AText = QString::fromUtf8(File.readAll());
  return true;
}

TNavigationDecision ClassifyNavigation(const QUrl& AUrl) {
  if (!AUrl.isValid() || *AddressRefusal(AUrl)) return Refuse();
  const QString Scheme = AUrl.scheme();  // QUrl keeps schemes lower-case

  if (Scheme == u"http" || Scheme == u"https" || Scheme == u"about" || Scheme == u"data") return {naProceed, {}};

  if (Scheme == u"doapp") {
    // Only the one command the pause page offers; the path is compared as
    // written.
    if (AUrl.path() == u"DoRestore" && AUrl.host().isEmpty()) return {naDoRestore, {}};
    return Refuse();
  }

  if (Scheme == u"extern") {
    // The rest must be a web address of its own: a page must not get the
    // desktop to run "javascript:" or open a local file.
    const QString Whole = AUrl.toString(QUrl::FullyEncoded);
    if (!Whole.startsWith(ExternPrefix)) return Refuse();
    const QUrl Target = ExternTarget(Whole.mid(ExternPrefix.size()));
    if (!Target.isValid() || Target.isRelative() || Target.host().isEmpty()) return Refuse();
    if (Target.scheme() != u"http" && Target.scheme() != u"https") return Refuse();
    return {naOpenExternal, Target.toString(QUrl::FullyEncoded)};
  }

  if (Scheme == u"tel" || Scheme == u"mailto") return {naHandToSystem, AUrl.toString(QUrl::FullyEncoded)};

  if (Scheme == u"file") {
    // Our own pages are shown from text with this base; no page may lead the
    // browser to any other local file.
    if (AUrl == OwnPagesBaseUrl()) return {naProceed, {}};
    return Refuse();
  }

  return Refuse();
}

const char* PageNavigationRefusal(const QUrl& AUrl, const TNavigationSource& ASource) {
  const TNavigationDecision Decision = ClassifyNavigation(AUrl);
  if (Decision.Action == naProceed || Decision.Action == naRefuse) return "";
  // Forms, redirects and the like are no user's choice of this address.
  if (!ASource.LinkClicked) return "not a click on a link";
  // A click on an ordinary link whose handler sends the page to a special
  // address comes as a click on a link too: only the address of the link
  // the user clicked is the user's.
  if (!ASource.PointedAt) return "a script's navigation, not the link the user clicked";
  // The restore belongs to the pause page itself; a site, or a frame of any
  // page, has no business with it.
  if (Decision.Action == naDoRestore && !ASource.MainFrame) return "from a frame";
  if (Decision.Action == naDoRestore && !ASource.OwnPage) return "not on one of the program's own pages";
  return "";
}

TNavigationDecision ClassifyPageNavigation(const QUrl& AUrl, const TNavigationSource& ASource) {
  if (*PageNavigationRefusal(AUrl, ASource)) return Refuse();
  return ClassifyNavigation(AUrl);
}

namespace {

bool CarryOut(const TNavigationDecision& ADecision, const QUrl& AUrl, const char* AWhy,
              const std::function<void()>& ADoRestore) {
  switch (ADecision.Action) {
    case naProceed:
      return true;
    case naDoRestore:
      if (ADoRestore) ADoRestore();
      return false;
    case naOpenExternal:
    case naHandToSystem:
      KTV::Process::OpenURL(ADecision.Target);
      return false;
    case naRefuse:
      // The address may come from any page: its scheme is enough to trace.
      if (const char* ByAddress = AddressRefusal(AUrl); *ByAddress && std::strcmp(AWhy, "address") == 0)
        AWhy = ByAddress;
      qCInfo(lcBrowser).nospace() << "navigation refused (" << AWhy << "), scheme: " << AUrl.scheme();
      return false;
  }
  return false;
}

}  // namespace

bool HandleNavigation(const QUrl& AUrl, const std::function<void()>& ADoRestore) {
  return CarryOut(ClassifyNavigation(AUrl), AUrl, "address", ADoRestore);
}

bool HandleNavigation(const QUrl& AUrl, const TNavigationSource& ASource, const std::function<void()>& ADoRestore,
                      const TLinkAsker& AAsk) {
  const char* Refusal = PageNavigationRefusal(AUrl, ASource);
  if (*Refusal) return CarryOut(Refuse(), AUrl, Refusal, ADoRestore);
  const TNavigationDecision Decision = ClassifyNavigation(AUrl);
  if (!AsksBeforeLeaving(AUrl, ASource)) return CarryOut(Decision, AUrl, "address", ADoRestore);
  if (!AAsk) return CarryOut(Refuse(), AUrl, "no one to ask the dealer", ADoRestore);
  // Only the address the dealer saw leaves, whatever happens meanwhile.
  AAsk(LinkQuestion(Decision), [Decision, AUrl] { CarryOut(Decision, AUrl, "address", {}); });
  return false;
}

bool AsksBeforeLeaving(const QUrl& AUrl, const TNavigationSource& ASource) {
  const TNavigationAction Action = ClassifyPageNavigation(AUrl, ASource).Action;
  return (Action == naHandToSystem || Action == naOpenExternal) && !(ASource.MainFrame && ASource.OwnPage);
}

namespace {

// Characters that hide, overlay or reorder the text around them, or that a
// label does not show: an address with one of them is shown escaped.
bool Unreadable(char32_t ACode) {
  if (ACode == 0xFFFD) return true;  // a byte that was no UTF-8
  switch (QChar::category(ACode)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

// Characters that would turn the order of what stands around them: a host or
// a recipient with one of them is shown escaped, so that it reads left to
// right exactly as it goes out.
bool TurnsOrder(char32_t ACode) {
  switch (QChar::direction(ACode)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
      return true;
    default:
      return false;
  }
}

int HexValue(char AChar) {
  if (AChar >= '0' && AChar <= '9') return AChar - '0';
  if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
  if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
  return -1;
}

// The bytes AEncoded stands for; escapes of the bytes in AKeep stay as they
// are (a "%26" in a query value must not read as the start of another field).
QByteArray Unescape(const QString& AEncoded, const char* AKeep) {
  const QByteArray In = AEncoded.toUtf8();
  QByteArray Out;
  Out.reserve(In.size());
  for (qsizetype I = 0; I < In.size(); ++I) {
    if (In[I] == '%' && I + 2 < In.size() && HexValue(In[I + 1]) >= 0 && HexValue(In[I + 2]) >= 0) {
      const char Byte = char(HexValue(In[I + 1]) * 16 + HexValue(In[I + 2]));
      if (Byte != 0 && std::strchr(AKeep, Byte)) Out += In.mid(I, 3);
      else Out += Byte;
      I += 2;
      continue;
    }
    Out += In[I];
  }
  return Out;
}

// ABytes as the dealer reads them safely: printable ASCII as it is, every
// other byte as its escape.
QString Escaped(QByteArrayView ABytes) {
  static const char Hex[] = "0123456789ABCDEF";
  QString Shown;
  for (const char Byte : ABytes) {
    if (Byte >= 0x20 && Byte < 0x7F) {
      Shown += QLatin1Char(Byte);
      continue;
    }
    Shown += u'%';
    Shown += QLatin1Char(Hex[(uchar(Byte) >> 4) & 0xF]);
    Shown += QLatin1Char(Hex[uchar(Byte) & 0xF]);
  }
  return Shown;
}

// AEncoded decoded for reading, or as it is when the decoded text would hold
// characters that hide or reorder text (or, with AOrderSafe, that turn the
// order of its neighbours).
QString Readable(const QString& AEncoded, const char* AKeep, bool AOrderSafe) {
  const QString Text = QString::fromUtf8(Unescape(AEncoded, AKeep));
  for (const char32_t Code : Text.toUcs4())
    if (Unreadable(Code) || (AOrderSafe && TurnsOrder(Code))) return AEncoded;
  return Text;
}

// AText cut to at most AMax characters (ending in "…" when cut), never inside
// an escape or a surrogate pair.
QString Cut(const QString& AText, qsizetype AMax) {
  if (AText.size() <= AMax) return AText;
  qsizetype End = std::max<qsizetype>(0, AMax);
  if (End > 0 && AText[End - 1].isHighSurrogate()) --End;
  for (qsizetype I = std::max<qsizetype>(0, End - 2); I < End; ++I)
    if (AText[I] == u'%') End = I;
  return AText.left(End) + QChar(0x2026);
}

// A long run without spaces may break anywhere: a zero-width space after
// every 40 characters of a run lets the label wrap it. Each line for itself.
QString Wrappable(const QString& AText) {
  QString Wrapped;
  int Run = 0;
  for (const QChar C : AText) {
    Wrapped += C;
    Run = (C.isSpace() || C == u'\n') ? 0 : Run + 1;
    if (Run >= 40 && !C.isHighSurrogate()) {
      Wrapped += QChar(0x200B);
      Run = 0;
    }
  }
  return Wrapped;
}

// What the question shows of one part of an address, or why it cannot show
// it whole (then Text is of no use).
struct TShown {
  QString Text;
  const char* Refusal = "";
};

const char* const HostTooLongRefusal = "a host too long to show whole";
const char* const NumberCharactersRefusal =
    "a telephone number with other characters than digits, spaces and + - / ( ) . * #";

// ---- Hosts: the readable form only where no label can pass for another name

// The rules follow what web browsers do before they show a host in its
// readable form (Chromium's display policy for international names, with
// the one part that needs data we do not have left out: a list of
// well-known names to compare with; where that list would catch a letter
// that passes for a plain Latin one, such as the dotless "ı" of "gıthub",
// the letter is shown readable only under the top-level names of the
// languages that write it). A host is shown readable only when each of its
// labels
//  - holds only letters of one script in everyday use, or of one of the
//    combinations that are written together (ASCII Latin with Han and the
//    Japanese kana, with Han and Bopomofo, with Han and Hangul), besides the
//    digits 0-9 and "-": "аpple" (a Cyrillic "а" among Latin letters) mixes
//    Cyrillic and Latin, "müller中国" Latin beyond ASCII and Han;
//  - holds nothing outside the letters of those scripts that names are
//    written with today (no symbols, punctuation, marks, digits of other
//    scripts, modifier letters, IPA, small capital or rare Latin letters
//    such as "ƅ", "ǝ" and the "ḷ" of "ḷily", letters of historic scripts
//    such as Cherokee or of old Cyrillic texts, single Hangul jamo instead
//    of syllables);
//  - is not made only of letters that look like Latin ones, digits and "-"
//    (a whole-script look-alike: the Cyrillic "аррӏе" reads "apple", the
//    Thai "ทบพ" reads "nuw" and "ก11" "n11"), unless the host's last label
//    is written in that script as well (".рф"), where nobody takes it for a
//    Latin name, or it is one of a few everyday words that pass for no
//    Latin one ("парк");
//  - is not made only of digits and letters that look like digits ("з00"
//    reads "300"), whatever the top-level name;
//  - has no letter of Han, kana or Bopomofo that reads as a Latin letter,
//    "/" or "-" ("ノ", "丿", "一", "丨", "丫", "乂", "ー") beside letters of
//    other scripts: "google.comノevil.jp" reads "google.com/evil.jp",
//    "e乂ample.com" reads "example.com";
//  - is not written in Katakana with a Hiragana "へ", "べ" or "ぺ" among
//    its letters, nor the other way round (the two look exactly alike);
//  - has no letter that passes for a plain Latin one ("ı", "ĸ", "ə", "þ",
//    "ð", "ħ", "ŧ", "ŋ") under a top-level name other than those of the
//    languages that write it.
// Everything else, and every host whose characters would hide or reorder
// text, is shown in its ASCII ("xn--") form, which is what the desktop
// looks up. A host shown readable with other than ASCII letters has its
// ASCII form beside it ("müller.de (xn--mller-kva.de)").

struct TCodeRange {
  char32_t First;
  char32_t Last;
};

bool InRanges(char32_t ACode, std::initializer_list<TCodeRange> ARanges) {
  return std::any_of(ARanges.begin(), ARanges.end(),
                     [ACode](const TCodeRange& R) { return ACode >= R.First && ACode <= R.Last; });
}

// Scripts in everyday use for names (Unicode's "recommended" scripts);
// historic and rarely used ones (Cherokee, Runic, Gothic, ...) are shown in
// the ASCII form: few readers know them, and several of them have letters
// that look like Latin ones.
bool InEverydayUse(QChar::Script AScript) {
  switch (AScript) {
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Hebrew:
    case QChar::Script_Arabic:
    case QChar::Script_Thaana:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Georgian:
    case QChar::Script_Hangul:
    case QChar::Script_Ethiopic:
    case QChar::Script_Khmer:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Han:
      return true;
    default:
      return false;
  }
}

// The lower-case Latin letters beyond ASCII of the languages written today
// (the letters Unicode recommends for identifiers): Latin-1, Latin
// Extended-A without "ĳ", "ŀ", "ŉ" and "ſ", the letters of Extended-B that
// living languages use (Vietnamese "ơ ư", Romanian "ș ț", Sami, Livonian,
// Azerbaijani "ə"), the letters of Vietnamese in Latin Extended Additional
// and the "ẁ ẃ ẅ" of Welsh. Not the rare and phonetic letters of
// Extended-B and the IPA ("ƅ", "ƍ", "ǝ", "ɑ", "ɡ"), small capitals, the
// click letters "ǀ ǁ ǂ ǃ" (which read as "|" and "!"), the letters with a
// caron of Pinyin ("ǎ ǐ ǒ ǔ ǖ ǘ ǚ ǜ"), which web browsers show in the ASCII
// form (they pass for the letters with a breve), nor the rest of Latin
// Extended Additional: letters of transliterations and old spellings with
// a dot or line below or above ("ḷ", "ḍ", "ṃ", "ḅ") that a reader takes
// for the plain letter ("ḷily" for "lily"). The upper-case letters of
// these ranges never get here.
bool LatinInEverydayUse(char32_t ACode) {
  return InRanges(ACode, {{0xDF, 0xF6},
                          {0xF8, 0x131},
                          {0x134, 0x13E},
                          {0x141, 0x148},
                          {0x14A, 0x17E},
                          {0x1A0, 0x1A1},
                          {0x1AF, 0x1B0},
                          {0x1DE, 0x1E3},
                          {0x1E6, 0x1F0},
                          {0x1F4, 0x1F5},
                          {0x1F8, 0x21B},
                          {0x21E, 0x21F},
                          {0x226, 0x233},
                          {0x259, 0x259},
                          {0x1E81, 0x1E81},
                          {0x1E83, 0x1E83},
                          {0x1E85, 0x1E85},
                          {0x1EA0, 0x1EF9}});
}

// Whether ACode may stand in a label of a host whose last label is ATop:
// a Latin letter beyond ASCII that passes for a plain one (no mark tells
// them apart) only under the top-level names of the languages that write
// it, where a reader knows it; elsewhere the host is shown in the ASCII
// form ("gıthub.com"). Every other character anywhere.
bool AtHome(char32_t ACode, const QString& ATop) {
  switch (ACode) {
    case 0x131:  // ı, reads as i: Turkish, Azerbaijani
      return ATop == u"tr" || ATop == u"az";
    case 0x259:  // ə, reads as e: Azerbaijani
      return ATop == u"az";
    case 0xFE:  // þ, reads as b or p: Icelandic
      return ATop == u"is";
    case 0xF0:  // ð, reads as d or o: Icelandic, Faroese
      return ATop == u"is" || ATop == u"fo";
    case 0x127:  // ħ, reads as h: Maltese
      return ATop == u"mt";
    case 0x167:  // ŧ, reads as t: Northern Sami
    case 0x14B:  // ŋ, reads as n: Sami
      return ATop == u"no" || ATop == u"se" || ATop == u"fi";
    case 0x138:  // ĸ, reads as k: written no more
      return false;
    default:
      return true;
  }
}

// The letters of Hangul that names are written with: syllables. Single
// jamo ("ᅵ", "ᄋ", "ᅳ") read as "l", "o" and "-", and no Korean name is
// spelt with them.
bool HangulSyllable(char32_t ACode) {
  return ACode >= 0xAC00 && ACode <= 0xD7A3;
}

// A character other than ASCII that a label may show in its readable form:
// a letter of a script in everyday use. (IDNA has made every letter lower
// case already: an upper-case or title-case letter here is no plain one.)
bool AllowedInLabel(char32_t ACode) {
  // "ー", the long vowel mark of Japanese, which Unicode counts to no script.
  if (ACode == 0x30FC) return true;
  const QChar::Script Script = QChar::script(ACode);
  if (!InEverydayUse(Script)) return false;
  switch (QChar::category(ACode)) {
    case QChar::Letter_Lowercase:
    case QChar::Letter_Other:
      break;
    case QChar::Letter_Modifier:
      // The iteration marks of Japanese and Chinese ("々", "ゝ", "ヽ");
      // elsewhere modifier letters look like apostrophes and accents.
      if (Script == QChar::Script_Han || Script == QChar::Script_Hiragana || Script == QChar::Script_Katakana) break;
      return false;
    default:
      // Digits of other scripts, symbols, punctuation, marks.
      return false;
  }
  switch (Script) {
    case QChar::Script_Latin:
      return LatinInEverydayUse(ACode);
    case QChar::Script_Hangul:
      return HangulSyllable(ACode);
    case QChar::Script_Cyrillic:
      // The letters of old Church Slavonic and other historic texts
      // (Cyrillic Extended-B and -C), several of them look-alikes of Latin
      // letters ("ꙇ") or of plain Cyrillic ones.
      return !InRanges(ACode, {{0xA640, 0xA69F}, {0x1C80, 0x1C8F}});
    default:
      return true;
  }
}

// A set of characters, sorted so that a look-up is a binary search (the
// build checks the order: a letter added out of place fails to compile).
using TCharSet = std::u32string_view;

constexpr bool SortedSet(TCharSet ASet) {
  return std::adjacent_find(ASet.begin(), ASet.end(), std::greater_equal<char32_t>()) == ASet.end();
}

bool InSet(TCharSet ASet, char32_t ACode) {
  return std::binary_search(ASet.begin(), ASet.end(), ACode);
}

// The letters of each script that look like Latin letters in the usual
// fonts (lower case: IDNA has made every letter lower case). A label made
// only of these (and digits and "-") reads as a Latin name. Digits of other
// scripts that look like Latin letters ("০", "൦") never get this far.
constexpr TCharSet CyrillicLookAlikes =
    // а г е к о п р с т у х ъ ы ь ю ѐ ё ѕ і ї ј ћ ў џ ѡ ѵ ҍ ҏ ҫ ү ұ ҳ һ ҽ ҿ
    // ӏ ӑ ӓ ӕ ӗ ӧ ӯ ӱ ӳ ӽ ӿ ԁ ԃ ԋ ԍ ԗ ԛ ԝ ԥ ԧ ԩ
    U"\u0430\u0433\u0435\u043A\u043E\u043F\u0440\u0441\u0442\u0443\u0445\u044A\u044B\u044C\u044E\u0450"
    U"\u0451\u0455\u0456\u0457\u0458\u045B\u045E\u045F\u0461\u0475\u048D\u048F\u04AB\u04AF\u04B1\u04B3"
    U"\u04BB\u04BD\u04BF\u04CF\u04D1\u04D3\u04D5\u04D7\u04E7\u04EF\u04F1\u04F3\u04FD\u04FF\u0501\u0503"
    U"\u050B\u050D\u0517\u051B\u051D\u0525\u0527\u0529";
constexpr TCharSet GreekLookAlikes =
    // ΐ ά έ ή ί ΰ α γ ε η ι κ ν ο ρ τ υ χ ω ϊ ϋ ό ύ ώ ϲ ϳ ϼ
    U"\u0390\u03AC\u03AD\u03AE\u03AF\u03B0\u03B1\u03B3\u03B5\u03B7\u03B9\u03BA\u03BD\u03BF\u03C1\u03C4"
    U"\u03C5\u03C7\u03C9\u03CA\u03CB\u03CC\u03CD\u03CE\u03F2\u03F3\u03FC";
constexpr TCharSet ArmenianLookAlikes =
    // ա գ զ է լ հ յ ո ռ ս ր ց ւ ք օ
    U"\u0561\u0563\u0566\u0567\u056C\u0570\u0575\u0578\u057C\u057D\u0580\u0581\u0582\u0584\u0585";
constexpr TCharSet EthiopicLookAlikes =
    // ሀ ሁ ሠ ሰ ስ በ ተ ነ ከ ክ ዐ ዑ ዕ ዘ ጠ ፐ ꬅ
    U"\u1200\u1201\u1220\u1230\u1235\u1260\u1270\u1290\u12A8\u12AD\u12D0\u12D1\u12D5\u12D8\u1320\u1350"
    U"\uAB05";
constexpr TCharSet GeorgianLookAlikes =
    // ა ვ ზ ი კ ო პ ს უ ყ ჩ ძ ხ ჰ ჽ ჿ
    U"\u10D0\u10D5\u10D6\u10D8\u10D9\u10DD\u10DE\u10E1\u10E3\u10E7\u10E9\u10EB\u10EE\u10F0\u10FD\u10FF";
constexpr TCharSet ThaiLookAlikes =
    // ก ง ด ท น บ ป พ ฟ ม ร ล ห อ เ แ
    U"\u0E01\u0E07\u0E14\u0E17\u0E19\u0E1A\u0E1B\u0E1E\u0E1F\u0E21\u0E23\u0E25\u0E2B\u0E2D\u0E40\u0E41";
constexpr TCharSet LaoLookAlikes =
    // ຄ ດ ທ ນ ບ ປ ພ ຟ ຣ ວ ອ ຮ
    U"\u0E84\u0E94\u0E97\u0E99\u0E9A\u0E9B\u0E9E\u0E9F\u0EA3\u0EA7\u0EAD\u0EAE";
constexpr TCharSet MyanmarLookAlikes =
    // ခ ဂ ဃ င စ ဌ ထ ပ ယ ဝ ၔ ၜ
    U"\u1001\u1002\u1003\u1004\u1005\u100C\u1011\u1015\u101A\u101D\u1054\u105C";
// The scripts of India (their digits that look like "o", "q" or "2" are
// refused as digits of another script).
constexpr TCharSet DevanagariLookAlikes = U"\u093D";                     // ऽ
constexpr TCharSet GujaratiLookAlikes = U"\u0A9F\u0AA1";                 // ટ ડ
constexpr TCharSet KannadaLookAlikes = U"\u0CBD";                        // ಽ
constexpr TCharSet MalayalamLookAlikes = U"\u0D1F\u0D20\u0D27\u0D28\u0D31";  // ട ഠ ധ ന റ
constexpr TCharSet OriyaLookAlikes = U"\u0B20";                          // ଠ
constexpr TCharSet TamilLookAlikes = U"\u0B9F\u0BAA";                    // ட ப

static_assert(SortedSet(CyrillicLookAlikes) && SortedSet(GreekLookAlikes) && SortedSet(ArmenianLookAlikes) &&
              SortedSet(EthiopicLookAlikes) && SortedSet(GeorgianLookAlikes) && SortedSet(ThaiLookAlikes) &&
              SortedSet(LaoLookAlikes) && SortedSet(MyanmarLookAlikes) && SortedSet(DevanagariLookAlikes) &&
              SortedSet(GujaratiLookAlikes) && SortedSet(KannadaLookAlikes) && SortedSet(MalayalamLookAlikes) &&
              SortedSet(OriyaLookAlikes) && SortedSet(TamilLookAlikes));

TCharSet LatinLookAlikes(QChar::Script AScript) {
  switch (AScript) {
    case QChar::Script_Cyrillic:
      return CyrillicLookAlikes;
    case QChar::Script_Greek:
      return GreekLookAlikes;
    case QChar::Script_Armenian:
      return ArmenianLookAlikes;
    case QChar::Script_Ethiopic:
      return EthiopicLookAlikes;
    case QChar::Script_Georgian:
      return GeorgianLookAlikes;
    case QChar::Script_Thai:
      return ThaiLookAlikes;
    case QChar::Script_Lao:
      return LaoLookAlikes;
    case QChar::Script_Myanmar:
      return MyanmarLookAlikes;
    case QChar::Script_Devanagari:
      return DevanagariLookAlikes;
    case QChar::Script_Gujarati:
      return GujaratiLookAlikes;
    case QChar::Script_Kannada:
      return KannadaLookAlikes;
    case QChar::Script_Malayalam:
      return MalayalamLookAlikes;
    case QChar::Script_Oriya:
      return OriyaLookAlikes;
    case QChar::Script_Tamil:
      return TamilLookAlikes;
    default:
      return {};
  }
}

// Everyday words made only of look-alike letters that nevertheless pass for
// no Latin name (the Cyrillic "парк" or "курс"): shown readable under any
// top-level name.
bool EverydayWord(const QString& ALabel) {
  static constexpr std::u16string_view Words[] = {u"секс",  u"как",     u"коса",     u"курс",  u"парк",  u"такий",
                                                  u"укроп", u"сахарок", u"покраска", u"театр", u"астро", u"пхукет"};
  const std::u16string_view Label(reinterpret_cast<const char16_t*>(ALabel.utf16()), size_t(ALabel.size()));
  return std::find(std::begin(Words), std::end(Words), Label) != std::end(Words);
}

// Letters of other scripts that look like the digits 0-9 ("з" like 3, "б"
// like 6, "ვ" like 3, "丩" like 4). A label of digits and these alone reads
// as a number. (Digits of other scripts, "২" like 2, are refused as
// digits.)
constexpr TCharSet DigitLookAlikes =
    // θ б з ч ҙ ӡ ճ շ उ ও ਤ ੜ ဒ ဝ ვ კ პ ㄐ 丩
    U"\u03B8\u0431\u0437\u0447\u0499\u04E1\u0573\u0577\u0909\u0993\u0A24\u0A5C\u1012\u101D\u10D5\u10D9"
    U"\u10DE\u3110\u4E29";
static_assert(SortedSet(DigitLookAlikes));

bool DigitLookAlike(char32_t ACode) {
  return InSet(DigitLookAlikes, ACode);
}

// Letters of kana and Han that read as "/" or "\" (Katakana "ノ ソ ゾ ン",
// Han "丶 乀 乁 丿"): shown readable only beside a letter of Japanese.
bool SlashLike(char32_t ACode) {
  switch (ACode) {
    case 0x30CE: case 0x30BD: case 0x30BE: case 0x30F3:
    case 0x4E36: case 0x4E40: case 0x4E41: case 0x4E3F:
      return true;
    default:
      return false;
  }
}

// Letters of Han and Bopomofo that read as Latin letters, digits or signs
// ("一" as "-", "二" as "=", "丨" and "ㄧ" as "l", "工" as "I", "丁" and "七"
// as "t", "十" as "+", "丫" as "y", "乂" as "x", "丩" and "ㄐ" as "4", "丶"
// as "\", "亅" as "J", "冖" and "宀" as a hook): shown readable only between
// letters of Chinese and Japanese.
constexpr TCharSet LatinLikeIdeographs =
    // 〇 ㄈ ㄐ ㄒ ㄚ ㄟ ㄧ ㄨ ㄩ ㆲ ㆳ ㆺ 一 丁 七 丅 丆 丨 丩 丫 丶 乂 乛 亅 二 亠 冖
    // 十 宀 巛 工 讠
    U"\u3007\u3108\u3110\u3112\u311A\u311F\u3127\u3128\u3129\u31B2\u31B3\u31BA\u4E00\u4E01\u4E03\u4E05"
    U"\u4E06\u4E28\u4E29\u4E2B\u4E36\u4E42\u4E5B\u4E85\u4E8C\u4EA0\u5196\u5341\u5B80\u5DDB\u5DE5\u8BA0";
static_assert(SortedSet(LatinLikeIdeographs));

bool LatinLikeIdeograph(char32_t ACode) {
  return InSet(LatinLikeIdeographs, ACode);
}

// Whether ACode is a letter of Japanese (kana, Han and the marks that go
// with them); with ABopomofo, of Chinese as well.
bool JapaneseOrChinese(char32_t ACode, bool ABopomofo) {
  if (ACode == 0x30FC) return true;
  switch (QChar::script(ACode)) {
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Han:
      return true;
    case QChar::Script_Bopomofo:
      return ABopomofo;
    default:
      return false;
  }
}

// Whether a letter of Han or kana in ACodes at AAt reads as something else
// where it stands (see above): one that reads as "/" without a letter of
// Japanese beside it, one that reads as a Latin letter, a digit or a sign
// beside a letter of another script, a digit or "-", the long vowel mark
// "ー" (which reads as "-") that follows no kana, an iteration mark ("ゝ",
// "ヽ") that follows no letter of its script.
bool ReadsAsOtherInPlace(const std::u32string& ACodes, size_t AAt) {
  const char32_t Code = ACodes[AAt];
  // The neighbours; 0 (which no label holds) where there is none.
  const char32_t Before = AAt > 0 ? ACodes[AAt - 1] : 0;
  const char32_t After = AAt + 1 < ACodes.size() ? ACodes[AAt + 1] : 0;
  const auto Japanese = [](char32_t C) { return C != 0 && JapaneseOrChinese(C, false); };
  const auto Other = [](char32_t C) { return C != 0 && !JapaneseOrChinese(C, true); };
  const auto Kana = [](char32_t C) {
    return C != 0 && (QChar::script(C) == QChar::Script_Katakana || QChar::script(C) == QChar::Script_Hiragana);
  };
  if (SlashLike(Code) && !Japanese(Before) && !Japanese(After)) return true;
  if (LatinLikeIdeograph(Code)) return Other(Before) || Other(After);
  switch (Code) {
    case 0x30FC:  // ー, also doubled
      return !Kana(Before) && Before != 0x30FC;
    case 0x30FD:  // ヽ
    case 0x30FE:  // ヾ
      return Before == 0 || QChar::script(Before) != QChar::Script_Katakana;
    case 0x309D:  // ゝ
    case 0x309E:  // ゞ
      return Before == 0 || QChar::script(Before) != QChar::Script_Hiragana;
    default:
      return false;
  }
}

// Whether ACode is one of the Hiragana "へ べ ぺ" or the Katakana "ヘ ベ ペ",
// which look exactly alike.
bool KanaHe(char32_t ACode) {
  return (ACode >= 0x3078 && ACode <= 0x307A) || (ACode >= 0x30D8 && ACode <= 0x30DA);
}

// Whether ACodes are written in one kana but for a "へ", "べ" or "ぺ" of
// the other ("アへア" in Katakana with a Hiragana "へ"), which reads as the
// word in one kana that it is not.
bool HeOfTheOtherKana(const std::u32string& ACodes) {
  for (const auto& [He, Script] : {std::pair{char32_t(0x3078), QChar::Script_Katakana},
                                   std::pair{char32_t(0x30D8), QChar::Script_Hiragana}}) {
    bool Foreign = false;  // a "he" of the other kana
    bool Own = false;      // a letter of the label's kana
    bool Rest = false;     // anything else
    for (const char32_t Code : ACodes) {
      if (Code >= He && Code <= He + 2) Foreign = true;
      else if (Code == 0x30FC || QChar::script(Code) == Script) Own = true;
      else Rest = true;
    }
    if (Foreign && Own && !Rest) return true;
  }
  return false;
}

// The one script (besides digits and "-") that ALabel is written in;
// Script_Unknown for a label of digits and "-" alone or of several scripts.
QChar::Script ScriptOf(const QString& ALabel) {
  QChar::Script Found = QChar::Script_Unknown;
  for (const char32_t Code : ALabel.toUcs4()) {
    const QChar::Script Script = QChar::script(Code);
    if (Script == QChar::Script_Common || Script == QChar::Script_Inherited) continue;
    if (Found != QChar::Script_Unknown && Found != Script) return QChar::Script_Unknown;
    Found = Script;
  }
  return Found;
}

// Whether ALabel, a label of a host in its readable form, can be shown so
// without passing for another name (see above); ATop is the host's last
// label, ATopScript its script.
bool LabelReadsAsItself(const QString& ALabel, const QString& ATop, QChar::Script ATopScript) {
  const std::u32string Codes = [&] {
    const QList<uint> Ucs4 = ALabel.toUcs4();
    return std::u32string(Ucs4.begin(), Ucs4.end());
  }();
  std::bitset<QChar::ScriptCount> Scripts;
  bool AllLookLatin = true;
  bool AllDigits = true;  // digits, look-alikes of digits and "-"
  bool DigitLook = false;
  bool LatinBeyondAscii = false;
  bool He = false;
  int Letters = 0;
  for (size_t I = 0; I < Codes.size(); ++I) {
    const char32_t Code = Codes[I];
    if (Code < 0x80) {
      const bool Plain = (Code >= 'a' && Code <= 'z') || (Code >= '0' && Code <= '9') || Code == '-';
      if (!Plain) return false;
      if (Code >= 'a' && Code <= 'z') {
        Scripts.set(QChar::Script_Latin);
        AllDigits = false;
      }
      continue;
    }
    if (Unreadable(Code) || TurnsOrder(Code) || !AllowedInLabel(Code)) return false;
    if (ReadsAsOtherInPlace(Codes, I)) return false;
    if (!AtHome(Code, ATop)) return false;
    if (DigitLookAlike(Code)) DigitLook = true;
    else AllDigits = false;
    if (KanaHe(Code)) He = true;
    const QChar::Script Script = QChar::script(Code);
    if (Script == QChar::Script_Common || Script == QChar::Script_Inherited) continue;
    if (Script == QChar::Script_Latin) LatinBeyondAscii = true;
    Scripts.set(Script);
    ++Letters;
    if (AllLookLatin && !InSet(LatinLookAlikes(Script), Code)) AllLookLatin = false;
  }
  // A number: digits and letters that look like digits, whatever the
  // top-level name.
  if (AllDigits && DigitLook) return false;
  if (He && HeOfTheOtherKana(Codes)) return false;
  if (Scripts.count() > 1) {
    const auto Within = [&](std::initializer_list<QChar::Script> AAllowed) {
      std::bitset<QChar::ScriptCount> Allowed;
      for (const QChar::Script S : AAllowed) Allowed.set(S);
      return (Scripts & ~Allowed).none();
    };
    // Only the scripts that are written together, and of Latin only the
    // letters of ASCII ("müller中国" is no name of either language).
    if (LatinBeyondAscii && Scripts.test(QChar::Script_Latin)) return false;
    return Within({QChar::Script_Latin, QChar::Script_Han, QChar::Script_Hiragana, QChar::Script_Katakana}) ||
           Within({QChar::Script_Latin, QChar::Script_Han, QChar::Script_Bopomofo}) ||
           Within({QChar::Script_Latin, QChar::Script_Han, QChar::Script_Hangul});
  }
  // One script other than Latin, all of whose letters here look like Latin
  // ones: a Latin name, unless the host ends in a label of that script or
  // the label is a word of that script that passes for no Latin name.
  if (Letters > 0 && AllLookLatin && ScriptOf(ALabel) != ATopScript && !EverydayWord(ALabel)) return false;
  return true;
}

// Whether AHost, a host in its readable form, can be shown so.
bool HostReadsAsItself(const QString& AHost) {
  QStringList Labels = AHost.split(u'.');
  while (!Labels.isEmpty() && Labels.last().isEmpty()) Labels.removeLast();
  if (Labels.isEmpty()) return false;
  const QString& Top = Labels.last();
  const QChar::Script TopScript = ScriptOf(Top);
  for (const QString& Label : Labels)
    if (!LabelReadsAsItself(Label, Top, TopScript)) return false;
  return true;
}

// A host as the dealer reads it, from its ASCII form AAce (what the
// desktop looks up): AAce itself when it has no international label, when
// its readable form could pass for another name, or when AAce is no valid
// encoding of a readable form (a cut label: "xn--mller-kv" decodes to
// "müller", which encodes to "xn--mller-kva"; the readable form must name
// the very host that leaves, the case of ASCII letters aside, which the
// name system ignores); otherwise the readable form (ARead) with AAce
// beside it (ABeside).
struct THostShown {
  QString Read;
  QString Beside;
  QString Whole() const { return Beside.isEmpty() ? Read : Read + QStringLiteral(" (") + Beside + u')'; }
};
THostShown ShownHostName(const QString& AAce) {
  if (!AAce.contains(QLatin1String("xn--"), Qt::CaseInsensitive)) return {AAce, {}};
  const QString Unicode = QUrl::fromAce(AAce.toLatin1(), QUrl::IgnoreIDNWhitelist);
  if (Unicode.isEmpty() || Unicode == AAce || !HostReadsAsItself(Unicode)) return {AAce, {}};
  if (QString::fromLatin1(QUrl::toAce(Unicode)).compare(AAce, Qt::CaseInsensitive) != 0) return {AAce, {}};
  return {Unicode, AAce};
}

// The characters a host in an address is made of (after the "@" of a mail
// recipient): ASCII letters, digits, "-" and ".", and every byte of a
// character beyond ASCII.
bool InHostName(char AByte) {
  return (AByte >= 'a' && AByte <= 'z') || (AByte >= 'A' && AByte <= 'Z') || (AByte >= '0' && AByte <= '9') ||
         AByte == '-' || AByte == '.' || uchar(AByte) >= 0x80;
}

// A recipient's host (its bytes, decoded) as the dealer reads it, by the
// host rules above: its ASCII form, or the readable form with the ASCII
// form beside it (an ASCII host without international labels as written);
// one that is no valid international name with every byte beyond ASCII
// escaped. Refused when longer than a host can be.
TShown ShownMailHost(const QByteArray& AHost) {
  const bool Ascii = std::all_of(AHost.begin(), AHost.end(), [](char C) { return uchar(C) < 0x80; });
  if (Ascii) {
    if (AHost.size() > LinkQuestionHostMax) return {{}, HostTooLongRefusal};
    return {ShownHostName(QString::fromLatin1(AHost)).Whole()};
  }
  const QString Text = QString::fromUtf8(AHost);
  const QByteArray Ace = QUrl::toAce(Text);
  if (Ace.isEmpty()) {
    if (AHost.size() > LinkQuestionHostMax) return {{}, HostTooLongRefusal};
    return {Escaped(AHost)};
  }
  if (Ace.size() > LinkQuestionHostMax) return {{}, HostTooLongRefusal};
  return {ShownHostName(QString::fromLatin1(Ace)).Whole()};
}

// Recipients (the address part of a mail address, or a field's value) as
// the dealer reads them: every host after an "@" by ShownMailHost; the text
// between them decoded, or, where that would hold characters that hide or
// reorder text, with every byte beyond printable ASCII escaped.
TShown ShownRecipients(const QString& AEncoded, const char* AKeep) {
  const QByteArray Bytes = Unescape(AEncoded, AKeep);
  TShown Shown;
  const auto AddText = [&](QByteArrayView APart) {
    const QString Text = QString::fromUtf8(APart);
    for (const char32_t Code : Text.toUcs4())
      if (Unreadable(Code) || TurnsOrder(Code)) {
        Shown.Text += Escaped(APart);
        return;
      }
    Shown.Text += Text;
  };
  qsizetype From = 0;
  while (From < Bytes.size()) {
    const qsizetype At = Bytes.indexOf('@', From);
    if (At < 0) break;
    qsizetype End = At + 1;
    while (End < Bytes.size() && InHostName(Bytes[End])) ++End;
    AddText(QByteArrayView(Bytes).sliced(From, At + 1 - From));
    const TShown Host = ShownMailHost(Bytes.sliced(At + 1, End - At - 1));
    if (*Host.Refusal) return Host;
    Shown.Text += Host.Text;
    From = End;
  }
  AddText(QByteArrayView(Bytes).sliced(From));
  return Shown;
}

// The host of an outside address, as the address parser reads it, by the
// host rules above; refused when longer than a host can be.
std::optional<THostShown> ShownHost(const QUrl& AUrl, const char*& ARefusal) {
  const QString Ace = AUrl.host(QUrl::EncodeUnicode);
  if (Ace.size() > LinkQuestionHostMax) {
    ARefusal = HostTooLongRefusal;
    return std::nullopt;
  }
  return ShownHostName(Ace);
}

// ---- What the question shows

// The characters a telephone number may hold (after decoding): the
// digits 0-9, "+ - / ( ) . * #" and spaces. Nothing else is dialled: a
// letter ("1-800-FLOWERS") or a pause or parameter ("," ";") means
// something else to every phone, and digits of other scripts may read as
// other digits.
bool PlainInNumber(char AByte) {
  return (AByte >= '0' && AByte <= '9') || (AByte != 0 && std::strchr("+-/().*# ", AByte) != nullptr);
}

// The number of a "tel:" address as the dealer reads it: decoded, made of
// digits, "+ - / ( ) . * #" and spaces only (nothing there can turn the
// order of the digits or hide one), never cut. Refused with anything else
// in it, without a digit, with a host in its place ("tel://…"), or when
// longer than LinkQuestionAddressMax.
TShown ShownNumber(const QString& AEncodedNumber) {
  // "tel://+4930123": the address parser reads a host there (0.75.58.75),
  // and that is what would leave.
  if (AEncodedNumber.startsWith(QStringLiteral("//")))
    return {{}, "a telephone address with a host in the place of the number"};
  const QByteArray Number = Unescape(AEncodedNumber, "");
  if (!std::all_of(Number.begin(), Number.end(), PlainInNumber)) return {{}, NumberCharactersRefusal};
  if (std::none_of(Number.begin(), Number.end(), [](char AByte) { return AByte >= '0' && AByte <= '9'; }))
    return {{}, "a telephone address without a number"};
  if (Number.size() > LinkQuestionAddressMax) return {{}, "a telephone number too long to show whole"};
  return {QString::fromLatin1(Number)};
}

// The fields of a mail address whose values may be cut for the question:
// the text of the mail. Every other field (to, cc, bcc and whatever a mail
// program may take for a recipient) is shown whole.
bool CuttableMailField(const QString& AEncodedName) {
  const QString Name = QString::fromUtf8(Unescape(AEncodedName, "")).trimmed().toLower();
  return Name == u"subject" || Name == u"body";
}

// A "mailto:" address (without the scheme, percent-escaped) as the dealer
// reads it: the address part and every field but the subject and the body
// whole (ShownRecipients), the subject and the body decoded and cut
// together to LinkQuestionAddressMax characters. Refused when what is shown
// whole - everything but the text of the subject and the body: recipients,
// field names, "?", "&", "=", empty fields, a host's ASCII form beside it -
// is longer than LinkQuestionMailWholeMax, or a host is longer than a host
// can be; the count stops there, so a long address costs no more.
TShown ShownMailAddress(const QString& AEncoded) {
  const char* const TooMany = "recipients too many to show whole";
  const qsizetype Mark = AEncoded.indexOf(u'?');
  TShown Shown = ShownRecipients(Mark < 0 ? AEncoded : AEncoded.left(Mark), "%?&=#");
  if (*Shown.Refusal) return Shown;
  // The characters shown of the subject and the body, which have their own
  // bound.
  qsizetype OfText = 0;
  qsizetype Left = LinkQuestionAddressMax;
  const auto TooLong = [&] { return Shown.Text.size() - OfText > LinkQuestionMailWholeMax; };
  if (TooLong()) return {{}, TooMany};
  if (Mark < 0) return Shown;
  Shown.Text += u'?';
  qsizetype From = Mark + 1;
  for (bool First = true;; First = false) {
    if (!First) Shown.Text += u'&';
    if (TooLong()) return {{}, TooMany};
    qsizetype End = AEncoded.indexOf(u'&', From);
    if (End < 0) End = AEncoded.size();
    const QStringView Field = QStringView(AEncoded).sliced(From, End - From);
    const qsizetype Equals = Field.indexOf(u'=');
    const QString Name = (Equals < 0 ? Field : Field.first(Equals)).toString();
    Shown.Text += Readable(Name, "%?&=#", true);
    if (Equals >= 0) {
      Shown.Text += u'=';
      const QString Value = Field.sliced(Equals + 1).toString();
      if (CuttableMailField(Name)) {
        const QString Text = Cut(Readable(Value, "%&=#", false), Left);
        // An "…" past the bound counts as shown whole.
        const qsizetype Counted = std::min(Text.size(), Left);
        Left -= Counted;
        OfText += Counted;
        Shown.Text += Text;
      } else {
        const TShown Recipients = ShownRecipients(Value, "%?&=#");
        if (*Recipients.Refusal) return Recipients;
        Shown.Text += Recipients.Text;
      }
    }
    if (TooLong()) return {{}, TooMany};
    if (End >= AEncoded.size()) break;
    From = End + 1;
  }
  return Shown;
}

// An outside address as the dealer reads it: the host on a line of its own
// (ShownHost), then the address, whose path, query and fragment are decoded
// for reading (where that is safe) and cut to LinkQuestionAddressMax
// characters; scheme, host and port are never cut. Refused for a host
// longer than a host can be.
TShown ShownOutsideAddress(const QString& AEncoded) {
  const QUrl Url(AEncoded, QUrl::StrictMode);
  const char* Refusal = "";
  const std::optional<THostShown> Host = ShownHost(Url, Refusal);
  if (!Host) return {{}, Refusal};
  QString Start = Url.scheme() + QStringLiteral("://") + (Host->Read.contains(u':') ? u'[' + Host->Read + u']' : Host->Read);
  if (Url.port() >= 0) Start += u':' + QString::number(Url.port());
  QString Rest = Url.path(QUrl::FullyEncoded);
  if (Url.hasQuery()) Rest += u'?' + Url.query(QUrl::FullyEncoded);
  if (Url.hasFragment()) Rest += u'#' + Url.fragment(QUrl::FullyEncoded);
  return {Host->Whole() + u'\n' + Start + Cut(Readable(Rest, "%?#", false), LinkQuestionAddressMax)};
}

// The authority of an address ("user@host:port" in "https://user@host:port/p"),
// as written; empty when it has none.
QString Authority(const QString& AAddress) {
  const qsizetype Start = AAddress.indexOf(QStringLiteral("//"));
  if (Start < 0) return QString();
  qsizetype End = Start + 2;
  while (End < AAddress.size() && AAddress[End] != u'/' && AAddress[End] != u'?' && AAddress[End] != u'#' &&
         AAddress[End] != u'\\')
    ++End;
  return AAddress.mid(Start + 2, End - Start - 2);
}

// The length of AUrl's parts decoded, a lower bound of its length in any
// form (an escape or a character beyond ASCII is one character decoded,
// three to twelve escaped). The parser's parts cannot be measured without a
// copy; the decoded copy is the shortest (an address of megabytes of "%"
// is kept as three times as many characters).
qsizetype DecodedLength(const QUrl& AUrl) {
  return AUrl.userName(QUrl::FullyDecoded).size() + AUrl.password(QUrl::FullyDecoded).size() +
         AUrl.host(QUrl::FullyDecoded).size() +
         AUrl.path(QUrl::FullyDecoded).size() + AUrl.query(QUrl::FullyDecoded).size() +
         AUrl.fragment(QUrl::FullyDecoded).size();
}

// Why AddressRefusal refuses AUrl, its scheme one that leaves.
const char* RefusalOfLeaving(const QUrl& AUrl, const QString& AScheme) {
  // Far longer than anything the question shows: refused before anything
  // is decoded or parsed again.
  if (DecodedLength(AUrl) > LinkQuestionAddressLengthMax) return AddressTooLongRefusal;
  const QString Whole = AUrl.toString(QUrl::FullyEncoded);
  if (Whole.size() > LinkQuestionAddressLengthMax) return AddressTooLongRefusal;
  if (AScheme == u"extern") {
    if (!Whole.startsWith(ExternPrefix)) return "";
    const QString Rest = Whole.mid(ExternPrefix.size());
    // What a user name may look like is up to the page: it is never the
    // dealer's, and the desktop's browser would go to the host behind it.
    if (Authority(Rest).contains(u'@')) return "an outside address with a user name or password";
    const QUrl Target = ExternTarget(Rest);
    // No web address at all: ClassifyNavigation refuses it.
    if (!Target.isValid() || Target.host().isEmpty()) return "";
    return ShownOutsideAddress(Target.toString(QUrl::FullyEncoded)).Refusal;
  }
  if (AScheme == u"tel") return ShownNumber(Whole.mid(4)).Refusal;
  return ShownMailAddress(Whole.mid(7)).Refusal;
}

}  // namespace

const char* AddressRefusal(const QUrl& AUrl) {
  if (!AUrl.isValid()) return "not a valid address";
  const QString Scheme = AUrl.scheme();
  if (Scheme != u"extern" && Scheme != u"tel" && Scheme != u"mailto") return "";
  // The last address judged, with its reason: one navigation is judged
  // several times over (the engine's question, the page's rules, the
  // hand-over), and an address of megabytes is measured only once
  // (comparing addresses copies nothing).
  thread_local QUrl LastUrl;
  thread_local const char* LastRefusal = "";
  if (!LastUrl.isEmpty() && AUrl == LastUrl) return LastRefusal;
  LastRefusal = RefusalOfLeaving(AUrl, Scheme);
  LastUrl = AUrl;
  return LastRefusal;
}

TLinkQuestion LinkQuestion(const TNavigationDecision& ADecision) {
  const QString& Target = ADecision.Target;
  // What ClassifyNavigation refuses has no question either.
  if (Target.size() > LinkQuestionAddressLengthMax) return {};
  if (ADecision.Action == naOpenExternal) {
    const TShown Shown = ShownOutsideAddress(Target);
    if (*Shown.Refusal) return {};
    return {QStringLiteral("%1 im Browser öffnen?").arg(Wrappable(Shown.Text)), QStringLiteral("Öffnen")};
  }
  if (ADecision.Action != naHandToSystem) return {};
  const qsizetype Colon = Target.indexOf(u':');
  const QString Scheme = Target.left(Colon).toLower();
  if (Scheme == u"mailto") {
    const TShown Shown = ShownMailAddress(Target.mid(Colon + 1));
    if (*Shown.Refusal) return {};
    return {QStringLiteral("E-Mail an %1 schreiben?").arg(Wrappable(Shown.Text)), QStringLiteral("Schreiben")};
  }
  const TShown Shown = ShownNumber(Target.mid(Colon + 1));
  if (*Shown.Refusal) return {};
  return {QStringLiteral("%1 anrufen?").arg(Wrappable(Shown.Text)), QStringLiteral("Anrufen")};
}

QString ShownPageHost(const QUrl& AOrigin) {
  if (AOrigin.isEmpty()) return QString();
  const QString Ace = AOrigin.host(QUrl::EncodeUnicode);
  if (Ace.isEmpty()) return AOrigin.scheme();
  const QString Host = Cut(ShownHostName(Ace).Whole(), 2 * LinkQuestionHostMax + 3);
  return AOrigin.port() < 0 ? Host : Host + u':' + QString::number(AOrigin.port());
}

QString BrowserActivityIndicator(TMainTab ATab) {
  switch (ATab) {
    case tiVehicles:
      return QStringLiteral("aniCarsBrowser");
    case tParkingPlace:
      return QStringLiteral("aniParkingBrowser");
    case tParallelSearch:
      return QStringLiteral("aniParallelSearch");
    case tPriceRanking:
      return QStringLiteral("aniPriceRanking");
    case tiTopOffers:
      return QStringLiteral("aniTopOffers");
    case tiOverview:
    case tAuctions:
    case tSearchMasks: break;
  }
  return QString();
}
