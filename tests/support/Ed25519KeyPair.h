#pragma once

// A fresh Ed25519 key pair made at test time (OpenSSL): the public key in the
// raw 32-byte form the signature checks read, and signatures of 64 bytes.

#include <QByteArray>

#include <openssl/evp.h>

#include <memory>

class TEd25519KeyPair {
public:
  TEd25519KeyPair() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> Ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    EVP_PKEY* Key = nullptr;
    if (Ctx && EVP_PKEY_keygen_init(Ctx.get()) == 1) EVP_PKEY_keygen(Ctx.get(), &Key);
    FKey.reset(Key);
  }
  bool IsValid() const { return FKey != nullptr; }
  QByteArray PublicKey() const {
    size_t Len = 32;
    QByteArray Raw(32, '\0');
    EVP_PKEY_get_raw_public_key(FKey.get(), reinterpret_cast<unsigned char*>(Raw.data()), &Len);
    return Raw;
  }
  QByteArray Sign(const QByteArray& AMessage) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    size_t Len = 64;
    QByteArray Sig(64, '\0');
    EVP_DigestSignInit(Ctx.get(), nullptr, nullptr, nullptr, FKey.get());
    EVP_DigestSign(Ctx.get(), reinterpret_cast<unsigned char*>(Sig.data()), &Len,
                   reinterpret_cast<const unsigned char*>(AMessage.constData()), size_t(AMessage.size()));
    return Sig;
  }

private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> FKey{nullptr, &EVP_PKEY_free};
};
