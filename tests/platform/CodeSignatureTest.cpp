/*
 * Tests the manifest check on a small application folder that is freshly signed for each test. The
 * fixture configures the public half of its own key pair, writes the files and signs a list of
 * their SHA-256 hashes; a test then changes something and calls Verify(). A test that alters the
 * list signs it again where the refusal should come from the list's content and not from the
 * signature.
 */
#include "Ed25519KeyPair.h"
#include "platform/KTV.Platform.CodeSignature.h"
#include "core/KTV.ServiceConfig.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>
#include <unistd.h>

namespace {

using S = QString;

class CodeSignature : public TTempHomeTest {
protected:
  void SetUp() override {
    TTempHomeTest::SetUp();
    ASSERT_TRUE(Keys.IsValid());
    TServiceConfig::Configure({}, {{S("remotetoolkey"), S::fromLatin1(Keys.PublicKey().toBase64())}});
    Folder = HomePath(S("TeamViewerQS.app"));
    // The library's length is explicit because its data holds a NUL: 1 + 10 + 1 + 4 = 16 bytes.
    // Its literal is split after "\x7f" because the "E" would otherwise count as another hex
    // digit.
    Files = {{S("AppRun"), "#!/bin/sh\necho run\n"},
             {S("lib/libx.so"), QByteArray("\x7f" "ELF binary\0data", 16)},
             {S("share/doc/Read me.txt"), "hello"}};
    for (auto It = Files.constBegin(); It != Files.constEnd(); ++It) WriteTestFile(Folder + S("/") + It.key(), It.value());
    // AppRun must be executable for the folder to verify.
    QFile::setPermissions(Folder + S("/AppRun"), QFile::permissions(Folder + S("/AppRun")) | QFileDevice::ExeOwner);
    SignManifest(ManifestFor(Files));
  }
  void TearDown() override {
    TServiceConfig::ResetToDefaults();
    TTempHomeTest::TearDown();
  }

  // One line per file: 64 hex digits, two spaces, path. QMap sorts by path, so equal files give
  // equal bytes.
  static QByteArray ManifestFor(const QMap<S, QByteArray>& AFiles) {
    QByteArray M;
    for (auto It = AFiles.constBegin(); It != AFiles.constEnd(); ++It)
      M += QCryptographicHash::hash(It.value(), QCryptographicHash::Sha256).toHex() + "  " + It.key().toUtf8() + "\n";
    return M;
  }
  // Neither file written here is listed in the manifest, yet the folder is expected to verify.
  void SignManifest(const QByteArray& AManifest) {
    WriteTestFile(Folder + S("/MANIFEST"), AManifest);
    WriteTestFile(Folder + S("/MANIFEST.sig"), Keys.Sign(AManifest));
  }
  bool Verify() { return TManifestSignatureCheck().Verify(Folder); }

