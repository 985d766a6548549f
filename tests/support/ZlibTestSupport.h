#pragma once

// Compressed bodies of every wrapper zlib writes, for tests that check what
// a receiver makes of the wrong one.

#include <gtest/gtest.h>

#include <QByteArray>

#include <zlib.h>

// AData compressed by zlib itself (level 5, memory level 9) with a window of
// AWindowBits: 15 a zlib stream, -15 raw deflate, 31 gzip.
inline QByteArray CompressWithWindow(const QByteArray& AData, int AWindowBits) {
  z_stream Z{};
  EXPECT_EQ(deflateInit2(&Z, 5, Z_DEFLATED, AWindowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
  QByteArray Out(qsizetype(deflateBound(&Z, uLong(AData.size()))) + 32, '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.constData()));
  Z.avail_in = uInt(AData.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = uInt(Out.size());
  EXPECT_EQ(deflate(&Z, Z_FINISH), Z_STREAM_END);
  Out.resize(qsizetype(Z.total_out));
  deflateEnd(&Z);
  return Out;
}
