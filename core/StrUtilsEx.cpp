#include "core/StrUtilsEx.h"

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
        FBudget(4 * AText.size() + 4096) {
#if defined(__SSE2__)
    // A pattern of up to eight units is compared as one vector; the lanes
    // beyond its end are masked out.
    if (FLen <= 8) {
      alignas(16) char16_t Padded[8] = {};
      std::copy_n(FPattern, FLen, Padded);
      FPatternVector = _mm_load_si128(reinterpret_cast<const __m128i*>(Padded));
      FLaneMask = (1u << (2 * FLen)) - 1u;
    }
#endif
  }

  // 0-based start of the first match at or after AFrom, or -1.
  qsizetype Find(qsizetype AFrom) {
    if (!FFallback) {
      const qsizetype Pos = FindFast(AFrom);
      if (Pos != CGiveUp) return Pos;
      SwitchToFallback();
    }
    if constexpr (IgnoreCase) return FUpperSearcher->Find(FTextString, AFrom);
    else return FMatcher->indexIn(QStringView(FTextString), AFrom);
  }

  // Replace-all with a replacement of the pattern's length, in one pass:
  // copies the text to ADst block by block as it scans and writes ANew over
  // each match. AMatch is a match (from Find); ADst already holds the text
  // before it. Returns a position: ADst then holds the whole text with every
  // match before that position replaced, and the caller goes on from there
  // with Find (the last few units, or the rest after a hand-over).
  qsizetype CopyReplacingAll(qsizetype AMatch, char16_t* ADst, const char16_t* ANew) {
    std::copy_n(ANew, FLen, ADst + AMatch);
    if (FFallback) {
      std::copy(FText + AMatch + FLen, FText + FSize, ADst + AMatch + FLen);
      return AMatch + FLen;
    }
    qsizetype I = AMatch + FLen;
    qsizetype Blocked = AMatch + FLen;  // no match starts before this (matches never overlap)
#if defined(__SSE2__)
    // The blocks follow each other at a fixed step, whatever was found, so
    // that the loads of the next block never wait for this block's result.
    // A match's replacement may reach into the next block: it is written
    // again after that block's copy (only the last match can reach so far).
    const qsizetype LastStart = FSize - FLen;
    const char16_t First = FPattern[0], Last = FPattern[FLen - 1];
    const __m128i VFirst = _mm_set1_epi16(short(First)), VLast = _mm_set1_epi16(short(Last));
    const __m128i VFirstLower = _mm_set1_epi16(short(AsciiLower(First)));
    const __m128i VLastLower = _mm_set1_epi16(short(AsciiLower(Last)));
    const __m128i NonAsciiBits = _mm_set1_epi16(short(0xFF80));
    const bool ShortPattern = FLen <= 8;
    __m128i VNew = _mm_setzero_si128(), NewLanes = _mm_setzero_si128();
    if (ShortPattern) {
      alignas(16) char16_t Padded[8] = {};
      alignas(16) uint16_t Lanes[8] = {};
      std::copy_n(ANew, FLen, Padded);
      std::fill_n(Lanes, FLen, uint16_t(0xFFFF));
      VNew = _mm_load_si128(reinterpret_cast<const __m128i*>(Padded));
      NewLanes = _mm_load_si128(reinterpret_cast<const __m128i*>(Lanes));
    }
    // ANew at APos; a short one in one store of eight lanes, the lanes after
    // it holding the text that is there.
    auto WriteNew = [&](qsizetype APos) {
      if (ShortPattern && APos + 8 <= FSize) {
        const __m128i Text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FText + APos));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ADst + APos),
                         _mm_or_si128(_mm_and_si128(NewLanes, VNew), _mm_andnot_si128(NewLanes, Text)));
      } else {
        std::copy_n(ANew, FLen, ADst + APos);
      }
    };
    // Candidates of the block at I from Blocked on.
    auto FromBlocked = [&](unsigned AMask) {
      const qsizetype Skip = Blocked - I;
      return Skip <= 0 ? AMask : Skip >= 8 ? 0u : AMask & (~0u << (2 * Skip));
    };
    qsizetype Pending = AMatch;  // the last match
    for (; I + 7 <= LastStart; I += 8) {
      const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FText + I));
      const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(FText + I + FLen - 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(ADst + I), A);
      if (Pending + FLen > I) WriteNew(Pending);
      const __m128i Both = _mm_and_si128(Fits(A, VFirst, VFirstLower, NonAsciiBits), Fits(B, VLast, VLastLower, NonAsciiBits));
      unsigned Mask = FromBlocked(unsigned(_mm_movemask_epi8(Both)) & 0x5555u);
      while (Mask) {
        const qsizetype Pos = I + qsizetype(std::countr_zero(Mask) / 2);
        if (FitsAt(Pos)) {
          WriteNew(Pos);
          Pending = Pos;
          Blocked = Pos + FLen;
          Mask = FromBlocked(Mask);
        } else {
          FBudget -= FLen;
          Mask &= Mask - 1;
        }
      }
      if (FBudget < 0) {
        // ADst is complete up to the end of this block or of its last match.
        const qsizetype Next = std::max(I + 8, Blocked);
        std::copy(FText + Next, FText + FSize, ADst + Next);
        SwitchToFallback();
        return Next;
      }
    }
