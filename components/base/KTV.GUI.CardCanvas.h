#pragma once

// ICardCanvas: the few drawing operations the card painter's canvas road
// needs: a text in a box, a picture into a rectangle, the width of a text
// and the height of a line. TQPainterCardCanvas draws them with a QPainter
// (on a row's picture); tests record the calls instead and check positions
// against measured widths, never against pixels.
//
// Texts are drawn on one line, left and top aligned, without margin,
// trimming or clipping.

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

class ICardCanvas {
public:
  virtual ~ICardCanvas() = default;
  // AText in AFont and AColor (ARGB) in the box ABox.
  virtual void DrawText(const QString& AText, const QFont& AFont, quint32 AColor, const QRectF& ABox) = 0;
  // The whole of APicture stretched into ATarget at full opacity. AName says
  // what the picture is (an icon's name or a file's path) for whoever
  // records the calls.
  virtual void DrawPicture(const QImage& APicture, const QRectF& ATarget, const QString& AName) = 0;
  // The advance width of AText on one line in AFont.
  virtual double TextWidth(const QString& AText, const QFont& AFont) = 0;
  // The height of a line in AFont.
  virtual double LineHeight(const QFont& AFont) = 0;
};

// Measures with QFontMetricsF; the base of both canvases, so that a test's
// recording canvas measures exactly as the painting one does.
class TMeasuringCardCanvas : public ICardCanvas {
public:
  double TextWidth(const QString& AText, const QFont& AFont) override;
  double LineHeight(const QFont& AFont) override;
};

// Draws on a QPainter that the caller set up (device, clip, transform).
class TQPainterCardCanvas : public TMeasuringCardCanvas {
public:
  explicit TQPainterCardCanvas(QPainter& APainter) : FPainter(APainter) {}
  void DrawText(const QString& AText, const QFont& AFont, quint32 AColor, const QRectF& ABox) override;
  void DrawPicture(const QImage& APicture, const QRectF& ATarget, const QString& AName) override;

private:
  QPainter& FPainter;
};
