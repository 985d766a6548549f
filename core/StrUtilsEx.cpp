#include "StrUtilsEx.h"

#include <QStringMatcher>

#include <vector>

int FastPosEx(const QString& ASubStr, const QString& AText, int AOffset) {
  if (ASubStr.isEmpty() || AText.isEmpty() || AOffset <= 0) return 0;
  if (qsizetype(AOffset) + ASubStr.size() - 1 > AText.size()) return 0;
  // QStringView::indexOf scans with SIMD for the first character and uses a
  // rolling hash for longer patterns: linear in the text length.
  const qsizetype Index = QStringView(AText).indexOf(QStringView(ASubStr), AOffset - 1, Qt::CaseSensitive);
  return Index < 0 ? 0 : int(Index + 1);
}

namespace {

inline char16_t UpperUnit(char16_t C) {
  if (C < 128) return (C >= u'a' && C <= u'z') ? char16_t(C - 32) : C;
  // QChar::toUpper maps one unit to one unit (full mappings such as ß -> SS
  // are not applied), so positions are kept.
  return QChar(C).toUpper().unicode();
}

// Finds an upper-cased pattern in the upper case of a text without building
// an upper-cased copy of the text: Knuth-Morris-Pratt over the text's units,
// each upper-cased as it is read. Linear in the length of the text.
class TUpperCaseSearcher {
public:
  explicit TUpperCaseSearcher(const QString& AUpperPattern) : FPattern(AUpperPattern), FFail(size_t(AUpperPattern.size()), 0) {
    const QChar* P = FPattern.constData();
    int K = 0;
    for (qsizetype I = 1; I < FPattern.size(); ++I) {
      while (K > 0 && P[I] != P[K]) K = FFail[size_t(K - 1)];
      if (P[I] == P[K]) ++K;
      FFail[size_t(I)] = K;
    }
  }

  // 0-based start of the first match at or after AFrom, or -1.
  qsizetype Find(const QString& AText, qsizetype AFrom) const {
    const qsizetype M = FPattern.size();
    const char16_t* P = reinterpret_cast<const char16_t*>(FPattern.constData());
    const char16_t* T = reinterpret_cast<const char16_t*>(AText.constData());
    const qsizetype N = AText.size();
    int K = 0;
    for (qsizetype I = AFrom; I < N; ++I) {
      const char16_t C = UpperUnit(T[I]);
      while (K > 0 && C != P[K]) K = FFail[size_t(K - 1)];
      if (C == P[K]) {
        if (++K == M) return I - M + 1;
      }
    }
    return -1;
  }

private:
  QString FPattern;
  std::vector<int> FFail;
};

}  // namespace

QString UpperCaseSameLength(const QString& AText) {
  QString Result(AText.size(), Qt::Uninitialized);
  const char16_t* Src = reinterpret_cast<const char16_t*>(AText.constData());
  char16_t* Dst = reinterpret_cast<char16_t*>(Result.data());
  for (qsizetype I = 0; I < AText.size(); ++I) Dst[I] = UpperUnit(Src[I]);
  return Result;
}

namespace {

QString LowerCaseSameLength(const QString& AText) {
  QString Result(AText.size(), Qt::Uninitialized);
  for (qsizetype I = 0; I < AText.size(); ++I) Result[I] = AText.at(I).toLower();
  return Result;
}

}  // namespace

QString FastStringReplace(const QString& AText, const QString& AOldPattern, const QString& ANewPattern,
                          TReplaceFlags AFlags) {
  if (AText.isEmpty()) return QString();
  if (AOldPattern.isEmpty()) return AText;

  // With ignore-case the text is searched in upper case, unless the pattern
  // has no letters (its upper and lower forms are equal): then exactly.
  std::vector<int> Positions;
  Positions.reserve(32);
  const QString UpperPattern = (AFlags & rfIgnoreCase) ? UpperCaseSameLength(AOldPattern) : QString();
  if ((AFlags & rfIgnoreCase) && UpperPattern != LowerCaseSameLength(AOldPattern)) {
    const TUpperCaseSearcher Searcher(UpperPattern);
    qsizetype Pos = Searcher.Find(AText, 0);
    while (Pos >= 0) {
      Positions.push_back(int(Pos + 1));
      if (!(AFlags & rfReplaceAll)) break;
      Pos = Searcher.Find(AText, Pos + AOldPattern.size());
    }
  } else {
    // One matcher for all matches: its skip table is built once.
    const QStringMatcher Matcher(AOldPattern, Qt::CaseSensitive);
    qsizetype Pos = Matcher.indexIn(QStringView(AText), 0);
    while (Pos >= 0) {
      Positions.push_back(int(Pos + 1));
      if (!(AFlags & rfReplaceAll)) break;
      Pos = Matcher.indexIn(QStringView(AText), Pos + AOldPattern.size());
    }
  }
  if (Positions.empty()) return AText;

  const qsizetype OldLen = AOldPattern.size();
  const qsizetype NewLen = ANewPattern.size();
  if (OldLen == NewLen) {
    QString Result = AText;
    QChar* Dst = Result.data();
    for (int P : Positions) std::copy_n(ANewPattern.constData(), NewLen, Dst + (P - 1));
    return Result;
  }

  const qsizetype Count = qsizetype(Positions.size());
  QString Result(AText.size() + Count * (NewLen - OldLen), Qt::Uninitialized);
  QChar* Dst = Result.data();
  const QChar* Src = AText.constData();
  qsizetype From = 0;
  for (int P : Positions) {
    const qsizetype Start = P - 1;
    Dst = std::copy(Src + From, Src + Start, Dst);
    Dst = std::copy_n(ANewPattern.constData(), NewLen, Dst);
    From = Start + OldLen;
  }
  std::copy(Src + From, Src + AText.size(), Dst);
  return Result;
}
