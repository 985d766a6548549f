/*
 * Tests ad texts against search patterns and evaluates the text condition of a saved search for
 * one item. The factories of TTextMatcher turn a pattern into a caseless regular expression, and
 * Matches applies it in the way of the matcher's kind. TTextCondition::Prepare turns a condition
 * text, plain or a JSON rule set, into such matchers; Eval then reads the item's fields and
 * combines the results. Errors met while preparing are kept in the condition and thrown by Eval,
 * so its caller has to expect them.
 */
#include "engine/KTV.Data.TextMatch.h"

#include "engine/KTV.Data.Parser.h"
#include "core/KTV.Defines.Data.Json.h"
#include "engine/KTV.Utils.StrPhonetic.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>

namespace {

// Relaxed order is enough for both counters: they are plain totals, and no other data is published
// through them.
std::atomic<quint64> GPatternCompiles{0};
std::atomic<quint64> GRuleSetParses{0};

// Counts the attempt before compiling, so a failing expression is counted too. Never returns null:
// a failed compilation becomes an EMatchError.
std::shared_ptr<const TRegExprPattern> CompileCaseless(const QString& AExpression) {
  GPatternCompiles.fetch_add(1, std::memory_order_relaxed);
  TRegExprOptions Options;
  Options.IgnoreCase = true;
  QString Error;
  auto Pattern = TRegExprPattern::Compile(AExpression, Options, &Error);
  if (!Pattern) throw EMatchError(QStringLiteral("Invalid pattern \"%1\": %2").arg(AExpression, Error));
  return Pattern;
}

// Token of the similar-sound test: one character that is no digit, bracket or
// white space, then ALo..AHi letters or dashes.
QString PhoneticTokenExpression(qsizetype AValueLength) {
  // At least 3, so Lo stays below Hi even for a value of one letter (3 and 4). A value of 8
  // letters gives {6,11}, which makes tokens of 7 to 12 characters with the leading one.
  const qsizetype Lo = AValueLength - 2 > 2 ? AValueLength - 2 : 3;
  const qsizetype Hi = AValueLength + 3;
  return QStringLiteral("[^\\d()\\s][a-zA-Z-]{%1,%2}").arg(Lo).arg(Hi);
}

}  // namespace

// ---------------------------------------------------------------------------
// TTextMatcher

QString TTextMatcher::LikeExpression(const QString& APattern) {
  // "Golf-Plus%" becomes "golf[-\s]?plus(.*?)", which fits "golf-plus", "golf plus" and
  // "golfplus". Characters other than "%" and "-" reach the engine unescaped.
  QString Q = APattern.toLower();
  Q.replace(QLatin1Char('%'), QLatin1String("(.*?)"));
  Q.replace(QLatin1Char('-'), QLatin1String("[-\\s]?"));
  return Q;
}

QString TTextMatcher::ModelLikeExpression(const QString& APattern) {
  QString Q = APattern.toLower();
  // The "$" step must come before the "%" step, whose replacement itself contains a "$" that would
  // otherwise be found here. Only the first "$" is a wildcard; a later one stays an end anchor.
  // "a4$%" becomes "a4(.*?)(\s|$|\d)".
  const qsizetype Dollar = Q.indexOf(QLatin1Char('$'));
  if (Dollar >= 0) Q.replace(Dollar, 1, QLatin1String("(.*?)"));
  Q.replace(QLatin1Char('%'), QLatin1String("(\\s|$|\\d)"));
  return Q;
}

// Demands at least one dash, blank or dot after the value but none before it: "gti" is found in
// "golf gti" once Matches has padded the text, but not in "golf gtid".
QString TTextMatcher::WordExpression(const QString& AValue) {
  return QLatin1String("(.*?)[-\\s\\.]*") + AValue.toLower() + QLatin1String("[-\\s\\.]+(.*?)");
}

