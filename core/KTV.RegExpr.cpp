/*
 * Runs regular expressions over QString text with the 16-bit PCRE2 library, so no text is
 * converted. TRegExprPattern::Compile builds a pattern that is not changed afterwards and can be
 * shared; its Match writes 0-based code-unit positions into a TRegExprMatch. TRegExpr adds the
 * state of a search on top: Prepare recompiles when the expression or a modifier changed, Exec
 * finds the first match and ExecNext continues from it. The getters of TRegExpr read that last
 * match and count text positions from 1.
 */
#include "core/KTV.RegExpr.h"

#include "core/KTV.Classes.h"

// Must come before pcre2.h, which requires it; 16 fits the UTF-16 code units of QString.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <atomic>

// The pointer casts between QString data and PCRE2 text below rely on this.
static_assert(sizeof(PCRE2_UCHAR16) == sizeof(QChar));

namespace {
// Read on each Match and not by Compile, so switching it also affects patterns that already exist.
std::atomic<bool> GJitEnabled{true};
}

struct TRegExprPattern::TImpl {
  pcre2_code_16* Code = nullptr;
  pcre2_match_context_16* Context = nullptr;
  bool Jit = false;
  ~TImpl() {
    if (Context) pcre2_match_context_free_16(Context);
    if (Code) pcre2_code_free_16(Code);
  }
};

// An unset group and an index out of range both give a null string, so a caller cannot tell them
// apart here.
QString TRegExprMatch::Group(int AIndex) const {
  if (AIndex < 0 || AIndex >= GroupCount() || Starts[size_t(AIndex)] < 0) return QString();
  return Subject.mid(Starts[size_t(AIndex)], Lengths[size_t(AIndex)]);
}

// Returns null for an invalid expression and then describes the error in AError, if given.
std::shared_ptr<const TRegExprPattern> TRegExprPattern::Compile(const QString& AExpression,
                                                                const TRegExprOptions& AOptions, QString* AError) {
  // UTF on (caseless matching covers umlauts), UCP off: \s \d \w stay ASCII.
  uint32_t Flags = PCRE2_UTF | PCRE2_NO_UTF_CHECK | PCRE2_DOLLAR_ENDONLY;
  if (AOptions.IgnoreCase) Flags |= PCRE2_CASELESS;
  if (AOptions.DotAll) Flags |= PCRE2_DOTALL;
  if (AOptions.MultiLine) {
    // In this mode $ also has to match before line breaks, which is the opposite of
    // DOLLAR_ENDONLY.
    Flags |= PCRE2_MULTILINE;
    Flags &= ~uint32_t(PCRE2_DOLLAR_ENDONLY);
  }
  if (AOptions.Extended) Flags |= PCRE2_EXTENDED;
  // UNGREEDY swaps the meaning of the quantifiers: on "aaa", a+ then takes "a" and a+? takes
  // "aaa".
  if (!AOptions.Greedy) Flags |= PCRE2_UNGREEDY;

  // A QString may hold lone surrogates; PCRE2 rejects those in UTF mode, so
  // such patterns are compiled without UTF (code-unit matching).
  const bool ValidUtf16 = AExpression.isValidUtf16();
  if (!ValidUtf16) Flags &= ~uint32_t(PCRE2_UTF | PCRE2_NO_UTF_CHECK);

  int ErrorCode = 0;
  PCRE2_SIZE ErrorOffset = 0;
  // The length is passed explicitly, so a NUL character inside the expression is part of the
  // pattern and does not end it.
  pcre2_code_16* Code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(AExpression.utf16()),
                                         PCRE2_SIZE(AExpression.size()), Flags, &ErrorCode, &ErrorOffset, nullptr);
  if (!Code) {
    if (AError) {
      PCRE2_UCHAR16 Buffer[256];
      // N is negative when no message could be fetched; the error text then still carries the
      // offset.
      const int N = pcre2_get_error_message_16(ErrorCode, Buffer, 256);
      *AError = QStringLiteral("%1 at offset %2")
                    .arg(N > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(Buffer), N) : QString())
                    .arg(ErrorOffset);
    }
    return nullptr;
  }
  // Best effort; without JIT code the interpreter runs.
  const bool Jit = pcre2_jit_compile_16(Code, PCRE2_JIT_COMPLETE) == 0;

  std::shared_ptr<TRegExprPattern> Result(new TRegExprPattern());
  Result->FImpl = std::make_unique<TImpl>();
  // From here on TImpl frees Code.
  Result->FImpl->Code = Code;
  Result->FImpl->Jit = Jit;
  Result->FOptions = AOptions;
  Result->FImpl->Context = pcre2_match_context_create_16(nullptr);
  // Past either limit PCRE2 gives up with an error code, which Match reports as no match. This
  // bounds patterns that would otherwise backtrack for a very long time.
  pcre2_set_match_limit_16(Result->FImpl->Context, MatchLimit);
  pcre2_set_depth_limit_16(Result->FImpl->Context, DepthLimit);
  Result->FExpression = AExpression;
  uint32_t Captures = 0;
  pcre2_pattern_info_16(Code, PCRE2_INFO_CAPTURECOUNT, &Captures);
  Result->FCaptureCount = int(Captures);
  return Result;
}

