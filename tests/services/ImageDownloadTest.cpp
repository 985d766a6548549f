// The picture job against a fake picture server: a reachable picture comes
// back as the list's 103 x 70 JPEG thumbnail, everything else as nothing;
// addresses that are no web address are not even asked for.

#include "FakeServiceServer.h"
#include "FakeTcpPeer.h"
#include "services/notify/KTV.Threads.Misc.h"
#include "ServiceFixture.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>

namespace {

using S = QString;
using B = QByteArray;

B Encoded(const QImage& AImage, const char* AFormat) {
  B Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(AImage.save(&Buffer, AFormat));
  return Bytes;
}

// A AWidth x AHeight picture in one strong colour.
B Picture(int AWidth, int AHeight, const char* AFormat = "PNG") {
  QImage Image(AWidth, AHeight, QImage::Format_RGB32);
  Image.fill(QColor(200, 20, 20));
  return Encoded(Image, AFormat);
}

// The thumbnail's picture when ABytes are a JPEG; a null picture otherwise.
QImage Thumbnail(const B& ABytes) {
  if (!ABytes.startsWith("\xFF\xD8\xFF")) return QImage();
  return QImage::fromData(ABytes, "JPEG");
}

bool Near(QColor A, QColor AExpected) {
  return std::abs(A.red() - AExpected.red()) <= 12 && std::abs(A.green() - AExpected.green()) <= 12 &&
         std::abs(A.blue() - AExpected.blue()) <= 12;
}

class ImageDownload : public TServiceFixture {
protected:
  void SetUp() override {
    TServiceFixture::SetUp();
    ASSERT_FALSE(Server.Origin().isEmpty());
  }
  QString Url(const char* APath) const { return Server.Origin() + QLatin1String(APath); }
  static QByteArray Fetch(const QString& AURL, bool AIsDark = false) {
    return TImageDownload(AURL, AIsDark, TKTVProxySetting()).Start();
  }

