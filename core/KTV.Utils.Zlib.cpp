#include "core/KTV.Utils.Zlib.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace {

// The settings both receivers of our bodies expect.
constexpr int CompressionLevel = 5;
constexpr int WindowBits = 15;  // zlib wrapper; -15 would be raw deflate, 31 gzip
constexpr int MemoryLevel = 9;

// zlib counts in uInt: large inputs go in slices.
constexpr qsizetype SliceBytes = qsizetype(1) << 30;

}  // namespace

QByteArray ZlibCompress(const QByteArray& AData) {
  z_stream S{};
  if (deflateInit2(&S, CompressionLevel, Z_DEFLATED, WindowBits, MemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::bad_alloc();
  QByteArray Out;
  Out.resize(qsizetype(deflateBound(&S, uLong(std::min(AData.size(), SliceBytes)))) + 64);
  qsizetype Written = 0;
  qsizetype Taken = 0;
  int Result = Z_OK;
  // Z_FINISH until the stream's end: one call may not have room for all of it.
  while (Result != Z_STREAM_END) {
    if (S.avail_in == 0 && Taken < AData.size()) {
      const qsizetype N = std::min(AData.size() - Taken, SliceBytes);
      S.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.constData() + Taken));
      S.avail_in = uInt(N);
      Taken += N;
    }
    if (Written == Out.size()) Out.resize(Out.size() * 2);
    const qsizetype Room = std::min(Out.size() - Written, SliceBytes);
    S.next_out = reinterpret_cast<Bytef*>(Out.data() + Written);
    S.avail_out = uInt(Room);
    const int Flush = Taken < AData.size() ? Z_NO_FLUSH : Z_FINISH;
    Result = deflate(&S, Flush);
    Written += Room - qsizetype(S.avail_out);
    if (Result == Z_STREAM_ERROR) {
      deflateEnd(&S);
      throw std::bad_alloc();
    }
  }
  deflateEnd(&S);
  Out.resize(Written);
  return Out;
}

std::optional<QByteArray> ZlibInflate(const QByteArray& ABytes, qsizetype AMaxOut) {
  z_stream S{};
  if (inflateInit2(&S, WindowBits) != Z_OK) return std::nullopt;
  QByteArray Out;
  qsizetype Taken = 0;
  char Buffer[16384];
  bool Complete = false;
  for (;;) {
    if (S.avail_in == 0 && Taken < ABytes.size()) {
      const qsizetype N = std::min(ABytes.size() - Taken, SliceBytes);
      S.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ABytes.constData() + Taken));
      S.avail_in = uInt(N);
      Taken += N;
    }
    S.next_out = reinterpret_cast<Bytef*>(Buffer);
    S.avail_out = uInt(sizeof(Buffer));
    const int Result = inflate(&S, Z_NO_FLUSH);
    // Z_BUF_ERROR: no progress with room to write, so the input ended
    // before the stream did; anything else but Z_OK is a broken stream.
    if (Result != Z_OK && Result != Z_STREAM_END) break;
    const qsizetype Produced = qsizetype(sizeof(Buffer)) - qsizetype(S.avail_out);
    if (Out.size() > AMaxOut - Produced) break;
    Out.append(Buffer, Produced);
    if (Result == Z_STREAM_END) {
      // Bytes after the trailer: not one stream.
      Complete = S.avail_in == 0 && Taken == ABytes.size();
      break;
    }
  }
  inflateEnd(&S);
  if (!Complete) return std::nullopt;
  return Out;
}
