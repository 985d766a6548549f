/*
 * Measures texts with QFontMetricsF and draws texts and pictures through a QPainter that belongs
 * to the caller.
 */
#include "components/base/KTV.GUI.CardCanvas.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>

double TMeasuringCardCanvas::TextWidth(const QString& AText, const QFont& AFont) {
  return QFontMetricsF(AFont).horizontalAdvance(AText);
}

double TMeasuringCardCanvas::LineHeight(const QFont& AFont) {
  return QFontMetricsF(AFont).height();
}

void TQPainterCardCanvas::DrawText(const QString& AText, const QFont& AFont, quint32 AColor, const QRectF& ABox) {
  // The font and the pen stay set on the painter afterwards.
  FPainter.setFont(AFont);
  FPainter.setPen(QColor::fromRgba(AColor));
  // TextDontClip lets a text wider than ABox run past its edge instead of being cut.
  FPainter.drawText(ABox, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, AText);
}

void TQPainterCardCanvas::DrawPicture(const QImage& APicture, const QRectF& ATarget, const QString& /*AName*/) {
  FPainter.drawImage(ATarget, APicture, QRectF(APicture.rect()));
}