  TFakeServiceServer Server;
};

TEST_F(ImageDownload, AReachablePictureBecomesTheThumbnail) {
  for (const char* Format : {"PNG", "JPEG", "BMP"}) {
    Server.SetReply("GET", "/pic", {200, "image/x", Picture(400, 300, Format), 0});
    const QImage Thumb = Thumbnail(Fetch(Url("/pic")));
    ASSERT_FALSE(Thumb.isNull()) << Format;
    EXPECT_EQ(Thumb.size(), QSize(103, 70)) << Format;
    EXPECT_TRUE(Near(Thumb.pixelColor(51, 35), QColor(200, 20, 20))) << Format;
  }
  const TFakeRequest R = Server.Requests().front();
  EXPECT_EQ(R.Method, B("GET"));
  EXPECT_EQ(R.Header("Accept-Encoding"), B("gzip, deflate"));
  EXPECT_EQ(R.Header("Connection").toLower(), B("close"));
}

TEST_F(ImageDownload, WhatIsNoPictureGivesNothing) {
  const B Png = Picture(400, 300);
  // A picture followed by junk up to 12 MB: the reader alone would take it.
  const B Big = Png + B(12 * 1024 * 1024 - Png.size(), 'j');
  const struct {
    const char* What;
    TFakeReply Reply;
  } Cases[] = {
      {"nine bytes", {200, "image/png", Png.left(9), 0}},
      {"ten bytes that are no picture", {200, "image/png", B("0123456789"), 0}},
      {"an error page", {200, "text/html", B("<html><body>Nicht gefunden</body></html>"), 0}},
      {"a picture with 404", {404, "image/png", Png, 0}},
      {"a picture with 500", {500, "image/png", Png, 0}},
      {"a picture with 203", {203, "image/png", Png, 0}},
      {"12 MB", {200, "image/png", Big, 0}},
      {"an empty body", {200, "image/png", B(), 0}},
  };
  for (const auto& C : Cases) {
    Server.SetReply("GET", "/pic", C.Reply);
    EXPECT_TRUE(Fetch(Url("/pic")).isEmpty()) << C.What;
  }
  EXPECT_EQ(Server.RequestCount(), int(std::size(Cases)));
  // The same picture within the bound comes through.
  Server.SetReply("GET", "/pic", {200, "image/png", Png + B(1024, 'j'), 0});
  EXPECT_EQ(Thumbnail(Fetch(Url("/pic"))).size(), QSize(103, 70));
}

TEST_F(ImageDownload, AddressesThatAreNoWebAddressAreNotAsked) {
  Server.SetReply("GET", "/pic", {200, "image/png", Picture(400, 300), 0});
  const QString Port = QString::number(Server.Port());
  for (const QString& Url : {S("file:///etc/hosts"), S("ftp://127.0.0.1:%1/pic").arg(Port),
                             S("data:image/png;base64,AAAA"), S("127.0.0.1:%1/pic").arg(Port), S(""),
                             S("gopher://127.0.0.1:%1/pic").arg(Port)})
    EXPECT_TRUE(Fetch(Url).isEmpty()) << Url.toStdString();
  EXPECT_EQ(Server.RequestCount(), 0);
}

TEST_F(ImageDownload, TheBandsAreGreyInTheDarkAppearanceAndWhiteOtherwise) {
  Server.SetReply("GET", "/pic", {200, "image/png", Picture(400, 300), 0});
  const struct {
    bool Dark;
    QColor Band;
  } Cases[] = {{true, QColor(0xA9, 0xA9, 0xA9)}, {false, QColor(255, 255, 255)}};
  for (const auto& C : Cases) {
    const QImage Thumb = Thumbnail(Fetch(Url("/pic"), C.Dark));
    ASSERT_EQ(Thumb.size(), QSize(103, 70));
    // 400 x 300 fits as 93 x 70: bands of five pixels left and right.
    for (const QPoint P : {QPoint(0, 35), QPoint(102, 35), QPoint(1, 0), QPoint(101, 69)})
      EXPECT_TRUE(Near(Thumb.pixelColor(P), C.Band)) << C.Dark << " " << P.x() << "," << P.y();
    EXPECT_TRUE(Near(Thumb.pixelColor(51, 35), QColor(200, 20, 20))) << C.Dark;
  }
}

TEST_F(ImageDownload, APictureAboveTheDecodeLimitGivesNothing) {
  const int Before = QImageReader::allocationLimit();
  // 6000 x 6000 decodes into 144 000 000 bytes, above 128 MB; the file
  // itself is small.
  QImage Huge(6000, 6000, QImage::Format_Grayscale8);
  Huge.fill(200);
  const B HugePng = Encoded(Huge.convertToFormat(QImage::Format_RGB888), "PNG");
  Huge = QImage();
  ASSERT_LT(HugePng.size(), 10 * 1024 * 1024);
  Server.SetReply("GET", "/huge", {200, "image/png", HugePng, 0});
  Server.SetReply("GET", "/pic", {200, "image/png", Picture(400, 300), 0});
  // Under a higher limit the picture decodes: only the limit refuses it.
  QImageReader::setAllocationLimit(512);
  EXPECT_EQ(Thumbnail(Fetch(Url("/huge"))).size(), QSize(103, 70));
  TImageDownload::LimitDecoding();
  EXPECT_EQ(QImageReader::allocationLimit(), 128);
  EXPECT_TRUE(Fetch(Url("/huge")).isEmpty());
  EXPECT_EQ(Thumbnail(Fetch(Url("/pic"))).size(), QSize(103, 70));
  QImageReader::setAllocationLimit(Before);
  EXPECT_EQ(Server.RequestCount(), 3);
}

TEST_F(ImageDownload, TheProxyOfTheRecordCarriesTheRequestWithItsCredentials) {
  // The fake stands in for the proxy: the picture's own host is never reached.
  Server.SetReply("GET", "/pic", {200, "image/png", Picture(400, 300), 0});
  TKTVProxySetting Proxy;
  Proxy.UseProxy = true;
  Proxy.Host = S("127.0.0.1");
  Proxy.Port = Server.Port();
  Proxy.UseAuth = true;
  Proxy.AuthName = S("proxyuser");
  Proxy.AuthPassword = S("proxypass");
  const QString Target = S("http://127.0.0.2:9/pic");
  (void)TImageDownload(Target, false, Proxy).Start();
  ASSERT_EQ(Server.RequestCount(), 1);
  const TFakeRequest R = Server.Requests().front();
  EXPECT_EQ(R.Target, Target.toUtf8());
  EXPECT_EQ(R.Header("Proxy-Authorization"), B("Basic ") + B("proxyuser:proxypass").toBase64());
}

TEST_F(ImageDownload, APlainAddressOfAnotherHostGoesOutAsHttps) {
  // A proxy that records what it is asked and closes: the request for the
  // picture's host is a tunnel to its https port, never a plain GET.
  TFakeTcpPeer ProxyPeer;
  ASSERT_NE(ProxyPeer.Port(), 0);
  ProxyPeer.SetScripts({{TTcpStep::ReadUntilPause(200), TTcpStep::CloseNow()}});
  TKTVProxySetting Proxy;
  Proxy.UseProxy = true;
  Proxy.Host = S("127.0.0.1");
  Proxy.Port = ProxyPeer.Port();
  EXPECT_TRUE(TImageDownload(S("http://pictures.example/pic.jpg"), false, Proxy).Start().isEmpty());
  ASSERT_TRUE(ProxyPeer.WaitForScriptEnd(0, 10000));
  B Received;
  for (const B& Part : ProxyPeer.Received(0)) Received += Part;
  EXPECT_TRUE(Received.startsWith("CONNECT pictures.example:443 ")) << Received.left(80).toStdString();
}

}  // namespace