#endif
    // The tail (and everything without SSE2): copied, then searched by Find.
    const qsizetype Next = std::max(I, Blocked);
    std::copy(FText + Next, FText + FSize, ADst + Next);
    return Next;
  }

private:
  static constexpr qsizetype CGiveUp = -2;

  void SwitchToFallback() {
    if constexpr (IgnoreCase) FUpperSearcher = std::make_unique<TUpperCaseSearcher>(FPatternString);
    else FMatcher = std::make_unique<QStringMatcher>(FPatternString, Qt::CaseSensitive);
    FFallback = true;
  }

  bool FitsAt(qsizetype APos) const {
    const char16_t* T = FText + APos;
#if defined(__SSE2__)
    if (FLaneMask != 0 && APos + 8 <= FSize) {
      __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(T));
      if constexpr (IgnoreCase) {
        // ASCII lanes are upper-cased here; a non-ASCII unit in the pattern's
        // lanes leaves the comparison to the loop below.
        const unsigned NonAscii = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(
                                      _mm_and_si128(V, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128()))) ^
                                  0xFFFFu;
        if ((NonAscii & FLaneMask) == 0) {
          const __m128i Lower = _mm_and_si128(_mm_cmpgt_epi16(V, _mm_set1_epi16(u'a' - 1)),
                                              _mm_cmplt_epi16(V, _mm_set1_epi16(u'z' + 1)));
          V = _mm_sub_epi16(V, _mm_and_si128(Lower, _mm_set1_epi16(32)));
          return (unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(V, FPatternVector))) & FLaneMask) == FLaneMask;
        }
      } else {
        return (unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(V, FPatternVector))) & FLaneMask) == FLaneMask;
      }
    }
#endif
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
#if defined(__SSE2__)
  __m128i FPatternVector = _mm_setzero_si128();
  unsigned FLaneMask = 0;  // two mask bits per pattern unit; 0: pattern longer than eight
#endif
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
    // Same length: the matches are overwritten where they are found (the
    // search reads AText, never the result).
    if (!AReplaceAll) {
      QString Result = AText;
      std::copy_n(New, NewLen, Result.data() + Pos);
      return Result;
    }
    QString Result(Size, Qt::Uninitialized);
    char16_t* Dst = reinterpret_cast<char16_t*>(Result.data());
    std::copy(AText.constData(), AText.constData() + Pos, Result.data());
    qsizetype From = AFinder.CopyReplacingAll(Pos, Dst, reinterpret_cast<const char16_t*>(New));
    while (From >= 0 && (Pos = AFinder.Find(From)) >= 0) {
      std::copy_n(New, NewLen, Result.data() + Pos);
      From = Pos + AOldLen;
    }
    return Result;
  }

  // Different lengths: the matches are found first, the result is
  // allocated once at its final size and then filled in one pass. A buffer
  // grown while it is filled needs a second, larger block and a copy
  // whenever the heap cannot extend it in place; in a process whose heap
  // earlier work has cut up, such blocks can come fresh from the system, and
  // every page of them faults in again on every call. The positions go into
  // blocks of a fixed size (the first one here), which are never grown or
  // copied and which the heap hands out again from what it has.
  constexpr qsizetype CBlock = 1024;
  qsizetype Head[CBlock];
  std::vector<std::unique_ptr<qsizetype[]>> More;
  qsizetype Count = 0;
  for (qsizetype Next = Pos; Next >= 0;) {
    const qsizetype Slot = Count % CBlock;
    if (Count >= CBlock && Slot == 0) More.push_back(std::make_unique_for_overwrite<qsizetype[]>(size_t(CBlock)));
    (Count < CBlock ? Head : More.back().get())[Slot] = Next;
    ++Count;
    if (!AReplaceAll) break;
    Next = AFinder.Find(Next + AOldLen);
  }

  const QChar* Src = AText.constData();
  QString Result(Size + Count * (NewLen - AOldLen), Qt::Uninitialized);
  QChar* Dst = Result.data();
  qsizetype From = 0;
  for (qsizetype I = 0; I < Count; ++I) {
    const qsizetype Match = I < CBlock ? Head[I] : More[size_t(I / CBlock - 1)][I % CBlock];
    Dst = std::copy(Src + From, Src + Match, Dst);
    Dst = std::copy_n(New, NewLen, Dst);
    From = Match + AOldLen;
  }
  std::copy(Src + From, Src + Size, Dst);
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
