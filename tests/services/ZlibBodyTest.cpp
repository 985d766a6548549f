// The bodies for the mail relay and the push server: one zlib stream each
// (header 78 5E for level 5), read back exactly, and everything that is not
// one complete zlib stream refused.

#include "core/KTV.Utils.Zlib.h"
#include "ZlibTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <zlib.h>

#include <random>

namespace {

// Text of ABytes bytes that compresses like real text (words from a small
// list in a fixed pseudo-random order), not like a run of one character.
QByteArray TextOf(qsizetype ABytes) {
  static const char* const Words[] = {"Fahrzeug ", "Preis ", "{\"id\":", "12345, ", "Kilometer ",
                                      "Diesel ",   "\n",      "München ", "Händler ", "Erstzulassung "};
  std::mt19937 Random(73);
  QByteArray Out;
  while (Out.size() < ABytes) Out += Words[Random() % (sizeof(Words) / sizeof(Words[0]))];
  Out.truncate(ABytes);
  return Out;
}

// What zlib's own one-shot decoder (zlib wrapper only) makes of ABytes.
bool ZlibUncompresses(const QByteArray& ABytes, const QByteArray& AExpected) {
  QByteArray Out(AExpected.size() + 1, '\0');
  uLongf Length = uLongf(Out.size());
  if (uncompress(reinterpret_cast<Bytef*>(Out.data()), &Length, reinterpret_cast<const Bytef*>(ABytes.constData()),
                 uLong(ABytes.size())) != Z_OK)
    return false;
  Out.resize(qsizetype(Length));
  return Out == AExpected;
}

TEST(ZlibBody, EveryBodyIsOneZlibStreamThatGivesBackItsInput) {
  const QByteArray Inputs[] = {
      QByteArray(),
      QByteArray("{}"),
      TextOf(1024 * 1024),
      QStringLiteral(u"«Grüße €»").toUtf8(),
  };
  for (const QByteArray& In : Inputs) {
    const QByteArray Body = ZlibCompress(In);
    ASSERT_GE(Body.size(), 2 + 4);
    EXPECT_EQ(quint8(Body[0]), 0x78) << In.size();
    EXPECT_EQ(quint8(Body[1]), 0x5E) << In.size();
    const std::optional<QByteArray> Back = ZlibInflate(Body);
    ASSERT_TRUE(Back.has_value()) << In.size();
    EXPECT_EQ(*Back, In);
    EXPECT_TRUE(ZlibUncompresses(Body, In)) << "zlib's own decoder disagrees, " << In.size() << " bytes";
  }
  // Text compresses: the level is not 0 (stored blocks).
  EXPECT_LT(ZlibCompress(TextOf(1024 * 1024)).size(), 1024 * 1024 / 3);
}

TEST(ZlibBody, WhatIsNotOneCompleteZlibStreamIsRefused) {
  const QByteArray Data = TextOf(20000);
  const QByteArray Good = ZlibCompress(Data);
  QByteArray WrongAdler = Good;
  WrongAdler[WrongAdler.size() - 1] = char(WrongAdler[WrongAdler.size() - 1] ^ 0x01);
  QByteArray BrokenHeader = Good;
  BrokenHeader[1] = char(0x5F);  // header check fails
  const struct {
    const char* What;
    QByteArray Bytes;
  } Cases[] = {
      {"truncated before the trailer", Good.left(Good.size() - 4)},
      {"truncated in the middle", Good.left(Good.size() / 2)},
      {"header only", Good.left(2)},
      {"empty", QByteArray()},
      {"raw deflate", CompressWithWindow(Data, -15)},
      {"gzip", CompressWithWindow(Data, 31)},
      {"wrong Adler-32", WrongAdler},
      {"broken header", BrokenHeader},
      {"bytes after the stream", Good + QByteArray("x")},
      {"two streams", Good + Good},
      {"plain text", Data},
  };
  ASSERT_TRUE(ZlibInflate(Good).has_value());
  for (const auto& C : Cases) EXPECT_FALSE(ZlibInflate(C.Bytes).has_value()) << C.What;
}

TEST(ZlibBody, InflateStopsAtItsOutputBound) {
  const QByteArray Data = TextOf(100000);
  const QByteArray Body = ZlibCompress(Data);
  EXPECT_FALSE(ZlibInflate(Body, Data.size() - 1).has_value());
  const std::optional<QByteArray> Exact = ZlibInflate(Body, Data.size());
  ASSERT_TRUE(Exact.has_value());
  EXPECT_EQ(*Exact, Data);
}

}  // namespace