// Defaulted here because TImpl is complete only in this file, and deleting it through a unique_ptr
// needs the full type.
TRegExprPattern::~TRegExprPattern() = default;

// Tells whether JIT code was made at compile time; SetJitEnabled does not change the answer.
bool TRegExprPattern::IsJitCompiled() const { return FImpl->Jit; }

void TRegExprPattern::SetJitEnabled(bool AValue) { GJitEnabled.store(AValue); }

bool TRegExprPattern::JitEnabled() { return GJitEnabled.load(); }

bool TRegExprPattern::Match(const QString& ASubject, qsizetype AStart, TRegExprMatch& AMatch,
                            bool ASubjectChecked) const {
  // A start equal to the size is valid: an empty match can still be found at the end of the text.
  if (AStart < 0 || AStart > ASubject.size()) return false;
  // Match data is created per call, so threads sharing one pattern do not write to the same
  // memory.
  pcre2_match_data_16* Data = pcre2_match_data_create_from_pattern_16(FImpl->Code, nullptr);
  if (!Data) return false;
  uint32_t Options = 0;
  if (!GJitEnabled.load(std::memory_order_relaxed)) Options |= PCRE2_NO_JIT;
  // Subjects with lone surrogates are not valid UTF-16: unless the caller has
  // checked the subject, PCRE2 checks it and refuses it instead of reading
  // past a surrogate. Patterns compiled without UTF take any code units.
  if (ASubjectChecked) Options |= PCRE2_NO_UTF_CHECK;
  // The whole subject is passed along with the start, so look-behind and ^ still see the text
  // before AStart.
  const int RC = pcre2_match_16(FImpl->Code, reinterpret_cast<PCRE2_SPTR16>(ASubject.utf16()),
                                PCRE2_SIZE(ASubject.size()), PCRE2_SIZE(AStart), Options, Data, FImpl->Context);
  // Covers no match as well as errors such as an exceeded limit or invalid UTF-16. AMatch keeps
  // its old contents then.
  if (RC <= 0) {
    pcre2_match_data_free_16(Data);
    return false;
  }
  const PCRE2_SIZE* Ovector = pcre2_get_ovector_pointer_16(Data);
  const int Groups = FCaptureCount + 1;
  // RC is the highest group that matched plus one, so later groups keep this -1. For (a)|(b), "a"
  // gives RC 2 and starts 0, 0, -1; "b" gives RC 3 and starts 0, -1, 0, with the unset group
  // skipped in the loop.
  AMatch.Starts.assign(size_t(Groups), -1);
  AMatch.Lengths.assign(size_t(Groups), -1);
  for (int I = 0; I < Groups && I < RC; ++I) {
    if (Ovector[2 * I] == PCRE2_UNSET) continue;
    AMatch.Starts[size_t(I)] = qsizetype(Ovector[2 * I]);
    AMatch.Lengths[size_t(I)] = qsizetype(Ovector[2 * I + 1] - Ovector[2 * I]);
  }
  AMatch.Subject = ASubject;
  pcre2_match_data_free_16(Data);
  return true;
}

bool TRegExprPattern::IsMatch(const QString& ASubject) const {
  TRegExprMatch M;
  return Match(ASubject, 0, M);
}

