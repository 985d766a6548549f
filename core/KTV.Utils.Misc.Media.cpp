/*
 * Turns pictures into small JPEG-compressed images, recognises picture formats by their first
 * bytes and hands sound files to the platform's player. A download waits in a local event loop,
 * has its address and each redirect checked by KTV::Net::IsFetchableURL, and ends in ResizeBitmap.
 * Both resize functions encode through EncodeJPEG, which throws on failure. DownloadJPGToBitmap
 * turns exceptions into false, while direct callers of the resize functions must expect them.
 */
#include "core/KTV.Utils.Misc.Media.h"

#include "core/CodeSiteLogging.h"

#include "core/KTV.Classes.h"
#include "core/KTV.PlatformServices.h"
#include "core/KTV.Utils.Misc.Files.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <limits>
#include <memory>

namespace KTV::Media {

// ===========================================================================
// Pictures

namespace {

// A null image is refused before the encoder is called; the message then names the size 0 x 0.
QByteArray EncodeJPEG(const QImage& AImage, int AQuality) {
  QByteArray Data;
  QBuffer Buffer(&Data);
  Buffer.open(QIODevice::WriteOnly);
  if (AImage.isNull() || !AImage.save(&Buffer, "JPEG", AQuality))
    throw Exception(QStringLiteral("The picture could not be encoded as JPEG (%1 x %2)")
                        .arg(AImage.width())
                        .arg(AImage.height()));
  return Data;
}

}  // namespace

bool DownloadJPGToBitmap(const QString& URL, QImage& ABitmap, int Height, int Width, TAddressOrigin AOrigin) {
  try {
    const QUrl Address(URL);
    if (!KTV::Net::IsFetchableURL(Address, AOrigin)) return false;
    // Declared before Reply so that it is destroyed after it: the manager is the reply's parent
    // and would otherwise delete an object the unique_ptr still owns.
    QNetworkAccessManager Manager;
    QNetworkRequest Request{Address};
    // Every hop is checked like the first one.
    Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    Request.setTransferTimeout(30000);
    std::unique_ptr<QNetworkReply> Reply(Manager.get(Request));
    QNetworkReply* const R = Reply.get();
    // Under this policy a redirect waits until redirectAllowed is emitted. An abort also emits
    // finished, so the loop below ends and the error check returns false.
    QObject::connect(R, &QNetworkReply::redirected, R, [R, AOrigin](const QUrl& ATarget) {
      if (KTV::Net::IsFetchableURL(ATarget, AOrigin)) emit R->redirectAllowed();
      else R->abort();
    });
    QEventLoop Loop;
    QObject::connect(R, &QNetworkReply::finished, &Loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and the loop would then
    // have nothing to end it.
    if (!Reply->isFinished()) Loop.exec();
    if (Reply->error() != QNetworkReply::NoError) return false;
    QImage Picture;
    if (!Picture.loadFromData(Reply->readAll())) return false;
    // Without a height the caller's Width is ignored too.
    if (Height > 0) ResizeBitmap(Picture, Height, Width);
    else ResizeBitmap(Picture, 70, 0);
    // Assigned only after every step has succeeded, so a false result leaves the caller's picture
    // as it was.
    ABitmap = Picture;
    return true;
  } catch (...) {
    CodeSite.SendExceptionThrottled(QStringLiteral("Downloading a picture"));
    return false;
  }
}

void ResizeBitmap(QImage& Bit, int Height, int Width) {
  if (Bit.isNull()) throw Exception(QStringLiteral("No picture to resize"));
  const int Huge = std::numeric_limits<int>::max() / 4;
  // Huge stands for "no limit" on one side. Example: 400 x 200 with Height 70 and Width 0 becomes
  // 140 x 70. A picture smaller than the box is enlarged.
  const QSize Box(Width > 0 ? Width : Huge, Height > 0 ? Height : Huge);
  QImage Thumb = (Width > 0 || Height > 0) ? Bit.scaled(Box, Qt::KeepAspectRatio, Qt::SmoothTransformation) : Bit;
  QImage Loaded;
  // Decoding the encoded bytes again gives the caller the picture with its JPEG losses and without
  // transparency.
  if (!Loaded.loadFromData(EncodeJPEG(Thumb, 50), "JPEG"))
    throw Exception(QStringLiteral("The thumbnail could not be read back"));
  Bit = Loaded;
}

void ResizeBitmapToJPGStream(const QImage& Bit, TMemoryStream& AStream, int Height, int Width, bool AIsDark) {
  if (Width <= 0 || Height <= 0)
    throw Exception(QStringLiteral("Invalid thumbnail size %1 x %2").arg(Width).arg(Height));
  QImage Canvas(Width, Height, QImage::Format_RGB32);
  Canvas.fill(AIsDark ? QColor(0xA9, 0xA9, 0xA9) : QColor(0xFF, 0xFF, 0xFF));
  if (!Bit.isNull() && Bit.width() > 0 && Bit.height() > 0) {
    // The smaller factor makes both sides fit. Example: 200 x 100 into 70 x 70 gives 0.35, so 70 x
    // 35 is drawn 17.5 below the top edge. A null picture skips this and yields the plain
    // background.
    const double Scale = std::min(double(Width) / Bit.width(), double(Height) / Bit.height());
    const double W = Bit.width() * Scale;
    const double H = Bit.height() * Scale;
    QPainter Painter(&Canvas);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Painter.setOpacity(1.0);
    Painter.drawImage(QRectF((Width - W) / 2.0, (Height - H) / 2.0, W, H), Bit);
  }
  AStream.Write(EncodeJPEG(Canvas, 70));
  AStream.SetPosition(0);
}

bool IsBMP(TMemoryStream& Stream) {
  Stream.SetPosition(0);
  return Stream.Bytes().startsWith("BM");
}

bool IsJPEG(TMemoryStream& Stream) {
  Stream.SetPosition(0);
  return Stream.Bytes().startsWith("\xFF\xD8\xFF");
}

// ===========================================================================
// Sounds and the screen

void PlaySound(const QString& AFileName, bool ARessource) {
  if (AFileName.isEmpty()) return;
  const QString Path = ARessource ? KTV::Files::GetResourcesDir(QStringLiteral("Sounds")) + AFileName : AFileName;
  const QFileInfo Info(Path);
  if (!Info.isFile() || !Info.isReadable()) return;
  if (const auto Player = TPlatformServices::SoundPlayer()) Player->Play(Info.absoluteFilePath());
}

double GetScreenScale() {
  // Screens exist only with a QGuiApplication; a console program or a call before the application
  // object exists gets 1.0.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 1.0;
  const QScreen* Screen = QGuiApplication::primaryScreen();
  return Screen ? Screen->devicePixelRatio() : 1.0;
}

}  // namespace KTV::Media
