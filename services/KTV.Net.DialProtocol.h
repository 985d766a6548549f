#pragma once

// The wire form shared by the desktop's dial pairing layer (TDialTethering)
// and the companion phone app: limits, message helpers, the key exchange,
// the proofs, the sealed channel and the line framing. docs/dial-pairing.md
// describes the same for the app's authors; both must change together.
//
// Everything a peer sends is unchecked input: the helpers here bound every
// length and check every field before a value is used.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace DialProtocol {

constexpr quint16 DiscoveryPort = 40410;
constexpr int Version = 1;           // of the discovery datagrams
constexpr int HandshakeVersion = 2;  // of the pairing handshake ("hello")
constexpr int MaxDatagram = 1024;         // larger discovery datagrams are dropped unread
constexpr int MaxManagers = 32;           // answers kept per discovery
constexpr qsizetype MaxLine = 64 * 1024;  // one TCP line, LF excluded
constexpr int ConnectTimeoutMs = 3000;
constexpr int HandshakeTimeoutMs = 10000;
constexpr int NonceSize = 16;
constexpr int PublicKeySize = 32;
constexpr int ProofSize = 32;
constexpr int CommitmentSize = 32;
constexpr int IvSize = 12;
constexpr int TagSize = 16;
constexpr int MaxIdLength = 64;     // ids of runs, phones and profiles
constexpr int MaxTextLength = 256;  // manager texts, resource names and values
constexpr int MaxProfiles = 16;     // profiles one phone may report

// The texts that desktop and phone agree on.
inline constexpr char ProfileText[] = "Device Connection Info";
inline constexpr char DesktopName[] = "Varnok Zuro";

// Compact JSON text of a message we write (invalid UTF-8 is replaced, never
// thrown on).
QByteArray Dump(const nlohmann::ordered_json& AMessage);
// The object of a received line or datagram; nullopt for anything that is
// not one JSON object.
std::optional<nlohmann::json> ParseObject(const QByteArray& AText);
// A string field of at most AMaxLength UTF-16 units (and not empty when
// ANonEmpty); nullopt when missing, of another type or too long.
std::optional<QString> StringField(const nlohmann::json& AObject, const char* AName, int AMaxLength,
                                   bool ANonEmpty = true);
// A Base64 field decoding to exactly ASize bytes; nullopt otherwise.
std::optional<QByteArray> BytesField(const nlohmann::json& AObject, const char* AName, int ASize);
// An unsigned integer field in [AMin, AMax]; nullopt otherwise.
std::optional<quint64> NumberField(const nlohmann::json& AObject, const char* AName, quint64 AMin, quint64 AMax);

// ASize bytes from the system's random source.
QByteArray RandomBytes(int ASize);
// A fresh random id: 32 lower-case hex characters.
QString NewId();

// HMAC-SHA256 of AData under AKey (an empty key counts as one zero byte,
// which gives the same result as HMAC's padding of an empty key).
QByteArray HmacSha256(const QByteArray& AKey, const QByteArray& AData);
// Constant-time comparison of two proofs; false when the lengths differ.
bool ProofsEqual(const QByteArray& A, const QByteArray& B);

// An ephemeral X25519 key pair, used for one handshake.
class TX25519 {
public:
  TX25519();  // generates the pair; Valid() tells whether that worked
  ~TX25519();
  TX25519(const TX25519&) = delete;
  TX25519& operator=(const TX25519&) = delete;
  bool Valid() const { return FPublic.size() == PublicKeySize; }
  QByteArray Public() const { return FPublic; }
  // The 32-byte shared secret with the peer's public key; empty when the
  // peer's key is malformed or a low-order point (all-zero secret).
  QByteArray Shared(const QByteArray& APeerPublic) const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  QByteArray FPublic;
};

// The handshake transcript T: both nonces, both public keys, then both ids,
// each id as its UTF-8 bytes behind a two-byte big-endian length so that no
// two id pairs give the same bytes.
QByteArray Transcript(const QByteArray& ADeskNonce, const QByteArray& APhoneNonce, const QByteArray& ADeskPub,
                      const QByteArray& APhonePub, const QString& ADeskId, const QString& APhoneId);
