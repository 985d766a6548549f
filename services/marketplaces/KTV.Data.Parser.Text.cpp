/*
 * Provides the text tools behind the page parsers: pattern compilation, replacing and removing,
 * tag stripping, entity decoding, number normalization and the collection of span texts. The
 * cleaning functions return a new text and leave their argument alone, so callers chain them, and
 * the order of the chain often decides the result. For numbers written by scripts,
 * CollectScriptIds gathers the ids and GetSpanTexts turns them into texts of the same count and
 * order. Callers pass outside text through ValidatedPage before searching it.
 */
#include "services/marketplaces/KTV.Data.Parser.Text.h"

#include "core/CodeSiteLogging.h"
#include "core/KTV.Classes.h"
#include "core/KTV.RegExpr.h"
#include "core/KTV.SysUtils.h"
#include "core/KTV.Utils.Misc.Text.h"
#include "core/StrUtilsEx.h"

#include <QHash>

#include <cmath>
#include <mutex>

using namespace Qt::StringLiterals;

namespace KTV::PageText {

// Intended for initializing function-local statics. If it throws there, the static stays
// uninitialized and the next call tries again.
std::shared_ptr<const TRegExprPattern> CompileConstant(const QString& AExpression, bool AIgnoreCase, bool ADotAll) {
  TRegExprOptions Options;
  Options.IgnoreCase = AIgnoreCase;
  Options.DotAll = ADotAll;
  QString Error;
  auto Result = TRegExprPattern::Compile(AExpression, Options, &Error);
  if (!Result) throw ERegExpr(u"Page pattern %1: %2"_s.arg(AExpression, Error));
  // Without JIT code a search of a hostile page may take seconds: say so once.
  static std::once_flag Reported;
  if (!Result->IsJitCompiled())
    std::call_once(Reported, [] { CodeSite.SendError(u"Page patterns run without JIT code"_s); });
  return Result;
}

QString ReplaceAll(const QString& AText, const QString& AOld, const QString& ANew) {
  return FastStringReplace(AText, AOld, ANew, rfReplaceAll);
}

QString ReplaceFirst(const QString& AText, const QString& AOld, const QString& ANew) {
  return FastStringReplace(AText, AOld, ANew);
}

// The texts are removed one after another, each from the result of the one before, so an early
// removal can create a match for a later one: without the tab, "+\t49" becomes "+49".
QString RemoveAll(const QString& AText, std::initializer_list<QString> AOld) {
  QString Result = AText;
  for (const QString& Old : AOld) Result = FastStringReplace(Result, Old, QString(), rfReplaceAll);
  return Result;
}

// FastPosEx counts from 1, so 0 means not found.
bool Contains(const QString& AText, const QString& ASubStr) { return FastPosEx(ASubStr, AText, 1) > 0; }

}  // namespace KTV::PageText

using namespace KTV::PageText;

// ---------------------------------------------------------------------------
// TKTVParser

QString TKTVParser::NormalizePhoneNumber(const QString& AText, bool AsDisplay) {
  // The blanks go last because two of the replacements need them. "+49 030 / 123-45" becomes "+49
  // (0)30 / 123-45", loses the plus sign and ends as "49(0)3012345".
  if (AsDisplay) {
    QString S = ReplaceAll(AText, u"49 0"_s, u"49 (0)"_s);
    S = ReplaceAll(S, u"+"_s, QString());
    S = ReplaceAll(S, u" 0 "_s, u"(0)"_s);
    return RemoveAll(S, {u"/"_s, u"-"_s, u" "_s});
  }
  // The bare form drops country code, trunk zero and separators, so that "+49 (0)30 123-45" and
  // "030 / 12345" both give "3012345". Only the first run of digits is returned, and a text
  // without digits gives an empty string.
  QString S = RemoveAll(AText, {u"\t"_s, u"+49"_s, u"0049"_s, u"(0)"_s, u"/"_s, u"-"_s, u" "_s});
  if (S.startsWith(u'0')) S.remove(0, 1);
  static const auto Digits = CompileConstant(u"[0-9]+"_s);
  TRegExpr R(Digits);
  return R.Exec(S) ? R.Match(0) : QString();
}

