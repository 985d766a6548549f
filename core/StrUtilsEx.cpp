#include "StrUtilsEx.h"

#include <QStringMatcher>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Finds a pattern (its search form: upper case with ignore-case) from left to
// right. Candidates are the starts where the first and the last unit of the
// pattern fit, eight starts per step (SSE2); each is then compared in full.
// With ignore-case a text unit fits a pattern unit when it is that unit, its
// ASCII lower case, or any non-ASCII unit (whose upper case the full
// comparison decides), so no candidate is missed. A text that makes the full
// comparisons expensive (many near matches) hands the rest of the search to a
// linear searcher, so the cost stays linear in the length of the text.
template <bool IgnoreCase>
class TPatternFinder {
public:
  TPatternFinder(const QString& AText, const QString& ASearchPattern)
      : FText(reinterpret_cast<const char16_t*>(AText.constData())),
        FSize(AText.size()),
        FPattern(reinterpret_cast<const char16_t*>(ASearchPattern.constData())),
        FLen(ASearchPattern.size()),
        FTextString(AText),
        FPatternString(ASearchPattern),
        FBudget(4 * AText.size() + 4096) {}

  // 0-based start of the first match at or after AFrom, or -1.
  qsizetype Find(qsizetype AFrom) {
    if (!FFallback) {
      const qsizetype Pos = FindFast(AFrom);
      if (Pos != CGiveUp) return Pos;
      if constexpr (IgnoreCase) FUpperSearcher = std::make_unique<TUpperCaseSearcher>(FPatternString);
      else FMatcher = std::make_unique<QStringMatcher>(FPatternString, Qt::CaseSensitive);
      FFallback = true;
    }
    if constexpr (IgnoreCase) return FUpperSearcher->Find(FTextString, AFrom);
    else return FMatcher->indexIn(QStringView(FTextString), AFrom);
  }

private:
  static constexpr qsizetype CGiveUp = -2;

  bool FitsAt(qsizetype APos) const {
    const char16_t* T = FText + APos;
    if constexpr (IgnoreCase) {
      for (qsizetype K = 0; K < FLen; ++K)
        if (UpperUnit(T[K]) != FPattern[K]) return false;
      return true;
    } else {
      return std::memcmp(T, FPattern, size_t(FLen) * sizeof(char16_t)) == 0;
    }
  }

  bool UnitFits(char16_t ATextUnit, char16_t APatternUnit) const {
    if constexpr (IgnoreCase) return UpperUnit(ATextUnit) == APatternUnit;
    else return ATextUnit == APatternUnit;
  }

#if defined(__SSE2__)
  // Lanes of V that may stand for the pattern unit C (all bits set per lane).
  static __m128i Fits(__m128i V, __m128i C, __m128i CLower, __m128i NonAsciiBits) {
    __m128i R = _mm_cmpeq_epi16(V, C);
    if constexpr (IgnoreCase) {
      R = _mm_or_si128(R, _mm_cmpeq_epi16(V, CLower));
      const __m128i Ascii = _mm_cmpeq_epi16(_mm_and_si128(V, NonAsciiBits), _mm_setzero_si128());
      R = _mm_or_si128(R, _mm_andnot_si128(Ascii, _mm_set1_epi16(-1)));
    }
    return R;
  }
#endif

  static char16_t AsciiLower(char16_t C) { return (C >= u'A' && C <= u'Z') ? char16_t(C + 32) : C; }

  qsizetype FindFast(qsizetype AFrom) {
    const qsizetype LastStart = FSize - FLen;
    const char16_t First = FPattern[0], Last = FPattern[FLen - 1];
    qsizetype I = AFrom;
#if defined(__SSE2__)
    const __m128i VFirst = _mm_set1_epi16(short(First)), VLast = _mm_set1_epi16(short(Last));
    const __m128i VFirstLower = _mm_set1_epi16(short(AsciiLower(First)));
    const __m128i VLastLower = _mm_set1_epi16(short(AsciiLower(Last)));
    const __m128i NonAsciiBits = _mm_set1_epi16(short(0xFF80));
    for (; I + 7 <= LastStart; I += 8) {
      const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FText + I));
      const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FText + I + FLen - 1));
      const __m128i Both = _mm_and_si128(Fits(A, VFirst, VFirstLower, NonAsciiBits), Fits(B, VLast, VLastLower, NonAsciiBits));
      unsigned Mask = unsigned(_mm_movemask_epi8(Both)) & 0x5555u;
      while (Mask) {
        const qsizetype Pos = I + qsizetype(std::countr_zero(Mask) / 2);
        if (FitsAt(Pos)) return Pos;
        FBudget -= FLen;
        Mask &= Mask - 1;
      }
      if (FBudget < 0) return CGiveUp;
    }