// The phone's commitment to the values it will reveal:
// SHA-256("varnok-dial-commit" ‖ Np ‖ Xp ‖ len ‖ phone id ‖ len ‖ desktop
// id), the ids as in the transcript. The phone sends it before it sees the
// desktop's nonce and key, so it cannot choose its own afterwards to steer
// the verification code.
QByteArray Commitment(const QByteArray& APhoneNonce, const QByteArray& APhonePub, const QString& APhoneId,
                      const QString& ADeskId);
// Whether the revealed values give ACommitment (constant time).
bool CommitmentHolds(const QByteArray& ACommitment, const QByteArray& APhoneNonce, const QByteArray& APhonePub,
                     const QString& APhoneId, const QString& ADeskId);
// HMAC(K, "desk" ‖ T) and HMAC(K, "phone" ‖ T): the password proofs.
QByteArray DesktopProof(const QByteArray& APassword, const QByteArray& ATranscript);
QByteArray PhoneProof(const QByteArray& APassword, const QByteArray& ATranscript);
// C = HMAC(shared secret, "varnok-dial-pair" ‖ T): the channel key.
QByteArray ChannelKey(const QByteArray& AShared, const QByteArray& ATranscript);
// Six digits from HMAC(C, "code"): the first four bytes big-endian modulo
// 1 000 000, zero-padded.
QString VerificationCode(const QByteArray& AChannelKey);

// The sealed channel of one connection (one instance per side). Lines sent
// carry counters 1, 2, 3 …; a received line must carry the next counter of
// the peer's direction. The associated data is the sender's direction label
// ("desk" or "phone") followed by the counter as 8 bytes big-endian, so a
// line can neither be replayed, reordered nor reflected back to its sender.
class TSealer {
public:
  enum class TSide { Desktop, Phone };
  TSealer(const QByteArray& AChannelKey, TSide ASide);
  // The sealed line (without LF) for one inner message.
  QByteArray Seal(const QByteArray& APlain);
  // The inner message of a sealed line; nullopt when the line is no sealed
  // message, carries another counter, or fails the tag check (in which case
  // nothing of the text is returned).
  std::optional<QByteArray> Open(const nlohmann::json& ALine);
  quint64 SentCount() const { return FSent; }

private:
  QByteArray FKey;
  QByteArray FSendLabel;
  QByteArray FReceiveLabel;
  quint64 FSent = 0;
  quint64 FReceived = 0;
};

// AES-256-GCM with a 12-byte IV and a 16-byte tag (exposed for the tests).
QByteArray GcmEncrypt(const QByteArray& AKey, const QByteArray& AIv, const QByteArray& AAad, const QByteArray& APlain,
                      QByteArray& ATag);
std::optional<QByteArray> GcmDecrypt(const QByteArray& AKey, const QByteArray& AIv, const QByteArray& AAad,
                                     const QByteArray& ACipher, const QByteArray& ATag);

// Splits a TCP byte stream into LF-ended lines of at most MaxLine bytes
// before the LF (a CR before the LF is dropped). Once a line grows beyond the limit the
// buffer is overflowed for good and the connection must be dropped.
class TLineBuffer {
public:
  void Append(const QByteArray& AData);
  // The next complete line; false when none is complete.
  bool TakeLine(QByteArray& ALine);
  bool Overflowed() const { return FOverflowed; }

private:
  QByteArray FBuffer;
  bool FOverflowed = false;
};

// A manager's answer to a discovery datagram.
struct TManagerAnswer {
  QString Id;
  QString Text;
  quint16 Port = 0;
};
// The discovery datagram of run AId.
QByteArray DiscoverDatagram(const QString& AId);
// The run id of a discovery datagram; nullopt for anything else.
std::optional<QString> ParseDiscover(const QByteArray& ADatagram);
// The manager answer; nullopt for anything else (not JSON, too long, wrong
// type or version, bad id or text, port outside 1..65535).
QByteArray ManagerDatagram(const TManagerAnswer& AAnswer);
std::optional<TManagerAnswer> ParseManagerAnswer(const QByteArray& ADatagram);

}  // namespace DialProtocol
