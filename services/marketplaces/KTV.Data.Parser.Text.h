#pragma once

// Text routines of the marketplace page parsers: they clean the values that
// the parsers cut out of HTML pages (markup, entities, line breaks, telephone
// decoration).
//
// Everything here is stateless: the regular expressions are constants
// compiled once and shared, every call works on its own copies, so any thread
// may call any routine at any time. Positions are 1-based UTF-16 units, as
// FastPosEx counts them. Plain replacements are FastStringReplace
// replace-all, case-sensitive, left to right without rescanning what was
// inserted; a chain of replacements works on the result of the step before.
//
// Matching rules (core/KTV.RegExpr): case-sensitive unless a pattern begins
// with "(?i)", "." matches line breaks, "$" is the end of the whole text,
// \d \s \w are ASCII. A match that runs into the match limit is no match.

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <span>

class TRegExprPattern;

// The base of the page parsers: no fields, the shared cleaning routines.
class TKTVParser {
public:
  TKTVParser() = default;
  virtual ~TKTVParser() = default;

protected:
  // AsDisplay: "49 0" -> "49 (0)", then every "+" removed, " 0 " -> "(0)",
  // every "/", "-" and blank removed: the digits with a written "(0)" kept
  // ("+49 0 30/123-45 6" -> "49(0)30123456"). Otherwise the bare national
  // digits: tabs, "+49", "0049", "(0)", "/", "-" and blanks removed, a
  // leading "0" dropped, then the first run of digits ("" when none).
  static QString NormalizePhoneNumber(const QString& AText, bool AsDisplay);
  // Removes every "</?[A-Za-z]+[^>]*>"; comments and stray "<" stay.
  static QString StripHTMLTags(const QString& AText);
  // The fixed list of entities, one replace-all after the other in the
  // list's order ("&amp;" early, so "&amp;lt;" ends as "<"); "&nbsp;" becomes
  // a plain blank, "&#128;" the euro sign. Entities not in the list stay.
  static QString DecodeHTMLEntities(const QString& AText);
  // Removes every "`", "´", ";", "'" and '"'.
  static QString RemoveQuotes(const QString& AText);
  // The first character and every character after a blank (U+0020) becomes
  // upper case when it is one of a-z; nothing else changes.
  static QString CapitalizeWords(const QString& AText);
};

namespace KTV::PageText {

// One step of DecodeHTMLEntities: the entity text and its replacement.
struct TEntityStep {
  const char16_t* Entity;
  char16_t Replacement;
};
// The steps in the order they run.
std::span<const TEntityStep> EntitySteps();

// ACRLF: removes every CR LF pair; otherwise every LF CR pair. Single CR or
// LF characters stay.
QString RemoveLineBreaks(const QString& AText, bool ACRLF);
// The number (DefaultFormatSettings) with thousands separators and no
// decimals, halves rounded away from zero ("1234567" -> "1.234.567" in
// German). Throws EConvertError for a text that is no number.
QString FormatThousands(const QString& AText);
// Kilowatts as horsepower: the whole number (0 when the text is none) times
// 1.35962, rounded half to even ("100" -> "136").
QString KWToPS(const QString& AText);
// Removes every LF CR pair; CR LF pairs stay.
QString RemoveLFCR(const QString& AText);
// The street lines of an address block: entities decoded, tabs removed,
// "</p>" as a line break, runs of blanks as one, tags stripped, the
// postal-code line ("D-" and five digits) with everything after it removed,
// no empty lines. Lines end with CR LF.
QString CleanAddressText(const QString& AText);
// Appends the element ids ("id" and digits) of every "$('#id…')" script
// call of APage to AList, repeats included; when the list then holds two or
// more entries, its first entry is deleted.
void CollectScriptIds(const QString& APage, QStringList& AList);
// The text of the first <span id='AId'>…</span> of APage, tags stripped,
// tabs, LF and CR removed, trimmed; "" when there is none.
QString GetSpanText(const QString& APage, const QString& AId);
// GetSpanText of each id, in order, with one read of the page: each distinct
// id is looked up once, from where its first span begins, and not at all
// when the page has no span with that id (a page with thousands of ids costs
// one short search per id, not one read of the page).
QStringList GetSpanTexts(const QString& APage, const QStringList& AIds);

// Helpers of the parsers.
// A constant pattern of the parsers (compiled once by the caller's
// function-local static); throws ERegExpr when it does not compile.
std::shared_ptr<const TRegExprPattern> CompileConstant(const QString& AExpression, bool AIgnoreCase = false,
                                                       bool ADotAll = true);
QString ReplaceAll(const QString& AText, const QString& AOld, const QString& ANew);
QString ReplaceFirst(const QString& AText, const QString& AOld, const QString& ANew);
// Every occurrence of each text removed, one text after the other.
QString RemoveAll(const QString& AText, std::initializer_list<QString> AOld);
// FastPosEx from position 1 finds ASubStr.
bool Contains(const QString& AText, const QString& ASubStr);

// The page text as the parsers match it: a lone surrogate (which no pattern
// would match across) is replaced by U+FFFD, so one stray unit does not hide
// the rest of the page. Lengths and positions are kept.
QString ValidatedPage(const QString& APage);

}  // namespace KTV::PageText
