/*
 * Implements the copy protocol of the record classes, a byte buffer with a position, and text
 * trimming and line splitting. A copy starts at the target's Assign, which asks the source's
 * AssignTo; the default AssignTo turns back to the target, whose AssignError throws. Stream reads
 * and writes share one position. SetLinesText gives back the list that GetLinesText wrote as long
 * as no line holds a CR or LF itself.
 */
#include "core/KTV.Classes.h"

#include <cstring>

void TPersistent::Assign(TPersistent* Source) {
  if (Source != nullptr) {
    Source->AssignTo(this);
    return;
  }
  // A null source ends here, with a message that names it "nil".
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) {
  // Called on the target, so that the message names this object as the source and Dest as the
  // class that cannot take it.
  Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
  const QString SourceName = Source ? Source->ClassName() : QStringLiteral("nil");
  throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(SourceName, ClassName()));
}

// ---------------------------------------------------------------------------

void TMemoryStream::SetSize(qint64 ASize) {
  FData.resize(ASize < 0 ? 0 : ASize);
  if (FPosition > FData.size()) FPosition = FData.size();
}

void TMemoryStream::SetPosition(qint64 APos) {
  // A position past the end is kept: Read then returns 0, and Write first grows the buffer up to
  // it.
  FPosition = APos < 0 ? 0 : APos;
}

qint64 TMemoryStream::Read(void* ABuffer, qint64 ACount) {
  if (ACount <= 0 || FPosition >= FData.size()) return 0;
  // With 10 bytes and the position at 8, a request for 5 yields 2.
  const qint64 N = qMin(ACount, FData.size() - FPosition);
  std::memcpy(ABuffer, FData.constData() + FPosition, size_t(N));
  FPosition += N;
  return N;
}

qint64 TMemoryStream::Write(const void* ABuffer, qint64 ACount) {
  if (ACount <= 0) return 0;
  // With 10 bytes and the position at 8, writing 5 grows the buffer to 13: two bytes are
  // overwritten, three added.
  if (FPosition + ACount > FData.size()) FData.resize(FPosition + ACount);
  std::memcpy(FData.data() + FPosition, ABuffer, size_t(ACount));
  FPosition += ACount;
  return ACount;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::CopyFrom(const TMemoryStream& ASource) {
  FData = ASource.FData;
  FPosition = 0;
}

void TMemoryStream::SetBytes(const QByteArray& AData) {
  FData = AData;
  FPosition = 0;
}

// ---------------------------------------------------------------------------

QString Trim(const QString& S) {
  qsizetype L = S.size();
  qsizetype I = 0;
  while (I < L && S.at(I).unicode() <= 32) ++I;
  // Blank text must leave here: the loop below has no lower bound and relies on a character above
  // 32 to stop it.
  if (I == L) return QString();
  while (S.at(L - 1).unicode() <= 32) --L;
  return (I == 0 && L == S.size()) ? S : S.mid(I, L - I);
}

QString TrimLeft(const QString& S) {
  qsizetype I = 0;
  while (I < S.size() && S.at(I).unicode() <= 32) ++I;
  return I == 0 ? S : S.mid(I);
}

QString TrimRight(const QString& S) {
  qsizetype L = S.size();
  while (L > 0 && S.at(L - 1).unicode() <= 32) --L;
  return L == S.size() ? S : S.left(L);
}

QString GetLinesText(const QStringList& ALines) {
  QString Result;
  for (const QString& Line : ALines) {
    Result += Line;
    Result += QLatin1Char('\n');
  }
  return Result;
}

namespace {

// Calls AOnLine(start, length) for each line of AText: lines end at CR, LF
// or CR LF; a break at the very end starts no further line.
template <typename TOnLine>
void ForEachLine(QStringView AText, TOnLine AOnLine) {
  const qsizetype N = AText.size();
  qsizetype Start = 0;
  for (qsizetype I = 0; I < N; ++I) {
    const QChar C = AText.at(I);
    if (C == QLatin1Char('\r') || C == QLatin1Char('\n')) {
      AOnLine(Start, I - Start);
      // CR LF is one break: "a\r\nb" gives (0, 1) and (3, 1). Without the skip an empty line would
      // appear between them.
      if (C == QLatin1Char('\r') && I + 1 < N && AText.at(I + 1) == QLatin1Char('\n')) ++I;
      Start = I + 1;
    }
  }
  if (Start < N) AOnLine(Start, N - Start);
}

qsizetype LineCount(QStringView AText) {
  qsizetype Lines = 0;
  ForEachLine(AText, [&](qsizetype, qsizetype) { ++Lines; });
  return Lines;
}

}  // namespace

// The lines are counted first, so the list is allocated once: every parked
// ad's phone numbers and comments are read through here at start-up.
QStringList SetLinesText(const QString& AText) {
  QStringList Result;
  Result.reserve(LineCount(AText));
  ForEachLine(AText, [&](qsizetype AStart, qsizetype ALength) { Result.append(AText.mid(AStart, ALength)); });
  return Result;
}

QStringList SetLinesText(QStringView AText) {
  QStringList Result;
  Result.reserve(LineCount(AText));
  ForEachLine(AText,
              [&](qsizetype AStart, qsizetype ALength) { Result.append(AText.mid(AStart, ALength).toString()); });
  return Result;
}
