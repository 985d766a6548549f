#include "components/KTV.GUI.Popups.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// AStart moved so that [AStart, AStart + ALength) lies in
// [AMin, AMin + ASpace); a length larger than the space starts at AMin.
int Clamp(int AStart, int ALength, int AMin, int ASpace) {
  return std::max(AMin, std::min(AStart, AMin + ASpace - ALength));
}

}  // namespace

QPoint PopupPosition(const QRect& AAnchor, const QSize& APopup, const QRect& AAvailable) {
  int X = AAnchor.left();
  if (X + APopup.width() > AAvailable.left() + AAvailable.width()) X = AAnchor.left() + AAnchor.width() - APopup.width();
  int Y = AAnchor.top() + AAnchor.height();
  if (Y + APopup.height() > AAvailable.top() + AAvailable.height()) {
    const int Above = AAnchor.top() - APopup.height();
    // Above only where it fits there; else below, pushed up as needed.
    if (Above >= AAvailable.top()) Y = Above;
  }
  return {Clamp(X, APopup.width(), AAvailable.left(), AAvailable.width()),
          Clamp(Y, APopup.height(), AAvailable.top(), AAvailable.height())};
}

void ShowPopupAt(QWidget& APopup, const QWidget& AAnchor) {
  if (!APopup.testAttribute(Qt::WA_Resized)) APopup.adjustSize();
  const QRect Anchor(AAnchor.mapToGlobal(QPoint(0, 0)), AAnchor.size());
  const QScreen* Screen = AAnchor.screen();
  if (!Screen) Screen = QGuiApplication::primaryScreen();
  // The popup's own rectangle is placed (popups have no frame of the window
  // manager's).
  const QPoint At = Screen ? PopupPosition(Anchor, APopup.size(), Screen->availableGeometry())
                           : Anchor.bottomLeft() + QPoint(0, 1);
  APopup.setGeometry(QRect(At, APopup.size()));
  APopup.show();
}
