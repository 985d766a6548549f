/*
 * Captures a signature as mouse strokes and turns them into a picture. The pad's mouse handlers
 * extend one path from press to release, with FDrawing marking a stroke in progress, and both the
 * screen painting and Image() draw that path through PaintStrokes. The frame around it wires its
 * buttons to the pad and to two callbacks; it neither stores the signature nor closes itself, so
 * the owner fetches the image from the pad.
 */
#include "gui/KTV.OSX.GUI.Frames.SignatureCreate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor Ink(0x1A, 0x23, 0x7E);
constexpr qreal InkWidth = 2.4;

}  // namespace

TSignatureCapture::TSignatureCapture(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("scSignature"));
  setMinimumSize(320, 140);
  setCursor(Qt::CrossCursor);
  // Qt does not erase the background before painting now, so paintEvent has to fill the whole
  // widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSignatureCapture::Clear() {
  FPath = QPainterPath();
  // Ends a stroke in progress too: a further move would otherwise draw a line from 0,0, where an
  // empty path starts.
  FDrawing = false;
  update();
}

QImage TSignatureCapture::Image() const {
  QImage Picture(size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels until it is filled.
  Picture.fill(Qt::transparent);
  QPainter P(&Picture);
  PaintStrokes(P);
  return Picture;
}

void TSignatureCapture::PaintStrokes(QPainter& APainter) const {
  APainter.setRenderHint(QPainter::Antialiasing);
  APainter.setPen(QPen(Ink, InkWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  APainter.setBrush(Qt::NoBrush);
  APainter.drawPath(FPath);
}

void TSignatureCapture::paintEvent(QPaintEvent* /*AEvent*/) {
  // A sheet of paper on either appearance: the signature is for a document.
  QPainter P(this);
  P.fillRect(rect(), QColor(0xFF, 0xFF, 0xFF));
  P.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
  // Without the -1 the right and bottom edges would fall one pixel outside the widget.
  P.drawRect(rect().adjusted(0, 0, -1, -1));
  // At a height of 170 the line lies at 138 and the caption's box spans 142 to 162.
  const int Line = height() - 32;
  P.setPen(QPen(QColor(0x9A, 0x9A, 0x9A), 1, Qt::DashLine));
  P.drawLine(24, Line, width() - 24, Line);
  P.setPen(QColor(0x80, 0x80, 0x80));
  P.drawText(QRect(24, Line + 4, width() - 48, 20), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Unterschrift"));
  PaintStrokes(P);
}

void TSignatureCapture::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) return;
  FDrawing = true;
  const QPointF At = AEvent->position();
  FPath.moveTo(At);
  // A dot for a single click: a tiny stroke, so that it is drawn.
  FPath.lineTo(At + QPointF(0.1, 0.1));
  update();
  AEvent->accept();
}

void TSignatureCapture::mouseMoveEvent(QMouseEvent* AEvent) {
  if (!FDrawing) return;
  FPath.lineTo(AEvent->position());
  update();
  AEvent->accept();
}

void TSignatureCapture::mouseReleaseEvent(QMouseEvent* AEvent) {
  // Letting go of another button during a stroke does not end it.
  if (!FDrawing || AEvent->button() != Qt::LeftButton) return;
  FPath.lineTo(AEvent->position());
  FDrawing = false;
  update();
  AEvent->accept();
}

TSignatureCreateFrame::TSignatureCreateFrame(QWidget* AParent) : QFrame(AParent) {
  setObjectName(QStringLiteral("SignatureCreateFrame"));
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(12, 12, 12, 12);
  L->setSpacing(8);
  L->addWidget(new QLabel(QStringLiteral("<b>Zeichnen Sie Ihre Unterschrift mit der Maus:</b>"), this));
  FCapture = new TSignatureCapture(this);
  L->addWidget(FCapture, 1);
  auto* Buttons = new QHBoxLayout;
  auto* Clear = new QPushButton(QStringLiteral("Leeren"), this);
  Clear->setObjectName(QStringLiteral("cmdClear"));
  // In a dialog Return can press an auto-default button, so this is off for all three.
  Clear->setAutoDefault(false);
  Buttons->addWidget(Clear);
  Buttons->addStretch(1);
  FCancel = new QPushButton(QStringLiteral("Abbrechen und schließen"), this);
  FCancel->setObjectName(QStringLiteral("cmdClose"));
  FCancel->setAutoDefault(false);
  Buttons->addWidget(FCancel);
  FSave = new QPushButton(QStringLiteral("Unterschrift übernehmen"), this);
  FSave->setObjectName(QStringLiteral("cmdSave"));
  FSave->setAutoDefault(false);
  Buttons->addWidget(FSave);
  L->addLayout(Buttons);
  connect(Clear, &QPushButton::clicked, FCapture, &TSignatureCapture::Clear);
  connect(FCancel, &QPushButton::clicked, this, [this] {
    // Looked up at the click, so the owner can set it after construction; calling an empty
    // std::function would throw.
    if (OnCancel) OnCancel();
  });
  connect(FSave, &QPushButton::clicked, this, [this] {
    if (OnSave) OnSave();
  });
}
