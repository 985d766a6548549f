#pragma once

// Text matchers of the search filters and the evaluation of a search's text
// condition (plain text or JSON rule set).
//
// Every matcher goes through the PCRE2 class of KTV.RegExpr: the pattern text
// is lower-cased (QString::toLower), compiled caseless, searched unanchored,
// "$" is the end of the text. The user's text is never escaped: "." and "+"
// keep their regular-expression meaning. A match that runs into the engine's
// work limits counts as "no match", so a runaway pattern cannot stall a
// result thread. A pattern that does not compile raises EMatchError.

#include "core/KTV.Classes.h"
#include "core/KTV.RegExpr.h"

#include <QString>

#include <exception>
#include <memory>
#include <vector>

class TItemReader;

// Errors of the matchers and the text condition (besides EJSONError for a
// rule set that is not JSON at all).
class EMatchError : public Exception {
public:
  using Exception::Exception;
};

// ---------------------------------------------------------------------------
// Pure matchers of two texts

// LIKE test: "%" is any text, "-" also accepts a blank or nothing. Empty
// pattern: False.
bool IsLike(const QString& APattern, const QString& AText);
// LIKE with the model conventions: the first "$" is any text, "%" must be
// followed by white space, the end of the text or a digit.
bool IsModelLike(const QString& APattern, const QString& AText);
// Plain PCRE match of the lower-cased pattern (look-ahead and all).
bool IsPRegExMatch(const QString& APattern, const QString& AText);
// AValue as a word that ends in a dash, white space, a dot or the end of the
// text (it need not start at a word boundary). Empty value: False.
bool IsWordMatch(const QString& AValue, const QString& AText);
// A token of AText that sounds like AValue (same phonetic code, similar
// length). Empty value: False.
bool IsPhoneticMatch(const QString& AValue, const QString& AText);

// ---------------------------------------------------------------------------
// Prepared matchers: the pattern is built and compiled once and can then be
// matched from any number of threads. The factories raise EMatchError for a
// pattern that does not compile.

class TTextMatcher {
public:
  enum TKind { tmLike, tmModelLike, tmPRegEx, tmWord, tmPhonetic };

  static TTextMatcher Like(const QString& APattern);
  static TTextMatcher ModelLike(const QString& APattern);
  static TTextMatcher PRegEx(const QString& APattern);
  static TTextMatcher Word(const QString& AValue);
  static TTextMatcher Phonetic(const QString& AValue);

  bool Matches(const QString& AText) const;

  TKind Kind() const { return FKind; }
  // The regular expression as compiled ("" when the matcher never matches).
  QString Expression() const;

  // The expression texts the matchers compile.
  static QString LikeExpression(const QString& APattern);
  static QString ModelLikeExpression(const QString& APattern);
  static QString WordExpression(const QString& AValue);

private:
  TKind FKind = tmLike;
  bool FNever = false;  // empty pattern or value
  std::shared_ptr<const TRegExprPattern> FPattern;
  QString FCode;        // phonetic code of the value
  // LIKE patterns of letters, digits, blanks and dashes are matched on ASCII
  // texts without the engine, with the engine's caseless and \s rules.
  QString FLiteral;
  bool LiteralMatches(const QString& AText, bool& AMatched) const;
};

// ---------------------------------------------------------------------------
// Text condition of a search

// A parsed TextSearch. Preparing never raises: a rule set that cannot be
// read, a case beyond the list or a pattern that does not compile is kept
// and raised by Eval when evaluation reaches it.
class TTextCondition {
public:
  static TTextCondition Prepare(const QString& ATextSearch);

  // Pass (True) or reject (False) for one item; reads "manufacturer",
  // "carlabel" and "address" as needed.
  bool Eval(const TItemReader& AItem) const;

private:
  enum TMode { cmPass, cmPlain, cmAll, cmAny, cmError };
  struct TCase {
    int Field = 0;
    int Type = 0;
    bool Skip = false;              // field or case type unknown
    std::exception_ptr Error;       // missing case, bad pattern
    std::shared_ptr<const TTextMatcher> Matcher;
  };

  TMode FMode = cmPass;
  std::exception_ptr FError;
  std::shared_ptr<const TTextMatcher> FPlain;
  int FCount = 0;             // "count"
  std::vector<TCase> FCases;  // the cases below "count" that exist
};

// TextSearch against one item: empty passes, plain text is a LIKE test on the
// label, "{" anywhere makes it a JSON rule set.
bool EvalTextCondition(const QString& TextSearch, const TItemReader& AItem);

// Counters for tests and benchmarks: patterns compiled by the matchers and
// rule sets parsed by the text conditions since the start of the process
// (all threads).
quint64 TextMatchPatternCompiles();
quint64 TextMatchRuleSetParses();
