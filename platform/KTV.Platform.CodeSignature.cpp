/*
 * Decides whether a folder holds exactly what its signed manifest describes. Verify checks the
 * folder, the configured key and the signature over the raw manifest bytes before it parses a
 * single line, so the parser only sees signed text. Two passes over the files follow: the first
 * compares the names in the tree with the listed ones, the second compares contents with digests.
 * Each failure ends in a plain false that does not say which step refused.
 */
#include "platform/KTV.Platform.CodeSignature.h"

#include "core/KTV.ServiceConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr qint64 MaxManifestSize = 4 * 1024 * 1024;

bool ReadSmallFile(const QString& APath, QByteArray& AData) {
  const QFileInfo Info(APath);
  // isFile follows links and would accept a link to a regular file, so links are asked for
  // separately.
  if (Info.isSymLink() || !Info.isFile() || Info.size() > MaxManifestSize) return false;
  QFile File(APath);
  if (!File.open(QIODevice::ReadOnly)) return false;
  AData = File.readAll();
  // readAll returns what it got even when reading fails midway; only the file's error state tells.
  return File.error() == QFileDevice::NoError;
}

bool IsSafeRelativePath(const QString& APath) {
  if (APath.isEmpty() || APath.startsWith(QLatin1Char('/')) || APath.contains(QChar(0))) return false;
  // The split keeps empty parts, so "a//b" and "a/" are refused like "a/../b", while a name such
  // as "..a" passes.
  for (const QString& Part : APath.split(QLatin1Char('/'))) {
    if (Part.isEmpty() || Part == QLatin1String(".") || Part == QLatin1String("..")) return false;
  }
  return true;
}

bool IsLowerOrUpperHex(const QByteArray& AText) {
  for (const char C : AText)
    if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'))) return false;
  return true;
}

// Parses "<64 hex><blank><blank or *><path>" lines into path -> digest.
bool ParseManifest(const QByteArray& AManifest, QMap<QString, QByteArray>& AEntries) {
  for (QByteArray Line : AManifest.split('\n')) {
    if (Line.endsWith('\r')) Line.chop(1);
    if (Line.isEmpty()) continue;
    // 64 hex digits, two separator characters and at least one byte of path make 67.
    if (Line.size() < 67 || Line.at(64) != ' ' || (Line.at(65) != ' ' && Line.at(65) != '*')) return false;
    const QByteArray Hex = Line.left(64);
    // Needed because fromHex skips characters that are not hex digits instead of failing.
    if (!IsLowerOrUpperHex(Hex)) return false;
    const QString Path = QString::fromUtf8(Line.mid(66));
    // A path listed twice is refused; insert would silently replace the first digest.
    if (!IsSafeRelativePath(Path) || AEntries.contains(Path)) return false;
    // Verify skips these two names in its walk, so as entries they would never be counted as seen.
    if (Path == QLatin1String("MANIFEST") || Path == QLatin1String("MANIFEST.sig")) return false;
    AEntries.insert(Path, QByteArray::fromHex(Hex));
  }
  return !AEntries.isEmpty();
}

bool FileDigest(const QString& APath, QByteArray& ADigest) {
  QFile File(APath);
  if (!File.open(QIODevice::ReadOnly)) return false;
  QCryptographicHash Hash(QCryptographicHash::Sha256);
  if (!Hash.addData(&File)) return false;
  ADigest = Hash.result();
  return true;
}

}  // namespace

bool TManifestSignatureCheck::VerifyEd25519(const QByteArray& APublicKey, const QByteArray& AMessage,
                                            const QByteArray& ASignature) {
  // The lengths come first: the key is handed to OpenSSL with a fixed 32, which a shorter array
  // would not cover.
  if (APublicKey.size() != 32 || ASignature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(APublicKey.constData()), 32),
      &EVP_PKEY_free);
  if (!Key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 takes no separate digest, so the type stays null and the message is verified in one
  // call. Only 1 means a match; 0 and negative results are refusals.
  if (!Ctx || EVP_DigestVerifyInit(Ctx.get(), nullptr, nullptr, nullptr, Key.get()) != 1) return false;
  return EVP_DigestVerify(Ctx.get(), reinterpret_cast<const unsigned char*>(ASignature.constData()),
                          size_t(ASignature.size()), reinterpret_cast<const unsigned char*>(AMessage.constData()),
                          size_t(AMessage.size())) == 1;
}

bool TManifestSignatureCheck::Verify(const QString& AFolder) {
  const QFileInfo RootInfo(AFolder);
  if (AFolder.isEmpty() || RootInfo.isSymLink() || !RootInfo.isDir()) return false;
  // The trailing slash lets the walk cut names by length: with the root "/opt/app/" (9
  // characters), "/opt/app/AppRun" becomes "AppRun".
  const QString Root = QDir(AFolder).absolutePath() + QLatin1Char('/');

  // With AbortOnBase64DecodingErrors a malformed key decodes to an empty array, which the size
  // check below refuses.
  const QByteArray PublicKey =
      QByteArray::fromBase64(TServiceConfig::Key(QStringLiteral("remotetoolkey")).trimmed().toLatin1(),
                             QByteArray::AbortOnBase64DecodingErrors);
  if (PublicKey.size() != 32) return false;

  QByteArray Manifest, Signature;
  if (!ReadSmallFile(Root + QStringLiteral("MANIFEST"), Manifest) ||
      !ReadSmallFile(Root + QStringLiteral("MANIFEST.sig"), Signature))
    return false;
  if (!VerifyEd25519(PublicKey, Manifest, Signature)) return false;

  QMap<QString, QByteArray> Entries;
  if (!ParseManifest(Manifest, Entries) || !Entries.contains(QStringLiteral("AppRun"))) return false;

  // Nothing in the tree but folders, the two manifest files and listed files.
  QSet<QString> Seen;
  // Without Hidden and System the walk would pass over dot files and special files, and they would
  // escape the check for unlisted content.
  QDirIterator It(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (It.hasNext()) {
    It.next();
    const QFileInfo Info = It.fileInfo();
    const QString Relative = Info.absoluteFilePath().mid(Root.size());
    // Asked before isDir, which follows links and would let a link to a folder through.
    if (Info.isSymLink()) return false;
    if (Info.isDir()) continue;
    if (!Info.isFile()) return false;  // device, pipe, socket
    if (Relative == QLatin1String("MANIFEST") || Relative == QLatin1String("MANIFEST.sig")) continue;
    if (!Entries.contains(Relative)) return false;
    Seen.insert(Relative);
  }
  // Seen only takes listed names, so equal sizes mean equal sets: three listed and two found is a
  // refusal.
  if (Seen.size() != Entries.size()) return false;  // a listed file is missing

  for (auto E = Entries.constBegin(); E != Entries.constEnd(); ++E) {
    const QString Path = Root + E.key();
    const QFileInfo Info(Path);
    if (Info.isSymLink() || !Info.isFile()) return false;
    QByteArray Digest;
    if (!FileDigest(Path, Digest) || Digest != E.value()) return false;
  }
  const QFileInfo AppRun(Root + QStringLiteral("AppRun"));
  return AppRun.permission(QFileDevice::ExeUser);
}
