/*
 * Creates a key and certificate in memory and serves HTTPS with them from a background thread. The
 * server object owns the certificate and hands its pointers to httplib on construction. Call
 * Start() before building addresses, as the port is known only after binding. Stop() or the
 * destructor ends the accept loop and joins the thread.
 */
#pragma once

// An HTTPS stand-in on 127.0.0.1 for addresses that must be https (ad pages):
// a self-signed certificate for 127.0.0.1 made at test time, and a server on
// a port the OS picks. A client trusts it through SetCACertsForTest(Pem()).

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

class TSelfSignedLoopbackCert {
public:
  TSelfSignedLoopbackCert() {
    FKey = EVP_EC_gen("P-256");
    FCert = X509_new();
    if (!FKey || !FCert) return;
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(FCert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(FCert), 1);
    X509_gmtime_adj(X509_getm_notBefore(FCert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(FCert), 24 * 3600);
    X509_set_pubkey(FCert, FKey);
    X509_NAME* Name = X509_get_subject_name(FCert);
    X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equals subject, as self-signing needs; the name is copied here, so it must be
    // complete by now.
    X509_set_issuer_name(FCert, Name);
    X509V3_CTX Ctx;
    X509V3_set_ctx_nodb(&Ctx);
    X509V3_set_ctx(&Ctx, FCert, FCert, nullptr, nullptr, 0);
    // Clients match an IP address against the subject alternative name, and CA:TRUE lets the
    // certificate act as its own trust anchor.
    for (auto [Nid, Value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      if (X509_EXTENSION* Ext = X509V3_EXT_conf_nid(nullptr, &Ctx, Nid, Value)) {
        X509_add_ext(FCert, Ext, -1);
        X509_EXTENSION_free(Ext);
      }
    }
    // Signing comes last because the signature covers the fields set above.
    X509_sign(FCert, FKey, EVP_sha256());
    BIO* Mem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(Mem, FCert);
    char* Data = nullptr;
    // Data points into the BIO's buffer, so the bytes are copied before BIO_free.
    const long Len = BIO_get_mem_data(Mem, &Data);
    FPem = QByteArray(Data, int(Len));
    BIO_free(Mem);
  }
  ~TSelfSignedLoopbackCert() {
    X509_free(FCert);
    EVP_PKEY_free(FKey);
  }
  TSelfSignedLoopbackCert(const TSelfSignedLoopbackCert&) = delete;
  TSelfSignedLoopbackCert& operator=(const TSelfSignedLoopbackCert&) = delete;

  X509* Cert() const { return FCert; }
  EVP_PKEY* Key() const { return FKey; }
  const QByteArray& Pem() const { return FPem; }

private:
  EVP_PKEY* FKey = nullptr;
  X509* FCert = nullptr;
  QByteArray FPem;
};

class TTlsLoopbackServer {
public:
  TTlsLoopbackServer() : FServer(FCert.Cert(), FCert.Key()) {}
  ~TTlsLoopbackServer() { Stop(); }
  TTlsLoopbackServer(const TTlsLoopbackServer&) = delete;
  TTlsLoopbackServer& operator=(const TTlsLoopbackServer&) = delete;

  // Register handlers before Start().
  httplib::SSLServer& Server() { return FServer; }

  // Binds, starts serving and waits until the accept loop runs (a stop that
  // came earlier would be lost).
  bool Start() {
    if (!FServer.is_valid()) return false;
    FPort = FServer.bind_to_any_port("127.0.0.1");
    if (FPort <= 0) return false;
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    // Gives up after 5000 sleeps of 1 ms, so after five seconds or more.
    for (int I = 0; I < 5000 && !FServer.is_running(); ++I) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return FServer.is_running();
  }
  void Stop() {
    // Makes a repeated Stop(), or one without a started thread, do nothing.
    if (FThread.joinable()) {
      FServer.stop();
      FThread.join();
    }
  }

  int Port() const { return FPort; }
  // "https://127.0.0.1:<port>"
  QString BaseURL() const { return QStringLiteral("https://127.0.0.1:%1").arg(FPort); }
  QString URL(const QString& APath) const { return BaseURL() + APath; }
  // The certificate to trust.
  const QByteArray& Pem() const { return FCert.Pem(); }

private:
  // Must stay before FServer: members are built in this order, and FServer's constructor takes the
  // certificate and key.
  TSelfSignedLoopbackCert FCert;
  httplib::SSLServer FServer;
  std::thread FThread;
  int FPort = -1;
};
