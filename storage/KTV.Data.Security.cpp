/*
 * Encrypts text to Base64 and back with RC4, and converts text to and from hex and line-broken
 * Base64. Encryption goes from UTF-8 bytes through the key stream to Base64, and decryption goes
 * the other way through the same RC4 routine. The account-server helpers build on this with a
 * service key looked up at each call and with tokens from the system's random source.
 */
#include "storage/KTV.Data.Security.h"

#include "core/KTV.Classes.h"
#include "core/KTV.ServiceConfig.h"

#include <QRandomGenerator>

#include <array>
#include <cstring>

namespace {

// Overwrites a buffer in a way the optimiser keeps.
void Wipe(void* AData, size_t ASize) {
  // A plain fill of a buffer that is not read again may be dropped as a dead store; volatile
  // writes may not.
  volatile unsigned char* P = static_cast<volatile unsigned char*>(AData);
  while (ASize--) *P++ = 0;
}

}  // namespace

QByteArray TKTVSecurity::RC4(const QByteArray& AKey, const QByteArray& AData) {
  // The key index below is taken modulo the key length, so an empty key would divide by zero.
  if (AKey.isEmpty()) throw EConvertError(QStringLiteral("RC4 needs a key of at least one byte"));
  std::array<unsigned char, 256> S;
  for (int I = 0; I < 256; ++I) S[size_t(I)] = static_cast<unsigned char>(I);
  unsigned J = 0;
  const auto* Key = reinterpret_cast<const unsigned char*>(AKey.constData());
  const qsizetype KeyLen = AKey.size();
  for (unsigned I = 0; I < 256; ++I) {
    J = (J + S[I] + Key[qsizetype(I) % KeyLen]) & 0xFF;
    std::swap(S[I], S[J]);
  }
  QByteArray Out(AData.size(), Qt::Uninitialized);
  unsigned I = 0;
  J = 0;
  // Each byte is XORed with one key-stream byte, so a second run under the same key restores the
  // input and the length stays the same.
  for (qsizetype N = 0; N < AData.size(); ++N) {
    I = (I + 1) & 0xFF;
    J = (J + S[I]) & 0xFF;
    std::swap(S[I], S[J]);
    Out[N] = char(uchar(AData.at(N)) ^ S[(S[I] + S[J]) & 0xFF]);
  }
  Wipe(S.data(), S.size());
  I = J = 0;
  return Out;
}

QString TKTVSecurity::EncryptString(const QString& key, const QString& s, bool /*Base64Encode*/) {
  if (s.isEmpty()) return QString();
  QByteArray Plain = s.toUtf8();
  QByteArray KeyBytes = key.toUtf8();
  const QByteArray Cipher = RC4(KeyBytes, Plain);
  Wipe(Plain.data(), size_t(Plain.size()));
  Wipe(KeyBytes.data(), size_t(KeyBytes.size()));
  return QString::fromLatin1(Cipher.toBase64());
}

QString TKTVSecurity::DecryptString(const QString& key, const QString& s, bool /*Base64Decode*/) {
  if (s.isEmpty()) return QString();
  // Characters outside the Base64 alphabet are skipped, so damaged input gives other bytes, not an
  // error.
  const QByteArray Cipher = QByteArray::fromBase64(s.toUtf8());
  QByteArray KeyBytes = key.toUtf8();
  QByteArray Plain = RC4(KeyBytes, Cipher);
  Wipe(KeyBytes.data(), size_t(KeyBytes.size()));
  const QString Result = QString::fromUtf8(Plain);
  Wipe(Plain.data(), size_t(Plain.size()));
  return Result;
}

QString TKTVSecurity::StrToHex(const QString& AStr) {
  QString Result;
  for (const QChar C : AStr) {
    if (C.unicode() == 0) break;
    // Two digits are a minimum: "A" gives " 41", U+20AC gives " 20AC".
    Result += QLatin1Char(' ') + QStringLiteral("%1").arg(uint(C.unicode()), 2, 16, QLatin1Char('0')).toUpper();
  }
  return Result;
}

QString TKTVSecurity::HexToStr(const QString& HexStr) {
  QString Result;
  for (qsizetype I = 0; I + 1 < HexStr.size(); I += 2) {
    bool Ok = false;
    const QStringView Pair = QStringView(HexStr).mid(I, 2);
    bool AllHex = true;
    for (const QChar C : Pair)
      if (!((C >= QLatin1Char('0') && C <= QLatin1Char('9')) || (C >= QLatin1Char('a') && C <= QLatin1Char('f')) ||
                            (C >= QLatin1Char('A') && C <= QLatin1Char('F'))))
        AllHex = false;
    // toUInt ignores surrounding blanks, so without the digit check a blank followed by 5 would
    // pass as 5.
    const uint Value = AllHex ? Pair.toUInt(&Ok, 16) : 0;
    if (!AllHex || !Ok)
      throw EConvertError(QStringLiteral("'%1' is not a valid hexadecimal pair").arg(Pair.toString()));
    Result += QChar(char16_t(Value));
  }
  return Result;
}

// Lower-case letters and digits, some of them twice (drawn twice as often).
const char TKTVHash::TokenTable[38] = "abcdefghijkmnpqrstuvwxyz23456789aeinr";

QString TKTVHash::DecryptResponse(const QString& Response) {
  return DecryptString(TServiceConfig::Key(QStringLiteral("accountkey")), Response);
}

QString TKTVHash::GenerateHash() {
  // Ties the bound 37 to the table: indexes 0 to 36 are drawn, never the terminator at 37.
  static_assert(sizeof(TokenTable) == 38, "37 table entries and the terminator");
  QString Result;
  for (int I = 0; I < 4; ++I)
    Result += QLatin1Char(TokenTable[QRandomGenerator::system()->bounded(37)]);
  return Result;
}

QString StrToBase64(const QString& AStr) {
  const QByteArray Encoded = AStr.toUtf8().toBase64();
  QByteArray Result;
  Result.reserve(Encoded.size() + Encoded.size() / 38 + 2);
  for (qsizetype I = 0; I < Encoded.size(); I += 76) {
    // The break goes before every line but the first, so the text never ends in CR LF.
    if (I > 0) Result += "\r\n";
    Result += Encoded.mid(I, 76);
  }
  return QString::fromLatin1(Result);
}

QString Base64ToStr(const QString& AStr) {
  return QString::fromUtf8(QByteArray::fromBase64(AStr.toUtf8()));
}
