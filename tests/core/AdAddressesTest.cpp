// Addresses taken from ads are fetched over https only: an ad must not make
// the program send a request to a service on the dealer's own machine, not
// directly and not through a redirect. Configured service addresses may still
// be plain http to loopback (local stand-ins, these tests).

#include "KTV.Utils.Misc.h"
#include "LoopbackServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QBuffer>
#include <QImage>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using S = QString;

QByteArray Jpeg() {
  QImage Picture(120, 60, QImage::Format_RGB32);
  Picture.fill(qRgb(40, 80, 120));
  QByteArray Data;
  QBuffer Buffer(&Data);
  Buffer.open(QIODevice::WriteOnly);
  Picture.save(&Buffer, "JPEG", 90);
  return Data;
}

// A self-signed certificate for 127.0.0.1, made at test time.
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
    X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(Cert, Name);
    X509V3_CTX Ctx;
    X509V3_set_ctx_nodb(&Ctx);
    X509V3_set_ctx(&Ctx, Cert, Cert, nullptr, nullptr, 0);
    for (auto [Nid, Value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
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
    Pem = QByteArray(Data, Len);
    BIO_free(Mem);
  }
  ~TSelfSigned() {
    X509_free(Cert);
    EVP_PKEY_free(Key);
  }
  TSelfSigned(const TSelfSigned&) = delete;
  TSelfSigned& operator=(const TSelfSigned&) = delete;
};

// An https server on 127.0.0.1 with that certificate.
class TLoopbackTlsServer {
public:
  TLoopbackTlsServer(X509* ACert, EVP_PKEY* AKey) : FServer(ACert, AKey) {}
  ~TLoopbackTlsServer() {
    if (FThread.joinable()) {
      FServer.stop();
      FThread.join();
    }
  }
  httplib::SSLServer& Server() { return FServer; }
  bool Start() {
    if (!FServer.is_valid()) return false;
    FPort = FServer.bind_to_any_port("127.0.0.1");
    if (FPort <= 0) return false;
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!FServer.is_running() && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return FServer.is_running();
  }
  QString URL(const char* APath) const { return S("https://127.0.0.1:%1").arg(FPort) + S::fromUtf8(APath); }

private:
  httplib::SSLServer FServer;
  std::thread FThread;
  int FPort = -1;
};