namespace {

// The plain core of a LIKE pattern: the lower-cased pattern without its
// leading and trailing "%", when that is made of a-z, 0-9, blanks and "-"
// only (so the expression is a literal with optional dash-or-blank spots).
// Empty when the pattern needs the engine.
QString LiteralCore(const QString& APattern) {
  QString Q = APattern.toLower();
  qsizetype B = 0, E = Q.size();
  while (B < E && Q.at(B) == QLatin1Char('%')) ++B;
  while (E > B && Q.at(E - 1) == QLatin1Char('%')) --E;
  // Dropping the outer "%" changes no result, because they may stand for nothing and
  // LiteralMatches tries every start anyway. A "%" left inside fails the character test below and
  // sends the pattern to the engine.
  Q = Q.mid(B, E - B);
  for (const QChar C : Q) {
    const char16_t U = C.unicode();
    if (!((U >= u'a' && U <= u'z') || (U >= u'0' && U <= u'9') || U == u' ' || U == u'-')) return QString();
  }
  return Q;
}

// White space of the engine's \s outside Unicode mode.
inline bool IsEngineSpace(char16_t C) {
  return C == u' ' || (C >= u'\t' && C <= u'\r');
}

// True when the core P from PI on fits S at SI. P must already be lower case, since only the
// letters of S are folded here.
bool LiteralAt(const char16_t* S, qsizetype N, qsizetype SI, const char16_t* P, qsizetype PN, qsizetype PI) {
  while (PI < PN) {
    const char16_t C = P[PI];
    if (C == u'-') {  // [-\s]? : try taking one, then taking none
      // Both choices are needed: with the core "- " and the text " ", taking the blank for the
      // dash leaves none for the literal blank, and only the second try succeeds.
      if (SI < N && (S[SI] == u'-' || IsEngineSpace(S[SI])) && LiteralAt(S, N, SI + 1, P, PN, PI + 1)) return true;
      ++PI;
      continue;
    }
    if (SI >= N) return false;
    char16_t T = S[SI];
    if (T >= u'A' && T <= u'Z') T = char16_t(T + 32);
    if (T != C) return false;
    ++SI;
    ++PI;
  }
  return true;
}

}  // namespace

TTextMatcher TTextMatcher::Like(const QString& APattern) {
  TTextMatcher M;
  M.FKind = tmLike;
  // An empty pattern matches nothing. "%%" is not empty and matches any text, which Prepare relies
  // on for a case without a value.
  M.FNever = APattern.isEmpty();
  if (!M.FNever) {
    // Compiled even when a literal core exists, because LiteralMatches hands texts with non-ASCII
    // characters back to the engine.
    M.FPattern = CompileCaseless(LikeExpression(APattern));
    M.FLiteral = LiteralCore(APattern);
  }
  return M;
}

// The result tells whether the literal scan could decide; the answer itself is in AMatched, which
// stays untouched when the result is false.
bool TTextMatcher::LiteralMatches(const QString& AText, bool& AMatched) const {
  const char16_t* S = reinterpret_cast<const char16_t*>(AText.utf16());
  const qsizetype N = AText.size();
  for (qsizetype I = 0; I < N; ++I)
    if (S[I] >= 0x80) return false;  // caseless rules beyond ASCII: the engine decides
  const char16_t* P = reinterpret_cast<const char16_t*>(FLiteral.utf16());
  const qsizetype PN = FLiteral.size();
  AMatched = false;
  // Start may equal N, so a core of dashes only also fits an empty text, as its optional spots do
  // in the engine.
  for (qsizetype Start = 0; Start <= N; ++Start)
    if (LiteralAt(S, N, Start, P, PN, 0)) {
      AMatched = true;
      break;
    }
  return true;
}

TTextMatcher TTextMatcher::ModelLike(const QString& APattern) {
  TTextMatcher M;
  M.FKind = tmModelLike;
  M.FPattern = CompileCaseless(ModelLikeExpression(APattern));
  return M;
}

TTextMatcher TTextMatcher::PRegEx(const QString& APattern) {
  TTextMatcher M;
  M.FKind = tmPRegEx;
  M.FPattern = CompileCaseless(APattern.toLower());
  return M;
}

TTextMatcher TTextMatcher::Word(const QString& AValue) {
  TTextMatcher M;
  M.FKind = tmWord;
  M.FNever = AValue.isEmpty();
  if (!M.FNever) M.FPattern = CompileCaseless(WordExpression(AValue));
  return M;
}

TTextMatcher TTextMatcher::Phonetic(const QString& AValue) {
  TTextMatcher M;
  M.FKind = tmPhonetic;
  M.FNever = AValue.isEmpty();
  if (!M.FNever) {
    // The code of the value is computed once here; Matches compares it with the code of each token
    // it tries.
    M.FCode = ColognePhonetic(AValue);
    M.FPattern = CompileCaseless(PhoneticTokenExpression(AValue.size()));
  }
  return M;
}

QString TTextMatcher::Expression() const {
  return FPattern ? FPattern->Expression() : QString();
}

bool TTextMatcher::Matches(const QString& AText) const {
  if (FNever || !FPattern) return false;
  switch (FKind) {
    case tmWord:
      // The added blanks let a value at the very end of the text meet the separator that
      // WordExpression demands.
      return FPattern->IsMatch(QLatin1Char(' ') + AText + QLatin1Char(' '));
    case tmPhonetic: {
      const QString T = AText.toLower();
      TRegExprMatch M;
      qsizetype Pos = 0;
      while (Pos < T.size() && FPattern->Match(T, Pos, M)) {
        const qsizetype Start = M.Starts[0];
        const qsizetype Len = M.Lengths[0];
        if (ColognePhonetic(T.mid(Start, Len)) == FCode) return true;
        // Goes on behind the tried token, so tokens never overlap; the step of at least 1 keeps
        // the loop from standing still on an empty match.
        Pos = Start + (Len > 0 ? Len : 1);
      }
      return false;
    }
    case tmLike:
      if (!FLiteral.isEmpty()) {
        bool Matched = false;
        if (LiteralMatches(AText, Matched)) return Matched;
      }
      return FPattern->IsMatch(AText);
    default:
      return FPattern->IsMatch(AText);
  }
}