QString TKTVParser::StripHTMLTags(const QString& AText) {
  // A letter must follow "<" or "</", so HTML comments and a lone "<" stay. Nothing replaces a
  // tag: "a<br>b" becomes "ab".
  static const auto Tag = CompileConstant(u"</?[A-Za-z]+[^>]*>"_s);
  return Tag->Replace(AText, QString(), true, false);
}

namespace KTV::PageText {

namespace {

// The order of the rows is part of the result. "&amp;" comes after "&euro;" but before "&auml;",
// so "&amp;auml;" ends as "ä", while "&amp;euro;" stops at "&euro;".
constexpr TEntityStep Steps[] = {
    {u"&euro;", u'€'},   {u"&#128;", u'€'},   {u"&quot;", u'"'},   {u"&#34;", u'"'},    {u"&amp;", u'&'},
    {u"&#38;", u'&'},    {u"&lt;", u'<'},     {u"&#60;", u'<'},    {u"&gt;", u'>'},     {u"&#62;", u'>'},
    {u"&nbsp;", u' '},   {u"&sect;", u'§'},   {u"&copy;", u'©'},   {u"&laquo;", u'«'},  {u"&reg;", u'®'},
    {u"&acute;", u'´'},  {u"&#180;", u'´'},   {u"&ordm;", u'º'},   {u"&raquo;", u'»'},  {u"&frac14;", u'¼'},
    {u"&frac12;", u'½'}, {u"&frac34;", u'¾'}, {u"&Agrave;", u'À'}, {u"&Aacute;", u'Á'}, {u"&Acirc;", u'Â'},
    {u"&Atilde;", u'Ã'}, {u"&Auml;", u'Ä'},   {u"&#196;", u'Ä'},   {u"&Aring;", u'Å'},  {u"&Ccedil;", u'Ç'},
    {u"&Egrave;", u'È'}, {u"&Eacute;", u'É'}, {u"&Ecirc;", u'Ê'},  {u"&Euml;", u'Ë'},   {u"&Igrave;", u'Ì'},
    {u"&Iacute;", u'Í'}, {u"&Icirc;", u'Î'},  {u"&Iuml;", u'Ï'},   {u"&Ntilde;", u'Ñ'}, {u"&Ograve;", u'Ò'},
    {u"&Oacute;", u'Ó'}, {u"&Ocirc;", u'Ô'},  {u"&Otilde;", u'Õ'}, {u"&Ouml;", u'Ö'},   {u"&#214;", u'Ö'},
    {u"&times;", u'×'},  {u"&Oslash;", u'Ø'}, {u"&Ugrave;", u'Ù'}, {u"&Uacute;", u'Ú'}, {u"&Ucirc;", u'Û'},
    {u"&Uuml;", u'Ü'},   {u"&#220;", u'Ü'},   {u"&Yacute;", u'Ý'}, {u"&szlig;", u'ß'},  {u"&agrave;", u'à'},
    {u"&aacute;", u'á'}, {u"&acirc;", u'â'},  {u"&atilde;", u'ã'}, {u"&auml;", u'ä'},   {u"&#228;", u'ä'},
    {u"&egrave;", u'è'}, {u"&#232;", u'è'},   {u"&eacute;", u'é'}, {u"&#233;", u'é'},   {u"&ecirc;", u'ê'},
    {u"&euml;", u'ë'},   {u"&igrave;", u'ì'}, {u"&iacute;", u'í'}, {u"&eth;", u'ð'},    {u"&ntilde;", u'ñ'},
    {u"&ograve;", u'ò'}, {u"&oacute;", u'ó'}, {u"&ocirc;", u'ô'},  {u"&otilde;", u'õ'}, {u"&ouml;", u'ö'},
    {u"&#246;", u'ö'},   {u"&divide;", u'÷'}, {u"&oslash;", u'ø'}, {u"&ugrave;", u'ù'}, {u"&uacute;", u'ú'},
    {u"&ucirc;", u'û'},  {u"&uuml;", u'ü'},   {u"&#252;", u'ü'},   {u"&yacute;", u'ý'}, {u"&yuml;", u'ÿ'},
    {u"&#223;", u'ß'},
};
// Catches a row lost or added by accident; the number has to change together with the table.
static_assert(std::size(Steps) == 86);

}  // namespace

// The span refers to the static table and so stays valid for the whole run of the program.
std::span<const TEntityStep> EntitySteps() { return Steps; }

}  // namespace KTV::PageText