// Trusts a certificate in the downloads made while it lives.
class TTrustedCertificate {
public:
  explicit TTrustedCertificate(const QByteArray& APem) : FSaved(QSslConfiguration::defaultConfiguration()) {
    QSslConfiguration Config = FSaved;
    Config.addCaCertificates(QSslCertificate::fromData(APem, QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(Config);
  }
  ~TTrustedCertificate() { QSslConfiguration::setDefaultConfiguration(FSaved); }

private:
  QSslConfiguration FSaved;
};

// A loopback "local service" that serves a picture and counts what reaches it.
class TLocalService {
public:
  TLocalService() {
    const QByteArray Picture = Jpeg();
    FServer.Server().Get(".*", [this, Picture](const httplib::Request&, httplib::Response& Res) {
      ++FRequests;
      Res.set_content(std::string(Picture.constData(), size_t(Picture.size())), "image/jpeg");
    });
  }
  bool Start() { return FServer.Start(); }
  QString URL(const char* APath) const { return FServer.URL(S::fromUtf8(APath)); }
  int Requests() const { return FRequests.load(); }

private:
  TLoopbackServer FServer;
  std::atomic<int> FRequests{0};
};

}  // namespace

TEST(AdAddresses, TheRuleByOrigin) {
  const struct {
    const char* URL;
    bool Ad;
    bool Configured;
  } Cases[] = {
      {"https://img.invalid/x.jpg", true, true},
      {"https://127.0.0.1:8443/x.jpg", true, true},
      {"http://127.0.0.1:8080/x.jpg", false, true},
      {"http://127.9.9.9/x.jpg", false, true},
      {"http://localhost/x.jpg", false, true},
      {"http://LOCALHOST:631/x.jpg", false, true},
      {"http://[::1]:8080/x.jpg", false, true},
      {"HTTP://127.0.0.1/x.jpg", false, true},
      {"http://img.invalid/x.jpg", false, false},
      {"http://203.0.113.7/x.jpg", false, false},
      {"http://127.0.0.1.nip.invalid/x.jpg", false, false},
      {"file:///etc/hostname", false, false},
      {"ftp://127.0.0.1/x.jpg", false, false},
      {"//127.0.0.1/x.jpg", false, false},
      {"", false, false},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(TMiscUtils::IsFetchableURL(S::fromUtf8(C.URL), aoAd), C.Ad) << C.URL;
    EXPECT_EQ(TMiscUtils::IsFetchableURL(S::fromUtf8(C.URL), aoConfigured), C.Configured) << C.URL;
  }
}

TEST(AdAddresses, PlainHttpToLoopbackIsNotFetched) {
  TLocalService Local;
  ASSERT_TRUE(Local.Start());
  QImage Bitmap;
  EXPECT_FALSE(TMiscUtils::DownloadJPGToBitmap(Local.URL("/x.jpg"), Bitmap, 0, 0, aoAd));
  EXPECT_FALSE(TMiscUtils::DownloadJPGToBitmap(Local.URL("/x.jpg"), Bitmap, 0, 0)) << "an ad's address by default";
  EXPECT_FALSE(TMiscUtils::DownloadJPGToBitmap(S("http://localhost:%1/x.jpg").arg(QUrl(Local.URL("/")).port()),
                                               Bitmap, 0, 0));
  EXPECT_TRUE(Bitmap.isNull());
  EXPECT_EQ(Local.Requests(), 0) << "nothing reached the local service";
}

TEST(AdAddresses, ConfiguredLoopbackAddressStillWorks) {
  TLocalService Local;
  ASSERT_TRUE(Local.Start());
  QImage Bitmap;
  ASSERT_TRUE(TMiscUtils::DownloadJPGToBitmap(Local.URL("/x.jpg"), Bitmap, 0, 0, aoConfigured));
  EXPECT_EQ(Bitmap.size(), QSize(140, 70));
  EXPECT_EQ(Local.Requests(), 1);
}

TEST(AdAddresses, RedirectsAreCheckedUnderTheSameRule) {
  TLocalService Local;
  ASSERT_TRUE(Local.Start());
  TSelfSigned Cert;
  ASSERT_TRUE(Cert.Key && Cert.Cert && !Cert.Pem.isEmpty());
  TTrustedCertificate Trust(Cert.Pem);
  TLoopbackTlsServer Tls(Cert.Cert, Cert.Key);
  const QByteArray Picture = Jpeg();
  const std::string ToLocal = Local.URL("/x.jpg").toStdString();
  Tls.Server().Get("/down.jpg", [ToLocal](const httplib::Request&, httplib::Response& Res) {
    Res.set_redirect(ToLocal, 302);
  });
  Tls.Server().Get("/moved.jpg", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_redirect("/pic.jpg", 301);
  });
  Tls.Server().Get("/pic.jpg", [Picture](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(std::string(Picture.constData(), size_t(Picture.size())), "image/jpeg");
  });
  ASSERT_TRUE(Tls.Start());

  // The https server is reachable and trusted: an ad's picture behind an
  // https redirect loads ...
  QImage Bitmap;
  ASSERT_TRUE(TMiscUtils::DownloadJPGToBitmap(Tls.URL("/moved.jpg"), Bitmap, 0, 0, aoAd));
  EXPECT_EQ(Bitmap.size(), QSize(140, 70));
  // ... but a redirect from it to plain http on loopback is refused for an ad.
  QImage Refused;
  EXPECT_FALSE(TMiscUtils::DownloadJPGToBitmap(Tls.URL("/down.jpg"), Refused, 0, 0, aoAd));
  EXPECT_TRUE(Refused.isNull());
  EXPECT_EQ(Local.Requests(), 0) << "the redirect was not followed";

  // A configured address is checked under its own rule, which allows loopback http.
  QImage Configured;
  EXPECT_TRUE(TMiscUtils::DownloadJPGToBitmap(Tls.URL("/down.jpg"), Configured, 0, 0, aoConfigured));
  EXPECT_EQ(Local.Requests(), 1);
}
