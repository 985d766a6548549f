#pragma once

// HTTPS stand-ins on 127.0.0.1 for tests: a self-signed certificate for
// 127.0.0.1 made at test time, and a server with it on a port the OS picks.
// A client trusts the server through SetCACertsForTest(Pem).

#include "LoopbackServer.h"

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <thread>
#include <utility>

// A self-signed certificate (and its key) for 127.0.0.1, made at test time.
// Key and Cert stay null when OpenSSL could not make them.
struct TSelfSigned {
  EVP_PKEY* Key = nullptr;
  X509* Cert = nullptr;
  QByteArray Pem;

  TSelfSigned() {
    Key = EVP_EC_gen("P-256");
    Cert = X509_new();
    if (!Key || !Cert) return;
    X509_set_version(Cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(Cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(Cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(Cert), 24 * 3600);
    X509_set_pubkey(Cert, Key);
    X509_NAME* Name = X509_get_subject_name(Cert);
    X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(Cert, Name);
    X509V3_CTX Ctx;
    X509V3_set_ctx_nodb(&Ctx);
    X509V3_set_ctx(&Ctx, Cert, Cert, nullptr, nullptr, 0);
    for (auto [Nid, Value] :
         {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      if (X509_EXTENSION* Ext = X509V3_EXT_conf_nid(nullptr, &Ctx, Nid, Value)) {
        X509_add_ext(Cert, Ext, -1);
        X509_EXTENSION_free(Ext);
      }
    }
    X509_sign(Cert, Key, EVP_sha256());
    BIO* Mem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(Mem, Cert);
    char* Data = nullptr;
    const long Len = BIO_get_mem_data(Mem, &Data);
    Pem = QByteArray(Data, qsizetype(Len));
    BIO_free(Mem);
  }
  ~TSelfSigned() {
    X509_free(Cert);
    EVP_PKEY_free(Key);
  }
  TSelfSigned(const TSelfSigned&) = delete;
  TSelfSigned& operator=(const TSelfSigned&) = delete;
};

// An https server on 127.0.0.1, serving on its own thread; it stops when
// destroyed. Register handlers before Start().
class TLoopbackTlsServer {
public:
  // Serves with the given certificate and key (the caller keeps them alive).
  TLoopbackTlsServer(X509* ACert, EVP_PKEY* AKey) : FServer(ACert, AKey) {}
  // Serves with a TLS context the caller sets up (protocol versions, ciphers).
  explicit TLoopbackTlsServer(std::function<bool(SSL_CTX&)> ASetupContext) : FServer(std::move(ASetupContext)) {}
  ~TLoopbackTlsServer() { Stop(); }
  TLoopbackTlsServer(const TLoopbackTlsServer&) = delete;
  TLoopbackTlsServer& operator=(const TLoopbackTlsServer&) = delete;

  httplib::SSLServer& Server() { return FServer; }

  // Binds, starts serving and waits until the accept loop runs.
  bool Start() { return FServer.is_valid() && StartOnLoopback(FServer, FThread, FPort); }
  void Stop() {
    if (FThread.joinable()) {
      FServer.stop();
      FThread.join();
    }
  }

  int Port() const { return FPort; }
  // "https://127.0.0.1:<port>"
  QString BaseURL() const { return QStringLiteral("https://127.0.0.1:%1").arg(FPort); }
  QString URL(const QString& APath) const { return BaseURL() + APath; }
  QString URL(const char* APath) const { return BaseURL() + QString::fromUtf8(APath); }

private:
  httplib::SSLServer FServer;
  std::thread FThread;
  int FPort = -1;
};

// An https server on 127.0.0.1 with a certificate of its own, for addresses
// that must be https (ad pages).
class TTlsLoopbackServer {
public:
  TTlsLoopbackServer() : FServer(FCert.Cert, FCert.Key) {}

  // Register handlers before Start().
  httplib::SSLServer& Server() { return FServer.Server(); }
  bool Start() { return FServer.Start(); }
  void Stop() { FServer.Stop(); }

  int Port() const { return FServer.Port(); }
  QString BaseURL() const { return FServer.BaseURL(); }
  QString URL(const QString& APath) const { return FServer.URL(APath); }
  // The certificate to trust.
  const QByteArray& Pem() const { return FCert.Pem; }

private:
  TSelfSigned FCert;  // made before the server that uses it
  TLoopbackTlsServer FServer;
};
