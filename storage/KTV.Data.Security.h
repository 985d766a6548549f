#pragma once

// Small encoding and protection routines shared by the network code and the
// settings store: RC4 with Base64 armour, the account-server reply key and
// request token, Base64 and hex helpers for text. All stateless, any thread.
//
// RC4 gives secrecy against casual reading only, no integrity: whatever
// DecryptString returns is untrusted text that its caller checks.

#include <QByteArray>
#include <QString>

class TKTVSecurity {
public:
  // RC4 under the UTF-8 bytes of key (the key text itself, not hex-decoded),
  // no dropped key-stream bytes; the result is standard Base64 without line
  // breaks. The flag has no effect. "" gives "". An empty key throws
  // EConvertError.
  static QString EncryptString(const QString& key, const QString& s, bool Base64Encode = true);
  // Base64-decodes s, RC4 under key, reads the bytes as UTF-8. "" gives ""
  // (no key needed). The flag has no effect.
  static QString DecryptString(const QString& key, const QString& s, bool Base64Decode = true);

  // " XX" (upper-case hex, at least two digits) per character up to the
  // first NUL character.
  static QString StrToHex(const QString& AStr);
  // One character per pair of hex digits (no separators; an odd last digit
  // is ignored). A pair that is not hex throws EConvertError.
  static QString HexToStr(const QString& HexStr);

  // The RC4 key stream over AData (encryption and decryption alike).
  static QByteArray RC4(const QByteArray& AKey, const QByteArray& AData);
};

class TKTVHash : public TKTVSecurity {
public:
  // Decrypts an account-server reply under [keys] accountkey.
  static QString DecryptResponse(const QString& Response);
  // A new 4-character request token drawn from the system's random source.
  static QString GenerateHash();
  // The 37 characters tokens are drawn from.
  static const char TokenTable[38];
};

// Base64 of the text's UTF-8 bytes, CR LF after every 76 output characters.
QString StrToBase64(const QString& AStr);
// The bytes a Base64 text stands for (line breaks skipped), read as UTF-8.
QString Base64ToStr(const QString& AStr);
