/*
 * Builds and reads the JSON messages between a desktop and a phone, and does the cryptography that
 * ties the two together. Nonces, public keys and ids are joined in Transcript; the password proofs
 * and ChannelKey are MACs over it, and the channel key in turn feeds VerificationCode and TSealer.
 * Readers answer nullopt for input of the wrong shape, while most crypto functions answer an empty
 * array on failure, so callers have to look at the result. TLineBuffer cuts a byte stream into
 * lines; the discover and manager datagrams stand on their own.
 */
#include "services/KTV.Net.DialProtocol.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace DialProtocol {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const uchar* U(const QByteArray& A) { return reinterpret_cast<const uchar*>(A.constData()); }

QByteArray Base64(const QByteArray& A) { return A.toBase64(); }

// The two length bytes, high byte first, keep neighbouring ids apart: "ab" and "c" give 00 02 61
// 62 00 01 63, "a" and "bc" give 00 01 61 00 02 62 63. Without them both pairs would hash alike.
// An id above 65535 bytes is cut to what the length can say.
void AppendId(QByteArray& AOut, const QString& AId) {
  const QByteArray Utf8 = AId.toUtf8();
  const quint16 Len = quint16(qMin<qsizetype>(Utf8.size(), 0xFFFF));
  AOut.append(char(Len >> 8)).append(char(Len & 0xFF)).append(Utf8.left(Len));
}

// Fixed width and byte order, since both sides must feed the same bytes into the tag: 258 becomes
// 00 00 00 00 00 00 01 02.
QByteArray Counter(quint64 AValue) {
  QByteArray Out(8, '\0');
  qToBigEndian(AValue, Out.data());
  return Out;
}

}  // namespace

// Without indentation the JSON holds no raw line feed, so a message fits on one line. Invalid
// UTF-8 is replaced; the strict handler would throw.
QByteArray Dump(const ordered_json& AMessage) {
  return QByteArray::fromStdString(AMessage.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The last argument turns exceptions off; broken text then comes back as a discarded value. Valid
// JSON that is not an object, such as an array, is refused too.
std::optional<json> ParseObject(const QByteArray& AText) {
  json Value = json::parse(AText.constData(), AText.constData() + AText.size(), nullptr, false);
  if (Value.is_discarded() || !Value.is_object()) return std::nullopt;
  return Value;
}

std::optional<QString> StringField(const json& AObject, const char* AName, int AMaxLength, bool ANonEmpty) {
  const auto It = AObject.find(AName);
  if (It == AObject.end() || !It->is_string()) return std::nullopt;
  const std::string& Raw = It->get_ref<const std::string&>();
  // A UTF-16 unit takes at most three bytes in UTF-8, so a longer text cannot fit and is refused
  // before it is converted. With a limit of 16 that is anything above 48 bytes; the exact length
  // is checked after the conversion.
  if (Raw.size() > std::size_t(AMaxLength) * 3) return std::nullopt;
  const QString Text = QString::fromStdString(Raw);
  if (Text.size() > AMaxLength || (ANonEmpty && Text.isEmpty())) return std::nullopt;
  return Text;
}

std::optional<QByteArray> BytesField(const json& AObject, const char* AName, int ASize) {
  // The length of padded Base64: 32 bytes give (32 + 2) / 3 * 4 = 44 characters. This is only an
  // upper limit, so the decoded size is compared as well.
  const auto Text = StringField(AObject, AName, (ASize + 2) / 3 * 4);
  if (!Text) return std::nullopt;
  const auto Decoded =
      QByteArray::fromBase64Encoding(Text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!Decoded || Decoded.decoded.size() != ASize) return std::nullopt;
  return Decoded.decoded;
}

// Both bounds are included. The parser marks only whole numbers without a sign as unsigned, so -1,
// 1.0 and "1" are refused.
std::optional<quint64> NumberField(const json& AObject, const char* AName, quint64 AMin, quint64 AMax) {
  const auto It = AObject.find(AName);
  if (It == AObject.end() || !It->is_number_unsigned()) return std::nullopt;
  const quint64 Value = It->get<quint64>();
  if (Value < AMin || Value > AMax) return std::nullopt;
  return Value;
}

QByteArray RandomBytes(int ASize) {
  QByteArray Out(ASize, '\0');
  // The system generator draws from the operating system's secure source; a seeded one would make
  // ids and IVs predictable.
  QRandomGenerator* R = QRandomGenerator::system();
  for (int I = 0; I < ASize; ++I) Out[I] = char(R->bounded(256));
  return Out;
}

QString NewId() { return QString::fromLatin1(RandomBytes(16).toHex()); }

// Gives 32 bytes, or an empty array when a step in OpenSSL fails. The chain stops at the first
// failure, and both free calls accept null, so there is one way out.
QByteArray HmacSha256(const QByteArray& AKey, const QByteArray& AData) {
  // HMAC pads short keys with zero bytes, so this single byte gives the same MAC as the empty key
  // would.
  const QByteArray Key = AKey.isEmpty() ? QByteArray(1, '\0') : AKey;
  QByteArray Out(32, '\0');
  EVP_MAC* Mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* Ctx = Mac ? EVP_MAC_CTX_new(Mac) : nullptr;
  char Digest[] = "SHA256";
  OSSL_PARAM Params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, Digest, 0), OSSL_PARAM_construct_end()};
  size_t Len = 0;
  const bool Ok = Ctx && EVP_MAC_init(Ctx, U(Key), size_t(Key.size()), Params) == 1 &&
                  EVP_MAC_update(Ctx, U(AData), size_t(AData.size())) == 1 &&
                  EVP_MAC_final(Ctx, reinterpret_cast<uchar*>(Out.data()), &Len, size_t(Out.size())) == 1 &&
                  Len == 32;
  EVP_MAC_CTX_free(Ctx);
  EVP_MAC_free(Mac);
  return Ok ? Out : QByteArray();
}