  TEd25519KeyPair Keys;
  S Folder;
  QMap<S, QByteArray> Files;
};

TEST_F(CodeSignature, SignedFolderVerifies) {
  EXPECT_TRUE(Verify());
  EXPECT_TRUE(TManifestSignatureCheck().Verify(Folder + S("/")));
}

TEST_F(CodeSignature, OneChangedByteFails) {
  QByteArray Data = Files.value(S("lib/libx.so"));
  // Turns the "F" (0x46) into "G" (0x47); the size stays the same, so the hash has to show it.
  Data[3] = char(Data[3] ^ 1);
  WriteTestFile(Folder + S("/lib/libx.so"), Data);
  EXPECT_FALSE(Verify());
}

TEST_F(CodeSignature, ChangedManifestOrSignatureFails) {
  QByteArray Manifest = ReadTestFile(Folder + S("/MANIFEST"));
  // Blank lines leave the listed entries as they were, so the signature must cover the exact
  // bytes.
  WriteTestFile(Folder + S("/MANIFEST"), Manifest + "\n\n");
  EXPECT_FALSE(Verify());
  WriteTestFile(Folder + S("/MANIFEST"), Manifest);
  EXPECT_TRUE(Verify());
  // 64 bytes is the length of an Ed25519 signature, so this one is wrong by content, not by size.
  WriteTestFile(Folder + S("/MANIFEST.sig"), QByteArray(64, 'x'));
  EXPECT_FALSE(Verify());
  QFile::remove(Folder + S("/MANIFEST.sig"));
  EXPECT_FALSE(Verify());
}

TEST_F(CodeSignature, ExtraFileFails) {
  WriteTestFile(Folder + S("/share/extra.sh"), "rm -rf ~");
  EXPECT_FALSE(Verify());
  // Leaves the empty hidden file as the only cause of the second refusal.
  QFile::remove(Folder + S("/share/extra.sh"));
  WriteTestFile(Folder + S("/.hidden"), "");
  EXPECT_FALSE(Verify());
}

TEST_F(CodeSignature, SymbolicLinkFails) {
  // The target lies inside the folder; even such a link is refused.
  ASSERT_EQ(::symlink("../AppRun", (Folder + S("/lib/link")).toUtf8().constData()), 0);
  EXPECT_FALSE(Verify());
  QFile::remove(Folder + S("/lib/link"));
  EXPECT_TRUE(Verify());
  // A listed file replaced by a link to an outside file with the same content.
  WriteTestFile(HomePath(S("outside.txt")), "hello");
  QFile::remove(Folder + S("/share/doc/Read me.txt"));
  ASSERT_EQ(::symlink(HomePath(S("outside.txt")).toUtf8().constData(),
                      (Folder + S("/share/doc/Read me.txt")).toUtf8().constData()),
            0);
  EXPECT_FALSE(Verify());
}

TEST_F(CodeSignature, AppRunMissingOrNotExecutableFails) {
  QMap<S, QByteArray> WithoutAppRun = Files;
  WithoutAppRun.remove(S("AppRun"));
  QFile::remove(Folder + S("/AppRun"));
  // Signed again without AppRun, so list and folder agree and only the missing program is left to
  // refuse.
  SignManifest(ManifestFor(WithoutAppRun));
  EXPECT_FALSE(Verify());

  WriteTestFile(Folder + S("/AppRun"), Files.value(S("AppRun")));
  QFile::setPermissions(Folder + S("/AppRun"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  SignManifest(ManifestFor(Files));
  EXPECT_FALSE(Verify());
}

TEST_F(CodeSignature, ListedFileMissingFails) {
  QFile::remove(Folder + S("/share/doc/Read me.txt"));
  EXPECT_FALSE(Verify());
}

TEST_F(CodeSignature, UnsafePathsInTheManifestFail) {
  WriteTestFile(HomePath(S("secret")), "hello");
  // The hash of "hello" is right for "../secret" and for the "share/.." path, so these two cannot
  // fail by a wrong hash.
  const QByteArray Hash = QCryptographicHash::hash("hello", QCryptographicHash::Sha256).toHex();
  const QByteArray Bad[] = {"../secret", "/etc/passwd", "share/../share/doc/Read me.txt", "./AppRun", "lib//libx.so"};
  for (const QByteArray& Path : Bad) {
    SignManifest(ManifestFor(Files) + Hash + "  " + Path + "\n");
    EXPECT_FALSE(Verify()) << Path.constData();
  }
  // Malformed lines.
  SignManifest(ManifestFor(Files) + "xyz  AppRun\n");
  EXPECT_FALSE(Verify());
  // The same signed manifest in the "*" (binary) form verifies.
  QByteArray Binary = ManifestFor(Files);
  // "Read me.txt" has a single space, so only the separators change.
  Binary.replace("  ", " *");
  SignManifest(Binary);
  EXPECT_TRUE(Verify());
}

TEST_F(CodeSignature, KeyMustBeConfiguredAndMatch) {
  // "AAAA" is valid base64 but decodes to 3 bytes, where an Ed25519 public key has 32.
  const struct {
    const char* Key;
  } Cases[] = {{""}, {"not base64 !"}, {"AAAA"}};
  for (const auto& C : Cases) {
    TServiceConfig::Configure({}, {{S("remotetoolkey"), S(C.Key)}});
    EXPECT_FALSE(Verify()) << C.Key;
  }
  // A well-formed key that did not sign this manifest.
  TEd25519KeyPair Other;
  TServiceConfig::Configure({}, {{S("remotetoolkey"), S::fromLatin1(Other.PublicKey().toBase64())}});
  EXPECT_FALSE(Verify());
  TServiceConfig::ResetToDefaults();  // built-in default: empty
  EXPECT_FALSE(Verify());
}

TEST_F(CodeSignature, FolderItselfMustBeARealFolder) {
  EXPECT_FALSE(TManifestSignatureCheck().Verify(HomePath(S("missing"))));
  EXPECT_FALSE(TManifestSignatureCheck().Verify(S("")));
  // The link leads to the folder that verifies under its real path.
  ASSERT_EQ(::symlink(Folder.toUtf8().constData(), HomePath(S("link.app")).toUtf8().constData()), 0);
  EXPECT_FALSE(TManifestSignatureCheck().Verify(HomePath(S("link.app"))));
}

}  // namespace