QString TKTVParser::DecodeHTMLEntities(const QString& AText) {
  // Step by step on purpose: each step works on the result of the one
  // before, which a single-pass decoder would not do ("&amp;lt;" -> "<").
  QString S = AText;
  for (const TEntityStep& Step : Steps) {
    if (!S.contains(u'&')) break;  // nothing left that a later step could find
    S = ReplaceAll(S, QString::fromUtf16(Step.Entity), QString(QChar(Step.Replacement)));
  }
  return S;
}

QString TKTVParser::RemoveQuotes(const QString& AText) {
  return RemoveAll(AText, {u"`"_s, u"´"_s, u";"_s, u"'"_s, u"\""_s});
}

QString TKTVParser::CapitalizeWords(const QString& AText) {
  QString Result = AText;
  for (qsizetype I = 0; I < Result.size(); ++I) {
    const char16_t C = Result.at(I).unicode();
    // Only a to z at the start or after a blank are raised, by the ASCII distance of 32. "bad
    // homburg" becomes "Bad Homburg", while a leading "ü" or a letter after a hyphen stays as it
    // is.
    if ((I == 0 || Result.at(I - 1).unicode() == u' ') && C >= u'a' && C <= u'z') Result[I] = QChar(C - 32);
  }
  return Result;
}

// ---------------------------------------------------------------------------
// Local routines

namespace {

// The protected routines for the free functions below.
class TTextRoutines : public TKTVParser {
public:
  using TKTVParser::DecodeHTMLEntities;
  using TKTVParser::StripHTMLTags;
};

}  // namespace