// Two empty arrays do not count as equal: HmacSha256 returns an empty one on failure, and two
// failures must not pass as a match. The comparison takes the same time wherever the bytes differ.
bool ProofsEqual(const QByteArray& A, const QByteArray& B) {
  if (A.size() != B.size() || A.isEmpty()) return false;
  return CRYPTO_memcmp(A.constData(), B.constData(), size_t(A.size())) == 0;
}

// Owns the private key. Freeing null is allowed, so a key that was never made needs no special
// case.
struct TX25519::TImpl {
  EVP_PKEY* Key = nullptr;
  ~TImpl() { EVP_PKEY_free(Key); }
};

// FPublic is filled only after the pair was made and its public half read at full length; a
// failure on the way leaves it as it was.
TX25519::TX25519() : FImpl(std::make_unique<TImpl>()) {
  EVP_PKEY_CTX* Ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
  if (Ctx && EVP_PKEY_keygen_init(Ctx) == 1 && EVP_PKEY_keygen(Ctx, &FImpl->Key) == 1) {
    QByteArray Pub(PublicKeySize, '\0');
    size_t Len = size_t(Pub.size());
    if (EVP_PKEY_get_raw_public_key(FImpl->Key, reinterpret_cast<uchar*>(Pub.data()), &Len) == 1 &&
        Len == size_t(PublicKeySize))
      FPublic = Pub;
  }
  EVP_PKEY_CTX_free(Ctx);
}

TX25519::~TX25519() = default;

// Gives the 32-byte secret, or an empty array for an unusable own key, a peer key of the wrong
// size or a failed derivation.
QByteArray TX25519::Shared(const QByteArray& APeerPublic) const {
  if (!Valid() || APeerPublic.size() != PublicKeySize) return {};
  EVP_PKEY* Peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, U(APeerPublic), size_t(PublicKeySize));
  EVP_PKEY_CTX* Ctx = Peer ? EVP_PKEY_CTX_new(FImpl->Key, nullptr) : nullptr;
  QByteArray Out(32, '\0');
  size_t Len = size_t(Out.size());
  const bool Ok = Ctx && EVP_PKEY_derive_init(Ctx) == 1 && EVP_PKEY_derive_set_peer(Ctx, Peer) == 1 &&
                  EVP_PKEY_derive(Ctx, reinterpret_cast<uchar*>(Out.data()), &Len) == 1 && Len == 32;
  EVP_PKEY_CTX_free(Ctx);
  EVP_PKEY_free(Peer);
  // X25519 yields all zeros for certain peer keys whatever the own key is; such a result holds no
  // secret and is refused.
  if (!Ok || Out == QByteArray(32, '\0')) return {};
  return Out;
}

