#pragma once

// Regular expressions on PCRE2 (16-bit code units, so QString data is matched
// without conversion).
//
// Conventions that every pattern of the program relies on:
//  - "$" means the end of the text only (not before a final line break);
//  - "." matches line breaks too (ModifierS on by default);
//  - replacement templates know "$&" / "$0" (whole match), "$1".."$9",
//    "${nn}" and "\" to take the next character literally;
//  - positions are 1-based and count UTF-16 units.
// A match that runs into the match limit counts as "no match".
//
// TRegExprPattern is compiled once and immutable: any number of threads may
// match with it at the same time (each call uses its own match data).
// TRegExpr is the stateful matcher (Exec, ExecNext, Match[i]) for one thread;
// it may run on a pattern compiled once and shared (the constant patterns of
// the page parsers are function-local statics).
//
// Patterns are JIT-compiled where the platform allows it; the match limit
// holds for JIT code as well (a breach is "no match" either way).

#include "core/KTV.Classes.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A pattern that does not compile.
class ERegExpr : public Exception {
public:
  using Exception::Exception;
};

struct TRegExprOptions {
  bool IgnoreCase = false;  // ModifierI
  bool DotAll = true;       // ModifierS
  bool MultiLine = false;   // ModifierM: "^"/"$" at line breaks
  bool Extended = false;    // ModifierX
  bool Greedy = true;       // ModifierG; false makes every quantifier lazy
};

// One match: the text positions of the whole match and its groups.
struct TRegExprMatch {
  // Start (0-based, UTF-16 units) and length of group i; -1 when unset.
  std::vector<qsizetype> Starts;
  std::vector<qsizetype> Lengths;
  QString Subject;

  int GroupCount() const { return int(Starts.size()); }
  QString Group(int AIndex) const;
};

class TRegExprPattern {
public:
  // Returns null and sets AError when the pattern does not compile.
  static std::shared_ptr<const TRegExprPattern> Compile(const QString& AExpression,
                                                        const TRegExprOptions& AOptions = {},
                                                        QString* AError = nullptr);
  ~TRegExprPattern();
  TRegExprPattern(const TRegExprPattern&) = delete;
  TRegExprPattern& operator=(const TRegExprPattern&) = delete;

  // Searches from AStart (0-based). False on no match, on the match limit and
  // on any other matching error. A subject that is not valid UTF-16 (a lone
  // surrogate) never matches. ASubjectChecked tells that the caller has
  // found ASubject.isValidUtf16() true: the library then skips its own check,
  // which reads the subject from AStart to the end on every call (a loop
  // over many matches of a large text would read it again and again).
  bool Match(const QString& ASubject, qsizetype AStart, TRegExprMatch& AMatch,
             bool ASubjectChecked = false) const;
  bool IsMatch(const QString& ASubject) const;

  // Replaces the first or every match with ATemplate. With AUseSubstitution
  // the template's "$" references are expanded, otherwise it is taken as is.
  QString Replace(const QString& ASubject, const QString& ATemplate, bool AReplaceAll = true,
                  bool AUseSubstitution = true) const;

  // Expands "$&", "$n", "${n}" and "\x" of ATemplate for one match.
  static QString Substitute(const TRegExprMatch& AMatch, const QString& ATemplate);

  const QString& Expression() const { return FExpression; }
  const TRegExprOptions& Options() const { return FOptions; }
  int CaptureCount() const { return FCaptureCount; }
  // True when the pattern has JIT code (matching uses it while JitEnabled()).
  bool IsJitCompiled() const;

  // Process-wide switch: with false every match runs in the interpreter even
  // where JIT code exists. On by default; benchmarks and tests compare both.
  static void SetJitEnabled(bool AValue);
  static bool JitEnabled();

  // Work limit of one match attempt (PCRE2 match and depth limits).
  static constexpr uint32_t MatchLimit = 2'000'000;
  static constexpr uint32_t DepthLimit = 50'000;

private:
  TRegExprPattern() = default;
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  QString FExpression;
  TRegExprOptions FOptions;
  int FCaptureCount = 0;
};

class TRegExpr {
public:
  TRegExpr() = default;
  explicit TRegExpr(const QString& AExpression) : Expression(AExpression) {}
  // Runs on a compiled pattern (Expression and the modifiers become its
  // own); changing them afterwards compiles anew as usual.
  explicit TRegExpr(std::shared_ptr<const TRegExprPattern> APattern);

  QString Expression;
  bool ModifierI = false;
  bool ModifierS = true;
  bool ModifierM = false;
  bool ModifierX = false;
  bool ModifierG = true;

  // Compiles when needed; throws ERegExpr (an Exception) for a bad pattern.
  bool Exec(const QString& AInput);
  bool Exec() { return ExecPos(1); }
  bool ExecNext();
  bool ExecPos(int AOffset);  // 1-based

  QString InputString;

  int SubExprMatchCount() const;
  QString Match(int AIndex) const;
  int MatchPos(int AIndex) const;  // 1-based; -1 when the group did not take part
  int MatchLen(int AIndex) const;  // -1 when the group did not take part

  QString Replace(const QString& AInput, const QString& AReplaceStr, bool AUseSubstitution = false);
  QString Substitute(const QString& ATemplate) const;

  // Splits AInput at every match.
  QStringList Split(const QString& AInput);

private:
  void Prepare();
  std::shared_ptr<const TRegExprPattern> FPattern;
  QString FCompiledExpression;
  TRegExprOptions FCompiledOptions;
  bool FCompiled = false;
  TRegExprMatch FMatch;
  bool FMatched = false;
  // The subject whose UTF-16 validity was last checked (sharing InputString's
  // data, so a change of InputString always shows as other data).
  QString FCheckedSubject;
  bool FCheckedValid = false;
};

// Convenience forms.
bool ExecRegExpr(const QString& AExpression, const QString& AInput);
QString ReplaceRegExpr(const QString& AExpression, const QString& AInput, const QString& AReplaceStr,
                       bool AUseSubstitution = false);
