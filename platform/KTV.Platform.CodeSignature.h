#pragma once

// Checks a downloaded application folder against its signed manifest.
//
// The folder verifies when
//  - it holds "MANIFEST": one line per file, "<sha-256 in hex>  <relative
//    path>" (the sha256sum form), and "MANIFEST.sig": the 64-byte Ed25519
//    signature over the bytes of MANIFEST;
//  - the signature checks against [keys] remotetoolkey (the raw 32-byte
//    public key in Base64; an empty or malformed key verifies nothing);
//  - every listed path is relative, without "." or ".." parts, and names a
//    regular file in the folder with that hash;
//  - the tree holds nothing else: no unlisted file, no symbolic link, no
//    device or pipe (folders are fine);
//  - "AppRun" is listed and executable.

#include "core/KTV.PlatformServices.h"

#include <QByteArray>

class TManifestSignatureCheck : public ICodeSignatureCheck {
public:
  bool Verify(const QString& AFolder) override;

  // Ed25519 signature check of AMessage (false on any error).
  static bool VerifyEd25519(const QByteArray& APublicKey, const QByteArray& AMessage, const QByteArray& ASignature);
};