namespace KTV::PageText {

QString RemoveLineBreaks(const QString& AText, bool ACRLF) {
  // Only the exact pair is removed. With False that is LF followed by CR, so a single "\r\n"
  // between two words remains.
  return ReplaceAll(AText, ACRLF ? u"\r\n"_s : u"\n\r"_s, QString());
}

QString FormatThousands(const QString& AText) {
  const TFormatSettings& FS = DefaultFormatSettings();
  const double Value = StrToFloat(AText, FS);
  // NaN and infinity are rejected before rounding. ParseMobileDocumentOld catches nothing, so the
  // exception ends its parse.
  if (!std::isfinite(Value)) throw EConvertError(u"'%1' is not a valid floating point value"_s.arg(AText));
  // A format without decimals rounds halves away from zero (unlike Round).
  return FormatWholeNumber(std::round(Value), FS);
}

QString KWToPS(const QString& AText) { return KTV::Text::GetPSFromKW(AText); }

QString RemoveLFCR(const QString& AText) { return RemoveLineBreaks(AText, false); }

QString CleanAddressText(const QString& AText) {
  // Decoding comes first here, so markup written as entities is stripped as well.
  QString S = TTextRoutines::DecodeHTMLEntities(AText);
  S = ReplaceAll(S, u"\t"_s, QString());
  // Must precede the tag stripping, which would delete the closing paragraph tag and run two lines
  // together.
  S = ReplaceAll(S, u"</p>"_s, u"\r\n"_s);
  while (Contains(S, u"  "_s)) S = ReplaceAll(S, u"  "_s, u" "_s);
  S = TTextRoutines::StripHTMLTags(S);
  // The postal-code line and, "." crossing lines and "$" being the end of the
  // text, everything after it.
  static const auto PostalLine = CompileConstant(uR"([D]+-[0-9]{5}\s{1,}(.*?)$)"_s);
  TRegExpr R(PostalLine);
  if (R.Exec(S)) S = ReplaceFirst(S, R.Match(0), QString());
  // Runs of line breaks are collapsed by way of a marker: "a\r\n\r\nb" becomes "a<br><br>b", then
  // "a<br>b", and finally "a\r\nb". Tags were stripped before, so the marker is free for this.
  S = ReplaceAll(S, u"\r\n"_s, u"<br>"_s);
  while (Contains(S, u"<br><br>"_s)) S = ReplaceAll(S, u"<br><br>"_s, u"<br>"_s);
  return ReplaceAll(S, u"<br>"_s, u"\r\n"_s);
}

void CollectScriptIds(const QString& APage, QStringList& AList) {
  static const auto Call = CompileConstant(uR"(\$\('#id[\d]+'\))"_s);
  static const auto Id = CompileConstant(uR"(id\d+)"_s);
  TRegExpr R(Call);
  if (R.Exec(APage)) {
    TRegExpr IdR(Id);
    do {
      // The inner search takes the bare id out of the call: "$('#id12')" gives "id12". Repeated
      // calls add the id again.
      if (IdR.Exec(R.Match(0))) AList.append(IdR.Match(0));
    } while (R.ExecNext());
  }
  // The first id is dropped as soon as there are two: id1, id2, id3 leaves id2, id3, whereas a
  // single id is kept. The count includes what the list held before, so callers should pass an
  // empty one.
  if (AList.size() >= 2) AList.removeFirst();
}

namespace {

// The span text of AId, searched in APageExpr's InputString from the 1-based
// position AFrom. The expression object keeps the page, so the page's UTF-16
// check runs once for all ids.
QString SpanText(TRegExpr& APageExpr, const QString& AId, int AFrom) {
  // Built per call: the id is part of the pattern.
  APageExpr.Expression = u"<span id='"_s + AId + u"'>(.*?)</span>"_s;
  if (!APageExpr.ExecPos(AFrom)) return QString();
  return Trim(RemoveAll(TTextRoutines::StripHTMLTags(APageExpr.Match(0)), {u"\t"_s, u"\n"_s, u"\r"_s}));
}

}  // namespace

// Suits a single id. For several, GetSpanTexts avoids setting up the page and searching from its
// start each time.
QString GetSpanText(const QString& APage, const QString& AId) {
  TRegExpr R;
  R.InputString = APage;
  return SpanText(R, AId, 1);
}

QStringList GetSpanTexts(const QString& APage, const QStringList& AIds) {
  // Where the first span of each id begins (1-based). No match of an id's
  // pattern can begin before that, and none exists without such a span.
  static const auto SpanStart = CompileConstant(uR"(<span id='(id\d+)'>)"_s);
  QHash<QString, int> FirstSpan;
  TRegExpr R(SpanStart);
  if (R.Exec(APage)) {
    do {
      const QString Id = R.Match(1);
      // Later spans with the same id are ignored, just as a search from the start of the page
      // would stop at the first.
      if (!FirstSpan.contains(Id)) FirstSpan.insert(Id, R.MatchPos(0));
    } while (R.ExecNext());
  }
  QHash<QString, QString> Texts;
  QStringList Result;
  Result.reserve(AIds.size());
  for (const QString& Id : AIds) {
    const auto Span = FirstSpan.constFind(Id);
    if (Span == FirstSpan.constEnd()) {
      // The empty placeholder keeps the result aligned with AIds, one text per id.
      Result.append(QString());
      continue;
    }
    auto It = Texts.constFind(Id);
    // R still holds the page from the search above, and SpanText only exchanges its expression. A
    // repeated id takes its text from the cache.
    if (It == Texts.constEnd()) It = Texts.insert(Id, SpanText(R, Id, Span.value()));
    Result.append(It.value());
  }
  return Result;
}

QString ValidatedPage(const QString& APage) {
  if (APage.isValidUtf16()) return APage;
  QString Result = APage;
  const qsizetype N = Result.size();
  for (qsizetype I = 0; I < N; ++I) {
    const QChar C = Result.at(I);
    // A proper pair is stepped over as a unit. A high surrogate at the very end has no partner and
    // falls through to the replacement.
    if (C.isHighSurrogate() && I + 1 < N && Result.at(I + 1).isLowSurrogate()) {
      ++I;
      continue;
    }
    // One code unit replaces one code unit, so the length and all positions in the text stay the
    // same.
    if (C.isSurrogate()) Result[I] = QChar::ReplacementCharacter;
  }
  return Result;
}

}  // namespace KTV::PageText