// ---------------------------------------------------------------------------
// Pure matchers

bool IsLike(const QString& APattern, const QString& AText) {
  return TTextMatcher::Like(APattern).Matches(AText);
}

bool IsModelLike(const QString& APattern, const QString& AText) {
  return TTextMatcher::ModelLike(APattern).Matches(AText);
}

bool IsPRegExMatch(const QString& APattern, const QString& AText) {
  return TTextMatcher::PRegEx(APattern).Matches(AText);
}

bool IsWordMatch(const QString& AValue, const QString& AText) {
  return TTextMatcher::Word(AValue).Matches(AText);
}

bool IsPhoneticMatch(const QString& AValue, const QString& AText) {
  return TTextMatcher::Phonetic(AValue).Matches(AText);
}

// ---------------------------------------------------------------------------
// TTextCondition

namespace {

// An integer member of a rule-set object; ADefault when absent or not a
// number. A number outside the range of int is no number either (as a text
// with too many digits is not): the range is checked before it is converted.
int JsonInt(const nlohmann::json& AObject, const char* AKey, int ADefault) {
  const auto It = AObject.find(AKey);
  if (It == AObject.end()) return ADefault;
  // Must be asked before is_number_integer, which is also true for unsigned numbers: a value above
  // the signed 64-bit range would be converted wrongly there.
  if (It->is_number_unsigned()) {
    const std::uint64_t V = It->get<std::uint64_t>();
    return V > std::uint64_t(std::numeric_limits<int>::max()) ? ADefault : int(V);
  }
  if (It->is_number_integer()) {
    const std::int64_t V = It->get<std::int64_t>();
    if (V < std::numeric_limits<int>::min() || V > std::numeric_limits<int>::max()) return ADefault;
    return int(V);
  }
  if (It->is_number_float()) {
    const double D = It->get<double>();
    // Written as a negated range test so that NaN, which fails both comparisons, gives the default
    // too. Fractions are cut off: 1.9 gives 1.
    if (!(D > double(std::numeric_limits<int>::min()) && D < double(std::numeric_limits<int>::max()))) return ADefault;
    return int(D);
  }
  if (It->is_string()) return StrToWholeDef(QString::fromStdString(It->get<std::string>()), ADefault);
  return ADefault;
}

// An absent or null member gives the empty text; an array or object throws EMatchError.
QString JsonText(const nlohmann::json& AObject, const char* AKey) {
  const auto It = AObject.find(AKey);
  if (It == AObject.end() || It->is_null()) return QString();
  if (It->is_string()) return QString::fromStdString(It->get<std::string>());
  if (It->is_number() || It->is_boolean()) return TItemReader::ValueText(*It, AKey);
  throw EMatchError(QStringLiteral("Text condition: \"%1\" is not a text").arg(QString::fromUtf8(AKey)));
}

}  // namespace

