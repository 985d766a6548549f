/*
 * Provides the two peers an HTTP client test talks to on the loopback address. The server accepts
 * on its own thread, one connection at a time, while the test thread reads the port, the last
 * request and the connection count through the accessors. The certificate is built complete in its
 * constructor, with the PEM text ready for handing to a client or server.
 */
#pragma once

// Fake peers shared by the HTTP client tests: a raw server for answers an
// ordinary server library would not send, and a self-signed certificate.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// A server that answers every connection with fixed bytes and keeps the raw
// request head: for answers an ordinary server library would not send.
class TRawServer {
public:
  explicit TRawServer(std::string AResponse) : FResponse(std::move(AResponse)) {}
  // The order matters: shutdown makes the blocked accept fail so that Serve returns, join waits
  // for that, and only then is the descriptor closed. Closing first could let the thread accept on
  // a reused number.
  ~TRawServer() {
    if (FSock >= 0) ::shutdown(FSock, SHUT_RDWR);
    if (FThread.joinable()) FThread.join();
    if (FSock >= 0) ::close(FSock);
  }
  // The port stays 0 in the bind, so the kernel picks a free one and getsockname reads it back.
  // URL is therefore usable only after Start returned true.
  bool Start() {
    FSock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof(A);
    if (FSock < 0 || ::bind(FSock, reinterpret_cast<sockaddr*>(&A), sizeof(A)) != 0 || ::listen(FSock, 8) != 0 ||
        ::getsockname(FSock, reinterpret_cast<sockaddr*>(&A), &Len) != 0)
      return false;
    FPort = ntohs(A.sin_port);
    FThread = std::thread([this] { Serve(); });
    return true;
  }
  QString URL(const char* APath) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(APath); }
  std::string Request() const {
    std::lock_guard<std::mutex> Lock(FMutex);
    return FRequest;
  }
  // Connections accepted so far.
  int Connections() const { return FConnections.load(); }

private:
  void Serve() {
    for (;;) {
      const int Conn = ::accept(FSock, nullptr, nullptr);
      if (Conn < 0) return;
      ++FConnections;
      std::string Head;
      char Buf[4096];
      while (Head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t N = ::recv(Conn, Buf, sizeof(Buf), 0);
        if (N <= 0) break;
        Head.append(Buf, size_t(N));
      }
      {
        std::lock_guard<std::mutex> Lock(FMutex);
        // Stored before the answer is sent, so a client that has its response can rely on Request
        // showing this connection's bytes. A later connection overwrites them.
        FRequest = Head;
      }
      ::send(Conn, FResponse.data(), FResponse.size(), MSG_NOSIGNAL);
      ::close(Conn);
    }
  }

  std::string FResponse;
  int FSock = -1;
  int FPort = 0;
  std::thread FThread;
  std::atomic<int> FConnections{0};
  mutable std::mutex FMutex;
  std::string FRequest;
};

// --- a self-signed certificate for 127.0.0.1, made at test time

struct TSelfSigned {
  EVP_PKEY* Key = nullptr;
  X509* Cert = nullptr;
  QByteArray Pem;

  TSelfSigned() {
    Key = EVP_EC_gen("P-256");
    Cert = X509_new();
    if (!Key || !Cert) return;
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(Cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(Cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(Cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(Cert), 24 * 3600);
    X509_set_pubkey(Cert, Key);
    X509_NAME* Name = X509_get_subject_name(Cert);
    X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(Cert, Name);
    X509V3_CTX Ctx;
    X509V3_set_ctx_nodb(&Ctx);
    X509V3_set_ctx(&Ctx, Cert, Cert, nullptr, nullptr, 0);
    for (auto [Nid, Value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* Ext = X509V3_EXT_conf_nid(nullptr, &Ctx, Nid, Value);
      if (Ext) {
        X509_add_ext(Cert, Ext, -1);
        X509_EXTENSION_free(Ext);
      }
    }
    // The signature covers the fields and extensions, so it has to come after all of them.
    X509_sign(Cert, Key, EVP_sha256());
    BIO* Mem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(Mem, Cert);
    char* Data = nullptr;
    const long Len = BIO_get_mem_data(Mem, &Data);
    // Data points into the BIO's own buffer, hence the copy before BIO_free.
    Pem = QByteArray(Data, Len);
    BIO_free(Mem);
  }
  ~TSelfSigned() {
    X509_free(Cert);
    EVP_PKEY_free(Key);
  }
};
