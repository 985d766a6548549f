/*
 * Fits a picture into a frame and reports a left click or Return through a callback. SetBitmap and
 * each resize lead to FitPicture, which scales from the unscaled FBitmap every time, so repeated
 * resizing does not blur the picture further.
 */
#include "gui/KTV.OSX.GUI.Frames.PicturePreview.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

TPicturePreviewFrame::TPicturePreviewFrame(QWidget* AParent) : QFrame(AParent) {
  setObjectName(QStringLiteral("PicturePreview"));
  setFocusPolicy(Qt::StrongFocus);
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(8, 8, 8, 8);
  FImage = new QLabel(this);
  FImage->setObjectName(QStringLiteral("PictureImage"));
  FImage->setAlignment(Qt::AlignCenter);
  // Without an explicit minimum the label would ask for the pixmap's size, and the frame could not
  // be made smaller than the picture.
  FImage->setMinimumSize(1, 1);
  // Clicks on the picture reach the frame.
  FImage->setAttribute(Qt::WA_TransparentForMouseEvents);
  Column->addWidget(FImage);
}

void TPicturePreviewFrame::SetBitmap(const QPixmap& AValue) {
  FBitmap = AValue.copy();
  FitPicture();
}

void TPicturePreviewFrame::FitPicture() {
  if (FBitmap.isNull()) {
    FImage->clear();
    return;
  }
  const QSize Room = FImage->contentsRect().size();
  // Too little room to scale into, as before the first layout; the next resize fits the picture.
  if (Room.width() <= 1 || Room.height() <= 1) {
    FImage->setPixmap(FBitmap);
    return;
  }
  // A 1000 by 500 picture in a 400 by 400 label becomes 400 by 200; a smaller one is enlarged.
  FImage->setPixmap(FBitmap.scaled(Room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TPicturePreviewFrame::resizeEvent(QResizeEvent* AEvent) {
  QFrame::resizeEvent(AEvent);
  FitPicture();
}

void TPicturePreviewFrame::Cancel() {
  // OnCancel may delete this frame: nothing after it.
  if (OnCancel) {
    // The copy keeps the callable alive while it runs, as deleting the frame destroys OnCancel
    // too.
    const std::function<void()> Call = OnCancel;
    Call();
  }
}

void TPicturePreviewFrame::mouseReleaseEvent(QMouseEvent* AEvent) {
  if (AEvent->button() == Qt::LeftButton) {
    AEvent->accept();
    Cancel();
    return;
  }
  QFrame::mouseReleaseEvent(AEvent);
}

void TPicturePreviewFrame::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
    AEvent->accept();
    Cancel();
    return;
  }
  AEvent->ignore();
}
