// Addresses taken from ads are fetched over https only: an ad must not make
// the program send a request to a service on the dealer's own machine, not
// directly and not through a redirect. Configured service addresses may still
// be plain http to loopback (local stand-ins, these tests).

#include "core/KTV.Utils.Misc.Media.h"
#include "core/KTV.Utils.Misc.Net.h"
#include "LoopbackServer.h"
#include "TlsTestSupport.h"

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
    EXPECT_EQ(KTV::Net::IsFetchableURL(S::fromUtf8(C.URL), aoAd), C.Ad) << C.URL;
    EXPECT_EQ(KTV::Net::IsFetchableURL(S::fromUtf8(C.URL), aoConfigured), C.Configured) << C.URL;
  }
}

TEST(AdAddresses, PlainHttpToLoopbackIsNotFetched) {
  TLocalService Local;
  ASSERT_TRUE(Local.Start());
  QImage Bitmap;
  EXPECT_FALSE(KTV::Media::DownloadJPGToBitmap(Local.URL("/x.jpg"), Bitmap, 0, 0, aoAd));
  EXPECT_FALSE(KTV::Media::DownloadJPGToBitmap(Local.URL("/x.jpg"), Bitmap, 0, 0)) << "an ad's address by default";
  EXPECT_FALSE(KTV::Media::DownloadJPGToBitmap(S("http://localhost:%1/x.jpg").arg(QUrl(Local.URL("/")).port()),
                                               Bitmap, 0, 0));
  EXPECT_TRUE(Bitmap.isNull());
  EXPECT_EQ(Local.Requests(), 0) << "nothing reached the local service";
}

TEST(AdAddresses, ConfiguredLoopbackAddressStillWorks) {
  TLocalService Local;
  ASSERT_TRUE(Local.Start());
  QImage Bitmap;
  ASSERT_TRUE(KTV::Media::DownloadJPGToBitmap(Local.URL("/x.jpg"), Bitmap, 0, 0, aoConfigured));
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
  ASSERT_TRUE(KTV::Media::DownloadJPGToBitmap(Tls.URL("/moved.jpg"), Bitmap, 0, 0, aoAd));
  EXPECT_EQ(Bitmap.size(), QSize(140, 70));
  // ... but a redirect from it to plain http on loopback is refused for an ad.
  QImage Refused;
  EXPECT_FALSE(KTV::Media::DownloadJPGToBitmap(Tls.URL("/down.jpg"), Refused, 0, 0, aoAd));
  EXPECT_TRUE(Refused.isNull());
  EXPECT_EQ(Local.Requests(), 0) << "the redirect was not followed";

  // A configured address is checked under its own rule, which allows loopback http.
  QImage Configured;
  EXPECT_TRUE(KTV::Media::DownloadJPGToBitmap(Tls.URL("/down.jpg"), Configured, 0, 0, aoConfigured));
  EXPECT_EQ(Local.Requests(), 1);
}
