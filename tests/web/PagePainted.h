#pragma once

// Whether a web view has painted its page yet: a view whose page has not
// reached the screen is one plain fill, a painted page shows its text and
// pictures. Waits use these on the view's own grab.

#include <QImage>
#include <QWidget>

// AImage holds a pixel of exactly AColour (RGB).
inline bool ImageShowsColour(const QImage& AImage, QRgb AColour) {
  const QImage Shot = AImage.convertToFormat(QImage::Format_RGB32);
  for (int Y = 0; Y < Shot.height(); ++Y) {
    const auto* Line = reinterpret_cast<const QRgb*>(Shot.constScanLine(Y));
    for (int X = 0; X < Shot.width(); ++X)
      if (qRgb(qRed(Line[X]), qGreen(Line[X]), qBlue(Line[X])) == qRgb(qRed(AColour), qGreen(AColour), qBlue(AColour)))
        return true;
  }
  return false;
}

// AView as it draws itself shows more than one colour: something of the
// page (text, a picture) is painted on its background.
inline bool ViewShowsPaintedPage(QWidget& AView) {
  const QImage Shot = AView.grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (Shot.isNull()) return false;
  const QRgb First = Shot.pixel(0, 0);
  for (int Y = 0; Y < Shot.height(); ++Y) {
    const auto* Line = reinterpret_cast<const QRgb*>(Shot.constScanLine(Y));
    for (int X = 0; X < Shot.width(); ++X)
      if (Line[X] != First) return true;
  }
  return false;
}