QString TRegExprPattern::Substitute(const TRegExprMatch& AMatch, const QString& ATemplate) {
  QString Result;
  Result.reserve(ATemplate.size());
  const qsizetype N = ATemplate.size();
  for (qsizetype I = 0; I < N; ++I) {
    const QChar C = ATemplate.at(I);
    // A backslash makes the next character literal: \$1 yields the text $1, and \n yields the
    // letter n. A backslash at the very end is copied as it is.
    if (C == QLatin1Char('\\') && I + 1 < N) {
      Result += ATemplate.at(++I);
      continue;
    }
    if (C == QLatin1Char('$') && I + 1 < N) {
      const QChar Next = ATemplate.at(I + 1);
      if (Next == QLatin1Char('&')) {
        Result += AMatch.Group(0);
        ++I;
        continue;
      }
      // Takes one digit only: $12 is group 1 followed by "2", and group 12 needs ${12}. The limit
      // of 128 keeps out digits of other scripts, for which subtracting '0' would give no valid
      // index.
      if (Next.isDigit() && Next.unicode() < 128) {
        Result += AMatch.Group(Next.unicode() - '0');
        ++I;
        continue;
      }
      if (Next == QLatin1Char('{')) {
        const qsizetype Close = ATemplate.indexOf(QLatin1Char('}'), I + 2);
        bool Ok = false;
        const int Index = Close > 0 ? ATemplate.mid(I + 2, Close - I - 2).toInt(&Ok) : -1;
        // Without a closing brace or a number between the braces, the text is copied unchanged
        // from the $ on.
        if (Ok) {
          Result += AMatch.Group(Index);
          I = Close;
          continue;
        }
      }
    }
    Result += C;
  }
  return Result;
}

QString TRegExprPattern::Replace(const QString& ASubject, const QString& ATemplate, bool AReplaceAll,
                                 bool AUseSubstitution) const {
  QString Result;
  qsizetype Pos = 0;      // where the next search starts
  qsizetype Copied = 0;   // text up to here is already in Result
  TRegExprMatch M;
  // Checked once here rather than by the library on every match.
  const bool Checked = ASubject.isValidUtf16();
  // With x* and the template "-", "axb" becomes "-a--b-": empty matches at 0, 2 and 3 and the
  // match "x" at 1 are each replaced, and the last one puts Pos at 4, past the size, which ends
  // the loop.
  while (Pos <= ASubject.size() && Match(ASubject, Pos, M, Checked)) {
    const qsizetype Start = M.Starts[0];
    const qsizetype Len = M.Lengths[0];
    Result += QStringView(ASubject).mid(Copied, Start - Copied);
    Result += AUseSubstitution ? Substitute(M, ATemplate) : ATemplate;
    Copied = Start + Len;
    // An empty match moves on by one character so the loop always advances.
    Pos = Len > 0 ? Start + Len : Start + 1;
    // The next search starts behind this character, so it is copied now; at the end of the text
    // there is none left to copy.
    if (Len == 0 && Start < ASubject.size()) {
      Result += ASubject.at(Start);
      Copied = Start + 1;
    }
    if (!AReplaceAll) break;
  }
  if (Copied < ASubject.size()) Result += QStringView(ASubject).mid(Copied);
  return Result;
}

// ---------------------------------------------------------------------------

TRegExpr::TRegExpr(std::shared_ptr<const TRegExprPattern> APattern) {
  // Taking over the options and the expression makes Prepare find nothing changed, so the shared
  // pattern is used without compiling. Changing a modifier later compiles a separate pattern for
  // this object.
  if (!APattern) return;
  const TRegExprOptions& O = APattern->Options();
  Expression = APattern->Expression();
  ModifierI = O.IgnoreCase;
  ModifierS = O.DotAll;
  ModifierM = O.MultiLine;
  ModifierX = O.Extended;
  ModifierG = O.Greedy;
  FCompiledExpression = Expression;
  FCompiledOptions = O;
  FPattern = std::move(APattern);
  FCompiled = true;
}

void TRegExpr::Prepare() {
  const TRegExprOptions Options{ModifierI, ModifierS, ModifierM, ModifierX, ModifierG};
  if (FCompiled && FCompiledExpression == Expression && FCompiledOptions.IgnoreCase == Options.IgnoreCase &&
      FCompiledOptions.DotAll == Options.DotAll && FCompiledOptions.MultiLine == Options.MultiLine &&
      FCompiledOptions.Extended == Options.Extended && FCompiledOptions.Greedy == Options.Greedy)
    return;
  QString Error;
  FPattern = TRegExprPattern::Compile(Expression, Options, &Error);
  if (!FPattern) {
    // FCompiledExpression still holds the last good expression. If the caller goes back to it,
    // only this flag keeps Prepare from returning early with a null FPattern.
    FCompiled = false;
    throw ERegExpr(QStringLiteral("TRegExpr compile: %1").arg(Error));
  }
  FCompiledExpression = Expression;
  FCompiledOptions = Options;
  FCompiled = true;
}

