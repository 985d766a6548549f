#pragma once

// Reading controls back from what is drawn: contrast ratios (relative
// luminance), the colour that surrounds a rectangle, and whether a
// rectangle's or a circle's edge stands out from it. Used by the checks of
// the controls' contrast and of the focus every tab stop shows.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace ControlPixels {

inline double Channel(int AValue) {
  const double C = AValue / 255.0;
  return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
}

inline double Luminance(QRgb AColor) {
  return 0.2126 * Channel(qRed(AColor)) + 0.7152 * Channel(qGreen(AColor)) + 0.0722 * Channel(qBlue(AColor));
}

// 1 (same luminance) to 21 (black on white), either way round.
inline double Contrast(QRgb A, QRgb B) {
  const double La = Luminance(A), Lb = Luminance(B);
  return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

inline QString Name(QRgb AColor) { return QColor::fromRgb(AColor).name(); }

// The most frequent colour of AImage inside ARect that is not inside
// AExcept (opaque colours; none: black).
inline QRgb Dominant(const QImage& AImage, const QRect& ARect, const QRect& AExcept = QRect()) {
  QHash<QRgb, int> Count;
  const QRect R = ARect.intersected(AImage.rect());
  for (int Y = R.top(); Y <= R.bottom(); ++Y)
    for (int X = R.left(); X <= R.right(); ++X)
      if (!AExcept.contains(X, Y)) ++Count[AImage.pixel(X, Y) | 0xFF000000u];
  QRgb Best = 0xFF000000u;
  int Most = -1;
  for (auto It = Count.cbegin(); It != Count.cend(); ++It)
    if (It.value() > Most) {
      Most = It.value();
      Best = It.key();
    }
  return Best;
}

// The colour around ARect: the most frequent one in a band AGap to AGap +
// 3 px outside it.
inline QRgb Surrounding(const QImage& AImage, const QRect& ARect, int AGap = 2) {
  const QRect Outer = ARect.adjusted(-AGap - 3, -AGap - 3, AGap + 3, AGap + 3);
  return Dominant(AImage, Outer, ARect.adjusted(-AGap, -AGap, AGap, AGap));
}

// The highest contrast against ABackground among the pixels at APoints
// (those inside the image).
template <class TPoints>
double MaxContrast(const QImage& AImage, const TPoints& APoints, QRgb ABackground) {
  double Best = 1.0;
  for (const QPoint& P : APoints)
    if (AImage.rect().contains(P)) Best = std::max(Best, Contrast(AImage.pixel(P) | 0xFF000000u, ABackground));
  return Best;
}

// The share (0..1) of the positions along the edge of ARect (its outer
// three pixels, corners of ACorner px left out) where some pixel stands out
// from ABackground by ARatio or more: 1 for an outline all round.
inline double EdgeShare(const QImage& AImage, const QRect& ARect, QRgb ABackground, double ARatio, int ACorner = 3) {
  int Positions = 0, Standing = 0;
  auto Probe = [&](std::initializer_list<QPoint> APoints) {
    ++Positions;
    if (MaxContrast(AImage, APoints, ABackground) >= ARatio) ++Standing;
  };
  const QRect R = ARect;
  for (int X = R.left() + ACorner; X <= R.right() - ACorner; ++X) {
    Probe({{X, R.top()}, {X, R.top() + 1}, {X, R.top() + 2}});
    Probe({{X, R.bottom()}, {X, R.bottom() - 1}, {X, R.bottom() - 2}});
  }
  for (int Y = R.top() + ACorner; Y <= R.bottom() - ACorner; ++Y) {
    Probe({{R.left(), Y}, {R.left() + 1, Y}, {R.left() + 2, Y}});
    Probe({{R.right(), Y}, {R.right() - 1, Y}, {R.right() - 2, Y}});
  }
  return Positions ? double(Standing) / Positions : 0.0;
}

// The same along the circle inscribed in ARect.
inline double CircleShare(const QImage& AImage, const QRect& ARect, QRgb ABackground, double ARatio) {
  const QPointF C = QRectF(ARect).center();
  const double Radius = std::min(ARect.width(), ARect.height()) / 2.0;
  int Positions = 0, Standing = 0;
  for (int Deg = 0; Deg < 360; Deg += 10) {
    const double A = Deg * M_PI / 180.0;
    QList<QPoint> Points;
    for (double Inset : {0.7, 1.5, 2.5})
      Points << QPoint(int(std::floor(C.x() + (Radius - Inset) * std::cos(A))),
                       int(std::floor(C.y() + (Radius - Inset) * std::sin(A))));
    ++Positions;
    if (MaxContrast(AImage, Points, ABackground) >= ARatio) ++Standing;
  }
  return double(Standing) / Positions;
}

// The bounding box of the pixels of ARect that stand out from ABackground
// by ARatio or more (empty when none does).
inline QRect StandingBounds(const QImage& AImage, const QRect& ARect, QRgb ABackground, double ARatio) {
  QRect Bounds;
  const QRect R = ARect.intersected(AImage.rect());
  for (int Y = R.top(); Y <= R.bottom(); ++Y)
    for (int X = R.left(); X <= R.right(); ++X)
      if (Contrast(AImage.pixel(X, Y) | 0xFF000000u, ABackground) >= ARatio) Bounds |= QRect(X, Y, 1, 1);
  return Bounds;
}

// How many pixels of ARect stand out from ABackground by ARatio or more.
inline int CountStanding(const QImage& AImage, const QRect& ARect, QRgb ABackground, double ARatio) {
  int N = 0;
  const QRect R = ARect.intersected(AImage.rect());
  for (int Y = R.top(); Y <= R.bottom(); ++Y)
    for (int X = R.left(); X <= R.right(); ++X)
      if (Contrast(AImage.pixel(X, Y) | 0xFF000000u, ABackground) >= ARatio) ++N;
  return N;
}

}  // namespace ControlPixels
