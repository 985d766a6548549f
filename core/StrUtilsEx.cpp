#include "StrUtilsEx.h"

#include <vector>

int FastPosEx(const QString& ASubStr, const QString& AText, int AOffset) {
  if (ASubStr.isEmpty() || AText.isEmpty() || AOffset <= 0) return 0;
  if (qsizetype(AOffset) + ASubStr.size() - 1 > AText.size()) return 0;
  // QStringView::indexOf scans with SIMD for the first character and uses a
  // rolling hash for longer patterns: linear in the text length.
  const qsizetype Index = QStringView(AText).indexOf(QStringView(ASubStr), AOffset - 1, Qt::CaseSensitive);
  return Index < 0 ? 0 : int(Index + 1);
}

QString UpperCaseSameLength(const QString& AText) {
  QString Result(AText.size(), Qt::Uninitialized);
  const QChar* Src = AText.constData();
  QChar* Dst = Result.data();
  for (qsizetype I = 0; I < AText.size(); ++I) {
    const char16_t C = Src[I].unicode();
    if (C < 128) {
      Dst[I] = QChar(C >= u'a' && C <= u'z' ? char16_t(C - 32) : C);
    } else {
      // QChar::toUpper maps one unit to one unit (full mappings such as
      // ß -> SS are not applied), so positions are kept.
      Dst[I] = Src[I].toUpper();
    }
  }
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

  QString SearchText;
  QString Pattern;
  const QString* Search = &AText;
  if (AFlags & rfIgnoreCase) {
    Pattern = UpperCaseSameLength(AOldPattern);
    if (Pattern != LowerCaseSameLength(AOldPattern)) {
      SearchText = UpperCaseSameLength(AText);
      Search = &SearchText;
    }
  } else {
    Pattern = AOldPattern;
  }

  std::vector<int> Positions;
  Positions.reserve(32);
  int Pos = FastPosEx(Pattern, *Search, 1);
  while (Pos > 0) {
    Positions.push_back(Pos);
    if (!(AFlags & rfReplaceAll)) break;
    Pos = FastPosEx(Pattern, *Search, Pos + int(AOldPattern.size()));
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