#endif
    for (; I <= LastStart; ++I) {
      if (!UnitFits(FText[I], First) || !UnitFits(FText[I + FLen - 1], Last)) continue;
      if (FitsAt(I)) return I;
      FBudget -= FLen;
      if (FBudget < 0) return CGiveUp;
    }
    return -1;
  }

  const char16_t* FText;
  qsizetype FSize;
  const char16_t* FPattern;
  qsizetype FLen;
  const QString& FTextString;
  const QString& FPatternString;
  qsizetype FBudget;
  bool FFallback = false;
  std::unique_ptr<QStringMatcher> FMatcher;
  std::unique_ptr<TUpperCaseSearcher> FUpperSearcher;
};

// Builds the result while the finder walks the text: no list of positions.
template <bool IgnoreCase>
QString ReplaceWith(TPatternFinder<IgnoreCase>& AFinder, const QString& AText, qsizetype AOldLen,
                    const QString& ANewPattern, bool AReplaceAll) {
  qsizetype Pos = AFinder.Find(0);
  if (Pos < 0) return AText;

  const qsizetype Size = AText.size();
  const qsizetype NewLen = ANewPattern.size();
  const QChar* New = ANewPattern.constData();

  if (AOldLen == NewLen) {
    // Same length: one copy of the text, each match overwritten where it is
    // found (the search reads AText, never the copy).
    QString Result = AText;
    QChar* Dst = Result.data();
    while (Pos >= 0) {
      std::copy_n(New, NewLen, Dst + Pos);
      if (!AReplaceAll) break;
      Pos = AFinder.Find(Pos + AOldLen);
    }
    return Result;
  }

  // Different lengths: the pieces are appended to one buffer. A shorter
  // replacement never outgrows the text's length; a longer one grows the
  // buffer by an estimate from the matches seen so far.
  const QChar* Src = AText.constData();
  const qsizetype FirstCapacity =
      !AReplaceAll ? Size + NewLen - AOldLen : (NewLen < AOldLen ? Size : Size + (NewLen - AOldLen) * 16);
  QString Result(FirstCapacity, Qt::Uninitialized);
  QChar* Dst = Result.data();
  qsizetype Capacity = Result.size();
  qsizetype Written = 0, From = 0, Count = 0;
  while (Pos >= 0) {
    const qsizetype Need = Written + (Pos - From) + NewLen + (Size - Pos - AOldLen);
    if (Need > Capacity) {
      // Expected matches in the whole text at the rate seen so far, a quarter more.
      const qsizetype Expected = (Count + 1) * Size / qMax<qsizetype>(Pos + AOldLen, 1);
      Capacity = qMax(Need, Size + (NewLen - AOldLen) * (Expected + Expected / 4 + 16));
      Result.resize(Capacity);
      Dst = Result.data();
    }
    std::copy(Src + From, Src + Pos, Dst + Written);
    Written += Pos - From;
    std::copy_n(New, NewLen, Dst + Written);
    Written += NewLen;
    From = Pos + AOldLen;
    ++Count;
    if (!AReplaceAll) break;
    Pos = AFinder.Find(From);
  }
  std::copy(Src + From, Src + Size, Dst + Written);
  Written += Size - From;
  Result.resize(Written);
  return Result;
}

}  // namespace

QString FastStringReplace(const QString& AText, const QString& AOldPattern, const QString& ANewPattern,
                          TReplaceFlags AFlags) {
  if (AText.isEmpty()) return QString();
  if (AOldPattern.isEmpty() || AOldPattern.size() > AText.size()) return AText;

  // With ignore-case the text is searched in upper case, unless the pattern
  // has no letters (its upper and lower forms are equal): then exactly.
  const bool ReplaceAll = (AFlags & rfReplaceAll) != 0;
  if (AFlags & rfIgnoreCase) {
    const QString UpperPattern = UpperCaseSameLength(AOldPattern);
    if (UpperPattern != LowerCaseSameLength(AOldPattern)) {
      TPatternFinder<true> Finder(AText, UpperPattern);
      return ReplaceWith(Finder, AText, AOldPattern.size(), ANewPattern, ReplaceAll);
    }
  }
  TPatternFinder<false> Finder(AText, AOldPattern);
  return ReplaceWith(Finder, AText, AOldPattern.size(), ANewPattern, ReplaceAll);
}
