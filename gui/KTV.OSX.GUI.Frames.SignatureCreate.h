#pragma once

// TSignatureCapture: a pad on which the dealer draws his signature with the
// mouse. The strokes are kept as one QPainterPath; Image() paints them into
// a picture with a transparent background, so the signature can be laid over
// a printed document.
//
// TSignatureCreateFrame: the pad with "Unterschrift übernehmen" (OnSave) and
// "Abbrechen und schließen" (OnCancel), shown in the settings dialog's
// signature lightbox.
//
// Main thread only.

#include <QFrame>
#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <functional>

class QPushButton;

class TSignatureCapture final : public QWidget {
  Q_OBJECT

public:
  explicit TSignatureCapture(QWidget* AParent = nullptr);

  bool IsEmpty() const { return FPath.isEmpty(); }
  void Clear();
  // The strokes at the pad's size, dark ink on transparent.
  QImage Image() const;
  const QPainterPath& Path() const { return FPath; }

  QSize sizeHint() const override { return QSize(440, 170); }

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
  void PaintStrokes(QPainter& APainter) const;

  QPainterPath FPath;
  bool FDrawing = false;
};

class TSignatureCreateFrame final : public QFrame {
  Q_OBJECT

public:
  explicit TSignatureCreateFrame(QWidget* AParent = nullptr);

  TSignatureCapture* scSignature() const { return FCapture; }
  QPushButton* SaveButton() const { return FSave; }
  QPushButton* CancelButton() const { return FCancel; }

  std::function<void()> OnSave;
  std::function<void()> OnCancel;

private:
  TSignatureCapture* FCapture;
  QPushButton* FSave;
  QPushButton* FCancel;
};