// Both sides must pass the values in this same order, desktop first, or their proofs and keys
// differ. Nonces and keys are joined without lengths, so their sizes have to be fixed; only the
// ids carry a length.
QByteArray Transcript(const QByteArray& ADeskNonce, const QByteArray& APhoneNonce, const QByteArray& ADeskPub,
                      const QByteArray& APhonePub, const QString& ADeskId, const QString& APhoneId) {
  QByteArray T = ADeskNonce + APhoneNonce + ADeskPub + APhonePub;
  AppendId(T, ADeskId);
  AppendId(T, APhoneId);
  return T;
}

// Binds the phone to its nonce and key before it shows them: once they are known, CommitmentHolds
// computes the hash again and compares. Here the phone's id comes before the desktop's, the other
// way round than in Transcript.
QByteArray Commitment(const QByteArray& APhoneNonce, const QByteArray& APhonePub, const QString& APhoneId,
                      const QString& ADeskId) {
  QByteArray Input = QByteArrayLiteral("varnok-dial-commit") + APhoneNonce + APhonePub;
  AppendId(Input, APhoneId);
  AppendId(Input, ADeskId);
  return QCryptographicHash::hash(Input, QCryptographicHash::Sha256);
}

bool CommitmentHolds(const QByteArray& ACommitment, const QByteArray& APhoneNonce, const QByteArray& APhonePub,
                     const QString& APhoneId, const QString& ADeskId) {
  if (ACommitment.size() != CommitmentSize) return false;
  return ProofsEqual(ACommitment, Commitment(APhoneNonce, APhonePub, APhoneId, ADeskId));
}

// The label in front makes this proof differ from PhoneProof under the same password and
// transcript, so neither side can answer with the other's proof sent back.
QByteArray DesktopProof(const QByteArray& APassword, const QByteArray& ATranscript) {
  return HmacSha256(APassword, QByteArrayLiteral("desk") + ATranscript);
}

QByteArray PhoneProof(const QByteArray& APassword, const QByteArray& ATranscript) {
  return HmacSha256(APassword, QByteArrayLiteral("phone") + ATranscript);
}

// With the transcript mixed in, the two sides reach the same key only if they saw the same nonces,
// public keys and ids. The 32 bytes of the MAC are just the key size that GcmEncrypt and
// GcmDecrypt demand.
QByteArray ChannelKey(const QByteArray& AShared, const QByteArray& ATranscript) {
  return HmacSha256(AShared, QByteArrayLiteral("varnok-dial-pair") + ATranscript);
}

QString VerificationCode(const QByteArray& AChannelKey) {
  if (AChannelKey.isEmpty()) return {};
  const QByteArray Mac = HmacSha256(AChannelKey, QByteArrayLiteral("code"));
  const quint32 Value = qFromBigEndian<quint32>(Mac.constData());
  // Six digits with leading zeros: MAC bytes starting 00 0F 42 47 are 1000007, the remainder is 7
  // and the code "000007".
  return QStringLiteral("%1").arg(Value % 1000000u, 6, 10, QLatin1Char('0'));
}

