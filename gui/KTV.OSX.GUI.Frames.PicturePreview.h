#pragma once

// TPicturePreviewFrame: a picture shown large (the settings' report logo and
// signature), fitted into the frame with its proportions kept. A click on it
// or Return calls OnCancel, in which the owner removes the frame; Return is
// consumed, every other key goes on to the parent.
//
// Main thread only.

#include <QFrame>
#include <QPixmap>

#include <functional>

class QLabel;

class TPicturePreviewFrame final : public QFrame {
  Q_OBJECT

public:
  explicit TPicturePreviewFrame(QWidget* AParent = nullptr);

  // The picture shown; writing takes a copy.
  QPixmap Bitmap() const { return FBitmap; }
  void SetBitmap(const QPixmap& AValue);

  std::function<void()> OnCancel;

  QLabel* PictureImage() const { return FImage; }

  QSize sizeHint() const override { return QSize(480, 360); }

protected:
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  void Cancel();
  void FitPicture();

  QLabel* FImage;
  QPixmap FBitmap;
};
