/*
 * Turns template source into a tree of nodes and walks that tree to write a page. Tokenize cuts
 * the source into texts and tags, TParser builds the nodes from them, and TExecution writes them
 * out, asking the namespaces for values as it meets them. A renderer has to compile before Execute
 * gives any text; namespaces are looked up only during Execute, so they may be added before or
 * after compiling. Trees compiled from files are shared between renderers through one cache under
 * a mutex and are not changed once built.
 */
#include "components/base/KTV.GUI.Template.h"

#include "core/KTV.SysUtils.h"

#include <QFile>
#include <QHash>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

// ---------------------------------------------------------------------------
// Values

TTemplateValue TTemplateValue::Text(QString AText) {
  TTemplateValue V;
  V.FKind = tvText;
  V.FText = std::move(AText);
  return V;
}

// The flag set here makes TExecution write the text without escaping it, so the caller answers for
// the markup.
TTemplateValue TTemplateValue::TrustedHtml(QString AHtml) {
  TTemplateValue V = Text(std::move(AHtml));
  V.FTrusted = true;
  return V;
}

TTemplateValue TTemplateValue::Integer(qint64 AValue) {
  TTemplateValue V;
  V.FKind = tvInteger;
  V.FInteger = AValue;
  return V;
}

TTemplateValue TTemplateValue::Float(double AValue) {
  TTemplateValue V;
  V.FKind = tvFloat;
  V.FFloat = AValue;
  return V;
}

TTemplateValue TTemplateValue::List(QStringList AItems) {
  TTemplateValue V;
  V.FKind = tvList;
  V.FList = std::move(AItems);
  return V;
}

QString TTemplateValue::AsText() const {
  switch (FKind) {
    case tvNull: return QString();
    case tvText: return FText;
    case tvInteger: return QString::number(FInteger);
    case tvFloat: return FloatToStr(FFloat, DefaultFormatSettings());
    case tvList: return FList.join(QStringLiteral(", "));
  }
  return QString();
}

// Decides a bare {if $ns.name}. Only the empty text is false, so the text "0" is true while the
// integer 0 is false.
bool TTemplateValue::IsTrue() const {
  switch (FKind) {
    case tvNull: return false;
    case tvText: return !FText.isEmpty();
    case tvInteger: return FInteger != 0;
    case tvFloat: return FFloat != 0;
    case tvList: return !FList.isEmpty();
  }
  return false;
}