TTextCondition TTextCondition::Prepare(const QString& ATextSearch) {
  TTextCondition C;
  if (ATextSearch.isEmpty()) {
    C.FMode = cmPass;
    return C;
  }
  try {
    // Without a brace the text is one pattern searched anywhere in the label: "golf" becomes
    // "%golf%".
    if (!ATextSearch.contains(QLatin1Char('{'))) {
      C.FMode = cmPlain;
      C.FPlain = std::make_shared<const TTextMatcher>(
          TTextMatcher::Like(QLatin1Char('%') + ATextSearch + QLatin1Char('%')));
      return C;
    }
    nlohmann::json Rules;
    try {
      GRuleSetParses.fetch_add(1, std::memory_order_relaxed);
      Rules = ParseJsonText(ATextSearch);
    } catch (const EJSONError& E) {
      throw EJSONError(QStringLiteral("Text condition is no valid JSON: %1").arg(E.Message()));
    }
    if (!Rules.is_object()) throw EMatchError(QStringLiteral("Text condition is no JSON object"));

    const int Type = JsonInt(Rules, "type", 0);
    if (Type != 0 && Type != 1) {
      C.FMode = cmPass;
      return C;
    }
    C.FMode = Type == 0 ? cmAll : cmAny;
    C.FCount = JsonInt(Rules, "count", 0);
    // With no cases to test, Eval returns true for type 0 and false for type 1.
    if (C.FCount <= 0) return C;

    const auto CasesIt = Rules.find("cases");
    const nlohmann::json* Cases = (CasesIt != Rules.end() && CasesIt->is_array()) ? &*CasesIt : nullptr;
    const size_t Available = Cases ? Cases->size() : 0;
    // Limits the reservation and the loop to the cases present, however large "count" is. FCount
    // keeps the full number, so Eval can report the shortfall if it gets that far.
    const size_t Wanted = std::min(size_t(C.FCount), Available);
    C.FCases.reserve(Wanted);
    for (size_t I = 0; I < Wanted; ++I) {
      TCase Case;
      try {
        const nlohmann::json& J = (*Cases)[I];
        if (!J.is_object()) throw EMatchError(QStringLiteral("Text condition: case %1 is no JSON object").arg(I));
        Case.Field = JsonInt(J, "field", 0);
        Case.Type = JsonInt(J, "type", 0);
        Case.Skip = Case.Field < 0 || Case.Field > 2 || Case.Type < 0 || Case.Type > 3;
        if (!Case.Skip) {
          const QString V = JsonText(J, "value");
          switch (Case.Type) {
            case 0:
            case 1:
              // Types 0 and 1 share this matcher; Eval negates the result for type 1. With an
              // empty value type 0 therefore always holds and type 1 never does, while types 2 and
              // 3 match nothing.
              Case.Matcher = std::make_shared<const TTextMatcher>(
                  TTextMatcher::Like(QLatin1Char('%') + V + QLatin1Char('%')));
              break;
            case 2:
              Case.Matcher = std::make_shared<const TTextMatcher>(TTextMatcher::Word(V));
              break;
            default:
              Case.Matcher = std::make_shared<const TTextMatcher>(TTextMatcher::Phonetic(V));
              break;
          }
        }
      } catch (...) {
        // Kept with its case, so the error surfaces only if Eval reaches it; an earlier case may
        // settle the result first.
        Case.Error = std::current_exception();
      }
      C.FCases.push_back(std::move(Case));
    }
  } catch (...) {
    C.FMode = cmError;
    C.FError = std::current_exception();
  }
  return C;
}

bool TTextCondition::Eval(const TItemReader& AItem) const {
  switch (FMode) {
    case cmPass:
      return true;
    case cmError:
      std::rethrow_exception(FError);
    default:
      break;
  }

  // The field texts, read when first needed.
  bool HaveLabel = false, HaveAddress = false;
  QString Label, Address;
  // Each text is read at most once per call, and a condition that looks only at the label never
  // reads the address.
  auto GetLabel = [&]() -> const QString& {
    if (!HaveLabel) {
      Label = AItem.Text("manufacturer") + QLatin1Char(' ') + AItem.Text("carlabel");
      HaveLabel = true;
    }
    return Label;
  };
  auto GetAddress = [&]() -> const QString& {
    if (!HaveAddress) {
      Address = AItem.Text("address");
      HaveAddress = true;
    }
    return Address;
  };

  if (FMode == cmPlain) return FPlain->Matches(GetLabel());

  const bool All = FMode == cmAll;
  if (FCount <= 0) return All;
  for (int I = 0; I < FCount; ++I) {
    // Thrown only when the cases present have not settled the result: with "count" 3, two cases
    // and type 1, a second case that holds returns true before this.
    if (size_t(I) >= FCases.size())
      throw EMatchError(QStringLiteral("Text condition: \"count\" %1 exceeds the %2 cases").arg(FCount).arg(FCases.size()));
    const TCase& Case = FCases[size_t(I)];
    // An empty address ends the whole condition with false, also for type 1 rule sets and negated
    // cases, and before a stored error or the skip mark is looked at.
    if (Case.Field == 1 && GetAddress().isEmpty()) return false;
    if (Case.Error) std::rethrow_exception(Case.Error);
    if (Case.Skip) continue;
    QString Text;
    switch (Case.Field) {
      case 0: Text = GetLabel(); break;
      case 1: Text = GetAddress(); break;
      default: Text = GetLabel() + QLatin1Char(' ') + GetAddress(); break;
    }
    bool Holds = Case.Matcher->Matches(Text);
    if (Case.Type == 1) Holds = !Holds;
    if (All && !Holds) return false;
    if (!All && Holds) return true;
  }
  // Reached when no case settled the result, so skipped cases count neither way: if all are
  // skipped, type 0 gives true and type 1 false.
  return All;
}

bool EvalTextCondition(const QString& TextSearch, const TItemReader& AItem) {
  // Prepares the condition anew on each call; to test many items, prepare once and call Eval per
  // item.
  return TTextCondition::Prepare(TextSearch).Eval(AItem);
}

quint64 TextMatchPatternCompiles() {
  return GPatternCompiles.load(std::memory_order_relaxed);
}

quint64 TextMatchRuleSetParses() {
  return GRuleSetParses.load(std::memory_order_relaxed);
}
