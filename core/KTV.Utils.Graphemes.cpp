#include "core/KTV.Utils.Graphemes.h"

#include <QTextBoundaryFinder>

namespace KTV::Graphemes {

bool RegionalIndicatorAt(QStringView AText, qsizetype APos) {
  if (APos < 0 || APos + 1 >= AText.size()) return false;
  const QChar High = AText[APos];
  const QChar Low = AText[APos + 1];
  return High.isHighSurrogate() && Low.isLowSurrogate() &&
         IsRegionalIndicator(QChar::surrogateToUcs4(High, Low));
}

std::vector<int> Ends(QStringView AText) {
  std::vector<int> Result;
  const int Size = int(AText.size());
  if (Size == 0) return Result;
  // Qt's boundaries, one flag per position (0 and the end included).
  std::vector<char> Boundary(size_t(Size) + 1, 0);
  QTextBoundaryFinder Finder(QTextBoundaryFinder::Grapheme, AText);
  for (qsizetype Next = Finder.toNextBoundary(); Next > 0; Next = Finder.toNextBoundary()) {
    Boundary[size_t(Next)] = 1;
    if (Next >= Size) break;
  }
  Boundary[size_t(Size)] = 1;
  // Inside a run of regional indicators: a boundary after every second one,
  // counted from the run's start, and none elsewhere. Where the run begins
  // and ends stays Qt's (a mark after the run's last indicator belongs to
  // it, a joiner or prefix before its first one decides as everywhere).
  for (int I = 0; I < Size;) {
    if (!RegionalIndicatorAt(AText, I)) {
      ++I;
      continue;
    }
    int Count = 1;
    int At = I + 2;
    while (RegionalIndicatorAt(AText, At)) {
      Boundary[size_t(At)] = Count % 2 == 0 ? 1 : 0;
      ++Count;
      At += 2;
    }
    I = At;
  }
  for (int P = 1; P <= Size; ++P)
    if (Boundary[size_t(P)]) Result.push_back(P);
  return Result;
}

}  // namespace KTV::Graphemes