// A failure is told by the empty ATag, not by the empty result: an empty plain text gives an empty
// cipher text too.
QByteArray GcmEncrypt(const QByteArray& AKey, const QByteArray& AIv, const QByteArray& AAad, const QByteArray& APlain,
                      QByteArray& ATag) {
  ATag.clear();
  if (AKey.size() != 32 || AIv.size() != IvSize) return {};
  EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
  QByteArray Out(APlain.size() + 16, '\0');
  QByteArray Tag(TagSize, '\0');
  int Len = 0, Total = 0;
  // The order matters: the cipher is chosen first, then the IV length, and only then are key and
  // IV set. The update with a null output takes AAad, which is authenticated but not encrypted.
  bool Ok = Ctx && EVP_EncryptInit_ex(Ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(Ctx, EVP_CTRL_GCM_SET_IVLEN, IvSize, nullptr) == 1 &&
            EVP_EncryptInit_ex(Ctx, nullptr, nullptr, U(AKey), U(AIv)) == 1 &&
            EVP_EncryptUpdate(Ctx, nullptr, &Len, U(AAad), int(AAad.size())) == 1;
  Ok = Ok && EVP_EncryptUpdate(Ctx, reinterpret_cast<uchar*>(Out.data()), &Len, U(APlain), int(APlain.size())) == 1;
  Total = Len;
  Ok = Ok && EVP_EncryptFinal_ex(Ctx, reinterpret_cast<uchar*>(Out.data()) + Total, &Len) == 1;
  Total += Len;
  Ok = Ok && EVP_CIPHER_CTX_ctrl(Ctx, EVP_CTRL_GCM_GET_TAG, TagSize, Tag.data()) == 1;
  EVP_CIPHER_CTX_free(Ctx);
  if (!Ok) return {};
  Out.truncate(Total);
  ATag = Tag;
  return Out;
}

// Undoes GcmEncrypt with the same key, IV and AAad. Nullopt means failure; an empty array is a
// valid, empty text.
std::optional<QByteArray> GcmDecrypt(const QByteArray& AKey, const QByteArray& AIv, const QByteArray& AAad,
                                     const QByteArray& ACipher, const QByteArray& ATag) {
  if (AKey.size() != 32 || AIv.size() != IvSize || ATag.size() != TagSize) return std::nullopt;
  EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
  QByteArray Out(ACipher.size() + 16, '\0');
  QByteArray Tag = ATag;
  int Len = 0, Total = 0;
  bool Ok = Ctx && EVP_DecryptInit_ex(Ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(Ctx, EVP_CTRL_GCM_SET_IVLEN, IvSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(Ctx, nullptr, nullptr, U(AKey), U(AIv)) == 1 &&
            EVP_DecryptUpdate(Ctx, nullptr, &Len, U(AAad), int(AAad.size())) == 1;
  Ok = Ok && EVP_DecryptUpdate(Ctx, reinterpret_cast<uchar*>(Out.data()), &Len, U(ACipher), int(ACipher.size())) == 1;
  Total = Len;
  // The expected tag has to be set before the final call, which compares it. OpenSSL takes it
  // through a non-const pointer, hence the copy.
  Ok = Ok && EVP_CIPHER_CTX_ctrl(Ctx, EVP_CTRL_GCM_SET_TAG, TagSize, Tag.data()) == 1;
  // The tag is checked here; before it passes, the text is not used.
  Ok = Ok && EVP_DecryptFinal_ex(Ctx, reinterpret_cast<uchar*>(Out.data()) + Total, &Len) > 0;
  Total += Len;
  EVP_CIPHER_CTX_free(Ctx);
  if (!Ok) return std::nullopt;
  Out.truncate(Total);
  return Out;
}

// The labels are crossed, so what one side sends opens only on the other. Both directions share
// one key, and the label keeps a line from being accepted by its own sender.
TSealer::TSealer(const QByteArray& AChannelKey, TSide ASide) : FKey(AChannelKey) {
  FSendLabel = ASide == TSide::Desktop ? QByteArrayLiteral("desk") : QByteArrayLiteral("phone");
  FReceiveLabel = ASide == TSide::Desktop ? QByteArrayLiteral("phone") : QByteArrayLiteral("desk");
}

// The number goes into the line and, behind the label, into the authenticated data, so a changed
// "n" fails the tag. Lines must be sent in the order they were sealed, since Open takes only the
// next number.
QByteArray TSealer::Seal(const QByteArray& APlain) {
  const quint64 N = ++FSent;
  const QByteArray Iv = RandomBytes(IvSize);
  QByteArray Tag;
  const QByteArray Cipher = GcmEncrypt(FKey, Iv, FSendLabel + Counter(N), APlain, Tag);
  ordered_json Line;
  Line["t"] = "sealed";
  Line["n"] = N;
  Line["iv"] = Base64(Iv).toStdString();
  Line["ct"] = Base64(Cipher).toStdString();
  Line["tag"] = Base64(Tag).toStdString();
  return Dump(Line);
}

std::optional<QByteArray> TSealer::Open(const json& ALine) {
  const auto Type = StringField(ALine, "t", 16);
  if (!Type || *Type != QLatin1String("sealed")) return std::nullopt;
  const auto N = NumberField(ALine, "n", 1, std::numeric_limits<quint64>::max());
  if (!N || *N != FReceived + 1) return std::nullopt;
  const auto Iv = BytesField(ALine, "iv", IvSize);
  const auto Tag = BytesField(ALine, "tag", TagSize);
  // May be empty, as an empty text seals to an empty cipher text.
  const auto CtText = StringField(ALine, "ct", int(MaxLine), false);
  if (!Iv || !Tag || !CtText) return std::nullopt;
  const auto Ct = QByteArray::fromBase64Encoding(CtText->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!Ct) return std::nullopt;
  auto Plain = GcmDecrypt(FKey, *Iv, FReceiveLabel + Counter(*N), Ct.decoded, *Tag);
  if (!Plain) return std::nullopt;
  // Moved on only after the tag has passed, so a damaged line does not use up its number.
  FReceived = *N;
  return Plain;
}

void TLineBuffer::Append(const QByteArray& AData) {
  if (FOverflowed) return;
  FBuffer.append(AData);
  // Only the unfinished tail can overflow: complete lines are checked as
  // they are taken.
  const qsizetype LastLf = FBuffer.lastIndexOf('\n');
  // Without a line feed LastLf is -1 and the whole buffer counts; "ab\ncde" has a tail of 6 - 3 =
  // 3. Overflow is final: no later data is taken, and TakeLine gives out nothing more, not even
  // complete lines.
  if (FBuffer.size() - (LastLf + 1) > MaxLine) FOverflowed = true;
}

// Takes one line per call; one Append can bring several, so call it until it returns false.
bool TLineBuffer::TakeLine(QByteArray& ALine) {
  if (FOverflowed) return false;
  const qsizetype Lf = FBuffer.indexOf('\n');
  if (Lf < 0) return false;
  if (Lf > MaxLine) {
    FOverflowed = true;
    FBuffer.clear();
    return false;
  }
  ALine = FBuffer.left(Lf);
  FBuffer.remove(0, Lf + 1);
  // Lines may end in CR LF as well: "abc\r\n" gives "abc". The CR still counts towards MaxLine
  // above.
  if (ALine.endsWith('\r')) ALine.chop(1);
  return true;
}

QByteArray DiscoverDatagram(const QString& AId) {
  ordered_json M;
  M["t"] = "discover";
  M["v"] = Version;
  M["id"] = AId.toStdString();
  M["name"] = DesktopName;
  return Dump(M);
}

std::optional<QString> ParseDiscover(const QByteArray& ADatagram) {
  if (ADatagram.size() > MaxDatagram) return std::nullopt;
  const auto M = ParseObject(ADatagram);
  if (!M) return std::nullopt;
  const auto Type = StringField(*M, "t", 16);
  // With Version as both bounds, only exactly this version is accepted.
  if (!Type || *Type != QLatin1String("discover") || !NumberField(*M, "v", Version, Version)) return std::nullopt;
  return StringField(*M, "id", MaxIdLength);
}

QByteArray ManagerDatagram(const TManagerAnswer& AAnswer) {
  ordered_json M;
  M["t"] = "manager";
  M["v"] = Version;
  M["id"] = AAnswer.Id.toStdString();
  M["text"] = AAnswer.Text.toStdString();
  M["port"] = AAnswer.Port;
  return Dump(M);
}

// Every field read here is required, and one bad field refuses the whole answer; unknown fields
// are ignored. The port's range makes the cast to quint16 lossless.
std::optional<TManagerAnswer> ParseManagerAnswer(const QByteArray& ADatagram) {
  if (ADatagram.size() > MaxDatagram) return std::nullopt;
  const auto M = ParseObject(ADatagram);
  if (!M) return std::nullopt;
  const auto Type = StringField(*M, "t", 16);
  if (!Type || *Type != QLatin1String("manager") || !NumberField(*M, "v", Version, Version)) return std::nullopt;
  const auto Id = StringField(*M, "id", MaxIdLength);
  const auto Text = StringField(*M, "text", MaxTextLength);
  const auto Port = NumberField(*M, "port", 1, 65535);
  if (!Id || !Text || !Port) return std::nullopt;
  return TManagerAnswer{*Id, *Text, quint16(*Port)};
}

}  // namespace DialProtocol
