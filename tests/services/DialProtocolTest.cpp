// The wire helpers of the dial pairing: framing, parsing limits, the key
// exchange, the proofs and the sealed channel.

#include "services/KTV.Net.DialProtocol.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace DialProtocol;
using nlohmann::json;

namespace {

// QByteArray::fromHex skips characters that aren't hex digits, so a typing slip in a vector shows
// up as a mismatch further down, not as an error here.
QByteArray Hex(const char* AHex) { return QByteArray::fromHex(AHex); }

}  // namespace

// RFC 4231 test case 2 and 1: HMAC-SHA256 through the EVP interface.
TEST(DialProtocol, HmacMatchesKnownVectors) {
  EXPECT_EQ(HmacSha256("Jefe", "what do ya want for nothing?").toHex(),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(HmacSha256(QByteArray(20, '\x0b'), "Hi There").toHex(),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  // An empty key behaves as HMAC's zero padding of it.
  EXPECT_EQ(HmacSha256(QByteArray(), "x"), HmacSha256(QByteArray(1, '\0'), "x"));
}

// RFC 7748 section 6.1: Alice's and Bob's public keys give one shared
// secret; a low-order point (all zero) is refused.
TEST(DialProtocol, X25519AgreesAndRefusesLowOrderPoints) {
  // Each object brings its own key pair, so Valid() is asserted on both before Public() or
  // Shared() is used.
  TX25519 A, B;
  ASSERT_TRUE(A.Valid());
  ASSERT_TRUE(B.Valid());
  EXPECT_NE(A.Public(), B.Public());
  const QByteArray S1 = A.Shared(B.Public());
  EXPECT_EQ(S1.size(), 32);
  EXPECT_EQ(S1, B.Shared(A.Public()));
  EXPECT_TRUE(A.Shared(QByteArray(32, '\0')).isEmpty());
  // A key one byte short gets the same answer as the low-order point, an empty array, so a caller
  // needs only one isEmpty() test for either refusal.
  EXPECT_TRUE(A.Shared(B.Public().left(31)).isEmpty());
}

TEST(DialProtocol, ProofsDependOnPasswordDirectionAndEveryTranscriptField) {
  const QByteArray Nd(16, 'a'), Np(16, 'b'), Xd(32, 'c'), Xp(32, 'd');
  const QByteArray T = Transcript(Nd, Np, Xd, Xp, "desk-id", "phone-id");
  const QByteArray P = DesktopProof("KORNELK", T);
  EXPECT_EQ(P.size(), 32);
  EXPECT_NE(P, PhoneProof("KORNELK", T));
  EXPECT_NE(P, DesktopProof("KORNELX", T));
  // Each entry differs from T in one place. The last pair of ids joins to the same text as the
  // real one, "desk-idphone-id", so it gives another proof only if the transcript marks where the
  // first id ends.
  const QList<QByteArray> Others = {
      Transcript(QByteArray(16, 'x'), Np, Xd, Xp, "desk-id", "phone-id"),
      Transcript(Nd, QByteArray(16, 'x'), Xd, Xp, "desk-id", "phone-id"),
      Transcript(Nd, Np, QByteArray(32, 'x'), Xp, "desk-id", "phone-id"),
      Transcript(Nd, Np, Xd, QByteArray(32, 'x'), "desk-id", "phone-id"),
      Transcript(Nd, Np, Xd, Xp, "desk-iX", "phone-id"),
      Transcript(Nd, Np, Xd, Xp, "desk-id", "phone-iX"),
      // the boundary between the two ids is part of the transcript
      Transcript(Nd, Np, Xd, Xp, "desk-idp", "hone-id"),
  };
  for (const QByteArray& Other : Others) EXPECT_NE(DesktopProof("KORNELK", Other), P);
  EXPECT_TRUE(ProofsEqual(P, DesktopProof("KORNELK", T)));
  EXPECT_FALSE(ProofsEqual(P, P.left(31)));
  // Two empty proofs are equal bytes but must not count as a match, or a missing proof would pass
  // against one that could not be computed.
  EXPECT_FALSE(ProofsEqual(QByteArray(), QByteArray()));
}

TEST(DialProtocol, VerificationCodeIsSixDigitsOfTheChannelKey) {
  const QByteArray C1 = ChannelKey(QByteArray(32, '\1'), "t");
  const QByteArray C2 = ChannelKey(QByteArray(32, '\2'), "t");
  const QString Code = VerificationCode(C1);
  // The length is checked apart from the value, because toUInt() below drops leading zeros:
  // "000001" and "1" would both read as 1.
  EXPECT_EQ(Code.size(), 6);
  EXPECT_TRUE(std::all_of(Code.cbegin(), Code.cend(), [](QChar C) { return C.isDigit(); }));
  const QByteArray Mac = HmacSha256(C1, "code");
  // The first four MAC bytes are read as a big-endian number. For 00 0F 42 41 that is 1000001, and
  // modulo 1000000 leaves 1, shown as "000001". The uchar casts matter where char is signed: a
  // byte of 0x80 or more would otherwise spread ones over the higher bits.
  const quint32 Value = (quint32(uchar(Mac[0])) << 24) | (quint32(uchar(Mac[1])) << 16) |
                        (quint32(uchar(Mac[2])) << 8) | quint32(uchar(Mac[3]));
  EXPECT_EQ(Code.toUInt(), Value % 1000000u);
  EXPECT_NE(Code, VerificationCode(C2));
  // HMAC accepts an empty key, so without a check of its own this would yield six plausible digits
  // for a channel that has no key.
  EXPECT_TRUE(VerificationCode(QByteArray()).isEmpty());
}

// NIST GCM test case 16 (AES-256, 60-byte text, 20 bytes of associated data).
TEST(DialProtocol, GcmMatchesAKnownVectorAndChecksTheTag) {
  const QByteArray Key = Hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const QByteArray Iv = Hex("cafebabefacedbaddecaf888");
  const QByteArray Aad = Hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  const QByteArray Plain = Hex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
  QByteArray Tag;
  const QByteArray Cipher = GcmEncrypt(Key, Iv, Aad, Plain, Tag);
  EXPECT_EQ(Cipher.toHex(),
            "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662");
  EXPECT_EQ(Tag.toHex(), "76fc6ece0f4e1768cddf8853bb2d551b");
  EXPECT_EQ(GcmDecrypt(Key, Iv, Aad, Cipher, Tag), Plain);
  QByteArray Bad = Cipher;
  // XOR with a non-zero mask changes the byte whatever its value, so the altered text can't equal
  // the original by accident.
  Bad[5] = char(Bad[5] ^ 0x40);
  EXPECT_FALSE(GcmDecrypt(Key, Iv, Aad, Bad, Tag));
  EXPECT_FALSE(GcmDecrypt(Key, Iv, Aad + "x", Cipher, Tag));
  QByteArray BadTag = Tag;
  BadTag[15] = char(BadTag[15] ^ 1);
  EXPECT_FALSE(GcmDecrypt(Key, Iv, Aad, Cipher, BadTag));
}

TEST(DialProtocol, SealedLinesOpenOnceInOrderAndOnlyInTheirDirection) {
  const QByteArray C = ChannelKey(QByteArray(32, '\7'), "t");
  // Both ends hold the same channel key; only the side given here tells the two directions apart.
  TSealer Desk(C, TSealer::TSide::Desktop), Phone(C, TSealer::TSide::Phone);
  const QByteArray L1 = Desk.Seal("first secret");
  const QByteArray L2 = Desk.Seal("second secret");
  EXPECT_FALSE(L1.contains("secret"));
  const json J1 = *ParseObject(L1), J2 = *ParseObject(L2);
  EXPECT_EQ(J1["t"], "sealed");
  EXPECT_EQ(J1["n"], 1);
  EXPECT_EQ(J2["n"], 2);
  EXPECT_NE(J1["iv"], J2["iv"]);  // a fresh IV per line
  // Out of order: the second line first is refused, and does not advance.
  EXPECT_FALSE(Phone.Open(J2));
  // J1 still opens after J2 was refused, so the expected counter stayed at 1. Only a successful
  // open moves it on, which is why J1 then fails as a replay and J2 passes.
  EXPECT_EQ(Phone.Open(J1), QByteArray("first secret"));
  EXPECT_FALSE(Phone.Open(J1));  // replayed
  EXPECT_EQ(Phone.Open(J2), QByteArray("second secret"));
  // Reflected back to its sender: the direction label differs.
  TSealer Desk2(C, TSealer::TSide::Desktop);
  // Desk2 is new and J1 carries counter 1, so the refusal can't be put down to the counter.
  EXPECT_FALSE(Desk2.Open(J1));
  // A counter rewritten to the expected value fails the tag.
  TSealer Phone2(C, TSealer::TSide::Phone);
  // Phone has already moved past 1, so a new receiver is needed for the rewritten counter to be
  // the expected one.
  json Moved = J2;
  Moved["n"] = 1;
  EXPECT_FALSE(Phone2.Open(Moved));
  // Malformed fields.
  for (const char* Field : {"iv", "ct", "tag", "n"}) {
    // A new copy and a new receiver each time leave the one broken field as the only reason to
    // refuse.
    json Broken = J1;
    Broken[Field] = "@@@";
    TSealer P(C, TSealer::TSide::Phone);
    EXPECT_FALSE(P.Open(Broken)) << Field;
  }
}

TEST(DialProtocol, LineBufferSplitsPiecesAndStopsAtTheLimit) {
  TLineBuffer B;
  QByteArray L;
  B.Append("{\"a\":1}\n{\"b\"");
  ASSERT_TRUE(B.TakeLine(L));
  EXPECT_EQ(L, "{\"a\":1}");
  // The unfinished piece stays in the buffer until the next Append completes it.
  EXPECT_FALSE(B.TakeLine(L));
  B.Append(":2}\r\n\n");
  ASSERT_TRUE(B.TakeLine(L));
  EXPECT_EQ(L, "{\"b\":2}");
  ASSERT_TRUE(B.TakeLine(L));
  // The CR before the LF was dropped above, and the second LF gives an empty line that still
  // counts as taken. Callers must go by the return value, not by whether L is empty.
  EXPECT_EQ(L, "");
  // Exactly at the limit is fine, in one piece or many.
  TLineBuffer Full;
  // The limit counts the text without its LF: MaxLine - 10 and 10 more bytes make exactly MaxLine.
  Full.Append(QByteArray(MaxLine - 10, 'x'));
  Full.Append(QByteArray(10, 'x') + "\n");
  ASSERT_TRUE(Full.TakeLine(L));
  EXPECT_EQ(L.size(), MaxLine);
  EXPECT_FALSE(Full.Overflowed());
  // One byte more overflows, whether or not its LF has arrived.
  TLineBuffer Long;
  Long.Append(QByteArray(MaxLine + 1, 'x'));
  EXPECT_TRUE(Long.Overflowed());
  EXPECT_FALSE(Long.TakeLine(L));
  TLineBuffer LongWithLf;
  LongWithLf.Append("ok\n" + QByteArray(MaxLine + 1, 'x') + "\nnext\n");
  ASSERT_TRUE(LongWithLf.TakeLine(L));
  EXPECT_EQ(L, "ok");
  // Lines ahead of the long one are still delivered, but "next" behind it is not. A false from
  // TakeLine therefore means either no full line yet or an overflow, and Overflowed() tells which.
  EXPECT_FALSE(LongWithLf.TakeLine(L));
  EXPECT_TRUE(LongWithLf.Overflowed());
}

TEST(DialProtocol, DiscoveryMessagesRoundTripAndOddAnswersAreRefused) {
  // The exact bytes are compared, so field order counts; a default nlohmann::json object would
  // sort its keys and put id first.
  EXPECT_EQ(DiscoverDatagram("abc"), "{\"t\":\"discover\",\"v\":1,\"id\":\"abc\",\"name\":\"Varnok Zuro\"}");
  EXPECT_EQ(ParseDiscover(DiscoverDatagram("abc")), QString("abc"));
  EXPECT_EQ(ManagerDatagram({"p1", "Varnok Dial - A", 4711}),
            "{\"t\":\"manager\",\"v\":1,\"id\":\"p1\",\"text\":\"Varnok Dial - A\",\"port\":4711}");
  const auto Ok = ParseManagerAnswer(ManagerDatagram({"p1", "Varnok Dial - A", 4711}));
  ASSERT_TRUE(Ok);
  EXPECT_EQ(Ok->Id, "p1");
  EXPECT_EQ(Ok->Text, "Varnok Dial - A");
  EXPECT_EQ(Ok->Port, 4711);
  // The ports sit just outside 1 to 65535. Cut to 16 bits, -1 would become 65535 and look valid,
  // so the range has to be checked before narrowing. The last entry has good fields and fails on
  // its total size alone.
  const QByteArray Refused[] = {
      "garbage",
      "[1,2]",
      R"({"t":"manager","v":1,"id":"p","text":"x","port":0})",
      R"({"t":"manager","v":1,"id":"p","text":"x","port":65536})",
      R"({"t":"manager","v":1,"id":"p","text":"x","port":-1})",
      R"({"t":"manager","v":1,"id":"p","text":"x","port":"80"})",
      R"({"t":"manager","v":2,"id":"p","text":"x","port":80})",
      R"({"t":"discover","v":1,"id":"p","text":"x","port":80})",
      R"({"t":"manager","v":1,"id":"","text":"x","port":80})",
      R"({"t":"manager","v":1,"text":"x","port":80})",
      R"({"t":"manager","v":1,"id":"p","text":7,"port":80})",
      "{\"t\":\"manager\",\"v\":1,\"id\":\"p\",\"text\":\"" + QByteArray(MaxTextLength + 1, 'x') +
          "\",\"port\":80}",
      "{\"t\":\"manager\",\"v\":1,\"id\":\"p\",\"text\":\"x\",\"port\":80,\"pad\":\"" +
          QByteArray(MaxDatagram, ' ') + "\"}",
  };
  for (const QByteArray& D : Refused) EXPECT_FALSE(ParseManagerAnswer(D)) << D.left(80).constData();
}

TEST(DialProtocol, RandomValuesDiffer) {
  // The set drops duplicates, so a size of 50 means that no id came twice.
  QSet<QString> Ids;
  for (int I = 0; I < 50; ++I) Ids.insert(NewId());
  EXPECT_EQ(Ids.size(), 50);
  EXPECT_EQ(NewId().size(), 32);
  EXPECT_EQ(RandomBytes(16).size(), 16);
}