// Strict comparison: integer 1 differs from float 1.0, and the same text with and without the HTML
// flag differs. The looser rules of "==" inside a template are in TExecution::Equal.
bool TTemplateValue::operator==(const TTemplateValue& AOther) const {
  if (FKind != AOther.FKind || FTrusted != AOther.FTrusted) return false;
  switch (FKind) {
    case tvNull: return true;
    case tvText: return FText == AOther.FText;
    case tvInteger: return FInteger == AOther.FInteger;
    case tvFloat: return FFloat == AOther.FFloat;
    case tvList: return FList == AOther.FList;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Text helpers

QString HtmlEscape(const QString& AText) {
  // The first pass adds up the growth, so a text without special characters is returned as it is
  // and any other is built in one allocation. "a<b" has 3 characters and an Extra of 3, enough for
  // "a&lt;b".
  qsizetype Extra = 0;
  for (QChar C : AText) {
    switch (C.unicode()) {
      case '&': Extra += 4; break;
      case '<':
      case '>': Extra += 3; break;
      case '"':
      case '\'': Extra += 5; break;
      default: break;
    }
  }
  if (Extra == 0) return AText;
  QString Result;
  Result.reserve(AText.size() + Extra);
  for (QChar C : AText) {
    switch (C.unicode()) {
      case '&': Result += QLatin1String("&amp;"); break;
      case '<': Result += QLatin1String("&lt;"); break;
      case '>': Result += QLatin1String("&gt;"); break;
      case '"': Result += QLatin1String("&quot;"); break;
      case '\'': Result += QLatin1String("&#39;"); break;
      default: Result += C; break;
    }
  }
  return Result;
}

QString AsciiLower(const QString& AText) {
  QString Result = AText;
  for (QChar& C : Result) {
    // Only A to Z are folded, whatever the locale; a letter such as "Ä" stays as it is. Cache keys
    // rely on this matching SameAsciiText.
    if (C.unicode() >= 'A' && C.unicode() <= 'Z') C = QChar(C.unicode() + ('a' - 'A'));
  }
  return Result;
}

bool SameAsciiText(const QString& A, const QString& B) {
  if (A.size() != B.size()) return false;
  for (qsizetype I = 0; I < A.size(); ++I) {
    char16_t X = A.at(I).unicode(), Y = B.at(I).unicode();
    if (X >= 'A' && X <= 'Z') X += 'a' - 'A';
    if (Y >= 'A' && Y <= 'Z') Y += 'a' - 'A';
    if (X != Y) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The tree

namespace {

// One operand of an expression: a namespace variable, a loop variable (by
// its depth in the enclosing loops) or a literal.
struct TOperand {
  // okVariable is looked up in the namespaces at execution, okLoopItem is already resolved to a
  // loop while parsing, and okLiteral carries its value.
  enum TKind { okVariable, okLoopItem, okLiteral };
  TKind Kind = okLiteral;
  QString Namespace;  // okVariable, ASCII lower case
  QString Name;       // okVariable, as written
  QString Key;        // okVariable, "<namespace>.<name>" in ASCII lower case
  // 0 is the outermost loop; the number indexes TParser::FLoops while parsing and
  // TExecution::FLoopItems while executing.
  int LoopDepth = 0;  // okLoopItem
  TTemplateValue Literal;
};

struct TCondition {
  // coTruth uses Left alone, and Negate applies only to it; the two comparisons use both operands.
  enum TOp { coTruth, coEqual, coNotEqual };
  TOp Op = coTruth;
  bool Negate = false;
  TOperand Left, Right;
};

// Declared ahead because the tree is recursive: a branch holds a vector of nodes, and a node holds
// a vector of branches.
struct TNode;
using TNodes = std::vector<TNode>;

struct TBranch {
  TCondition Condition;
  TNodes Body;
};

struct TNode {
  enum TKind { nkText, nkValue, nkIf, nkForeach };
  TKind Kind = nkText;
  QString Text;                  // nkText
  TOperand Value;                // nkValue; nkForeach: the list
  std::vector<TBranch> Branches; // nkIf
  // Tells an empty {else} part from none at all, as Body is empty in both cases.
  bool HasElse = false;          // nkIf
  TNodes Body;                   // nkIf: the else part; nkForeach: the loop body
  TNodes Empty;                  // nkForeach: {foreachelse}
};

}  // namespace

// Held through shared pointers to const, so the cache and several renderers can use one tree, and
// a renderer keeps its tree when the cache drops it.
class TCompiledTemplate {
public:
  TNodes Nodes;
};

// ---------------------------------------------------------------------------
// Compiling

namespace {

struct TToken {
  enum TKind { tkText, tkTag };
  TKind Kind = tkText;
  QString Text;  // tkText: the text; tkTag: what stands between the braces
  // The line where the token starts, counted from 1, for error messages.
  int Line = 1;
};

int CountLines(const QString& AText, qsizetype AFrom, qsizetype ATo) {
  int N = 0;
  for (qsizetype I = AFrom; I < ATo; ++I)
    if (AText.at(I) == QLatin1Char('\n')) ++N;
  return N;
}

QString ErrorLine(int ALine, const QString& AMessage) {
  // The message goes in last, so a "%1" quoted from the template is not taken for a place marker.
  return QStringLiteral("Line %1: %2").arg(ALine).arg(AMessage);
}

// Splits the source into texts and tags; comments are dropped and literal
// blocks become texts. An unclosed tag, comment or literal block ends the
// scan with an error.
std::vector<TToken> Tokenize(const QString& ASource, QStringList& AErrors) {
  std::vector<TToken> Tokens;
  const QLatin1String LiteralEnd("{/literal}");
  int Line = 1;
  qsizetype Pos = 0;
  const qsizetype Len = ASource.size();
  // Joins a text to a text just before it, so "a{* x *}b" becomes the single token "ab". A joined
  // text keeps the line of its first part.
  auto AddText = [&](qsizetype AFrom, qsizetype ATo) {
    if (ATo <= AFrom) return;
    if (!Tokens.empty() && Tokens.back().Kind == TToken::tkText) Tokens.back().Text += ASource.mid(AFrom, ATo - AFrom);
    else Tokens.push_back({TToken::tkText, ASource.mid(AFrom, ATo - AFrom), Line});
  };
  while (Pos < Len) {
    const qsizetype Open = ASource.indexOf(QLatin1Char('{'), Pos);
    if (Open < 0) {
      AddText(Pos, Len);
      break;
    }
    AddText(Pos, Open);
    // Counted after AddText, so that the text gets the line it starts on and the tag the line of
    // its brace.
    Line += CountLines(ASource, Pos, Open);
    const int TagLine = Line;

    if (Open + 1 < Len && ASource.at(Open + 1) == QLatin1Char('*')) {
      // The search starts behind the "*", so "{*}" opens a comment but does not close it. A
      // comment may span lines and contain braces.
      const qsizetype Close = ASource.indexOf(QLatin1String("*}"), Open + 2);
      if (Close < 0) {
        AErrors << ErrorLine(TagLine, QStringLiteral("unclosed comment"));
        return Tokens;
      }
      Line += CountLines(ASource, Open, Close);
      Pos = Close + 2;
      continue;
    }

    // The closing brace, skipping quoted texts.
    qsizetype Close = -1;
    // Null outside quotes, otherwise the quote character that ends the text. This lets {if
    // $ns.name == "a}b"} reach its real closing brace.
    QChar Quote;
    for (qsizetype I = Open + 1; I < Len; ++I) {
      const QChar C = ASource.at(I);
      if (C == QLatin1Char('\n')) break;  // a tag is one line
      if (!Quote.isNull()) {
        // Steps over the escaped character, so that \" does not end the quoted text.
        if (C == QLatin1Char('\\')) ++I;
        else if (C == Quote) Quote = QChar();
      } else if (C == QLatin1Char('"') || C == QLatin1Char('\'')) {
        Quote = C;
      } else if (C == QLatin1Char('}')) {
        Close = I;
        break;
      } else if (C == QLatin1Char('{')) {
        break;  // no braces inside a tag
      }
    }
    if (Close < 0) {
      AErrors << ErrorLine(TagLine, QStringLiteral("unclosed tag \"%1\"").arg(ASource.mid(Open, 20).section(QLatin1Char('\n'), 0, 0)));
      // The tokens read so far are still parsed, so an open {if} before this point is reported as
      // well.
      return Tokens;
    }
    const QString Tag = ASource.mid(Open + 1, Close - Open - 1);
    Pos = Close + 1;
    // Needs exactly "{literal}"; with a blank inside the braces it goes on as an ordinary tag,
    // which the parser reports as unknown.
    if (Tag == QLatin1String("literal")) {
      // Everything up to the first "{/literal}" is copied unread, which is how style sheets and
      // scripts keep their braces. Blocks therefore do not nest.
      const qsizetype End = ASource.indexOf(LiteralEnd, Pos);
      if (End < 0) {
        AErrors << ErrorLine(TagLine, QStringLiteral("unclosed {literal}"));
        return Tokens;
      }
      AddText(Pos, End);
      Line += CountLines(ASource, Open, End);
      Pos = End + LiteralEnd.size();
      continue;
    }
    Tokens.push_back({TToken::tkTag, Tag, TagLine});
  }
  return Tokens;
}

bool IsIdentStart(QChar C) {
  const char16_t U = C.unicode();
  return (U >= 'a' && U <= 'z') || (U >= 'A' && U <= 'Z') || U == '_';
}

bool IsIdentChar(QChar C) {
  return IsIdentStart(C) || (C.unicode() >= '0' && C.unicode() <= '9');
}

// A line feed is not listed because Tokenize ends a tag at the end of its line.
bool IsBlank(QChar C) {
  return C == QLatin1Char(' ') || C == QLatin1Char('\t') || C == QLatin1Char('\r');
}

// Reads expressions of one tag.
class TExpressionReader {
public:
  // Keeps references only, so the text and the loop names must outlive the reader.
  TExpressionReader(const QString& AText, const std::vector<QString>& ALoops) : FText(AText), FLoops(ALoops) {}

  void SkipBlanks() {
    while (FPos < FText.size() && IsBlank(FText.at(FPos))) ++FPos;
  }
  // Moves past the blanks, so Pos() afterwards stands on the first unread character.
  bool AtEnd() {
    SkipBlanks();
    return FPos >= FText.size();
  }
  bool Accept(QLatin1String AWord) {
    SkipBlanks();
    // Matches a prefix without looking at what follows; that suits operators, while words go
    // through AcceptWord.
    if (!FText.mid(FPos).startsWith(AWord)) return false;
    FPos += AWord.size();
    return true;
  }
  // A keyword: the word followed by a blank or the end.
  bool AcceptWord(QLatin1String AWord) {
    SkipBlanks();
    const qsizetype Save = FPos;
    if (!Accept(AWord)) return false;
    // An identifier character right behind the word means a longer name such as "asx"; the
    // position then goes back as if nothing had been read.
    if (FPos < FText.size() && IsIdentChar(FText.at(FPos))) {
      FPos = Save;
      return false;
    }
    return true;
  }
  QString Ident() {
    // Blanks are not skipped here, so "$ name" and "$ns. name" are refused. Empty means no name
    // starts at this position.
    if (FPos >= FText.size() || !IsIdentStart(FText.at(FPos))) return QString();
    const qsizetype Start = FPos;
    while (FPos < FText.size() && IsIdentChar(FText.at(FPos))) ++FPos;
    return FText.mid(Start, FPos - Start);
  }

  // "$ns.name", "$loopvar", a quoted text or a number.
  bool Operand(TOperand& AOut, QString& AError) {
    SkipBlanks();
    if (FPos >= FText.size()) {
      AError = QStringLiteral("value expected");
      return false;
    }
    const QChar C = FText.at(FPos);
    if (C == QLatin1Char('$')) {
      ++FPos;
      const QString First = Ident();
      if (First.isEmpty()) {
        AError = QStringLiteral("variable name expected");
        return false;
      }
      if (FPos < FText.size() && FText.at(FPos) == QLatin1Char('.')) {
        ++FPos;
        const QString Name = Ident();
        if (Name.isEmpty()) {
          AError = QStringLiteral("variable name expected after \"$%1.\"").arg(First);
          return false;
        }
        // The name stays as written for GetVariable, while the key is folded so that $Data.URL and
        // $data.url share one cached value. Whether the namespace exists is not checked here; an
        // unknown one reads as null at execution.
        AOut.Kind = TOperand::okVariable;
        AOut.Namespace = AsciiLower(First);
        AOut.Name = Name;
        AOut.Key = AOut.Namespace + QLatin1Char('.') + AsciiLower(Name);
        return true;
      }
      // Searched from the innermost loop outwards, so an inner loop variable hides an outer one of
      // the same name.
      for (int I = int(FLoops.size()) - 1; I >= 0; --I) {
        if (SameAsciiText(FLoops[I], First)) {
          AOut.Kind = TOperand::okLoopItem;
          AOut.LoopDepth = I;
          return true;
        }
      }
      AError = QStringLiteral("unknown variable \"$%1\"").arg(First);
      return false;
    }
    if (C == QLatin1Char('"') || C == QLatin1Char('\'')) {
      QString Value;
      for (qsizetype I = FPos + 1; I < FText.size(); ++I) {
        QChar D = FText.at(I);
        if (D == QLatin1Char('\\') && I + 1 < FText.size()) {
          // The character behind the backslash is taken as it stands: \" gives a quote and \n
          // gives the letter n.
          Value += FText.at(++I);
        } else if (D == C) {
          FPos = I + 1;
          AOut.Kind = TOperand::okLiteral;
          AOut.Literal = TTemplateValue::Text(Value);
          return true;
        } else {
          Value += D;
        }
      }
      AError = QStringLiteral("unclosed quoted text");
      return false;
    }
    if (C == QLatin1Char('-') || C.isDigit()) {
      const qsizetype Start = FPos;
      qsizetype I = FPos + (C == QLatin1Char('-') ? 1 : 0);
      const qsizetype DigitsStart = I;
      bool Dot = false;
      while (I < FText.size()) {
        const char16_t U = FText.at(I).unicode();
        if (U >= '0' && U <= '9') ++I;
        else if (U == '.' && !Dot) {
          Dot = true;
          ++I;
        } else break;
      }
      const QString Number = FText.mid(Start, I - Start);
      // Refuses a lone "-", "5." and "12px". Digits outside ASCII pass isDigit() above but not the
      // loop, so they end here too.
      if (I == DigitsStart || Number.endsWith(QLatin1Char('.')) || (I < FText.size() && IsIdentChar(FText.at(I)))) {
        AError = QStringLiteral("bad number");
        return false;
      }
      FPos = I;
      AOut.Kind = TOperand::okLiteral;
      bool Ok = false;
      if (!Dot) {
        const qint64 V = Number.toLongLong(&Ok);
        if (Ok) AOut.Literal = TTemplateValue::Integer(V);
      }
      // Reached with a decimal point or when the digits do not fit qint64: 9223372036854775808 is
      // one too large and becomes a float.
      if (!Ok) AOut.Literal = TTemplateValue::Float(Number.toDouble());
      return true;
    }
    AError = QStringLiteral("value expected at \"%1\"").arg(FText.mid(FPos));
    return false;
  }

  // Reads one value, "!" and one value, or two values with "==" or "!=" between them; there is no
  // "and" or "or". AOut may be partly filled when this returns false.
  bool Condition(TCondition& AOut, QString& AError) {
    if (Accept(QLatin1String("!"))) {
      if (Accept(QLatin1String("="))) {
        AError = QStringLiteral("value expected before \"!=\"");
        return false;
      }
      AOut.Negate = true;
    }
    if (!Operand(AOut.Left, AError)) return false;
    if (AtEnd()) return true;
    if (AOut.Negate) {
      AError = QStringLiteral("\"!\" takes a single value");
      return false;
    }
    if (Accept(QLatin1String("=="))) AOut.Op = TCondition::coEqual;
    else if (Accept(QLatin1String("!="))) AOut.Op = TCondition::coNotEqual;
    else {
      AError = QStringLiteral("\"==\" or \"!=\" expected at \"%1\"").arg(FText.mid(FPos).trimmed());
      return false;
    }
    // Catches "===", whose third "=" would otherwise be reported as a missing value.
    if (Accept(QLatin1String("="))) {
      AError = QStringLiteral("unknown operator");
      return false;
    }
    if (!Operand(AOut.Right, AError)) return false;
    if (!AtEnd()) {
      AError = QStringLiteral("unexpected \"%1\"").arg(FText.mid(FPos).trimmed());
      return false;
    }
    return true;
  }

  qsizetype Pos() const { return FPos; }
  const QString& Text() const { return FText; }

private:
  const QString& FText;
  const std::vector<QString>& FLoops;
  qsizetype FPos = 0;
};

class TParser {
public:
  TParser(const std::vector<TToken>& ATokens, QStringList& AErrors) : FTokens(ATokens), FErrors(AErrors) {}

  // Without stop words the top level runs to the last token, so a stray {/if} is reported and
  // parsing goes on.
  void ParseAll(TNodes& AOut) { ParseNodes(AOut, {}); }

private:
  // The keyword of a tag: "if", "/if", "else", … ("" for a value tag).
  static QString KeywordOf(const QString& ATag) {
    qsizetype I = 0;
    // The slash belongs to the keyword, which keeps "/if" apart from "if".
    if (I < ATag.size() && ATag.at(I) == QLatin1Char('/')) ++I;
    while (I < ATag.size() && IsIdentChar(ATag.at(I))) ++I;
    return ATag.left(I);
  }

  void Error(int ALine, const QString& AMessage) { FErrors << ErrorLine(ALine, AMessage); }

  // Parses until one of AStops (a keyword) or the end; returns the stop met
  // ("" at the end) and leaves FPos behind it.
  QString ParseNodes(TNodes& AOut, std::initializer_list<QLatin1String> AStops) {
    while (FPos < FTokens.size()) {
      const TToken& T = FTokens[FPos++];
      if (T.Kind == TToken::tkText) {
        TNode N;
        N.Kind = TNode::nkText;
        N.Text = T.Text;
        AOut.push_back(std::move(N));
        continue;
      }
      const QString Keyword = KeywordOf(T.Text);
      // Only the stops of the innermost open block count. In {if}…{foreach}…{/if} the {/if} is
      // reported as unexpected, since the loop is waiting for its own end.
      for (const QLatin1String& S : AStops)
        if (Keyword == S) {
          FStopToken = &T;
          return Keyword;
        }
      // The "$" has to follow the brace directly; "{ $ns.name}" has an empty keyword and ends up
      // as an unknown tag.
      if (T.Text.startsWith(QLatin1Char('$'))) ParseValue(T, AOut);
      else if (Keyword == QLatin1String("if")) ParseIf(T, AOut);
      else if (Keyword == QLatin1String("foreach")) ParseForeach(T, AOut);
      else if (Keyword == QLatin1String("elseif") || Keyword == QLatin1String("else") ||
               Keyword == QLatin1String("/if") || Keyword == QLatin1String("foreachelse") ||
               Keyword == QLatin1String("/foreach") || Keyword == QLatin1String("/literal"))
        Error(T.Line, QStringLiteral("unexpected {%1}").arg(T.Text));
      else Error(T.Line, QStringLiteral("unknown tag {%1}").arg(T.Text));
    }
    return QString();
  }

  void ParseValue(const TToken& AT, TNodes& AOut) {
    TExpressionReader R(AT.Text, FLoops);
    TNode N;
    N.Kind = TNode::nkValue;
    QString Err;
    if (!R.Operand(N.Value, Err)) return Error(AT.Line, QStringLiteral("bad expression {%1}: %2").arg(AT.Text, Err));
    if (!R.AtEnd())
      return Error(AT.Line, QStringLiteral("bad expression {%1}: unexpected \"%2\"").arg(AT.Text, AT.Text.mid(R.Pos())));
    // A faulty tag leaves no node. That cannot show in a page, because a single error makes
    // CompileSource discard the whole tree.
    AOut.push_back(std::move(N));
  }

  // The condition after the keyword of AT ("if …", "elseif …").
  bool ReadCondition(const TToken& AT, const QString& AKeyword, TCondition& AOut) {
    const QString Rest = AT.Text.mid(AKeyword.size());
    QString Err;
    if (Rest.trimmed().isEmpty()) Err = QStringLiteral("condition expected");
    else if (!IsBlank(Rest.at(0))) Err = QStringLiteral("blank expected after \"%1\"").arg(AKeyword);
    else {
      TExpressionReader R(Rest, FLoops);
      if (R.Condition(AOut, Err)) return true;
    }
    Error(AT.Line, QStringLiteral("bad expression {%1}: %2").arg(AT.Text, Err));
    return false;
  }

  void ParseIf(const TToken& AT, TNodes& AOut) {
    TNode N;
    N.Kind = TNode::nkIf;
    TBranch B;
    // The result is not needed: after a bad condition the body is still parsed, so its own errors
    // are found and its {/if} is consumed.
    ReadCondition(AT, QStringLiteral("if"), B.Condition);
    for (;;) {
      const QString Stop = ParseNodes(B.Body, {QLatin1String("elseif"), QLatin1String("else"), QLatin1String("/if")});
      // Each pass closes one branch. {if A}X{elseif B}Y{else}Z{/if} gives two branches, X and Y,
      // with Z in N.Body.
      N.Branches.push_back(std::move(B));
      B = TBranch();
      if (Stop.isEmpty()) return Error(AT.Line, QStringLiteral("unclosed {if}"));
      const TToken& S = *FStopToken;
      if (Stop == QLatin1String("/if")) {
        // KeywordOf stops at the first character outside a name, so "{/if x}" arrives here as
        // "/if"; comparing the full text finds the rest.
        if (S.Text != Stop) Error(S.Line, QStringLiteral("unexpected {%1}").arg(S.Text));
        break;
      }
      if (Stop == QLatin1String("elseif")) {
        ReadCondition(S, Stop, B.Condition);
        continue;
      }
      if (S.Text != Stop) Error(S.Line, QStringLiteral("unexpected {%1}").arg(S.Text));
      N.HasElse = true;
      // After {else} only {/if} ends the block, so a second {else} or a late {elseif} is an error.
      if (ParseNodes(N.Body, {QLatin1String("/if")}).isEmpty()) return Error(AT.Line, QStringLiteral("unclosed {if}"));
      if (FStopToken->Text != QLatin1String("/if"))
        Error(FStopToken->Line, QStringLiteral("unexpected {%1}").arg(FStopToken->Text));
      break;
    }
    AOut.push_back(std::move(N));
  }

  void ParseForeach(const TToken& AT, TNodes& AOut) {
    TNode N;
    N.Kind = TNode::nkForeach;
    QString LoopName;
    {
      // 7 is the length of "foreach".
      const QString Rest = AT.Text.mid(7);
      TExpressionReader R(Rest, FLoops);
      QString Err;
      if (Rest.isEmpty() || !IsBlank(Rest.at(0))) Err = QStringLiteral("\"foreach <list> as $<name>\" expected");
      else if (R.Operand(N.Value, Err)) {
        if (!R.AcceptWord(QLatin1String("as")) || !R.Accept(QLatin1String("$"))) {
          Err = QStringLiteral("\"as $<name>\" expected");
        } else {
          LoopName = R.Ident();
          if (LoopName.isEmpty()) Err = QStringLiteral("loop variable name expected");
          else if (!R.AtEnd()) Err = QStringLiteral("unexpected \"%1\"").arg(Rest.mid(R.Pos()).trimmed());
        }
      }
      if (!Err.isEmpty()) Error(AT.Line, QStringLiteral("bad expression {%1}: %2").arg(AT.Text, Err));
      if (LoopName.isEmpty()) LoopName = QStringLiteral("_");  // the body is still checked
    }
    // Added only after the list was read, so a loop cannot walk its own variable. The index in
    // FLoops becomes the LoopDepth of the operands in the body.
    FLoops.push_back(LoopName);
    QString Stop = ParseNodes(N.Body, {QLatin1String("foreachelse"), QLatin1String("/foreach")});
    // Removed before {foreachelse} is parsed: that part runs without an item, so the loop variable
    // is unknown there.
    FLoops.pop_back();
    if (Stop == QLatin1String("foreachelse")) {
      if (FStopToken->Text != Stop) Error(FStopToken->Line, QStringLiteral("unexpected {%1}").arg(FStopToken->Text));
      Stop = ParseNodes(N.Empty, {QLatin1String("/foreach")});
    }
    if (Stop.isEmpty()) return Error(AT.Line, QStringLiteral("unclosed {foreach}"));
    if (FStopToken->Text != Stop) Error(FStopToken->Line, QStringLiteral("unexpected {%1}").arg(FStopToken->Text));
    AOut.push_back(std::move(N));
  }

  const std::vector<TToken>& FTokens;
  QStringList& FErrors;
  size_t FPos = 0;
  // The tag that ended the last ParseNodes call with a stop; the next such call overwrites it,
  // nested ones included. It points into FTokens, which does not change during parsing.
  const TToken* FStopToken = nullptr;
  std::vector<QString> FLoops;
};

std::shared_ptr<const TCompiledTemplate> CompileSource(const QString& ASource, QStringList& AErrors) {
  // Collected apart from AErrors, so that lines the caller already has there do not count as a
  // failure of this source.
  QStringList Errors;
  const std::vector<TToken> Tokens = Tokenize(ASource, Errors);
  auto Result = std::make_shared<TCompiledTemplate>();
  TParser(Tokens, Errors).ParseAll(Result->Nodes);
  if (!Errors.isEmpty()) {
    AErrors << Errors;
    return nullptr;
  }
  return Result;
}

// Compiled files by path. The key holds the modification time in
// nanoseconds and the size, so a rewritten file is compiled again.
struct TCacheEntry {
  qint64 Stamp = 0;
  qint64 Size = 0;
  // Null when the file did not compile. The failure is cached with its errors, so a broken file is
  // not compiled again until its time or size changes.
  std::shared_ptr<const TCompiledTemplate> Template;
  QStringList Errors;
};

// Guards each use of Cache(), whose entries are shared by all threads that render.
std::mutex CacheLock;
QHash<QString, TCacheEntry>& Cache() {
  static QHash<QString, TCacheEntry> Instance;
  return Instance;
}
// Enough for every template the program ships; tests that write many
// templates only empty the cache now and then.
constexpr qsizetype MaxCacheEntries = 64;

[[noreturn]] void ThrowOpenError(const QString& APath, const QString& AReason) {
  throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(APath, AReason));
}

}  // namespace

// ---------------------------------------------------------------------------
// Renderer

TTemplateRenderer::TTemplateRenderer() = default;
TTemplateRenderer::~TTemplateRenderer() = default;

void TTemplateRenderer::AddNamespace(std::unique_ptr<ITemplateNamespace> ANamespace) {
  if (!ANamespace) return;
  // A namespace of the same name, compared without regard to ASCII case, is replaced in its place
  // and the old one destroyed.
  for (auto& N : FNamespaces) {
    if (SameAsciiText(N->GetName(), ANamespace->GetName())) {
      N = std::move(ANamespace);
      return;
    }
  }
  FNamespaces.push_back(std::move(ANamespace));
}

bool TTemplateRenderer::Compile(const QString& ASource, QStringList& AErrors) {
  // A failed compilation also replaces the previous template, so Execute then returns an empty
  // text.
  FTemplate = CompileSource(ASource, AErrors);
  return FTemplate != nullptr;
}

bool TTemplateRenderer::CompileFile(const QString& APath, QStringList& AErrors) {
  // Dropped first, so that no older template remains if one of the steps below throws.
  FTemplate.reset();
  const std::filesystem::path Path(APath.toStdU16String());
  std::error_code Ec;
  // Time and size are taken before the content. If the file is rewritten in between, the new
  // content is stored under the old stamp, and the next call sees the difference and compiles
  // again.
  const auto Time = std::filesystem::last_write_time(Path, Ec);
  if (Ec) ThrowOpenError(APath, QString::fromStdString(Ec.message()));
  const auto Size = std::filesystem::file_size(Path, Ec);
  if (Ec) ThrowOpenError(APath, QString::fromStdString(Ec.message()));
  const qint64 Stamp = qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(Time.time_since_epoch()).count());
  {
    std::lock_guard Lock(CacheLock);
    const auto It = Cache().constFind(APath);
    if (It != Cache().constEnd() && It->Stamp == Stamp && It->Size == qint64(Size)) {
      FTemplate = It->Template;
      AErrors << It->Errors;
      return FTemplate != nullptr;
    }
  }

  // Reading and compiling run without the lock, so a slow file does not hold up other threads. Two
  // threads may compile the same file at once; the later insert replaces the earlier.
  QFile File(APath);
  if (!File.open(QIODevice::ReadOnly)) ThrowOpenError(APath, File.errorString());
  const QByteArray Bytes = File.readAll();
  if (File.error() != QFileDevice::NoError) ThrowOpenError(APath, File.errorString());
  QString Source = QString::fromUtf8(Bytes);
  // A byte order mark left at the start would otherwise be written out as the first character of
  // the page.
  if (Source.startsWith(QChar(0xFEFF))) Source.remove(0, 1);

  TCacheEntry Entry;
  Entry.Stamp = Stamp;
  Entry.Size = qint64(Size);
  Entry.Template = CompileSource(Source, Entry.Errors);
  {
    std::lock_guard Lock(CacheLock);
    // The whole cache is emptied rather than its oldest entry. Renderers holding a tree from it
    // are unaffected, as they share its ownership.
    if (Cache().size() >= MaxCacheEntries) Cache().clear();
    Cache().insert(APath, Entry);
  }
  // Taken from the local entry, since another thread may have emptied the cache after the lock was
  // released.
  FTemplate = Entry.Template;
  AErrors << Entry.Errors;
  return FTemplate != nullptr;
}

void TTemplateRenderer::ClearCache() {
  std::lock_guard Lock(CacheLock);
  Cache().clear();
}

namespace {

// One execution: the namespaces, the values read so far (namespaces that
// allow it) and the items of the loops being walked.
class TExecution {
public:
  explicit TExecution(const std::vector<std::unique_ptr<ITemplateNamespace>>& ANamespaces)
      : FNamespaces(ANamespaces) {}

  void Run(const TNodes& ANodes, QString& AOut) {
    for (const TNode& N : ANodes) {
      switch (N.Kind) {
        case TNode::nkText: AOut += N.Text; break;
        case TNode::nkValue: {
          const TTemplateValue V = Evaluate(N.Value);
          // Only a value carrying the HTML flag is written as it is; texts, numbers, lists and
          // loop items go through HtmlEscape.
          if (V.IsTrustedHtml()) AOut += V.TextValue();
          else AOut += HtmlEscape(V.AsText());
          break;
        }
        case TNode::nkIf: {
          // Starts with the {else} part, or null without one; the first branch that holds replaces
          // it and later conditions are not evaluated.
          const TNodes* Chosen = N.HasElse ? &N.Body : nullptr;
          for (const TBranch& B : N.Branches) {
            if (Holds(B.Condition)) {
              Chosen = &B.Body;
              break;
            }
          }
          if (Chosen) Run(*Chosen, AOut);
          break;
        }
        case TNode::nkForeach: {
          const TTemplateValue List = Evaluate(N.Value);
          // A value that is not a list, null included, counts as an empty one. The {foreachelse}
          // part runs before an item is pushed, which matches the depth the parser gave it.
          if (List.Kind() != TTemplateValue::tvList || List.ListValue().isEmpty()) {
            Run(N.Empty, AOut);
            break;
          }
          FLoopItems.push_back(nullptr);
          for (const QString& Item : List.ListValue()) {
            // Points into the list, which stays alive in this block until the loop ends; the entry
            // is popped before it goes.
            FLoopItems.back() = &Item;
            Run(N.Body, AOut);
          }
          FLoopItems.pop_back();
          break;
        }
      }
    }
  }

private:
  TTemplateValue Evaluate(const TOperand& AOp) {
    switch (AOp.Kind) {
      case TOperand::okLiteral: return AOp.Literal;
      case TOperand::okLoopItem:
        if (AOp.LoopDepth < int(FLoopItems.size()) && FLoopItems[AOp.LoopDepth])
          return TTemplateValue::Text(*FLoopItems[AOp.LoopDepth]);
        return TTemplateValue();
      case TOperand::okVariable: break;
    }
    // Keeps a variable used several times from being asked for again, and gives the same value
    // throughout one rendering.
    const auto Cached = FValues.constFind(AOp.Key);
    if (Cached != FValues.constEnd()) return *Cached;
    ITemplateNamespace* Ns = nullptr;
    for (const auto& N : FNamespaces) {
      if (SameAsciiText(N->GetName(), AOp.Namespace)) {
        Ns = N.get();
        break;
      }
    }
    if (!Ns) return TTemplateValue();
    TTemplateValue V = Ns->GetVariable(0, AOp.Name);
    if (Ns->UseCache()) FValues.insert(AOp.Key, V);
    return V;
  }

  // A value as a number: integers and floats, texts that read as one
  // (optional sign, digits, optional "." and digits), null as 0.
  static bool AsNumber(const TTemplateValue& V, double& AOut) {
    switch (V.Kind()) {
      case TTemplateValue::tvNull: AOut = 0; return true;
      case TTemplateValue::tvInteger: AOut = double(V.IntegerValue()); return true;
      case TTemplateValue::tvFloat: AOut = V.FloatValue(); return true;
      case TTemplateValue::tvList: return false;
      case TTemplateValue::tvText: break;
    }
    const QString& T = V.TextValue();
    qsizetype I = (T.startsWith(QLatin1Char('-')) || T.startsWith(QLatin1Char('+'))) ? 1 : 0;
    const qsizetype Start = I;
    bool Dot = false;
    for (; I < T.size(); ++I) {
      const char16_t U = T.at(I).unicode();
      if (U == '.' && !Dot) Dot = true;
      else if (U < '0' || U > '9') return false;
    }
    // Refuses an empty text, a lone sign, "5." and ".5", so only texts with digits on both sides
    // of a point are numbers.
    if (I == Start || T.endsWith(QLatin1Char('.')) || T.at(Start) == QLatin1Char('.')) return false;
    bool Ok = false;
    AOut = T.toDouble(&Ok);
    return Ok;
  }

  static bool IsNumber(const TTemplateValue& V) {
    return V.Kind() == TTemplateValue::tvInteger || V.Kind() == TTemplateValue::tvFloat;
  }

  static bool Equal(const TTemplateValue& A, const TTemplateValue& B) {
    // Compared as integers, because a double cannot tell large neighbours such as 9007199254740992
    // and 9007199254740993 apart.
    if (A.Kind() == TTemplateValue::tvInteger && B.Kind() == TTemplateValue::tvInteger)
      return A.IntegerValue() == B.IntegerValue();
    // One side being a number is enough: the text "05" equals 5, and null equals 0. Two texts are
    // compared as texts, so "05" differs from "5". If a side does not read as a number, the texts
    // decide.
    if (IsNumber(A) || IsNumber(B)) {
      double X = 0, Y = 0;
      if (AsNumber(A, X) && AsNumber(B, Y)) return X == Y;
    }
    return A.AsText() == B.AsText();
  }

  bool Holds(const TCondition& C) {
    const TTemplateValue Left = Evaluate(C.Left);
    switch (C.Op) {
      // Comparing with Negate flips the result for "!" and leaves it alone otherwise.
      case TCondition::coTruth: return Left.IsTrue() != C.Negate;
      case TCondition::coEqual: return Equal(Left, Evaluate(C.Right));
      case TCondition::coNotEqual: return !Equal(Left, Evaluate(C.Right));
    }
    return false;
  }

  const std::vector<std::unique_ptr<ITemplateNamespace>>& FNamespaces;
  QHash<QString, TTemplateValue> FValues;
  std::vector<const QString*> FLoopItems;
};

}  // namespace

QString TTemplateRenderer::Execute() {
  if (!FTemplate) return QString();
  QString Out;
  Out.reserve(16 * 1024);
  // Each call starts with a new TExecution, so cached values last for one rendering and a second
  // Execute asks the namespaces again.
  TExecution(FNamespaces).Run(FTemplate->Nodes, Out);
  return Out;
}
