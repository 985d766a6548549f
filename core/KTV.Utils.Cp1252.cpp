/*
 * Converts between Windows-1252 bytes and QString one unit at a time, with one table serving both
 * directions, so decoded bytes encode back unchanged.
 */
#include "core/KTV.Utils.Cp1252.h"

namespace {

// Code points of the bytes 0x80..0x9F.
const char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString DecodeWindows1252(const QByteArray& ABytes) {
  QString Result(ABytes.size(), Qt::Uninitialized);
  QChar* Out = Result.data();
  for (qsizetype I = 0; I < ABytes.size(); ++I) {
    const unsigned char B = static_cast<unsigned char>(ABytes.at(I));
    // Byte 0x85 reads entry 5 and gives 0x2026; outside the table's range the byte value is
    // already the code point.
    Out[I] = (B >= 0x80 && B <= 0x9F) ? QChar(Cp1252High[B - 0x80]) : QChar(B);
  }
  return Result;
}

QByteArray EncodeWindows1252(const QString& AText) {
  QByteArray Result(AText.size(), Qt::Uninitialized);
  for (qsizetype I = 0; I < AText.size(); ++I) {
    const char16_t U = AText.at(I).unicode();
    // Kept when no byte matches; a character stored as a surrogate pair becomes two question
    // marks, since each half is looked up alone.
    char B = '?';
    if (U < 0x80 || (U >= 0xA0 && U <= 0xFF)) {
      B = char(U);
    } else {
      for (int K = 0; K < 32; ++K) {
        if (Cp1252High[K] == U) {
          B = char(0x80 + K);
          break;
        }
      }
    }
    Result[I] = B;
  }
  return Result;
}