bool TRegExpr::Exec(const QString& AInput) {
  InputString = AInput;
  return ExecPos(1);
}

bool TRegExpr::ExecPos(int AOffset) {
  Prepare();
  // One validity check per subject, not one per match of an ExecNext loop.
  // FCheckedSubject shares InputString's data: equal data pointers mean the
  // very same, unchanged text (a shared text is copied before it changes).
  if (FCheckedSubject.constData() != InputString.constData() || FCheckedSubject.size() != InputString.size() ||
      FCheckedSubject.isNull() != InputString.isNull()) {
    // Holding this copy also keeps the memory in use, so a different text cannot turn up at the
    // same address.
    FCheckedSubject = InputString;
    FCheckedValid = InputString.isValidUtf16();
  }
  // AOffset counts from 1 and Match from 0. An offset below 1 is simply no match, and a failed
  // search hides the previous result.
  FMatched = AOffset >= 1 && FPattern->Match(InputString, AOffset - 1, FMatch, FCheckedValid);
  return FMatched;
}

bool TRegExpr::ExecNext() {
  if (!FMatched) return false;
  const qsizetype Start = FMatch.Starts[0];
  const qsizetype Len = FMatch.Lengths[0];
  // After an empty match the search moves on by one, or it would find the same match forever.
  const qsizetype Next = Len > 0 ? Start + Len : Start + 1;
  if (Next > InputString.size()) {
    FMatched = false;
    return false;
  }
  // Next is 0-based: a match at 4 with length 2 gives 6, so the search resumes at offset 7.
  return ExecPos(int(Next + 1));
}

// Gives the highest group that took part, not how many did: (a)|(b) on "b" answers 2 although
// group 1 is unset. 0 means only the whole match, -1 no match.
int TRegExpr::SubExprMatchCount() const {
  if (!FMatched) return -1;
  int Last = 0;
  for (int I = 0; I < FMatch.GroupCount(); ++I)
    if (FMatch.Starts[size_t(I)] >= 0) Last = I;
  return Last;
}

QString TRegExpr::Match(int AIndex) const {
  return FMatched ? FMatch.Group(AIndex) : QString();
}

int TRegExpr::MatchPos(int AIndex) const {
  if (!FMatched || AIndex < 0 || AIndex >= FMatch.GroupCount() || FMatch.Starts[size_t(AIndex)] < 0) return -1;
  return int(FMatch.Starts[size_t(AIndex)] + 1);
}

// 0 is a group that matched empty text; -1 is an unset group, a bad index or no match.
int TRegExpr::MatchLen(int AIndex) const {
  if (!FMatched || AIndex < 0 || AIndex >= FMatch.GroupCount() || FMatch.Starts[size_t(AIndex)] < 0) return -1;
  return int(FMatch.Lengths[size_t(AIndex)]);
}

// Replaces every match and leaves InputString and the last match alone, so it can be called within
// an ExecNext loop.
QString TRegExpr::Replace(const QString& AInput, const QString& AReplaceStr, bool AUseSubstitution) {
  Prepare();
  return FPattern->Replace(AInput, AReplaceStr, true, AUseSubstitution);
}

QString TRegExpr::Substitute(const QString& ATemplate) const {
  return FMatched ? TRegExprPattern::Substitute(FMatch, ATemplate) : QString();
}

// Splitting "a,b," at "," gives "a", "b" and "": the rest after the last match is always added, so
// without a match the result is the whole input. InputString is overwritten, and no match is
// current afterwards.
QStringList TRegExpr::Split(const QString& AInput) {
  QStringList Result;
  InputString = AInput;
  qsizetype Prev = 0;
  if (ExecPos(1)) {
    do {
      Result.append(AInput.mid(Prev, FMatch.Starts[0] - Prev));
      Prev = FMatch.Starts[0] + FMatch.Lengths[0];
    } while (ExecNext());
  }
  Result.append(AInput.mid(Prev));
  return Result;
}

// Compiles anew on each call and throws ERegExpr for an invalid expression; for repeated use, keep
// a TRegExpr instead.
bool ExecRegExpr(const QString& AExpression, const QString& AInput) {
  TRegExpr R(AExpression);
  return R.Exec(AInput);
}

QString ReplaceRegExpr(const QString& AExpression, const QString& AInput, const QString& AReplaceStr,
                       bool AUseSubstitution) {
  TRegExpr R(AExpression);
  return R.Replace(AInput, AReplaceStr, AUseSubstitution);
}
